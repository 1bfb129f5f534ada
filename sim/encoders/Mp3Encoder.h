// Stand-in of the other firm's "Zorir MP3 Encoder", found by its friendly
// name in the ordinary filter category: 16-bit PCM in, MPEG-1 Layer III
// out (WAVE_FORMAT_MPEGLAYER3, one frame per sample) as the AVI Mux takes
// it, encoded for real through LAME. The output pin answers
// IAMStreamConfig with 52-byte audio capabilities, one per offered format
// (sample rate, channels, bit rate), so that the recorders can match a
// format of the system's list and set it; input at another rate or channel
// count is resampled and remixed to the format set.
#pragma once
#include <vector>

#include "AvEncoders.h"
#include "TvxDShow.h"

// {D046F90A-A13E-4346-9BC5-38E1E5B5702A}
inline constexpr GUID CLSID_ZorirMp3Encoder = {
    0xD046F90A, 0xA13E, 0x4346, {0x9B, 0xC5, 0x38, 0xE1, 0xE5, 0xB5, 0x70, 0x2A}};
#define TVX_ZORIR_MP3_ENCODER_NAME L"Zorir MP3 Encoder"

class CZorirMp3Encoder;

class CMp3InputPin : public CBaseInputPin {
public:
    CMp3InputPin(CZorirMp3Encoder* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

private:
    CZorirMp3Encoder* m_pEnc;
};

class CMp3OutputPin : public CBaseOutputPin, public IAMStreamConfig {
public:
    CMp3OutputPin(CZorirMp3Encoder* filter, CCritSec* lock, HRESULT* hr);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    STDMETHODIMP Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }
    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** mt) override;
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

private:
    CZorirMp3Encoder* m_pEnc;
};

class CZorirMp3Encoder : public CBaseFilter {
public:
    struct Format {
        int rate, channels, kbps;
    };
    static const Format kFormats[];
    static const int kFormatCount;
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CZorirMp3Encoder(IUnknown* outer, HRESULT* hr);
    ~CZorirMp3Encoder() override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Pause() override;

    // The output type of format i; -1 when a type is none of them.
    static bool TypeOf(int index, CMediaType& mt);
    static int IndexOf(const AM_MEDIA_TYPE& mt);
    int Current() const { return m_format; }

private:
    friend class CMp3InputPin;
    friend class CMp3OutputPin;
    HRESULT Encode(IMediaSample* sample);
    HRESULT Ended();
    HRESULT Deliver(const std::vector<tvx::enc::Packet>& packets);

    CCritSec m_filterLock;
    CCritSec m_streamLock;
    CMp3InputPin* m_pInput = nullptr;
    CMp3OutputPin* m_pOutput = nullptr;
    int m_format = 0;
    tvx::enc::AudioEncoder m_encoder;
    bool m_discontinuity = true;
};

extern const AMOVIESETUP_FILTER g_ZorirMp3EncoderSetup;
