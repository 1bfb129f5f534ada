/*
 * Reads whole files under a size limit, passes writes to SaveFileSafely and builds data file
 * paths. Both platform branches read in 16 KB chunks and report through the same FileRead values.
 * The caller's buffer is emptied before the read and again after any failure, so partial content
 * is never handed out.
 */
#include "DataFile.h"

#include <cstdio>

#include "SafeFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace tvx {

namespace {
#ifdef _WIN32
// A replace by another program holds the file for a moment.
constexpr int kOpenTries = 20;
constexpr DWORD kOpenPauseMs = 25;

FileRead ReadWin32(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes)
{
    // Delete sharing lets a writer's replace go ahead while this reads the
    // old file to its end.
    HANDLE h = INVALID_HANDLE_VALUE;
    // Twenty tries with 19 pauses of 25 ms wait at most about 475 ms, plus the time of the calls.
    // A file that stays locked or denied costs that full delay before Unreadable.
    for (int attempt = 0;; ++attempt) {
        h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            break;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return FileRead::Missing;
        const bool transient =
            error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
        if (!transient || attempt + 1 >= kOpenTries)
            return FileRead::Unreadable;
        Sleep(kOpenPauseMs);
    }
    FileRead result = FileRead::Ok;
    uint8_t chunk[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, chunk, sizeof(chunk), &got, nullptr)) {
            result = FileRead::Unreadable;
            break;
        }
        // A successful read of 0 bytes marks the end of the file.
        if (got == 0)
            break;
        // Checked before appending, so out never grows past maxBytes; a file of exactly maxBytes
        // is still Ok.
        if (out.size() + got > maxBytes) {
            result = FileRead::TooLong;
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
    CloseHandle(h);
    return result;
}
#endif
} // namespace

FileRead ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes)
{
    out.clear();
#ifdef _WIN32
    const FileRead result = ReadWin32(path, out, maxBytes);
#else
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Unreadable;
    FileRead result = FileRead::Ok;
    uint8_t chunk[16384];
    for (;;) {
        const size_t got = fread(chunk, 1, sizeof(chunk), f);
        if (got == 0) {
            // fread returns 0 both at the end and on an error; only ferror tells them apart.
            if (ferror(f))
                result = FileRead::Unreadable;
            break;
        }
        if (out.size() + got > maxBytes) {
            result = FileRead::TooLong;
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
    fclose(f);
#endif
    if (result != FileRead::Ok)
        out.clear();
    return result;
}

bool WriteFileBytes(const std::string& path, const void* data, size_t size)
{
    return SaveFileSafely(path, data, size).Saved;
}

std::string DataFilePath(const std::string& folder, const char* relative)
{
    std::string path = folder;
    // Both parts may bring a separator: "C:\tv\" and "\rc\channel.bin" give
    // "C:\tv\rc\channel.bin". Nothing is added when neither has one.
    if (!path.empty() && (path.back() == '\\' || path.back() == '/') && relative[0] == '\\')
        path.pop_back();
    path += relative;
#ifndef _WIN32
    // Runs over the joined path, so backslashes in the folder are turned too.
    for (char& c : path)
        if (c == '\\')
            c = '/';
#endif
    return path;
}

} // namespace tvx
