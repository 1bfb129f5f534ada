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

void CALLBACK CMainControlPanel::RecordTimerProc(HWND wnd, UINT, UINT_PTR, DWORD)
{
    // Of the one-second duties only the sleep timer exists so far.
    if (auto* panel = dynamic_cast<CMainControlPanel*>(CWnd::FromHandlePermanent(wnd))) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        panel->CheckSleepDeadline(now);
    }
}

// The panel's window timers; each case belongs to the area that sets it.
void CMainControlPanel::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kNumberEntryTimer: OnNumberEntryTimer(); break;
    case 154: OnSleepCountdownTick(); break;
    case 156: OnReapplyAudioModeTimer(); break;
    default: Default(); break;
    }
}

void CMainControlPanel::NotifyIPSink(const char*, int) {}

void CMainControlPanel::RunYCTool(int) {}

int CMainControlPanel::ReadWSeriesYCSupport()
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

// Desktop mode and the channel-surf mosaic (their issue).
void CMainControlPanel::OnDesktopMode() {}
void CMainControlPanel::OnSurfMode() {}
int CMainControlPanel::IsDesktopMode()
{
    return 0;
}
// Time-shift and playback (the time-shift issue).
void CMainControlPanel::OnPlayPause() {}
void CMainControlPanel::TogglePause() {}
void CMainControlPanel::Resume() {}
int CMainControlPanel::StartTimeShift()
{
    return 0;
}
// Outside programs (their issue).
void CMainControlPanel::LaunchTeletextProgram(int) {}
