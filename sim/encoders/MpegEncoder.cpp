/*
 * Presents an MPEG encoder to the filter graph: two input pins check raw pictures or 16-bit PCM
 * and pass accepted samples to EncodeVideo or EncodeAudio, while private COM interfaces take the
 * settings. PictureOf and PcmOf read a media type, and their valid flag decides whether a pin
 * accepts it. Setters store their values under m_settingsLock, except that the output mode goes
 * under m_filterLock and needs a stopped filter. Pause and resume act at once, on state guarded by
 * m_muxLock. The filter owns its pins, which share its reference count.
 */
#include "MpegEncoder.h"

#include <dvdmedia.h>
#include <mmreg.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "ZorirEncoderSettings.h"

using tvx::enc::Packet;
using tvx::enc::PixelLayout;

namespace {
// These tables are registration data. The pins themselves decide by PictureOf and PcmOf, which
// also look at the format block, so a new subtype must be added in both places.
const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY},
                                             {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                                             {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
const AMOVIESETUP_MEDIATYPE kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const AMOVIESETUP_MEDIATYPE kOutTypes[] = {{&MEDIATYPE_Stream, &TVX_MEDIASUBTYPE_MPEG2_PROGRAM}};
// The second flag marks an output pin. The number before each type table must equal that table's
// length, and the order follows GetPin: video 0, audio 1, output 2.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input Video"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kVideoTypes},
    {const_cast<LPWSTR>(L"Input Audio"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudioTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutTypes}};
} // namespace

// This merit keeps Intelligent Connect from choosing the filter by itself, so an application has
// to add it explicitly. The 3 is the length of kPins.
const AMOVIESETUP_FILTER g_ZorirMpegEncoderSetup = {&CLSID_ZorirMpegEncoder, L"Zorir MPEG Encoder", MERIT_DO_NOT_USE, 3,
                                                    kPins};

// ---------------------------------------------------------------- pins

CRawInputPin::CRawInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                           const wchar_t* name, bool video)
    : CBaseInputPin(objectName, filter, lock, hr, name), m_video(video)
{}

HRESULT CRawInputPin::CheckMediaType(const CMediaType* mt)
{
    if (!mt)
        return E_POINTER;
    // The type is parsed just for its valid flag; the size or rate found here is not kept.
    return m_video ? (CZorirMpegEncoder::PictureOf(*mt).valid ? S_OK : VFW_E_TYPE_NOT_ACCEPTED)
                   : (CZorirMpegEncoder::PcmOf(*mt).valid ? S_OK : VFW_E_TYPE_NOT_ACCEPTED);
}

HRESULT CRawInputPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    // The proposal is partial: it has no format block, so CheckMediaType would refuse it as it
    // stands. It hints at the preferred subtype, and the connecting side must supply the full
    // format.
    mt->InitMediaType();
    mt->SetType(m_video ? &MEDIATYPE_Video : &MEDIATYPE_Audio);
    mt->SetSubtype(m_video ? &MEDIASUBTYPE_UYVY : &MEDIASUBTYPE_PCM);
    return S_OK;
}

HRESULT CRawInputPin::Active()
{
    // Runs when the filter leaves the stopped state, so the end mark of an earlier run does not
    // carry over into the next.
    m_ended = false;
    return CBaseInputPin::Active();
}

CEncoderInputPin::CEncoderInputPin(CZorirMpegEncoder* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name,
                                   bool video)
    : CRawInputPin(L"Encoder input", filter, lock, hr, name, video), m_pEnc(filter)
{}

STDMETHODIMP CEncoderInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    // The test is against S_OK and not FAILED because the base class answers S_FALSE during a
    // flush, and such a sample must not reach the encoders.
    if (hr != S_OK)
        return hr;
    return m_video ? m_pEnc->EncodeVideo(sample) : m_pEnc->EncodeAudio(sample);
}

STDMETHODIMP CEncoderInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    // S_FALSE means a flush is under way: the end of stream is dropped and reported as success.
    // Errors, such as a stopped filter, go back to the caller.
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    return m_pEnc->InputEnded(this);
}

STDMETHODIMP CEncoderInputPin::BeginFlush()
{
    // The base class goes first so that this pin already refuses samples when the flush travels
    // downstream.
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (m_pEnc->m_pOutput->IsConnected())
        m_pEnc->m_pOutput->DeliverBeginFlush();
    return hr;
}

STDMETHODIMP CEncoderInputPin::EndFlush()
{
    m_ended = false;
    // The reverse order of BeginFlush: downstream leaves its flush before the base class lets this
    // pin take samples again, so new data does not meet a pin that is still flushing.
    if (m_pEnc->m_pOutput->IsConnected())
        m_pEnc->m_pOutput->DeliverEndFlush();
    return CBaseInputPin::EndFlush();
}

CEncoderOutputPin::CEncoderOutputPin(CZorirMpegEncoder* filter, CCritSec* lock, HRESULT* hr)
    : CProgramStreamOutputPin(L"Encoder output", filter, lock, hr, long(CZorirMpegEncoder::kMaxOutput))
{}

// ---------------------------------------------------------------- filter

CUnknown* CZorirMpegEncoder::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CZorirMpegEncoder(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CZorirMpegEncoder::CZorirMpegEncoder(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(L"Zorir MPEG Encoder", outer, &m_filterLock, CLSID_ZorirMpegEncoder, hr)
{
    // StreamSettings forwards its reference counting and SetItem through owner, so this must be
    // set before the interface can be handed out.
    m_streamSettings.owner = this;
    m_pVideo = new (std::nothrow) CEncoderInputPin(this, &m_filterLock, hr, L"Input Video", true);
    m_pAudio = new (std::nothrow) CEncoderInputPin(this, &m_filterLock, hr, L"Input Audio", false);
    m_pOutput = new (std::nothrow) CEncoderOutputPin(this, &m_filterLock, hr);
    if ((!m_pVideo || !m_pAudio || !m_pOutput) && hr)
        *hr = E_OUTOFMEMORY;
    // Until the recorders write their own: the full picture of the
    // 625-line system at its default rate, 48 kHz sound.
    tvx::enc::ZorirVideoDefaults(0, 1, m_videoBlock);
    tvx::enc::ZorirAudioDefaults(0, m_audioBlock);
    tvx::enc::ZorirSystemDefaults(0, m_systemBlock);
    // The other rate items start at zero. SetAudioBlock checks a block with this same 4.
    m_rateItems[1] = 4;
}

CZorirMpegEncoder::~CZorirMpegEncoder()
{
    CloseFile();
    // Pins pass AddRef and Release on to the filter and never delete themselves, so the filter has
    // to.
    delete m_pVideo;
    delete m_pAudio;
    delete m_pOutput;
}

STDMETHODIMP CZorirMpegEncoder::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IZorirVideoSettings))
        return GetInterface(static_cast<IZorirVideoSettings*>(this), ppv);
    if (IsEqualIID(riid, IID_IZorirParameters))
        return GetInterface(static_cast<IZorirParameters*>(this), ppv);
    if (IsEqualIID(riid, IID_IZorirAudioSettings))
        return GetInterface(static_cast<IZorirAudioSettings*>(this), ppv);
    if (IsEqualIID(riid, IID_IZorirAudioRate))
        return GetInterface(static_cast<IZorirAudioRate*>(this), ppv);
    if (IsEqualIID(riid, IID_IZorirSystemSettings))
        return GetInterface(static_cast<IZorirSystemSettings*>(this), ppv);
    // This interface lives in a member object, not in a base of the filter, so its address is
    // taken from m_streamSettings.
    if (IsEqualIID(riid, IID_IZorirStreamSettings))
        return GetInterface(static_cast<IZorirStreamSettings*>(&m_streamSettings), ppv);
    if (IsEqualIID(riid, IID_IZorirOutput))
        return GetInterface(static_cast<IZorirOutput*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CZorirMpegEncoder::StreamSettings::QueryInterface(REFIID riid, void** ppv)
{
    // Asking the owning unknown, which is the outer object when the filter is aggregated, keeps
    // COM identity: a query for IUnknown gives the same pointer from here as from the filter.
    return owner->GetOwner()->QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CZorirMpegEncoder::StreamSettings::AddRef()
{
    // A reference to this member object counts for the whole filter, which therefore outlives any
    // client still holding the interface.
    return owner->GetOwner()->AddRef();
}

STDMETHODIMP_(ULONG) CZorirMpegEncoder::StreamSettings::Release()
{
    return owner->GetOwner()->Release();
}

STDMETHODIMP CZorirMpegEncoder::StreamSettings::SetItem(int item, int value)
{
    // Valid items are 0 to 31. Unlike SetItem of the audio rate interface, this one just stores
    // the value and triggers nothing.
    if (item < 0 || item >= kParams)
        return E_INVALIDARG;
    CAutoLock lock(&owner->m_settingsLock);
    owner->m_streamItems[item] = value;
    return S_OK;
}

const AMOVIESETUP_FILTER* CZorirMpegEncoder::GetSetupData()
{
    return &g_ZorirMpegEncoderSetup;
}

CBasePin* CZorirMpegEncoder::GetPin(int n)
{
    switch (n) {
    case 0: return m_pVideo;
    case 1: return m_pAudio;
    case 2: return m_pOutput;
    default: return nullptr;
    }
}

STDMETHODIMP_(ULONG) CZorirMpegEncoder::GetMiscFlags()
{
    // The answer follows the present connection and not m_mode, so it changes as soon as the
    // output is connected or disconnected.
    return m_pOutput->IsConnected() ? 0 : AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

CZorirMpegEncoder::Counters CZorirMpegEncoder::GetCounters()
{
    CAutoLock lock(&m_muxLock);
    Counters c = m_counters;
    // The encoder's own drops are added to the copy, not to m_counters, so repeated calls do not
    // count them twice: 2 counted here and 3 in the encoder give 5 each time.
    c.videoDropped += m_video.Dropped();
    return c;
}

CZorirMpegEncoder::Picture CZorirMpegEncoder::PictureOf(const CMediaType& mt)
{
    // Starts out invalid, and each early return leaves it so. Layout and size may already be
    // filled in by then, so callers must test valid first.
    Picture p;
    if (!IsEqualGUID(*mt.Type(), MEDIATYPE_Video))
        return p;
    const GUID& sub = *mt.Subtype();
    if (IsEqualGUID(sub, MEDIASUBTYPE_UYVY))
        p.layout = PixelLayout::UYVY;
    else if (IsEqualGUID(sub, MEDIASUBTYPE_YUY2))
        p.layout = PixelLayout::YUY2;
    else if (IsEqualGUID(sub, MEDIASUBTYPE_RGB24))
        p.layout = PixelLayout::RGB24;
    else
        return p;
    const BITMAPINFOHEADER* bih = nullptr;
    // The length is checked before the cast, so that a short format block is not read past its
    // end.
    if (IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo) && mt.FormatLength() >= sizeof(VIDEOINFOHEADER))
        bih = &reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format())->bmiHeader;
    else if (IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo2) && mt.FormatLength() >= sizeof(VIDEOINFOHEADER2))
        bih = &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format())->bmiHeader;
    if (!bih)
        return p;
    // Packed YUV is top-down whatever the sign; RGB bottom-up only.
    const long h = bih->biHeight < 0 ? -long(bih->biHeight) : long(bih->biHeight);
    if (p.layout == PixelLayout::RGB24 && bih->biHeight < 0)
        return p;
    p.width = bih->biWidth;
    p.height = int(h);
    // Zero means the size does not suit the layout; otherwise the stride is filled in. A UYVY type
    // of 720 by -576 arrives here as 720 by 576.
    if (tvx::enc::RawPictureBytes(p.layout, p.width, p.height, &p.stride) == 0)
        return p;
    p.valid = true;
    return p;
}

CZorirMpegEncoder::Pcm CZorirMpegEncoder::PcmOf(const CMediaType& mt)
{
    Pcm p;
    // Two bytes less than WAVEFORMATEX, 16 instead of 18, admits the older PCM format block that
    // ends before cbSize. That field is therefore not read below.
    if (!IsEqualGUID(*mt.Type(), MEDIATYPE_Audio) || !IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_PCM) ||
        !IsEqualGUID(*mt.FormatType(), FORMAT_WaveFormatEx) || mt.FormatLength() < sizeof(WAVEFORMATEX) - 2)
        return p;
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
    // The block alignment must match the channel count exactly: 16-bit stereo has to say 4, and a
    // padded layout is refused.
    if ((wf->wFormatTag != WAVE_FORMAT_PCM && wf->wFormatTag != WAVE_FORMAT_EXTENSIBLE) || wf->wBitsPerSample != 16 ||
        wf->nChannels < 1 || wf->nChannels > 8 || wf->nSamplesPerSec < 8000 || wf->nSamplesPerSec > 192000 ||
        wf->nBlockAlign != wf->nChannels * 2)
        return p;
    p.rate = int(wf->nSamplesPerSec);
    p.channels = wf->nChannels;
    p.valid = true;
    return p;
}

// ---------------------------------------------------------------- settings

STDMETHODIMP CZorirMpegEncoder::SetParameter(int id, int value, int extra)
{
    if (id != 1)
        return E_INVALIDARG;
    CAutoLock lock(&m_settingsLock);
    m_encodeLevel = value;
    return S_OK;
}

STDMETHODIMP CZorirMpegEncoder::GetBitRateRange(int format, uint32_t* a, uint32_t* b, uint32_t* c)
{
    if (!a || !b || !c)
        return E_POINTER;
    return tvx::enc::ZorirBitRateRange(format, *a, *b, *c) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CZorirMpegEncoder::SetVideoBlock(ZorirVideoBlock* block)
{
    if (!block)
        return E_POINTER;
    // A trial conversion whose result is thrown away. A block that does not convert is refused
    // before m_videoBlock is touched, so the earlier settings stay in force.
    tvx::enc::VideoParams check;
    if (!tvx::enc::ZorirVideoParams(*block, check))
        return E_INVALIDARG;
    CAutoLock lock(&m_settingsLock);
    m_videoBlock = *block;
    return S_OK;
}

STDMETHODIMP CZorirMpegEncoder::GetVideoBlock(int format, int tvSystem, ZorirVideoBlock* block)
{
    if (!block)
        return E_POINTER;
    // Answers the defaults for the given format and system, not the block last set. GetAudioBlock
    // and GetSystemBlock work the same way.
    return tvx::enc::ZorirVideoDefaults(format, tvSystem, *block) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CZorirMpegEncoder::SetParameter(int id, int value)
{
    if (id < 0 || id >= kParams)
        return E_INVALIDARG;
    {
        // The inner scope releases m_settingsLock before m_muxLock is taken, so the two are never
        // nested here and impose no lock order.
        CAutoLock lock(&m_settingsLock);
        m_params[id] = value;
    }
    if (id == 17 || id == 18) {
        CAutoLock lock(&m_muxLock);
        // The id alone decides and value is ignored. A second 17 while paused changes nothing, so
        // m_pauseAt keeps the input time at which the pause began.
        if (id == 17 && !m_paused) {
            m_paused = true;
            m_pauseAt = m_latest;
        } else if (id == 18 && m_paused) {
            m_paused = false;
            // Resuming just leaves a mark; m_cut is not adjusted here.
            m_resumeDue = true;
        }
    }
    return S_OK;
}

STDMETHODIMP CZorirMpegEncoder::SetAudioBlock(ZorirAudioBlock* block)
{
    if (!block)
        return E_POINTER;
    tvx::enc::AudioParams check;
    if (!tvx::enc::ZorirAudioParams(*block, 4, check))
        return E_INVALIDARG;
    CAutoLock lock(&m_settingsLock);
    m_audioBlock = *block;
    return S_OK;
}

STDMETHODIMP CZorirMpegEncoder::GetAudioBlock(int format, ZorirAudioBlock* block)
{
    if (!block)
        return E_POINTER;
    return tvx::enc::ZorirAudioDefaults(format, *block) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CZorirMpegEncoder::SetItem(int item, int value)
{
    if (item < 0 || item >= kParams)
        return E_INVALIDARG;
    {
        CAutoLock lock(&m_settingsLock);
        m_rateItems[item] = value;
    }
    // Items 2 and 3 pause and resume like parameters 17 and 18.
    if (item == 2)
        return SetParameter(17, 0);
    // SetParameter also stores the 0 in m_params, so a pause or resume by item overwrites
    // parameter 17 or 18. It is called after m_settingsLock is released.
    if (item == 3)
        return SetParameter(18, 0);
    return S_OK;
}

STDMETHODIMP CZorirMpegEncoder::SetSystemBlock(ZorirSystemBlock* block)
{
    if (!block)
        return E_POINTER;
    // Both ends are allowed: 0 and 4096 pass, 4097 is refused.
    if (block->nSplitSizeMB < 0 || block->nSplitSizeMB > 4096)
        return E_INVALIDARG;
    CAutoLock lock(&m_settingsLock);
    // Copies just the used length, so any bytes of m_systemBlock beyond it keep their defaults
    // from the constructor.
    memcpy(&m_systemBlock, block, ZORIR_SYSTEM_BLOCK_USED);
    return S_OK;
}

STDMETHODIMP CZorirMpegEncoder::GetSystemBlock(int format, ZorirSystemBlock* block)
{
    if (!block)
        return E_POINTER;
    return tvx::enc::ZorirSystemDefaults(format, *block) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CZorirMpegEncoder::SetOutputFile(const char* path)
{
    // At most 259 bytes pass, which leaves room for the terminator within MAX_PATH. The text is
    // copied, so the caller may free its buffer afterwards.
    if (!path || !*path || strlen(path) >= MAX_PATH)
        return E_INVALIDARG;
    CAutoLock lock(&m_settingsLock);
    m_path = path;
    return S_OK;
}

STDMETHODIMP CZorirMpegEncoder::SetMode(int mode)
{
    if (mode != 1 && mode != 2 && mode != 8)
        return E_INVALIDARG;
    // The base class changes state under this same lock, so the filter cannot start between the
    // test and the store.
    CAutoLock lock(&m_filterLock);
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_mode = mode;
    return S_OK;
}

STDMETHODIMP CZorirMpegEncoder::SetBurnValue(int value)
{
    CAutoLock lock(&m_settingsLock);
    m_burnValue = value;
    return S_OK;
}

STDMETHODIMP CZorirMpegEncoder::SetSplitCallback(ZorirSplitCallback callback)
{
    CAutoLock lock(&m_settingsLock);
    // Null is accepted and puts back the initial state without a callback.
    m_splitCallback = callback;
    return S_OK;
}
