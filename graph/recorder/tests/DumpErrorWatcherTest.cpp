// The dump-error watcher as a recording manager embeds it: the report that
// reaches a test owner window, the stop that wins against a signal, the
// owner thread that does not pump while the watcher is stopped and deleted,
// and the second manager that finds the event taken.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "DumpErrorWatcher.h"
#include "GraphManager.h"
#include "TvixRecorderInterfaces.h"
#include "TvxMessages.h"

namespace {

// A message-only window of this thread that counts the dump-error reports.
class OwnerWindow {
public:
    OwnerWindow()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TvxDumpErrorOwner";
        RegisterClassA(&wc);
        m_hWnd = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~OwnerWindow() { DestroyWindow(m_hWnd); }
    // Pumps for `ms` and answers the reports counted so far.
    int Pump(DWORD ms)
    {
        const ULONGLONG end = GetTickCount64() + ms;
        for (;;) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            const ULONGLONG now = GetTickCount64();
            if (now >= end)
                break;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(end - now), QS_ALLINPUT);
        }
        return m_nReports;
    }
    HWND m_hWnd = nullptr;
    int m_nReports = 0;
    int m_nOtherWParam = 0;

private:
    static LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_TVX_PVR_DUMP_ERROR) {
            auto* self = reinterpret_cast<OwnerWindow*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
            if (wParam == TVX_PVR_DUMP_ERROR_CODE && lParam == 0)
                ++self->m_nReports;
            else
                ++self->m_nOtherWParam;
            return 0;
        }
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
};

// What the dump filter does on a failed write: open the event by name and
// set it.
bool DumpFilterSignals()
{
    HANDLE e = OpenEventA(EVENT_MODIFY_STATE, FALSE, TVX_DUMP_ERROR_EVENT_NAME);
    if (!e)
        return false;
    SetEvent(e);
    CloseHandle(e);
    return true;
}

TEST(DumpErrorWatcher, OnlyRecordAndTimeShiftModesWatch)
{
    OwnerWindow owner;
    CDumpErrorWatcher watcher;
    for (int mode : {GM_MODE_NONE, GM_MODE_PREVIEW, GM_MODE_IDLE, GM_MODE_FAMILY_66})
        EXPECT_EQ(watcher.StartDumpErrorWatcher(mode, owner.m_hWnd), 0) << mode;
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_EQ(watcher.m_hDumpErrorEvent, nullptr);
    EXPECT_EQ(watcher.m_bWatcherStop, 1);
    for (int mode : {GM_MODE_RECORD, GM_MODE_TIMESHIFT}) {
        EXPECT_EQ(watcher.StartDumpErrorWatcher(mode, owner.m_hWnd), 1) << mode;
        EXPECT_TRUE(watcher.IsRunning());
        EXPECT_EQ(watcher.m_bWatcherStop, 0);
    }
}

TEST(DumpErrorWatcher, AWriteErrorReachesTheOwnerOncePerStart)
{
    OwnerWindow owner;
    CDumpErrorWatcher watcher;
    ASSERT_EQ(watcher.StartDumpErrorWatcher(GM_MODE_RECORD, owner.m_hWnd), 1);
    ASSERT_TRUE(DumpFilterSignals());
    EXPECT_EQ(owner.Pump(300), 1);
    // The thread served its one signal: a second failure is not reported.
    ASSERT_TRUE(DumpFilterSignals());
    EXPECT_EQ(owner.Pump(300), 1);
    // The next start watches again, from a reset event.
    ASSERT_EQ(watcher.StartDumpErrorWatcher(GM_MODE_TIMESHIFT, owner.m_hWnd), 1);
    EXPECT_EQ(owner.Pump(200), 1);
    ASSERT_TRUE(DumpFilterSignals());
    EXPECT_EQ(owner.Pump(300), 2);
    EXPECT_EQ(owner.m_nOtherWParam, 0);
}

TEST(DumpErrorWatcher, AWatcherStoppedBeforeAnErrorReportsNothing)
{
    OwnerWindow owner;
    {
        CDumpErrorWatcher watcher;
        ASSERT_EQ(watcher.StartDumpErrorWatcher(GM_MODE_RECORD, owner.m_hWnd), 1);
        watcher.StopDumpErrorWatcher();
        EXPECT_FALSE(watcher.IsRunning());
        EXPECT_EQ(watcher.m_hDumpErrorEvent, nullptr);
        EXPECT_EQ(watcher.m_bWatcherStop, 1);
        // The event is gone with the stop: nothing is left to set.
        EXPECT_FALSE(DumpFilterSignals());
    }
    EXPECT_EQ(owner.Pump(300), 0);
}

// The owner thread does not pump while the error arrives, then stops and
// deletes the manager's watcher: the watcher never waits on the owner, the
// stop waits for the thread's end (no thread left on freed memory), and the
// one report is waiting in the queue.
TEST(DumpErrorWatcher, StopAndDeleteWhileTheOwnerDoesNotPumpNeitherHangsNorLosesTheReport)
{
    OwnerWindow owner;
    auto watcher = std::make_unique<CDumpErrorWatcher>();
    ASSERT_EQ(watcher->StartDumpErrorWatcher(GM_MODE_RECORD, owner.m_hWnd), 1);
    HANDLE thread = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), watcher->m_hWatcherThread, GetCurrentProcess(), &thread, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(DumpFilterSignals());
    // The report goes out without this thread pumping.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    const ULONGLONG before = GetTickCount64();
    watcher.reset();
    EXPECT_LT(GetTickCount64() - before, 2000u);
    EXPECT_EQ(owner.Pump(300), 1);
}

// Signals racing the stop and delete: each delete returns with the thread
// ended; a report the stop overtook is dropped, one already out stays.
TEST(DumpErrorWatcher, ASignalRacingTheStopEndsTheThreadBeforeTheDeleteReturns)
{
    OwnerWindow owner;
    for (int round = 0; round < 20; ++round) {
        auto watcher = std::make_unique<CDumpErrorWatcher>();
        ASSERT_EQ(watcher->StartDumpErrorWatcher(GM_MODE_RECORD, owner.m_hWnd), 1);
        HANDLE thread = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), watcher->m_hWatcherThread, GetCurrentProcess(), &thread, 0,
                                    FALSE, DUPLICATE_SAME_ACCESS));
        ASSERT_TRUE(DumpFilterSignals());
        watcher.reset();
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << round;
        CloseHandle(thread);
    }
    EXPECT_LE(owner.Pump(300), 20);
    EXPECT_EQ(owner.m_nOtherWParam, 0);
}

TEST(DumpErrorWatcher, ASecondManagerFindsTheEventTakenAndGetsNoReport)
{
    OwnerWindow first, second;
    CDumpErrorWatcher one, two;
    ASSERT_EQ(one.StartDumpErrorWatcher(GM_MODE_RECORD, first.m_hWnd), 1);
    EXPECT_EQ(two.CreateDumpErrorEvent(TVX_DUMP_ERROR_EVENT_NAME), 0);
    EXPECT_EQ(two.StartDumpErrorWatcher(GM_MODE_RECORD, second.m_hWnd), 0);
    EXPECT_FALSE(two.IsRunning());
    EXPECT_EQ(two.m_hDumpErrorEvent, nullptr);
    ASSERT_TRUE(DumpFilterSignals());
    EXPECT_EQ(first.Pump(300), 1);
    EXPECT_EQ(second.Pump(50), 0);
    // Once the first lets go, the second can take the event.
    one.StopDumpErrorWatcher();
    EXPECT_EQ(two.StartDumpErrorWatcher(GM_MODE_TIMESHIFT, second.m_hWnd), 1);
    EXPECT_EQ(one.CreateDumpErrorEvent(TVX_DUMP_ERROR_EVENT_NAME), 0);
}

} // namespace
