/*
 * Runs the About box, with its credits, and the countdown before a power-off. The countdown is
 * driven by a one-second timer that advances a counter, the progress bar and the text together. At
 * the end it asks for the power-off through SchedulerPowerRequest, while cancelling stops the
 * timer first.
 */
#include "SchedulerDialogs.h"

#include <commctrl.h>

#include <cstdio>

#include "SchedulerApp.h"

const char* const CSchedulerAboutDlg::kCredits =
    "TelvixDTV Scheduler\n\nDesign and programming: the Telvix television team\nTesting: the Telvix quality group";
const char* const CSchedulerAboutDlg::kCreditsCaption = "Credits";

BEGIN_MESSAGE_MAP(CSchedulerAboutDlg, CDialog)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CSchedulerAboutDlg::OnLButtonDown(UINT, POINT at)
{
    // The hidden credits: a click on the program icon.
    if (at.x > 15 && at.x < 45 && at.y > 25 && at.y < 52)
        MessageBox(kCredits, kCreditsCaption, MB_OK);
    Default();
}

BEGIN_MESSAGE_MAP(CShutdownCountdownDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {
constexpr UINT_PTR kCountdownTimer = 100;
constexpr int kCountdownSeconds = 30;
} // namespace

BOOL CShutdownCountdownDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_COUNTDOWN_TEXT, "The system will be shut down in 30 seconds");
    ::SendDlgItemMessageA(m_hWnd, IDC_COUNTDOWN_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, kCountdownSeconds));
    m_nElapsed = 0;
    SetTimer(kCountdownTimer, 1000);
    return TRUE;
}

void CShutdownCountdownDlg::OnTimer(UINT_PTR id)
{
    // A WM_TIMER already queued can still arrive after KillTimer; the second test drops it, so the
    // power request is made once.
    if (id != kCountdownTimer || m_nElapsed >= kCountdownSeconds)
        return;
    ++m_nElapsed;
    ::SendDlgItemMessageA(m_hWnd, IDC_COUNTDOWN_PROGRESS, PBM_SETPOS, m_nElapsed, 0);
    char text[96];
    // The first tick shows 29 and the thirtieth shows 0, just before the request.
    snprintf(text, sizeof(text), "The system will be shut down in %d seconds", kCountdownSeconds - m_nElapsed);
    SetDlgItemText(IDC_COUNTDOWN_TEXT, text);
    if (m_nElapsed == kCountdownSeconds) {
        KillTimer(kCountdownTimer);
        SchedulerPowerRequest(2); // closes the main window, and with it this dialog
    }
}

void CShutdownCountdownDlg::OnCancel()
{
    KillTimer(kCountdownTimer);
    EndDialog(IDCANCEL);
}
