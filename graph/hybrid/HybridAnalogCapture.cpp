// CHybridAnalogCapture: construction, the command table, the interface
// fetches and the capture format. The other roles have a file each (see the
// header).
#include "HybridAnalogCapture.h"

#include <ks.h>
#include <ksmedia.h>
#include <cmath>
#include <cstring>

#include "CrossbarRouter.h"
#include "DShowDeviceList.h"
#include "GraphCommands.h"
#include "KsPropertyTuner.h"
#include "LastError.h"
#include "LinkedList.h"
#include "SnapCpuFeatures.h"
#include "TvxPropertySets.h"
#include "ValueNode.h"

namespace {

// The TV tuner, TV audio and crossbar device categories.
constexpr GUID kTunerCategory = {0xA799A800, 0xA46D, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4}};
constexpr GUID kCrossbarCategory = {0xA799A801, 0xA46D, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4}};
constexpr GUID kTVAudioCategory = {0xA799A802, 0xA46D, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4}};

// Renderer volume for a 0-100 level: 0 is silence, else 2000 log10(v / 100).
long VolumeFromLevel(int32_t level)
{
    // DirectSound volumes are hundredths of a decibel from -10000 to 0. Level 50 gives 2000 *
    // log10(0.5) = -602, about -6 dB, and level 1 gives -4000. Zero and negative levels leave
    // here, because log10 has no value for them.
    if (level <= 0)
        return -10000;
    // A level above 100 would give a positive result, which put_Volume does not accept, so it
    // counts as full volume.
    if (level >= 100)
        return 0;
    return static_cast<long>(2000.0 * std::log10(level / 100.0));
}

// A VIDEOINFO format of subtype YUY2 or UYVY: the formats the card lets the
// program resize.
bool IsResizable(const AM_MEDIA_TYPE* mt)
{
    // The callers cast pbFormat to VIDEOINFOHEADER after this test, so the format type, the block
    // size and the pointer must all be checked here. YUY2 and UYVY both take two bytes per pixel,
    // which the image sizes written later rely on.
    return mt && IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && mt->cbFormat >= sizeof(VIDEOINFOHEADER) &&
           mt->pbFormat && (IsEqualGUID(mt->subtype, MEDIASUBTYPE_YUY2) || IsEqualGUID(mt->subtype, MEDIASUBTYPE_UYVY));
}

REFERENCE_TIME FrameTime(double rate)
{
    // Frame time in units of 100 ns: 25 frames per second give 400000, and 29.97 give 333667 after
    // truncation. A zero or negative rate yields 0 instead of a division by zero.
    return rate > 0 ? static_cast<REFERENCE_TIME>(10000000.0 / rate) : 0;
}

} // namespace

// Adds no filter to the graph: the three category lists are only made ready for the build step.
// They are raw pointers owned by this object and deleted in the destructor.
CHybridAnalogCapture::CHybridAnalogCapture(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : CGraphComponent(pGraph, pBuilder)
{
    m_nKind = GC_KIND_CAPTURE;
    // Read once and kept, because AddSnapshotFilters picks the deinterlacer's starting noise
    // filter from these bits.
    m_nCpuFeatures = tvxsnap::GetCpuFeatures();
    m_pTunerList = new CDShowDeviceList(kTunerCategory, "TunerDevList");
    m_pTVAudioList = new CDShowDeviceList(kTVAudioCategory, "TvAudioList");
    m_pCrossbarList = new CDShowDeviceList(kCrossbarCategory, "CrossbarList");
}

// Releases in dependency order: the helper objects, then the control interfaces, then the filters
// those interfaces belong to. The base class is destroyed after this body, so its graph members
// can still be used while the filters are removed.
CHybridAnalogCapture::~CHybridAnalogCapture()
{
    delete m_pTunerList;
    delete m_pTVAudioList;
    delete m_pCrossbarList;
    // The size list and the router are made on demand and may be null here, which delete accepts.
    // Pointers to them that GetVideoSizes or FetchCrossbar handed out end with this object.
    delete m_pSizeList;
    delete m_pCrossbarRouter;
    m_pTVTunerIf.Reset();
    m_pProcAmpIf.Reset();
    m_pStreamConfigIf.Reset();
    m_pVideoDecoderIf.Reset();
    m_pTVAudioIf.Reset();
    m_pLine21If.Reset();
    m_pCaptureConfig.Reset();
    m_pDeinterlacerSnap.Reset();
    m_pScalerControl.Reset();
    // The filters behind the capture filter go first, then the capture filter itself, and the
    // front end last.
    RemoveAndRelease(m_pbfCaptionRenderer);
    RemoveAndRelease(m_pbfLine21Decoder);
    RemoveAndRelease(m_pbfCCDecoder);
    RemoveAndRelease(m_pbfAudioRenderer);
    RemoveAndRelease(m_pbfAudioBuffer);
    RemoveAndRelease(m_pbfAudioTee);
    RemoveAndRelease(m_pbfSmartTee);
    RemoveAndRelease(m_pbfDeinterlacer);
    RemoveAndRelease(m_pbfScaler);
    RemoveAndRelease(m_pAnalogCaptureFilter);
    m_pMoniker.Reset();
    m_pTunerMoniker.Reset();
    m_pTVAudioMoniker.Reset();
    m_pCrossbarMoniker.Reset();
    m_pAudioMoniker.Reset();
    // The front-end filters leave the graph too: a manager switching to the
    // digital part keeps its graph.
    RemoveAndRelease(m_pbfTVTuner);
    RemoveAndRelease(m_pbfTVAudio);
    RemoveAndRelease(m_pbfCrossbar);
    RemoveAndRelease(m_pbfAudioCapture);
}

// Empty slots are accepted, so callers need not know which filters exist. The slot is empty
// afterwards, which the "create when missing" tests in AddSnapshotFilters depend on.
void CHybridAnalogCapture::RemoveAndRelease(TvxComPtr<IBaseFilter>& filter)
{
    if (!filter)
        return;
    // The filter leaves the graph while this slot still holds a reference to it.
    RemoveFilter(filter);
    filter.Reset();
}

// Takes apart what hangs behind the two capture filters but leaves the member slots alone. It
// reports 1 even when neither filter exists.
int CHybridAnalogCapture::Disconnect()
{
    if (m_pAnalogCaptureFilter)
        DisconnectDownstream(m_pAnalogCaptureFilter);
    if (m_pbfAudioCapture)
        DisconnectDownstream(m_pbfAudioCapture);
    return 1;
}

// The type behind pArg depends on nCode and cannot be checked here, so each code must come with
// the argument its case casts to. Unknown codes give 0, as do missing arguments where a case tests
// for them. Several codes only store a value that the next Connect reads; links already made stay
// as they are.
int CHybridAnalogCapture::Command(int32_t nCode, void* pArg)
{
    int32_t* pInt = static_cast<int32_t*>(pArg);
    switch (nCode) {
    case GMC_BUILD_GRAPH: return BuildGraph(static_cast<const CDeviceEntry*>(pArg));
    case GMC_SET_AUDIO_CAPTURE_DEVICE: return SetAudioCaptureDevice(static_cast<const CDeviceEntry*>(pArg));
    case GMC_SET_PREVIEW_SIZE:
        if (!pInt)
            return 0;
        // Width first, then height. Sizes that are not positive are accepted here and replaced by
        // 640x480 in ReadFirstCapability.
        m_PreviewSize = {pInt[0], pInt[1]};
        return 1;
    // The interface is tested here because SaveSnapshot passes it on without a test of its own.
    case GMC_SAVE_SNAPSHOT: return m_pDeinterlacerSnap ? SaveSnapshot(static_cast<const char*>(pArg)) : 0;
    case GMC_CANCEL_SNAPSHOT: return CancelSnapshot();
    case GMC_SET_CAPTURE_MODE:
        if (!pInt)
            return 0;
        // Only stored: ConnectToRenderer and ConnectToRecorder choose their paths by it, so it has
        // to be set before connecting.
        m_nMode = *pInt;
        return 1;
    case GMC_SET_CLOSED_CAPTIONS: {
        const auto* request = static_cast<const HAC_CAPTION_REQUEST*>(pArg);
        return request ? SetClosedCaptions(request->pRenderer, request->bOn) : 0;
    }
    case GMC_GET_VIDEO_SIZES: return GetVideoSizes(static_cast<CLinkedList**>(pArg));
    case GMC_SET_PREVIEW_SIZE_ON:
        if (!pInt)
            return 0;
        m_bPreviewSizeOn = *pInt;
        return 1;
    case GMC_SET_AUDIO_PREVIEW: return SetAudioPreview(pInt);
    case GMC_GET_AUDIO_PREVIEW:
        if (!pInt)
            return 0;
        *pInt = HasAudioPin();
        // The answer is whether there is an audio pin, not whether the preview is on. Without a
        // pin the preview flag is cleared as well, so that later connections take the separate
        // audio capture path.
        if (!*pInt)
            m_bAudioPreview = 0;
        return 1;
    case GMC_SET_SETTLE_FRAMES: return SetSettleFrames(pInt);
    case GMC_SET_AUDIO_CHANNEL: return SetAudioChannel(pInt);
    case GMC_SET_MUTE: return SetMute(pInt);
    case GMC_SET_VOLUME: return SetVolume(pInt);
    case GMC_FETCH_TV_TUNER: return FetchTVTuner(static_cast<IAMTVTuner**>(pArg));
    case GMC_FETCH_VIDEO_PROCAMP: return FetchVideoProcAmp(static_cast<IAMVideoProcAmp**>(pArg));
    case GMC_FETCH_STREAM_CONFIG: return FetchStreamConfig(static_cast<IAMStreamConfig**>(pArg));
    case GMC_FETCH_VIDEO_DECODER: return FetchVideoDecoder(static_cast<IAMAnalogVideoDecoder**>(pArg));
    case GMC_FETCH_CROSSBAR: return FetchCrossbar(static_cast<void**>(pArg));
    case GMC_FETCH_TV_AUDIO: return FetchTVAudio(static_cast<IAMTVAudio**>(pArg));
    case GMC_FETCH_LINE21_DECODER: return FetchLine21Decoder(static_cast<IAMLine21Decoder**>(pArg));
    case GMC_REC_SET_SPLIT_SIZE:
        if (!pInt)
            return 0;
        // Only the armed flag is kept, not the size: 1 and 4096 arm it, 0 and 4097 disarm it.
        // Out-of-range values still return 1.
        m_bSplitArmed = *pInt >= 1 && *pInt <= 4096 ? 1 : 0;
        return 1;
    case GMC_REC_SET_FRAME_RATE: return SetFrameRate(static_cast<const float*>(pArg));
    case GMC_REC_SET_VIDEO_SIZE: return SetRecordSize(static_cast<const uint32_t*>(pArg));
    case GMC_REC_SET_AUDIO_SAMPLE_RATE:
        if (!pInt)
            return 0;
        m_nAudioSampleRate = *pInt;
        return 1;
    case GMC_SET_DIRECT_BURN:
        if (!pInt)
            return 0;
        // This flag sends ConnectToRecorder through the MPEG encoder. Time-shift mode has no other
        // path and fails when it is 0.
        m_bUseMpegEncoder = *pInt;
        return 1;
    case GMC_SET_NOISE_REDUCTION: return SetNoiseReduction(pInt);
    case GMC_SET_DEINTERLACE: return SetDeinterlace(pInt);
    case GMC_WRITE_REGISTER: return WriteRegister(static_cast<HAC_REGISTER_ACCESS*>(pArg));
    case GMC_SET_BURN_TARGET:
        if (!pInt)
            return 0;
        m_bBurnTarget = *pInt;
        return 1;
    case GMC_GET_BURN_TARGET:
        if (!pInt)
            return 0;
        *pInt = m_bBurnTarget;
        return 1;
    case GMC_SET_ANALOG_BYPASS:
        if (!pInt)
            return 0;
        // Read by the picture settings at once, but the scale filter is switched only by the next
        // ConnectToRenderer.
        m_bAnalogBypass = *pInt;
        return 1;
    default: return 0;
    }
}

// ------------------------------------------------------- picture filters

int CHybridAnalogCapture::SetNoiseReduction(const int32_t* pLevel)
{
    if (!pLevel)
        return 0;
    // The level goes into bits 16 to 23 above a fixed low part of 17: level 3 gives 0x30000 + 17 =
    // 196625. Zero or less gives the plain word 1. The mask keeps larger levels out of the top
    // byte, which SetDeinterlace uses. With the bypass on or no filter the call still returns 1,
    // and the level is not remembered.
    if (!m_bAnalogBypass && m_pDeinterlacerSnap)
        m_pDeinterlacerSnap->SetNoiseFilter(*pLevel <= 0 ? 1u : ((static_cast<uint32_t>(*pLevel) & 0xFF) << 16) + 17);
    return 1;
}

int CHybridAnalogCapture::SetDeinterlace(const int32_t* pLevel)
{
    if (!pLevel)
        return 0;
    // Here the level fills the top byte: 2 gives 0x2000000, and zero or less gives 0. The word
    // goes through the same SetNoiseFilter call as the noise reduction and carries none of its
    // bits.
    if (!m_bAnalogBypass && m_pDeinterlacerSnap)
        m_pDeinterlacerSnap->SetNoiseFilter(*pLevel <= 0 ? 0u : static_cast<uint32_t>(*pLevel) << 24);
    return 1;
}

int CHybridAnalogCapture::SetSettleFrames(const int32_t* pCount)
{
    // Unlike the two setters above, this one reports 0 when the bypass is on or the filter is
    // missing.
    if (!pCount || m_bAnalogBypass || !m_pDeinterlacerSnap)
        return 0;
    return m_pDeinterlacerSnap->SetSettleFrames(*pCount) == S_OK ? 1 : 0;
}

int CHybridAnalogCapture::GetVideoSizes(CLinkedList** ppOut)
{
    if (!ppOut || !m_pDeinterlacerSnap)
        return 0;
    // The list is built on the first call and handed out again on later ones. It stays owned by
    // this object, so the caller must not delete it. An empty list is kept and returned too when
    // the filter reports no sizes.
    if (!m_pSizeList) {
        auto* list = new CLinkedList;
        int count = 0;
        // The filter's count is taken only up to the buffer the values go
        // into.
        if (m_pDeinterlacerSnap->GetVideoSizes(&count, nullptr) == S_OK && count > 0) {
            int values[HAC_MAX_VIDEO_SIZES] = {};
            if (count > HAC_MAX_VIDEO_SIZES)
                count = HAC_MAX_VIDEO_SIZES;
            if (m_pDeinterlacerSnap->GetVideoSizes(&count, values) == S_OK) {
                // The second query receives count by address and may change it, so the loop tests
                // the array bound again.
                for (int i = 0; i < count && i < HAC_MAX_VIDEO_SIZES; ++i) {
                    const int32_t v = values[i];
                    // Each value packs two halves, as SetRecordSize unpacks them: 0x02D001E0 gives
                    // 720 and 480. The shift works on the unsigned value, so a set top bit does
                    // not make the upper half negative.
                    list->AddTail(new CValueNode(v, static_cast<int32_t>(static_cast<uint32_t>(v) >> 16), v & 0xFFFF));
                }
            }
        }
        m_pSizeList = list;
    }
    *ppOut = m_pSizeList;
    return 1;
}

// -------------------------------------------------------------- sound

int CHybridAnalogCapture::SetAudioChannel(const int32_t* pChannel)
{
    TvxComPtr<IBasicAudio> audio;
    if (!pChannel || !m_pbfAudioRenderer || audio.QueryFrom(m_pbfAudioRenderer, IID_IBasicAudio) != S_OK || !audio)
        return 0;
    // Balance runs from -10000, left channel only, to 10000, right channel only. Channels other
    // than 1 and 2 play both sides evenly.
    audio->put_Balance(*pChannel == 1 ? -10000 : *pChannel == 2 ? 10000 : 0);
    return 1;
}

int CHybridAnalogCapture::SetMute(const int32_t* pOn)
{
    if (!pOn)
        return 0;
    // With the audio preview on, the sound passes through the DirectSound renderer and is muted by
    // its volume: -10000 is silence and 0 is full volume. Otherwise the router is told to switch.
    if (m_bAudioPreview) {
        TvxComPtr<IBasicAudio> audio;
        if (!m_pbfAudioRenderer || audio.QueryFrom(m_pbfAudioRenderer, IID_IBasicAudio) != S_OK || !audio)
            return 0;
        return audio->put_Volume(*pOn ? -10000 : 0) == S_OK ? 1 : 0;
    }
    // Without a router there is nothing to switch, and the call still reports 1.
    if (m_pCrossbarRouter)
        m_pCrossbarRouter->Route(*pOn ? 1 : 0);
    return 1;
}

int CHybridAnalogCapture::SetVolume(const int32_t* pLevel)
{
    if (!pLevel)
        return 0;
    TvxComPtr<IBasicAudio> audio;
    // The level is not stored: without a renderer it is dropped, and the call returns 1 all the
    // same.
    if (m_pbfAudioRenderer && audio.QueryFrom(m_pbfAudioRenderer, IID_IBasicAudio) == S_OK && audio)
        audio->put_Volume(VolumeFromLevel(*pLevel));
    return 1;
}

// ------------------------------------------------------------- fetches

template <class T> int CHybridAnalogCapture::FetchFound(TvxComPtr<T>& slot, T** ppOut, int32_t nBit)
{
    // Last step shared by the interface fetches. The pointer goes out without an added reference,
    // since the slot holds it. The next fetch of the same kind resets that slot, so callers must
    // replace their older pointer then.
    if (!slot)
        return 0;
    m_nStatus |= nBit;
    if (ppOut)
        *ppOut = slot;
    return 1;
}

// The capture filter's interface through the builder; the slot is empty
// when the builder finds none.
template <class T>
bool CHybridAnalogCapture::FindOnCapture(const GUID* pCategory, const GUID* pType, REFIID riid, TvxComPtr<T>& slot)
{
    // Callers must have checked m_pBuilder and the capture filter. The builder also searches the
    // filters connected to the capture filter, which is how a tuner or TV audio interface is found
    // from here once the front end is wired.
    if (m_pBuilder->FindInterface(pCategory, pType, m_pAnalogCaptureFilter, riid, slot.PutVoid()) != S_OK)
        slot.Reset();
    return static_cast<bool>(slot);
}

int CHybridAnalogCapture::FetchTVTuner(IAMTVTuner** ppOut)
{
    // Emptied before the checks, so a failed fetch leaves no interface from an earlier graph
    // behind. The other fetches start the same way.
    m_pTVTunerIf.Reset();
    if (!m_pBuilder || !m_pAnalogCaptureFilter)
        return 0;
    // A device that delivers interleaved audio and video is looked up first; the plain video type
    // is the fallback.
    if (!FindOnCapture(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, IID_IAMTVTuner, m_pTVTunerIf))
        FindOnCapture(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, IID_IAMTVTuner, m_pTVTunerIf);
    return FetchFound(m_pTVTunerIf, ppOut, HAC_STATUS_TUNER);
}

int CHybridAnalogCapture::FetchVideoProcAmp(IAMVideoProcAmp** ppOut)
{
    m_pProcAmpIf.Reset();
    if (!m_pBuilder || !m_pAnalogCaptureFilter)
        return 0;
    // Null category and type put no limit on the pins searched, as this interface is not tied to
    // one stream.
    FindOnCapture(nullptr, nullptr, IID_IAMVideoProcAmp, m_pProcAmpIf);
    return FetchFound(m_pProcAmpIf, ppOut, HAC_STATUS_PROCAMP);
}

int CHybridAnalogCapture::FetchStreamConfig(IAMStreamConfig** ppOut)
{
    m_pStreamConfigIf.Reset();
    if (!m_pBuilder || !m_pAnalogCaptureFilter)
        return 0;
    // This is the preview pin's format interface. CaptureConfig keeps the capture pin's in a slot
    // of its own.
    FindOnCapture(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, IID_IAMStreamConfig, m_pStreamConfigIf);
    if (!FetchFound(m_pStreamConfigIf, ppOut, HAC_STATUS_STREAM_CONFIG))
        return 0;
    AM_MEDIA_TYPE* mt = nullptr;
    // Starts from the driver's current format and changes only some fields, so the rest stays as
    // the driver set it. Formats that cannot be resized are left alone, and the fetch succeeds
    // either way.
    if (m_pStreamConfigIf->GetFormat(&mt) == S_OK && IsResizable(mt)) {
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
        mt->subtype = MEDIASUBTYPE_UYVY;
        vih->bmiHeader.biCompression = MAKEFOURCC('U', 'Y', 'V', 'Y');
        vih->bmiHeader.biBitCount = 16;
        vih->bmiHeader.biWidth = 640;
        vih->bmiHeader.biHeight = 480;
        // 640 * 480 pixels of two bytes are 614400. The sample size below must agree with it.
        vih->bmiHeader.biSizeImage = 614400;
        vih->AvgTimePerFrame = FrameTime(m_dFrameRate);
        mt->lSampleSize = 614400;
        m_pStreamConfigIf->SetFormat(mt);
    }
    DeleteMediaType(mt);
    return 1;
}

int CHybridAnalogCapture::FetchVideoDecoder(IAMAnalogVideoDecoder** ppOut)
{
    m_pVideoDecoderIf.Reset();
    if (!m_pBuilder || !m_pAnalogCaptureFilter)
        return 0;
    FindOnCapture(nullptr, nullptr, IID_IAMAnalogVideoDecoder, m_pVideoDecoderIf);
    return FetchFound(m_pVideoDecoderIf, ppOut, HAC_STATUS_VIDEO_DECODER);
}

int CHybridAnalogCapture::FetchCrossbar(void** ppOut)
{
    // The old router goes first, so a pointer from an earlier fetch is dead from here on, even
    // when this one fails.
    delete m_pCrossbarRouter;
    m_pCrossbarRouter = nullptr;
    if (!m_pAnalogCaptureFilter)
        return 0;
    TvxComPtr<IEnumPins> pins;
    if (m_pAnalogCaptureFilter->EnumPins(pins.Put()) != S_OK || !pins)
        return 0;
    TvxComPtr<IPin> pin;
    // Walks the capture filter's pins until one yields a working router.
    while (!m_pCrossbarRouter && pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_DIRECTION dir;
        TvxComPtr<IKsPropertySet> props;
        if (pin->QueryDirection(&dir) != S_OK || dir != PINDIR_INPUT ||
            props.QueryFrom(pin, IID_IKsPropertySet) != S_OK || !props)
            continue;
        GUID category = GUID_NULL;
        DWORD returned = 0;
        // The pin's category tells the analog video input from other inputs. The router is built
        // from that pin.
        if (props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &returned) ==
                S_OK &&
            IsEqualGUID(category, PIN_CATEGORY_ANALOGVIDEOIN)) {
            // A constructor has no return value, so the router reports failure through hr. A
            // failed one is deleted, and the loop goes on to the next pin.
            HRESULT hr = S_OK;
            m_pCrossbarRouter = new CCrossbarRouter(pin, &hr);
            if (FAILED(hr)) {
                delete m_pCrossbarRouter;
                m_pCrossbarRouter = nullptr;
            }
        }
    }
    if (!m_pCrossbarRouter)
        return 0;
    m_nStatus |= HAC_STATUS_CROSSBAR;
    // Cast to the interface before it becomes a void pointer: the caller casts it back to
    // ICrossbarRouting, and a pointer to the whole class can have a different address.
    if (ppOut)
        *ppOut = static_cast<ICrossbarRouting*>(m_pCrossbarRouter);
    return 1;
}

int CHybridAnalogCapture::FetchTVAudio(IAMTVAudio** ppOut)
{
    m_pTVAudioIf.Reset();
    if (!m_pBuilder || !m_pAnalogCaptureFilter)
        return 0;
    FindOnCapture(nullptr, nullptr, IID_IAMTVAudio, m_pTVAudioIf);
    return FetchFound(m_pTVAudioIf, ppOut, HAC_STATUS_TV_AUDIO);
}

int CHybridAnalogCapture::FetchLine21Decoder(IAMLine21Decoder** ppOut)
{
    m_pLine21If.Reset();
    // The decoder is only looked for while captions are on, so SetClosedCaptions has to run first.
    if (!m_bClosedCaptions || !m_pBuilder || !m_pAnalogCaptureFilter)
        return 0;
    FindOnCapture(&LOOK_DOWNSTREAM_ONLY, nullptr, IID_IAMLine21Decoder, m_pLine21If);
    // A builder that does not walk downstream: the graph's Line 21 decoder.
    TvxComPtr<IEnumFilters> filters;
    if (!m_pLine21If && m_pGraph && m_pGraph->EnumFilters(filters.Put()) == S_OK && filters) {
        TvxComPtr<IBaseFilter> filter;
        while (!m_pLine21If && filters->Next(1, filter.Put(), nullptr) == S_OK)
            if (m_pLine21If.QueryFrom(filter, IID_IAMLine21Decoder) != S_OK)
                m_pLine21If.Reset();
    }
    if (!m_pLine21If)
        return 0;
    // Each successful fetch starts with captions hidden and a transparent background. The caller
    // switches the service on.
    m_pLine21If->SetServiceState(TVX_AM_L21_CCSTATE_Off);
    m_pLine21If->SetDrawBackgroundMode(TVX_AM_L21_DRAWBGMODE_Transparent);
    return FetchFound(m_pLine21If, ppOut, HAC_STATUS_LINE21);
}

CKsPropertyTuner* CHybridAnalogCapture::CreateTunerChip(long nStandard)
{
    return m_pbfTVTuner ? new CKsPropertyTuner(m_pbfTVTuner, nStandard) : nullptr;
}

// --------------------------------------------------------- capture format

IAMStreamConfig* CHybridAnalogCapture::CaptureConfig()
{
    // Looked up on first use and then kept. A failed lookup leaves the slot empty, so the next
    // call tries again. Callers must test for null.
    if (!m_pCaptureConfig && m_pBuilder && m_pAnalogCaptureFilter) {
        FindOnCapture(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, IID_IAMStreamConfig, m_pCaptureConfig);
    }
    return m_pCaptureConfig;
}

int CHybridAnalogCapture::ReadFirstCapability()
{
    IAMStreamConfig* config = CaptureConfig();
    if (!config)
        return 0;
    int count = 0, size = 0;
    if (config->GetNumberOfCapabilities(&count, &size) != S_OK || count <= 0 ||
        size < static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)))
        return 0;
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    AM_MEDIA_TYPE* mt = nullptr;
    // Only the first capability is read. The media type that comes with it is not needed and is
    // freed at once.
    if (config->GetStreamCaps(0, &mt, reinterpret_cast<BYTE*>(&caps)) != S_OK)
        return 0;
    DeleteMediaType(mt);
    m_nCapsWidth = caps.InputSize.cx;
    m_nCapsHeight = caps.InputSize.cy;
    // The default is set only after a successful read, and before ConnectToRenderer copies the
    // size.
    if (m_PreviewSize.width <= 0 || m_PreviewSize.height <= 0)
        m_PreviewSize = {640, 480};
    return 1;
}

// Reads the current format, changes it and hands it back. It returns 0 and leaves the driver's
// format as it was when the size is not positive or the format is not a resizable one.
int CHybridAnalogCapture::SetCaptureSize(int32_t nWidth, int32_t nHeight)
{
    IAMStreamConfig* config = CaptureConfig();
    if (!config || nWidth <= 0 || nHeight <= 0)
        return 0;
    AM_MEDIA_TYPE* mt = nullptr;
    if (config->GetFormat(&mt) != S_OK)
        return 0;
    int result = 0;
    if (IsResizable(mt)) {
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
        // Lines are counted with the width rounded up to a multiple of four: 638x480 gives 640 *
        // 480 * 2 = 614400. The header keeps the width that was asked for.
        const DWORD image = static_cast<DWORD>(((nWidth + 3) & ~3) * nHeight * 2);
        mt->subtype = MEDIASUBTYPE_UYVY;
        vih->bmiHeader.biCompression = MAKEFOURCC('U', 'Y', 'V', 'Y');
        vih->bmiHeader.biBitCount = 16;
        vih->bmiHeader.biWidth = nWidth;
        vih->bmiHeader.biHeight = nHeight;
        vih->bmiHeader.biSizeImage = image;
        vih->AvgTimePerFrame = FrameTime(m_dFrameRate);
        mt->lSampleSize = image;
        result = config->SetFormat(mt) == S_OK ? 1 : 0;
    }
    DeleteMediaType(mt);
    return result;
}

// Works like SetCaptureSize but rewrites only the frame time, so it can run before or after a size
// change.
int CHybridAnalogCapture::ApplyFrameRate()
{
    IAMStreamConfig* config = CaptureConfig();
    if (!config)
        return 0;
    AM_MEDIA_TYPE* mt = nullptr;
    if (config->GetFormat(&mt) != S_OK)
        return 0;
    int result = 0;
    if (IsResizable(mt)) {
        reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame = FrameTime(m_dFrameRate);
        result = config->SetFormat(mt) == S_OK ? 1 : 0;
    }
    DeleteMediaType(mt);
    return result;
}

int CHybridAnalogCapture::SetFrameRate(const float* pRate)
{
    if (!pRate)
        return 0;
    // Stored even without a capture filter, because later format changes read it. The result is 1
    // whether or not the driver takes the rate.
    m_dFrameRate = *pRate;
    if (CaptureConfig())
        ApplyFrameRate();
    return 1;
}

int CHybridAnalogCapture::SetRecordSize(const uint32_t* pWord)
{
    if (!pWord || !CaptureConfig())
        return 0;
    ReadFirstCapability();
    // The raw word is kept even when it is 0, while m_RecordSize then keeps its former value.
    m_nRecordSizeWord = *pWord;
    if (*pWord == 0)
        return 0;
    // Width in the upper half, height in the lower: 0x02D00240 gives 720x576.
    m_RecordSize = {static_cast<int32_t>(*pWord >> 16), static_cast<int32_t>(*pWord & 0xFFFF)};
    return SetCaptureSize(m_RecordSize.width, m_RecordSize.height);
}

// ----------------------------------------------------------- register

int CHybridAnalogCapture::WriteRegister(HAC_REGISTER_ACCESS* pAccess)
{
    TvxComPtr<IKsPropertySet> props;
    if (!pAccess || !m_pAnalogCaptureFilter || props.QueryFrom(m_pAnalogCaptureFilter, IID_IKsPropertySet) != S_OK ||
        !props)
        return 0;
    // The driver writes into the buffer it is given: the caller's byte
    // changes only when the transfer worked.
    uint8_t reg = pAccess->reg;
    uint8_t value = 0;
    TvxBdaI2CInstance instance;
    TvxBdaI2CData data;
    TvxBdaI2CPack(pAccess->address, &reg, 1, &value, 1, &instance, &data);
    DWORD returned = 0;
    // The exchange runs through a property Get, so what pAccess->value held before is not used as
    // input.
    const HRESULT hr = props->Get(PROPSETID_TVX_BDA_I2C, 0, &instance, sizeof instance, &data, sizeof data, &returned);
    // Blocks the calling thread for 100 ms, after a failed transfer too.
    Sleep(100);
    if (FAILED(hr))
        return 0;
    pAccess->value = value;
    return 1;
}
