// DirectShow interfaces and ids the graph code uses that mingw-w64's headers
// lack (only their interface ids are there).
#pragma once
#include <windows.h>
#include <dshow.h>

#include "DsMixerPinConfig.h"

#ifndef TVX_DSHOW_EXTRA_DECLARED
#define TVX_DSHOW_EXTRA_DECLARED

// Defined in strmiids, not declared by the headers.
EXTERN_C const CLSID CLSID_NullRenderer;

// Aspect-ratio modes of the overlay mixer pin configuration (DsMixerPinConfig.h).
enum TVX_AM_ASPECT_RATIO_MODE {
    TVX_AM_ARMODE_STRETCHED = 0,
    TVX_AM_ARMODE_LETTER_BOX = 1,
    TVX_AM_ARMODE_CROP = 2,
    TVX_AM_ARMODE_STRETCHED_AS_PRIMARY = 3,
};

// Line-21 (closed caption) decoder (IID_IAMLine21Decoder in uuids.h).
enum TVX_AM_LINE21_CCSTATE {
    TVX_AM_L21_CCSTATE_Off = 0,
    TVX_AM_L21_CCSTATE_On = 1
};
enum TVX_AM_LINE21_DRAWBGMODE {
    TVX_AM_L21_DRAWBGMODE_Opaque = 0,
    TVX_AM_L21_DRAWBGMODE_Transparent = 1
};

struct IAMLine21Decoder : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDecoderLevel(int* level) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentService(int* service) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentService(int service) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetServiceState(int* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetServiceState(int state) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputFormat(BITMAPINFOHEADER* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOutputFormat(BITMAPINFO* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBackgroundColor(DWORD* color) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBackgroundColor(DWORD color) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRedrawAlways(BOOL* on) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRedrawAlways(BOOL on) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDrawBackgroundMode(int* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDrawBackgroundMode(int mode) = 0;
};

#endif
