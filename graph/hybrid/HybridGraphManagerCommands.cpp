// CHybridGraphManager: the command table (the codes it answers itself and
// those it passes unchanged to the recorder, the capture or the renderer),
// analog tuning, the frequency-table tuner and the tuner chip.
#include "HybridGraphManager.h"

#include <cstring>
#include <new>

#include "ChannelTableFile.h"
#include "DShowDeviceList.h"
#include "FreqTableTuner.h"
#include "GraphCommands.h"
#include "HybridAnalogCapture.h"
#include "KsPropertyTuner.h"
#include "LastError.h"
#include "RecorderComponent.h"
#include "RecorderTarget.h"
#include "SubChannelGraph.h"
#include "TunerSettingsFile.h"
#include "VideoRendererComponent.h"

namespace {

// Code ranges, both ends included.
struct CodeRange {
    int32_t first;
    int32_t last;
};

const CodeRange kEncoderCodes[] = {
    {1, 1},     {114, 115}, {400, 404}, {410, 414}, {420, 425},   {427, 427},   {430, 432},   {435, 436},
    {451, 451}, {454, 456}, {480, 480}, {482, 482}, {484, 484},   {490, 492},   {500, 500},   {502, 502},
    {504, 504}, {506, 507}, {521, 521}, {523, 526}, {1020, 1020}, {1500, 1507}, {1510, 1510}, {1512, 1519},
};

const CodeRange kCaptureCodes[] = {
    {100, 100}, {102, 103}, {105, 105}, {136, 137}, {143, 144}, {148, 148}, {155, 159}, {161, 163},   {165, 170},
    {179, 179}, {183, 183}, {300, 305}, {313, 313}, {595, 596}, {629, 629}, {631, 632}, {1508, 1509}, {2020, 2020},
};

const CodeRange kRendererCodes[] = {
    {149, 150}, {310, 312}, {314, 314}, {627, 628}, {634, 634},
};

template <size_t N> bool InRanges(const CodeRange (&ranges)[N], int32_t code)
{
    for (const CodeRange& r : ranges)
        if (code >= r.first && code <= r.last)
            return true;
    return false;
}

constexpr long kSignalEventCode = 32888; // 0x8078
constexpr DWORD kChipSettleMs = 100;
constexpr DWORD kTableTuneSettleMs = 80;

} // namespace

int CHybridGraphManager::PassToEncoder(int32_t nCode, void* pArg)
{
    return m_pEncoder ? m_pEncoder->Command(nCode, pArg) : 0;
}
int CHybridGraphManager::PassToCapture(int32_t nCode, void* pArg)
{
    return PassToComponent(m_pCapture, nCode, pArg);
}
int CHybridGraphManager::PassToRenderer(int32_t nCode, void* pArg)
{
    return m_pRenderer ? m_pRenderer->Command(nCode, pArg) : 0;
}

int CHybridGraphManager::Command(int32_t nCode, void* pArg)
{
    int32_t* pInt = static_cast<int32_t*>(pArg);
    long* pLong = static_cast<long*>(pArg);
    if (InRanges(kEncoderCodes, nCode))
        return PassToEncoder(nCode, pArg);
    if (InRanges(kCaptureCodes, nCode) || (nCode == GMC_WRITE_REGISTER && pArg))
        return PassToCapture(nCode, pArg);
    if (InRanges(kRendererCodes, nCode))
        return PassToRenderer(nCode, pArg);
    if (nCode >= GMC_GET_PROCAMP_RANGE && nCode <= GMC_SET_PROCAMP_LAST) {
        if (pArg && IsDigitalMode() && m_pCapture)
            return PassToCapture(nCode, pArg);
        return CGraphManager::Command(nCode, pArg);
    }
    switch (nCode) {
    case GMC_SET_AUDIO_CAPTURE_DEVICE: return SetAudioCaptureDevice(static_cast<const char*>(pArg));
    // Neither answers yes before a capture kind exists.
    case GMC_IS_ANALOG_MODE: return m_pCapture && !IsDigitalMode() ? 1 : 0;
    case GMC_SELECT_CAPTURE_KIND: return SelectCaptureKind(pInt);
    case GMC_IS_DIGITAL_MODE: return m_pCapture && IsDigitalMode() ? 1 : 0;
    case GMC_GET_MAX_CHANNEL:
    case GMC_GET_MIN_CHANNEL: return GetChannelRange(nCode, pLong);
    case GMC_SET_ANALOG_CHANNEL: return SetAnalogChannel(pLong);
    case GMC_SET_COUNTRY_CODE: return SetCountryCode(pLong);
    case GMC_SET_INPUT_TYPE: return SetInputType(pLong);
    case GMC_GET_TV_FORMAT: return GetTVFormat(pLong);
    case GMC_SET_TV_FORMAT: return SetTVFormat(pLong);
    case GMC_GET_VIDEO_CONNECTOR:
    case GMC_SELECT_VIDEO_CONNECTOR: return IsDigitalMode() ? 0 : CGraphManager::Command(nCode, pArg);
    case GMC_TUNE_AND_WAIT_LOCK: return TuneAndWait(pInt);
    case GMC_SET_CLOSED_CAPTIONS: return SetClosedCaptions(pInt);
    case GMC_SET_AUDIO_PREVIEW: return SetAudioPreview(pInt);
    case GMC_SET_CHANNEL_COUNT:
        if (!pInt)
            return 0;
        m_nChannelMax = *pInt;
        m_nChannelMin = *pInt > 0 ? 1 : 0;
        return 0;
    case GMC_SET_DTV_CHANNEL: return SetDtvChannel(pInt);
    case GMC_SET_DTV_BANDWIDTH:
        if (!pArg)
            return 0;
        m_DtvChannel[1] = *static_cast<uint16_t*>(pArg);
        return PassToCapture(nCode, pArg);
    case GMC_SET_RECORD_KIND: PassToEncoder(nCode, pArg); return PassToCapture(nCode, pArg);
    case GMC_POLL_GRAPH_EVENTS: return PollGraphEvents();
    case GMC_CREATE_SUBCHANNEL_GRAPH: return CreateSubChannelGraph(static_cast<CGraphManager**>(pArg));
    case GMC_SET_MUTE: return SetMute(pInt);
    case GMC_GET_VOLUME:
        if (!pInt)
            return 0;
        *pInt = m_nVolume;
        return 1;
    case GMC_SET_VOLUME: return SetVolume(pInt);
    case GMC_GET_VOLUME_MAX:
        if (!pInt)
            return 0;
        *pInt = 100;
        return 1;
    case GMC_GET_VOLUME_MIN:
        if (!pInt)
            return 0;
        *pInt = 0;
        return 1;
    case GMC_REC_SET_SPLIT_SIZE:
    case GMC_REC_SET_FRAME_RATE:
    case GMC_REC_SET_VIDEO_SIZE:
    case GMC_REC_SET_AUDIO_SAMPLE_RATE:
    case GMC_SET_DIRECT_BURN: {
        const int captured = PassToCapture(nCode, pArg);
        return m_pEncoder ? m_pEncoder->Command(nCode, pArg) : captured;
    }
    case GMC_REC_SET_FORMAT: return SetRecordFormat(pInt);
    case GMC_SET_RENDERER_ORDER: return SetRendererOrder(pInt);
    case GMC_GET_COLOR_KEY: return m_pRenderer && pArg && m_pRenderer->Command(nCode, pArg) ? 1 : 0;
    case GMC_LOCATE_CHANNEL_TABLE:
        return pInt ? LocateChannelTableFile(*pInt, m_szChannelTablePath, m_szTunerSettingsPath) : 0;
    case GMC_USE_TABLE_TUNER: return UseTableTuner(pInt);
    case GMC_TUNE_CHIP: return TuneChip(pInt);
    case GMC_BURN_FINISH: {
        const int result = PassToEncoder(nCode, pArg);
        int32_t off = 0;
        PassToCapture(GMC_SET_BURN_TARGET, &off);
        return result;
    }
    default: return CGraphManager::Command(nCode, pArg);
    }
}

int32_t CHybridGraphManager::StopForChange()
{
    const int32_t state = m_nState;
    Stop();
    return state;
}

void CHybridGraphManager::RestoreRunState(int32_t nState)
{
    if (nState == GM_STATE_RUNNING)
        Run();
    else if (nState == GM_STATE_PAUSED)
        Pause();
}

int CHybridGraphManager::SetAudioCaptureDevice(const char* pszName)
{
    if (!m_pCapture)
        return 0;
    CDShowDeviceList list(CLSID_AudioInputDeviceCategory, "AudioCaptureList");
    if (list.GetCount() == 0) {
        g_LastError.SetError(LASTERR_NO_CAPTURE_DEVICE);
        return 0;
    }
    const int32_t state = StopForChange();
    int index = 0;
    for (int i = 0; pszName && i < list.GetCount(); ++i) {
        char name[512];
        DeviceNameToAnsi(list.GetAt(i)->m_szFriendlyName, name, sizeof(name));
        if (std::strcmp(name, pszName) == 0) {
            index = i;
            break;
        }
    }
    PassToCapture(GMC_SET_AUDIO_CAPTURE_DEVICE, list.GetAt(index));
    RestoreRunState(state);
    return 1;
}

// -------------------------------------------------------------- tuning

int CHybridGraphManager::GetChannelRange(int32_t nCode, long* pOut)
{
    int result = 0;
    if (IsDigitalMode()) {
        result = 1;
    } else if (m_pTuner) {
        long min = 0, max = 0;
        if (m_pTuner->ChannelMinMax(&min, &max) == S_OK) {
            m_nChannelMin = min;
            m_nChannelMax = max;
            result = 1;
        }
    }
    if (pOut)
        *pOut = nCode == GMC_GET_MAX_CHANNEL ? m_nChannelMax : m_nChannelMin;
    return result;
}

int CHybridGraphManager::SetAnalogChannel(const long* pChannel)
{
    if (!pChannel)
        return 0;
    const long n = *pChannel;
    int32_t settle = 1;
    PassToCapture(GMC_SET_SETTLE_FRAMES, &settle);
    int result = 0;
    if (m_bUseTableTuner) {
        if (m_pTableTuner && m_pTableTuner->SetChannelWithAfc(static_cast<int>(n))) {
            m_nChannel = n;
            result = 1;
        }
    } else if (m_pTuner && n >= m_nChannelMin && n <= m_nChannelMax) {
        result = m_pTuner->put_Channel(n, AMTUNER_SUBCHAN_NO_TUNE, AMTUNER_SUBCHAN_NO_TUNE) == S_OK ? 1 : 0;
        m_nChannel = n;
    }
    // Multi-standard countries need the standard again after a change; a
    // tune that failed stays failed.
    if (m_bReapplyTVFormat && m_nTVFormat) {
        long standard = m_nTVFormat;
        const int reapplied = CGraphManager::Command(GMC_SET_TV_FORMAT, &standard);
        if (result)
            result = reapplied;
    }
    settle = 0;
    PassToCapture(GMC_SET_SETTLE_FRAMES, &settle);
    return result;
}

int CHybridGraphManager::SetCountryCode(long* pCode)
{
    if (!m_pCapture || !pCode)
        return 0;
    const int result = CGraphManager::Command(GMC_SET_COUNTRY_CODE, pCode);
    if (result)
        m_bReapplyTVFormat = IsMultiStandardCountry(*pCode) ? 1 : 0;
    return result;
}

int CHybridGraphManager::SetInputType(long* pType)
{
    if (!pType)
        return 0;
    const int result = CGraphManager::Command(GMC_SET_INPUT_TYPE, pType);
    m_bCableInput = *pType == 0 ? 1 : 0;
    if (m_bUseTableTuner && m_pTableTuner) {
        m_pTableTuner->m_nSelector = m_bCableInput;
        m_pTableTuner->SetChannelWithAfc(m_nChannel);
    }
    return result;
}

int CHybridGraphManager::GetTVFormat(long* pOut)
{
    if (!pOut)
        return 0;
    if (m_nTVFormat) {
        *pOut = m_nTVFormat;
        return 1;
    }
    const int result = CGraphManager::Command(GMC_GET_TV_FORMAT, pOut);
    if (result)
        m_nTVFormat = static_cast<int32_t>(*pOut);
    return result;
}

int CHybridGraphManager::SetTVFormat(long* pStandard)
{
    if (!pStandard)
        return 0;
    if (m_bReapplyTVFormat && m_nTVFormat && *pStandard == m_nTVFormat)
        return 1;
    const int result = CGraphManager::Command(GMC_SET_TV_FORMAT, pStandard);
    // Only a standard that was set is remembered as current.
    if (result)
        m_nTVFormat = static_cast<int32_t>(*pStandard);
    return result;
}

int CHybridGraphManager::TuneAndWait(int32_t* pValue)
{
    if (!pValue)
        return 0;
    if (IsDigitalMode())
        return m_pCapture ? PassToCapture(GMC_TUNE_AND_WAIT_LOCK, pValue) : 0;
    if (m_bUseTableTuner && m_pTableTuner) {
        m_pTableTuner->SetChannel(*pValue);
        Sleep(kTableTuneSettleMs);
        long present = 0;
        return m_pTuner && m_pTuner->SignalPresent(&present) == S_OK && present == 1 ? 1 : 0;
    }
    long found = 0;
    return m_pTuner && m_pTuner->AutoTune(*pValue, &found) == S_OK && found ? 1 : 0;
}

int CHybridGraphManager::SetDtvChannel(int32_t* pChannel)
{
    if (!pChannel)
        return 0;
    for (int i = 0; i < 5; ++i)
        if (pChannel[i] > 0)
            m_DtvChannel[i] = pChannel[i];
    return PassToCapture(GMC_SET_DTV_CHANNEL, pChannel);
}

int CHybridGraphManager::UseTableTuner(const int32_t* pOn)
{
    if (!pOn)
        return 0;
    m_bUseTableTuner = *pOn;
    if (!*pOn) {
        delete m_pTableTuner;
        m_pTableTuner = nullptr;
        return 1;
    }
    if (!m_pTunerChip)
        CreateTunerChip();
    if (!m_pTableTuner && m_pTunerChip)
        m_pTableTuner = new CFreqTableTuner(m_pTunerChip);
    if (!m_pTableTuner)
        return 0;
    const int result = m_pTableTuner->LoadTable(m_szChannelTablePath);
    m_pTableTuner->m_nSelector = m_bCableInput;
    return result;
}

int CHybridGraphManager::CreateTunerChip()
{
    if (IsDigitalMode())
        return 0;
    auto* analog = dynamic_cast<CHybridAnalogCapture*>(m_pCapture);
    // The table tuner holds the chip: it goes first.
    delete m_pTableTuner;
    m_pTableTuner = nullptr;
    delete m_pTunerChip;
    m_pTunerChip = analog ? analog->CreateTunerChip(m_nTVFormat ? static_cast<long>(m_nTVFormat)
                                                                : static_cast<long>(TVX_STD_PAL_B))
                          : nullptr;
    return m_pTunerChip ? m_pTunerChip->Init(m_szTunerSettingsPath) : 0;
}

int CHybridGraphManager::TuneChip(int32_t* pArg)
{
    if (!pArg)
        return 0;
    if (!m_pTunerChip) {
        if (!LocateTunerSettingsFile(m_szTunerSettingsPath))
            return 0;
        CreateTunerChip();
        if (!m_pTunerChip)
            return 0;
    }
    m_nChannel = pArg[0];
    const int result = m_pTunerChip->SetFrequencyHz(pArg[1]);
    Sleep(kChipSettleMs);
    pArg[0] = m_pTunerChip->GetTuneStatus() & 0xFF;
    return result;
}

// --------------------------------------------------- captions and sound

int CHybridGraphManager::SetClosedCaptions(const int32_t* pOn)
{
    if (!m_pCapture || !m_pRenderer || !pOn || m_nMode != GM_MODE_PREVIEW)
        return 0;
    const int32_t state = StopForChange();
    if (!*pOn && m_pLine21)
        m_pLine21->SetServiceState(TVX_AM_L21_CCSTATE_Off);
    m_pLine21 = nullptr;
    HAC_CAPTION_REQUEST request = {m_pRenderer, *pOn};
    const int result = PassToCapture(GMC_SET_CLOSED_CAPTIONS, &request);
    IAMLine21Decoder* line21 = nullptr;
    if (PassToCapture(GMC_FETCH_LINE21_DECODER, &line21) && line21)
        m_pLine21 = line21;
    if (*pOn && m_pLine21)
        m_pLine21->SetServiceState(TVX_AM_L21_CCSTATE_On);
    RestoreRunState(state);
    return result;
}

int CHybridGraphManager::SetAudioPreview(int32_t* pOn)
{
    if (!m_pCapture || !pOn)
        return 0;
    int32_t available = 0;
    PassToCapture(GMC_GET_AUDIO_PREVIEW, &available);
    if (m_nMode == GM_MODE_PREVIEW && available && !IsDigitalMode()) {
        const int32_t state = StopForChange();
        const int result = PassToCapture(GMC_SET_AUDIO_PREVIEW, pOn);
        RestoreRunState(state);
        if (result && *pOn == 0)
            m_nFlags &= ~GM_FLAG_CAPTURE_PART;
        else
            m_nFlags |= GM_FLAG_CAPTURE_PART;
        return result;
    }
    if (IsDigitalMode())
        m_nFlags |= GM_FLAG_CAPTURE_PART;
    else
        m_nFlags &= ~GM_FLAG_CAPTURE_PART;
    return 0;
}

int CHybridGraphManager::SetMute(int32_t* pOn)
{
    if (!pOn)
        return 0;
    int result = PassToCapture(GMC_SET_MUTE, pOn);
    if (*pOn == 0) {
        int32_t volume = m_nVolume;
        result = PassToCapture(GMC_SET_VOLUME, &volume);
    }
    if (result) {
        if (*pOn)
            m_nFlags |= GM_FLAG_MUTED;
        else
            m_nFlags &= ~GM_FLAG_MUTED;
    }
    return result;
}

int CHybridGraphManager::SetVolume(int32_t* pLevel)
{
    if (!pLevel)
        return 0;
    if (m_nFlags & GM_FLAG_MUTED) {
        m_nVolume = *pLevel;
        return 1;
    }
    const int result = PassToCapture(GMC_SET_VOLUME, pLevel);
    if (result)
        m_nVolume = *pLevel;
    return result;
}

// ------------------------------------------------------------ the rest

int CHybridGraphManager::PollGraphEvents()
{
    if (!m_pEvents || !m_pCapture)
        return 0;
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    while (m_pEvents->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        m_pEvents->FreeEventParams(code, param1, param2);
        if (code == kSignalEventCode)
            return PassToCapture(GMC_POLL_GRAPH_EVENTS, nullptr);
    }
    return 0;
}

int CHybridGraphManager::SetRecordFormat(int32_t* pFormat)
{
    if (!m_pEncoder)
        return 0;
    long standard = 0;
    CGraphManager::Command(GMC_GET_TV_FORMAT, &standard);
    return SendRecordFormat(m_pEncoder, standard, pFormat);
}

int CHybridGraphManager::SetRendererOrder(int32_t* pFlag)
{
    if (!pFlag)
        return 0;
    if (m_pRenderer && m_nState != GM_STATE_RUNNING) {
        if (!m_pRenderer->Command(GMC_SET_RENDERER_ORDER, pFlag))
            return 0;
    }
    m_nFlags = (m_nFlags & ~GM_FLAG_RENDERER_ORDER) | (*pFlag ? GM_FLAG_RENDERER_ORDER : 0);
    // The sub-channel slots render as the main picture does.
    if (m_pCapture && IsDigitalMode() && m_nState != GM_STATE_RUNNING)
        PassToCapture(GMC_SET_RENDERER_ORDER, pFlag);
    return 1;
}

int CHybridGraphManager::CreateSubChannelGraph(CGraphManager** ppOut)
{
    if (!ppOut)
        return 0;
    *ppOut = nullptr;
    SubChannelSlot* slot = nullptr;
    if (!m_pCapture || !m_pCapture->Command(GMC_GET_FREE_SUBCHANNEL, &slot) || !slot)
        return 0;
    *ppOut = new (std::nothrow) CSubChannelGraph(this, slot, m_pBuilder, m_pGraph);
    return *ppOut ? 1 : 0;
}
