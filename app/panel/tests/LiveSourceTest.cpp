// TelvixDTV.exe on the simulated hybrid card, switching sides through the
// source menu: from live DVB-T to the analog tuner (5001), which shows the
// antenna's channel 5 of the simulated stations in the display window, and
// back to the digital tuner (5005) with its picture again.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "ChannelFile.h"
#include "GuiTest.h"
#include "LiveProgram.h"
#include "ProcessDebugger.h"
#include "RegSettings.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

using namespace tvx::guitest;
using namespace livetest;

namespace {

// What the analog side adds to the digital chain's libraries.
const char* const kAnalogServers[] = {"TvixSnapShot.ax", "TelvixAudioBuffer.ax", "TelvixSimCaptions.dll",
                                      "TelvixSimRecording.dll", "TelvixSimEncoders.dll"};

class LiveSourceTest : public LiveProgramTest {
protected:
    void SetUp() override
    {
        LiveProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* file : kAnalogServers)
            ASSERT_EQ(CallServer(file, "DllRegisterServer"), S_OK) << file;
        // The antenna's channel 5 receives the simulated station "Sim One".
        auto* t = new tvx::ChannelFileTables;
        ASSERT_EQ(tvx::LoadChannelFile(program + "\\rc\\channel.bin", *t), tvx::ChannelFileLoad::Loaded);
        tvx::ChannelRecord& five = t->Channels[tvx::TUNER_ANTENNA][5];
        five.Number = five.RealNumber = 5;
        five.Enable = 1;
        std::snprintf(five.Name, sizeof five.Name, "%s", "Sim One");
        t->Channels[tvx::TUNER_DIGITAL][1].Enable = 1;
        const bool saved = static_cast<bool>(tvx::SaveChannelFile(program + "\\rc\\channel.bin", *t));
        delete t;
        ASSERT_TRUE(saved);
        CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
        // Digital now; the antenna was the last analog input.
        key.WriteDword("TunerType", tvx::TUNER_ANTENNA << 16 | tvx::TUNER_DIGITAL);
        int32_t numbers[5] = {1, 5, 1, 1, 1};
        key.WriteBinary("ChannelNumber2", numbers, sizeof numbers);
        key.WriteDword("SourceType", 1);
        key.WriteString("Country", "Germany");
        key.WriteString("Format", "PAL_B");
    }
    void TearDown() override
    {
        for (const char* f : {"\\TelvixDTV\\rc\\channel.bin", "\\TelvixDTV\\rc\\chnprop.bin"})
            DeleteFileA((root + f).c_str());
        LiveProgramTest::TearDown();
    }
    apptest::Debugger::Program* StartUp(apptest::Debugger& dbg)
    {
        apptest::Debugger::Program* p = dbg.Start(exe, "");
        if (!p || !dbg.RunUntil(*p, apptest::kMainWindowUpTrace))
            return nullptr;
        pid = p->pi.dwProcessId;
        panel = WindowOf(pid, TVX_CLASS_MAIN_PANEL);
        display = WindowOf(pid, TVX_CLASS_DISPLAY_WINDOW);
        return panel && display ? p : nullptr;
    }
    // Lets the program go on, runs action on a thread of its own and holds
    // the program at the trace; tells what the program did when it does not
    // get there.
    bool Act(apptest::Debugger& dbg, apptest::Debugger::Program& p, const std::function<void()>& action,
             const char* trace)
    {
        return ActUntil(dbg, p, action, trace);
    }
    bool Command(apptest::Debugger& dbg, apptest::Debugger::Program& p, UINT command, const char* trace)
    {
        HWND wnd = panel;
        return Act(
            dbg, p, [wnd, command] { PostMessageA(wnd, WM_COMMAND, command, 0); }, trace);
    }
    // Lets the program run until the display window shows a live picture
    // (or time runs out), saves the screen and the display window, and holds the program again at
    // the trace of a posted message the panel drops.
    Picture WaitForPicture(apptest::Debugger& dbg, apptest::Debugger::Program& p, const char* shot)
    {
        Picture seen;
        EXPECT_TRUE(Act(
            dbg, p,
            [&] {
                WaitFor(
                    [&] {
                        seen = PictureIn(display);
                        return seen.Live();
                    },
                    30000);
                Sleep(500);
                SaveScreenPng(ScreenshotPath(shot).c_str());
                SaveWindowPng(display, ScreenshotPath((std::string(shot) + "_display").c_str()).c_str());
                PostMessageA(panel, WM_TVX_SUB_GET_CHANNEL, 0, 0);
            },
            "DTV: posted message 0x4CA dropped"));
        return seen;
    }
    DWORD pid = 0;
    HWND display = nullptr;
};

} // namespace

TEST_F(LiveSourceTest, SwitchesFromDvbtToTheAnalogTunerAndBack)
{
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    ShowWindowAsync(panel, SW_SHOWNOACTIVATE);
    Picture seen = WaitForPicture(dbg, *p, "live_source_dvbt");
    EXPECT_TRUE(seen.Live()) << seen.colours << " colours, brightness " << seen.brightness;

    // The analog tuner: the antenna's channel 5 with the station's picture.
    ASSERT_TRUE(Command(dbg, *p, 5001, "DTV: tuned analog channel 5: "));
    EXPECT_EQ(p->exceptionCode, 0u);
    seen = WaitForPicture(dbg, *p, "live_source_analog");
    EXPECT_TRUE(seen.Live()) << seen.colours << " colours, " << seen.lowerRight << " lower right, brightness "
                             << seen.brightness;

    // The digital tuner again, with its first channel.
    ASSERT_TRUE(Command(dbg, *p, 5005, "DTV: tuned channel 1: "));
    seen = WaitForPicture(dbg, *p, "live_source_dvbt_again");
    EXPECT_TRUE(seen.Live()) << seen.colours << " colours, brightness " << seen.brightness;

    dbg.Continue(*p);
    apptest::CloseMainWindow(pid);
    ASSERT_TRUE(dbg.RunToEnd(*p));
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_EQ(p->exceptionCode, 0u);
}
