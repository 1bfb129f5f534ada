#include <gtest/gtest.h>

#include "DeviceModels.h"

namespace {

struct ModelCase {
    const char* name;
    int primaryOnlyType;  // type with the primary requirement, 0 for none
    int anyType;          // type without it
};

int TypeOf(const char* name, bool requirePrimary)
{
    const int i = FindDeviceModel(name, requirePrimary);
    return i < 0 ? 0 : g_DeviceModels[i].nType;
}

TEST(DeviceModels, FriendlyNamesAreTypedByTheFirstModelTheyContain)
{
    const ModelCase cases[] = {
        {"Zentavo Pulse", DEVTYPE_PULSE, DEVTYPE_PULSE},
        {"Zentavo Q660/Q760 Capture", DEVTYPE_Q6XX, DEVTYPE_Q6XX},
        {"Zentavo Q6xx/Q7xx Capture", DEVTYPE_Q6XX, DEVTYPE_Q6XX},
        {"Zentavo W series Video Capture", DEVTYPE_W_SERIES, DEVTYPE_W_SERIES},
        {"Zentavo TV W350 Capture", DEVTYPE_W_SERIES, DEVTYPE_W_SERIES},
        {"Zentavo M630 Video Capture", DEVTYPE_M630, DEVTYPE_M630},
        {"Zentavo DVB Q4810", DEVTYPE_Q4810, DEVTYPE_Q4810},
        {"Zentavo BDA Analog Capture", DEVTYPE_BDA_ANALOG, DEVTYPE_BDA_ANALOG},
        {"Zentavo K310 BDA Analog Capture", DEVTYPE_K310, DEVTYPE_K310},
        {"Zentavo Q5 BDA Capture", DEVTYPE_Q5, DEVTYPE_Q5},
        {"Zentavo Q4610 Capture", DEVTYPE_Q4610, DEVTYPE_Q4610},
        {"Zentavo Q5040 Capture", DEVTYPE_Q5040, DEVTYPE_Q5040},
        {"Telvix Zentavo R410 DVB-T Video Capture 2", DEVTYPE_R410, DEVTYPE_R410},
        {"Zentavo Q270 Family BDA Digital Capture 2", DEVTYPE_Q270, DEVTYPE_Q270},
        {"Zentavo TV Q120", DEVTYPE_Q120, DEVTYPE_Q120},
        {"Zentavo 4417x Video Capture", DEVTYPE_4417X, DEVTYPE_4417X},
        {"Playback Device", DEVTYPE_PLAYBACK, DEVTYPE_PLAYBACK},
        {"Zentavo TV Capture", DEVTYPE_TV, DEVTYPE_TV},
        {"Zentavo DVB-S Capture", DEVTYPE_DVBS, DEVTYPE_DVBS},
        {"Zentavo Hybrid A+DVB-T Capture", DEVTYPE_HYBRID, DEVTYPE_HYBRID},
        {"Zentavo Dual A+DVB-T Capture", DEVTYPE_DUAL, DEVTYPE_DUAL},
        // Only the secondary record fits the dual card's digital half.
        {"Zentavo Dual A+DVB-T Digital Capture", 0, DEVTYPE_DUAL},
        // Patterns are exact and case-sensitive.
        {"zentavo pulse", 0, 0},
        {"Zentavo Hybrid A+DVB-T Digital Capture", 0, 0},
        {"", 0, 0},
    };
    for (const ModelCase& c : cases) {
        EXPECT_EQ(TypeOf(c.name, true), c.primaryOnlyType) << c.name;
        EXPECT_EQ(TypeOf(c.name, false), c.anyType) << c.name;
    }
    EXPECT_EQ(FindDeviceModel(nullptr, false), -1);
}

TEST(DeviceModels, FirstMatchWinsAndOnlyTheDualDigitalRecordIsSecondary)
{
    // Records 1 and 3 are both in this name; record 1 comes first.
    EXPECT_EQ(FindDeviceModel("Zentavo Q660/Q760 Capture", false), 1);
    EXPECT_EQ(FindDeviceModel("Zentavo Q660/Q760", false), 3);
    const int dual = FindDeviceModel("Zentavo Dual A+DVB-T Digital Capture", false);
    ASSERT_EQ(dual, 24);
    for (int i = 0; i < DEVICE_MODEL_COUNT; ++i)
        EXPECT_EQ(g_DeviceModels[i].bPrimary, i == dual ? 0 : 1) << i;
}

TEST(DeviceModels, DeviceInformationByContainedName)
{
    const int q4610 = FindDeviceInfo("Zentavo Q4610 Capture");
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

}  // namespace
