/*
 * Helpers for filters that read settings and property bags, return text to COM callers and log
 * property calls. SimPropertyCallLine formats a call as one line, which SimLogCall can append to a
 * file; both narrow wide text through SimNarrow.
 */
#include "SimFilterSupport.h"

#include <cstdio>
#include <cstring>

std::string SimNarrow(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    // The count includes the terminator: "abc" gives 4, hence a string of 3. A failed conversion
    // gives 0 and an empty result.
    const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}

std::wstring SimReadSetting(const wchar_t* keyName, const wchar_t* name)
{
    wchar_t value[1024] = {};
    // Keeps one wide character back as terminator. Longer values fail and read as empty, like
    // missing ones.
    DWORD size = sizeof value - sizeof(wchar_t), type = 0;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return L"";
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::wstring(value) : L"";
}

bool SimBagString(IPropertyBag* bag, const wchar_t* property, std::wstring* out)
{
    VARIANT value;
    VariantInit(&value);
    // Asks the bag for a string; out changes only on success.
    value.vt = VT_BSTR;
    const bool ok = bag->Read(property, &value, nullptr) == S_OK && value.vt == VT_BSTR && value.bstrVal;
    if (ok)
        *out = value.bstrVal;
    VariantClear(&value);
    return ok;
}

void SimLogCall(const std::wstring& log, const std::wstring& filter, const std::string& line)
{
    // An empty path turns logging off.
    if (log.empty())
        return;
    if (FILE* f = _wfopen(log.c_str(), L"ab")) {
        fprintf(f, "%s: %s\n", SimNarrow(filter).c_str(), line.c_str());
        fclose(f);
    }
}

// The caller owns the copy and must release it with CoTaskMemFree.
HRESULT SimCopyRecord(const std::string& record, char** text)
{
    if (!text)
        return E_POINTER;
    *text = static_cast<char*>(CoTaskMemAlloc(record.size() + 1));
    if (!*text)
        return E_OUTOFMEMORY;
    memcpy(*text, record.c_str(), record.size() + 1);
    return S_OK;
}

namespace {

std::string Hex(const void* data, DWORD size, DWORD most)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    const auto* p = static_cast<const uint8_t*>(data);
    // The limit counts bytes, not digits; null data gives an empty string.
    for (DWORD i = 0; p && i < size && i < most; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

} // namespace

std::string SimPropertyCallLine(const char* verb, REFGUID set, DWORD id, const void* inst, DWORD instLen,
                                const void* data, DWORD dataLen, HRESULT hr, DWORD most)
{
    wchar_t guid[40];
    StringFromGUID2(set, guid, 40);
    char result[16];
    // The cast prints failures unsigned: E_POINTER becomes 0x80004003.
    snprintf(result, sizeof result, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string(verb) + " " + SimNarrow(guid) + " " + std::to_string(id) + " inst=" + Hex(inst, instLen, most) +
           " data=" + Hex(data, dataLen, most) + " -> " + result;
}
