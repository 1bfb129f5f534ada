/*
 * Builds the settings file's path from the running program's own path, opens the file for reading
 * and checks its size and first bytes. The path is put together in a local buffer and copied out
 * only after every check has passed, so a failure leaves the caller's field untouched.
 */
#include "TunerSettingsFile.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {
const char kRelativePath[] = "table\\tuner.tsf";
const DWORD kHeaderBytes = 12;
const LONGLONG kMinimumSize = 13;
} // namespace

int LocateTunerSettingsFile(char (&tunerSettingsPath)[TVX_TUNER_PATH_SIZE])
{
    char path[TVX_TUNER_PATH_SIZE];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    // 0 is a failure; a full buffer means the name was cut.
    if (length == 0 || length >= sizeof(path))
        return 0;
    char* slash = std::strrchr(path, '\\');
    if (!slash)
        return 0;
    const size_t folder = size_t(slash + 1 - path);
    // sizeof includes the closing NUL, 16 bytes in all: a folder of 244 characters fills the 260
    // exactly, and 245 is refused.
    if (folder + sizeof(kRelativePath) > sizeof(path))
        return 0;
    std::memcpy(path + folder, kRelativePath, sizeof(kRelativePath));

    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size = {};
    uint8_t header[kHeaderBytes] = {};
    DWORD got = 0;
    const bool valid = GetFileSizeEx(file, &size) && size.QuadPart >= kMinimumSize &&
                       ReadFile(file, header, kHeaderBytes, &got, nullptr) && got == kHeaderBytes &&
                       header[0] == 0x00 && header[1] == 0xCB && std::memcmp(header + 4, "TNSP", 4) == 0;
    CloseHandle(file);
    if (!valid)
        return 0;
    std::memcpy(tunerSettingsPath, path, folder + sizeof(kRelativePath));
    return 1;
}
