// The recording stand-ins registered into the test prefix and joined in
// Wine's own filter graph the way the digital recorders join them: the
// demultiplexer stand-in's video and audio through the "Zorir MPEG Muxer"
// into the dump filter (a program-stream recording), the whole transport
// stream from the BDA stream filter into it, the audio alone into it, and a
// time-shift ring. ffprobe reads each file.
#include <windows.h>

#include <gtest/gtest.h>

#include "DemuxTestSupport.h"
#include "ProbeSupport.h"
#include "PvrBlock.h"
#include "RecordingTestSupport.h"
#include "RegisteredLibraries.h"
#include "TestStreams.h"
#include "TvixRecorderInterfaces.h"
#include "ZorirEncoderInterfaces.h"

using namespace tvx::sim::test;
using namespace tvx::rec::test;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(
    new RegisteredLibraries({L"TelvixSimRecording.dll", L"TelvixSimMpeg2Demux.dll", L"TelvixSimBdaStream.dll"}, [] {
        // Runs after DllUnregisterServer: COM must no longer find the dump filter's class in the
        // registry, or the unregistering left its entry behind.
        IUnknown* unk = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_TvixDumpFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&unk)),
                  REGDB_E_CLASSNOTREG);
    }));

// The caller owns the one reference returned. On failure the test is marked failed and the result
// is null.
IBaseFilter* Create(REFCLSID clsid)
{
    IBaseFilter* f = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f)),
              S_OK);
    return f;
}

// Each test starts with a graph that holds the source and the dump filter, not yet joined, and
// adds its own filters between them. The order is connect, Name, Run, feed. Filters a test creates
// go into the filters list, which owns their references until TearDown.
struct RecordingWineGraph : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        source = new CTestSource({StreamType()}, 4, 65536);
        // The fixture's own reference, beside the graph's, so that the source can still be used
        // until the last line of TearDown.
        source->AddRef();
        ASSERT_EQ(graph->AddFilter(source, L"Source"), S_OK);
        dump = Create(CLSID_TvixDumpFilter);
        ASSERT_NE(dump, nullptr);
        ASSERT_EQ(graph->AddFilter(dump, L"Telvix Dump Filter"), S_OK);
    }
    void TearDown() override
    {
        // Null unless the test got as far as Run. A second Stop after FeedAndStop does no harm,
        // and the interface belongs to the graph object, so its reference must go before the
        // graph's count is checked.
        if (control) {
            control->Stop();
            control->Release();
        }
        for (IBaseFilter* f : filters)
            f->Release();
        if (dump)
            dump->Release();
        if (graph) {
            // A count of 0 shows that the test left no interface of the graph unreleased. A
            // forgotten IMediaEvent, for example, would keep the graph and its filters alive into
            // the next test.
            EXPECT_EQ(graph->Release(), 0u);
        }
        source->Release();
    }
    void Name(const std::wstring& path)
    {
        IFileSinkFilter* sink = Query<IFileSinkFilter>(dump, IID_IFileSinkFilter);
        ASSERT_NE(sink, nullptr);
        ASSERT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
        sink->Release();
    }
    // Puts the demultiplexer behind the source and returns a borrowed pointer; the filters list
    // keeps the reference.
    IBaseFilter* AddDemux()
    {
        IBaseFilter* demux = Create(TVX_CLSID_MPEG2Demultiplexer);
        filters.push_back(demux);
        EXPECT_EQ(graph->AddFilter(demux, L"MPEG-II Demux"), S_OK);
        EXPECT_EQ(graph->ConnectDirect(source->OutputPin(), PinNamed(demux, L"MPEG-2 Stream"), nullptr), S_OK);
        return demux;
    }
    // Makes an output pin and routes one PID to it as a bare elementary stream. Returns null when
    // the pin could not be made.
    IPin* DemuxPin(IBaseFilter* demux, const wchar_t* name, const GUID& major, const GUID& sub, ULONG pid)
    {
        IMpeg2Demultiplexer* dmx = Query<IMpeg2Demultiplexer>(demux, IID_IMpeg2Demultiplexer);
        CMediaType mt = SimpleType(major, sub);
        IPin* pin = nullptr;
        EXPECT_EQ(dmx->CreateOutputPin(&mt, const_cast<LPWSTR>(name), &pin), S_OK);
        dmx->Release();
        if (!pin)
            return nullptr;
        // The reference from CreateOutputPin is given back at once, so callers get a borrowed pin.
        // They rely on the demultiplexer, held in the filters list, to keep it alive.
        pin->Release();
        EXPECT_EQ(MapPid(pin, pid, MEDIA_ELEMENTARY_STREAM), S_OK);
        return pin;
    }
    void Run()
    {
        control = Query<IMediaControl>(graph, IID_IMediaControl);
        // S_FALSE is a success too: it means that some filter has not finished its change to
        // running.
        ASSERT_TRUE(SUCCEEDED(control->Run()));
    }
    // Feeds the stream, then waits until the sink has had its end (the
    // graph's completion), and stops.
    void FeedAndStop(const std::vector<uint8_t>& s)
    {
        // 40000 is no multiple of 188: the first sample holds 212 whole packets and 144 bytes of
        // the next. The filters downstream therefore have to join packets across sample borders.
        for (size_t i = 0; i < s.size(); i += 40000) {
            CTestSource::Sample smp;
            smp.data.assign(s.begin() + long(i), s.begin() + long(std::min(s.size(), i + 40000)));
            smp.timed = false;
            ASSERT_EQ(source->Send(smp), S_OK);
        }
        ASSERT_EQ(source->EndOfStream(), S_OK);
        IMediaEvent* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
        ASSERT_NE(events, nullptr);
        long code = 0;
        // The graph reports EC_COMPLETE when its renderers have seen the end of the stream, so
        // nothing is still on its way to the file when Stop comes. After 10 s without it the call
        // fails and the code stays 0.
        EXPECT_EQ(events->WaitForCompletion(10000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        events->Release();
        control->Stop();
    }
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    CTestSource* source = nullptr;
    IBaseFilter* dump = nullptr;
    std::vector<IBaseFilter*> filters;
    // Destroyed with the fixture, after TearDown has released the dump filter, so the recording is
    // no longer held by it when the folder is deleted.
    ScratchFolder folder;
};

// Seconds of a manifest stream.
double Seconds(const tvx::ts::test::Manifest& m, int pid)
{
    for (const auto& s : m.streams)
        if (s.pid == pid)
            return s.units * double(s.step) / 90000.0;
    return 0;
}

// demultiplexer "Video1" and "Audio1" -> "Zorir MPEG Muxer" -> dump filter.
void ProgramStreamChain(RecordingWineGraph& t)
{
    // The same chain as in ProgramStreamRecordingThroughTheMuxer, except that the muxer keeps the
    // settings it starts with. The caller still has to name the file and run the graph.
    IBaseFilter* mux = FindByFriendlyName(TVX_ZORIR_PS_MUXER_NAME);
    ASSERT_NE(mux, nullptr);
    t.filters.push_back(mux);
    ASSERT_EQ(t.graph->AddFilter(mux, TVX_ZORIR_PS_MUXER_NAME), S_OK);
    IBaseFilter* demux = t.AddDemux();
    ASSERT_EQ(t.graph->ConnectDirect(t.DemuxPin(demux, L"Video1", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, 0x100),
                                     PinNamed(mux, L"Input Video"), nullptr),
              S_OK);
    ASSERT_EQ(t.graph->ConnectDirect(t.DemuxPin(demux, L"Audio1", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, 0x101),
                                     PinNamed(mux, L"Input Audio"), nullptr),
              S_OK);
    ASSERT_EQ(t.graph->ConnectDirect(PinNamed(mux, L"Output"), PinNamed(t.dump, L"In"), nullptr), S_OK);
}

TEST_F(RecordingWineGraph, ProgramStreamRecordingThroughTheMuxer)
{
    IBaseFilter* mux = FindByFriendlyName(TVX_ZORIR_PS_MUXER_NAME);
    ASSERT_NE(mux, nullptr);
    filters.push_back(mux);
    ASSERT_EQ(graph->AddFilter(mux, TVX_ZORIR_PS_MUXER_NAME), S_OK);
    // As the recorders' teardown sets it up.
    IZorirMuxerFilter* form = Query<IZorirMuxerFilter>(mux, IID_IZorirMuxerFilter);
    IZorirStreamSettings* items = Query<IZorirStreamSettings>(mux, IID_IZorirStreamSettings);
    ASSERT_TRUE(form && items);
    // Set while the muxer is still unconnected, before its pins are joined and the graph runs.
    EXPECT_EQ(form->SetOutputForm(4), S_OK);
    EXPECT_EQ(items->SetItem(3, 1), S_OK);
    EXPECT_EQ(items->SetItem(12, 1), S_OK);
    form->Release();
    items->Release();

    IBaseFilter* demux = AddDemux();
    IPin* video = DemuxPin(demux, L"Video1", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, 0x100);
    IPin* audio = DemuxPin(demux, L"Audio1", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, 0x101);
    ASSERT_EQ(graph->ConnectDirect(video, PinNamed(mux, L"Input Video"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(audio, PinNamed(mux, L"Input Audio"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinNamed(mux, L"Output"), PinNamed(dump, L"In"), nullptr), S_OK);
    const std::wstring path = folder.File(L"pvr.tmp");
    Name(path);
    Run();
    FeedAndStop(tvx::ts::test::ReadStream("basic188"));

    Probe p = RunFfprobe(path, folder.Path());
    ASSERT_TRUE(p.ran);
    EXPECT_NE(p.formatName.find("mpeg"), std::string::npos) << p.raw;
    // The name "mpegts" contains "mpeg" as well, so the check above alone would also pass for a
    // transport stream.
    EXPECT_EQ(p.formatName.find("mpegts"), std::string::npos) << p.raw;
    ASSERT_EQ(p.streams.size(), 2u) << p.raw;
    EXPECT_TRUE(p.Has("mpeg2video")) << p.raw;
    EXPECT_TRUE(p.Has("mp2")) << p.raw;
    tvx::ts::test::Manifest m = tvx::ts::test::ReadManifest("basic188");
    // The file lasts as long as the longer of its two streams.
    const double fed = std::max(Seconds(m, 0x100), Seconds(m, 0x101));
    EXPECT_NEAR(p.duration, fed, 0.15) << p.raw;
}

TEST_F(RecordingWineGraph, TransportStreamRecordingFromTheBdaStream)
{
    IBaseFilter* stream = Create(CLSID_TvixBdaStream);
    ASSERT_NE(stream, nullptr);
    filters.push_back(stream);
    ASSERT_EQ(graph->AddFilter(stream, L"Telvix BDA Stream"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), PinNamed(stream, L"Input"), nullptr), S_OK);
    ICaptureGraphBuilder2* builder = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                               reinterpret_cast<void**>(&builder)),
              S_OK);
    builder->SetFiltergraph(graph);
    // With no category and no media type given, the builder may take any free output pin of the
    // stream filter; the dump filter is the sink at the far end.
    ASSERT_EQ(builder->RenderStream(nullptr, nullptr, stream, nullptr, dump), S_OK);
    builder->Release();
    const std::wstring path = folder.File(L"pvr.tmp");
    Name(path);
    Run();
    const std::vector<uint8_t> ts = tvx::ts::test::ReadStream("basic188");
    FeedAndStop(ts);

    // This path has no demultiplexer or muxer, so the recording must equal the input byte for
    // byte, although it was fed in pieces that cut packets.
    EXPECT_EQ(ReadFileBytes(path), ts); // the whole stream, as it came
    Probe p = RunFfprobe(path, folder.Path());
    const std::string fedPath = tvx::ts::test::StreamPath("basic188");
    // The path is widened character by character, which holds for plain ASCII paths. Probing the
    // input as well gives the expected stream count and duration without the manifest.
    Probe fed = RunFfprobe(std::wstring(fedPath.begin(), fedPath.end()), folder.Path());
    ASSERT_TRUE(p.ran && fed.ran);
    EXPECT_EQ(p.formatName, "mpegts") << p.raw;
    EXPECT_EQ(p.streams.size(), fed.streams.size()) << p.raw;
    EXPECT_TRUE(p.Has("mpeg2video") && p.Has("mp2")) << p.raw;
    EXPECT_NEAR(p.duration, fed.duration, 0.01) << p.raw;
}

TEST_F(RecordingWineGraph, AudioAloneIntoTheDumpFilter)
{
    IBaseFilter* demux = AddDemux();
    IPin* audio = DemuxPin(demux, L"Audio1", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, 0x101);
    ASSERT_EQ(graph->ConnectDirect(audio, PinNamed(dump, L"In"), nullptr), S_OK);
    const std::wstring path = folder.File(L"pvr.tmp");
    Name(path);
    Run();
    FeedAndStop(tvx::ts::test::ReadStream("basic188"));

    Probe p = RunFfprobe(path, folder.Path());
    ASSERT_TRUE(p.ran);
    // The demultiplexer passes on the contents of one PID, so the file is a bare run of audio
    // frames with no container around it.
    ASSERT_EQ(p.streams.size(), 1u) << p.raw;
    EXPECT_EQ(p.streams[0].codec, "mp2") << p.raw;
    EXPECT_EQ(p.streams[0].type, "audio") << p.raw;
    tvx::ts::test::Manifest m = tvx::ts::test::ReadManifest("basic188");
    EXPECT_NEAR(p.duration, Seconds(m, 0x101), 0.15) << p.raw;
}

TEST_F(RecordingWineGraph, TimeShiftRingThroughTheMuxer)
{
    ProgramStreamChain(*this);
    const std::wstring path = folder.File(L"pvr.tmp");
    Name(path);
    // The recorder's set-up calls, then the block.
    ITvixDumpFilter* d = Query<ITvixDumpFilter>(dump, IID_ITvixDumpFilter);
    ASSERT_NE(d, nullptr);
    const LONGLONG ring = 300000;
    EXPECT_EQ(d->SetRingMode(1), S_OK);
    EXPECT_EQ(d->SetRingSize(ring), S_OK);
    EXPECT_EQ(d->SetIndexing(1), S_OK);
    EXPECT_EQ(d->SetRingSeconds(60), S_OK);
    d->Release();
    // Shared memory, event and mutex are found by name, so the block has to exist before the graph
    // runs and must outlive the checks below.
    PvrBlock block(120);
    Run();
    FeedAndStop(tvx::ts::test::ReadStream("basic188"));

    std::vector<uint8_t> file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), size_t(ring)); // wrapped: 4 s of one service are more than the ring
    TelvixPvrHeader* h = block.Header();
    const uint32_t n = 120;
    int walked = 0;
    // Goes from the first to the last index inclusive, round the end of the table if need be. With
    // first 0 and last 7 it checks eight entries and leaves walked at 7. The count also ends the
    // loop if the last index is never met.
    for (uint32_t i = uint32_t(h->nFirstIndex);; i = (i + 1) % n, ++walked) {
        const TelvixPvrEntry& e = block.Entry(i);
        const uint64_t pos = TvxPvrJoin(e.nPosLow, e.nPosHigh);
        ASSERT_LT(pos, uint64_t(ring));
        EXPECT_EQ(file[pos], 0) << "entry " << i;
        // An entry has to point at a pack start, 00 00 01 BA. The pack may lie across the end of
        // the ring: at position 299998 its fourth byte is at 300001 % 300000 = 1.
        EXPECT_EQ(file[(pos + 3) % uint64_t(ring)], 0xBA) << "entry " << i;
        if (i != uint32_t(h->nFirstIndex)) {
            // The slot before i, with slot 119 before slot 0. The first entry is left out because
            // the slot before it is not its predecessor in time.
            EXPECT_GE(e.nTimeMs - block.Entry((i + n - 1) % n).nTimeMs, 500);
        }
        if (i == uint32_t(h->nLastIndex) || walked > int(n))
            break;
    }
    EXPECT_GE(walked, 1);
    // Eight entries would end at index 7; the bounds leave room for where the first and last ones
    // fall. 120 slots are far more than that, so the table does not wrap even though the file
    // does.
    EXPECT_LE(h->nLastIndex, 9); // two entries a second of the 4 s fed
    EXPECT_GE(h->nLastIndex, 6);
}

TEST_F(RecordingWineGraph, DamagedStreamStillGivesAReadableRecording)
{
    ProgramStreamChain(*this);
    const std::wstring path = folder.File(L"pvr.tmp");
    Name(path);
    Run();
    // Garbage in every 40th packet (the sync byte kept), and the stream cut
    // in the middle of a packet at about 60 %.
    std::vector<uint8_t> ts = tvx::ts::test::ReadStream("basic188");
    // A fixed seed gives the same garbage on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (size_t p = 0; p + 188 <= ts.size(); p += 188 * 40)
        for (size_t i = 1; i < 188; ++i)
            ts[p + i] = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
    // Rounds down to whole packets, then adds a part of one. 1000 packets are 188000 bytes; 60 %
    // is 112800, exactly 600 packets, and the cut falls 100 bytes into the next.
    ts.resize(ts.size() * 6 / 10 / 188 * 188 + 100);
    // What was fed: the pictures (one PES each, 40 ms) whose start survived.
    int pictures = 0;
    for (size_t p = 0; p + 188 <= ts.size(); p += 188) {
        const bool garbled = (p / 188) % 40 == 0;
        // Counts packets with the payload start flag and the 13-bit PID 0x100. Garbled packets are
        // left out by their position, since random bytes could pass for a picture start. The loop
        // condition leaves out the cut packet at the end.
        pictures += !garbled && ts[p] == 0x47 && (ts[p + 1] & 0x40) && ((ts[p + 1] & 0x1F) << 8 | ts[p + 2]) == 0x100;
    }
    FeedAndStop(ts);

    Probe p = RunFfprobe(path, folder.Path());
    ASSERT_TRUE(p.ran);
    EXPECT_TRUE(p.Has("mpeg2video") && p.Has("mp2")) << p.raw;
    // 50 surviving pictures would mean 2 s. The tolerance is a little over six pictures.
    EXPECT_NEAR(p.duration, pictures * 0.04, 0.25) << p.raw << pictures;
}

TEST_F(RecordingWineGraph, FullDiskAfterNBytesKeepsAReadableFileAndTheGraphRunning)
{
    // A manual-reset event: it stays set until the loop below resets it, so a signal given during
    // Send is still there when it is polled.
    HANDLE error = CreateEventA(nullptr, TRUE, FALSE, TVX_DUMP_ERROR_EVENT_NAME);
    ASSERT_NE(error, nullptr);
    const size_t limit = 300000;
    // The dump filter is loaded into this process and so sees this environment. The variable is
    // removed after the run so that later tests write without a limit.
    SetEnvironmentVariableW(L"TELVIX_SIM_DUMP_FAIL_AFTER", L"300000");
    ProgramStreamChain(*this);
    const std::wstring path = folder.File(L"pvr.tmp");
    Name(path);
    Run();
    const std::vector<uint8_t> s = tvx::ts::test::ReadStream("basic188");
    int signals = 0;
    // Feeds by itself instead of through FeedAndStop, because the event has to be polled between
    // samples and the graph's state read before the stream ends.
    for (size_t i = 0; i < s.size(); i += 40000) {
        CTestSource::Sample smp;
        smp.data.assign(s.begin() + long(i), s.begin() + long(std::min(s.size(), i + 40000)));
        smp.timed = false;
        ASSERT_EQ(source->Send(smp), S_OK); // the live stream goes on
        if (WaitForSingleObject(error, 0) == WAIT_OBJECT_0) {
            ++signals;
            ResetEvent(error);
        }
    }
    OAFilterState state = State_Stopped;
    EXPECT_EQ(control->GetState(1000, &state), S_OK);
    // A failed write must not stop the graph or make the source's samples fail.
    EXPECT_EQ(state, State_Running);
    ASSERT_EQ(source->EndOfStream(), S_OK);
    control->Stop();
    SetEnvironmentVariableW(L"TELVIX_SIM_DUMP_FAIL_AFTER", nullptr);
    // One signal for the whole run, although many samples follow the write that failed.
    EXPECT_EQ(signals, 1);
    CloseHandle(error);

    // The file must hold exactly the bytes up to the limit, and ffprobe must still find both
    // streams in it.
    EXPECT_EQ(ReadFileBytes(path).size(), limit);
    Probe p = RunFfprobe(path, folder.Path());
    ASSERT_TRUE(p.ran);
    EXPECT_TRUE(p.Has("mpeg2video") && p.Has("mp2")) << p.raw;
}

} // namespace
