// CDualDigitalGraphManager: Open, status, run state and the command table
// (the codes it answers itself and those it passes unchanged to the
// recorder, the capture or the renderer); the graph modes and the shared
// handlers are CComponentGraphManager's.
#include "DualDigitalGraphManager.h"

#include "DShowDeviceList.h"
#include "DualDigitalCapture.h"
#include "GraphCommands.h"
#include "RecorderTarget.h"
#include "VideoRendererComponent.h"

namespace {

// Mode changes keep these capability bits and read the renderer's VMR
// answer back in record mode too; time shift releases the interfaces.
constexpr ComponentModeRules kModeRules = {0x0281FFFF, false, false, true, true};

constexpr int32_t kCaps0 = 0x58102341;
constexpr int32_t kCaps0Kept = 0x2000000;
constexpr int32_t kCaps1 = 0x0001FE03;

const GraphCodeRange kCaptureCodes[] = {
    {100, 100}, {102, 103}, {105, 105}, {136, 137}, {143, 144}, {148, 148}, {155, 159}, {161, 163},
    {165, 170}, {179, 179}, {183, 183}, {300, 305}, {313, 313}, {595, 596}, {629, 629}, {1508, 1509},
};

const GraphCodeRange kRendererCodes[] = {
    {149, 150}, {310, 312}, {314, 314}, {627, 628}, {633, 634},
};

// Codes that need interfaces this manager never fetches (the TV audio and
// the TV tuner): 0.
const GraphCodeRange kUnfetchedCodes[] = {
    {113, 113},
    {122, 123},
    {134, 135},
    {702, 702},
};

} // namespace

CGraphManager* CreateDualDigitalGraphManager()
{
    return new CDualDigitalGraphManager;
}

CRecorderTarget* CreateDualDigitalEncoder(IGraphBuilder*, ICaptureGraphBuilder2*)
{
    return nullptr;
}

CDualDigitalGraphManager::CDualDigitalGraphManager() : CComponentGraphManager(kModeRules) {}

CDualDigitalGraphManager::~CDualDigitalGraphManager()
{
    StopForTeardown();
    ReleaseForTeardown();
}

CRecorderTarget* CDualDigitalGraphManager::CreateRecorder()
{
    return CreateDualDigitalEncoder(m_pGraph, m_pBuilder);
}

int CDualDigitalGraphManager::Open(void* pArg)
{
    auto* entry = static_cast<CDeviceEntry*>(pArg);
    if (!entry)
        return 0;
    m_pDeviceEntry = entry;
    m_pDeviceMoniker = entry->m_pMoniker;
    SetDualDigitalFilterNames(TVX_DUAL_DIGITAL_CAPTURE_NAME, TVX_DUAL_DIGITAL_TUNER_NAME);
    m_nStatus = GM_STATUS_HAS_DIGITAL;
    m_nCaps0 = kCaps0 | (m_nCaps0 & kCaps0Kept);
    m_nCaps1 = kCaps1;
    m_nFlags = 0;
    if (!m_pCapture) {
        m_pCapture = new CDualDigitalCapture(m_pGraph, m_pBuilder);
        m_nFlags |= GM_FLAG_CAPTURE_PART;
        m_nCaptureKind = 2;
    }
    // A build that fails fails Open; its error stays in g_LastError.
    if (!Command(GMC_BUILD_GRAPH, entry))
        return 0;
    if (!m_pRenderer)
        m_pRenderer = new CVideoRendererComponent(m_pGraph, m_pBuilder);
    if (!m_pEncoder)
        m_pEncoder = CreateRecorder();
    return 1;
}

int32_t CDualDigitalGraphManager::GetStatus()
{
    int32_t status = PartsStatus();
    status |= GM_STATUS_HAS_ANALOG;
    m_nStatus = status;
    return status;
}

int CDualDigitalGraphManager::Run()
{
    if (m_nMode == GM_MODE_RECORD && (m_nState == GM_STATE_RUNNING || m_nState == GM_STATE_PAUSED))
        return ResumeRecording();
    const int result = CGraphManager::Run();
    // Every start applies the last channel again.
    if (IsDigitalMode())
        Command(GMC_SET_DTV_CHANNEL, m_DtvChannel);
    return result;
}

int CDualDigitalGraphManager::SelectCaptureKind()
{
    Stop();
    SetGraphMode(GM_MODE_IDLE);
    return 1;
}

int CDualDigitalGraphManager::GetChannelRange(int32_t nCode, long* pOut)
{
    if (pOut)
        *pOut = nCode == GMC_GET_MAX_CHANNEL ? m_nChannelMax : m_nChannelMin;
    return 1;
}

int CDualDigitalGraphManager::Command(int32_t nCode, void* pArg)
{
    if (IsRecorderCode(nCode))
        return PassToEncoder(nCode, pArg);
    if (InCodeRanges(kCaptureCodes, nCode))
        return PassToCapture(nCode, pArg);
    if (InCodeRanges(kRendererCodes, nCode))
        return PassToRenderer(nCode, pArg);
    if (InCodeRanges(kUnfetchedCodes, nCode))
        return 0;
    if (nCode >= GMC_GET_PROCAMP_RANGE && nCode <= GMC_SET_PROCAMP_LAST) {
        if (pArg && IsDigitalMode() && m_pCapture)
            return PassToCapture(nCode, pArg);
        return CGraphManager::Command(nCode, pArg);
    }
    switch (nCode) {
    case GMC_IS_ANALOG_MODE: return IsDigitalMode() ? 0 : 1;
    case GMC_IS_DIGITAL_MODE: return IsDigitalMode() ? 1 : 0;
    case GMC_SELECT_CAPTURE_KIND: return SelectCaptureKind();
    case GMC_GET_MAX_CHANNEL:
    case GMC_GET_MIN_CHANNEL: return GetChannelRange(nCode, static_cast<long*>(pArg));
    case GMC_SET_TV_FORMAT: return pArg ? CGraphManager::Command(nCode, pArg) : 0;
    case GMC_GET_VIDEO_CONNECTOR:
    case GMC_SELECT_VIDEO_CONNECTOR: return IsDigitalMode() ? 0 : CGraphManager::Command(nCode, pArg);
    case GMC_TUNE_AND_WAIT_LOCK: return IsDigitalMode() ? PassToCapture(nCode, pArg) : 0;
    default: return CComponentGraphManager::Command(nCode, pArg);
    }
}
