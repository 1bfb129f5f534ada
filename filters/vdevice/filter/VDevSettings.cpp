#include "VDevSettings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vdev {

DWORD ReadSetting(const wchar_t* name, DWORD defaultValue) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Telvix\\Common\\VirtualDevice", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return defaultValue;
    DWORD value = 0, type = 0, size = sizeof(value);
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) ? value : defaultValue;
}

void Trace(const char* format, ...) {
    char line[260] = "VD: ";
    const size_t prefix = strlen(line);
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line + prefix, 256 - prefix, format, args);
    va_end(args);
    if (n < 0) return;
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] == '\n' && (len < 2 || line[len - 2] != '\r')) {
        line[len - 1] = '\r';
        line[len] = '\n';
        line[len + 1] = 0;
    }
    OutputDebugStringA(line);
}

}  // namespace vdev
