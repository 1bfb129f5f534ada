// The virtual device filter (TvixVDev.ax) as the graph code sees it: its
// class id and its private interface.
#pragma once
#include <windows.h>
#include <unknwn.h>

// {71EA4DB2-818C-47C2-9D8B-F5F6783A1848}
inline constexpr GUID CLSID_TvixVirtualDevice = {
    0x71ea4db2, 0x818c, 0x47c2, {0x9d, 0x8b, 0xf5, 0xf6, 0x78, 0x3a, 0x18, 0x48}};
// {ED87EB56-BABF-4CDD-8A21-E31ADBE53FFF}
inline constexpr GUID IID_ITvixFilePosition = {
    0xed87eb56, 0xbabf, 0x4cdd, {0x8a, 0x21, 0xe3, 0x1a, 0xdb, 0xe5, 0x3f, 0xff}};

// The byte offset at which the output pin reads its next block.
//   SetPosition: where reading starts each time streaming starts (ignored
//                at or beyond the file size).
//   GetPosition: the offset of the next block the pin will read.
struct ITvixFilePosition : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetPosition(LONGLONG position) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(LONGLONG* position) = 0;
};
