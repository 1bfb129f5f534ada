// CShutdownCountdownDlg: the sleep timer's last warning (dialog 139). It
// counts 30 seconds on its own timer, showing the seconds left and a
// progress bar, then asks the application for the power-off and ends with
// IDOK; Cancel stops it (IDCANCEL).
#pragma once
#include <windows.h>

#include "Framework.h"

class CShutdownCountdownDlg : public CDialog {
public:
    enum {
        IDD = 139,
        kTimerId = 100,
        kSeconds = 30
    };

    explicit CShutdownCountdownDlg(CWnd* parent);

    BOOL OnInitDialog() override;
    void OnCancel() override;

    int m_nCount = 0;

protected:
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    void ShowSecondsLeft();
};

// Power state 2 through the application object: the program closes and the
// PC is powered off once it has ended. Nothing without that object.
void EnterPowerOffState();
