// TelvixDTV.exe itself on the simulated hybrid card, prepared as the run
// command prepares its prefix: the splash, then the skinned panel and the
// display window with live DVB-T of the first channel; closed by the close
// button, the device and the positions kept, and a second start opens the
// same device.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChannelFile.h"
#include "GraphFactory.h"
#include "GuiTest.h"
#include "LiveProgram.h"
#include "ProcessDebugger.h"
#include "RegSettings.h"
#include "SimBdaInstall.h"
#include "SimCards.h"
#include "TvSetup.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

using namespace tvx::guitest;
using namespace livetest;

namespace {

const char kHybridCapture[] = "Zentavo Hybrid A+DVB-T Capture";

class LiveDvbtTest : public LiveProgramTest {};

} // namespace

TEST_F(LiveDvbtTest, ShowsTheFirstChannelAndKeepsTheDeviceAcrossARestart)
{
    CRegSettings before(HKEY_CURRENT_USER, kMainKeyName);
    const std::string path = before.ReadString("DisplayName", "");
    const int index = before.ReadDword("DevIndex", -1);
    ASSERT_FALSE(path.empty());

    std::string cmd = "\"" + exe + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    // The splash first, then the two windows.
    bool splash = false;
    HWND display = nullptr, panel = nullptr;
    WaitFor(
        [&] {
            splash |= WindowOf(pi.dwProcessId, TVX_CLASS_SPLASH) != nullptr;
            display = WindowOf(pi.dwProcessId, TVX_CLASS_DISPLAY_WINDOW);
            panel = WindowOf(pi.dwProcessId, TVX_CLASS_MAIN_PANEL);
            return display && panel && IsWindowVisible(display) && !WindowOf(pi.dwProcessId, TVX_CLASS_SPLASH);
        },
        30000);
    EXPECT_TRUE(splash);
    ASSERT_NE(display, nullptr);
    ASSERT_NE(panel, nullptr);
    ShowWindow(panel, SW_SHOWNOACTIVATE); // "ShowPanel" may keep it hidden on a fresh profile
    // Live pictures: the bars of the stream fill the display window.
    Picture seen;
    EXPECT_TRUE(WaitFor(
        [&] {
            seen = PictureIn(display);
            return seen.colours >= 5 && seen.lowerRight >= 3;
        },
        30000))
        << seen.colours << " colours, " << seen.lowerRight << " in the lower right quarter";
    PumpMessages(500);
    EXPECT_TRUE(SaveScreenPng(ScreenshotPath("live_dvbt_screen").c_str()));
    EXPECT_TRUE(SaveWindowPng(display, ScreenshotPath("live_dvbt_display").c_str()));
    EXPECT_TRUE(SaveWindowPng(panel, ScreenshotPath("live_dvbt_panel").c_str()));
    RECT pr;
    GetWindowRect(panel, &pr);

    // The close button ends the program normally.
    HWND close = GetDlgItem(display, 20);
    ASSERT_NE(close, nullptr);
    PostMessageA(close, BM_CLICK, 0, 0);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);

    CRegSettings after(HKEY_CURRENT_USER, kMainKeyName);
    EXPECT_EQ(after.ReadString("VideoDev", ""), kHybridCapture);
    EXPECT_EQ(after.ReadString("DisplayName", ""), path);
    EXPECT_EQ(after.ReadDword("DevIndex", -1), index);
    EXPECT_EQ(after.ReadDword("WinPanelPos", 0), static_cast<int>((pr.left << 16) | (pr.top & 0xFFFF)));

    // The second start opens the same device.
    apptest::Debugger dbg;
    apptest::Debugger::Program* second = dbg.Start(exe, "");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(dbg.RunToEnd(*second));
    EXPECT_EQ(second->exitCode, 0u);
    EXPECT_TRUE(apptest::HasTrace(*second, std::string("DTV: opened ") + kHybridCapture));
    EXPECT_FALSE(apptest::HasTrace(*second, "DTV: no Select Device dialog"));
}

// The volume buttons and mute of the panel change the sound of the hybrid
// card's digital side: the volume on the sound card's master line (the
// panel has a mixer), mute through the graph's audio renderer; each change
// is read back by the program, and the level bar shows on the OSD.
TEST_F(LiveDvbtTest, VolumeButtonsAndMuteChangeTheSoundWithTheLevelBar)
{
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = dbg.Start(exe, "");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(dbg.RunUntil(*p, apptest::kMainWindowUpTrace));
    const DWORD pid = p->pi.dwProcessId;
    HWND panel = WindowOf(pid, TVX_CLASS_MAIN_PANEL);
    HWND display = WindowOf(pid, TVX_CLASS_DISPLAY_WINDOW);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(display, nullptr);
    // The buttons act only while they can be seen (asynchronously: the
    // program stands still at its trace line).
    ShowWindowAsync(panel, SW_SHOWNOACTIVATE);
    // Each step is read back after the program wrote it.
    auto press = [&](int id, const char* trace) {
        PostMessageA(panel, WM_COMMAND, id, 0);
        dbg.Continue(*p);
        if (dbg.RunUntil(*p, trace))
            return p->traces.back();
        std::string all;
        for (const std::string& t : p->traces)
            all += t + "\n";
        return "(no trace; the program wrote:\n" + all + ")";
    };
    // "DTV: volume <value> of <min>..<max> (<path>)": the step is a twentieth
    // of the range, from where the sound was.
    struct Step {
        int value = -1, lo = 0, hi = 0;
        std::string path;
    };
    auto parse = [](const std::string& line) {
        Step s;
        char path[64] = {};
        if (sscanf(line.c_str(), "DTV: volume %d of %d..%d (%63[^)])", &s.value, &s.lo, &s.hi, path) == 4)
            s.path = path;
        return s;
    };
    const Step down1 = parse(press(12, "DTV: volume"));
    const Step down2 = parse(press(12, "DTV: volume"));
    ASSERT_FALSE(down1.path.empty()) << p->traces.back();
    std::printf("sound path: %s, %d of %d..%d\n", down1.path.c_str(), down1.value, down1.lo, down1.hi);
    const int step = (down1.hi - down1.lo) / 20;
    ASSERT_GT(step, 0);
    EXPECT_EQ(down2.value, std::max(down1.value - step, down1.lo));
    EXPECT_EQ(down2.path, down1.path);

    // The level bar while the program runs on: the OSD's window over the display.
    bool bar = false;
    std::thread shooter([&] {
        Sleep(600);
        HWND osd = GetDlgItem(display, 1001);
        bar = osd && IsWindowVisible(osd);
        SaveWindowPng(display, ScreenshotPath("live_volume_level_bar").c_str());
        if (osd) {
            std::vector<uint8_t> rgb;
            int w = 0, h = 0;
            size_t lit = 0;
            if (CaptureWindow(osd, rgb, w, h)) {
                for (size_t i = 0; i + 2 < rgb.size(); i += 3)
                    lit += rgb[i] + rgb[i + 1] + rgb[i + 2] > 200 ? 1 : 0;
            }
            bar = bar && lit > 50;
        }
        PostMessageA(panel, WM_COMMAND, 11, 0);
    });
    dbg.Continue(*p);
    const bool stepped = dbg.RunUntil(*p, "DTV: volume");
    shooter.join();
    ASSERT_TRUE(stepped);
    EXPECT_EQ(parse(p->traces.back()).value, std::min(down2.value + step, down1.hi));
    EXPECT_TRUE(bar) << "no level bar on the OSD";

    EXPECT_EQ(press(10, "DTV: mute"), "DTV: mute 1 (graph muted 1)");
    EXPECT_EQ(press(10, "DTV: mute"), "DTV: mute 0 (graph muted 0)");
    // Back to where the sound was: the prefix keeps the sound card's volume.
    EXPECT_EQ(parse(press(11, "DTV: volume")).value, std::min(down2.value + 2 * step, down1.hi));

    apptest::CloseMainWindow(pid);
    ASSERT_TRUE(dbg.RunToEnd(*p));
    EXPECT_EQ(p->exitCode, 0u);
}

namespace {
using namespace tvx;

// The demo service under three channel numbers of the digital table.
void WriteThreeChannels(const std::string& program)
{
    const std::string path = program + "\\rc\\channel.bin";
    std::unique_ptr<ChannelFileTables> t(new ChannelFileTables);
    ASSERT_EQ(LoadChannelFile(path, *t), ChannelFileLoad::Loaded);
    for (int ch : {2, 3}) {
        t->Channels[TUNER_DIGITAL][ch] = t->Channels[TUNER_DIGITAL][1];
        t->Channels[TUNER_DIGITAL][ch].Number = t->Channels[TUNER_DIGITAL][ch].RealNumber = ch;
        t->Services[ch] = t->Services[1];
    }
    ASSERT_TRUE(SaveChannelFile(path, *t).Saved);
}

// Starts the program, hands its panel the input, and closes it normally.
void RunWithInput(const std::string& exe, const std::function<void(HWND panel)>& input, const char* shot = nullptr)
{
    std::string cmd = "\"" + exe + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    HWND display = nullptr, panel = nullptr;
    WaitFor(
        [&] {
            display = WindowOf(pi.dwProcessId, TVX_CLASS_DISPLAY_WINDOW);
            panel = WindowOf(pi.dwProcessId, TVX_CLASS_MAIN_PANEL);
            return display && panel && IsWindowVisible(display) && !WindowOf(pi.dwProcessId, TVX_CLASS_SPLASH);
        },
        30000);
    EXPECT_NE(display, nullptr);
    EXPECT_NE(panel, nullptr);
    if (display && panel) {
        PumpMessages(1500);
        input(panel);
        PumpMessages(1500);
        if (shot) {
            ShowWindow(panel, SW_SHOWNOACTIVATE);
            PumpMessages(500);
            EXPECT_TRUE(SaveScreenPng(ScreenshotPath(shot).c_str()));
        }
        PostMessageA(display, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
        TerminateProcess(pi.hProcess, 1);
    }
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);
}
} // namespace

// Digits typed on the keyboard and on the number pad tune their channel,
// and a remote key whose slot holds Page Up steps to the next one; the
// program keeps the channel it ended on.
TEST_F(LiveDvbtTest, TypedDigitsAndTheRemotesPageUpChangeChannel)
{
    WriteThreeChannels(program);
    // "2" is complete at once with three channels; Page Up goes on to 3.
    RunWithInput(
        exe,
        [](HWND panel) {
            PostMessageA(panel, WM_KEYDOWN, '2', 1);
            PumpMessages(1500);
            PostMessageA(panel, WM_TVX_REMOTE_KEY, 16, 0);
        },
        "live_keys_channel_3");
    EXPECT_EQ(KeptDigitalChannel(), 3);
    // The number pad's 1 on the next start.
    RunWithInput(exe, [](HWND panel) { PostMessageA(panel, WM_KEYDOWN, VK_NUMPAD1, 1); });
    EXPECT_EQ(KeptDigitalChannel(), 1);
    // Page Up alone from channel 1: channel 2, not the typed-digit result.
    RunWithInput(exe, [](HWND panel) { PostMessageA(panel, WM_TVX_REMOTE_KEY, 16, 0); });
    EXPECT_EQ(KeptDigitalChannel(), 2);
}

// The outside programs around the program on the hybrid card, played by the
// peer stand-in: the IP sink that shares the tuner is told when the device
// opens and closes; the teletext key starts the teletext browser of the
// digital source (overlay rendering, no VMR) and stops it, and the end of
// the program closes it; in between the browser hears of the stream's pages.
TEST_F(LiveDvbtTest, TeletextKeyRunsTheBrowserAndTheIPSinkIsTold)
{
    const std::string peer = BinFolder() + "\\sim\\peer\\TelvixPeer.exe";
    const std::string sink = program + "\\TelvixIPSink.exe";
    const std::string browser = program + "\\Teletext\\teletext.exe";
    const std::string log = root + "\\outside.log";
    CreateDirectoryA((program + "\\Teletext").c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(peer.c_str(), sink.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(peer.c_str(), browser.c_str(), FALSE));
    struct Cleanup {
        std::vector<std::string> files;
        std::string folder;
        ~Cleanup()
        {
            for (const char* title : {TVX_TITLE_IPSINK, TVX_TITLE_TELETEXT_BROWSER}) {
                if (HWND w = FindWindowA(nullptr, title))
                    PostMessageA(w, WM_CLOSE, 0, 0);
            }
            WaitFor(
                [] {
                    return !FindWindowA(nullptr, TVX_TITLE_IPSINK) && !FindWindowA(nullptr, TVX_TITLE_TELETEXT_BROWSER);
                },
                15000);
            for (const std::string& f : files)
                DeleteFileA(f.c_str());
            RemoveDirectoryA(folder.c_str());
            RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixIPSink");
            for (const char* v : {"TELVIX_PEER_LOG", "TELVIX_PEER_SECONDS"})
                SetEnvironmentVariableA(v, nullptr);
        }
    } cleanup{{sink, browser, log}, program + "\\Teletext"};
    SetEnvironmentVariableA("TELVIX_PEER_LOG", log.c_str());
    SetEnvironmentVariableA("TELVIX_PEER_SECONDS", "120");
    auto lines = [&](const std::string& prefix) {
        int n = 0;
        if (FILE* f = fopen(log.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof(buf), f))
                n += strncmp(buf, prefix.c_str(), prefix.size()) == 0 ? 1 : 0;
            fclose(f);
        }
        return n;
    };
    auto wholeLog = [&] {
        std::string text;
        if (FILE* f = fopen(log.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof(buf), f))
                text += buf;
            fclose(f);
        }
        return text;
    };

    // The sink knows the device by its path.
    const std::string device = CRegSettings(HKEY_CURRENT_USER, kMainKeyName).ReadString("DisplayName", "");
    ASSERT_FALSE(device.empty());
    CRegSettings(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixIPSink").WriteString("DisplayName", device);
    std::string sinkLine = "\"" + sink + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION sinkPi = {};
    ASSERT_TRUE(CreateProcessA(sink.c_str(), &sinkLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &sinkPi));
    CloseHandle(sinkPi.hThread);
    CloseHandle(sinkPi.hProcess);
    ASSERT_TRUE(WaitFor([] { return FindWindowA(nullptr, TVX_TITLE_IPSINK) != nullptr; }, 20000));

    RunWithInput(exe, [&](HWND panel) {
        EXPECT_TRUE(WaitFor([&] { return lines("msg 0x46E 1 1") == 1; }, 30000)) << wholeLog();
        PostMessageA(panel, WM_KEYDOWN, 'X', 0);
        EXPECT_TRUE(WaitFor([] { return FindWindowA(nullptr, TVX_TITLE_TELETEXT_BROWSER) != nullptr; }, 30000))
            << wholeLog();
        EXPECT_EQ(lines("start \"" + browser + "\""), 1) << wholeLog();
        PostMessageA(panel, WM_KEYDOWN, 'X', 0);
        EXPECT_TRUE(WaitFor([] { return FindWindowA(nullptr, TVX_TITLE_TELETEXT_BROWSER) == nullptr; }, 30000))
            << wholeLog();
        EXPECT_EQ(lines("syscommand close"), 1) << wholeLog();
        PostMessageA(panel, WM_KEYDOWN, 'X', 0);
        EXPECT_TRUE(WaitFor([] { return FindWindowA(nullptr, TVX_TITLE_TELETEXT_BROWSER) != nullptr; }, 30000))
            << wholeLog();
        // The teletext filter tells the browser of the stream's pages.
        EXPECT_TRUE(WaitFor([&] { return lines("msg 0x402 ") > 0; }, 30000)) << wholeLog();
    });

    // The program's end closed the browser and freed the sink's tuner.
    EXPECT_TRUE(WaitFor([] { return FindWindowA(nullptr, TVX_TITLE_TELETEXT_BROWSER) == nullptr; }, 30000))
        << wholeLog();
    EXPECT_EQ(lines("syscommand close"), 2) << wholeLog();
    EXPECT_TRUE(WaitFor([&] { return lines("msg 0x46E 0 0") == 1; }, 10000)) << wholeLog();
    EXPECT_EQ(lines("start "), 3) << wholeLog();
}

// The sleep key pressed four times reaches the 20-second power-off
// countdown: the shutdown bar counts down on the display window, then the
// program ends and asks for the power-off, which the test's power log takes
// in place of the system.
TEST_F(LiveDvbtTest, SleepKeyFourTimesEndsTheProgramWithAPowerOffRequest)
{
    const std::string log = root + "\\power.log";
    DeleteFileA(log.c_str());
    char saved[MAX_PATH] = {};
    const DWORD had = GetEnvironmentVariableA("TELVIX_TEST_POWER_LOG", saved, MAX_PATH);
    SetEnvironmentVariableA("TELVIX_TEST_POWER_LOG", log.c_str());
    std::string cmd = "\"" + exe + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA("TELVIX_TEST_POWER_LOG", had && had < MAX_PATH ? saved : nullptr);
    ASSERT_TRUE(started);
    CloseHandle(pi.hThread);
    HWND display = nullptr, panel = nullptr;
    const bool up = WaitFor(
        [&] {
            display = WindowOf(pi.dwProcessId, TVX_CLASS_DISPLAY_WINDOW);
            panel = WindowOf(pi.dwProcessId, TVX_CLASS_MAIN_PANEL);
            return display && panel && IsWindowVisible(display) && !WindowOf(pi.dwProcessId, TVX_CLASS_SPLASH);
        },
        30000);
    EXPECT_TRUE(up);
    if (up) {
        PumpMessages(1500);
        for (int i = 0; i < 4; ++i) {
            PostMessageA(panel, WM_KEYDOWN, 'L', 1);
            PumpMessages(300);
        }
        // A few ticks into the countdown: the bar on the display window.
        PumpMessages(4000);
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_TRUE(SaveWindowPng(display, ScreenshotPath("live_sleep_countdown").c_str()));
    }
    // 21 ticks of a second, then the program's own close; generous under load.
    const bool ended = WaitForSingleObject(pi.hProcess, up ? 120000 : 0) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 10000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    EXPECT_TRUE(ended);
    EXPECT_EQ(code, 0u);
    std::ifstream in(log);
    std::string line, lines;
    while (std::getline(in, line))
        lines += line + "\n";
    EXPECT_EQ(lines, "poweroff\n");
    DeleteFileA(log.c_str());
}
