#include "DataFile.h"

#include <cstdio>

namespace tvx {

FileRead ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes)
{
    out.clear();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return FileRead::Missing;
    FileRead result = FileRead::Ok;
    uint8_t chunk[16384];
    for (;;) {
        const size_t got = fread(chunk, 1, sizeof(chunk), f);
        if (got == 0) break;
        if (out.size() + got > maxBytes) { result = FileRead::TooLong; break; }
        out.insert(out.end(), chunk, chunk + got);
    }
    // A read error midway leaves what came so far: the readers treat the
    // file as a short one.
    fclose(f);
    if (result == FileRead::TooLong) out.clear();
    return result;
}

bool WriteFileBytes(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0) ok = false;
    return ok;
}

std::string DataFilePath(const std::string& folder, const char* relative)
{
    std::string path = folder;
    if (!path.empty() && (path.back() == '\\' || path.back() == '/') && relative[0] == '\\') path.pop_back();
    path += relative;
#ifndef _WIN32
    for (char& c : path)
        if (c == '\\') c = '/';
#endif
    return path;
}

}  // namespace tvx
