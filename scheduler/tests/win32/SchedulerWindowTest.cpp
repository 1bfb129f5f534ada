// The scheduler's window in this process, on Xvfb: a set clock, the
// registry of the store in memory, power requests recorded, peers as real
// programs.
#include <windows.h>

#include <gtest/gtest.h>

#include "GuiTest.h"
#include "RegSettings.h"
#include "SchedulerApp.h"
#include "SchedulerDialogs.h"
#include "SchedulerResource.h"
#include "SchedulerTestSupport.h"
#include "TrayWnd.h"
#include "TvxMessages.h"
#include "TvxWindows.h"
#include "tests/TempFiles.h"

using namespace tvx;
using namespace tvx::guitest;
using namespace tvx_test;

namespace {
// Dates are packed as year, month and day in one decimal number and times as hhmm, so 20261214
// with 2130 means 21:30 on 14 December 2026, and 700 means 07:00.
constexpr int kMonday = 20261214;

// Builds a 45 minute schedule on channel 7. Fields not set here keep the defaults of
// CScheduleItem, and a test that needs others changes them in its list before saving.
CScheduleItem Item(int date, int hhmm, int source = SCHED_SOURCE_DIGITAL)
{
    CScheduleItem s;
    s.Date = date;
    s.StartTime = hhmm;
    s.Source = source;
    s.Channel = 7;
    s.Duration = 45;
    return s;
}

// Messages that reach a window of this thread.
std::vector<std::string> g_received;
// Keeps the numbers of messages from WM_USER (0x400) up to 0x7FFF as decimal text, so 0x414 is
// stored as "1044". System messages go to DefWindowProcA; creating the window depends on that,
// because a zero answer to WM_NCCREATE would make CreateWindowA fail.
LRESULT CALLBACK RecordingProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg >= WM_USER && msg < 0x8000) {
        g_received.push_back(std::to_string(msg));
        return 0;
    }
    return DefWindowProcA(wnd, msg, wp, lp);
}

// Runs a CTrayWnd in the test's own thread with the clock, settings, wake-up and power control
// replaced by objects the test can set or read. A test saves its schedules, opens the window and
// then sends it messages; SendMessage returns after the handler has run, so results can be checked
// at once. A file saved after opening is taken up through WM_TVX_SCHEDULE_CHANGED.
class SchedulerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplayAvailable());
        folder = std::string(tvx_test::TempPath("sched-"));
        CreateDirectoryA(folder.c_str(), nullptr);
        schedulerExe = folder + "\\TelvixScheduler.exe";
        scheduleFile = folder + "\\scheduleDTV.bin";
        DeleteFileA(scheduleFile.c_str());
        reg.SetString(kTvMainKey, "Path", BinFolder() + "\\TelvixDTV.exe"); // bin\rc\string.bin
        reg.SetString(kSchedulerKey, "Path", schedulerExe);
        services.settings = &reg;
        services.clock = &clock;
        services.wakeUp = &wake;
        services.programPath = schedulerExe;
        // The power control is set process-wide and points at a member of this fixture, so
        // TearDown has to take it away before the object dies.
        SetPowerControl(&power);
        SetSchedulerLogPath((folder + "\\scheduler.log").c_str());
        clock.now = LocalTime(kMonday, 1200);
        g_received.clear();
        app.m_pMainWnd = nullptr;
    }
    void TearDown() override
    {
        // The window goes first because it was built with a pointer into the shared block, which
        // is unmapped below.
        if (wnd)
            wnd->DestroyWindow();
        app.m_pMainWnd = nullptr;
        SetPowerControl(nullptr);
        SetSchedulerLogPath(nullptr);
        UnmapViewOfFile(block);
        CloseHandle(mapping);
    }
    void WriteSchedules(const ScheduleList& list)
    {
        // Saving works on a copy, so the list the test holds keeps its contents.
        ScheduleList copy = list;
        SaveScheduleFile(scheduleFile, copy, clock.now, 5);
    }
    CTrayWnd* Open()
    {
        wnd = new CTrayWnd(services, block);
        app.m_pMainWnd = wnd;
        return wnd;
    }
    void Tick(int date, int hhmm, int sec)
    {
        // The clock has to be set before the timer message, since the handler decides by the clock
        // what is due. The pumping afterwards lets posted messages reach windows of this thread
        // before the test looks at g_received.
        clock.now = LocalTime(date, hhmm, sec);
        wnd->SendMessage(WM_TIMER, 300);
        PumpMessages(50);
    }

    CSchedulerApp app; // not run: the tray and the power request find the window through it
    MemorySettings reg;
    FixedClock clock;
    RecordingWakeUp wake;
    RecordingPower power;
    SchedulerServices services;
    // The shared block itself, so that peer programs read what is written.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, TVX_SCHEDULE_BLOCK_SIZE,
                                        TVX_SCHEDULE_BLOCK_NAME);
    // Needs mapping to be declared above it: members are initialised in the order of declaration,
    // and both are ready before SetUp runs.
    TelvixScheduleBlock* block =
        static_cast<TelvixScheduleBlock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    CTrayWnd* wnd = nullptr;
    std::string folder, schedulerExe, scheduleFile;
};
} // namespace

TEST_F(SchedulerWindow, ListTrayMenuAndAbout)
{
    ScheduleList list{Item(kMonday, 2000, SCHED_SOURCE_CABLE), Item(kMonday, 2130),
                      Item(20261215, 700, SCHED_SOURCE_FM)};
    // Repeat 1 appears as "Daily" and 2 as "Weekly" in the expected rows; the first item keeps its
    // default and appears as "Once". The FMFrequency of 99500 is shown as 99.50 MHz.
    list[1].Repeat = 1;
    list[1].Weekdays = 0x7F;
    list[2].Repeat = 2;
    list[2].FMFrequency = 99500;
    WriteSchedules(list);
    Open();
    ASSERT_TRUE(wnd->m_hWnd);
    EXPECT_FALSE(wnd->IsWindowVisible());
    // Filled at creation, before the load: one row saying so.
    EXPECT_STREQ(wnd->m_list.GetItemText(0, 0), "No Schedule");
    wnd->SendMessage(WM_COMMAND, ID_TRAY_SCHEDULE_LIST);
    ASSERT_TRUE(wnd->IsWindowVisible());
    ASSERT_EQ(wnd->m_list.GetItemCount(), 3);
    const char* expected[3][4] = {{"2026-12-14 20:00", "TV: Cable 007", "45 mins", "Once"},
                                  {"2026-12-14 21:30", "TV: Digital 07", "45 mins", "Daily"},
                                  {"2026-12-15 07:00", "FM: 99.50 MHz (CH007)", "45 mins", "Weekly"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_STREQ(wnd->m_list.GetItemText(r, c), expected[r][c]) << r << " " << c;
    EXPECT_STREQ(GetItemText(wnd->m_hWnd, IDC_HIDE), "OK");
    EXPECT_STREQ(GetItemText(wnd->m_hWnd, IDC_NEW_SCHEDULE), "Create");
    EXPECT_STREQ(GetItemText(wnd->m_hWnd, IDC_CLEAR_FINISHED), "Delete Completed");
    EXPECT_STREQ(GetItemText(wnd->m_hWnd, IDC_DETAILS_GROUP), "Event Information");
    EXPECT_TRUE(wnd->GetExStyle() & WS_EX_TOPMOST);
    EXPECT_TRUE(wnd->m_TrayIcon.m_bEnabled);
    EXPECT_TRUE(SaveWindowPng(wnd->m_hWnd, ScreenshotPath("scheduler-window").c_str()));
    wnd->SendMessage(WM_COMMAND, IDC_HIDE);
    EXPECT_FALSE(wnd->IsWindowVisible());

    // The tray menu follows the TV program's keys.
    struct Case {
        bool main, old;
        const char* items;
    };
    const Case cases[] = {{false, false, "About|Schedule List||Exit"},
                          {true, false, "About|TelvixDTV 3.0|Schedule List||Exit"},
                          {true, true, "About|TelvixDTV 3.0|TelvixDTV|Schedule List||Exit"}};
    for (const Case& c : cases) {
        // Deleting both keys first keeps one case from seeing the paths of the case before.
        // BuildTrayMenu is called without a window or services, so the cases write to the current
        // user's registry and not to the settings in memory.
        RegDeleteKeyA(HKEY_CURRENT_USER, kTvMainKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, kTvOldKey);
        if (c.main)
            CRegSettings(HKEY_CURRENT_USER, kTvMainKey).WriteString("Path", "C:\\TV\\TelvixDTV.exe");
        if (c.old)
            CRegSettings(HKEY_CURRENT_USER, kTvOldKey).WriteString("Path", std::string(250, 'p')); // long, still fits
        HMENU menu = CSystemTray::BuildTrayMenu();
        std::string items;
        // A separator has no text, so it adds an empty entry: About, Schedule List, a separator
        // and Exit become "About|Schedule List||Exit". The buffer is cleared for every item so
        // that no earlier text is left in it.
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[64] = {};
            GetMenuStringA(menu, i, text, sizeof(text), MF_BYPOSITION);
            items += (i ? "|" : "") + std::string(text);
        }
        EXPECT_EQ(items, c.items);
        DestroyMenu(menu);
    }
    // The right click shows it at the cursor.
    WindowDriver menuDriver([](DWORD thread) {
        // The driver has to exist before the right click is simulated, because the menu runs its
        // own message loop and the call returns only once the menu is closed. "#32768" is the
        // window class of Windows menus. Escape is posted after the picture is saved, since it
        // takes the menu down.
        HWND menu = WaitForThreadWindow(thread, "#32768", nullptr, 5000);
        if (!menu)
            return false;
        PumpMessages(200);
        const bool saved = SaveWindowPng(menu, ScreenshotPath("scheduler-tray-menu").c_str());
        PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        return saved;
    });
    EXPECT_EQ(wnd->m_TrayIcon.OnTrayNotification(IDM_TRAY, WM_RBUTTONUP), 1);
    EXPECT_TRUE(menuDriver.Finish());
    RegDeleteKeyA(HKEY_CURRENT_USER, kTvMainKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, kTvOldKey);

    // A double click opens About; a click on its icon the credits.
    WindowDriver aboutDriver([](DWORD thread) {
        HWND about = WaitForThreadWindow(thread, "#32770", "About TelvixDTV Scheduler", 5000);
        if (!about)
            return false;
        PumpMessages(200);
        bool ok = SaveWindowPng(about, ScreenshotPath("scheduler-about").c_str());
        PostMessageA(about, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 38));
        HWND credits = WaitForThreadWindow(thread, "#32770", CSchedulerAboutDlg::kCreditsCaption, 5000);
        ok = ok && credits && GetText(GetDlgItem(credits, 0xFFFF)).GetLength() >= 0;
        if (credits)
            PostClick(credits, IDOK);
        // About is closed after the credits on top of it are gone. If the credits never appeared,
        // the handle is null, IsWindow is false and the wait ends at once, so About still gets its
        // click and the test does not hang.
        WaitFor([&] { return !IsWindow(credits); }, 5000);
        return PostClick(about, IDOK) && ok;
    });
    EXPECT_EQ(wnd->m_TrayIcon.OnTrayNotification(IDM_TRAY, WM_LBUTTONDBLCLK), 1);
    EXPECT_TRUE(aboutDriver.Finish());
    // An icon number other than the tray's own is not handled, and no dialog opens that would need
    // a driver.
    EXPECT_EQ(wnd->m_TrayIcon.OnTrayNotification(IDM_TRAY + 1, WM_LBUTTONDBLCLK), 0);
}

TEST_F(SchedulerWindow, DueSchedulesReachTheirPeersAfterACancelledEndOfWindows)
{
    ScheduleList list{Item(kMonday, 2000), Item(kMonday, 2000), Item(kMonday, 2005, SCHED_SOURCE_FM),
                      Item(kMonday, 2010)};
    // Two schedules now share the 20:00 start and differ in their channel. The message count
    // checked below shows that the start is announced once, not once per schedule.
    list[1].Channel = 99;
    list[3].Mode = SCHED_MODE_POWER_UP;
    list[3].AutoPowerUp = 1;
    WriteSchedules(list);
    Open();
    // The TV program while only its muted desktop window is there.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "scheduler test desktop";
    RegisterClassA(&wc);
    // The constant is passed as the window's title while its class is a private one, so the
    // scheduler can recognise this window by title alone.
    HWND desktop = CreateWindowA(wc.lpszClassName, TVX_CLASS_DESKTOP_MUTE, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    ASSERT_TRUE(desktop);

    // Windows asks whether it may end, then does not: the card alarm is set,
    // and the list stays.
    EXPECT_TRUE(wnd->SendMessage(WM_QUERYENDSESSION, 0, 0));
    wnd->SendMessage(WM_ENDSESSION, FALSE, 0);
    // The alarm is set for 20:05, five minutes before the 20:10 schedule. That is the item given
    // AutoPowerUp above; the earlier ones do not move the alarm forward. The recorder does not pad
    // the minutes, hence "20:5".
    EXPECT_EQ(wake.calls, "alarm 14 20:5;");
    ASSERT_EQ(wnd->m_pStore->m_schedules.size(), 4u);

    // A start is announced 20 seconds ahead: for 20:00 nothing happens at 19:59:39, the messages
    // go out at 19:59:40, and 19:59:41 must not send them again.
    Tick(kMonday, 1959, 39);
    EXPECT_TRUE(g_received.empty());
    Tick(kMonday, 1959, 40);
    ASSERT_EQ(g_received, (std::vector<std::string>{"1044", "1139"})); // 0x414, then 0x473, once
    // The messages do not say which schedule is due; the peer reads its date and start time from
    // the shared block.
    EXPECT_EQ(block->nDate, kMonday);
    EXPECT_EQ(block->nStartTime, 2000);
    Tick(kMonday, 1959, 41);
    EXPECT_EQ(g_received.size(), 2u);
    DestroyWindow(desktop);

    // An FM schedule with no FM program running: started with "-record",
    // also when the tick misses second 40.
    const std::string peerLog = folder + "\\fm-peer.log";
    DeleteFileA(peerLog.c_str());
    // The scheduler starts this peer itself, so the test cannot pass it arguments. The peer's
    // behaviour is set through environment variables, which a child process inherits, and they
    // must be in place before the tick that starts it.
    SetEnvironmentVariableA("TELVIX_PEER_CLASS", TVX_CLASS_FM_RADIO);
    SetEnvironmentVariableA("TELVIX_PEER_TITLE", "");
    SetEnvironmentVariableA("TELVIX_PEER_CLOSE", "close");
    SetEnvironmentVariableA("TELVIX_PEER_LOG", peerLog.c_str());
    SetEnvironmentVariableA("TELVIX_PEER_SECONDS", "30");
    CRegSettings(HKEY_CURRENT_USER, kFmKey).WriteString("Path", BinFolder() + "\\sim\\peer\\TelvixPeer.exe");
    // Eight seconds before the 20:05 start, and twelve after the usual moment at 20:04:40.
    Tick(kMonday, 2004, 52);
    Peer fm;
    // This Peer is not started from here; it is pointed at the log of the program the scheduler
    // launched, so that its lines can be awaited.
    fm.log = peerLog;
    EXPECT_TRUE(fm.WaitForLine("start -record"));
    EXPECT_TRUE(fm.WaitForLine("block 20261214 2005"));
    EXPECT_TRUE(fm.WaitForLine("window "));
    // The next FM schedule goes to the running program as a message.
    *block = {};
    // Put straight into the loaded list, so no file has to be saved and read again. As the block
    // was just cleared, the date and time the peer logs must have been written by the next tick.
    wnd->m_pStore->m_schedules.push_back(Item(kMonday, 2007, SCHED_SOURCE_FM));
    Tick(kMonday, 2006, 40);
    EXPECT_TRUE(fm.WaitForLine("msg 0x414 0 0 block 20261214 2007"));
    // Power-up only: nothing.
    Tick(kMonday, 2009, 40);
    // The block still holds the 20:07 start, which shows that the 20:10 schedule was not
    // announced.
    EXPECT_EQ(block->nStartTime, 2007);
    if (HWND w = FindWindowA(TVX_CLASS_FM_RADIO, nullptr))
        PostMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(fm.WaitForLine("exit"));
    RegDeleteKeyA(HKEY_CURRENT_USER, kFmKey);
}

TEST_F(SchedulerWindow, AfterRecordingCodes)
{
    // Short limits keep the peers that refuse or hang within the 8 seconds checked below. Both
    // values are static, so they apply to the whole process and not just to this window.
    CTrayWnd::s_nCloseWaitMs = 1500;
    CTrayWnd::s_nCloseSendMs = 500;
    Open();
    SetEnvironmentVariableA("TELVIX_PEER_SECONDS", "60");
    // The panel closes; the earlier program's window, found by every search,
    // refuses or hangs.
    struct Case {
        const char* cls;
        const char* close;
        bool gone;
    };
    for (const Case& c : {Case{TVX_CLASS_MAIN_PANEL, "close", true}, Case{TVX_CLASS_OLD_TV_PROGRAM, "ignore", false},
                          Case{TVX_CLASS_OLD_TV_PROGRAM, "hang", false}}) {
        SCOPED_TRACE(c.close);
        Peer panel;
        ASSERT_TRUE(panel.Start(c.cls, "", c.close, folder + "\\panel.log"));
        power.calls.clear();
        const ULONGLONG started = GetTickCount64();
        wnd->SendMessage(WM_TVX_SCHEDULE_CHANGED, 11, 0);
        EXPECT_LT(GetTickCount64() - started, 8000u); // bounded, whatever the peer does
        EXPECT_TRUE(panel.WaitForLine("close"));
        EXPECT_EQ(FindWindowA(c.cls, nullptr) == nullptr, c.gone);
        // The suspend is requested in all three cases, also when the peer's window is still there
        // afterwards.
        EXPECT_EQ(power.calls, std::vector<std::string>{"suspend"});
    }

    // A schedule due soon keeps the PC on: 9:59 ahead stops before anything
    // is closed, 10:00 goes on.
    struct Code {
        int code;
        int secondsAhead;
        bool countdown;
        const char* power;
    };
    // Code 10 leads to the countdown, which the driver cancels, so no power call follows; code 11
    // suspends without asking; code 12 makes no power call even with enough time left.
    const Code codes[] = {{10, 599, false, ""},
                          {10, 600, true, ""},
                          {11, 599, false, ""},
                          {11, 600, false, "suspend"},
                          {12, 600, false, ""}};
    for (const Code& c : codes) {
        SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string(c.secondsAhead));
        // With 599 the clock stands at 20:00:01 and with 600 at 20:00:00, one second apart on
        // either side of the ten minute limit.
        clock.now = LocalTime(kMonday, 2010) - c.secondsAhead;
        // One started five minutes ago does not hide the one due.
        std::tm started{};
        // Gives the earlier schedule a start in the file's form: at 20:00:01, 300 seconds back is
        // 19:55:01, and 19 * 100 + 55 is 1955.
        LocalTimeOf(clock.now - 300, &started);
        WriteSchedules({Item(DateOf(started), started.tm_hour * 100 + started.tm_min), Item(kMonday, 2010)});
        power.calls.clear();
        bool sawCountdown = false;
        WindowDriver driver([&](DWORD thread) {
            // Where no countdown is expected the wait is cut to 300 ms, as it always runs to its
            // end there. The result is passed out through sawCountdown, which may be read only
            // after Finish.
            HWND dlg = WaitForThreadWindow(thread, "#32770", "", c.countdown ? 5000 : 300);
            sawCountdown = dlg != nullptr;
            if (dlg)
                PostClick(dlg, IDCANCEL);
            return true;
        });
        wnd->SendMessage(WM_TVX_SCHEDULE_CHANGED, c.code, 0);
        driver.Finish();
        EXPECT_EQ(sawCountdown, c.countdown);
        std::string calls;
        for (const auto& p : power.calls)
            calls += p;
        EXPECT_EQ(calls, c.power);
    }
}

TEST_F(SchedulerWindow, CountdownCancelAndPowerBroadcasts)
{
    Open();
    // Cancel: no shut-down, the scheduler runs on.
    WindowDriver cancel([](DWORD thread) {
        HWND dlg = WaitForThreadWindow(thread, "#32770", "", 5000);
        if (!dlg)
            return false;
        PumpMessages(200);
        // One tick sent by hand takes the count from 30 to 29 without waiting for a real second.
        // SendMessageA returns after the dialog has handled it, so the text read next is already
        // the new one.
        SendMessageA(dlg, WM_TIMER, 100, 0);
        const CString text = GetItemText(dlg, IDC_COUNTDOWN_TEXT);
        SaveWindowPng(dlg, ScreenshotPath("scheduler-countdown").c_str());
        return text == "The system will be shut down in 29 seconds" && PostClick(dlg, IDCANCEL);
    });
    wnd->ShowShutdownCountdown();
    EXPECT_TRUE(cancel.Finish());
    EXPECT_TRUE(power.calls.empty());
    EXPECT_TRUE(IsWindow(wnd->m_hWnd));

    // Suspend queries 299 and 301 s before a schedule; suspends set the
    // timer, and a new one replaces (and closes) the old.
    WriteSchedules({Item(kMonday, 2100)});
    // The window was opened before this file was saved; the message makes it load the schedule the
    // suspend checks depend on.
    wnd->SendMessage(WM_TVX_SCHEDULE_CHANGED, 0, 0);
    const time_t start = LocalTime(kMonday, 2100);
    clock.now = start - 299;
    // With 299 seconds left the suspend is refused, with 301 it is allowed. The query alone sets
    // no wake timer; that is left to the suspend itself.
    EXPECT_EQ(wnd->SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), BROADCAST_QUERY_DENY);
    clock.now = start - 301;
    EXPECT_EQ(wnd->SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), TRUE);
    EXPECT_TRUE(power.wakes.empty());
    clock.now = start - 3600;
    EXPECT_EQ(wnd->SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0), TRUE);
    ASSERT_EQ(power.wakes.size(), 1u);
    // An hour ahead, the PC is to wake five minutes before the 21:00 start, at 20:55.
    EXPECT_EQ(power.wakes[0], start - 300);
    HANDLE first = wnd->m_hWakeTimer;
    ASSERT_TRUE(first);
    clock.now = start - 120; // under five minutes: still a timer, a minute on
    EXPECT_EQ(wnd->SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0), TRUE);
    ASSERT_EQ(power.wakes.size(), 2u);
    // At 20:58 the usual wake time of 20:55 has passed, so the timer is set 60 seconds from now,
    // at 20:59.
    EXPECT_EQ(power.wakes[1], start - 60);
    // The new timer has to be created before the old one is closed. Otherwise Windows could hand
    // out the same handle value again, and both this check and the one on the closed handle would
    // fail.
    EXPECT_NE(wnd->m_hWakeTimer, first);
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(first, &flags)); // the replaced one was closed
    EXPECT_TRUE(GetHandleInformation(wnd->m_hWakeTimer, &flags));
    EXPECT_EQ(wnd->SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), TRUE);
}

// Runs the application object itself, without the fixture's replacements except for the recorded
// power control, from InitInstance through the countdown to ExitInstance.
TEST(SchedulerApplication, PowersOffAfterThirtyTicksOnlyOnceTheBlockAndMutexAreGone)
{
    ASSERT_TRUE(DisplayAvailable());
    RecordingPower power;
    SetPowerControl(&power);
    // The program's own services: its schedule file beside this test program.
    DeleteFileA((BinFolder() + "\\scheduleDTV.bin").c_str());
    {
        CSchedulerApp app;
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(app.m_pMainWnd);
        ASSERT_TRUE(app.m_pScheduleBlock);
        WindowDriver driver([](DWORD thread) {
            HWND dlg = WaitForThreadWindow(thread, "#32770", "", 5000);
            if (!dlg)
                return false;
            // Thirty ticks in a row use up the whole countdown at once instead of in half a
            // minute.
            for (int i = 0; i < 30; ++i)
                SendMessageA(dlg, WM_TIMER, 100, 0);
            return true;
        });
        app.m_pMainWnd->SendMessage(WM_TVX_SCHEDULE_CHANGED, 10, 0);
        EXPECT_TRUE(driver.Finish());
        // The window's end is seen by m_pMainWnd becoming null, and messages must be pumped while
        // waiting for it.
        EXPECT_TRUE(PumpUntil([&] { return app.m_pMainWnd == nullptr; }, 5000));
        // The finished countdown only notes the request in this flag; the power-off itself is made
        // by ExitInstance.
        EXPECT_EQ(app.m_bPowerOffAtExit, 1);
        EXPECT_TRUE(power.calls.empty()); // not before the exit
        app.ExitInstance();
        EXPECT_EQ(power.calls, std::vector<std::string>{"poweroff"});
    }
    // The recorder stays in place until ExitInstance has run, because the power-off call goes
    // through it.
    SetPowerControl(nullptr);
    // This test works on the current user's registry, so the keys are removed with all their
    // subkeys.
    RegDeleteTreeA(HKEY_CURRENT_USER, kSchedulerKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, kTvMainKey);
}
