/*
 * Turns MPEG audio samples into PCM silence on top of the DirectShow transform filter base class.
 * Receive passes the bytes to m_framer, whose callback adds up the samples of the whole frames
 * found, and DeliverSilence then sends that many in as many output buffers as it takes. The frame
 * headers decide how much is sent; channels and rate come from the input pin's media type through
 * InputFormat, which the offered type, its check, the buffer size and the time stamps share.
 */
#include "TvixAudioDecoder.h"

#include <mmreg.h>
#include <algorithm>
#include <cstring>

namespace {
const GUID* const kInputSubtypes[] = {&MEDIASUBTYPE_MPEG2_AUDIO, &MEDIASUBTYPE_MPEG1Payload,
                                      &MEDIASUBTYPE_MPEG1AudioPayload, &MEDIASUBTYPE_MPEG1Packet};
const AMOVIESETUP_MEDIATYPE kInTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO},
                                          {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Payload},
                                          {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload}};
const AMOVIESETUP_MEDIATYPE kOutTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
// The 3 and the 1 are the lengths of kInTypes and kOutTypes and must change with them.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kInTypes},
    {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutTypes}};
// Room for 8 frames of 1152 samples; in stereo that is 9216 * 4 = 36864 bytes.
constexpr long kMaxSamplesPerBuffer = 1152 * 8;
} // namespace

// MERIT_DO_NOT_USE keeps the filter graph from picking this filter on its own; a graph has to add
// it explicitly.
const AMOVIESETUP_FILTER g_TvixAudioDecoderSetup = {&CLSID_TvixAudioDecoder, L"Telvix Audio Decoder", MERIT_DO_NOT_USE,
                                                    2, kPins};

CUnknown* CTvixAudioDecoder::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CTvixAudioDecoder(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CTvixAudioDecoder::CTvixAudioDecoder(IUnknown* outer, HRESULT*)
    : CTransformFilter(L"Telvix Audio Decoder", outer, CLSID_TvixAudioDecoder),
      m_framer([this](const tvx::audio::MpegAudioHeader& h, const uint8_t*) {
          m_frameSamples += h.samples;
          ++m_frames;
      })
{}

STDMETHODIMP CTvixAudioDecoder::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_ITvixAudioDecoderSettings))
        return GetInterface(static_cast<ITvixAudioDecoderSettings*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CTvixAudioDecoder::GetSetupData()
{
    return &g_TvixAudioDecoderSetup;
}

STDMETHODIMP CTvixAudioDecoder::SetChannelMode(int mode)
{
    if (mode < 0 || mode > 3)
        return E_INVALIDARG;
    m_channelMode = mode;
    return S_OK;
}

STDMETHODIMP CTvixAudioDecoder::GetChannelMode(int* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = m_channelMode;
    return S_OK;
}

HRESULT CTvixAudioDecoder::CheckInputType(const CMediaType* mt)
{
    if (!IsEqualGUID(*mt->Type(), MEDIATYPE_Audio))
        return VFW_E_TYPE_NOT_ACCEPTED;
    for (const GUID* g : kInputSubtypes)
        if (IsEqualGUID(*mt->Subtype(), *g))
            return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

void CTvixAudioDecoder::InputFormat(int& channels, int& rate) const
{
    channels = 2;
    rate = 48000;
    const CMediaType& in = m_pInput->CurrentMediaType();
    // WAVEFORMAT is the common start of the longer wave formats, so its length is enough for these
    // two fields. Each is checked on its own: 6 channels at 44100 Hz give 2 channels at 44100 Hz.
    if (IsEqualGUID(*in.FormatType(), FORMAT_WaveFormatEx) && in.FormatLength() >= sizeof(WAVEFORMAT)) {
        const auto* wf = reinterpret_cast<const WAVEFORMAT*>(in.Format());
        if (wf->nChannels >= 1 && wf->nChannels <= 2)
            channels = wf->nChannels;
        if (wf->nSamplesPerSec >= 8000 && wf->nSamplesPerSec <= 48000)
            rate = static_cast<int>(wf->nSamplesPerSec);
    }
}

HRESULT CTvixAudioDecoder::GetMediaType(int position, CMediaType* mt)
{
    // The one type offered is built from the input's format, so the input has to be connected
    // first.
    if (!m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    int channels, rate;
    InputFormat(channels, rate);
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!wf)
        return E_OUTOFMEMORY;
    wf->wFormatTag = WAVE_FORMAT_PCM;
    wf->nChannels = static_cast<WORD>(channels);
    wf->nSamplesPerSec = static_cast<DWORD>(rate);
    wf->wBitsPerSample = 16;
    wf->nBlockAlign = static_cast<WORD>(channels * 2);
    wf->nAvgBytesPerSec = wf->nSamplesPerSec * wf->nBlockAlign;
    mt->SetSampleSize(wf->nBlockAlign);
    return S_OK;
}

HRESULT CTvixAudioDecoder::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    if (CheckInputType(in) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!IsEqualGUID(*out->Type(), MEDIATYPE_Audio) || !IsEqualGUID(*out->Subtype(), MEDIASUBTYPE_PCM) ||
        !IsEqualGUID(*out->FormatType(), FORMAT_WaveFormatEx) || out->FormatLength() < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Channels and rate are compared with the input pin's current type, not with in. They must
    // match exactly, since DeliverSilence sizes its blocks by InputFormat too.
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(out->Format());
    int channels, rate;
    InputFormat(channels, rate);
    return wf->wBitsPerSample == 16 && wf->nChannels == channels && static_cast<int>(wf->nSamplesPerSec) == rate
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTvixAudioDecoder::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    int channels, rate;
    InputFormat(channels, rate);
    request->cBuffers = std::max(request->cBuffers, 8L);
    request->cbBuffer = std::max(request->cbBuffer, kMaxSamplesPerBuffer * channels * 2);
    request->cbAlign = std::max(request->cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // A buffer smaller than requested still works, because DeliverSilence splits its output, but
    // it must hold one block.
    return actual.cbBuffer >= channels * 2 ? S_OK : E_FAIL;
}

HRESULT CTvixAudioDecoder::StartStreaming()
{
    // EndFlush comes through here too. Dropping the partial frame keeps old bytes from joining new
    // ones, and clearing m_timeValid keeps m_next unused until a sample brings a time.
    m_framer.Reset();
    m_timeValid = false;
    m_discontinuity = true;
    return S_OK;
}

HRESULT CTvixAudioDecoder::EndFlush()
{
    {
        // The base classes call Receive under this lock, so the state can't change in mid-sample.
        // The inner scope releases it before the flush goes on downstream.
        CAutoLock lock(&m_csReceive);
        StartStreaming();
    }
    return CTransformFilter::EndFlush();
}

HRESULT CTvixAudioDecoder::Receive(IMediaSample* sample)
{
    BYTE* p = nullptr;
    if (FAILED(sample->GetPointer(&p)) || !p)
        return E_POINTER;
    if (sample->IsDiscontinuity() == S_OK) {
        // Has to come before the Pending test below: with the partial frame gone, this sample's
        // own time is accepted.
        m_framer.Reset();
        m_discontinuity = true;
    }
    REFERENCE_TIME start = 0, stop = 0;
    // A time belongs to the first frame that starts in this sample.
    if (SUCCEEDED(sample->GetTime(&start, &stop)) && !m_framer.Pending()) {
        m_next = start;
        m_timeValid = true;
    }
    // The framer's callback adds to this during Feed, so it starts from 0 for each input sample.
    m_frameSamples = 0;
    m_framer.Feed(p, static_cast<size_t>(std::max(0L, sample->GetActualDataLength())));
    return m_frameSamples ? DeliverSilence(m_frameSamples) : S_OK;
}

HRESULT CTvixAudioDecoder::DeliverSilence(long samples)
{
    int channels, rate;
    InputFormat(channels, rate);
    const long block = channels * 2;
    while (samples > 0) {
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* q = nullptr;
        out->GetPointer(&q);
        // With room for 9216 samples, 10000 go out as 9216 and then 784.
        long n = std::min(samples, out->GetSize() / block);
        if (n <= 0) {
            out->Release();
            return E_FAIL;
        }
        memset(q, 0, static_cast<size_t>(n * block));
        out->SetActualDataLength(n * block);
        if (m_timeValid) {
            // Times are in units of 100 ns: 1152 samples at 48000 Hz last 240000, which is 24 ms.
            REFERENCE_TIME t0 = m_next, t1 = m_next + REFERENCE_TIME(n) * 10000000 / rate;
            out->SetTime(&t0, &t1);
            m_next = t1;
        } else {
            // Output buffers are reused, so a time left from an earlier use is cleared.
            out->SetTime(nullptr, nullptr);
        }
        out->SetSyncPoint(TRUE);
        out->SetDiscontinuity(m_discontinuity);
        m_discontinuity = false;
        hr = m_pOutput->Deliver(out);
        out->Release();
        // S_FALSE ends the loop too: downstream wants no more, so the remaining samples are
        // dropped.
        if (hr != S_OK)
            return hr;
        samples -= n;
    }
    return S_OK;
}
