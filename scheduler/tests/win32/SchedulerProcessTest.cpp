// TelvixScheduler.exe itself: one instance per logon.
#include <windows.h>

#include <gtest/gtest.h>

#include "SchedulerTestSupport.h"
#include "ScheduleStore.h"
#include "SchedulerResource.h"
#include "TvxWindows.h"
#include "tests/TempFiles.h"

using namespace tvx_test;

TEST(SchedulerProcess, SecondStartLeavesTheFirstAndEndsWithoutAWindow)
{
    const std::string bin = BinFolder();
    const std::string exe = SchedulerExe();
    const std::string log = bin + "\\scheduler-process.log";
    DeleteFileA(log.c_str());
    DeleteFileA((exe.substr(0, exe.find_last_of('\\')) + "\\scheduleDTV.bin").c_str());
    SetEnvironmentVariableA("TELVIX_SCHEDULER_LOG", log.c_str());
    ASSERT_EQ(FindWindowA(TVX_CLASS_SCHEDULER, nullptr), nullptr);
    Process first, second;
    ASSERT_TRUE(first.Start(exe));
    HWND wnd = WaitForSchedulerWindow(30000);
    ASSERT_TRUE(wnd);
    ASSERT_TRUE(second.Start(exe));
    DWORD code = 99;
    ASSERT_TRUE(second.Ends(30000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(FindWindowA(TVX_CLASS_SCHEDULER, nullptr), wnd);
    EXPECT_EQ(WaitForSingleObject(first.pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Where it lives, for the TV program.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, tvx::kSchedulerKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    char path[MAX_PATH] = {};
    DWORD size = sizeof(path);
    EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(lstrcmpiA(path, exe.c_str()), 0) << path;
    // Exit with an empty list asks nothing.
    PostMessageA(wnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    ASSERT_TRUE(first.Ends(30000, &code));
    const std::string text = ReadText(log);
    EXPECT_EQ(text.find("start\n"), 0u) << text;
    EXPECT_NE(text.find("second start\n"), std::string::npos) << text;
    EXPECT_NE(text.find("exit\n"), std::string::npos) << text;
    SetEnvironmentVariableA("TELVIX_SCHEDULER_LOG", nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, tvx::kSchedulerKey);
}

// The real scheduler with its clock set to 21:44:38 and a schedule at 21:45:
// with no TV window it starts the program the TV key names with "-record",
// which finds the schedule's date and time in the block; a running panel
// (the started one) gets both messages of the next, after the block was
// written.
TEST(SchedulerProcess, FiresAtTheSetClocksDueTime)
{
    const std::string bin = BinFolder();
    const std::string exe = SchedulerExe();
    const std::string folder = exe.substr(0, exe.find_last_of('\\'));
    const std::string log = bin + "\\scheduler-fire.log", peerLog = bin + "\\scheduler-fire-peer.log";
    DeleteFileA(log.c_str());
    DeleteFileA(peerLog.c_str());
    tvx::ScheduleList list(2);
    for (auto& s : list) {
        s.Source = tvx::SCHED_SOURCE_DIGITAL;
        s.Date = 20261214;
        s.StartTime = 2145;
    }
    list[1].StartTime = 2146;
    tvx::SaveScheduleFile(folder + "\\scheduleDTV.bin", list, tvx_test::LocalTime(20261214, 2100), 5);
    {
        HKEY key;
        RegCreateKeyExA(HKEY_CURRENT_USER, tvx::kTvMainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        const std::string peer = bin + "\\sim\\peer\\TelvixPeer.exe";
        RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(peer.c_str()),
                       static_cast<DWORD>(peer.size() + 1));
        RegCloseKey(key);
    }
    SetEnvironmentVariableA("TELVIX_SCHEDULER_LOG", log.c_str());
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK", "20261214214438");
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK_RATE", "10");
    SetEnvironmentVariableA("TELVIX_PEER_CLASS", TVX_CLASS_MAIN_PANEL);
    SetEnvironmentVariableA("TELVIX_PEER_TITLE", "");
    SetEnvironmentVariableA("TELVIX_PEER_CLOSE", "close");
    SetEnvironmentVariableA("TELVIX_PEER_LOG", peerLog.c_str());
    SetEnvironmentVariableA("TELVIX_PEER_SECONDS", "120");
    Process scheduler;
    ASSERT_TRUE(scheduler.Start(exe));
    Peer started;
    started.log = peerLog;
    EXPECT_TRUE(started.WaitForLine("start -record", 30000));
    EXPECT_TRUE(started.WaitForLine("block 20261214 2145", 5000));
    EXPECT_TRUE(started.WaitForLine("window ", 10000));
    // The started program is the panel now: the next schedule goes to it.
    EXPECT_TRUE(started.WaitForLine("msg 0x414 0 0 block 20261214 2146", 30000));
    EXPECT_TRUE(started.WaitForLine("msg 0x473 0 0 block 20261214 2146", 5000));
    const std::string text = ReadText(log);
    EXPECT_NE(text.find("fire 20261214 2145\nstart \"" + bin + "\\sim\\peer\\TelvixPeer.exe\" -record"),
              std::string::npos)
        << text;
    if (HWND w = FindWindowA(TVX_CLASS_MAIN_PANEL, nullptr))
        PostMessageA(w, WM_CLOSE, 0, 0);
    if (HWND w = FindWindowA(TVX_CLASS_SCHEDULER, nullptr))
        PostMessageA(w, WM_CLOSE, 0, 0);
    DWORD code;
    EXPECT_TRUE(scheduler.Ends(30000, &code));
    for (const char* v : {"TELVIX_SCHEDULER_LOG", "TELVIX_TEST_CLOCK", "TELVIX_TEST_CLOCK_RATE", "TELVIX_PEER_LOG"})
        SetEnvironmentVariableA(v, nullptr);
    DeleteFileA((folder + "\\scheduleDTV.bin").c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, tvx::kTvMainKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, tvx::kSchedulerKey);
}

// The real scheduler: a schedule added in its item dialog is saved, and
// deleted again after the row was clicked and the question answered.
TEST(SchedulerProcess, AddsAndDeletesSchedulesInItsWindow)
{
    const std::string bin = BinFolder();
    const std::string exe = SchedulerExe();
    const std::string file = exe.substr(0, exe.find_last_of('\\')) + "\\scheduleDTV.bin";
    const std::string log = bin + "\\scheduler-edit.log";
    DeleteFileA(log.c_str());
    DeleteFileA(file.c_str());
    SetEnvironmentVariableA("TELVIX_SCHEDULER_LOG", log.c_str());
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK", "20261214120000");
    Process scheduler;
    ASSERT_TRUE(scheduler.Start(exe));
    HWND wnd = WaitForSchedulerWindow(30000);
    ASSERT_TRUE(wnd);
    HWND dlg = OpenNewScheduleDialog(scheduler, wnd);
    ASSERT_TRUE(dlg);
    SendMessageA(GetDlgItem(dlg, IDC_ITEM_NAME), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Evening News"));
    PostMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
    tvx::ScheduleList list;
    ASSERT_TRUE(WaitForSchedules(file, 1, &list, 20000));
    EXPECT_STREQ(list[0].EventName, "Evening News");
    EXPECT_EQ(list[0].Date, 20261214);
    EXPECT_EQ(list[0].StartTime, 1300);

    ASSERT_TRUE(DeleteFirstSchedule(scheduler, wnd));
    EXPECT_TRUE(WaitForSchedules(file, 0, &list, 20000));

    PostMessageA(wnd, WM_CLOSE, 0, 0);
    DWORD code;
    EXPECT_TRUE(scheduler.Ends(30000, &code));
    const std::string text = ReadText(log);
    EXPECT_EQ(text.find("save failed"), std::string::npos) << text;
    for (const char* v : {"TELVIX_SCHEDULER_LOG", "TELVIX_TEST_CLOCK"})
        SetEnvironmentVariableA(v, nullptr);
    DeleteFileA(file.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, tvx::kSchedulerKey);
}
