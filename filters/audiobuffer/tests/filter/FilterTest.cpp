// CAudioBufferFilter between the harness source and sink (the rules'
// examples), the buffer suggestion upstream, and in Wine's filter graph
// beside the snapshot filter, whose video times the audio takes.
#include "DsHarness.h"

#include <gtest/gtest.h>
#include <mmreg.h>
#include <control.h>
#include <thread>
#include <atomic>
#include <uuids.h>

#include "AudioBufferFilter.h"

namespace {

// Returns a borrowed pin: its reference is given back before the return, so the pointer is good
// only while the filter lives. In these tests 0 is the input and 1 the output.
IPin* PinOf(IBaseFilter* f, int n)
{
    IEnumPins* pins = nullptr;
    f->EnumPins(&pins);
    IPin* pin = nullptr;
    pins->Skip(n);
    pins->Next(1, &pin, nullptr);
    pins->Release();
    if (pin)
        pin->Release();
    return pin;
}

CMediaType AudioType()
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    // The format block belongs to mt. Two channels of 16 bits make 4 bytes a frame, and 48000
    // frames make the 192000 bytes a second.
    auto* w = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    *w = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    return mt;
}

// Holds one filter and, after Connect, a chain of source, filter and sink in a test graph. Tests
// of the table alone skip Connect and talk to the filter through its interface only.
struct AudioChain : ::testing::Test {
    void SetUp() override
    {
        CoInitialize(nullptr);
        // Counted before anything is created, so TearDown can tell whether an object was left
        // behind.
        baseline = CBaseObject::ObjectsActive();
        graph = new CTestGraph;
        graph->NonDelegatingAddRef();
        HRESULT hr = S_OK;
        buffer = static_cast<CAudioBufferFilter*>(CAudioBufferFilter::CreateInstance(nullptr, &hr));
        // A new object starts without a reference; this query takes the first one, which TearDown
        // gives back.
        buffer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        filter->QueryInterface(TVX_IID_ITvixAudioBuffer, reinterpret_cast<void**>(&ab));
    }
    // Joins the input before the output, so completing the output finds a connected input and
    // reconnects it. The graph is paused at the end, ready for samples.
    void Connect()
    {
        source = new CTestSource({AudioType()}, 2, 4096);
        // Must be set before connecting, because the filter asks for the negotiation interface
        // while its input connects.
        source->offerBufferNegotiation = true;
        sink = new CTestSink();
        graph->AddFilter(source, L"source");
        graph->AddFilter(filter, L"AudioBuffer");
        graph->AddFilter(sink, L"sink");
        const CMediaType mt = AudioType();
        ASSERT_EQ(S_OK, source->Connect(PinOf(filter, 0), &mt));
        ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(filter, 1), sink->InputPin(), &mt));
        ASSERT_EQ(S_OK, graph->PauseAll());
    }
    // Sends one sample and returns the newest one at the sink, which relies on the sample having
    // arrived by the time Send returns.
    CTestSink::Received Pass(REFERENCE_TIME start, REFERENCE_TIME stop, bool timed = true, bool sync = false)
    {
        CTestSource::Sample s;
        s.data.assign(64, 1);
        s.timed = timed;
        s.start = start;
        s.stop = stop;
        s.syncPoint = sync;
        EXPECT_EQ(S_OK, source->Send(s));
        return sink->samples.back();
    }
    // The test's own references go first, then the graph lets go of its filters. Only then can the
    // graph's count reach zero and the object count return to the baseline.
    void TearDown() override
    {
        ab->Release();
        graph->StopAll();
        filter->Release();
        graph->RemoveAll();
        EXPECT_EQ(0u, graph->NonDelegatingRelease());
        EXPECT_EQ(baseline, CBaseObject::ObjectsActive());
        CoUninitialize();
    }
    long baseline = 0;
    CTestGraph* graph = nullptr;
    CAudioBufferFilter* buffer = nullptr;
    IBaseFilter* filter = nullptr;
    ITvixAudioBuffer* ab = nullptr;
    CTestSource* source = nullptr;
    CTestSink* sink = nullptr;
};

TEST_F(AudioChain, AudioOnlyAndTheBufferSuggestion)
{
    CMediaType video;
    video.SetType(&MEDIATYPE_Video);
    EXPECT_EQ(E_INVALIDARG, buffer->CheckInputType(&video));
    Connect();
    ASSERT_FALSE(source->bufferSuggestions.empty());
    const ALLOCATOR_PROPERTIES& p = source->bufferSuggestions.back();
    EXPECT_EQ(32, p.cBuffers);
    EXPECT_EQ(38400, p.cbBuffer);
    EXPECT_EQ(-1, p.cbAlign);
    EXPECT_EQ(-1, p.cbPrefix);
    // Outside a graph a connection fails.
    HRESULT hr = S_OK;
    auto* lone = static_cast<CAudioBufferFilter*>(CAudioBufferFilter::CreateInstance(nullptr, &hr));
    // The reference lets the release below destroy the filter, which no graph owns.
    lone->NonDelegatingAddRef();
    // The null pin is never touched, since the check for a graph comes first.
    EXPECT_EQ(VFW_E_NOT_IN_GRAPH, lone->CompleteConnect(PINDIR_INPUT, nullptr));
    lone->NonDelegatingRelease();
}

TEST_F(AudioChain, FixedDelayFlagsAndZeroTimes)
{
    Connect();
    // The lock is on by default; off, the delay alone decides the times.
    ab->SetLockToVideo(FALSE);
    ab->SetDelay(500);
    auto r = Pass(10000000, 10200000);
    EXPECT_EQ(15000000, r.start);
    EXPECT_EQ(15200000, r.stop);
    REFERENCE_TIME last = 0;
    ab->GetLastSampleTime(&last);
    // The start as it came in, not the shifted 15000000.
    EXPECT_EQ(10000000, last);
    r = Pass(0, 10200000);
    EXPECT_EQ(0, r.start);
    EXPECT_EQ(15200000, r.stop);
    // Flags: -1 leaves the sample's own mark, 0 and 1 set it.
    EXPECT_FALSE(Pass(1, 2, true, false).syncPoint);
    ab->SetSyncPointFlag(1);
    EXPECT_TRUE(Pass(1, 2, true, false).syncPoint);
    ab->SetSyncPointFlag(0);
    EXPECT_FALSE(Pass(1, 2, true, true).syncPoint);
    ab->SetDiscontinuityFlag(1);
    EXPECT_TRUE(Pass(1, 2).discontinuity);
    int delay = 0;
    ab->GetDelay(&delay);
    EXPECT_EQ(500, delay);
}

TEST_F(AudioChain, LockToVideoWithoutASnapShotFilterKeepsTheDelay)
{
    Connect();
    ab->SetDelay(100);
    EXPECT_FALSE(buffer->KnowsSnapShot());
    auto r = Pass(10000000, 10100000);
    // The lock is on here, but without a snapshot pointer the shifted time stands: 100 ms add
    // 1000000.
    EXPECT_EQ(11000000, r.start);
}

TEST_F(AudioChain, SyncPointModeInterpolatesAndHoldsTheEnds)
{
    Connect();
    ab->SetMode(TVX_AUDIOBUFFER_MODE_SYNCPOINTS);
    // No points: delay 0.
    EXPECT_EQ(5 * 10000000LL, Pass(5 * 10000000LL, 6 * 10000000LL).start);
    // Added in reverse order, so the table has to sort them; index 1 below is the point at 4 s.
    EXPECT_EQ(S_OK, ab->AddSyncPoint(40000000, 300));
    EXPECT_EQ(S_OK, ab->AddSyncPoint(20000000, 100));
    struct {
        REFERENCE_TIME at;
        int delay;
    } cases[] = {{10000000, 100}, {20000000, 100}, {30000000, 200}, {40000000, 300}, {90000000, 300}};
    for (const auto& c : cases) {
        const auto r = Pass(c.at, c.at + 100000);
        // The sample at 3 s lies halfway between 100 and 300, so it gets 200 ms and leaves at
        // 32000000.
        EXPECT_EQ(c.at + c.delay * 10000LL, r.start) << c.at;
        int d = 0;
        ab->GetDelay(&d);
        // In this mode GetDelay follows the table, because each timed sample stores the delay it
        // was given.
        EXPECT_EQ(c.delay, d);
    }
    // A sample without times passes unchanged.
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, Pass(0, 0, false).timeResult);
    // Table indices.
    REFERENCE_TIME t = 0;
    int d = 0;
    EXPECT_EQ(S_OK, ab->GetSyncPoint(1, &t, &d));
    EXPECT_EQ(40000000, t);
    EXPECT_EQ(E_UNEXPECTED, ab->GetSyncPoint(2, &t, &d));
    EXPECT_EQ(E_UNEXPECTED, ab->SetSyncPointDelay(2, 0));
    EXPECT_EQ(E_UNEXPECTED, ab->DeleteSyncPoint(-1));
    EXPECT_EQ(S_OK, ab->SetSyncPointDelay(1, 500));
    EXPECT_EQ(S_OK, ab->DeleteSyncPoint(0));
    // The point at 4 s is the only one left, now with 500 ms, and it rules even a sample at 1 s,
    // which leaves at 15000000.
    EXPECT_EQ(10000000 + 500 * 10000LL, Pass(10000000, 10100000).start); // one point: a constant
    // Other modes leave the samples alone.
    ab->SetMode(7);
    EXPECT_EQ(10000000, Pass(10000000, 10100000).start);
}

TEST_F(AudioChain, AFullTableRefusesALaterPoint)
{
    // Times 1 to the maximum fill the table, so a later point is refused, while one at 0 goes in
    // front and pushes out the last.
    for (int i = 0; i < TVX_AUDIOBUFFER_MAX_SYNCPOINTS; ++i)
        ASSERT_EQ(S_OK, ab->AddSyncPoint(i + 1, i));
    EXPECT_EQ(S_FALSE, ab->AddSyncPoint(1 << 30, 1));
    EXPECT_EQ(S_OK, ab->AddSyncPoint(0, 1));
}

TEST_F(AudioChain, InterfaceCallsBesideTheStreamingThread)
{
    // Table changes while samples pass: the table is read under the lock the
    // interface takes too.
    Connect();
    ab->SetMode(TVX_AUDIOBUFFER_MODE_SYNCPOINTS);
    std::atomic<bool> stop{false};
    std::thread edits([&] {
        for (int i = 0; !stop; ++i) {
            // Times cycle through 50 values within the first half second and one round in three
            // deletes the front entry, so indices shift while the lookup runs. A refused point
            // does not matter here.
            ab->AddSyncPoint((i % 50) * 100000, i % 300);
            if (i % 3 == 0)
                ab->DeleteSyncPoint(0);
        }
    });
    for (int i = 0; i < 2000; ++i)
        Pass(i * 10000, i * 10000 + 5000);
    stop = true;
    // Joined before TearDown releases the interface that the thread uses.
    edits.join();
    // Which delay a sample gets depends on timing, so only the count is checked: none may be lost
    // or doubled.
    EXPECT_EQ(2000u, sink->samples.size());
}

// In Wine's filter graph: the registered snapshot filter carries video, the
// audio buffer, looking it up when the graph pauses, gives the audio its
// last video times plus the lock offset.
TEST(AudioBufferGraph, AudioTakesTheSnapShotFiltersVideoTimes)
{
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    typedef HRESULT(STDAPICALLTYPE * ServerCall)();
    HMODULE servers[2] = {LoadLibraryW(L"TelvixAudioBuffer.ax"), LoadLibraryW(L"TvixSnapShot.ax")};
    for (HMODULE m : servers) {
        ASSERT_NE(nullptr, m);
        auto reg = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(m, "DllRegisterServer")));
        // Registration comes first, because the objects below are created by class id.
        ASSERT_EQ(S_OK, reg());
    }
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph)));
    IBaseFilter* snap = nullptr;
    IBaseFilter* audio = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(TVX_CLSID_TvixSnapShot, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&snap)));
    ASSERT_EQ(S_OK, CoCreateInstance(TVX_CLSID_TelvixAudioBuffer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&audio)));
    CMediaType video;
    video.SetType(&MEDIATYPE_Video);
    video.SetSubtype(&MEDIASUBTYPE_UYVY);
    video.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(video.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *vih = VIDEOINFOHEADER{};
    // 8 by 4 pixels of 2 bytes make an image of 64 bytes, the size of the sample sent below.
    vih->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, 4, 1, 16, 0, 64, 0, 0, 0, 0};
    auto* videoSource = new CTestSource({video}, 2, 4096);
    auto* videoSink = new CTestSink();
    auto* audioSource = new CTestSource({AudioType()}, 2, 4096);
    auto* audioSink = new CTestSink();
    ASSERT_EQ(S_OK, graph->AddFilter(videoSource, L"video source"));
    ASSERT_EQ(S_OK, graph->AddFilter(snap, L"Telvix Snapshot (DI)"));
    ASSERT_EQ(S_OK, graph->AddFilter(videoSink, L"video sink"));
    ASSERT_EQ(S_OK, graph->AddFilter(audioSource, L"audio source"));
    ASSERT_EQ(S_OK, graph->AddFilter(audio, L"AudioBuffer"));
    ASSERT_EQ(S_OK, graph->AddFilter(audioSink, L"audio sink"));
    const CMediaType pcm = AudioType();
    ASSERT_EQ(S_OK, graph->ConnectDirect(videoSource->OutputPin(), PinOf(snap, 0), &video));
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(snap, 1), videoSink->InputPin(), &video));
    ASSERT_EQ(S_OK, graph->ConnectDirect(audioSource->OutputPin(), PinOf(audio, 0), &pcm));
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(audio, 1), audioSink->InputPin(), &pcm));
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    // Comes after all connections, since each one on the audio buffer drops its snapshot pointer.
    // Pausing from stopped makes it search the graph, where the snapshot filter already is.
    control->Pause();
    // Video goes first, so the snapshot filter has times to report when the audio arrives.
    ASSERT_EQ(S_OK, videoSource->SendBytes(std::vector<BYTE>(64, 0x40).data(), 64, 40000000, 40333333));
    ASSERT_EQ(S_OK, audioSource->SendBytes(std::vector<BYTE>(64, 1).data(), 64, 123, 456));
    ASSERT_EQ(1u, audioSink->samples.size());
    // The audio's own 123 and 456 are gone: 40000000 and 40333333 plus the default offset of
    // 166666 give these values.
    EXPECT_EQ(40166666, audioSink->samples[0].start);
    EXPECT_EQ(40499999, audioSink->samples[0].stop);
    control->Stop();
    control->Release();
    // The test drops its own references and then the graph before the servers are unregistered.
    snap->Release();
    audio->Release();
    graph->Release();
    for (HMODULE m : servers) {
        auto unreg = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(m, "DllUnregisterServer")));
        EXPECT_EQ(S_OK, unreg());
    }
    CoUninitialize();
}

} // namespace
