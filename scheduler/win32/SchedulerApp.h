// CSchedulerApp: the scheduler's application object. It maps the shared
// schedule block (before the single-instance test, so a second start maps it
// too), keeps one instance per logon, writes where it lives, creates the
// tray window, and powers the PC off at its exit when the countdown asked.
#pragma once
#include "Framework.h"
#include "ScheduleBlock.h"

class CSchedulerApp : public CWinApp {
public:
    CSchedulerApp() : CWinApp("TelvixScheduler") {}
    BOOL InitInstance() override;
    int ExitInstance() override;
    // 2: power off at the exit (the main window closes now); 0 suspend,
    // 1 hibernate. Always 1.
    int SetPowerState(int request);

    HANDLE m_hScheduleMapping = nullptr;
    TelvixScheduleBlock* m_pScheduleBlock = nullptr;
    HANDLE m_hInstanceMutex = nullptr;
    int m_bPowerOffAtExit = 0;
};

#define TVX_SCHEDULER_MUTEX "Telvix DTV Scheduler"

// The power request of the running scheduler: the application's when there
// is one; otherwise 2 closes the main window and the rest go straight to the
// power control.
int SchedulerPowerRequest(int request);
