/*
 * Feeds samples from a video and an audio input through one program-stream writer and passes the
 * resulting packs to the derived filter. Receive leads to Multiplex, or for raw sound by way of
 * EncodePcm to MultiplexUnits, and from there to OnPacks. The writer, the stream numbers, the end
 * flag and the buffer m_out are shared by both inputs and guarded by m_muxLock. StartProgram must
 * run before the first sample, since it declares the streams that samples are written to.
 */
#include "MuxFilterBase.h"

#include <algorithm>
#include <new>

namespace {
const GUID* const kVideoSubtypes[] = {&TVX_MEDIASUBTYPE_MPEG2_VIDEO, &TVX_MEDIASUBTYPE_MPEG1Payload,
                                      &TVX_MEDIASUBTYPE_MPEG1Packet};
const GUID* const kAudioSubtypes[] = {&TVX_MEDIASUBTYPE_MPEG2_AUDIO, &TVX_MEDIASUBTYPE_MPEG1Payload,
                                      &TVX_MEDIASUBTYPE_MPEG1AudioPayload, &TVX_MEDIASUBTYPE_MPEG1Packet};

// 100 ns to 90 kHz, rounding toward minus infinity.
int64_t To90k(REFERENCE_TIME t)
{
    int64_t v = t * 9;
    // Division truncates toward zero, so negatives are rounded by hand: t = -1 gives v = -9 and
    // -((9 + 999) / 1000) = -1, while t = 10,000,000 (one second) gives 90,000.
    return v >= 0 ? v / 1000 : -((-v + 999) / 1000);
}
} // namespace

CMuxInputPin::CMuxInputPin(CMuxFilterBase* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name,
                           tvx::ps::EsKind kind)
    : CBaseInputPin(L"Mux input", filter, lock, hr, name), m_pMux(filter), m_kind(kind)
{}

HRESULT CMuxInputPin::CheckMediaType(const CMediaType* mt)
{
    if (!mt)
        return E_POINTER;
    const bool video = m_kind == tvx::ps::EsKind::Video;
    if (!IsEqualGUID(*mt->Type(), video ? MEDIATYPE_Video : MEDIATYPE_Audio))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (video) {
        for (const GUID* g : kVideoSubtypes)
            if (IsEqualGUID(*mt->Subtype(), *g))
                return S_OK;
    } else {
        for (const GUID* g : kAudioSubtypes)
            if (IsEqualGUID(*mt->Subtype(), *g))
                return S_OK;
        if (m_pMux->TakesPcm(*mt))
            return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMuxInputPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    const bool video = m_kind == tvx::ps::EsKind::Video;
    mt->SetType(video ? &MEDIATYPE_Video : &MEDIATYPE_Audio);
    mt->SetSubtype(video ? &TVX_MEDIASUBTYPE_MPEG2_VIDEO : &TVX_MEDIASUBTYPE_MPEG2_AUDIO);
    return S_OK;
}

HRESULT CMuxInputPin::Active()
{
    // An input that ended in the last run must count as live again, or InputEnded could close the
    // new program too early.
    m_ended = false;
    return CBaseInputPin::Active();
}

STDMETHODIMP CMuxInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_pMux->Multiplex(this, sample);
}

STDMETHODIMP CMuxInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    return m_pMux->InputEnded(this);
}

STDMETHODIMP CMuxInputPin::BeginFlush()
{
    HRESULT hr = CBaseInputPin::BeginFlush();
    // Runs without m_muxLock: a streaming thread may hold that lock while it waits in a downstream
    // delivery, which this flush has to release.
    m_pMux->OnBeginFlush();
    return hr;
}

STDMETHODIMP CMuxInputPin::EndFlush()
{
    m_ended = false;
    // The writer is reset while the pin still refuses samples; the base call comes last because it
    // lets them in again.
    m_pMux->Flushed();
    return CBaseInputPin::EndFlush();
}

CMuxFilterBase::CMuxFilterBase(const wchar_t* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr)
    : CBaseFilter(name, outer, &m_filterLock, clsid, hr)
{
    m_pVideo = new (std::nothrow) CMuxInputPin(this, &m_filterLock, hr, L"Input Video", tvx::ps::EsKind::Video);
    m_pAudio = new (std::nothrow) CMuxInputPin(this, &m_filterLock, hr, L"Input Audio", tvx::ps::EsKind::Audio);
    if ((!m_pVideo || !m_pAudio) && hr)
        *hr = E_OUTOFMEMORY;
}

CMuxFilterBase::~CMuxFilterBase()
{
    delete m_pVideo;
    delete m_pAudio;
}

CBasePin* CMuxFilterBase::GetPin(int n)
{
    if (n == 0)
        return m_pVideo;
    if (n == 1)
        return m_pAudio;
    return ExtraPin(n - 2);
}

tvx::ps::PsWriterStats CMuxFilterBase::Stats()
{
    CAutoLock lock(&m_muxLock);
    return m_writer.Stats();
}

void CMuxFilterBase::StartProgram()
{
    CAutoLock lock(&m_muxLock);
    m_writer = tvx::ps::ProgramStreamWriter();
    // An unconnected input keeps -1, so the system header lists just the streams that can arrive.
    m_videoStream = m_pVideo && m_pVideo->IsConnected() ? m_writer.AddStream(tvx::ps::EsKind::Video) : -1;
    m_audioStream = m_pAudio && m_pAudio->IsConnected() ? m_writer.AddStream(tvx::ps::EsKind::Audio) : -1;
    m_programEnded = false;
}

HRESULT CMuxFilterBase::Multiplex(CMuxInputPin* pin, IMediaSample* sample)
{
    // Raw sound is encoded before the mux lock is taken, so encoding does not hold up the video
    // input.
    if (pin == m_pAudio && IsEqualGUID(*pin->CurrentMediaType().Subtype(), MEDIASUBTYPE_PCM)) {
        std::vector<AudioUnit> units;
        HRESULT hr = EncodePcm(sample, units);
        if (FAILED(hr))
            return hr;
        return MultiplexUnits(units);
    }
    BYTE* data = nullptr;
    const long size = sample->GetActualDataLength();
    // An unusable or empty sample is skipped with S_OK so that the upstream filter keeps sending.
    if (FAILED(sample->GetPointer(&data)) || !data || size <= 0 || size > sample->GetSize())
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    CAutoLock lock(&m_muxLock);
    if (m_programEnded)
        return S_OK;
    const int stream = pin == m_pVideo ? m_videoStream : m_audioStream;
    // A 600 KB sample goes out as slices of 256, 256 and 88 KB; clearing timed after the first
    // keeps its PTS off the later bytes.
    for (size_t at = 0; at < size_t(size); at += kSlice) {
        const size_t n = std::min(kSlice, size_t(size) - at);
        m_out.clear();
        m_writer.Write(stream, data + at, n, timed, To90k(start), m_out);
        if (!m_out.empty()) {
            HRESULT hr = OnPacks(m_out.data(), m_out.size(), timed, start);
            if (hr != S_OK)
                return hr;
        }
        timed = false;
    }
    return S_OK;
}

HRESULT CMuxFilterBase::MultiplexUnits(const std::vector<AudioUnit>& units)
{
    CAutoLock lock(&m_muxLock);
    for (const AudioUnit& u : units) {
        if (m_programEnded)
            return S_OK;
        m_out.clear();
        m_writer.Write(m_audioStream, u.data.data(), u.data.size(), true, To90k(u.start), m_out);
        if (!m_out.empty()) {
            HRESULT hr = OnPacks(m_out.data(), m_out.size(), true, u.start);
            if (hr != S_OK)
                return hr;
        }
    }
    return S_OK;
}

HRESULT CMuxFilterBase::InputEnded(CMuxInputPin* pin)
{
    // The encoder is drained before the input is marked ended; afterwards m_programEnded could be
    // set and the last units would be dropped.
    if (pin == m_pAudio && IsEqualGUID(*pin->CurrentMediaType().Subtype(), MEDIASUBTYPE_PCM)) {
        std::vector<AudioUnit> units;
        FlushPcm(units);
        MultiplexUnits(units);
    }
    CAutoLock lock(&m_muxLock);
    pin->m_ended = true;
    // Unconnected inputs don't count: with video alone connected, its end closes the program at
    // once.
    for (CMuxInputPin* p : {m_pVideo, m_pAudio})
        if (p->IsConnected() && !p->Ended())
            return S_OK;
    // Checked and set under the lock, so a repeated end of stream does not write a second end
    // code.
    if (m_programEnded)
        return S_OK;
    m_programEnded = true;
    m_out.clear();
    m_writer.End(m_out);
    return OnProgramEnd(m_out.data(), m_out.size());
}

void CMuxFilterBase::Flushed()
{
    {
        CAutoLock lock(&m_muxLock);
        m_writer.Reset();
        m_programEnded = false;
    }
    // Called with m_muxLock released, because a derived filter may call downstream from here.
    OnEndFlush();
}
