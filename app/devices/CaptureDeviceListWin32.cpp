/*
 * Joins the platform-free device list to Windows by turning the factory's entries into ANSI name
 * and path pairs and supplying the registry lookup for slot numbers. The lookup runs while
 * CDeviceList is being constructed, so the numbers are a snapshot and change only when a new list
 * is built.
 */
#include "CaptureDeviceListWin32.h"

#include <windows.h>

#include "DShowDeviceList.h"

int GetDeviceUINumber(const char* devicePath)
{
    std::string key;
    if (!DeviceEnumKeyFromPath(devicePath, &key))
        return 0;
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return 0;
    DWORD value = 0, type = 0, size = sizeof value;
    const LONG rc = RegQueryValueExA(hKey, "UINumber", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(hKey);
    // A value of another type or length counts as no slot number.
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
        return 0;
    return static_cast<int>(value);
}

// The caller owns the result. A null factoryList gives an empty list here, while BuildDeviceList
// then keeps the old one.
CDeviceList* CreateDeviceList(CDShowDeviceList* factoryList)
{
    std::vector<std::pair<std::string, std::string>> devices;
    if (factoryList) {
        for (int i = 0; i < factoryList->GetCount(); ++i) {
            const CDeviceEntry* entry = factoryList->GetAt(i);
            char name[DEVICE_NAME_CHARS], path[DEVICE_NAME_CHARS];
            DeviceNameToAnsi(entry->m_szFriendlyName, name, sizeof name);
            DeviceNameToAnsi(entry->m_szDisplayName, path, sizeof path);
            devices.emplace_back(name, path);
        }
    }
    return new CDeviceList(devices, [](const std::string& path) { return GetDeviceUINumber(path.c_str()); });
}

void CContextDevices::BuildDeviceList(CDShowDeviceList* factoryList)
{
    if (factoryList)
        SetDeviceList(CreateDeviceList(factoryList));
}
