/*
 * Counts down in one-second ticks and asks for the power-off at the end. OnInitDialog resets
 * m_nCount and starts the timer, OnTimer advances the count, the bar and the text, and the last
 * tick calls EnterPowerOffState before it closes the dialog.
 */
#include "ShutdownCountdownDlg.h"

#include <commctrl.h>

#include <cstdio>

#include "DTVTrace.h"
#include "Resource.h"
#include "TelvixDTVApp.h"

BEGIN_MESSAGE_MAP(CShutdownCountdownDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

void EnterPowerOffState()
{
    if (auto* app = dynamic_cast<CTelvixDTVApp*>(AfxGetApp()))
        app->SetPowerState(2);
    else
        DTVTrace("power-off asked for without the program's application object\n");
}

CShutdownCountdownDlg::CShutdownCountdownDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CShutdownCountdownDlg::ShowSecondsLeft()
{
    char text[80];
    // After 12 ticks this shows 18.
    snprintf(text, sizeof(text), "The system will be shut down in %d seconds", kSeconds - m_nCount);
    ::SetDlgItemTextA(m_hWnd, IDC_SHUTDOWN_TEXT, text);
}

BOOL CShutdownCountdownDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_nCount = 0;
    // Shown here as well, because the first tick comes only a second later.
    ShowSecondsLeft();
    ::SendDlgItemMessageA(m_hWnd, IDC_SHUTDOWN_PROGRESS, PBM_SETRANGE32, 0, kSeconds);
    ::SendDlgItemMessageA(m_hWnd, IDC_SHUTDOWN_PROGRESS, PBM_SETPOS, 0, 0);
    SetTimer(kTimerId, 1000);
    return TRUE;
}

void CShutdownCountdownDlg::OnTimer(UINT_PTR id)
{
    if (id != kTimerId || m_nCount >= kSeconds)
        return; // a tick queued before the end
    ++m_nCount;
    ::SendDlgItemMessageA(m_hWnd, IDC_SHUTDOWN_PROGRESS, PBM_SETPOS, m_nCount, 0);
    ShowSecondsLeft();
    if (m_nCount == kSeconds) {
        // Stopped before the power-off request, so no new ticks arise while that call and the
        // closing run.
        KillTimer(kTimerId);
        EnterPowerOffState();
        EndDialog(IDOK);
    }
}

void CShutdownCountdownDlg::OnCancel()
{
    KillTimer(kTimerId);
    EndDialog(IDCANCEL);
}
