// The scheduler's About box and its shut-down countdown.
#pragma once
#include "Framework.h"
#include "SchedulerResource.h"

class CSchedulerAboutDlg : public CDialog {
public:
    explicit CSchedulerAboutDlg(CWnd* parent = nullptr) : CDialog(IDD_SCHEDULER_ABOUT, parent) {}
    static const char* const kCredits;
    static const char* const kCreditsCaption;

protected:
    void OnLButtonDown(UINT flags, POINT at);
    DECLARE_MESSAGE_MAP()
};

// 30 seconds, then the PC is powered off (through the application's power
// request); Cancel or Esc stops it.
class CShutdownCountdownDlg : public CDialog {
public:
    explicit CShutdownCountdownDlg(CWnd* parent = nullptr) : CDialog(IDD_SHUTDOWN_COUNTDOWN, parent) {}
    BOOL OnInitDialog() override;
    void OnCancel() override;
    int m_nElapsed = 0;

protected:
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()
};
