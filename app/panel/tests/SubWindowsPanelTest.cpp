// The panel's secondary display windows over the recording fakes: a second
// device that cannot be opened, a position beyond the device list, the
// pointer-carrying messages that count only from the program's own thread,
// a service outside its table, the device closed with windows open, the key mapper told the tuner is busy while a second device sets up,
// and a window's own recording (its commands in order, a refused record or
// preview mode and a name that cannot be given, told on the window).
#include "CardPanelFixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "DisplayWindow.h"
#include "TelvixDTVApp.h"

namespace {

std::string g_boxText;
int g_boxes = 0;
int RecordingBox(HWND, const char* text, const char*, UINT)
{
    g_boxText = text ? text : "";
    ++g_boxes;
    return IDOK;
}

CGraphManager* NoGraph(int32_t, BOOL)
{
    return nullptr;
}

// A fake that may refuse the record or the preview mode.
class CRecordingGraph : public CFakeGraph {
public:
    using CFakeGraph::CFakeGraph;
    int SetGraphMode(int32_t mode) override
    {
        CFakeGraph::SetGraphMode(mode);
        return (mode == GM_MODE_RECORD && refuseRecord) || (mode == GM_MODE_PREVIEW && refusePreview) ? 0 : 1;
    }
    bool refuseRecord = false, refusePreview = false;
};

// The log from the first entry that starts with from, without the frame
// rate's value (a float the fake reads as a double).
std::vector<std::string> LogFrom(const std::string& from)
{
    std::vector<std::string> out;
    bool on = false;
    for (const std::string& e : g_graphLog) {
        on = on || e.compare(0, from.size(), from) == 0;
        if (on)
            out.push_back(e.compare(0, 4, "452 ") == 0 ? "452" : e);
    }
    return out;
}

// A key mapper's window ("Class of Telvix Management") on a thread of its
// own, putting the busy notices it gets into the graph log: the panel waits
// for each, so they fall between the graph commands in their order.
class CKeyMapperStandIn {
public:
    CKeyMapperStandIn()
    {
        m_thread = std::thread([this] {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = &Proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = TVX_CLASS_KEY_MAPPER;
            RegisterClassA(&wc);
            m_hWnd = CreateWindowExA(0, TVX_CLASS_KEY_MAPPER, "Telvix Management", WS_POPUP, 0, 0, 1, 1, nullptr,
                                     nullptr, wc.hInstance, nullptr);
            m_nThread = GetCurrentThreadId();
            m_bReady = true;
            MSG m;
            while (GetMessageA(&m, nullptr, 0, 0) > 0)
                DispatchMessageA(&m);
            DestroyWindow(m_hWnd);
            UnregisterClassA(TVX_CLASS_KEY_MAPPER, wc.hInstance);
        });
        while (!m_bReady)
            Sleep(5);
    }
    ~CKeyMapperStandIn()
    {
        PostThreadMessageA(m_nThread, WM_QUIT, 0, 0);
        m_thread.join();
    }
    HWND m_hWnd = nullptr;

private:
    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_TVX_TUNER_BUSY) {
            g_graphLog.push_back("busy " + std::to_string(wp) + " " + std::to_string(lp));
            return 0;
        }
        return DefWindowProcA(wnd, msg, wp, lp);
    }
    std::thread m_thread;
    std::atomic<bool> m_bReady{false};
    DWORD m_nThread = 0;
};

size_t IndexOf(const std::vector<std::string>& log, const std::string& entry)
{
    return static_cast<size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
}

} // namespace

using SubWindowsPanelTest = CardPanelTest;

TEST_F(SubWindowsPanelTest, TheKeyMapperHearsTheTunerIsBusyWhileASecondDeviceSetsUp)
{
    CKeyMapperStandIn keyMapper;
    ASSERT_NE(keyMapper.m_hWnd, nullptr);
    ASSERT_EQ(FindWindowA(TVX_CLASS_KEY_MAPPER, nullptr), keyMapper.m_hWnd);
    g_graphLog.clear();
    ASSERT_EQ(panel->OpenSecondDeviceWindow(0, 5364), 1);
    ASSERT_EQ(panel->m_SubWindows.size(), 1u);
    const std::vector<std::string> log = g_graphLog;
    const size_t busy = IndexOf(log, "busy 1 1"), free = IndexOf(log, "busy 0 1");
    ASSERT_LT(busy, log.size()) << Joined(log);
    ASSERT_LT(free, log.size()) << Joined(log);
    // Busy around the input, tuner, capture kind and country set-up alone
    // (a DVB-T window: the first input, the digital side).
    const auto command = [](int32_t code, int32_t value) { return std::to_string(code) + " " + std::to_string(value); };
    const std::vector<std::string> during(log.begin() + busy, log.begin() + free + 1);
    const std::vector<std::string> expected = {"busy 1 1",
                                               command(GMC_SELECT_VIDEO_CONNECTOR, 1),
                                               command(GMC_SET_TUNER_MODE, 1),
                                               command(GMC_SELECT_CAPTURE_KIND, GM_STATUS_HAS_DIGITAL),
                                               command(GMC_SET_COUNTRY_CODE, context->m_nCountryCode),
                                               "busy 0 1"};
    EXPECT_EQ(during, expected) << Joined(log);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.compare(0, 5, "busy ") == 0; }),
              2)
        << Joined(log);
    // No busy notice when the device does not open.
    panel->CloseSubWindows();
    EXPECT_TRUE(panel->m_SubWindows.empty());
    ASSERT_EQ(CGraphFactory::SetCreator(DEVTYPE_HYBRID, &NoGraph), 1);
    CMainControlPanel::s_pfnMessageBox = &RecordingBox;
    g_graphLog.clear();
    EXPECT_EQ(panel->OpenSecondDeviceWindow(0, 5364), 0);
    EXPECT_FALSE(Contains(g_graphLog, "busy 1 1")) << Joined(g_graphLog);
}

TEST_F(SubWindowsPanelTest, ClosingTheDeviceClosesTheWindowsBeforeTheMainGraph)
{
    ASSERT_EQ(panel->OpenSecondDeviceWindow(0, 5364), 1);
    ASSERT_EQ(panel->OpenSecondDeviceWindow(0, 5364), 1);
    ASSERT_EQ(panel->m_SubWindows.size(), 2u);
    g_graphLog.clear();
    panel->CloseCaptureDevice();
    EXPECT_TRUE(panel->m_SubWindows.empty());
    EXPECT_EQ(panel->m_pLiveGraph, nullptr);
    // The windows' graphs go first (each muted, its picture let go),
    // then the main graph is released, stopped and destroyed.
    const std::vector<std::string> expected = {"174 1",       "604 0",  "Destroy 206", "174 1",      "604 0",
                                               "Destroy 206", "1107 7", "Stop",        "Destroy 206"};
    EXPECT_EQ(g_graphLog, expected) << Joined(g_graphLog);
}

TEST_F(SubWindowsPanelTest, ASecondDeviceThatDoesNotOpenShowsTheMessageAndOpensNothing)
{
    CMainControlPanel::s_pfnMessageBox = &RecordingBox;
    g_boxes = 0;
    ASSERT_EQ(CGraphFactory::SetCreator(DEVTYPE_HYBRID, &NoGraph), 1);
    EXPECT_EQ(panel->OpenSecondDeviceWindow(0, 5364), 0);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(g_boxText, context->m_language.Text(115));
    EXPECT_TRUE(panel->m_SubWindows.empty());
    // A command position beyond the device list opens nothing and says nothing.
    ASSERT_EQ(CGraphFactory::SetCreator(DEVTYPE_HYBRID, &MakeSnapshotGraph), 1);
    g_graphLog.clear();
    panel->SendMessage(WM_COMMAND, 5364 + 99, 0);
    panel->SendMessage(WM_COMMAND, 5764 + 42, 0);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_TRUE(panel->m_SubWindows.empty());
    EXPECT_FALSE(Contains(g_graphLog, "Open 206")) << Joined(g_graphLog);
}

TEST_F(SubWindowsPanelTest, PointerMessagesCountOnlyFromTheProgramsOwnThread)
{
    // Channel 5 shares channel 1's multiplex: the next free one for a window.
    context->m_db.Digital()[5].Frequency = context->m_db.Digital()[1].Frequency;
    const RECT place = {10, 10, 330, 250};
    auto* window = new CDisplayWindow(panel->m_hWnd, panel.get(), &place, nullptr, nullptr, -1);
    ASSERT_NE(window->m_hWnd, nullptr);
    window->m_nChannel = 7;
    const HWND w = window->m_hWnd, p = panel->m_hWnd;

    int channel = -5, next = -1, closed = -9;
    RECT away = {500, 500, 600, 600};
    using Send = void (*)(HWND, UINT, WPARAM, LPARAM);
    struct Kind {
        const char* name;
        Send send;
    };
    const Kind kinds[] = {
        {"SendMessage", [](HWND h, UINT m, WPARAM wp, LPARAM lp) { SendMessageA(h, m, wp, lp); }},
        // Sent without waiting for the answer, they reach the window as sent
        // messages too (InSendMessageEx gives ISMEX_NOTIFY, ISMEX_CALLBACK).
        {"SendNotifyMessage", [](HWND h, UINT m, WPARAM wp, LPARAM lp) { SendNotifyMessageA(h, m, wp, lp); }},
        {"SendMessageCallback",
         [](HWND h, UINT m, WPARAM wp, LPARAM lp) {
             SendMessageCallbackA(
                 h, m, wp, lp, [](HWND, UINT, ULONG_PTR, LRESULT) {}, 0);
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        std::atomic<bool> done{false};
        std::thread other([&] {
            k.send(w, WM_TVX_SUB_GET_CHANNEL, reinterpret_cast<WPARAM>(&channel), 0);
            k.send(w, WM_TVX_SUB_MOVE, reinterpret_cast<WPARAM>(&away), 0);
            k.send(w, WM_TVX_SUB_REPARENT, 0, reinterpret_cast<LPARAM>(&away));
            k.send(p, WM_TVX_SUB_NEXT_CHANNEL, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&next));
            k.send(p, WM_TVX_SUB_PREV_CHANNEL, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&next));
            k.send(p, WM_TVX_SUB_CLOSE_SUBCHANNELS, reinterpret_cast<WPARAM>(&closed), 0);
            // Sent last: answered once the six before it were handled.
            SendMessageA(p, WM_NULL, 0, 0);
            done = true;
        });
        while (!done) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            Sleep(5);
        }
        other.join();
        EXPECT_EQ(channel, -5);
        EXPECT_EQ(next, -1);
        EXPECT_EQ(closed, -9);
        EXPECT_EQ(window->GetWindowRect().left, 10);
    }

    // The program's own sends are honoured.
    window->SendMessage(WM_TVX_SUB_GET_CHANNEL, reinterpret_cast<WPARAM>(&channel), 0);
    EXPECT_EQ(channel, 7);
    panel->SendMessage(WM_TVX_SUB_NEXT_CHANNEL, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&next));
    EXPECT_EQ(next, 5);
    panel->SendMessage(WM_TVX_SUB_CLOSE_SUBCHANNELS, reinterpret_cast<WPARAM>(&closed), 0);
    EXPECT_EQ(closed, 0);

    // Posted, the message filter drops them; other messages go on.
    CTelvixDTVApp app;
    for (UINT msg : {WM_TVX_SUB_GET_CHANNEL, WM_TVX_SUB_MOVE, WM_TVX_SUB_REPARENT}) {
        MSG m = {w, msg, reinterpret_cast<WPARAM>(&channel), 0, 0, {}};
        EXPECT_TRUE(app.PreTranslateMessage(&m)) << msg;
    }
    for (UINT msg : {WM_TVX_SUB_NEXT_CHANNEL, WM_TVX_SUB_PREV_CHANNEL, WM_TVX_SUB_CLOSE_SUBCHANNELS}) {
        MSG m = {p, msg, 0, reinterpret_cast<LPARAM>(&next), 0, {}};
        EXPECT_TRUE(app.PreTranslateMessage(&m)) << msg;
    }
    MSG tune = {w, WM_TVX_SUB_TUNE, 3, 0, 0, {}};
    EXPECT_FALSE(app.PreTranslateMessage(&tune));
    delete window;
}

TEST_F(SubWindowsPanelTest, AServiceNumberOrAudioIndexOutsideItsTableTunesNothing)
{
    FakeCardKind digital;
    digital.caps.nCaps0 = 0x100000 | 0x40;
    digital.caps.nCaps1 = 0;
    g_fakeKinds[998] = digital;
    CRecordingGraph graph(998, TRUE);
    const RECT place = {10, 10, 330, 250};
    auto* window = new CDisplayWindow(panel->m_hWnd, panel.get(), &place, nullptr, nullptr, -1);
    window->AttachGraph(&graph);
    ASSERT_EQ(window->GetKind(), SUBKIND_DIGITAL);
    tvx::ChannelRecord& ch = context->m_db.Digital()[7];
    ch.Frequency = 506000;
    tvx::ServiceDetailRecord& sv = context->m_db.Services()[7];
    sv.SID = 0x301, sv.VideoPID = 0x401, sv.AudioPID = 0, sv.AudioPIDTable[0] = 0x402;
    const std::string tune = std::to_string(GMC_SET_DTV_CHANNEL) + " ";
    const auto tunes = [&] {
        return std::count_if(g_graphLog.begin(), g_graphLog.end(),
                             [&](const std::string& e) { return e.compare(0, tune.size(), tune) == 0; });
    };
    struct Row {
        int number, audioIndex;
        long tuned;
    } rows[] = {{7, 0, 1}, {-1, 0, 0}, {tvx::kChannelsPerTable, 0, 0}, {7, 8, 0}, {7, -1, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.number) + " " + std::to_string(r.audioIndex));
        ch.Number = static_cast<int16_t>(r.number);
        sv.AudioPID = r.audioIndex;
        g_graphLog.clear();
        window->TuneToChannel(7);
        EXPECT_EQ(tunes(), r.tuned) << Joined(g_graphLog);
    }
    window->AttachGraph(nullptr);
    delete window;
}

TEST_F(SubWindowsPanelTest, AWindowsRecordingSendsItsCommandsInOrderAndTellsWhatWentWrongOnTheWindow)
{
    CAppContext& c = *context;
    c.SavePath = program + "\\shots\\";
    c.CustomCodec = 0, c.EncMode = 0, c.RecFormat = 2, c.Quality = 1, c.Performance = 2, c.VBR = 0;
    c.VideoBitrate = 6400, c.RecResX = 720, c.RecResY = 576, c.AudioBitrate = 224, c.AudioFreq = 48000;
    c.Interlace = 1, c.SplitSw = 0, c.HwScale = 0, c.Format = "PAL_B";
    FakeCardKind digital;
    digital.caps.nCaps0 = 0x100000 | 0x40;
    digital.caps.nCaps1 = 0;
    g_fakeKinds[999] = digital;
    CRecordingGraph graph(999, TRUE);
    const RECT place = {10, 10, 330, 250};
    auto* window = new CDisplayWindow(panel->m_hWnd, panel.get(), &place, nullptr, nullptr, -1);
    window->AttachGraph(&graph);
    window->m_nChannel = 12;

    // The start: built-in encoder settings, then the file and the record mode.
    g_graphLog.clear();
    window->SendMessage(WM_COMMAND, 131, 0);
    EXPECT_EQ(window->m_bRecording, 1);
    const std::vector<std::string> expected = {
        "2020 1", "520 1", "2001 0", "450 4",     "455 16", "456 0", "451 6400000", "452", "453 47186496",   "144 1",
        "480 2",  "482 2", "484 11", "486 48000", "490 4",  "426 0", "160 2",       "422", "SetGraphMode 22"};
    std::vector<std::string> got = LogFrom("2020 ");
    for (std::string& e : got)
        if (e.compare(0, 4, "422 ") == 0)
            e = "422";
    got.resize(std::min(got.size(), expected.size()));
    EXPECT_EQ(got, expected);

    // The stop: no file came (the fake records nothing), so no name can be
    // given: the window is not recording and shows the temporary name.
    window->SendMessage(WM_COMMAND, 131, 0);
    EXPECT_EQ(window->m_bRecording, 0);
    EXPECT_EQ(window->LastText().compare(0, 3, "pvr"), 0) << window->LastText();
    EXPECT_NE(window->LastText().find(".tmp"), std::string::npos) << window->LastText();

    // A refused record mode is told on the window, not through the panel.
    graph.refuseRecord = true;
    const std::string panelText = panel->m_strLastPanelText;
    window->SendMessage(WM_COMMAND, 131, 0);
    EXPECT_EQ(window->m_bRecording, 0);
    EXPECT_EQ(window->LastText(), "The recording could not start.");
    EXPECT_EQ(panel->m_strLastPanelText, panelText);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, panel->m_hWnd, WM_TVX_DEVICE_ERROR, WM_TVX_DEVICE_ERROR, PM_NOREMOVE));

    // A refused preview mode at the stop keeps the recording going.
    graph.refuseRecord = false;
    window->SendMessage(WM_COMMAND, 131, 0);
    ASSERT_EQ(window->m_bRecording, 1);
    graph.refusePreview = true;
    window->SendMessage(WM_COMMAND, 131, 0);
    EXPECT_EQ(window->m_bRecording, 1);
    EXPECT_EQ(window->LastText(), "The recording could not stop.");
    graph.refusePreview = false;
    window->SendMessage(WM_COMMAND, 131, 0);
    EXPECT_EQ(window->m_bRecording, 0);
    window->AttachGraph(nullptr);
    delete window;
}
