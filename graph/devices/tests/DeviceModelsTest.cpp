/*
 * Checks the lookups in the model table and the device information table against literal friendly
 * names. FindDeviceModel and FindDeviceInfo accept a name that contains a table entry and answer
 * an index or -1, while DeviceModelTypeOf compares the whole name and answers a type. Several
 * expected indexes are literals, so inserting or reordering table records changes what these tests
 * must expect.
 */
#include <gtest/gtest.h>

#include "DeviceModels.h"
#include "ModelNameCases.h"

namespace {

// Turns a miss into 0, the value the shared cases list for a name without a model. The sign is
// tested first because a miss is -1 and must not index the table.
int TypeOf(const char* name, bool requirePrimary)
{
    const int i = FindDeviceModel(name, requirePrimary);
    return i < 0 ? 0 : g_DeviceModels[i].nType;
}

TEST(DeviceModels, FriendlyNamesAreTypedByTheFirstModelTheyContain)
{
    for (const ModelNameCase& c : kModelNameCases) {
        EXPECT_EQ(TypeOf(c.name, true), c.primaryType) << c.name;
        EXPECT_EQ(TypeOf(c.name, false), c.type) << c.name;
    }
    EXPECT_EQ(FindDeviceModel("", false), -1);
    EXPECT_EQ(FindDeviceModel(nullptr, false), -1);
}

TEST(DeviceModels, FirstMatchWinsAndOnlyTheDualDigitalRecordIsSecondary)
{
    // Records 1 and 3 are both in this name; record 1 comes first.
    EXPECT_EQ(FindDeviceModel("Zentavo Q660/Q760 Capture", false), 1);
    EXPECT_EQ(FindDeviceModel("Zentavo Q660/Q760", false), 3);
    // The index is asserted before the loop uses it to tell the one record with bPrimary 0 from
    // the rest.
    const int dual = FindDeviceModel("Zentavo Dual A+DVB-T Digital Capture", false);
    ASSERT_EQ(dual, 24);
    for (int i = 0; i < DEVICE_MODEL_COUNT; ++i)
        EXPECT_EQ(g_DeviceModels[i].bPrimary, i == dual ? 0 : 1) << i;
}

TEST(DeviceModels, TypeOfTheWholeName)
{
    const struct {
        const char* name;
        int32_t type;
    } cases[] = {{"Zentavo TV W350 Capture", DEVTYPE_W_SERIES},
                 {"Zentavo Q660/Q760", DEVTYPE_Q6XX},
                 {"Zentavo 4417x Video Capture", DEVTYPE_4417X},
                 {"Zentavo Hybrid A+DVB-T Capture", DEVTYPE_HYBRID},
                 {"Zentavo Dual A+DVB-T Digital Capture", DEVTYPE_DUAL},
                 // Contained names do not count, nor does case.
                 {"Zentavo TV W350 Capture 2", -1},
                 {"zentavo tv w350 capture", -1},
                 {"", -1},
                 {nullptr, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(DeviceModelTypeOf(c.name), c.type) << (c.name ? c.name : "null");
}

TEST(DeviceModels, DeviceInformationByContainedName)
{
    const int q4610 = FindDeviceInfo("Zentavo Q4610 Capture");
    // A miss is -1, so the test must stop here rather than index the table with it.
    ASSERT_GE(q4610, 0);
    EXPECT_EQ(g_DeviceInfoTable[q4610].nBus, 3);
    EXPECT_EQ(g_DeviceInfoTable[q4610].nKind, 3);
    const int r410 = FindDeviceInfo("Telvix Zentavo R410 DVB-T Video Capture 1");
    ASSERT_GE(r410, 0);
    EXPECT_EQ(g_DeviceInfoTable[r410].nBus, 2);
    const int x = FindDeviceInfo("Zentavo 4417x Video Capture");
    ASSERT_GE(x, 0);
    EXPECT_EQ(g_DeviceInfoTable[x].nInputSet, 5);
    // "Zentavo Q660/Q760" is in the Q660 capture's name.
    EXPECT_EQ(FindDeviceInfo("Zentavo Q660/Q760 Capture"), 10);
    EXPECT_EQ(FindDeviceInfo("Playback Device"), -1);
}

} // namespace
