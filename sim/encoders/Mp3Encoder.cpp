/*
 * Encodes PCM sound to MP3 in a DirectShow filter whose output format is picked from a fixed table
 * through IAMStreamConfig. The index m_format ties it together: SetFormat changes it while
 * stopped, the output pin offers and accepts only that entry, and Pause opens the encoder with it.
 * Samples go from the input pin's Receive through Encode to Deliver, and the encoder converts
 * their rate and channels to the chosen ones. The filter lock covers state and format changes, the
 * stream lock the encoder and the discontinuity flag; Pause takes them in that order.
 */
#include "Mp3Encoder.h"

#include <mmreg.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// {00000055-0000-0010-8000-00AA00389B71}: the wave tag as a subtype.
const GUID kMp3Subtype = {0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const AMOVIESETUP_MEDIATYPE kInTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const AMOVIESETUP_MEDIATYPE kOutTypes[] = {{&MEDIATYPE_Audio, &kMp3Subtype}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kInTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutTypes}};

// Reads rate and channel count from a 16-bit PCM type, and leaves both alone when it answers
// false. Serves the connection check as well as each sample in Encode.
bool PcmOf(const CMediaType& mt, int& rate, int& channels)
{
    // A 16-byte PCM header without cbSize is long enough, hence the two bytes taken off.
    if (!IsEqualGUID(*mt.Type(), MEDIATYPE_Audio) || !IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_PCM) ||
        !IsEqualGUID(*mt.FormatType(), FORMAT_WaveFormatEx) || mt.FormatLength() < sizeof(WAVEFORMATEX) - 2)
        return false;
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
    if (wf->wFormatTag != WAVE_FORMAT_PCM || wf->wBitsPerSample != 16 || wf->nChannels < 1 || wf->nChannels > 8 ||
        wf->nSamplesPerSec < 8000 || wf->nSamplesPerSec > 192000 || wf->nBlockAlign != wf->nChannels * 2)
        return false;
    rate = int(wf->nSamplesPerSec);
    channels = wf->nChannels;
    return true;
}
} // namespace

const AMOVIESETUP_FILTER g_ZorirMp3EncoderSetup = {&CLSID_ZorirMp3Encoder, TVX_ZORIR_MP3_ENCODER_NAME, MERIT_DO_NOT_USE,
                                                   2, kPins};

// The position in this table is the index callers use in GetStreamCaps and the value kept in
// m_format. Rate, channels and bit rate together must be unique, since IndexOf returns the first
// match.
const CZorirMp3Encoder::Format CZorirMp3Encoder::kFormats[] = {
    {44100, 2, 128}, {44100, 2, 96},  {44100, 2, 160}, {44100, 2, 192}, {44100, 2, 256},
    {44100, 2, 320}, {48000, 2, 128}, {48000, 2, 192}, {48000, 2, 256}, {32000, 2, 128},
    {44100, 1, 64},  {44100, 1, 96},  {48000, 1, 64},  {48000, 1, 96},
};
const int CZorirMp3Encoder::kFormatCount = int(sizeof(kFormats) / sizeof(kFormats[0]));

// Builds the full media type of one table entry. An index out of range leaves mt untouched.
bool CZorirMp3Encoder::TypeOf(int index, CMediaType& mt)
{
    if (index < 0 || index >= kFormatCount)
        return false;
    const Format& f = kFormats[index];
    mt.InitMediaType();
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&kMp3Subtype);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetSampleSize(1);
    auto* w = reinterpret_cast<MPEGLAYER3WAVEFORMAT*>(mt.AllocFormatBuffer(sizeof(MPEGLAYER3WAVEFORMAT)));
    w->wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    w->wfx.nChannels = WORD(f.channels);
    w->wfx.nSamplesPerSec = DWORD(f.rate);
    // 1000 bits over 8 gives the factor 125: 128 kbit/s are 16000 bytes per second. IndexOf
    // compares with the same product, so the two must change together.
    w->wfx.nAvgBytesPerSec = DWORD(f.kbps * 125);
    w->wfx.nBlockAlign = 1;
    w->wfx.wBitsPerSample = 0;
    w->wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    w->wID = MPEGLAYER3_ID_MPEG;
    w->fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
    // An MPEG-1 Layer III frame has 1152 samples, and 1152 / 8 = 144. At 128 kbit/s and 44100 Hz
    // that makes 417 bytes, rounded down; a padded frame has one more.
    w->nBlockSize = WORD(144 * f.kbps * 1000 / f.rate);
    w->nFramesPerBlock = 1;
    w->nCodecDelay = 1393;
    return true;
}

// Finds the table entry by rate, channels and bytes per second, or gives -1. Subtype and the MP3
// fields after WAVEFORMATEX are not compared, so a caller may pass the short structure.
int CZorirMp3Encoder::IndexOf(const AM_MEDIA_TYPE& mt)
{
    if (!IsEqualGUID(mt.majortype, MEDIATYPE_Audio) || !IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) ||
        !mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMATEX))
        return -1;
    const auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    if (w->wFormatTag != WAVE_FORMAT_MPEGLAYER3)
        return -1;
    for (int i = 0; i < kFormatCount; ++i)
        if (int(w->nSamplesPerSec) == kFormats[i].rate && int(w->nChannels) == kFormats[i].channels &&
            int(w->nAvgBytesPerSec) == kFormats[i].kbps * 125)
            return i;
    return -1;
}

// ---------------------------------------------------------------- pins

CMp3InputPin::CMp3InputPin(CZorirMp3Encoder* filter, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin(L"MP3 input", filter, lock, hr, L"Input"), m_pEnc(filter)
{}

// Any rate and channel count that PcmOf can read will do; they need not match the chosen output
// format.
HRESULT CMp3InputPin::CheckMediaType(const CMediaType* mt)
{
    int rate = 0, channels = 0;
    return mt && PcmOf(*mt, rate, channels) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Proposes a partial type with no wave format, as a hint to the upstream filter. CheckMediaType
// still asks for a complete one.
HRESULT CMp3InputPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    return S_OK;
}

STDMETHODIMP CMp3InputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    // During a flush the base class answers S_FALSE, which is returned without encoding the
    // sample.
    if (hr != S_OK)
        return hr;
    return m_pEnc->Encode(sample);
}

STDMETHODIMP CMp3InputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    // An end of stream during a flush is dropped and answered with S_OK; other failures are
    // returned.
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    return m_pEnc->Ended();
}

// Works without the stream lock, because an Encode blocked in delivery may be holding it until the
// flush reaches the downstream filter.
STDMETHODIMP CMp3InputPin::BeginFlush()
{
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (m_pEnc->m_pOutput->IsConnected())
        m_pEnc->m_pOutput->DeliverBeginFlush();
    return hr;
}

STDMETHODIMP CMp3InputPin::EndFlush()
{
    {
        // Waits here for an Encode still running, so nothing old is delivered once downstream has
        // ended its flush. The input itself reopens last.
        CAutoLock lock(&m_pEnc->m_streamLock);
        m_pEnc->m_discontinuity = true;
        std::vector<tvx::enc::Packet> dropped;
        m_pEnc->m_encoder.Flush(dropped); // a flush drops what was held
    }
    if (m_pEnc->m_pOutput->IsConnected())
        m_pEnc->m_pOutput->DeliverEndFlush();
    return CBaseInputPin::EndFlush();
}

CMp3OutputPin::CMp3OutputPin(CZorirMp3Encoder* filter, CCritSec* lock, HRESULT* hr)
    : CBaseOutputPin(L"MP3 output", filter, lock, hr, L"Output"), m_pEnc(filter)
{}

STDMETHODIMP CMp3OutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // Applications look for the format interface on the output pin, not on the filter.
    if (IsEqualIID(riid, IID_IAMStreamConfig))
        return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMp3OutputPin::CheckMediaType(const CMediaType* mt)
{
    if (!mt)
        return E_POINTER;
    // Only the format set (the first by default).
    return CZorirMp3Encoder::IndexOf(*mt) == m_pEnc->m_format ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMp3OutputPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    // One type is offered, the chosen one; the other table entries are reached through
    // GetStreamCaps and SetFormat.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return CZorirMp3Encoder::TypeOf(m_pEnc->m_format, *mt) ? S_OK : E_UNEXPECTED;
}

HRESULT CMp3OutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = std::max<long>(request->cBuffers, 8);
    request->cbBuffer = std::max<long>(request->cbBuffer, 4096); // a frame is at most 1,441 bytes
    request->cbAlign = std::max<long>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties can succeed with smaller buffers than requested; those are refused here and
    // not later in Deliver.
    return actual.cbBuffer < 4096 ? E_FAIL : S_OK;
}

// Chooses the table entry that matches mt; works before or after the output is connected, but only
// while the filter is stopped. The encoder picks the choice up at the next Pause.
STDMETHODIMP CMp3OutputPin::SetFormat(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    const int index = CZorirMp3Encoder::IndexOf(*mt);
    if (index < 0)
        return VFW_E_INVALIDMEDIATYPE;
    CAutoLock lock(m_pEnc->FilterLock());
    if (!m_pEnc->IsStopped())
        return VFW_E_NOT_STOPPED;
    if (IsConnected() && index != m_pEnc->m_format) {
        const int old = m_pEnc->m_format;
        // The new index must be in place before the reconnection, because CheckMediaType and
        // GetMediaType answer from m_format.
        m_pEnc->m_format = index;
        CMediaType t;
        CZorirMp3Encoder::TypeOf(index, t);
        // If the connected pin refuses the new type, the old index is put back and the connection
        // stays as it was.
        if (GetConnected()->QueryAccept(&t) != S_OK) {
            m_pEnc->m_format = old;
            return VFW_E_INVALIDMEDIATYPE;
        }
        IFilterGraph* graph = m_pEnc->GetFilterGraph();
        if (graph)
            graph->Reconnect(this);
        return S_OK;
    }
    m_pEnc->m_format = index;
    return S_OK;
}

// The caller receives a newly allocated type and has to free it with DeleteMediaType.
STDMETHODIMP CMp3OutputPin::GetFormat(AM_MEDIA_TYPE** mt)
{
    if (!mt)
        return E_POINTER;
    CMediaType t;
    CZorirMp3Encoder::TypeOf(m_pEnc->m_format, t);
    *mt = CreateMediaType(&t);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

// Size is the number of bytes the caller must provide for caps in GetStreamCaps.
STDMETHODIMP CMp3OutputPin::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    *count = CZorirMp3Encoder::kFormatCount;
    *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
}

STDMETHODIMP CMp3OutputPin::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps)
{
    if (!mt || !caps)
        return E_POINTER;
    if (index < 0)
        return E_INVALIDARG;
    // S_FALSE past the last entry lets a caller enumerate until it stops seeing S_OK; a negative
    // index is an error instead.
    if (index >= CZorirMp3Encoder::kFormatCount)
        return S_FALSE;
    CMediaType t;
    CZorirMp3Encoder::TypeOf(index, t);
    *mt = CreateMediaType(&t);
    if (!*mt)
        return E_OUTOFMEMORY;
    const CZorirMp3Encoder::Format& f = CZorirMp3Encoder::kFormats[index];
    auto* c = reinterpret_cast<AUDIO_STREAM_CONFIG_CAPS*>(caps);
    memset(c, 0, sizeof *c);
    c->guid = MEDIATYPE_Audio;
    // Minimum and maximum are equal, here and for the sample rate below, because each entry
    // describes one fixed format and not a range.
    c->MinimumChannels = c->MaximumChannels = ULONG(f.channels);
    c->ChannelsGranularity = 1;
    c->MinimumBitsPerSample = c->MaximumBitsPerSample = 16;
    c->BitsPerSampleGranularity = 1;
    c->MinimumSampleFrequency = c->MaximumSampleFrequency = ULONG(f.rate);
    c->SampleFrequencyGranularity = 1;
    return S_OK;
}
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == 52, "the recorders read 52-byte capabilities");

// ---------------------------------------------------------------- filter

CUnknown* CZorirMp3Encoder::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CZorirMp3Encoder(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CZorirMp3Encoder::CZorirMp3Encoder(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(TVX_ZORIR_MP3_ENCODER_NAME, outer, &m_filterLock, CLSID_ZorirMp3Encoder, hr)
{
    // The filter owns both pins and deletes them in its destructor, including when only one could
    // be allocated.
    m_pInput = new (std::nothrow) CMp3InputPin(this, &m_filterLock, hr);
    m_pOutput = new (std::nothrow) CMp3OutputPin(this, &m_filterLock, hr);
    if ((!m_pInput || !m_pOutput) && hr)
        *hr = E_OUTOFMEMORY;
}

CZorirMp3Encoder::~CZorirMp3Encoder()
{
    delete m_pInput;
    delete m_pOutput;
}

const AMOVIESETUP_FILTER* CZorirMp3Encoder::GetSetupData()
{
    return &g_ZorirMp3EncoderSetup;
}

CBasePin* CZorirMp3Encoder::GetPin(int n)
{
    return n == 0 ? static_cast<CBasePin*>(m_pInput) : n == 1 ? static_cast<CBasePin*>(m_pOutput) : nullptr;
}

// Opens a fresh encoder for the chosen format when leaving Stopped; going from running to paused
// keeps the current one. The base class runs last, so samples are refused until the encoder is
// ready.
STDMETHODIMP CZorirMp3Encoder::Pause()
{
    CAutoLock lock(&m_filterLock);
    if (m_State == State_Stopped) {
        CAutoLock s(&m_streamLock);
        tvx::enc::AudioParams p;
        p.codec = tvx::enc::AudioCodec::Mp3;
        p.sampleRate = kFormats[m_format].rate;
        p.channels = kFormats[m_format].channels;
        // The table holds kbit/s and the encoder wants bit/s: 128 becomes 128000.
        p.bitRate = kFormats[m_format].kbps * 1000;
        if (!m_encoder.Open(p))
            return E_FAIL;
        m_discontinuity = true;
    }
    return CBaseFilter::Pause();
}

// Places one PCM sample on the encoder's clock and delivers the frames it completes. Dropped
// samples answer S_OK, so the source keeps sending. The stream lock is held until delivery is
// over.
HRESULT CZorirMp3Encoder::Encode(IMediaSample* sample)
{
    CAutoLock lock(&m_streamLock);
    int rate = 0, channels = 0;
    AM_MEDIA_TYPE* changed = nullptr;
    CMediaType current = m_pInput->CurrentMediaType();
    // A type attached to the sample takes precedence over the connection's. GetMediaType allocates
    // it, so it is freed once copied.
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        current = *changed;
        DeleteMediaType(changed);
    }
    if (!PcmOf(current, rate, channels))
        return S_OK; // a type we cannot read: dropped
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop)))
        return S_OK; // no clock to place it on
    BYTE* data = nullptr;
    const long size = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || !data || size <= 0 || size > sample->GetSize())
        return S_OK;
    std::vector<tvx::enc::Packet> packets;
    // The frame count is bytes over two bytes per channel: 4608 bytes of stereo are 1152 frames.
    // Rate and channels are the source's, from which the encoder converts.
    m_encoder.Encode(reinterpret_cast<const int16_t*>(data), size_t(size) / (2 * size_t(channels)), rate, channels,
                     start, packets);
    return Deliver(packets);
}

// Needs the stream lock held by the caller, for m_discontinuity. It stops at the first result
// other than S_OK and gives up the remaining packets.
HRESULT CZorirMp3Encoder::Deliver(const std::vector<tvx::enc::Packet>& packets)
{
    if (!m_pOutput->IsConnected())
        return S_OK;
    for (const tvx::enc::Packet& p : packets) {
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* dst = nullptr;
        out->GetPointer(&dst);
        // A packet larger than the buffer ends delivery with an error; the buffer goes back to the
        // allocator first.
        if (!dst || long(p.data.size()) > out->GetSize()) {
            out->Release();
            return E_FAIL;
        }
        memcpy(dst, p.data.data(), p.data.size());
        out->SetActualDataLength(long(p.data.size()));
        REFERENCE_TIME start = p.start, stop = p.stop;
        out->SetTime(&start, &stop);
        // Each packet is marked as a point where decoding may start, whatever its key flag says.
        out->SetSyncPoint(TRUE);
        out->SetDiscontinuity(m_discontinuity ? TRUE : FALSE);
        m_discontinuity = false;
        hr = m_pOutput->Deliver(out);
        out->Release();
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

// Sends the sound still held in the encoder, then the end of stream, which goes out even when the
// last packets were refused.
HRESULT CZorirMp3Encoder::Ended()
{
    CAutoLock lock(&m_streamLock);
    std::vector<tvx::enc::Packet> tail;
    m_encoder.Flush(tail);
    Deliver(tail);
    return m_pOutput->IsConnected() ? m_pOutput->DeliverEndOfStream() : S_OK;
}
