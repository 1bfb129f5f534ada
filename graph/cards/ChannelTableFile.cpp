/*
 * Finds a country's channel table under the program's folder and checks its size and header before
 * handing out the path. LocateChannelTableFile derives the folder from the executable's path,
 * calls CheckChannelTableFile, and looks for the tuner settings only when that succeeds.
 */
#include "ChannelTableFile.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "TunerSettingsFile.h"

namespace {
const DWORD kHeaderBytes = 8;
const LONGLONG kMinimumSize = 21;
} // namespace

int CheckChannelTableFile(const char* folder, long countryCode, char (&path)[TVX_CHANNEL_TABLE_PATH_SIZE])
{
    if (!folder)
        return 0;
    char candidate[TVX_CHANNEL_TABLE_PATH_SIZE];
    const int n = snprintf(candidate, sizeof candidate, "%stable\\%ld.ccf", folder, countryCode);
    // snprintf returns the length it wanted, so a value of the buffer size or more means a cut
    // path.
    if (n < 0 || n >= static_cast<int>(sizeof candidate))
        return 0;
    HANDLE file =
        CreateFileA(candidate, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size = {};
    uint8_t header[kHeaderBytes] = {};
    DWORD got = 0;
    const bool valid = GetFileSizeEx(file, &size) && size.QuadPart >= kMinimumSize &&
                       ReadFile(file, header, kHeaderBytes, &got, nullptr) && got == kHeaderBytes &&
                       header[0] == 0x00 && header[1] == 0xCB && memcmp(header + 4, "CHFQ", 4) == 0;
    CloseHandle(file);
    if (!valid)
        return 0;
    memcpy(path, candidate, static_cast<size_t>(n) + 1);
    return 1;
}

int LocateChannelTableFile(long countryCode, char (&channelTablePath)[TVX_CHANNEL_TABLE_PATH_SIZE],
                           char (&tunerSettingsPath)[TVX_CHANNEL_TABLE_PATH_SIZE])
{
    char folder[TVX_CHANNEL_TABLE_PATH_SIZE];
    const DWORD length = GetModuleFileNameA(nullptr, folder, sizeof folder);
    // A path cut to the buffer returns the buffer's size.
    if (length == 0 || length >= sizeof folder)
        return 0;
    char* slash = strrchr(folder, '\\');
    if (!slash)
        return 0;
    // Keeps the backslash: "C:\TV\tv.exe" becomes "C:\TV\".
    slash[1] = 0;
    if (!CheckChannelTableFile(folder, countryCode, channelTablePath))
        return 0;
    // channelTablePath is already filled here, even if this returns 0.
    return LocateTunerSettingsFile(tunerSettingsPath);
}
