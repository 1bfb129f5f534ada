// Stand-in of the outside snapshot filter "Snapshot2": video passes through
// unchanged, and ITvixSnapShot takes one-shot grabs of the next UYVY, YUY2
// or RGB24 picture (the scale stand-in's grab). Other methods answer S_OK
// and change nothing. Set TELVIX_SIM_PLAYBACK_FAIL to a text containing
// "snapshot2" and the class cannot be created.
#pragma once
#include "ScaleFilter.h"
#include "TvixSnapShot.h"

class CSnapshot2Filter : public CTvixScaleFilter, public ITvixSnapShot {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CSnapshot2Filter(IUnknown* outer, HRESULT* hr);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    // ITvixSnapShot
    STDMETHODIMP GetVideoSizes(int* count, int* values) override;
    STDMETHODIMP GetMode(int* mode) override;
    STDMETHODIMP CheckMode(int) override { return S_OK; }
    STDMETHODIMP GrabFrame(DWORD* sizeOut, BYTE* buffer, DWORD* doneFlag) override
    {
        return CTvixScaleFilter::GrabFrame(sizeOut, buffer, doneFlag);
    }
    STDMETHODIMP CancelGrab() override { return CTvixScaleFilter::CancelGrab(); }
    STDMETHODIMP SetBlankBand(int) override { return S_OK; }
    STDMETHODIMP SetNoiseFilter(DWORD) override { return S_OK; }
    STDMETHODIMP SetSettleFrames(int) override { return S_OK; }
};

extern const AMOVIESETUP_FILTER g_Snapshot2Setup;

// True when TELVIX_SIM_PLAYBACK_FAIL names this stand-in.
bool SimPlaybackShouldFail(const char* name);
