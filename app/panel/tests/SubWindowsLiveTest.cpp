// TelvixDTV.exe on the simulated hybrid card with secondary display windows:
// sub-channel windows of a multiplex of four coloured services, free and
// docked, stepping, swapping and closing; a second hybrid card's window
// from the window menu and its recording; the free places kept across a
// restart.
#include <windows.h>

#include <gtest/gtest.h>

// First: it formats with the C library, which the platform's later headers deprecate.
#include "ProbeSupport.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CaptureDeviceListWin32.h"
#include "DShowDeviceList.h"
#include "GraphFactory.h"
#include "GuiTest.h"
#include "LiveProgramSupport.h"
#include "ProcessDebugger.h"
#include "RegSettings.h"
#include "SimBdaInstall.h"
#include "SimCards.h"
#include "SimVmr9Swap.h"
#include "TvSetup.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

using namespace tvx::guitest;
using namespace livetest;

namespace {

const char kHybridCapture[] = "Zentavo Hybrid A+DVB-T Capture";

const char kOverlayServer[] = "TelvixSimOverlay.dll";
const char* const kServers[] = {"TelvixSimPsiParser.dll", "TelvixSimMpeg2Demux.dll",
                                "TelvixSimBdaStream.dll", "TelvixSimAudioDecoder.dll",
                                kOverlayServer,           "TvixDec.ax",
                                "TelvixTeletext.ax",      "TelvixSimRecording.dll",
                                "TelvixSimEncoders.dll"};

// The program's sub windows by their caption order is not theirs: by the
// channel in the caption ("CH002 ...").
std::vector<HWND> SubWindows(DWORD pid, HWND display)
{
    std::vector<HWND> all = WindowsOf(pid, TVX_CLASS_SUB_DISPLAY);
    for (HWND child = FindWindowExA(display, nullptr, TVX_CLASS_SUB_DISPLAY, nullptr); child;
         child = FindWindowExA(display, child, TVX_CLASS_SUB_DISPLAY, nullptr))
        all.push_back(child);
    return all;
}

std::string TextOf(HWND wnd)
{
    char text[256] = {};
    GetWindowTextA(wnd, text, sizeof(text));
    return text;
}

HWND WindowWithCaption(DWORD pid, HWND display, const std::string& head)
{
    for (HWND w : SubWindows(pid, display))
        if (TextOf(w).compare(0, head.size(), head) == 0)
            return w;
    return nullptr;
}

// The colour a picture is tinted with: mean of the upper left of the
// window's client area, where the renderer draws the picture.
std::string TintOf(HWND wnd)
{
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!CaptureWindow(wnd, rgb, w, h))
        return "none";
    RECT wr = {};
    GetWindowRect(wnd, &wr);
    POINT origin = {0, 0};
    ClientToScreen(wnd, &origin);
    RECT cr = {};
    GetClientRect(wnd, &cr);
    // The renderer fills about the upper left quarter under the top bar.
    const int x0 = origin.x - wr.left + 4, y0 = origin.y - wr.top + cr.bottom * 15 / 100;
    const int x1 = std::min<int>(w, x0 + cr.right * 35 / 100);
    const int y1 = std::min<int>(h, origin.y - wr.top + cr.bottom * 45 / 100);
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = y0; y < y1; y += 3)
        for (int x = x0; x < x1; x += 3) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            r += p[0], g += p[1], b += p[2];
            ++n;
        }
    if (!n)
        return "none";
    r /= n, g /= n, b /= n;
    char text[64];
    if (b > r + 30 && b > g + 30)
        return "blue";
    if (r > b + 50 && g > b + 50 && g * 10 > r * 6)
        return "yellow";
    if (r > g + 40 && r > b + 40)
        return "red";
    if (g > r + 15 && g > b + 15)
        return "green";
    snprintf(text, sizeof(text), "rgb %.0f %.0f %.0f", r, g, b);
    return text;
}

// How many colours of a coarse palette (3 bits a channel) the picture area
// of a window's client area shows: an unpainted window shows one (the
// desktop behind it or black), a picture of bars and patterns many.
int ColoursOf(HWND wnd)
{
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!CaptureWindow(wnd, rgb, w, h))
        return 0;
    RECT wr = {};
    GetWindowRect(wnd, &wr);
    POINT origin = {0, 0};
    ClientToScreen(wnd, &origin);
    RECT cr = {};
    GetClientRect(wnd, &cr);
    const int x0 = origin.x - wr.left + 4, y0 = origin.y - wr.top + cr.bottom * 15 / 100;
    const int x1 = std::min<int>(w, origin.x - wr.left + cr.right - 4);
    const int y1 = std::min<int>(h, origin.y - wr.top + cr.bottom - 4);
    std::vector<bool> seen(512);
    int n = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            const int bucket = (p[0] >> 5) << 6 | (p[1] >> 5) << 3 | p[2] >> 5;
            if (!seen[static_cast<size_t>(bucket)]) {
                seen[static_cast<size_t>(bucket)] = true;
                ++n;
            }
        }
    return n;
}

// A file dropped onto a window of the program, as the shell drops one: the
// drop block is written into the program's own memory (a fixed block, which
// the drop handler reads as its global handle).
bool DropFile(HANDLE process, HWND target, const std::string& path)
{
    std::vector<char> block(sizeof(DROPFILES) + path.size() + 2, 0);
    auto* drop = reinterpret_cast<DROPFILES*>(block.data());
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    memcpy(block.data() + sizeof(DROPFILES), path.c_str(), path.size());
    void* remote = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    SIZE_T written = 0;
    if (!remote || !WriteProcessMemory(process, remote, block.data(), block.size(), &written) ||
        written != block.size())
        return false;
    return PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0) != FALSE;
}

// The share of pixels (in percent) below a window's top bar that differ
// clearly between two captures.
double ChangedShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h)
{
    if (a.size() != b.size() || a.size() < static_cast<size_t>(w) * h * 3 || w <= 0 || h <= 0)
        return -1;
    int changed = 0, n = 0;
    for (int y = h / 8; y < h - 8; ++y)
        for (int x = 8; x < w - 8; x += 2) {
            const size_t i = (static_cast<size_t>(y) * w + x) * 3;
            const int d = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
            changed += d > 60;
            ++n;
        }
    return n ? 100.0 * changed / n : -1;
}

int CountTraces(const apptest::Debugger::Program& p, const std::string& text)
{
    return static_cast<int>(std::count_if(p.traces.begin(), p.traces.end(),
                                          [&](const std::string& t) { return t.find(text) != std::string::npos; }));
}

// The capture device paths of the installed hybrid cards, in list order.
std::vector<std::string> HybridCapturePaths()
{
    std::vector<std::string> paths;
    std::unique_ptr<CModelDeviceList> devices(BuildCaptureDeviceList());
    std::unique_ptr<CDeviceList> list(devices ? CreateDeviceList(devices.get()) : nullptr);
    for (int i = 0; list && i < list->GetCount(); ++i)
        if (list->Item(i)->strFriendlyName == kHybridCapture)
            paths.push_back(list->Item(i)->strDevicePath);
    return paths;
}

int DeviceIndexOf(const std::string& path)
{
    std::unique_ptr<CModelDeviceList> devices(BuildCaptureDeviceList());
    std::unique_ptr<CDeviceList> list(devices ? CreateDeviceList(devices.get()) : nullptr);
    for (int i = 0; list && i < list->GetCount(); ++i)
        if (list->Item(i)->strDevicePath == path)
            return i;
    return -1;
}

class SubWindowsLiveTest : public ::testing::Test {
protected:
    void Prepare(const char* cardSet)
    {
        if (!CGraphFactory::GetCreator(206))
            GTEST_SKIP() << "the factory makes no hybrid graph manager in this tree";
        ASSERT_TRUE(DisplayAvailable());
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        RegDeleteTreeA(HKEY_CURRENT_USER, kMainKeyName);
        std::string error;
        ASSERT_TRUE(SimUninstallCards(&error)) << error;
        ASSERT_TRUE(SimInstallCardFile(cardSet, &error)) << error;
        ASSERT_TRUE(SimBdaRegisterLibraries(&error)) << error;
        SimBdaAttachCards(&error);
        for (const char* file : kServers) {
            ASSERT_EQ(CallServer(file, "DllRegisterServer"), S_OK) << file;
            overlayRegistered |= file == kOverlayServer;
        }
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        root = std::string(temp) + "telvix sub windows test";
        program = root + "\\TelvixDTV";
        recordings = root + "\\rec\\";
        for (const std::string& d : {root, recordings})
            CreateDirectoryA(d.c_str(), nullptr);
        exe = CopyProgram(program);
        ASSERT_FALSE(exe.empty()) << "the program was not copied";
        ASSERT_TRUE(SimWriteFourMuxTable(root + "\\mux.txt", &error)) << error;
        ASSERT_TRUE(SimWriteFourMuxChannels(program, &channels, &error)) << error;
        ASSERT_EQ(channels, 6); // four on the coloured multiplex, two on the second
        ASSERT_TRUE(SimStoreDemoDevice(&error)) << error;
        ASSERT_TRUE(SimChooseDemoRenderer(&error)) << error;
        CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
        key.WriteString("SavePath", recordings);
        key.WriteDword("PIPMode", 0);
        key.WriteDword("PIPSubWinNum", 3);
        key.WriteDword("Dock", 0);
        prepared = true;
    }
    void TearDown() override
    {
        if (!prepared)
            return;
        std::string error;
        if (overlayRegistered) {
            EXPECT_EQ(CallServer(kOverlayServer, "DllUnregisterServer"), S_OK);
        }
        SimBdaDeleteSetting(L"MuxTable");
        EXPECT_TRUE(SimUninstallCards(&error)) << error;
        RemoveTree(root);
        RegDeleteTreeA(HKEY_CURRENT_USER, kMainKeyName);
        CoUninitialize();
    }
    apptest::Debugger::Program* StartUp(apptest::Debugger& dbg)
    {
        apptest::Debugger::Program* p = StartHeld(dbg, exe, "", &panel);
        if (!p)
            return nullptr;
        pid = p->pi.dwProcessId;
        display = WindowOf(pid, TVX_CLASS_DISPLAY_WINDOW);
        return display ? p : nullptr;
    }
    // Lets the program go on, runs action on a thread of its own (it may
    // wait for the program's windows) and holds the program at the trace.
    bool Act(apptest::Debugger& dbg, apptest::Debugger::Program& p, const std::function<void()>& action,
             const char* trace)
    {
        return ActUntil(dbg, p, action, trace);
    }
    bool Post(apptest::Debugger& dbg, apptest::Debugger::Program& p, HWND wnd, UINT msg, WPARAM wp, LPARAM lp,
              const char* trace)
    {
        return Act(
            dbg, p, [=] { PostMessageA(wnd, msg, wp, lp); }, trace);
    }
    // Lets the program run for a while, then look at its windows (on a
    // thread of their own: the program must go on meanwhile); a posted
    // channel query, which the program drops with a trace line, ends it.
    void Settle(
        apptest::Debugger& dbg, apptest::Debugger::Program& p, DWORD ms, const std::function<void()>& look = [] {})
    {
        ASSERT_TRUE(Act(
            dbg, p,
            [&] {
                Sleep(ms);
                look();
                PostMessageA(panel, WM_TVX_SUB_GET_CHANNEL, 0, 0);
            },
            "DTV: posted message 0x4CA dropped"));
    }
    void Exit(apptest::Debugger& dbg, apptest::Debugger::Program& p)
    {
        dbg.Continue(p);
        apptest::CloseMainWindow(pid);
        ASSERT_TRUE(dbg.RunToEnd(p));
        EXPECT_EQ(p.exitCode, 0u);
        EXPECT_EQ(CountTraces(p, "sub-channel slots still held"), 0);
    }
    std::string root, program, recordings, exe;
    int channels = 0;
    DWORD pid = 0;
    HWND panel = nullptr, display = nullptr;
    bool prepared = false, overlayRegistered = false;
};

} // namespace

TEST_F(SubWindowsLiveTest, SubChannelWindowsShowTheirServicesFreeAndDockedStepSwapAndClose)
{
    Prepare("sim\\cards\\hybrid.txt");
    if (!prepared)
        return;
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    // Two windows: the services after the main one's, in order.
    ASSERT_TRUE(Post(dbg, *p, panel, WM_COMMAND, 5263, 0, "DTV: sub window 0 opened: kind 5, channel 2"));
    EXPECT_NE(LastTrace(*p, "DTV: sub window tuned channel 2: ").find("service 770, video 1792, audio 1793"),
              std::string::npos);
    ASSERT_TRUE(Post(dbg, *p, panel, WM_COMMAND, 5263, 0, "DTV: sub window 1 opened: kind 5, channel 3"));
    HWND green = nullptr, blue = nullptr, yellow = nullptr;
    std::string greenText, greenTint, blueTint, yellowTint;
    Settle(dbg, *p, 2500, [&] {
        green = WindowWithCaption(pid, display, "CH002 Telvix Green");
        blue = WindowWithCaption(pid, display, "CH003 Telvix Blue");
        greenText = TextOf(green);
        greenTint = TintOf(green);
        blueTint = TintOf(blue);
        SaveScreenPng(ScreenshotPath("subwindows_free").c_str());
    });
    ASSERT_NE(green, nullptr);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(greenText, "CH002 Telvix Green Sub-Digital");
    EXPECT_EQ(greenTint, "green");
    EXPECT_EQ(blueTint, "blue");

    // Frameless and back, then docked.
    ASSERT_TRUE(Act(
        dbg, *p,
        [&] {
            PostMessageA(green, WM_TVX_SUB_FRAME, 0, 1);
            PostMessageA(blue, WM_TVX_SUB_FRAME, 0, 1);
            Sleep(1500);
            SaveScreenPng(ScreenshotPath("subwindows_frameless").c_str());
            PostMessageA(green, WM_TVX_SUB_FRAME, 0, 0);
            PostMessageA(blue, WM_TVX_SUB_FRAME, 0, 0);
            Sleep(500);
            PostMessageA(panel, WM_TVX_SUB_TOGGLE_LAYOUT, 0, 0);
        },
        "DTV: sub windows docked"));
    HWND greenParent = nullptr;
    Settle(dbg, *p, 2000, [&] {
        greenParent = GetParent(green);
        blueTint = TintOf(blue);
        SaveScreenPng(ScreenshotPath("subwindows_docked").c_str());
    });
    EXPECT_EQ(greenParent, display);
    EXPECT_EQ(blueTint, "blue");

    // Channel up in the docked blue window: the one free service is 4.
    ASSERT_TRUE(Post(dbg, *p, blue, WM_COMMAND, 25, 0, "DTV: sub window tuned channel 4: "));
    EXPECT_NE(LastTrace(*p, "DTV: sub window tuned channel 4: ").find("service 772"), std::string::npos);
    // The third window takes what is left: 3.
    ASSERT_TRUE(Post(dbg, *p, panel, WM_COMMAND, 5263, 0, "DTV: sub window 2 opened: kind 5, channel 3"));
    Settle(dbg, *p, 2000, [&] {
        yellow = WindowWithCaption(pid, display, "CH004 Telvix Yellow");
        yellowTint = TintOf(yellow);
    });
    ASSERT_NE(yellow, nullptr);
    EXPECT_EQ(yellowTint, "yellow");
    // Back to free windows.
    ASSERT_TRUE(Post(dbg, *p, panel, WM_TVX_SUB_TOGGLE_LAYOUT, 0, 0, "DTV: sub windows free"));
    size_t open = 0;
    Settle(dbg, *p, 2000, [&] {
        greenParent = GetParent(green);
        open = SubWindows(pid, display).size();
    });
    EXPECT_NE(greenParent, display);
    EXPECT_EQ(open, 3u);

    // The window menu of a sub window, then a double click on it.
    ASSERT_TRUE(Act(
        dbg, *p,
        [&] {
            RECT r = {};
            GetWindowRect(green, &r);
            PostMessageA(green, WM_NCRBUTTONDOWN, HTCAPTION, MAKELPARAM(r.left + 60, r.top + 60));
            Sleep(1500);
            SaveScreenPng(ScreenshotPath("subwindows_window_menu").c_str());
            for (HWND m : WindowsOf(pid, "#32768"))
                PostMessageA(m, WM_KEYDOWN, VK_ESCAPE, 0);
            Sleep(500);
            PostMessageA(green, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(r.left + 60, r.top + 60));
        },
        "DTV: sub window tuned channel 1: "));
    // The double click swapped the main picture (1, red) and the window's (2).
    EXPECT_NE(CountTraces(*p, "DTV: tuned channel 2: "), 0);
    Settle(dbg, *p, 2000, [&] {
        greenText = TextOf(green);
        greenTint = TintOf(green);
        SaveScreenPng(ScreenshotPath("subwindows_swapped").c_str());
    });
    EXPECT_EQ(greenText.substr(0, 17), "CH001 Telvix Red ");
    EXPECT_EQ(greenTint, "red");

    // While the panel records a double click does nothing.
    ASSERT_TRUE(Post(dbg, *p, panel, WM_COMMAND, 5052, 0, "DTV: recording started"));
    ASSERT_TRUE(Act(
        dbg, *p,
        [&] {
            RECT r = {};
            GetWindowRect(green, &r);
            PostMessageA(green, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(r.left + 60, r.top + 60));
        },
        "DTV: double click ignored while the panel records"));
    ASSERT_TRUE(Act(
        dbg, *p,
        [&] {
            Sleep(1500);
            PostMessageA(panel, WM_COMMAND, 9, 0);
        },
        "DTV: recording named "));

    // Closing one, then all (F6), then opening them again (F6).
    ASSERT_TRUE(Post(dbg, *p, yellow, WM_COMMAND, 20, 0, "DTV: sub window closed, 2 left"));
    EXPECT_EQ(CountTraces(*p, "DTV: sub window graph of class 0x60 destroyed"), 1);
    ASSERT_TRUE(Post(dbg, *p, panel, WM_KEYDOWN, VK_F6, 0x003F0001, "DTV: sub window closed, 0 left"));
    EXPECT_EQ(CountTraces(*p, "DTV: sub window graph of class 0x60 destroyed"), 3);
    ASSERT_TRUE(Post(dbg, *p, panel, WM_KEYDOWN, VK_F6, 0x003F0001, "DTV: sub window 1 opened: kind 5"));
    // The main picture moves to the second multiplex (the channel menu's
    // 5): the sub-channel windows follow to its other service.
    ASSERT_TRUE(Post(dbg, *p, panel, WM_COMMAND, 146 + 5, 0, "DTV: sub window tuned channel 6: "));
    EXPECT_NE(LastTrace(*p, "DTV: tuned channel 5: ").find("490000000"), std::string::npos);
    // The program ends with both windows open: they go before the device.
    Exit(dbg, *p);
    EXPECT_EQ(CountTraces(*p, "DTV: sub window graph of class 0x60 destroyed"), 5);
}

TEST_F(SubWindowsLiveTest, SecondHybridCardOpensFromTheWindowMenuAndRecords)
{
    Prepare("sim\\cards\\two-hybrid.txt");
    if (!prepared)
        return;
    const std::vector<std::string> paths = HybridCapturePaths();
    ASSERT_EQ(paths.size(), 2u);
    const int second = DeviceIndexOf(paths[1]);
    ASSERT_GE(second, 0);
    // A second device's window renders through the VMR-9 whatever the
    // "VMRMode": Wine's leaves that child window unpainted, the stand-in
    // paints it.
    CSimVmr9Swap vmr9(BinFolder() + "\\TelvixSimVmr9.dll");
    ASSERT_TRUE(vmr9.Swapped());
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);

    // The window menu (F3) lists the second card with its items.
    ASSERT_TRUE(Act(
        dbg, *p,
        [&] {
            PostMessageA(panel, WM_KEYDOWN, VK_F3, 0x003D0001);
            Sleep(2000);
            SaveScreenPng(ScreenshotPath("subwindows_device_menu").c_str());
            for (int i = 0; i < 3; ++i, Sleep(300))
                for (HWND m : WindowsOf(pid, "#32768"))
                    PostMessageA(m, WM_KEYDOWN, VK_ESCAPE, 0);
        },
        "DTV: window menu chose "));
    EXPECT_EQ(CountTraces(*p, "DTV: window menu item 5263 \"Digital Sub Window\""), 1);
    EXPECT_EQ(CountTraces(*p, "DTV: window menu: \"Zentavo Hybrid A+DVB-T Capture - PCI 2\""), 1);
    EXPECT_EQ(CountTraces(*p, "DTV: window menu item " + std::to_string(5364 + second) + " \"DVB-T\""), 1);
    EXPECT_EQ(CountTraces(*p, "DTV: window menu item " + std::to_string(5764 + second) + " "), 1);
    EXPECT_EQ(CountTraces(*p, "DTV: window menu item " + std::to_string(5664 + second) + " "), 1);

    // A DVB-T window of the second card beside the main picture.
    ASSERT_TRUE(Post(dbg, *p, panel, WM_COMMAND, 5364 + second, 0, "DTV: sub window 0 opened: kind 3"));
    std::vector<HWND> open;
    std::string text, tint;
    int colours = 0;
    Settle(dbg, *p, 3000, [&] {
        open = SubWindows(pid, display);
        if (open.size() == 1) {
            text = TextOf(open[0]);
            tint = TintOf(open[0]);
            colours = ColoursOf(open[0]);
        }
        SaveScreenPng(ScreenshotPath("subwindows_second_card_dvbt").c_str());
    });
    ASSERT_EQ(open.size(), 1u);
    HWND digital = open[0];
    EXPECT_NE(text.find(" Digital"), std::string::npos) << text;
    std::printf("second card DVB-T window: \"%s\", %s, %d colours\n", text.c_str(), tint.c_str(), colours);
    // The second multiplex's pictures are bars and patterns.
    EXPECT_GE(colours, 6) << "the second card's window shows no picture";
    // Its recording.
    ASSERT_TRUE(Post(dbg, *p, digital, WM_COMMAND, 131, 0, "DTV: sub window records into "));
    ASSERT_TRUE(Act(
        dbg, *p,
        [&] {
            Sleep(3000);
            PostMessageA(digital, WM_COMMAND, 131, 0);
        },
        "DTV: sub window recording named "));
    const std::string name = LastTrace(*p, "DTV: sub window recording named ");
    EXPECT_TRUE(std::regex_match(name, std::regex("CH[0-9]{3}_[0-9]{4}_[0-9]{4}(_[0-9]{4})?\\.ts\n?"))) << name;
    {
        using namespace tvx::rec::test;
        const std::string file = recordings + name.substr(0, name.find('\n'));
        const Probe probe = RunFfprobe(Wide(file), Wide(recordings));
        ASSERT_TRUE(probe.ran) << probe.raw;
        EXPECT_TRUE(probe.Has("mpeg2video")) << probe.raw;
    }
    ASSERT_TRUE(Post(dbg, *p, digital, WM_COMMAND, 20, 0, "DTV: sub window closed, 0 left"));
    EXPECT_EQ(CountTraces(*p, "DTV: sub window graph of class 0x"), 1);

    // A cable window of the second card beside the main picture: its graph
    // is wired to that card's own front end and routes the tuner, so the
    // window is an analog tuner one on cable. Its picture is not checked: it
    // renders through VMR-9, which leaves its window unpainted under Wine.
    ASSERT_TRUE(Post(dbg, *p, panel, WM_COMMAND, 5764 + second, 0, "DTV: sub window 0 opened: kind 2"));
    open.clear();
    text.clear();
    Settle(dbg, *p, 2000, [&] {
        open = SubWindows(pid, display);
        if (open.size() == 1) {
            text = TextOf(open[0]);
            colours = ColoursOf(open[0]);
        }
        SaveScreenPng(ScreenshotPath("subwindows_second_card_cable").c_str());
    });
    ASSERT_EQ(open.size(), 1u);
    EXPECT_NE(text.find("Cable"), std::string::npos) << text;
    std::printf("second card cable window: \"%s\", %d colours\n", text.c_str(), colours);
    ASSERT_TRUE(Post(dbg, *p, open[0], WM_COMMAND, 20, 0, "DTV: sub window closed, 0 left"));
    EXPECT_EQ(CountTraces(*p, "DTV: sub window graph of class 0x"), 2);
    EXPECT_EQ(CountTraces(*p, "DTV: sub window 0 opened"), 2);
    Exit(dbg, *p);
}

// A recorded file (an uncompressed AVI) dropped onto the main window plays in a free
// window of its own titled with the file's name, while the main window keeps
// the live service; F5 docks and frees it, closing the last window (F2) ends
// the playback; so does the stop with the file swapped into the main window,
// and the end of the file.
TEST_F(SubWindowsLiveTest, ADroppedFilePlaysInAWindowOfItsOwnBesideLiveTv)
{
    Prepare("sim\\cards\\hybrid.txt");
    if (!prepared)
        return;
    ASSERT_EQ(CallServer("TelvixSimPlayback.dll", "DllRegisterServer"), S_OK);
    std::string source = std::string("Z:") + TVX_TESTSTREAM_DIR + "/live_film.avi";
    std::replace(source.begin(), source.end(), '/', '\\');
    const std::string film = recordings + "Evening Film.avi";
    ASSERT_TRUE(CopyFileA(source.c_str(), film.c_str(), FALSE)) << source;
    {
        CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
        key.WriteDword("PlaybackPIP", 1);
    }
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    // Live TV first: its tint once two readings a second apart agree (a
    // loaded machine can take longer than a second to show the picture).
    std::string liveBefore, previous;
    for (int i = 0; i < 10 && (liveBefore.empty() || liveBefore == "none" || liveBefore != previous); ++i) {
        previous = liveBefore;
        Settle(dbg, *p, 1000, [&] { liveBefore = TintOf(display); });
    }

    ASSERT_TRUE(Act(
        dbg, *p, [&] { ASSERT_TRUE(DropFile(p->pi.hProcess, display, film)); }, "DTV: playing "));
    EXPECT_EQ(CountTraces(*p, "DTV: sub window 0 opened: kind 6"), 1);
    HWND window = nullptr;
    std::string title, liveTint;
    bool visible = false;
    double moved = -1;
    Settle(dbg, *p, 2500, [&] {
        window = WindowWithCaption(pid, display, "Evening Film.avi");
        if (!window)
            return;
        title = TextOf(window);
        visible = IsWindowVisible(window) != FALSE;
        std::vector<uint8_t> first, second;
        int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        CaptureWindow(window, first, w1, h1);
        SaveScreenPng(ScreenshotPath("subwindows_playback_beside_live").c_str());
        SaveWindowPng(window, ScreenshotPath("subwindows_playback_window").c_str());
        Sleep(1500);
        CaptureWindow(window, second, w2, h2);
        if (w1 == w2 && h1 == h2)
            moved = ChangedShare(first, second, w1, h1);
        liveTint = TintOf(display);
        SaveWindowPng(display, ScreenshotPath("subwindows_playback_main_live").c_str());
    });
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(title, "Evening Film.avi");
    EXPECT_TRUE(visible);
    EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & WS_CHILD); // a free window
    std::printf("played picture changed over 1.5 s: %.1f %%; main window %s (before %s)\n", moved, liveTint.c_str(),
                liveBefore.c_str());
    EXPECT_GT(moved, 1.0);
    // The main window goes on with the live service, untouched.
    EXPECT_EQ(liveTint, liveBefore);
    EXPECT_EQ(CountTraces(*p, "DTV: sub window 0 opened"), 1);

    // F5 docks it in the main window and frees it again.
    ASSERT_TRUE(Post(dbg, *p, panel, WM_KEYDOWN, VK_F5, 0x003F0001, "DTV: sub windows docked"));
    HWND dockedParent = nullptr;
    Settle(dbg, *p, 1000, [&] {
        dockedParent = GetParent(window);
        SaveScreenPng(ScreenshotPath("subwindows_playback_docked").c_str());
    });
    EXPECT_EQ(dockedParent, display);
    ASSERT_TRUE(Post(dbg, *p, panel, WM_KEYDOWN, VK_F5, 0x003F0001, "DTV: sub windows free"));
    EXPECT_EQ(CountTraces(*p, "DTV: playback stopped"), 0);

    // F2 closes the last window, the file's: its graph goes with it.
    ASSERT_TRUE(Post(dbg, *p, panel, WM_KEYDOWN, VK_F2, 0x003C0001, "DTV: sub window closed, 0 left"));
    std::string liveAfter;
    size_t open = 1;
    Settle(dbg, *p, 1500, [&] {
        open = SubWindows(pid, display).size();
        liveAfter = TintOf(display);
        SaveScreenPng(ScreenshotPath("subwindows_playback_closed").c_str());
    });
    EXPECT_EQ(open, 0u);
    EXPECT_EQ(liveAfter, liveBefore);

    // Swapped into the main window and stopped there: the window that shows
    // live TV gives it back and goes with the file.
    ASSERT_TRUE(Act(
        dbg, *p, [&] { ASSERT_TRUE(DropFile(p->pi.hProcess, display, film)); }, "DTV: playing "));
    std::string swappedTint;
    Settle(dbg, *p, 1500, [&] {
        window = WindowWithCaption(pid, display, "Evening Film.avi");
        if (window)
            PostMessageA(window, WM_LBUTTONDBLCLK, 0, MAKELPARAM(60, 60));
        Sleep(1500);
        swappedTint = TintOf(display);
        SaveScreenPng(ScreenshotPath("subwindows_playback_swapped").c_str());
    });
    ASSERT_NE(window, nullptr);
    EXPECT_NE(swappedTint, "red");
    ASSERT_TRUE(Post(dbg, *p, panel, WM_KEYDOWN, 'S', 0x001F0001, "DTV: playback stopped"));
    Settle(dbg, *p, 1500, [&] {
        open = SubWindows(pid, display).size();
        liveAfter = TintOf(display);
        SaveScreenPng(ScreenshotPath("subwindows_playback_swapped_stopped").c_str());
    });
    EXPECT_EQ(open, 0u);
    EXPECT_EQ(liveAfter, liveBefore);

    // Played to its end, the file's window goes by itself.
    ASSERT_TRUE(Act(
        dbg, *p, [&] { ASSERT_TRUE(DropFile(p->pi.hProcess, display, film)); }, "DTV: playing "));
    dbg.Continue(*p);
    ASSERT_TRUE(dbg.RunUntil(*p, "DTV: the played file ended"));
    dbg.Continue(*p);
    ASSERT_TRUE(dbg.RunUntil(*p, "DTV: sub window closed, 0 left"));
    EXPECT_EQ(CountTraces(*p, "DTV: sub window 0 opened: kind 6"), 3);
    Exit(dbg, *p);
    EXPECT_EQ(CallServer("TelvixSimPlayback.dll", "DllUnregisterServer"), S_OK);
}

TEST_F(SubWindowsLiveTest, FreePlacesComeBackAfterARestart)
{
    Prepare("sim\\cards\\hybrid.txt");
    if (!prepared)
        return;
    RECT moved = {}, back = {};
    {
        apptest::Debugger dbg;
        apptest::Debugger::Program* p = StartUp(dbg);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(Post(dbg, *p, panel, WM_COMMAND, 5263, 0, "DTV: sub window 0 opened: kind 5, channel 2"));
        ASSERT_TRUE(Post(dbg, *p, panel, WM_COMMAND, 5263, 0, "DTV: sub window 1 opened: kind 5, channel 3"));
        HWND first = nullptr;
        // The user drags it elsewhere; the layout switch and back keeps the place.
        Settle(dbg, *p, 1500, [&] {
            first = WindowWithCaption(pid, display, "CH002");
            SetWindowPos(first, nullptr, 40, 420, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            Sleep(500);
            GetWindowRect(first, &moved);
        });
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(Post(dbg, *p, panel, WM_TVX_SUB_TOGGLE_LAYOUT, 0, 0, "DTV: sub windows docked"));
        ASSERT_TRUE(Post(dbg, *p, panel, WM_TVX_SUB_TOGGLE_LAYOUT, 0, 0, "DTV: sub windows free"));
        Settle(dbg, *p, 1000, [&] { GetWindowRect(first, &back); });
        EXPECT_EQ(back.left, moved.left);
        EXPECT_EQ(back.top, moved.top);
        // A swap, then the end with both windows open.
        ASSERT_TRUE(Act(
            dbg, *p,
            [&] { PostMessageA(first, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(back.left + 60, back.top + 60)); },
            "DTV: sub window tuned channel 1: "));
        Exit(dbg, *p);
    }
    // Stored as the panel went.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kMainKeyName) + "\\PiP").c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    uint64_t value = 0;
    DWORD size = sizeof(value), type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "00", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_QWORD));
    EXPECT_EQ(RegQueryValueExA(key, "01", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(static_cast<int>((value >> 48) & 0xFFFF), moved.left);
    EXPECT_EQ(static_cast<int>((value >> 32) & 0xFFFF), moved.top);

    // The next start puts the first window there again.
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Post(dbg, *p, panel, WM_COMMAND, 5263, 0, "DTV: sub window 0 opened: kind 5"));
    std::vector<HWND> open;
    RECT again = {};
    Settle(dbg, *p, 1000, [&] {
        open = SubWindows(pid, display);
        if (!open.empty())
            GetWindowRect(open[0], &again);
    });
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(again.left, moved.left);
    EXPECT_EQ(again.top, moved.top);
    Exit(dbg, *p);
}
