// One filter at a time, driven by the harness: a transform, an in-place
// filter and a push source of the base, sample by sample.
#include "TestFilters.h"
#include "DsHarness.h"
#include <gtest/gtest.h>

namespace {

// Drives one filter at a time through a harness graph, without registration or Wine's own graph,
// and checks what reaches the sink. In the first fixture the test itself pushes samples, flushes
// and segments from a harness source through a transform or in-place filter. The second fixture
// puts the base's push source in front of the sink, where a worker thread delivers the frames and
// the test has to wait for them under the sink's lock. Both fixtures record the number of live
// base objects before creating anything and demand the same number after teardown. A test picks
// its filter, sets options, connects, starts the graph and then compares the sink's records with
// what was sent.
CMediaType Rgb32(LONG width = kTestWidth, LONG height = kTestHeight)
{
    CMediaType mt;
    InitVideoInfoType(&mt, MEDIASUBTYPE_RGB32, width, height, 32, BI_RGB, kTestFrameTime);
    return mt;
}

// The counterpart to Rgb32: a valid video type that the invert transform is expected to refuse.
CMediaType Yuy2()
{
    CMediaType mt;
    TestVideoType(&mt, MEDIASUBTYPE_YUY2);
    return mt;
}

// Asks the object itself through the non-delegating interface. The result carries a reference that
// the caller must release, and is null when the interface is refused.
template <class T> T* Interface(CUnknown* obj, REFIID iid)
{
    T* p = nullptr;
    obj->NonDelegatingQueryInterface(iid, reinterpret_cast<void**>(&p));
    return p;
}

// The index counts from zero in the filter's own pin order: 0 is the input and 1 the output of the
// filters under test, while the push source has its output at 0. The pointer is borrowed, so
// callers must not release it, and n must name an existing pin.
IPin* PinOf(IBaseFilter* f, int n)
{
    IEnumPins* pins = nullptr;
    f->EnumPins(&pins);
    IPin* pin = nullptr;
    pins->Skip(n);
    pins->Next(1, &pin, nullptr);
    pins->Release();
    pin->Release(); // the filter keeps it alive
    return pin;
}

// source -> filter under test -> sink, in a harness graph; everything is
// released at the end and the live objects must be back to where they were.
struct Chain : ::testing::Test {
    void SetUp() override
    {
        // Must be read before the first object is created, or TearDown would compare with a number
        // that already includes the fixture's own objects.
        baseline = CBaseObject::ObjectsActive();
        graph = new CTestGraph;
        graph->NonDelegatingAddRef();
        // The buffer size is one whole RGB32 frame at four bytes per pixel.
        source = new CTestSource({Rgb32()}, 2, 4 * kTestWidth * kTestHeight);
        sink = new CTestSink;
        graph->AddFilter(source, L"source");
    }
    // Takes the factory of the filter to test, so the same fixture serves transform and in-place
    // filters. A test calls it first, since ConnectAll and Stats use the pointers set here.
    void Make(CUnknown* (*create)(IUnknown*, HRESULT*))
    {
        HRESULT hr = S_OK;
        obj = create(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        // The two interface pointers hold the references that keep the filter alive; obj is a
        // plain pointer without one of its own.
        filter = Interface<IBaseFilter>(obj, IID_IBaseFilter);
        test = Interface<ITvxTestFilter>(obj, IID_ITvxTestFilter);
        graph->AddFilter(filter, L"under test");
        graph->AddFilter(sink, L"sink");
    }
    // Connects the input before the output, the order the transforms demand. The second step goes
    // through the graph, which lets an in-place filter have its input connected again.
    HRESULT ConnectAll()
    {
        HRESULT hr = source->Connect(PinOf(filter, 0));
        if (FAILED(hr))
            return hr;
        return graph->ConnectDirect(PinOf(filter, 1), sink->InputPin(), nullptr);
    }
    void TearDown() override
    {
        graph->StopAll();
        if (test)
            test->Release();
        if (filter)
            filter->Release();
        // The graph has to let go of its filters before its own release is checked, and both must
        // happen before the live objects are counted.
        graph->RemoveAll();
        EXPECT_EQ(graph->NonDelegatingRelease(), 0u);
        // Filters, pins, allocators, samples, enumerators: nothing left.
        EXPECT_EQ(CBaseObject::ObjectsActive(), baseline);
    }
    TvxTestStats Stats()
    {
        TvxTestStats s{};
        test->GetStats(&s);
        return s;
    }
    long baseline = 0;
    CTestGraph* graph = nullptr;
    CTestSource* source = nullptr;
    CTestSink* sink = nullptr;
    CUnknown* obj = nullptr;
    IBaseFilter* filter = nullptr;
    ITvxTestFilter* test = nullptr;
};

TEST_F(Chain, TransformRefusesAWrongTypeAtConnection)
{
    Make(CreateTestInvert);
    source->types = {Yuy2()};
    // With no type given, the source tries its own list, and running out of candidates is the
    // error. Naming the type, as below, reports the refusal of that one type instead.
    EXPECT_EQ(source->Connect(PinOf(filter, 0)), VFW_E_NO_ACCEPTABLE_TYPES);
    CMediaType yuy2 = Yuy2();
    EXPECT_EQ(source->Connect(PinOf(filter, 0), &yuy2), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_FALSE(source->OutputPin()->IsConnected());
    // The output cannot connect before the input.
    EXPECT_TRUE(FAILED(graph->ConnectDirect(PinOf(filter, 1), sink->InputPin(), nullptr)));
}

TEST_F(Chain, TransformDeliversEachSampleWithItsTimesAndFlags)
{
    Make(CreateTestInvert);
    ASSERT_EQ(ConnectAll(), S_OK);
    BYTE frame[16] = {0, 1, 2, 3};
    {
        // Stopped: the input refuses samples.
        HRESULT hr = S_OK;
        // An allocator outside the connection supplies a sample, so that Receive can be called on
        // the stopped filter directly.
        CMemAllocator* alloc = new CMemAllocator(L"loose", nullptr, &hr);
        alloc->NonDelegatingAddRef();
        ALLOCATOR_PROPERTIES want{1, 16, 1, 0}, got{};
        alloc->SetProperties(&want, &got);
        // An allocator hands out buffers only after it has been committed.
        alloc->Commit();
        IMediaSample* loose = nullptr;
        ASSERT_EQ(alloc->GetBuffer(&loose, nullptr, nullptr, 0), S_OK);
        IMemInputPin* input = nullptr;
        PinOf(filter, 0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
        EXPECT_EQ(input->Receive(loose), VFW_E_WRONG_STATE);
        input->Release();
        // The sample goes back before its allocator is released. Both count as live objects, so a
        // forgotten one would fail TearDown.
        loose->Release();
        alloc->NonDelegatingRelease();
    }
    ASSERT_EQ(graph->PauseAll(), S_OK);
    EXPECT_EQ(Stats().startStreaming, 1);

    ASSERT_EQ(source->SendBytes(frame, 16, 0, kTestFrameTime, true), S_OK);
    ASSERT_EQ(source->SendBytes(frame, 16, kTestFrameTime, 2 * kTestFrameTime), S_OK);
    // Carries media times but no stream times and is no sync point, so the output must not invent
    // either of the latter.
    CTestSource::Sample untimed;
    untimed.data.assign(frame, frame + 4);
    untimed.syncPoint = false;
    untimed.mediaTimed = true;
    untimed.mediaStart = 5;
    untimed.mediaStop = 6;
    ASSERT_EQ(source->Send(untimed), S_OK);

    ASSERT_EQ(sink->samples.size(), 3u);
    const auto& first = sink->samples[0];
    EXPECT_EQ(first.timeResult, S_OK);
    EXPECT_EQ(first.start, 0);
    EXPECT_EQ(first.stop, kTestFrameTime);
    EXPECT_TRUE(first.discontinuity);
    EXPECT_TRUE(first.syncPoint);
    ASSERT_EQ(first.data.size(), 16u);
    // Byte 1 was sent as 0x01, and flipping all its bits gives 0xFE.
    EXPECT_EQ(first.data[1], 0xFE); // inverted
    EXPECT_EQ(sink->samples[1].start, kTestFrameTime);
    EXPECT_FALSE(sink->samples[1].discontinuity);
    EXPECT_EQ(sink->samples[2].timeResult, VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_FALSE(sink->samples[2].syncPoint);
    EXPECT_EQ(Stats().samples, 3);
    // Three samples passed, but the last one had no stream time.
    EXPECT_EQ(Stats().timed, 2);

    ASSERT_EQ(graph->StopAll(), S_OK);
    EXPECT_EQ(Stats().stopStreaming, 1);
}

TEST_F(Chain, TransformPassesEndOfStreamFlushAndSegment)
{
    Make(CreateTestInvert);
    ASSERT_EQ(ConnectAll(), S_OK);
    ASSERT_EQ(graph->RunAll(), S_OK);
    BYTE frame[8] = {};
    EXPECT_EQ(source->NewSegment(10, 20, 2.0), S_OK);
    ASSERT_EQ(sink->segments.size(), 1u);
    EXPECT_EQ(sink->segments[0].start, 10);
    EXPECT_EQ(sink->segments[0].rate, 2.0);

    EXPECT_EQ(source->BeginFlush(), S_OK);
    EXPECT_EQ(sink->beginFlushes, 1);
    // While flushing, samples are refused without an error.
    EXPECT_EQ(source->SendBytes(frame, 8, 0, 1), S_FALSE);
    EXPECT_EQ(source->EndFlush(), S_OK);
    EXPECT_EQ(sink->endFlushes, 1);
    EXPECT_EQ(source->SendBytes(frame, 8, 0, 1), S_OK);
    // Just the sample sent after EndFlush arrived; the one refused during the flush must not turn
    // up late.
    EXPECT_EQ(sink->samples.size(), 1u);

    EXPECT_EQ(source->EndOfStream(), S_OK);
    EXPECT_EQ(sink->endOfStreams, 1);
    EXPECT_EQ(Stats().endOfStreams, 1);
}

TEST_F(Chain, TransformTakesOrStopsAtSampleTypeChanges)
{
    Make(CreateTestInvert);
    ASSERT_EQ(ConnectAll(), S_OK);
    ASSERT_EQ(graph->RunAll(), S_OK);
    CTestSource::Sample s;
    s.data.assign(8, 1);
    // A negative height means a top-down bitmap. The size and subtype stay the same, so the filter
    // can go on with it.
    CMediaType topDown = Rgb32(kTestWidth, -kTestHeight);
    s.newType = &topDown;
    EXPECT_EQ(source->Send(s), S_OK); // still RGB32 of that size: the filter takes it
    ASSERT_EQ(sink->samples.size(), 1u);
    // The input's type does not leak into the output sample.
    EXPECT_FALSE(sink->samples[0].typeChanged);

    CMediaType yuy2 = Yuy2();
    s.newType = &yuy2;
    // The filter cannot go on with this type: it reports the abort to the graph and ends the
    // stream downstream, so the sink is not left waiting.
    EXPECT_EQ(source->Send(s), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(graph->CountEvents(EC_ERRORABORT), 1);
    EXPECT_EQ(sink->endOfStreams, 1);
    // The stream stays stopped until the next run.
    s.newType = nullptr;
    EXPECT_EQ(source->Send(s), VFW_E_RUNTIME_ERROR);
}

TEST_F(Chain, DownstreamFormatChangeReachesTheSinkOnItsBuffer)
{
    Make(CreateTestInvert);
    ASSERT_EQ(ConnectAll(), S_OK);
    ASSERT_EQ(graph->RunAll(), S_OK);
    CMediaType wider = Rgb32(kTestWidth + 16);
    // Set after connecting and before sending: the sink's allocator attaches the type to the next
    // buffer it hands out, which is how a renderer asks for a new format in mid-stream.
    sink->OwnAllocator()->SetNextSampleType(&wider);
    BYTE frame[8] = {};
    ASSERT_EQ(source->SendBytes(frame, 8, 0, 1), S_OK);
    ASSERT_EQ(sink->samples.size(), 1u);
    EXPECT_TRUE(sink->samples[0].typeChanged);
    EXPECT_EQ(GetBitmapInfoHeader(&sink->samples[0].type)->biWidth, kTestWidth + 16);
}

TEST_F(Chain, QualityMessagesGoThroughTheFilterToUpstream)
{
    Make(CreateTestInvert);
    ASSERT_EQ(ConnectAll(), S_OK);
    // Quality messages run against the data, from sink to source. A proportion of 800 asks for 800
    // thousandths of the current rate.
    Quality q{Famine, 800, 20000, 0};
    EXPECT_EQ(sink->SendQuality(q), S_OK);
    EXPECT_EQ(Stats().qualityMessages, 1);
    ASSERT_EQ(source->qualities.size(), 1u);
    EXPECT_EQ(source->qualities[0].Proportion, 800);
}

TEST_F(Chain, PositionQueriesGoUpstreamThroughTheOutputPin)
{
    Make(CreateTestInvert);
    IMediaSeeking* seeking = nullptr;
    ASSERT_EQ(PinOf(filter, 1)->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
    LONGLONG duration = 0;
    // Before the input is connected there is no upstream pin to ask, so the output pin answers for
    // itself.
    EXPECT_EQ(seeking->GetDuration(&duration), VFW_E_NOT_CONNECTED);
    ASSERT_EQ(ConnectAll(), S_OK);
    // The harness source has no seeking of its own.
    EXPECT_EQ(seeking->GetDuration(&duration), E_NOTIMPL);
    seeking->Release();
}

TEST_F(Chain, InPlaceSharesTheDownstreamAllocator)
{
    Make(CreateTestStamp);
    ASSERT_EQ(ConnectAll(), S_OK);
    // Connecting the output made the graph connect the input again, so the
    // source now works in the sink's buffers.
    EXPECT_EQ(graph->reconnects, 1);
    EXPECT_TRUE(sink->UsesOwnAllocator());
    ASSERT_EQ(graph->RunAll(), S_OK);
    BYTE frame[8] = {1, 2};
    ASSERT_EQ(source->SendBytes(frame, 8, 0, 1), S_OK);
    ASSERT_EQ(sink->samples.size(), 1u);
    // The stamp overwrites the first byte with 0xA5. The second byte keeps the value 2, so the
    // rest of the frame passes untouched.
    EXPECT_EQ(sink->samples[0].data[0], 0xA5);
    EXPECT_EQ(sink->samples[0].data[1], 2);
}

TEST_F(Chain, InPlaceCopiesWhenUpstreamBuffersAreReadOnly)
{
    Make(CreateTestStamp);
    // Set before connecting, because the allocator is agreed on during the connection. A read-only
    // buffer cannot be stamped in place, so the filter has to copy into the sink's buffer.
    source->useOwnAllocator = true;
    source->readOnly = true;
    ASSERT_EQ(ConnectAll(), S_OK);
    EXPECT_TRUE(sink->UsesOwnAllocator());
    ASSERT_EQ(graph->RunAll(), S_OK);
    CTestSource::Sample s;
    s.data.assign(16, 7);
    s.timed = true;
    s.start = 40;
    s.stop = 80;
    s.discontinuity = true;
    ASSERT_EQ(source->Send(s), S_OK);
    ASSERT_EQ(sink->samples.size(), 1u);
    EXPECT_EQ(sink->samples[0].data.size(), 16u);
    EXPECT_EQ(sink->samples[0].data[0], 0xA5);
    // The last byte shows that the whole frame was copied and not just the stamped start. The
    // times and flags below have to be carried over to the new sample as well.
    EXPECT_EQ(sink->samples[0].data[15], 7);
    EXPECT_EQ(sink->samples[0].start, 40);
    EXPECT_TRUE(sink->samples[0].discontinuity);
}

TEST_F(Chain, InPlaceCopiesWhenTheSinkRefusesForeignBuffers)
{
    Make(CreateTestStamp);
    source->useOwnAllocator = true;
    // The sink insists on its own buffers while the source insists on its own, so the filter has
    // to copy between the two.
    sink->refuseForeignAllocators = true;
    ASSERT_EQ(ConnectAll(), S_OK);
    EXPECT_TRUE(sink->UsesOwnAllocator());
    ASSERT_EQ(graph->RunAll(), S_OK);
    BYTE frame[4] = {9, 9, 9, 9};
    ASSERT_EQ(source->SendBytes(frame, 4, 0, 1), S_OK);
    ASSERT_EQ(sink->samples.size(), 1u);
    EXPECT_EQ(sink->samples[0].data[0], 0xA5);
}

TEST_F(Chain, InPlaceSkippedFramesMarkTheNextOneAndTellTheGraphOnce)
{
    Make(CreateTestStamp);
    ASSERT_EQ(ConnectAll(), S_OK);
    test->SetValue(TVX_SKIP_EVERY, 2);
    ASSERT_EQ(graph->RunAll(), S_OK);
    BYTE frame[4] = {};
    // The start times are 0, 10, 20, 30 and 40. A skipped frame still returns S_OK to the source,
    // which would otherwise stop sending.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(source->SendBytes(frame, 4, i * 10, i * 10 + 10), S_OK);
    // Frames 2 and 4 were skipped; 3 and 5 follow a gap.
    ASSERT_EQ(sink->samples.size(), 3u);
    EXPECT_FALSE(sink->samples[0].discontinuity);
    EXPECT_TRUE(sink->samples[1].discontinuity);
    EXPECT_EQ(sink->samples[1].start, 20);
    EXPECT_TRUE(sink->samples[2].discontinuity);
    // Two frames were dropped in this run, but the graph is told once.
    EXPECT_EQ(graph->CountEvents(EC_QUALITY_CHANGE), 1);
    // A new run may tell it again.
    graph->StopAll();
    graph->RunAll();
    // With every second frame skipped, two frames are enough to cause one more skip, and with it
    // the second event.
    for (int i = 0; i < 2; ++i)
        source->SendBytes(frame, 4, 0, 1);
    EXPECT_EQ(graph->CountEvents(EC_QUALITY_CHANGE), 2);
}

// The push source of the base alone, into the sink.
struct SourceChain : ::testing::Test {
    void SetUp() override
    {
        baseline = CBaseObject::ObjectsActive();
        graph = new CTestGraph;
        graph->NonDelegatingAddRef();
        HRESULT hr = S_OK;
        obj = CreateTestSource(nullptr, &hr);
        filter = Interface<IBaseFilter>(obj, IID_IBaseFilter);
        test = Interface<ITvxTestFilter>(obj, IID_ITvxTestFilter);
        sink = new CTestSink;
        graph->AddFilter(filter, L"source");
        graph->AddFilter(sink, L"sink");
    }
    void TearDown() override
    {
        graph->StopAll();
        test->Release();
        filter->Release();
        graph->RemoveAll();
        EXPECT_EQ(graph->NonDelegatingRelease(), 0u);
        EXPECT_EQ(CBaseObject::ObjectsActive(), baseline);
    }
    // Polls up to 500 times with 10 ms between tries, about five seconds, and returns false when
    // the condition never came true.
    bool WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500; ++i) {
            {
                // The worker thread changes the sink's records, so the condition is tested under
                // the sink's lock. The inner scope frees the lock before the sleep, or the worker
                // could not deliver meanwhile.
                CAutoLock l(&sink->lock);
                if (done())
                    return true;
            }
            Sleep(10);
        }
        return false;
    }
    long baseline = 0;
    CTestGraph* graph = nullptr;
    CUnknown* obj = nullptr;
    IBaseFilter* filter = nullptr;
    ITvxTestFilter* test = nullptr;
    CTestSink* sink = nullptr;
};

TEST_F(SourceChain, WorkerDeliversNumberedFramesThenEndOfStream)
{
    test->SetValue(TVX_FRAMES, 5);
    ASSERT_EQ(graph->ConnectDirect(PinOf(filter, 0), sink->InputPin(), nullptr), S_OK);
    // Pausing is enough to start the worker, and this sink does not hold frames back, so the whole
    // stream passes without Run.
    ASSERT_EQ(graph->PauseAll(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return sink->endOfStreams == 1; }));
    ASSERT_EQ(sink->samples.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sink->samples[i].start, i * kTestFrameTime);
        EXPECT_EQ(sink->samples[i].stop, (i + 1) * kTestFrameTime);
        // The source writes the frame number into the picture, so this byte proves the order of
        // the contents and not just of the times.
        EXPECT_EQ(sink->samples[i].data[100], i);
        EXPECT_EQ(sink->samples[i].discontinuity, i == 0);
    }
    // Stop ends the thread; a new run starts from frame 0 again.
    ASSERT_EQ(graph->StopAll(), S_OK);
    // Without clearing, the old end of stream would satisfy the next wait at once.
    sink->Clear();
    ASSERT_EQ(graph->RunAll(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return sink->endOfStreams == 1; }));
    EXPECT_EQ(sink->samples.size(), 5u);
    EXPECT_EQ(sink->samples[0].start, 0);
}

TEST_F(SourceChain, FlushHoldsTheWorkerBetweenTwoSamplesAndStreamingGoesOn)
{
    // Far more frames than the test can use up, so the stream ends through Stop and not by itself.
    test->SetValue(TVX_FRAMES, 1000000);
    sink->keepBytes = 16;
    ASSERT_EQ(graph->ConnectDirect(PinOf(filter, 0), sink->InputPin(), nullptr), S_OK);
    ASSERT_EQ(graph->RunAll(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return sink->samples.size() >= 3; }));
    ASSERT_EQ(test->Flush(), S_OK);
    size_t before;
    {
        CAutoLock l(&sink->lock);
        EXPECT_EQ(sink->beginFlushes, 1);
        EXPECT_EQ(sink->endFlushes, 1);
        EXPECT_EQ(sink->segments.size(), 1u);
        // Counted after the flush, so the wait below is met by samples that arrived later: with 10
        // here, it needs at least 14.
        before = sink->samples.size();
    }
    ASSERT_TRUE(WaitFor([&] { return sink->samples.size() > before + 3; }));
    // Stop does not hang on a worker that never ends by itself.
    EXPECT_EQ(graph->StopAll(), S_OK);
}

TEST_F(SourceChain, ConnectionRefusesATypeTheSourceDoesNotMake)
{
    // This sink accepts YUY2 alone, while the source offers something else until its subtype is
    // changed below.
    CTestSink* picky = new CTestSink([](const CMediaType& mt) { return IsEqualGUID(mt.subtype, MEDIASUBTYPE_YUY2); });
    graph->AddFilter(picky, L"picky");
    EXPECT_EQ(graph->ConnectDirect(PinOf(filter, 0), picky->InputPin(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    test->SetValue(TVX_SUBTYPE, 1);
    // The same two pins now connect, so the failed attempt before must have left both of them
    // free.
    EXPECT_EQ(graph->ConnectDirect(PinOf(filter, 0), picky->InputPin(), nullptr), S_OK);
}

} // namespace
