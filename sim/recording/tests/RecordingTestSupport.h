// Helpers of the recording stand-ins' tests: a scratch folder per test,
// files read back, the time-shift block made as the main program makes it,
// and program-stream samples as the muxers deliver them.
#pragma once
#include <windows.h>

#include <strmif.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PvrBlock.h"
#include "ProgramStreamWriter.h"

namespace tvx::rec::test {

// A fresh folder under the temporary folder, removed with its files.
class ScratchFolder {
public:
    ScratchFolder()
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        wchar_t name[64];
        swprintf(name, 64, L"tvxrec-%lu-%lu", GetCurrentProcessId(), ++Counter());
        m_path = std::wstring(tmp) + name;
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~ScratchFolder()
    {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((m_path + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileW((m_path + L"\\" + fd.cFileName).c_str());
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(m_path.c_str());
    }
    std::wstring File(const wchar_t* name) const { return m_path + L"\\" + name; }
    const std::wstring& Path() const { return m_path; }

private:
    static unsigned long& Counter()
    {
        static unsigned long n = 0;
        return n;
    }
    std::wstring m_path;
};

inline std::vector<uint8_t> ReadFileBytes(const std::wstring& path)
{
    std::vector<uint8_t> out;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return out;
    LARGE_INTEGER size{};
    GetFileSizeEx(f, &size);
    out.resize(size_t(size.QuadPart));
    DWORD got = 0;
    if (!out.empty())
        ReadFile(f, out.data(), DWORD(out.size()), &got, nullptr);
    out.resize(got);
    CloseHandle(f);
    return out;
}

// The size of a file, 0 when there is none.
inline uint64_t FileBytes(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The name a filter has in its graph; empty when it is in none.
inline std::string GraphName(IBaseFilter* filter)
{
    FILTER_INFO info = {};
    if (!filter || filter->QueryFilterInfo(&info) != S_OK)
        return "";
    if (info.pGraph)
        info.pGraph->Release();
    std::string name;
    for (const wchar_t* c = info.achName; *c; ++c)
        name += char(*c);
    return name;
}

inline bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The time-shift block as the main program's recorder makes it: mapping,
// event and mutex, the entry base word set, the entries cleared.
struct PvrBlock {
    explicit PvrBlock(uint32_t entries)
    {
        const uint64_t size = TvxPvrBlockSize(entries);
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(size), TVX_PVR_BLOCK_NAME);
        view = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        event = CreateEventA(nullptr, TRUE, FALSE, TVX_PVR_EVENT_NAME);
        mutex = CreateMutexA(nullptr, FALSE, TVX_PVR_MUTEX_NAME);
        bytes = size_t(size);
        if (view) {
            memset(view, 0, bytes);
            Header()->nEntryBase = 0xDEADBEEF; // never to be read by the writer
        }
    }
    ~PvrBlock()
    {
        if (view)
            UnmapViewOfFile(view);
        for (HANDLE h : {mapping, event, mutex})
            if (h)
                CloseHandle(h);
    }
    TelvixPvrHeader* Header() { return reinterpret_cast<TelvixPvrHeader*>(view); }
    TelvixPvrEntry& Entry(uint32_t i) { return TvxPvrEntries(view)[i]; }
    HANDLE mapping = nullptr, event = nullptr, mutex = nullptr;
    uint8_t* view = nullptr;
    size_t bytes = 0;
};

// n MPEG-1 layer II frames, 48 kHz, 192 kbit/s: 576 bytes, 24 ms each.
inline std::vector<uint8_t> AudioFrames(int n, uint8_t fill = 0x55)
{
    std::vector<uint8_t> a;
    for (int i = 0; i < n; ++i) {
        const uint8_t h[] = {0xFF, 0xFD, 0xA4, 0x00};
        a.insert(a.end(), h, h + 4);
        a.insert(a.end(), 572, uint8_t(fill + i));
    }
    return a;
}

// A video sample: an optional sequence header, a picture start code, filler
// that never forms a start code.
inline std::vector<uint8_t> VideoSample(size_t size, bool sequence, uint8_t fill = 0)
{
    std::vector<uint8_t> v;
    if (sequence) {
        const uint8_t seq[] = {0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0xFF, 0xFF, 0xE0, 0x18};
        v.insert(v.end(), seq, seq + sizeof seq);
    }
    const uint8_t pic[] = {0, 0, 1, 0x00, 0x00, 0x0F};
    v.insert(v.end(), pic, pic + sizeof pic);
    while (v.size() < size)
        v.push_back(uint8_t(fill | 0x80));
    return v;
}

} // namespace tvx::rec::test
