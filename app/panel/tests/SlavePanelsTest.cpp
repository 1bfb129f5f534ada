// The Function and LCD panels with the main control panel over the
// simulated hybrid card: which buttons the flag word enables, sliding open
// and folding by the hover timer and clicks, the lock, the icons, the
// signal meter and its warnings, steps and seeks, the volume line; and
// screenshots of both panels open and folded at the main panel.
#include "CardPanelFixture.h"
#include "FunctionControlPanel.h"
#include "LCDControlPanel.h"
#include "SkinLogic.h"

namespace {

class SlavePanelsTest : public CardPanelTest {
protected:
    SlavePanelsTest() { slaves = true; }
    CFunctionControlPanel* Function() { return dynamic_cast<CFunctionControlPanel*>(panel->FunctionPanel()); }
    CLCDControlPanel* LCD() { return dynamic_cast<CLCDControlPanel*>(panel->LCDPanel()); }
    // Moves the cursor and waits until the display has taken the move (the
    // X server's pointer events arrive late under Wine).
    void CursorAt(int x, int y)
    {
        for (int i = 0; i < 3; ++i) {
            SetCursorPos(x, y);
            PumpMessages(60);
        }
        POINT p;
        EXPECT_TRUE(PumpUntil([&] { return GetCursorPos(&p) && p.x == x && p.y == y; }, 2000));
    }
    // The cursor away from every window of the test.
    void CursorAway() { CursorAt(2, 2); }
    void Tick(CSlavePanel* p, UINT_PTR id)
    {
        PostMessageA(p->m_hWnd, WM_TIMER, id, 0);
        PumpMessages(30);
    }
    void ShowAll()
    {
        ShowWindow(panel->m_hWnd, SW_SHOWNOACTIVATE);
        panel->ArrangePanels(3, 0);
        PumpMessages(50);
    }
};

} // namespace

TEST_F(SlavePanelsTest, BothPanelsAreCreatedWithTheirClassesAndControls)
{
    ASSERT_NE(Function(), nullptr);
    ASSERT_NE(LCD(), nullptr);
    char name[128];
    GetClassNameA(Function()->m_hWnd, name, sizeof name);
    EXPECT_STREQ(name, TVX_FUNCTION_PANEL_CLASS);
    GetClassNameA(LCD()->m_hWnd, name, sizeof name);
    EXPECT_STREQ(name, TVX_LCD_PANEL_CLASS);
    EXPECT_EQ(GetWindow(Function()->m_hWnd, GW_OWNER), panel->m_hWnd);
    EXPECT_EQ(GetWindow(LCD()->m_hWnd, GW_OWNER), panel->m_hWnd);
    // The skin gave both their sizes; the controls exist by id.
    EXPECT_EQ(Function()->FullWidth(), 392);
    EXPECT_EQ(Function()->FullHeight(), 30);
    EXPECT_EQ(LCD()->FullHeight(), 64);
    for (int id = kFunctionFirstId; id <= kFunctionLastId; ++id)
        EXPECT_NE(GetDlgItem(Function()->m_hWnd, id), nullptr) << id;
    for (int id = IDC_LCD_FULLSCREEN; id <= IDC_LCD_ICON_SOURCE + 6; ++id)
        EXPECT_NE(GetDlgItem(LCD()->m_hWnd, id), nullptr) << id;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Function()->m_hWnd, 56)));
    EXPECT_EQ(LCD()->m_nChannelDigits, 3);
}

// Which Function panel buttons the main panel's flag word enables, by the
// tuner type, the analog standard, the play state and the graph's kind.
TEST_F(SlavePanelsTest, FunctionButtonsFollowTheFlagWord)
{
    CAppContext& c = *context;
    struct Case {
        const char* what;
        DWORD flags;
        int tuner;
        const char* format;
        int state;
        int status;
        std::vector<int> on;
    };
    const std::vector<Case> cases = {
        {"nothing", 0, TUNER_DIGITAL, "PAL_B", PS_LIVE, 0x1B, {}},
        {"digital all",
         0xFFFFFFFF,
         TUNER_DIGITAL,
         "PAL_B",
         PS_LIVE,
         0x1B,
         {41, 42, 43, 44, 45, 46, 47, 48, 49, 53, 54, 57}},
        {"analog PAL: teletext, no captions", 0x10, TUNER_CABLE, "PAL_B", PS_LIVE, 0x1B, {46}},
        {"analog NTSC: captions, no teletext", 0x10, TUNER_CABLE, "NTSC_M", PS_LIVE, 0x1B, {45}},
        {"source needs inputs", 0x80, TUNER_DIGITAL, "PAL_B", PS_LIVE, 0x01, {}},
        {"source with inputs", 0x80, TUNER_DIGITAL, "PAL_B", PS_LIVE, 0x11, {49}},
        {"recall only live", 0x0100, TUNER_DIGITAL, "PAL_B", PS_TIMESHIFT, 0x1B, {53}},
        {"recall live", 0x0100, TUNER_DIGITAL, "PAL_B", PS_LIVE, 0x1B, {53, 54}},
        {"repeat needs a player", 0x20000, TUNER_DIGITAL, "PAL_B", PS_LIVE, 0x1B, {}},
        {"audio channel of a capture graph", 0x40000, TUNER_DIGITAL, "PAL_B", PS_LIVE, 0x1B, {57}},
        {"sub windows in playback", 0x010000, TUNER_DIGITAL, "PAL_B", PS_PLAYBACK, 0x1B, {}},
    };
    for (const Case& k : cases) {
        c.TunerType = k.tuner;
        c.Format = k.format;
        c.m_nGraphStatus = k.status;
        c.PlaybackPIP = 0;
        panel->m_nPlayState = k.state;
        panel->EnableButtons(k.flags);
        std::vector<int> on;
        for (int id = kFunctionFirstId; id <= kFunctionLastId; ++id) {
            if (Function()->IsButtonEnabled(id))
                on.push_back(id);
        }
        EXPECT_EQ(on, k.on) << k.what;
    }
    panel->m_nPlayState = PS_LIVE;
    c.TunerType = TUNER_DIGITAL;
}

TEST_F(SlavePanelsTest, FunctionButtonsRunTheirOperationsUnderTheirRules)
{
    panel->EnableButtons(0xFFFFFFFF);
    auto click = [&](int id) {
        ops.clear();
        SendMessageA(Function()->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        return ops;
    };
    EXPECT_EQ(click(44), std::vector<std::string>{"OpenSetup"});
    EXPECT_EQ(click(41), std::vector<std::string>{"OnSurfMode"});
    // 56 never does anything; 52 nothing while no sub window is open.
    EXPECT_TRUE(click(56).empty());
    EnableWindow(GetDlgItem(Function()->m_hWnd, 52), TRUE);
    EXPECT_TRUE(click(52).empty());
    // A disabled button does nothing, whatever reaches it.
    EnableWindow(GetDlgItem(Function()->m_hWnd, 44), FALSE);
    EXPECT_TRUE(click(44).empty());
    ops.clear();
    Key('O');
    EXPECT_TRUE(ops.empty()) << Joined(ops);
    // The repeat button acts even when disabled.
    EXPECT_EQ(click(55), std::vector<std::string>{"ToggleRepeat"});

    // Keys pressed on either panel act as on the main panel.
    for (CSlavePanel* p : {static_cast<CSlavePanel*>(Function()), static_cast<CSlavePanel*>(LCD())}) {
        ops.clear();
        SendMessageA(p->m_hWnd, WM_KEYDOWN, 'M', 1);
        EXPECT_EQ(ops, std::vector<std::string>{"OnMute"});
    }
}

TEST_F(SlavePanelsTest, HoverOpensClickOpensAndTheMouseLeavingFolds)
{
    ShowAll();
    CFunctionControlPanel* f = Function();
    ASSERT_EQ(f->m_bOpen, 0);
    auto onStrip = [&] {
        const RECT r = f->GetWindowRect();
        CursorAt(r.left + 40, r.top + 4);
        SendMessageA(f->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(40, 4));
    };
    // A tick without a hover does nothing.
    CursorAway();
    Tick(f, kFunctionHoverTimer);
    EXPECT_EQ(f->m_bOpen, 0);
    // The mouse resting on the strip opens it on the next tick.
    onStrip();
    EXPECT_EQ(f->m_bHoverPending, 1);
    Tick(f, kFunctionHoverTimer);
    EXPECT_EQ(f->m_bOpen, 1);
    EXPECT_EQ(f->m_bHoverPending, 0);
    const RECT open = f->GetWindowRect();
    EXPECT_EQ(open.bottom - open.top, f->FullHeight());
    // The mouse is away: the first tick folds it into its strip.
    CursorAway();
    Tick(f, kFunctionHoverTimer);
    EXPECT_EQ(f->m_bOpen, 0);
    const RECT strip = f->GetWindowRect();
    EXPECT_EQ(strip.bottom - strip.top, 10);
    // The mouse left the strip before the tick: it stays folded.
    onStrip();
    CursorAway();
    SendMessageA(f->m_hWnd, WM_MOUSELEAVE, 0, 0);
    Tick(f, kFunctionHoverTimer);
    EXPECT_EQ(f->m_bOpen, 0);
    // A click on the strip opens it at once.
    SendMessageA(f->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(f->m_bOpen, 1);
    // Without auto collapse it stays open.
    f->m_bAutoCollapse = 0;
    Tick(f, kFunctionHoverTimer);
    EXPECT_EQ(f->m_bOpen, 1);
    // The mouse over the open panel keeps it open.
    f->m_bAutoCollapse = 1;
    const RECT r = f->GetWindowRect();
    CursorAt(r.left + 20, r.top + 5);
    Tick(f, kFunctionHoverTimer);
    EXPECT_EQ(f->m_bOpen, 1);
    CursorAway();
}

TEST_F(SlavePanelsTest, LockOpensBothAndKeepsThemOpen)
{
    ShowAll();
    CLCDControlPanel* lcd = LCD();
    CursorAway();
    Key('Y');
    EXPECT_EQ(lcd->m_bLocked, 1);
    EXPECT_EQ(Function()->m_bOpen, 1);
    EXPECT_EQ(lcd->m_bOpen, 1);
    EXPECT_EQ(context->PanelLock, 1);
    Tick(lcd, kLCDHoverTimer);
    Tick(Function(), kFunctionHoverTimer);
    EXPECT_EQ(Function()->m_bOpen, 1);
    EXPECT_EQ(lcd->m_bOpen, 1);
    SendMessageA(lcd->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_LCD_LOCK, BN_CLICKED), 0);
    EXPECT_EQ(lcd->m_bLocked, 0);
    EXPECT_EQ(Function()->m_bOpen, 0);
    EXPECT_EQ(lcd->m_bOpen, 0);
    EXPECT_EQ(context->PanelLock, 0);
    EXPECT_EQ(Function()->m_bAutoCollapse, 1);
}

TEST_F(SlavePanelsTest, StatusIconFrames)
{
    struct Source {
        int source, tuner, frame;
    };
    for (const Source& s : {Source{2, 0, 0}, Source{3, 0, 1}, Source{4, 0, 2}, Source{1, 1, 3}, Source{1, 0, 4},
                            Source{1, 2, 5}, Source{1, 3, 6}, Source{1, 4, 7}, Source{9, 2, 0}})
        EXPECT_EQ(CLCDControlPanel::SourceFrame(s.source, s.tuner), s.frame) << s.source << " " << s.tuner;
    struct Audio {
        int mute, tuner, mode, frame;
    };
    for (const Audio& a : {Audio{1, 2, 3, 0}, Audio{0, 0, 0, 3}, Audio{0, 1, 1, 4}, Audio{0, 0, 3, 5},
                           Audio{0, 0, 4, 0}, Audio{0, 2, 0, 6}, Audio{0, 2, 7, 13}, Audio{0, 3, 8, 0}})
        EXPECT_EQ(CLCDControlPanel::AudioFrame(a.mute, a.tuner, a.mode), a.frame)
            << a.mute << " " << a.tuner << " " << a.mode;
    EXPECT_EQ(CLCDControlPanel::StateFrame(1, PS_PLAYBACK), 4);
    EXPECT_EQ(CLCDControlPanel::StateFrame(0, PS_LIVE), 0);
    EXPECT_EQ(CLCDControlPanel::StateFrame(0, PS_PLAYBACK), 1);
    EXPECT_EQ(CLCDControlPanel::StateFrame(0, PS_TIMESHIFT), 2);

    CAppContext& c = *context;
    c.SourceType = 1, c.TunerType = TUNER_DIGITAL, c.Mute = 0, c.AudioMode = 2, c.DisplayAspect = 1;
    panel->m_nPlayState = PS_TIMESHIFT;
    panel->RefreshLCDStatus();
    EXPECT_EQ(LCD()->m_anShownFrames[0], 5);
    EXPECT_EQ(LCD()->m_anShownFrames[1], 8);
    EXPECT_EQ(LCD()->m_anShownFrames[2], 2);
    EXPECT_EQ(LCD()->m_anShownFrames[3], 1);
    panel->m_nPlayState = PS_LIVE;
    // Clicking the aspect icon steps the aspect.
    SendMessageA(LCD()->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_LCD_ICON_ASPECT, BN_CLICKED), 0);
    EXPECT_EQ(c.DisplayAspect, 2);
    EXPECT_EQ(LCD()->m_anShownFrames[3], 2);
    // Channel 7 of a three-digit display reads 0, 0, 7.
    LCD()->ShowChannelDigits(3, 7);
    EXPECT_EQ(LCD()->m_digChannel.GetValue(), 7);
    EXPECT_EQ(SkinDisplayDigit(7, 3, 0), 0);
    EXPECT_EQ(SkinDisplayDigit(7, 3, 1), 0);
    EXPECT_EQ(SkinDisplayDigit(7, 3, 2), 7);
}

TEST_F(SlavePanelsTest, SignalMeterWarningsAndTheServiceCountCap)
{
    CAppContext& c = *context;
    CLCDControlPanel* lcd = LCD();
    auto call = [&](int strength) {
        g_signal = strength;
        panel->m_pOSD = nullptr;
        lcd->UpdateSignal();
        return lcd->m_nWeakSignalCount;
    };
    // No signal: the count climbs to 4 and stays.
    EXPECT_EQ(call(0), 1);
    EXPECT_EQ(call(0), 2);
    EXPECT_EQ(call(0), 3);
    EXPECT_EQ(call(0), 4);
    EXPECT_EQ(call(0), 4);
    EXPECT_EQ(lcd->m_meter.GetPos(), 0);
    EXPECT_NE(lcd->m_strMeterTip.find(": 0%"), std::string::npos) << lcd->m_strMeterTip;
    EXPECT_EQ(lcd->m_crMeterTip, RGB(255, 0, 0));
    // Eleven resets it; a weak signal climbs again.
    EXPECT_EQ(call(11), 0);
    EXPECT_EQ(lcd->m_crMeterTip, RGB(255, 0, 0));
    EXPECT_EQ(call(5), 1);
    EXPECT_EQ(call(40), 0);
    EXPECT_EQ(lcd->m_crMeterTip, RGB(255, 255, 0));
    EXPECT_EQ(call(77), 0);
    EXPECT_EQ(lcd->m_crMeterTip, RGB(255, 255, 225));
    EXPECT_EQ(lcd->m_meter.GetPos(), 77);
    // A failed reading is no weak signal.
    g_signalAnswered = 0;
    EXPECT_EQ(call(0), 0);
    g_signalAnswered = 1;

    // An analog source disables the meter and reads nothing.
    c.TunerType = TUNER_CABLE;
    g_graphLog.clear();
    call(0);
    EXPECT_FALSE(lcd->m_meter.IsWindowEnabled());
    EXPECT_FALSE(Contains(g_graphLog, "signal"));
    c.TunerType = TUNER_DIGITAL;
    call(50);
    EXPECT_TRUE(lcd->m_meter.IsWindowEnabled());

    // An unnamed current service: the table is read and, whatever count the
    // broadcast claims, only its 200 records are taken.
    const int current = c.ChannelNumber2[TUNER_DIGITAL];
    std::snprintf(c.m_db.Services()[current].ServiceName, sizeof c.m_db.Services()[current].ServiceName, "%s",
                  "No service name");
    c.m_db.Services()[current].SID = 0x101;
    c.m_db.Digital()[current].Number = current;
    g_serviceCount = 100000;
    g_graphLog.clear();
    call(50);
    EXPECT_TRUE(Contains(g_graphLog, "service table"));
    EXPECT_STREQ(c.m_db.Services()[current].ServiceName, "Record 199");
}

TEST_F(SlavePanelsTest, StepsAreBoundedAndSeeksSkipTheCurrentPosition)
{
    CAppContext& c = *context;
    CLCDControlPanel* lcd = LCD();
    CSnapshotGraph player(DEVTYPE_HYBRID, FALSE);
    panel->m_pPlaybackGraph = &player;
    panel->EnableButtons(0x01000);
    CSkinSlider& seek = lcd->m_sldSeek;
    seek.SetRange(0, 100000);
    seek.SetLimits(100, 90000, FALSE);
    c.TSLeap = 60, c.RecLeap = 300;
    struct Case {
        int state;
        int from;
        UINT key;
        int to;
    };
    const Case cases[] = {
        {PS_TIMESHIFT, 150, VK_LEFT, 100},
        {PS_TIMESHIFT, 1000, VK_LEFT, 940},
        {PS_TIMESHIFT_PAUSED, 89990, VK_RIGHT, 90000},
        {PS_PLAYBACK, 150, VK_LEFT, 0},
        {PS_PLAYBACK, 99900, VK_RIGHT, 100000},
        {PS_PLAYBACK_PAUSED, 5000, VK_RIGHT, 5300},
        {PS_LIVE, 5000, VK_RIGHT, 5000},
    };
    for (const Case& k : cases) {
        panel->m_nPlayState = k.state;
        seek.SetLimits(k.state == PS_PLAYBACK || k.state == PS_PLAYBACK_PAUSED ? 0 : 100,
                       k.state == PS_PLAYBACK || k.state == PS_PLAYBACK_PAUSED ? 100000 : 90000, FALSE);
        seek.SetPos(k.from, FALSE);
        Key(k.key);
        EXPECT_EQ(seek.GetPos(), k.to) << k.state << " from " << k.from;
    }
    // Seeking to where the player is does nothing; elsewhere it seeks, past
    // the notification's 16 bits too.
    panel->m_nPlayState = PS_PLAYBACK;
    g_position = 5000;
    g_graphLog.clear();
    seek.SetPos(5000, TRUE);
    PumpMessages(50);
    EXPECT_FALSE(std::any_of(g_graphLog.begin(), g_graphLog.end(), [](const std::string& l) {
        return l.compare(0, 5, "seek ") == 0;
    })) << Joined(g_graphLog);
    seek.SetPos(70000, TRUE);
    PumpMessages(50);
    EXPECT_TRUE(Contains(g_graphLog, "seek 70000")) << Joined(g_graphLog);
    // Without the seek flag the step buttons are disabled and do nothing.
    panel->EnableButtons(0);
    seek.SetPos(5000, FALSE);
    Key(VK_RIGHT);
    EXPECT_EQ(seek.GetPos(), 5000);
    panel->m_pPlaybackGraph = nullptr;
    panel->m_nPlayState = PS_LIVE;
}

TEST_F(SlavePanelsTest, VolumeSliderSetsTheLineOfThePlayState)
{
    CAppContext& c = *context;
    ASSERT_NE(panel->m_pMixer, nullptr);
    ASSERT_NE(c.MxlPrev, c.MxlPlay);
    CSkinVertSlider& volume = LCD()->m_sldVolume;
    volume.SetRange(0, 65535);
    struct Case {
        int state;
        int value;
        bool wave;
    };
    for (const Case& k : {Case{PS_LIVE, 1234, false}, Case{PS_PLAYBACK, 2345, true}, Case{PS_TIMESHIFT, 3456, true},
                          Case{PS_RECORDING, 4567, false}}) {
        panel->m_nPlayState = k.state;
        volume.SetPos(k.value, TRUE);
        PumpMessages(30);
        const int line = k.wave ? c.MxlPlay : c.MxlPrev;
        EXPECT_EQ(panel->m_pMixer->GetVolume(MIXER_KIND_PLAYBACK, line), static_cast<DWORD>(k.value)) << k.state;
        EXPECT_EQ(panel->m_nMasterVolume, k.value);
    }
    panel->m_nPlayState = PS_LIVE;
}

// A tuned channel shows on the LCD panel's display with the digit count of
// the table's highest channel; a refused password puts the channel kept back.
TEST_F(SlavePanelsTest, ChannelDisplayFollowsTheChannelChange)
{
    CAppContext& c = *context;
    CSkinPicture& display = LCD()->m_digChannel;
    c.m_anLastChannel[TUNER_DIGITAL] = 123;
    ASSERT_EQ(panel->ChangeChannel(panel->GetLiveGraph(), TUNER_DIGITAL, 5, 1, 0, 1), 5);
    EXPECT_EQ(display.GetValue(), 5);
    EXPECT_EQ(display.GetDigitCount(), 3);
    EXPECT_EQ(LCD()->m_anShownFrames[1], 6 + c.AudioMode); // the audio icon of the service's index
    c.m_anLastChannel[TUNER_DIGITAL] = 1999;
    ASSERT_EQ(panel->ChangeChannel(panel->GetLiveGraph(), TUNER_DIGITAL, 12, 1, 0, 1), 12);
    EXPECT_EQ(display.GetValue(), 12);
    EXPECT_EQ(display.GetDigitCount(), 4);

    struct Refusing : IPanelDialogs {
        INT_PTR SelectDevice(CMainControlPanel&, HWND) override { return IDCANCEL; }
        INT_PTR Setup(CMainControlPanel&, HWND) override { return IDCANCEL; }
        INT_PTR About(CMainControlPanel&, HWND) override { return IDCANCEL; }
        INT_PTR DeviceError(CMainControlPanel&, HWND) override { return IDCANCEL; }
        INT_PTR EnterPassword(CMainControlPanel&, HWND) override { return IDCANCEL; }
    } refusing;
    IPanelDialogs* saved = GetPanelDialogs();
    SetPanelDialogs(&refusing);
    c.m_db.Digital()[123].Lock = 1;
    LCD()->ShowChannelDigits(2, 12); // as typed digits left it
    EXPECT_EQ(panel->ChangeChannel(panel->GetLiveGraph(), TUNER_DIGITAL, 123, 1, 0, 1), 12);
    SetPanelDialogs(saved);
    EXPECT_EQ(display.GetValue(), 12);
    EXPECT_EQ(display.GetDigitCount(), 4);
}

// The volume slider spans the master line from the device's opening; the
// volume steps start from its position and it follows them.
TEST_F(SlavePanelsTest, VolumeStepsStartFromTheSliderSpanningTheMasterLine)
{
    CAppContext& c = *context;
    CSkinVertSlider& volume = LCD()->m_sldVolume;
    EXPECT_EQ(volume.GetRangeMin(), 0);
    EXPECT_EQ(volume.GetRangeMax(), 65535);
    EXPECT_EQ(volume.GetPos(), c.VolPrev);
    panel->m_nPlayState = PS_LIVE;
    volume.SetPos(20000, FALSE);
    panel->m_pMixer->SetVolume(MIXER_KIND_PLAYBACK, c.MxlPrev, 50000);
    panel->ChangeVolume(true);
    PumpMessages(30);
    EXPECT_EQ(volume.GetPos(), 23276);
    EXPECT_EQ(panel->m_pMixer->GetVolume(MIXER_KIND_PLAYBACK, c.MxlPrev), 23276u);
    volume.SetPos(1000, FALSE);
    panel->ChangeVolume(false);
    PumpMessages(30);
    EXPECT_EQ(volume.GetPos(), 0);
    EXPECT_EQ(panel->m_pMixer->GetVolume(MIXER_KIND_PLAYBACK, c.MxlPrev), 0u);
}

// Both panels open and folded at the main panel, with a channel, a time,
// the meter and the icons showing.
TEST_F(SlavePanelsTest, ScreenshotsOpenAndFolded)
{
    CAppContext& c = *context;
    ShowAll();
    MoveWindow(panel->m_hWnd, 200, 300, panel->GetWindowRect().right - panel->GetWindowRect().left,
               panel->GetWindowRect().bottom - panel->GetWindowRect().top, TRUE);
    c.SourceType = 1, c.AudioMode = 1, c.DisplayAspect = 1;
    panel->RefreshLCDStatus();
    LCD()->ShowChannelDigits(3, 7);
    LCD()->m_digHours.SetValue(1), LCD()->m_digMinutes.SetValue(23), LCD()->m_digSeconds.SetValue(45);
    g_signal = 70;
    LCD()->UpdateSignal();
    LCD()->m_sldVolume.SetRange(0, 100);
    LCD()->m_sldVolume.SetPos(60, FALSE);
    panel->EnableButtons(0xFFFFFFFF);
    panel->ArrangePanels(3, 0);
    PumpMessages(200);
    EXPECT_TRUE(SaveScreenPng(ScreenshotPath("slave_panels_folded").c_str()));
    panel->ArrangePanels(3, 1);
    PumpMessages(300);
    EXPECT_EQ(Function()->m_bOpen, 1);
    EXPECT_EQ(LCD()->m_bOpen, 1);
    // Open: the LCD panel sits right above the main panel, the Function
    // panel right below it.
    const RECT main = panel->GetWindowRect(), lcd = LCD()->GetWindowRect(), fn = Function()->GetWindowRect();
    EXPECT_EQ(lcd.bottom, main.top);
    EXPECT_EQ(fn.top, main.bottom);
    EXPECT_EQ(lcd.bottom - lcd.top, LCD()->FullHeight());
    EXPECT_TRUE(SaveScreenPng(ScreenshotPath("slave_panels_open").c_str()));
}
