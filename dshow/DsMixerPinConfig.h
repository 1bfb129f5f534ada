// The overlay mixer's pin configuration interface (IID_IMixerPinConfig is in
// uuids.h; mingw-w64's headers do not declare the interface).
#pragma once
#include <windows.h>
#include <strmif.h>

#ifndef TVX_IMIXERPINCONFIG_DECLARED
#define TVX_IMIXERPINCONFIG_DECLARED
// {593CDDE1-0759-11D1-9E69-00C04FD7C15B}
constexpr IID TVX_IID_IMixerPinConfig = {0x593CDDE1, 0x0759, 0x11D1, {0x9E, 0x69, 0x00, 0xC0, 0x4F, 0xD7, 0xC1, 0x5B}};

struct IMixerPinConfig : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetRelativePosition(DWORD left, DWORD top, DWORD right, DWORD bottom) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRelativePosition(DWORD* left, DWORD* top, DWORD* right, DWORD* bottom) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetZOrder(DWORD z) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetZOrder(DWORD* z) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColorKey(COLORKEY* key) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColorKey(COLORKEY* key, DWORD* color) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBlendingParameter(DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBlendingParameter(DWORD* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAspectRatioMode(int mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAspectRatioMode(int* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStreamTransparent(BOOL on) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamTransparent(BOOL* on) = 0;
};
#endif
