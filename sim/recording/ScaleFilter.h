// Stand-in of the maker's scale filter {2F20D21E}: video passes through
// unchanged from "In" to "Out" (no scaling is done). ITvixScaleSettings keeps
// the pre-scale (3) and bypass (7) switches and takes one-shot frame grabs
// (4, 5) with the contract of ITvixSnapShot::GrabFrame: the next UYVY, YUY2
// or RGB24 picture goes into the caller's buffer, then its size word, then
// the done flag, last; a picture of any other kind, or one that does not fit,
// completes with size 0.
#pragma once
#include <atomic>

#include "TvxDShow.h"
#include "TvixRecorderInterfaces.h"

class CTvixScaleFilter : public CTransInPlaceFilter, public ITvixScaleSettings {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CTvixScaleFilter(IUnknown* outer, HRESULT* hr);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT Transform(IMediaSample* sample) override;

    // ITvixScaleSettings
    STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
    STDMETHODIMP SetPreScale(int value) override;
    STDMETHODIMP GrabFrame(DWORD* sizeOut, BYTE* buffer, DWORD* doneFlag) override;
    STDMETHODIMP CancelGrab() override;
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP SetBypass(int value) override;

    int PreScale() const { return m_preScale; }
    int Bypass() const { return m_bypass; }

protected:
    // For pass-through filters of other names built on this one.
    CTvixScaleFilter(const wchar_t* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr);

private:
    CCritSec m_csGrab;
    std::atomic<bool> m_grabArmed{false};
    DWORD* m_grabSize = nullptr;
    BYTE* m_grabBuffer = nullptr;
    DWORD* m_grabDone = nullptr;
    int m_preScale = 1, m_bypass = 0;
};

extern const AMOVIESETUP_FILTER g_TvixScaleFilterSetup;
