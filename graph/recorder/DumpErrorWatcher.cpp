/*
 * Waits on a named event in a thread of its own and turns one signal into one posted window
 * message. Starting claims the event, ends any earlier thread, then clears the event and the stop
 * flag before the new thread runs. Stopping raises the flag before it signals the same event, so
 * the woken thread can tell a stop from an error. The event outlives the single thread: a restart
 * reuses it, and only a full stop closes it.
 */
#include "DumpErrorWatcher.h"

#include "GraphManager.h"
#include "TvixRecorderInterfaces.h"
#include "TvxMessages.h"

CDumpErrorWatcher::~CDumpErrorWatcher()
{
    StopDumpErrorWatcher();
}

int CDumpErrorWatcher::CreateDumpErrorEvent(const char* pszName)
{
    if (m_hDumpErrorEvent)
        return 1;
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, pszName);
    if (!event)
        return 0;
    // CreateEventA also returns a valid handle for a name that exists, so only the last error
    // tells the two cases apart.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        return 0;
    }
    m_hDumpErrorEvent = event;
    return 1;
}

int CDumpErrorWatcher::StartDumpErrorWatcher(int32_t nMode, HWND hOwner)
{
    if (nMode != GM_MODE_RECORD && nMode != GM_MODE_TIMESHIFT)
        return 0;
    if (!CreateDumpErrorEvent(TVX_DUMP_ERROR_EVENT_NAME))
        return 0;
    StopThread();
    // Stopping a thread leaves this manual-reset event set; without the reset the new thread would
    // wake at once and report an error.
    ResetEvent(m_hDumpErrorEvent);
    m_hOwner = hOwner;
    InterlockedExchange(&m_bWatcherStop, 0);
    m_hWatcherThread = CreateThread(nullptr, 0, DumpErrorWatcherThread, this, 0, &m_nWatcherThreadId);
    if (!m_hWatcherThread) {
        InterlockedExchange(&m_bWatcherStop, 1);
        m_nWatcherThreadId = 0;
        return 0;
    }
    return 1;
}

void CDumpErrorWatcher::SignalDumpErrorEvent()
{
    if (m_hDumpErrorEvent)
        SetEvent(m_hDumpErrorEvent);
}

// The thread only posts, so waiting for its end here never waits on this
// thread's own message loop.
void CDumpErrorWatcher::StopThread()
{
    if (!m_hWatcherThread)
        return;
    InterlockedExchange(&m_bWatcherStop, 1);
    SignalDumpErrorEvent();
    WaitForSingleObject(m_hWatcherThread, INFINITE);
    CloseHandle(m_hWatcherThread);
    m_hWatcherThread = nullptr;
    m_nWatcherThreadId = 0;
}

void CDumpErrorWatcher::StopDumpErrorWatcher()
{
    StopThread();
    if (m_hDumpErrorEvent) {
        ResetEvent(m_hDumpErrorEvent);
        CloseHandle(m_hDumpErrorEvent);
        m_hDumpErrorEvent = nullptr;
    }
}

DWORD WINAPI CDumpErrorWatcher::DumpErrorWatcherThread(void* pWatcher)
{
    auto* self = static_cast<CDumpErrorWatcher*>(pWatcher);
    if (!self || !self->m_hDumpErrorEvent)
        return 0;
    if (WaitForSingleObject(self->m_hDumpErrorEvent, INFINITE) != WAIT_OBJECT_0)
        return 0;
    // Exchanging 0 for 0 changes nothing: it is an atomic read of the flag.
    if (!InterlockedCompareExchange(&self->m_bWatcherStop, 0, 0)) {
        PostMessageA(self->m_hOwner, WM_TVX_PVR_DUMP_ERROR, TVX_PVR_DUMP_ERROR_CODE, 0);
        ResetEvent(self->m_hDumpErrorEvent);
    }
    return 1;
}
