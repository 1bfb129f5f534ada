/*
 * Plays a transport stream through its own stream, renderer and recorder components, and leaves
 * other files to the base class. Opening a file probes its packet size, and m_nPacketSize then
 * acts as the switch: non-zero sends modes, status and commands to the transport-stream side, zero
 * to the file side. The mode methods share one pattern: stop the graph, let go of the interfaces,
 * disconnect the stream, connect it to the parts the mode needs, then set capability bits and
 * sound. Calls named with CGraphManager skip this class's own Run and Pause on purpose, as those
 * do extra work.
 */
#include "PlaybackGraphManager.h"

#include <cstring>
#include <new>

#include "DShowDeviceList.h"
#include "DTVTrace.h"
#include "GraphCommands.h"
#include "LastError.h"
#include "PlaybackCore.h"
#include "SubChannelGraph.h"

namespace {

bool InRange(int32_t code, int32_t first, int32_t last)
{
    return code >= first && code <= last;
}

// The codes the transport-stream graph hands to its recorder unchanged.
bool IsEncoderCode(int32_t c)
{
    return c == 1 || c == 114 || c == 115 || InRange(c, 400, 404) || InRange(c, 410, 414) || InRange(c, 420, 425) ||
           c == 427 || InRange(c, 430, 432) || c == 451 || InRange(c, 454, 456) || c == 480 || c == 482 || c == 484 ||
           InRange(c, 490, 492) || c == 500 || c == 502 || c == 504 || c == 506 || c == 507 || c == 521 ||
           InRange(c, 523, 526) || c == 1020 || InRange(c, 1500, 1507) || c == 1510 || InRange(c, 1512, 1519);
}

// ... to the stream unchanged.
bool IsStreamCode(int32_t c)
{
    return c == 100 || c == 102 || c == 103 || c == 105 || c == 136 || c == 137 || c == 143 || c == 144 || c == 148 ||
           InRange(c, 155, 159) || InRange(c, 161, 163) || InRange(c, 165, 170) || c == 183 || InRange(c, 300, 306) ||
           c == 313 || c == 629 || InRange(c, 1002, 1004) || c == 1508 || c == 1509;
}

// ... to the renderer unchanged.
bool IsRendererCode(int32_t c)
{
    return c == 149 || c == 150 || InRange(c, 310, 312) || c == 314 || c == 627 || c == 628 || c == 633 || c == 634;
}

} // namespace

// Returns the packet size, or 0 when the path is unusable, the file cannot be opened or read, or
// no sync pattern is found. OpenFile treats all of these as a file for the base class.
int ProbeTransportStream(const char* pszPath)
{
    if (!pszPath || !pszPath[0] || std::strlen(pszPath) >= MAX_PATH)
        return 0;
    // Sharing for writing lets a file be probed while a recorder still has it open.
    HANDLE file = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    uint8_t head[PLAYBACK_PROBE_BYTES];
    DWORD got = 0;
    if (!ReadFile(file, head, sizeof(head), &got, nullptr))
        got = 0;
    CloseHandle(file);
    // Only the bytes really read are offered, so a short file never has the unset rest of the
    // buffer examined.
    return ProbeTransportStreamBytes(head, got);
}

CPlaybackGraphManager::CPlaybackGraphManager()
{
    std::memset(m_ChannelBlock, 0, sizeof(m_ChannelBlock));
}

CPlaybackGraphManager::~CPlaybackGraphManager()
{
    // The transport-stream parts go here, while this class still exists, and the base destructor
    // then finds the graph stopped. The priority class belongs to the whole process, so this
    // change, like those in Run and SetViewingMode, outlasts the graph.
    if (m_nPacketSize) {
        DestroyTransportStream();
        SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    }
    // CFilePlaybackGraph's destructor follows.
}

// Order matters: the watcher and the graph stop before anything is taken apart, the borrowed
// interfaces are dropped before their owners are deleted, and the stream goes last because it
// feeds the other two. The final zero sends later calls to the file side.
void CPlaybackGraphManager::DestroyTransportStream()
{
    m_DumpWatcher.StopDumpErrorWatcher();
    CGraphManager::Stop();
    if (m_pStream)
        m_pStream->Disconnect();
    DropInterfaces();
    ForgetBorrowedInterfaces();
    DestroyComponent(reinterpret_cast<CGraphComponent**>(&m_pRenderer));
    DestroyComponent(reinterpret_cast<CGraphComponent**>(&m_pEncoder));
    DestroyComponent(reinterpret_cast<CGraphComponent**>(&m_pStream));
    m_nPacketSize = 0;
}

// ------------------------------------------------------------------- open

int CPlaybackGraphManager::OpenFile(const char* pszPath)
{
    if (!pszPath || !pszPath[0])
        return 0;
    if (std::strlen(pszPath) >= MAX_PATH) {
        g_LastError.SetError(LASTERR_PLAY_NOT_LOADED);
        return 0;
    }
    // The time-shift source is never probed; it goes straight to the file component.
    m_nPacketSize = m_nPlaybackSource ? 0 : ProbeTransportStream(pszPath);
    if (!m_nPacketSize) {
        if (!m_pFilePlayback) {
            // A transport stream played before took the file component.
            m_pFilePlayback = new (std::nothrow) CFilePlaybackComponent(m_pGraph, m_pBuilder);
            // The source choice made in Open was lost with the deleted component, so the new one
            // is told again before it gets the path.
            if (!m_pFilePlayback || !CFilePlaybackGraph::Command(GMC_PLAY_SELECT_SOURCE, &m_nPlaybackSource))
                return 0;
        }
        return CFilePlaybackGraph::Command(GMC_PLAY_OPEN, const_cast<char*>(pszPath));
    }
    DeleteFilePlayback();
    return LoadTransportStream(pszPath);
}

// Needs m_nPacketSize already set, because the build command below goes through Command, which
// picks its side by that value. The stream must be built for success; a renderer or recorder that
// could not be allocated is noticed later by the mode methods, which check their pointers.
int CPlaybackGraphManager::LoadTransportStream(const char* pszPath)
{
    if (!pszPath)
        return 0;
    m_nTsStatus = GM_STATUS_HAS_DIGITAL;
    m_nCaps0 = 0x58000080;
    m_nCaps1 = 0x1FE0F;
    m_nFlags = 0;
    if (!m_pStream) {
        m_pStream = new (std::nothrow) CPlaybackStream(m_pGraph, m_pBuilder);
        if (!m_pStream) {
            m_nPacketSize = 0;
            return 0;
        }
    }
    m_nFlags |= GM_FLAG_CAPTURE_PART;
    if (!Command(GMC_BUILD_GRAPH, const_cast<char*>(pszPath))) {
        // Nothing half-built stays: the graph is left empty.
        const int32_t error = g_LastError.GetError();
        // The error is read before the teardown and put back after it, so the caller sees why the
        // build failed and not what the cleanup may have set.
        DestroyTransportStream();
        g_LastError.SetError(error);
        return 0;
    }
    if (!m_pRenderer) {
        m_pRenderer = new (std::nothrow) CVideoRendererComponent(m_pGraph, m_pBuilder);
        if (m_pRenderer) {
            int vmrFirst = 1;
            m_pRenderer->Command(GMC_SET_RENDERER_ORDER, &vmrFirst);
        }
    }
    if (!m_pEncoder)
        m_pEncoder = new (std::nothrow) CPlaybackEncoder(m_pGraph, m_pBuilder);
    return 1;
}

// ------------------------------------------------------------------- modes

void CPlaybackGraphManager::ApplySound()
{
    if (m_nFlags & GM_FLAG_MUTED) {
        int32_t on = 1;
        PassToComponent(m_pStream, GMC_SET_MUTE, &on);
    } else {
        PassToComponent(m_pStream, GMC_SET_VOLUME, &m_nVolume);
    }
}

// Swaps the capability bits of one mode for those of another. From 0x0001FE0F, recording's
// 0xE1040000 gives 0xE105FE0F. The viewing value also sets the five low flags; other modes clear
// three of them, so 0x1F becomes 0x0C. Sound is sent last, when the stream is connected.
void CPlaybackGraphManager::ApplyModeCaps(int32_t nCaps1Bits)
{
    m_nCaps1 = (m_nCaps1 & 0x02F9FFFF) | nCaps1Bits;
    if (nCaps1Bits == int32_t(0xFC020000))
        m_nFlags |= 0x1F;
    else
        m_nFlags = (m_nFlags & ~0x13) | 0x0C;
    ApplySound();
}

void CPlaybackGraphManager::ApplyEncoderSettings()
{
    Command(GMC_REC_APPLY_VIDEO_SETTINGS, nullptr);
    Command(GMC_REC_APPLY_AUDIO_SETTINGS, nullptr);
    Command(GMC_REC_APPLY_PROFILE, nullptr);
}

int CPlaybackGraphManager::SetTsMode(int32_t nMode)
{
    // A repeated request for recording or time-shift leaves the running chain alone. Viewing is
    // stored as GM_MODE_PREVIEW, so asking for GM_MODE_IDLE again does not match and rebuilds.
    if (nMode == m_nMode)
        return 1;
    switch (nMode) {
    case GM_MODE_RECORD: return SetRecordMode();
    case GM_MODE_TIMESHIFT: return SetTimeshiftMode();
    case GM_MODE_IDLE: return SetViewingMode();
    default: return 0;
    }
}

// Recording while viewing: the file's service into the renderer and the
// recorder.
int CPlaybackGraphManager::SetRecordMode()
{
    // All three components are needed, and this is checked before the graph is stopped, so a
    // refusal leaves the current mode untouched.
    if (!m_pStream || !m_pRenderer || !m_pEncoder)
        return 0;
    CGraphManager::Stop();
    ReleaseInterfaces();
    int32_t reset = 1;
    if (!m_pEncoder->Command(GMC_REC_TEARDOWN, &reset))
        return 0;
    int32_t mpegEncoder = 0;
    m_pEncoder->Command(GMC_GET_DIRECT_BURN, &mpegEncoder);
    // The separate sink is made only when the recorder does not report direct burning.
    if (!mpegEncoder)
        m_pEncoder->Command(GMC_REC_CREATE_SINK, nullptr);
    int32_t mode = GM_MODE_RECORD;
    m_pStream->Command(GMC_SET_CAPTURE_MODE, &mode);
    m_pStream->Disconnect();
    AcquireInterfaces();
    // The renderer is connected before the recorder. If it fails, the method ends before the new
    // mode is stored.
    if (!m_pStream->Connect(m_pRenderer))
        return 0;
    const int connected = m_pStream->Connect(m_pEncoder);
    // The mode is stored even when the recorder did not connect, so the return value, not m_nMode,
    // tells whether recording is possible. The dump watcher starts only for a connected recorder.
    m_nMode = GM_MODE_RECORD;
    if (connected)
        m_DumpWatcher.StartDumpErrorWatcher(GM_MODE_RECORD, m_hOwner);
    if (mpegEncoder)
        ApplyEncoderSettings();
    if (!connected)
        return 0;
    ApplyModeCaps(int32_t(0xE1040000));
    return 1;
}

// Reading the file for time-shift, without viewing.
int CPlaybackGraphManager::SetTimeshiftMode()
{
    if (!m_pStream || !m_pEncoder)
        return 0;
    CGraphManager::Stop();
    ReleaseInterfaces();
    // This mode shows no picture, so the renderer is deleted, after the interfaces were released.
    // SetViewingMode makes a new one.
    DestroyComponent(reinterpret_cast<CGraphComponent**>(&m_pRenderer));
    int32_t mode = GM_MODE_TIMESHIFT;
    m_pStream->Command(GMC_SET_CAPTURE_MODE, &mode);
    m_pStream->Disconnect();
    int32_t reset = 0;
    if (!m_pEncoder->Command(GMC_REC_TEARDOWN, &reset))
        return 0;
    AcquireInterfaces();
    const int connected = m_pStream->Connect(m_pEncoder);
    m_nMode = GM_MODE_TIMESHIFT;
    if (connected)
        m_DumpWatcher.StartDumpErrorWatcher(GM_MODE_TIMESHIFT, m_hOwner);
    ApplyEncoderSettings();
    if (!connected)
        return 0;
    ApplyModeCaps(int32_t(0xE1060000));
    return 1;
}

// Back to viewing (44), which ends as 11.
int CPlaybackGraphManager::SetViewingMode()
{
    if (!m_pStream)
        return 0;
    // Viewing gives up the raised priority that Run sets.
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    m_DumpWatcher.StopDumpErrorWatcher();
    CGraphManager::Stop();
    ReleaseInterfaces();
    int32_t mode = GM_MODE_IDLE;
    m_pStream->Command(GMC_SET_CAPTURE_MODE, &mode);
    m_pStream->Disconnect();
    if (!m_pRenderer) {
        m_pRenderer = new (std::nothrow) CVideoRendererComponent(m_pGraph, m_pBuilder);
        // A new renderer knows nothing of earlier commands, so the order kept in m_nFlags is
        // handed to it before it is connected.
        int order = (m_nFlags & GM_FLAG_RENDERER_ORDER) ? 1 : 0;
        if (!m_pRenderer || !m_pRenderer->Command(GMC_SET_RENDERER_ORDER, &order))
            return 0;
    }
    m_pRenderer->Command(GMC_RENDER_USE_OVERLAY, nullptr);
    // Viewing needs no recorder, so its video, audio and sink parts leave the graph before the
    // stream is connected again. The component itself stays for the next recording.
    if (m_pEncoder) {
        m_pEncoder->Command(GMC_REC_REMOVE_VIDEO_CHAIN, nullptr);
        m_pEncoder->Command(GMC_REC_REMOVE_AUDIO_CHAIN, nullptr);
        m_pEncoder->Command(GMC_REC_REMOVE_SINK, nullptr);
    }
    const int connected = m_pStream->Connect(m_pRenderer);
    AcquireInterfaces();
    // Stored before the connection result is examined, so a failed switch also reads as preview.
    m_nMode = GM_MODE_PREVIEW;
    if (!connected)
        return 0;
    ApplyModeCaps(int32_t(0xFC020000));
    return 1;
}

int CPlaybackGraphManager::SetGraphMode(int32_t nMode)
{
    return m_nPacketSize ? SetTsMode(nMode) : CFilePlaybackGraph::SetGraphMode(nMode);
}

int32_t CPlaybackGraphManager::GetStatus()
{
    if (!m_nPacketSize)
        return CFilePlaybackGraph::GetStatus();
    // Status bits pile up in the stored word: one reported by the renderer stays set until the
    // next LoadTransportStream assigns the word anew.
    m_nTsStatus |= 0x12040;
    if (m_pRenderer)
        m_nTsStatus |= m_pRenderer->GetStatus();
    return m_nTsStatus;
}

int CPlaybackGraphManager::Run()
{
    if (!m_nPacketSize)
        return CGraphManager::Run();
    // A 1 means the call resumed a recording, and nothing more is done: no slots are removed, no
    // channel is sent and the priority stays.
    if (ResumeRecording() == 1)
        return 1;
    // A slot no sub-channel graph uses would keep the graph from running.
    if (m_pStream && m_nState != GM_STATE_RUNNING && m_nState != GM_STATE_PAUSED)
        m_pStream->RemoveFreeSubChannels();
    // The graph must be running before the service is selected. The command passes m_Channel
    // itself, which TsCommand recognises and does not copy onto itself.
    const int result = CGraphManager::Run();
    // The last service again; none chosen yet: nothing to select.
    if (m_Channel[2])
        Command(GMC_SET_DTV_CHANNEL, m_Channel);
    SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS);
    return result;
}

int CPlaybackGraphManager::Pause()
{
    if (m_nPacketSize && PauseRecording() == 1)
        return 1;
    return CGraphManager::Pause();
}

int CPlaybackGraphManager::AcquireInterfaces()
{
    if (!m_nPacketSize)
        return CFilePlaybackGraph::AcquireInterfaces();
    if (!m_pStream)
        return 0;
    const int result = FetchInterfaces();
    if (!Command(GMC_FETCH_MEDIA_SEEKING, &m_pSeeking))
        m_pSeeking = nullptr;
    m_nTsStatus |= GM_STATUS_INTERFACES_READY;
    return result;
}

void CPlaybackGraphManager::ReleaseInterfaces()
{
    if (!m_nPacketSize) {
        CFilePlaybackGraph::ReleaseInterfaces();
        return;
    }
    DropInterfaces();
    m_pSeeking = nullptr;
}

// ---------------------------------------------------------------- commands

int CPlaybackGraphManager::SetAudioCaptureDevice(void* pArg)
{
    if (!m_pStream)
        return 0;
    const bool ran = m_nState == GM_STATE_RUNNING;
    if (ran)
        CGraphManager::Stop();
    CDShowDeviceList list(CLSID_AudioInputDeviceCategory, "AudioCaptureList");
    if (list.GetCount() == 0) {
        g_LastError.SetError(LASTERR_DTV_NO_DEVICE_ENUM);
        return 0;
    }
    // The first device is the fallback, used for a null name and for a name no device carries. The
    // comparison is exact, including upper and lower case.
    CDeviceEntry* chosen = list.GetAt(0);
    const char* wanted = static_cast<const char*>(pArg);
    for (int i = 0; wanted && i < list.GetCount(); ++i) {
        char name[DEVICE_NAME_CHARS];
        DeviceNameToAnsi(list.GetAt(i)->m_szFriendlyName, name, sizeof(name));
        if (std::strcmp(name, wanted) == 0) {
            chosen = list.GetAt(i);
            break;
        }
    }
    m_pStream->Command(GMC_SET_AUDIO_CAPTURE_DEVICE, chosen);
    if (ran)
        CGraphManager::Run();
    return 1;
}

int CPlaybackGraphManager::PollGraphEvents()
{
    if (!m_pEvents)
        return 0;
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    int result = 0;
    // Bounded: a graph that keeps posting cannot hold the caller.
    for (int i = 0; i < 256 && m_pEvents->GetEvent(&code, &p1, &p2, 0) == S_OK; ++i) {
        m_pEvents->FreeEventParams(code, p1, p2);
        if (code == PLAYBACK_EVENT_POLL)
            result = PassToComponent(m_pStream, GMC_POLL_GRAPH_EVENTS, nullptr);
    }
    return result;
}

int CPlaybackGraphManager::CreateSubChannelGraph(CGraphManager** ppOut)
{
    if (!ppOut || !m_pStream)
        return 0;
    *ppOut = nullptr;
    SubChannelSlot* slot = nullptr;
    // A free slot is reused without disturbing the graph; only a missing one costs a stop.
    if (!m_pStream->Command(GMC_GET_FREE_SUBCHANNEL, &slot) || !slot) {
        // A new slot joins a stopped graph; the graph then runs (or pauses)
        // again as it did, and runs once the new graph's service feeds it.
        const int32_t state = m_nState;
        CGraphManager::Stop();
        slot = m_pStream->AddSubChannelSlot();
        // The base Run is called because this class's Run would remove free slots, and the slot
        // just added is still free. The old state comes back even when no slot could be added.
        if (state == GM_STATE_RUNNING)
            CGraphManager::Run();
        else if (state == GM_STATE_PAUSED)
            CGraphManager::Pause();
        if (!slot)
            return 0;
    }
    *ppOut = new (std::nothrow) CSubChannelGraph(this, slot, m_pBuilder, m_pGraph);
    return *ppOut ? 1 : 0;
}

int CPlaybackGraphManager::TsCommand(int32_t nCode, void* pArg)
{
    int32_t* pInt = static_cast<int32_t*>(pArg);
    // The code lists are tested before the switch, so a code named in one of them never reaches a
    // case below.
    if (IsEncoderCode(nCode))
        return PassToComponent(m_pEncoder, nCode, pArg);
    // Recorder and stream both have to know the kind; the stream's answer is returned.
    if (nCode == GMC_SET_RECORD_KIND) {
        PassToComponent(m_pEncoder, nCode, pArg);
        return PassToComponent(m_pStream, nCode, pArg);
    }
    if (nCode == GMC_SET_DTV_CHANNEL) {
        // Expects five numbers and remembers those above 0, so a partial request keeps the rest:
        // {5, 0, 101, -1, 0} changes entries 0 and 2. The stream still receives the caller's own
        // array. Run replays the remembered values.
        if (pInt && pInt != m_Channel)
            for (int i = 0; i < 5; ++i)
                if (pInt[i] > 0)
                    m_Channel[i] = pInt[i];
        return PassToComponent(m_pStream, nCode, pArg);
    }
    if (nCode == GMC_SET_DTV_BANDWIDTH) {
        if (pArg)
            m_Channel[1] = *static_cast<uint16_t*>(pArg);
        return PassToComponent(m_pStream, nCode, pArg);
    }
    if (IsStreamCode(nCode))
        return PassToComponent(m_pStream, nCode, pArg);
    if (IsRendererCode(nCode))
        return PassToComponent(m_pRenderer, nCode, pArg);
    // Without an argument these codes go to the base class instead of the stream.
    if (InRange(nCode, GMC_GET_PROCAMP_RANGE, GMC_SET_PROCAMP_LAST))
        return pArg ? PassToComponent(m_pStream, nCode, pArg) : CGraphManager::Command(nCode, pArg);
    switch (nCode) {
    case GMC_SET_AUDIO_CAPTURE_DEVICE: return SetAudioCaptureDevice(pArg);
    // A transport stream is digital and needs no tuning, so this and the next few cases have fixed
    // answers and reach no component.
    case GMC_IS_ANALOG_MODE: return 0;
    case GMC_SELECT_CAPTURE_KIND: return pInt && *pInt == GM_STATUS_HAS_DIGITAL ? 1 : 0;
    case GMC_IS_DIGITAL_MODE:
    case GMC_TUNE_AND_WAIT_LOCK: return 1;
    case GMC_GET_MAX_CHANNEL:
    case GMC_GET_MIN_CHANNEL:
        if (pInt)
            *pInt = 1;
        return 1;
    case GMC_SET_CLOSED_CAPTIONS:
    case GMC_SET_AUDIO_PREVIEW: return 0;
    case GMC_SET_CHANNEL_COUNT:
        if (pInt) {
            m_nMaxChannel = *pInt;
            m_nMinChannel = *pInt > 0 ? 1 : 0;
        }
        return 0;
    case GMC_POLL_GRAPH_EVENTS: return PollGraphEvents();
    case GMC_CREATE_SUBCHANNEL_GRAPH: return CreateSubChannelGraph(static_cast<CGraphManager**>(pArg));
    // Unlike the file side, the mute flag changes only when the stream accepted the command, and
    // the result is that of the mute itself, not of the volume sent on unmute.
    case GMC_SET_MUTE: {
        if (!pInt)
            return 0;
        int result = PassToComponent(m_pStream, GMC_SET_MUTE, pArg);
        if (!*pInt)
            PassToComponent(m_pStream, GMC_SET_VOLUME, &m_nVolume);
        if (result) {
            if (*pInt)
                m_nFlags |= GM_FLAG_MUTED;
            else
                m_nFlags &= ~GM_FLAG_MUTED;
        }
        return result;
    }
    case GMC_GET_VOLUME:
    case GMC_SET_VOLUME:
    case GMC_GET_VOLUME_MAX:
    case GMC_GET_VOLUME_MIN: return VolumeCommand(m_pStream, &m_nVolume, nCode, pArg);
    // These go to the stream first and then to the recorder, whose answer counts.
    case 426:
    case 452:
    case 453:
    case 486:
    case GMC_SET_DIRECT_BURN: PassToComponent(m_pStream, nCode, pArg); return PassToComponent(m_pEncoder, nCode, pArg);
    case GMC_REC_SET_FORMAT: {
        if (!m_pEncoder)
            return 0;
        // Stays 0 when the base class writes no format.
        long format = 0;
        CGraphManager::Command(GMC_GET_TV_FORMAT, &format);
        return SendRecordFormat(m_pEncoder, format, pArg);
    }
    case GMC_SET_RENDERER_ORDER:
        if (!pInt)
            return 0;
        if (*pInt)
            m_nFlags |= GM_FLAG_RENDERER_ORDER;
        else
            m_nFlags &= ~GM_FLAG_RENDERER_ORDER;
        // With no renderer, or while the graph runs, only the flag is kept; SetViewingMode applies
        // it when it makes a renderer.
        if (!m_pRenderer || m_nState == GM_STATE_RUNNING)
            return 1;
        return m_pRenderer->Command(nCode, pArg);
    case GMC_PLAY_REPOSITION:
        if (!pArg)
            return 0;
        *static_cast<int16_t*>(pArg) = 4;
        return 1;
    // The recorder finishes before the stream's burn target is cleared, and its answer is kept
    // across the second command.
    case GMC_BURN_FINISH: {
        const int result = PassToComponent(m_pEncoder, nCode, pArg);
        int32_t none = 0;
        PassToComponent(m_pStream, GMC_SET_BURN_TARGET, &none);
        return result;
    }
    default: return CGraphManager::Command(nCode, pArg);
    }
}

int CPlaybackGraphManager::Command(int32_t nCode, void* pArg)
{
    // Opening is handled before the packet size is looked at, because it is what decides that size
    // and may move from one side to the other.
    if (nCode == GMC_PLAY_OPEN)
        return OpenFile(static_cast<const char*>(pArg));
    if (!m_nPacketSize)
        return CFilePlaybackGraph::Command(nCode, pArg);
    return TsCommand(nCode, pArg);
}
