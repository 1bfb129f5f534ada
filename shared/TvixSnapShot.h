// ITvixSnapShot: the picture grab of the suite's video decoder, as the graph
// code drives it. Methods are counted from 1 after the three of IUnknown;
// the comment at each gives its number.
#pragma once
#include <windows.h>
#include <objbase.h>

// {16746F04-04C2-4088-B20C-8B37048D6B08}
inline constexpr IID TVX_IID_ITvixSnapShot = {
    0x16746F04, 0x04C2, 0x4088, {0xB2, 0x0C, 0x8B, 0x37, 0x04, 0x8D, 0x6B, 0x08}};

struct ITvixSnapShot : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetVideoSizes(int* count, int* values) = 0; // 1
    virtual HRESULT STDMETHODCALLTYPE GetMode(int* mode) = 0;                     // 2
    virtual HRESULT STDMETHODCALLTYPE CheckMode(int mode) = 0;                    // 3
    // 4: arms a one-shot grab; the next picture goes into buffer, its size
    // (width << 16 | height) into sizeOut and 129 (RGB24) or another
    // non-zero value (UYVY) into doneFlag.
    virtual HRESULT STDMETHODCALLTYPE GrabFrame(DWORD* sizeOut, BYTE* buffer, DWORD* doneFlag) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelGrab() = 0;                // 5
    virtual HRESULT STDMETHODCALLTYPE SetBlankBand(int on) = 0;        // 6
    virtual HRESULT STDMETHODCALLTYPE SetNoiseFilter(DWORD value) = 0; // 7
};
