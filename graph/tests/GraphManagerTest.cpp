// The manager base over Wine's filter graph: run states, the interface cache,
// component hand-over and graph events.
#include <algorithm>

#include "GraphTestSupport.h"

namespace {

// Gives each test an opened manager in its starting state. Tests that need several starts delete
// it and put a new one in the same field, and TearDown deletes the last.
class ManagerTest : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        manager = new CTestManager;
        ASSERT_EQ(manager->m_bGraphReady, 1);
        ASSERT_EQ(manager->Open(nullptr), 1);
    }
    void TearDown() override
    {
        delete manager;
        ComTest::TearDown();
    }
    // The state the graph itself reports.
    FILTER_STATE GraphState()
    {
        // Asking through IMediaControl keeps this check independent of the state the manager
        // stores. GetState waits up to 1000 ms for a change in progress, and -1 is none of the
        // graph's states.
        IMediaControl* control = nullptr;
        EXPECT_EQ(manager->m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
        OAFilterState state = -1;
        control->GetState(1000, &state);
        control->Release();
        return static_cast<FILTER_STATE>(state);
    }
    // Drives the manager into one of the four run states through real calls.
    void Enter(int32_t state)
    {
        // Expects a fresh manager: the plain stopped state needs no call and falls to the default
        // branch. The other stopped state can only be reached by running first.
        switch (state) {
        case GM_STATE_RUNNING: ASSERT_EQ(manager->Run(), 1); break;
        case GM_STATE_PAUSED: ASSERT_EQ(manager->Pause(), 1); break;
        case GM_STATE_STOPPED_AFTER_RUN:
            ASSERT_EQ(manager->Run(), 1);
            ASSERT_EQ(manager->Stop(), 1);
            break;
        default: break;
        }
        // A failed ASSERT leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(manager->GetGraphState(), state);
    }
    void AddToGraph(IBaseFilter* filter, const wchar_t* name)
    {
        // Takes over the caller's reference. The graph holds its own once the filter is added, so
        // the caller must not use the pointer afterwards unless it kept another reference.
        ASSERT_EQ(manager->m_pGraph->AddFilter(filter, name), S_OK);
        filter->Release();
    }
    CTestManager* manager = nullptr;
};

TEST_F(ManagerTest, ConstructionDefaults)
{
    EXPECT_EQ(manager->GetGraphState(), GM_STATE_STOPPED);
    EXPECT_EQ(manager->GetGraphMode(), GM_MODE_NONE);
    EXPECT_EQ(manager->GetDeviceIndex(), -1);
    manager->SetDeviceIndex(3);
    EXPECT_EQ(manager->GetDeviceIndex(), 3);
    manager->m_nCaps0 = 0x10050;
    manager->m_nCaps1 = 0x180000;
    // Filled with -1 so that a field left unwritten would show. The call returns the same pointer
    // it was given.
    GM_CAPABILITIES caps = {-1, -1, -1};
    EXPECT_EQ(manager->GetCapabilities(&caps), &caps);
    EXPECT_EQ(caps.nCaps0, 0x10050);
    EXPECT_EQ(caps.nCaps1, 0x180000);
    EXPECT_EQ(caps.nFlags, GM_FLAG_CAPTURE_PART);
    EXPECT_EQ(manager->Reserved(), 0);
}

// One row of the transition table: the starting state, the call, its result, and the state that
// the manager and the graph must each report afterwards.
struct RunCase {
    int32_t from;
    int (CGraphManager::*op)();
    const char* opName;
    int result;
    int32_t to;
    FILTER_STATE graph;
};

TEST_F(ManagerTest, RunPauseStopFromEveryState)
{
    // Three calls from four states make twelve rows. Stop is the one whose outcome depends on the
    // past: from the initial state it stays at GM_STATE_STOPPED, from running or paused it goes to
    // GM_STATE_STOPPED_AFTER_RUN. Run and Pause lead to the same state from everywhere, including
    // their own.
    const RunCase cases[] = {
        {GM_STATE_STOPPED, &CGraphManager::Run, "Run", 1, GM_STATE_RUNNING, State_Running},
        {GM_STATE_RUNNING, &CGraphManager::Run, "Run", 1, GM_STATE_RUNNING, State_Running},
        {GM_STATE_PAUSED, &CGraphManager::Run, "Run", 1, GM_STATE_RUNNING, State_Running},
        {GM_STATE_STOPPED_AFTER_RUN, &CGraphManager::Run, "Run", 1, GM_STATE_RUNNING, State_Running},
        {GM_STATE_STOPPED, &CGraphManager::Pause, "Pause", 1, GM_STATE_PAUSED, State_Paused},
        {GM_STATE_RUNNING, &CGraphManager::Pause, "Pause", 1, GM_STATE_PAUSED, State_Paused},
        {GM_STATE_PAUSED, &CGraphManager::Pause, "Pause", 1, GM_STATE_PAUSED, State_Paused},
        {GM_STATE_STOPPED_AFTER_RUN, &CGraphManager::Pause, "Pause", 1, GM_STATE_PAUSED, State_Paused},
        {GM_STATE_STOPPED, &CGraphManager::Stop, "Stop", 1, GM_STATE_STOPPED, State_Stopped},
        {GM_STATE_RUNNING, &CGraphManager::Stop, "Stop", 1, GM_STATE_STOPPED_AFTER_RUN, State_Stopped},
        {GM_STATE_PAUSED, &CGraphManager::Stop, "Stop", 1, GM_STATE_STOPPED_AFTER_RUN, State_Stopped},
        {GM_STATE_STOPPED_AFTER_RUN, &CGraphManager::Stop, "Stop", 1, GM_STATE_STOPPED_AFTER_RUN, State_Stopped},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(std::string(c.opName) + " from " + std::to_string(c.from));
        // Each row gets a new manager, because the initial stopped state cannot be reached again
        // once a graph has run.
        delete manager;
        manager = new CTestManager;
        ASSERT_EQ(manager->Open(nullptr), 1);
        Enter(c.from);
        EXPECT_EQ((manager->*c.op)(), c.result);
        EXPECT_EQ(manager->GetGraphState(), c.to);
        // Both sides are compared because they differ in detail: the manager's two stopped states
        // are a single State_Stopped to the graph.
        EXPECT_EQ(GraphState(), c.graph);
    }
}

TEST_F(ManagerTest, FailingRunStopsTheGraph)
{
    // Wine's graph reports a filter that fails to start only on the way from
    // stopped (through pause), so the failure is made there.
    for (int32_t from : {GM_STATE_STOPPED, GM_STATE_STOPPED_AFTER_RUN}) {
        SCOPED_TRACE(from);
        delete manager;
        manager = new CTestManager;
        ASSERT_EQ(manager->Open(nullptr), 1);
        Enter(from);
        // Added only after Enter, since reaching the stopped-after-run state takes a Run that
        // succeeds.
        AddToGraph(CreateStateFilter(E_FAIL, E_FAIL), L"Refuses to run");
        EXPECT_EQ(manager->Run(), 0);
        // A failed attempt counts as a run: even from GM_STATE_STOPPED the manager ends in the
        // stopped-after-run state, with the graph really stopped.
        EXPECT_EQ(manager->GetGraphState(), GM_STATE_STOPPED_AFTER_RUN);
        EXPECT_EQ(GraphState(), State_Stopped);
    }
}

TEST_F(ManagerTest, FailingPauseStillCountsAsPaused)
{
    AddToGraph(CreateStateFilter(E_FAIL, S_OK), L"Refuses to pause");
    // Pause answers 1 and records the paused state although a filter refuses. A caller cannot
    // learn from the result whether the graph followed.
    EXPECT_EQ(manager->Pause(), 1);
    EXPECT_EQ(manager->GetGraphState(), GM_STATE_PAUSED);
    // A later Run starts the graph again.
    delete manager;
    // The new manager's graph does not contain the refusing filter, so this pause and run can both
    // succeed.
    manager = new CTestManager;
    ASSERT_EQ(manager->Open(nullptr), 1);
    EXPECT_EQ(manager->Pause(), 1);
    EXPECT_EQ(manager->Run(), 1);
    EXPECT_EQ(GraphState(), State_Running);
}

TEST_F(ManagerTest, WithoutGraphNothingRunsAndTheStateStays)
{
    // The state is set directly and differs from what Stop or Pause would store, so a change made
    // before the graph is checked would show. The same is done below with the paused state for
    // Run.
    manager->m_nState = GM_STATE_RUNNING;
    manager->LoseGraph();
    EXPECT_EQ(manager->Stop(), 0);
    EXPECT_EQ(manager->Pause(), 0);
    EXPECT_EQ(manager->GetGraphState(), GM_STATE_RUNNING);
    manager->m_nState = GM_STATE_PAUSED;
    EXPECT_EQ(manager->Run(), 0);
    EXPECT_EQ(manager->GetGraphState(), GM_STATE_PAUSED);
}

TEST_F(ManagerTest, PassesComponentCodesOnAndAnswersUnknownWithZero)
{
    EXPECT_EQ(manager->Command(GMC_HAS_RENDERER, nullptr), 1);
    // The qualified call runs the base class's own Command, which has no answer to this code. The
    // 1 above therefore comes from the derived class.
    EXPECT_EQ(manager->CGraphManager::Command(GMC_HAS_RENDERER, nullptr), 0);
    int value = 0;
    for (int32_t code : {5000, 0, -1, 99, 230, 1103, 2021})
        EXPECT_EQ(manager->Command(code, &value), 0) << code;
    // Without the renderer the same code falls back to 0, which shows who answered it before.
    manager->DropRenderer();
    EXPECT_EQ(manager->Command(GMC_HAS_RENDERER, nullptr), 0);
}

TEST_F(ManagerTest, AcquiresThroughItsOwnCommandsAndSkipsLine21WhenNotViewing)
{
    // Closed captions are fetched for preview and recording, but not for time shifting or idling.
    // The mixer is fetched in all four modes.
    const struct {
        int32_t mode;
        bool line21;
    } cases[] = {{GM_MODE_PREVIEW, true}, {GM_MODE_RECORD, true}, {GM_MODE_TIMESHIFT, false}, {GM_MODE_IDLE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        manager->SetGraphMode(c.mode);
        // The manager and its renderer are shared by all rounds, so the log is emptied to make
        // each count cover a single AcquireInterfaces call.
        manager->m_pRenderer->m_fetches.clear();
        EXPECT_EQ(manager->AcquireInterfaces(), 1);
        // The renderer logs the fetch commands that reach it, so counting a code tells whether the
        // manager asked for that interface and how often.
        const auto& f = manager->m_pRenderer->m_fetches;
        EXPECT_EQ(std::count(f.begin(), f.end(), GMC_FETCH_LINE21_DECODER), c.line21 ? 1 : 0);
        EXPECT_EQ(std::count(f.begin(), f.end(), GMC_FETCH_VMR_MIXER), 1);
        EXPECT_TRUE(manager->GetStatus() & GM_STATUS_INTERFACES_READY);
        EXPECT_NE(manager->m_pEvents, nullptr);
    }
    // Nobody answers the tuner fetch: the field stays empty.
    EXPECT_EQ(manager->m_pTuner, nullptr);
    // The window interfaces come from the video renderer, so they are only checked where one could
    // be created; the rest of the test holds without it.
    if (manager->m_pRenderer->m_bVmr) {
        EXPECT_NE(manager->m_pVideoWindow, nullptr);
        EXPECT_NE(manager->m_pBasicVideo, nullptr);
        EXPECT_EQ(manager->GetStatus() & (GM_STATUS_VIDEO_WINDOW | GM_STATUS_BASIC_VIDEO),
                  GM_STATUS_VIDEO_WINDOW | GM_STATUS_BASIC_VIDEO);
    }
    // Releasing must clear the pointers as well as the ready bit, because the commands test these
    // fields to see whether an interface is there.
    manager->ReleaseInterfaces();
    EXPECT_EQ(manager->m_pVideoWindow, nullptr);
    EXPECT_EQ(manager->m_pEvents, nullptr);
    EXPECT_FALSE(manager->GetStatus() & GM_STATUS_INTERFACES_READY);
}

TEST_F(ManagerTest, NoCachedPointerOutlivesItsComponent)
{
    // Required here, unlike in the test above: without the video renderer there would be no cached
    // window pointer to lose.
    ASSERT_TRUE(manager->m_pRenderer->m_bVmr) << "VMR-9 needs the X display";
    ASSERT_EQ(manager->AcquireInterfaces(), 1);
    ASSERT_NE(manager->m_pVideoWindow, nullptr);
    int position[4] = {0, 0, 320, 240};
    EXPECT_EQ(manager->Command(GMC_SET_VIDEO_POSITION, position), 1);
    // Dropping the component has to clear what the manager cached from it, with no call to
    // ReleaseInterfaces in between.
    manager->DropRenderer();
    EXPECT_EQ(manager->m_pVideoWindow, nullptr);
    EXPECT_EQ(manager->m_pBasicVideo, nullptr);
    // The window commands now find nothing instead of a freed renderer.
    EXPECT_EQ(manager->Command(GMC_SET_VIDEO_POSITION, position), 0);
    EXPECT_EQ(manager->Command(GMC_GET_VIDEO_SIZE, position), 0);
}

// Queues events on the graph as a filter would.
void Notify(IGraphBuilder* graph, long code)
{
    // IMediaEventSink is the graph's entry for events from filters; the queued event is later read
    // through IMediaEventEx.
    IMediaEventSink* sink = nullptr;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)), S_OK);
    EXPECT_EQ(sink->Notify(code, 0, 0), S_OK);
    sink->Release();
}

int PendingEvents(IMediaEventEx* events)
{
    int count = 0;
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // A timeout of 0 makes GetEvent return at once, so the loop ends when the queue is empty.
    // Counting also empties it, which lets a test queue its next events from a clean start. Each
    // event taken must be passed to FreeEventParams.
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        events->FreeEventParams(code, p1, p2);
        ++count;
    }
    return count;
}

TEST_F(ManagerTest, WaitGraphEventTakesEventsUpToTheCode)
{
    long code = EC_USER + 2;
    EXPECT_EQ(manager->Command(GMC_WAIT_GRAPH_EVENT, &code), 0); // no event interface yet
    ASSERT_EQ(manager->AcquireInterfaces(), 1);
    EXPECT_EQ(manager->Command(GMC_WAIT_GRAPH_EVENT, nullptr), 0);

    for (long c : {EC_USER + 1, EC_USER + 2, EC_USER + 3})
        Notify(manager->m_pGraph, c);
    // Waiting for the second of three events takes the first and second and answers 1. Only the
    // third is left, and the count below takes that one out too.
    EXPECT_EQ(manager->Command(GMC_WAIT_GRAPH_EVENT, &code), 1);
    EXPECT_EQ(PendingEvents(manager->m_pEvents), 1); // the one after it stays

    // The awaited code is missing this time, so both events are read and dropped before the answer
    // 0.
    for (long c : {EC_USER + 1, EC_USER + 3})
        Notify(manager->m_pGraph, c);
    EXPECT_EQ(manager->Command(GMC_WAIT_GRAPH_EVENT, &code), 0);
    EXPECT_EQ(PendingEvents(manager->m_pEvents), 0); // none left: all were taken
}

TEST_F(ManagerTest, MessageDrainReceivesGraphEvents)
{
    ASSERT_TRUE(manager->m_pRenderer->m_bVmr) << "VMR-9 needs the X display";
    ASSERT_EQ(manager->AcquireInterfaces(), 1);
    // Never made visible; it only serves as a target for messages. It belongs to this thread, as
    // PeekMessageW sees only windows of the calling thread.
    HWND window = CreateWindowExW(0, L"STATIC", L"drain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The command takes the address of the handle, not the handle itself.
    EXPECT_EQ(manager->Command(GMC_SET_MESSAGE_DRAIN, &window), 1);
    Notify(manager->m_pGraph, EC_USER + 7);
    MSG msg;
    bool seen = false;
    for (int i = 0; i < 50 && !seen; ++i) {
        // The same message number as both limits takes nothing else from the queue. The loop polls
        // up to 50 times with 10 ms between tries, about half a second, because the message may
        // arrive after Notify returns.
        seen = PeekMessageW(&msg, window, GM_MSG_GRAPH_EVENT, GM_MSG_GRAPH_EVENT, PM_REMOVE) != 0;
        if (!seen)
            Sleep(10);
    }
    EXPECT_TRUE(seen);
    if (seen) {
        // In a graph notification lParam carries the instance value given when the window was
        // registered, here 0.
        EXPECT_EQ(msg.lParam, 0);
    }
    // The interfaces are released while the window receiving their messages still exists.
    manager->ReleaseInterfaces();
    DestroyWindow(window);
}

TEST_F(ManagerTest, VideoOwnerTakesTheRenderersWindowAsAChild)
{
    // Before the interfaces are fetched the owner is only kept (the dump-error
    // reports go to it); a null argument changes nothing.
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(owner, nullptr);
    // The answer is 0 because there is no video window yet, but the owner is stored all the same.
    // The 0 therefore does not mean that the call had no effect.
    EXPECT_EQ(manager->Command(GMC_SET_VIDEO_OWNER, &owner), 0);
    EXPECT_EQ(manager->m_hOwner, owner);
    EXPECT_EQ(manager->Command(GMC_SET_VIDEO_OWNER, nullptr), 0);
    EXPECT_EQ(manager->m_hOwner, owner);

    ASSERT_TRUE(manager->m_pRenderer->m_bVmr) << "VMR-9 needs the X display";
    ASSERT_EQ(manager->AcquireInterfaces(), 1);
    // The same command with the same handle now answers 1, since there is a video window to hand
    // over.
    EXPECT_EQ(manager->Command(GMC_SET_VIDEO_OWNER, &owner), 1);
    // What the renderer itself now reports, not what the manager stored.
    IVideoWindow* video = manager->m_pRenderer->m_pVideoWindow;
    // Borrowed from the renderer without a reference of its own, so it is not released here.
    ASSERT_NE(video, nullptr);
    OAHWND got = 0;
    ASSERT_EQ(video->get_Owner(&got), S_OK);
    EXPECT_EQ(reinterpret_cast<HWND>(got), owner);
    long style = 0;
    ASSERT_EQ(video->get_WindowStyle(&style), S_OK);
    EXPECT_TRUE(style & WS_CHILD);
    // The on-screen display's window beside it stays on top of the picture.
    EXPECT_TRUE(style & WS_CLIPSIBLINGS);
    // get_Caption allocates the string and the caller has to free it.
    BSTR caption = nullptr;
    ASSERT_EQ(video->get_Caption(&caption), S_OK);
    EXPECT_STREQ(caption, L"TelvixVideoWindow");
    SysFreeString(caption);
    // The owner is detached first, because DestroyWindow also destroys child windows and would
    // take the renderer's window along with this one.
    video->put_Owner(0);
    manager->ReleaseInterfaces();
    DestroyWindow(owner);
}

} // namespace
