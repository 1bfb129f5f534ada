// Stand-in of the other firm's "Zorir MPEG Muxer", found by its friendly
// name in the ordinary filter category: the shared muxer inputs and an
// output pin "Output" (MEDIATYPE_Stream, MPEG-2 program stream) that carries
// each slice's packs as one sample, stamped with the input sample's time.
// IZorirMuxerFilter and IZorirStreamSettings keep the values the recorders
// set (output form 4; items 3 and 12).
#pragma once
#include "MuxFilterBase.h"
#include "ProgramStreamOutputPin.h"
#include "ZorirEncoderInterfaces.h"

class CZorirPsMuxer;

class CPsMuxOutputPin : public CProgramStreamOutputPin {
public:
    CPsMuxOutputPin(CZorirPsMuxer* filter, CCritSec* lock, HRESULT* hr);
};

class CZorirPsMuxer : public CMuxFilterBase, public IZorirMuxerFilter, public IZorirStreamSettings {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CZorirPsMuxer(IUnknown* outer, HRESULT* hr);
    // Another firm's muxer of the same kind, under its own name and id.
    CZorirPsMuxer(const wchar_t* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr);
    ~CZorirPsMuxer() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    STDMETHODIMP Pause() override;

    // IZorirMuxerFilter
    STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
    STDMETHODIMP SetOutputForm(int form) override;
    STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP GetBurnValue(int* value) override;
    // IZorirStreamSettings
    STDMETHODIMP SetItem(int item, int value) override;

    int OutputForm() const { return m_outputForm; }
    int Item(int item) const { return item >= 0 && item < kItems ? m_items[item] : 0; }

protected:
    int ExtraPinCount() override { return 1; }
    CBasePin* ExtraPin(int n) override;
    HRESULT OnPacks(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start) override;
    HRESULT OnProgramEnd(const uint8_t* data, size_t size) override;
    void OnBeginFlush() override;
    void OnEndFlush() override;

private:
    static constexpr int kItems = 32;
    // One output sample; runs under the mux lock.
    HRESULT Deliver(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start);
    CPsMuxOutputPin* m_pOutput = nullptr;
    bool m_discontinuity = true;
    int m_outputForm = 0;
    int m_items[kItems] = {};
};

extern const AMOVIESETUP_FILTER g_ZorirPsMuxerSetup;
