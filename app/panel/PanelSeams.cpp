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

// The panel's window timers; each case belongs to the area that sets it.
void CMainControlPanel::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kNumberEntryTimer: OnNumberEntryTimer(); break;
    case 154: OnSleepCountdownTick(); break;
    case 155: OnScheduleStartTimer(); break;
    case 156: OnReapplyAudioModeTimer(); break;
    default: Default(); break;
    }
}

int CMainControlPanel::ReadWSeriesYCSupport()
{
    return 0;
}

void CMainControlPanel::ShowPlaying()
{
    m_bPlaying = 1;
    if (m_btnPlayPause.m_hWnd)
        m_btnPlayPause.SetState(1);
    RefreshLCDStatus();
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
