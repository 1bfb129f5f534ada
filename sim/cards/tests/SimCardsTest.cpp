/*
 * Installs card sets through the fixture and checks what DirectShow and the registry then show of
 * them. Enumerate walks a device category as an application would and returns Device records that
 * hold moniker references, which the tests hand to Release while COM is still up. The fixture
 * uninstalls the cards before and after each test, so a test starts without simulated devices and
 * can expect exact counts. Expected names and paths come from the family table or are spelled out
 * in the test.
 */
#include "SimCardsTestSupport.h"

#include <dshow.h>

#include <vector>

namespace {

// The moniker is a plain pointer holding one reference. Copying a Device adds none, so only one
// copy may be released.
struct Device {
    std::wstring name;
    std::wstring devicePath;
    std::wstring displayName;
    IMoniker* moniker = nullptr;
};

// Widens byte by byte without a code page, which is right for ASCII text only.
std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// What the system device enumerator shows in a category; the caller
// releases the monikers.
std::vector<Device> Enumerate(SimCategory category)
{
    std::vector<Device> found;
    ICreateDevEnum* devices = nullptr;
    // When COM is not initialised this fails and the caller gets an empty list, not an error.
    if (CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                         reinterpret_cast<void**>(&devices)) != S_OK)
        return found;
    IEnumMoniker* monikers = nullptr;
    // An empty category answers S_FALSE and leaves the enumerator null. SUCCEEDED would let that
    // through and the loop would use a null pointer.
    if (devices->CreateClassEnumerator(SimCategoryClsid(category), &monikers, 0) == S_OK) {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            Device device;
            // The reference that Next returned passes to the record, so the loop does not release
            // it.
            device.moniker = moniker;
            IPropertyBag* bag = nullptr;
            if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)) == S_OK) {
                VARIANT value;
                VariantInit(&value);
                if (bag->Read(L"FriendlyName", &value, nullptr) == S_OK)
                    device.name = value.bstrVal;
                // Frees the string and makes the variant empty again, ready for the second read. A
                // device without the property keeps an empty string, which SimulatedDevices relies
                // on.
                VariantClear(&value);
                if (bag->Read(L"DevicePath", &value, nullptr) == S_OK)
                    device.devicePath = value.bstrVal;
                VariantClear(&value);
                bag->Release();
            }
            LPOLESTR display = nullptr;
            if (moniker->GetDisplayName(nullptr, nullptr, &display) == S_OK) {
                device.displayName = display;
                // The name was allocated for the caller with the COM task allocator, so it is
                // copied first and freed here.
                CoTaskMemFree(display);
            }
            found.push_back(device);
        }
        monikers->Release();
    }
    devices->Release();
    return found;
}

void Release(std::vector<Device>* devices)
{
    for (Device& d : *devices) {
        if (d.moniker)
            d.moniker->Release();
    }
    // Dropping the dead pointers makes a second call do nothing.
    devices->clear();
}

// Devices with a device path: the simulation's (other tests register
// devices without one).
size_t SimulatedDevices(SimCategory category)
{
    std::vector<Device> devices = Enumerate(category);
    size_t n = 0;
    for (const Device& d : devices)
        n += !d.devicePath.empty();
    Release(&devices);
    return n;
}

// Any registry type is let in and then compared with REG_DWORD, so a value of another type counts
// as absent. The result is 0 for a missing value too; only present tells that from a stored 0.
DWORD ReadDword(const std::string& key, const char* value, bool* present)
{
    DWORD data = 0, size = sizeof data, type = 0;
    *present = RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), value, RRF_RT_ANY, &type, &data, &size) == ERROR_SUCCESS &&
               type == REG_DWORD;
    return data;
}

TEST_F(SimCardsTest, EveryFilterOfTheCardIsAMonikerInItsCategory)
{
    Install("hybrid 3\n");
    SimCard card;
    card.family = FindSimCardFamily("hybrid");
    card.slot = 3;
    // Fixes the number of filters first, since the loop below would pass quietly over a filter
    // missing from the table.
    ASSERT_EQ(card.family->filters.size(), 6u);
    for (const SimFilter& filter : card.family->filters) {
        std::vector<Device> devices = Enumerate(filter.category);
        int matches = 0;
        for (const Device& d : devices) {
            if (d.name != Wide(filter.name))
                continue;
            ++matches;
            const std::wstring path = Wide(SimFilterDevicePath(card, filter));
            EXPECT_EQ(d.devicePath, path);
            // The display name carries the instance part the suite looks for.
            EXPECT_NE(d.displayName.find(L"#ven_1131&dev_7134&subsys_c9004a7e&rev_01#4&"), std::wstring::npos)
                << d.displayName;
        }
        // 0 means the filter was not registered, 2 that it was registered twice.
        EXPECT_EQ(matches, 1) << filter.name;
        Release(&devices);
    }
}

TEST_F(SimCardsTest, DeviceInstanceKeysCarrySlotAndParentPrefix)
{
    Install("dvbs 4\nq4610 0\nq270 2\n");
    std::vector<SimCard> cards;
    // Install keeps its parsed cards to itself, so the same text is parsed again. The order is
    // that of the lines: cards[0] sits in slot 4, cards[1] in slot 0, cards[2] in slot 2.
    ASSERT_TRUE(ParseSimCardSet("dvbs 4\nq4610 0\nq270 2\n", &cards, nullptr));
    bool present = false;
    EXPECT_EQ(ReadDword(SimCardDeviceNames(cards[0]).enumKey, "UINumber", &present), 4u);
    EXPECT_TRUE(present);
    char prefix[64];
    // Counted in bytes, with room for the terminating zero.
    DWORD size = sizeof prefix;
    ASSERT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, SimCardDeviceNames(cards[0]).enumKey.c_str(), "ParentIdPrefix",
                           RRF_RT_REG_SZ, nullptr, prefix, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(prefix), SimCardDeviceNames(cards[0]).parentIdPrefix);
    // The DVB-S tuner is a child device: its path names the prefix.
    std::vector<Device> tuners = Enumerate(SIM_CAT_BDA_TUNER);
    // Without this flag the test would pass if no tuner had the name and the check inside the loop
    // never ran.
    bool childSeen = false;
    for (const Device& d : tuners) {
        if (d.name == L"Zentavo DVB-S DVBS Tuner") {
            childSeen = true;
            EXPECT_NE(d.displayName.find(Wide(std::string(prefix))), std::wstring::npos) << d.displayName;
        }
    }
    EXPECT_TRUE(childSeen);
    Release(&tuners);

    // Slot 0: the key exists, without a slot number.
    HKEY key = nullptr;
    // Opening the key comes first: a missing key would also make UINumber look absent.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, SimCardDeviceNames(cards[1]).enumKey.c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ReadDword(SimCardDeviceNames(cards[1]).enumKey, "UINumber", &present);
    EXPECT_FALSE(present);
    EXPECT_EQ(ReadDword(SimCardDeviceNames(cards[2]).enumKey, "UINumber", &present), 2u);
}

TEST_F(SimCardsTest, BindingADeviceCreatesAFilterWithItsName)
{
    Install("dual 1\n");
    std::vector<Device> devices = Enumerate(SIM_CAT_BDA_RECEIVER);
    IBaseFilter* filter = nullptr;
    for (const Device& d : devices) {
        if (d.name == L"Zentavo Dual A+DVB-T Digital Capture") {
            ASSERT_EQ(d.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
                      S_OK);
        }
    }
    // The bound filter has a reference of its own and outlives the monikers.
    Release(&devices);
    ASSERT_NE(filter, nullptr);
    FILTER_INFO info{};
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Zentavo Dual A+DVB-T Digital Capture");
    // Outside a graph there is no graph pointer to release. Once joined, QueryFilterInfo adds a
    // reference to pGraph, which the caller has to give back.
    EXPECT_EQ(info.pGraph, nullptr);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TvxSimCardFilter));

    // In a graph it answers with the graph's name for it.
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    ASSERT_EQ(graph->AddFilter(filter, L"Digital"), S_OK);
    FILTER_INFO joined{};
    ASSERT_EQ(filter->QueryFilterInfo(&joined), S_OK);
    EXPECT_STREQ(joined.achName, L"Digital");
    if (joined.pGraph)
        joined.pGraph->Release();
    graph->Release();
    filter->Release();
}

TEST_F(SimCardsTest, UninstallLeavesNoSimulatedDevice)
{
    Install("hybrid 1\ndual 2\ndual 3\nq4610 0\nm630 4\n");
    // One video input for each of the five cards, the two dual cards in slots 2 and 3 counted
    // separately.
    EXPECT_EQ(SimulatedDevices(SIM_CAT_VIDEO_INPUT), 5u);
    EXPECT_EQ(SimulatedDevices(SIM_CAT_BDA_TUNER), 4u);

    std::string error;
    // TearDown uninstalls once more, so the call also has to succeed with nothing installed.
    ASSERT_TRUE(SimUninstallCards(&error)) << error;
    // Goes through all categories, not just the two counted above.
    for (int c = 0; c < SIM_CAT_COUNT; ++c)
        EXPECT_EQ(SimulatedDevices(static_cast<SimCategory>(c)), 0u) << SimCategoryGuid(static_cast<SimCategory>(c));
    HKEY key = nullptr;
    // Enumeration would not reveal a leftover device key, so the registry is asked directly.
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "SYSTEM\\CurrentControlSet\\Enum\\PCI\\ven_1131&dev_7133&subsys_c1004a7e&rev_01", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{E6858C46-3B3E-45DE-9068-33E4FC1BC8F2}", 0, KEY_READ, &key),
              ERROR_SUCCESS);
}

TEST_F(SimCardsTest, CardFileIsReadAndABadOneIsRefused)
{
    char dir[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, dir), 0u);
    // GetTempPathA ends its result with a backslash, so the file name is simply appended. Opening
    // with "w" empties a file left by an interrupted run.
    const std::string good = std::string(dir) + "tvx_sim_cards_good.txt";
    const std::string bad = std::string(dir) + "tvx_sim_cards_bad.txt";
    FILE* f = fopen(good.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("# one card\nq5 0\n", f);
    fclose(f);
    f = fopen(bad.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("hybrid 1\nhybird 2\n", f);
    fclose(f);

    std::string error;
    ASSERT_TRUE(SimInstallCardFile(good.c_str(), &error)) << error;
    std::vector<Device> receivers = Enumerate(SIM_CAT_BDA_RECEIVER);
    int q5 = 0;
    for (const Device& d : receivers)
        q5 += d.name == L"Zentavo Q5 BDA Capture";
    EXPECT_EQ(q5, 1);
    Release(&receivers);

    EXPECT_FALSE(SimInstallCardFile(bad.c_str(), &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    // A path with no file behind it must be refused as well.
    EXPECT_FALSE(SimInstallCardFile((std::string(dir) + "tvx_no_such_file.txt").c_str(), &error));
    DeleteFileA(good.c_str());
    DeleteFileA(bad.c_str());
}

} // namespace
