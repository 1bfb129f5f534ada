// TelvixDTV.exe itself on the simulated hybrid card, prepared as the run
// command prepares its prefix: the splash, then the skinned panel and the
// display window with live DVB-T of the first channel; closed by the close
// button, the device and the positions kept, and a second start opens the
// same device.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "ChannelFile.h"
#include "GraphFactory.h"
#include "GuiTest.h"
#include "ProcessDebugger.h"
#include "RegSettings.h"
#include "SimBdaInstall.h"
#include "SimCards.h"
#include "TvSetup.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

using namespace tvx::guitest;

namespace {

const char kMainKeyName[] = "Software\\Telvix\\TelvixDTV 3";
const char kHybridCapture[] = "Zentavo Hybrid A+DVB-T Capture";

std::string BinFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string exe(path, n);
    return exe.substr(0, exe.find_last_of('\\'));
}

HRESULT CallServer(const std::string& file, const char* entry)
{
    HMODULE dll = LoadLibraryA(file.c_str());
    if (!dll)
        return HRESULT_FROM_WIN32(GetLastError());
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto call = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, entry)));
    return call ? call() : E_NOINTERFACE;
}

const char* const kServers[] = {"TelvixSimPsiParser.dll",
                                "TelvixSimMpeg2Demux.dll",
                                "TelvixSimBdaStream.dll",
                                "TelvixSimAudioDecoder.dll",
                                "TvixDec.ax",
                                "TelvixTeletext.ax"};

HWND WindowOf(DWORD pid, const char* cls)
{
    struct Ctx {
        DWORD pid;
        const char* cls;
        HWND found;
    } ctx{pid, cls, nullptr};
    EnumWindows(
        [](HWND wnd, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(wnd, &owner);
            char name[128] = {};
            GetClassNameA(wnd, name, sizeof(name));
            if (owner == c->pid && strcmp(name, c->cls) == 0) {
                c->found = wnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// Distinct colours along the middle row of the window's client area.
size_t ColoursAcross(HWND wnd)
{
    RECT r;
    GetClientRect(wnd, &r);
    std::set<COLORREF> colours;
    for (int x = r.left + 4; x < r.right - 4; x += 8)
        colours.insert(ClientPixel(wnd, x, (r.top + r.bottom) / 2));
    return colours.size();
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
        for (const char* file : kServers)
            ASSERT_EQ(CallServer(file, "DllRegisterServer"), S_OK) << file;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        root = std::string(temp) + "telvix live test";
        program = root + "\\TelvixDTV";
        for (const std::string& d : {root, program, program + "\\rc", program + "\\table"})
            CreateDirectoryA(d.c_str(), nullptr);
        const std::string bin = BinFolder();
        for (const char* f :
             {"TelvixDTV.exe", "rc\\string.bin", "rc\\satedit.bin", "rc\\skin.bin", "table\\DVBTTable.bin"})
            ASSERT_TRUE(CopyFileA((bin + "\\" + f).c_str(), (program + "\\" + f).c_str(), FALSE)) << f;
        exe = program + "\\TelvixDTV.exe";
        ASSERT_TRUE(SimWriteDemoMuxTable(root + "\\mux.txt", &error)) << error;
        ASSERT_TRUE(SimWriteDemoChannels(program, &error)) << error;
        ASSERT_TRUE(SimStoreDemoDevice(&error)) << error;
    }
    void TearDown() override
    {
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
};

} // namespace

// Disabled: under Wine on Xvfb the display window still shows no picture
// after 30 s; not yet found why (VMR-9, which draws nothing on Xvfb, is the
// first suspect).
TEST_F(LiveDvbtTest, DISABLED_ShowsTheFirstChannelAndKeepsTheDeviceAcrossARestart)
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
    EXPECT_TRUE(WaitFor([&] { return ColoursAcross(display) >= 5; }, 30000));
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
