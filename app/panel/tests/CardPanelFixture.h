// The main control panel over a simulated hybrid card whose graph
// managers are recording fakes (with a scripted signal, service table and
// play position), and over a scripted sound card; the tests of the keys
// and of the slave panels share it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "AppContext.h"
#include "AudioMixer.h"
#include "CaptureDeviceListWin32.h"
#include "DisplayWnd.h"
#include "FakeGraphs.h"
#include "FakeMixer.h"
#include "GuiTest.h"
#include "MainControlPanel.h"
#include "PanelDialogs.h"
#include "RegSettings.h"
#include "SimCards.h"
#include "SkinFile.h"
#include "TelvixDTVApp.h"
#include "TvxMessages.h"

using namespace tvx::guitest;
using namespace tvx;

namespace {

// Builds a whole panel for one test: SetUp fills a temporary program folder, installs the
// simulated card, sets up the context with four digital channels, puts its own functions into the
// panel's static hooks and starts viewing. A test then sends keys with Key and reads the outcome
// from ops, g_graphLog and TunedChannel. The g_ variables script the graphs' answers and may be
// changed between keys. TearDown releases the panel first, then restores the hooks and removes
// card, files and registry keys.
const char kHybrid[] = "Zentavo Hybrid A+DVB-T Capture";

// Deletes the trees in the current user's own registry, so a test run also removes settings stored
// there by a real run of the program. A missing key is no error, as the result is not looked at.
void WipeKeys()
{
    for (const char* k : {kMainKey, kCommonKey, kYCSKey, kSchedulerKey, kIPSinkKey})
        RegDeleteTreeA(HKEY_CURRENT_USER, k);
}

// SetUp does not reset this counter, so a test has to compare it with the value it had before the
// key.
int g_silentBoxes = 0;
int SilentBox(HWND, const char*, const char*, UINT)
{
    ++g_silentBoxes;
    return IDOK;
}

// What the scripted graphs answer: signal strength, service count (and a
// table whose record 199 names the service 0x101), play position.
int g_signal = 80;
// The command's return value, not the signal: with 0 the query counts as unanswered although the
// strength is still written.
int g_signalAnswered = 1;
int g_serviceCount = 0;
int g_position = 0;

const char kSoundCard[] = R"(
device 1 100 0x0500 Card A
dest speakers 2 Master
  volume 0 65535 40000
  mute 0
source waveout waveout 1 100 2 Wave
  volume 0 65535 30000
  mute 0
source line none 1 100 2 Line-In Monitor
  mute 1
dest wavein 2 Recording
source mic none 1 100 1 Microphone
source line none 1 100 2 Line-In
  volume 0 65535 2000
mux 0 1 0
)";

// A fake whose snapshot command writes a small BMP where it is told.
class CSnapshotGraph : public CFakeGraph {
public:
    using CFakeGraph::CFakeGraph;
    // The cases answered here do not reach CFakeGraph::Command, so they are logged in words or not
    // at all; service count, position and duration queries leave no entry. Everything else falls
    // through to the base, which logs the code number.
    int Command(int32_t code, void* arg) override
    {
        int32_t* pi = static_cast<int32_t*>(arg);
        switch (code) {
        case GMC_GET_SIGNAL_QUALITY:
            Log("signal");
            *pi = g_signal;
            return g_signalAnswered;
        case GMC_GET_SERVICE_COUNT: *pi = g_serviceCount; return 1;
        case GMC_GET_SERVICE_TABLE: {
            Log("service table");
            auto* records = static_cast<FoundServiceRecord*>(arg);
            // The caller's array must hold at least 200 records, since index 199 is written. The
            // other records stay as the caller left them.
            records[199].SID = 0x101;
            std::snprintf(records[199].ServiceName, sizeof records[199].ServiceName, "%s", "Record 199");
            return 1;
        }
        case GMC_PLAY_GET_POSITION: *pi = g_position; return 1;
        case GMC_PLAY_GET_DURATION: *pi = 100000; return 1;
        case GMC_PLAY_SET_POSITION: Log("seek " + std::to_string(*pi)); return 1;
        default: break;
        }
        // Kept out of the switch because of the null test: without a path the command goes to the
        // base class and is logged as a bare code.
        if (code == GMC_SAVE_SNAPSHOT && arg) {
            const char* path = static_cast<const char*>(arg);
            Log(std::string("snapshot ") + path);
            static const uint8_t bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0, 0,   0, 1, 0,
                                          0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,  0, 0,   0, 0, 0,
                                          0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 0,  0, 255, 0};
            // The entry is logged and 1 returned even if the file cannot be opened, so a test that
            // needs the picture has to look for the file.
            if (FILE* f = fopen(path, "wb")) {
                fwrite(bmp, 1, sizeof bmp, f);
                fclose(f);
            }
            return 1;
        }
        return CFakeGraph::Command(code, arg);
    }
};
CGraphManager* MakeSnapshotGraph(int32_t type, BOOL primary)
{
    return new CSnapshotGraph(type, primary);
}

// Compares whole entries: "106 8192" is found by exactly that text, not by "106".
bool Contains(const std::vector<std::string>& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// Puts the log on one line for failure messages: Run and Stop become "[Run] [Stop] ".
std::string Joined(const std::vector<std::string>& log)
{
    std::string all;
    for (const std::string& l : log)
        all += "[" + l + "] ";
    return all;
}

class CardPanelTest : public ::testing::Test {
protected:
    // The order matters: the folder, settings, hooks, fake kinds and card must all be in place
    // before the panel is constructed, because it is expected to have a live graph straight away.
    void SetUp() override
    {
        ASSERT_TRUE(DisplayAvailable());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        std::string error;
        // Removes cards left over from a run that ended before its TearDown; the keys are wiped
        // next for the same reason.
        ASSERT_TRUE(SimUninstallCards(&error)) << error;
        WipeKeys();
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        program = std::string(dir) + "telvix keys test";
        // The empty name comes first because CreateDirectoryA makes one level at a time and the
        // subfolders need their parent.
        for (const char* d : {"", "\\rc", "\\table", "\\shots"})
            CreateDirectoryA((program + d).c_str(), nullptr);
        // The source paths are relative, as is the skin's below, so the tests must be started in
        // the folder that holds rc and table.
        for (const char* f : {"rc\\string.bin", "rc\\satedit.bin", "table\\DVBTTable.bin"})
            ASSERT_TRUE(CopyFileA(f, (program + "\\" + f).c_str(), FALSE)) << f;
        SettingsEnvironment env;
        // All four folders lead to the temporary one, which TearDown empties and removes.
        env.documentsFolder = env.picturesFolder = env.tempFolder = program;
        env.programFolder = program;
        context = std::make_unique<CAppContext>(env);
        CAppContext& c = *context;
        c.Country = "Germany", c.Format = "PAL_B", c.SourceType = 1, c.VMRMode = 0, c.UsePCIAudio = 0;
        c.CC = 0, c.Mute = 0, c.NumberPad = 1, c.WinPanelPosX = 100, c.WinPanelPosY = 600, c.RangeScan = 0;
        c.m_bNoMixer = 0;
        ASSERT_TRUE(mixer.LoadText(kSoundCard, &error)) << error;
        SetMixerApi(&mixer);
        // Read once, here: a fixture that wants the slave panels has to set slaves before SetUp
        // runs, for example in its constructor.
        if (slaves)
            SetSlavePanelCreator(&CreateSlavePanel);
        g_signal = 80, g_signalAnswered = 1, g_serviceCount = 0, g_position = 0;
        c.AudioDev.clear();
        c.m_bFirstRun = 0;
        c.TunerType = TUNER_DIGITAL;
        c.ChannelNumber2[TUNER_DIGITAL] = 1;
        // The numbers have gaps, so a step to the next channel differs from adding one. Channel 1
        // gets SID 0x101, the service that record 199 of the scripted table names.
        for (int ch : {1, 5, 12, 123}) {
            c.m_db.Digital()[ch].Enable = 1;
            // TunedChannel turns this formula round to get from a frequency back to the channel;
            // change both together.
            c.m_db.Digital()[ch].Frequency = 500000 + ch * 1000;
            c.m_db.Services()[ch].SID = 0x100 + ch, c.m_db.Services()[ch].BandWidth = 8;
            c.m_db.Services()[ch].VideoPID = 0x200, c.m_db.Services()[ch].AudioPID = 0x201;
        }
        c.SnapShotPath = program + "\\shots\\";
        skin = LoadSkinFile("rc\\skin.bin");
        ASSERT_TRUE(skin);
        savedMessageBox = CMainControlPanel::s_pfnMessageBox;
        CMainControlPanel::s_pfnMessageBox = &SilentBox;
        // Pop-up menus and the shell stay shut: the keys' operations are real.
        savedTrackMenu = CMainControlPanel::s_pfnTrackMenu;
        // Answers 0, as a menu closed without a choice does.
        CMainControlPanel::s_pfnTrackMenu = [](HMENU, int, int, HWND) -> UINT { return 0; };
        savedShellOpen = CMainControlPanel::s_pfnShellOpen;
        // ShellExecute reports success with values above 32, so 42 stands for a successful start.
        CMainControlPanel::s_pfnShellOpen = [](HWND, const char*, const char*) -> INT_PTR { return 42; };
        // Both waits are static and are not put back, so they stay at zero for later tests in the
        // process.
        CMainControlPanel::s_dwRemoteSettleMs = 0;
        CGraphFactory::s_dwDestroyWaitMs = 0;
        g_graphLog.clear();
        g_fakeKinds.clear();
        FakeCardKind hybrid;
        hybrid.status = 0x3000 | 0x1B;
        hybrid.caps.nCaps0 = 0x100000 | 0x200000 | 0x800000 | 0x1000000;
        // Must be set before the panel makes its graph: a fake copies its kind in the constructor
        // and does not see later changes.
        g_fakeKinds = {{DEVTYPE_HYBRID, hybrid}};
        ASSERT_EQ(CGraphFactory::SetCreator(DEVTYPE_HYBRID, &MakeSnapshotGraph), 1);

        std::vector<SimCard> cards;
        ASSERT_TRUE(ParseSimCardSet("hybrid 1\n", &cards, &error)) << error;
        ASSERT_TRUE(SimInstallCards(cards, &error)) << error;
        CGraphFactory factory(4);
        CModelDeviceList* list = nullptr;
        ASSERT_TRUE(factory.GetCaptureDevices(&list));
        std::unique_ptr<CDeviceList> devices(CreateDeviceList(list));
        // The context needs the device path, which is known only after enumeration, so the card is
        // looked up by its friendly name. The ASSERT below stops the test if no device carries it.
        for (int i = 0; devices && i < devices->GetCount(); ++i) {
            if (devices->Item(i)->strFriendlyName == kHybrid)
                c.DisplayName = devices->Item(i)->strDevicePath;
        }
        c.VideoDev = kHybrid;
        ASSERT_FALSE(c.DisplayName.empty());

        panel = std::make_unique<CMainControlPanel>(context.get(), nullptr, skin.get());
        ASSERT_NE(panel->m_hWnd, nullptr);
        ASSERT_NE(panel->GetLiveGraph(), nullptr);
        panel->StartViewing();
        c.m_anLastChannel[TUNER_DIGITAL] = 1999;
        // Logging starts, and the graph log is emptied, only after viewing has begun, so a test
        // sees just what its own keys cause.
        CMainControlPanel::s_pOperationLog = &ops;
        ops.clear();
        g_graphLog.clear();
    }
    void TearDown() override
    {
        // ops belongs to the fixture while the pointer is static, so it is cleared before the
        // panel closes and the fixture goes.
        CMainControlPanel::s_pOperationLog = nullptr;
        // Goes before the context and skin, whose raw pointers it was given, and before the count
        // of living graphs is checked.
        panel.reset();
        SetSlavePanelCreator(nullptr);
        SetMixerApi(nullptr);
        CGraphFactory::SetCreator(DEVTYPE_HYBRID, nullptr);
        // The counter is never reset, so one leaked graph also fails the tests after it.
        EXPECT_EQ(g_fakeGraphsAlive, 0);
        CMainControlPanel::s_pfnMessageBox = savedMessageBox;
        CMainControlPanel::s_pfnTrackMenu = savedTrackMenu;
        CMainControlPanel::s_pfnShellOpen = savedShellOpen;
        std::string error;
        EXPECT_TRUE(SimUninstallCards(&error)) << error;
        context.reset();
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((program + "\\shots\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((program + "\\shots\\" + found.cFileName).c_str());
            while (FindNextFileA(h, &found));
            FindClose(h);
        }
        // channel.bin and chnprop.bin are not copied by SetUp; they are listed in case the test
        // made the program write them.
        for (const char* f : {"\\rc\\string.bin", "\\rc\\satedit.bin", "\\rc\\channel.bin", "\\rc\\chnprop.bin",
                              "\\table\\DVBTTable.bin"})
            DeleteFileA((program + f).c_str());
        // Subfolders first, since RemoveDirectoryA takes only empty folders.
        for (const char* d : {"\\rc", "\\table", "\\shots", ""})
            RemoveDirectoryA((program + d).c_str());
        WipeKeys();
        CoUninitialize();
    }
    // SendMessageA returns after the window procedure has handled the key, so the logs can be
    // checked on the next line. The message goes straight to the panel, whatever window has the
    // focus.
    void Key(UINT vk) { SendMessageA(panel->m_hWnd, WM_KEYDOWN, vk, 1); }
    // The channel the live graph was last tuned to (by the frequency sent).
    int TunedChannel()
    {
        for (auto it = g_graphLog.rbegin(); it != g_graphLog.rend(); ++it) {
            // Takes the newest entry of command 153. Channel 12 has frequency 512000 and is sent
            // as 512000000: divided by 1000, less 500000, divided by 1000 gives 12. Without such
            // an entry since the log was cleared the result is -1.
            if (it->compare(0, 4, "153 ") == 0)
                return (std::stoi(it->substr(4)) / 1000 - 500000) / 1000;
        }
        return -1;
    }

    std::string program;
    std::unique_ptr<CAppContext> context;
    std::unique_ptr<CSkinFile> skin;
    CMainControlPanel::TrackMenuFn savedTrackMenu = nullptr;
    CMainControlPanel::ShellOpenFn savedShellOpen = nullptr;
    std::unique_ptr<CMainControlPanel> panel;
    std::vector<std::string> ops;
    CFakeMixer mixer;
    bool slaves = false;
    CMainControlPanel::MessageBoxFn savedMessageBox = nullptr;
};

} // namespace
