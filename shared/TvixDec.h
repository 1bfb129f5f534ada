// The decoder library (TvixDec.ax) as the filter, its property page, the
// graph code and the teletext parser all see it: the class ids of the video
// decoder filter ("Telvix Video Decoder") and its "Settings" page, and every
// private interface the filter answers, listed in the order the filter
// answers them. Methods are counted from 1 after the three of IUnknown; the
// comment at each gives its number. The picture-grab interface ITvixSnapShot
// is the snapshot library's (TvixSnapShot.h); the decoder answers all its
// methods but serves only the grab.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <cstdint>

#include "TeletextTextPage.h"
#include "TvixSnapShot.h"

// {CD1327F5-BBB2-4358-A9DE-2EB4AE849DEE}
inline constexpr CLSID TVX_CLSID_TvixVideoDecoder = {
    0xCD1327F5, 0xBBB2, 0x4358, {0xA9, 0xDE, 0x2E, 0xB4, 0xAE, 0x84, 0x9D, 0xEE}};
// {66CA3063-6C46-445B-833B-B211926A3C49}
inline constexpr CLSID TVX_CLSID_TvixDecSettingsPage = {
    0x66CA3063, 0x6C46, 0x445B, {0x83, 0x3B, 0xB2, 0x11, 0x92, 0x6A, 0x3C, 0x49}};

// {B31FB86F-46C4-48B0-BB2B-6935CF404E35}
inline constexpr IID TVX_IID_ITvixDecSettings = {
    0xB31FB86F, 0x46C4, 0x48B0, {0xBB, 0x2B, 0x69, 0x35, 0xCF, 0x40, 0x4E, 0x35}};
// (ISpecifyPropertyPages, then ITvixSnapShot: TVX_IID_ITvixSnapShot)
// {A6686089-6087-4317-B615-5924C6AFE128}
inline constexpr IID TVX_IID_ITvixSubtitleSelect = {
    0xA6686089, 0x6087, 0x4317, {0xB6, 0x15, 0x59, 0x24, 0xC6, 0xAF, 0xE1, 0x28}};
// {4E56352C-0825-4C56-AE7E-E9EBA189E795}
inline constexpr IID TVX_IID_ITvixDecStatus = {
    0x4E56352C, 0x0825, 0x4C56, {0xAE, 0x7E, 0xE9, 0xEB, 0xA1, 0x89, 0xE7, 0x95}};
// {C68D53D4-F195-4702-926E-D47181DA4E72}
inline constexpr IID TVX_IID_ITvixDecValue = {
    0xC68D53D4, 0xF195, 0x4702, {0x92, 0x6E, 0xD4, 0x71, 0x81, 0xDA, 0x4E, 0x72}};
// {4445E807-A48F-4192-9382-C0600E7CB575}
inline constexpr IID TVX_IID_ITvixSubtitleIndex = {
    0x4445E807, 0xA48F, 0x4192, {0x93, 0x82, 0xC0, 0x60, 0x0E, 0x7C, 0xB5, 0x75}};
// (IPersistStream)
// {81955345-9FB6-4631-A14A-B83EBE6C514C}
inline constexpr IID TVX_IID_ITvixDecOption = {
    0x81955345, 0x9FB6, 0x4631, {0xA1, 0x4A, 0xB8, 0x3E, 0xBE, 0x6C, 0x51, 0x4C}};
// {0A6BA240-9CE8-4A6F-830C-FACCB5D748C1}: the teletext parser hands subtitle
// pages to the decoder through it.
inline constexpr IID TVX_IID_ITvixTeletextSubtitle = {
    0x0A6BA240, 0x9CE8, 0x4A6F, {0x83, 0x0C, 0xFA, 0xCC, 0xB5, 0xD7, 0x48, 0xC1}};

// Picture settings. The option value is the deinterlace mode: 1 and 4 copy
// (4 also converts field by field), 2 blends, 3 doubles lines, any other
// value follows the sequence (copy when progressive, else blend).
struct ITvixDecSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetOptionValue(int value) = 0;   // 1
    virtual int STDMETHODCALLTYPE GetOptionValue() = 0;                // 2: the value itself
    virtual HRESULT STDMETHODCALLTYPE SetBrightness(double value) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE SetContrast(double value) = 0;   // 4
    virtual HRESULT STDMETHODCALLTYPE SetHue(double value) = 0;        // 5: degrees
    virtual HRESULT STDMETHODCALLTYPE SetSaturation(double value) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE SetExtraLevel(double value) = 0; // 7: stored only
    virtual double STDMETHODCALLTYPE GetBrightness() = 0;              // 8
    virtual double STDMETHODCALLTYPE GetContrast() = 0;                // 9
    virtual double STDMETHODCALLTYPE GetHue() = 0;                     // 10
    virtual double STDMETHODCALLTYPE GetSaturation() = 0;              // 11
    virtual double STDMETHODCALLTYPE GetExtraLevel() = 0;              // 12
    // 13-14: bitmap subtitles (DVB and DVD) are drawn only while set.
    virtual HRESULT STDMETHODCALLTYPE SetBoolOption1(int value) = 0;
    virtual BYTE STDMETHODCALLTYPE GetBoolOption1() = 0;
    // 15-16: planar outputs (YV12, I420, IYUV) are accepted only while set.
    virtual HRESULT STDMETHODCALLTYPE SetBoolOption2(int value) = 0;
    virtual BYTE STDMETHODCALLTYPE GetBoolOption2() = 0;
};

// DVB subtitle stream selection.
struct ITvixSubtitleSelect : public IUnknown {
    // 1: a new PCR PID empties the subtitle pages and the index base time.
    virtual HRESULT STDMETHODCALLTYPE SelectSubtitle(int pcrPid, int subtitlePid) = 0;
    // 2: clears the PCR PID (dropping queued subtitles) and/or the subtitle PID.
    virtual HRESULT STDMETHODCALLTYPE ResetSubtitle(BOOL clearPcr, BOOL clearSubtitle) = 0;
};

struct ITvixDecStatus : public IUnknown {
    // 1: restarts the statistics window and sends one black picture.
    virtual HRESULT STDMETHODCALLTYPE DeliverBlackFrame() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeliveredFrames(int* count) = 0; // 2: since the last call
    // 3: delivered pictures as a percentage (at most 100) of those the frame
    // period promises since the window started.
    virtual HRESULT STDMETHODCALLTYPE GetFrameRatePercent(DWORD* percent) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSignalState(BOOL weak) = 0; // 4
};

struct ITvixDecValue : public IUnknown {
    // 1: 0 hides every subtitle overlay (DVB, DVD, text); nonzero shows them.
    virtual HRESULT STDMETHODCALLTYPE SetValue(int value) = 0;
};

// Subtitle index files beside a recording: "<base>.tsb" (text) and
// "<base>.tst" (bitmaps).
struct ITvixSubtitleIndex : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EnableIndex(int on) = 0; // 1: writing on or off
    // 2: the recording's path; everything from its last '.' is cut.
    virtual HRESULT STDMETHODCALLTYPE SetIndexBaseName(const char* path) = 0;
    // 3: 1 while an index is loaded for playback, else 0.
    virtual HRESULT STDMETHODCALLTYPE GetIndexState(int* state) = 0;
};

struct ITvixDecOption : public IUnknown {
    // 1: nonzero suspends decoding (video samples are dropped) until cleared
    // or until the next run; the program sets it while minimized.
    virtual HRESULT STDMETHODCALLTYPE SetOption(BOOL suspend) = 0;
};

// One teletext subtitle page as plain text (936 bytes, TeletextTextPage.h,
// which the parser's platform-free core fills); row 0 is the page header and
// is never drawn.
using TvixTextPage = TeletextTextPage;
constexpr int TVX_TEXT_PAGE_ROWS = kTeletextTextPageRows;
constexpr int TVX_TEXT_PAGE_ROW_BYTES = 40;

struct ITvixTeletextSubtitle : public IUnknown {
    // 1: replaces the shown page; a page whose rows are all empty removes it.
    virtual HRESULT STDMETHODCALLTYPE SetTextPage(const TvixTextPage* page) = 0;
    // 2: points of the subtitle font; a font already made is kept.
    virtual HRESULT STDMETHODCALLTYPE SetFontSize(int points) = 0;
};
