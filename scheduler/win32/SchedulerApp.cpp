/*
 * Starts and ends the scheduler process and carries out its power requests. The start moves from
 * shared block to instance mutex to registry entries to tray window, and a run that gets no window
 * ends through the same exit code. A power-off is split in two: the request sets a flag and posts
 * a close, and the exit acts on the flag once the message loop is over. Suspend and hibernate act
 * at once and leave the program running.
 */
#include "SchedulerApp.h"

#include "PowerControl.h"
#include "RegSettings.h"
#include "ScheduleStore.h"
#include "SchedulerServices.h"
#include "TrayWnd.h"

using namespace tvx;

namespace {
// The path without its last two components (file and the scheduler's folder).
std::string TwoUp(const std::string& path)
{
    // C:\Telvix\Scheduler\s.exe gives C:\Telvix. A path with fewer than two backslashes gives an
    // empty string.
    std::string p = path;
    for (int i = 0; i < 2; ++i) {
        const size_t at = p.find_last_of('\\');
        p = at == std::string::npos ? std::string() : p.substr(0, at);
    }
    return p;
}
} // namespace

BOOL CSchedulerApp::InitInstance()
{
    // Backed by the page file and shared by name: if the block already exists, this opens the same
    // memory. A failure is not fatal here; the tray window is then given a null block.
    m_hScheduleMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, TVX_SCHEDULE_BLOCK_SIZE,
                                            TVX_SCHEDULE_BLOCK_NAME);
    if (m_hScheduleMapping)
        m_pScheduleBlock =
            static_cast<TelvixScheduleBlock*>(MapViewOfFile(m_hScheduleMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    m_bPowerOffAtExit = 0;
    m_hInstanceMutex = CreateMutexA(nullptr, TRUE, TVX_SCHEDULER_MUTEX);
    // The error code must be read straight after CreateMutexA, as another call in between could
    // overwrite it. The handle is valid even when the mutex existed already.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        SchedulerLog("second start");
        return TRUE; // no main window: the run ends at once
    }
    SchedulerLog("start");
    SchedulerServices& services = DefaultSchedulerServices();
    {
        CRegSettings key(HKEY_CURRENT_USER, kSchedulerKey);
        if (key.IsOpen()) {
            key.WriteString("Path", services.programPath);
            key.WriteString("AppPath", TwoUp(services.programPath));
        }
    }
    CTrayWnd* wnd = new CTrayWnd(services, m_pScheduleBlock);
    // Without a window m_pMainWnd stays null, so this run ends like a second start.
    if (!wnd->m_hWnd) {
        delete wnd;
        return TRUE;
    }
    m_pMainWnd = wnd;
    return TRUE;
}

int CSchedulerApp::ExitInstance()
{
    if (m_hScheduleMapping && m_pScheduleBlock) {
        UnmapViewOfFile(m_pScheduleBlock);
        CloseHandle(m_hScheduleMapping);
    }
    m_pScheduleBlock = nullptr;
    m_hScheduleMapping = nullptr;
    if (m_hInstanceMutex) {
        ReleaseMutex(m_hInstanceMutex);
        CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = nullptr;
    }
    // Only now, with the window gone and the block and mutex released.
    if (m_bPowerOffAtExit)
        GetPowerControl()->PowerOff();
    return CWinApp::ExitInstance();
}

int CSchedulerApp::SetPowerState(int request)
{
    if (request == 2) {
        m_bPowerOffAtExit = 1;
        // Posted, not sent, so that a caller such as the countdown's timer handler can return
        // before its window is destroyed.
        if (m_pMainWnd && m_pMainWnd->m_hWnd)
            m_pMainWnd->PostMessage(WM_CLOSE);
        return 1;
    }
    // The power control enables the shutdown privilege itself (failures only
    // traced) before it suspends or hibernates.
    if (request == 0 || request == 1)
        GetPowerControl()->Suspend(request == 1);
    return 1;
}

// The cast gives null when the application object is of another class. In that case request 2 sets
// no power-off flag, so the window closes and the PC stays on.
int SchedulerPowerRequest(int request)
{
    if (auto* app = dynamic_cast<CSchedulerApp*>(AfxGetApp()))
        return app->SetPowerState(request);
    if (request == 2) {
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_CLOSE);
        return 1;
    }
    if (request == 0 || request == 1)
        GetPowerControl()->Suspend(request == 1);
    return 1;
}
