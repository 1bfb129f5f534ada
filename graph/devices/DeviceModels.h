// The device-model table: which card a DirectShow device belongs to, told by
// a substring of the FriendlyName its driver gives it, and what each card
// offers for further pictures. Platform-free.
#pragma once
#include <cstdint>

enum : int32_t {
    DEVTYPE_PULSE = 102,
    DEVTYPE_Q4810 = 103,
    DEVTYPE_BDA_ANALOG = 104,
    DEVTYPE_K310 = 105,
    DEVTYPE_Q6XX = 106,
    DEVTYPE_W_SERIES = 107,
    DEVTYPE_Q5 = 108,
    DEVTYPE_M630 = 109,
    DEVTYPE_Q4610 = 110,
    DEVTYPE_Q5040 = 111,
    DEVTYPE_DVBS_BDA = 120, // no record: the factory knows the code only
    DEVTYPE_DUAL_BDA = 121, // no record either
    DEVTYPE_R410 = 122,
    DEVTYPE_Q270 = 123,
    DEVTYPE_4417X = 124,
    DEVTYPE_Q120 = 125,
    DEVTYPE_TV = 201,
    DEVTYPE_DVBT = 202,
    DEVTYPE_DVBS = 203,
    DEVTYPE_DUAL = 204,
    DEVTYPE_HYBRID = 206,
    DEVTYPE_PLAYBACK = 2000,
};

struct DEVICE_MODEL {
    int32_t nType;
    int32_t bPrimary; // 0 only for the second device of the dual card
    char szName[512]; // FriendlyName pattern
    int32_t nCount;   // devices of this model numbered by the latest list build
};

enum {
    DEVICE_MODEL_COUNT = 26,
    DEVICE_INFO_COUNT = 20
};

// Order matters: the first record whose name is in a FriendlyName wins.
extern DEVICE_MODEL g_DeviceModels[DEVICE_MODEL_COUNT];

struct DEVICE_INFO {
    const char* szName;
    int32_t nBus;             // 1 PCI, 2 PCI Express, 3 USB
    int32_t nKind;            // 1 analog, 2 digital, 3 both
    int32_t nDigitalStandard; // 2 DVB-T, 3 DVB-S, 4 ATSC, 0 analog only
    int32_t bHasTuner;
    int32_t bHasInputs;
    int32_t nInputSet; // 3 composite + S-Video, 5 with YrYbY, 0 none
};

extern const DEVICE_INFO g_DeviceInfoTable[DEVICE_INFO_COUNT];

// Index of the first model whose name is a substring of name (case counts),
// skipping secondary records when requirePrimary is set; -1 when none.
int FindDeviceModel(const char* name, bool requirePrimary);

// The type code of the last model whose name equals name (case counts); -1
// when none does. The card wake alarm picks its access path by it.
int32_t DeviceModelTypeOf(const char* name);

// Index of the first device-information record whose name is in name; -1.
int FindDeviceInfo(const char* name);

// Starts the instance numbering again; every typed list build calls it, so
// that one card gets the same instance number in every list.
void ResetDeviceModelCounts();
