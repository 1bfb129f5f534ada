// The main control panel's window behaviour: docking of the main window and
// the slave panels when it moves, the feature dialogs it opens (setup,
// programme guide, schedule list, help), minimising, and the check of who
// sent a message that only the panel's own thread may send.
#include <shellapi.h>

#include <cstring>
#include <string>

#include "App.h"
#include "AppContext.h"
#include "DTVTrace.h"
#include "DisplayWnd.h"
#include "MainControlPanel.h"
#include "PanelDialogs.h"
#include "ShutdownCountdownDlg.h"
#include "TelvixDTVApp.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

namespace {

// The outside TV-listing page that stands in for the guide of analog reception.
const char kListingPage[] = "https://www.telvix.example/tv-listing/";

// ShellExecuteA reports its outcome as a number disguised as a handle. The cast gives callers a
// plain integer to compare, where anything above 32 means success.
INT_PTR ShellOpen(HWND wnd, const char* verb, const char* file)
{
    return reinterpret_cast<INT_PTR>(ShellExecuteA(wnd, verb, file, nullptr, nullptr, SW_SHOWNORMAL));
}

// Clears the application's record of the open dialog. The checked cast makes this a no-op when the
// application object is missing or of another type.
void ForgetOpenDialog()
{
    if (auto* app = dynamic_cast<CTelvixDTVApp*>(AfxGetApp()))
        app->m_hwndOpenDialog = nullptr;
}

} // namespace

const char CMainControlPanel::kHelpWarning[] = "The help file could not be opened.\n"
                                               "Please install a PDF reader from the installation CD,\n"
                                               "or get one from the PDF reader maker's web site.";
// Web page and help file both open through this pointer, so replacing it redirects both. A
// replacement must keep the return convention that values up to 32 mean failure.
CMainControlPanel::ShellOpenFn CMainControlPanel::s_pfnShellOpen = &ShellOpen;

bool IsPanelSendOnlyMessage(UINT message)
{
    switch (message) {
    case WM_TVX_SLEEP_SHUTDOWN:
    // The secondary display windows' pointer-carrying messages, to them and to the panel.
    case WM_TVX_SUB_GET_CHANNEL:
    case WM_TVX_SUB_NEXT_CHANNEL:
    case WM_TVX_SUB_PREV_CHANNEL:
    case WM_TVX_SUB_CLOSE_SUBCHANNELS:
    case WM_TVX_SUB_REPARENT:
    case WM_TVX_SUB_MOVE: return true;
    default: return false;
    }
}

bool IsSentFromOtherThread()
{
    // InSendMessageEx yields zero for a posted message or one sent within the same thread. The
    // three flags cover plain sends as well as the notify and callback variants, which do not
    // block the sender.
    return (InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_NOTIFY | ISMEX_CALLBACK)) != 0;
}

INT_PTR IPanelDialogs::ShutdownCountdown(CMainControlPanel&, HWND parent)
{
    CShutdownCountdownDlg dialog(CWnd::FromHandlePermanent(parent));
    return dialog.DoModal();
}

INT_PTR IPanelDialogs::ProgrammeGuide(CMainControlPanel&, HWND)
{
    DTVTrace("no programme guide dialog\n");
    return IDCANCEL;
}

INT_PTR IPanelDialogs::ScheduleList(CMainControlPanel&, HWND)
{
    DTVTrace("no schedule list dialog\n");
    return IDCANCEL;
}

void CMainControlPanel::OnKeyUp(UINT key, UINT, UINT)
{
    if (key == VK_CONTROL)
        m_bCtrlDown = 0;
}

void CMainControlPanel::OnMove(int, int)
{
    CWnd* main = AfxGetMainWnd();
    if (!m_pContext || !main || !main->m_hWnd) {
        Default();
        return;
    }
    CAppContext& c = *m_pContext;
    // Off while the windows move: their own moves must not dock back here.
    const int dock = c.Dock;
    // The saved value must be put back before leaving, so any new early return below this line
    // would leave docking switched off.
    c.Dock = 0;
    const RECT mr = main->GetWindowRect();
    const RECT pr = GetWindowRect();
    const int pw = pr.right - pr.left;
    const bool slaves = m_pFunctionPanel && m_pLCDPanel && m_pFunctionPanel->m_hWnd && m_pLCDPanel->m_hWnd;
    RECT fr = {}, lr = {};
    // Sizes are read before anything moves. A closed LCD panel counts at its current height, so
    // the main window rests on top of it.
    if (slaves) {
        fr = m_pFunctionPanel->GetWindowRect();
        lr = m_pLCDPanel->GetWindowRect();
    }
    // Tests the saved dock value, since c.Dock is zero by now. The other conditions are read
    // afresh on each call.
    auto follows = [&] { return dock && !c.FullScreen && !InDesktopMode() && IsWindowVisible(); };
    if (follows()) {
        const int mw = mr.right - mr.left, mh = mr.bottom - mr.top;
        const int lcdHeight = slaves ? lr.bottom - lr.top : 0;
        // Centres the main window over the panel, then shifts it 35 pixels left. With the panel at
        // left 300, top 700 and 800 wide, a 1000 by 500 main window and a 60 high LCD panel, it
        // lands at 165, 140.
        main->SetWindowPos(nullptr, pr.left - (mw - pw) / 2 - 35, pr.top - lcdHeight - mh, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // PanelDock is independent of Dock: the slave panels can follow the panel while the main
    // window stays put.
    if (c.PanelDock && slaves) {
        // An open slave keeps its size; a closed one becomes a 10 pixel strip inset by 4 on both
        // sides. An 800 wide panel at 300 gives a strip 792 wide at 304.
        if (m_pFunctionPanel->m_bOpen)
            m_pFunctionPanel->MoveWindow(pr.left, pr.bottom, fr.right - fr.left, fr.bottom - fr.top, TRUE);
        else
            m_pFunctionPanel->MoveWindow(pr.left + 4, pr.bottom, pw - 8, 10, TRUE);
        const int lh = lr.bottom - lr.top;
        if (m_pLCDPanel->m_bOpen)
            m_pLCDPanel->MoveWindow(pr.left, pr.top - lh, lr.right - lr.left, lh, TRUE);
        else
            m_pLCDPanel->MoveWindow(pr.left + 4, pr.top - 10, pw - 8, 10, FALSE);
    }
    if (slaves) {
        m_pFunctionPanel->StartStatusTimer();
        m_pLCDPanel->StartStatusTimer();
    }
    c.Dock = dock;
    // Asked again because the moves above may have changed visibility or mode. Docking is already
    // restored when the sub windows are stacked.
    if (follows())
        StackFloatingSubWindows();
    Default();
}

void CMainControlPanel::OpenSetup()
{
    if (m_pDisplay)
        m_pDisplay->HideCursor(false);
    GetPanelDialogs()->Setup(*this, m_hWnd);
    ForgetOpenDialog();
}

LRESULT CMainControlPanel::OnOpenSetup(WPARAM, LPARAM)
{
    if (!m_pContext)
        return 0;
    // The first-run mark is set when ReorderChn is zero and lasts just for this setup call; it is
    // cleared afterwards in either case.
    if (m_pContext->ReorderChn == 0)
        m_pContext->m_bFirstRun = 1;
    OpenSetup();
    m_pContext->m_bFirstRun = 0;
    return 0;
}

int CMainControlPanel::OnEPG()
{
    if (!m_pLiveGraph || !m_pContext)
        return 0;
    // Any tuner type but digital gets the web page. The result is 1 even if the browser fails to
    // start, while 0 means there was no live graph or context.
    if (m_pContext->TunerType != tvx::TUNER_DIGITAL) {
        s_pfnShellOpen(m_hWnd, "open", kListingPage);
        return 1;
    }
    if (m_pDisplay)
        m_pDisplay->HideCursor(false);
    GetPanelDialogs()->ProgrammeGuide(*this, GetDesktopWindow());
    return 1;
}

int CMainControlPanel::OnScheduleList()
{
    if (!m_pLiveGraph)
        return 0;
    if (m_pDisplay)
        m_pDisplay->HideCursor(false);
    GetPanelDialogs()->ScheduleList(*this, m_hWnd);
    return 1;
}

void CMainControlPanel::OpenHelp()
{
    // The title names both the PDF and the warning box. Without a context the path stays relative
    // to nothing but the root: "\Help\TelvixDTV 3.pdf".
    const std::string title = m_pContext ? m_pContext->m_strTitle : "TelvixDTV 3";
    const std::string relative = "\\Help\\" + title + ".pdf";
    const std::string path = m_pContext ? m_pContext->DataPath(relative.c_str()) : relative;
    if (s_pfnShellOpen(m_hWnd, "open", path.c_str()) <= 32)
        s_pfnMessageBox(m_hWnd, kHelpWarning, title.c_str(), MB_OK | MB_ICONWARNING);
}

void CMainControlPanel::Minimize()
{
    // Hiding the panel does not end the call: the display or main window is still minimised below.
    if (InDesktopMode()) {
        ShowWindow(SW_HIDE);
    }
    // The sub windows' layout keeps their places itself once they exist.
    CWnd* main = m_pDisplay ? m_pDisplay : AfxGetMainWnd();
    // Sending the system command runs the window's own WM_SYSCOMMAND handling, which a direct
    // ShowWindow call would bypass, and returns after it has finished.
    if (main && main->m_hWnd)
        main->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void CMainControlPanel::Minimise()
{
    Minimize();
}
