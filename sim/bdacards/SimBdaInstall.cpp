/*
 * Edits the registry of a Wine prefix so that BDA device monikers lead to the simulated filters.
 * The two libraries are registered by loading them and calling their own registration entry;
 * devices are then either taken over from the card set by rewriting their class, or created as new
 * instance keys. Marker values tell the two kinds of device apart, so removal touches only those
 * created here. The simulation's settings go under the current user's key. Each public function
 * checks for Wine before it changes anything, and reports failure instead of going on.
 */
#include "SimBdaInstall.h"

#include <vector>

#include "SimBdaCards.h"

namespace {

// Name of the registry value that SimBdaRegisterDevice writes and SimBdaRemoveDevices searches
// for. Devices written under one name are not found again if this text changes.
const char kMarker[] = "TelvixSimBda";
const char kCardMarker[] = "TelvixSimCard"; // what the card set marks its devices with
// The index is shared by the whole file: 0 goes with the receiver role and 1 with the tuner role,
// both in SimBdaAttachCards and in SimBdaRegisterDevice. Reordering the array would bind devices
// to the wrong class.
const char* const kCategories[2] = {"{FD0A5AF4-B41D-11D2-9C95-00C04F7971E0}",  // BDA receiver components
                                    "{71985F48-1CA1-11D3-9CC8-00C04F7971E0}"}; // BDA network tuners

// The result is false in every case, so callers can return it directly. A non-zero rc is appended
// to the text, as in "cannot create the device key (error 5)"; a null error pointer just drops the
// message.
bool Fail(std::string* error, const std::string& why, LONG rc = ERROR_SUCCESS)
{
    if (error)
        *error = rc == ERROR_SUCCESS ? why : why + " (error " + std::to_string(rc) + ")";
    return false;
}

bool UnderWine()
{
    // Wine's ntdll exports wine_get_version and the Windows one does not. The module is loaded in
    // every process, so its handle can be looked up without loading it.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string ClassText(SimBdaRole role)
{
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough for both buffers.
    wchar_t text[40];
    StringFromGUID2(role == SIM_BDA_TUNER ? CLSID_TvxSimBdaTuner : CLSID_TvxSimBdaReceiver, text, 40);
    char narrow[40];
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

LONG SetString(HKEY key, const char* name, const std::string& value)
{
    // The size counts the terminating zero, which belongs to the data of a REG_SZ value.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

// With an empty instance the path names the category's whole instance list, which Marked
// enumerates. A caller that deletes must therefore pass a real instance name.
std::string InstancePath(int category, const std::string& instance)
{
    return std::string("CLSID\\") + kCategories[category] + "\\Instance" + (instance.empty() ? "" : "\\" + instance);
}

// Sub-keys of one category's instance list that carry a value named marker.
std::vector<std::string> Marked(int category, const char* marker)
{
    // The names are collected first and returned as a copy with the keys closed. Callers can then
    // rewrite or delete the instances without shifting the indexes of a running enumeration. A
    // category that cannot be opened gives an empty list.
    std::vector<std::string> names;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, InstancePath(category, "").c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    char name[512];
    for (DWORD i = 0;; ++i) {
        // RegEnumKeyExA replaces the buffer size with the length of the name it found, so it has
        // to be set again for each key.
        DWORD chars = sizeof name;
        if (RegEnumKeyExA(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        // Only the presence of the value counts; its type and data are not read.
        if (RegQueryValueExA(sub, marker, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            names.push_back(name);
        RegCloseKey(sub);
    }
    RegCloseKey(key);
    return names;
}

bool SetSetting(const wchar_t* name, DWORD type, const BYTE* data, DWORD size)
{
    if (!UnderWine())
        return false;
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, TVX_SIM_BDA_SETTINGS_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetValueExW(key, name, 0, type, data, size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

typedef HRESULT(STDAPICALLTYPE* ServerCall)();

} // namespace

bool SimBdaRegisterLibraries(std::string* error, const wchar_t* folder)
{
    if (!UnderWine())
        return Fail(error, "the simulated BDA objects are installed only into a Wine prefix");
    std::wstring dir;
    if (folder) {
        dir = folder;
    } else {
        wchar_t module[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
        // A result equal to the buffer size means the path was cut off, so it is refused as well.
        if (n == 0 || n >= MAX_PATH)
            return Fail(error, "cannot find the program's folder");
        dir = module;
        dir.erase(dir.find_last_of(L"\\/") + 1);
    }
    if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/')
        dir += L'\\';
    // This fails if the thread already has another COM threading model. Registration goes on all
    // the same, and the matching CoUninitialize below is made only when this call succeeded,
    // S_FALSE included.
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool ok = true;
    for (const wchar_t* name : {L"TelvixSimBda.dll", L"TelvixSimBdaCards.dll"}) {
        HMODULE module = LoadLibraryW((dir + name).c_str());
        auto call =
            module ? reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")))
                   : nullptr;
        // A library that does not load and one without the entry point both end up as E_FAIL, so
        // the message then shows 0x80004005.
        const HRESULT hr = call ? call() : E_FAIL;
        if (FAILED(hr)) {
            char text[300];
            snprintf(text, sizeof text, "cannot register %ls (0x%08lX)", name, static_cast<unsigned long>(hr));
            // The first failure ends the loop. A library registered before it stays registered.
            ok = Fail(error, text);
        }
        // The library stays loaded: COM may hold its objects.
        if (!ok)
            break;
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return ok;
}

// Points each device carrying the card set's marker at the simulated class of its category by
// overwriting its CLSID value. The result counts successful writes, not differences, so a second
// run returns the same number; 0 means no marked device was written and -1 means not under Wine.
int SimBdaAttachCards(std::string* error)
{
    if (!UnderWine()) {
        Fail(error, "the simulated BDA objects are installed only into a Wine prefix");
        return -1;
    }
    int changed = 0;
    for (int c = 0; c < 2; ++c) {
        const std::string clsid = ClassText(c == 0 ? SIM_BDA_RECEIVER : SIM_BDA_TUNER);
        for (const std::string& name : Marked(c, kCardMarker)) {
            HKEY key;
            if (RegOpenKeyExA(HKEY_CLASSES_ROOT, InstancePath(c, name).c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
                continue;
            if (SetString(key, "CLSID", clsid) == ERROR_SUCCESS)
                ++changed;
            RegCloseKey(key);
        }
    }
    return changed;
}

bool SimBdaRegisterDevice(SimBdaRole role, const std::string& friendlyName, const std::string& devicePath,
                          std::string* error)
{
    if (!UnderWine())
        return Fail(error, "the simulated BDA objects are installed only into a Wine prefix");
    if (friendlyName.empty() || devicePath.empty())
        return Fail(error, "a device needs a name and a path");
    // The moniker's key name: the path without "\\?\", '#' for '\'.
    std::string instance = devicePath.compare(0, 4, "\\\\?\\") == 0 ? devicePath.substr(4) : devicePath;
    // A backslash left in the name would be taken as a key separator and create nested keys.
    // "\\?\pci#ven_1#a#{cat}\ref" becomes "pci#ven_1#a#{cat}#ref".
    for (char& ch : instance)
        if (ch == '\\')
            ch = '#';
    const int category = role == SIM_BDA_TUNER ? 1 : 0;
    HKEY key;
    // An existing key is opened rather than refused, so registering the same path again overwrites
    // its name, class and path.
    LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, InstancePath(category, instance).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return Fail(error, "cannot create the device key", rc);
    // Each write runs only if the one before it succeeded, so rc holds the first failure when the
    // key is closed and the result reported.
    rc = SetString(key, "FriendlyName", friendlyName);
    if (rc == ERROR_SUCCESS)
        rc = SetString(key, "CLSID", ClassText(role));
    if (rc == ERROR_SUCCESS)
        rc = SetString(key, "DevicePath", devicePath);
    const DWORD one = 1;
    if (rc == ERROR_SUCCESS)
        rc = RegSetValueExA(key, kMarker, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS || Fail(error, "cannot write the device key", rc);
}

bool SimBdaRemoveDevices(std::string* error)
{
    if (!UnderWine())
        return Fail(error, "the simulated BDA objects are installed only into a Wine prefix");
    for (int c = 0; c < 2; ++c)
        for (const std::string& name : Marked(c, kMarker)) {
            const LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, InstancePath(c, name).c_str());
            // A key that has gone since it was listed counts as removed. Any other error stops the
            // removal, leaving the remaining devices in place.
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                return Fail(error, "cannot remove " + name, rc);
        }
    return true;
}

bool SimBdaSetText(const wchar_t* name, const std::wstring& value)
{
    // The registry wants bytes, terminator included: "abc" is 4 characters of 2 bytes, so 8.
    return SetSetting(name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool SimBdaSetDword(const wchar_t* name, DWORD value)
{
    return SetSetting(name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

bool SimBdaDeleteSetting(const wchar_t* name)
{
    if (!UnderWine())
        return false;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, TVX_SIM_BDA_SETTINGS_KEY, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return true;
    const LONG rc = RegDeleteValueW(key, name);
    RegCloseKey(key);
    // A value that was never set counts as deleted, so the call can be repeated.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}
