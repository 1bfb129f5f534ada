// Stand-in of the maker's time-shift "Telvix File Reader": plays the ring
// file that the dump filter writes while the live graph goes on writing it.
// IFileSourceFilter names the file; ITvixFileReaderSetup takes the flag, the
// ring size and the seconds. One output "Output" (MEDIATYPE_Stream, the
// program-stream subtype), pushed untimed from a thread of the filter's own.
//
// With the time-shift block "TelvixPvrFunc" reading starts at the oldest
// indexed entry and stops short of the newest one (its bytes may still be
// being written); it wraps at the ring size and waits when it has caught
// up, and each read updates the block's current position. A seek command
// word (103) with its position, or IMediaSeeking::SetPositions with a ring
// position in bytes, restarts reading there. Only SetPositions flushes, on
// the caller's thread with the new position set inside the flush: a second
// flush from the reading thread could end the caller's flush early, let
// data reach a renderer the graph paused for the seek, and leave the
// caller's EndFlush waiting behind that data for good. Every index and
// position taken from the block (another process's memory) is bounded by the
// block's entries and the ring. Without a block the file is read once from
// 0 to its size.
//
// TELVIX_SIM_PLAYBACK_FAIL containing "reader": the class cannot be created.
// TELVIX_SIM_TIMESHIFT_HOLD_FLUSH set (when the filter is made): each flush
// of SetPositions stays open until the reading thread has been round its
// loop twice (at most 2 s), so whatever that thread would do inside a
// seek's flush, it does there every time, not once in a while.
#pragma once
#include "TvxDShow.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "MediaTimeSeeking.h"
#include "StreamingThread.h"
#include "TimeShiftRing.h"
#include "TvxPlaybackInterfaces.h"

class CTimeShiftReader;

class CTimeShiftReaderPin : public CBaseOutputPin {
public:
    CTimeShiftReaderPin(CTimeShiftReader* filter, HRESULT* hr);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    CTimeShiftReader* m_reader;
};

class CTimeShiftReader : public CBaseFilter,
                         public IFileSourceFilter,
                         public ITvixFileReaderSetup,
                         public CMediaTimeSeeking {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CTimeShiftReader(IUnknown* outer, HRESULT* hr);
    ~CTimeShiftReader() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

    // IFileSourceFilter
    STDMETHODIMP Load(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override;

    // ITvixFileReaderSetup
    STDMETHODIMP SetTimeShift(int on) override;
    STDMETHODIMP SetBufferSize(DWORD low, DWORD high) override;
    STDMETHODIMP SetBufferSeconds(int seconds) override;

    // IMediaSeeking (the rest is CMediaTimeSeeking's): positions are ring
    // bytes.
    STDMETHODIMP GetCapabilities(DWORD* caps) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;

private:
    // The time-shift block of the live graph, opened while streaming.
    struct Block {
        HANDLE mapping = nullptr, mutex = nullptr, event = nullptr;
        void* view = nullptr;
        uint32_t entries = 0;
    };
    bool OpenBlock(Block* b);
    static void CloseBlock(Block* b);
    // Indexes and positions under the block's mutex.
    tvx::pvr::RingView ReadBlock(const Block& b);
    void WritePosition(const Block& b, uint64_t position);
    // A seek command word that came with the event, else false.
    bool TakeSeekCommand(const Block& b, uint64_t* position);
    // A seek to take up now: false while none waits or one is being
    // flushed.
    bool TakeSeek(uint64_t* position);
    bool SeekWaiting();

    void StartStreaming();
    void StopStreaming();
    void Stream();
    HRESULT Send(HANDLE file, uint64_t at, uint32_t n, uint64_t ring, bool discontinuity);

    CCritSec m_lock;
    CCritSec m_seekLock;
    std::unique_ptr<CTimeShiftReaderPin> m_output;
    std::wstring m_path;
    bool m_timeShift = false;
    uint64_t m_ringBytes = 0;
    int m_seconds = 0;
    std::atomic<uint64_t> m_position{0};
    // Under m_seekLock: the position a seek goes to, whether one waits for
    // the reading thread, whether SetPositions is flushing for it.
    uint64_t m_seekTarget = 0;
    bool m_seekPending = false;
    bool m_seekFlushing = false;
    CStreamingThread m_streaming;
    // The test hold above: rounds of the reading thread's loop, counted
    // while m_holdFlush is set.
    bool m_holdFlush = false;
    std::atomic<unsigned> m_rounds{0};
};

extern const AMOVIESETUP_FILTER g_TimeShiftReaderSetup;
