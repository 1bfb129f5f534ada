// CSnapShotFilter, "Telvix SnapShot": an in-place video filter for UYVY,
// YUY2 and RGB24 that grabs frames on request, runs the noise path
// (temporal noise reduction and deinterlacing), blanks the trim and middle
// bands, holds frames back after a channel change and keeps the last video
// times for the audio buffer filter.
#pragma once
#include <atomic>

#include "DsMixerPinConfig.h"
#include "DsPosPassThru.h"
#include "DsTransInPlace.h"
#include "NoiseKernels.h"
#include "TvixSnapShot.h"

class CSnapShotFilter;

class CSnapShotInputPin : public CTransInPlaceInputPin {
public:
    CSnapShotInputPin(CSnapShotFilter* filter, HRESULT* hr);
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;

private:
    CSnapShotFilter* m_snap;
};

class CSnapShotPosPassThru : public CPosPassThru {
public:
    CSnapShotPosPassThru(IUnknown* outer, HRESULT* hr, IPin* inputPin, CSnapShotFilter* filter);

private:
    CSnapShotFilter* m_snap;
};

class CSnapShotOutputPin : public CTransInPlaceOutputPin {
public:
    CSnapShotOutputPin(CSnapShotFilter* filter, HRESULT* hr);
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }

private:
    CSnapShotFilter* m_snap;
};

class CSnapShotFilter : public CTransInPlaceFilter,
                        public ITvixSnapShot,
                        public IMixerPinConfig,
                        public ISpecifyPropertyPages,
                        public ITvixSnapShotTrim {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CSnapShotFilter(IUnknown* outer, HRESULT* hr);
    ~CSnapShotFilter() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The filter base.
    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) override { return S_OK; }
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT Transform(IMediaSample* sample) override; // the grab service
    CTransformInputPin* CreateInputPin(HRESULT* hr) override;
    CTransformOutputPin* CreateOutputPin(HRESULT* hr) override;

    // ITvixSnapShot
    STDMETHODIMP GetVideoSizes(int* count, int* values) override;
    STDMETHODIMP GetMode(int* mode) override;
    STDMETHODIMP CheckMode(int mode) override;
    STDMETHODIMP GrabFrame(DWORD* sizeOut, BYTE* buffer, DWORD* doneFlag) override;
    STDMETHODIMP CancelGrab() override;
    STDMETHODIMP SetBlankBand(int on) override;
    STDMETHODIMP SetNoiseFilter(DWORD value) override;
    STDMETHODIMP SetSettleFrames(int count) override;
    // ITvixSnapShotTrim
    STDMETHODIMP SetTrim(int x, int y) override;
    STDMETHODIMP GetLastSampleTimes(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    // IMixerPinConfig: forwarded to the downstream pin's.
    STDMETHODIMP SetRelativePosition(DWORD l, DWORD t, DWORD r, DWORD b) override;
    STDMETHODIMP GetRelativePosition(DWORD* l, DWORD* t, DWORD* r, DWORD* b) override;
    STDMETHODIMP SetZOrder(DWORD z) override;
    STDMETHODIMP GetZOrder(DWORD* z) override;
    STDMETHODIMP SetColorKey(COLORKEY* key) override;
    STDMETHODIMP GetColorKey(COLORKEY* key, DWORD* color) override;
    STDMETHODIMP SetBlendingParameter(DWORD v) override;
    STDMETHODIMP GetBlendingParameter(DWORD* v) override;
    STDMETHODIMP SetAspectRatioMode(int mode) override;
    STDMETHODIMP GetAspectRatioMode(int* mode) override;
    STDMETHODIMP SetStreamTransparent(BOOL on) override;
    STDMETHODIMP GetStreamTransparent(BOOL* on) override;
    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

    // For the pins.
    IMemAllocator* PrivateAllocator(bool create); // no reference taken
    void ReleasePrivateAllocator();
    void SetOutputAllocator(IMemAllocator* a); // takes a reference (null: none)
    IMemAllocator* OutputAllocator() const { return m_outputAllocator; }
    void SetMixer(IMixerPinConfig* mixer); // takes a reference (null: none)

    // State the tests look at.
    int FormatIndex() const { return m_formatIndex; }
    int OutputLineWidth() const { return m_outputLineWidth; }
    int BandLines() const { return m_bandLines; }
    int NoiseMode() const { return m_noiseMode; }
    DWORD SettleThreshold() const { return m_settleThreshold; }
    int TrimX() const { return m_trimX; }
    int TrimY() const { return m_trimY; }
    int HistoryCount() const { return m_historyCount; }
    uint32_t Features() const { return m_features; }

private:
    // The held samples and their data pointers go.
    void ReleaseHistory();
    // A downstream buffer with the sample's times and flags; the picture too
    // (with the middle band when drawn) when withPicture.
    IMediaSample* Copy(IMediaSample* sample, bool withPicture);
    HRESULT DeliverOut(IMediaSample* out, HRESULT transformResult);
    bool SettleHolds(const BYTE* data);
    IMixerPinConfig* Mixer(); // with a reference, or null
    void SetLastTimes(REFERENCE_TIME start, REFERENCE_TIME stop);
    int ComputeBandLines(int height) const;
    size_t FrameBytes() const { return size_t(m_bytesPerLine) * size_t(m_height); }

    std::atomic<int> m_formatIndex{0};
    int m_width = 0, m_height = 0; // height as a magnitude
    LONG m_biHeight = 0;           // as the format gives it (positive: bottom-up)
    int m_bytesPerLine = 0;
    int m_outputLineWidth = 0;
    DWORD m_settleThreshold = 0;
    std::atomic<int> m_settleArmed{0}, m_settleCounter{0};
    std::atomic<DWORD> m_lastDifference{0};
    std::atomic<int> m_trimX{0}, m_trimY{0}, m_bandLines{0};
    std::atomic<int> m_blankBand{0}, m_noiseMode{0};
    std::atomic<int> m_historyCount{0};
    int m_modeWord = 0;

    CCritSec m_csGrab; // the grab request; held while a frame is copied
    std::atomic<bool> m_grabArmed{false};
    DWORD* m_grabSize = nullptr;
    BYTE* m_grabBuffer = nullptr;
    DWORD* m_grabDone = nullptr;

    CCritSec m_csTimes; // the last sample times, read whole on other threads
    REFERENCE_TIME m_lastStart = 0, m_lastStop = 0;

    IMediaSample* m_previous = nullptr; // counted
    IMediaSample* m_older = nullptr;    // counted
    tvxsnap::NoiseContext m_ctx;
    uint32_t m_features = 0;

    IMemAllocator* m_outputAllocator = nullptr;  // counted
    IMemAllocator* m_privateAllocator = nullptr; // counted
    CCritSec m_csMixer;
    IMixerPinConfig* m_mixer = nullptr; // counted
};
