/*
 * Reads one DWORD setting per call, opening the per-user key anew each time, and passes
 * printf-style trace text with its arguments on to the shared tracer.
 */
#include "VDevSettings.h"

#include <cstdarg>

#include "DebugTrace.h"
#include "RegSettings.h"

namespace vdev {

DWORD ReadSetting(const char* name, DWORD defaultValue)
{
    int value = 0;
    const CRegSettings key(HKEY_CURRENT_USER, "Software\\Telvix\\Common\\VirtualDevice", false);
    return key.TryReadDword(name, &value) ? static_cast<DWORD>(value) : defaultValue;
}

void Trace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TvxDebugTraceV("VD: ", format, args);
    va_end(args);
}

} // namespace vdev
