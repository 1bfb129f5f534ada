// The four stand-in libraries registered into the test Wine prefix, created
// by class id and joined in Wine's own filter graph the way the digital
// capture components join them; a composed stream runs through to PCM and
// video samples while the PSI parser learns the tables.
#include <initguid.h>

#include "DemuxTestSupport.h"
#include "RegisteredLibraries.h"
#include "TestStreams.h"
#include "TvixOutsideInterfaces.h"

using namespace tvx::sim::test;

namespace {

const CLSID* const kClasses[] = {&CLSID_MPEG2Demultiplexer, &CLSID_TvixBdaStream, &CLSID_TvixPsiParser,
                                 &CLSID_TvixAudioDecoder};

// Registers the libraries for the whole program and checks them gone after.
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new tvx::rec::test::RegisteredLibraries(
    {L"TelvixSimMpeg2Demux.dll", L"TelvixSimBdaStream.dll", L"TelvixSimPsiParser.dll", L"TelvixSimAudioDecoder.dll"},
    [] {
        for (const CLSID* c : kClasses) {
            IUnknown* unk = nullptr;
            // The exact code matters: another failure, such as a library that does not load, could
            // mean that the class is still registered.
            EXPECT_EQ(CoCreateInstance(*c, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unk)),
                      REGDB_E_CLASSNOTREG);
        }
    }));

// The caller owns the one reference returned. A failure is recorded without ending the test and
// gives null, so callers check the pointer before using it.
IBaseFilter* Create(REFCLSID clsid)
{
    IBaseFilter* f = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f)),
              S_OK);
    return f;
}

TEST(Registered, EveryClassCreatesWithItsInterfaces)
{
    struct Case {
        const CLSID* clsid;
        const IID* iids[5];
    };
    // The places a case leaves out of its five are null, and the loop below skips them.
    const Case cases[] = {
        {&CLSID_MPEG2Demultiplexer, {&IID_IMpeg2Demultiplexer}},
        {&CLSID_TvixBdaStream, {&IID_IBaseFilter}},
        {&CLSID_TvixPsiParser,
         {&IID_ITvixPsiTables, &IID_ITvixPsiStatus, &IID_ITvixPsiEpg, &IID_ITvixPsiProgram, &IID_IGuideData}},
        {&CLSID_TvixAudioDecoder, {&IID_ITvixAudioDecoderSettings}},
    };
    for (const Case& c : cases) {
        IBaseFilter* f = Create(*c.clsid);
        ASSERT_NE(f, nullptr);
        for (const IID* iid : c.iids) {
            if (!iid)
                continue;
            IUnknown* u = Query<IUnknown>(f, *iid);
            EXPECT_NE(u, nullptr);
            if (u)
                u->Release();
        }
        CLSID got{};
        f->GetClassID(&got);
        EXPECT_TRUE(IsEqualCLSID(got, *c.clsid));
        // The test holds the only reference by now, so a count above zero means that one of the
        // queries above leaked.
        EXPECT_EQ(f->Release(), 0u);
    }
}

// Returns the pin's first offered type, or an empty CMediaType if it offers none. The assignment
// copies the format block too, so the enumerator's structure can be freed straight after.
CMediaType FirstType(IPin* pin)
{
    IEnumMediaTypes* e = nullptr;
    pin->EnumMediaTypes(&e);
    AM_MEDIA_TYPE* mt = nullptr;
    CMediaType out;
    if (e->Next(1, &mt, nullptr) == S_OK) {
        out = *mt;
        DeleteMediaType(mt);
    }
    e->Release();
    return out;
}

// Data goes from the source through the stream filter into the demultiplexer, then three ways: pin
// 1 to the parser, Video to a sink, and Audio through the decoder to a second sink.
TEST(Registered, DigitalChainInWinesGraph)
{
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    ICaptureGraphBuilder2* builder = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                               reinterpret_cast<void**>(&builder)),
              S_OK);
    builder->SetFiltergraph(graph);
    auto* source = new CTestSource({StreamType()}, 4, 65536);
    auto* video = new CTestSink;
    auto* audio = new CTestSink;
    // These objects start with a count of zero. Without references of the test's own, the graph's
    // release would delete them before the last lines here release them.
    source->AddRef();
    video->AddRef();
    audio->AddRef();
    IBaseFilter* stream = Create(CLSID_TvixBdaStream);
    IBaseFilter* demux = Create(CLSID_MPEG2Demultiplexer);
    IBaseFilter* parser = Create(CLSID_TvixPsiParser);
    IBaseFilter* decoder = Create(CLSID_TvixAudioDecoder);
    ASSERT_TRUE(stream && demux && parser && decoder);
    ASSERT_EQ(graph->AddFilter(source, L"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(stream, L"Telvix BDA Stream"), S_OK);
    ASSERT_EQ(graph->AddFilter(demux, L"MPEG-II Demux"), S_OK);
    ASSERT_EQ(graph->AddFilter(parser, L"Telvix PSI Parser"), S_OK);
    ASSERT_EQ(graph->AddFilter(decoder, L"Telvix Audio Decoder"), S_OK);
    ASSERT_EQ(graph->AddFilter(video, L"Video Sink"), S_OK);
    ASSERT_EQ(graph->AddFilter(audio, L"Audio Sink"), S_OK);

    ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), PinNamed(stream, L"Input"), nullptr), S_OK);
    // No category or media type is given, so the builder is free to pick the output pin of the
    // stream filter; the demultiplexer is where the path ends.
    ASSERT_EQ(builder->RenderStream(nullptr, nullptr, stream, nullptr, demux), S_OK);
    IMpeg2Demultiplexer* dmx = Query<IMpeg2Demultiplexer>(demux, IID_IMpeg2Demultiplexer);
    // The new pins borrow their types from the existing pins 2 and 3, so they must be made before
    // the loop below deletes those. Pin 1 stays, for the parser.
    for (auto [name, from] : {std::pair{L"Video", L"2"}, std::pair{L"Audio", L"3"}}) {
        CMediaType mt = FirstType(PinNamed(demux, from));
        IPin* pin = nullptr;
        ASSERT_EQ(dmx->CreateOutputPin(&mt, const_cast<LPWSTR>(name), &pin), S_OK);
        // The filter keeps the pin; it is found again by name when it is connected.
        pin->Release();
    }
    for (const wchar_t* n : {L"2", L"3", L"4", L"5"})
        EXPECT_EQ(dmx->DeleteOutputPin(const_cast<LPWSTR>(n)), S_OK);
    dmx->Release();
    ASSERT_EQ(graph->ConnectDirect(PinNamed(demux, L"1"), PinNamed(parser, L"Input"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinNamed(demux, L"Video"), video->InputPin(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinNamed(demux, L"Audio"), PinNamed(decoder, L"In"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinNamed(decoder, L"Out"), audio->InputPin(), nullptr), S_OK);

    ITvixPsiTables* tables = Query<ITvixPsiTables>(parser, IID_ITvixPsiTables);
    // The service is chosen before the graph runs, so the selection is in place when the first
    // chunk arrives.
    ASSERT_EQ(tables->SelectService(0, 257, 0xFFFF, 0xFFFF), S_OK);
    IMediaControl* control = Query<IMediaControl>(graph, IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    std::vector<uint8_t> s = tvx::ts::test::ReadStream("basic188");
    // 40000 bytes are 212 transport packets of 188 bytes and 144 bytes more, so packets are cut
    // between samples and have to be joined downstream. The last chunk is cut to what is left.
    for (size_t i = 0; i < s.size(); i += 40000) {
        CTestSource::Sample smp;
        smp.data.assign(s.begin() + long(i), s.begin() + long(std::min(s.size(), i + 40000)));
        smp.timed = false;
        ASSERT_EQ(source->Send(smp), S_OK);
    }
    ASSERT_EQ(source->EndOfStream(), S_OK);
    // The outputs deliver on threads of their own: stopping drops what they
    // still hold, so the end of stream is waited for first.
    for (int i = 0; i < 500 && (video->endOfStreams == 0 || audio->endOfStreams == 0); ++i)
        Sleep(10);
    // The wait above gives up after 500 sleeps of 10 ms, about five seconds. A missing end of
    // stream then shows in the counts at the end instead of hanging the test.
    control->Stop();

    int services = 0;
    tables->GetServiceCount(&services);
    EXPECT_EQ(services, 3);
    tvx::ts::test::Manifest m = tvx::ts::test::ReadManifest("basic188");
    ASSERT_EQ(video->samples.empty(), false);
    size_t timed = 0;
    for (const auto& r : video->samples)
        timed += r.timeResult == S_OK;
    EXPECT_EQ(timed, 100u);
    ASSERT_FALSE(audio->samples.empty());
    EXPECT_EQ(audio->samples.front().start, video->samples.front().start); // same first PTS
    // Four bytes count as one PCM frame. The total must be whole blocks of 1152 frames, so a block
    // cut short at the end of the stream would show, and at least 1152 * 4 * 40 = 184320 frames
    // must come out.
    size_t pcm = 0;
    for (const auto& r : audio->samples)
        pcm += r.data.size() / 4;
    EXPECT_EQ(pcm % 1152, 0u);
    EXPECT_GE(pcm, 1152u * 4 * 40);
    EXPECT_EQ(video->endOfStreams, 1);
    EXPECT_EQ(audio->endOfStreams, 1);

    tables->Release();
    control->Release();
    builder->Release();
    // The builder and the control interface hold references to the graph, so they are released
    // first; only then can this count reach zero.
    EXPECT_EQ(graph->Release(), 0u);
    // The graph has dropped its references to the filters by now, so each count reaches zero only
    // if no pin or interface leaked one.
    for (IBaseFilter* f : {stream, demux, parser, decoder})
        EXPECT_EQ(f->Release(), 0u);
    source->Release();
    video->Release();
    audio->Release();
}

} // namespace
