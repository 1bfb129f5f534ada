// Loads a Windows Media profile file (.prx, UTF-16 text) for the WMV
// recording set-up.
#pragma once
#include <windows.h>

struct IWMProfile;

// S_OK and the profile; E_POINTER when the name is missing or not a disk
// file; E_OUTOFMEMORY; the system error of opening or reading as a result
// code; or the profile manager's error.
HRESULT LoadWMProfile(LPCWSTR fileName, IWMProfile** outProfile);
