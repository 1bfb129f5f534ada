// The main control panel's keyboard, remote keys and mouse wheel over a
// simulated hybrid card whose graph managers are recording fakes: which
// operation each key reaches, number entry with its timer, the remote
// slots, the wheel's direction and the quick snapshot's files.
#include "CardPanelFixture.h"

using PanelKeysTest = CardPanelTest;

// Every row of the key table reaches its operation, by Ctrl and play state.
TEST_F(PanelKeysTest, KeyTableReachesEachOperation)
{
    struct Case {
        UINT key;
        bool ctrl;
        int state;
        const char* op;
    };
    const Case cases[] = {
        {VK_TAB, false, PS_LIVE, nullptr}, // no main window: nothing
        {VK_RETURN, false, PS_LIVE, "OnPlayPause"},
        {VK_SPACE, false, PS_LIVE, "QuickSnapshot"},
        {VK_PRIOR, false, PS_LIVE, "OnChannelUp"},
        {VK_NEXT, false, PS_LIVE, "OnChannelDown"},
        {VK_LEFT, false, PS_TIMESHIFT, "StepBack"},
        {VK_RIGHT, false, PS_TIMESHIFT, "StepForward"},
        {VK_UP, false, PS_LIVE, "CycleAudioMode"},
        {VK_DOWN, false, PS_LIVE, "QuickSnapshot"},
        {'B', false, PS_LIVE, "OnScheduleList"},
        {'C', false, PS_LIVE, "ToggleClosedCaptions"},
        {'D', false, PS_LIVE, "ToggleDock"},
        {'E', false, PS_LIVE, "OnEPG"},
        {'F', false, PS_LIVE, "OnSurfMode"},
        {'G', false, PS_LIVE, "Minimise"},
        {'H', false, PS_LIVE, "OpenHelp"},
        {'I', false, PS_LIVE, "OnFavoritesMenu"},
        {'J', false, PS_LIVE, "CycleAudioChannel"},
        {'K', false, PS_LIVE, "ApplyYCSeparationMode -1"},
        {'L', false, PS_LIVE, "SetSleepTimer 1"},
        {'M', false, PS_LIVE, "OnMute"},
        {'N', false, PS_LIVE, "RecallChannel"},
        {'O', false, PS_LIVE, "OpenSetup"},
        {'P', false, PS_LIVE, "OnPlayPause"},
        {'P', true, PS_PLAYBACK, "ToggleRepeat"},
        {'Q', false, PS_LIVE, "CycleAudioMode"},
        {'R', false, PS_LIVE, "OnOneTouchRecord"},
        {'R', true, PS_LIVE, "OnRecordFormatMenu"},
        {'S', false, PS_LIVE, "OnRecord"},
        {'T', false, PS_LIVE, "StartTimeShift"},
        {'T', false, PS_TIMESHIFT, "TogglePause"},
        {'T', false, PS_TIMESHIFT_PAUSED, "Resume"},
        {'U', false, PS_PLAYBACK, "OnPlayPause"},
        {'V', false, PS_LIVE, "CycleSource"},
        {'W', false, PS_LIVE, "OnToggleKeypad"},
        {'X', false, PS_LIVE, "ToggleTeletext"},
        {'X', true, PS_LIVE, "Quit"},
        {'Y', false, PS_LIVE, "OnLock"},
        {'Z', false, PS_LIVE, "OnFullScreen"},
        {VK_ADD, false, PS_LIVE, "ChangeVolume 1"},
        {VK_OEM_PLUS, false, PS_LIVE, "ChangeVolume 1"},
        {VK_VOLUME_UP, false, PS_LIVE, "ChangeVolume 1"},
        {VK_SUBTRACT, false, PS_LIVE, "ChangeVolume 0"},
        {VK_OEM_MINUS, false, PS_LIVE, "ChangeVolume 0"},
        {VK_VOLUME_DOWN, false, PS_LIVE, "ChangeVolume 0"},
        {VK_F2, false, PS_LIVE, "CloseLastSubWindow"},
        {VK_F3, false, PS_LIVE, "OnDigitalSubWindowMenu"},
        {VK_F5, false, PS_LIVE, nullptr}, // no sub window open
        {VK_F6, false, PS_LIVE, "TogglePiPWindows"},
        {VK_F7, false, PS_LIVE, "OnDesktopMode"},
        {VK_F8, false, PS_LIVE, "OnSnapshot"},
        {VK_F9, false, PS_LIVE, nullptr},
        {'1' + 0x100, false, PS_LIVE, nullptr}, // not a key of the table
    };
    for (const Case& c : cases) {
        ops.clear();
        panel->m_nPlayState = c.state;
        panel->m_bCtrlDown = c.ctrl ? 1 : 0;
        context->m_nSleepTimer = 0;
        Key(c.key);
        panel->m_bCtrlDown = 0;
        SCOPED_TRACE("key 0x" + std::to_string(c.key) + (c.ctrl ? " Ctrl" : "") + " state " + std::to_string(c.state));
        if (c.op) {
            ASSERT_FALSE(ops.empty());
            EXPECT_EQ(ops.front(), c.op) << Joined(ops);
        } else {
            EXPECT_TRUE(ops.empty()) << Joined(ops);
        }
    }
    panel->m_nPlayState = PS_LIVE;
    // The Ctrl key itself sets the flag that WM_KEYUP clears.
    Key(VK_CONTROL);
    EXPECT_EQ(panel->m_bCtrlDown, 1);
    SendMessageA(panel->m_hWnd, WM_KEYUP, VK_CONTROL, 0xC0000001);
    EXPECT_EQ(panel->m_bCtrlDown, 0);
}

// Function panel rows need a live graph; the repeat toggle does not.
TEST_F(PanelKeysTest, FunctionButtonKeysWithoutALiveGraphDoNothing)
{
    panel->CloseCaptureDevice();
    ASSERT_EQ(panel->GetLiveGraph(), nullptr);
    g_graphLog.clear();
    const bool ccBefore = context->CC != 0, teletextBefore = context->m_bTeletext != 0;
    for (UINT key : {UINT('F'), UINT(VK_F8), UINT('T'), UINT('C'), UINT('X'), UINT('E'), UINT('B'), UINT('V'),
                     UINT('J'), UINT('N'), UINT(VK_F2), UINT(VK_F3), UINT(VK_SPACE)}) {
        ops.clear();
        Key(key);
        for (const char* op : {"OnSurfMode", "StartTimeShift", "OnEPG", "OnScheduleList", "CycleSource",
                               "CycleAudioChannel", "CloseLastSubWindow", "OnDigitalSubWindowMenu"})
            EXPECT_FALSE(Contains(ops, op)) << key << ": " << Joined(ops);
    }
    EXPECT_EQ(context->CC != 0, ccBefore);
    EXPECT_EQ(context->m_bTeletext != 0, teletextBefore);
    EXPECT_EQ(g_graphLog.size(), 0u) << Joined(g_graphLog);
    panel->m_bCtrlDown = 1;
    ops.clear();
    Key('P');
    EXPECT_EQ(ops, std::vector<std::string>{"ToggleRepeat"});
    EXPECT_EQ(panel->m_bPlaybackRepeat, 1);
}

TEST_F(PanelKeysTest, NumberEntryCompletesEarlyWaitsAndTimesOut)
{
    CAppContext& c = *context;
    // Highest channel 99: "1" waits (10..19 could follow), "12" is complete
    // at once since 120 would pass the highest channel.
    c.m_anLastChannel[TUNER_DIGITAL] = 99;
    Key('1');
    EXPECT_EQ(TunedChannel(), -1);
    Key(VK_NUMPAD2);
    EXPECT_EQ(TunedChannel(), 12);
    EXPECT_EQ(c.ChannelNumber2[TUNER_DIGITAL], 12);

    // A single digit tunes when timer 151 fires.
    g_graphLog.clear();
    Key(VK_NUMPAD5);
    EXPECT_EQ(TunedChannel(), -1);
    PostMessageA(panel->m_hWnd, WM_TIMER, kNumberEntryTimer, 0);
    PumpMessages(50);
    EXPECT_EQ(TunedChannel(), 5);

    // Three digits of three is complete whatever the highest channel is.
    c.m_anLastChannel[TUNER_DIGITAL] = 1999;
    g_graphLog.clear();
    for (UINT k : {UINT('1'), UINT('2'), UINT('3')})
        Key(k);
    EXPECT_EQ(TunedChannel(), 123);

    // With four-digit numbers "123" still waits for its fourth digit.
    panel->m_nChannelDigits = 4;
    panel->m_nDigitCount = 4;
    g_graphLog.clear();
    for (UINT k : {UINT('0'), UINT('1'), UINT('2')})
        Key(k);
    EXPECT_EQ(TunedChannel(), -1);
    Key('3');
    EXPECT_EQ(TunedChannel(), 123);

    // The timer really fires two seconds after the first digit. (Back to
    // three-digit numbers: tuning sets the count from the highest channel.)
    c.m_anLastChannel[TUNER_DIGITAL] = 999;
    panel->m_nChannelDigits = 3;
    g_graphLog.clear();
    Key('5');
    EXPECT_TRUE(PumpUntil([&] { return TunedChannel() == 5; }, 5000));

    // Digits are ignored while the number pad's first button is disabled.
    g_graphLog.clear();
    panel->m_btnDigits[0].EnableWindow(FALSE);
    Key('1');
    Key('2');
    Key('3');
    EXPECT_EQ(TunedChannel(), -1);
    panel->m_btnDigits[0].EnableWindow(TRUE);

    // The pad's buttons type the same digits.
    ops.clear();
    for (int d : {1, 2, 3})
        SendMessageA(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_PANEL_DIGIT0 + d, BN_CLICKED), 0);
    EXPECT_TRUE(Contains(ops, "ChangeChannel 123")) << Joined(ops);
}

namespace {
// A window that keeps the keyboard messages posted to it.
std::vector<std::pair<WPARAM, LPARAM>> g_dialogKeys;
LRESULT CALLBACK DialogStandIn(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_KEYDOWN)
        g_dialogKeys.emplace_back(wp, lp);
    return DefWindowProcA(w, m, wp, lp);
}
} // namespace

TEST_F(PanelKeysTest, RemoteSlotsPostTheirMessages)
{
    // The application object hands remote keys to its main window's panel
    // (none here), so the panel's handler is called as it would.
    CTelvixDTVApp app;
    tvx::CHotKeyTable& keys = context->m_hotKeys;
    keys.m_aHotKeys.clear();
    keys.AddHotKey(8, WM_KEYDOWN, 'T', 0x00140001);
    keys.AddHotKey(11, WM_KEYDOWN, 'S', 0x001F0001);
    keys.AddHotKey(16, WM_KEYDOWN, VK_PRIOR, 0x01490001);
    tvx::CHotKey damaged;
    damaged.KeyNumber = 30;
    std::snprintf(damaged.KeyText, sizeof damaged.KeyText, "%s", "00000002560000000033x000000001");
    keys.m_aHotKeys.push_back(damaged);

    struct Case {
        WPARAM slot;
        int state;
        const char* op; // null: nothing
    };
    const Case cases[] = {
        {99, PS_LIVE, nullptr},          // no entry
        {30, PS_LIVE, nullptr},          // damaged entry
        {16, PS_LIVE, "OnChannelUp"},    // the entry's own message
        {8, PS_PLAYBACK, "OnPlayPause"}, // slot 8 while playing acts as U
        {8, PS_LIVE, "StartTimeShift"},  // ... and live posts its own T
        {11, PS_LIVE, "ApplyYCSeparationMode -1"},
        {11, PS_PLAYBACK, "OnRecord"},
    };
    for (const Case& c : cases) {
        ops.clear();
        panel->m_nPlayState = c.state;
        panel->OnRemoteCommand(c.slot, 0);
        PumpMessages(50);
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " state " + std::to_string(c.state));
        if (c.op) {
            ASSERT_FALSE(ops.empty());
            EXPECT_EQ(ops.front(), c.op) << Joined(ops);
        } else {
            EXPECT_TRUE(ops.empty()) << Joined(ops);
        }
    }

    // An open dialog gets the key instead of the panel.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DialogStandIn;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TelvixKeysTestDialog";
    RegisterClassA(&wc);
    HWND dialog = CreateWindowA(wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(dialog, nullptr);
    app.m_hwndOpenDialog = dialog;
    g_dialogKeys.clear();
    ops.clear();
    panel->m_nPlayState = PS_PLAYBACK;
    panel->OnRemoteCommand(8, 0);
    PumpMessages(50);
    ASSERT_EQ(g_dialogKeys.size(), 1u);
    EXPECT_EQ(g_dialogKeys[0].first, WPARAM('U'));
    EXPECT_EQ(g_dialogKeys[0].second, static_cast<LPARAM>(((OemKeyScan('u') & 0xFFFF) << 16) + 1));
    EXPECT_TRUE(ops.empty()) << Joined(ops);
    app.m_hwndOpenDialog = nullptr;
    DestroyWindow(dialog);
    panel->m_nPlayState = PS_LIVE;
}

// The sign of the delta decides the direction, whatever its size.
TEST_F(PanelKeysTest, WheelDirectionAndModifiers)
{
    CAppContext& c = *context;
    struct Case {
        UINT flags;
        short delta;
        const char* op;
    };
    const Case cases[] = {
        {0, 120, "ChannelUp"},
        {0, 240, "ChannelUp"},
        {0, 30, "ChannelUp"},
        {0, -120, "ChannelDown"},
        {0, -240, "ChannelDown"},
        {MK_SHIFT, 120, "ChangeVolume 1"},
        {MK_SHIFT, 240, "ChangeVolume 1"},
        {MK_SHIFT, -120, "ChangeVolume 0"},
        {MK_CONTROL, 120, "SetAudioMode 4"},
        {MK_CONTROL, 240, "SetAudioMode 4"},
        {MK_CONTROL, -120, "SetAudioMode 2"},
    };
    for (const Case& w : cases) {
        ops.clear();
        c.AudioMode = 3;
        const LRESULT r = SendMessageA(panel->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(w.flags, w.delta), MAKELPARAM(5, 5));
        SCOPED_TRACE("flags " + std::to_string(w.flags) + " delta " + std::to_string(w.delta));
        EXPECT_EQ(r, 1);
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.front(), w.op) << Joined(ops);
    }
    // The digital side wraps over eight modes, the analog one over three.
    c.AudioMode = 7;
    SendMessageA(panel->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), 0);
    EXPECT_EQ(c.AudioMode, 0);
    c.TunerType = TUNER_CABLE;
    c.AudioMode = 0;
    SendMessageA(panel->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -120), 0);
    EXPECT_EQ(c.AudioMode, 2);
    c.TunerType = TUNER_DIGITAL;
    // A wheel turn up tunes the next enabled channel.
    c.ChannelNumber2[TUNER_DIGITAL] = 1;
    g_graphLog.clear();
    SendMessageA(panel->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
    EXPECT_EQ(TunedChannel(), 5);
}

TEST_F(PanelKeysTest, QuickSnapshotFilesAndNames)
{
    SYSTEMTIME when = {};
    when.wMonth = 3, when.wDay = 4, when.wHour = 5, when.wMinute = 6, when.wSecond = 7;
    char name[64];
    ASSERT_TRUE(CMainControlPanel::MakeSnapshotName(7, when, name, sizeof name));
    EXPECT_STREQ(name, "CH007_0304_050607");
    char small[8];
    EXPECT_FALSE(CMainControlPanel::MakeSnapshotName(7, when, small, sizeof small));

    auto shots = [&](const char* pattern) {
        std::vector<std::string> found;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA((program + "\\shots\\" + pattern).c_str(), &data);
        if (h != INVALID_HANDLE_VALUE) {
            do
                found.push_back(data.cFileName);
            while (FindNextFileA(h, &data));
            FindClose(h);
        }
        return found;
    };
    CAppContext& c = *context;
    c.ChannelNumber2[TUNER_DIGITAL] = 12;
    c.SnapShotFile = 0;
    Key(VK_SPACE);
    std::vector<std::string> bmps = shots("*.bmp");
    ASSERT_EQ(bmps.size(), 1u);
    EXPECT_EQ(bmps[0].compare(0, 6, "CH012_"), 0) << bmps[0];
    EXPECT_EQ(bmps[0].size(), strlen("CH012_0304_050607.bmp"));
    DeleteFileA((program + "\\shots\\" + bmps[0]).c_str());

    // JPEG: the BMP is converted and deleted.
    c.SnapShotFile = 1;
    c.JPGQuality = 80;
    Key(VK_SPACE);
    EXPECT_TRUE(shots("*.bmp").empty());
    const std::vector<std::string> jpgs = shots("*.jpg");
    ASSERT_EQ(jpgs.size(), 1u);
    EXPECT_EQ(jpgs[0].compare(0, 6, "CH012_"), 0) << jpgs[0];

    // A folder setting longer than a path takes no snapshot at all.
    g_graphLog.clear();
    c.SnapShotPath = program + "\\" + std::string(400, 'x') + "\\";
    Key(VK_SPACE);
    EXPECT_TRUE(std::none_of(g_graphLog.begin(), g_graphLog.end(), [](const std::string& l) {
        return l.compare(0, 9, "snapshot ") == 0;
    })) << Joined(g_graphLog);
}

// With "-QC_VERSION" and a live picture, Down re-opens the same device and
// Up takes the previous one of the list; otherwise Down takes a snapshot.
TEST_F(PanelKeysTest, TestModeCyclesTheDevice)
{
    CTelvixDTVApp app;
    app.m_lpCmdLine = "-QC_VERSION";
    const std::string device = context->VideoDev;
    Key(VK_DOWN);
    EXPECT_EQ(ops, std::vector<std::string>{"CycleTestDevice 0"});
    EXPECT_TRUE(Contains(g_graphLog, "Destroy 206")) << Joined(g_graphLog);
    EXPECT_TRUE(Contains(g_graphLog, "Open 206")) << Joined(g_graphLog);
    EXPECT_EQ(context->VideoDev, device);
    ASSERT_NE(panel->GetLiveGraph(), nullptr);

    ops.clear();
    panel->m_nPlayState = PS_TIMESHIFT;
    Key(VK_DOWN);
    EXPECT_EQ(ops, std::vector<std::string>{"QuickSnapshot"});
    panel->m_nPlayState = PS_LIVE;
    app.m_lpCmdLine = "-QC_VERSION2";
    ops.clear();
    Key(VK_DOWN);
    EXPECT_EQ(ops, std::vector<std::string>{"QuickSnapshot"});
}

namespace {
// Dialogs that record what the panel runs; the snapshot dialog presses F8
// again while it is open.
struct RecordingDialogs : IPanelDialogs {
    CMainControlPanel* panel = nullptr;
    std::vector<std::string> log;
    INT_PTR SelectDevice(CMainControlPanel&, HWND) override { return IDCANCEL; }
    INT_PTR Setup(CMainControlPanel&, HWND) override { return IDCANCEL; }
    INT_PTR DeviceError(CMainControlPanel&, HWND) override { return IDCANCEL; }
    INT_PTR About(CMainControlPanel& p, HWND owner) override
    {
        log.push_back(owner == p.m_hWnd ? "About over the panel" : "About elsewhere");
        return IDOK;
    }
    INT_PTR Snapshot(CMainControlPanel& p, HWND) override
    {
        log.push_back("Snapshot dialog");
        SendMessageA(p.m_hWnd, WM_KEYDOWN, VK_F8, 1);
        return IDOK;
    }
    void TakeSnapshot(CMainControlPanel& p, CGraphManager* graph) override
    {
        log.push_back(graph == p.GetLiveGraph() ? "snapshot of the live graph" : "snapshot of another graph");
    }
};
} // namespace

// F8 runs the snapshot dialog; F8 while it is open takes a snapshot through
// it. The About command runs the About box over the panel.
TEST_F(PanelKeysTest, SnapshotDialogAndAboutBox)
{
    RecordingDialogs dialogs;
    SetPanelDialogs(&dialogs);
    Key(VK_F8);
    EXPECT_EQ(dialogs.log, (std::vector<std::string>{"Snapshot dialog", "snapshot of the live graph"}));
    EXPECT_EQ(panel->m_bSnapshotDlgOpen, 0);
    dialogs.log.clear();
    SendMessageA(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_PANEL_ABOUT, BN_CLICKED), 0);
    EXPECT_EQ(dialogs.log, std::vector<std::string>{"About over the panel"});
    SetPanelDialogs(nullptr);
}
