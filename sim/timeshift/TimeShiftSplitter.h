// Stand-in of the maker's time-shift "Telvix Mpeg2 Splitter": the program
// stream pushed by the time-shift file reader goes through the
// demultiplexer stand-in's program-stream core; the video stream (0xE0)
// leaves by "Video", the first MPEG audio stream (0xC0) by "Audio", timed
// from the PTS against the first SCR after each start or flush, as the file
// splitter's outputs are.
//
// ITvixSplitterControl: the time-shift flag, the bytes taken in, Resync.
// IMediaSeeking passes upstream to the reader (positions are ring bytes);
// the graph's renderers each pass a seek on, and a second seek to where the
// last one went is let through only after Resync.
//
// TELVIX_SIM_PLAYBACK_FAIL containing "ringsplitter": the class cannot be
// created.
#pragma once
#include "TvxDShow.h"

#include <atomic>
#include <memory>

#include "DsPosPassThru.h"
#include "Mpeg2Splitter.h"
#include "PsDemux.h"
#include "TvxPlaybackInterfaces.h"

class CTimeShiftSplitter;

class CTimeShiftSplitterInput : public CBaseInputPin {
public:
    CTimeShiftSplitterInput(CTimeShiftSplitter* filter, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CTimeShiftSplitter* m_splitter;
};

class CTimeShiftSplitter : public CBaseFilter, public ITvixSplitterControl {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CTimeShiftSplitter(IUnknown* outer, HRESULT* hr);
    ~CTimeShiftSplitter() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int n) override;

    // ITvixSplitterControl
    STDMETHODIMP SetTimeShift(int on) override;
    STDMETHODIMP GetTimeShift(int* on) override;
    STDMETHODIMP GetDeliveredBytes(LONGLONG* bytes) override;
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP Resync() override;

    // From the input pin.
    HRESULT Process(IMediaSample* sample);
    void PassEndOfStream();
    void PassBeginFlush();
    void PassEndFlush();
    void PassNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    CCritSec* ReceiveLock() { return &m_receiveLock; }

private:
    class CSeeking;
    CCritSec m_lock;
    CCritSec m_receiveLock;
    CCritSec m_seekLock; // the last seek and the resync flag
    std::unique_ptr<CTimeShiftSplitterInput> m_input;
    std::unique_ptr<CSplitterOutputPin> m_video;
    std::unique_ptr<CSplitterOutputPin> m_audio;
    std::unique_ptr<CSeeking> m_seeking;
    tvx::ps::PsDemux m_demux;
    std::atomic<LONGLONG> m_bytes{0};
    bool m_timeShift = false;
    // The last seek passed on; a repeat of it waits for Resync.
    LONGLONG m_lastSeek = -1;
    bool m_resync = false;
    friend class CSeeking;
};

extern const AMOVIESETUP_FILTER g_TimeShiftSplitterSetup;
