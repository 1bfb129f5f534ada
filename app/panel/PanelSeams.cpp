// The panel's operations that later work fills in: recording, the keyboard
// and remote, the sub windows, the outside programs, the panel audio and the
// slave panels. What the panel's creation and device opening need of them
// is here; the rest answers as "nothing done".
#include "AppContext.h"
#include "AudioMixer.h"
#include "DTVTrace.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "MainControlPanel.h"
#include "PanelDialogs.h"

void CALLBACK CMainControlPanel::RecordTimerProc(HWND, UINT, UINT_PTR, DWORD) {}

void CMainControlPanel::EnableButtons(DWORD mask)
{
    m_dwButtonMask = mask;
    // The slave panels' part.
    if (m_pFunctionPanel && m_pFunctionPanel->m_hWnd)
        m_pFunctionPanel->EnableButtons(mask);
    if (m_pLCDPanel && m_pLCDPanel->m_hWnd)
        m_pLCDPanel->EnableSeek(mask);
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

int CMainControlPanel::StartRecording()
{
    return 0;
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

void CMainControlPanel::ApplyCurrentChannelProperties(CGraphManager*, int, const void*) {}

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

void CMainControlPanel::OnKeyUp(UINT key, UINT, UINT)
{
    if (key == VK_CONTROL)
        m_bCtrlDown = 0;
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

void CMainControlPanel::Minimise()
{
    if (m_pDisplay && m_pDisplay->m_hWnd)
        ::SendMessageA(m_pDisplay->m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void CMainControlPanel::OnRecord() {}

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
    case kNumberEntryTimer: OnNumberEntryTimer(); break;
    default: Default(); break;
    }
}

// Panel audio, picture and sleep (p33's area).
void CMainControlPanel::ChangeVolume(int) {}
void CMainControlPanel::OnMute() {}
void CMainControlPanel::SetSleepTimer(int) {}
int CMainControlPanel::SetAudioMode(int, int, int)
{
    return 0;
}
void CMainControlPanel::SetClosedCaptions(int) {}
// Panel window behaviour (p33's area).
void CMainControlPanel::OnScheduleList() {}
void CMainControlPanel::OnEPG() {}
void CMainControlPanel::OpenHelp() {}
void CMainControlPanel::OpenSetup() {}
void CMainControlPanel::TogglePiPLayout() {}
void CMainControlPanel::OnDesktopMode() {}
// Channels (p34's area).
void CMainControlPanel::OnChannelUp()
{
    ChannelUp(m_pLiveGraph, CurrentKind(), 0, -1);
}
void CMainControlPanel::OnChannelDown() {}
int CMainControlPanel::ChannelDown(CGraphManager*, int, int, int)
{
    return 0;
}
void CMainControlPanel::CycleAudioMode() {}
void CMainControlPanel::CycleAudioChannel() {}
void CMainControlPanel::OnFavoritesMenu() {}
void CMainControlPanel::RecallChannel() {}
void CMainControlPanel::ApplyYCSeparationMode(CGraphManager*, int) {}
// Recording (p34's area).
void CMainControlPanel::OnRecordFormatMenu() {}
void CMainControlPanel::OnOneTouchRecord() {}
// Time-shift and playback (the time-shift issue).
void CMainControlPanel::OnPlayPause() {}
void CMainControlPanel::TogglePause() {}
void CMainControlPanel::Resume() {}
int CMainControlPanel::StartTimeShift()
{
    return 0;
}
// Sub windows and the desktop mode (their issues).
void CMainControlPanel::CloseLastSubWindow() {}
void CMainControlPanel::OnDigitalSubWindowMenu() {}
void CMainControlPanel::TogglePiPWindows() {}
void CMainControlPanel::OnSurfMode() {}
int CMainControlPanel::CountCaptureSubWindows()
{
    return 0;
}
int CMainControlPanel::IsDesktopMode()
{
    return 0;
}
HWND CMainControlPanel::SubWindowHandle(CDisplayWindow*)
{
    return nullptr;
}
// Outside programs (their issue).
void CMainControlPanel::LaunchTeletextProgram(int) {}
