// CDigitalCaptureBase: construction, the command dispatch, sound and
// picture controls and the snapshot. The other roles have a file each (see
// HybridCaptureParts.h).
#include "DigitalCaptureBase.h"

#include "DTVTrace.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "GraphCommands.h"
#include "GraphSnapshot.h"
#include "HybridCaptureParts.h"

namespace {

// One row per property: minimum, maximum, step, default, and a last value that is 0 throughout.
// The defaults match decoder levels 0, 1, 0, 1 and 120 in the two conversions below.
constexpr int kProcAmpRanges[5][5] = {
    {0, 255, 1, 128, 0}, {0, 127, 1, 68, 0}, {-128, 127, 1, 0, 0}, {0, 127, 1, 64, 0}, {-8, 7, 1, 0, 0}};

} // namespace

// Contrast and saturation have a bend at level 1: contrast 0 to 1 covers 0 to 68, and each further
// unit adds 6, so level 3 gives (3 - 1) x 6 + 68 = 80. The cast cuts fractions toward zero:
// brightness -1 gives 127.5, stored as 127. Nothing is clamped to the range table.
int32_t DtvProcAmpFromDecoder(int nProperty, double d)
{
    switch (nProperty) {
    case 0: return static_cast<int32_t>(d * 0.5 + 128);
    case 1: return static_cast<int32_t>(d <= 1 ? d * 68 : (d - 1) * 6 + 68);
    case 2: return static_cast<int32_t>(d);
    case 3: return static_cast<int32_t>(d <= 1 ? d * 64 : (d - 1) * 6 + 64);
    case 4: return static_cast<int32_t>(d / 15 - 8);
    default: return 0;
    }
}

// The inverse of DtvProcAmpFromDecoder, with the same bends: contrast 80 gives 12 / 6 + 1 = 3. The
// floating-point divisors keep the fraction of an integer value. A change to either function needs
// the matching change in the other.
double DtvProcAmpToDecoder(int nProperty, int32_t v)
{
    switch (nProperty) {
    case 0: return (v - 128) * 2.0;
    case 1: return v > 68 ? (v - 68) / 6.0 + 1 : v / 68.0;
    case 2: return v;
    case 3: return v > 64 ? (v - 64) / 6.0 + 1 : v / 64.0;
    case 4: return (v + 8) * 15.0;
    default: return 0;
    }
}

// DirectShow volume is in hundredths of a decibel, from -10000 (silence) to 0 (full). Level 50
// gives -602 and level 1 gives -4000, so the step down to 0 is a jump. The first test also keeps
// log10 away from zero.
long DtvVolumeFromLevel(int32_t level)
{
    if (level <= 0)
        return -10000;
    if (level >= 100)
        return 0;
    return static_cast<long>(2000.0 * std::log10(level / 100.0));
}

CDigitalCaptureBase::CDigitalCaptureBase(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : CGraphComponent(pGraph, pBuilder)
{
    m_nKind = GC_KIND_CAPTURE;
    m_nStatus = 0x3F;
    // The slot count is fixed here for the object's life as far as the loops below go: they run to
    // this member, not to the global, which may change later. With a count of 0 no array is
    // allocated.
    m_nSubChannelSlots = g_nSubChannelSlots > 0 ? g_nSubChannelSlots : 0;
    // The trailing parentheses zero the plain members, so a new slot has no demultiplexer and is
    // not in use.
    if (m_nSubChannelSlots)
        m_pSubChannels = new SubChannelSlot[m_nSubChannelSlots]();
}

CDigitalCaptureBase::~CDigitalCaptureBase()
{
    // A sub-channel graph still holding a slot would be left on freed filters.
    int held = 0;
    for (int i = 0; i < m_nSubChannelSlots; ++i)
        held += m_pSubChannels[i].bInUse ? 1 : 0;
    if (held)
        DTVTrace("sub-channel slots still held at teardown: %d\n", held);
    // Filters leave the graph in this order; the holders of the other
    // interfaces are emptied in the order they were always released.
    RemoveAndRelease(m_pbfNetworkProvider);
    RemoveAndRelease(m_pbfBDA_DVBT_DigitalCap);
    RemoveAndRelease(m_pbfBDA_DVBT_Tuner);
    RemoveAndRelease(m_pbfTIF);
    RemoveSubChannels();
    RemoveAndRelease(m_pbfBDA_Stream);
    RemoveAndRelease(m_pbfPsiParser);
    RemoveAndRelease(m_pbfTeletextParser);
    RemoveAndRelease(m_pbfAudioRenderer);
    RemoveAndRelease(m_pbfAudioDecoder);
    RemoveAndRelease(m_pbfVideoDecoder);
    RemoveAndRelease(m_pbfDemux);
    m_pMoniker.Reset();
    m_pGuideData.Reset();
    m_pTuningSpace.Reset();
    m_pBdaTuner.Reset();
    delete[] m_pSubChannels;
    m_pSubChannels = nullptr;
}

// The filter leaves the graph while this holder still keeps its reference; only then is the holder
// emptied. Empty holders are skipped, so a partly built graph can be torn down by the same
// sequence.
void CDigitalCaptureBase::RemoveAndRelease(TvxComPtr<IBaseFilter>& filter)
{
    if (!filter)
        return;
    RemoveFilter(filter);
    filter.Reset();
}

// The three picture-control ranges are handled first, the offset in the range being the property
// number; other codes go through the switch, and unknown ones answer 0. The type behind pArg
// depends on the code and the casts cannot check it, so a caller must pass exactly the type its
// code expects.
int CDigitalCaptureBase::Command(int32_t nCode, void* pArg)
{
    int32_t* pInt = static_cast<int32_t*>(pArg);
    if (nCode >= GMC_GET_PROCAMP_RANGE && nCode <= GMC_GET_PROCAMP_RANGE_LAST)
        return ProcAmpRange(nCode - GMC_GET_PROCAMP_RANGE, pInt);
    if (nCode >= GMC_GET_PROCAMP && nCode <= GMC_GET_PROCAMP_LAST)
        return GetProcAmp(nCode - GMC_GET_PROCAMP, pInt);
    if (nCode >= GMC_SET_PROCAMP && nCode <= GMC_SET_PROCAMP_LAST)
        return SetProcAmp(nCode - GMC_SET_PROCAMP, pInt);
    switch (nCode) {
    case GMC_BUILD_GRAPH: return BuildGraph(pArg);
    // Accepted with nothing to do, so the caller sees success.
    case GMC_SET_AUDIO_CAPTURE_DEVICE: return 1;
    case GMC_SAVE_SNAPSHOT: return SaveSnapshot(static_cast<const char*>(pArg));
    // Answers 1 even without a decoder, since there is then no grab to cancel.
    case GMC_CANCEL_SNAPSHOT: {
        const auto snap = QueryFilter<ITvixSnapShot>(m_pbfVideoDecoder, TVX_IID_ITvixSnapShot);
        if (snap) {
            snap->CancelGrab();
        }
        return 1;
    }
    case GMC_TUNE_AND_WAIT_LOCK: return TuneAndWaitLock(pInt);
    case GMC_SET_CAPTURE_MODE:
        if (!pInt)
            return 0;
        m_nMode = *pInt;
        return 1;
    case GMC_SET_DTV_CHANNEL: return SetChannel(pInt);
    case GMC_SET_DTV_BANDWIDTH: return pArg ? SetBandwidth(*static_cast<uint16_t*>(pArg)) : 0;
    case GMC_GET_SIGNAL_OBJECT: return GetSignalObject(static_cast<void**>(pArg));
    case GMC_IS_SIGNAL_LOCKED: return IsSignalLocked();
    case GMC_GET_SIGNAL_QUALITY: return GetSignalQuality(pInt);
    case GMC_GET_SERVICE_TABLE: return GetServiceTable(static_cast<DigitalServiceRecord*>(pArg));
    case GMC_GET_SERVICE_COUNT: {
        if (!pInt)
            return 0;
        *pInt = 0;
        // Without the tables, or when the call fails, the answer is still 1 with a count of 0. A
        // reported count is held between 0 and TVX_SERVICE_TABLE_RECORDS.
        const auto tables = QueryFilter<ITvixPsiTables>(m_pbfPsiParser, IID_ITvixPsiTables);
        if (tables) {
            int count = 0;
            if (tables->GetServiceCount(&count) == S_OK)
                *pInt = count < 0 ? 0 : (count > TVX_SERVICE_TABLE_RECORDS ? TVX_SERVICE_TABLE_RECORDS : count);
        }
        return 1;
    }
    case GMC_SET_RECORD_KIND:
        if (!pInt)
            return 0;
        m_nRecordKind = *pInt;
        return 1;
    // Reads the connected kind, not the requested one stored by GMC_SET_RECORD_KIND, so the two
    // can differ.
    case GMC_GET_RECORD_KIND:
        if (!pInt)
            return 0;
        *pInt = m_nConnectedRecordKind;
        return 1;
    case GMC_GET_PRESENT_EVENT: return GetPresentEvent(static_cast<DigitalGuideRequest*>(pArg));
    case GMC_GET_EVENT_LIST: return GetEventList(static_cast<DigitalGuideRequest*>(pArg));
    // Only advances the counter that GMC_GET_EVENT_COUNT reads; pArg is not used.
    case GMC_POLL_GRAPH_EVENTS: ++m_nTuneCount; return 1;
    // The counter is written as 16 bits, so pArg must point to a uint16_t.
    case GMC_GET_EVENT_COUNT:
        if (!pArg)
            return 0;
        *static_cast<uint16_t*>(pArg) = m_nTuneCount;
        return 1;
    case GMC_RESET_TUNING_STATE:
        // Retunes to the idle frequency only if one is set and no scan frequency is recorded. The
        // test must come before the clearing below, which would make the second condition true
        // every time.
        if (m_nIdleTuneHz && !m_nScanFrequency)
            ScanTune(m_nIdleTuneHz);
        m_nScanFrequency = 0;
        m_nRequestBandwidth = 0;
        m_nBandwidth = 0;
        return 1;
    case GMC_SET_AUDIO_DECODER_OPTION: return SetAudioDecoderOption(pInt);
    case GMC_PSI_GET_VALUE: return PsiGetValue();
    case GMC_PSI_SET_VALUE: return PsiSetValue(pInt);
    case GMC_SET_AUDIO_CHANNEL: return SetBalance(pInt);
    // Hands out the first slot that has a demultiplexer and is not in use. The slot is not marked
    // as taken here, so a second request before bInUse is set returns the same one. The pointer
    // leads into m_pSubChannels, which the destructor frees.
    case GMC_GET_FREE_SUBCHANNEL: {
        SubChannelSlot** out = static_cast<SubChannelSlot**>(pArg);
        if (!out)
            return 0;
        *out = nullptr;
        for (int i = 0; i < m_nSubChannelSlots; ++i) {
            if (m_pSubChannels[i].pDemux && !m_pSubChannels[i].bInUse) {
                *out = &m_pSubChannels[i];
                return 1;
            }
        }
        return 0;
    }
    // Muting goes through the volume: switching it off sets 0, full volume, not the earlier level.
    // A lower level has to be sent again with GMC_SET_VOLUME.
    case GMC_SET_MUTE: return pInt ? SetVolume(*pInt ? -10000 : 0) : 0;
    case GMC_SET_LOCK_WAIT:
        if (!pInt)
            return 0;
        m_nLockWait = *pInt;
        return 1;
    case GMC_SUSPEND_VIDEO_DECODERS: return SuspendVideoDecoders(pInt);
    case GMC_SET_VOLUME: return pInt ? SetVolume(DtvVolumeFromLevel(*pInt)) : 0;
    // Once sub-channels are built, a repeated request answers 1 without building again.
    case GMC_BUILD_SUBCHANNELS: return m_nSubChannelsBuilt > 0 ? 1 : BuildSubChannels();
    case GMC_SET_RENDERER_ORDER: return SetSlotRendererOrder(pInt);
    case GMC_REMOVE_SUBCHANNELS: RemoveSubChannels(); return 1;
    case GMC_DELIVER_BLACK_FRAME: {
        const auto status = QueryFilter<ITvixDecStatus>(m_pbfVideoDecoder, TVX_IID_ITvixDecStatus);
        if (status) {
            status->DeliverBlackFrame();
        }
        return 0;
    }
    default: return 0;
    }
}

// ------------------------------------------------------- sound and picture

int CDigitalCaptureBase::SetVolume(long nVolume)
{
    const auto audio = QueryFilter<IBasicAudio>(m_pbfAudioRenderer, IID_IBasicAudio);
    if (!audio)
        return 0;
    const HRESULT hr = audio->put_Volume(nVolume);
    // Only S_OK counts; other success codes answer 0 as well.
    return hr == S_OK ? 1 : 0;
}

int CDigitalCaptureBase::SetBalance(const int32_t* pChannel)
{
    if (!pChannel)
        return 0;
    const auto audio = QueryFilter<IBasicAudio>(m_pbfAudioRenderer, IID_IBasicAudio);
    if (!audio)
        return 0;
    // Channel 1 silences the right side, 2 silences the left, and any other value plays both.
    const long balance = *pChannel == 1 ? -10000 : (*pChannel == 2 ? 10000 : 0);
    const HRESULT hr = audio->put_Balance(balance);
    return hr == S_OK ? 1 : 0;
}

int CDigitalCaptureBase::ProcAmpRange(int nProperty, int32_t* pOut)
{
    if (!pOut)
        return 0;
    // The caller must provide room for five values. A property beyond the table still answers 1,
    // with 0, 0, 1, 0, 0: an empty range with step 1. GetProcAmp and SetProcAmp refuse such a
    // property.
    for (int i = 0; i < 5; ++i)
        pOut[i] = nProperty < 5 ? kProcAmpRanges[nProperty][i] : (i == 2 ? 1 : 0);
    return 1;
}

int CDigitalCaptureBase::GetProcAmp(int nProperty, int32_t* pOut)
{
    if (!pOut || nProperty >= 5)
        return 0;
    const auto s = QueryFilter<ITvixDecSettings>(m_pbfVideoDecoder, TVX_IID_ITvixDecSettings);
    if (!s)
        return 0;
    double d = 0;
    // Properties of 5 and above were refused earlier, so the default branch stands for property 4.
    switch (nProperty) {
    case 0: d = s->GetBrightness(); break;
    case 1: d = s->GetContrast(); break;
    case 2: d = s->GetHue(); break;
    case 3: d = s->GetSaturation(); break;
    default: d = s->GetExtraLevel(); break;
    }
    *pOut = DtvProcAmpFromDecoder(nProperty, d);
    return 1;
}

int CDigitalCaptureBase::SetProcAmp(int nProperty, const int32_t* pValue)
{
    if (!pValue || nProperty >= 5)
        return 0;
    const auto s = QueryFilter<ITvixDecSettings>(m_pbfVideoDecoder, TVX_IID_ITvixDecSettings);
    if (!s)
        return 0;
    // The value is not checked against kProcAmpRanges; one outside the range is converted by the
    // same formula and passed on.
    const double d = DtvProcAmpToDecoder(nProperty, *pValue);
    HRESULT hr;
    switch (nProperty) {
    case 0: hr = s->SetBrightness(d); break;
    case 1: hr = s->SetContrast(d); break;
    case 2: hr = s->SetHue(d); break;
    case 3: hr = s->SetSaturation(d); break;
    default: hr = s->SetExtraLevel(d); break;
    }
    return hr == S_OK ? 1 : 0;
}

int CDigitalCaptureBase::SuspendVideoDecoders(const int32_t* pFlag)
{
    if (!pFlag)
        return 0;
    // Any non-zero flag sets the option and 0 clears it. A decoder without the option interface is
    // passed over, and the command still answers 1.
    auto suspend = [&](IBaseFilter* decoder) {
        const auto option = QueryFilter<ITvixDecOption>(decoder, TVX_IID_ITvixDecOption);
        if (option) {
            option->SetOption(*pFlag != 0);
        }
    };
    suspend(m_pbfVideoDecoder);
    for (int i = 0; i < m_nSubChannelSlots; ++i)
        suspend(m_pSubChannels[i].pVideoDecoder);
    return 1;
}

int CDigitalCaptureBase::SetAudioDecoderOption(const int32_t* pValue)
{
    if (!pValue)
        return 0;
    const auto settings = QueryFilter<ITvixAudioDecoderSettings>(m_pbfAudioDecoder, IID_ITvixAudioDecoderSettings);
    if (!settings)
        return 0;
    // The value goes to the decoder as given, with no range check here.
    const HRESULT hr = settings->SetChannelMode(*pValue);
    return hr == S_OK ? 1 : 0;
}

// ---------------------------------------------------------------- snapshot

int CDigitalCaptureBase::SaveSnapshot(const char* pszPath)
{
    // The video decoder serves both as the source of the frame count and as the grabber. With the
    // default waits the call can hold its caller for about 7 seconds, and an answer of 0 may still
    // leave a black picture at the path.
    const SNAPSHOT_REQUEST request = {m_pbfVideoDecoder, m_pbfVideoDecoder, pszPath};
    return TakeSnapshot(request) == SNAPSHOT_OK ? 1 : 0;
}
