#include "VDevSettings.h"

#include <cstdarg>

#include "DebugTrace.h"

namespace vdev {

DWORD ReadSetting(const wchar_t* name, DWORD defaultValue)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Telvix\\Common\\VirtualDevice", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return defaultValue;
    DWORD value = 0, type = 0, size = sizeof(value);
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) ? value : defaultValue;
}

void Trace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TvxDebugTraceV("VD: ", format, args);
    va_end(args);
}

} // namespace vdev
