// The schedule item dialog on Xvfb, driven from a second thread: new-item
// defaults, the power-up rules with and without a card clock, the checks of
// OK and what it stores.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "AutoLogon.h"
#include "CompanionDialogs.h"
#include "DataProtection.h"
#include "GuiTest.h"
#include "ScheduleItemDlg.h"
#include "SchedulerTestSupport.h"
#include "tests/TempFiles.h"

using namespace tvx;
using namespace tvx::guitest;
using namespace tvx_test;

namespace {
constexpr int kMonday = 20261214;

class ScheduleItemDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplayAvailable());
        folder = std::string(tvx_test::TempPath("scheditem-"));
        CreateDirectoryA(folder.c_str(), nullptr);
        reg.SetString(kTvMainKey, "Path", BinFolder() + "\\TelvixDTV.exe");
        reg.SetString(kTvMainKey, "VideoDev", "Zentavo Hybrid A+DVB-T Capture");
        reg.SetString(kTvMainKey, "Format", "PAL_B");
        reg.SetString(kTvMainKey, "SavePath", folder + "\\");
        reg.SetString(kSchedulerKey, "Path", folder + "\\TelvixScheduler.exe");
        clock.now = LocalTime(kMonday, 1029);
        StoreEnvironment env;
        env.settings = &reg;
        env.clock = &clock;
        env.programPath = folder + "\\TelvixScheduler.exe";
        store.reset(new CScheduleStore(env));
    }
    // Runs the dialog; steps drive it from the driver thread.
    INT_PTR Run(int index, bool clockPresent, const std::function<bool(HWND)>& steps)
    {
        CSchedulerItemDlg dlg(nullptr, *store, index, [clockPresent] { return clockPresent; });
        WindowDriver driver([&](DWORD thread) {
            HWND d = WaitForThreadWindow(thread, "#32770", nullptr, 5000);
            if (!d)
                return false;
            Sleep(150);
            return steps(d);
        });
        const INT_PTR r = dlg.DoModal();
        EXPECT_TRUE(driver.Finish());
        return r;
    }
    // The message box over the dialog: its text, then closed.
    static std::string TakeMessage(HWND dlg, const char* title)
    {
        HWND box = WaitForThreadWindow(GetWindowThreadProcessId(dlg, nullptr), "#32770", title, 5000);
        if (!box || GetWindow(box, GW_OWNER) != dlg)
            return "";
        const std::string text(GetText(GetDlgItem(box, 0xFFFF)));
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        WaitFor([&] { return !IsWindow(box); }, 5000);
        return text;
    }
    static bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
    static bool Checked(HWND d, int id) { return ::SendMessageA(GetDlgItem(d, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    static std::string ComboText(HWND d, int id)
    {
        char text[128] = {};
        const LRESULT sel = ::SendDlgItemMessageA(d, id, CB_GETCURSEL, 0, 0);
        ::SendDlgItemMessageA(d, id, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(text));
        return text;
    }
    static std::vector<std::string> ComboEntries(HWND d, int id)
    {
        std::vector<std::string> out;
        const int n = static_cast<int>(::SendDlgItemMessageA(d, id, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[128] = {};
            ::SendDlgItemMessageA(d, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    static void SetStart(HWND d, int hhmm)
    {
        SYSTEMTIME st = {};
        st.wYear = 2000;
        st.wMonth = 1;
        st.wDay = 1;
        st.wHour = static_cast<WORD>(hhmm / 100);
        st.wMinute = static_cast<WORD>(hhmm % 100);
        ::SendDlgItemMessageA(d, IDC_ITEM_START, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    }
    static void SetDuration(HWND d, int minutes)
    {
        SYSTEMTIME st = {};
        st.wYear = 2000;
        st.wMonth = 1;
        st.wDay = 1;
        st.wHour = static_cast<WORD>(minutes / 60);
        st.wMinute = static_cast<WORD>(minutes % 60);
        ::SendDlgItemMessageA(d, IDC_ITEM_DURATION, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    }

    MemorySettings reg;
    FixedClock clock;
    std::unique_ptr<CScheduleStore> store;
    std::string folder;
};
} // namespace

TEST_F(ScheduleItemDialog, NewItemDefaultsWithoutACardClock)
{
    const INT_PTR r = Run(-1, false, [&](HWND d) {
        bool ok = SaveWindowPng(d, ScreenshotPath("scheduler-item-new").c_str());
        EXPECT_FALSE(Checked(d, IDC_ITEM_POWER_UP));
        EXPECT_FALSE(Enabled(d, IDC_ITEM_POWER_UP));
        EXPECT_FALSE(Enabled(d, IDC_ITEM_POWER_ONLY));
        EXPECT_TRUE(Checked(d, IDC_ITEM_ONCE));
        EXPECT_TRUE(Checked(d, IDC_ITEM_KEEP_ON));
        EXPECT_TRUE(Checked(d, IDC_ITEM_RECORD));
        EXPECT_EQ(std::string(GetItemText(d, IDC_ITEM_FOLDER)), folder + "\\");
        EXPECT_EQ(std::string(GetItemText(d, IDC_ITEM_END)), "2026/12/14 11:30");
        // The PAL presets of the hybrid card, the TV program's own first.
        const std::vector<std::string> formats = ComboEntries(d, IDC_ITEM_FORMAT);
        EXPECT_EQ(formats.size(), 8u);
        if (formats.size() == 8u) {
            EXPECT_EQ(formats[1], "PAL 1/4 DVD");
            EXPECT_EQ(formats[7], "PAL 1/2 DVD");
        }
        EXPECT_EQ(ComboText(d, IDC_ITEM_CHANNEL).substr(0, 6), "CH 001");
        return PostClick(d, IDOK) && ok;
    });
    EXPECT_EQ(r, IDOK);
    ASSERT_EQ(store->m_schedules.size(), 1u);
    const CScheduleItem& s = store->m_schedules[0];
    EXPECT_EQ(s.Date, kMonday);
    EXPECT_EQ(s.StartTime, 1100);
    EXPECT_EQ(s.Duration, 30);
    EXPECT_EQ(s.Repeat, 0);
    EXPECT_EQ(s.AutoPowerUp, 0);
    EXPECT_EQ(s.Done, SCHED_PENDING);
    EXPECT_STREQ(s.EventName, "TV_CH001_20261214_1100");
}

TEST_F(ScheduleItemDialog, PowerUpOnlySavesNoDuration)
{
    clock.now = LocalTime(kMonday, 1030); // 12:00
    const INT_PTR r = Run(-1, true, [&](HWND d) {
        EXPECT_TRUE(Checked(d, IDC_ITEM_POWER_UP));
        EXPECT_TRUE(Enabled(d, IDC_ITEM_POWER_ONLY));
        SendClick(d, IDC_ITEM_POWER_ONLY);
        EXPECT_FALSE(Enabled(d, IDC_ITEM_SOURCE));
        EXPECT_FALSE(Enabled(d, IDC_ITEM_DURATION));
        EXPECT_FALSE(Enabled(d, IDC_ITEM_FORMAT));
        EXPECT_TRUE(Enabled(d, IDC_ITEM_AUTO_LOGON));
        SetDuration(d, 90);
        const bool ok = SaveWindowPng(d, ScreenshotPath("scheduler-item-power-up").c_str());
        return PostClick(d, IDOK) && ok;
    });
    EXPECT_EQ(r, IDOK);
    ASSERT_EQ(store->m_schedules.size(), 1u);
    EXPECT_EQ(store->m_schedules[0].StartTime, 1200);
    EXPECT_EQ(store->m_schedules[0].Mode, SCHED_MODE_POWER_UP);
    EXPECT_EQ(store->m_schedules[0].Duration, 0);
    EXPECT_EQ(store->m_schedules[0].AutoPowerUp, 1);
}

TEST_F(ScheduleItemDialog, RefusedInputKeepsTheDialogOpen)
{
    CScheduleItem existing;
    existing.Date = kMonday;
    existing.StartTime = 2000;
    existing.Duration = 60;
    existing.Source = SCHED_SOURCE_CABLE;
    existing.Channel = 5;
    snprintf(existing.EventName, sizeof(existing.EventName), "Film");
    store->m_schedules = {existing};
    const INT_PTR r = Run(-1, false, [&](HWND d) {
        bool ok = true;
        SetItemText(d, IDC_ITEM_NAME, "a:b");
        PostClick(d, IDOK);
        ok = TakeMessage(d, "Error") == "Invalid Event Name!" && ok;
        SetItemText(d, IDC_ITEM_NAME, "ab");
        SetStart(d, 1000); // before now
        PostClick(d, IDOK);
        ok = TakeMessage(d, "Error!") == "Invalid Date//Time Settings!" && ok;
        SetStart(d, 1900);
        SetDuration(d, 180); // around 20:00-21:00
        PostClick(d, IDOK);
        ok = TakeMessage(d, "Error") == "Schedule Clashed!" && ok;
        SendClick(d, IDC_ITEM_REPEAT);
        SendClick(d, IDC_ITEM_CLEAR_DAYS);
        PostClick(d, IDOK);
        ok = TakeMessage(d, "Error") == "Invalid Date Settings!" && ok;
        SendClick(d, IDC_ITEM_ONCE);
        SetStart(d, 2100);
        SetDuration(d, 60);
        EXPECT_TRUE(IsWindow(d));
        return PostClick(d, IDOK) && ok;
    });
    EXPECT_EQ(r, IDOK);
    ASSERT_EQ(store->m_schedules.size(), 2u);
    EXPECT_STREQ(store->m_schedules[1].EventName, "ab");
    EXPECT_EQ(store->m_schedules[1].StartTime, 2100);
}

TEST_F(ScheduleItemDialog, EditingARepeatingDigitalItem)
{
    CScheduleItem existing;
    existing.Date = kMonday;
    existing.StartTime = 800;
    existing.Duration = 45;
    existing.Source = SCHED_SOURCE_DIGITAL;
    existing.Channel = 5;
    existing.Repeat = 1;
    existing.Weekdays = 0x02;
    existing.QualityPreset = 15;
    snprintf(existing.EventName, sizeof(existing.EventName), "Morning");
    CScheduleItem other = existing;
    other.StartTime = 2200;
    other.Repeat = 0;
    snprintf(other.EventName, sizeof(other.EventName), "Other");
    store->m_schedules = {other, existing};
    clock.now = LocalTime(kMonday, 900);
    const INT_PTR r = Run(1, true, [&](HWND d) {
        EXPECT_EQ(ComboText(d, IDC_ITEM_CHANNEL).substr(0, 6), "CH 005");
        EXPECT_EQ(ComboEntries(d, IDC_ITEM_FORMAT), (std::vector<std::string>{"MPEG-II", "Transport Stream"}));
        EXPECT_EQ(ComboText(d, IDC_ITEM_FORMAT), "Transport Stream");
        EXPECT_EQ(ComboText(d, IDC_ITEM_SOURCE), "Digital");
        EXPECT_TRUE(Checked(d, IDC_ITEM_REPEAT));
        EXPECT_FALSE(Enabled(d, IDC_ITEM_DATE));
        EXPECT_FALSE(Enabled(d, IDC_ITEM_CUSTOM_CODEC));
        bool ok = SaveWindowPng(d, ScreenshotPath("scheduler-item-digital").c_str());
        SendClick(d, IDC_ITEM_WORKDAYS);
        ok = SaveWindowPng(d, ScreenshotPath("scheduler-item-repeating").c_str()) && ok;
        for (int day = 0; day < 7; ++day)
            EXPECT_EQ(Checked(d, IDC_ITEM_SUNDAY + day), day >= 1 && day <= 5) << day;
        return PostClick(d, IDOK) && ok;
    });
    EXPECT_EQ(r, IDOK);
    ASSERT_EQ(store->m_schedules.size(), 2u);
    const CScheduleItem& s = store->m_schedules[1];
    EXPECT_STREQ(s.EventName, "Morning");
    EXPECT_EQ(s.Weekdays, 0x3E);
    EXPECT_EQ(s.Date, 20261215); // Monday 08:00 has passed: Tuesday
    EXPECT_EQ(s.QualityPreset, 15);
}

TEST_F(ScheduleItemDialog, AReloadMeanwhileKeepsTheEditOnItsSchedule)
{
    CScheduleItem a, b;
    a.Date = b.Date = 20261215;
    a.StartTime = 800;
    b.StartTime = 2000;
    a.Duration = b.Duration = 30;
    snprintf(a.EventName, sizeof(a.EventName), "A");
    snprintf(b.EventName, sizeof(b.EventName), "B");
    store->m_schedules = {a, b};
    CScheduleItem c = a;
    c.StartTime = 600;
    snprintf(c.EventName, sizeof(c.EventName), "C");
    const INT_PTR r = Run(1, false, [&](HWND d) {
        // The TV program's change arrives: a new item before the edited one.
        store->m_schedules = {c, a, b};
        SetItemText(d, IDC_ITEM_NAME, "B2");
        return PostClick(d, IDOK);
    });
    EXPECT_EQ(r, IDOK);
    ASSERT_EQ(store->m_schedules.size(), 3u);
    EXPECT_STREQ(store->m_schedules[0].EventName, "C");
    EXPECT_STREQ(store->m_schedules[1].EventName, "A");
    EXPECT_STREQ(store->m_schedules[2].EventName, "B2");
}

TEST_F(ScheduleItemDialog, NameFormatDialog)
{
    store->m_nEventNameFlag = 1;
    clock.now = LocalTime(20070521, 905);
    CNameFormatDlg dlg(nullptr, *store);
    WindowDriver driver([&](DWORD thread) {
        HWND d = WaitForThreadWindow(thread, "#32770", nullptr, 5000);
        if (!d)
            return false;
        bool ok = GetItemText(d, IDC_NAME_EXAMPLE) == CString("TV_CH030");
        for (int id : {IDC_NAME_DATE, IDC_NAME_TIME, IDC_NAME_CHANNEL_NAME})
            SendClick(d, id);
        ok = GetItemText(d, IDC_NAME_EXAMPLE) == CString("TV_CH030_HBO_20070521_905") && ok;
        ok = SaveWindowPng(d, ScreenshotPath("scheduler-name-format").c_str()) && ok;
        return PostClick(d, IDOK) && ok;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(driver.Finish());
    EXPECT_EQ(store->m_nEventNameFlag, 15);
}

namespace {
// The logon seam: refuses or accepts, keeps the secret as the suite does
// (per-user protected), records the calls without the password.
struct TestAutoLogon : IAutoLogonSystem {
    bool refuse = false;
    std::string calls, secretBlob;
    DWORD TryLogon(const std::string& user, const std::string& domain, const std::string&) override
    {
        calls += "logon " + user + "@" + domain + ";";
        return refuse ? ERROR_LOGON_FAILURE : 0;
    }
    bool StoreSecret(const std::string* password) override
    {
        calls += password ? "secret;" : "secret removed;";
        secretBlob.clear();
        return !password || ProtectSecret(*password, "TelvixScheduler test secret", &secretBlob);
    }
};

std::string WinlogonString(const char* name)
{
    char buf[64] = {};
    DWORD size = sizeof(buf);
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kWinlogonKey, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return "<none>";
    return buf;
}
} // namespace

TEST_F(ScheduleItemDialog, LogonDialogRefusedThenAccepted)
{
    TestAutoLogon seam;
    SetAutoLogonSystem(&seam);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kWinlogonKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string user31(31, 'u');
    const std::string longUser = user31 + "X";
    RegSetValueExA(key, "DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(longUser.c_str()),
                   static_cast<DWORD>(longUser.size() + 1));
    RegSetValueExA(key, "DefaultDomainName", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    RegSetValueExA(key, "DefaultPassword", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4);
    RegDeleteValueA(key, "AutoLogonCount");
    RegCloseKey(key);

    CLogonDlg dlg(nullptr, *store);
    WindowDriver driver([&](DWORD thread) {
        HWND d = WaitForThreadWindow(thread, "#32770", nullptr, 5000);
        if (!d)
            return false;
        Sleep(150);
        bool ok = GetItemText(d, IDC_LOGON_USER) == CString(user31.c_str());
        ok = !IsWindowEnabled(GetDlgItem(d, IDC_LOGON_DOMAIN)) && ok;
        SetItemText(d, IDC_LOGON_USER, "viewer");
        SetItemText(d, IDC_LOGON_PASSWORD, "s3cret-pass");
        ok = SaveWindowPng(d, ScreenshotPath("scheduler-logon").c_str()) && ok;
        seam.refuse = true;
        PostClick(d, IDOK);
        ok = TakeMessage(d, "Error") == "Invalid data." && ok;
        ok = IsWindow(d) && ok;
        seam.refuse = false;
        return PostClick(d, IDOK) && ok;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(driver.Finish());
    SetAutoLogonSystem(nullptr);
    EXPECT_EQ(seam.calls, "logon viewer@;logon viewer@;secret;");
    EXPECT_EQ(WinlogonString("DefaultUserName"), "viewer");
    EXPECT_EQ(WinlogonString("DefaultDomainName"), "");
    EXPECT_EQ(WinlogonString("AutoAdminLogon"), "1");
    EXPECT_EQ(WinlogonString("DontDisplayLastUserName"), "0");
    EXPECT_EQ(WinlogonString("DefaultPassword"), "<none>"); // the old clear value went
    DWORD count = 0, size = sizeof(count);
    EXPECT_EQ(
        RegGetValueA(HKEY_LOCAL_MACHINE, kWinlogonKey, "AutoLogonCount", RRF_RT_REG_DWORD, nullptr, &count, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(count, 500u);
    // The secret is kept protected, not in the clear.
    EXPECT_EQ(seam.secretBlob.find("s3cret-pass"), std::string::npos);
    std::string clear;
    EXPECT_TRUE(UnprotectSecret(seam.secretBlob.data(), static_cast<DWORD>(seam.secretBlob.size()),
                                "TelvixScheduler test secret", &clear));
    EXPECT_EQ(clear, "s3cret-pass");

    // The store's wake-up, when nothing needs the PC powered up, takes the
    // secret and the count away.
    SetAutoLogonSystem(&seam);
    seam.calls.clear();
    CLoggedWakeUp wakeUp;
    wakeUp.DisableAutoLogon();
    SetAutoLogonSystem(nullptr);
    EXPECT_EQ(seam.calls, "secret removed;");
    EXPECT_EQ(WinlogonString("AutoAdminLogon"), "0");
    EXPECT_NE(
        RegGetValueA(HKEY_LOCAL_MACHINE, kWinlogonKey, "AutoLogonCount", RRF_RT_REG_DWORD, nullptr, &count, &size),
        ERROR_SUCCESS);
}

TEST_F(ScheduleItemDialog, AutoLogonBoxUntickedWhenTheLogonIsCancelled)
{
    clock.now = LocalTime(kMonday, 1030);
    const INT_PTR r = Run(-1, true, [&](HWND d) {
        EXPECT_TRUE(Enabled(d, IDC_ITEM_AUTO_LOGON));
        PostClick(d, IDC_ITEM_AUTO_LOGON);
        HWND logon =
            WaitForThreadWindow(GetWindowThreadProcessId(d, nullptr), "#32770", store->Text(309).c_str(), 5000);
        if (!logon)
            return false;
        PostClick(logon, IDC_LOGON_CANCEL); // the second button cancels like Escape
        WaitFor([&] { return !IsWindow(logon); }, 5000);
        PumpMessages(0);
        Sleep(100);
        const bool unticked = !Checked(d, IDC_ITEM_AUTO_LOGON);
        return PostClick(d, IDCANCEL) && unticked;
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_TRUE(store->m_schedules.empty());
}

TEST_F(ScheduleItemDialog, DamagedFieldsOpenClampedAndPowerUpCloseToTheStartWarns)
{
    CScheduleItem damaged;
    damaged.Date = 20261345; // month 13, day 45
    damaged.StartTime = 2599;
    damaged.Duration = 5000;
    damaged.Source = 77;
    damaged.Channel = 9999;
    damaged.Mode = 9;
    damaged.AfterRecording = -3;
    damaged.AudioIndex = 40;
    snprintf(damaged.EventName, sizeof(damaged.EventName), "Damaged");
    store->m_schedules = {damaged};
    clock.now = LocalTime(kMonday, 1200);
    const INT_PTR r = Run(0, true, [&](HWND d) {
        SYSTEMTIME date = {}, start = {}, duration = {};
        ::SendDlgItemMessageA(d, IDC_ITEM_DATE, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
        ::SendDlgItemMessageA(d, IDC_ITEM_START, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&start));
        ::SendDlgItemMessageA(d, IDC_ITEM_DURATION, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&duration));
        EXPECT_EQ(date.wYear * 10000 + date.wMonth * 100 + date.wDay, 20261231);
        EXPECT_EQ(start.wHour * 100 + start.wMinute, 2359);
        EXPECT_EQ(duration.wHour * 60 + duration.wMinute, 23 * 60 + 59);
        EXPECT_TRUE(Checked(d, IDC_ITEM_POWER_ONLY));
        EXPECT_TRUE(Checked(d, IDC_ITEM_SHUTDOWN));
        // A power-up item starting in three minutes: warned, then saved.
        SYSTEMTIME today = {};
        today.wYear = 2026;
        today.wMonth = 12;
        today.wDay = 14;
        ::SendDlgItemMessageA(d, IDC_ITEM_DATE, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&today));
        SetStart(d, 1203);
        PostClick(d, IDOK);
        return !TakeMessage(d, "Warning!").empty();
    });
    EXPECT_EQ(r, IDOK);
    ASSERT_EQ(store->m_schedules.size(), 1u);
    EXPECT_EQ(store->m_schedules[0].Date, kMonday);
    EXPECT_EQ(store->m_schedules[0].StartTime, 1203);
    EXPECT_EQ(store->m_schedules[0].Mode, SCHED_MODE_POWER_UP);
}

TEST_F(ScheduleItemDialog, SourceChangeKeepsWeekdaysAndTypedText)
{
    clock.now = LocalTime(kMonday, 1000);
    const INT_PTR r = Run(-1, false, [&](HWND d) {
        SendClick(d, IDC_ITEM_WORKDAYS);
        SetItemText(d, IDC_ITEM_FOLDER, "C:\\Typed\\");
        // Composite, picked as the user would.
        HWND combo = GetDlgItem(d, IDC_ITEM_SOURCE);
        const LRESULT i =
            ::SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Composite"));
        ::SendMessageA(combo, CB_SETCURSEL, i, 0);
        ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_ITEM_SOURCE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        for (int day = 0; day < 7; ++day)
            EXPECT_EQ(Checked(d, IDC_ITEM_SUNDAY + day), day >= 1 && day <= 5) << day;
        EXPECT_FALSE(Enabled(d, IDC_ITEM_CHANNEL));
        EXPECT_EQ(std::string(GetItemText(d, IDC_ITEM_FOLDER)), "C:\\Typed\\");
        EXPECT_EQ(std::string(GetItemText(d, IDC_ITEM_NAME)), "COMP_20261214_1100");
        return PostClick(d, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_TRUE(store->m_schedules.empty());
    EXPECT_EQ(store->m_nSourceType, 1); // back to the tuner input
}
