/*
 * Switches Windows' automatic logon on and off through the Winlogon registry values and an LSA
 * secret. The constructor reads the stored names and whether AutoLogonCount exists; Enable writes
 * the values and then the secret, and Disable takes the secret away before it resets the values.
 * Trial logons and the secret go through GetAutoLogonSystem, so a replacement set there receives
 * them, while the registry is accessed directly. The flag m_countAbsent carries the on or off
 * state between these calls.
 */
#include "AutoLogon.h"

#include <ntsecapi.h>

#include <cwchar>
#include <vector>

#include "DataProtection.h"

namespace tvx {

const char kWinlogonKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

namespace {
// Counts the terminating null, so 31 characters of a name are kept.
constexpr DWORD kNameChars = 32;

class CSystemAutoLogon : public IAutoLogonSystem {
public:
    // Only the error code matters here, so the token of a successful logon is closed at once.
    DWORD TryLogon(const std::string& user, const std::string& domain, const std::string& password) override
    {
        HANDLE token = nullptr;
        const BOOL ok = LogonUserA(user.c_str(), domain.empty() ? nullptr : domain.c_str(), password.c_str(),
                                   LOGON32_LOGON_INTERACTIVE, LOGON32_PROVIDER_DEFAULT, &token);
        // The error is read before CloseHandle, since a later system call may change it.
        const DWORD error = ok ? 0 : GetLastError();
        if (token)
            CloseHandle(token);
        return error;
    }
    bool StoreSecret(const std::string* password) override
    {
        LSA_OBJECT_ATTRIBUTES attrs = {};
        LSA_HANDLE policy = nullptr;
        if (LsaOpenPolicy(nullptr, &attrs, POLICY_CREATE_SECRET, &policy) != 0)
            return false;
        wchar_t keyName[] = L"DefaultPassword";
        // LSA strings count bytes, not characters: for the 15 characters of the key, Length is 30
        // without the terminating null and MaximumLength is 32 with it.
        LSA_UNICODE_STRING key = {static_cast<USHORT>(wcslen(keyName) * sizeof(wchar_t)),
                                  static_cast<USHORT>(sizeof(keyName)), keyName};
        std::vector<wchar_t> wide;
        LSA_UNICODE_STRING data = {};
        if (password) {
            // With a length of -1 the count returned includes the terminating null, so the second
            // call fills the buffer exactly.
            const int n = MultiByteToWideChar(CP_ACP, 0, password->c_str(), -1, nullptr, 0);
            wide.assign(n > 0 ? n : 1, L'\0');
            MultiByteToWideChar(CP_ACP, 0, password->c_str(), -1, wide.data(), n);
            data.Buffer = wide.data();
            data.Length = static_cast<USHORT>(wcslen(wide.data()) * sizeof(wchar_t));
            data.MaximumLength = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
        }
        // A null data pointer makes LSA delete the secret.
        const NTSTATUS status = LsaStorePrivateData(policy, &key, password ? &data : nullptr);
        // The wide copy holds the password in clear text and is overwritten before the vector
        // gives its memory back.
        if (!wide.empty())
            SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
        LsaClose(policy);
        return status == 0;
    }
};

// Not owned: whoever sets it keeps the object alive until it is replaced. Null stands for the
// system's form.
IAutoLogonSystem* g_system = nullptr;

// Opens the key with write access to HKEY_LOCAL_MACHINE, which an ordinary account normally lacks;
// the result is then null. The caller closes the key.
HKEY OpenWinlogon()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kWinlogonKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return nullptr;
    return key;
}

void SetString(HKEY key, const char* name, const std::string& value)
{
    // The size given for a REG_SZ value must include the terminating null.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

// A name of at most 31 characters (a longer one is cut); a missing value is
// written back empty.
std::string ReadName(HKEY key, const char* name)
{
    DWORD size = 0, type = 0;
    // The call without a buffer only fetches the type and size. A value that is missing is created
    // empty, but one of another type or above 4096 bytes is left as it is and read as empty.
    const LONG r = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (r == ERROR_FILE_NOT_FOUND) {
        SetString(key, name, "");
        return "";
    }
    if (r != ERROR_SUCCESS || type != REG_SZ || size == 0 || size > 4096)
        return "";
    // One zero byte more than the data, because a registry string may be stored without its
    // terminating null.
    std::vector<char> buf(size + 1, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS)
        return "";
    std::string text(buf.data());
    if (text.size() > kNameChars - 1)
        text.resize(kNameChars - 1);
    return text;
}
} // namespace

IAutoLogonSystem* GetAutoLogonSystem()
{
    static CSystemAutoLogon system;
    return g_system ? g_system : &system;
}

void SetAutoLogonSystem(IAutoLogonSystem* system)
{
    g_system = system;
}

CAutoLogon::CAutoLogon()
{
    // If the key cannot be opened, the names stay empty and m_countAbsent stays true, so Disable
    // returns at once.
    HKEY key = OpenWinlogon();
    if (!key)
        return;
    m_user = ReadName(key, "DefaultUserName");
    m_domain = ReadName(key, "DefaultDomainName");
    DWORD value = 0, size = sizeof(value), type = 0;
    m_countAbsent = RegQueryValueExA(key, "AutoLogonCount", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                    ERROR_SUCCESS;
    m_count = m_countAbsent ? 0 : value;
    RegCloseKey(key);
}

bool CAutoLogon::Verify(const std::string& user, const std::string& password, const std::string& domain) const
{
    const DWORD error = GetAutoLogonSystem()->TryLogon(user, domain, password);
    // ERROR_ACCOUNT_RESTRICTION means that the name and password were right but a rule of the
    // account, such as one on blank passwords, stopped the logon.
    if (error == 0 || error == ERROR_ACCOUNT_RESTRICTION)
        return true;
    // Without the privilege no trial is possible, so the password is accepted unchecked after a
    // warning; the call waits until the box is closed.
    if (error == ERROR_PRIVILEGE_NOT_HELD) {
        MessageBoxA(nullptr,
                    "Win2000 Users: We can't verify your password because your account doesn't have enough "
                    "privilege. Please make sure that your password is correct. A wrongly typed password would make "
                    "the auto logon process failed.",
                    "Verify Password", MB_OK | MB_ICONWARNING);
        return true;
    }
    return false;
}

bool CAutoLogon::Enable(const std::string& user, const std::string& password, const std::string& domain, int count)
{
    if (count == 0)
        return Disable();
    const DWORD stored = count > 100 ? 1 : count == 100 ? 500 : static_cast<DWORD>(count);
    HKEY key = OpenWinlogon();
    if (!key)
        return false;
    SetString(key, "DefaultUserName", user);
    SetString(key, "DefaultDomainName", domain);
    SetString(key, "AutoAdminLogon", "1");
    RegSetValueExA(key, "AutoLogonCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof(stored));
    SetString(key, "DontDisplayLastUserName", "0");
    // A clear-text password an older version or another tool left goes.
    RegDeleteValueA(key, "DefaultPassword");
    RegCloseKey(key);
    // Marks the logon as on, so that Disable on this same object does its work instead of
    // returning early.
    m_countAbsent = false;
    m_count = stored;
    return GetAutoLogonSystem()->StoreSecret(&password);
}

bool CAutoLogon::Disable()
{
    // A missing AutoLogonCount is taken to mean that the automatic logon is off already.
    if (m_countAbsent)
        return true;
    // The secret goes before the key is opened, so it is removed even when the registry cannot be
    // written. The default user and domain names stay for a later CAutoLogon to read.
    GetAutoLogonSystem()->StoreSecret(nullptr);
    HKEY key = OpenWinlogon();
    if (!key)
        return false;
    SetString(key, "AutoAdminLogon", "0");
    RegDeleteValueA(key, "AutoLogonCount");
    RegDeleteValueA(key, "DefaultPassword");
    RegCloseKey(key);
    m_countAbsent = true;
    return true;
}

} // namespace tvx
