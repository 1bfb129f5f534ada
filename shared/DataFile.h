// Byte-level helpers for the suite's data files (channel tables, frequency
// tables, schedule file): explicit little-endian access and whole-file reads
// and writes. Every program of the suite reads these files with the same
// bytes on 32-bit and 64-bit builds, so record layouts are packed structures
// of fixed-width fields and nothing here depends on the platform's int size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "data file records are stored as in-memory little-endian structures");

namespace tvx {

inline int32_t GetLE32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t GetLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void PutLE32(uint8_t* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}
inline void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Length of a zero-terminated text in a fixed field; a field without a zero
// counts as full.
inline size_t FieldLength(const char* field, size_t size)
{
    const void* z = std::memchr(field, 0, size);
    return z ? static_cast<size_t>(static_cast<const char*>(z) - field) : size;
}
inline std::string FieldText(const char* field, size_t size)
{
    return std::string(field, FieldLength(field, size));
}
// Copies at most maxChars characters of a zero-terminated (or full) source
// field into dest and zero-fills the rest of dest, so the neighbouring fields
// stay untouched. maxChars must be below destSize.
inline void CopyFieldText(char* dest, size_t destSize, const char* src, size_t srcSize, size_t maxChars)
{
    size_t n = FieldLength(src, srcSize);
    if (n > maxChars)
        n = maxChars;
    if (n >= destSize)
        n = destSize - 1;
    std::memmove(dest, src, n);
    std::memset(dest + n, 0, destSize - n);
}

// Reads a whole file. TooLong (and nothing in out) when it holds more than
// maxBytes: no file of the suite is valid at that size, and a huge file must
// not take the memory. Unreadable (nothing in out): the file is there but
// does not open or read; its loader treats it as damaged, never as missing.
// A file another program is replacing at that moment is tried again
// briefly (Windows sharing violations).
enum class FileRead {
    Missing,
    Ok,
    TooLong,
    Unreadable
};
FileRead ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes);
// Saves the bytes through SaveFileSafely (SafeFile.h); false on any failure,
// the old file then unchanged.
bool WriteFileBytes(const std::string& path, const void* data, size_t size);

// The program's folder joined with a data file name written the Windows way
// ("\rc\channel.bin"); native builds turn the backslashes into slashes.
std::string DataFilePath(const std::string& folder, const char* relative);

} // namespace tvx
