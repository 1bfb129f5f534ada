// The overlay mixer's pin configuration interface (mingw-w64's headers do not
// declare it; its id is with the other outside ids).
#pragma once
#include <windows.h>
#include <strmif.h>

#include "TvxOutsideIds.h"

#ifndef TVX_IMIXERPINCONFIG_DECLARED
#define TVX_IMIXERPINCONFIG_DECLARED
// COM calls go by vtable slot, so the order, number and signatures of these methods are the
// contract with the mixer that implements them: a method moved, added in the middle or left out
// would send later calls to the wrong function.
struct IMixerPinConfig : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetRelativePosition(DWORD left, DWORD top, DWORD right, DWORD bottom) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRelativePosition(DWORD* left, DWORD* top, DWORD* right, DWORD* bottom) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetZOrder(DWORD z) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetZOrder(DWORD* z) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColorKey(COLORKEY* key) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColorKey(COLORKEY* key, DWORD* color) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBlendingParameter(DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBlendingParameter(DWORD* value) = 0;
    // mode is a plain int, which has the size of the enumeration that the Windows SDK declares
    // here.
    virtual HRESULT STDMETHODCALLTYPE SetAspectRatioMode(int mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAspectRatioMode(int* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStreamTransparent(BOOL on) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamTransparent(BOOL* on) = 0;
};
#endif
