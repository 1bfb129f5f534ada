// The demultiplexer stand-in in the harness: its pins and PID maps as the
// graphs use them, composed streams through it with the right payloads and
// times, mappings changed while data flows, damage, program streams.
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "DemuxTestSupport.h"
#include "Pes.h"
#include "PsStreams.h"
#include "TestStreams.h"

using namespace tvx::sim::test;
using tvx::ts::test::Manifest;
using tvx::ts::test::ReadManifest;
using tvx::ts::test::ReadStream;

namespace {

// The PID is 13 bits: the low five of byte 1, then byte 2, so 0x41 0x03 gives 0x103. p must point
// at the sync byte; in 192-byte packets that is four bytes in.
int PidOf(const uint8_t* p)
{
    return ((p[1] & 0x1F) << 8) | p[2];
}

// The filter is made in SetUp but its input stays unconnected, because the subtype given to
// ConnectInput decides which pins appear.
struct Demux : HarnessChain {
    void SetUp() override
    {
        HarnessChain::SetUp();
        demux = Add(CMpeg2Demux::CreateInstance, L"MPEG-II Demux");
        dmx = Query<IMpeg2Demultiplexer>(demux, IID_IMpeg2Demultiplexer);
        held.push_back(dmx);
    }
    void ConnectInput(const GUID& subtype = MEDIASUBTYPE_MPEG2_TRANSPORT)
    {
        AddSource(StreamType(subtype));
        ASSERT_EQ(source->Connect(PinNamed(demux, L"MPEG-2 Stream")), S_OK);
    }
    IPin* Create(const wchar_t* name, CMediaType mt)
    {
        IPin* pin = nullptr;
        EXPECT_EQ(dmx->CreateOutputPin(&mt, const_cast<LPWSTR>(name), &pin), S_OK);
        // The returned pointer is borrowed: the filter keeps the pin alive, and callers must not
        // release it or use it after the pin is deleted.
        if (pin)
            pin->Release();
        return pin;
    }
    IBaseFilter* demux = nullptr;
    IMpeg2Demultiplexer* dmx = nullptr;
};

// Gives the first type the pin offers, or an empty one if it offers none. The assignment copies
// the format block, so the enumerator's copy can be freed at once.
CMediaType TypeOf(IPin* pin)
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

TEST_F(Demux, NumberedPinsAppearWhenTheStreamConnects)
{
    // The numbered pins come from connecting a transport stream, so none may exist yet.
    EXPECT_EQ(PinNamed(demux, L"1"), nullptr);
    ConnectInput();
    for (const wchar_t* name : {L"1", L"2", L"3", L"4", L"5"})
        EXPECT_NE(PinNamed(demux, name), nullptr);
    // "1": the PSI PIDs; the count comes from a Next without a buffer.
    std::vector<PID_MAP> psi = PidsOf(PinNamed(demux, L"1"));
    // Compared index by index, so the order of the enumeration is checked along with the PIDs.
    const ULONG want[] = {0x00, 0x10, 0x11, 0x12, 0x13, 0x14};
    ASSERT_EQ(psi.size(), 6u);
    for (size_t i = 0; i < psi.size(); ++i) {
        EXPECT_EQ(psi[i].ulPID, want[i]);
        EXPECT_EQ(psi[i].MediaSampleContent, MEDIA_MPEG2_PSI);
    }
    // Apart from "1", a pin has to be mapped before it carries anything; the tests below map their
    // own.
    EXPECT_TRUE(PidsOf(PinNamed(demux, L"3")).empty());
    EXPECT_TRUE(IsEqualGUID(*TypeOf(PinNamed(demux, L"3")).FormatType(), FORMAT_WaveFormatEx));
    EXPECT_TRUE(IsEqualGUID(*TypeOf(PinNamed(demux, L"2")).FormatType(), FORMAT_MPEG2Video));
    EXPECT_TRUE(IsEqualGUID(*TypeOf(PinNamed(demux, L"4")).Type(), kTvxMediaTypeMpeg2Sections));
}

TEST_F(Demux, PinsAreMadeNamedAndDeleted)
{
    ConnectInput();
    CMediaType sections = SimpleType(kTvxMediaTypeMpeg2Sections, MEDIASUBTYPE_None);
    IPin* pin = nullptr;
    // Pin names are unique, and "1" is already taken by a pin the filter made itself.
    EXPECT_EQ(dmx->CreateOutputPin(&sections, const_cast<LPWSTR>(L"1"), &pin),
              HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    IPin* tele = Create(L"Teletext", sections);
    ASSERT_NE(tele, nullptr);
    LPWSTR id = nullptr;
    ASSERT_EQ(tele->QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"Teletext");
    CoTaskMemFree(id);
    // Wrong values are refused whole.
    ULONG pids[2] = {0x100, 0x2000};
    IMPEG2PIDMap* map = Query<IMPEG2PIDMap>(tele, IID_IMPEG2PIDMap);
    EXPECT_EQ(map->MapPID(2, pids, MEDIA_TRANSPORT_PACKET), E_INVALIDARG);
    EXPECT_EQ(map->MapPID(1, pids, static_cast<MEDIA_SAMPLE_CONTENT>(7)), E_INVALIDARG);
    EXPECT_TRUE(PidsOf(tele).empty());
    EXPECT_EQ(map->UnmapPID(1, pids), S_OK); // not mapped: no error
    map->Release();
    // Deleting: a connected pin is cut loose; a running filter refuses.
    CTestSink* sink = AddSink(PinNamed(demux, L"2"));
    ASSERT_EQ(graph->PauseAll(), S_OK);
    // Pausing is enough to make the filter refuse; it need not be running.
    EXPECT_EQ(dmx->DeleteOutputPin(const_cast<LPWSTR>(L"2")), VFW_E_NOT_STOPPED);
    graph->StopAll();
    for (const wchar_t* name : {L"2", L"3", L"4", L"5"})
        EXPECT_EQ(dmx->DeleteOutputPin(const_cast<LPWSTR>(name)), S_OK);
    EXPECT_EQ(dmx->DeleteOutputPin(const_cast<LPWSTR>(L"5")), VFW_E_NOT_FOUND);
    EXPECT_FALSE(sink->InputPin()->IsConnected());
    EXPECT_EQ(PinNamed(demux, L"2"), nullptr);
    // The loop left "1" out, so it must have survived the deletion of its neighbours.
    EXPECT_NE(PinNamed(demux, L"1"), nullptr);
}

// Video and audio as PES payloads with times from PTS against the first PCR,
// teletext as whole packets, for each packet size.
TEST_F(Demux, ComposedStreamPayloadsAndTimes)
{
    for (const char* name : {"basic188", "basic192", "basic204"}) {
        SCOPED_TRACE(name);
        // The framework sets the fixture up once per test, so each further packet size rebuilds
        // the graph by hand; otherwise samples and pins of the previous round would remain.
        TearDown();
        SetUp();
        ConnectInput();
        Manifest m = ReadManifest(name);
        IPin* video = Create(L"Video", TypeOf(PinNamed(demux, L"2")));
        IPin* audio = Create(L"Audio", TypeOf(PinNamed(demux, L"3")));
        IPin* text = Create(L"Teletext", SimpleType(kTvxMediaTypeMpeg2Sections, MEDIASUBTYPE_None));
        ASSERT_EQ(MapPid(video, 0x100, MEDIA_ELEMENTARY_STREAM), S_OK);
        ASSERT_EQ(MapPid(audio, 0x101, MEDIA_ELEMENTARY_STREAM), S_OK);
        ASSERT_EQ(MapPid(text, 0x103, MEDIA_TRANSPORT_PACKET), S_OK);
        CTestSink* vs = AddSink(video, L"video");
        CTestSink* as = AddSink(audio, L"audio");
        CTestSink* ts = AddSink(text, L"text");
        ASSERT_EQ(graph->RunAll(), S_OK);
        std::vector<uint8_t> s = ReadStream(name);
        ASSERT_FALSE(s.empty());
        // 50000 is no multiple of 188, 192 or 204, so packets are cut at sample borders and the
        // filter has to join them again.
        Feed(s, 50000);
        ASSERT_EQ(source->EndOfStream(), S_OK);
        Settle();
        const size_t stride = size_t(m.Int("packet_size"));
        // Times count from the first PCR of the program (service 1's PCR PID).
        int64_t pcr0 = -1;
        // The loop ends at the first PCR found. With 192-byte packets the sync byte follows a
        // four-byte prefix; with 204 the extra bytes come after the packet, so only 192 needs the
        // offset.
        for (size_t i = 0; i + 188 <= s.size() && pcr0 < 0; i += stride) {
            tvx::ts::TsPacket pkt;
            if (tvx::ts::ParseTsPacket(&s[i + (stride == 192 ? 4 : 0)], pkt) && pkt.pid == m.services[0].pcr &&
                pkt.hasPcr)
                pcr0 = int64_t(pkt.pcrBase);
        }
        // pcr0 is still -1 if no packet had a PCR, which this check catches too.
        ASSERT_GE(pcr0, m.Int("pcr0"));
        for (auto [sink, pid] : {std::pair{vs, 0x100}, std::pair{as, 0x101}}) {
            // The times the PES headers of the file give, against the first PCR.
            std::multiset<REFERENCE_TIME> want, got;
            for (size_t i = 0; i + 188 <= s.size(); i += stride) {
                tvx::ts::TsPacket pkt;
                if (!tvx::ts::ParseTsPacket(&s[i + (stride == 192 ? 4 : 0)], pkt) || pkt.pid != pid || !pkt.pusi)
                    continue;
                tvx::ts::PesHeader h;
                // 90 kHz ticks become units of 100 ns: 3600 ticks give 400000, which is 40 ms. The
                // division must be done in the same order as in the filter, or rounding would make
                // the sets differ.
                if (tvx::ts::ParsePesHeader(pkt.payload, pkt.payloadSize, h) && h.hasPts)
                    want.insert((int64_t(h.pts) - pcr0) * 1000 / 9);
            }
            for (const auto& r : sink->samples)
                if (r.timeResult == S_OK)
                    got.insert(r.start);
            const auto& st =
                *std::find_if(m.streams.begin(), m.streams.end(), [&](const auto& x) { return x.pid == pid; });
            EXPECT_EQ(got.size(), size_t(st.units)) << pid;
            EXPECT_EQ(got, want) << pid;
            // The set is sorted, so its first element is the earliest time.
            EXPECT_EQ(*got.begin(), (st.firstPts - pcr0) * 1000 / 9);
            EXPECT_TRUE(sink->samples.front().discontinuity);
            EXPECT_EQ(sink->endOfStreams, 1);
        }
        // The first audio payload starts on an MPEG audio frame.
        ASSERT_GE(as->samples[0].data.size(), 2u);
        // An MPEG audio frame begins with eleven set bits: all of the first byte and the top three
        // of the second.
        EXPECT_EQ(as->samples[0].data[0], 0xFF);
        EXPECT_EQ(as->samples[0].data[1] & 0xE0, 0xE0);
        // Every teletext packet, whole, and nothing else.
        size_t packets = 0;
        for (const auto& r : ts->samples) {
            // One sample may hold several packets. They are 188 bytes long for each input size,
            // since the prefix of 192-byte and the tail of 204-byte packets must not come through.
            ASSERT_EQ(r.data.size() % 188, 0u);
            for (size_t i = 0; i < r.data.size(); i += 188) {
                EXPECT_EQ(r.data[i], 0x47);
                EXPECT_EQ(PidOf(&r.data[i]), 0x103);
                ++packets;
            }
        }
        // The expected number is counted from the file itself, independently of the filter's
        // parser.
        size_t expect = 0;
        for (size_t i = 0; i + 188 <= s.size(); i += stride) {
            const uint8_t* p = &s[i + (stride == 192 ? 4 : 0)];
            if (p[0] == 0x47 && PidOf(p) == 0x103)
                ++expect;
        }
        EXPECT_EQ(packets, expect);
    }
}

// A renderer's input as the graph's renderers behave while the graph pauses:
// the first sample is kept and Receive blocks until the filter runs, stops
// or flushes.
class CCueingSink : public CBaseFilter {
    class Pin : public CBaseInputPin {
    public:
        Pin(CCueingSink* f, HRESULT* hr) : CBaseInputPin(L"cueing input", f, &f->m_lock, hr, L"In"), m_sink(f) {}
        HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
        STDMETHODIMP Receive(IMediaSample* sample) override
        {
            // The base class turns samples away while the pin is flushing or stopped; those are
            // neither counted nor held.
            HRESULT hr = CBaseInputPin::Receive(sample);
            if (hr != S_OK)
                return hr;
            // Counted before the event is set, so whoever returns from WaitCued sees at least one
            // sample.
            ++m_sink->received;
            SetEvent(m_sink->m_cued);
            // A flush sets no event, so the ten-millisecond timeout is what makes the loop notice
            // it. When the filter is already running the loop is not entered and samples pass
            // straight through.
            while (m_sink->m_State == State_Paused && !IsFlushing())
                WaitForSingleObject(m_sink->m_wake, 10);
            // After a stop the sender gets an error and ends; after a run or a flush the sample
            // counts as taken.
            return m_sink->m_State == State_Stopped ? VFW_E_WRONG_STATE : S_OK;
        }

    private:
        CCueingSink* m_sink;
    };

public:
    CCueingSink() : CBaseFilter(L"cueing sink", nullptr, &m_lock, GUID_NULL)
    {
        HRESULT hr = S_OK;
        // Made in the constructor's body, when the lock and both events already exist.
        m_pin = new Pin(this, &hr);
    }
    ~CCueingSink() override
    {
        delete m_pin;
        CloseHandle(m_cued);
        CloseHandle(m_wake);
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }
    STDMETHODIMP Run(REFERENCE_TIME start) override
    {
        // The state has to change before the event is set, or the woken Receive would still see
        // the paused state and wait again. Stop keeps the same order.
        HRESULT hr = CBaseFilter::Run(start);
        SetEvent(m_wake);
        return hr;
    }
    STDMETHODIMP Stop() override
    {
        HRESULT hr = CBaseFilter::Stop();
        SetEvent(m_wake);
        return hr;
    }
    // The event resets itself, so a successful wait uses up the signal and a second call needs
    // another sample.
    bool WaitCued(DWORD ms) { return WaitForSingleObject(m_cued, ms) == WAIT_OBJECT_0; }
    CBaseInputPin* InputPin() { return m_pin; }
    // Raised on the delivering thread and read by the test's thread, hence atomic.
    std::atomic<int> received{0};

private:
    CCritSec m_lock;
    Pin* m_pin = nullptr;
    HANDLE m_cued = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};

// A paused graph cues every renderer: the one that gets data first blocks,
// and the demultiplexer still feeds the other (one streaming thread feeding
// both straight would hang here until the graph stops).
TEST_F(Demux, EveryOutputCuesWhileTheGraphPauses)
{
    ConnectInput();
    IPin* video = Create(L"Video", TypeOf(PinNamed(demux, L"2")));
    IPin* audio = Create(L"Audio", TypeOf(PinNamed(demux, L"3")));
    ASSERT_EQ(MapPid(video, 0x100, MEDIA_ELEMENTARY_STREAM), S_OK);
    ASSERT_EQ(MapPid(audio, 0x101, MEDIA_ELEMENTARY_STREAM), S_OK);
    std::vector<CCueingSink*> sinks = {new CCueingSink, new CCueingSink};
    IPin* outs[] = {video, audio};
    for (size_t i = 0; i < sinks.size(); ++i) {
        graph->AddFilter(sinks[i], i ? L"audio renderer" : L"video renderer");
        ASSERT_EQ(graph->ConnectDirect(outs[i], sinks[i]->InputPin(), nullptr), S_OK);
    }
    ASSERT_EQ(graph->PauseAll(), S_OK);
    std::vector<uint8_t> s = ReadStream("basic188");
    // Sending may block once the sinks hold their first samples and the buffers run out, so it has
    // a thread of its own and this one stays free to run the graph.
    std::thread feeder([&] {
        for (size_t i = 0; i < s.size(); i += 188 * 100) {
            CTestSource::Sample smp;
            smp.data.assign(s.begin() + i, s.begin() + std::min(s.size(), i + 188 * 100));
            if (source->Send(smp) != S_OK)
                break;
        }
    });
    // The results are only noted with EXPECT, so that a failure still goes on to run the graph,
    // which releases the sinks and lets the feeder be joined.
    const bool videoCued = sinks[0]->WaitCued(5000);
    const bool audioCued = sinks[1]->WaitCued(5000);
    EXPECT_TRUE(videoCued);
    EXPECT_TRUE(audioCued);
    // Running releases both; the stream plays on to its end.
    ASSERT_EQ(graph->RunAll(), S_OK);
    feeder.join();
    // The feeder's end means only that all input was sent; samples can still be on their way to
    // the sinks, so the counts are read after this wait.
    static_cast<CMpeg2Demux*>(demux)->WaitForDeliveries();
    // Cueing alone gives each sink one sample, so more than ten shows that both branches went on
    // after the run.
    EXPECT_GT(sinks[0]->received, 10);
    EXPECT_GT(sinks[1]->received, 10);
}

// A pin moved from one PID to another between two input samples carries the
// old PID up to the change and the new one after it.
TEST_F(Demux, RemappedWhileRunning)
{
    ConnectInput();
    IPin* raw = Create(L"Raw", SimpleType(kTvxMediaTypeMpeg2Sections, MEDIASUBTYPE_None));
    ASSERT_EQ(MapPid(raw, 0x101, MEDIA_TRANSPORT_PACKET), S_OK);
    CTestSink* sink = AddSink(raw);
    ASSERT_EQ(graph->RunAll(), S_OK);
    std::vector<uint8_t> s = ReadStream("basic188");
    // A chunk is a whole number of packets, so the change falls on a packet border. A file of
    // 1880000 bytes has 100 chunks and changes at chunk 50, from byte 940000 on.
    const size_t chunk = 188 * 100, change = s.size() / chunk / 2;
    size_t before = 0, after = 0;
    for (size_t i = 0; i + 188 <= s.size(); i += 188) {
        bool late = i / chunk >= change;
        // Counts what the pin should carry: the old PID in the chunks before the change, the new
        // one from there on.
        if (PidOf(&s[i]) == (late ? 0x201 : 0x101))
            ++(late ? after : before);
    }
    Feed(s, chunk, [&](size_t k) {
        if (k != change)
            return;
        // Without unmapping first, the pin would carry both PIDs.
        ASSERT_EQ(UnmapPid(raw, 0x101), S_OK);
        ASSERT_EQ(MapPid(raw, 0x201, MEDIA_TRANSPORT_PACKET), S_OK);
        std::vector<PID_MAP> now = PidsOf(raw);
        ASSERT_EQ(now.size(), 1u);
        EXPECT_EQ(now[0].ulPID, 0x201u);
    });
    size_t gotBefore = 0, gotAfter = 0;
    bool switched = false;
    for (const auto& r : sink->samples) {
        for (size_t i = 0; i < r.data.size(); i += 188) {
            int pid = PidOf(&r.data[i]);
            // Once the new PID has been seen the flag stays set, so a late packet of the old one
            // fails the check below.
            if (pid == 0x201)
                switched = true;
            EXPECT_EQ(pid, switched ? 0x201 : 0x101);
            ++(switched ? gotAfter : gotBefore);
        }
    }
    EXPECT_EQ(gotBefore, before);
    EXPECT_EQ(gotAfter, after);
}

// Another service's video mapped to the pin while data flows: its first
// sample starts a new stream for the decoder and is marked, as the first
// sample after the start is; no other sample is.
TEST_F(Demux, NewlyMappedPidMarksItsFirstSample)
{
    ConnectInput();
    const Manifest m = ReadManifest("basic188");
    ASSERT_GE(m.services.size(), 2u);
    const ULONG first = ULONG(m.services[0].video), second = ULONG(m.services[1].video);
    // With equal PIDs the remapping would change nothing and the test would prove nothing.
    ASSERT_NE(first, second);
    IPin* video = Create(L"Video", TypeOf(PinNamed(demux, L"2")));
    ASSERT_EQ(MapPid(video, first, MEDIA_ELEMENTARY_STREAM), S_OK);
    CTestSink* sink = AddSink(video);
    ASSERT_EQ(graph->RunAll(), S_OK);
    const std::vector<uint8_t> s = ReadStream("basic188");
    const size_t chunk = 188 * 100, change = s.size() / chunk / 2;
    Feed(s, chunk, [&](size_t k) {
        if (k != change)
            return;
        ASSERT_EQ(UnmapPid(video, first), S_OK);
        ASSERT_EQ(MapPid(video, second, MEDIA_ELEMENTARY_STREAM), S_OK);
    });
    Settle();
    ASSERT_GT(sink->samples.size(), 4u);
    EXPECT_TRUE(sink->samples.front().discontinuity);
    std::vector<size_t> marked;
    for (size_t i = 0; i < sink->samples.size(); ++i)
        if (sink->samples[i].discontinuity)
            marked.push_back(i);
    // Exactly two marks: the start and the remapping.
    ASSERT_EQ(marked.size(), 2u);
    // The second mark must lie inside the run, with unmarked samples on both sides, which shows
    // that data flowed before and after the change.
    EXPECT_GT(marked[1], 1u);
    EXPECT_LT(marked[1], sink->samples.size() - 1);
}

// Lost packets and garbage: payloads go on, the damage is marked.
TEST_F(Demux, DamageIsMarkedAsDiscontinuity)
{
    ConnectInput();
    Manifest m = ReadManifest("damaged");
    IPin* video = Create(L"Video", TypeOf(PinNamed(demux, L"2")));
    ASSERT_EQ(MapPid(video, 0x100, MEDIA_ELEMENTARY_STREAM), S_OK);
    CTestSink* sink = AddSink(video);
    ASSERT_EQ(graph->RunAll(), S_OK);
    // 7777 is no multiple of 188, so the damage is met together with packets split between
    // samples.
    Feed(ReadStream("damaged"), 7777);
    size_t drops = 0;
    for (const auto& d : m.dropped)
        drops += d.first == 0x100;
    ASSERT_GT(drops, 0u);
    int marked = 0;
    for (const auto& r : sink->samples)
        marked += r.discontinuity;
    EXPECT_GT(marked, 1); // the start, and the losses
    // Losses within one payload can share a mark, so the drops only give an upper bound: three
    // drops allow two to four marks, counting the one at the start.
    EXPECT_LE(marked, int(drops) + 1);
    auto c = static_cast<CMpeg2Demux*>(demux)->GetCounters();
    // The counter belongs to the whole filter and may include errors on other PIDs, so it is at
    // least the number of drops.
    EXPECT_GE(c.ts.ccErrors, drops);
    EXPECT_GT(sink->samples.size(), 50u);
}

TEST_F(Demux, FlushPassesOnAndMarksTheNextSample)
{
    ConnectInput();
    IPin* audio = Create(L"Audio", TypeOf(PinNamed(demux, L"3")));
    MapPid(audio, 0x101, MEDIA_ELEMENTARY_STREAM);
    CTestSink* sink = AddSink(audio);
    ASSERT_EQ(graph->RunAll(), S_OK);
    std::vector<uint8_t> s = ReadStream("basic188");
    s.resize(s.size() / 2);
    Feed(s, 30000);
    // Index n is then the first sample to arrive after the flush, the one that must be marked.
    size_t n = sink->samples.size();
    ASSERT_GT(n, 2u);
    ASSERT_EQ(source->BeginFlush(), S_OK);
    ASSERT_EQ(source->EndFlush(), S_OK);
    Settle();
    EXPECT_EQ(sink->beginFlushes, 1);
    EXPECT_EQ(sink->endFlushes, 1);
    // The same half is sent again, so the stream jumps back and the decoder must be told.
    Feed(s, 30000);
    ASSERT_GT(sink->samples.size(), n);
    EXPECT_TRUE(sink->samples[n].discontinuity);
}

// Program streams: pins mapped by stream id, payload or whole PES packets.
TEST_F(Demux, ProgramStreamByStreamId)
{
    ConnectInput(MEDIASUBTYPE_MPEG2_PROGRAM);
    EXPECT_EQ(PinNamed(demux, L"1"), nullptr); // no BDA front end here
    IPin* video = Create(L"Video", SimpleType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO));
    IPin* audio = Create(L"Audio", SimpleType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO));
    IMPEG2StreamIdMap* vm = Query<IMPEG2StreamIdMap>(video, IID_IMPEG2StreamIdMap);
    IMPEG2StreamIdMap* am = Query<IMPEG2StreamIdMap>(audio, IID_IMPEG2StreamIdMap);
    ASSERT_TRUE(vm && am);
    EXPECT_EQ(vm->MapStreamId(0xE0, MPEG2_PROGRAM_ELEMENTARY_STREAM, 0, 0), S_OK);
    EXPECT_EQ(am->MapStreamId(0xC0, MPEG2_PROGRAM_PES_STREAM, 0, 0), S_OK);
    // 0x20 is no PES stream id; the parser takes no start code below 0xB9.
    EXPECT_EQ(am->MapStreamId(0x20, MPEG2_PROGRAM_PES_STREAM, 0, 0), E_INVALIDARG);
    IEnumStreamIdMap* e = nullptr;
    ASSERT_EQ(vm->EnumStreamIdMap(&e), S_OK);
    STREAM_ID_MAP entry{};
    ULONG got = 0;
    EXPECT_EQ(e->Next(1, &entry, &got), S_OK);
    EXPECT_EQ(entry.stream_id, 0xE0u);
    e->Release();
    // Releasing the interfaces leaves the mappings in place: they belong to the pins.
    vm->Release();
    am->Release();
    CTestSink* vs = AddSink(video, L"video");
    CTestSink* as = AddSink(audio, L"audio");
    ASSERT_EQ(graph->RunAll(), S_OK);
    std::vector<uint8_t> ps;
    for (int i = 0; i < 5; ++i) {
        // Only the first pack sets the origin, 90000; the later clocks do not move it.
        tvx::ps::test::Pack(ps, 90000 + 3600 * uint64_t(i));
        tvx::ps::test::Pes(ps, 0xE0, true, 90000 + 3600 * uint64_t(i + 1), std::vector<uint8_t>(3000, uint8_t(i)));
        tvx::ps::test::Pes(ps, 0xC0, true, 90000 + 3600 * uint64_t(i), {0xFF, 0xFD, uint8_t(i)});
    }
    // A video packet of over 3000 bytes spans several of these samples, so the carried tail is put
    // to use.
    Feed(ps, 1000);
    ASSERT_EQ(vs->samples.size(), 5u);
    ASSERT_EQ(as->samples.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(vs->samples[size_t(i)].data, std::vector<uint8_t>(3000, uint8_t(i)));
        // Video PTS i lies 3600 * (i + 1) ticks after the origin, so the first sample starts at
        // 400000, or 40 ms.
        EXPECT_EQ(vs->samples[size_t(i)].start, REFERENCE_TIME(i + 1) * 400000);
        // The whole packet arrives: nine fixed header bytes, five of PTS and three of payload, 17
        // in all. Its start code is included, so byte 3 is the stream id.
        EXPECT_EQ(as->samples[size_t(i)].data.size(), 9u + 5 + 3);
        EXPECT_EQ(as->samples[size_t(i)].data[3], 0xC0);
    }
}

} // namespace
