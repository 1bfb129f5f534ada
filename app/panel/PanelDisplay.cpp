// What the main display window asks of the panel for its context menu,
// desktop mode and channel-surf mosaic; the panel's desktop-mode and surf
// operations that keys and the Function panel call.
#include <cstring>

#include "AppContext.h"
#include "DTVTrace.h"
#include "DisplayMenu.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "HybridDigitalCapture.h"
#include "LCDControlPanel.h"
#include "MainControlPanel.h"

namespace {

// A button whose window has not been created counts as disabled.
bool Enabled(const CWnd& button)
{
    return button.m_hWnd && ::IsWindowEnabled(button.m_hWnd);
}

} // namespace

// Ids in the LCD range are looked up on the LCD panel, all others on the Function panel.
bool CMainControlPanel::IsSlaveButtonEnabled(int id)
{
    // A slave panel that is not there counts as disabled.
    if (id >= IDC_LCD_FULLSCREEN && id <= IDC_LCD_FORWARD) {
        // The panel pointer has a more general type, so the cast gives null for another kind of
        // panel. Buttons are indexed by their distance from the first id, so the array must keep
        // the order of the ids.
        auto* lcd = dynamic_cast<CLCDControlPanel*>(m_pLCDPanel);
        return lcd && lcd->m_hWnd && Enabled(lcd->m_btnButtons[id - IDC_LCD_FULLSCREEN]);
    }
    return m_pFunctionPanel && m_pFunctionPanel->m_hWnd && m_pFunctionPanel->IsButtonEnabled(id);
}

// A menu item follows the state of the panel button that does the same job, so menu and panel
// agree on what is allowed at the moment. Commands not listed answer false.
bool CMainControlPanel::IsMenuCommandEnabled(int command)
{
    switch (command) {
    case DMC_CHANNEL_DOWN: return Enabled(m_btnChannelDown);
    case DMC_CHANNEL_UP: return Enabled(m_btnChannelUp);
    case DMC_RECALL: return IsSlaveButtonEnabled(54);
    case DMC_CHANNEL_LIST: return Enabled(m_btnFavorites);
    case DMC_MUTE: return Enabled(m_btnMute);
    case DMC_SNAPSHOT: return IsSlaveButtonEnabled(42);
    // Resume and pause share one button here, while RunMenuCommand calls a different method for
    // each.
    case DMC_RESUME:
    case DMC_PAUSE: return Enabled(m_btnPlayPause);
    case DMC_STOP: return Enabled(m_btnRecord);
    case DMC_STEP_FORWARD: return IsSlaveButtonEnabled(IDC_LCD_FORWARD);
    case DMC_STEP_BACK: return IsSlaveButtonEnabled(IDC_LCD_BACK);
    case DMC_ONE_TOUCH: return Enabled(m_btnOneTouch);
    case DMC_TIME_SHIFT: return IsSlaveButtonEnabled(43);
    case DMC_SURF: return IsSlaveButtonEnabled(41);
    case DMC_SETUP: return IsSlaveButtonEnabled(44);
    default: return false;
    }
}

// Sends a menu command to the handlers the panel itself uses. Whether the command is enabled is
// not tested here; IsMenuCommandEnabled answers that separately.
void CMainControlPanel::RunMenuCommand(int command)
{
    NoteOperation("menu", command);
    switch (command) {
    case DMC_CHANNEL_DOWN: OnChannelDown(); break;
    case DMC_CHANNEL_UP: OnChannelUp(); break;
    case DMC_RECALL: RecallChannel(); break;
    case DMC_MUTE: OnMute(); break;
    case DMC_VOLUME_UP: ChangeVolume(true); break;
    case DMC_VOLUME_DOWN: ChangeVolume(false); break;
    case DMC_SNAPSHOT: OnSnapshot(); break;
    case DMC_RESUME: Resume(); break;
    case DMC_PAUSE: TogglePause(); break;
    case DMC_STOP: OnRecord(); break;
    case DMC_STEP_FORWARD:
    case DMC_STEP_BACK:
        if (m_pLCDPanel)
            m_pLCDPanel->Step(command == DMC_STEP_FORWARD);
        break;
    case DMC_ONE_TOUCH: OnOneTouchRecord(); break;
    // Function panel commands go by button id, the same ids that IsMenuCommandEnabled asks about.
    case DMC_TIME_SHIFT: RunFunctionButton(43); break;
    case DMC_SURF: RunFunctionButton(41); break;
    case DMC_SETUP: RunFunctionButton(44); break;
    default: break;
    }
}

// Appends the service names of the file being played. Returns false, leaving the list untouched,
// unless a file is playing or paused; existing entries are not cleared.
bool CMainControlPanel::GetFileServiceNames(std::vector<std::string>* names)
{
    const bool playing = m_nPlayState == PS_PLAYBACK || m_nPlayState == PS_PLAYBACK_PAUSED;
    if (!names || !playing || !IsFileMode(m_pLiveGraph))
        return false;
    // The refresh must come before the buffer's address is taken, as refilling the buffer could
    // move it.
    const int count = RefreshPlaybackServices();
    const auto* records = reinterpret_cast<const DigitalServiceRecord*>(m_PlaybackServices.data());
    // The length is bounded by the field size, so a name that fills its field without a closing
    // zero is still read correctly.
    for (int i = 0; i < count; ++i)
        names->push_back(
            std::string(records[i].szServiceName, strnlen(records[i].szServiceName, sizeof(records[i].szServiceName))));
    return true;
}

// Tunes within the current tuner kind; channel is therefore an index into that kind's table.
void CMainControlPanel::TuneChannel(int channel)
{
    if (m_pContext)
        ChangeChannel(m_pLiveGraph, CurrentKind(), channel, 1, 0, 1);
}

void CMainControlPanel::SurfChannelUp()
{
    NoteOperation("SurfChannelUp");
    OnChannelUp();
}

// Does nothing while the Function panel or its button does not exist.
void CMainControlPanel::EnablePiPButton(bool on)
{
    if (m_pFunctionPanel && m_pFunctionPanel->m_hWnd)
        if (HWND b = ::GetDlgItem(m_pFunctionPanel->m_hWnd, 50))
            ::EnableWindow(b, on ? TRUE : FALSE);
}

int CMainControlPanel::GetSubWindowCount()
{
    return static_cast<int>(m_SubWindows.size());
}

// An index outside the list gives null, so callers may ask without checking the count first.
CGraphManager* CMainControlPanel::GetSubWindowGraph(int i)
{
    return i >= 0 && i < GetSubWindowCount() ? SubWindowGraph(m_SubWindows[static_cast<size_t>(i)]) : nullptr;
}

HWND CMainControlPanel::GetSubWindowHandle(int i)
{
    return i >= 0 && i < GetSubWindowCount() ? SubWindowHandle(m_SubWindows[static_cast<size_t>(i)]) : nullptr;
}

// The sub windows' graphs come with their windows (their issue).
CGraphManager* CMainControlPanel::SubWindowGraph(CDisplayWindow*)
{
    return nullptr;
}

int CMainControlPanel::IsDesktopMode()
{
    return m_pContext && m_pContext->m_bDesktopMode ? 1 : 0;
}

bool CMainControlPanel::InDesktopMode() const
{
    return m_pContext && m_pContext->m_bDesktopMode;
}

// Ignored while VMRMode is non-zero or the surf mosaic is showing, so desktop mode and the mosaic
// are never entered together from here.
void CMainControlPanel::OnDesktopMode()
{
    if (!m_pContext || m_pContext->VMRMode || !m_pDisplay || m_pDisplay->m_bSurf)
        return;
    m_pDisplay->ToggleDesktopMode();
}

// Desktop mode is left and open sub windows are toggled away before the mosaic is switched,
// because it needs the normal window.
void CMainControlPanel::OnSurfMode()
{
    if (!m_pLiveGraph || !m_pDisplay)
        return;
    if (m_pDisplay->IsDesktopMode())
        m_pDisplay->ToggleDesktopMode();
    RefreshLCDStatus();
    // Called only when sub windows exist, since a toggle with none open would not serve to close
    // them.
    if (!m_SubWindows.empty())
        TogglePiPWindows();
    m_pDisplay->ToggleSurfMode();
}
