/*
 * Checks the device list without registry or hardware: paths are literal texts, and slot numbers
 * come from a map that stands in for the system's lookup. The path tests cover splitting, the
 * refused forms and the length limit. The list tests cover filtering and order, and the context
 * tests build on that order, because the indexes they expect are positions after sorting by slot.
 */
#include <gtest/gtest.h>

#include <map>

#include "CaptureDeviceList.h"

namespace {

// The hardware id runs from "ven_" to the '#' after "rev_01", and the instance is "4&abcd&0&0018".
const char kPciPath[] = "@device:pnp:\\\\?\\pci#ven_1234&dev_5678&subsys_9abc4a7e&rev_01#4&abcd&0&0018#"
                        "{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";

TEST(DevicePath, EnumKeyOfPciAndUsbPaths)
{
    std::string key;
    ASSERT_TRUE(DeviceEnumKeyFromPath(kPciPath, &key));
    EXPECT_EQ(key, "SYSTEM\\CurrentControlSet\\Enum\\PCI\\ven_1234&dev_5678&subsys_9abc4a7e&rev_01\\4&abcd&0&0018");
    ASSERT_TRUE(DeviceEnumKeyFromPath("\\\\?\\usb#vid_4a7e&pid_4610&mi_00#6&1f2e&0&0000#{cat}\\tuner", &key));
    EXPECT_EQ(key, "SYSTEM\\CurrentControlSet\\Enum\\USB\\vid_4a7e&pid_4610&mi_00\\6&1f2e&0&0000");

    const char* const refused[] = {
        "@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Plain", // neither marker
        "\\\\?\\pci#ven_1234&dev_5678",                             // no '#' after the id
        "\\\\?\\pci#ven_1234&dev_5678#4&abcd&0&0018",               // no closing '#'
        "",
    };
    for (const char* path : refused) {
        // Set anew for each path, to show that a refused path leaves the caller's key as it was.
        key = "unchanged";
        EXPECT_FALSE(DeviceEnumKeyFromPath(path, &key)) << path;
        EXPECT_EQ(key, "unchanged");
    }
    EXPECT_FALSE(DeviceEnumKeyFromPath(nullptr, &key));
}

TEST(DevicePath, InstanceOfTheFirstPathFoundInTheSecond)
{
    // Another prefix, category and ending than kPciPath, but the same instance, which alone
    // decides the match.
    const char half2[] =
        "@device:sw:{FD0A5AF4-B41D-11D2-9C95-00C04F7971E0}\\pci#ven_1234&dev_5678&subsys_9abc4a7e&rev_01"
        "#4&abcd&0&0018#{fd0a5af4-b41d-11d2-9c95-00c04f7971e0}#digital";
    // The hardware id equals that of kPciPath; only the end of the instance differs, 0020 against
    // 0018.
    const char other[] = "\\\\?\\pci#ven_1234&dev_5678&subsys_9abc4a7e&rev_01#4&abcd&0&0020#{x}";
    EXPECT_EQ(MatchDeviceInstance(kPciPath, half2), 1);
    EXPECT_EQ(MatchDeviceInstance(kPciPath, other), 0);
    // "ven_" is looked for first, "vid_" only without it.
    EXPECT_EQ(MatchDeviceInstance("x#vid_1#AAA#ven_2#BBB#", "BBB"), 1);
    EXPECT_EQ(MatchDeviceInstance("usb#vid_4a7e&pid_1e78#7&2b&0&2#{c}", "...7&2b&0&2..."), 1);
    EXPECT_EQ(MatchDeviceInstance("pci#ven_1#AAA", "AAA"), 0);     // no closing '#'
    EXPECT_EQ(MatchDeviceInstance("pci#dev_1#AAA#", "AAA"), 0);    // no marker
    EXPECT_EQ(MatchDeviceInstance("pci#ven_1##x", "anything"), 0); // empty instance
    EXPECT_EQ(MatchDeviceInstance("", kPciPath), 0);
    EXPECT_EQ(MatchDeviceInstance(kPciPath, ""), 0);
    EXPECT_EQ(MatchDeviceInstance(nullptr, kPciPath), 0);

    // Only the first 259 characters of each path count.
    const std::string pad(250, 'x');
    // The instance starts after 250 + 7 = 257 characters, so the cut at 259 leaves "AB" and no
    // closing '#', and the path does not split.
    const std::string longFirst = pad + "#ven_1#ABCDEFGHIJ#";
    EXPECT_EQ(MatchDeviceInstance(longFirst.c_str(), "ABCDEFGHIJ"), 0);
    // Of these 260 characters the last is cut, which leaves "INS" at the end: "INST" is not found,
    // while "INS" and "yyy" are.
    const std::string longSecond = std::string(256, 'y') + "INST";
    EXPECT_EQ(MatchDeviceInstance("ven_1#INST#", longSecond.c_str()), 0);
    EXPECT_EQ(MatchDeviceInstance("ven_1#INS#", longSecond.c_str()), 1);
    EXPECT_EQ(MatchDeviceInstance("ven_1#yyy#", longSecond.c_str()), 1);
}

// Slot numbers by path, as the registry would give them.
CDeviceList::SlotLookup Slots(std::map<std::string, int> slots)
{
    // The map is captured by copy because the returned function outlives this call's parameter.
    return [slots](const std::string& path) {
        auto it = slots.find(path);
        return it == slots.end() ? 0 : it->second;
    };
}

TEST(CaptureDeviceList, MakersDevicesSortedBySlot)
{
    const std::vector<std::pair<std::string, std::string>> devices = {
        {"Zentavo Hybrid A+DVB-T Capture", "pci-slot3"},
        {"Some Webcam", "usb-cam"},
        {"Zentavo Dual A+DVB-T Capture", "pci-slot2-a"},
        {"Zentavo Hybrid A+DVB-T Capture", "pci-slot1"},
        {"Zentavo DVB Q4610", "usb-stick"}, // no slot number
        {"Zentavo Dual A+DVB-T Digital Capture", "pci-slot2-d"},
    };
    // The webcam matches no pattern, which leaves five of the six devices. "usb-stick" is not in
    // the map, so it gets slot 0 and comes first, and the two entries in slot 2 keep their given
    // order.
    CDeviceList list(devices, Slots({{"pci-slot3", 3}, {"pci-slot1", 1}, {"pci-slot2-a", 2}, {"pci-slot2-d", 2}}));
    ASSERT_EQ(list.GetCount(), 5);
    const char* const order[] = {"usb-stick", "pci-slot1", "pci-slot2-a", "pci-slot2-d", "pci-slot3"};
    for (int i = 0; i < 5; ++i) {
        CDeviceListItem item;
        ASSERT_EQ(list.GetAt(i, &item), 1);
        EXPECT_EQ(item.strDevicePath, order[i]) << i;
    }
    CDeviceListItem item;
    EXPECT_EQ(list.GetAt(5, &item), 0);
    EXPECT_EQ(list.GetAt(-1, &item), 0);
}

TEST(CaptureDeviceList, NameWithSeveralPatternsGivesSeveralEntries)
{
    // The first name contains both "Zentavo TV Q120" and "Zentavo TV Capture", the second only
    // "Zentavo Q660/Q760": 2 + 1 = 3 entries. Without a lookup they all have slot 0 and stay in
    // the order they were added.
    CDeviceList list({{"Zentavo TV Q120 / Zentavo TV Capture", "p"}, {"Zentavo Q660/Q760 Capture", "q"}}, nullptr);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.Item(0)->strDevicePath, "p");
    EXPECT_EQ(list.Item(1)->strDevicePath, "p");
    EXPECT_EQ(list.Item(2)->nUINumber, 0);
}

class ContextDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The new list passes to devices, which deletes it when the fixture ends.
        devices.SetDeviceList(
            new CDeviceList({{"Zentavo TV Capture", "a"}, {"Zentavo Pulse", "usb"}, {"Zentavo TV Capture", "b"}},
                            Slots({{"a", 1}, {"b", 2}})));
        // Sorted: usb (0), a (1), b (2).
    }
    CContextDevices devices;
};

TEST_F(ContextDevicesTest, FindDeviceGivesTheFollowingEntryAndWraps)
{
    EXPECT_EQ(devices.FindDevice("Zentavo Pulse", "usb"), 1);
    EXPECT_EQ(devices.FindDevice("Zentavo TV Capture", "a"), 2);
    // The last entry wraps: (2 + 1) % 3 = 0.
    EXPECT_EQ(devices.FindDevice("Zentavo TV Capture", "b"), 0);
    // Name and path each exist, but in different entries, so nothing matches.
    EXPECT_EQ(devices.FindDevice("Zentavo TV Capture", "usb"), 0);
    EXPECT_EQ(devices.FindDevice(nullptr, "a"), 0);
    EXPECT_EQ(devices.FindDevice("Zentavo TV Capture", nullptr), 0);
}

TEST_F(ContextDevicesTest, InfoAndPathByName)
{
    std::string name, path;
    EXPECT_EQ(devices.GetDeviceCount(), 3);
    // The expected 2 is the slot number of "b", which in this list happens to equal its index.
    EXPECT_EQ(devices.GetDeviceInfo(2, &name, &path), 2);
    EXPECT_EQ(name, "Zentavo TV Capture");
    EXPECT_EQ(path, "b");
    // Here 0 is the slot of an entry that was found, unlike the -1 for the indexes outside the
    // list below.
    EXPECT_EQ(devices.GetDeviceInfo(0, &name, &path), 0);
    EXPECT_EQ(devices.GetDeviceInfo(3, &name, &path), -1);
    EXPECT_EQ(devices.GetDeviceInfo(-1, &name, &path), -1);

    // Two entries bear this name; "a" has the lower slot and is therefore met first.
    devices.GetDevicePathByName("Zentavo TV Capture", &path);
    EXPECT_EQ(path, "a");
    // Entries without a slot number are passed over.
    devices.GetDevicePathByName("Zentavo Pulse", &path);
    EXPECT_EQ(path, "");
    path = "old";
    devices.GetDevicePathByName("Zentavo TV", &path); // names compare whole
    EXPECT_EQ(path, "");
}

TEST(ContextDevices, WithoutOrWithAnEmptyList)
{
    CContextDevices devices;
    std::string name = "n", path = "p";
    // No list has been set yet, so these calls go through the null checks.
    EXPECT_EQ(devices.GetDeviceCount(), 0);
    EXPECT_EQ(devices.GetDeviceInfo(0, &name, &path), -1);
    EXPECT_EQ(devices.FindDevice("Zentavo Pulse", "usb"), 0);
    devices.GetDevicePathByName("Zentavo Pulse", &path);
    EXPECT_EQ(path, "");

    // The only device matches no pattern, which gives a list that exists but has no entries.
    devices.SetDeviceList(new CDeviceList({{"Some Webcam", "cam"}}, nullptr));
    ASSERT_NE(devices.GetDeviceList(), nullptr);
    EXPECT_EQ(devices.GetDeviceCount(), 0);
    // With a count of 0 the search loop never runs, so its remainder by the count is not reached.
    EXPECT_EQ(devices.FindDevice("Some Webcam", "cam"), 0);
    // No new list keeps the old one.
    devices.SetDeviceList(nullptr);
    EXPECT_NE(devices.GetDeviceList(), nullptr);
}

} // namespace
