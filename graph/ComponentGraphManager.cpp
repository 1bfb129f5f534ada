// CComponentGraphManager: the parts and the graph modes.
#include "ComponentGraphManager.h"

#include "GraphCommands.h"
#include "RecorderTarget.h"
#include "VideoRendererComponent.h"

CComponentGraphManager::CComponentGraphManager(const ComponentModeRules& rules) : m_Rules(rules) {}

CComponentGraphManager::~CComponentGraphManager()
{
    // The watcher must end before the parts go.
    m_DumpWatcher.StopDumpErrorWatcher();
    DestroyParts();
}

namespace {

// Each pair holds the first and last code of a range; a single code is a pair of equal numbers.
const GraphCodeRange kRecorderCodes[] = {
    {1, 1},     {114, 115}, {400, 404}, {410, 414}, {420, 425},   {427, 427},   {430, 432},   {435, 436},
    {451, 451}, {454, 456}, {480, 480}, {482, 482}, {484, 484},   {490, 492},   {500, 500},   {502, 502},
    {504, 504}, {506, 507}, {521, 521}, {523, 526}, {1020, 1020}, {1500, 1507}, {1510, 1510}, {1512, 1519},
};

} // namespace

bool CComponentGraphManager::IsRecorderCode(int32_t nCode)
{
    return InCodeRanges(kRecorderCodes, nCode);
}

int32_t CComponentGraphManager::PartsStatus()
{
    // Of the manager's own status only these bits are kept; the rest is gathered anew from the
    // parts.
    int32_t status = m_nStatus & 0x7000;
    if (m_pCapture)
        status |= m_pCapture->GetStatus();
    // Tested before the renderer's bits are added, so only the manager's and the capture's status
    // can decide it.
    if (status & GM_STATUS_NO_CABLE_CHOICE)
        status |= GM_STATUS_INPUT_SELECTABLE;
    if (m_pRenderer)
        status |= m_pRenderer->GetStatus();
    return status;
}

bool CComponentGraphManager::IsDigitalMode() const
{
    // Without analog the mode is digital, with analog alone it is not. Where both exist, capture
    // kind 2 means digital.
    return !(m_nStatus & GM_STATUS_HAS_ANALOG) || ((m_nStatus & GM_STATUS_HAS_DIGITAL) && m_nCaptureKind == 2);
}

int CComponentGraphManager::Pause()
{
    // A recording is paused first; the graph itself pauses only when PauseRecording does not
    // return 1.
    return PauseRecording() == 1 ? 1 : CGraphManager::Pause();
}

int CComponentGraphManager::Stop()
{
    // The tuning state is reset while the graph has not been stopped yet.
    if (IsDigitalMode())
        Command(GMC_RESET_TUNING_STATE, nullptr);
    return CGraphManager::Stop();
}

void CComponentGraphManager::StopForTeardown()
{
    m_DumpWatcher.StopDumpErrorWatcher();
    if (IsDigitalMode())
        Command(GMC_RESET_TUNING_STATE, nullptr);
    // Calls the base directly, since this class's Stop would reset the tuning state a second time.
    CGraphManager::Stop();
    if (m_pCapture)
        m_pCapture->Disconnect();
}

void CComponentGraphManager::ReleaseForTeardown()
{
    if (m_pEvents) {
        // Ends the event messages to the window before the interface is let go.
        m_pEvents->SetNotifyWindow(0, 0, 0);
        m_pEvents.Reset();
    }
    m_pDeviceMoniker.Reset();
    DestroyParts();
}

void CComponentGraphManager::DestroyRenderer()
{
    CGraphComponent* renderer = m_pRenderer;
    // Cleared before the destruction, so code running meanwhile does not find a half-destroyed
    // renderer.
    m_pRenderer = nullptr;
    DestroyComponent(&renderer);
}

void CComponentGraphManager::DestroyParts()
{
    DestroyRenderer();
    CGraphComponent* encoder = m_pEncoder;
    m_pEncoder = nullptr;
    DestroyComponent(&encoder);
    // The capture goes last, after the two parts it can be connected to.
    DestroyComponent(&m_pCapture);
}

int CComponentGraphManager::PassToEncoder(int32_t nCode, void* pArg)
{
    // A missing encoder counts as a refused command, so callers need no check of their own.
    return m_pEncoder ? m_pEncoder->Command(nCode, pArg) : 0;
}

int CComponentGraphManager::PassToCapture(int32_t nCode, void* pArg)
{
    return PassToComponent(m_pCapture, nCode, pArg);
}

int CComponentGraphManager::PassToRenderer(int32_t nCode, void* pArg)
{
    return m_pRenderer ? m_pRenderer->Command(nCode, pArg) : 0;
}

int CComponentGraphManager::AcquireInterfaces()
{
    if (!m_pCapture)
        return 0;
    return FetchInterfaces();
}

void CComponentGraphManager::ReleaseInterfaces()
{
    DropInterfaces();
}

// ---------------------------------------------------------- graph modes

int CComponentGraphManager::SetGraphMode(int32_t nMode)
{
    // Asking for the current mode succeeds without rebuilding anything.
    if (nMode == m_nMode)
        return 1;
    // The dump-error watcher runs in record and time-shift modes only.
    if (nMode == GM_MODE_PREVIEW || nMode == GM_MODE_IDLE)
        m_DumpWatcher.StopDumpErrorWatcher();
    switch (nMode) {
    case GM_MODE_PREVIEW: return SetPreviewMode();
    case GM_MODE_RECORD: return SetRecordMode();
    case GM_MODE_TIMESHIFT: return SetTimeshiftMode();
    case GM_MODE_IDLE: return SetIdleMode();
    default: return 0;
    }
}

// Forgetting the mode makes SetGraphMode build again when the same mode is asked for next, instead
// of taking it as already set.
int CComponentGraphManager::FailMode()
{
    m_nMode = GM_MODE_NONE;
    return 0;
}

void CComponentGraphManager::ApplyModeCaps(int32_t nCaps1Bits, int32_t nFlagsClear, int32_t nFlagsSet)
{
    // The rules' mask decides which capability bits survive a change of mode; the mode adds its
    // own.
    m_nCaps1 = (m_nCaps1 & m_Rules.nCaps1Keep) | nCaps1Bits;
    // Clearing comes before setting, so a bit in both masks ends up set. Flags 0x1F with clear
    // 0x13 and set 0x0C become 0x0C.
    m_nFlags = (m_nFlags & ~nFlagsClear) | nFlagsSet;
}

// Called after a mode has been connected, to give the capture the stored mute or volume again. It
// sends one of the two, because a volume sent while muted could be heard.
void CComponentGraphManager::RestoreSound()
{
    int32_t value = 1;
    if (m_nFlags & GM_FLAG_MUTED) {
        PassToCapture(GMC_SET_MUTE, &value);
    } else {
        value = m_nVolume;
        PassToCapture(GMC_SET_VOLUME, &value);
    }
}

int CComponentGraphManager::SetPreviewMode()
{
    if (!m_pCapture)
        return 0;
    Stop();
    if (m_Rules.bRaisePriority)
        SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS);
    // Interfaces are let go before the graph is rebuilt and fetched again after the connection.
    ReleaseInterfaces();
    int32_t mode = GM_MODE_PREVIEW;
    m_pCapture->Command(GMC_SET_CAPTURE_MODE, &mode);
    m_pCapture->Disconnect();
    // Time shifting and idle mode destroy the renderer, so coming from them a new one is needed,
    // with the stored order applied before it is used.
    if (!m_pRenderer) {
        m_pRenderer = new CVideoRendererComponent(m_pGraph, m_pBuilder);
        int32_t order = (m_nFlags & GM_FLAG_RENDERER_ORDER) ? 1 : 0;
        if (!m_pRenderer->Command(GMC_SET_RENDERER_ORDER, &order))
            return FailMode();
    }
    m_pRenderer->Command(GMC_RENDER_USE_OVERLAY, nullptr);
    // The encoder itself stays, but its chains leave the graph before the capture connects to the
    // renderer.
    if (m_pEncoder) {
        m_pEncoder->Command(GMC_REC_REMOVE_VIDEO_CHAIN, nullptr);
        m_pEncoder->Command(GMC_REC_REMOVE_AUDIO_CHAIN, nullptr);
        m_pEncoder->Command(GMC_REC_REMOVE_SINK, nullptr);
    }
    if (m_Rules.bBypassOffBeforeConnect) {
        int32_t bypass = 0;
        m_pCapture->Command(GMC_SET_ANALOG_BYPASS, &bypass);
    }
    const int result = m_pCapture->Connect(m_pRenderer);
    if (result && IsDigitalMode()) {
        const int vmr = m_pRenderer->Command(GMC_HAS_VMR, nullptr);
        // From here the flag tells what the renderer reports, no longer what was asked for.
        m_nFlags = (m_nFlags & ~GM_FLAG_RENDERER_ORDER) | (vmr ? GM_FLAG_RENDERER_ORDER : 0);
    }
    AcquireInterfaces();
    m_nMode = GM_MODE_PREVIEW;
    if (!result)
        return FailMode();
    ApplyModeCaps(0x3C020000, 0, 0x1F);
    RestoreSound();
    return result;
}

int CComponentGraphManager::SetRecordMode()
{
    // The renderer must already exist and is not created here. Preview mode creates it, so
    // recording straight from idle or time shifting is refused.
    if (!m_pCapture || !m_pRenderer || !m_pEncoder)
        return 0;
    Stop();
    if (m_Rules.bRaisePriority)
        SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS);
    ReleaseInterfaces();
    int32_t arg = 1;
    if (IsDigitalMode() && !m_pEncoder->Command(GMC_REC_TEARDOWN, &arg))
        return FailMode();
    int32_t mpegEncoder = 0;
    // Despite its name the variable holds the direct-burn setting. With it on, no sink is created
    // here and the encoder settings are applied on connecting.
    m_pEncoder->Command(GMC_GET_DIRECT_BURN, &mpegEncoder);
    if (!mpegEncoder)
        m_pEncoder->Command(GMC_REC_CREATE_SINK, nullptr);
    int32_t mode = GM_MODE_RECORD;
    m_pCapture->Command(GMC_SET_CAPTURE_MODE, &mode);
    m_pCapture->Disconnect();
    AcquireInterfaces();
    // The picture is connected first; ConnectEncoderMode then connects the same capture to the
    // encoder.
    if (!m_pCapture->Connect(m_pRenderer))
        return FailMode();
    if (m_Rules.bRecordReadsVmr && IsDigitalMode()) {
        const int vmr = m_pRenderer->Command(GMC_HAS_VMR, nullptr);
        m_nFlags = (m_nFlags & ~GM_FLAG_RENDERER_ORDER) | (vmr ? GM_FLAG_RENDERER_ORDER : 0);
    }
    return ConnectEncoderMode(GM_MODE_RECORD, static_cast<int32_t>(0xE1040000), mpegEncoder != 0);
}

int CComponentGraphManager::SetTimeshiftMode()
{
    if (!m_pCapture || !m_pEncoder)
        return 0;
    Stop();
    if (m_Rules.bRaisePriority)
        SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS);
    if (m_Rules.bTimeshiftReleasesInterfaces)
        ReleaseInterfaces();
    else
        Stop();
    // Time shifting connects the capture to the encoder only. Going back to preview creates a new
    // renderer.
    DestroyRenderer();
    int32_t mode = GM_MODE_TIMESHIFT;
    m_pCapture->Command(GMC_SET_CAPTURE_MODE, &mode);
    m_pCapture->Disconnect();
    int32_t arg = 0;
    if (IsDigitalMode() && !m_pEncoder->Command(GMC_REC_TEARDOWN, &arg))
        return FailMode();
    AcquireInterfaces();
    return ConnectEncoderMode(GM_MODE_TIMESHIFT, static_cast<int32_t>(0xE1060000), true);
}

// The capture side into the encoder for recording or time shifting: the dump
// watcher runs while the chain stands, the encoder takes the stored settings
// (even when the connection failed), then the mode's caps apply.
int CComponentGraphManager::ConnectEncoderMode(int32_t nMode, int32_t nCaps1Bits, bool bApplySettings)
{
    const int result = m_pCapture->Connect(m_pEncoder);
    // Set before the settings commands below run; FailMode takes it back if the connection failed.
    m_nMode = nMode;
    if (result)
        m_DumpWatcher.StartDumpErrorWatcher(nMode, m_hOwner);
    if (bApplySettings) {
        Command(GMC_REC_APPLY_VIDEO_SETTINGS, nullptr);
        Command(GMC_REC_APPLY_AUDIO_SETTINGS, nullptr);
        Command(GMC_REC_APPLY_PROFILE, nullptr);
    }
    if (!result) {
        m_DumpWatcher.StopDumpErrorWatcher();
        return FailMode();
    }
    ApplyModeCaps(nCaps1Bits, 0x13, 0x0C);
    RestoreSound();
    return result;
}

// Keeps the capture and the encoder, drops only the renderer, and cannot fail.
int CComponentGraphManager::SetIdleMode()
{
    Stop();
    DestroyRenderer();
    m_nMode = GM_MODE_IDLE;
    ApplyModeCaps(static_cast<int32_t>(0xE1000000), 0x03, 0x1C);
    return 1;
}
