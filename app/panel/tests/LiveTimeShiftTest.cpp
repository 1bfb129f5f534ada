// TelvixDTV.exe on the simulated hybrid card: live DVB-T paused, resumed
// behind live by the pause, stepped back and forward in the time-shift
// buffer and stopped (the buffer file gone); scheduled recordings started by
// the scheduler's message and by "-record" (the test writes the schedule
// file and block as the scheduler does; the real scheduler runs beside and
// logs what it is told), stopped early, named by their schedule and read by
// ffprobe; and a dump filter that fails mid-recording: the recording stops
// and what was written is kept under its name.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

// First: it formats with the C library, which the platform's later headers deprecate.
#include "ProbeSupport.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "GraphFactory.h"
#include "GuiTest.h"
#include "LiveProgramSupport.h"
#include "ProcessDebugger.h"
#include "RegSettings.h"
#include "ScheduleBlock.h"
#include "ScheduleFile.h"
#include "SimBdaInstall.h"
#include "SimCards.h"
#include "TvSetup.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

using namespace tvx::guitest;
using namespace livetest;

namespace {

const char kSchedulerKeyName[] = "Software\\Telvix\\TelvixSchedulerDTV";
const char kOverlayServer[] = "TelvixSimOverlay.dll";
const char* const kServers[] = {"TelvixSimPsiParser.dll",
                                "TelvixSimMpeg2Demux.dll",
                                "TelvixSimBdaStream.dll",
                                "TelvixSimAudioDecoder.dll",
                                "TvixDec.ax",
                                "TelvixTeletext.ax",
                                "TelvixSimRecording.dll",
                                "TelvixSimEncoders.dll",
                                "TelvixSimTimeShift.dll",
                                kOverlayServer};

// The seconds of "time-shift resumed N s behind live".
int BehindLive(const apptest::Debugger::Program& p)
{
    return atoi(LastTrace(p, "DTV: time-shift resumed ").c_str());
}

// The LCD panel's channel display as it is on the screen: the left-most of
// its digit displays (static children with control id 0xFFFF), cut into
// one cell a digit.
std::vector<std::vector<uint8_t>> ChannelDigitCells(HWND lcd, int digits)
{
    struct Find {
        HWND display = nullptr;
        LONG left = LONG_MAX;
    } find;
    EnumChildWindows(
        lcd,
        [](HWND child, LPARAM arg) -> BOOL {
            auto* f = reinterpret_cast<Find*>(arg);
            char cls[16] = {};
            GetClassNameA(child, cls, sizeof(cls));
            RECT r;
            GetWindowRect(child, &r);
            if (_stricmp(cls, "Static") == 0 && GetDlgCtrlID(child) == 0xFFFF && IsWindowVisible(child) &&
                r.left < f->left)
                f->display = child, f->left = r.left;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    std::vector<std::vector<uint8_t>> cells(static_cast<size_t>(digits));
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!find.display || !CaptureWindow(find.display, rgb, w, h) || w < digits)
        return {};
    const int cw = w / digits;
    for (int y = 0; y < h; ++y)
        for (int d = 0; d < digits; ++d)
            cells[size_t(d)].insert(cells[size_t(d)].end(), &rgb[(size_t(y) * w + d * cw) * 3],
                                    &rgb[(size_t(y) * w + (d + 1) * cw) * 3]);
    return cells;
}

// Mean difference of two cells' bytes (256 when their sizes differ).
double CellDistance(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 256;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

class LiveTimeShiftTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CGraphFactory::GetCreator(206))
            GTEST_SKIP() << "the factory makes no hybrid graph manager in this tree";
        ASSERT_TRUE(DisplayAvailable());
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        RegDeleteTreeA(HKEY_CURRENT_USER, kMainKeyName);
        RegDeleteTreeA(HKEY_CURRENT_USER, kSchedulerKeyName);
        std::string error;
        ASSERT_TRUE(InstallHybridCard({std::begin(kServers), std::end(kServers)}, &error)) << error;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        root = std::string(temp) + "telvix time-shift test";
        program = root + "\\TelvixDTV";
        recordings = root + "\\rec\\";
        buffers = root + "\\ts\\";
        scheduled = root + "\\sched\\";
        for (const std::string& d : {root, recordings, buffers, scheduled})
            CreateDirectoryA(d.c_str(), nullptr);
        exe = CopyProgram(program);
        ASSERT_FALSE(exe.empty());
        const std::string bin = BinFolder();
        ASSERT_TRUE(SimWriteTwoMuxTable(root + "\\mux.txt", &error)) << error;
        int channels = 0;
        ASSERT_TRUE(SimWriteTwoMuxChannels(program, &channels, &error)) << error;
        ASSERT_TRUE(SimStoreDemoDevice(&error)) << error;
        ASSERT_TRUE(SimChooseDemoRenderer(&error)) << error;
        CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
        key.WriteString("SavePath", recordings);
        key.WriteString("TSPath", buffers);
        key.WriteDword("TSReservedTime", 1);
        key.WriteDword("TSLeap", 3);
        // The scheduler beside: its schedule file is the one the program reads.
        // A copy in the test's folder: tests of other prefixes run the same
        // build's scheduler, with its schedule file beside it, at the same time.
        scheduler = root + "\\TelvixScheduler\\TelvixScheduler.exe";
        CreateDirectoryA((root + "\\TelvixScheduler").c_str(), nullptr);
        ASSERT_TRUE(
            CopyFileA((bin.substr(0, bin.find_last_of('\\')) + "\\TelvixScheduler\\TelvixScheduler.exe").c_str(),
                      scheduler.c_str(), FALSE));
        scheduleFile = scheduler.substr(0, scheduler.find_last_of('\\')) + "\\scheduleDTV.bin";
        CRegSettings(HKEY_CURRENT_USER, kSchedulerKeyName).WriteString("Path", scheduler);
        DeleteFileA(scheduleFile.c_str());
        schedulerLog = root + "\\scheduler.log";
        SetEnvironmentVariableA("TELVIX_SCHEDULER_LOG", schedulerLog.c_str());
        // The scheduler's own clock lies years back: only the test fires.
        SetEnvironmentVariableA("TELVIX_TEST_CLOCK", "20200101000000");
    }
    void TearDown() override
    {
        if (root.empty())
            return;
        StopScheduler();
        for (const char* v : {"TELVIX_SCHEDULER_LOG", "TELVIX_TEST_CLOCK", "TELVIX_SIM_DUMP_FAIL_AFTER"})
            SetEnvironmentVariableA(v, nullptr);
        if (block)
            UnmapViewOfFile(block);
        if (mapping)
            CloseHandle(mapping);
        EXPECT_EQ(CallServer(kOverlayServer, "DllUnregisterServer"), S_OK);
        std::string error;
        SimBdaDeleteSetting(L"MuxTable");
        EXPECT_TRUE(SimUninstallCards(&error)) << error;
        DeleteFileA(scheduleFile.c_str());
        RemoveTree(root);
        RegDeleteTreeA(HKEY_CURRENT_USER, kMainKeyName);
        RegDeleteTreeA(HKEY_CURRENT_USER, kSchedulerKeyName);
        CoUninitialize();
    }
    apptest::Debugger::Program* StartUp(apptest::Debugger& dbg, const std::string& args = "")
    {
        apptest::Debugger::Program* p = StartHeld(dbg, exe, args, &panel);
        if (p)
            lcd = WindowOf(p->pi.dwProcessId, "Class of Telvix slave LCD control panel");
        return p;
    }
    void Post(HWND wnd, UINT command, DWORD delayMs = 0)
    {
        Later(delayMs, [wnd, command] { PostMessageA(wnd, WM_COMMAND, command, 0); });
    }
    bool Run(apptest::Debugger& dbg, apptest::Debugger::Program& p, const char* trace)
    {
        dbg.Continue(p);
        if (dbg.RunUntil(p, trace))
            return true;
        // What the program said, to see where it went.
        std::string said;
        for (const std::string& t : p.traces)
            said += t + "\n";
        char fault[64] = {};
        if (p.exceptionCode)
            snprintf(fault, sizeof(fault), " (exception 0x%08lX at 0x%llX)", p.exceptionCode,
                     static_cast<unsigned long long>(p.exceptionAddress));
        ADD_FAILURE() << "no \"" << trace << "\"" << (p.exited ? ", ended with " + std::to_string(p.exitCode) : "")
                      << fault << " in:\n"
                      << said;
        return false;
    }
    // One schedule of today's date and this minute on channel 2, in the
    // schedule file, and its date and time in the shared block: what the
    // scheduler writes before it fires.
    tvx::CScheduleItem WriteSchedule(const char* name)
    {
        SYSTEMTIME now;
        GetLocalTime(&now);
        tvx::CScheduleItem item;
        item.Date = now.wYear * 10000 + now.wMonth * 100 + now.wDay;
        item.StartTime = now.wHour * 100 + now.wMinute;
        item.Duration = 30, item.Source = tvx::SCHED_SOURCE_DIGITAL, item.Channel = 2;
        item.AfterRecording = tvx::SCHED_AFTER_NOTHING;
        snprintf(item.Folder, sizeof(item.Folder), "%s", scheduled.c_str());
        snprintf(item.EventName, sizeof(item.EventName), "%s", name);
        tvx::ScheduleList list{item};
        EXPECT_TRUE(tvx::SaveScheduleFile(scheduleFile, list, time(nullptr), 5).Written);
        if (!mapping) {
            mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, TVX_SCHEDULE_BLOCK_SIZE,
                                         TVX_SCHEDULE_BLOCK_NAME);
            block = static_cast<TelvixScheduleBlock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        }
        if (block)
            block->nDate = item.Date, block->nStartTime = item.StartTime;
        return item;
    }
    bool SchedulerWasTold(const std::string& line)
    {
        return WaitFor([&] { return ReadAll(schedulerLog).find(line) != std::string::npos; }, 20000);
    }
    void StopScheduler()
    {
        HWND wnd = FindWindowA(TVX_CLASS_SCHEDULER, nullptr);
        if (!wnd)
            return;
        DWORD pid = 0;
        GetWindowThreadProcessId(wnd, &pid);
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        PostMessageA(wnd, WM_CLOSE, 0, 0);
        if (process) {
            EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
            CloseHandle(process);
        }
    }
    // The recording's file, read by ffprobe.
    void ExpectVideoFile(const std::string& file)
    {
        ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
        using namespace tvx::rec::test;
        const Probe probe = RunFfprobe(Wide(file), Wide(root));
        ASSERT_TRUE(probe.ran) << probe.raw;
        EXPECT_TRUE(probe.Has("mpeg2video")) << probe.raw;
    }

    std::string root, program, recordings, buffers, scheduled, exe, scheduler, scheduleFile, schedulerLog;
    HWND panel = nullptr, lcd = nullptr;
    HANDLE mapping = nullptr;
    TelvixScheduleBlock* block = nullptr;
};

} // namespace

TEST_F(LiveTimeShiftTest, PausesLiveTvResumesBehindItStepsAndStops)
{
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(lcd, nullptr);
    PostMessageA(panel, WM_COMMAND, 146 + 1, 0);
    ASSERT_TRUE(Run(dbg, *p, "DTV: tuned channel 1: "));
    // The T key: time-shift.
    PostMessageA(panel, WM_KEYDOWN, 'T', 0);
    ASSERT_TRUE(Run(dbg, *p, "DTV: time-shift started into "));
    EXPECT_EQ(LastTrace(*p, "DTV: time-shift started into ").find(buffers + "pvr.tmp"), 0u);
    EXPECT_NE(GetFileAttributesA((buffers + "pvr.tmp").c_str()), INVALID_FILE_ATTRIBUTES);

    // Three seconds live, paused for four: resumed four seconds behind.
    Post(panel, 1, 3000);
    ASSERT_TRUE(Run(dbg, *p, "DTV: time-shift paused"));
    HWND display = WindowOf(p->pi.dwProcessId, TVX_CLASS_DISPLAY_WINDOW);
    Later(3500, [=] {
        SaveWindowPng(lcd, ScreenshotPath("live_timeshift_paused_lcd").c_str());
        SaveScreenPng(ScreenshotPath("live_timeshift_paused_screen").c_str());
    });
    Post(panel, 1, 4000);
    ASSERT_TRUE(Run(dbg, *p, "DTV: time-shift resumed "));
    const int behind = BehindLive(*p);
    EXPECT_GE(behind, 3) << LastTrace(*p, "DTV: time-shift resumed ");
    EXPECT_LE(behind, 6) << LastTrace(*p, "DTV: time-shift resumed ");
    Later(1500, [=] { SaveWindowPng(display, ScreenshotPath("live_timeshift_resumed_display").c_str()); });

    // A step back (three seconds), then a short pause to read where it stands.
    Post(lcd, 67, 2000);
    Post(panel, 1, 2500);
    Post(panel, 1, 3000);
    ASSERT_TRUE(Run(dbg, *p, "DTV: time-shift paused"));
    ASSERT_TRUE(Run(dbg, *p, "DTV: time-shift resumed "));
    const int back = BehindLive(*p);
    EXPECT_GE(back, behind + 3 - 1) << LastTrace(*p, "DTV: time-shift resumed ");
    EXPECT_LE(back, behind + 3 + 3) << LastTrace(*p, "DTV: time-shift resumed ");
    // And forward again.
    Post(lcd, 68, 500);
    Post(panel, 1, 1000);
    Post(panel, 1, 1500);
    ASSERT_TRUE(Run(dbg, *p, "DTV: time-shift paused"));
    ASSERT_TRUE(Run(dbg, *p, "DTV: time-shift resumed "));
    const int forward = BehindLive(*p);
    EXPECT_GE(forward, back - 3 - 1) << LastTrace(*p, "DTV: time-shift resumed ");
    EXPECT_LE(forward, back - 3 + 3) << LastTrace(*p, "DTV: time-shift resumed ");

    // The stop: live again, the buffer file deleted.
    PostMessageA(panel, WM_COMMAND, 9, 0);
    ASSERT_TRUE(Run(dbg, *p, "DTV: time-shift stopped"));
    EXPECT_EQ(GetFileAttributesA((buffers + "pvr.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    dbg.Continue(*p);
    apptest::CloseMainWindow(p->pi.dwProcessId);
    ASSERT_TRUE(dbg.RunToEnd(*p));
    EXPECT_EQ(p->exitCode, 0u);
}

// The LCD panel's channel display keeps the channel being time-shifted
// (channel 2 here, so that neither a display left at 0 nor the first
// channel passes) while time-shift starts, pauses and resumes, and after it.
TEST_F(LiveTimeShiftTest, LcdShowsTheTimeShiftedChannel)
{
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(lcd, nullptr);
    // Each look at the display is taken while the program runs, then the
    // next step is posted, whose trace ends the run.
    std::vector<std::vector<uint8_t>> shots[6];
    int at = 0;
    const auto lookThen = [&](int index, const char* png, UINT message, WPARAM command) {
        Later(1500, [=, &shots] {
            shots[index] = ChannelDigitCells(lcd, 3);
            SaveWindowPng(lcd, ScreenshotPath(png).c_str());
            PostMessageA(panel, message, command, 0);
        });
    };
    PostMessageA(panel, WM_COMMAND, 146 + 1, 0);
    ASSERT_TRUE(Run(dbg, *p, "DTV: tuned channel 1: "));
    lookThen(at++, "live_lcd_channel1", WM_COMMAND, 146 + 2);
    ASSERT_TRUE(Run(dbg, *p, "DTV: tuned channel 2: "));
    lookThen(at++, "live_lcd_channel2", WM_KEYDOWN, 'T');
    ASSERT_TRUE(Run(dbg, *p, "DTV: time-shift started into "));
    lookThen(at++, "live_lcd_timeshift", WM_COMMAND, 1);
    ASSERT_TRUE(Run(dbg, *p, "DTV: time-shift paused"));
    lookThen(at++, "live_lcd_timeshift_paused", WM_COMMAND, 1);
    ASSERT_TRUE(Run(dbg, *p, "DTV: time-shift resumed "));
    lookThen(at++, "live_lcd_timeshift_resumed", WM_COMMAND, 9);
    ASSERT_TRUE(Run(dbg, *p, "DTV: time-shift stopped"));
    dbg.Continue(*p);
    Sleep(1500);
    shots[at++] = ChannelDigitCells(lcd, 3);
    apptest::CloseMainWindow(p->pi.dwProcessId);
    ASSERT_TRUE(dbg.RunToEnd(*p));

    const auto& one = shots[0];
    const auto& two = shots[1];
    ASSERT_EQ(one.size(), 3u);
    ASSERT_EQ(two.size(), 3u);
    // 001 and 002: the leading zeros alike, the last digit apart.
    EXPECT_LT(CellDistance(one[0], two[0]), 8);
    const double apart = CellDistance(one[2], two[2]);
    ASSERT_GT(apart, 8);
    const char* states[] = {"time-shift", "paused", "resumed", "after time-shift"};
    for (int i = 2; i < at; ++i) {
        SCOPED_TRACE(states[i - 2]);
        ASSERT_EQ(shots[i].size(), 3u);
        for (size_t d = 0; d < 3; ++d)
            EXPECT_LT(CellDistance(shots[i][d], two[d]), apart / 2) << "digit " << d;
    }
}

TEST_F(LiveTimeShiftTest, ScheduleByTheSchedulersMessageRecordsUnderItsName)
{
    const tvx::CScheduleItem item = WriteSchedule("Evening News");
    apptest::Debugger dbg;
    // Schedules exist: the program starts the scheduler itself.
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(WaitFor([] { return FindWindowA(TVX_CLASS_SCHEDULER, nullptr) != nullptr; }, 30000));
    PostMessageA(panel, WM_TVX_RUN_SCHEDULE, 0, 0);
    ASSERT_TRUE(Run(dbg, *p, "DTV: recording started"));
    EXPECT_NE(LastTrace(*p, "DTV: tuned channel 2: "), "");
    // Stopped early by the user.
    Post(panel, 9, 4000);
    ASSERT_TRUE(Run(dbg, *p, "DTV: recording named "));
    const std::string name = LastTrace(*p, "DTV: recording named ");
    EXPECT_TRUE(std::regex_match(name, std::regex("Evening News\\.(ts|mpg)"))) << name;
    // The schedule file written again, then the scheduler told.
    ASSERT_TRUE(Run(dbg, *p, "DTV: scheduler told 12"));
    ExpectVideoFile(scheduled + name);
    EXPECT_EQ(GetFileAttributesA((scheduled + "pvr.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    // The scheduler was told to read the file again and do nothing more.
    EXPECT_TRUE(SchedulerWasTold("changed 12")) << ReadAll(schedulerLog);
    tvx::ScheduleList list;
    ASSERT_TRUE(tvx::LoadScheduleFile(scheduleFile, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Done, tvx::SCHED_HANDLED);
    EXPECT_EQ(list[0].StartTime, item.StartTime);
    dbg.Continue(*p);
    apptest::CloseMainWindow(p->pi.dwProcessId);
    ASSERT_TRUE(dbg.RunToEnd(*p));
    EXPECT_EQ(p->exitCode, 0u);
}

TEST_F(LiveTimeShiftTest, RecordCommandLineRecordsTheScheduleAndCloses)
{
    WriteSchedule("Night Film");
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg, "-record");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Run(dbg, *p, "DTV: recording started"));
    Post(panel, 9, 4000);
    ASSERT_TRUE(Run(dbg, *p, "DTV: recording named "));
    const std::string name = LastTrace(*p, "DTV: recording named ");
    EXPECT_TRUE(std::regex_match(name, std::regex("Night Film\\.(ts|mpg)"))) << name;
    // The program closes by itself once the recording has ended.
    ASSERT_TRUE(dbg.RunToEnd(*p));
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_TRUE(apptest::HasTrace(*p, "DTV: the scheduled recording ended: closing"));
    ExpectVideoFile(scheduled + name);
    EXPECT_TRUE(SchedulerWasTold("changed 12")) << ReadAll(schedulerLog);
}

TEST_F(LiveTimeShiftTest, AFailingDumpFilterStopsTheRecordingAndKeepsItsFile)
{
    SetEnvironmentVariableA("TELVIX_SIM_DUMP_FAIL_AFTER", "600000");
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    PostMessageA(panel, WM_COMMAND, 146 + 1, 0);
    ASSERT_TRUE(Run(dbg, *p, "DTV: tuned channel 1: "));
    // The device error's message box is answered as the user does.
    const DWORD pid = p->pi.dwProcessId;
    bool answered = false;
    std::thread driver([&] {
        HWND box = nullptr;
        for (int i = 0; i < 2400 && !box; ++i, Sleep(25))
            box = WindowOf(pid, "#32770", "Error");
        if (!box)
            return;
        Sleep(300);
        SaveWindowPng(box, ScreenshotPath("live_dump_error_box").c_str());
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        answered = true;
    });
    PostMessageA(panel, WM_COMMAND, 5052, 0); // a full transport stream
    EXPECT_TRUE(Run(dbg, *p, "DTV: recording started"));
    EXPECT_TRUE(Run(dbg, *p, "DTV: the recorder's sink failed: stopping"));
    EXPECT_TRUE(Run(dbg, *p, "DTV: recording named "));
    const std::string name = LastTrace(*p, "DTV: recording named ");
    EXPECT_TRUE(Run(dbg, *p, "DTV: device error 0x10030003 told"));
    dbg.Continue(*p);
    driver.join();
    EXPECT_TRUE(answered);
    ExpectVideoFile(recordings + name);
    EXPECT_EQ(GetFileAttributesA((recordings + "pvr.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    apptest::CloseMainWindow(pid);
    ASSERT_TRUE(dbg.RunToEnd(*p));
    EXPECT_EQ(p->exitCode, 0u);
}

namespace {
// A date-time picker of another process set as the user sets it: the value
// goes through that process's memory (the picker reads it there).
bool SetRemotePicker(HWND picker, const SYSTEMTIME& value)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(picker, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    if (!process)
        return false;
    void* at = VirtualAllocEx(process, nullptr, sizeof(value), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    bool set = at && WriteProcessMemory(process, at, &value, sizeof(value), nullptr) &&
               SendMessageA(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(at)) != 0;
    if (at)
        VirtualFreeEx(process, at, 0, MEM_RELEASE);
    CloseHandle(process);
    return set;
}

// The visible dialog (class #32770) of a process.
HWND ProcessDialog(DWORD pid)
{
    for (int i = 0; i < 200; ++i) {
        if (HWND d = WindowOf(pid, "#32770"))
            if (IsWindowVisible(d))
                return d;
        Sleep(100);
    }
    return nullptr;
}
} // namespace

// End to end: the scheduler and TelvixDTV both running, TelvixDTV without
// schedules; a schedule made in the scheduler's item dialog a minute ahead
// is saved by the scheduler, which fires it; TelvixDTV does not have it in
// the list it read at its start, reads the file again, records, and marks
// the schedule done. The recording reads in ffprobe.
TEST_F(LiveTimeShiftTest, ScheduleMadeInTheRunningSchedulerIsRecorded)
{
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    // The scheduler keeps the real clock here: it fires the schedule.
    SetEnvironmentVariableA("TELVIX_TEST_CLOCK", nullptr);
    std::string cmd = "\"" + scheduler + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(scheduler.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    HWND tray = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (tray = FindWindowA(TVX_CLASS_SCHEDULER, nullptr)) != nullptr; }, 30000));
    PostMessageA(tray, WM_COMMAND, 40003, 0); // the schedule list
    PostMessageA(tray, WM_COMMAND, 110, 0);   // New
    HWND dlg = ProcessDialog(pi.dwProcessId);
    ASSERT_TRUE(dlg);
    Sleep(300);

    // A start at least half a minute ahead, on a whole minute; one minute long.
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME ft;
    SystemTimeToFileTime(&now, &ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime, t.HighPart = ft.dwHighDateTime;
    t.QuadPart += (now.wSecond <= 30 ? 60ULL : 120ULL) * 10000000ULL;
    ft.dwLowDateTime = t.LowPart, ft.dwHighDateTime = t.HighPart;
    SYSTEMTIME start;
    FileTimeToSystemTime(&ft, &start);
    start.wSecond = start.wMilliseconds = 0;
    SYSTEMTIME day = start, clock = start, length = {};
    day.wHour = day.wMinute = 0;
    clock.wYear = 2000, clock.wMonth = 1, clock.wDay = 1;
    length.wYear = 2000, length.wMonth = 1, length.wDay = 1, length.wMinute = 1;
    ASSERT_TRUE(SetRemotePicker(GetDlgItem(dlg, 1058), day));
    ASSERT_TRUE(SetRemotePicker(GetDlgItem(dlg, 1059), clock));
    ASSERT_TRUE(SetRemotePicker(GetDlgItem(dlg, 1063), length));
    SendMessageA(GetDlgItem(dlg, 1026), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Late Show"));
    EXPECT_TRUE(SaveWindowPng(dlg, ScreenshotPath("scheduler-late-show").c_str()));
    PostMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
    const int date = start.wYear * 10000 + start.wMonth * 100 + start.wDay, hhmm = start.wHour * 100 + start.wMinute;
    tvx::ScheduleList list;
    ASSERT_TRUE(WaitFor([&] { return tvx::LoadScheduleFile(scheduleFile, list) && list.size() == 1; }, 20000));
    EXPECT_EQ(list[0].Date, date);
    EXPECT_EQ(list[0].StartTime, hhmm);
    EXPECT_EQ(list[0].Duration, 1);

    // The scheduler fires 20 s before the start; each run of the debugger
    // waits a minute at most.
    auto runLong = [&](const std::string& trace) {
        for (int i = 0; i < 3 && !p->exited; ++i) {
            dbg.Continue(*p);
            if (dbg.RunUntil(*p, trace.c_str()))
                return true;
        }
        std::string said;
        for (const std::string& line : p->traces)
            said += line + "\n";
        ADD_FAILURE() << "no \"" << trace << "\" in:\n" << said;
        return false;
    };
    char due[64];
    snprintf(due, sizeof(due), "DTV: schedule %d %04d starts in", date, hhmm);
    ASSERT_TRUE(runLong(due));
    snprintf(due, sizeof(due), "schedule %d %04d not in the list: the schedule file is read again", date, hhmm);
    std::string schedules;
    for (const std::string& line : p->traces)
        if (line.find("schedule") != std::string::npos)
            schedules += line + "\n";
    EXPECT_NE(schedules.find(due), std::string::npos) << schedules;
    ASSERT_TRUE(runLong("DTV: recording started"));
    ASSERT_TRUE(runLong("DTV: recording named "));
    const std::string name = LastTrace(*p, "DTV: recording named ");
    EXPECT_TRUE(std::regex_match(name, std::regex("Late Show\\.(ts|mpg)"))) << name;
    ASSERT_TRUE(runLong("DTV: scheduler told 12"));
    ExpectVideoFile(recordings + name);
    EXPECT_TRUE(SchedulerWasTold("changed 12")) << ReadAll(schedulerLog);
    ASSERT_TRUE(tvx::LoadScheduleFile(scheduleFile, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Done, tvx::SCHED_HANDLED);
    dbg.Continue(*p);
    apptest::CloseMainWindow(p->pi.dwProcessId);
    ASSERT_TRUE(dbg.RunToEnd(*p));
    EXPECT_EQ(p->exitCode, 0u);
}
