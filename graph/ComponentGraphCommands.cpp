// CComponentGraphManager: the command handlers every component manager
// shares (sound, the stored DTV channel, captions, sub-channel graphs, the
// recorder's format, the renderer order, the channel table).
#include "ComponentGraphManager.h"

#include <cstring>
#include <new>

#include "ChannelTableFile.h"
#include "DShowDeviceList.h"
#include "GraphCommands.h"
#include "LastError.h"
#include "RecorderComponent.h"
#include "RecorderTarget.h"
#include "SubChannelGraph.h"
#include "VideoRendererComponent.h"

namespace {

constexpr long kSignalEventCode = 32888; // 0x8078

} // namespace

// What pArg points to depends on the code: a string, one or more int32_t values, a 16-bit value or
// a place for a result. Codes without a case go to CGraphManager.
int CComponentGraphManager::Command(int32_t nCode, void* pArg)
{
    int32_t* pInt = static_cast<int32_t*>(pArg);
    switch (nCode) {
    case GMC_SET_AUDIO_CAPTURE_DEVICE: return SetAudioCaptureDevice(static_cast<const char*>(pArg));
    case GMC_SET_CLOSED_CAPTIONS: return SetClosedCaptions(pInt);
    case GMC_SET_AUDIO_PREVIEW: return SetAudioPreview(pInt);
    case GMC_SET_CHANNEL_COUNT: return SetChannelCount(pInt);
    case GMC_SET_DTV_CHANNEL: return SetDtvChannel(pInt);
    case GMC_SET_DTV_BANDWIDTH:
        // The bandwidth is a 16-bit value.
        if (!pArg)
            return 0;
        // Stored as the second of the five channel values that SetDtvChannel keeps.
        m_DtvChannel[1] = *static_cast<uint16_t*>(pArg);
        return PassToCapture(nCode, pArg);
    // Both parts are told, but only the capture's answer is returned.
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
        // The capture hears of the setting first. If there is an encoder, its answer counts
        // instead.
        const int captured = PassToCapture(nCode, pArg);
        return m_pEncoder ? m_pEncoder->Command(nCode, pArg) : captured;
    }
    case GMC_REC_SET_FORMAT: return SetRecordFormat(pInt);
    case GMC_SET_RENDERER_ORDER: return SetRendererOrder(pInt);
    case GMC_LOCATE_CHANNEL_TABLE:
        return pInt ? LocateChannelTableFile(*pInt, m_szChannelTablePath, m_szTunerSettingsPath) : 0;
    case GMC_BURN_FINISH: return FinishBurn(pArg);
    default: return CGraphManager::Command(nCode, pArg);
    }
}

// Pairs with RestoreRunState: the state is read before Stop, so the caller can bring the graph
// back to it after the change.
int32_t CComponentGraphManager::StopForChange()
{
    const int32_t state = m_nState;
    Stop();
    return state;
}

// A graph that was neither running nor paused stays stopped.
void CComponentGraphManager::RestoreRunState(int32_t nState)
{
    if (nState == GM_STATE_RUNNING)
        Run();
    else if (nState == GM_STATE_PAUSED)
        Pause();
}

int CComponentGraphManager::SetAudioCaptureDevice(const char* pszName)
{
    if (!m_pCapture)
        return 0;
    CDShowDeviceList list(CLSID_AudioInputDeviceCategory, "AudioCaptureList");
    // Checked before the graph is stopped, so a missing device does not interrupt it.
    if (list.GetCount() == 0) {
        g_LastError.SetError(LASTERR_NO_CAPTURE_DEVICE);
        return 0;
    }
    const int32_t state = StopForChange();
    // A null or unknown name falls back to the first device.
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

int CComponentGraphManager::SetChannelCount(const int32_t* pCount)
{
    if (!pCount)
        return 0;
    m_nChannelMax = *pCount;
    // A count of 5 gives the range 1 to 5, a count of 0 gives 0 to 0.
    m_nChannelMin = *pCount > 0 ? 1 : 0;
    return 0;
}

int CComponentGraphManager::SetDtvChannel(int32_t* pChannel)
{
    if (!pChannel)
        return 0;
    // Values of 0 or less leave the stored one as it is: {0, 8, 0, 0, 0} changes only
    // m_DtvChannel[1]. The capture gets the caller's values, not the merged ones.
    for (int i = 0; i < 5; ++i)
        if (pChannel[i] > 0)
            m_DtvChannel[i] = pChannel[i];
    return PassToCapture(GMC_SET_DTV_CHANNEL, pChannel);
}

// --------------------------------------------------- captions and sound

int CComponentGraphManager::SetClosedCaptions(const int32_t* pOn)
{
    if (!m_pCapture || !m_pRenderer || !pOn || m_nMode != GM_MODE_PREVIEW)
        return 0;
    const int32_t state = StopForChange();
    // The old decoder is switched off while it is still known; the request below may replace it.
    if (!*pOn && m_pLine21)
        m_pLine21->SetServiceState(TVX_AM_L21_CCSTATE_Off);
    // Forgotten before the capture changes its caption path and fetched anew afterwards. If the
    // capture names no decoder, the member stays null.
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

// Only an analog preview whose capture offers sound is really switched, with the graph stopped
// meanwhile. In other cases GM_FLAG_CAPTURE_PART just follows the digital mode and the result is
// 0.
int CComponentGraphManager::SetAudioPreview(int32_t* pOn)
{
    if (!m_pCapture || !pOn)
        return 0;
    int32_t available = 0;
    PassToCapture(GMC_GET_AUDIO_PREVIEW, &available);
    if (m_nMode == GM_MODE_PREVIEW && available && !IsDigitalMode()) {
        const int32_t state = StopForChange();
        const int result = PassToCapture(GMC_SET_AUDIO_PREVIEW, pOn);
        RestoreRunState(state);
        // The flag goes only when switching off succeeded; a failed call leaves it set.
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

int CComponentGraphManager::SetMute(int32_t* pOn)
{
    if (!pOn)
        return 0;
    int result = PassToCapture(GMC_SET_MUTE, pOn);
    // A level chosen while muted was only stored, so unmuting has to send it. The result is then
    // that of the volume command.
    if (*pOn == 0) {
        int32_t volume = m_nVolume;
        result = PassToCapture(GMC_SET_VOLUME, &volume);
    }
    // The flag follows what the capture accepted, so a refused call does not change it.
    if (result) {
        if (*pOn)
            m_nFlags |= GM_FLAG_MUTED;
        else
            m_nFlags &= ~GM_FLAG_MUTED;
    }
    return result;
}

int CComponentGraphManager::SetVolume(int32_t* pLevel)
{
    if (!pLevel)
        return 0;
    // Sending a level now could end the silence. A level of 40 is just kept, reported by
    // GMC_GET_VOLUME and sent by SetMute on unmuting.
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

int CComponentGraphManager::PollGraphEvents()
{
    if (!m_pEvents || !m_pCapture)
        return 0;
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    // The timeout 0 takes only events already queued and does not wait.
    while (m_pEvents->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        // Each event taken must have its parameters freed, also those of no interest here.
        m_pEvents->FreeEventParams(code, param1, param2);
        // Ends at the first such event; later ones stay queued for the next poll.
        if (code == kSignalEventCode)
            return PassToCapture(GMC_POLL_GRAPH_EVENTS, nullptr);
    }
    return 0;
}

int CComponentGraphManager::SetRecordFormat(int32_t* pFormat)
{
    if (!m_pEncoder)
        return 0;
    long standard = 0;
    CGraphManager::Command(GMC_GET_TV_FORMAT, &standard);
    return SendRecordFormat(m_pEncoder, standard, pFormat);
}

int CComponentGraphManager::SetRendererOrder(int32_t* pFlag)
{
    if (!pFlag)
        return 0;
    // A running renderer is not told. The flag is still stored, and SetPreviewMode applies it when
    // it creates a renderer. If a stopped renderer refuses, the flag stays as it was.
    if (m_pRenderer && m_nState != GM_STATE_RUNNING) {
        if (!m_pRenderer->Command(GMC_SET_RENDERER_ORDER, pFlag))
            return 0;
    }
    m_nFlags = (m_nFlags & ~GM_FLAG_RENDERER_ORDER) | (*pFlag ? GM_FLAG_RENDERER_ORDER : 0);
    // The sub-channel slots render as the main picture does, where the
    // capture follows the order.
    if (m_pCapture && IsDigitalMode() && m_nState != GM_STATE_RUNNING)
        PassToCapture(GMC_SET_RENDERER_ORDER, pFlag);
    return 1;
}

int CComponentGraphManager::CreateSubChannelGraph(CGraphManager** ppOut)
{
    if (!ppOut)
        return 0;
    *ppOut = nullptr;
    SubChannelSlot* slot = nullptr;
    // Without a free slot in the capture there is no graph, and *ppOut stays null.
    if (!m_pCapture || !m_pCapture->Command(GMC_GET_FREE_SUBCHANNEL, &slot) || !slot)
        return 0;
    *ppOut = new (std::nothrow) CSubChannelGraph(this, slot, m_pBuilder, m_pGraph);
    // The nothrow new gives null when memory runs out, which is reported as 0.
    return *ppOut ? 1 : 0;
}

int CComponentGraphManager::FinishBurn(void* pArg)
{
    // The encoder finishes before the capture's burn target is set to 0. Only the encoder's result
    // is returned.
    const int result = PassToEncoder(GMC_BURN_FINISH, pArg);
    int32_t off = 0;
    PassToCapture(GMC_SET_BURN_TARGET, &off);
    return result;
}
