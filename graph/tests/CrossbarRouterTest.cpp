// The crossbar router over the simulated analog card's crossbars in Wine's
// graph: routes found in pin order, switched through chained crossbars,
// sound muted and restored.
#include "CrossbarRouter.h"
#include "SimAnalogTestSupport.h"

namespace {

bool Shows(const SimGrabbed& g, int kind)
{
    return g.stripOk && g.strip.kind == kind;
}

// The object's reference count, left as it was.
ULONG RefsOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

class CrossbarRouterTest : public SimAnalogTest {
protected:
    IPin* VideoIn() { return SimPinNamed(capture, L"Analog Video In"); }

    std::vector<std::string> Names(CCrossbarRouter& router)
    {
        std::vector<std::string> names;
        int count = 0;
        EXPECT_EQ(router.GetRouteCount(&count), S_OK);
        for (int i = 0; i < count; ++i) {
            char name[40] = {};
            EXPECT_EQ(router.GetRouteInputName(i, name, sizeof name), S_OK);
            names.push_back(name);
        }
        return names;
    }
};

TEST_F(CrossbarRouterTest, OneCrossbarRoutesAndMutes)
{
    Install("hybrid 1\n");
    BuildFrontEnd(L"Hybrid");
    IPin* start = VideoIn();
    ASSERT_NE(start, nullptr);
    HRESULT hr = E_UNEXPECTED;
    CCrossbarRouter router(start, &hr);
    start->Release();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Names(router), (std::vector<std::string>{"Video Tuner", "Video Composite", "Video SVideo"}));
    int type = 0;
    ASSERT_EQ(router.GetRouteInputType(2, &type), S_OK);
    EXPECT_EQ(type, PhysConn_Video_SVideo);
    EXPECT_EQ(router.GetRouteInputType(3, &type), E_FAIL);
    EXPECT_EQ(router.SelectRoute(3), E_FAIL);
    char cut[6] = {};
    ASSERT_EQ(router.GetRouteInputName(1, cut, sizeof cut), S_OK);
    EXPECT_STREQ(cut, "Video");
    EXPECT_EQ(router.GetRouteInputName(1, cut, 0), E_FAIL);
    EXPECT_EQ(router.GetRouteInputName(1, nullptr, 6), E_FAIL);

    Grab(L"Capture", MEDIATYPE_Video, MEDIASUBTYPE_UYVY, &video);
    Grab(L"Audio", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, &sound);
    ASSERT_EQ(router.SelectRoute(1), S_OK);
    Run();
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_COMPOSITE); }));
    // The line source's tone comes with the video route.
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.crossings >= 36 && g.peak > 4000; }));
    ASSERT_EQ(router.SelectRoute(2), S_OK);
    int selected = -1;
    ASSERT_EQ(router.GetSelectedRoute(&selected), S_OK);
    EXPECT_EQ(selected, 2);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_SVIDEO); }));

    EXPECT_EQ(router.Route(1), S_OK);
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.peak == 0; }));
    EXPECT_EQ(router.Route(0), S_OK);
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.peak > 4000; }));
}

TEST_F(CrossbarRouterTest, NothingUpstreamFails)
{
    Install("hybrid 1\n");
    capture = Bind(SIM_CAT_VIDEO_INPUT, L"Hybrid");
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(graph->AddFilter(capture, L"Capture"), S_OK);
    IPin* start = VideoIn();
    ASSERT_NE(start, nullptr);
    HRESULT hr = S_OK;
    CCrossbarRouter router(start, &hr);
    start->Release();
    EXPECT_EQ(hr, E_FAIL);
    int count = -1;
    ASSERT_EQ(router.GetRouteCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(router.GetRouteCount(nullptr), E_POINTER);
    EXPECT_EQ(router.SelectRoute(0), E_FAIL);
    EXPECT_EQ(router.Route(1), S_OK);
}

// An input crossbar ahead of the card's composite input: its sources route
// in two steps, and selecting one switches both crossbars.
TEST_F(CrossbarRouterTest, ChainedCrossbarsRouteInTwoSteps)
{
    Install("hybrid 1\n");
    const SimCard card{FindSimCardFamily("hybrid"), 1, 0};
    const SimFilter second{SIM_CAT_CROSSBAR, "Zentavo Test Input Xbar", "crossbar2", false};
    std::string error;
    ASSERT_TRUE(SimRegisterDevice(SIM_CAT_CROSSBAR, second.name.c_str(), SimFilterDevicePath(card, second), &error))
        << error;
    BuildFrontEnd(L"Hybrid A+DVB-T");
    IBaseFilter* input = Bind(SIM_CAT_CROSSBAR, L"Test Input Xbar");
    ASSERT_NE(input, nullptr);
    held.push_back(input);
    ASSERT_EQ(graph->AddFilter(input, L"Input crossbar"), S_OK);
    IPin* out = SimPinNamed(input, L"0: Video Composite Out");
    IPin* in = SimPinNamed(crossbar, L"1: Video Composite In");
    ASSERT_TRUE(out && in);
    ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
    out->Release();
    in->Release();

    // Each saved route holds each crossbar on it once, and only while the
    // router lives: four routes cross the card's crossbar, two the input's.
    const ULONG cardRefs = RefsOf(crossbar), inputRefs = RefsOf(input);
    {
        IPin* start = VideoIn();
        CCrossbarRouter counted(start);
        start->Release();
        EXPECT_EQ(RefsOf(crossbar), cardRefs + 4);
        EXPECT_EQ(RefsOf(input), inputRefs + 2);
    }
    EXPECT_EQ(RefsOf(crossbar), cardRefs);
    EXPECT_EQ(RefsOf(input), inputRefs);

    IPin* start = VideoIn();
    HRESULT hr = E_UNEXPECTED;
    CCrossbarRouter router(start, &hr);
    start->Release();
    EXPECT_EQ(hr, S_OK);
    // The input crossbar's sources take the composite input's place.
    EXPECT_EQ(Names(router),
              (std::vector<std::string>{"Video Tuner", "Video Composite", "Video SVideo", "Video SVideo"}));

    Grab(L"Capture", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, &video);
    Grab(L"Audio", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, &sound);
    ASSERT_EQ(router.SelectRoute(0), S_OK);
    Run();
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_TUNER); }));
    // The card's crossbar has the audio decoder, the input crossbar none:
    // muting still reaches it. The card's own S-Video input has a tone.
    ASSERT_EQ(router.SelectRoute(3), S_OK);
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.peak > 4000; }));
    EXPECT_EQ(router.Route(1), S_OK);
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.peak == 0; }));
    EXPECT_EQ(router.Route(0), S_OK);
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.peak > 4000; }));
    // Both crossbars move: the card's to its composite input, the input
    // crossbar to its S-Video source.
    ASSERT_EQ(router.SelectRoute(2), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_SVIDEO); }));
    ASSERT_EQ(router.SelectRoute(1), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_COMPOSITE); }));
}

TEST(CrossbarRouterNames, EveryConnectorType)
{
    const struct {
        long type;
        const char* name;
    } names[] = {{1, "Video Tuner"},
                 {5, "Video YRYBY"},
                 {13, "Video Encoder"},
                 {4096, "Audio Tuner"},
                 {4100, "Audio SPDIFDigital"},
                 {4105, "Audio Decoder"},
                 {0, "Unknown"},
                 {14, "Unknown"},
                 {4106, "Unknown"}};
    for (const auto& n : names)
        EXPECT_STREQ(CCrossbarRouter::GetConnectorName(n.type), n.name);
}

} // namespace
