/*
 * Splits the program stream it receives into a video and an audio output. Samples go from the
 * input pin's Receive to Process, which feeds m_demux; the demuxer's callback hands each payload
 * to one of the two output pins. Receive, EndOfStream and EndFlush share the receive lock, so the
 * demuxer is not reset in the middle of a sample, while BeginFlush stays outside it. Seeks travel
 * the other way, through CSeeking to the reader, under a lock of their own.
 */
#include "TimeShiftSplitter.h"

#include <new>

#include "Snapshot2Filter.h"

namespace {

const AMOVIESETUP_MEDIATYPE kInTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}};
const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_MEDIATYPE kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kInTypes},
    {const_cast<LPWSTR>(L"Video"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes},
    {const_cast<LPWSTR>(L"Audio"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudioTypes}};

constexpr int kVideoOutput = 0;
constexpr int kAudioOutput = 1;

} // namespace

const AMOVIESETUP_FILTER g_TimeShiftSplitterSetup = {&TVX_CLSID_TelvixTimeShiftSplitter, L"Telvix Mpeg2 Splitter",
                                                     MERIT_DO_NOT_USE, 3, kPins};

// Seeks pass upstream; the renderers each send the graph's seek, and the
// second of them must not flush what the first started.
class CTimeShiftSplitter::CSeeking : public CPosPassThru {
public:
    CSeeking(CTimeShiftSplitter* owner, HRESULT* hr, IPin* input)
        : CPosPassThru(L"time-shift splitter seeking", owner->GetOwner(), hr, input), m_owner(owner)
    {}
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override
    {
        const DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
        // Only absolute seeks can be compared with the last one; relative ones and calls without a
        // position go straight upstream.
        if (how == AM_SEEKING_AbsolutePositioning && current) {
            // Not the filter lock: the reader's thread may need it to finish
            // the delivery that the seek's flush ends.
            CAutoLock lock(&m_owner->m_seekLock);
            // If the video renderer seeks to 5000, that goes upstream and is remembered; the audio
            // renderer's 5000 then returns here without a second flush. The lock is held for the
            // whole upstream call, so the second renderer waits until the first seek is complete.
            if (*current == m_owner->m_lastSeek && !m_owner->m_resync)
                return S_OK;
            const HRESULT hr = CPosPassThru::SetPositions(current, currentFlags, stop, stopFlags);
            // A failed seek is not remembered, so the next renderer's request for the same
            // position is tried again.
            if (SUCCEEDED(hr)) {
                m_owner->m_lastSeek = *current;
                m_owner->m_resync = false;
            }
            return hr;
        }
        return CPosPassThru::SetPositions(current, currentFlags, stop, stopFlags);
    }

private:
    CTimeShiftSplitter* m_owner;
};

// ---------------------------------------------------------------- input

CTimeShiftSplitterInput::CTimeShiftSplitterInput(CTimeShiftSplitter* filter, HRESULT* hr)
    : CBaseInputPin(L"time-shift splitter input", filter, filter->FilterLock(), hr, L"Input"), m_splitter(filter)
{}

HRESULT CTimeShiftSplitterInput::CheckMediaType(const CMediaType* mt)
{
    return mt && IsEqualGUID(*mt->Type(), MEDIATYPE_Stream) &&
                   (IsEqualGUID(*mt->Subtype(), MEDIASUBTYPE_MPEG2_PROGRAM) || IsEqualGUID(*mt->Subtype(), GUID_NULL))
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CTimeShiftSplitterInput::Receive(IMediaSample* sample)
{
    CAutoLock lock(m_splitter->ReceiveLock());
    // The base class refuses samples while flushing or stopped. Its answer goes back to the reader
    // unchanged, which takes S_FALSE for a dropped sample and reads on.
    const HRESULT hr = CBaseInputPin::Receive(sample);
    return hr == S_OK ? m_splitter->Process(sample) : hr;
}

STDMETHODIMP CTimeShiftSplitterInput::EndOfStream()
{
    CAutoLock lock(m_splitter->ReceiveLock());
    // An end that arrives during a flush belongs to the data being thrown away, so it is not
    // passed on.
    if (IsFlushing())
        return S_FALSE;
    m_splitter->PassEndOfStream();
    return S_OK;
}

STDMETHODIMP CTimeShiftSplitterInput::BeginFlush()
{
    // Takes no receive lock: a Receive blocked in a paused renderer holds it, and only the flush
    // passed on below can free that call. The base call comes first, so that new samples are
    // already refused by then.
    CBaseInputPin::BeginFlush();
    m_splitter->PassBeginFlush();
    return S_OK;
}

STDMETHODIMP CTimeShiftSplitterInput::EndFlush()
{
    // Waits until a Receive that the flush has freed is out of the demuxer. The base call comes
    // last, so the input takes no samples before the demuxer and both outputs are ready again.
    CAutoLock lock(m_splitter->ReceiveLock());
    m_splitter->PassEndFlush();
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTimeShiftSplitterInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    m_splitter->PassNewSegment(start, stop, rate);
    return S_OK;
}

// ---------------------------------------------------------------- filter

CUnknown* CTimeShiftSplitter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    if (SimPlaybackShouldFail("ringsplitter")) {
        *hr = E_FAIL;
        return nullptr;
    }
    auto* f = new (std::nothrow) CTimeShiftSplitter(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CTimeShiftSplitter::CTimeShiftSplitter(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(L"Telvix Mpeg2 Splitter", outer, &m_lock, TVX_CLSID_TelvixTimeShiftSplitter, hr),
      m_demux([this](const tvx::ps::PsData& d) {
          // The pins are looked up at each call, because they are created only in the
          // constructor's body, after the demuxer has been given this callback.
          CSplitterOutputPin* pin = d.output == kVideoOutput ? m_video.get() : m_audio.get();
          pin->DeliverPayload(d.data, d.size, d.hasTime, d.time, d.discontinuity);
      })
{
    m_input.reset(new CTimeShiftSplitterInput(this, hr));
    m_video.reset(new CSplitterOutputPin(this, FilterLock(), hr, L"Video", true));
    m_audio.reset(new CSplitterOutputPin(this, FilterLock(), hr, L"Audio", false));
    m_seeking.reset(new CSeeking(this, hr, m_input.get()));
    // The output numbers given here come back in d.output, by which the callback above picks the
    // pin. Any number but kVideoOutput goes to audio, so a further mapping needs a change there
    // too.
    m_demux.Map({kVideoOutput, 0xE0, tvx::ps::PsContent::ElementaryStream});
    m_demux.Map({kAudioOutput, 0xC0, tvx::ps::PsContent::ElementaryStream});
}

CTimeShiftSplitter::~CTimeShiftSplitter() = default;

STDMETHODIMP CTimeShiftSplitter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, TVX_IID_ITvixSplitterControl))
        return GetInterface(static_cast<ITvixSplitterControl*>(this), ppv);
    // Both seeking interfaces come from CSeeking, so a seek made through this filter passes its
    // check for repeats.
    if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition))
        return m_seeking->NonDelegatingQueryInterface(riid, ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CTimeShiftSplitter::GetSetupData()
{
    return &g_TimeShiftSplitterSetup;
}

CBasePin* CTimeShiftSplitter::GetPin(int n)
{
    switch (n) {
    case 0: return m_input.get();
    case 1: return m_video.get();
    case 2: return m_audio.get();
    default: return nullptr;
    }
}

STDMETHODIMP CTimeShiftSplitter::SetTimeShift(int on)
{
    m_timeShift = on != 0;
    return S_OK;
}

STDMETHODIMP CTimeShiftSplitter::GetTimeShift(int* on)
{
    if (!on)
        return E_POINTER;
    *on = m_timeShift ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CTimeShiftSplitter::GetDeliveredBytes(LONGLONG* bytes)
{
    // Counts the bytes fed to the demuxer, stream headers included, not the payload sent out by
    // the pins.
    if (!bytes)
        return E_POINTER;
    *bytes = m_bytes;
    return S_OK;
}

STDMETHODIMP CTimeShiftSplitter::Resync()
{
    CAutoLock lock(&m_seekLock);
    // Lets the next absolute seek through even to the position last sought; once one succeeds,
    // CSeeking clears the flag and repeats are held back again.
    m_resync = true;
    return S_OK;
}

HRESULT CTimeShiftSplitter::Process(IMediaSample* sample)
{
    BYTE* p = nullptr;
    if (FAILED(sample->GetPointer(&p)) || !p)
        return E_POINTER;
    const long n = sample->GetActualDataLength();
    // An empty or impossible length is skipped with S_OK, so that one odd sample does not end the
    // reader's loop.
    if (n <= 0 || n > sample->GetSize())
        return S_OK;
    if (sample->IsDiscontinuity() == S_OK) {
        // The reader jumped (a seek): the payload that follows is new.
        m_demux.Reset();
        m_video->MarkDiscontinuity();
        m_audio->MarkDiscontinuity();
    }
    // Comes after the reset above, or the rest of a packet cut off by the jump would be joined to
    // bytes from the new position.
    m_demux.Feed(p, size_t(n));
    m_bytes += n;
    return S_OK;
}

void CTimeShiftSplitter::PassEndOfStream()
{
    m_video->DeliverEndOfStream();
    m_audio->DeliverEndOfStream();
}

void CTimeShiftSplitter::PassBeginFlush()
{
    m_video->DeliverBeginFlush();
    m_audio->DeliverBeginFlush();
}

void CTimeShiftSplitter::PassEndFlush()
{
    // Reset and marks come before the outputs leave the flush, so that the first payload after it
    // starts from a clean parser and carries the discontinuity.
    m_demux.Reset();
    m_video->MarkDiscontinuity();
    m_audio->MarkDiscontinuity();
    m_video->DeliverEndFlush();
    m_audio->DeliverEndFlush();
}

void CTimeShiftSplitter::PassNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    m_video->DeliverNewSegment(start, stop, rate);
    m_audio->DeliverNewSegment(start, stop, rate);
}
