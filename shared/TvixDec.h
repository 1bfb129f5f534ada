// The decoder library (TvixDec.ax) as the filter and the graph code both
// see it: the class ids of the video decoder filter ("Telvix Video Decoder")
// and its property page, and the filter's private interfaces that the
// digital graphs drive. Methods are counted from 1 after the three of
// IUnknown; the comment at each gives its number. The picture-grab
// interface the decoder also answers is in TvixSnapShot.h.
#pragma once
#include <windows.h>
#include <objbase.h>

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
// {4E56352C-0825-4C56-AE7E-E9EBA189E795}
inline constexpr IID TVX_IID_ITvixDecStatus = {
    0x4E56352C, 0x0825, 0x4C56, {0xAE, 0x7E, 0xE9, 0xEB, 0xA1, 0x89, 0xE7, 0x95}};
// {4445E807-A48F-4192-9382-C0600E7CB575}
inline constexpr IID TVX_IID_ITvixSubtitleIndex = {
    0x4445E807, 0xA48F, 0x4192, {0x93, 0x82, 0xC0, 0x60, 0x0E, 0x7C, 0xB5, 0x75}};
// {81955345-9FB6-4631-A14A-B83EBE6C514C}
inline constexpr IID TVX_IID_ITvixDecOption = {
    0x81955345, 0x9FB6, 0x4631, {0xA1, 0x4A, 0xB8, 0x3E, 0xBE, 0x6C, 0x51, 0x4C}};

struct ITvixDecSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetOptionValue(int value) = 0;   // 1
    virtual int STDMETHODCALLTYPE GetOptionValue() = 0;                // 2
    virtual HRESULT STDMETHODCALLTYPE SetBrightness(double value) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE SetContrast(double value) = 0;   // 4
    virtual HRESULT STDMETHODCALLTYPE SetHue(double value) = 0;        // 5
    virtual HRESULT STDMETHODCALLTYPE SetSaturation(double value) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE SetExtraLevel(double value) = 0; // 7
    virtual double STDMETHODCALLTYPE GetBrightness() = 0;              // 8
    virtual double STDMETHODCALLTYPE GetContrast() = 0;                // 9
    virtual double STDMETHODCALLTYPE GetHue() = 0;                     // 10
    virtual double STDMETHODCALLTYPE GetSaturation() = 0;              // 11
    virtual double STDMETHODCALLTYPE GetExtraLevel() = 0;              // 12
    virtual HRESULT STDMETHODCALLTYPE SetBoolOption1(int value) = 0;   // 13
    virtual BYTE STDMETHODCALLTYPE GetBoolOption1() = 0;               // 14
    virtual HRESULT STDMETHODCALLTYPE SetBoolOption2(int value) = 0;   // 15
    virtual BYTE STDMETHODCALLTYPE GetBoolOption2() = 0;               // 16
};

struct ITvixDecStatus : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE DeliverBlackFrame() = 0;                 // 1
    virtual HRESULT STDMETHODCALLTYPE GetDeliveredFrames(int* count) = 0;      // 2: resets the count
    virtual HRESULT STDMETHODCALLTYPE GetFrameRatePercent(DWORD* percent) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE SetSignalState(BOOL weak) = 0;           // 4
};

struct ITvixSubtitleIndex : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EnableIndex(int on) = 0;                // 1
    virtual HRESULT STDMETHODCALLTYPE SetIndexBaseName(const char* path) = 0; // 2
    virtual HRESULT STDMETHODCALLTYPE GetIndexState(int* state) = 0;          // 3
};

struct ITvixDecOption : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetOption(BOOL on) = 0; // 1
};

// {0A6BA240-9CE8-4A6F-830C-FACCB5D748C1}: the teletext parser hands subtitle
// pages to the decoder through it.
inline constexpr IID TVX_IID_ITvixTeletextSubtitle = {
    0x0A6BA240, 0x9CE8, 0x4A6F, {0x83, 0x0C, 0xFA, 0xCC, 0xB5, 0xD7, 0x48, 0xC1}};

struct TeletextTextPage;
struct ITvixTeletextSubtitle : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTextPage(const TeletextTextPage* page) = 0; // 1
    virtual HRESULT STDMETHODCALLTYPE SetFontSize(int points) = 0;                   // 2
};
