// Recording from the real panel over a recording fake graph: the recorder's
// set-up from each settings source as command orders, the start and its
// refusal, the one-touch steps, and the stop that names the pieces the
// recorder left in the save folder (without deleting any file).
#include "PanelTuningFixture.h"

#include <algorithm>

#include "LastError.h"
#include "PanelSystem.h"
#include "TvxMessages.h"

using namespace tvx;

namespace {

// The panel reads its time through this clock, so a test sets g_now before the call whose time
// matters: the start for a recording's name, the later presses for the minutes that are left.
SYSTEMTIME g_now = {};
struct TestClock : IPanelSystem {
    void LocalTime(SYSTEMTIME* now) override { *now = g_now; }
    // Answers 2^40 bytes for any folder, so low disk space plays no part in these tests.
    bool FreeBytes(const std::string&, uint64_t* bytes) override
    {
        *bytes = 1ULL << 40;
        return true;
    }
} g_clock;

SYSTEMTIME At(int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    SYSTEMTIME t = {};
    t.wYear = 2026, t.wMonth = WORD(month), t.wDay = WORD(day), t.wHour = WORD(hour), t.wMinute = WORD(minute);
    t.wSecond = WORD(second), t.wMilliseconds = WORD(ms);
    return t;
}

// CREATE_ALWAYS empties a file that is already there. The ASSERT leaves this helper but not the
// calling test, so after a failed create the test still goes on to its own checks.
void Touch(const std::string& path, const char* content = "x")
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(h, content, DWORD(strlen(content)), &written, nullptr);
    CloseHandle(h);
}

std::string Read(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<none>";
    char buffer[64] = {};
    DWORD got = 0;
    ReadFile(h, buffer, sizeof(buffer) - 1, &got, nullptr);
    CloseHandle(h);
    return std::string(buffer, got);
}

} // namespace

class PanelRecordingTest : public PanelTuningTest {
protected:
    void SetUp() override
    {
        PanelTuningTest::SetUp();
        SetPanelSystem(&g_clock);
        CAppContext& c = *context;
        // The expected orders and names are worked out from these values: 720 x 576 goes out as
        // 720 * 65536 + 576 = 47186496, a bit rate of 6400 as 6400000, and channel 12 becomes
        // CH012 in file names.
        c.CustomCodec = 0, c.SplitSw = 0, c.Split = 0, c.HwScale = 1, c.Interlace = 1, c.EncMode = 20;
        c.Quality = 13, c.RecFormat = 2, c.RecResX = 720, c.RecResY = 576, c.VideoBitrate = 6400;
        c.AudioBitrate = 224, c.AudioFreq = 48000, c.VBR = 0, c.FrameRate = 0, c.Performance = 1, c.RecLockChn = 0;
        c.VideoDev = "Zentavo Hybrid A+DVB-T Capture";
        c.ChannelNumber2[TUNER_DIGITAL] = 12;
        // The size expected with the user's own codecs, 352 * 65536 + 288 = 23068960. It differs
        // from the recording size above, so the order shows which pair was used.
        c.VideoCodecResX = 352, c.VideoCodecResY = 288;
        folder = c.SavePath;
    }
    void TearDown() override
    {
        SetPanelSystem(nullptr);
        PanelTuningTest::TearDown();
    }
    // A recording from start to stop; the recorder "wrote" the given pieces.
    void Record(const SYSTEMTIME& start, const std::vector<std::string>& pieces)
    {
        // The time comes first because the finished file is named after the start. Each piece gets
        // its own temporary name as content, so a test can read back which piece ended under which
        // name. OnRecord stops here, since a recording is running.
        g_now = start;
        panel->OnOneTouchRecord();
        ASSERT_EQ(panel->GetPlayState(), PS_RECORDING);
        for (const std::string& p : pieces)
            Touch(folder + p, p.c_str());
        panel->OnRecord();
        ASSERT_EQ(panel->GetPlayState(), PS_LIVE);
    }
    std::string folder;
};

TEST_F(PanelRecordingTest, RecorderSetUpPerSettingsSource)
{
    CAppContext& c = *context;
    const std::string path = "422 " + folder + "pvr.tmp";
    // One settings source. The entries in order must be logged in this sequence, with others
    // allowed between them; those in absent must not be logged, and a trailing * there leaves the
    // order's value open.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> order;
        std::vector<std::string> absent;
    } cases[] = {
        {"digital tuner, software MPEG",
         [] {},
         {"2020 1", "520 1", "2001 0", "450 4", "455 12", "456 0", "451 6400000", "452 2500", "453 47186496", "144 0",
          "480 2", "482 2", "484 11", "486 48000", "490 4", "426 0", path},
         {"435 *", "420", "160 *"}},
        {"analog with the user's codecs",
         [&] {
             c.TunerType = TUNER_CABLE, c.CustomCodec = 1, c.WMVPath = "C:\\rec\\second.wmv";
             c.VideoCodec = "Window Media Format", c.AudioCodec = "MPEG Layer-3";
         },
         {"435 C:\\rec\\second.wmv", "2020 0", "520 0", "2001 0", "420", "421", "453 23068960", path},
         {"450 *", "484 *"}},
        {"split and the bit-rate table's own index",
         [&] { c.SplitSw = 1, c.Split = 650, c.AudioBitrate = 7, c.Performance = 3, c.Quality = 0, c.RecFormat = 1; },
         {"450 0", "455 24", "452 2500", "484 7", "426 650", path},
         {}},
        {"a bit rate outside the table", [&] { c.AudioBitrate = 999; }, {"484 11", path}, {}},
        {"time-shift on the digital tuner",
         [&] {
             // Time-shift has its own folder and formats: 192 gives audio index 10, where the 224
             // of the ordinary settings gives 11. TSPath ends in a backslash, and the expected
             // file is just pvr.tmp added to it.
             panel->m_bTimeShift = 1;
             c.TSPath = folder + "ts\\", c.TSFormat = 2, c.TSResX = 720, c.TSResY = 576, c.TSAudioBitrate = 192;
         },
         {"451 15000000", "484 10", "426 0", "422 " + folder + "ts\\pvr.tmp"},
         {}},
        {"a digital schedule with the transport-stream preset",
         [&] {
             CScheduleItem item;
             item.Date = 20260315, item.StartTime = 2130, item.Source = 5, item.QualityPreset = 15, item.RecFormat = 2;
             // Width and height share one integer, 720 in the upper 16 bits and 576 in the lower.
             // The item's own rates are expected in the orders: 6000 as 6000000 and 256 as audio
             // index 12, not the 6400 and 224 of the settings.
             item.Resolution = (720 << 16) | 576, item.VideoBitrate = 6000, item.AudioBitrate = 256;
             c.m_schedules.m_aSchedules.push_back(item);
             // Date and time together pick the item from the list, so both must equal the values
             // stored in it.
             panel->m_bScheduledRecording = 1, panel->m_nScheduleDate = 20260315, panel->m_nScheduleTime = 2130;
         },
         {"160 2", "451 6000000", "484 12", path},
         {}},
    };
    for (Case& k : cases) {
        // The cases share one context, so these fields are put back before each. Split is not: it
        // still holds 650 after the split case, but with SplitSw back at 0 the time-shift case
        // expects "426 0".
        c.TunerType = TUNER_DIGITAL, c.CustomCodec = 0, c.SplitSw = 0, c.AudioBitrate = 224, c.Performance = 1;
        c.Quality = 13, c.RecFormat = 2;
        panel->m_bTimeShift = 0, panel->m_bScheduledRecording = 0;
        c.m_schedules.m_aSchedules.clear();
        k.arrange();
        // Cleared after arrange, so only the orders of this start are compared; one left from the
        // case before could otherwise satisfy the list.
        g_graphLog.clear();
        panel->StartRecording();
        EXPECT_TRUE(LogInOrder(g_graphLog, k.order)) << k.what;
        // "435 *" is cut to "435 ", so that order fails the case whatever its value. An entry must
        // not be empty, because back() needs a character.
        for (const std::string& a : k.absent)
            EXPECT_FALSE(LogHas(g_graphLog, a.back() == '*' ? a.substr(0, a.size() - 1) : a)) << k.what << ": " << a;
    }
}

TEST_F(PanelRecordingTest, EncodersArePickedByName)
{
    CAppContext& c = *context;
    c.TunerType = TUNER_CABLE, c.CustomCodec = 1, c.VideoCodec = "Second", c.AudioCodec = "Missing";
    // The graph gets just the addresses of these local lists, which is why its pointers are set to
    // null at the end, before the lists go out of scope.
    CDShowDeviceList videos(GUID_NULL, "video"), audios(GUID_NULL, "audio");
    videos.AddTail(CDeviceEntry::CreatePseudo(L"First", 0, 1));
    videos.AddTail(CDeviceEntry::CreatePseudo(L"Second", 0, 2));
    audios.AddTail(CDeviceEntry::CreatePseudo(L"PCM", 0, 1));
    graph->videoEncoders = &videos, graph->audioEncoders = &audios;
    g_LastError.Clear();
    panel->StartRecording();
    // The video name is found and the audio name is not: 400 carries the encoder's name, no 410 is
    // sent, and the last error tells of the audio side. The second start turns this round and gets
    // the other code. Orders 420 and 421 are expected both times.
    EXPECT_TRUE(LogInOrder(g_graphLog, {"420", "400 Second", "421"}));
    EXPECT_FALSE(LogHas(g_graphLog, "410"));
    EXPECT_EQ(g_LastError.GetError(), 0x10010009);
    c.VideoCodec = "None of them", c.AudioCodec = "PCM";
    g_LastError.Clear();
    g_graphLog.clear();
    panel->StartRecording();
    EXPECT_TRUE(LogInOrder(g_graphLog, {"420", "421", "410 PCM", "413"}));
    EXPECT_FALSE(LogHas(g_graphLog, "400"));
    EXPECT_EQ(g_LastError.GetError(), 0x10010008);
    graph->videoEncoders = graph->audioEncoders = nullptr;
}

TEST_F(PanelRecordingTest, StartAndStopRunTheGraphInOrder)
{
    g_now = At(3, 15, 21, 30);
    panel->OnOneTouchRecord();
    EXPECT_EQ(panel->GetPlayState(), PS_RECORDING);
    // Order 174 carries the mute: 1 before the graph changes mode, and 0 again only after Run, so
    // the switch itself is silent. The file path has to be set before recording mode 22 begins.
    EXPECT_TRUE(LogInOrder(g_graphLog, {"422 *", "174 1", "SetGraphMode 22", "1107 7 0", "Run", "174 0"}));
    EXPECT_EQ(panel->m_bPlaying, 1);
    EXPECT_EQ(panel->m_dwButtonMask, 0x10702u | 0x100u);
    g_graphLog.clear();
    // The fake graph writes no file, so the test puts the recorder's piece there itself. The kind
    // it reports decides the extension at the stop: 2 gives .ts.
    Touch(folder + "pvr.tmp");
    graph->recordKind = 2;
    panel->OnRecord();
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"174 1", "SetGraphMode 11", "1107 7 1", "Run", "174 0", "430", "161"}));
    EXPECT_EQ(context->m_strRecordExt, ".ts");
    // The name is CH, the channel in three digits, month and day, then the hour and minute of the
    // start. The whole folder is compared, so pvr.tmp must have been renamed and not copied.
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"CH012_0315_2130.ts"});
}

TEST_F(PanelRecordingTest, RefusedRecordModeRestoresTheSound)
{
    graph->refuseRecord = 1;
    // With Mute on, the last 174 must carry 1 again: a refused start gives back the user's own
    // setting and does not simply switch the sound on.
    context->Mute = 1;
    g_LastError.Clear();
    panel->OnOneTouchRecord();
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    EXPECT_EQ(g_LastError.GetError(), 0x10040001);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"174 1", "SetGraphMode 22", "174 1"}));
    EXPECT_FALSE(LogHas(g_graphLog, "Run"));
    MSG msg;
    // The error is posted to the panel's window, so it waits in the queue until the test takes it
    // out.
    ASSERT_TRUE(PeekMessageA(&msg, panel->m_hWnd, WM_TVX_DEVICE_ERROR, WM_TVX_DEVICE_ERROR, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2004u);
}

TEST_F(PanelRecordingTest, APathTooLongFailsTheStart)
{
    // A schedule's folder can be of any length: nothing is cut or overrun.
    context->SavePath = "C:\\" + std::string(260, 'd') + "\\";
    panel->OnOneTouchRecord();
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
    // The refusal comes before the recorder gets a path and before the graph leaves live mode, so
    // there is nothing to undo.
    EXPECT_FALSE(LogHas(g_graphLog, "422"));
    EXPECT_FALSE(LogHas(g_graphLog, "SetGraphMode"));
    EXPECT_EQ(panel->m_strLastPanelText, "The recording folder's path is too long.");
}

TEST_F(PanelRecordingTest, OneTouchStepsCountFromRealTimes)
{
    // The text expected after three steps, which set a limit of 90 minutes. Ten minutes have
    // passed in the first two rows, leaving 80. In the third it is 9 minutes 59 seconds, counted
    // as 9 full minutes, so 81 are left.
    struct Case {
        SYSTEMTIME start, now;
        const char* left;
    } cases[] = {
        {At(3, 15, 21, 30), At(3, 15, 21, 40), ": 80 "},
        // Across a month's end (day of month going back).
        {At(3, 31, 23, 55), At(4, 1, 0, 5), ": 80 "},
        {At(3, 15, 21, 30, 50), At(3, 15, 21, 40, 49), ": 81 "},
    };
    for (const Case& k : cases) {
        g_now = k.start;
        panel->OnOneTouchRecord();
        ASSERT_EQ(panel->GetPlayState(), PS_RECORDING);
        g_now = k.now;
        // The press that started the recording is not a step; the next three are. Two more presses
        // then go past the last step and back to 0.
        for (int step = 1; step <= 3; ++step)
            panel->OnOneTouchRecord();
        EXPECT_EQ(panel->m_nOneTouchStep, 3);
        EXPECT_NE(panel->m_strLastPanelText.find(k.left), std::string::npos) << panel->m_strLastPanelText;
        panel->OnOneTouchRecord();
        panel->OnOneTouchRecord();
        EXPECT_EQ(panel->m_nOneTouchStep, 0);
        panel->OnRecord();
    }
}

TEST_F(PanelRecordingTest, NamesPiecesAndKeepsEveryExistingFile)
{
    graph->recordKind = 2;
    // Split pieces with a side file, and a gap after the third.
    Record(At(3, 15, 21, 30, 5, 7), {"pvr.tmp", "pvr.tsb", "pvr001.tmp", "pvr002.tmp", "pvr004.tmp"});
    // The first piece takes the bare name and later ones add their three digits to it. The search
    // ends at the missing pvr003.tmp, so pvr004.tmp keeps its temporary name.
    EXPECT_EQ(FilesIn(folder),
              (std::vector<std::string>{"CH012_0315_2130.ts", "CH012_0315_2130.tsb", "CH012_0315_2130001.ts",
                                        "CH012_0315_2130002.ts", "pvr004.tmp"}));
    EXPECT_EQ(Read(folder + "CH012_0315_2130001.ts"), "pvr001.tmp");
    EXPECT_EQ(panel->m_strLastPanelText, "CH012_0315_2130.ts");
    DeleteFileA((folder + "pvr004.tmp").c_str());

    // The same minute again: the seconds and milliseconds keep both; nothing is overwritten.
    Record(At(3, 15, 21, 30, 41, 9), {"pvr.tmp"});
    EXPECT_EQ(Read(folder + "CH012_0315_2130.ts"), "pvr.tmp");
    // 4109 is second 41 and millisecond 9, two digits each. The four files named before and this
    // one make five, which is why the leftover piece was deleted first.
    EXPECT_EQ(Read(folder + "CH012_0315_2130_4109.ts"), "pvr.tmp");
    EXPECT_EQ(FilesIn(folder).size(), 5u);

    // Only a later piece's name is taken: the whole recording moves to a free base.
    Touch(folder + "CH012_0315_2200001.ts", "kept");
    Record(At(3, 15, 22, 0, 1, 2), {"pvr.tmp", "pvr001.tmp"});
    EXPECT_EQ(Read(folder + "CH012_0315_2200001.ts"), "kept");
    EXPECT_EQ(Read(folder + "CH012_0315_2200_0102.ts"), "pvr.tmp");
    EXPECT_EQ(Read(folder + "CH012_0315_2200_0102001.ts"), "pvr001.tmp");
    EXPECT_FALSE(LogHas(FilesIn(folder), "pvr"));
}

TEST_F(PanelRecordingTest, PvrNumbersWithoutAKnownSource)
{
    CAppContext& c = *context;
    // This source has no name of its own here, so the file gets Pvr and a three-digit number, 000,
    // 001, 002, ahead of the date and time.
    c.SourceType = 5, c.TunerType = TUNER_CABLE, c.EncMode = 20;
    graph->muxer = "Zorir MPEG Encoder";
    Record(At(3, 15, 21, 30), {"pvr.tmp"});
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Pvr0000315_2130.mpg"});
    Record(At(3, 15, 21, 45), {"pvr.tmp"});
    Record(At(3, 15, 22, 0), {"pvr.tmp"});
    EXPECT_EQ(FilesIn(folder),
              (std::vector<std::string>{"Pvr0000315_2130.mpg", "Pvr0010315_2145.mpg", "Pvr0020315_2200.mpg"}));
    // Other sources and muxers.
    c.SourceType = 2, graph->muxer = "asf Writer";
    Record(At(3, 16, 8, 5), {"pvr.tmp"});
    c.SourceType = 3, graph->muxer = "AVI Mux";
    Record(At(3, 16, 8, 6), {"pvr.tmp"});
    // Without a muxer name the extension follows the user's codec, here .wmv. The two recordings
    // before took theirs from the muxer: asf gives .wmv and AVI gives .avi.
    c.SourceType = 4, graph->muxer.clear(), c.CustomCodec = 1, c.VideoCodec = "Window Media Format";
    Record(At(3, 16, 8, 7), {"pvr.tmp"});
    const std::vector<std::string> files = FilesIn(folder);
    for (const char* name : {"COMP_0316_0805.wmv", "SVIDEO_0316_0806.avi", "YRYBY_0316_0807.wmv"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
}

TEST_F(PanelRecordingTest, CloseStopsARunningRecordingFirst)
{
    graph->recordKind = 3;
    g_now = At(3, 15, 21, 30);
    panel->OnOneTouchRecord();
    ASSERT_EQ(panel->GetPlayState(), PS_RECORDING);
    Touch(folder + "pvr.tmp");
    // The extension comes from the graph's record kind, so .mp3 shows that the stop and the naming
    // ran while the graph was still there.
    panel->CloseCaptureDevice();
    EXPECT_EQ(panel->m_pLiveGraph, nullptr);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"CH012_0315_2130.mp3"});
}

TEST_F(PanelRecordingTest, FormatMenuAndPresets)
{
    CAppContext& c = *context;
    std::vector<std::string> items;
    // The menu hook is a plain function pointer and its lambda can capture nothing, so it reaches
    // the local list through this static.
    static std::vector<std::string>* s_items;
    s_items = &items;
    CMainControlPanel::TrackMenuFn saved = CMainControlPanel::s_pfnTrackMenu;
    CMainControlPanel::s_pfnTrackMenu = [](HMENU menu, int, int, HWND) -> UINT {
        s_items->clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[128] = {};
            GetMenuStringA(menu, i, text, sizeof(text), MF_BYPOSITION);
            s_items->push_back(std::to_string(GetMenuItemID(menu, i)) + " " + text);
        }
        // 0 means that nothing was chosen, so showing a menu here stores no preset and starts no
        // recording.
        return 0;
    };
    panel->OnRecordFormatMenu();
    EXPECT_EQ(items, (std::vector<std::string>{"5050 Record as MPEG-II file.", "5051 Record audio only.",
                                               "5052 Record as full transport stream."}));
    c.TunerType = TUNER_CABLE;
    // Widths and heights in pairs; the 0 x 0 pair adds no item. The same sizes give one item fewer
    // with the M630 device below, which gets no PAL VCD.
    graph->sizes = {720, 576, 352, 288, 0, 0, 640, 480};
    panel->OnRecordFormatMenu();
    EXPECT_EQ(items, (std::vector<std::string>{"5066 PAL DVD", "5061 PAL 1/4 DVD", "5062 PAL VCD"}));
    c.VideoDev = "Zentavo M630 Video Capture";
    panel->OnRecordFormatMenu();
    EXPECT_EQ(items, (std::vector<std::string>{"5066 PAL DVD", "5061 PAL 1/4 DVD"}));
    CMainControlPanel::s_pfnTrackMenu = saved;

    // A preset is stored, then the recording starts.
    c.VideoDev = "Zentavo Hybrid A+DVB-T Capture";
    // Both values differ from what the preset stores, so the 224 and 0 checked below can only come
    // from the command.
    c.AudioBitrate = 128, c.VBR = 1;
    g_graphLog.clear();
    panel->OnRecordFormatCommand(5057);
    EXPECT_EQ(c.Quality, 4);
    EXPECT_EQ(c.RecFormat, 1);
    EXPECT_EQ(c.RecResX, 352);
    EXPECT_EQ(c.RecResY, 240);
    EXPECT_EQ(c.AudioFreq, 44100);
    EXPECT_EQ(c.AudioBitrate, 224);
    EXPECT_EQ(c.VBR, 0);
    EXPECT_TRUE(LogInOrder(g_graphLog, {"450 1", "SetGraphMode 22"}));
    panel->OnRecord();
    // Digital: the menu's record kinds.
    c.TunerType = TUNER_DIGITAL;
    // Each menu command must send its record kind before the graph enters recording mode. OnRecord
    // ends each round, so the next command starts from live again.
    for (auto [id, kind] : {std::pair{5052u, 2}, {5051u, 3}, {5050u, 1}}) {
        g_graphLog.clear();
        panel->OnRecordFormatCommand(id);
        EXPECT_TRUE(LogInOrder(g_graphLog, {"160 " + std::to_string(kind), "SetGraphMode 22"})) << id;
        panel->OnRecord();
    }
}
