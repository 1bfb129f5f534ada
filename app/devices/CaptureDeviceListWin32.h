// The capture device list over the system: slot numbers from the device
// instances' registry keys, and the list built from the factory's devices.
#pragma once
#include "CaptureDeviceList.h"

class CDShowDeviceList;

// DWORD "UINumber" of the device instance the path names, under
// HKEY_LOCAL_MACHINE; 0 when the path names none or the key or value is
// missing.
int GetDeviceUINumber(const char* devicePath);

// A new list of the maker's devices among those the factory enumerated.
CDeviceList* CreateDeviceList(CDShowDeviceList* factoryList);
