// The renderer chains over Wine's own renderers (the display is Xvfb's).
// Wine has no Overlay Mixer, so its creation fails and every fall-back
// that follows ends on the VMR path; a name that is already taken in the
// graph stands in for a renderer the system lacks.
#include <gtest/gtest.h>

#include "GraphCommands.h"
#include "LastError.h"
#include "VideoRendererComponent.h"
#include "TvxOutsideIds.h"

namespace {

// The tests drive one renderer component through its command codes against a real filter graph,
// then judge it by return values, the last-error code and the filter names left in the graph.
// SetUp gives each test its own graph, builder and component. Order builds a chain, with flag 1
// trying the VMR first and 0 the overlay first, while InGraph and FilterCount look at the outcome.
// Occupy has to run before the command whose failure it is meant to provoke. The last error is
// global state, so it is cleared before a test body starts.
class RendererTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but still runs TearDown, which is why the graph and
    // builder are checked for null there.
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                   reinterpret_cast<void**>(&builder)),
                  S_OK);
        ASSERT_EQ(builder->SetFiltergraph(graph), S_OK);
        renderer = new CVideoRendererComponent(graph, builder);
        // Without this, a code left behind by an earlier test could satisfy an error check in the
        // next one.
        g_LastError.Clear();
    }
    void TearDown() override
    {
        // The component goes first, because its destructor takes its filters out of a graph that
        // must still exist. COM is closed last, after the final Release.
        delete renderer;
        if (builder)
            builder->Release();
        if (graph)
            graph->Release();
        CoUninitialize();
    }
    // FindFilterByName hands out a counted reference, so the probe releases it and leaves the
    // filter's lifetime as it was.
    bool InGraph(const wchar_t* name)
    {
        IBaseFilter* f = nullptr;
        const bool found = graph->FindFilterByName(name, &f) == S_OK;
        if (f)
            f->Release();
        return found;
    }
    // Counts whatever the graph holds, fillers from Occupy included. An enumeration that cannot
    // start counts as 0.
    int FilterCount()
    {
        IEnumFilters* e = nullptr;
        int n = 0;
        if (graph->EnumFilters(&e) == S_OK) {
            IBaseFilter* f = nullptr;
            while (e->Next(1, &f, nullptr) == S_OK) {
                ++n;
                f->Release();
            }
            e->Release();
        }
        return n;
    }
    // Takes a filter name, as a system without that renderer would leave it
    // impossible to add.
    void Occupy(const wchar_t* name)
    {
        IBaseFilter* f = nullptr;
        ASSERT_EQ(CoCreateInstance(TVX_CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&f)),
                  S_OK);
        // S_OK is required, not just success: AddFilter answers a duplicate name with the success
        // code VFW_S_DUPLICATE_NAME and alters the name, so only S_OK shows that this exact name
        // was still free.
        ASSERT_EQ(graph->AddFilter(f, name), S_OK);
        // The graph holds its own reference from here on, so the filler stays and keeps the name
        // taken.
        f->Release();
    }
    int Order(int flag) { return renderer->Command(GMC_SET_RENDERER_ORDER, &flag); }

    IGraphBuilder* graph = nullptr;
    ICaptureGraphBuilder2* builder = nullptr;
    CVideoRendererComponent* renderer = nullptr;
};

TEST_F(RendererTest, ConstructionAndFixedAnswers)
{
    EXPECT_EQ(renderer->m_nKind, GC_KIND_RENDERER);
    EXPECT_EQ(renderer->Connect(nullptr), 0);
    EXPECT_EQ(renderer->Disconnect(), 1);
    EXPECT_EQ(renderer->Command(GMC_HAS_RENDERER, nullptr), 1);
    EXPECT_EQ(renderer->Command(GMC_HAS_VMR, nullptr), 0);
    EXPECT_EQ(renderer->Command(GMC_BUILD_GRAPH, nullptr), 0);
    DWORD key = 0;
    EXPECT_EQ(renderer->Command(GMC_GET_OVERLAY_COLOR_KEY, &key), 0);
    // The graph is still empty: neither construction nor the commands above, GMC_BUILD_GRAPH
    // included, added a filter.
    EXPECT_EQ(FilterCount(), 0);
}

TEST_F(RendererTest, VmrFirstBuildsTheVmr9AndItsMixerIsFetched)
{
    ASSERT_EQ(Order(1), 1);
    EXPECT_TRUE(InGraph(L"VMR9 Renderer"));
    EXPECT_EQ(renderer->Command(GMC_HAS_VMR, nullptr), 1);
    EXPECT_EQ(renderer->Command(GMC_HAS_RENDERER, nullptr), 1);
    IVMRMixerControl9* mixer = nullptr;
    EXPECT_EQ(renderer->Command(GMC_FETCH_VMR_MIXER, &mixer), 1);
    EXPECT_NE(mixer, nullptr);
    IMixerPinConfig* pinConfig = nullptr;
    // The mixer pin configuration belongs to the overlay chain. With a VMR chain the fetch fails
    // and the caller's pointer stays null.
    EXPECT_EQ(renderer->Command(GMC_FETCH_MIXER_PIN_CONFIG, &pinConfig), 0);
    EXPECT_EQ(pinConfig, nullptr);
    EXPECT_EQ(renderer->Command(GMC_FETCH_VMR_MIXER, nullptr), 0);
    EXPECT_EQ(FilterCount(), 1);
}

TEST_F(RendererTest, OverlayFirstFallsBackToTheVmrWithTheMixerError)
{
    ASSERT_EQ(Order(0), 1);
    // The order succeeded, yet the code of the failed first attempt remains. Success has to be
    // read from the return value, not from an empty last error.
    EXPECT_EQ(g_LastError.GetError(), LASTERR_OVERLAY_MIXER);
    EXPECT_TRUE(InGraph(L"VMR9 Renderer"));
    EXPECT_FALSE(InGraph(L"Overlay Mixer"));
    EXPECT_EQ(renderer->Command(GMC_HAS_VMR, nullptr), 1);
}

TEST_F(RendererTest, WithoutVmr9TheOlderVmrIsTaken)
{
    Occupy(L"VMR9 Renderer");
    ASSERT_EQ(Order(1), 1);
    EXPECT_TRUE(InGraph(L"VMR Renderer"));
    // The answer is the same for either VMR generation, so it does not tell which one was built.
    EXPECT_EQ(renderer->Command(GMC_HAS_VMR, nullptr), 1);
}

TEST_F(RendererTest, WithoutAnyRendererTheOrderFailsAndNoVmrIsReported)
{
    Occupy(L"VMR9 Renderer");
    Occupy(L"VMR Renderer");
    EXPECT_EQ(Order(1), 0);
    // The VMR was asked for first, but the overlay chain is tried after both VMR names fail, so
    // its code is the one left standing.
    EXPECT_EQ(g_LastError.GetError(), LASTERR_OVERLAY_MIXER);
    EXPECT_EQ(renderer->Command(GMC_HAS_VMR, nullptr), 0);
    EXPECT_EQ(renderer->Command(GMC_HAS_RENDERER, nullptr), 1);
    // These two are the fillers. The failed attempts left no filter of their own behind.
    EXPECT_EQ(FilterCount(), 2);
}

TEST_F(RendererTest, ARebuildLeavesOneChainAndTheDestructorRemovesIt)
{
    ASSERT_EQ(Order(1), 1);
    ASSERT_EQ(Order(1), 1);
    // Overlay first this time, so the fall-back also has to replace the previous chain instead of
    // adding to it.
    ASSERT_EQ(Order(0), 1);
    EXPECT_EQ(FilterCount(), 1);
    delete renderer;
    // TearDown deletes the pointer again, and deleting null does nothing.
    renderer = nullptr;
    EXPECT_EQ(FilterCount(), 0);
}

TEST_F(RendererTest, DecompressorPathAndBackToTheVmr)
{
    ASSERT_EQ(Order(1), 1);
    EXPECT_EQ(renderer->Command(GMC_RENDER_USE_DECOMPRESSOR, nullptr), 1);
    EXPECT_TRUE(InGraph(L"AVI Decompressor"));
    // Wine has no Colour Space Converter: the path then goes on without it.
    const bool converter = InGraph(L"Color Space Converter");
    EXPECT_EQ(g_LastError.GetError(), converter ? 0 : LASTERR_COLOR_CONVERTER);
    // Twice: nothing is added again.
    EXPECT_EQ(renderer->Command(GMC_RENDER_USE_DECOMPRESSOR, nullptr), 1);
    // The VMR stays in the graph beside the decompressor path: VMR and decompressor make 2, the
    // converter makes 3.
    EXPECT_EQ(FilterCount(), converter ? 3 : 2);
    // Back: the decompressor path goes; with the VMR held no mixer is wanted.
    g_LastError.Clear();
    EXPECT_EQ(renderer->Command(GMC_RENDER_USE_OVERLAY, nullptr), 1);
    EXPECT_FALSE(InGraph(L"AVI Decompressor"));
    EXPECT_FALSE(InGraph(L"Color Space Converter"));
    // The code was cleared just before, so 0 shows that no overlay mixer was attempted on the way
    // back.
    EXPECT_EQ(g_LastError.GetError(), 0);
    EXPECT_EQ(FilterCount(), 1);
}

TEST_F(RendererTest, DecompressorFailuresAreReportedByTheirCodes)
{
    Occupy(L"Color Space Converter");
    // The converter is optional: its failure is recorded, but the command still returns 1.
    EXPECT_EQ(renderer->Command(GMC_RENDER_USE_DECOMPRESSOR, nullptr), 1);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_COLOR_CONVERTER);
    EXPECT_EQ(renderer->Command(GMC_RENDER_USE_OVERLAY, nullptr), 0); // no mixer on Wine, no VMR
    EXPECT_EQ(g_LastError.GetError(), LASTERR_OVERLAY_MIXER);
    // This works only because the overlay command above removed the component's own decompressor,
    // even though it returned 0. Otherwise the name would still be in use.
    Occupy(L"AVI Decompressor");
    EXPECT_EQ(renderer->Command(GMC_RENDER_USE_DECOMPRESSOR, nullptr), 0);
    // The code before this call was the mixer's, so the converter step ran in this call too,
    // although the decompressor failed, and its code is what remains.
    EXPECT_EQ(g_LastError.GetError(), LASTERR_COLOR_CONVERTER);
}

TEST_F(RendererTest, WindowFetchesSetTheirStatusBits)
{
    ASSERT_EQ(Order(1), 1);
    // A null out pointer is refused before the status bit is set.
    EXPECT_EQ(renderer->Command(GMC_FETCH_VIDEO_WINDOW, nullptr), 0);
    EXPECT_EQ(renderer->GetStatus() & 0x100, 0);
    IVideoWindow* window = nullptr;
    ASSERT_EQ(renderer->Command(GMC_FETCH_VIDEO_WINDOW, &window), 1);
    EXPECT_EQ(window, renderer->m_pVideoWindow);
    IBasicVideo* basic = nullptr;
    ASSERT_EQ(renderer->Command(GMC_FETCH_BASIC_VIDEO, &basic), 1);
    EXPECT_EQ(basic, renderer->m_pBasicVideo);
    // The two fetches leave 0x100 and 0x200 set, while 0x400 stays clear because nothing fetched
    // here sets it.
    EXPECT_EQ(renderer->GetStatus() & 0x700, 0x300);
    // A second fetch replaces the held interface.
    ASSERT_EQ(renderer->Command(GMC_FETCH_VIDEO_WINDOW, &window), 1);
    EXPECT_EQ(window, renderer->m_pVideoWindow);
}

// Another video renderer in the graph (a sub-channel slot's) answers the
// graph's window and picture interfaces as it likes: the chain's own are
// its renderer's.
TEST_F(RendererTest, WindowAndPictureAreTheChainsOwnRenderers)
{
    // Both orders of adding are tried, since a lookup through the graph could depend on which
    // renderer it meets first.
    for (bool slotFirst : {true, false}) {
        SCOPED_TRACE(slotFirst);
        IBaseFilter* slot = nullptr;
        ASSERT_EQ(CoCreateInstance(TVX_CLSID_VMR9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&slot)),
                  S_OK);
        if (slotFirst) {
            ASSERT_EQ(graph->AddFilter(slot, L"Sub-Chn Video Renderer 0"), S_OK);
        }
        ASSERT_EQ(Order(1), 1);
        if (!slotFirst) {
            ASSERT_EQ(graph->AddFilter(slot, L"Sub-Chn Video Renderer 0"), S_OK);
        }
        IVideoWindow* window = nullptr;
        IBasicVideo* basic = nullptr;
        ASSERT_EQ(renderer->Command(GMC_FETCH_VIDEO_WINDOW, &window), 1);
        ASSERT_EQ(renderer->Command(GMC_FETCH_BASIC_VIDEO, &basic), 1);
        // Asks the filter itself for the interface and compares pointers. The extra reference from
        // QueryInterface is dropped before returning.
        auto ownedBy = [](IUnknown* object, IBaseFilter* filter, REFIID riid) {
            IUnknown* own = nullptr;
            const bool same = filter->QueryInterface(riid, reinterpret_cast<void**>(&own)) == S_OK && own == object;
            if (own)
                own->Release();
            return same;
        };
        EXPECT_TRUE(ownedBy(window, renderer->m_pbfVMR, IID_IVideoWindow));
        EXPECT_TRUE(ownedBy(basic, renderer->m_pbfVMR, IID_IBasicVideo));
        EXPECT_FALSE(ownedBy(window, slot, IID_IVideoWindow));
        // Removing the slot renderer frees its name and leaves the second round with only the
        // chain's own filter.
        graph->RemoveFilter(slot);
        slot->Release();
    }
}

TEST_F(RendererTest, VmrColourKeyAndAlphaBitmapNeedTheVmr)
{
    // A recognisable start value, so that a failed command writing to it would show up at the end.
    DWORD key = 0xDEADBEEF;
    EXPECT_EQ(renderer->Command(GMC_GET_OVERLAY_COLOR_KEY, &key), 0);
    VMR9AlphaBitmap bitmap = {};
    EXPECT_EQ(renderer->Command(GMC_SET_VMR_ALPHA_BITMAP, &bitmap), 0);
    ASSERT_EQ(Order(1), 1);
    EXPECT_EQ(renderer->Command(GMC_GET_OVERLAY_COLOR_KEY, nullptr), 0);
    // The key comes from the IOverlay of the VMR's input pin "VMR Input0";
    // Wine's pin has the interface but knows no key: the command fails and
    // leaves the caller's value alone.
    IPin* pin = nullptr;
    // Proves that the pin exists, so the failure below comes from the key and not from a missing
    // pin. The reference is released at once because only its presence matters.
    ASSERT_EQ(renderer->m_pbfVMR->FindPin(L"VMR Input0", &pin), S_OK);
    pin->Release();
    EXPECT_EQ(renderer->Command(GMC_GET_OVERLAY_COLOR_KEY, &key), 0);
    EXPECT_EQ(key, 0xDEADBEEFu);
}

} // namespace
