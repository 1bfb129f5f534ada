/*
 * Pulls a program stream from an IAsyncReader and pushes its video and audio payloads out through
 * two pins. Connecting the input runs SetReader, which checks the start of the file, measures its
 * duration from the pack clocks and keeps a counted reader. Pause from the stopped state starts
 * Stream, which reads blocks, feeds them to the demultiplexer and hands each payload to
 * DeliverPayload of the matching pin. SetPositions flushes both outputs, stops that run, stores
 * the new start and begins another run. The start and duration are written under m_seekLock, apart
 * from the filter lock.
 */
#include "Mpeg2Splitter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Snapshot2Filter.h"
#include "TvxPlaybackInterfaces.h"
#include "VDevMediaTypes.h"

namespace {

const AMOVIESETUP_MEDIATYPE kInTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_MEDIATYPE kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kInTypes},
    {const_cast<LPWSTR>(L"Video"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes},
    {const_cast<LPWSTR>(L"Audio"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudioTypes}};

// Serves both as the streaming read size and as the reach of the head and tail scans in SetReader.
// A file whose first video or audio packet starts beyond this many bytes is therefore refused.
constexpr LONG kReadBlock = 64 * 1024;
// These tag the demultiplexer's mappings and come back as d.output in Stream; they are not GetPin
// indices, where video is 1 and audio is 2.
constexpr int kVideoOutput = 0;
constexpr int kAudioOutput = 1;

// The SCR of a pack header at p (n bytes there), in 90 kHz ticks.
bool PackScr(const uint8_t* p, size_t n, int64_t* scr)
{
    if (n < 12 || p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA)
        return false;
    // The 33-bit clock is split by marker bits, which the masks drop. Bytes 4 to 8 of 44 00 16 FC
    // 84 (hex) give 65536 + 16384 + 8064 + 16 = 90000 ticks, one second. The extension below the
    // 90 kHz base is ignored.
    if ((p[4] & 0xC0) == 0x40) { // MPEG-2
        *scr = (int64_t(p[4] & 0x38) << 27) | (int64_t(p[4] & 0x03) << 28) | (int64_t(p[5]) << 20) |
               (int64_t(p[6] & 0xF8) << 12) | (int64_t(p[6] & 0x03) << 13) | (int64_t(p[7]) << 5) | (p[8] >> 3);
        return true;
    }
    // Here the same 33 bits are laid out as 3, 15 and 15, each group followed by a marker bit, so
    // the shifts differ from the MPEG-2 case.
    if ((p[4] & 0xF0) == 0x20) { // MPEG-1
        *scr = (int64_t(p[4] & 0x0E) << 29) | (int64_t(p[5]) << 22) | (int64_t(p[6] & 0xFE) << 14) |
               (int64_t(p[7]) << 7) | (p[8] >> 1);
        return true;
    }
    return false;
}

// The first (or last) pack SCR in the bytes.
bool FindScr(const std::vector<uint8_t>& bytes, bool last, int64_t* scr)
{
    bool found = false;
    // Every byte offset is tried because a block cut from the end of the file may begin in the
    // middle of a pack. The bound leaves the 12 bytes PackScr asks for.
    for (size_t i = 0; i + 12 <= bytes.size(); ++i) {
        int64_t v = 0;
        if (PackScr(&bytes[i], bytes.size() - i, &v)) {
            *scr = v;
            found = true;
            if (!last)
                return true;
        }
    }
    return found;
}

// A packet of the picture (0xE0) or sound (0xC0) stream the splitter puts
// out starts somewhere in the bytes.
bool HasSplitStream(const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && (bytes[i + 3] == 0xE0 || bytes[i + 3] == 0xC0))
            return true;
    return false;
}

std::vector<uint8_t> ReadAt(IAsyncReader* reader, LONGLONG at, LONG n)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    // Anything but S_OK counts as failure, including the S_FALSE of a short read. Callers must
    // clip n to the end of the file and take an empty result as "nothing read".
    if (n <= 0 || reader->SyncRead(at, n, bytes.data()) != S_OK)
        bytes.clear();
    return bytes;
}

} // namespace

const AMOVIESETUP_FILTER g_Mpeg2SplitterSetup = {&TVX_CLSID_TelvixMpeg2Splitter, L"Telvix Mpeg2 Splitter",
                                                 MERIT_DO_NOT_USE, 3, kPins};

// ---------------------------------------------------------------- input

CSplitterInputPin::CSplitterInputPin(CMpeg2Splitter* filter, HRESULT* hr)
    : CBaseInputPin(L"splitter input", filter, filter->FilterLock(), hr, L"Input"), m_splitter(filter)
{}

HRESULT CSplitterInputPin::CheckMediaType(const CMediaType* mt)
{
    return mt && IsEqualGUID(*mt->Type(), MEDIATYPE_Stream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSplitterInputPin::CheckConnect(IPin* pin)
{
    const HRESULT hr = CBaseInputPin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    IAsyncReader* reader = nullptr;
    // The splitter pulls its data, so an upstream pin without IAsyncReader is no use to it. This
    // is only a probe; the reference is given back and CompleteConnect asks again.
    if (pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)) != S_OK || !reader)
        return VFW_E_NO_TRANSPORT;
    reader->Release();
    return S_OK;
}

HRESULT CSplitterInputPin::CompleteConnect(IPin* pin)
{
    IAsyncReader* reader = nullptr;
    if (pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)) != S_OK || !reader)
        return VFW_E_NO_TRANSPORT;
    // SetReader takes its own reference on success, so the one from QueryInterface is released
    // either way. A refusal here makes the connection fail.
    const HRESULT hr = m_splitter->SetReader(reader);
    reader->Release();
    return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(pin);
}

HRESULT CSplitterInputPin::BreakConnect()
{
    // Tolerates a connection that never got as far as a reader, since ClearReader does nothing on
    // null.
    m_splitter->ClearReader();
    return CBaseInputPin::BreakConnect();
}

// --------------------------------------------------------------- outputs

CSplitterOutputPin::CSplitterOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name,
                                       bool video)
    : CQueuedOutputPin(L"splitter output", filter, lock, hr, name), m_filter(filter), m_video(video)
{}

STDMETHODIMP CSplitterOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // Seeking on either output reaches the filter's single implementation, so both pins share one
    // position and one duration.
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return m_filter->NonDelegatingQueryInterface(riid, ppv);
    return CQueuedOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSplitterOutputPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    vdev::DemuxPinType(m_video ? vdev::DemuxPin::Video : vdev::DemuxPin::Audio, mt);
    return S_OK;
}

HRESULT CSplitterOutputPin::CheckMediaType(const CMediaType* mt)
{
    CMediaType own;
    GetMediaType(0, &own);
    // Only major type and subtype are compared; the format block may differ from the one
    // GetMediaType offers.
    return mt && IsEqualGUID(*mt->Type(), *own.Type()) && IsEqualGUID(*mt->Subtype(), *own.Subtype())
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSplitterOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    ALLOCATOR_PROPERTIES want = *request, got = {};
    want.cBuffers = std::max<long>(want.cBuffers, 16);
    want.cbBuffer = std::max<long>(want.cbBuffer, 65536);
    want.cbAlign = std::max<long>(want.cbAlign, 1);
    const HRESULT hr = allocator->SetProperties(&want, &got);
    // The allocator may grant other values than asked. A zero size must be refused, because
    // DeliverPayload advances by the sample size and would never finish.
    return FAILED(hr) ? hr : (got.cbBuffer > 0 ? S_OK : E_FAIL);
}

void CSplitterOutputPin::DeliverPayload(const uint8_t* data, size_t size, bool hasTime, REFERENCE_TIME time,
                                        bool discontinuity)
{
    // An unconnected output drops its data quietly, so a graph with only video or only audio still
    // plays.
    if (!IsConnected())
        return;
    bool first = true;
    while (size > 0) {
        IMediaSample* sample = nullptr;
        if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample)
            return;
        BYTE* buffer = nullptr;
        sample->GetPointer(&buffer);
        // With 65536-byte buffers, a payload of 70000 bytes leaves as samples of 65536 and 4464
        // bytes.
        const size_t n = std::min<size_t>(size, static_cast<size_t>(sample->GetSize()));
        std::memcpy(buffer, data, n);
        sample->SetActualDataLength(static_cast<long>(n));
        // The time belongs to the start of the payload, so only the first sample carries it and is
        // marked as a sync point. The stop is one unit later, just to make a valid interval.
        if (first && hasTime) {
            REFERENCE_TIME stop = time + 1;
            sample->SetTime(&time, &stop);
        } else {
            sample->SetTime(nullptr, nullptr);
        }
        sample->SetSyncPoint(first && hasTime ? TRUE : FALSE);
        // The pin's flag starts out true, so its first sample is marked even if the demultiplexer
        // reports no break; it is then used up.
        sample->SetDiscontinuity(first && (discontinuity || m_nextDiscontinuity) ? TRUE : FALSE);
        m_nextDiscontinuity = false;
        const HRESULT hr = Deliver(sample);
        sample->Release();
        // S_FALSE ends the payload too: downstream wants no more, and the rest is dropped.
        if (hr != S_OK)
            return;
        data += n;
        size -= n;
        first = false;
    }
}

// ---------------------------------------------------------------- filter

CUnknown* CMpeg2Splitter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    if (SimPlaybackShouldFail("splitter")) {
        *hr = E_FAIL;
        return nullptr;
    }
    auto* f = new (std::nothrow) CMpeg2Splitter(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CMpeg2Splitter::CMpeg2Splitter(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(L"Telvix Mpeg2 Splitter", outer, &m_lock, TVX_CLSID_TelvixMpeg2Splitter, hr)
{
    m_input.reset(new CSplitterInputPin(this, hr));
    m_video.reset(new CSplitterOutputPin(this, FilterLock(), hr, L"Video", true));
    m_audio.reset(new CSplitterOutputPin(this, FilterLock(), hr, L"Audio", false));
}

CMpeg2Splitter::~CMpeg2Splitter()
{
    // The streaming thread reads through m_reader, so it has to end before the reference is
    // released.
    StopStreaming();
    ClearReader();
}

STDMETHODIMP CMpeg2Splitter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CMpeg2Splitter::GetSetupData()
{
    return &g_Mpeg2SplitterSetup;
}

CBasePin* CMpeg2Splitter::GetPin(int n)
{
    switch (n) {
    case 0: return m_input.get();
    case 1: return m_video.get();
    case 2: return m_audio.get();
    default: return nullptr;
    }
}

HRESULT CMpeg2Splitter::SetReader(IAsyncReader* reader)
{
    LONGLONG total = 0, available = 0;
    // A failed Length is tolerated as long as it still reported some available bytes.
    if (reader->Length(&total, &available) != S_OK && available <= 0)
        return VFW_E_INVALID_FILE_FORMAT;
    const LONGLONG size = available > 0 ? available : total;
    const std::vector<uint8_t> head = ReadAt(reader, 0, static_cast<LONG>(std::min<LONGLONG>(size, kReadBlock)));
    int64_t first = 0, last = 0;
    // Like a real splitter, it refuses a file in which it finds nothing to
    // split.
    if (head.size() < 12 || !PackScr(head.data(), head.size(), &first) || !HasSplitStream(head))
        return VFW_E_INVALID_FILE_FORMAT;
    // For a file shorter than one block this is 0, and the tail is the whole file.
    const LONGLONG tailAt = std::max<LONGLONG>(0, size - kReadBlock);
    const std::vector<uint8_t> tail = ReadAt(reader, tailAt, static_cast<LONG>(size - tailAt));
    // Without a later clock in the tail, or with one that ran backwards, the duration becomes 0.
    // The file still plays, but only position 0 can be sought.
    if (!FindScr(tail, true, &last) || last < first)
        last = first;
    CAutoLock lock(&m_seekLock);
    ClearReader();
    m_reader = reader;
    m_reader->AddRef();
    m_fileSize = size;
    // Converts 90 kHz ticks to 100 ns units: 90000 ticks * 1000 / 9 = 10000000, one second.
    m_duration = (last - first) * 1000 / 9;
    m_start = 0;
    return S_OK;
}

void CMpeg2Splitter::ClearReader()
{
    if (m_reader)
        m_reader->Release();
    m_reader = nullptr;
}

STDMETHODIMP CMpeg2Splitter::Pause()
{
    CAutoLock lock(&m_lock);
    // Taken before the base call, which changes m_State. Pausing a running graph must not start a
    // second run.
    const bool starting = m_State == State_Stopped;
    const HRESULT hr = CBaseFilter::Pause();
    // The base Pause has activated the connected pins by now, so their allocators can supply the
    // buffers the thread asks for.
    if (SUCCEEDED(hr) && starting)
        StartStreaming();
    return hr;
}

STDMETHODIMP CMpeg2Splitter::Stop()
{
    // Has to precede the base Stop, because StopStreaming looks at m_State to tell whether the
    // filter was active.
    StopStreaming();
    CAutoLock lock(&m_lock);
    return CBaseFilter::Stop();
}

void CMpeg2Splitter::StartStreaming()
{
    if (m_reader)
        m_streaming.Start([this] { Stream(); });
}

void CMpeg2Splitter::StopStreaming()
{
    m_streaming.Stop({m_video.get(), m_audio.get()}, m_State != State_Stopped);
}

void CMpeg2Splitter::Stream()
{
    LONGLONG at = 0;
    {
        CAutoLock lock(&m_seekLock);
        // Maps time to bytes in proportion: 40 s into a 100 s file of 50000000 bytes starts at
        // byte 20000000. A zero duration would divide by zero, so it starts at byte 0.
        if (m_duration > 0 && m_start > 0)
            at = std::min(m_fileSize, static_cast<LONGLONG>(double(m_start) / double(m_duration) * double(m_fileSize)));
    }
    tvx::ps::PsDemux demux([&](const tvx::ps::PsData& d) {
        CSplitterOutputPin* pin = d.output == kVideoOutput ? m_video.get() : m_audio.get();
        pin->DeliverPayload(d.data, d.size, d.hasTime, d.time, d.discontinuity);
    });
    demux.Map({kVideoOutput, 0xE0, tvx::ps::PsContent::ElementaryStream});
    demux.Map({kAudioOutput, 0xC0, tvx::ps::PsContent::ElementaryStream});
    // After a seek the new segment tells downstream which position this run begins at; a run from
    // 0 sends none.
    if (m_start > 0) {
        m_video->DeliverNewSegment(m_start, m_duration, 1.0);
        m_audio->DeliverNewSegment(m_start, m_duration, 1.0);
    }
    while (!m_streaming.Stopping() && at < m_fileSize) {
        const LONG n = static_cast<LONG>(std::min<LONGLONG>(kReadBlock, m_fileSize - at));
        IAsyncReader* reader = m_reader;
        const std::vector<uint8_t> bytes = reader ? ReadAt(reader, at, n) : std::vector<uint8_t>();
        // A failed read ends the loop like the end of the file does, so the end of stream below
        // still goes out and downstream does not wait for more.
        if (bytes.empty())
            break;
        demux.Feed(bytes.data(), bytes.size());
        at += n;
    }
    // A run that was told to stop, for a seek or by Stop, must not announce the end of the stream.
    if (!m_streaming.Stopping()) {
        m_video->DeliverEndOfStream();
        m_audio->DeliverEndOfStream();
    }
}

// --------------------------------------------------------------- seeking

STDMETHODIMP CMpeg2Splitter::GetCapabilities(DWORD* caps)
{
    if (!caps)
        return E_POINTER;
    *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
            AM_SEEKING_CanGetDuration | AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos;
    return S_OK;
}
STDMETHODIMP CMpeg2Splitter::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    CAutoLock lock(&m_seekLock);
    *duration = m_duration;
    return S_OK;
}
STDMETHODIMP CMpeg2Splitter::GetCurrentPosition(LONGLONG* current)
{
    if (!current)
        return E_POINTER;
    // This is the point where the current or next run begins; it does not advance while samples
    // are delivered.
    CAutoLock lock(&m_seekLock);
    *current = m_start;
    return S_OK;
}
STDMETHODIMP CMpeg2Splitter::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD)
{
    const DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
    // Without positioning for the current position the call changes nothing and succeeds, even
    // with a null pointer. The stop arguments are not used at all.
    if (how == AM_SEEKING_NoPositioning)
        return S_OK;
    if (!current)
        return E_POINTER;
    LONGLONG target = how == AM_SEEKING_RelativePositioning ? m_start + *current : *current;
    {
        CAutoLock lock(&m_seekLock);
        // A target before the start is moved to 0, so going back 50 s from 30 s rewinds. One
        // beyond the duration is refused before anything is flushed, which leaves playback
        // undisturbed; the exact end is accepted.
        if (target < 0)
            target = 0;
        if (target > m_duration)
            return E_INVALIDARG;
    }
    const bool active = !IsStopped();
    if (active) {
        // Flushing begins first so that a delivery blocked downstream returns and the thread can
        // stop. It ends only after StopStreaming, so that no old sample follows the flush.
        m_video->DeliverBeginFlush();
        m_audio->DeliverBeginFlush();
        StopStreaming();
        m_video->DeliverEndFlush();
        m_audio->DeliverEndFlush();
    }
    {
        // Stored between the two runs, so the next Stream computes its byte position from the new
        // start. In a stopped filter the value waits for the next Pause.
        CAutoLock lock(&m_seekLock);
        m_start = target;
    }
    if (active)
        StartStreaming();
    return S_OK;
}
