// The ids of the system's BDA objects, as the stand-ins name them, are in
// shared/TvxOutsideIds.h; here only the stand-ins' own class ids.
#pragma once
#include <guiddef.h>

#include "TvxOutsideIds.h"

// The transport information filter and the MPE filter are found as devices
// (category and FriendlyName, or display name), so their class ids are the
// simulation's own.
// {5C3B6F2A-8E41-4D7C-9A0B-3F1E2D4C5B60}
inline const GUID TVX_CLSID_SimTif = {0x5C3B6F2A, 0x8E41, 0x4D7C, {0x9A, 0x0B, 0x3F, 0x1E, 0x2D, 0x4C, 0x5B, 0x60}};
// {5C3B6F2A-8E41-4D7C-9A0B-3F1E2D4C5B61}
inline const GUID TVX_CLSID_SimMpe = {0x5C3B6F2A, 0x8E41, 0x4D7C, {0x9A, 0x0B, 0x3F, 0x1E, 0x2D, 0x4C, 0x5B, 0x61}};
