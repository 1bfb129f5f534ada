// FriendlyNames and the type each gets from the model table, with and
// without the primary requirement; shared by the table's tests and the
// typed-list tests over the simulated devices.
#pragma once
#include "DeviceModels.h"

struct ModelNameCase {
    const char* name;
    int type;        // without the primary requirement
    int primaryType; // with it
};

inline const ModelNameCase kModelNameCases[] = {
    {"Zentavo Pulse", DEVTYPE_PULSE, DEVTYPE_PULSE},
    {"Zentavo Q660/Q760 Capture", DEVTYPE_Q6XX, DEVTYPE_Q6XX},
    {"Zentavo Q6xx/Q7xx Capture", DEVTYPE_Q6XX, DEVTYPE_Q6XX},
    {"Zentavo Q660/Q760", DEVTYPE_Q6XX, DEVTYPE_Q6XX},
    {"Zentavo W series Video Capture", DEVTYPE_W_SERIES, DEVTYPE_W_SERIES},
    {"Zentavo TV W350 Capture", DEVTYPE_W_SERIES, DEVTYPE_W_SERIES},
    {"Zentavo M630 Video Capture", DEVTYPE_M630, DEVTYPE_M630},
    {"Zentavo DVB Q4810", DEVTYPE_Q4810, DEVTYPE_Q4810},
    {"Zentavo BDA Analog Capture", DEVTYPE_BDA_ANALOG, DEVTYPE_BDA_ANALOG},
    {"Zentavo K310 BDA Analog Capture", DEVTYPE_K310, DEVTYPE_K310},
    {"Zentavo Q5 BDA Capture", DEVTYPE_Q5, DEVTYPE_Q5},
    {"Zentavo Q4610 Capture", DEVTYPE_Q4610, DEVTYPE_Q4610},
    {"Zentavo Q5040 Capture", DEVTYPE_Q5040, DEVTYPE_Q5040},
    {"Telvix Zentavo R410 DVB-T Video Capture 1", DEVTYPE_R410, DEVTYPE_R410},
    {"Telvix Zentavo R410 DVB-T Video Capture 2", DEVTYPE_R410, DEVTYPE_R410},
    {"Zentavo Q270 BDA Digital Capture", DEVTYPE_Q270, DEVTYPE_Q270},
    {"Zentavo Q270 Family BDA Digital Capture 2", DEVTYPE_Q270, DEVTYPE_Q270},
    {"Zentavo TV Q120", DEVTYPE_Q120, DEVTYPE_Q120},
    {"Zentavo 4417x Video Capture", DEVTYPE_4417X, DEVTYPE_4417X},
    {"Playback Device", DEVTYPE_PLAYBACK, DEVTYPE_PLAYBACK},
    {"Zentavo TV Capture", DEVTYPE_TV, DEVTYPE_TV},
    {"Zentavo DVB-T Capture", DEVTYPE_DVBT, DEVTYPE_DVBT},
    {"Zentavo DVB-S Capture", DEVTYPE_DVBS, DEVTYPE_DVBS},
    {"Zentavo Dual A+DVB-T Capture", DEVTYPE_DUAL, DEVTYPE_DUAL},
    // Only the secondary record fits the dual card's digital half.
    {"Zentavo Dual A+DVB-T Digital Capture", DEVTYPE_DUAL, 0},
    {"Zentavo Hybrid A+DVB-T Capture", DEVTYPE_HYBRID, DEVTYPE_HYBRID},
    // Patterns are exact and case-sensitive; no model is no type.
    {"zentavo pulse", 0, 0},
    {"Zentavo Hybrid A+DVB-T Digital Capture", 0, 0},
    {"Some Webcam", 0, 0},
};
