// CDumpErrorWatcher: what every recording graph manager embeds to hear of
// the dump filter's write errors. In record and time-shift modes it owns the
// named event "PvrDumpError" (one manager at a time in the system) and runs
// one thread that waits on it; when the dump filter sets the event the
// thread posts WM_TVX_PVR_DUMP_ERROR (wParam TVX_PVR_DUMP_ERROR_CODE) to the
// owner window, once, and ends. The managers start it on their change to
// mode 22 or 33 and stop it on every other mode change and in their
// destructor.
#pragma once
#include <windows.h>

#include <cstdint>

class CDumpErrorWatcher {
public:
    CDumpErrorWatcher() = default;
    CDumpErrorWatcher(const CDumpErrorWatcher&) = delete;
    CDumpErrorWatcher& operator=(const CDumpErrorWatcher&) = delete;
    // Stops the thread and closes the event.
    ~CDumpErrorWatcher();

    // 1 when this watcher holds the named manual-reset event (created
    // unsignalled now or before); 0 when the name is already taken in the
    // system, or the event cannot be made.
    int CreateDumpErrorEvent(const char* pszName);
    // Modes 22 and 33 only: makes the event when missing, stops a running
    // thread, resets the event and starts a new thread that reports to
    // hOwner; 1 when it runs, else 0.
    int StartDumpErrorWatcher(int32_t nMode, HWND hOwner);
    // Sets the event when there is one.
    void SignalDumpErrorEvent();
    // Ends the thread without a report (flag, signal, wait for its end,
    // close) and closes the event.
    void StopDumpErrorWatcher();
    // The thread: one wait, at most one report.
    static DWORD WINAPI DumpErrorWatcherThread(void* pWatcher);

    bool IsRunning() const { return m_hWatcherThread != nullptr; }

    HANDLE m_hDumpErrorEvent = nullptr;
    HANDLE m_hWatcherThread = nullptr;
    DWORD m_nWatcherThreadId = 0;
    volatile LONG m_bWatcherStop = 1;
    HWND m_hOwner = nullptr;

private:
    void StopThread();
};
