/*
 * Narrows enumerated devices down to those whose name contains a known pattern, orders them by
 * slot number and answers questions by index, name or path. The path helpers work on text alone:
 * they cut the hardware id and the instance out of a device path to form a registry key or to
 * compare two paths. CDeviceList is filled and sorted in its constructor and only read afterwards.
 * CContextDevices owns one such list and treats a missing list like an empty one, so an index it
 * gives out holds only until the list is replaced.
 */
#include "CaptureDeviceList.h"

#include <algorithm>
#include <cstring>

// None of these texts contains another; adding one that does would list the same device twice.
// Change CAPTURE_PATTERN_COUNT along with the table, as a missing text would leave a null pointer
// that the search in CDeviceList cannot take.
const char* const g_CaptureDevicePatterns[CAPTURE_PATTERN_COUNT] = {
    "Zentavo Pulse",
    "Zentavo DVB Q4610",
    "Zentavo DVB Q4810",
    "Zentavo BDA Analog Capture",
    "Zentavo K310 BDA Analog Capture",
    "Zentavo Q660/Q760",
    "Zentavo Q6xx/Q7xx",
    "Zentavo Q4610 Capture",
    "Zentavo Q5040 Capture",
    "Zentavo K350 BDA Analog Capture",
    "Telvix Zentavo R410 DVB-T Video Capture 1",
    "Telvix Zentavo R410 DVB-T Video Capture 2",
    "Zentavo W series Video Capture",
    "Zentavo TV W350 Capture",
    "Zentavo M630 Video Capture",
    "Zentavo Q5 BDA Capture",
    "Zentavo Q270 BDA Digital Capture",
    "Zentavo Q270 Family BDA Digital Capture",
    "Zentavo 4417x Video Capture",
    "Zentavo TV Q120",
    "Zentavo TV Capture",
    "Zentavo DVB-T Capture",
    "Zentavo DVB-S Capture",
    "Zentavo Dual A+DVB-T Capture",
    "Zentavo Dual A+DVB-T Digital Capture",
    "Zentavo Hybrid A+DVB-T Capture",
};

namespace {

// Hardware id (from "ven_"/"vid_" to the next '#') and instance part (to the
// '#' after it) of a device path; usb tells which marker was found.
bool SplitDevicePath(const std::string& path, std::string* hardwareId, std::string* instance, bool* usb)
{
    // The search is case-sensitive. For "pci#ven_1#AAA#" at is 4, first is 9 and second is 13,
    // which gives the hardware id "ven_1" and the instance "AAA".
    size_t at = path.find("ven_");
    *usb = false;
    if (at == std::string::npos) {
        at = path.find("vid_");
        *usb = true;
    }
    if (at == std::string::npos)
        return false;
    const size_t first = path.find('#', at);
    if (first == std::string::npos)
        return false;
    // Two adjacent marks still succeed with an empty instance; a caller that cannot use one has to
    // check for it.
    const size_t second = path.find('#', first + 1);
    if (second == std::string::npos)
        return false;
    *hardwareId = path.substr(at, first - at);
    *instance = path.substr(first + 1, second - first - 1);
    return true;
}

} // namespace

bool DeviceEnumKeyFromPath(const char* path, std::string* key)
{
    if (!path || !key)
        return false;
    std::string hardwareId, instance;
    bool usb = false;
    if (!SplitDevicePath(path, &hardwareId, &instance, &usb))
        return false;
    *key = std::string(usb ? "SYSTEM\\CurrentControlSet\\Enum\\USB\\" : "SYSTEM\\CurrentControlSet\\Enum\\PCI\\") +
           hardwareId + "\\" + instance;
    return true;
}

int MatchDeviceInstance(const char* firstPath, const char* secondPath)
{
    if (!firstPath || !secondPath || !*firstPath || !*secondPath)
        return 0;
    const size_t limit = 259;
    // The cut can drop the closing '#' of the first path, which then no longer splits and gives 0.
    const std::string first(firstPath, strnlen(firstPath, limit));
    const std::string second(secondPath, strnlen(secondPath, limit));
    std::string hardwareId, instance;
    bool usb = false;
    // An empty instance part would be found in every path.
    if (!SplitDevicePath(first, &hardwareId, &instance, &usb) || instance.empty())
        return 0;
    // A plain substring test: the second path needs no markers of its own, and the hardware ids
    // are not compared.
    return second.find(instance) != std::string::npos ? 1 : 0;
}

CDeviceList::CDeviceList(const std::vector<std::pair<std::string, std::string>>& devices, const SlotLookup& slotOf)
{
    for (const auto& device : devices) {
        for (const char* pattern : g_CaptureDevicePatterns) {
            if (device.first.find(pattern) == std::string::npos)
                continue;
            CDeviceListItem item;
            item.strFriendlyName = device.first;
            item.strDevicePath = device.second;
            // Asked once per entry, so a name with two patterns is looked up twice. Without a
            // lookup all slots are 0 and the sort below keeps enumeration order.
            item.nUINumber = slotOf ? slotOf(device.second) : 0;
            m_items.push_back(item);
        }
    }
    // Stable: the halves of a card that share a slot stay in enumeration order.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const CDeviceListItem& a, const CDeviceListItem& b) { return a.nUINumber < b.nUINumber; });
}

// The pointer leads into the list itself and ends with it, for instance when SetDeviceList
// replaces the list.
const CDeviceListItem* CDeviceList::Item(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_items[static_cast<size_t>(index)];
}

int CDeviceList::GetAt(int index, CDeviceListItem* item) const
{
    const CDeviceListItem* entry = Item(index);
    if (!entry)
        return 0;
    // A null item turns the call into a mere range check.
    if (item)
        *item = *entry;
    return 1;
}

void CContextDevices::SetDeviceList(CDeviceList* list)
{
    if (!list)
        return;
    // The list must come from new, since it is deleted here or in the destructor.
    delete m_pDeviceList;
    m_pDeviceList = list;
}

int CContextDevices::GetDeviceCount() const
{
    return m_pDeviceList ? m_pDeviceList->GetCount() : 0;
}

int CContextDevices::GetDeviceInfo(int index, std::string* name, std::string* path) const
{
    const CDeviceListItem* item = m_pDeviceList ? m_pDeviceList->Item(index) : nullptr;
    // Only -1 means failure, as 0 is the regular result for an entry without a slot number; name
    // and path stay untouched here.
    if (!item)
        return -1;
    if (name)
        *name = item->strFriendlyName;
    if (path)
        *path = item->strDevicePath;
    return item->nUINumber;
}

void CContextDevices::GetDevicePathByName(const char* name, std::string* path) const
{
    if (!path)
        return;
    // Cleared before the search, so a name that is not found leaves an empty path and not the
    // caller's old text.
    path->clear();
    if (!name || !m_pDeviceList)
        return;
    for (int i = 0; i < m_pDeviceList->GetCount(); ++i) {
        const CDeviceListItem* item = m_pDeviceList->Item(i);
        if (item->nUINumber != 0 && item->strFriendlyName == name) {
            *path = item->strDevicePath;
            return;
        }
    }
}

int CContextDevices::FindDevice(const char* name, const char* path) const
{
    if (!name || !path || !m_pDeviceList)
        return 0;
    const int count = m_pDeviceList->GetCount();
    for (int i = 0; i < count; ++i) {
        const CDeviceListItem* item = m_pDeviceList->Item(i);
        // Name and path must both match. In a list of three, the entry at 2 gives (2 + 1) % 3 = 0,
        // the same result as no match.
        if (item->strFriendlyName == name && item->strDevicePath == path)
            return (i + 1) % count;
    }
    return 0;
}
