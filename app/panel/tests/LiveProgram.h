// What the tests of TelvixDTV.exe on the simulated hybrid card share: the
// program folder and prefix prepared as the run command prepares them (the
// demo multiplex and channel, the hybrid card's device, the overlay renderer
// chain with the Overlay Mixer stand-in registered for the test alone), the
// program's windows, and the channel it kept.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ChannelFile.h"
#include "GraphFactory.h"
#include "GuiTest.h"
#include "LiveProgramSupport.h"
#include "RegSettings.h"
#include "SimBdaInstall.h"
#include "SimCards.h"
#include "TvSetup.h"
#include "TvxWindows.h"

namespace livetest {

// The renderer's window somewhere inside the display window.
inline HWND FindVideoWindow(HWND display)
{
    // Stays null when no child matches, so callers must test the result before using it.
    HWND found = nullptr;
    EnumChildWindows(
        display,
        [](HWND wnd, LPARAM lp) -> BOOL {
            char title[64] = {};
            // The match is on the window's title, not its class. For a window of another process
            // GetWindowTextA reads the stored caption instead of sending a message, so a busy
            // program does not block the search.
            GetWindowTextA(wnd, title, sizeof title);
            if (strcmp(title, TVX_CLASS_VIDEO_WINDOW) != 0)
                return TRUE;
            *reinterpret_cast<HWND*>(lp) = wnd;
            // Ends the enumeration at the first match; EnumChildWindows also descends into nested
            // children, so the renderer need not be a direct child.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// What the renderer's window in the display window shows, sampled on a
// grid: the distinct colours, those of its lower right quarter (black when
// the picture does not fill the frame), and the mean brightness.
struct Picture {
    size_t colours = 0, lowerRight = 0;
    double brightness = 0;
    // An all-black frame gives 1 colour, 1 at the lower right and brightness 0, and fails all
    // three tests; a picture confined to the upper left fails on lowerRight.
    bool Live() const { return colours >= 5 && lowerRight >= 3 && brightness > 20; }
};

inline Picture PictureIn(HWND display)
{
    HWND video = FindVideoWindow(display);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    // An empty Picture is not Live(), so a polling caller simply tries again. The minimum size
    // guarantees samples: at 16 x 16 the grid takes 2 and 10 on both axes, four points, one of
    // them in the lower right quarter.
    if (!video || !IsWindowVisible(video) || !tvx::guitest::CaptureWindow(video, rgb, w, h) || w < 16 || h < 16)
        return {};
    std::set<int> all, lowerRight;
    double sum = 0;
    int n = 0;
    for (int y = 2; y < h - 2; y += 8)
        for (int x = 2; x < w - 2; x += 8) {
            // Rows are packed without padding, three bytes a pixel: with w = 320, the point x =
            // 10, y = 2 starts at byte (2 * 320 + 10) * 3 = 1950.
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            const int c = p[0] << 16 | p[1] << 8 | p[2];
            all.insert(c);
            if (x > w / 2 && y > h / 2)
                lowerRight.insert(c);
            sum += (p[0] + p[1] + p[2]) / 3.0;
            ++n;
        }
    return {all.size(), lowerRight.size(), n ? sum / n : 0};
}

// The digital channel the program kept at its exit.
inline int KeptDigitalChannel()
{
    CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
    // One number per tuner, indexed by the TUNER_ constants; -1 stands for no stored channel, as
    // does a failed read.
    int32_t numbers[5] = {-1, -1, -1, -1, -1};
    DWORD size = sizeof numbers;
    if (!key.TryReadBinary("ChannelNumber2", numbers, &size))
        return -1;
    return numbers[tvx::TUNER_DIGITAL];
}

inline const char kOverlayServer[] = "TelvixSimOverlay.dll";
inline const char* const kLiveServers[] = {"TelvixSimPsiParser.dll", "TelvixSimMpeg2Demux.dll",
                                           "TelvixSimBdaStream.dll", "TelvixSimAudioDecoder.dll",
                                           kOverlayServer,           "TvixDec.ax",
                                           "TelvixTeletext.ax"};

// SetUp prepares the folder, registry and filters, Start and Close run the program in between, and
// TearDown undoes the preparation even when a test stops half way. A derived SetUp must check
// IsSkipped() and HasFatalFailure() after calling this one, since a failed ASSERT only returns
// from the function it is in.
class LiveProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping comes before any change to the system. gtest still runs TearDown, which finds
        // root empty and returns early.
        if (!CGraphFactory::GetCreator(206))
            GTEST_SKIP() << "the factory makes no hybrid graph manager in this tree";
        ASSERT_TRUE(tvx::guitest::DisplayAvailable());
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Settings left by an earlier run would otherwise steer the program; a missing key only
        // gives an error, which is ignored.
        RegDeleteTreeA(HKEY_CURRENT_USER, kMainKeyName);
        std::string error;
        ASSERT_TRUE(SimUninstallCards(&error)) << error;
        ASSERT_TRUE(SimInstallCardFile("sim\\cards\\hybrid.txt", &error)) << error;
        ASSERT_TRUE(SimBdaRegisterLibraries(&error)) << error;
        SimBdaAttachCards(&error);
        for (const char* file : kLiveServers) {
            ASSERT_EQ(CallServer(file, "DllRegisterServer"), S_OK) << file;
            // Compares pointers, not text: it works because kLiveServers holds kOverlayServer
            // itself. Set only after registration succeeded, so TearDown unregisters just what was
            // registered.
            overlayRegistered |= file == kOverlayServer;
        }
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // Once root is set, TearDown does its full cleanup. GetTempPathA's result already ends in
        // a backslash.
        root = std::string(temp) + "telvix live test";
        program = root + "\\TelvixDTV";
        // Parents come first because CreateDirectoryA makes one level only; folders that already
        // exist are kept.
        for (const std::string& d : {root, program, program + "\\rc", program + "\\table"})
            CreateDirectoryA(d.c_str(), nullptr);
        const std::string bin = BinFolder();
        for (const char* f : kProgramFiles)
            ASSERT_TRUE(CopyFileA((bin + "\\" + f).c_str(), (program + "\\" + f).c_str(), FALSE)) << f;
        exe = program + "\\TelvixDTV.exe";
        ASSERT_TRUE(SimWriteDemoMuxTable(root + "\\mux.txt", &error)) << error;
        ASSERT_TRUE(SimWriteDemoChannels(program, &error)) << error;
        ASSERT_TRUE(SimStoreDemoDevice(&error)) << error;
        ASSERT_TRUE(SimChooseDemoRenderer(&error)) << error;
    }
    void TearDown() override
    {
        // Set only if Close() did not see the program end. TerminateProcess returns before the
        // process is gone, hence the wait: its files cannot be deleted while it runs.
        if (pi.hProcess) {
            TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, 10000);
            CloseHandle(pi.hProcess);
            pi.hProcess = nullptr;
        }
        if (overlayRegistered) {
            EXPECT_EQ(CallServer(kOverlayServer, "DllUnregisterServer"), S_OK);
        }
        if (root.empty())
            return;
        std::string error;
        SimBdaDeleteSetting(L"MuxTable");
        EXPECT_TRUE(SimUninstallCards(&error)) << error;
        for (const char* f : kProgramFiles)
            DeleteFileA((program + "\\" + f).c_str());
        for (const char* f : {"\\TelvixDTV\\rc\\channel.bin", "\\TelvixDTV\\rc\\chnprop.bin", "\\mux.txt"})
            DeleteFileA((root + f).c_str());
        // Deepest first, because RemoveDirectoryA removes only empty folders; the final empty
        // string is root itself.
        for (const char* d : {"\\TelvixDTV\\rc", "\\TelvixDTV\\table", "\\TelvixDTV", ""})
            RemoveDirectoryA((root + d).c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, kMainKeyName);
        CoUninitialize();
    }
    // Starts the program and waits for its display window and panel.
    bool Start()
    {
        // The quotes are needed because the path contains spaces, and the string is a local one
        // because CreateProcessA wants a writable command line.
        std::string cmd = "\"" + exe + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION started = {};
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &started))
            return false;
        CloseHandle(started.hThread);
        // Stored only on success, so a null hProcess means there is nothing to end. The thread
        // handle is already closed; pi.hThread must not be used.
        pi = started;
        return tvx::guitest::WaitFor(
            [&] {
                display = WindowOf(pi.dwProcessId, TVX_CLASS_DISPLAY_WINDOW);
                panel = WindowOf(pi.dwProcessId, TVX_CLASS_MAIN_PANEL);
                // The panel need only exist, while the display window must be visible and the
                // splash gone. On a timeout the process stays in pi and TearDown ends it.
                return display && panel && IsWindowVisible(display) && !WindowOf(pi.dwProcessId, TVX_CLASS_SPLASH);
            },
            30000);
    }
    // Closes the program as the user does; it must end normally.
    void Close()
    {
        PostMessageA(display, WM_SYSCOMMAND, SC_CLOSE, 0);
        // If the program does not end in time, this returns with hProcess still set, leaving the
        // process to TearDown.
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
        // Starts at 1 so that a failed query cannot pass for a normal exit.
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        pi.hProcess = nullptr;
        EXPECT_EQ(code, 0u);
    }

    // SetUp copies by this list and TearDown deletes by it; an entry in a new subfolder also needs
    // that folder created and removed there.
    static constexpr const char* kProgramFiles[] = {"TelvixDTV.exe", "rc\\string.bin", "rc\\satedit.bin",
                                                    "rc\\skin.bin", "table\\DVBTTable.bin"};
    std::string root, program, exe;
    bool overlayRegistered = false;
    PROCESS_INFORMATION pi = {};
    // Filled by Start(). LiveSourceTest starts the program through the debugger instead, sets
    // panel itself and hides display with a member of its own.
    HWND display = nullptr, panel = nullptr;
};

} // namespace livetest
