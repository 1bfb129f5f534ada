// CAudioBufferFilter, "Telvix Audio Buffer": an in-place audio filter that
// shifts sample times by a fixed delay, by a delay from a table of sync
// points, or locks them to the last video times of the snapshot filter of
// the same graph. The audio data is never touched.
#pragma once
#include <atomic>

#include "DsTransInPlace.h"
#include "SyncPoints.h"
#include "TelvixAudioBuffer.h"
#include "TvixSnapShot.h"

class CAudioBufferFilter : public CTransInPlaceFilter, public ITvixAudioBuffer, public ISpecifyPropertyPages {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CAudioBufferFilter(IUnknown* outer, HRESULT* hr);
    ~CAudioBufferFilter() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pin) override;
    HRESULT Transform(IMediaSample* sample) override;
    // The snapshot filter is looked up here, on the thread that pauses the
    // graph, never on the streaming thread.
    STDMETHODIMP Pause() override;

    // ITvixAudioBuffer
    STDMETHODIMP SetParameters(REFERENCE_TIME lockOffset, int delayMs) override;
    STDMETHODIMP SetSyncPointFlag(int flag) override;
    STDMETHODIMP SetDiscontinuityFlag(int flag) override;
    STDMETHODIMP SetLockToVideo(BOOL lock) override;
    STDMETHODIMP SetDelay(int delayMs) override;
    STDMETHODIMP GetDelay(int* delayMs) override;
    STDMETHODIMP GetLastSampleTime(REFERENCE_TIME* time) override;
    STDMETHODIMP DeleteSyncPoint(int index) override;
    STDMETHODIMP SetMode(int mode) override;
    STDMETHODIMP GetSyncPoint(int index, REFERENCE_TIME* time, int* delayMs) override;
    STDMETHODIMP SetSyncPointDelay(int index, int delayMs) override;
    STDMETHODIMP AddSyncPoint(REFERENCE_TIME time, int delayMs) override;
    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

    bool KnowsSnapShot();
    int Mode() const { return m_mode; }

private:
    void ApplyFixedDelay(IMediaSample* sample);
    void ApplySyncPointDelay(IMediaSample* sample);
    void ForgetSnapShot();
    void FindSnapShot();

    std::atomic<int> m_mode{TVX_AUDIOBUFFER_MODE_FIXED};
    std::atomic<int> m_delay{0};
    std::atomic<BOOL> m_lock{TRUE};
    std::atomic<int> m_syncFlag{-1}, m_discontinuityFlag{-1};
    std::atomic<REFERENCE_TIME> m_lockOffset{166666};
    std::atomic<REFERENCE_TIME> m_lastSampleTime{0};
    CCritSec m_csTable; // the sync points, shared by the interface and Transform
    tvxaudio::SyncTable m_table;
    CCritSec m_csSnap;
    ITvixSnapShotTrim* m_snap = nullptr; // counted
};
