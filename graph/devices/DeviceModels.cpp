/*
 * Tells from a device's name which card model it belongs to and what that card offers. The two
 * tables are searched separately, so an index into one means nothing in the other, and some models
 * have no information record. The model table also carries a running count per record, which the
 * list builds raise and ResetDeviceModelCounts clears, so it is shared, writable state.
 */
#include "DeviceModels.h"

#include <cstring>

// Counts belong to a record, not to a type: the two R410 names share a type, yet each starts at 0.
// The size must match DEVICE_MODEL_COUNT, because a row too few would leave a record with an empty
// name, which strstr finds in every string.
DEVICE_MODEL g_DeviceModels[DEVICE_MODEL_COUNT] = {
    {DEVTYPE_PULSE, 1, "Zentavo Pulse", 0},
    {DEVTYPE_Q6XX, 1, "Zentavo Q660/Q760 Capture", 0},
    {DEVTYPE_Q6XX, 1, "Zentavo Q6xx/Q7xx Capture", 0},
    {DEVTYPE_Q6XX, 1, "Zentavo Q660/Q760", 0},
    {DEVTYPE_W_SERIES, 1, "Zentavo W series Video Capture", 0},
    {DEVTYPE_W_SERIES, 1, "Zentavo TV W350 Capture", 0},
    {DEVTYPE_M630, 1, "Zentavo M630 Video Capture", 0},
    {DEVTYPE_Q4810, 1, "Zentavo DVB Q4810", 0},
    {DEVTYPE_BDA_ANALOG, 1, "Zentavo BDA Analog Capture", 0},
    {DEVTYPE_K310, 1, "Zentavo K310 BDA Analog Capture", 0},
    {DEVTYPE_Q5, 1, "Zentavo Q5 BDA Capture", 0},
    {DEVTYPE_Q4610, 1, "Zentavo Q4610 Capture", 0},
    {DEVTYPE_Q5040, 1, "Zentavo Q5040 Capture", 0},
    {DEVTYPE_R410, 1, "Telvix Zentavo R410 DVB-T Video Capture 1", 0},
    {DEVTYPE_R410, 1, "Telvix Zentavo R410 DVB-T Video Capture 2", 0},
    {DEVTYPE_Q270, 1, "Zentavo Q270 BDA Digital Capture", 0},
    {DEVTYPE_Q270, 1, "Zentavo Q270 Family BDA Digital Capture", 0},
    {DEVTYPE_Q120, 1, "Zentavo TV Q120", 0},
    {DEVTYPE_4417X, 1, "Zentavo 4417x Video Capture", 0},
    {DEVTYPE_PLAYBACK, 1, "Playback Device", 0},
    {DEVTYPE_TV, 1, "Zentavo TV Capture", 0},
    {DEVTYPE_DVBT, 1, "Zentavo DVB-T Capture", 0},
    {DEVTYPE_DVBS, 1, "Zentavo DVB-S Capture", 0},
    {DEVTYPE_DUAL, 1, "Zentavo Dual A+DVB-T Capture", 0},
    {DEVTYPE_DUAL, 0, "Zentavo Dual A+DVB-T Digital Capture", 0},
    {DEVTYPE_HYBRID, 1, "Zentavo Hybrid A+DVB-T Capture", 0},
};

// The Q5040 row, for example, reads as USB, both kinds, ATSC, with tuner and inputs, composite
// plus S-Video.
const DEVICE_INFO g_DeviceInfoTable[DEVICE_INFO_COUNT] = {
    {"Zentavo W series Video Capture", 1, 1, 0, 1, 1, 3},
    {"Zentavo M630 Video Capture", 1, 1, 0, 1, 1, 3},
    {"Zentavo TV Capture", 1, 1, 0, 1, 1, 3},
    {"Zentavo DVB-T Capture", 1, 3, 2, 0, 1, 3},
    {"Zentavo DVB-S Capture", 1, 3, 3, 0, 1, 3},
    {"Zentavo Dual A+DVB-T Capture", 1, 1, 0, 1, 1, 3},
    {"Zentavo Dual A+DVB-T Digital Capture", 1, 2, 2, 0, 0, 0},
    {"Zentavo Hybrid A+DVB-T Capture", 1, 3, 2, 1, 1, 3},
    {"Zentavo Pulse", 3, 1, 0, 1, 1, 3},
    {"Zentavo DVB Q4810", 3, 2, 2, 0, 0, 0},
    {"Zentavo Q660/Q760", 3, 1, 0, 1, 1, 3},
    {"Zentavo Q4610 Capture", 3, 3, 2, 1, 1, 3},
    {"Zentavo Q5040 Capture", 3, 3, 4, 1, 1, 3},
    {"Zentavo Q5 BDA Capture", 3, 2, 2, 0, 0, 0},
    {"Zentavo Q270 BDA Digital Capture", 3, 2, 2, 0, 0, 0},
    {"Zentavo Q270 Family BDA Digital Capture", 3, 2, 2, 0, 0, 0},
    {"Zentavo TV Q120", 3, 2, 2, 0, 0, 0},
    {"Telvix Zentavo R410 DVB-T Video Capture 1", 2, 2, 2, 0, 0, 0},
    {"Telvix Zentavo R410 DVB-T Video Capture 2", 2, 2, 2, 0, 0, 0},
    {"Zentavo 4417x Video Capture", 2, 3, 2, 1, 1, 5},
};

int FindDeviceModel(const char* name, bool requirePrimary)
{
    if (!name)
        return -1;
    for (int i = 0; i < DEVICE_MODEL_COUNT; ++i) {
        // With requirePrimary the name "Zentavo Dual A+DVB-T Digital Capture" finds nothing and
        // gives -1; without it the result is index 24.
        if (requirePrimary && !g_DeviceModels[i].bPrimary)
            continue;
        if (std::strstr(name, g_DeviceModels[i].szName))
            return i;
    }
    return -1;
}

// Needs the full name, unlike FindDeviceModel: a pattern with extra text after it gives -1 here.
// Secondary records count too.
int32_t DeviceModelTypeOf(const char* name)
{
    int32_t type = -1;
    // A null name skips the loop and keeps -1. There is no early exit, which is what makes the
    // last equal record win.
    for (int i = 0; name && i < DEVICE_MODEL_COUNT; ++i)
        if (std::strcmp(name, g_DeviceModels[i].szName) == 0)
            type = g_DeviceModels[i].nType;
    return type;
}

int FindDeviceInfo(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < DEVICE_INFO_COUNT; ++i) {
        if (std::strstr(name, g_DeviceInfoTable[i].szName))
            return i;
    }
    return -1;
}

void ResetDeviceModelCounts()
{
    // Numbers already stored in list entries are not affected.
    for (DEVICE_MODEL& model : g_DeviceModels)
        model.nCount = 0;
}
