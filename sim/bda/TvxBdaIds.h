// Class ids, categories, property sets and media types of the system's BDA
// objects, as the graphs name them. The toolchain declares some of them
// without defining them (or not at all); these are defined here, once, under
// a TVX_ name. Interface ids come from the system headers through __uuidof.
#pragma once
#include <guiddef.h>

// Platform objects.
// {D02AAC50-027E-11D3-9D8E-00C04F72D980}
inline const GUID TVX_CLSID_SystemTuningSpaces = {0xD02AAC50, 0x027E, 0x11D3, {0x9D, 0x8E, 0x00, 0xC0, 0x4F, 0x72, 0xD9, 0x80}};
// {C6B14B32-76AA-4A86-A7AC-5C79AAF58DA7}
inline const GUID TVX_CLSID_DVBTuningSpace = {0xC6B14B32, 0x76AA, 0x4A86, {0xA7, 0xAC, 0x5C, 0x79, 0xAA, 0xF5, 0x8D, 0xA7}};
// {B64016F3-C9A2-4066-96F0-BD9563314726}
inline const GUID TVX_CLSID_DVBSTuningSpace = {0xB64016F3, 0xC9A2, 0x4066, {0x96, 0xF0, 0xBD, 0x95, 0x63, 0x31, 0x47, 0x26}};
// {A2E30750-6C3D-11D3-B653-00C04F79498E}
inline const GUID TVX_CLSID_ATSCTuningSpace = {0xA2E30750, 0x6C3D, 0x11D3, {0xB6, 0x53, 0x00, 0xC0, 0x4F, 0x79, 0x49, 0x8E}};
// {9CD64701-BDF3-4D14-8E03-F12983D86664}
inline const GUID TVX_CLSID_DVBTLocator = {0x9CD64701, 0xBDF3, 0x4D14, {0x8E, 0x03, 0xF1, 0x29, 0x83, 0xD8, 0x66, 0x64}};
// {1DF7D126-4050-47F0-A7CF-4C4CA9241333}
inline const GUID TVX_CLSID_DVBSLocator = {0x1DF7D126, 0x4050, 0x47F0, {0xA7, 0xCF, 0x4C, 0x4C, 0xA9, 0x24, 0x13, 0x33}};
// {8872FF1B-98FA-4D7A-8D93-C9F1055F85BB}
inline const GUID TVX_CLSID_ATSCLocator = {0x8872FF1B, 0x98FA, 0x4D7A, {0x8D, 0x93, 0xC9, 0xF1, 0x05, 0x5F, 0x85, 0xBB}};
// Network providers; each class id is also the network type of its tuning spaces.
// {216C62DF-6D7F-4E9A-8571-05F14EDB766A}
inline const GUID TVX_CLSID_DVBTNetworkProvider = {0x216C62DF, 0x6D7F, 0x4E9A, {0x85, 0x71, 0x05, 0xF1, 0x4E, 0xDB, 0x76, 0x6A}};
// {FA4B375A-45B4-4D45-8440-263957B11623}
inline const GUID TVX_CLSID_DVBSNetworkProvider = {0xFA4B375A, 0x45B4, 0x4D45, {0x84, 0x40, 0x26, 0x39, 0x57, 0xB1, 0x16, 0x23}};
// {0DAD2FDD-5FD7-11D3-8F50-00C04F7971E2}
inline const GUID TVX_CLSID_ATSCNetworkProvider = {0x0DAD2FDD, 0x5FD7, 0x11D3, {0x8F, 0x50, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE2}};
// The transport information filter and the MPE filter are found as devices
// (category and FriendlyName, or display name), so their class ids are the
// simulation's own.
// {5C3B6F2A-8E41-4D7C-9A0B-3F1E2D4C5B60}
inline const GUID TVX_CLSID_SimTif = {0x5C3B6F2A, 0x8E41, 0x4D7C, {0x9A, 0x0B, 0x3F, 0x1E, 0x2D, 0x4C, 0x5B, 0x60}};
// {5C3B6F2A-8E41-4D7C-9A0B-3F1E2D4C5B61}
inline const GUID TVX_CLSID_SimMpe = {0x5C3B6F2A, 0x8E41, 0x4D7C, {0x9A, 0x0B, 0x3F, 0x1E, 0x2D, 0x4C, 0x5B, 0x61}};

// Device categories.
// {FD0A5AF4-B41D-11D2-9C95-00C04F7971E0}
inline const GUID TVX_KSCATEGORY_BDA_RECEIVER_COMPONENT = {0xFD0A5AF4, 0xB41D, 0x11D2, {0x9C, 0x95, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
// {71985F48-1CA1-11D3-9CC8-00C04F7971E0}
inline const GUID TVX_KSCATEGORY_BDA_NETWORK_TUNER = {0x71985F48, 0x1CA1, 0x11D3, {0x9C, 0xC8, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
// {71985F4B-1CA1-11D3-9CC8-00C04F7971E0}
inline const GUID TVX_KSCATEGORY_BDA_NETWORK_PROVIDER = {0x71985F4B, 0x1CA1, 0x11D3, {0x9C, 0xC8, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
// {A2E3074F-6C3D-11D3-B653-00C04F79498E}
inline const GUID TVX_KSCATEGORY_BDA_TRANSPORT_INFORMATION = {0xA2E3074F, 0x6C3D, 0x11D3, {0xB6, 0x53, 0x00, 0xC0, 0x4F, 0x79, 0x49, 0x8E}};

// Property sets.
// {71985F47-1CA1-11D3-9CC8-00C04F7971E0}
inline const GUID TVX_KSPROPSETID_BdaFrequencyFilter = {0x71985F47, 0x1CA1, 0x11D3, {0x9C, 0xC8, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
enum : unsigned long {
    TVX_KSPROPERTY_BDA_RF_TUNER_FREQUENCY = 0,
    TVX_KSPROPERTY_BDA_RF_TUNER_POLARITY = 1,
    TVX_KSPROPERTY_BDA_RF_TUNER_BANDWIDTH = 4,
};

// Media types of the BDA pins.
// {71985F41-1CA1-11D3-9CC8-00C04F7971E0}: network provider to tuner.
inline const GUID TVX_KSDATAFORMAT_TYPE_BDA_ANTENNA = {0x71985F41, 0x1CA1, 0x11D3, {0x9C, 0xC8, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
// {F4AEB342-0329-4FDD-A8FD-4AFF4926C978}
inline const GUID TVX_KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT = {0xF4AEB342, 0x0329, 0x4FDD, {0xA8, 0xFD, 0x4A, 0xFF, 0x49, 0x26, 0xC9, 0x78}};
// {455F176C-4B06-47CE-9AEF-8CAEF73DF7B5}
inline const GUID TVX_KSDATAFORMAT_TYPE_MPEG2_SECTIONS = {0x455F176C, 0x4B06, 0x47CE, {0x9A, 0xEF, 0x8C, 0xAE, 0xF7, 0x3D, 0xF7, 0xB5}};
// {E25F7B8E-CCCC-11D2-8F25-00C04F7971E2}: IP datagrams out of the MPE filter.
inline const GUID TVX_KSDATAFORMAT_TYPE_BDA_IP = {0xE25F7B8E, 0xCCCC, 0x11D2, {0x8F, 0x25, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE2}};

// Names the graphs look for.
#define TVX_TIF_FRIENDLY_NAME L"BDA MPEG2 Transport Information Filter"
#define TVX_MPE_FRIENDLY_NAME L"BDA MPE Filter"
// The MPE filter is found by this text in its display name.
#define TVX_MPE_INSTANCE L"{8e60217d-a2ee-47f8-b0c5-0f44c55f66dc}"
