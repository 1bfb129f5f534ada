// The context's sorted list of the maker's capture devices: FriendlyName,
// device path and the slot number ("UINumber") the system keeps for the
// device instance. Platform-free; the registry lookup and the build from the
// factory's enumeration are in CaptureDeviceListWin32.cpp.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CDShowDeviceList;

struct CDeviceListItem {
    std::string strFriendlyName;
    std::string strDevicePath;
    int nUINumber = 0; // 0 when the system has none
};

enum {
    CAPTURE_PATTERN_COUNT = 26
};
// FriendlyName patterns of the maker's capture devices, searched in order.
extern const char* const g_CaptureDevicePatterns[CAPTURE_PATTERN_COUNT];

// Registry key (below HKEY_LOCAL_MACHINE) of the device instance a device
// path names: "...#ven_<hardware id>#<instance>#..." gives
// SYSTEM\CurrentControlSet\Enum\PCI\ven_<hardware id>\<instance>, and the
// same with "vid_" under ...\Enum\USB. False for a path with neither, or
// without the two '#' marks.
bool DeviceEnumKeyFromPath(const char* path, std::string* key);

// 1 when both paths are non-empty and the instance part of the first (the
// text between the '#' after "ven_", else "vid_", and the next '#') is in
// the second; paths are compared up to 259 characters.
int MatchDeviceInstance(const char* firstPath, const char* secondPath);

class CDeviceList {
public:
    using SlotLookup = std::function<int(const std::string& devicePath)>;

    // devices: {FriendlyName, device path} in enumeration order. A name
    // gives one entry per pattern it contains; entries are sorted by slot.
    CDeviceList(const std::vector<std::pair<std::string, std::string>>& devices, const SlotLookup& slotOf);

    int GetCount() const { return static_cast<int>(m_items.size()); }
    // 1 after copying entry index into item; 0 out of range.
    int GetAt(int index, CDeviceListItem* item) const;
    const CDeviceListItem* Item(int index) const;

private:
    std::vector<CDeviceListItem> m_items;
};

// What the context does with its device list; the context owns one.
class CContextDevices {
public:
    CContextDevices() = default;
    ~CContextDevices() { delete m_pDeviceList; }
    CContextDevices(const CContextDevices&) = delete;
    CContextDevices& operator=(const CContextDevices&) = delete;

    // A new list from the factory's enumeration; without one the old list
    // stays. Windows only.
    void BuildDeviceList(CDShowDeviceList* factoryList);
    // Takes ownership of list (null keeps the old one).
    void SetDeviceList(CDeviceList* list);

    int GetDeviceCount() const;
    // The entry's slot number after copying its name and path; -1 without a
    // list or for an index outside it.
    int GetDeviceInfo(int index, std::string* name, std::string* path) const;
    // Path of the first entry with a slot number whose name equals name.
    void GetDevicePathByName(const char* name, std::string* path) const;
    // Index of the entry after the one with this name and path (wrapping to
    // 0); 0 when none matches or an argument is missing.
    int FindDevice(const char* name, const char* path) const;

    const CDeviceList* GetDeviceList() const { return m_pDeviceList; }

private:
    CDeviceList* m_pDeviceList = nullptr;
};
