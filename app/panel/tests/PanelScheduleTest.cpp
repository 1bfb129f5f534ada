// Scheduled recordings, the one-second timer and device errors of the real
// panel: the start by the scheduler's message and block, the end that names
// the recording after the schedule and books its next date, the lengths and
// limits the timer keeps, the sleep deadline, and the sink's write errors.
#include "PanelPlaybackFixture.h"

#include "LastError.h"
#include "TelvixDTVApp.h"
#include "TvxWindows.h"

using namespace tvx;

namespace {

// The scheduler's window, as far as the panel sees it: what it was posted.
class SchedulerWindow {
public:
    // The class stays registered for the whole process, so registering it again in a later test
    // fails; the result is ignored because the window can still be created.
    SchedulerWindow()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = TVX_CLASS_SCHEDULER;
        RegisterClassA(&wc);
        wnd = CreateWindowA(TVX_CLASS_SCHEDULER, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~SchedulerWindow() { DestroyWindow(wnd); }
    // Empties the queue as it reads. A call whose result is not used therefore throws away older
    // messages, so that the next call returns just what the step under test posted.
    std::vector<WPARAM> Told()
    {
        std::vector<WPARAM> got;
        MSG msg;
        while (PeekMessageA(&msg, wnd, WM_TVX_SCHEDULE_CHANGED, WM_TVX_SCHEDULE_CHANGED, PM_REMOVE))
            got.push_back(msg.wParam);
        return got;
    }
    HWND wnd = nullptr;
};

} // namespace

class PanelScheduleTest : public PanelPlaybackTest {
public:
    void SetUp() override
    {
        PanelPlaybackTest::SetUp();
        CAppContext& c = *context;
        c.m_schedules.m_strScheduleFile = program + "\\scheduleDTV.bin";
        c.SleepPowerOn = 0;
        scheduleFolder = program + "\\sched\\";
        CreateDirectoryA(scheduleFolder.c_str(), nullptr);
        for (int p = 1; p <= 5; ++p)
            Digital(p, p, 506000, 0x200 + p, ("Service " + std::to_string(p)).c_str());
        Range(TUNER_DIGITAL, 1, 5);
        // The user's channel is 1 while the schedules below use 3, so a test can tell a tuned
        // schedule from a restored user channel.
        c.ChannelNumber2[TUNER_DIGITAL] = 1;
        live->recordKind = 1; // program streams: ".mpg"
        // A static pointer to a member of this fixture. TearDown sets it back to null, or it would
        // point into a destroyed object in the next test.
        CMainControlPanel::s_pScheduleBlock = &block;
    }
    void TearDown() override
    {
        CMainControlPanel::s_pScheduleBlock = nullptr;
        PanelPlaybackTest::TearDown();
    }
    // A digital schedule on channel 3, with date as YYYYMMDD and time as HHMM. snprintf cuts a
    // text that is longer than its field and still ends it with a zero.
    CScheduleItem Schedule(int32_t date, int32_t time, const char* name, int minutes = 30)
    {
        CScheduleItem item;
        item.Date = date, item.StartTime = time, item.Duration = minutes, item.Source = SCHED_SOURCE_DIGITAL;
        item.Channel = 3, item.AfterRecording = SCHED_AFTER_NOTHING;
        snprintf(item.Folder, sizeof(item.Folder), "%s", scheduleFolder.c_str());
        snprintf(item.EventName, sizeof(item.EventName), "%s", name);
        return item;
    }
    // The scheduler's part: the list, the block, then the message.
    void Fire(const CScheduleItem& item, const SYSTEMTIME& at)
    {
        // The block holds only the date and time, by which the panel finds the item, so the item
        // must be in the list before the message. The clock is set first too, because the start
        // delay is worked out inside OnScheduleCommand. Earlier items stay in the list.
        context->m_schedules.m_aSchedules.push_back(item);
        block.nDate = item.Date, block.nStartTime = item.StartTime;
        system.now = at;
        panel->OnScheduleCommand(0, 0);
    }
    // Fired 20 s early, started when its timer runs out.
    void Start(const CScheduleItem& item)
    {
        // 20261214 splits into 2026, 12 and 14, and 2000 into 20:00. Going back 20 seconds gives
        // 19:59:40, hence the delay of 20000 ms. No real timer is waited for: the test moves the
        // clock on and calls the timer's handler itself.
        system.now = Clock(item.Date / 10000, item.Date / 100 % 100, item.Date % 100, item.StartTime / 100,
                           item.StartTime % 100);
        Advance(-20);
        Fire(item, system.now);
        ASSERT_EQ(panel->m_nScheduleStartDelayMs, 20000u);
        Advance(20);
        panel->OnScheduleStartTimer();
        ASSERT_EQ(panel->GetPlayState(), PS_SCHEDULED_RECORDING);
    }
    // The pointer leads into the schedule vector, so it is good only until the list next changes.
    // Null means that no item has this date and time.
    const CScheduleItem* Find(int32_t date, int32_t time)
    {
        for (const CScheduleItem& s : context->m_schedules.m_aSchedules)
            if (s.Date == date && s.StartTime == time)
                return &s;
        return nullptr;
    }

    TelvixScheduleBlock block = {};
    std::string scheduleFolder;
    SchedulerWindow scheduler;
};

TEST_F(PanelScheduleTest, StartsOnTimeWhetherTheMessageCameEarlyOrLate)
{
    CAppContext& c = *context;
    const std::string savePath = c.SavePath;
    Fire(Schedule(20261214, 2000, "News"), Clock(2026, 12, 14, 19, 59, 40));
    // Between the message and the start the panel is still live, but the schedule's folder and
    // channel are already in use. Whatever ends the schedule must therefore put the user's own
    // back.
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    EXPECT_EQ(panel->m_nScheduleStartDelayMs, 20000u);
    EXPECT_EQ(panel->m_bScheduledRecording, 1);
    EXPECT_EQ(c.SavePath, scheduleFolder);
    EXPECT_EQ(c.ChannelNumber2[TUNER_DIGITAL], 3);
    EXPECT_EQ(panel->m_dwButtonMask, 0x200u);
    panel->OnScheduleStartTimer();
    EXPECT_EQ(panel->GetPlayState(), PS_SCHEDULED_RECORDING);
    EXPECT_TRUE(LogHas(g_graphLog, "422 " + scheduleFolder + "pvr.tmp"));
    // A scheduled recording is never paused.
    panel->TogglePause();
    EXPECT_EQ(panel->GetPlayState(), PS_SCHEDULED_RECORDING);
    panel->OnRecord();
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    EXPECT_EQ(c.SavePath, savePath);
    EXPECT_EQ(c.ChannelNumber2[TUNER_DIGITAL], 1);

    // Late: half a second.
    Fire(Schedule(20261214, 2100, "Late"), Clock(2026, 12, 14, 21, 0, 20));
    // A start time that has passed, here by 20 seconds, gives a short fixed wait instead of a
    // negative one.
    EXPECT_EQ(panel->m_nScheduleStartDelayMs, 500u);
    // Years ahead: the timer's longest wait, not a wrapped one.
    Fire(Schedule(20991231, 2359, "Far"), Clock(2026, 12, 14, 21, 0, 21));
    // 0x7FFFFFFF ms is about 24.8 days. The 73 years to this date do not fit into 32 bits of
    // milliseconds, so the wait is held at that limit.
    EXPECT_EQ(panel->m_nScheduleStartDelayMs, 0x7FFFFFFFu);
}

TEST_F(PanelScheduleTest, AScheduleThatDidNotStartLeavesTheNextRecordingToTheUser)
{
    CAppContext& c = *context;
    const std::string savePath = c.SavePath;
    ASSERT_NE(savePath, scheduleFolder);
    Fire(Schedule(20261214, 2000, "News"), Clock(2026, 12, 14, 19, 59, 40));
    ASSERT_EQ(panel->m_bScheduledRecording, 1);
    ASSERT_EQ(c.SavePath, scheduleFolder);
    // Refused just for the scheduled start. The message had already changed the folder and set the
    // scheduled flag, so the failed start has to undo both, or the user's next recording would
    // inherit them.
    live->refuseRecord = 1;
    panel->OnScheduleStartTimer();
    live->refuseRecord = 0;
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    EXPECT_EQ(panel->m_bScheduledRecording, 0);
    EXPECT_EQ(c.SavePath, savePath);
    // The user's own recording: in the user's folder, not a scheduled one.
    g_graphLog.clear();
    panel->OnOneTouchRecord();
    EXPECT_EQ(panel->GetPlayState(), PS_RECORDING);
    EXPECT_TRUE(LogHas(g_graphLog, "422 " + savePath + "pvr.tmp"));
    panel->OnRecord();
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
}

TEST_F(PanelScheduleTest, NamedAfterTheScheduleNumberedAfterTheFolder)
{
    // With News and News_002 taken, the recording becomes News_003. The second piece adds 001 to
    // that base, giving News_003001.
    Write(scheduleFolder + "News.mpg", "old");
    Write(scheduleFolder + "News_002.mpg", "old 2");
    Start(Schedule(20261214, 2000, "News"));
    Write(scheduleFolder + "pvr.tmp", "piece 0");
    Write(scheduleFolder + "pvr001.tmp", "piece 1");
    scheduler.Told();
    panel->OnRecord();
    EXPECT_EQ(FilesIn(scheduleFolder),
              (std::vector<std::string>{"News.mpg", "News_002.mpg", "News_003.mpg", "News_003001.mpg"}));
    const CScheduleItem* done = Find(20261214, 2000);
    ASSERT_NE(done, nullptr);
    // The item takes over the number as well, so the list names the file that was really written.
    EXPECT_STREQ(done->EventName, "News_003");
    EXPECT_EQ(done->Done, SCHED_HANDLED);
    EXPECT_EQ(scheduler.Told(), std::vector<WPARAM>{12}); // after-recording "nothing" + 10
    // The file holds it too.
    ScheduleList stored;
    // Read back from disk, so the new name and the handled mark must have been saved at the stop
    // and not just changed in memory.
    ASSERT_TRUE(LoadScheduleFile(context->m_schedules.m_strScheduleFile, stored));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_STREQ(stored[0].EventName, "News_003");
    EXPECT_EQ(stored[0].Done, SCHED_HANDLED);
}

TEST_F(PanelScheduleTest, RepeatsBookTheirNextDateWithTheDateInTheName)
{
    // One bit for each weekday, counted from Sunday as 1. 14 December 2026 is a Monday: with
    // Monday alone the next date is a week later, the 21st; with Thursday added it is the 17th.
    constexpr int32_t kMonday = 2, kThursday = 16;
    struct Case {
        int32_t weekdays, next;
    } cases[] = {{kMonday, 20261221}, {kMonday | kThursday, 20261217}};
    for (const Case& k : cases) {
        context->m_schedules.m_aSchedules.clear();
        CScheduleItem item = Schedule(20261214, 2000, "Show 20261214");
        item.Repeat = 1, item.Weekdays = k.weekdays;
        Start(item);
        // No piece was put in the folder, so the next date is booked even when there is no file to
        // name. The finished item stays in the list as handled, beside the new pending one.
        panel->OnRecord();
        const CScheduleItem* next = Find(k.next, 2000);
        ASSERT_NE(next, nullptr) << k.next;
        EXPECT_EQ(next->Done, SCHED_PENDING);
        EXPECT_EQ(std::string(next->EventName), "Show " + std::to_string(k.next));
        EXPECT_EQ(Find(20261214, 2000)->Done, SCHED_HANDLED);
    }
}

TEST_F(PanelScheduleTest, ScheduledLengthCountsRecordingTimeAcrossAMonthEnd)
{
    // 90 minutes from 23:00 on 31 March: the stop comes at the first tick after 5,400 s.
    Start(Schedule(20260331, 2300, "Late film", 90));
    // Advance only moves the clock, while Tick also runs the one-second timer. The first tick
    // falls on exactly 5,400 seconds and the recording goes on; the second, at 5,401, stops it.
    Advance(5399);
    Tick(1);
    EXPECT_EQ(panel->GetPlayState(), PS_SCHEDULED_RECORDING);
    EXPECT_EQ(LCD()->m_digHours.GetValue(), 1);
    EXPECT_EQ(LCD()->m_digMinutes.GetValue(), 30);
    Tick(1);
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    // 23:00 plus 90 minutes is 00:30 on 1 April, so the length cannot be worked out from the day
    // of the month or the time of day alone.
    EXPECT_EQ(system.now.wDay, 1);

    // A one-touch limit of 90 minutes: ten paused seconds do not count.
    panel->OnOneTouchRecord();
    ASSERT_EQ(panel->GetPlayState(), PS_RECORDING);
    for (int i = 0; i < 3; ++i)
        panel->OnOneTouchRecord();
    ASSERT_EQ(panel->m_nOneTouchStep, 3);
    panel->TogglePause();
    // Had these ten seconds counted, the first tick after the resume would stand at 5,410 and stop
    // the recording. It stands at 5,400, so the stop comes one tick later.
    Tick(10);
    panel->Resume();
    ASSERT_EQ(panel->GetPlayState(), PS_RECORDING);
    Advance(5399);
    Tick(1);
    EXPECT_EQ(panel->GetPlayState(), PS_RECORDING);
    Tick(1);
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
}

TEST_F(PanelScheduleTest, ReminderAndPowerUpLeaveTheNextRecordingToTheUser)
{
    CAppContext& c = *context;
    const std::string savePath = c.SavePath;
    for (int32_t mode : {SCHED_MODE_REMINDER, SCHED_MODE_POWER_UP}) {
        SCOPED_TRACE(mode);
        context->m_schedules.m_aSchedules.clear();
        // One minute long, so that the 120 ticks below would end the user's recording if the
        // schedule's length still applied.
        CScheduleItem item = Schedule(20261214, 2000, "Wake", 1);
        item.Mode = mode;
        scheduler.Told();
        Fire(item, Clock(2026, 12, 14, 19, 59, 40));
        EXPECT_EQ(c.ChannelNumber2[TUNER_DIGITAL], 3);
        EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
        // These modes are finished as soon as the message arrives, without waiting for the start
        // time: the channel is changed, but neither the folder nor the scheduled flag is, and the
        // item is marked handled.
        EXPECT_EQ(panel->m_bScheduledRecording, 0);
        EXPECT_EQ(c.SavePath, savePath);
        EXPECT_EQ(Find(20261214, 2000)->Done, SCHED_HANDLED);
        EXPECT_EQ(scheduler.Told(), std::vector<WPARAM>{12});
        // The user's recording: their folder, no schedule's length.
        g_graphLog.clear();
        panel->OnOneTouchRecord();
        EXPECT_EQ(panel->GetPlayState(), PS_RECORDING);
        EXPECT_TRUE(LogHas(g_graphLog, "422 " + savePath + "pvr.tmp"));
        Tick(120);
        EXPECT_EQ(panel->GetPlayState(), PS_RECORDING);
        panel->OnRecord();
    }
}

TEST_F(PanelScheduleTest, DiskSpaceAndFileSystemLimitsStopTheRecording)
{
    CAppContext& c = *context;
    // Static because the hook is a plain function pointer and cannot capture a local. Its text
    // also records an owner window and the error icon, so the comparison below covers both.
    static std::vector<std::string> boxes;
    boxes.clear();
    CMainControlPanel::s_pfnMessageBox = [](HWND owner, const char* text, const char* caption, UINT type) {
        boxes.push_back(std::string(caption) + ": " + text + (owner ? " (owned)" : "") +
                        ((type & MB_ICONERROR) ? " !" : ""));
        return IDOK;
    };
    // Free space of 4 MiB stops the recording and 6 does not. A file of 4000 MiB stops it where
    // the volume is not NTFS, 3999 does not, and on NTFS even 5000 may go on.
    struct Case {
        uint64_t freeMiB;
        bool ntfs;
        uint64_t fileMiB;
        bool stops;
    } cases[] = {{6, true, 0, false},
                 {4, true, 0, true},
                 {100, false, 3999, false},
                 {100, false, 4000, true},
                 {100, true, 5000, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.freeMiB * 10000 + k.fileMiB);
        boxes.clear();
        system.freeBytes = k.freeMiB * 1048576, system.ntfs = k.ntfs;
        // The size is handed out by the fake system for this path, so no large file has to exist.
        system.sizes[c.SavePath + "pvr.tmp"] = k.fileMiB * 1048576;
        panel->OnOneTouchRecord();
        ASSERT_EQ(panel->GetPlayState(), PS_RECORDING);
        Tick(1);
        EXPECT_EQ(panel->GetPlayState(), k.stops ? PS_LIVE : PS_RECORDING);
        const bool lowSpace = k.freeMiB < 5;
        // Only low space shows a box; the stop at the file size limit is silent.
        EXPECT_EQ(boxes.size(), lowSpace ? 1u : 0u);
        if (lowSpace) {
            EXPECT_EQ(boxes[0], std::string("Error: ") + CMainControlPanel::kLowDiskSpaceText + " !");
        }
        if (!k.stops)
            panel->OnRecord();
    }
}

TEST_F(PanelScheduleTest, SleepDeadlineIsSentThirtySecondsAhead)
{
    system.now = Clock(2026, 12, 14, 20, 0, 0);
    panel->SetSleepTimer(2);
    // Step 2 is one hour. 3,568 seconds after 20:00:00 it is 20:59:28; the first tick makes it 29
    // and sends nothing, the second makes it 30 and sends the countdown. The sleep setting is then
    // back at 0, so it is used once.
    Advance(3600 - 32);
    Tick(1);
    EXPECT_EQ(counting.countdowns, 0);
    Tick(1);
    EXPECT_EQ(system.now.wMinute, 59);
    EXPECT_EQ(system.now.wSecond, 30);
    EXPECT_EQ(counting.countdowns, 1);
    EXPECT_EQ(context->m_nSleepTimer, 0);
}

TEST_F(PanelScheduleTest, SinkWriteErrorStopsTheRecordingAndKeepsItsFile)
{
    CAppContext& c = *context;
    panel->OnOneTouchRecord();
    ASSERT_EQ(panel->GetPlayState(), PS_RECORDING);
    Write(c.SavePath + "pvr.tmp", "what was written");
    g_LastError.Clear();
    // The message with any other code is not the sink's report.
    for (WPARAM other : {WPARAM(0), WPARAM(TVX_PVR_DUMP_ERROR_CODE + 1), ~WPARAM(TVX_PVR_DUMP_ERROR_CODE)}) {
        SendMessageA(panel->m_hWnd, WM_TVX_PVR_DUMP_ERROR, other, 0);
        EXPECT_EQ(panel->GetPlayState(), PS_RECORDING) << other;
    }
    EXPECT_TRUE(Posted(WM_TVX_DEVICE_ERROR).empty());
    EXPECT_TRUE(Exists(c.SavePath + "pvr.tmp"));
    // SendMessage returns after the panel has handled the message, so the state and the files can
    // be checked at once. The stop gives the piece its final name, so what was written is kept.
    SendMessageA(panel->m_hWnd, WM_TVX_PVR_DUMP_ERROR, TVX_PVR_DUMP_ERROR_CODE, 0);
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    EXPECT_FALSE(Exists(c.SavePath + "pvr.tmp"));
    ASSERT_FALSE(c.m_strRecordFile.empty());
    EXPECT_TRUE(Exists(c.SavePath + c.m_strRecordFile + c.m_strRecordExt));
    std::vector<MSG> errors = Posted(WM_TVX_DEVICE_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].wParam, 2004u);
    g_graphLog.clear();
    // No message loop runs in the test, so the posted error is delivered by hand. Handling it
    // shows the code and takes the graph through mode 44 back to live mode 11 and Run.
    SendMessageA(panel->m_hWnd, WM_TVX_DEVICE_ERROR, errors[0].wParam, errors[0].lParam);
    EXPECT_EQ(counting.errors, std::vector<int>{0x10030003});
    EXPECT_TRUE(LogInOrder(g_graphLog, {"SetGraphMode 44", "SetGraphMode 11", "Run"}));
    // A late report after the stop is ignored.
    SendMessageA(panel->m_hWnd, WM_TVX_PVR_DUMP_ERROR, TVX_PVR_DUMP_ERROR_CODE, 0);
    EXPECT_TRUE(Posted(WM_TVX_DEVICE_ERROR).empty());

    // Any device error during a recording stops it first; without the Error
    // dialog its code shows in a message box.
    static std::string box;
    CMainControlPanel::s_pfnMessageBox = [](HWND, const char* text, const char* caption, UINT) {
        box = std::string(caption) + ": " + text;
        return IDOK;
    };
    SetPanelDialogs(nullptr);
    panel->OnOneTouchRecord();
    Write(c.SavePath + "pvr.tmp");
    g_LastError.SetError(0x10040001);
    SendMessageA(panel->m_hWnd, WM_TVX_DEVICE_ERROR, 2004, 0);
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    EXPECT_FALSE(Exists(c.SavePath + "pvr.tmp"));
    EXPECT_EQ(box, "Error: Error Code = 0x10040001");
    // The counting dialogs are put back, since null was set only to bring up the message box.
    SetPanelDialogs(&counting);
}

TEST_F(PanelScheduleTest, BadBlocksNamesAndPathsAreHandledSafely)
{
    CAppContext& c = *context;
    // A block that matches no schedule, and an FM schedule: nothing starts.
    context->m_schedules.m_aSchedules.push_back(Schedule(20261214, 2000, "News"));
    // One day off the item's date. The time alone matches, which must not be enough to start it.
    block.nDate = 20261215, block.nStartTime = 2000;
    panel->OnScheduleCommand(0, 0);
    CScheduleItem fm = Schedule(20261214, 2100, "Radio");
    fm.Source = SCHED_SOURCE_FM;
    Fire(fm, Clock(2026, 12, 14, 20, 59, 40));
    EXPECT_EQ(panel->m_bScheduledRecording, 0);
    EXPECT_EQ(panel->m_nScheduleStartDelayMs, 0u);
    EXPECT_EQ(c.ChannelNumber2[TUNER_DIGITAL], 1);

    // A name from a guide with separators stays in the schedule's folder.
    context->m_schedules.m_aSchedules.clear();
    Start(Schedule(20261214, 2200, "..\\..\\Evil: a/b?"));
    Write(scheduleFolder + "pvr.tmp");
    panel->OnRecord();
    // Each backslash, slash, colon and question mark becomes an underscore, while dots and spaces
    // stay. Without separators the dots cannot lead out of the folder.
    EXPECT_EQ(FilesIn(scheduleFolder), std::vector<std::string>{".._.._Evil_ a_b_.mpg"});
    // A name too long for a path there takes the normal naming.
    Start(Schedule(20261214, 2300, std::string(250, 'n').c_str()));
    Write(scheduleFolder + "pvr.tmp");
    panel->OnRecord();
    EXPECT_EQ(FilesIn(scheduleFolder).size(), 2u);
    // The normal name carries the schedule's channel 3, not the user's channel 1, and the
    // schedule's date and time.
    EXPECT_TRUE(LogHas(FilesIn(scheduleFolder), "CH003_1214_2300"));
}

TEST_F(PanelScheduleTest, RecordCommandLineClosesAfterTheRecording)
{
    CTelvixDTVApp app;
    app.m_lpCmdLine = "-record";
    app.m_pScheduleBlock = &block;
    CWnd main;
    // A real window is needed because the close request is posted to it and read from its queue
    // below.
    ASSERT_TRUE(main.CreateEx(0, "STATIC", "main", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
    app.m_pMainWnd = &main;
    Start(Schedule(20261214, 2000, "Night"));
    Write(scheduleFolder + "pvr.tmp");
    // 30 minutes and one tick make 1,801 seconds, just past the schedule's length, so the timer
    // itself ends the recording.
    Advance(30 * 60);
    Tick(1);
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    EXPECT_EQ(FilesIn(scheduleFolder), std::vector<std::string>{"Night.mpg"});
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, main.m_hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    // The channel the user watched is kept for the next start.
    EXPECT_EQ(context->ChannelNumber2[TUNER_DIGITAL], 1);
    // The application object must not keep a pointer to the local window, which is destroyed
    // before it.
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}
