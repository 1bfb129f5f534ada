/*
 * Drives one file component through numbered commands and keeps borrowed copies of the graph
 * interfaces it hands out. Open makes the component and tells it the source kind, a file is then
 * opened by command, and SetGraphMode has the component connect its chain before the interfaces
 * are fetched and the remembered sound is applied. Command is the hub: most codes pass to the
 * component, while duration and position are answered through the cached seeking interface unless
 * the time-shift source is chosen. The component must outlive the borrowed pointers, which sets
 * the order of the teardown.
 */
#include "FilePlaybackGraph.h"

#include "GraphCommands.h"

CFilePlaybackGraph::CFilePlaybackGraph() = default;

// The graph stops before its component goes. Stop is named with its class because virtual dispatch
// in a destructor no longer reaches a derived override.
CFilePlaybackGraph::~CFilePlaybackGraph()
{
    CGraphManager::Stop();
    DeleteFilePlayback();
}

// Does nothing when no component exists, so it can be called twice. The borrowed pointers go first
// because the component holds their references, and the event window is cleared so the graph posts
// no more messages to it.
void CFilePlaybackGraph::DeleteFilePlayback()
{
    if (!m_pFilePlayback)
        return;
    ForgetBorrowedInterfaces();
    if (m_pEvents) {
        m_pEvents->SetNotifyWindow(0, 0, 0);
        m_pEvents.Reset();
    }
    m_pFilePlayback->Disconnect();
    delete m_pFilePlayback;
    m_pFilePlayback = nullptr;
}

int CFilePlaybackGraph::Open(void* pArg)
{
    int32_t* flag = static_cast<int32_t*>(pArg);
    if (!flag)
        return 0;
    if (!m_pFilePlayback)
        m_pFilePlayback = new CFilePlaybackComponent(m_pGraph, m_pBuilder);
    m_nPlaybackSource = *flag;
    const int result = Command(GMC_PLAY_SELECT_SOURCE, flag);
    m_nCaps0 = 0x18000070;
    m_nCaps1 = 0x00001E0C;
    m_nFlags = 0x80;
    return result;
}

// The mode drops to GM_MODE_NONE first, so a refused mode leaves the graph with none. An accepted
// mode is stored even when Connect fails, so callers must look at the result.
int CFilePlaybackGraph::SetGraphMode(int32_t nMode)
{
    m_nMode = GM_MODE_NONE;
    if (nMode != GM_MODE_TIMESHIFT && nMode != GM_MODE_IDLE)
        return 0;
    if (nMode == GM_MODE_IDLE)
        CGraphManager::Stop();
    int result = m_pFilePlayback ? m_pFilePlayback->Connect(nullptr) : 0;
    if (result) {
        AcquireInterfaces();
        // The mask clears the bits of the previous mode and keeps the rest. From 0x00001E0C as
        // Open sets it, time-shift gives 0xE9061E0C and idle gives 0xE9001E0C.
        m_nCaps1 = (m_nCaps1 & 0x02F9FFFF) | (nMode == GM_MODE_TIMESHIFT ? int32_t(0xE9060000) : int32_t(0xE9000000));
        m_nFlags = (m_nFlags & ~0x13) | 0x0C;
    }
    m_nMode = nMode;
    if (result) {
        if (m_nFlags & GM_FLAG_MUTED) {
            int32_t on = 1;
            PassToComponent(m_pFilePlayback, GMC_SET_MUTE, &on);
        } else {
            PassToComponent(m_pFilePlayback, GMC_SET_VOLUME, &m_nFileVolume);
        }
    }
    return result;
}

int32_t CFilePlaybackGraph::GetStatus()
{
    return m_pFilePlayback ? m_pFilePlayback->GetStatus() : 0;
}

// A failed fetch must end in a null pointer: FetchFromGraph drops the reference it held and leaves
// the out pointer unwritten, so an old value here would dangle.
int CFilePlaybackGraph::AcquireInterfaces()
{
    IMediaEventEx* events = nullptr;
    if (!Command(GMC_FETCH_MEDIA_SEEKING, &m_pSeeking))
        m_pSeeking = nullptr;
    m_pEvents.Reset();
    if (Command(GMC_FETCH_MEDIA_EVENT, &events) && events)
        m_pEvents = TvxComPtr<IMediaEventEx>(events);
    if (!Command(GMC_FETCH_VIDEO_WINDOW, &m_pVideoWindow))
        m_pVideoWindow = nullptr;
    if (!Command(GMC_FETCH_BASIC_VIDEO, &m_pBasicVideo))
        m_pBasicVideo = nullptr;
    if (!Command(GMC_FETCH_MIXER_PIN_CONFIG, &m_pMixerPinConfig))
        m_pMixerPinConfig = nullptr;
    return 1;
}

void CFilePlaybackGraph::ReleaseInterfaces()
{
    // The component holds the references.
    m_pSeeking = nullptr;
    m_pVideoWindow = nullptr;
    m_pBasicVideo = nullptr;
    m_pMixerPinConfig = nullptr;
    m_pEvents.Reset();
}

int CFilePlaybackGraph::Command(int32_t nCode, void* pArg)
{
    int32_t* pInt = static_cast<int32_t*>(pArg);
    switch (nCode) {
    case GMC_SAVE_SNAPSHOT:
    case GMC_CANCEL_SNAPSHOT:
    case GMC_SET_AUDIO_CHANNEL:
    case GMC_FETCH_MEDIA_SEEKING:
    case GMC_FETCH_MEDIA_EVENT:
    case GMC_FETCH_VIDEO_WINDOW:
    case GMC_FETCH_BASIC_VIDEO:
    case GMC_FETCH_MIXER_PIN_CONFIG:
    case GMC_SET_RENDERER_ORDER:
    case GMC_PLAY_SELECT_SOURCE:
    case GMC_PLAY_OPEN:
    case GMC_PLAY_SET_PVR_CHANNEL:
    case GMC_PLAY_SET_PVR_LAYOUT:
    case GMC_PLAY_REPOSITION: return PassToComponent(m_pFilePlayback, nCode, pArg);
    // The flag follows the request whatever the component answers. On unmute the cached level is
    // sent again, and the result is that of the volume command.
    case GMC_SET_MUTE: {
        if (!pInt)
            return 0;
        int result = PassToComponent(m_pFilePlayback, GMC_SET_MUTE, pArg);
        if (!*pInt)
            result = PassToComponent(m_pFilePlayback, GMC_SET_VOLUME, &m_nFileVolume);
        if (*pInt)
            m_nFlags |= GM_FLAG_MUTED;
        else
            m_nFlags &= ~GM_FLAG_MUTED;
        return result;
    }
    case GMC_GET_VOLUME:
    case GMC_SET_VOLUME:
    case GMC_GET_VOLUME_MAX:
    case GMC_GET_VOLUME_MIN: return VolumeCommand(m_pFilePlayback, &m_nFileVolume, nCode, pArg);
    case GMC_PLAY_GET_DURATION:
    case GMC_PLAY_GET_POSITION: {
        if (m_nPlaybackSource)
            return PassToComponent(m_pFilePlayback, nCode, pArg);
        // Media time counts 100-nanosecond units and the division drops the fraction: 125000000
        // becomes 12 seconds.
        LONGLONG t = 0;
        if (!pInt || !m_pSeeking)
            return 0;
        const HRESULT hr =
            nCode == GMC_PLAY_GET_DURATION ? m_pSeeking->GetDuration(&t) : m_pSeeking->GetCurrentPosition(&t);
        if (hr != S_OK)
            return 0;
        *pInt = static_cast<int32_t>(t / 10000000);
        return 1;
    }
    case GMC_PLAY_SET_POSITION: {
        if (m_nPlaybackSource)
            return PassToComponent(m_pFilePlayback, nCode, pArg);
        if (!pInt || !m_pSeeking || *pInt < 0)
            return 0;
        // Widened before the product, since 32 bits would overflow from 215 seconds on.
        LONGLONG t = static_cast<LONGLONG>(*pInt) * 10000000;
        if (m_pSeeking->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning) != S_OK)
            return 0;
        LONGLONG stop = 0;
        m_pSeeking->GetPositions(&t, &stop);
        return 1;
    }
    default: return CGraphManager::Command(nCode, pArg);
    }
}

int CFilePlaybackGraph::VolumeCommand(CGraphComponent* pTarget, int32_t* pVolume, int32_t nCode, void* pArg)
{
    int32_t* pInt = static_cast<int32_t*>(pArg);
    switch (nCode) {
    // The level is also the return value, so 0 here means silence and not a failure.
    case GMC_GET_VOLUME:
        if (pInt)
            *pInt = *pVolume;
        return *pVolume;
    case GMC_SET_VOLUME: {
        if (!pInt)
            return 0;
        int32_t level = ClampVolume(*pInt);
        // While muted the level is only remembered, and the later unmute sends it. Otherwise the
        // cache changes only after the target took the level.
        if (m_nFlags & GM_FLAG_MUTED) {
            *pVolume = level;
            return 1;
        }
        if (!PassToComponent(pTarget, GMC_SET_VOLUME, &level))
            return 0;
        *pVolume = level;
        return 1;
    }
    case GMC_GET_VOLUME_MAX:
        if (pInt)
            *pInt = 100;
        return 100;
    case GMC_GET_VOLUME_MIN:
        if (pInt)
            *pInt = 0;
        return 0;
    default: return 0;
    }
}
