// The playback manager under Wine: the factory's "Playback Device" plays
// the composed transport streams through the virtual device, the digital
// stand-ins, the suite's decoder and VMR-9; seeks, answers its commands,
// shows a second service on a sub-channel graph, and refuses bad files
// clearly with nothing left in its graph.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "GraphCommands.h"
#include "GraphFactory.h"
#include "GraphSnapshot.h"
#include "GuiTest.h"
#include "LastError.h"
#include "PlaybackGraphManager.h"
#include "PlaybackTestSupport.h"
#include "RegisteredLibraries.h"
#include "StreamTools.h"
#include "SubChannelGraph.h"
#include "TelvixTeletext.h"
#include "TestStreams.h"
#include "TvixDec.h"

namespace {

using namespace tvx::playtest;
using tvx::ts::test::Manifest;
using tvx::ts::test::ReadManifest;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new tvx::rec::test::RegisteredLibraries(
    {L"TvixVDev.ax", L"TelvixSimBdaStream.dll", L"TelvixSimPsiParser.dll", L"TelvixSimMpeg2Demux.dll",
     L"TelvixSimAudioDecoder.dll", L"TvixDec.ax", L"TelvixTeletext.ax"}));

// Binary mode matters: in text mode Windows would write every 0x0A byte as two bytes and shift the
// packet boundaries. An empty vector still leaves a file of zero bytes, which the bad-file test
// relies on.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads the volume back from the renderer itself, in hundredths of a decibel: 0 is full and -10000
// is silence. The starting value 1 lies outside that range, so a graph without IBasicAudio cannot
// match an expected volume.
long RendererVolume(IGraphBuilder* graph)
{
    IBasicAudio* audio = nullptr;
    long volume = 1;
    if (graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)) == S_OK) {
        audio->get_Volume(&volume);
        audio->Release();
    }
    return volume;
}

// The picture of a video window as the screen shows it: its top-left
// quarter (where the composed streams' pictures lie), RGB.
std::vector<uint8_t> WindowPicture(const wchar_t* caption)
{
    std::vector<uint8_t> rgb, quarter;
    int width = 0, height = 0;
    HWND wnd = FindWindowW(nullptr, caption);
    // A missing window or a failed capture gives an empty picture, which PictureDifference then
    // reports as -1.
    if (!wnd || !tvx::guitest::CaptureWindow(wnd, rgb, width, height))
        return quarter;
    // Rows are width * 3 bytes. From a capture 400 pixels wide, the first 200 pixels (600 of 1200
    // bytes) of a row are kept, for the upper half of the rows.
    for (int y = 0; y < height / 2; ++y)
        quarter.insert(quarter.end(), rgb.begin() + y * width * 3, rgb.begin() + y * width * 3 + width / 2 * 3);
    return quarter;
}

// Mean difference per byte of two pictures of one size; -1 when the sizes
// differ. Pictures of one service a moment apart differ little; the second
// service is the first one's picture turned 90 degrees in hue.
double PictureDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Two empty pictures give -1 as well, so a pair of failed captures is not mistaken for a
    // perfect match.
    if (a.empty() || a.size() != b.size())
        return -1;
    double sum = 0;
    for (size_t k = 0; k < a.size(); ++k)
        sum += std::abs(int(a[k]) - int(b[k]));
    return sum / double(a.size());
}

// Gives each test its own factory and manager. A test that destroys a graph itself must reset or
// replace the pointer, because TearDown destroys whatever the two pointers still name.
class Playback : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = NewPlaybackManager(factory);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        // The sub-channel graph goes first, since it works inside the manager's filter graph and
        // names the manager as its parent.
        factory.DestroyGraph(sub);
        factory.DestroyGraph(manager);
        // The wait is a static of the factory that NewPlaybackManager set to 0. Left alone, the
        // change would carry over into whatever runs next in this process.
        CGraphFactory::s_dwDestroyWaitMs = 1000;
    }
    int Open(const std::string& path) { return manager->Command(GMC_PLAY_OPEN, const_cast<char*>(path.c_str())); }
    // Opened, viewing, running, on the service.
    void Play(const std::string& name, int service = 0)
    {
        // The order is open, mode, run, then service. An ASSERT that fails in here leaves this
        // helper but not the calling test, which goes on to its next line.
        manifest = ReadManifest(name);
        ASSERT_EQ(Open(WinPath(tvx::ts::test::StreamPath(name))), 1) << std::hex << g_LastError.GetError();
        ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1) << std::hex << g_LastError.GetError();
        ASSERT_EQ(manager->Run(), 1);
        SelectService(manager, manifest.services[service]);
    }
    static int SelectService(CGraphManager* m, const Manifest::Service& s)
    {
        // Word 2 is the service id, word 3 the video PID and word 4 the first audio PID. A service
        // without audio sends 0 there, which means no audio PID is mapped.
        int32_t channel[5] = {0, 0, s.sid, s.video, s.audio.empty() ? 0 : s.audio[0]};
        return m->Command(GMC_SET_DTV_CHANNEL, channel);
    }
    CGraphFactory factory{3};
    CPlaybackGraphManager* manager = nullptr;
    CGraphManager* sub = nullptr;
    Manifest manifest;
};

// The probe's times are in 90 kHz ticks, and the division drops the fraction: a span of 899999
// ticks counts as 9 seconds. Without a video stream the result is -1.
int32_t FfprobeSeconds(const std::string& name)
{
    for (const vdevtest::ProbeStream& p : vdevtest::ReadProbe(name))
        if (p.kind == "video")
            return static_cast<int32_t>((p.last - p.first) / 90000);
    return -1;
}

TEST_F(Playback, TransportStreamPlaysWithPicturesAndSeeks)
{
    Play("basic188");
    EXPECT_EQ(manager->m_nPacketSize, 188);
    EXPECT_EQ(manager->GetGraphMode(), GM_MODE_PREVIEW);  // 44 ends as 11
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1); // already current
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_NONE), 0);    // not a mode of playback
    EXPECT_EQ(manager->GetGraphMode(), GM_MODE_PREVIEW);
    // Three separate bits (0x10000, 0x2000 and 0x40) must all be set. The mask leaves the other
    // status bits free to vary.
    EXPECT_EQ(manager->GetStatus() & 0x12040, 0x12040);
    ASSERT_NE(manager->m_pBasicVideo, nullptr);
    std::vector<BYTE> image;
    ASSERT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000, &image)) << "no picture reached the VMR-9";

    // The window as the user sees it.
    ASSERT_NE(manager->m_pVideoWindow, nullptr);
    // The caption is the key by which FindWindowW finds the window below, so it has to be set
    // first. The string stays the caller's and is freed after the call.
    BSTR caption = SysAllocString(L"Telvix playback 188");
    manager->m_pVideoWindow->put_Caption(caption);
    SysFreeString(caption);
    manager->m_pVideoWindow->SetWindowPosition(0, 0, 736, 615);
    manager->m_pBasicVideo->SetSourcePosition(0, 0, 352, 288);
    HWND wnd = nullptr;
    ASSERT_TRUE(
        tvx::guitest::WaitFor([&] { return (wnd = FindWindowW(nullptr, L"Telvix playback 188")) != nullptr; }, 5000));
    // Leaves time for a frame to be drawn at the new size and source rectangle before the screen
    // is captured.
    Sleep(400);
    EXPECT_TRUE(tvx::guitest::SaveWindowPng(wnd, tvx::guitest::ScreenshotPath("playback_ts188_vmr9").c_str()));

    // Duration as ffprobe reads the file; a seek lands where it was sent.
    int32_t duration = -1, position = -1;
    ASSERT_EQ(manager->Command(GMC_PLAY_GET_DURATION, &duration), 1);
    EXPECT_EQ(duration, FfprobeSeconds("basic188"));
    int32_t target = duration / 2;
    ASSERT_EQ(manager->Command(GMC_PLAY_SET_POSITION, &target), 1);
    ASSERT_EQ(manager->Command(GMC_PLAY_GET_POSITION, &position), 1);
    // The graph keeps running between the two commands, so one second of progress is allowed. With
    // a duration of 9 the target is 4, and 4 or 5 passes.
    EXPECT_GE(position, target);
    EXPECT_LE(position, target + 1);
    EXPECT_TRUE(WaitForPicture(manager->m_pBasicVideo, 5000));
    int16_t streams = 0;
    EXPECT_EQ(manager->Command(GMC_PLAY_REPOSITION, &streams), 1);
    EXPECT_EQ(streams, 4);

    // Services and the present event as the composer put them in.
    int32_t count = 0;
    ASSERT_EQ(manager->Command(GMC_GET_SERVICE_COUNT, &count), 1);
    EXPECT_EQ(count, static_cast<int32_t>(manifest.services.size()));
    // The command gets a bare pointer without a length, so the buffer has to have room for the
    // full table.
    std::vector<DigitalServiceRecord> table(TVX_SERVICE_TABLE_RECORDS);
    ASSERT_EQ(manager->Command(GMC_GET_SERVICE_TABLE, table.data()), 1);
    EXPECT_EQ(table[0].nFrequencyHz, 0);
    std::set<int> sids;
    // A service id of 0 marks a record without a service. The set also folds repeated ids
    // together, so the check below is about presence and not about the number of records.
    for (const auto& r : table)
        if (r.nServiceId)
            sids.insert(r.nServiceId);
    for (const auto& s : manifest.services)
        EXPECT_EQ(sids.count(s.sid), 1u) << s.sid;
    auto request = std::make_unique<DigitalGuideRequest>();
    std::memset(request.get(), 0, sizeof(*request));
    request->nServiceId = static_cast<uint16_t>(manifest.services[0].sid);
    bool present = false;
    // Event data becomes available only once it has been read from the playing stream, so the
    // command is repeated for about 3 seconds (30 tries, 100 ms apart).
    for (int i = 0; i < 30 && !present; ++i, Sleep(100))
        present = manager->Command(GMC_GET_PRESENT_EVENT, request.get()) == 1;
    ASSERT_TRUE(present);
    // The reply holds raw record bytes. The first slot is read as an event record to get at its
    // ids.
    const auto* event = reinterpret_cast<const TvixEpgEventRecord*>(request->events[0]);
    EXPECT_EQ(event->serviceId, manifest.services[0].sid);
    const int presentId = event->eventId;
    bool listed = false;
    // Both ids are compared, because an event id identifies an event only within its own service.
    for (const auto& e : manifest.events)
        listed = listed || (e.sid == manifest.services[0].sid && static_cast<int>(e.id) == presentId);
    EXPECT_TRUE(listed) << presentId;
}

TEST_F(Playback, PictureAndVolumeScales)
{
    Play("basic188");
    int32_t range[5] = {};
    // The offset added to the command number selects the picture property. The command fills all
    // five words of the array.
    ASSERT_EQ(manager->Command(GMC_GET_PROCAMP_RANGE + 2, range), 1);
    EXPECT_EQ(std::vector<int32_t>(range, range + 5), (std::vector<int32_t>{-128, 127, 1, 0, 0}));
    ITvixDecSettings* settings = nullptr;
    // The decoder is asked directly, so the checks below see what reached the filter and not a
    // value the manager merely remembers.
    ASSERT_EQ(manager->m_pStream->m_pbfVideoDecoder->QueryInterface(TVX_IID_ITvixDecSettings,
                                                                    reinterpret_cast<void**>(&settings)),
              S_OK);
    // Two points on the contrast scale: 68 is the neutral gain of 1.0, and 74 gives 2.0.
    int32_t contrast = 68;
    EXPECT_EQ(manager->Command(GMC_SET_PROCAMP + 1, &contrast), 1);
    EXPECT_DOUBLE_EQ(settings->GetContrast(), 1.0);
    contrast = 74;
    EXPECT_EQ(manager->Command(GMC_SET_PROCAMP + 1, &contrast), 1);
    EXPECT_DOUBLE_EQ(settings->GetContrast(), 2.0);
    settings->Release();

    int32_t volume = 50;
    EXPECT_EQ(manager->Command(GMC_SET_VOLUME, &volume), 1);
    // The percentage becomes 2000 * log10(volume / 100), cut to a whole number: for 50 that is
    // -602.06, hence -602.
    EXPECT_EQ(RendererVolume(manager->m_pGraph), -602);
    EXPECT_EQ(manager->Command(GMC_GET_VOLUME, nullptr), 50);
    // Below 0 never reaches the logarithm: it is silence, and stored as 0.
    volume = -7;
    EXPECT_EQ(manager->Command(GMC_SET_VOLUME, &volume), 1);
    EXPECT_EQ(RendererVolume(manager->m_pGraph), -10000);
    EXPECT_EQ(manager->Command(GMC_GET_VOLUME, nullptr), 0);
    // Values above 100 are held at 100, whose logarithm is 0, so the renderer is at full volume
    // and the stored value reads 100.
    volume = 250;
    EXPECT_EQ(manager->Command(GMC_SET_VOLUME, &volume), 1);
    EXPECT_EQ(RendererVolume(manager->m_pGraph), 0);
    EXPECT_EQ(manager->Command(GMC_GET_VOLUME, nullptr), 100);
    int32_t mute = 1;
    EXPECT_EQ(manager->Command(GMC_SET_MUTE, &mute), 1);
    EXPECT_EQ(RendererVolume(manager->m_pGraph), -10000);
    // A volume set during mute is stored without reaching the renderer. Unmuting then applies it:
    // 2000 * log10(0.6) is -443.7, cut to -443.
    volume = 60;
    EXPECT_EQ(manager->Command(GMC_SET_VOLUME, &volume), 1); // kept while muted
    EXPECT_EQ(RendererVolume(manager->m_pGraph), -10000);
    mute = 0;
    EXPECT_EQ(manager->Command(GMC_SET_MUTE, &mute), 1);
    EXPECT_EQ(RendererVolume(manager->m_pGraph), static_cast<long>(2000 * std::log10(0.6)));
}

TEST_F(Playback, EveryPacketSizePlaysWithPictures)
{
    for (const char* name : {"basic192", "basic204"}) {
        SCOPED_TRACE(name);
        Play(name);
        // The eighth character tells the two names apart: '2' ends basic192 and '4' ends basic204.
        EXPECT_EQ(manager->m_nPacketSize, name[7] == '2' ? 192 : 204);
        EXPECT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000));
        int32_t duration = -1;
        EXPECT_EQ(manager->Command(GMC_PLAY_GET_DURATION, &duration), 1);
        EXPECT_EQ(duration, FfprobeSeconds(name));
        // The next file starts on a new manager, so no filters or packet size from the previous
        // one can help it pass. The pointer is replaced at once, which keeps TearDown from seeing
        // the destroyed manager.
        factory.DestroyGraph(manager);
        manager = NewPlaybackManager(factory);
        ASSERT_NE(manager, nullptr);
    }
}

// A second service of the multiplex on a sub-channel slot of the stream,
// built when the sub-channel graph is asked for and gone after it.
TEST_F(Playback, SubChannelGraphShowsASecondService)
{
    Play("basic188");
    EXPECT_FALSE(HasFilter(manager->m_pGraph, L"Sub-Channel Demux 0")); // none until asked for
    ASSERT_EQ(manager->Command(GMC_CREATE_SUBCHANNEL_GRAPH, &sub), 1) << std::hex << g_LastError.GetError();
    ASSERT_NE(sub, nullptr);
    // The cast relies on the command above having built a CSubChannelGraph. It gives access to the
    // slot, which the base type is not used for here.
    CSubChannelGraph* graph = static_cast<CSubChannelGraph*>(sub);
    EXPECT_EQ(graph->GetParent(), manager);
    EXPECT_EQ(graph->m_pSlot->bInUse, 1);
    EXPECT_EQ(sub->GetStatus(), 0x8000);
    const Manifest::Service& second = manifest.services[1];
    ASSERT_EQ(SelectService(sub, second), 1);

    // The second service's PIDs on the slot's pins.
    auto mapped = [&](const wchar_t* pinName) {
        // Reads the pin's PID map one entry at a time. A pin that is not found, or has no map
        // interface, gives an empty list too.
        std::vector<ULONG> pids;
        IPin* pin = nullptr;
        if (graph->m_pSlot->pDemux->FindPin(pinName, &pin) != S_OK)
            return pids;
        IMPEG2PIDMap* map = nullptr;
        if (pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)) == S_OK) {
            IEnumPIDMap* e = nullptr;
            if (map->EnumPIDMap(&e) == S_OK) {
                PID_MAP entry;
                ULONG got = 0;
                // The limit of 100 ends the loop even if the enumerator never does, and lies well
                // above the 28 entries the largest check expects.
                while (pids.size() < 100 && e->Next(1, &entry, &got) == S_OK && got == 1)
                    pids.push_back(entry.ulPID);
                e->Release();
            }
            map->Release();
        }
        pin->Release();
        return pids;
    };
    EXPECT_EQ(mapped(L"Video"), std::vector<ULONG>{static_cast<ULONG>(second.video)});
    EXPECT_EQ(mapped(L"Audio"), std::vector<ULONG>{static_cast<ULONG>(second.audio[0])});
    ASSERT_NE(sub->m_pBasicVideo, nullptr);
    EXPECT_TRUE(WaitForPicture(sub->m_pBasicVideo, 8000)) << "no picture of the second service";
    // Each window its own service, side by side as the user sees them.
    sub->m_pVideoWindow->put_Visible(OATRUE);
    // SavePng also sets the captions that WindowPicture searches for, so it must run before the
    // captures. Both windows are 400 x 330, as pictures of unequal size cannot be compared, and
    // the second starts at x = 420, clear of the first.
    SavePng(manager, L"Telvix main channel", "playback_subchannel_main");
    SavePng(sub, L"Telvix sub-channel", "playback_subchannel", 400, 330, 420);
    const std::vector<uint8_t> first = WindowPicture(L"Telvix main channel");
    // The main picture is taken again after a pause to measure how much its own motion changes it.
    // That difference is the yardstick for the other service.
    Sleep(200);
    const std::vector<uint8_t> mainLater = WindowPicture(L"Telvix main channel");
    const std::vector<uint8_t> subPicture = WindowPicture(L"Telvix sub-channel");
    const double same = PictureDifference(first, mainLater), other = PictureDifference(first, subPicture);
    EXPECT_GE(same, 0);
    // The limit grows with the motion: if the main picture differs from itself by 3, the other
    // service must differ by more than 17. A failed capture gives -1 and cannot pass.
    EXPECT_GT(other, 4 * same + 5) << "the main and the sub-channel picture are alike (" << same << ", " << other
                                   << ")";

    // More than 20 PIDs on a pin all go.
    {
        IPin* pin = nullptr;
        ASSERT_EQ(graph->m_pSlot->pDemux->FindPin(L"Video", &pin), S_OK);
        IMPEG2PIDMap* map = nullptr;
        ASSERT_EQ(pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)), S_OK);
        std::vector<ULONG> many;
        // Adds the 27 PIDs 0x700 to 0x71A to the service's own video PID, which makes the 28
        // counted below. The reset must then remove them all.
        for (ULONG p = 0x700; p < 0x700 + 27; ++p)
            many.push_back(p);
        EXPECT_EQ(map->MapPID(static_cast<ULONG>(many.size()), many.data(), MEDIA_ELEMENTARY_STREAM), S_OK);
        map->Release();
        pin->Release();
    }
    EXPECT_EQ(mapped(L"Video").size(), 28u);
    EXPECT_EQ(sub->Command(GMC_RESET_TUNING_STATE, nullptr), 1);
    EXPECT_TRUE(mapped(L"Video").empty());
    EXPECT_TRUE(mapped(L"Audio").empty());
    // Audio PID 0: the audio pins are left empty, the video pin gets its PID.
    int32_t videoOnly[5] = {0, 0, second.sid, second.video, 0};
    EXPECT_EQ(sub->Command(GMC_SET_DTV_CHANNEL, videoOnly), 1);
    EXPECT_EQ(mapped(L"Video").size(), 1u);
    EXPECT_TRUE(mapped(L"Audio").empty());

    // The shared graph runs on whatever the sub-channel graph is told.
    EXPECT_EQ(sub->Stop(), 1);
    EXPECT_EQ(sub->Pause(), 1);
    EXPECT_EQ(GraphState(manager->m_pGraph), State_Running);
    EXPECT_EQ(sub->Run(), 1);
    EXPECT_EQ(manager->GetGraphState(), GM_STATE_RUNNING);
    int32_t count = 0;
    EXPECT_EQ(sub->Command(GMC_GET_SERVICE_COUNT, &count), 1); // the parent's answer
    EXPECT_EQ(count, static_cast<int32_t>(manifest.services.size()));
    int16_t streams = 0;
    EXPECT_EQ(sub->Command(GMC_PLAY_REPOSITION, &streams), 1);
    EXPECT_EQ(streams, 4);
    int32_t n = 9;
    // The answer is 0 although the value is taken over, so the field is checked as well as the
    // result.
    EXPECT_EQ(sub->Command(GMC_SET_CHANNEL_COUNT, &n), 0);
    EXPECT_EQ(graph->m_nMaxChannel, 9);

    // The slot pointer is fetched while the graph still exists. The slot itself outlives the
    // graph, so its fields can be read after the destruction.
    SubChannelSlot* slot = graph->m_pSlot;
    factory.DestroyGraph(sub);
    // Keeps TearDown from destroying the same graph a second time.
    sub = nullptr;
    EXPECT_EQ(slot->bInUse, 0);
    EXPECT_EQ(GraphState(manager->m_pGraph), State_Running);
    // The free slot goes when the graph starts again, which then runs.
    manager->Stop();
    ASSERT_EQ(manager->Run(), 1);
    EXPECT_FALSE(HasFilter(manager->m_pGraph, L"Sub-Channel Demux 0"));
    EXPECT_EQ(slot->pDemux, nullptr);
    IMediaControl* control = nullptr;
    OAFilterState state = -1;
    ASSERT_EQ(manager->m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
    // With a timeout of 0, GetState returns at once, and it does not give S_OK while the change of
    // state is still under way. The loop allows about 10 seconds for it to finish.
    for (int i = 0; i < 100 && control->GetState(0, &state) != S_OK; ++i)
        Sleep(100);
    EXPECT_EQ(control->GetState(0, &state), S_OK) << "the graph did not finish starting";
    EXPECT_EQ(state, State_Running);
    control->Release();
}

TEST_F(Playback, SnapshotsAreTheFrameOrABlackPictureWithFailure)
{
    Play("basic188");
    ASSERT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000));
    const std::string path = TempFile("tvx_playback_snap.bmp");
    // Removes a leftover of an earlier run, so the header read below can only come from this
    // snapshot.
    DeleteFileA(path.c_str());
    EXPECT_EQ(manager->Command(GMC_SAVE_SNAPSHOT, const_cast<char*>(path.c_str())), 1);
    long size = 0;
    BITMAPINFOHEADER info = ReadBitmapHeader(path, &size);
    EXPECT_EQ(info.biWidth, 352);
    EXPECT_EQ(info.biHeight, 288);
    EXPECT_EQ(info.biBitCount, 24);
    EXPECT_EQ(size, 54 + 352 * 3 * 288); // 1056-byte rows need no padding

    // A stopped graph delivers no frame: a black 640 x 480 picture, failure.
    g_SnapshotTiming.dwFrameWaitMs = 10;
    g_SnapshotTiming.dwGrabTimeoutMs = 500;
    manager->Stop();
    // The command reports 0 but still writes a file: 640 * 3 * 480 = 921600 pixel bytes after 54
    // bytes of headers.
    EXPECT_EQ(manager->Command(GMC_SAVE_SNAPSHOT, const_cast<char*>(path.c_str())), 0);
    info = ReadBitmapHeader(path, &size);
    EXPECT_EQ(info.biWidth, 640);
    EXPECT_EQ(info.biHeight, 480);
    EXPECT_EQ(size, 54 + 921600);
    // The file has to be gone before the next request, or the check that none was written would
    // find the black picture.
    DeleteFileA(path.c_str());

    // Something without ITvixSnapShot: failure, and no file at all.
    const SNAPSHOT_REQUEST request = {nullptr, manager->m_pGraph, path.c_str()};
    EXPECT_EQ(TakeSnapshot(request), SNAPSHOT_FAILED);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    g_SnapshotTiming = SNAPSHOT_TIMING();
}

// Bad files fail clearly, with nothing left in the graph.
// Teletext is an extra: without its parser the stream plays on.
TEST_F(Playback, WithoutTheTeletextParserTheStreamPlaysOn)
{
    // The parser's class is missing for this process only: a class object
    // of its own answers every creation as an unregistered class does, and
    // the prefix's registration stays for the tests that run beside this one.
    struct MissingClass : IClassFactory {
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory) ? this : nullptr;
            return *ppv ? S_OK : E_NOINTERFACE;
        }
        // The object lives on the test's stack, so the counts are fixed numbers and no Release
        // ever deletes it.
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP CreateInstance(IUnknown*, REFIID, void** ppv) override
        {
            // Callers may test the pointer instead of the result, so it is cleared on failure, as
            // COM expects.
            if (ppv)
                *ppv = nullptr;
            return REGDB_E_CLASSNOTREG;
        }
        STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    } missing;
    // Tries one creation and drops the filter again at once. Only the result matters, before the
    // class is hidden, and after.
    const auto create = [] {
        IBaseFilter* f = nullptr;
        const HRESULT hr = CoCreateInstance(TVX_CLSID_TelvixTeletextParser, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IBaseFilter, reinterpret_cast<void**>(&f));
        if (f)
            f->Release();
        return hr;
    };
    DWORD cookie = 0;
    // COM looks at class objects registered in the process before it loads a server from the
    // registry. REGCLS_MULTIPLEUSE lets this one answer repeated creations.
    ASSERT_EQ(CoRegisterClassObject(TVX_CLSID_TelvixTeletextParser, &missing, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              S_OK);
    // An ASSERT that fails returns from the test early, and this guard then still withdraws the
    // class object. Being declared after it, the guard is also destroyed before it.
    struct Revoke {
        DWORD cookie;
        ~Revoke() { CoRevokeClassObject(cookie); }
    } revoke{cookie};
    // Proves that the class really is hidden. Otherwise the playback below would say nothing about
    // a missing parser.
    ASSERT_EQ(create(), REGDB_E_CLASSNOTREG);
    Play("basic188");
    EXPECT_FALSE(HasFilter(manager->m_pGraph, L"Telvix Teletext Parser"));
    EXPECT_TRUE(HasFilter(manager->m_pGraph, L"Telvix Video Decoder"));
    EXPECT_TRUE(WaitForPicture(manager->m_pBasicVideo, 10000)) << "no picture without the teletext parser";
    // Withdrawn by hand so that the last creation reaches the registered server. Clearing the
    // cookie keeps the guard from revoking the same registration again.
    CoRevokeClassObject(cookie);
    revoke.cookie = 0;
    EXPECT_EQ(create(), S_OK) << "the registration stayed";
}

TEST_F(Playback, BadFilesFailWithTheLoadErrorAndAnEmptyGraph)
{
    const std::vector<uint8_t> ts = tvx::ts::test::ReadStream("basic188");
    // A fixed multiplicative pattern looks random but is the same on every run: byte 0 is 0x00 and
    // byte 1 is 0xBB.
    std::vector<uint8_t> garbage(65536);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    // Carries the sync byte 0x47 at the start of three 188-byte packets, with nothing but 0xFF
    // around it. It resembles a transport stream by its spacing but holds no tables and no
    // pictures.
    std::vector<uint8_t> syncOnly(600, 0xFF);
    syncOnly[0] = syncOnly[188] = syncOnly[376] = 0x47;
    const std::string dir = TempFile("tvx_playback_dir");
    CreateDirectoryA(dir.c_str(), nullptr);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool create;
    } cases[] = {
        {"tvx_play_missing.mpg", {}, false},
        {"tvx_play_empty.mpg", {}, true},
        {"tvx_play_garbage.mpg", garbage, true},
        {"tvx_play_short.ts", std::vector<uint8_t>(ts.begin(), ts.begin() + 100), true},
        {"tvx_play_synconly.ts", syncOnly, true},
    };
    // One manager takes all the cases in turn, so a filter left behind by one failure would show
    // up in the count of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempFile(c.name);
        DeleteFileA(path.c_str());
        if (c.create)
            WriteFile(path, c.bytes);
        // Cleared for each case, so the error checked below must have been set by this very open.
        g_LastError.Clear();
        EXPECT_EQ(Open(path), 0);
        EXPECT_EQ(g_LastError.GetError(), LASTERR_PLAY_NOT_LOADED);
        EXPECT_EQ(FilterCount(manager->m_pGraph), 0);
        DeleteFileA(path.c_str());
    }
    g_LastError.Clear();
    EXPECT_EQ(Open(dir), 0);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_PLAY_NOT_LOADED);
    EXPECT_EQ(FilterCount(manager->m_pGraph), 0);
    RemoveDirectoryA(dir.c_str());
    g_LastError.Clear();
    // The name alone is longer than MAX_PATH (260 characters), so the path must be refused and not
    // cut off or overrun a buffer.
    EXPECT_EQ(Open(TempFile("") + std::string(300, 'x') + ".ts"), 0);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_PLAY_NOT_LOADED);

    // After all that, a good file with a non-ASCII name plays.
    const std::string named = TempFile("Aufnahme \xE4\xF6\xFC.ts");
    WriteFile(named, ts);
    ASSERT_EQ(Open(named), 1) << std::hex << g_LastError.GetError();
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1);
    ASSERT_EQ(manager->Run(), 1);
    int32_t duration = -1;
    EXPECT_EQ(manager->Command(GMC_PLAY_GET_DURATION, &duration), 1);
    EXPECT_EQ(duration, FfprobeSeconds("basic188"));
    // Destroyed before the file is deleted, because Windows can refuse to delete a file that is
    // still open in the graph.
    factory.DestroyGraph(manager);
    manager = nullptr;
    DeleteFileA(named.c_str());
}

} // namespace
