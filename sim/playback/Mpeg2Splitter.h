// Stand-in of the maker's "Telvix Mpeg2 Splitter" for files: an MPEG
// program stream pulled from the file source (IAsyncReader) goes through
// the demultiplexer stand-in's program-stream core; the video stream (id
// 0xE0) leaves by "Video", the first MPEG audio stream (0xC0) by "Audio",
// as elementary-stream payload with the types of the demultiplexer's named
// pins, timed from the PTS against the first SCR. Each output delivers on a
// thread of its own, so the renderers can both cue while the graph pauses.
//
// Seeking (IMediaSeeking on the filter and both outputs, media time only):
// the duration is the span between the first and the last pack's SCR; a
// seek goes to the byte position the time gives on a straight line through
// the file, and reading resynchronises at the next pack.
//
// A stream that does not start with a pack header is refused at connection.
// Set TELVIX_SIM_PLAYBACK_FAIL to a text containing "splitter" and the
// class cannot be created.
#pragma once
#include "TvxDShow.h"

#include <atomic>
#include <memory>
#include <thread>

#include "MediaTimeSeeking.h"
#include "PsDemux.h"
#include "QueuedOutputPin.h"
#include "StreamingThread.h"

class CMpeg2Splitter;

class CSplitterInputPin : public CBaseInputPin {
public:
    CSplitterInputPin(CMpeg2Splitter* filter, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* pin) override;
    HRESULT BreakConnect() override;

private:
    CMpeg2Splitter* m_splitter;
};

// "Video" or "Audio" of a program-stream splitter; IMediaSeeking is the
// filter's.
class CSplitterOutputPin : public CQueuedOutputPin {
public:
    CSplitterOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name, bool video);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // Sends the payload in as many samples as it needs.
    void DeliverPayload(const uint8_t* data, size_t size, bool hasTime, REFERENCE_TIME time, bool discontinuity);

    // The next payload starts a new run (after a flush or a start).
    void MarkDiscontinuity() { m_nextDiscontinuity = true; }

private:
    CBaseFilter* m_filter;
    bool m_video;
    bool m_nextDiscontinuity = true;
};

class CMpeg2Splitter : public CBaseFilter, public CMediaTimeSeeking {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CMpeg2Splitter(IUnknown* outer, HRESULT* hr);
    ~CMpeg2Splitter() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // IMediaSeeking (the rest is CMediaTimeSeeking's)
    STDMETHODIMP GetCapabilities(DWORD* caps) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;

    // The input's reader: scanned for the stream's extent, or refused.
    HRESULT SetReader(IAsyncReader* reader);
    void ClearReader();

private:
    void StartStreaming();
    void StopStreaming();
    void Stream();

    CCritSec m_lock;
    CCritSec m_seekLock;
    std::unique_ptr<CSplitterInputPin> m_input;
    std::unique_ptr<CSplitterOutputPin> m_video;
    std::unique_ptr<CSplitterOutputPin> m_audio;
    IAsyncReader* m_reader = nullptr; // counted
    LONGLONG m_fileSize = 0;
    LONGLONG m_duration = 0; // 100 ns
    LONGLONG m_start = 0;    // the position streaming starts from (100 ns)
    CStreamingThread m_streaming;
};

extern const AMOVIESETUP_FILTER g_Mpeg2SplitterSetup;
