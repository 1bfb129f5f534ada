// DllRegisterServer and DllUnregisterServer: the handler's class, its
// context-menu entry for folder backgrounds and, on NT-family systems, its
// place in the list of approved shell extensions.
#include <olectl.h>

#include <cwchar>

#include "TelvixDTVMenu.h"

namespace {
const wchar_t kName[] = L"" TVX_SHELLMENU_NAME;
const wchar_t kHandlerKey[] = L"Directory\\Background\\shellex\\ContextMenuHandlers\\" TVX_SHELLMENU_NAME;
const wchar_t kApprovedKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

bool IsNtFamily()
{
    return (GetVersion() & 0x80000000u) == 0;
}

void ClassIdText(wchar_t (&text)[40])
{
    StringFromGUID2(CLSID_TelvixDTVMenu, text, 40);
}

// Creates (or opens) root\path and sets its value; false when either fails.
bool WriteString(HKEY root, const wchar_t* path, const wchar_t* value, const wchar_t* data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                   static_cast<DWORD>((wcslen(data) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}
} // namespace

STDAPI DllRegisterServer()
{
    wchar_t id[40];
    ClassIdText(id);
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(theApp.m_hInstance, module, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return SELFREG_E_CLASS;
    wchar_t classKey[80], serverKey[100];
    swprintf(classKey, 80, L"CLSID\\%ls", id);
    swprintf(serverKey, 100, L"CLSID\\%ls\\InProcServer32", id);
    // A value that cannot be written fails the registration as a key does:
    // a half-written entry is not reported as registered.
    if (!WriteString(HKEY_CLASSES_ROOT, classKey, nullptr, kName) ||
        !WriteString(HKEY_CLASSES_ROOT, serverKey, nullptr, module) ||
        !WriteString(HKEY_CLASSES_ROOT, serverKey, L"ThreadingModel", L"Apartment") ||
        !WriteString(HKEY_CLASSES_ROOT, kHandlerKey, nullptr, id))
        return SELFREG_E_CLASS;
    if (IsNtFamily() && !WriteString(HKEY_LOCAL_MACHINE, kApprovedKey, id, kName))
        return SELFREG_E_CLASS;
    return S_OK;
}

STDAPI DllUnregisterServer()
{
    wchar_t id[40];
    ClassIdText(id);
    wchar_t classKey[80], serverKey[100];
    swprintf(classKey, 80, L"CLSID\\%ls", id);
    swprintf(serverKey, 100, L"CLSID\\%ls\\InProcServer32", id);
    for (const wchar_t* path :
         {static_cast<const wchar_t*>(serverKey), static_cast<const wchar_t*>(classKey), kHandlerKey})
        if (RegDeleteKeyW(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS)
            return SELFREG_E_CLASS;
    if (IsNtFamily()) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kApprovedKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, id);
            RegCloseKey(key);
        }
    }
    return S_OK;
}
