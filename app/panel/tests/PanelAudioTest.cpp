// The main control panel's audio, picture and sleep operations and its
// window behaviour, on a real panel window with a scripted sound card, a
// scripted graph manager, stand-in slave panels and a main window that keeps
// what it is asked to do: volume and mute on the line of the play state, the
// record level, picture values, the tuning extras, the sleep timer with its
// countdown dialog and power-off, the sender check of the shutdown request,
// docking, enabling and the feature dialogs.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <dsound.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AppContext.h"
#include "AudioMixer.h"
#include "ContextTestSupport.h"
#include "FakeMixer.h"
#include "GuiTest.h"
#include "MainControlPanel.h"
#include "OSDWnd.h"
#include "PanelDialogs.h"
#include "PowerControl.h"
#include "RegSettings.h"
#include "Resource.h"
#include "ShutdownCountdownDlg.h"
#include "SimCards.h"
#include "SkinFile.h"
#include "TelvixDTVApp.h"
#include "TvxMessages.h"
#include "TvxWindows.h"
#include "VideoStandards.h"

// After the window layer: the DirectShow headers define macros of its names.
#include "GraphManager.h"
#include "HybridDigitalCapture.h"

using namespace tvx::guitest;
using namespace tvx;

namespace {

// Master 1,000-61,000 (steps of 3,000), wave 0-65,535; the record line's
// range is put in per test.
std::string SoundCard(int recMin, int recMax, int recValue)
{
    // Line-In Monitor, on the speaker side, and Line-In, on the recording side, carry different
    // names because the tests look lines up by name and must tell the two apart. The monitor line
    // has a mute and no volume, and the microphone has no controls at all.
    return "device 1 100 0x0500 Card A\n"
           "dest speakers 2 Master\n"
           "  volume 1000 61000 40000\n"
           "  mute 0\n"
           "source waveout waveout 1 100 2 Wave\n"
           "  volume 0 65535 30000\n"
           "  mute 0\n"
           "source line none 1 100 2 Line-In Monitor\n"
           "  mute 0\n"
           "dest wavein 2 Recording\n"
           "source mic none 1 100 1 Microphone\n"
           "source line none 1 100 2 Line-In\n"
           "  volume " +
           std::to_string(recMin) + " " + std::to_string(recMax) + " " + std::to_string(recValue) +
           "\n"
           "mux 0 1 0\n";
}

// A graph manager that logs "code first-value" and answers from a script.
class CScriptedGraph : public CGraphManager {
public:
    int Open(void*) override { return 1; }
    // Mode changes go into the same log as the commands, so a test can check their order against
    // each other.
    int SetGraphMode(int32_t mode) override
    {
        log.push_back("mode " + std::to_string(mode));
        return 1;
    }
    int32_t GetStatus() override { return 0; }
    // The flags are read at each call, so a test can switch the capture part off halfway by
    // changing the member. The query itself is not logged, which lets a test expect an empty log
    // although the panel asked.
    GM_CAPABILITIES* GetCapabilities(GM_CAPABILITIES* caps) override
    {
        *caps = {0, 0, flags};
        return caps;
    }
    int Run() override
    {
        log.push_back("Run");
        return 1;
    }
    int AcquireInterfaces() override { return 1; }
    void ReleaseInterfaces() override {}
    // Works in a fixed order: the gain first, then the log entry, then a scripted refusal, then
    // the built-in answers, and last the answers map. A refused command is therefore logged
    // although it returns 0.
    int Command(int32_t code, void* arg) override
    {
        int32_t* pi = static_cast<int32_t*>(arg);
        // The gain argument is a double. It has to be taken out before the general log entry
        // below, which would read its first four bytes as an integer. It also returns ahead of the
        // refusal check, so refusing this code has no effect.
        if (code == GMC_SET_AUDIO_GAIN) {
            gain = *static_cast<double*>(arg);
            log.push_back("102");
            return 1;
        }
        // The value is logged before any answer is written, so for a query it is what the caller
        // passed in. The service table's argument is a buffer of records, not a number, and is
        // logged by code alone. A volume of 45 gives "186 45".
        log.push_back(std::to_string(code) +
                      (arg && code != GMC_GET_SERVICE_TABLE ? " " + std::to_string(*pi) : std::string()));
        if (refused.count(code))
            return 0;
        switch (code) {
        // Both volume commands work on one member, so a set value is what the next query returns.
        case GMC_GET_VOLUME: *pi = volume; return 1;
        case GMC_SET_VOLUME: volume = *pi; return 1;
        // Fails until a test sets playback. The service list test depends on this to tell live
        // reception from a played file.
        case GMC_PLAY_REPOSITION:
            if (!playback)
                return 0;
            *static_cast<int16_t*>(arg) = 4;
            return 1;
        case GMC_GET_SERVICE_COUNT: *pi = static_cast<int32_t>(serviceCount); return 1;
        case GMC_GET_SERVICE_TABLE:
            // Like the real managers: the whole table, whatever the caller holds.
            services.resize(TVX_SERVICE_TABLE_RECORDS);
            // The resize above pads a short script with zeroed records, so the copy stays inside
            // the vector. The vector's size no longer tells how many services were scripted
            // afterwards.
            memcpy(arg, services.data(), services.size() * sizeof(DigitalServiceRecord));
            return 1;
        default: break;
        }
        // The length of the scripted vector decides how much is written, so it must fit the
        // caller's buffer. A code without an entry still succeeds and leaves the argument as it
        // was.
        auto a = answers.find(code);
        if (a != answers.end() && arg)
            memcpy(arg, a->second.data(), a->second.size() * sizeof(int32_t));
        return 1;
    }
    // The first logged entry with this code, or "".
    std::string Entry(int code) const
    {
        // The code must be the whole entry or be followed by a space. Otherwise looking for 17
        // would also find "174 1".
        for (const std::string& e : log) {
            if (e == std::to_string(code) || e.rfind(std::to_string(code) + " ", 0) == 0)
                return e;
        }
        return "";
    }

    int32_t flags = GM_FLAG_CAPTURE_PART;
    // The volume range is scripted from the start as 0 to 100, so that volume steps without a
    // mixer have limits to work with.
    std::map<int32_t, std::vector<int32_t>> answers = {{GMC_GET_VOLUME_MAX, {100}}, {GMC_GET_VOLUME_MIN, {0}}};
    // Codes that Command answers with 0. An entry stays until the test removes it, so it also
    // affects later cases of a loop.
    std::set<int32_t> refused;
    std::vector<std::string> log;
    int32_t volume = 50;
    bool playback = false;
    std::vector<DigitalServiceRecord> services;
    // Kept apart from the vector, which grows to the full table size once the table has been
    // fetched.
    int serviceCount = 0;
    // No record level gives a negative gain, so -1 shows that the gain command never arrived.
    double gain = -1;
};

// A slave panel with a window, a volume slider and a count of its timers.
class CFakeSlave : public CSlavePanel {
public:
    explicit CFakeSlave(int height)
    {
        // A real window is needed because the tests read back its rectangle and its visible and
        // enabled states.
        CreateEx(WS_EX_TOOLWINDOW, RegisterDefaultClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 300, height, nullptr,
                 nullptr);
        m_rcFull = {0, 0, 300, height};
    }
    bool HasVolumeSlider() override { return slider; }
    int GetVolumePosition() override { return position; }
    // The position is kept as well as logged, because the next volume step starts from
    // GetVolumePosition. The notify flag is logged so that tests can tell a volume step from a
    // change made outside the panel.
    void SetVolumePosition(int value, bool notify) override
    {
        position = value;
        moves.push_back({value, notify});
    }
    // Counts instead of starting a timer; the docking test expects one more start for every move
    // of the panel.
    void StartStatusTimer() override { ++timers; }
    bool slider = true;
    int position = 0;
    std::vector<std::pair<int, bool>> moves;
    int timers = 0;
};
// Borrowed pointers to the slave panels made last. MakeSlave sets them while the panel is being
// built, and TearDown clears them once the panel is gone.
CFakeSlave* g_function = nullptr;
CFakeSlave* g_lcd = nullptr;
CSlavePanel* MakeSlave(CMainControlPanel*, SlavePanelKind kind)
{
    // The two kinds get different heights, 40 and 60, so the docking test can tell from a
    // rectangle which one was placed.
    auto* p = new CFakeSlave(kind == SLAVE_LCD_PANEL ? 40 : 60);
    (kind == SLAVE_LCD_PANEL ? g_lcd : g_function) = p;
    return p;
}

// The application's main window: keeps close requests and system commands.
class CTestMainWnd : public CWnd {
public:
    CTestMainWnd()
    {
        // The title is the same as that of the countdown dialog, so a search for the dialog has to
        // name the window class too. The size of 640 by 400 enters the docking arithmetic.
        CreateEx(0, RegisterDefaultClass(), "TelvixDTV 3", WS_POPUP | WS_VISIBLE, 50, 50, 640, 400, nullptr, nullptr);
    }
    ~CTestMainWnd() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
    int closes = 0;
    std::vector<UINT> commands;

protected:
    // The base class is not called, so the window survives the request and a second one would be
    // counted as well.
    void OnClose() { ++closes; }
    // Windows uses the low four bits of the command internally, so they are masked off before a
    // comparison with SC_CLOSE or SC_MINIMIZE. The base class is not called, so SC_CLOSE does not
    // turn into a WM_CLOSE and closes stays as it is.
    void OnSysCommand(UINT id, LPARAM) { commands.push_back(id & 0xFFF0); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestMainWnd, CWnd)
ON_WM_CLOSE()
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

class CScriptedDialogs : public IPanelDialogs {
public:
    INT_PTR SelectDevice(CMainControlPanel&, HWND) override { return IDCANCEL; }
    // The first-run flag has to be read here, while the sheet counts as open, because the panel
    // clears it again once the call returns.
    INT_PTR Setup(CMainControlPanel& panel, HWND) override
    {
        ++setup;
        firstRunDuringSetup = panel.m_pContext->m_bFirstRun;
        return IDOK;
    }
    INT_PTR About(CMainControlPanel&, HWND) override { return IDOK; }
    INT_PTR DeviceError(CMainControlPanel&, HWND) override { return IDOK; }
    // Either runs the real dialog through the base class or returns the scripted answer at once.
    // The parent is recorded in both cases.
    INT_PTR ShutdownCountdown(CMainControlPanel& panel, HWND parent) override
    {
        ++countdowns;
        countdownParent = parent;
        return runCountdown ? IPanelDialogs::ShutdownCountdown(panel, parent) : countdownAnswer;
    }
    INT_PTR ProgrammeGuide(CMainControlPanel&, HWND parent) override
    {
        guideParents.push_back(parent);
        return IDOK;
    }
    INT_PTR ScheduleList(CMainControlPanel&, HWND parent) override
    {
        scheduleParents.push_back(parent);
        return IDOK;
    }
    // The -1 means that Setup has not been called yet, as opposed to a first-run flag of 0 seen
    // during a call.
    int setup = 0, firstRunDuringSetup = -1, countdowns = 0;
    bool runCountdown = false;
    INT_PTR countdownAnswer = IDCANCEL;
    HWND countdownParent = nullptr;
    std::vector<HWND> guideParents, scheduleParents;
};

int g_messageBoxes = 0;
std::string g_messageBoxText;
// Takes the place of a modal message box, which would hold up the test until somebody clicked it.
int CountMessageBox(HWND, const char* text, const char*, UINT)
{
    ++g_messageBoxes;
    g_messageBoxText = text;
    return IDOK;
}

std::vector<std::string> g_shellOpens;
INT_PTR RecordShellOpen(HWND, const char* verb, const char* file)
{
    g_shellOpens.push_back(std::string(verb) + " " + file);
    // ShellExecute reports success with a value above 32. Any such number keeps OpenHelp from
    // showing its warning.
    return 42;
}

// Counts requests without touching the machine's power. The tests expect zero, since the panel is
// only to set the application's power-off flag.
class RecordingPower : public IPowerControl {
public:
    BOOL Suspend(BOOL) override
    {
        ++requests;
        return TRUE;
    }
    BOOL PowerOff() override
    {
        ++requests;
        return TRUE;
    }
    int requests = 0;
};

// Drops a quit request the panel posted, so later pumps run on; whether there was one.
bool TakeQuit()
{
    MSG msg;
    // The filter takes out at most one WM_QUIT and leaves the other posted messages in the queue.
    return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

} // namespace

// Builds the panel on scripted parts that belong to the fixture. The panel, the application object
// and the global hooks only borrow them, so TearDown has to detach each one before it is
// destroyed.
class PanelAudioTest : public ::testing::Test {
protected:
    // The context, the skin, the main window and the global hooks come first and the panel after
    // them, because its construction already uses them: the slave panels, for one, come from the
    // creator hook.
    void SetUp() override
    {
        ASSERT_TRUE(DisplayAvailable());
        // Paired with the CoUninitialize at the very end of TearDown, after the objects that may
        // use COM have gone.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        std::string error;
        // Simulated cards and registry keys outlive a test run, so both are removed here to keep
        // results independent of what ran before.
        ASSERT_TRUE(SimUninstallCards(&error)) << error;
        WipeTelvixKeys();
        folder = std::make_unique<CTestProgramFolder>("telvix panel audio test");
        program = folder->Path();
        ASSERT_EQ(folder->CopyDataFiles(), "");
        SettingsEnvironment env;
        // All four folders point into the test's own folder, so nothing lands in the user's
        // documents or pictures.
        env.documentsFolder = env.picturesFolder = env.tempFolder = env.programFolder = program;
        context = std::make_unique<CAppContext>(env);
        CAppContext& c = *context;
        c.VideoDev.clear(), c.DisplayName.clear();
        c.Mute = 0, c.NumberPad = 0, c.WinPanelPosX = 300, c.WinPanelPosY = 500;
        c.Dock = 0, c.PanelDock = 0, c.FullScreen = 0, c.ASOT = 0, c.SleepPowerOn = 0;
        c.m_bFirstRun = 0;
        // The path is relative, so the skin is looked for from the current directory.
        skin = LoadSkinFile("rc\\skin.bin");
        ASSERT_TRUE(skin);

        app = std::make_unique<CTelvixDTVApp>();
        main = std::make_unique<CTestMainWnd>();
        app->m_pMainWnd = main.get();
        // These hooks are global, not members of the panel, and must be in place before it is
        // built. TearDown takes them out again because they point to members of this fixture.
        SetPowerControl(&power);
        SetPanelDialogs(&dialogs);
        SetSlavePanelCreator(&MakeSlave);
        // The original functions are kept for TearDown. The help test also puts the shell function
        // back early to get a real failure.
        savedMessageBox = CMainControlPanel::s_pfnMessageBox;
        CMainControlPanel::s_pfnMessageBox = &CountMessageBox;
        savedShellOpen = CMainControlPanel::s_pfnShellOpen;
        // These records are globals and would carry counts over from the previous test.
        g_messageBoxes = 0;
        g_shellOpens.clear();
        ASSERT_TRUE(sound.LoadText(SoundCard(0, 65535, 2000), &error)) << error;
        SetMixerApi(&sound);

        panel = std::make_unique<CMainControlPanel>(context.get(), nullptr, skin.get());
        ASSERT_NE(panel->m_hWnd, nullptr);
        // A quit request left by the panel's construction would end the first message pump of the
        // test.
        TakeQuit();
        osd = std::make_unique<COSDWnd>(main.get(), 0);
        osd->SetVideoRect(0, 0, 640, 400, 10, 10, 10);
        panel->SetOSD(osd.get());
        // The graph is a member of the fixture and only lent to the panel.
        panel->m_pLiveGraph = &live;
    }
    void TearDown() override
    {
        if (panel) {
            // The graphs are fixture members or locals of a test that has already ended. Clearing
            // the pointers keeps the panel's destruction away from them.
            panel->m_pLiveGraph = panel->m_pPlaybackGraph = panel->m_pSavedLiveGraph = nullptr;
            // The mixer was allocated by UseMixer and is deleted here. For tests that never made
            // one, deleting null does nothing.
            delete panel->m_pMixer;
            panel->m_pMixer = nullptr;
            // The display window is destroyed after the panel, so the panel lets go of it first.
            panel->SetOSD(nullptr);
        }
        panel.reset();
        osd.reset();
        // The application only borrows the main window, so its pointer is cleared before the
        // window is deleted.
        app->m_pMainWnd = nullptr;
        main.reset();
        app.reset();
        g_function = g_lcd = nullptr;
        SetSlavePanelCreator(nullptr);
        SetPanelDialogs(nullptr);
        SetPowerControl(nullptr);
        SetMixerApi(nullptr);
        CMainControlPanel::s_pfnMessageBox = savedMessageBox;
        CMainControlPanel::s_pfnShellOpen = savedShellOpen;
        context.reset();
        folder.reset();
        WipeTelvixKeys();
        // A quit request still queued on this thread would reach the message pumps of the next
        // test.
        TakeQuit();
        CoUninitialize();
    }
    // The panel's mixer over the scripted card with the lines chosen as the
    // device set-up chooses them.
    void UseMixer(const std::string& card)
    {
        std::string error;
        // The old mixer goes before the card script is replaced, so that no open mixer is left on
        // a card that has changed under it.
        delete panel->m_pMixer;
        panel->m_pMixer = nullptr;
        ASSERT_TRUE(sound.LoadText(card, &error)) << error;
        auto* mixer = new CAudioMixer;
        // The assertions return from this function only, not from the calling test, so on a
        // failure here the test goes on with a null mixer.
        ASSERT_EQ(mixer->SelectDevice(0, panel->m_hWnd), 1);
        // Preview gets the master line, playback the wave line and recording the Line-In source.
        // The play state decides which of these a volume or mute command reaches.
        context->MxlPrev = FindMixerLine(*mixer, MIXER_KIND_PLAYBACK, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
        context->MxlPlay = FindMixerLine(*mixer, MIXER_KIND_PLAYBACK, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
        context->MxlRec = FindMixerLine(*mixer, MIXER_KIND_RECORDING, MIXERLINE_COMPONENTTYPE_SRC_LINE);
        // The card offers a microphone and Line-In for recording, so the chosen one has to be
        // selected explicitly.
        mixer->SelectRecordSource(context->MxlRec);
        panel->m_pMixer = mixer;
    }
    // Reads the scripted card directly, not through the panel's mixer, so it shows what really
    // reached the line.
    long Level(const char* line, DWORD type = MIXERCONTROL_CONTROLTYPE_VOLUME) const
    {
        return sound.Value(0, line, type);
    }
    // This overload reads the level bar on the display window: its value and both ends of its
    // range.
    void Level(int* value, int* lo, int* hi) const { osd->GetLevel(value, lo, hi); }

    std::unique_ptr<CTestProgramFolder> folder;
    std::string program;
    std::unique_ptr<CAppContext> context;
    std::unique_ptr<CSkinFile> skin;
    std::unique_ptr<CTelvixDTVApp> app;
    std::unique_ptr<CTestMainWnd> main;
    std::unique_ptr<COSDWnd> osd;
    CFakeMixer sound;
    CScriptedGraph live;
    CScriptedDialogs dialogs;
    RecordingPower power;
    std::unique_ptr<CMainControlPanel> panel;
    CMainControlPanel::MessageBoxFn savedMessageBox = nullptr;
    CMainControlPanel::ShellOpenFn savedShellOpen = nullptr;
};

// A step is one twentieth of the line's range. Master gives 60000 / 20 = 3000, so 10000 becomes
// 13000. Wave gives 65535 / 20 = 3276 after truncation, so 20000 becomes 23276. Results are held
// inside the range: 500 - 3000 ends at the minimum, 1000.
TEST_F(PanelAudioTest, VolumeStepsFromTheSliderOnTheLineOfThePlayState)
{
    UseMixer(SoundCard(0, 65535, 2000));
    // The loop goes through this pointer, so the test has to stop here if the panel made no LCD
    // panel.
    ASSERT_TRUE(g_lcd);
    struct Case {
        const char* what;
        int state, slider;
        bool up;
        const char* line;
        long expected;
    } cases[] = {
        {"up from the slider, not the line", PS_LIVE, 10000, true, "Master", 13000},
        {"down", PS_LIVE, 10000, false, "Master", 7000},
        {"at max stays", PS_LIVE, 61000, true, "Master", 61000},
        {"below min is raised to min", PS_LIVE, 500, false, "Master", 1000},
        {"recording: master", PS_RECORDING, 20000, true, "Master", 23000},
        {"time-shift: wave", PS_TIMESHIFT, 20000, true, "Wave", 23276},
        {"playback: wave", PS_PLAYBACK, 65535, true, "Wave", 65535},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Loading the card again puts Master back to 40000 and Wave to 30000, so no case depends
        // on the one before. As Master stands at 40000, a result of 13000 can only have come from
        // the slider at 10000.
        UseMixer(SoundCard(0, 65535, 2000));
        const long otherBefore = Level(strcmp(k.line, "Master") == 0 ? "Wave" : "Master");
        panel->m_nPlayState = k.state;
        g_lcd->position = k.slider;
        g_lcd->moves.clear();
        panel->ChangeVolume(k.up);
        EXPECT_EQ(Level(k.line), k.expected);
        EXPECT_EQ(Level(strcmp(k.line, "Master") == 0 ? "Wave" : "Master"), otherBefore);
        // Exactly one slider move is wanted, to the value the line got and with notice, even when
        // the value stayed at its limit.
        ASSERT_EQ(g_lcd->moves.size(), 1u);
        EXPECT_EQ(g_lcd->moves[0], std::make_pair(static_cast<int>(k.expected), true));
        int value = 0, lo = 0, hi = 0;
        Level(&value, &lo, &hi);
        EXPECT_EQ(osd->GetMode(), OSD_MODE_LEVEL);
        EXPECT_EQ(value, k.expected);
        // The upper end of the bar shows which line's range was displayed.
        EXPECT_EQ(hi, strcmp(k.line, "Master") == 0 ? 61000 : 65535);
    }
    // The buttons step too; a mixer change from outside moves the slider
    // without notice.
    panel->ShowWindow(SW_SHOWNA);
    panel->m_nPlayState = PS_LIVE;
    g_lcd->position = 40000;
    // Goes through the button's command instead of a direct call: 40000 + 3000 = 43000.
    panel->SendMessage(WM_COMMAND, IDC_PANEL_VOLUME_UP, 0);
    EXPECT_EQ(Level("Master"), 43000);
    g_lcd->m_bOpen = 1;
    // Position 1 is far from the line's 43000, so the move recorded below proves that the value
    // was read from the mixer and not from the slider.
    g_lcd->position = 1;
    g_lcd->moves.clear();
    EXPECT_EQ(panel->OnMixerControlChange(0, 0), 0);
    ASSERT_EQ(g_lcd->moves.size(), 1u);
    EXPECT_EQ(g_lcd->moves[0], std::make_pair(43000, false));
}

// No mixer is made here, so the volume goes to the graph. Its range of 0 to 100 gives a step of 5,
// which takes 50 to 45.
TEST_F(PanelAudioTest, WithoutAMixerTheGraphsOwnAudioAndOnlyWithItsCapturePart)
{
    g_lcd->position = 50;
    panel->ChangeVolume(false);
    EXPECT_EQ(live.Entry(GMC_SET_VOLUME), "186 45");
    g_lcd->position = 100;
    live.log.clear();
    panel->ChangeVolume(true);
    // At the upper limit the command is still sent, with the unchanged value 100.
    EXPECT_EQ(live.Entry(GMC_SET_VOLUME), "186 100");
    int value = 0, lo = -1, hi = 0;
    // The lower end starts at -1 because the expected value is 0; a bar that was never set would
    // otherwise go unnoticed.
    Level(&value, &lo, &hi);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);

    // With neither a mixer nor the capture part there is nothing to control: no volume command and
    // no volume query may reach the graph.
    live.flags = 0;
    live.log.clear();
    panel->ChangeVolume(true);
    panel->ShowVolumeOSD();
    EXPECT_TRUE(live.log.empty());
    EXPECT_EQ(panel->OnMixerControlChange(0, 0), -1);
}

// The graph mutes if it has its capture part, even though a mixer is there as well. Otherwise the
// play state picks the mixer line.
TEST_F(PanelAudioTest, MuteTakesThePathOfThePlayState)
{
    struct Case {
        const char* what;
        int state;
        int32_t flags;
        const char* mutedLine; // null: the graph mutes
    } cases[] = {
        {"graph with its capture part", PS_LIVE, GM_FLAG_CAPTURE_PART, nullptr},
        {"live: master line", PS_LIVE, 0, "Master"},
        {"teletext: master line", PS_TELETEXT, 0, "Master"},
        {"time-shift: wave line", PS_TIMESHIFT, 0, "Wave"},
        {"paused time-shift: wave line", PS_TIMESHIFT_PAUSED, 0, "Wave"},
        {"recording: the record source's playback line", PS_RECORDING, 0, "Line-In Monitor"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh card also clears the mute that the previous case left on a line.
        UseMixer(SoundCard(0, 65535, 2000));
        context->Mute = 0;
        live.flags = k.flags;
        live.log.clear();
        panel->m_nPlayState = k.state;
        panel->SendMessage(WM_COMMAND, IDC_PANEL_MUTE, 0);
        EXPECT_EQ(context->Mute, 1);
        // All three lines are checked in each case, so a mute on an additional line fails too.
        for (const char* line : {"Master", "Wave", "Line-In Monitor"})
            EXPECT_EQ(Level(line, MIXERCONTROL_CONTROLTYPE_MUTE), k.mutedLine && !strcmp(line, k.mutedLine) ? 1 : 0)
                << line;
        EXPECT_EQ(live.Entry(GMC_SET_MUTE), k.mutedLine ? "" : "174 1");
        EXPECT_EQ(osd->GetText(), context->m_language.Text(144));
        EXPECT_EQ(panel->m_btnMute.GetState(), 1);
    }
    // The last case left the sound muted, so this call takes the mute off again and shows the
    // other text.
    panel->OnMute();
    EXPECT_EQ(context->Mute, 0);
    EXPECT_EQ(osd->GetText(), context->m_language.Text(145));
    // If both texts were the same, the two display checks above could not tell mute from unmute.
    EXPECT_NE(context->m_language.Text(144), context->m_language.Text(145));

    // Desktop mode tells other programs by the main window's title; out of
    // it the title stays.
    const std::string title = GetText(main->m_hWnd).GetString();
    // Two calls, mute and unmute, leave the state at 0 for the desktop part that follows.
    panel->OnMute();
    panel->OnMute();
    EXPECT_EQ(std::string(GetText(main->m_hWnd).GetString()), title);
    context->m_bDesktopMode = 1;
    // The panel changes only between the two desktop titles here, so the test first gives the
    // window the unmuted one.
    main->SetWindowText(TVX_CLASS_DESKTOP_WINDOW);
    panel->OnMute();
    EXPECT_EQ(std::string(GetText(main->m_hWnd).GetString()), TVX_CLASS_DESKTOP_MUTE);
    panel->OnMute();
    EXPECT_EQ(std::string(GetText(main->m_hWnd).GetString()), TVX_CLASS_DESKTOP_WINDOW);
    context->m_bDesktopMode = 0;

    // A disabled mute button does nothing.
    panel->m_btnMute.EnableWindow(FALSE);
    // The mute state is 0 before this call after an even number of toggles, so an unchanged 0
    // shows that nothing happened.
    panel->OnMute();
    EXPECT_EQ(context->Mute, 0);
}

// With a mixer the level is in thousandths: line = minimum + range * level / 1000. For 1000 to
// 65535 at 500 that is 1000 + 32267 = 33267. The graph's gain is the stored level divided by 1000.
TEST_F(PanelAudioTest, RecordLevelIsItsShareOfTheRangeFromItsMinimum)
{
    struct Case {
        const char* what;
        int recMin, recMax, level;
        long line; // -1: untouched
        int stored;
        double gain;
    } cases[] = {
        {"empty range, above 1000", 0, 0, 1200, -1, 500, 0.5},
        {"empty range, in range", 7, 7, 300, -1, 300, 0.3},
        {"range from 0", 0, 65535, 500, 32767, 500, 0.5},
        {"range starting above 0", 1000, 65535, 500, 33267, 500, 0.5},
        {"range starting above 0, full", 1000, 65535, 1000, 65535, 1000, 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The line starts at its minimum, which is also the value it must still have where the
        // case expects it untouched.
        UseMixer(SoundCard(k.recMin, k.recMax, k.recMin));
        EXPECT_EQ(panel->SetRecordLevel(k.level), 1);
        EXPECT_EQ(Level("Line-In"), k.line < 0 ? k.recMin : k.line);
        EXPECT_EQ(context->VolRec, k.stored);
        EXPECT_DOUBLE_EQ(live.gain, k.gain);
    }
    delete panel->m_pMixer;
    panel->m_pMixer = nullptr;
    // Without a mixer the scale is 0 to 100. 150 lies outside it and falls back to 50, which gives
    // a gain of 0.5.
    EXPECT_EQ(panel->SetRecordLevel(150), 1);
    EXPECT_EQ(context->VolRec, 50);
    EXPECT_DOUBLE_EQ(live.gain, 0.5);
    panel->m_pLiveGraph = nullptr;
    // With neither mixer nor graph the call reports failure, yet the level is still stored.
    EXPECT_EQ(panel->SetRecordLevel(80), 0);
    EXPECT_EQ(context->VolRec, 80);
}

// The value sent is the wanted one plus the offset of the current channel. If the sum leaves the
// range, the context's default goes out without the offset, and if that does not fit either, the
// default of the range.
TEST_F(PanelAudioTest, PictureValuesCarryTheChannelOffsetAndFallBackInsideTheRange)
{
    context->ChannelNumber2[TUNER_ANTENNA] = 5;
    // Only property 1 of channel 5 has an offset. A wanted 40 is sent as 50, and 95 becomes 105,
    // above the maximum of 100.
    context->m_db.Properties(TUNER_ANTENNA)[5].PictureOffsets[1] = 10;
    live.answers[GMC_GET_PROCAMP_RANGE + 1] = {0, 100, 1, 50, 0};
    live.answers[GMC_GET_PROCAMP + 1] = {60};
    struct Case {
        const char* what;
        int value, preset;
        bool rangeFails;
        const char* sent;
    } cases[] = {
        {"inside: value plus offset", 40, 30, false, "221 50"},
        {"outside: the context's default", 95, 30, false, "221 30"},
        {"outside, default outside too: the range's default", 95, 200, false, "221 50"},
        {"no range: unchecked", 95, 30, true, "221 105"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        live.log.clear();
        // The context keeps five values for each source, one after the other, so the index is
        // source * 5 + property.
        context->VideoProperty_V2[TUNER_ANTENNA * 5 + 1] = k.preset;
        // The refusal is not taken back inside the loop, so this case has to stay the last one.
        if (k.rangeFails)
            live.refused.insert(GMC_GET_PROCAMP_RANGE + 1);
        panel->SetPictureProperty(&live, TUNER_ANTENNA, 1, k.value);
        EXPECT_EQ(live.Entry(GMC_SET_PROCAMP + 1), k.sent);
    }
    // Reading takes the offset off again: the graph reports 60, and 60 - 10 gives 50. Cable has no
    // offset and returns the plain 60.
    EXPECT_EQ(panel->GetPictureProperty(&live, TUNER_ANTENNA, 1), 50);
    EXPECT_EQ(panel->GetPictureProperty(&live, TUNER_CABLE, 1), 60);
    EXPECT_EQ(panel->GetPictureProperty(nullptr, TUNER_ANTENNA, 1), 0);
    // Sources and properties out of the tables touch nothing.
    live.answers[GMC_GET_PROCAMP_RANGE] = {0, 100, 1, 50, 0};
    live.log.clear();
    // There are five properties, 0 to 4, so number 5 must not reach the graph.
    panel->SetPictureProperty(&live, TUNER_ANTENNA, 5, 1);
    // Channel 5000 lies beyond the table of offsets. The value is then sent without an offset, as
    // the plain 1.
    context->ChannelNumber2[TUNER_DIGITAL] = 5000;
    panel->SetPictureProperty(&live, TUNER_DIGITAL, 0, 1);
    EXPECT_EQ(live.Entry(GMC_SET_PROCAMP + 5), "");
    EXPECT_EQ(live.Entry(GMC_SET_PROCAMP), "220 1");
}

// Checks several small operations one after the other on the same graph, so the log and the
// refusals are cleared between them.
TEST_F(PanelAudioTest, TuningExtrasAskTheGraphsAsTheyShould)
{
    struct Port {
        int port;
        bool firstFails;
        std::vector<std::string> sent;
    } ports[] = {
        {1, false, {"1621 35", "1621 34"}},
        {2, false, {"1621 35", "1621 38"}},
        {3, false, {"1621 39", "1621 34"}},
        {4, false, {"1621 39", "1621 38"}},
        {1, true, {"1621 35"}},
        {0, false, {}},
        {5, false, {}},
    };
    // Ports 1 and 2 start with 35, ports 3 and 4 with 39; odd ports end with 34, even ones with
    // 38. If the first command fails, the second is not sent. Ports outside 1 to 4 send nothing.
    for (const Port& p : ports) {
        SCOPED_TRACE(p.port);
        live.log.clear();
        live.refused.clear();
        if (p.firstFails)
            live.refused.insert(GMC_DVBS_SEND_DISEQC);
        panel->SelectDiSEqCPort(p.port);
        EXPECT_EQ(live.log, p.sent);
    }
    live.refused.clear();

    // Captions: the PSI parser's switch on digital, the caption decoder's else,
    // with the master line silenced around it.
    UseMixer(SoundCard(0, 65535, 2000));
    // Without the capture part the silencing goes to the mixer line. Through the graph it would
    // add mute commands to the log that is compared below.
    live.flags = 0;
    for (int tuner : {TUNER_DIGITAL, TUNER_ANTENNA}) {
        live.log.clear();
        context->TunerType = tuner;
        panel->SetClosedCaptions(1);
        EXPECT_EQ(live.log, std::vector<std::string>{tuner == TUNER_DIGITAL ? "169 1" : "141 1"});
        // The master line must be audible again after the switch.
        EXPECT_EQ(Level("Master", MIXERCONTROL_CONTROLTYPE_MUTE), 0);
    }

    // The audio channel goes to both graphs. The refusal by the second one makes the result 0, but
    // the live graph still got the command.
    CScriptedGraph second;
    panel->m_pPlaybackGraph = &second;
    live.log.clear();
    second.refused.insert(GMC_SET_AUDIO_CHANNEL);
    EXPECT_EQ(panel->SetAudioChannel(2), 0);
    EXPECT_EQ(live.log, std::vector<std::string>{"170 2"});
    EXPECT_EQ(second.log, std::vector<std::string>{"170 2"});
    // The second graph is a local, so the panel's pointer to it is dropped before it goes out of
    // scope.
    panel->m_pPlaybackGraph = nullptr;

    // The analog preview size, with the restart of the picture.
    live.log.clear();
    live.refused.insert(GMC_IS_ANALOG_MODE);
    // The width is in the high word and the height in the low word. The graph refuses the analog
    // query, so nothing may follow it.
    panel->SetPreviewSize(720 << 16 | 576, true);
    EXPECT_EQ(live.log, std::vector<std::string>{"104"});
    live.refused.clear();
    live.log.clear();
    panel->SetPreviewSize(720 << 16 | 576, true);
    // The order matters: first the query, then the new size, then the two mode changes, and Run
    // last. The log shows only the first number of the size, the width 720.
    EXPECT_EQ(live.log, (std::vector<std::string>{"104", "105 720", "mode 44", "mode 11", "Run"}));

    EXPECT_EQ(panel->SetNoiseReductionLevel(&live, 3), 1);
    EXPECT_EQ(panel->SetDeinterlaceLevel(nullptr, 3), 0);
    EXPECT_EQ(panel->GetWindowOSD(&live), osd.get());

    // A displayed channel number in the source's range of positions.
    ChannelRecord* cable = context->m_db.Channels(TUNER_CABLE);
    // Number 21 is present twice. Position 3 lies before the first channel of the source, 4, so
    // the search has to return 7.
    cable[3].Number = 21, cable[7].Number = 21, cable[9].Number = 33;
    context->m_anFirstChannel[TUNER_CABLE] = 4, context->m_anLastChannel[TUNER_CABLE] = 9;
    EXPECT_EQ(panel->FindChannelByNumber(21, TUNER_CABLE), 7);
    EXPECT_EQ(panel->FindChannelByNumber(33, TUNER_CABLE), 9);
    // A number that is not found gives position 1, and so does a source outside the table.
    EXPECT_EQ(panel->FindChannelByNumber(44, TUNER_CABLE), 1);
    EXPECT_EQ(panel->FindChannelByNumber(21, 9), 1);
}

TEST_F(PanelAudioTest, ServiceListOfAPlayedFileIsSortedNamedAndKeptToTheCapacity)
{
    DigitalServiceRecord r = {};
    // Starts each record from zero, so the fields not named here are the same in every service.
    auto service = [&](int sid, int video, int audio, const char* name) {
        r = DigitalServiceRecord();
        r.nServiceId = sid, r.nVideoPid = video, r.nAudioPid = audio;
        snprintf(r.szServiceName, sizeof(r.szServiceName), "%s", name);
        return r;
    };
    // The services are out of order on purpose. One has no audio, one has no video, and service 10
    // has an empty name, which the panel has to replace with a text.
    live.services = {service(30, 0x300, 0x301, "Thirty"), service(10, 0x100, 0, ""), service(20, 0, 0x201, "Twenty"),
                     service(40, 0x400, 0x401, "Forty")};
    live.serviceCount = 4;

    // On live reception there is no list.
    std::vector<DigitalServiceRecord> list(TVX_SERVICE_TABLE_RECORDS);
    EXPECT_EQ(panel->GetServiceList(list.data(), TVX_SERVICE_TABLE_RECORDS), 0);

    live.playback = true;
    ASSERT_EQ(panel->GetServiceList(list.data(), TVX_SERVICE_TABLE_RECORDS), 4);
    const int sids[] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list[i].nServiceId, sids[i]) << i;
    EXPECT_STREQ(list[0].szServiceName, "No service name");
    EXPECT_STREQ(list[1].szServiceName, "Twenty");

    // A caller holding three: the graph's 200 records stay out of what lies
    // beyond them.
    std::vector<DigitalServiceRecord> small(3 + 4);
    // Fills the whole buffer with one pattern, including four records beyond the stated capacity.
    // A byte written too far then shows up as a changed value.
    memset(small.data(), 0x5A, small.size() * sizeof(DigitalServiceRecord));
    // Of the four services the caller gets three, and the result counts what was delivered, not
    // what the graph has.
    EXPECT_EQ(panel->GetServiceList(small.data(), 3), 3);
    EXPECT_EQ(small[2].nServiceId, 30);
    const auto* guard = reinterpret_cast<const unsigned char*>(&small[3]);
    for (size_t b = 0; b < 4 * sizeof(DigitalServiceRecord); ++b)
        ASSERT_EQ(guard[b], 0x5A) << "byte " << b << " beyond the capacity";

    // A graph without services and a caller without room both give an empty list.
    live.serviceCount = 0;
    EXPECT_EQ(panel->GetServiceList(list.data(), TVX_SERVICE_TABLE_RECORDS), 0);
    EXPECT_EQ(panel->GetServiceList(list.data(), 0), 0);
}

// The columns are the mode, its length in minutes, the number of its text and the start of the
// countdown. A text of 0 means that the display keeps what it showed; a count of -1 means that no
// countdown runs.
TEST_F(PanelAudioTest, SleepModesSetTheirLengthTextAndCountdown)
{
    struct Case {
        int mode, minutes, text, count;
    } cases[] = {
        {1, 30, 78, -1}, {2, 60, 79, -1}, {3, 120, 80, -1}, {0, 0, 77, -1}, {4, 0, 0, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        // Puts a known text up first, so mode 4, which shows none, can be told from the others.
        osd->ShowText("before", 4);
        panel->SetSleepTimer(k.mode);
        EXPECT_EQ(context->m_nSleepTimer, k.mode);
        EXPECT_EQ(panel->m_nSleepMinutes, k.minutes);
        EXPECT_EQ(panel->m_nShutdownCount, k.count);
        EXPECT_EQ(osd->GetText(), k.text ? context->m_language.Text(k.text) : std::string("before"));
        // Timer 154 runs only in mode 4 (killing it answers whether it ran).
        EXPECT_EQ(::KillTimer(panel->m_hWnd, 154) != FALSE, k.mode == 4);
    }
}

TEST_F(PanelAudioTest, CountdownShowsTwentyToZeroThenPowersOffOnce)
{
    panel->SetSleepTimer(4);
    ::KillTimer(panel->m_hWnd, 154); // the test posts the ticks
    // The first tick shows the starting 20 and each later one shows one less, so 21 ticks are
    // needed to reach 0. The power-off flag is set with the last of them and not before.
    for (int tick = 1; tick <= 21; ++tick) {
        SCOPED_TRACE(tick);
        panel->PostMessage(WM_TIMER, 154, 0);
        PumpMessages(20);
        // Starts from -5, a value the countdown never reaches, so a display that was not updated
        // fails the check.
        int value = -5, lo = 0, hi = 0;
        Level(&value, &lo, &hi);
        EXPECT_EQ(osd->GetMode(), OSD_MODE_SHUTDOWN);
        EXPECT_EQ(value, 21 - tick);
        EXPECT_EQ(app->m_bPowerOffAtExit, tick == 21 ? 1 : 0);
    }
    EXPECT_EQ(main->closes, 1);
    // A tick left in the queue changes nothing; the power itself goes only at
    // the program's end.
    panel->PostMessage(WM_TIMER, 154, 0);
    PumpMessages(20);
    EXPECT_EQ(main->closes, 1);
    EXPECT_EQ(power.requests, 0);
}

// Mode 2 lasts 60 minutes. With a start at 20:00:00 the deadline is 21:00:00, so 20:59:29 is one
// second too early and 20:59:30 is the first time that asks.
TEST_F(PanelAudioTest, SleepDeadlineAsksForTheShutdownThirtySecondsAhead)
{
    panel->SetSleepTimer(2);
    SYSTEMTIME t = {};
    t.wYear = 2026, t.wMonth = 12, t.wDay = 17, t.wHour = 20;
    FILETIME ft;
    SystemTimeToFileTime(&t, &ft);
    // Replaces the start time after the timer is set. The two halves of the file time are joined
    // into one 64-bit count of 100-nanosecond units, so the test does not depend on the clock.
    panel->m_ullSleepStart = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    dialogs.countdownAnswer = IDCANCEL;
    t.wMinute = 59, t.wSecond = 29;
    panel->CheckSleepDeadline(t);
    EXPECT_EQ(dialogs.countdowns, 0);
    t.wSecond = 30;
    panel->CheckSleepDeadline(t);
    EXPECT_EQ(dialogs.countdowns, 1);
    // Cancelling clears the sleep timer, which is why the check one second later does not ask
    // again.
    EXPECT_EQ(context->m_nSleepTimer, 0);
    EXPECT_EQ(panel->m_nSleepMinutes, 0);
    t.wSecond = 31;
    panel->CheckSleepDeadline(t);
    EXPECT_EQ(dialogs.countdowns, 1);
}

TEST_F(PanelAudioTest, ShutdownRequestClosesOrCountsDown)
{
    // SleepPowerOn: the program closes, no countdown.
    context->SleepPowerOn = 1;
    panel->SendMessage(WM_TVX_SLEEP_SHUTDOWN, 0, 0);
    PumpMessages(20);
    // The request reaches the main window as a system command, and the main window keeps it
    // without closing.
    EXPECT_EQ(main->commands, std::vector<UINT>{SC_CLOSE});
    EXPECT_EQ(dialogs.countdowns, 0);

    context->SleepPowerOn = 0;
    struct Case {
        const char* what;
        int fullScreen;
        INT_PTR answer;
    } cases[] = {{"cancelled", 0, IDCANCEL}, {"run out, full screen", 1, IDOK}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        panel->SetSleepTimer(3);
        context->FullScreen = k.fullScreen;
        dialogs.countdownAnswer = k.answer;
        panel->SendMessage(WM_TVX_SLEEP_SHUTDOWN, 0, 0);
        // In full screen the countdown belongs to the main window, otherwise to the panel.
        EXPECT_EQ(dialogs.countdownParent, k.fullScreen ? main->m_hWnd : panel->m_hWnd);
        // Cancelling resets the mode to 0. When the countdown runs out, the mode stays and a quit
        // request is posted; the check on the next line also removes that request.
        EXPECT_EQ(context->m_nSleepTimer, k.answer == IDCANCEL ? 0 : 3);
        EXPECT_EQ(TakeQuit(), k.answer == IDOK);
    }
}

TEST_F(PanelAudioTest, ShutdownRequestOnlyFromThePanelsOwnThread)
{
    panel->SetSleepTimer(3);
    dialogs.countdownAnswer = IDCANCEL;
    const HWND wnd = panel->m_hWnd;

    // Written by the other thread and polled by this one, hence atomic.
    std::atomic<bool> sent{false};
    std::thread other([&] {
        SendMessageA(wnd, WM_TVX_SLEEP_SHUTDOWN, 0, 0);
        sent = true;
    });
    // The other thread's SendMessage returns only when this thread handles messages. It has to
    // pump until then; joining first would leave each thread waiting for the other.
    EXPECT_TRUE(PumpUntil([&] { return sent.load(); }, 5000));
    other.join();
    // A posted message is ignored as well, even though it comes from the panel's own thread.
    PostMessageA(wnd, WM_TVX_SLEEP_SHUTDOWN, 0, 0);
    PumpMessages(50);
    EXPECT_EQ(dialogs.countdowns, 0);
    EXPECT_EQ(context->m_nSleepTimer, 3);

    // The panel's own send is honoured.
    panel->SendMessage(WM_TVX_SLEEP_SHUTDOWN, 0, 0);
    EXPECT_EQ(dialogs.countdowns, 1);
    EXPECT_TRUE(IsPanelSendOnlyMessage(WM_TVX_SLEEP_SHUTDOWN));
}

// SendMessage does not return while the modal dialog is open, so a second thread finds the dialog,
// reads it and drives it in the meantime.
TEST_F(PanelAudioTest, CountdownDialogCountsThirtyAndPowersOff)
{
    dialogs.runCountdown = true;
    panel->SetSleepTimer(2);
    std::string first, late;
    int position = -1;
    size_t inked = 0;
    WindowDriver drive([&](DWORD thread) {
        // Dialogs have the window class "#32770". The main window has the same title, so the class
        // is what tells them apart.
        HWND dlg = WaitForThreadWindow(thread, "#32770", "TelvixDTV 3", 5000);
        if (!dlg)
            return false;
        // Read before the ticks are posted, while the text should still say 30 seconds.
        first = GetItemText(dlg, IDC_SHUTDOWN_TEXT).GetString();
        const std::string png = ScreenshotPath("panel_shutdown_countdown");
        SaveWindowPng(dlg, png.c_str());
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        if (CaptureWindow(dlg, rgb, w, h)) {
            // Dark text on the light face in the upper half (the caption bar excluded).
            for (int y = h / 4; y < h / 2; ++y)
                for (int x = 0; x < w; ++x) {
                    // The image has three bytes per pixel, stored row by row.
                    const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                    // A pixel counts as text if its three colour values add up to less than 150,
                    // that is, less than 50 each on average.
                    inked += p[0] + p[1] + p[2] < 150 ? 1 : 0;
                }
        }
        // 29 of the 30 ticks are posted, which leaves one second. The dialog's own timer may add a
        // tick, so the checks accept a position of 29 or more and work out the text from it.
        for (int i = 0; i < 29; ++i)
            PostMessageA(dlg, WM_TIMER, CShutdownCountdownDlg::kTimerId, 0);
        HWND bar = GetDlgItem(dlg, IDC_SHUTDOWN_PROGRESS);
        WaitFor([&] { return SendMessageA(bar, PBM_GETPOS, 0, 0) >= 29; }, 3000);
        position = static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
        late = GetItemText(dlg, IDC_SHUTDOWN_TEXT).GetString();
        // One more tick runs the countdown out and ends the dialog.
        PostMessageA(dlg, WM_TIMER, CShutdownCountdownDlg::kTimerId, 0);
        return true;
    });
    panel->SendMessage(WM_TVX_SLEEP_SHUTDOWN, 0, 0);
    // The captured variables are filled by the driver thread, so they are read only after it has
    // finished.
    ASSERT_TRUE(drive.Finish());
    EXPECT_EQ(first, "The system will be shut down in 30 seconds");
    ASSERT_GE(position, 29);
    EXPECT_EQ(late, "The system will be shut down in " + std::to_string(30 - position) + " seconds");
    EXPECT_GT(inked, 100u) << "the text is not drawn";
    EXPECT_EQ(app->m_bPowerOffAtExit, 1);
    EXPECT_TRUE(TakeQuit());
    // The countdown sets the flag and posts the quit request but does not switch the machine off
    // itself.
    EXPECT_EQ(power.requests, 0);

    // Cancel stops it and clears the sleep timer.
    app->m_bPowerOffAtExit = 0;
    panel->SetSleepTimer(2);
    WindowDriver cancel([&](DWORD thread) {
        HWND dlg = WaitForThreadWindow(thread, "#32770", "TelvixDTV 3", 5000);
        return dlg && PostClick(dlg, IDCANCEL);
    });
    panel->SendMessage(WM_TVX_SLEEP_SHUTDOWN, 0, 0);
    ASSERT_TRUE(cancel.Finish());
    EXPECT_EQ(context->m_nSleepTimer, 0);
    EXPECT_EQ(app->m_bPowerOffAtExit, 0);
    EXPECT_FALSE(TakeQuit());
}

// In these rows the channel buttons follow 0x0100, one-touch 0x0200 and record 0x0400. Record
// format needs 0x0200 with live state or a saved live graph. Enter needs the channel flag in live
// state, and teletext turns play off.
TEST_F(PanelAudioTest, ButtonsFollowTheFlagsAndThePlayState)
{
    CScriptedGraph held;
    struct Case {
        DWORD flags;
        int state;
        bool suspended;
        bool channels, oneTouch, format, record, play, enter;
    } cases[] = {
        {0x0100, PS_LIVE, false, true, false, false, false, true, true},
        {0x0100, PS_RECORDING, false, true, false, false, false, true, false},
        {0x0600, PS_LIVE, false, false, true, true, true, true, false},
        {0x0200, PS_PLAYBACK, true, false, true, true, false, true, false},
        {0x0200, PS_PLAYBACK, false, false, true, false, false, true, false},
        {0x0700, PS_TELETEXT, false, true, true, false, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.flags) + " state " + std::to_string(k.state));
        panel->m_nPlayState = k.state;
        // A saved live graph is what makes the suspended playback case differ from the plain one.
        panel->m_pSavedLiveGraph = k.suspended ? &held : nullptr;
        panel->EnableButtons(k.flags);
        auto on = [](CWnd& b) { return b.IsWindowEnabled() != FALSE; };
        EXPECT_EQ(on(panel->m_btnFavorites), k.channels);
        EXPECT_EQ(on(panel->m_btnChannelUp), k.channels);
        EXPECT_EQ(on(panel->m_btnChannelDown), k.channels);
        for (CSkinButton& d : panel->m_btnDigits)
            EXPECT_EQ(on(d), k.channels);
        EXPECT_EQ(on(panel->m_btnOneTouch), k.oneTouch);
        EXPECT_EQ(on(panel->m_btnRecordFormat), k.format);
        EXPECT_EQ(on(panel->m_btnRecord), k.record);
        EXPECT_EQ(on(panel->m_btnPlayPause), k.play);
        EXPECT_EQ(on(panel->m_btnEnter), k.enter);
    }
    // The saved graph is a local of this test, so the pointer is cleared before it ends.
    panel->m_pSavedLiveGraph = nullptr;
    context->Mute = 1;
    // Enabling the buttons also brings the mute button in line with the mute state of the context.
    panel->EnableButtons(0);
    EXPECT_EQ(panel->m_btnMute.GetState(), 1);
}

TEST_F(PanelAudioTest, FileNamesStandardsAndSpeakerCodes)
{
    const struct {
        const char* name;
        bool playable;
    } names[] = {{"c:\\tv\\news.mpg", true},
                 {"C:\\TV\\NEWS.AVI", true},
                 {"show.wmv", true},
                 {"capture.ts", true},
                 {"a.tsx", true},
                 {"photo.jpg", false},
                 {"mpg", false},
                 {nullptr, false}};
    // Letter case does not matter and a dot is required, so "mpg" alone is refused. "a.tsx" counts
    // as playable although its extension goes on after "ts". A null name gives false.
    for (const auto& n : names)
        EXPECT_EQ(IsPlayableFileName(n.name), n.playable) << (n.name ? n.name : "null");

    const struct {
        DWORD config;
        int channels;
    } speakers[] = {{DSSPEAKER_STEREO, 2},
                    {DSSPEAKER_QUAD, 4},
                    {DSSPEAKER_SURROUND, 5},
                    {DSSPEAKER_5POINT1, 6},
                    {DSSPEAKER_7POINT1, 8},
                    {DSSPEAKER_7POINT1_SURROUND, 8},
                    {DSSPEAKER_COMBINED(DSSPEAKER_QUAD, DSSPEAKER_GEOMETRY_WIDE), 4},
                    {DSSPEAKER_MONO, 2},
                    {0x42, 2}};
    // The combined value carries the geometry in its upper bits, which must not change the count
    // of 4. Mono and an unknown code both fall back to 2.
    for (const auto& s : speakers)
        EXPECT_EQ(SpeakerChannelsOfConfig(s.config), s.channels) << s.config;
    // Wine's DirectSound on the test's null sound device.
    const int wine = panel->GetSpeakerChannelCount();
    std::printf("speaker channels under Wine: %d\n", wine);
    // The result depends on the sound setup of the machine, so every count the conversion can
    // return is accepted.
    EXPECT_TRUE(wine == 2 || wine == 4 || wine == 5 || wine == 6 || wine == 8) << wine;

    // Bulgaria (359) offers PAL_B, PAL_D, SECAM_B and SECAM_D.
    context->m_nCountryCode = 359;
    const int32_t pal = VideoStandardBit("PAL_B");
    live.answers[GMC_GET_TV_FORMAT] = {pal};
    context->StandardSelect = 0;
    // An index of -1 stands for the selected standard. With StandardSelect at 0 that is the
    // country's first one, PAL_B, which the graph reports; index 1 is another standard, and 9 is
    // beyond the list.
    EXPECT_TRUE(panel->IsCurrentVideoStandard(&live, -1));
    EXPECT_TRUE(panel->IsCurrentVideoStandard(&live, 0));
    EXPECT_FALSE(panel->IsCurrentVideoStandard(&live, 1));
    EXPECT_FALSE(panel->IsCurrentVideoStandard(&live, 9));
    context->StandardSelect = 1;
    EXPECT_FALSE(panel->IsCurrentVideoStandard(&live, -1));
    // With no graph to ask, index 1 counts as current while StandardSelect is 1.
    EXPECT_TRUE(panel->IsCurrentVideoStandard(nullptr, 1));
    context->m_nCountryCode = 12345; // no row: only format 0 counts
    EXPECT_FALSE(panel->IsCurrentVideoStandard(&live, 0));
    live.answers[GMC_GET_TV_FORMAT] = {0};
    EXPECT_TRUE(panel->IsCurrentVideoStandard(&live, 0));
}

// Nine numbers become seven registry values. Two pairs are packed with the first number in the
// high word: 2 and 7 give 2 * 65536 + 7 = 131079. All nine differ, so two swapped fields would be
// noticed.
TEST_F(PanelAudioTest, YCValuesAreWrittenAsTheRegistryKeepsThem)
{
    ChannelPropertyRecord record = {};
    const int32_t values[9] = {3, 2, 7, 1, 4, 5, 6, 8, 9};
    memcpy(record.YCSValues, values, sizeof(values));
    panel->WriteYCSSettings(record);
    CRegSettings key(HKEY_CURRENT_USER, kYCSKey, false);
    ASSERT_TRUE(key.IsOpen());
    const struct {
        const char* name;
        int value;
    } expected[] = {{"YCSMode", 3},  {"DYDCLevel", 2 * 65536 + 7}, {"UseYCorrection", 1}, {"Aperture", 4},
                    {"YPeaking", 5}, {"NRLevel", 6 * 65536 + 8},   {"CDelay", 9}};
    for (const auto& e : expected) {
        EXPECT_EQ(key.ValueType(e.name), static_cast<DWORD>(REG_DWORD)) << e.name;
        // The fallback of -1 equals none of the expected values, so a missing entry fails the
        // check.
        EXPECT_EQ(key.ReadDword(e.name, -1), e.value) << e.name;
    }
}

// Each case moves the panel once and compares the other windows with its new rectangle. Open slave
// panels keep their full size; closed ones become strips 10 high, set in by 4 on both sides.
TEST_F(PanelAudioTest, MovingThePanelDocksTheMainWindowAndTheSlavePanels)
{
    ASSERT_TRUE(g_function && g_lcd);
    panel->ShowWindow(SW_SHOWNA);
    const RECT mainBefore = main->GetWindowRect();
    const int mw = mainBefore.right - mainBefore.left, mh = mainBefore.bottom - mainBefore.top;
    struct Case {
        const char* what;
        int dock, panelDock, fullScreen, open;
        bool mainMoves, slavesMove;
    } cases[] = {
        {"docked, strips", 1, 1, 0, 0, true, true},
        {"docked, open", 1, 1, 0, 1, true, true},
        {"full screen: only the slave panels", 1, 1, 1, 0, false, true},
        {"slave panels free", 1, 0, 0, 0, true, false},
        {"nothing docked", 0, 0, 0, 0, false, false},
    };
    int x = 200;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        context->Dock = k.dock, context->PanelDock = k.panelDock, context->FullScreen = k.fullScreen;
        g_function->m_bOpen = g_lcd->m_bOpen = k.open;
        // Puts both slave panels at the left edge at full size, so one that must not follow is
        // still at 0 afterwards.
        g_function->MoveWindow(0, 0, 300, 60, FALSE);
        g_lcd->MoveWindow(0, 0, 300, 40, FALSE);
        main->SetWindowPos(nullptr, mainBefore.left, mainBefore.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        const int timers = g_function->timers;
        // Each case needs a new position, because setting the same one again would not be a move.
        x += 10;
        panel->SetWindowPos(nullptr, x, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        const RECT pr = panel->GetWindowRect();
        const int pw = pr.right - pr.left;
        const RECT mr = main->GetWindowRect();
        if (k.mainMoves) {
            // The main window is centred over the panel and then shifted 35 to the left. Its lower
            // edge stays 40 above the panel, even when the LCD panel is only a strip.
            EXPECT_EQ(mr.left, pr.left - (mw - pw) / 2 - 35);
            EXPECT_EQ(mr.top, pr.top - 40 - mh);
        } else {
            EXPECT_EQ(mr.left, mainBefore.left);
            EXPECT_EQ(mr.top, mainBefore.top);
        }
        const RECT fr = g_function->GetWindowRect(), lr = g_lcd->GetWindowRect();
        if (k.slavesMove && k.open) {
            EXPECT_EQ(fr.left, pr.left);
            EXPECT_EQ(fr.top, pr.bottom);
            EXPECT_EQ(fr.right - fr.left, 300);
            EXPECT_EQ(lr.top, pr.top - 40);
            EXPECT_EQ(lr.bottom - lr.top, 40);
        } else if (k.slavesMove) {
            EXPECT_EQ(fr.left, pr.left + 4);
            EXPECT_EQ(fr.top, pr.bottom);
            EXPECT_EQ(fr.right - fr.left, pw - 8);
            EXPECT_EQ(fr.bottom - fr.top, 10);
            EXPECT_EQ(lr.left, pr.left + 4);
            EXPECT_EQ(lr.top, pr.top - 10);
            EXPECT_EQ(lr.bottom - lr.top, 10);
        } else {
            EXPECT_EQ(fr.left, 0);
            EXPECT_EQ(lr.left, 0);
        }
        EXPECT_EQ(g_function->timers, timers + 1);
        // Compared with the count of the other slave panel, which works because both have been
        // started equally often up to here.
        EXPECT_EQ(g_lcd->timers, timers + 1);
        // Moving the panel must not change the docking setting itself.
        EXPECT_EQ(context->Dock, k.dock);
    }
}

// Enabling and showing are called on the panel alone; the checks are on the other windows, which
// have to follow.
TEST_F(PanelAudioTest, EnableAndShowReachTheMainWindowAndTheSlavePanels)
{
    ASSERT_TRUE(g_function && g_lcd);
    panel->EnableWindow(FALSE);
    EXPECT_FALSE(main->IsWindowEnabled());
    EXPECT_FALSE(g_function->IsWindowEnabled());
    EXPECT_FALSE(g_lcd->IsWindowEnabled());
    panel->EnableWindow(TRUE);
    EXPECT_TRUE(main->IsWindowEnabled());
    EXPECT_TRUE(g_lcd->IsWindowEnabled());

    panel->ShowWindow(SW_SHOWNA);
    EXPECT_TRUE(g_function->IsWindowVisible());
    panel->ShowWindow(SW_HIDE);
    EXPECT_FALSE(g_function->IsWindowVisible());
    EXPECT_FALSE(g_lcd->IsWindowVisible());
    panel->ShowWindow(SW_SHOWNA);
    EXPECT_TRUE(g_lcd->IsWindowVisible());

    panel->m_bCtrlDown = 1;
    // A key other than Ctrl must leave the flag set.
    panel->OnKeyUp('A', 1, 0);
    EXPECT_EQ(panel->m_bCtrlDown, 1);
    panel->OnKeyUp(VK_CONTROL, 1, 0);
    EXPECT_EQ(panel->m_bCtrlDown, 0);
}

TEST_F(PanelAudioTest, FeatureDialogsHelpAndMinimise)
{
    // Setup from the channel stepping: first-run while the sheet is open.
    context->ReorderChn = 0;
    panel->SendMessage(WM_TVX_OPEN_SETUP, 0, 0);
    EXPECT_EQ(dialogs.setup, 1);
    EXPECT_EQ(dialogs.firstRunDuringSetup, 1);
    EXPECT_EQ(context->m_bFirstRun, 0);
    context->ReorderChn = 1;
    // Any window handle will do here; the test only needs a value other than null to see it
    // cleared.
    app->m_hwndOpenDialog = main->m_hWnd;
    panel->SendMessage(WM_TVX_OPEN_SETUP, 0, 0);
    EXPECT_EQ(dialogs.firstRunDuringSetup, 0);
    EXPECT_EQ(app->m_hwndOpenDialog, nullptr);

    // The guide: a listing page for analog reception, the sheet for digital.
    CMainControlPanel::s_pfnShellOpen = &RecordShellOpen;
    context->TunerType = TUNER_ANTENNA;
    EXPECT_EQ(panel->OnEPG(), 1);
    ASSERT_EQ(g_shellOpens.size(), 1u);
    // Only the verb and the start of the address are checked, so the listing page itself may
    // change.
    EXPECT_EQ(g_shellOpens[0].rfind("open http", 0), 0u) << g_shellOpens[0];
    context->TunerType = TUNER_DIGITAL;
    EXPECT_EQ(panel->OnEPG(), 1);
    // The guide has the desktop as its parent, whereas the schedule list belongs to the panel.
    EXPECT_EQ(dialogs.guideParents, std::vector<HWND>{GetDesktopWindow()});
    EXPECT_EQ(panel->OnScheduleList(), 1);
    EXPECT_EQ(dialogs.scheduleParents, std::vector<HWND>{panel->m_hWnd});
    // Without a live graph both calls return 0 and open nothing, which the unchanged counts below
    // confirm.
    panel->m_pLiveGraph = nullptr;
    EXPECT_EQ(panel->OnEPG(), 0);
    EXPECT_EQ(panel->OnScheduleList(), 0);
    EXPECT_EQ(dialogs.guideParents.size(), 1u);
    EXPECT_EQ(g_shellOpens.size(), 1u);

    // Help: the program's PDF below its folder; with nothing to open it,
    // the warning.
    panel->OpenHelp();
    ASSERT_EQ(g_shellOpens.size(), 2u);
    EXPECT_EQ(g_shellOpens[1], "open " + program + "\\Help\\TelvixDTV 3.pdf");
    EXPECT_EQ(g_messageBoxes, 0);
    // With the original function back in place, opening the file fails in earnest and leads to the
    // warning.
    CMainControlPanel::s_pfnShellOpen = savedShellOpen;
    panel->OpenHelp();
    EXPECT_EQ(g_messageBoxes, 1);
    EXPECT_EQ(g_messageBoxText, CMainControlPanel::kHelpWarning);

    panel->Minimize();
    // The panel passes minimising on to the main window as a system command, which is kept there
    // and not carried out.
    EXPECT_EQ(main->commands, std::vector<UINT>{SC_MINIMIZE});
}
