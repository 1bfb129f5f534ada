// Time-shift, pause and playback of the real panel over a live fake and a
// playback fake: the play states step by step, the graphs' orders, the
// refusals of PlayFile, the end of a played file with and without repeat,
// a file played in a window of its own beside live TV, and the seek bar of time-shift with a full buffer while paused.
#include "PanelPlaybackFixture.h"

#include <shlobj.h>

#include "DisplayWindow.h"
#include "DisplayWnd.h"

class PanelTimeShiftTest : public PanelPlaybackTest {};

// The graph clears and fills a whole guide request in the panel's record.
static_assert(sizeof(PresentEventRequest) >= sizeof(DigitalGuideRequest), "the graph writes a whole guide request");

TEST_F(PanelTimeShiftTest, ThePendingGuideRequestIsAnsweredEveryFourSecondsOfLiveTv)
{
    context->TunerType = tvx::TUNER_DIGITAL;
    panel->m_PresentEventRequest.nServiceId = 258;
    panel->m_PresentEventRequest.Later[77][kGuideEventBytes - 1] = 0x5A;
    system.now.wSecond = 2;
    g_graphLog.clear();
    Tick(); // 3: nothing asked
    EXPECT_EQ(std::count(g_graphLog.begin(), g_graphLog.end(), "162 258"), 0);
    Tick(); // 4
    EXPECT_EQ(std::count(g_graphLog.begin(), g_graphLog.end(), "162 258"), 1);
    // Answered: the banner shown and the request done; the graph cleared its last record too.
    EXPECT_EQ(panel->m_PresentEventRequest.nServiceId, 0);
    EXPECT_EQ(panel->m_PresentEventRequest.Later[77][kGuideEventBytes - 1], 0);
    Tick(4);
    EXPECT_EQ(std::count(g_graphLog.begin(), g_graphLog.end(), "162 258"), 1);
}

TEST_F(PanelTimeShiftTest, PlayStatesMoveAsTheButtonsSay)
{
    CAppContext& c = *context;
    Write(folder() + "film.mpg");
    struct Step {
        const char* what;
        std::function<void()> act;
        int state, playing;
    } steps[] = {
        {"time-shift", [&] { panel->StartTimeShift(); }, PS_TIMESHIFT, 1},
        {"pause", [&] { panel->OnPlayPause(); }, PS_TIMESHIFT_PAUSED, 0},
        {"play", [&] { panel->OnPlayPause(); }, PS_TIMESHIFT, 1},
        {"pause by toggle", [&] { panel->TogglePause(); }, PS_TIMESHIFT_PAUSED, 0},
        {"toggle resumes", [&] { panel->TogglePause(); }, PS_TIMESHIFT, 1},
        {"stop", [&] { panel->OnRecord(); }, PS_LIVE, 0},
        {"a file", [&] { panel->PlayFile((folder() + "film.mpg").c_str()); }, PS_PLAYBACK, 0},
        {"pause it", [&] { panel->TogglePause(); }, PS_PLAYBACK_PAUSED, 0},
        {"resume it", [&] { panel->Resume(); }, PS_PLAYBACK, 1},
        {"time-shift stops the file", [&] { panel->StartTimeShift(); }, PS_TIMESHIFT, 1},
        {"a file stops time-shift", [&] { panel->PlayFile((folder() + "film.mpg").c_str()); }, PS_PLAYBACK, 0},
        {"stop the file", [&] { panel->OnRecord(); }, PS_LIVE, 0},
        {"record", [&] { panel->OnOneTouchRecord(); }, PS_RECORDING, 1},
        {"pause the recording", [&] { panel->TogglePause(); }, PS_RECORDING_PAUSED, 0},
        {"record button resumes", [&] { panel->OnOneTouchRecord(); }, PS_RECORDING, 0},
        {"time-shift stops the recording first", [&] { panel->StartTimeShift(); }, PS_TIMESHIFT, 1},
        {"back to live", [&] { panel->OnRecord(); }, PS_LIVE, 0},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(panel->GetPlayState(), s.state) << s.what;
        EXPECT_EQ(panel->m_bPlaying, s.playing) << s.what;
    }
    EXPECT_EQ(panel->m_pPlaybackGraph, nullptr);
    EXPECT_EQ(c.m_strRecordExt.empty(), false);
    // The recording was named; the buffer is gone.
    EXPECT_FALSE(Exists(c.TSPath + "pvr.tmp"));
}

TEST_F(PanelTimeShiftTest, TimeShiftWiresTheLiveRecorderToThePlaybackGraph)
{
    CAppContext& c = *context;
    panel->StartTimeShift();
    ASSERT_EQ(panel->GetPlayState(), PS_TIMESHIFT);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"422 " + c.TSPath + "pvr.tmp", "424 30", "SetGraphMode 33", "Run", "423",
                                        "1020", "425", "Open playback 1", "630", "1022 5 1000000",
                                        "1001 " + c.TSPath + "pvr.tmp", "1021", "play SetGraphMode 33", "play Run"}));
    EXPECT_EQ(panel->m_bTimeShift, 1);
    // The bar: the ring's seconds, nothing buffered yet.
    CSkinSlider& bar = LCD()->m_sldSeek;
    EXPECT_EQ(bar.GetRangeMax(), 5);
    EXPECT_EQ(bar.GetAllowedMax(), 0);
    // The stop: the playback graph goes, the live graph previews again and
    // the buffer file is deleted.
    Write(c.TSPath + "pvr.tmp");
    g_graphLog.clear();
    panel->OnRecord();
    EXPECT_TRUE(LogInOrder(g_graphLog, {"play Stop", "Destroy 2000", "SetGraphMode 11", "Run"}));
    EXPECT_FALSE(Exists(c.TSPath + "pvr.tmp"));
    EXPECT_EQ(panel->m_bTimeShift, 0);
}

TEST_F(PanelTimeShiftTest, FailuresOfTimeShiftRebuildTheLiveGraph)
{
    // The playback graph cannot open the buffer: everything built is taken back.
    g_playback.openAnswer = 0;
    panel->StartTimeShift();
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    EXPECT_EQ(panel->m_pPlaybackGraph, nullptr);
    EXPECT_EQ(panel->m_bTimeShift, 0);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"SetGraphMode 33", "1001 *", "Destroy 2000", "SetGraphMode 11"}));
    std::vector<MSG> errors = Posted(WM_TVX_DEVICE_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].wParam, 2004u);
}

TEST_F(PanelTimeShiftTest, PlayFileRefusals)
{
    CAppContext& c = *context;
    Write(folder() + "film.mpg");
    Write(folder() + "notes.txt");
    struct Case {
        const char* what;
        std::string path;
        std::function<void()> arrange;
    } cases[] = {
        {"not a playable name", folder() + "notes.txt", [] {}},
        {"while recording", folder() + "film.mpg", [&] { panel->OnOneTouchRecord(); }},
        {"the file does not open", folder() + "film.mpg", [&] { g_playback.openAnswer = 0; }},
        {"no playback graph", folder() + "film.mpg",
         [&] { CGraphFactory::SetCreator(DEVTYPE_PLAYBACK, [](int32_t, BOOL) -> CGraphManager* { return nullptr; }); }},
    };
    for (const Case& k : cases) {
        k.arrange();
        g_graphLog.clear();
        const int state = panel->GetPlayState();
        EXPECT_EQ(panel->PlayFile(k.path.c_str()), 0) << k.what;
        EXPECT_EQ(panel->GetPlayState(), state) << k.what;
        // The live picture is untouched.
        EXPECT_FALSE(LogHas(g_graphLog, "Stop")) << k.what;
        EXPECT_FALSE(LogHas(g_graphLog, "SetGraphMode")) << k.what;
        EXPECT_EQ(panel->m_pPlaybackGraph, nullptr) << k.what;
        if (state == PS_RECORDING)
            panel->OnRecord();
        g_playback.openAnswer = 1;
        CGraphFactory::SetCreator(DEVTYPE_PLAYBACK, &MakePlaybackFake);
    }
    // The play list: cancel and an empty name play nothing; a name plays
    // from the save folder.
    counting.chosen = "";
    panel->OnPlayPause();
    EXPECT_EQ(panel->m_bPlaying, 0);
    counting.chosen = "film.mpg";
    panel->OnPlayPause();
    EXPECT_EQ(counting.playLists, 2);
    EXPECT_EQ(panel->GetPlayState(), PS_PLAYBACK);
    EXPECT_EQ(panel->m_bPlaying, 1);
    EXPECT_TRUE(LogHas(g_graphLog, "1001 " + c.SavePath + "film.mpg"));
}

TEST_F(PanelTimeShiftTest, EndOfAPlayedFileRepeatsOrReturnsToLive)
{
    CAppContext& c = *context;
    Write(folder() + "film.mpg");
    ASSERT_EQ(panel->PlayFile((folder() + "film.mpg").c_str()), 1);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"1001 *", "Stop", "SetGraphMode 44", "play SetGraphMode 44", "play Run"}));
    // With repeat: from the start again.
    panel->m_bPlaybackRepeat = 1;
    g_playback.position = 300;
    g_pPlayback->events = {1};
    g_graphLog.clear();
    panel->OnGraphNotify(0, 0);
    EXPECT_EQ(panel->GetPlayState(), PS_PLAYBACK);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"1004 0", "play Run"}));
    // Without: the live picture comes back.
    panel->m_bPlaybackRepeat = 0;
    g_pPlayback->events = {1};
    g_graphLog.clear();
    panel->OnGraphNotify(0, 0);
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"play Stop", "Destroy 2000", "Stop", "SetGraphMode 44", "SetGraphMode 11"}));

    // A transport stream replaces the live picture: the live graph waits with its channel.
    c.ChannelNumber2[tvx::TUNER_DIGITAL] = 7;
    Write(folder() + "show.ts");
    g_playback.kind = 4;
    ASSERT_EQ(panel->PlayFile((folder() + "show.ts").c_str()), 1);
    EXPECT_EQ(panel->m_pSavedLiveGraph, live);
    EXPECT_EQ(c.ChannelNumber2[tvx::TUNER_DIGITAL], 0);
    g_pPlayback->events = {1};
    panel->OnGraphNotify(0, 0);
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    EXPECT_EQ(panel->m_pSavedLiveGraph, nullptr);
    EXPECT_EQ(panel->m_pLiveGraph, live);
    EXPECT_EQ(c.ChannelNumber2[tvx::TUNER_DIGITAL], 7);
    // A lost device on the live graph asks the main window to close (none here: nothing breaks).
    live->events = {31};
    panel->OnGraphNotify(0, 0);
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
}

TEST_F(PanelTimeShiftTest, AFileBesideLiveTvPlaysInAWindowOfItsOwn)
{
    CAppContext& c = *context;
    c.PlaybackPIP = 1;
    c.PIPMode = 0;
    g_playback.caps0 = 0x18000070; // a file reader's graph
    Write(folder() + "film.mpg");
    auto pump = [] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    };
    // The main window the file is dropped onto, over this panel: its drop
    // plays the file and then shows the play button playing.
    static CMainControlPanel* s_panel;
    s_panel = panel.get();
    SetDisplayPanelFactory([](CDisplayWnd*) -> IDisplayPanel* { return s_panel; });
    struct Display {
        CMainControlPanel* panel;
        CDisplayWnd* wnd;
        ~Display()
        {
            // The panel stays the test's: the window goes without it.
            panel->SetOSD(nullptr);
            wnd->m_pPanel = nullptr;
            wnd->DestroyWindow();
        }
    } display{panel.get(), new CDisplayWnd(context.get(), skin.get())};
    SetDisplayPanelFactory(nullptr);
    ASSERT_NE(display.wnd->m_hWnd, nullptr);
    ASSERT_EQ(display.wnd->m_pPanel, panel.get());
    const auto drop = [&](const std::string& path) {
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + path.size() + 2);
        auto* files = static_cast<DROPFILES*>(GlobalLock(mem));
        files->pFiles = sizeof(DROPFILES);
        memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), path.c_str(), path.size());
        GlobalUnlock(mem);
        SendMessageA(display.wnd->m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
    };
    // The ways the window ends: the stop, its close button, its menu's stop,
    // the end of the file.
    struct End {
        const char* what;
        std::function<void(HWND)> act;
    } ends[] = {
        {"stop", [&](HWND) { panel->OnRecord(); }},
        {"close button", [&](HWND w) { SendMessageA(w, WM_COMMAND, 20, 0); }},
        {"menu stop", [&](HWND w) { SendMessageA(w, WM_COMMAND, 127, 0); }},
        {"end of the file, told by the window",
         [&](HWND w) {
             g_pPlayback->events = {1};
             SendMessageA(w, WM_TVX_GRAPH_EVENT, 0, 0);
         }},
    };
    for (const End& e : ends) {
        g_graphLog.clear();
        drop(folder() + "film.mpg");
        ASSERT_EQ(panel->GetPlayState(), PS_PLAYBACK) << e.what;
        ASSERT_EQ(panel->m_SubWindows.size(), 1u) << e.what;
        CDisplayWindow* w = panel->m_SubWindows[0];
        EXPECT_EQ(w->GetKind(), SUBKIND_PLAYBACK) << e.what;
        EXPECT_EQ(w->GetGraph(), panel->m_pPlaybackGraph) << e.what;
        EXPECT_TRUE(IsWindowVisible(w->m_hWnd)) << e.what;
        char title[64] = {};
        GetWindowTextA(w->m_hWnd, title, sizeof title);
        EXPECT_STREQ(title, "film.mpg") << e.what;
        EXPECT_TRUE(LogInOrder(g_graphLog, {"1001 *", "play SetGraphMode 44", "play Run"})) << e.what;
        // Live TV goes on untouched.
        EXPECT_FALSE(LogHas(g_graphLog, "Stop")) << e.what;
        EXPECT_FALSE(LogHas(g_graphLog, "SetGraphMode")) << e.what;
        EXPECT_EQ(panel->m_pSavedLiveGraph, nullptr) << e.what;
        // The drop showed the play button playing.
        EXPECT_EQ(panel->m_btnPlayPause.GetState(), 1) << e.what;
        // The window and its graph go together, back to live.
        e.act(w->m_hWnd);
        pump();
        EXPECT_EQ(panel->GetPlayState(), PS_LIVE) << e.what;
        EXPECT_TRUE(panel->m_SubWindows.empty()) << e.what;
        EXPECT_EQ(panel->m_pPlaybackGraph, nullptr) << e.what;
        EXPECT_EQ(g_pPlayback, nullptr) << e.what;
        EXPECT_FALSE(LogHas(g_graphLog, "Stop")) << e.what;
        EXPECT_FALSE(LCD()->m_sldSeek.IsWindowEnabled()) << e.what;
        EXPECT_EQ(panel->m_btnPlayPause.GetState(), 0) << e.what;
    }
    // A graph that refuses the mode shows nothing, goes, and asks for a rebuild.
    g_playback.refusedMode = GM_MODE_IDLE;
    g_graphLog.clear();
    EXPECT_EQ(panel->PlayFile((folder() + "film.mpg").c_str()), 0);
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    EXPECT_TRUE(panel->m_SubWindows.empty());
    EXPECT_EQ(panel->m_pPlaybackGraph, nullptr);
    EXPECT_EQ(g_pPlayback, nullptr);
    EXPECT_FALSE(LogHas(g_graphLog, "Stop"));
    std::vector<MSG> errors = Posted(WM_TVX_DEVICE_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].wParam, 2004u);
    // A transport stream still replaces the live picture.
    g_playback.refusedMode = -1;
    g_playback.kind = 4;
    Write(folder() + "show.ts");
    ASSERT_EQ(panel->PlayFile((folder() + "show.ts").c_str()), 1);
    EXPECT_TRUE(panel->m_SubWindows.empty());
    EXPECT_EQ(panel->m_pSavedLiveGraph, live);
    panel->OnRecord();
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
}

TEST_F(PanelTimeShiftTest, FullBufferFallsBackWhilePaused)
{
    panel->StartTimeShift();
    ASSERT_EQ(panel->GetPlayState(), PS_TIMESHIFT);
    CSkinSlider& bar = LCD()->m_sldSeek;
    // Three seconds of buffer, then a pause of five in a ring of five seconds.
    Tick(3);
    EXPECT_EQ(bar.GetAllowedMax(), 3);
    EXPECT_EQ(bar.GetPos(), 3);
    panel->TogglePause();
    ASSERT_EQ(panel->GetPlayState(), PS_TIMESHIFT_PAUSED);
    Tick(2);
    EXPECT_EQ(bar.GetAllowedMax(), 5);
    EXPECT_EQ(bar.GetPos(), 3);
    EXPECT_EQ(panel->m_bTimeShiftBufferFull, 0);
    EXPECT_EQ(LCD()->m_digSeconds.GetValue(), 2);
    Tick(1);
    EXPECT_EQ(panel->m_bTimeShiftBufferFull, 1);
    EXPECT_EQ(bar.GetPos(), 2);
    Tick(4);
    EXPECT_EQ(bar.GetPos(), 0);
    EXPECT_EQ(bar.GetAllowedMax(), 5);
    EXPECT_EQ(LCD()->m_digSeconds.GetValue(), 5);
    // Resumed: five seconds behind live, and it stays there.
    panel->Resume();
    Tick(3);
    EXPECT_EQ(bar.GetAllowedMax() - bar.GetPos(), 5);
    panel->OnRecord();
}
