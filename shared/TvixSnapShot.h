// Private interfaces and class ids of the snapshot filter library
// TvixSnapShot ("Telvix SnapShot"). Methods are counted from 1 after the
// three of IUnknown; the comment at each gives its number. The video
// decoder answers ITvixSnapShot too.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <strmif.h>

// {F7508055-E9D1-42D0-B633-C701ACB3AE27}
constexpr CLSID TVX_CLSID_TvixSnapShot = {0xF7508055, 0xE9D1, 0x42D0, {0xB6, 0x33, 0xC7, 0x01, 0xAC, 0xB3, 0xAE, 0x27}};
// {B2E2C841-4CBB-4724-A75F-F04B2E2D0BAF}
constexpr CLSID TVX_CLSID_TvixSnapShotPage = {
    0xB2E2C841, 0x4CBB, 0x4724, {0xA7, 0x5F, 0xF0, 0x4B, 0x2E, 0x2D, 0x0B, 0xAF}};

// {16746F04-04C2-4088-B20C-8B37048D6B08}
constexpr IID TVX_IID_ITvixSnapShot = {0x16746F04, 0x04C2, 0x4088, {0xB2, 0x0C, 0x8B, 0x37, 0x04, 0x8D, 0x6B, 0x08}};
// {CAA0A8A2-F683-4D1A-A2AF-1D2B588A4F45}
constexpr IID TVX_IID_ITvixSnapShotTrim = {
    0xCAA0A8A2, 0xF683, 0x4D1A, {0xA2, 0xAF, 0x1D, 0x2B, 0x58, 0x8A, 0x4F, 0x45}};

// Callers of GrabFrame give a buffer of this many bytes (1928 x 1088 x 4,
// rounded up); a frame that would not fit completes with size 0.
constexpr DWORD TVX_SNAPSHOT_GRAB_BUFFER_BYTES = 0x800800;
// Done flag of a grab: 1 for a UYVY frame, 129 for 24-bit RGB rows.
constexpr DWORD TVX_SNAPSHOT_DONE_UYVY = 1;
constexpr DWORD TVX_SNAPSHOT_DONE_RGB24 = 129;

struct ITvixSnapShot : public IUnknown {
    // 1: with values null writes the number of sizes into count; otherwise
    // copies that many (width << 16 | height) into values. E_POINTER for a
    // null count.
    virtual HRESULT STDMETHODCALLTYPE GetVideoSizes(int* count, int* values) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMode(int* mode) = 0;  // 2
    virtual HRESULT STDMETHODCALLTYPE CheckMode(int mode) = 0; // 3
    // 4: arms a one-shot grab; the next picture goes into buffer, its size
    // (width << 16 | height, 0 when the frame could not be taken) into
    // sizeOut and then 129 (RGB24) or 1 (UYVY) into doneFlag.
    virtual HRESULT STDMETHODCALLTYPE GrabFrame(DWORD* sizeOut, BYTE* buffer, DWORD* doneFlag) = 0;
    // 5: disarms a pending grab; a copy in progress has ended when it returns.
    virtual HRESULT STDMETHODCALLTYPE CancelGrab() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBlankBand(int on) = 0; // 6
    // 7: bits 8-15 set: adapt threshold; else bits 24-31: motion threshold;
    // else bits 0-3 noise mode, 4-7 adaptive mode, 16-23 level (when set).
    virtual HRESULT STDMETHODCALLTYPE SetNoiseFilter(DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSettleFrames(int count) = 0; // 8
};

struct ITvixSnapShotTrim : public IUnknown {
    // 1: horizontal (stored) and vertical trim, in lines of a 480-line picture.
    virtual HRESULT STDMETHODCALLTYPE SetTrim(int x, int y) = 0;
    // 2: start and stop time of the last video sample (0 and 0 when it had
    // no complete time stamp).
    virtual HRESULT STDMETHODCALLTYPE GetLastSampleTimes(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
};
