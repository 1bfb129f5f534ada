// Channel changing of the real panel over a recording fake graph: the
// command orders of each tuning kind, the password of locked channels, the
// walk over disabled and locked channels, favourites, the channel menu and
// the services of a played file; the caption of a channel told on the
// window that shows the tuned graph; the Enter Password dialog itself.
#include "PanelTuningFixture.h"

#include "DisplayWindow.h"
#include "EnterPasswordDlg.h"
#include "OSDWnd.h"
#include "Resource.h"
#include "TvxMessages.h"

using namespace tvx;

namespace {

// Two multiplexes: 1-3 on 506 MHz, 4-5 on 522 MHz; 5 locked, 6 disabled.
void TwoMultiplexes(PanelTuningTest& t)
{
    // The arguments are position, channel number, frequency in kHz, service id and name, then the
    // enable and lock flags. The expected logs show a video PID of service id + 0x100 and an audio
    // PID of service id + 0x101: Delta's 0x201 (513) gives 769 and 770.
    t.Digital(1, 1, 506000, 0x101, "Alpha");
    t.Digital(2, 2, 506000, 0x102, "Beta");
    t.Digital(3, 3, 506000, 0x103, "Gamma");
    t.Digital(4, 4, 522000, 0x201, "Delta");
    t.Digital(5, 5, 522000, 0x202, "Locked", 1, 1);
    t.Digital(6, 6, 522000, 0x203, "Off", 0);
    t.Range(TUNER_DIGITAL, 1, 6);
}

// The menu hook is a plain function pointer that cannot carry a test object, so the items it saw
// and the choice it returns pass through these globals.
std::vector<std::string> g_menuItems;
UINT g_menuChoice = 0;

// Flattens a menu depth first. A sub-menu gives its title with a colon and its items follow,
// indented by two more spaces; a plain item gives its command id and text, such as "148 CH 002
// Beta".
void ReadMenu(HMENU menu, const std::string& indent)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = {};
        GetMenuStringA(menu, i, text, sizeof(text), MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i)) {
            g_menuItems.push_back(indent + text + ":");
            ReadMenu(sub, indent + "  ");
        } else {
            g_menuItems.push_back(indent + std::to_string(GetMenuItemID(menu, i)) + " " + text);
        }
    }
}

// Stands in for the tracking of a popup menu, so no menu waits for a user. The list is cleared
// first, so it holds the latest menu alone; a choice of 0 means nothing was picked.
UINT ScriptedMenu(HMENU menu, int, int, HWND)
{
    g_menuItems.clear();
    ReadMenu(menu, "");
    return g_menuChoice;
}

// Runs the posted messages of the panel's thread.
void Pump()
{
    // Peeking with no window filter serves all windows of the calling thread, and the loop ends
    // when the queue is empty instead of waiting for more.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

} // namespace

TEST_F(PanelTuningTest, DigitalTuningSendsItsCommandsInOrder)
{
    TwoMultiplexes(*this);
    CAppContext& c = *context;
    c.ChannelNumber2[TUNER_DIGITAL] = 1;
    EXPECT_EQ(panel->ChangeChannel(graph, TUNER_DIGITAL, 4, 1, 0, 1), 4);
    // Command 153 carries frequency in Hz, bandwidth, service id, video PID and audio PID, so
    // 522000 kHz becomes 522000000. The pair "174 1" and "174 0" brackets the tuning to keep the
    // sound off meanwhile. A trailing * accepts whatever arguments follow.
    EXPECT_TRUE(LogInOrder(g_graphLog, {"1030", "174 1", "153 522000000 8 513 769 770", "1624 0", "200", "220 *", "204",
                                        "224 *", "174 0"}));
    EXPECT_EQ(c.ChannelNumber2[TUNER_DIGITAL], 4);
    // The previous number is the position that was current before the call, which is what recall
    // goes back to.
    EXPECT_EQ(c.ChannelPrevNumber[TUNER_DIGITAL], 1);
    EXPECT_EQ(panel->m_strLastPanelText, "CH 004 Delta");
    EXPECT_EQ(panel->m_PresentEventRequest.nServiceId, 0x201);
    EXPECT_FALSE(LogHas(g_graphLog, "1620")); // no satellite tuning on DVB-T

    // The channel given by Number with its display value; out-of-range positions.
    g_graphLog.clear();
    // Swapping the two numbers makes position and Number differ, so a lookup by the wrong one
    // would show.
    c.m_db.Digital()[2].Number = 3, c.m_db.Digital()[3].Number = 2;
    // Bit 0x8000 marks a lookup by Number, the low bits hold Number 3 and the upper word the
    // display value 12. Position 2 now carries Number 3, so 2 is returned and the caption joins 12
    // with Beta's name. The service sent is 259 (0x103), the one set up under number 3, not
    // position 2's own 0x102.
    EXPECT_EQ(panel->ChangeChannel(graph, TUNER_DIGITAL, 0x8000 | 3 | (12 << 16), 1, 0, 1), 2);
    EXPECT_EQ(panel->m_strLastPanelText, "CH 012 Beta");
    EXPECT_TRUE(LogInOrder(g_graphLog, {"153 506000000 8 259 515 516"}));
    // The range is 1 to 6, so these positions lie outside it and the current channel 4 is kept.
    for (int outside : {0, 7, 1999, 2500}) {
        c.ChannelNumber2[TUNER_DIGITAL] = 4;
        EXPECT_EQ(panel->ChangeChannel(graph, TUNER_DIGITAL, outside, 1, 0, 1), 4) << outside;
        // Here the current position is out of range as well, so the first channel of the range is
        // the fallback.
        c.ChannelNumber2[TUNER_DIGITAL] = 1500;
        EXPECT_EQ(panel->ChangeChannel(graph, TUNER_DIGITAL, outside, 1, 0, 1), 1) << outside;
    }
}

TEST_F(PanelTuningTest, AChannelIsToldOnTheWindowThatShowsItsGraph)
{
    TwoMultiplexes(*this);
    CAppContext& c = *context;
    c.OSD = 1;
    c.PIPMode = 0;
    auto* other = new CTuningFake;
    const RECT r = {40, 40, 360, 280};
    ASSERT_EQ(panel->CreateDisplayWindow(other, &r, 1, -1), 0);
    CDisplayWindow* w = panel->m_SubWindows[0];
    Pump(); // the window places its picture and its OSD
    ASSERT_NE(w->GetOSD(), nullptr);
    // A service tuned on the window's graph shows on the window, not on the main picture.
    panel->ChangeChannel(other, TUNER_DIGITAL, 2, 1, 0, 0);
    EXPECT_EQ(w->GetOSD()->GetText(), "CH 002 Beta");
    EXPECT_EQ(panel->GetWindowOSD(graph), panel->m_pOSD);
    panel->ChangeChannel(graph, TUNER_DIGITAL, 4, 1, 0, 0);
    EXPECT_EQ(panel->m_strLastPanelText, "CH 004 Delta");
    // Tuning the main graph must leave the sub window's caption as it was, the reverse of the
    // check above.
    EXPECT_EQ(w->GetOSD()->GetText(), "CH 002 Beta");
    // Decides who frees the second graph: with a factory it is left to the panel, without one this
    // test deletes it. The answer is taken before the window closes, and the delete comes after,
    // because the window shows that graph until then.
    const bool destroys = panel->m_pGraphFactory != nullptr;
    panel->CloseSubWindow(0);
    if (!destroys)
        delete other;
}

TEST_F(PanelTuningTest, SatelliteTuningSelectsTheSwitchAndMapsTheIPData)
{
    TwoMultiplexes(*this);
    CAppContext& c = *context;
    c.SystemType = 2;
    // On satellite this value reaches command 153 unchanged, while the terrestrial 506000 is
    // multiplied by 1000.
    c.m_db.Digital()[2].Frequency = 11778000;
    SatelliteTuningRecord& sat = c.m_db.Satellites()[2];
    sat.Polarisation = 1, sat.SymbolRate = 27500, sat.DiseqcPort = 3;
    // The name is cleared first so that the mark set next is the one non-zero byte in it.
    memset(sat.SatelliteName, 0, sizeof(sat.SatelliteName));
    sat.SatelliteName[32] = 1; // the scrambled mark at byte 76
    // The IP sink frequency equals the channel's, so both PIDs are mapped after tuning: 0x300 and
    // 0x301 appear as "1624 768" and "1624 769".
    c.m_nIPSinkFreq = 11778000, c.m_nIPSinkPIDCount = 2;
    c.m_anIPSinkPIDs[0] = 0x300, c.m_anIPSinkPIDs[1] = 0x301;
    EXPECT_EQ(panel->ChangeChannel(graph, TUNER_DIGITAL, 2, 1, 0, 1), 2);
    // kHz for the satellite manager, bandwidth 0 outside the mosaic.
    EXPECT_TRUE(LogInOrder(g_graphLog, {"174 1", "1621 39", "1621 34", "1620 1 port 3", "153 11778000 0 258 514 515",
                                        "1624 0", "1624 768", "1624 769", "174 0"}));
    EXPECT_NE(panel->m_strLastPanelText.find("CH 002 Beta : [X] "), std::string::npos) << panel->m_strLastPanelText;

    // Ports outside 1-4 from the channel file select nothing; another
    // frequency maps no IP PID.
    for (int port : {0, 5, -1, 77}) {
        // Without clearing, the 1621 and 1624 entries of the previous tuning would still be in the
        // log and fail the checks for their absence.
        g_graphLog.clear();
        sat.DiseqcPort = port;
        // 11900000 differs from the IP sink's 11778000, so "1624 0" is still sent but no PID
        // follows it. The 1620 command is sent whatever the port.
        c.m_db.Digital()[2].Frequency = 11900000;
        panel->ChangeChannel(graph, TUNER_DIGITAL, 2, 1, 0, 1);
        EXPECT_FALSE(LogHas(g_graphLog, "1621")) << port;
        EXPECT_TRUE(LogInOrder(g_graphLog, {"1620*", "153 11900000*", "1624 0"})) << port;
        EXPECT_FALSE(LogHas(g_graphLog, "1624 768")) << port;
    }
}

TEST_F(PanelTuningTest, AudioPidFallBacksRecordTheIndexUsed)
{
    TwoMultiplexes(*this);
    CAppContext& c = *context;
    ServiceDetailRecord& sv = c.m_db.Services()[3];
    // Slot 1 is left empty between two usable PIDs, 0x111 (273) and 0x113 (275), to force the
    // fallback. The service's own selection is tried first, then the global AudioMode, then slot
    // 0. Selection 1 with mode 2 therefore gives 275 and index 2, and selection 1 with mode 1 ends
    // at 273 and index 0.
    sv.AudioPIDTable[0] = 0x111, sv.AudioPIDTable[1] = 0, sv.AudioPIDTable[2] = 0x113;
    struct Case {
        int32_t selected;
        int audioMode;
        std::string tune;
        int index;
    } cases[] = {
        {2, 0, "153 506000000 8 259 515 275", 2},
        {1, 2, "153 506000000 8 259 515 275", 2},
        {1, 1, "153 506000000 8 259 515 273", 0},
        {9, 0, "153 506000000 8 259 515 273", 0},
    };
    for (const Case& k : cases) {
        g_graphLog.clear();
        // Both values are set again for each case because tuning overwrites them with the index
        // really used.
        sv.AudioPID = k.selected, c.AudioMode = k.audioMode;
        panel->ChangeChannel(graph, TUNER_DIGITAL, 3, 1, 0, 1);
        EXPECT_TRUE(LogInOrder(g_graphLog, {k.tune})) << k.selected;
        EXPECT_EQ(c.AudioMode, k.index) << k.selected;
        EXPECT_EQ(sv.AudioPID, k.index) << k.selected;
    }
}

TEST_F(PanelTuningTest, AnalogTuningByChannelOrFrequencyThenItsAudioMode)
{
    CAppContext& c = *context;
    c.TunerType = TUNER_CABLE, c.AudioMode = 1;
    ChannelRecord* table = c.m_db.Channels(TUNER_CABLE);
    // A zero frequency makes the panel tune by channel number, seen as "123 5".
    table[5].Number = 5, table[5].Enable = 1, table[5].Frequency = 0;
    // A stored frequency is sent with command 703 after the offset is applied in steps of 62500
    // Hz: 471250000 - 2 * 62500 = 471125000.
    table[6].Number = 6, table[6].Enable = 1, table[6].Frequency = 471250000, table[6].Offset = -2;
    c.m_db.Properties(TUNER_CABLE)[6].AudioMode = 3; // languages B and C
    Range(TUNER_CABLE, 1, 99);
    EXPECT_EQ(panel->ChangeChannel(graph, TUNER_CABLE, 5, 1, 0, 1), 5);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"174 1", "123 5", "632 *", "220 *", "113", "135 2", "174 0"}));
    EXPECT_FALSE(LogHas(g_graphLog, "153"));
    g_graphLog.clear();
    panel->ChangeChannel(graph, TUNER_CABLE, 6, 1, 0, 1);
    // 0x60 masked with what the tuner offers (0x13): nothing to set.
    EXPECT_TRUE(LogInOrder(g_graphLog, {"703 6 471125000", "113", "174 0"}));
    // 0x60 & 0x13 is 0, so the command that sets the audio mode must be left out rather than sent
    // with 0.
    EXPECT_FALSE(LogHas(g_graphLog, "135"));
    EXPECT_EQ(c.ChannelPrevNumber[TUNER_CABLE], 5);
}

TEST_F(PanelTuningTest, FileModeTunesTheServicesOfThePlayedFile)
{
    CAppContext& c = *context;
    Range(TUNER_DIGITAL, 1, 6);
    graph->playAnswer = 4;
    for (int i = 0; i < 3; ++i) {
        DigitalServiceRecord r = {};
        // The file's services have no frequency, and the -1 is passed on as it is. The ids and
        // PIDs come straight from this record: 0x401, 0x500 and 0x600 are logged as 1025, 1280 and
        // 1536.
        r.nFrequencyHz = -1, r.nServiceId = 0x401 + i, r.nVideoPid = 0x500 + i, r.nAudioPid = 0x600 + i;
        snprintf(r.szServiceName, sizeof(r.szServiceName), "File %d", i + 1);
        graph->services.push_back(r);
    }
    // In file mode positions are zero-based indices into the service list. Up from 2, the last of
    // three, wraps to 0, and down from 0 wraps back to 2; the captions show the index plus one.
    c.ChannelNumber2[TUNER_DIGITAL] = 2;
    EXPECT_EQ(panel->ChannelUp(graph, TUNER_DIGITAL, 0, -1), 0);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"1030", "158", "153 -1 0 1025 1280 1536"}));
    EXPECT_EQ(panel->m_strLastPanelText, "CH 001 File 1");
    EXPECT_EQ(panel->ChannelDown(graph, TUNER_DIGITAL, 0, -1), 2);
    EXPECT_EQ(panel->m_strLastPanelText, "CH 003 File 3");
    // A file without services: nothing to step through.
    graph->services.clear();
    g_graphLog.clear();
    // The result 0 is also the index of a first service, so it is the log without a 153 that
    // proves nothing was tuned.
    EXPECT_EQ(panel->ChannelUp(graph, TUNER_DIGITAL, 0, -1), 0);
    EXPECT_FALSE(LogHas(g_graphLog, "153"));
}

TEST_F(PanelTuningTest, LockedChannelAsksThePassword)
{
    TwoMultiplexes(*this);
    CAppContext& c = *context;
    c.ChannelNumber2[TUNER_DIGITAL] = 4;
    // 77 is a marker: a refused password must leave the previous number untouched, so that recall
    // still works.
    c.ChannelPrevNumber[TUNER_DIGITAL] = 77;
    dialogs.password = IDCANCEL;
    EXPECT_EQ(panel->ChangeChannel(graph, TUNER_DIGITAL, 5, 1, 0, 1), 4);
    EXPECT_EQ(dialogs.passwords, 1);
    EXPECT_FALSE(LogHas(g_graphLog, "153"));
    EXPECT_FALSE(LogHas(g_graphLog, "174")); // the sound was never touched
    EXPECT_EQ(c.ChannelPrevNumber[TUNER_DIGITAL], 77);
    // Anything but IDOK counts as a refusal, so a dialog that could not be shown keeps channel 4
    // too.
    dialogs.password = -1; // the dialog failed
    EXPECT_EQ(panel->ChangeChannel(graph, TUNER_DIGITAL, 5, 1, 0, 1), 4);
    dialogs.password = IDOK;
    EXPECT_EQ(panel->ChangeChannel(graph, TUNER_DIGITAL, 5, 1, 0, 1), 5);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"174 1", "153 522000000 8 514 770 771"}));
    // skipLock tunes without asking.
    EXPECT_EQ(panel->ChangeChannel(graph, TUNER_DIGITAL, 5, 1, 1, 1), 5);
    // Three dialogs for four further or earlier attempts: cancelled, failed and accepted. The call
    // with skipLock adds none.
    EXPECT_EQ(dialogs.passwords, 3);
}

TEST_F(PanelTuningTest, WalkSkipsDisabledAndLockedChannelsAcrossMultiplexes)
{
    TwoMultiplexes(*this);
    CAppContext& c = *context;
    struct Step {
        int from;
        bool up;
        int to;
    } steps[] = {{1, true, 2}, {3, true, 4}, {4, true, 1}, {1, false, 4}, {4, false, 3}};
    // Up from 4 passes the locked 5 and the disabled 6 and wraps to 1; down from 1 passes the same
    // two and lands on 4.
    for (const Step& s : steps) {
        c.ChannelNumber2[TUNER_DIGITAL] = s.from;
        g_graphLog.clear();
        const int got =
            s.up ? panel->ChannelUp(graph, TUNER_DIGITAL, 0, -1) : panel->ChannelDown(graph, TUNER_DIGITAL, 0, -1);
        EXPECT_EQ(got, s.to) << s.from << (s.up ? " up" : " down");
        EXPECT_TRUE(LogInOrder(g_graphLog, {"153 " + std::to_string(s.to <= 3 ? 506000000 : 522000000) + "*"}));
    }
    // The buttons' commands walk too, and only while the buttons are enabled.
    c.ChannelNumber2[TUNER_DIGITAL] = 2;
    // SendMessage returns after the panel has handled the command, so the channel can be checked
    // at once without pumping.
    SendMessageA(panel->m_hWnd, WM_COMMAND, IDC_PANEL_CHANNEL_UP, 0);
    EXPECT_EQ(c.ChannelNumber2[TUNER_DIGITAL], 3);
    SendMessageA(panel->m_hWnd, WM_COMMAND, IDC_PANEL_CHANNEL_DOWN, 0);
    EXPECT_EQ(c.ChannelNumber2[TUNER_DIGITAL], 2);
    // This mask leaves the channel-up button disabled, so the same command as above must now
    // change nothing.
    panel->EnableButtons(0x2000);
    SendMessageA(panel->m_hWnd, WM_COMMAND, IDC_PANEL_CHANNEL_UP, 0);
    EXPECT_EQ(c.ChannelNumber2[TUNER_DIGITAL], 2);
    // An explicit start ignores the buttons.
    EXPECT_EQ(panel->ChannelUp(graph, TUNER_DIGITAL, 1, 3), 4);
    panel->EnableButtons(0xFFFFFFFF);

    // Recall and the channel menu's commands.
    c.ChannelNumber2[TUNER_DIGITAL] = 1;
    // Tuning 3 while 1 is current stores 1 as the previous number, which the next command recalls.
    panel->ChangeChannel(graph, TUNER_DIGITAL, 3, 1, 0, 1);
    SendMessageA(panel->m_hWnd, WM_COMMAND, IDC_PANEL_ENTER, 0);
    EXPECT_EQ(c.ChannelNumber2[TUNER_DIGITAL], 1);
    // The menu's command ids are 146 plus the position, so 150 tunes position 4.
    SendMessageA(panel->m_hWnd, WM_COMMAND, 146 + 4, 0);
    EXPECT_EQ(c.ChannelNumber2[TUNER_DIGITAL], 4);
}

TEST_F(PanelTuningTest, OnlyTheCurrentOrNothingEnabled)
{
    TwoMultiplexes(*this);
    CAppContext& c = *context;
    for (int p = 1; p <= 6; ++p)
        c.m_db.Digital()[p].Enable = p == 3;
    c.ChannelNumber2[TUNER_DIGITAL] = 3;
    // The walk comes full circle to its starting point and tunes it again, as the 153 in the log
    // shows.
    EXPECT_EQ(panel->ChannelUp(graph, TUNER_DIGITAL, 0, -1), 3);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"153 506000000 8 259*"}));

    // Nothing enabled: the setup sheet is asked for, nothing tuned.
    c.m_db.Digital()[3].Enable = 0;
    g_graphLog.clear();
    MSG msg;
    // Removes setup requests left by earlier steps, so that one found below must come from the
    // next call. They are peeked and never dispatched, so no setup sheet opens here.
    while (PeekMessageA(&msg, panel->m_hWnd, WM_TVX_OPEN_SETUP, WM_TVX_OPEN_SETUP, PM_REMOVE)) {}
    EXPECT_EQ(panel->ChannelDown(graph, TUNER_DIGITAL, 0, -1), 0);
    EXPECT_FALSE(LogHas(g_graphLog, "153"));
    EXPECT_TRUE(PeekMessageA(&msg, panel->m_hWnd, WM_TVX_OPEN_SETUP, WM_TVX_OPEN_SETUP, PM_REMOVE));
    // During the first run the current channel is tuned again instead.
    c.m_bFirstRun = 1;
    // Position 3 is tuned although its Enable is still 0 at this point.
    EXPECT_EQ(panel->ChannelDown(graph, TUNER_DIGITAL, 0, -1), 3);
    EXPECT_FALSE(PeekMessageA(&msg, panel->m_hWnd, WM_TVX_OPEN_SETUP, WM_TVX_OPEN_SETUP, PM_REMOVE));
    // One channel only: no walk at all...
    Range(TUNER_DIGITAL, 3, 3);
    EXPECT_EQ(panel->ChannelUp(graph, TUNER_DIGITAL, 0, -1), 0);
    // ...unless the current position is another one (a fresh profile's 0):
    // the one channel is tuned.
    c.m_db.Digital()[3].Enable = 1;
    // Position 0 lies outside the range 3 to 3, so the single channel is a real change and is
    // tuned, unlike the call above that started on 3.
    c.ChannelNumber2[TUNER_DIGITAL] = 0;
    g_graphLog.clear();
    EXPECT_EQ(panel->ChannelUp(graph, TUNER_DIGITAL, 0, -1), 3);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"153 506000000 8 259*"}));
}

TEST_F(PanelTuningTest, FavouritesStepThroughTheirListAndMenuGroups)
{
    TwoMultiplexes(*this);
    CAppContext& c = *context;
    // With this set, up and down follow the favourites list instead of the channel table.
    c.ReorderChn = 1;
    c.ChannelNumber2[TUNER_DIGITAL] = 1;
    EXPECT_EQ(panel->ChannelUp(graph, TUNER_DIGITAL, 0, -1), 0);
    EXPECT_EQ(panel->m_strLastPanelText, "Favorite List is empty!!");
    EXPECT_FALSE(LogHas(g_graphLog, "153"));

    FavoriteEntry* list = c.m_db.Tables().Favorites[TUNER_DIGITAL];
    // The first value is the channel position and the last the group number. The order 4, 2, 5
    // differs from the numeric one, so a step that followed the channel table would be noticed.
    list[0] = {4, 1, 1};
    list[1] = {2, 1, 0};
    list[2] = {5, 1, 1};
    struct Step {
        int from;
        bool up;
        int to;
    } steps[] = {{4, true, 2}, {5, true, 4}, {4, false, 5}, {3, true, 4}, {3, false, 4}};
    // Up from 4 gives 2, up from 5 wraps to 4 and down from 4 wraps to 5. Channel 3 is not in the
    // list, so both directions start at its first entry, 4.
    for (const Step& s : steps) {
        c.ChannelNumber2[TUNER_DIGITAL] = s.from;
        // Favourites do not skip locked channels as the plain walk does, so the password has to be
        // accepted for 5 to be reached.
        dialogs.password = IDOK;
        const int got =
            s.up ? panel->ChannelUp(graph, TUNER_DIGITAL, 0, -1) : panel->ChannelDown(graph, TUNER_DIGITAL, 0, -1);
        EXPECT_EQ(got, s.to) << s.from << (s.up ? " up" : " down");
    }

    // The menu: one sub-menu per named group, in list order.
    {
        CRegSettings key(HKEY_CURRENT_USER, kMainKey);
        // The number at the end of the value name is the group number held in the list entries.
        key.WriteString("FavoriteGroupName_0", "News");
        key.WriteString("FavoriteGroupName_1", "Films");
    }
    // The hook is static and outlives this panel, so it is saved here and put back at the end for
    // later tests.
    CMainControlPanel::TrackMenuFn saved = CMainControlPanel::s_pfnTrackMenu;
    CMainControlPanel::s_pfnTrackMenu = &ScriptedMenu;
    g_menuChoice = 146 + 2;
    SendMessageA(panel->m_hWnd, WM_COMMAND, IDC_PANEL_FAVORITES, 0);
    // News comes first although the list begins with an entry of group 1: sub-menus go by group
    // number, and the list order holds within a group.
    const std::vector<std::string> groups = {"News:", "  148 CH 002  Beta", "Films:", "  150 CH 004  Delta",
                                             "  151 CH 005  Locked"};
    EXPECT_EQ(g_menuItems, groups);
    // Lets a command posted for the menu choice run before the channel is checked.
    Pump();
    EXPECT_EQ(c.ChannelNumber2[TUNER_DIGITAL], 2);
    // Without favourites: every enabled channel.
    c.ReorderChn = 0;
    g_menuChoice = 0;
    SendMessageA(panel->m_hWnd, WM_COMMAND, IDC_PANEL_FAVORITES, 0);
    // The locked channel 5 is offered here, while the disabled 6 is left out.
    const std::vector<std::string> all = {"147 CH 001  Alpha", "148 CH 002  Beta", "149 CH 003  Gamma",
                                          "150 CH 004  Delta", "151 CH 005  Locked"};
    EXPECT_EQ(g_menuItems, all);
    CMainControlPanel::s_pfnTrackMenu = saved;
}

TEST_F(PanelTuningTest, TeletextModeShowsPagesInsteadOfTuning)
{
    TwoMultiplexes(*this);
    panel->m_nPlayState = PS_TELETEXT;
    // 347 is a page number far outside the channel range; it must neither be treated as a channel
    // nor send the graph anything.
    EXPECT_EQ(panel->ChangeChannel(graph, TUNER_DIGITAL, 347, 1, 0, 1), 0);
    EXPECT_EQ(panel->ChannelUp(graph, TUNER_DIGITAL, 0, -1), 0);
    EXPECT_TRUE(g_graphLog.empty());
    // The play state is still teletext, so a null graph is refused with -1 ahead of the teletext
    // handling that returns 0.
    EXPECT_EQ(panel->ChangeChannel(nullptr, TUNER_DIGITAL, 3, 1, 0, 1), -1);
}

namespace {

int g_wrongPassword = 0;
// Replaces the wrong-password message box, which would otherwise wait for a click and hold up the
// driver thread.
int WINAPI CountWrong(HWND, const char*, const char*, UINT)
{
    ++g_wrongPassword;
    return IDOK;
}

// Types into the open dialog, presses OK, and saves its picture first.
DWORD WINAPI DriveDialog(void* param)
{
    // Runs on a thread of its own because DoModal keeps the test's thread busy until the dialog
    // closes.
    auto* steps = static_cast<std::vector<std::string>*>(param);
    for (const std::string& entry : *steps) {
        HWND dialog = nullptr;
        // Polls for up to 200 * 25 ms, five seconds, so a dialog that does not open ends the
        // thread instead of hanging it.
        for (int i = 0; i < 200 && !dialog; ++i, Sleep(25))
            dialog = CEnterPasswordDlg::s_hOpenDialog;
        if (!dialog)
            return 1;
        if (entry == "<cancel>") {
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            continue;
        }
        SetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, entry.c_str());
        if (entry == "Secret") {
            // Gives the dialog time to paint the typed text before its picture is saved.
            Sleep(200);
            tvx::guitest::SaveWindowPng(dialog, tvx::guitest::ScreenshotPath("enter_password_dialog").c_str());
        }
        // Sending waits until the dialog has dealt with OK, including a wrong-password box, so the
        // next entry is typed after that.
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        Sleep(50);
    }
    return 0;
}

} // namespace

TEST_F(PanelTuningTest, EnterPasswordDialogAcceptsOnlyTheExactPassword)
{
    CAppContext& c = *context;
    EXPECT_TRUE(CEnterPasswordDlg::Matches(c, "")) << "no password: an empty entry is accepted";
    c.Passwd = "Secret";
    // These cover the empty entry, case differences, a missing last letter, a trailing space and
    // an extra letter, so neither a prefix nor a case-blind comparison would pass.
    for (const char* wrong : {"", "secret", "SECRET", "Secre", "Secret ", "Secretx"})
        EXPECT_FALSE(CEnterPasswordDlg::Matches(c, wrong)) << wrong;
    EXPECT_TRUE(CEnterPasswordDlg::Matches(c, "Secret"));

    CEnterPasswordDlg::MessageBoxFn saved = CEnterPasswordDlg::s_pfnMessageBox;
    CEnterPasswordDlg::s_pfnMessageBox = &CountWrong;
    g_wrongPassword = 0;
    struct Run {
        // A wrong entry reports once and leaves the dialog open. "secret" then "Secret" therefore
        // ends with IDOK and a count of 1, and "nope" then cancel with IDCANCEL and a count of 1.
        std::vector<std::string> typed;
        INT_PTR result;
        int wrong;
    } runs[] = {{{"secret", "Secret"}, IDOK, 1}, {{"nope", "<cancel>"}, IDCANCEL, 1}};
    for (Run& r : runs) {
        g_wrongPassword = 0;
        // Cleared before the thread starts, or the driver could take the handle of the previous
        // run's dialog for the new one.
        CEnterPasswordDlg::s_hOpenDialog = nullptr;
        HANDLE driver = CreateThread(nullptr, 0, &DriveDialog, &r.typed, 0, nullptr);
        CEnterPasswordDlg dialog(&c, panel.get());
        EXPECT_EQ(dialog.DoModal(), r.result);
        // The thread reads r.typed and may still be sleeping after the dialog has closed, so it is
        // awaited before the next run begins.
        WaitForSingleObject(driver, 10000);
        CloseHandle(driver);
        EXPECT_EQ(g_wrongPassword, r.wrong);
    }
    CEnterPasswordDlg::s_pfnMessageBox = saved;
}
