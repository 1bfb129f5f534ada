// The panel's operations that later work fills in: recording, the keyboard
// and remote, the sub windows, the outside programs, the panel audio and the
// slave panels. What the panel's creation and device opening need of them
// is here; the rest answers as "nothing done".
#include <cstring>
#include <vector>

#include "AppContext.h"
#include "AudioMixer.h"
#include "DTVTrace.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "HybridDigitalCapture.h"
#include "MainControlPanel.h"
#include "PanelDialogs.h"

void CALLBACK CMainControlPanel::RecordTimerProc(HWND, UINT, UINT_PTR, DWORD) {}

void CMainControlPanel::EnableButtons(DWORD mask)
{
    m_dwButtonMask = mask;
}

void CMainControlPanel::SetRecordLevel(int level)
{
    if (m_pMixer && m_pContext)
        m_pMixer->SetVolume(MIXER_KIND_RECORDING, m_pContext->MxlRec, static_cast<DWORD>(level));
}

int CMainControlPanel::GetSpeakerChannelCount()
{
    return 2;
}

int CMainControlPanel::OpenSecondDeviceWindow(int deviceIndex, UINT commandId)
{
    DTVTrace("second device window for device %d (command %u) not available\n", deviceIndex, commandId);
    return 0;
}

void CMainControlPanel::NotifyIPSink(const char*, int) {}

void CMainControlPanel::RunYCTool(int) {}

int CMainControlPanel::ReadWSeriesYCSupport()
{
    return 0;
}

int CMainControlPanel::ToggleClosedCaptions()
{
    // "CC" stays as it is until captions can be switched.
    return 0;
}

void CMainControlPanel::CloseSubWindows()
{
    m_SubWindows.clear();
}

void CMainControlPanel::SetNoiseReductionLevel(int level)
{
    if (m_pLiveGraph) {
        int32_t v = level;
        m_pLiveGraph->Command(GMC_SET_NOISE_REDUCTION, &v);
    }
}

void CMainControlPanel::SetDeinterlaceLevel(int level)
{
    if (m_pLiveGraph) {
        int32_t v = level;
        m_pLiveGraph->Command(GMC_SET_DEINTERLACE, &v);
    }
}

void CMainControlPanel::OnRemoteCommand(WPARAM key, LPARAM)
{
    ++m_nRemoteCommands;
    m_LastRemoteKey = key;
    DTVTrace("remote key %u\n", static_cast<unsigned>(key));
}

void CMainControlPanel::OnKeyDown(UINT, UINT, UINT) {}

void CMainControlPanel::OnKeyUp(UINT key, UINT, UINT)
{
    if (key == VK_CONTROL)
        m_bCtrlDown = 0;
}

BOOL CMainControlPanel::OnMouseWheel(UINT, short, POINT)
{
    return FALSE;
}

LRESULT CMainControlPanel::OnMixerControlChange(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CMainControlPanel::OnGraphEvent(WPARAM, LPARAM)
{
    return 0;
}

void CMainControlPanel::PlayFile(const char*) {}

void CMainControlPanel::ShowPlaying()
{
    m_bPlaying = 1;
}

void CMainControlPanel::OnAbout()
{
    GetPanelDialogs()->About(*this, m_hWnd);
}

void CMainControlPanel::ToggleDock()
{
    if (m_pContext)
        m_pContext->Dock = !m_pContext->Dock;
}

void CMainControlPanel::Minimise()
{
    if (m_pDisplay && m_pDisplay->m_hWnd)
        ::SendMessageA(m_pDisplay->m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void CMainControlPanel::RefreshLCDStatus()
{
    if (m_pLCDPanel)
        m_pLCDPanel->RefreshStatus();
}

void CMainControlPanel::LockLCDPanel()
{
    if (m_pLCDPanel)
        m_pLCDPanel->Lock();
}

LRESULT CMainControlPanel::OnDeviceError(WPARAM, LPARAM)
{
    DTVTrace("device error 0x%08X\n", static_cast<unsigned>(m_pContext ? m_pContext->m_nLastDeviceError : 0));
    return 0;
}

LRESULT CMainControlPanel::OnRunSchedule(WPARAM, LPARAM)
{
    DTVTrace("schedule due\n");
    return 0;
}

void CMainControlPanel::OnTimer(UINT_PTR id)
{
    switch (id) {
    case 156: OnReapplyAudioModeTimer(); break;
    default: break;
    }
}

// Panel audio, picture and window operations (their own area fills them in).
int CMainControlPanel::FindChannelByNumber(int number, int source)
{
    if (!m_pContext)
        return 1;
    const int kind = source == 0 || source == 1 ? source : tvx::TUNER_DIGITAL;
    const tvx::ChannelRecord* table = m_pContext->m_db.Channels(kind);
    const int first = m_pContext->m_anFirstChannel[kind] < 0 ? 0 : m_pContext->m_anFirstChannel[kind];
    const int last = m_pContext->m_anLastChannel[kind] >= tvx::kChannelsPerTable ? tvx::kChannelsPerTable - 1
                                                                                 : m_pContext->m_anLastChannel[kind];
    for (int p = first; p <= last; ++p) {
        if (table[p].Number == number)
            return p;
    }
    return 1;
}

int CMainControlPanel::GetServiceList(void* records, int capacity)
{
    if (!records || capacity <= 0 || !IsFileMode(m_pLiveGraph))
        return 0;
    std::vector<DigitalServiceRecord> table(TVX_SERVICE_TABLE_RECORDS);
    if (!m_pLiveGraph->Command(GMC_GET_SERVICE_TABLE, table.data()))
        return 0;
    int count = 0;
    for (const DigitalServiceRecord& r : table) {
        if (!r.nServiceId || count >= capacity)
            break;
        memcpy(static_cast<DigitalServiceRecord*>(records) + count++, &r, sizeof(r));
    }
    return count;
}

void CMainControlPanel::SelectDiSEqCPort(int port)
{
    if (port < 1 || port > 4 || !m_pLiveGraph)
        return;
    int32_t code = port <= 2 ? 35 : 39;
    if (m_pLiveGraph->Command(GMC_DVBS_SEND_DISEQC, &code)) {
        code = port % 2 ? 34 : 38;
        m_pLiveGraph->Command(GMC_DVBS_SEND_DISEQC, &code);
    }
}

bool CMainControlPanel::IsCurrentVideoStandard(CGraphManager*, int)
{
    return true;
}

void CMainControlPanel::WriteYCSSettings(const tvx::ChannelPropertyRecord*) {}

COSDWnd* CMainControlPanel::GetWindowOSD(CGraphManager*)
{
    return m_pOSD;
}
