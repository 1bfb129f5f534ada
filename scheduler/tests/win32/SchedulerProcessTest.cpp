// TelvixScheduler.exe itself: one instance per logon.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "ChannelFile.h"
#include "GuiTest.h"
#include "SchedulerTestSupport.h"
#include "ScheduleStore.h"
#include "SchedulerResource.h"
#include "TvxMessages.h"
#include "TvxWindows.h"
#include "tests/TempFiles.h"

using namespace tvx_test;

// Runs the built scheduler as a separate process and judges it from outside, by its windows, exit
// code, log, registry key and the schedule file beside its exe. Each test first removes or writes
// that schedule file, because the process finds it there when it starts. Settings such as the log
// path and the test clock travel as environment variables, which a child inherits, so they must be
// set before Start. The window is found by class name alone and files and registry keys are
// shared, so the tests have to run one after another and undo what they set up.
TEST(SchedulerProcess, SecondStartLeavesTheFirstAndEndsWithoutAWindow)
{
    const std::string bin = BinFolder();
    const std::string exe = SchedulerExe();
    const std::string log = bin + "\\scheduler-process.log";
    DeleteFileA(log.c_str());
    DeleteFileA((exe.substr(0, exe.find_last_of('\\')) + "\\scheduleDTV.bin").c_str());
    SetEnvironmentVariableA("TELVIX_SCHEDULER_LOG", log.c_str());
    // A scheduler left running would turn the first start below into a second one, so the test
    // stops here if a window of that class already exists.
    ASSERT_EQ(FindWindowA(TVX_CLASS_SCHEDULER, nullptr), nullptr);
    Process first, second;
    ASSERT_TRUE(first.Start(exe));
    HWND wnd = WaitForSchedulerWindow(30000);
    ASSERT_TRUE(wnd);
    ASSERT_TRUE(second.Start(exe));
    // 99 is a value the test does not expect, so the later check for 0 shows that Ends really
    // fetched the exit code.
    DWORD code = 99;
    ASSERT_TRUE(second.Ends(30000, &code));
    EXPECT_EQ(code, 0u);
    // The same handle as before means that the first instance's window is still the one found by
    // class.
    EXPECT_EQ(FindWindowA(TVX_CLASS_SCHEDULER, nullptr), wnd);
    // A wait of 0 ms only asks for the state: WAIT_TIMEOUT says that the first process is still
    // running.
    EXPECT_EQ(WaitForSingleObject(first.pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Where it lives, for the TV program.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, tvx::kSchedulerKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    char path[MAX_PATH] = {};
    // Goes in as the buffer's size and comes back as the number of bytes stored. The buffer starts
    // zeroed, so a failed query leaves an empty path and the comparison below fails as well.
    DWORD size = sizeof(path);
    EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    // Compared without regard to case, as Windows paths are.
    EXPECT_EQ(lstrcmpiA(path, exe.c_str()), 0) << path;
    // Exit with an empty list asks nothing.
    PostMessageA(wnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    ASSERT_TRUE(first.Ends(30000, &code));
    const std::string text = ReadText(log);
    // Position 0, not just any position: the first instance's line has to open the log. The log
    // was deleted at the top, so no line of an earlier run can satisfy these checks.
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
    // WaitForLine accepts its text anywhere in the log, so lines left by an earlier run would pass
    // for this one's.
    DeleteFileA(peerLog.c_str());
    tvx::ScheduleList list(2);
    for (auto& s : list) {
        s.Source = tvx::SCHED_SOURCE_DIGITAL;
        s.Date = 20261214;
        s.StartTime = 2145;
    }
    // Both schedules share source and date and differ by one minute: the first has to start the
    // program, the second has to reach the program already running.
    list[1].StartTime = 2146;
    tvx::SaveScheduleFile(folder + "\\scheduleDTV.bin", list, tvx_test::LocalTime(20261214, 2100), 5);
    {
        HKEY key;
        RegCreateKeyExA(HKEY_CURRENT_USER, tvx::kTvMainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        const std::string peer = bin + "\\sim\\peer\\TelvixPeer.exe";
        // The size of a REG_SZ value counts the terminating null, hence the + 1.
        RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(peer.c_str()),
                       static_cast<DWORD>(peer.size() + 1));
        RegCloseKey(key);
    }
    SetEnvironmentVariableA("TELVIX_SCHEDULER_LOG", log.c_str());
    // 22 clock seconds before the first schedule's 21:45, so the scheduler is up before anything
    // is due.
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK", "20261214214438");
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK_RATE", "10");
    // The peer settings are placed in this process, pass to the scheduler and from there to the
    // program it starts. With the main panel's class, the peer's window is what a search for the
    // panel finds.
    SetEnvironmentVariableA("TELVIX_PEER_CLASS", TVX_CLASS_MAIN_PANEL);
    SetEnvironmentVariableA("TELVIX_PEER_TITLE", "");
    SetEnvironmentVariableA("TELVIX_PEER_CLOSE", "close");
    SetEnvironmentVariableA("TELVIX_PEER_LOG", peerLog.c_str());
    SetEnvironmentVariableA("TELVIX_PEER_SECONDS", "120");
    Process scheduler;
    ASSERT_TRUE(scheduler.Start(exe));
    // Used only to read the log. Start is not called, so pi stays zero and the destructor has no
    // process to end; the peer is closed through its window further down.
    Peer started;
    started.log = peerLog;
    // The waits follow the expected order: the command line, the block as the peer read it, then
    // its window. Only with that window up can the 21:46 schedule be delivered as messages.
    EXPECT_TRUE(started.WaitForLine("start -record", 30000));
    EXPECT_TRUE(started.WaitForLine("block 20261214 2145", 5000));
    EXPECT_TRUE(started.WaitForLine("window ", 10000));
    // The started program is the panel now: the next schedule goes to it.
    EXPECT_TRUE(started.WaitForLine("msg 0x414 0 0 block 20261214 2146", 30000));
    // Both messages must report 2146 from the block. A block written after the messages were sent
    // could still show 2145 here.
    EXPECT_TRUE(started.WaitForLine("msg 0x473 0 0 block 20261214 2146", 5000));
    const std::string text = ReadText(log);
    // One string across two log lines, so the start has to follow its fire line directly, with the
    // path in quotes and the switch outside them.
    EXPECT_NE(text.find("fire 20261214 2145\nstart \"" + bin + "\\sim\\peer\\TelvixPeer.exe\" -record"),
              std::string::npos)
        << text;
    // The scheduler started this process, so the test holds no handle to it and asks its window to
    // close instead.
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
    // Noon on 14 December 2026. The item dialog's proposed start depends on it: the test leaves
    // date and time alone and expects 20261214 and 1300 in the file.
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK", "20261214120000");
    Process scheduler;
    ASSERT_TRUE(scheduler.Start(exe));
    HWND wnd = WaitForSchedulerWindow(30000);
    ASSERT_TRUE(wnd);
    HWND dlg = OpenNewScheduleDialog(scheduler, wnd);
    ASSERT_TRUE(dlg);
    // Sent, so the name is in place before the click is queued. The click itself is posted, so the
    // test does not block while the dialog handles it.
    SendMessageA(GetDlgItem(dlg, IDC_ITEM_NAME), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Evening News"));
    PostMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
    tvx::ScheduleList list;
    // The file is the evidence that OK saved the schedule. It must be an ASSERT, since list[0]
    // below needs an entry.
    ASSERT_TRUE(WaitForSchedules(file, 1, &list, 20000));
    EXPECT_STREQ(list[0].EventName, "Evening News");
    EXPECT_EQ(list[0].Date, 20261214);
    EXPECT_EQ(list[0].StartTime, 1300);

    ASSERT_TRUE(DeleteFirstSchedule(scheduler, wnd));
    // DeleteFirstSchedule returns once the answer is posted, so the file is polled until it loads
    // with no schedules.
    EXPECT_TRUE(WaitForSchedules(file, 0, &list, 20000));

    PostMessageA(wnd, WM_CLOSE, 0, 0);
    DWORD code;
    EXPECT_TRUE(scheduler.Ends(30000, &code));
    const std::string text = ReadText(log);
    // Looks for a failed save during the whole run, which the polling above could miss if a later
    // save succeeded.
    EXPECT_EQ(text.find("save failed"), std::string::npos) << text;
    for (const char* v : {"TELVIX_SCHEDULER_LOG", "TELVIX_TEST_CLOCK"})
        SetEnvironmentVariableA(v, nullptr);
    DeleteFileA(file.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, tvx::kSchedulerKey);
}

// The real scheduler on a prefix where the TV program has not tuned yet (its
// current channels are 0) and whose digital channel 1 is "Telvix One": the
// first open of Create shows, names and stores the same channel, and the
// list names channel n by record n of the channel file, as the TV program.
TEST(SchedulerProcess, NewScheduleShowsNamesAndStoresTheSameChannel)
{
    const std::string bin = BinFolder();
    const std::string exe = SchedulerExe();
    const std::string file = exe.substr(0, exe.find_last_of('\\')) + "\\scheduleDTV.bin";
    const std::string tv = std::string(tvx_test::TempPath("sched-channels"));
    CreateDirectoryA(tv.c_str(), nullptr);
    CreateDirectoryA((tv + "\\rc").c_str(), nullptr);
    {
        // On the heap, which keeps the channel tables off the test's stack.
        std::unique_ptr<tvx::ChannelFileTables> t(new tvx::ChannelFileTables);
        // Called with no bytes to give the tables their starting content; the loop then changes
        // just records 1 and 2 of the digital tuner.
        tvx::LoadChannelFileBytes(nullptr, 0, *t);
        // The empty entry 0 lines the names up with the channel numbers, so names[1] belongs to
        // record 1.
        const char* names[] = {"", "Telvix One", "Telvix Two"};
        for (int n = 1; n <= 2; ++n) {
            tvx::ChannelRecord& r = t->Channels[tvx::TUNER_DIGITAL][n];
            snprintf(r.Name, sizeof(r.Name), "%s", names[n]);
            r.Enable = 1;
            r.Frequency = 474000;
        }
        ASSERT_TRUE(tvx::SaveChannelFile(tv + "\\rc\\channel.bin", *t).Saved);
        // The shipped texts, for the labels.
        CopyFileA((bin + "\\rc\\string.bin").c_str(), (tv + "\\rc\\string.bin").c_str(), FALSE);
    }
    {
        HKEY key;
        RegCreateKeyExA(HKEY_CURRENT_USER, tvx::kTvMainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        // The test does not create this exe. What counts is its folder, where rc\channel.bin and
        // rc\string.bin were just placed.
        const std::string path = tv + "\\TelvixDTV.exe";
        RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>(path.size() + 1));
        const char dev[] = "Zentavo Hybrid A+DVB-T Capture";
        RegSetValueExA(key, "VideoDev", 0, REG_SZ, reinterpret_cast<const BYTE*>(dev), sizeof(dev));
        const DWORD digital = 2;
        RegSetValueExA(key, "TunerType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&digital), sizeof(digital));
        // What the TV program's first start writes back: no channel tuned yet.
        const int32_t channels[5] = {};
        RegSetValueExA(key, "ChannelNumber2", 0, REG_BINARY, reinterpret_cast<const BYTE*>(channels), sizeof(channels));
        RegCloseKey(key);
    }
    DeleteFileA(file.c_str());
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK", "20261214120000");
    Process scheduler;
    ASSERT_TRUE(scheduler.Start(exe));
    HWND wnd = WaitForSchedulerWindow(30000);
    ASSERT_TRUE(wnd);
    HWND dlg = OpenNewScheduleDialog(scheduler, wnd);
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(tvx::guitest::SaveWindowPng(dlg, tvx::guitest::ScreenshotPath("scheduler-new-first-channel").c_str()));
    HWND channel = GetDlgItem(dlg, IDC_ITEM_CHANNEL);
    // Another process's texts, through the messages (Wine hands list texts
    // across processes in UTF-16).
    auto narrow = [](const wchar_t* w) {
        char text[256] = {};
        // The length -1 converts up to and including the null, so text is a complete C string.
        WideCharToMultiByte(CP_ACP, 0, w, -1, text, sizeof(text), nullptr, nullptr);
        return std::string(text);
    };
    auto entry = [&](LRESULT i) {
        wchar_t text[128] = {};
        // CB_GETCURSEL gives -1 when nothing is selected. The text then stays empty and the
        // comparison fails with a readable value.
        if (i >= 0)
            SendMessageW(channel, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        return narrow(text);
    };
    // List positions count from 0 and channels from 1: the selected entry must be channel 1, and
    // position 1 holds channel 2.
    EXPECT_EQ(entry(SendMessageA(channel, CB_GETCURSEL, 0, 0)), "CH 001  Telvix One *");
    EXPECT_EQ(entry(1), "CH 002  Telvix Two *");
    wchar_t name[260] = {};
    SendMessageW(GetDlgItem(dlg, IDC_ITEM_NAME), WM_GETTEXT, 260, reinterpret_cast<LPARAM>(name));
    // Built from channel 1, the clock's date and the proposed start 13:00, so a name made from
    // channel 0 would show as CH000.
    EXPECT_EQ(narrow(name), "TV_CH001_20261214_1300");
    PostMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
    tvx::ScheduleList list;
    ASSERT_TRUE(WaitForSchedules(file, 1, &list, 20000));
    EXPECT_EQ(list[0].Source, tvx::SCHED_SOURCE_DIGITAL);
    // Closes the circle: the stored number must match the entry shown and the name proposed, with
    // nothing changed in the dialog.
    EXPECT_EQ(list[0].Channel, 1);
    EXPECT_STREQ(list[0].EventName, "TV_CH001_20261214_1300");
    Sleep(300);
    EXPECT_TRUE(tvx::guitest::SaveWindowPng(wnd, tvx::guitest::ScreenshotPath("scheduler-list-first-channel").c_str()));

    PostMessageA(wnd, WM_CLOSE, 0, 0);
    DWORD code;
    EXPECT_TRUE(scheduler.Ends(30000, &code));
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK", nullptr);
    DeleteFileA(file.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, tvx::kTvMainKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, tvx::kSchedulerKey);
}

// The real scheduler with a damaged schedule file (a date 20261345, a time
// 9999 and 1,925,281,065 minutes, a record of random bytes, bytes after the
// last record): one message names the file and where it is kept, the list
// holds the two valid schedules, and the file holds just them.
TEST(SchedulerProcess, DamagedScheduleFileLeavesOutItsBadRecordsWithOneMessage)
{
    const std::string exe = SchedulerExe();
    const std::string file = exe.substr(0, exe.find_last_of('\\')) + "\\scheduleDTV.bin";
    // Copies kept by an earlier run would upset the later check that exactly one exists.
    for (const std::string& kept : tvx::DamagedCopiesOf(file))
        DeleteFileA(kept.c_str());
    tvx::ScheduleList valid(2);
    valid[0].Source = valid[1].Source = tvx::SCHED_SOURCE_DIGITAL;
    valid[0].Date = valid[1].Date = 20261215;
    valid[0].StartTime = 2000;
    valid[1].StartTime = 2100;
    valid[0].Duration = valid[1].Duration = 30;
    // Five record slots and 77 loose bytes. Slots 0 and 3 are valid; slots 1, 2 and 4 are bad, so
    // a valid record also follows damaged ones and must still be found.
    std::vector<uint8_t> bytes(5 * tvx::kScheduleRecordSize + 77);
    tvx::CScheduleItem bad = valid[0];
    bad.Date = 20261345;
    bad.StartTime = 9999;
    bad.Duration = 1925281065;
    tvx::BuildScheduleRecord(valid[0], bytes.data());
    tvx::BuildScheduleRecord(bad, bytes.data() + tvx::kScheduleRecordSize);
    for (size_t i = 2 * tvx::kScheduleRecordSize; i < 3 * tvx::kScheduleRecordSize; ++i)
        bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    tvx::BuildScheduleRecord(valid[1], bytes.data() + 3 * tvx::kScheduleRecordSize);
    // Date, time and duration are made valid again, which leaves channel 5000 as the reason to
    // reject this record.
    bad.Channel = 5000;
    bad.Date = 20261216;
    bad.StartTime = 1200;
    bad.Duration = 30;
    tvx::BuildScheduleRecord(bad, bytes.data() + 4 * tvx::kScheduleRecordSize);
    for (size_t i = 5 * tvx::kScheduleRecordSize; i < bytes.size(); ++i)
        bytes[i] = 0xEE;
    {
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD done = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
        // Opened without sharing, so the handle has to be closed before the scheduler starts and
        // reads the file.
        CloseHandle(h);
    }
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK", "20261214120000");
    Process scheduler;
    ASSERT_TRUE(scheduler.Start(exe));
    HWND wnd = WaitForSchedulerWindow(30000);
    ASSERT_TRUE(wnd);
    HWND box = WaitForProcessDialog(scheduler.pi.dwProcessId, nullptr, 20000);
    ASSERT_TRUE(box);
    Sleep(300);
    char caption[64] = {}, text[2048] = {};
    GetWindowTextA(box, caption, sizeof(caption));
    // 0xFFFF is the control id a message box gives its text.
    GetWindowTextA(GetDlgItem(box, 0xFFFF), text, sizeof(text));
    EXPECT_STREQ(caption, "TelvixScheduler");
    EXPECT_TRUE(tvx::guitest::SaveWindowPng(box, tvx::guitest::ScreenshotPath("scheduler-damaged-file").c_str()));
    const std::vector<std::string> kept = tvx::DamagedCopiesOf(file);
    ASSERT_EQ(kept.size(), 1u);
    const std::string message = text;
    // Five records less the two valid ones make 3. The 77 bytes are reported separately because
    // they do not fill a record.
    EXPECT_NE(message.find("The schedule file " + file + " is damaged: 3 schedules"), std::string::npos) << message;
    EXPECT_NE(message.find("and 77 bytes after its last whole schedule were left out"), std::string::npos) << message;
    EXPECT_NE(message.find("kept as " + kept[0]), std::string::npos) << message;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    tvx::ScheduleList list;
    // Loaded once without polling, so the file has to be right as soon as the box is answered.
    EXPECT_TRUE(tvx::LoadScheduleFile(file, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].StartTime, 2000);
    EXPECT_EQ(list[1].StartTime, 2100);
    // A reload meets a sound file: no second message.
    PostMessageA(wnd, WM_TVX_SCHEDULE_CHANGED, 12, 0);
    PostMessageA(wnd, WM_COMMAND, ID_TRAY_SCHEDULE_LIST, 0);
    // Together with the 500 ms wait below, a second box has about two seconds to appear before its
    // absence counts.
    Sleep(1500);
    EXPECT_EQ(WaitForProcessDialog(scheduler.pi.dwProcessId, nullptr, 500), nullptr);
    EXPECT_TRUE(tvx::guitest::SaveWindowPng(wnd, tvx::guitest::ScreenshotPath("scheduler-damaged-file-list").c_str()));
    // Still one copy: the reload must not have put another one aside.
    EXPECT_EQ(tvx::DamagedCopiesOf(file).size(), 1u);

    PostMessageA(wnd, WM_CLOSE, 0, 0);
    DWORD code;
    EXPECT_TRUE(scheduler.Ends(30000, &code));
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK", nullptr);
    DeleteFileA(file.c_str());
    for (const std::string& k : tvx::DamagedCopiesOf(file))
        DeleteFileA(k.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, tvx::kSchedulerKey);
}
