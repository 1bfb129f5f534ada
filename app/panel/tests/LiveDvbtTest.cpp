// TelvixDTV.exe itself on the simulated hybrid card, prepared as the run
// command prepares its prefix: the splash, then the skinned panel and the
// display window with live DVB-T of the first channel; closed by the close
// button, the device and the positions kept, and a second start opens the
// same device.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChannelFile.h"
#include "GraphFactory.h"
#include "GuiTest.h"
#include "LiveProgramSupport.h"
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

const char kMainKeyName[] = "Software\\Telvix\\TelvixDTV 3";
const char kHybridCapture[] = "Zentavo Hybrid A+DVB-T Capture";

// Registered for this test alone: the other tests of the prefix see Wine
// without an Overlay Mixer.
const char kOverlayServer[] = "TelvixSimOverlay.dll";

const char* const kServers[] = {"TelvixSimPsiParser.dll", "TelvixSimMpeg2Demux.dll",
                                "TelvixSimBdaStream.dll", "TelvixSimAudioDecoder.dll",
                                kOverlayServer,           "TvixDec.ax",
                                "TelvixTeletext.ax"};

// Distinct colours on a grid over the renderer's window in the display
// window (the stream's bars, its moving sweep and its subtitle), and in its
// lower right quarter alone, which stays black when the picture does not
// fill the frame.
struct Colours {
    size_t all = 0, lowerRight = 0;
};
Colours ColoursAcross(HWND display)
{
    HWND video = FindWindowExA(display, nullptr, nullptr, "TelvixVideoWindow");
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!video || !CaptureWindow(video, rgb, w, h))
        return {};
    std::set<int> all, lowerRight;
    for (int y = 2; y < h - 2; y += 8)
        for (int x = 2; x < w - 2; x += 8) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            const int c = p[0] << 16 | p[1] << 8 | p[2];
            all.insert(c);
            if (x > w / 2 && y > h / 2)
                lowerRight.insert(c);
        }
    return {all.size(), lowerRight.size()};
}

class LiveDvbtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CGraphFactory::GetCreator(206))
            GTEST_SKIP() << "the factory makes no hybrid graph manager in this tree";
        ASSERT_TRUE(DisplayAvailable());
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        RegDeleteTreeA(HKEY_CURRENT_USER, kMainKeyName);
        std::string error;
        ASSERT_TRUE(SimUninstallCards(&error)) << error;
        ASSERT_TRUE(SimInstallCardFile("sim\\cards\\hybrid.txt", &error)) << error;
        ASSERT_TRUE(SimBdaRegisterLibraries(&error)) << error;
        SimBdaAttachCards(&error);
        for (const char* file : kServers) {
            ASSERT_EQ(CallServer(file, "DllRegisterServer"), S_OK) << file;
            overlayRegistered |= file == kOverlayServer;
        }
        std::string failed;
        ASSERT_TRUE(CopyProgram("telvix live test", &root, &program, &failed)) << failed;
        exe = program + "\\TelvixDTV.exe";
        ASSERT_TRUE(SimWriteDemoMuxTable(root + "\\mux.txt", &error)) << error;
        ASSERT_TRUE(SimWriteDemoChannels(program, &error)) << error;
        ASSERT_TRUE(SimStoreDemoDevice(&error)) << error;
        ASSERT_TRUE(SimChooseDemoRenderer(&error)) << error;
    }
    void TearDown() override
    {
        if (overlayRegistered) {
            EXPECT_EQ(CallServer(kOverlayServer, "DllUnregisterServer"), S_OK);
        }
        if (root.empty())
            return;
        std::string error;
        SimBdaDeleteSetting(L"MuxTable");
        EXPECT_TRUE(SimUninstallCards(&error)) << error;
        for (const char* f :
             {"\\TelvixDTV\\TelvixDTV.exe", "\\TelvixDTV\\rc\\string.bin", "\\TelvixDTV\\rc\\satedit.bin",
              "\\TelvixDTV\\rc\\skin.bin", "\\TelvixDTV\\rc\\channel.bin", "\\TelvixDTV\\rc\\chnprop.bin",
              "\\TelvixDTV\\table\\DVBTTable.bin", "\\mux.txt"})
            DeleteFileA((root + f).c_str());
        for (const char* d : {"\\TelvixDTV\\rc", "\\TelvixDTV\\table", "\\TelvixDTV", ""})
            RemoveDirectoryA((root + d).c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, kMainKeyName);
        CoUninitialize();
    }
    std::string root, program, exe;
    bool overlayRegistered = false;
};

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
    Colours seen;
    EXPECT_TRUE(WaitFor(
        [&] {
            seen = ColoursAcross(display);
            return seen.all >= 5 && seen.lowerRight >= 3;
        },
        30000))
        << seen.all << " colours, " << seen.lowerRight << " in the lower right quarter";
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

// The digital channel the program kept at its exit.
int KeptDigitalChannel()
{
    CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
    int32_t numbers[5] = {-1, -1, -1, -1, -1};
    DWORD size = sizeof numbers;
    if (!key.TryReadBinary("ChannelNumber2", numbers, &size))
        return -1;
    return numbers[TUNER_DIGITAL];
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
