// Tests that start TelvixRemote.exe from a program folder of its own, with
// the test window program standing in for the windows it drives and the
// programs it starts. Keys arrive as a reader sends them; power requests
// go to a log of the test's.
#include <windows.h>

#include <gtest/gtest.h>

#include <list>
#include <thread>
#include <string>
#include <vector>

#include "GuiTest.h"
#include "ProcessDebugger.h"
#include "IrReaderTestSupport.h"
#include "KeyMap.h"
#include "RemoteResource.h"
#include "RemoteTestSupport.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

using namespace remotetest;
using tvx::guitest::PumpMessages;
using tvx::guitest::WaitFor;

namespace {

const char kRemoteKey[] = "Software\\Telvix\\TelvixRemote";
// The tests put Path and IRDELAY here. WipeRemoteKeys removes just these two values from this key,
// whereas the other program keys go whole.
const char kDtv3[] = "Software\\Telvix\\TelvixDTV 3";

// Owns the handles of one child process. Copying is deleted because two copies would close the
// same handles. A zeroed pi means nothing is running under this object, so Close and the
// destructor can follow each other without harm.
struct Process {
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    PROCESS_INFORMATION pi = {};
    ~Process() { Close(); }
    void Close()
    {
        if (pi.hProcess) {
            // A wait of 0 ms asks whether the process still runs without blocking. One that ended
            // by itself keeps its own exit code.
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(pi.hProcess, 1);
            // TerminateProcess returns before the process is gone. Waiting here lets its program
            // file be deleted when the next test empties the folder.
            WaitForSingleObject(pi.hProcess, 5000);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        pi = {};
    }
    bool Start(const std::string& exe, const std::string& args, const std::string& folder = "")
    {
        // The path is quoted because the program folder's name contains spaces.
        std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        // The null environment makes the child inherit the test's variables as they are at this
        // moment. An empty folder becomes null, which starts the child in the test's current
        // folder.
        return CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &si, &pi) != FALSE;
    }
    // Waits up to ms for the end; 0 just asks. The code is written only when the process has
    // ended, so callers preset 99 to tell "not filled in" from a real 0.
    bool Ended(DWORD ms, DWORD* code = nullptr)
    {
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0)
            return false;
        if (code)
            GetExitCodeProcess(pi.hProcess, code);
        return true;
    }
};

// Management windows of the desktop, with their processes.
std::vector<std::pair<HWND, DWORD>> ManagementWindows()
{
    std::vector<std::pair<HWND, DWORD>> found;
    // The callback has no captures, as EnumWindows takes a plain function pointer, so the vector
    // travels through the LPARAM. Returning TRUE keeps the enumeration going to the last window.
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            char cls[128] = {};
            GetClassNameA(w, cls, sizeof(cls));
            if (strcmp(cls, TVX_CLASS_KEY_MAPPER) == 0) {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                reinterpret_cast<std::vector<std::pair<HWND, DWORD>>*>(lp)->emplace_back(w, pid);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// False for a log that doesn't exist yet too, since a missing file reads as empty. That allows its
// use as a polling condition.
bool HasLinePrefix(const std::string& log, const std::string& prefix)
{
    return !LinesStarting(log, prefix).empty();
}

// Gives the tests a fresh folder tree, clean registry keys and log paths. Settings a test needs go
// into the registry or the key map files before StartRemote; after that the test acts through
// messages to mgmt and judges by the logs.
class RemoteProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvx::guitest::DisplayAvailable());
        // Comes before the IRDELAY write, because the wipe removes that value.
        WipeRemoteKeys();
        // The repeat filter would drop keys sent close together.
        SetDword(HKEY_CURRENT_USER, kDtv3, "IRDELAY", 0);
        // Emptying the folder also drops the logs of the previous test, which matters because the
        // tests count exact numbers of lines.
        root = FreshFolder("telvix remote process test");
        program = root + "\\Remote";
        tv = root + "\\TV 3";
        // Two folders, so that a test can tell whether a started program runs in its own folder or
        // in the key mapper's.
        CreateDirectoryA(program.c_str(), nullptr);
        CreateDirectoryA(tv.c_str(), nullptr);
        ASSERT_TRUE(CopyShippedKeyMaps(program));
        ASSERT_TRUE(
            CopyFileA((BinFolder() + "\\TelvixRemote.exe").c_str(), (program + "\\TelvixRemote.exe").c_str(), FALSE));
        standIn = tv + "\\TestWindow.exe";
        ASSERT_TRUE(CopyFileA((BinFolder() + "\\sim\\testwindow\\TestWindow.exe").c_str(), standIn.c_str(), FALSE));
        powerLog = root + "\\power.log";
        startedLog = root + "\\started.log";
        // Set in the test's own process and passed on by inheritance, so this must happen before a
        // child is started.
        SetEnvironmentVariableA("TELVIX_TEST_POWER_LOG", powerLog.c_str());
        SetEnvironmentVariableA("TELVIX_TESTWND_LOG", startedLog.c_str());
        SetEnvironmentVariableA("TELVIX_TESTWND_SECONDS", "8");
    }
    void TearDown() override
    {
        // A posted WM_CLOSE gives the program the chance to end in its normal way within the 5 s
        // below; Close then terminates it if it is still there.
        if (mgmt && IsWindow(mgmt))
            PostMessageA(mgmt, WM_CLOSE, 0, 0);
        if (remote.pi.hProcess)
            remote.Ended(5000);
        remote.Close();
        for (Process& p : windows)
            p.Close();
        SetEnvironmentVariableA("TELVIX_TESTWND_LOG", nullptr);
        SetEnvironmentVariableA("TELVIX_TESTWND_SECONDS", nullptr);
        // Last, after the program has ended: a normal exit saves RemoteHIDMode and would write the
        // key back after an earlier wipe.
        WipeRemoteKeys();
    }

    // Starts the program and polls up to 15 s for its management window. On success mgmt is the
    // window of exactly this process, which Key and TearDown depend on.
    bool StartRemote(Process& p)
    {
        if (!p.Start(program + "\\TelvixRemote.exe", "", program))
            return false;
        const DWORD pid = p.pi.dwProcessId;
        // A test may start the program twice. A handle left from the first start would satisfy the
        // wait below at once.
        mgmt = nullptr;
        WaitFor(
            [&] {
                for (const auto& w : ManagementWindows())
                    if (w.second == pid)
                        mgmt = w.first;
                return mgmt != nullptr;
            },
            15000);
        return mgmt != nullptr;
    }
    // The test window program with windows of these classes and titles.
    bool StartWindows(const std::string& log, const std::vector<std::pair<std::string, std::string>>& list,
                      bool front = false)
    {
        // One "--window" with class and title per entry, for example --window "WinDVRClass"
        // "InterVideo WinDVR 3". The order of the list matters: the number after "msg" in the log
        // is the window's place in it, from 0.
        std::string args = "--log \"" + log + "\" --seconds 60" + (front ? " --front" : "");
        for (const auto& w : list)
            args += " --window \"" + w.first + "\" \"" + w.second + "\"";
        // Added to the list before the start, so that TearDown closes it whatever happens next.
        windows.emplace_back();
        if (!windows.back().Start(BinFolder() + "\\sim\\testwindow\\TestWindow.exe", args))
            return false;
        // Exactly one "ready" is expected, so a second call in the same test needs a log file of
        // its own, as with tv.log and tv2.log.
        return WaitFor([&] { return CountLines(log, "ready") == 1; }, 10000);
    }
    // As a reader's key, but waiting until it is handled.
    void Key(WPARAM code)
    {
        // Returns when the key is handled or after 20 s. The outcome isn't reported, so a key that
        // timed out shows up in the checks that follow.
        DWORD_PTR result = 0;
        SendMessageTimeoutA(mgmt, WM_TVX_IR_CODE, code, 0, SMTO_NORMAL, 20000, &result);
    }

    std::string root, program, tv, standIn, powerLog, startedLog;
    Process remote;
    // A list, because Process can be neither copied nor moved and a vector would have to move its
    // elements when it grows.
    std::list<Process> windows;
    // Set by StartRemote; null while no window is known.
    HWND mgmt = nullptr;
};

} // namespace

TEST_F(RemoteProcessTest, SecondStartEndsWithoutAnIcon)
{
    ASSERT_TRUE(StartRemote(remote));
    Process second;
    ASSERT_TRUE(second.Start(program + "\\TelvixRemote.exe", "", program));
    DWORD code = 99;
    ASSERT_TRUE(second.Ended(15000, &code));
    EXPECT_EQ(code, 0u);
    const auto found = ManagementWindows();
    // One window, and it belongs to the first process: the second start neither added one nor took
    // over.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].second, remote.pi.dwProcessId);
    EXPECT_FALSE(remote.Ended(0));
}

TEST_F(RemoteProcessTest, TunerBusyFromAnotherProgram)
{
    ASSERT_TRUE(StartRemote(remote));
    // With lParam 0 the message is ignored, so the query still answers 0. With lParam 1 the flag
    // takes the value of wParam.
    SendMessageA(mgmt, WM_TVX_TUNER_BUSY, 1, 0);
    EXPECT_EQ(SendMessageA(mgmt, WM_TVX_QUERY_TUNER_BUSY, 0, 0), 0);
    SendMessageA(mgmt, WM_TVX_TUNER_BUSY, 1, 1);
    // An address that means nothing in the key mapper: answered, not written.
    EXPECT_EQ(SendMessageA(mgmt, WM_TVX_QUERY_TUNER_BUSY, 0x1234, 0), 1);
    SendMessageA(mgmt, WM_TVX_TUNER_BUSY, 0, 1);
    EXPECT_EQ(SendMessageA(mgmt, WM_TVX_QUERY_TUNER_BUSY, 0x1234, 0), 0);
    // The made-up address 0x1234 would have crashed a program that wrote to it.
    EXPECT_FALSE(remote.Ended(0));
}

TEST_F(RemoteProcessTest, KeysReachTheTvProgramAndTheFmProgram)
{
    ASSERT_TRUE(StartRemote(remote));
    const std::string log = root + "\\tv.log";
    // Window 0 is the TV program's display, window 1 the FM program's. In the log 0x464 is
    // WM_TVX_REMOTE_KEY and 0x10 is WM_CLOSE.
    ASSERT_TRUE(StartWindows(log, {{TVX_CLASS_DISPLAY_WINDOW, TVX_TITLE_DISPLAY_WINDOW}, {TVX_CLASS_FM_RADIO, "FM"}}));
    Key(20);
    // Key 20 goes to both windows as a key.
    EXPECT_TRUE(WaitFor([&] { return CountLines(log, "msg 1 0x464 20 0") == 1; }, 5000));
    EXPECT_EQ(CountLines(log, "msg 0 0x464 20 0"), 1);
    Key(35);
    // Key 35 is forwarded to the TV window, while the FM window gets WM_CLOSE in its place and no
    // key message. Waiting for "exit" means the log is complete when the counts are taken.
    EXPECT_TRUE(WaitFor([&] { return CountLines(log, "exit") == 1; }, 5000));
    EXPECT_EQ(CountLines(log, "msg 0 0x464 35 0"), 1);
    EXPECT_EQ(CountLines(log, "msg 1 0x10 0 0"), 1);
    EXPECT_EQ(CountLines(log, "msg 1 0x464 35 0"), 0);

    // Key 42 closes the TV program and sends it nothing else.
    const std::string log2 = root + "\\tv2.log";
    // The first test program has ended by now, so this one provides the display window that key 42
    // is meant for.
    ASSERT_TRUE(StartWindows(log2, {{TVX_CLASS_DISPLAY_WINDOW, TVX_TITLE_DISPLAY_WINDOW}}));
    Key(42);
    EXPECT_TRUE(WaitFor([&] { return CountLines(log2, "exit") == 1; }, 5000));
    EXPECT_EQ(CountLines(log2, "msg 0 0x10 0 0"), 1);
    EXPECT_TRUE(LinesStarting(log2, "msg 0 0x464 ").empty());
    EXPECT_FALSE(HasLinePrefix(startedLog, "start"));
}

TEST_F(RemoteProcessTest, WinDvrGetsItsKeyAndNoTvProgramStarts)
{
    // With this path stored, key 0 could start a TV program. The empty started log at the end
    // shows that the open WinDVR window took precedence.
    SetString(HKEY_CURRENT_USER, kDtv3, "Path", standIn);
    ASSERT_TRUE(StartRemote(remote));
    const std::string log = root + "\\windvr.log";
    ASSERT_TRUE(StartWindows(log, {{"WinDVRClass", "InterVideo WinDVR 3"}}));
    Key(0);
    EXPECT_TRUE(WaitFor([&] { return HasLinePrefix(log, "msg 0 0x100 88 "); }, 5000));
    const UINT scan = MapVirtualKeyA('X', 0);
    // 0x100 is WM_KEYDOWN and 88 is 'X'. The lParam holds the repeat count 1 in its low word and
    // the scan code from bit 16 up: scan code 0x2D gives 45 * 65536 + 1 = 2949121.
    EXPECT_EQ(CountLines(log, "msg 0 0x100 88 " + std::to_string((scan << 16) + 1)), 1);
    EXPECT_FALSE(HasLinePrefix(startedLog, "start"));
}

TEST_F(RemoteProcessTest, PowerKeyStartsTheTvProgramInItsFolder)
{
    SetString(HKEY_CURRENT_USER, kDtv3, "Path", standIn);
    ASSERT_TRUE(StartRemote(remote));
    // The same key 0 as in the WinDVR test, but without a WinDVR window it starts the program
    // stored under Path.
    Key(0);
    // The "start" line is read below without a wait of its own, so this relies on "folder" being
    // written after it.
    ASSERT_TRUE(WaitFor([&] { return HasLinePrefix(startedLog, "folder "); }, 10000));
    // Comparing whole lists also shows that one program was started, once and with no arguments
    // after its quoted path.
    EXPECT_EQ(LinesStarting(startedLog, "start "), std::vector<std::string>{"start \"" + standIn + "\""});
    EXPECT_EQ(LinesStarting(startedLog, "folder "), std::vector<std::string>{"folder " + tv});
}

TEST_F(RemoteProcessTest, HidModeSendsKeysToTheForegroundWindow)
{
    SetDword(HKEY_CURRENT_USER, kRemoteKey, "RemoteHIDMode", 1);
    // "Media Notes" has a map of its own: key 5 is 'Q' there.
    tvx::KeyMapEntry rows[6];
    // The other five rows stay as default-constructed entries.
    rows[5] = {"TV / Video", "HID Key", "Q"};
    ASSERT_TRUE(WriteText(program + "\\Media Notes.inf", tvx::FormatKeyMap(rows, 6)));
    ASSERT_TRUE(
        WriteText(program + "\\wintofile.inf",
                  ReadText(program + "\\wintofile.inf") + tvx::FormatWindowKeyMap({"Media Notes", "Media Notes.inf"})));
    ASSERT_TRUE(StartRemote(remote));
    const std::string log = root + "\\notes.log";
    ASSERT_TRUE(StartWindows(log, {{"Notes Class", "Media Notes"}}, true));
    // The map is chosen by the title of the foreground window, so the key must wait until Windows
    // has really switched.
    ASSERT_TRUE(WaitFor(
        [] {
            char title[64] = {};
            GetWindowTextA(GetForegroundWindow(), title, sizeof(title));
            return strcmp(title, "Media Notes") == 0;
        },
        5000));
    Key(5);
    // 0x101 is WM_KEYUP and 81 is 'Q'. The release follows the press, so once it is logged the
    // single 0x100 line can be counted without waiting.
    EXPECT_TRUE(WaitFor([&] { return HasLinePrefix(log, "msg 0 0x101 81 "); }, 5000));
    EXPECT_EQ(LinesStarting(log, "msg 0 0x100 81 ").size(), 1u);
}

TEST_F(RemoteProcessTest, HidModeSavedAtExitOnly)
{
    ASSERT_TRUE(StartRemote(remote));
    // GetDword gives -1 for a missing value, so 0 means that the start itself stored the default.
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kRemoteKey, "RemoteHIDMode"), 0);
    SendMessageA(mgmt, WM_COMMAND, ID_TRAY_HID, 0);
    // Ended any other way, the change is lost.
    remote.Close();
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kRemoteKey, "RemoteHIDMode"), 0);
    ASSERT_TRUE(StartRemote(remote));
    // The new process read 0 again, so one toggle switches the mode on and the orderly exit stores
    // 1.
    SendMessageA(mgmt, WM_COMMAND, ID_TRAY_HID, 0);
    PostMessageA(mgmt, WM_CLOSE, 0, 0);
    DWORD code = 99;
    ASSERT_TRUE(remote.Ended(10000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kRemoteKey, "RemoteHIDMode"), 1);
    // The window is gone and Windows may reuse its handle, so TearDown must not post to it.
    mgmt = nullptr;
}

TEST_F(RemoteProcessTest, SleepThenOkPowersOffThroughTheLog)
{
    ASSERT_TRUE(StartRemote(remote));
    Key(33);
    HWND countdown = nullptr;
    // Found by its title alone, as the countdown belongs to another process.
    ASSERT_TRUE(WaitFor([&] { return (countdown = FindWindowA(nullptr, "Sleeping ...")) != nullptr; }, 5000));
    Key(17);
    // No wait is needed: Key returned after the program had handled key 17, and that closes the
    // countdown.
    EXPECT_FALSE(IsWindow(countdown));
    EXPECT_EQ(CountLines(powerLog, "poweroff"), 1);
    EXPECT_EQ(ReadLines(powerLog).size(), 1u);
    EXPECT_FALSE(remote.Ended(0));
}

// As a reader does it: the key is posted; the TV program's display window
// (here the test window program's) gets it as WM_TVX_REMOTE_KEY (code, 0).
TEST_F(RemoteProcessTest, PostedKeyReachesTheDisplayWindowOfAnotherProgram)
{
    ASSERT_TRUE(StartRemote(remote));
    const std::string log = root + "\\display.log";
    ASSERT_TRUE(StartWindows(log, {{TVX_CLASS_DISPLAY_WINDOW, TVX_TITLE_DISPLAY_WINDOW}}));
    // Posting doesn't wait, so the three keys can queue up together. They get through because
    // SetUp stored an IRDELAY of 0.
    for (WPARAM code : {8u, 16u, 19u})
        ASSERT_TRUE(PostMessageA(mgmt, WM_TVX_IR_CODE, code, 0));
    // 19 is the last key posted; once it has arrived, the list below shows that none was lost,
    // doubled or reordered.
    EXPECT_TRUE(WaitFor([&] { return CountLines(log, "msg 0 0x464 19 0") == 1; }, 5000));
    EXPECT_EQ(LinesStarting(log, "msg 0 0x464 "),
              (std::vector<std::string>{"msg 0 0x464 8 0", "msg 0 0x464 16 0", "msg 0 0x464 19 0"}));
}

// The program over one card of every polled family: a key pressed on each
// card's receiver reaches TelvixDTV's display window (the test window
// program's) as WM_TVX_REMOTE_KEY with its code; a USB device whose reads
// fail is stopped and, once it answers again, restarted by its retry thread.
TEST_F(RemoteProcessTest, KeysOfEveryPolledCardReachTheDisplayWindow)
{
    std::vector<SimCard> cards;
    std::string error;
    ASSERT_TRUE(ParseSimCardSet("hybrid 1\nwseries 3\nm630 4\nr410 5\n4417x 6\npulse 1\nq660 2\nq4610 3\np650 4\n",
                                &cards, &error))
        << error;
    ASSERT_TRUE(SimInstallCards(cards, &error)) << error;
    ASSERT_TRUE(SimBdaRegisterLibraries(&error)) << error;
    ASSERT_GE(SimBdaAttachCards(&error), 0) << error;
    // A failed ASSERT returns from the test body, so the removal sits in a destructor. It takes
    // the devices away before the cards, the reverse of the set-up, and runs before TearDown.
    struct Cleanup {
        ~Cleanup()
        {
            std::string e;
            SimBdaRemoveDevices(&e);
            SimUninstallCards(&e);
        }
    } cleanup;

    const std::string log = root + "\\display.log";
    ASSERT_TRUE(StartWindows(log, {{TVX_CLASS_DISPLAY_WINDOW, TVX_TITLE_DISPLAY_WINDOW}}));
    ASSERT_TRUE(StartRemote(remote));
    PumpMessages(1000); // the readers' start-up reads
    const struct {
        const char* card;
        int code;
    } presses[] = {{"hybrid", 37}, {"wseries", 6}, {"m630", 9},   {"r410", 5}, {"4417x", 40},
                   {"pulse", 19},  {"q660", 16},   {"q4610", 15}, {"p650", 8}};
    std::vector<std::string> expected;
    // One press at a time, each awaited before the next. The readers work independently, so
    // presses made together could arrive in a different order from expected.
    for (const auto& p : presses) {
        ASSERT_TRUE(irtest::Press(p.card, p.code)) << p.card;
        const std::string line = "msg 0 0x464 " + std::to_string(p.code) + " 0";
        expected.push_back(line);
        EXPECT_TRUE(WaitFor([&] { return CountLines(log, line) == 1; }, 5000)) << p.card;
    }
    // The complete list is compared, so a key reported twice or by a second reader would fail
    // here.
    EXPECT_EQ(LinesStarting(log, "msg 0 0x464 "), expected);

    ASSERT_TRUE(irtest::Bus("pulse", {"ir", "fail-gets"}));
    // Time for the reader to meet the failing reads and stop before the device is made to answer
    // again.
    PumpMessages(1500);
    ASSERT_TRUE(irtest::Bus("pulse", {"ir", "clear"}));
    ASSERT_TRUE(irtest::Press("pulse", 19));
    const std::string again = "msg 0 0x464 19 0";
    // The first line with code 19 came from the round above, so 2 means the new press arrived. It
    // must stay out for these 5 s, as the reader is stopped, and appear within the 15 s after
    // them.
    EXPECT_FALSE(WaitFor([&] { return CountLines(log, again) == 2; }, 5000)) << "the failed reader still polls";
    EXPECT_TRUE(WaitFor([&] { return CountLines(log, again) == 2; }, 15000)) << "not restarted by its retry thread";
}

// One hybrid card, one IR reader thread: the start-up's search for the board
// starts none of its own, and each board gets one reader.
TEST_F(RemoteProcessTest, OneHybridCardStartsOneReaderThread)
{
    std::vector<SimCard> cards;
    std::string error;
    ASSERT_TRUE(ParseSimCardSet("hybrid 1\n", &cards, &error)) << error;
    ASSERT_TRUE(SimInstallCards(cards, &error)) << error;
    struct Cleanup {
        ~Cleanup()
        {
            std::string e;
            SimUninstallCards(&e);
        }
    } cleanup;

    // Run under a debugger because the reader threads are visible just in the program's trace
    // output.
    apptest::Debugger debugger;
    apptest::Debugger::Program* p = debugger.Start(program + "\\TelvixRemote.exe", "");
    ASSERT_NE(p, nullptr);
    const DWORD pid = p->pi.dwProcessId;
    // The debugger runs the program on this thread; another closes it once
    // its readers had time to start.
    std::thread closer([pid] {
        // The closer has its own handle variable and a copied process id, so it shares nothing
        // with the test's thread.
        HWND found = nullptr;
        WaitFor(
            [&] {
                for (const auto& w : ManagementWindows())
                    if (w.second == pid)
                        found = w.first;
                return found != nullptr;
            },
            30000);
        Sleep(3000);
        if (found)
            PostMessageA(found, WM_CLOSE, 0, 0);
    });
    // Kept in a variable and checked after the join: destroying a std::thread that hasn't been
    // joined ends the whole test program.
    const bool ended = debugger.RunToEnd(*p);
    closer.join();
    EXPECT_TRUE(ended);
    int threads = 0;
    for (const std::string& line : p->traces)
        threads += line.find("IR: Thread HybridTVGpio") != std::string::npos ? 1 : 0;
    EXPECT_EQ(threads, 1);
}
