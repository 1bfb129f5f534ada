// Settings and debug trace of the virtual device.
#pragma once
#include <windows.h>

namespace vdev {

// A DWORD under HKEY_CURRENT_USER "Software\Telvix\Common\VirtualDevice";
// the default when the key or the value cannot be read.
DWORD ReadSetting(const char* name, DWORD defaultValue);

// One "VD: " line to the debugger output (printf format, at most 256
// characters; a closing line feed becomes CR LF).
void Trace(const char* format, ...);

} // namespace vdev
