/*
 * Runs the slot lookup and the context's list against simulated cards. A test installs a set
 * written as lines of a family keyword and a slot number, lets the factory enumerate it and hands
 * the result to CContextDevices. The checks then compare names, slots and paths with what the set
 * should produce. A slot of 0 in a set stands for a device without a slot number, and some
 * families appear as two devices or as none.
 */
#include "SimCardsTestSupport.h"

#include <algorithm>
#include <set>

#include "CaptureDeviceListWin32.h"
#include "DShowDeviceList.h"

namespace {

using CaptureDevicesTest = SimCardsTest;

// Uses the same conversion and buffer size as CreateDeviceList, so the texts are cut and converted
// in the same way.
std::string Narrow(const wchar_t* s)
{
    char out[DEVICE_NAME_CHARS];
    DeviceNameToAnsi(s, out, sizeof out);
    return out;
}

// The context's list as the main control panel builds it.
void BuildContextList(CContextDevices* devices)
{
    CModelDeviceList* factory = BuildCaptureDeviceList();
    devices->BuildDeviceList(factory);
    // The factory's list can go at once, as the context's list holds its own copies of the names
    // and paths.
    delete factory;
}

std::string PathOf(const CContextDevices& devices, int index)
{
    std::string name, path;
    // The result is not checked: an index outside the list leaves path empty, and
    // MatchDeviceInstance gives 0 for an empty path.
    devices.GetDeviceInfo(index, &name, &path);
    return path;
}

TEST_F(CaptureDevicesTest, SlotNumbersComeFromTheDeviceInstanceKeys)
{
    Install("hybrid 3\nq4610 0\npulse 5\n");
    std::vector<SimCard> cards;
    // The same text is parsed again to get the card descriptions the paths are made from; it must
    // stay equal to the installed set, or the paths would name devices that are not there.
    ASSERT_TRUE(ParseSimCardSet("hybrid 3\nq4610 0\npulse 5\n", &cards, nullptr));
    // Path of the first filter of card i, with the software-device prefix in front; the lookup
    // skips that prefix because it searches for the marker.
    const auto capture = [&](int i) {
        return "@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\" +
               SimFilterInstanceName(SimFilterDevicePath(cards[i], cards[i].family->filters[0]));
    };
    EXPECT_EQ(GetDeviceUINumber(capture(0).c_str()), 3);                          // PCI
    EXPECT_EQ(GetDeviceUINumber(capture(1).c_str()), 0);                          // USB without a slot number
    EXPECT_EQ(GetDeviceUINumber(capture(2).c_str()), 5);                          // USB with one
    EXPECT_EQ(GetDeviceUINumber("\\\\?\\pci#ven_1131&dev_0000#4&0&0&00#{x}"), 0); // no such key
    EXPECT_EQ(GetDeviceUINumber("@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Plain"), 0);
    EXPECT_EQ(GetDeviceUINumber(nullptr), 0);
}

TEST_F(CaptureDevicesTest, ListIsInSlotOrderWithDualHalvesTogether)
{
    // Five cards give six entries, since the dual card has two. The slots are given as 3, 1, 0, 2,
    // 5, so the expected order cannot come from enumeration alone.
    Install("hybrid 3\nhybrid 1\nq4610 0\ndual 2\npulse 5\n");
    CContextDevices devices;
    BuildContextList(&devices);
    const struct {
        const char* name;
        int slot;
    } expected[] = {
        {"Zentavo Q4610 Capture", 0},          {"Zentavo Hybrid A+DVB-T Capture", 1},
        {"Zentavo Dual A+DVB-T Capture", 2},   {"Zentavo Dual A+DVB-T Digital Capture", 2},
        {"Zentavo Hybrid A+DVB-T Capture", 3}, {"Zentavo Pulse", 5},
    };
    ASSERT_EQ(devices.GetDeviceCount(), 6);
    for (int i = 0; i < 6; ++i) {
        std::string name, path;
        EXPECT_EQ(devices.GetDeviceInfo(i, &name, &path), expected[i].slot) << i;
        EXPECT_EQ(name, expected[i].name) << i;
    }
    // The halves of the dual card are one instance; the hybrid cards are two.
    EXPECT_EQ(MatchDeviceInstance(PathOf(devices, 2).c_str(), PathOf(devices, 3).c_str()), 1);
    // Entries 1 and 4 have the same name but are separate cards, in slots 1 and 3.
    EXPECT_EQ(MatchDeviceInstance(PathOf(devices, 1).c_str(), PathOf(devices, 4).c_str()), 0);
    EXPECT_NE(PathOf(devices, 0).find("vid_4a7e&pid_4610"), std::string::npos);

    std::string path;
    // Both hybrid cards bear this name; the one in slot 1 is listed first and found.
    devices.GetDevicePathByName("Zentavo Hybrid A+DVB-T Capture", &path);
    EXPECT_EQ(path, PathOf(devices, 1));
    // This entry has slot 0 and is passed over, which also clears the path left from the call
    // before.
    devices.GetDevicePathByName("Zentavo Q4610 Capture", &path);
    EXPECT_EQ(path, "");

    EXPECT_EQ(devices.FindDevice("Zentavo Q4610 Capture", PathOf(devices, 0).c_str()), 1);
    EXPECT_EQ(devices.FindDevice("Zentavo Hybrid A+DVB-T Capture", PathOf(devices, 4).c_str()), 5);
    // Index 5 is the last of six: (5 + 1) % 6 = 0.
    EXPECT_EQ(devices.FindDevice("Zentavo Pulse", PathOf(devices, 5).c_str()), 0);
    // The path belongs to the hybrid card at index 4, so the pair matches no entry.
    EXPECT_EQ(devices.FindDevice("Zentavo Pulse", PathOf(devices, 4).c_str()), 0);
}

TEST_F(CaptureDevicesTest, TwoDualCardsAreFourEntries)
{
    // Installed with the higher slot first, so that the order 1, 1, 2, 2 shows the sort at work.
    Install("dual 2\ndual 1\n");
    CContextDevices devices;
    BuildContextList(&devices);
    ASSERT_EQ(devices.GetDeviceCount(), 4);
    int slots[4];
    // Name and path may be null when only the slot number is wanted.
    for (int i = 0; i < 4; ++i)
        slots[i] = devices.GetDeviceInfo(i, nullptr, nullptr);
    EXPECT_EQ(std::vector<int>(slots, slots + 4), (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(MatchDeviceInstance(PathOf(devices, 0).c_str(), PathOf(devices, 1).c_str()), 1);
    // Entries 0 and 2 come from different cards of the same family, so only their instances tell
    // them apart.
    EXPECT_EQ(MatchDeviceInstance(PathOf(devices, 0).c_str(), PathOf(devices, 2).c_str()), 0);
    EXPECT_EQ(MatchDeviceInstance(PathOf(devices, 2).c_str(), PathOf(devices, 3).c_str()), 1);
}

TEST_F(CaptureDevicesTest, NoCardGivesAnEmptyListAndAMissingListKeepsTheOld)
{
    CContextDevices devices;
    BuildContextList(&devices);
    // A factory list without devices still replaces the missing list, by one with no entries.
    ASSERT_NE(devices.GetDeviceList(), nullptr);
    EXPECT_EQ(devices.GetDeviceCount(), 0);
    EXPECT_EQ(devices.FindDevice("Zentavo Pulse", "x"), 0);

    Install("tv 1\n");
    BuildContextList(&devices);
    EXPECT_EQ(devices.GetDeviceCount(), 1);
    // A null factory list is no empty enumeration: the one entry from before has to survive.
    devices.BuildDeviceList(nullptr);
    EXPECT_EQ(devices.GetDeviceCount(), 1);
}

// Every card at once, from the shipped set: one list in slot order.
TEST_F(CaptureDevicesTest, AllCardsAtOnceAreListedInSlotOrder)
{
    std::string error;
    ASSERT_TRUE(SimInstallCardFile("sim\\cards\\all.txt", &error)) << error;
    CContextDevices devices;
    BuildContextList(&devices);
    // Two devices for each of the dual and the R410 cards; the set has every
    // family but the P650 stick.
    const size_t families = SimCardFamilies().size() - 1;
    // The set covers 22 of the 23 families with one device each, and the dual and R410 cards add
    // one more apiece: 22 + 2 = 24.
    ASSERT_EQ(devices.GetDeviceCount(), static_cast<int>(families) + 2);
    std::set<std::string> hardware;
    int previous = 0;
    for (int i = 0; i < devices.GetDeviceCount(); ++i) {
        std::string name, path;
        const int slot = devices.GetDeviceInfo(i, &name, &path);
        // Equal slots are allowed, as two devices of one card share theirs and several cards may
        // have none.
        EXPECT_GE(slot, previous) << name;
        previous = slot;
        for (const SimCardFamily& family : SimCardFamilies()) {
            if (path.find(family.hardwareId) != std::string::npos)
                hardware.insert(family.keyword);
        }
    }
    EXPECT_EQ(hardware.size(), families);
}

// Each family alone, as the factory and the context list it.
TEST_F(CaptureDevicesTest, EveryFamilyIsListedTypedAndWithItsSlot)
{
    const struct {
        const char* family;
        // Given in name order, because the factory's devices are sorted before they are compared.
        std::vector<std::pair<std::string, int>> devices; // FriendlyName, type
    } cases[] = {
        {"tv", {{"Zentavo TV Capture", DEVTYPE_TV}}},
        {"dvbt", {{"Zentavo DVB-T Capture", DEVTYPE_DVBT}}},
        {"hybrid", {{"Zentavo Hybrid A+DVB-T Capture", DEVTYPE_HYBRID}}},
        {"dual",
         {{"Zentavo Dual A+DVB-T Capture", DEVTYPE_DUAL}, {"Zentavo Dual A+DVB-T Digital Capture", DEVTYPE_DUAL}}},
        {"bdaanalog", {{"Zentavo BDA Analog Capture", DEVTYPE_BDA_ANALOG}}},
        {"analogbda", {{"Zentavo BDA Analog Capture", DEVTYPE_BDA_ANALOG}}},
        {"k310", {{"Zentavo K310 BDA Analog Capture", DEVTYPE_K310}}},
        {"k350", {{"Zentavo K350 BDA Analog Capture", 0}}},
        {"wseries", {{"Zentavo W series Video Capture", DEVTYPE_W_SERIES}}},
        {"w350", {{"Zentavo TV W350 Capture", DEVTYPE_W_SERIES}}},
        {"m630", {{"Zentavo M630 Video Capture", DEVTYPE_M630}}},
        {"dvbs", {{"Zentavo DVB-S Capture", DEVTYPE_DVBS}}},
        {"4417x", {{"Zentavo 4417x Video Capture", DEVTYPE_4417X}}},
        {"r410",
         {{"Telvix Zentavo R410 DVB-T Video Capture 1", DEVTYPE_R410},
          {"Telvix Zentavo R410 DVB-T Video Capture 2", DEVTYPE_R410}}},
        {"pulse", {{"Zentavo Pulse", DEVTYPE_PULSE}}},
        {"q660", {{"Zentavo Q660/Q760 Capture", DEVTYPE_Q6XX}}},
        {"p650", {}}, // a TV tuner filter only
        {"q4610", {{"Zentavo Q4610 Capture", DEVTYPE_Q4610}}},
        {"q5040", {{"Zentavo Q5040 Capture", DEVTYPE_Q5040}}},
        {"q4810", {{"Zentavo DVB Q4810", DEVTYPE_Q4810}}},
        {"q5", {{"Zentavo Q5 BDA Capture", DEVTYPE_Q5}}},
        {"q270", {{"Zentavo Q270 BDA Digital Capture", DEVTYPE_Q270}}},
        {"q120", {{"Zentavo TV Q120", DEVTYPE_Q120}}},
    };
    // A family added to the simulation without a row in this table fails here.
    ASSERT_EQ(sizeof cases / sizeof cases[0], SimCardFamilies().size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        // The same slot for each family, which the context's entries must give back below.
        Install((std::string(c.family) + " 6\n").c_str());
        const char* hardwareId = FindSimCardFamily(c.family)->hardwareId;
        CModelDeviceList* factory = BuildCaptureDeviceList();
        std::vector<std::pair<std::string, int>> listed;
        for (int i = 0; i < factory->GetCount(); ++i) {
            const CDeviceEntry* e = factory->GetAt(i);
            // The factory lists every video input device, other tests' too.
            if (Narrow(e->m_szDisplayName).find(hardwareId) != std::string::npos)
                listed.emplace_back(Narrow(e->m_szFriendlyName), e->m_nType);
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.devices);

        CContextDevices devices;
        devices.BuildDeviceList(factory);
        // Deleted before the context is checked, so the checks also show that its entries do not
        // depend on the factory's.
        delete factory;
        // For "p650" this expects 0 entries, and the loop below has nothing to check.
        ASSERT_EQ(devices.GetDeviceCount(), static_cast<int>(c.devices.size()));
        for (int i = 0; i < devices.GetDeviceCount(); ++i) {
            std::string name, path;
            EXPECT_EQ(devices.GetDeviceInfo(i, &name, &path), 6) << name;
            EXPECT_NE(path.find(hardwareId), std::string::npos) << path;
        }
    }
}

} // namespace
