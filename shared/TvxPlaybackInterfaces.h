// Class ids and private interfaces of the outside filters the file playback
// graph drives: the maker's program-stream splitter, the time-shift file
// reader and its splitter, the snapshot pass-through "Snapshot2", and the
// format control of an MPEG video decoder. Only the calls the playback graph
// makes are fixed; methods are counted from 1 after the three of IUnknown.
#pragma once
#include <windows.h>
#include <unknwn.h>

// "Telvix Mpeg2 Splitter" for files {9568138A-F7B9-423D-A0A9-9B7F29E5DD3A}
inline constexpr GUID TVX_CLSID_TelvixMpeg2Splitter = {
    0x9568138A, 0xF7B9, 0x423D, {0xA0, 0xA9, 0x9B, 0x7F, 0x29, 0xE5, 0xDD, 0x3A}};
// "Telvix Mpeg2 Splitter" of the time-shift buffer {5A673112-F3C4-4765-ACC4-E5C7D8883369}
inline constexpr GUID TVX_CLSID_TelvixTimeShiftSplitter = {
    0x5A673112, 0xF3C4, 0x4765, {0xAC, 0xC4, 0xE5, 0xC7, 0xD8, 0x88, 0x33, 0x69}};
// "Telvix File Reader" {E29741D2-E7B5-4C72-8900-235333F676C9}
inline constexpr GUID TVX_CLSID_TelvixFileReader = {
    0xE29741D2, 0xE7B5, 0x4C72, {0x89, 0x00, 0x23, 0x53, 0x33, 0xF6, 0x76, 0xC9}};
// "Snapshot2" {A865FAE8-A596-4A71-8C59-5C2AB508D456}
inline constexpr GUID TVX_CLSID_Snapshot2 = {
    0xA865FAE8, 0xA596, 0x4A71, {0x8C, 0x59, 0x5C, 0x2A, 0xB5, 0x08, 0xD4, 0x56}};
// WM ASF Reader {187463A0-5BB7-11D3-ACBE-0080C75E246E}
inline constexpr GUID TVX_CLSID_WMAsfReader = {
    0x187463A0, 0x5BB7, 0x11D3, {0xAC, 0xBE, 0x00, 0x80, 0xC7, 0x5E, 0x24, 0x6E}};

// {E7095842-B9F1-420A-8C48-3420B83E59E2}
inline constexpr IID TVX_IID_ITvixFileReaderSetup = {
    0xE7095842, 0xB9F1, 0x420A, {0x8C, 0x48, 0x34, 0x20, 0xB8, 0x3E, 0x59, 0xE2}};
// {8747598A-1C85-440C-8775-74F55E6172AF}
inline constexpr IID TVX_IID_ITvixSplitterControl = {
    0x8747598A, 0x1C85, 0x440C, {0x87, 0x75, 0x74, 0xF5, 0x5E, 0x61, 0x72, 0xAF}};
// {CF957F42-77FE-4192-A59F-95CA43BD04BA}
inline constexpr IID TVX_IID_ITvixDecoderFormat = {
    0xCF957F42, 0x77FE, 0x4192, {0xA5, 0x9F, 0x95, 0xCA, 0x43, 0xBD, 0x04, 0xBA}};

// The time-shift file reader: reads the ring file of the dump filter.
struct ITvixFileReaderSetup : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTimeShift(int on) = 0;                 // 1
    virtual HRESULT STDMETHODCALLTYPE SetBufferSize(DWORD low, DWORD high) = 0; // 2: ring bytes
    virtual HRESULT STDMETHODCALLTYPE SetBufferSeconds(int seconds) = 0;        // 3
};

// The time-shift splitter.
struct ITvixSplitterControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTimeShift(int on) = 0;               // 1
    virtual HRESULT STDMETHODCALLTYPE GetTimeShift(int* on) = 0;              // 2
    virtual HRESULT STDMETHODCALLTYPE GetDeliveredBytes(LONGLONG* bytes) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;                        // 4
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;                        // 5
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;                        // 6
    // 7 (vtable slot 9): forget the read position; a seek to the position
    // read last takes effect anew.
    virtual HRESULT STDMETHODCALLTYPE Resync() = 0;
};

// Output format of an MPEG video decoder.
struct ITvixDecoderFormat : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetYV12(int* inUse) = 0; // 1
    virtual HRESULT STDMETHODCALLTYPE SetYV12(int on) = 0;     // 2
};
