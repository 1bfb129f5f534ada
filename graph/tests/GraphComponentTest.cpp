// The filter-graph helpers of the component base over Wine's filters.
#include <cstdio>
#include <cstring>
#include <string>

#include "GraphTestSupport.h"

namespace {

// Gives each test a fresh manager and a component working on that manager's graph and builder. The
// tests act through the component and look at the graph for the result.
class ComponentTest : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        manager = new CTestManager;
        // A fatal failure here skips the test body, but TearDown still runs; the component is then
        // null, which delete accepts.
        ASSERT_EQ(manager->m_bGraphReady, 1);
        component = new CGraphComponent(manager->m_pGraph, manager->m_pBuilder);
    }
    void TearDown() override
    {
        // The component was given the manager's graph and builder, so it goes first.
        delete component;
        delete manager;
        ComTest::TearDown();
    }
    IGraphBuilder* Graph() { return manager->m_pGraph; }
    bool InGraph(const wchar_t* name)
    {
        IBaseFilter* f = nullptr;
        // A successful search hands out a reference, which has to be given back although only the
        // yes or no is wanted.
        const bool found = Graph()->FindFilterByName(name, &f) == S_OK;
        if (f)
            f->Release();
        return found;
    }

    CTestManager* manager = nullptr;
    CGraphComponent* component = nullptr;
};

TEST_F(ComponentTest, BaseDefaults)
{
    EXPECT_EQ(component->m_nKind, GC_KIND_NONE);
    EXPECT_EQ(component->m_nStatus, 0);
    EXPECT_EQ(component->m_bHasGraph, 1);
    EXPECT_EQ(component->m_nOSVersion, GC_DEFAULT_OS_ID);
    // The base component neither connects nor answers a command; both calls return 0.
    EXPECT_EQ(component->Connect(nullptr), 0);
    EXPECT_EQ(component->Command(GMC_BUILD_GRAPH, nullptr), 0);
    // A component can be built without a graph, but it then refuses to create filters and leaves
    // the caller's slot null.
    CGraphComponent orphan(nullptr, nullptr);
    EXPECT_EQ(orphan.m_bHasGraph, 0);
    IBaseFilter* slot = nullptr;
    EXPECT_EQ(orphan.CreateFilter(CLSID_NullRenderer, &slot, "Null"), 0);
    EXPECT_EQ(slot, nullptr);
}

TEST_F(ComponentTest, ADuplicateNameIsRefusedAndLeavesNoSecondFilter)
{
    IBaseFilter* first = nullptr;
    IBaseFilter* second = nullptr;
    ASSERT_EQ(component->CreateFilter(CLSID_NullRenderer, &first, "Renderer"), 1);
    // The name is already in the graph, so the call fails as a whole: the slot stays null and the
    // count stays at one.
    EXPECT_EQ(component->CreateFilter(CLSID_NullRenderer, &second, "Renderer"), 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(CountFilters(Graph()), 1);

    // This filter starts outside the graph and the test holds its own reference. A refused name
    // leaves it outside; a different name lets the same object in.
    IBaseFilter* loose = CreateWineFilter(CLSID_NullRenderer);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(component->AddFilter(loose, "Renderer"), 0);
    EXPECT_EQ(component->IsFilterInGraph(loose), 0);
    EXPECT_EQ(component->AddFilter(loose, "Renderer 2"), 1);
    EXPECT_EQ(component->IsFilterInGraph(loose), 1);
    EXPECT_EQ(CountFilters(Graph()), 2);
    EXPECT_EQ(component->RemoveFilter(loose), 1);
    // A second removal finds the filter already gone and answers 0. The object can still be passed
    // in because the test's reference outlives its time in the graph.
    EXPECT_EQ(component->RemoveFilter(loose), 0);
    // The answer has three values: 1 for in the graph, 0 for not in it, and -1 for a null filter.
    EXPECT_EQ(component->IsFilterInGraph(nullptr), -1);
    loose->Release();
    first->Release();
}

TEST_F(ComponentTest, CreateNeedsAnEmptySlotAndAKnownClass)
{
    IBaseFilter* slot = nullptr;
    ASSERT_EQ(component->CreateFilterInstance(CLSID_SmartTee, &slot), 1);
    // Kept to prove that the refused calls below leave an occupied slot alone; overwriting it
    // would lose the only pointer to the first filter.
    IBaseFilter* held = slot;
    EXPECT_EQ(component->CreateFilterInstance(CLSID_SmartTee, &slot), 0);
    EXPECT_EQ(component->CreateFilter(CLSID_SmartTee, &slot, "Tee"), 0);
    EXPECT_EQ(slot, held);
    // CreateFilterInstance only creates the object. Joining the graph is a separate step, which
    // CreateFilter includes.
    EXPECT_EQ(component->IsFilterInGraph(slot), 0);
    // The slot has to be empty again, or the next call would be refused for that reason and not
    // for its unknown class.
    ComRelease(&slot);

    const CLSID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(component->CreateFilter(unknown, &slot, "Nothing"), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(CountFilters(Graph()), 0);
    EXPECT_EQ(component->CreateFilter(CLSID_SmartTee, nullptr, "Tee"), 0);
}

TEST_F(ComponentTest, FindFilterByClsid)
{
    IBaseFilter* tee = nullptr;
    IBaseFilter* renderer = nullptr;
    ASSERT_EQ(component->CreateFilter(CLSID_SmartTee, &tee, "Smart Tee"), 1);
    ASSERT_EQ(component->CreateFilter(CLSID_NullRenderer, &renderer, "Null Renderer"), 1);
    IBaseFilter* found = nullptr;
    // This search answers with HRESULT codes, unlike the 1 and 0 of the creating calls. The filter
    // it finds carries a reference of its own, released apart from the one received at creation.
    EXPECT_EQ(component->FindFilterByClsid(CLSID_NullRenderer, &found), S_OK);
    EXPECT_EQ(found, renderer);
    ComRelease(&found);
    // The slot was emptied just before, so a search without a match must leave it null.
    EXPECT_EQ(component->FindFilterByClsid(CLSID_VideoRenderer, &found), VFW_E_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(component->FindFilterByClsid(CLSID_SmartTee, nullptr), E_FAIL);
    tee->Release();
    renderer->Release();
}

TEST_F(ComponentTest, FindPinCountsPinsOfBothDirections)
{
    IBaseFilter* tee = nullptr;
    ASSERT_EQ(component->CreateFilter(CLSID_SmartTee, &tee, "Smart Tee"), 1);
    // The tee's pins: "Input", then the outputs "Capture" and "Preview".
    const struct {
        // The direction is part of the match: "Capture" exists but is an output, so asking for it
        // as an input finds nothing.
        BOOL input;
        // Null accepts the first pin of the direction. A given name must match exactly: "preview"
        // fails on its case and "Preview " on its trailing space.
        const char* name;
        bool found;
        // The position among all the filter's pins, not among those of one direction. "Input"
        // takes 0, so the first output is 1 and "Preview" is 2. A miss gives -1.
        int index;
    } cases[] = {
        {TRUE, nullptr, true, 0},       {FALSE, nullptr, true, 1},    {FALSE, "Capture", true, 1},
        {FALSE, "Preview", true, 2},    {TRUE, "Capture", false, -1}, {FALSE, "preview", false, -1},
        {FALSE, "Preview ", false, -1}, {TRUE, "Input", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(any)");
        // A starting value that no case expects, so a miss has to write -1 and cannot pass by
        // leaving the variable alone.
        int index = 99;
        IPin* pin = component->FindPin(tee, c.input, c.name, &index);
        EXPECT_EQ(pin != nullptr, c.found);
        EXPECT_EQ(index, c.index);
        if (pin) {
            // The direction is read from the pin itself, so a right index with a wrong pin would
            // still fail.
            PIN_DIRECTION dir;
            pin->QueryDirection(&dir);
            EXPECT_EQ(dir, c.input ? PINDIR_INPUT : PINDIR_OUTPUT);
            pin->Release();
        }
    }
    int index = 5;
    // A null filter also overwrites the index: 5 becomes -1.
    EXPECT_EQ(component->FindPin(nullptr, TRUE, nullptr, &index), nullptr);
    EXPECT_EQ(index, -1);

    char name[64] = "";
    // Returns the pin with a reference and also fills in its name and index. Nothing is connected
    // yet, so the first output, "Capture" at index 1, is the free one.
    IPin* free = component->FindFreePin(tee, FALSE, name, sizeof(name), &index);
    ASSERT_NE(free, nullptr);
    EXPECT_STREQ(name, "Capture");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(component->IsPinConnected(free), 0);
    free->Release();
    // A null pin counts as connected, so a caller looking for a free pin does not take it for one.
    EXPECT_EQ(component->IsPinConnected(nullptr), 1);
    // Gives the name alone, so there is no pin to release.
    EXPECT_EQ(component->GetFreePinName(tee, TRUE, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "Input");
    tee->Release();
}

} // namespace

namespace {

// A real chain of Wine's filters: AVI Mux -> Smart Tee, whose "Capture" and
// "Preview" outputs feed two Null Renderers.
class ChainTest : public ComponentTest {
protected:
    // Builds the chain anew for each test through the component's own calls, so creating and
    // connecting must work before any walk along the chain is tried.
    void SetUp() override
    {
        ComponentTest::SetUp();
        ASSERT_EQ(component->CreateFilter(CLSID_AviDest, &mux, "Mux"), 1);
        ASSERT_EQ(component->CreateFilter(CLSID_SmartTee, &tee, "Tee"), 1);
        ASSERT_EQ(component->CreateFilter(CLSID_NullRenderer, &capture, "Capture Renderer"), 1);
        ASSERT_EQ(component->CreateFilter(CLSID_NullRenderer, &preview, "Preview Renderer"), 1);
        // The order matters: the tee offers its input's type on its outputs, so its input is
        // linked first. A null name leaves the choice of pin to the component.
        const GC_CONNECT_PINS links[] = {
            {mux, nullptr, tee, "Input"},
            {tee, "Capture", capture, nullptr},
            {tee, "Preview", preview, "In"},
        };
        for (const GC_CONNECT_PINS& link : links)
            ASSERT_EQ(component->ConnectFilters(&link), 1) << (link.pszOutPin ? link.pszOutPin : "mux");
    }
    void TearDown() override
    {
        // The creation references belong to the test even after a filter has been removed from the
        // graph. They are given back before the base class deletes the manager.
        for (IBaseFilter* f : {mux, tee, capture, preview})
            f->Release();
        ComponentTest::TearDown();
    }
    // Whether the filter's pin (first of its direction, or by name) has a peer.
    bool Linked(IBaseFilter* filter, BOOL input, const char* pin = nullptr)
    {
        // A pin that is not found fails the test and also counts as unlinked, so an EXPECT_FALSE
        // on a mistyped name cannot pass unnoticed.
        IPin* p = component->FindPin(filter, input, pin, nullptr);
        EXPECT_NE(p, nullptr);
        const bool linked = p && component->IsPinConnected(p) == 1;
        if (p)
            p->Release();
        return linked;
    }
    IBaseFilter* mux = nullptr;
    IBaseFilter* tee = nullptr;
    IBaseFilter* capture = nullptr;
    IBaseFilter* preview = nullptr;
};

TEST_F(ChainTest, DownstreamFilterFollowsTheFirstConnectedOutput)
{
    IBaseFilter* next = component->GetDownstreamFilter(mux);
    EXPECT_EQ(next, tee);
    ComRelease(&next);
    // Both outputs of the tee are connected; the walk takes the earlier one, "Capture", and so
    // reaches the capture renderer.
    next = component->GetDownstreamFilter(tee);
    EXPECT_EQ(next, capture);
    ComRelease(&next);
    // The end of the chain and a null filter give the same answer, null.
    EXPECT_EQ(component->GetDownstreamFilter(preview), nullptr);
    EXPECT_EQ(component->GetDownstreamFilter(nullptr), nullptr);
    char name[32];
    EXPECT_EQ(component->GetFreePinName(tee, FALSE, name, sizeof(name)), 0); // both outputs taken
}

TEST_F(ChainTest, DisconnectDownstreamKeepsFiltersAndUpstreamLinks)
{
    // Only links below the given filter are cut. The ends are checked from both sides, because
    // each pin keeps its own record of its connection.
    component->DisconnectDownstream(tee);
    EXPECT_TRUE(Linked(mux, FALSE));
    EXPECT_FALSE(Linked(tee, FALSE, "Capture"));
    EXPECT_FALSE(Linked(tee, FALSE, "Preview"));
    EXPECT_FALSE(Linked(capture, TRUE));
    EXPECT_FALSE(Linked(preview, TRUE));
    EXPECT_EQ(CountFilters(Graph()), 4);

    // Only one branch is joined again, so the call from the mux has two links in a row to cut: mux
    // to tee, then tee to preview renderer.
    const GC_CONNECT_PINS again = {tee, "Preview", preview, nullptr};
    ASSERT_EQ(component->ConnectFilters(&again), 1);
    component->DisconnectDownstream(mux);
    EXPECT_FALSE(Linked(mux, FALSE));
    EXPECT_FALSE(Linked(tee, FALSE, "Preview"));
    EXPECT_EQ(CountFilters(Graph()), 4);
}

TEST_F(ChainTest, DisconnectPinDownstreamOnlyBelowThatPin)
{
    // Zero is the answer on success and also for a name that does not exist, where nothing is cut.
    // Only the null filter below gives another value, so the result does not tell whether a pin
    // was found.
    EXPECT_EQ(component->DisconnectPinDownstream(tee, "Preview"), 0);
    EXPECT_TRUE(Linked(tee, FALSE, "Capture"));
    EXPECT_FALSE(Linked(tee, FALSE, "Preview"));
    EXPECT_TRUE(Linked(mux, FALSE));
    EXPECT_EQ(component->DisconnectPinDownstream(tee, "No such pin"), 0);
    EXPECT_TRUE(Linked(tee, FALSE, "Capture"));
    EXPECT_NE(component->DisconnectPinDownstream(nullptr, nullptr), 0);
}

TEST_F(ChainTest, RemoveDownstreamTakesEverythingBelow)
{
    // The starting filter stays, unlinked, while the tee and both renderers leave: four filters
    // become one. The test's own references keep the removed ones alive for the question below.
    component->RemoveDownstream(mux);
    EXPECT_EQ(CountFilters(Graph()), 1);
    EXPECT_TRUE(InGraph(L"Mux"));
    EXPECT_FALSE(Linked(mux, FALSE));
    EXPECT_EQ(component->IsFilterInGraph(tee), 0);
}

TEST_F(ChainTest, RemoveDownstreamExceptKeepsTheFilterAndStopsThere)
{
    // The kept filter stays in the graph but loses its link to the filter above it.
    EXPECT_EQ(component->RemoveDownstreamExcept(mux, tee), 1);
    EXPECT_TRUE(InGraph(L"Tee"));
    EXPECT_FALSE(Linked(mux, FALSE));
    EXPECT_FALSE(Linked(tee, TRUE));
    // Not followed below the kept filter.
    EXPECT_TRUE(Linked(tee, FALSE, "Capture"));
    EXPECT_TRUE(Linked(tee, FALSE, "Preview"));
    EXPECT_EQ(CountFilters(Graph()), 4);

    // Starting at the tee, the walk meets both branches: the capture renderer is removed, while
    // the preview renderer is only unlinked.
    EXPECT_EQ(component->RemoveDownstreamExcept(tee, preview), 1);
    EXPECT_TRUE(InGraph(L"Preview Renderer"));
    EXPECT_FALSE(InGraph(L"Capture Renderer"));
    EXPECT_FALSE(Linked(preview, TRUE));
}

TEST_F(ChainTest, FreePinsAndMediaTypes)
{
    // Frees one output while "Capture" stays taken, so ConnectFreePins has a single pin of the tee
    // to choose.
    component->DisconnectPinDownstream(tee, "Preview");
    IBaseFilter* other = nullptr;
    ASSERT_EQ(component->CreateFilter(CLSID_NullRenderer, &other, "Other Renderer"), 1);
    EXPECT_EQ(component->ConnectFreePins(tee, other), 1);
    EXPECT_TRUE(Linked(other, TRUE));
    // The new link used up the last free output. The name buffer and the index are optional and
    // are left out here.
    IPin* free = component->FindFreePin(tee, FALSE, nullptr, 0, nullptr);
    EXPECT_EQ(free, nullptr);
    ComRelease(&free);

    // Cutting the renderer's link frees the tee's output too, which the connections by type below
    // depend on.
    component->DisconnectFilter(other);
    EXPECT_FALSE(Linked(other, TRUE));
    EXPECT_FALSE(Linked(tee, FALSE, "Preview"));
    // The tee offers its input's type: a stream, not video.
    GC_CONNECT_BY_TYPE video = {tee, other, &MEDIATYPE_Video, FALSE, TRUE};
    // The refused attempt must leave both pins free, or the stream attempt after it could not
    // connect the same two filters.
    EXPECT_EQ(component->ConnectFiltersByMediaType(&video), 0);
    GC_CONNECT_BY_TYPE stream = {tee, other, &MEDIATYPE_Stream, FALSE, TRUE};
    EXPECT_EQ(component->ConnectFiltersByMediaType(&stream), 1);
    EXPECT_TRUE(Linked(other, TRUE));
    other->Release();
}

} // namespace
