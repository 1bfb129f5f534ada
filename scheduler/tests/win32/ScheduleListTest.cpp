// The schedule list of the scheduler's window on Xvfb: details, deleting
// schedules and their recordings, removing finished ones.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "CompanionDialogs.h"
#include "ScheduleItemDlg.h"
#include "GuiTest.h"
#include "SchedulerApp.h"
#include "SchedulerResource.h"
#include "SchedulerTestSupport.h"
#include "TrayWnd.h"
#include "tests/TempFiles.h"

using namespace tvx;
using namespace tvx::guitest;
using namespace tvx_test;

namespace {
constexpr int kMonday = 20261214;

class ScheduleListWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplayAvailable());
        folder = std::string(tvx_test::TempPath("schedlist-"));
        CreateDirectoryA(folder.c_str(), nullptr);
        scheduleFile = folder + "\\scheduleDTV.bin";
        DeleteFileA(scheduleFile.c_str());
        reg.SetString(kTvMainKey, "Path", BinFolder() + "\\TelvixDTV.exe");
        reg.SetString(kSchedulerKey, "Path", folder + "\\TelvixScheduler.exe");
        services.settings = &reg;
        services.clock = &clock;
        services.wakeUp = &wake;
        services.programPath = folder + "\\TelvixScheduler.exe";
        SetPowerControl(&power);
        SetSchedulerLogPath((folder + "\\scheduler.log").c_str());
        clock.now = LocalTime(kMonday, 1200);
        app.m_pMainWnd = nullptr;
    }
    void TearDown() override
    {
        if (wnd)
            wnd->DestroyWindow();
        app.m_pMainWnd = nullptr;
        SetPowerControl(nullptr);
        SetSchedulerLogPath(nullptr);
    }
    CScheduleItem Item(int date, int hhmm, int done, const char* name, int source = SCHED_SOURCE_CABLE)
    {
        CScheduleItem s;
        s.Date = date;
        s.StartTime = hhmm;
        s.Source = source;
        s.Channel = 7;
        s.Duration = 45;
        s.Done = done;
        s.RecFormat = 2;
        s.QualityPreset = 13;
        s.Resolution = 720 << 16 | 576;
        s.VideoBitrate = 6400;
        s.AudioBitrate = 224;
        snprintf(s.EventName, sizeof(s.EventName), "%s", name);
        snprintf(s.Folder, sizeof(s.Folder), "%s\\", folder.c_str());
        return s;
    }
    void Open(const ScheduleList& list)
    {
        ScheduleList copy = list;
        SaveScheduleFile(scheduleFile, copy, clock.now, 5);
        wnd = new CTrayWnd(services, nullptr);
        app.m_pMainWnd = wnd;
        wnd->SendMessage(WM_COMMAND, ID_TRAY_SCHEDULE_LIST);
    }
    void Select(std::initializer_list<int> rows)
    {
        wnd->m_list.SetItemState(-1, 0, LVIS_SELECTED);
        for (int r : rows)
            wnd->m_list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    }
    LRESULT Notify(UINT code, int row)
    {
        NMITEMACTIVATE nm = {};
        nm.hdr.hwndFrom = wnd->m_list.m_hWnd;
        nm.hdr.idFrom = IDC_SCHEDULE_LIST;
        nm.hdr.code = code;
        nm.iItem = row;
        return wnd->SendMessage(WM_NOTIFY, IDC_SCHEDULE_LIST, reinterpret_cast<LPARAM>(&nm));
    }
    std::string Touch(const char* name)
    {
        const std::string path = folder + "\\" + name;
        CloseHandle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        return path;
    }
    static bool Exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const CScheduleItem& s : wnd->m_pStore->m_schedules)
            out.push_back(s.EventName);
        return out;
    }
    // Answers the delete question: the box ticked or not, OK or Cancel.
    static std::function<bool(DWORD)> Answer(bool tick, int button, const char* screenshot = nullptr)
    {
        return [=](DWORD thread) {
            HWND dlg = WaitForThreadWindow(thread, "#32770", nullptr, 5000);
            if (!dlg)
                return false;
            PumpMessages(100);
            ::SendMessageA(GetDlgItem(dlg, IDC_DELETE_FILES), BM_SETCHECK, tick ? BST_CHECKED : BST_UNCHECKED, 0);
            if (screenshot && !SaveWindowPng(dlg, ScreenshotPath(screenshot).c_str()))
                return false;
            return PostClick(dlg, button);
        };
    }

    CSchedulerApp app;
    MemorySettings reg;
    FixedClock clock;
    RecordingWakeUp wake;
    RecordingPower power;
    SchedulerServices services;
    CTrayWnd* wnd = nullptr;
    std::string folder, scheduleFile;
};
} // namespace

TEST_F(ScheduleListWindow, DetailsOfTheClickedScheduleAndTheEditButton)
{
    CScheduleItem fm = Item(20261215, 700, SCHED_PENDING, "Radio", SCHED_SOURCE_FM);
    fm.FMFormat = 3;
    Open({Item(kMonday, 2000, SCHED_PENDING, "News"), fm});
    ASSERT_EQ(wnd->m_list.GetItemCount(), 2);
    EXPECT_EQ(Notify(NM_CLICK, 0), 0);
    const std::string what(wnd->m_txtDetails.GetWindowText());
    EXPECT_NE(what.find(": News\r\n"), std::string::npos) << what;
    EXPECT_NE(what.find("PAL DVD"), std::string::npos) << what;
    EXPECT_NE(what.find("720 * 576"), std::string::npos) << what;
    const std::string when(wnd->m_txtDates.GetWindowText());
    EXPECT_NE(when.find("2026/12/14"), std::string::npos) << when;
    EXPECT_NE(when.find("20:00"), std::string::npos) << when;
    EXPECT_TRUE(wnd->m_btnEdit.IsWindowEnabled());
    EXPECT_TRUE(SaveWindowPng(wnd->m_hWnd, ScreenshotPath("scheduler-list-details").c_str()));
    Notify(NM_CLICK, 1); // FM: not edited here
    EXPECT_FALSE(wnd->m_btnEdit.IsWindowEnabled());
    EXPECT_NE(std::string(wnd->m_txtDetails.GetWindowText()).find("MP3 File"), std::string::npos);
    Notify(NM_CLICK, 0);
    EXPECT_TRUE(wnd->m_btnEdit.IsWindowEnabled());
    Notify(NM_CLICK, -1); // outside the rows
    EXPECT_STREQ(wnd->m_txtDetails.GetWindowText(), "");
    EXPECT_STREQ(wnd->m_txtDates.GetWindowText(), "");
}

TEST_F(ScheduleListWindow, EmptyListRowDoesNothing)
{
    Open({});
    EXPECT_STREQ(wnd->m_list.GetItemText(0, 0), "No Schedule");
    wnd->m_txtDetails.SetWindowText("kept");
    Notify(NM_CLICK, 0);
    Notify(NM_DBLCLK, 0);
    EXPECT_STREQ(wnd->m_txtDetails.GetWindowText(), "kept");
    wnd->SendMessage(WM_COMMAND, IDC_DELETE_SCHEDULE); // no question
    EXPECT_EQ(wnd->m_list.GetItemCount(), 1);
}

TEST_F(ScheduleListWindow, DeletingSchedulesAndTheirRecordings)
{
    // Done and ticked: N, N001, N002 go (N004 after the gap stays).
    Open({Item(20261201, 2000, SCHED_HANDLED, "N"), Item(kMonday, 2000, SCHED_PENDING, "P"),
          Item(20261215, 2000, SCHED_PENDING, "Q"), Item(20261216, 2000, SCHED_PENDING, "R")});
    const std::string n = Touch("N.mpg"), n1 = Touch("N001.mpg"), n2 = Touch("N002.mpg"), n4 = Touch("N004.mpg");
    const std::string p = Touch("P.mpg");
    ASSERT_EQ(Names(), (std::vector<std::string>{"N", "P", "Q", "R"}));
    {
        Select({0});
        WindowDriver d(Answer(true, IDOK, "scheduler-delete-confirmation"));
        wnd->SendMessage(WM_COMMAND, IDC_DELETE_SCHEDULE);
        EXPECT_TRUE(d.Finish());
    }
    EXPECT_TRUE(wnd->m_pStore->m_bDeleteFiles);
    EXPECT_FALSE(Exists(n) || Exists(n1) || Exists(n2));
    EXPECT_TRUE(Exists(n4));
    EXPECT_EQ(Names(), (std::vector<std::string>{"P", "Q", "R"}));
    // Saved: the file holds what the window shows.
    ScheduleList saved;
    ASSERT_TRUE(LoadScheduleFile(scheduleFile, saved));
    EXPECT_EQ(saved.size(), 3u);

    // Pending: its file stays although the box is ticked; two rows after one
    // question.
    {
        Select({0, 2});
        WindowDriver d(Answer(true, IDOK));
        wnd->SendMessage(WM_COMMAND, IDC_DELETE_SCHEDULE);
        EXPECT_TRUE(d.Finish());
    }
    EXPECT_TRUE(Exists(p));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Q"}));

    // Cancel: nothing deleted, nothing saved.
    DeleteFileA(scheduleFile.c_str());
    {
        Select({0});
        WindowDriver d(Answer(false, IDCANCEL));
        wnd->SendMessage(WM_COMMAND, IDC_DELETE_SCHEDULE);
        EXPECT_TRUE(d.Finish());
    }
    EXPECT_TRUE(wnd->m_pStore->m_bDeleteFiles); // Cancel keeps the flag
    EXPECT_EQ(Names(), (std::vector<std::string>{"Q"}));
    EXPECT_FALSE(Exists(scheduleFile));
}

TEST_F(ScheduleListWindow, DoneButUntickedAndUnsafeNamesKeepTheirFiles)
{
    Open({Item(20261201, 2000, SCHED_HANDLED, "N"), Item(20261202, 2000, SCHED_HANDLED, "..\\N")});
    const std::string n = Touch("N.mpg");
    {
        Select({0});
        WindowDriver d(Answer(false, IDOK));
        wnd->SendMessage(WM_COMMAND, IDC_DELETE_SCHEDULE);
        EXPECT_TRUE(d.Finish());
    }
    EXPECT_TRUE(Exists(n));
    // A name that climbs out of the folder deletes nothing there.
    const std::string sub = folder + "\\sub";
    CreateDirectoryA(sub.c_str(), nullptr);
    snprintf(wnd->m_pStore->m_schedules[0].Folder, kScheduleTextSize, "%s\\", sub.c_str());
    {
        Select({0});
        WindowDriver d(Answer(true, IDOK));
        wnd->SendMessage(WM_COMMAND, IDC_DELETE_SCHEDULE);
        EXPECT_TRUE(d.Finish());
    }
    EXPECT_TRUE(Exists(n));
    EXPECT_TRUE(wnd->m_pStore->m_schedules.empty());
}

TEST_F(ScheduleListWindow, ClearFinishedStopsAtThePendingOne)
{
    Open({Item(20261201, 2000, SCHED_HANDLED, "A"), Item(20261202, 2000, SCHED_HANDLED, "B"),
          Item(kMonday, 2000, SCHED_PENDING, "C"), Item(20261220, 2000, SCHED_HANDLED, "D")});
    ASSERT_EQ(Names(), (std::vector<std::string>{"A", "B", "C", "D"}));
    wnd->SendMessage(WM_COMMAND, IDC_CLEAR_FINISHED);
    EXPECT_EQ(Names(), (std::vector<std::string>{"C", "D"}));
    EXPECT_EQ(wnd->m_list.GetItemCount(), 2);
    ScheduleList saved;
    ASSERT_TRUE(LoadScheduleFile(scheduleFile, saved));
    EXPECT_EQ(saved.size(), 2u);
}

TEST_F(ScheduleListWindow, NewAndEditThroughTheItemDialog)
{
    Open({});
    const auto clickOk = [](const char* name) {
        return [=](DWORD thread) {
            HWND dlg = WaitForThreadWindow(thread, "#32770", nullptr, 5000);
            if (!dlg)
                return false;
            PumpMessages(0);
            Sleep(150);
            if (name)
                SetItemText(dlg, IDC_ITEM_NAME, name);
            return PostClick(dlg, IDOK);
        };
    };
    {
        WindowDriver d(clickOk(nullptr));
        wnd->SendMessage(WM_COMMAND, IDC_NEW_SCHEDULE);
        EXPECT_TRUE(d.Finish());
    }
    ASSERT_EQ(wnd->m_list.GetItemCount(), 1);
    EXPECT_STREQ(wnd->m_list.GetItemText(0, 0), "2026-12-14 13:00");
    ScheduleList saved;
    ASSERT_TRUE(LoadScheduleFile(scheduleFile, saved));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].Duration, 30);

    // A double click on the row edits it; Edit without a selection does nothing.
    wnd->m_list.SetItemState(-1, 0, LVIS_SELECTED);
    wnd->SendMessage(WM_COMMAND, IDC_EDIT_SCHEDULE);
    Select({0});
    {
        WindowDriver d(clickOk("Renamed"));
        Notify(NM_DBLCLK, 0);
        EXPECT_TRUE(d.Finish());
    }
    ASSERT_TRUE(LoadScheduleFile(scheduleFile, saved));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_STREQ(saved[0].EventName, "Renamed");
}
