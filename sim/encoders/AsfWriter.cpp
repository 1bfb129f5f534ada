/*
 * A DirectShow filter with one video and one audio input, whose profile says which streams exist
 * and with what size and rates. A profile is chosen by id or read from an IWMProfile, and both
 * ways end in Apply, which takes it only while the filter is stopped and no connected pin would
 * lose its stream. Both pins live as long as the filter; the profile only decides which of them
 * GetPin shows. Samples the base pin accepts go on to the filter's Encode, and the end of a stream
 * to InputEnded.
 */
#include "AsfWriter.h"
#include "SinkFileName.h"

#include <wmsdkidl.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "MpegEncoder.h"

using tvx::enc::Packet;

namespace {
const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY},
                                             {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                                             {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
const AMOVIESETUP_MEDIATYPE kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
// The 3 and the 1 are the lengths of the two type tables and must change with them.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Video Input 01"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kVideoTypes},
    {const_cast<LPWSTR>(L"Audio Input 01"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudioTypes}};
// The format runtime's ids (no import library declares them here).
const GUID kIID_IWMMediaProps = {0x96406BCE, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
const GUID kWMMEDIATYPE_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kWMMEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
} // namespace

// This merit keeps the graph builder from picking the filter by itself; an application has to add
// it. The 2 is the length of kPins.
const AMOVIESETUP_FILTER g_AsfWriterSetup = {&TVX_CLSID_WMAsfWriter, L"WM ASF Writer", MERIT_DO_NOT_USE, 2, kPins};

// ---------------------------------------------------------------- pins

CAsfInputPin::CAsfInputPin(CAsfWriter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name, bool video)
    : CRawInputPin(L"ASF input", filter, lock, hr, name, video), m_pWriter(filter)
{}

STDMETHODIMP CAsfInputPin::Receive(IMediaSample* sample)
{
    // The base class checks state and sample first. During a flush it answers S_FALSE, which goes
    // back upstream without the sample being encoded.
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_pWriter->Encode(this, sample);
}

STDMETHODIMP CAsfInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    // S_FALSE means a flush is under way: the end mark is dropped and success reported. Real
    // errors are passed on.
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    return m_pWriter->InputEnded(this);
}

// ---------------------------------------------------------------- filter

CAsfWriter::Profile CAsfWriter::ProfileOfId(DWORD id, bool* known)
{
    // A few profiles by id: the default (video and sound), a larger
    // picture, and sound alone.
    Profile p;
    // The constructor passes null here, as it asks for an id that is known.
    if (known)
        *known = true;
    switch (id) {
    // The default is whatever a fresh Profile holds; the other cases change only what differs from
    // it.
    case kDefaultProfileId: break;
    case 9: p.width = 640, p.height = 480, p.videoBitRate = 1500000, p.audioBitRate = 128000; break;
    case 10: p.video = false; break;
    default:
        // The default profile is still returned for an unknown id, so a caller with a foreign id
        // has to look at known.
        if (known)
            *known = false;
        break;
    }
    return p;
}

CUnknown* CAsfWriter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CAsfWriter(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CAsfWriter::CAsfWriter(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(L"WM ASF Writer", outer, &m_filterLock, TVX_CLSID_WMAsfWriter, hr)
{
    // Both pins are made whatever the profile says, so a later switch never has to create or
    // delete one.
    m_pVideo = new (std::nothrow) CAsfInputPin(this, &m_filterLock, hr, L"Video Input 01", true);
    m_pAudio = new (std::nothrow) CAsfInputPin(this, &m_filterLock, hr, L"Audio Input 01", false);
    if ((!m_pVideo || !m_pAudio) && hr)
        *hr = E_OUTOFMEMORY;
    m_profile = ProfileOfId(kDefaultProfileId, nullptr);
}

CAsfWriter::~CAsfWriter()
{
    // The output is closed while both pins still exist.
    CloseOutput();
    delete m_pVideo;
    delete m_pAudio;
}

STDMETHODIMP CAsfWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, TVX_IID_IConfigAsfWriter))
        return GetInterface(static_cast<IConfigAsfWriter*>(this), ppv);
    if (IsEqualIID(riid, IID_IFileSinkFilter))
        return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    // Ids not handled above must reach the base class, or the filter would not even answer to
    // IBaseFilter.
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CAsfWriter::GetPinCount()
{
    return int(m_profile.video) + int(m_profile.audio);
}

CBasePin* CAsfWriter::GetPin(int n)
{
    // Numbers close up when a stream is off: with both on, video is 0 and audio 1; with sound
    // alone, audio is 0. This has to agree with GetPinCount.
    if (m_profile.video) {
        if (n == 0)
            return m_pVideo;
        --n;
    }
    return m_profile.audio && n == 0 ? m_pAudio : nullptr;
}

HRESULT CAsfWriter::Apply(const Profile& p)
{
    // Held from the state check to the assignment, so the filter cannot start in between.
    CAutoLock lock(&m_filterLock);
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // A stream the new profile drops loses its connection.
    if (!p.video && m_pVideo->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    // Refused before anything has changed. The pin has to be disconnected first, since GetPin
    // would no longer show it.
    if (!p.audio && m_pAudio->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    m_profile = p;
    // Tells open pin enumerators that their list is out of date.
    IncrementPinVersion();
    return S_OK;
}

STDMETHODIMP CAsfWriter::ConfigureFilterUsingProfileId(DWORD id)
{
    bool known = false;
    Profile p = ProfileOfId(id, &known);
    if (!known)
        return E_INVALIDARG;
    HRESULT hr = Apply(p);
    // The id is stored only once the profile is in force, so after a refusal the old id still fits
    // the old profile.
    if (SUCCEEDED(hr))
        m_profileId = id;
    return hr;
}

STDMETHODIMP CAsfWriter::GetCurrentProfileId(DWORD* id)
{
    if (!id)
        return E_POINTER;
    *id = m_profileId;
    return S_OK;
}

HRESULT CAsfWriter::ReadProfile(IWMProfile* profile, Profile& out)
{
    if (!profile)
        return E_POINTER;
    DWORD count = 0;
    HRESULT hr = profile->GetStreamCount(&count);
    if (FAILED(hr))
        return hr;
    if (count == 0 || count > 16)
        return E_INVALIDARG;
    Profile p;
    // A fresh Profile has its streams switched on; here only those found in the loop may count.
    p.video = p.audio = false;
    for (DWORD i = 0; i < count; ++i) {
        IWMStreamConfig* config = nullptr;
        if (FAILED(profile->GetStream(i, &config)) || !config)
            return E_INVALIDARG;
        GUID type = GUID_NULL;
        DWORD bitRate = 0;
        config->GetStreamType(&type);
        config->GetBitrate(&bitRate);
        IWMMediaProps* props = nullptr;
        hr = config->QueryInterface(kIID_IWMMediaProps, reinterpret_cast<void**>(&props));
        // Released before the result is checked, so the error exit below has nothing to clean up;
        // props holds its own reference.
        config->Release();
        if (FAILED(hr) || !props)
            return E_INVALIDARG;
        DWORD size = 0;
        // The first call only asks for the size. A size too small for the structure or of 64 KB
        // and more leaves the buffer empty, which is refused below.
        hr = props->GetMediaType(nullptr, &size);
        std::vector<BYTE> buf(size >= sizeof(WM_MEDIA_TYPE) && size < 65536 ? size : 0);
        if (SUCCEEDED(hr) && !buf.empty())
            hr = props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buf.data()), &size);
        props->Release();
        if (FAILED(hr) || buf.empty())
            return E_INVALIDARG;
        // The format pointer inside leads into this same buffer, so it is good only within this
        // pass of the loop.
        const auto* mt = reinterpret_cast<const WM_MEDIA_TYPE*>(buf.data());
        const BYTE* fmt = mt->pbFormat;
        // The format block lies inside the buffer the props filled.
        const bool inside = fmt && fmt >= buf.data() && mt->cbFormat <= size && fmt + mt->cbFormat <= buf.data() + size;
        if (IsEqualGUID(type, kWMMEDIATYPE_Video) && IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && inside &&
            mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(fmt);
            // A negative height marks a top-down picture; only its size matters here.
            const long w = v->bmiHeader.biWidth,
                       h = v->bmiHeader.biHeight < 0 ? -v->bmiHeader.biHeight : v->bmiHeader.biHeight;
            if (w < 16 || h < 16 || w > 1920 || h > 1152 || bitRate < 10000 || bitRate > 20000000)
                return E_INVALIDARG;
            // With several video streams in a profile, the last one wins.
            p.video = true;
            p.width = int(w);
            p.height = int(h);
            p.videoBitRate = bitRate;
            const REFERENCE_TIME frame = v->AvgTimePerFrame;
            // Accepts 10 to 200 ms a frame, that is 100 down to 5 frames a second. Outside that
            // the Profile's own rate stays.
            if (frame >= 100000 && frame <= 2000000) {
                // 29.97 as its fraction; other rates as whole frames.
                if (frame >= 333666 && frame <= 333667) {
                    p.rateNum = 30000, p.rateDen = 1001;
                } else {
                    // Adding half a frame rounds to the nearest rate: 416667 gives 10208333 /
                    // 416667 = 24, where plain division would give 23.
                    p.rateNum = int((10000000 + frame / 2) / frame), p.rateDen = 1;
                }
            }
        } else if (IsEqualGUID(type, kWMMEDIATYPE_Audio) && IsEqualGUID(mt->formattype, FORMAT_WaveFormatEx) &&
                   inside && mt->cbFormat >= sizeof(WAVEFORMATEX) - 2) {
            // The length check admits a block without the trailing cbSize, so that field must not
            // be read here.
            const auto* w = reinterpret_cast<const WAVEFORMATEX*>(fmt);
            if (w->nChannels < 1 || w->nChannels > 2 || w->nSamplesPerSec < 8000 || w->nSamplesPerSec > 48000)
                return E_INVALIDARG;
            p.audio = true;
            p.sampleRate = int(w->nSamplesPerSec);
            p.channels = w->nChannels;
            // A bit rate outside 8000 to 384000 is replaced by the format's byte rate: 16000 bytes
            // a second become 128000.
            p.audioBitRate = bitRate >= 8000 && bitRate <= 384000 ? int(bitRate) : int(w->nAvgBytesPerSec * 8);
        } else {
            // One stream of another kind or with an unusable format refuses the whole profile.
            return E_INVALIDARG;
        }
    }
    // Written only at the end, so a failure leaves the caller's profile untouched.
    out = p;
    return S_OK;
}

STDMETHODIMP CAsfWriter::ConfigureFilterUsingProfile(IWMProfile* profile)
{
    Profile p;
    HRESULT hr = ReadProfile(profile, p);
    if (FAILED(hr))
        return hr;
    hr = Apply(p);
    if (SUCCEEDED(hr))
        m_profileId = 0; // a profile of its own, no id
    return hr;
}

STDMETHODIMP CAsfWriter::SetIndexMode(BOOL index)
{
    m_index = index;
    return S_OK;
}

STDMETHODIMP CAsfWriter::GetIndexMode(BOOL* index)
{
    if (!index)
        return E_POINTER;
    *index = m_index;
    return S_OK;
}

STDMETHODIMP CAsfWriter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*)
{
    // The media type is ignored. Lock and state go along because the helper stands outside the
    // class.
    return SetSinkFileName(name, m_filterLock, m_State, m_name);
}

STDMETHODIMP CAsfWriter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt)
{
    return GetSinkFileName(name, mt, m_filterLock, m_name);
}
