// The digital chain in the harness: a composed stream through the BDA stream
// stand-in and the demultiplexer into the PSI parser, which answers the
// service tables and the guide as the composer wrote them and keeps the
// demultiplexer's named pins on the selected service while data flows.
#include <map>
#include <string>

#include "Crc32.h"
#include "DemuxTestSupport.h"
#include "Psi.h"
#include "TestStreams.h"
#include "TvixBdaStream.h"
#include "TvixPsiParser.h"

using namespace tvx::sim::test;
using tvx::ts::test::Manifest;
using tvx::ts::test::ReadManifest;
using tvx::ts::test::ReadStream;

namespace {

// Feeds prepared transport streams through a source, the stream filter, the demultiplexer and the
// parser, then compares the parser's answers, the demultiplexer's PID maps and the sinks' samples
// with the manifest or fixed values. The Chain fixture wires and runs the graph in SetUp, so a
// test starts with a running chain that has seen no data. Service tests select before they feed,
// because the mapping has to follow from the tables as they arrive. Tests that depend on the last
// packets send end of stream and call Settle before they read results. The bad section test stops
// the graph and puts its own source in front of the parser.
std::string Utf8(BSTR b)
{
    std::string out;
    if (!b)
        return out;
    // The first call only measures, and the length -1 makes the count include the terminating
    // null. If it yields 0, one zero byte is kept so that &out[0] stays valid and the result
    // becomes empty.
    int n = WideCharToMultiByte(CP_UTF8, 0, b, -1, nullptr, 0, nullptr, nullptr);
    out.resize(n > 0 ? size_t(n) : 1);
    WideCharToMultiByte(CP_UTF8, 0, b, -1, &out[0], n, nullptr, nullptr);
    // Cuts the terminating null that was counted: "eng" measures 4 and ends as 3 characters.
    out.resize(strlen(out.c_str()));
    // The string is consumed here, so a caller may convert a given BSTR only once.
    SysFreeString(b);
    return out;
}

// Makes a temporary BSTR, which the other overload frees.
std::string Utf8(const wchar_t* w)
{
    return Utf8(SysAllocString(w));
}

// Joins the low five bits of the second header byte with the third byte to the 13-bit PID: 0x41,
// 0x03 gives 0x103.
int PidOf(const uint8_t* p)
{
    return ((p[1] & 0x1F) << 8) | p[2];
}

// Returns a copy of the first type the pin offers, or a default CMediaType if it offers none. The
// assignment copies the format block too, so the enumerated type can be deleted right after it.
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

// The graph the digital capture components build, on the stand-ins.
struct Chain : HarnessChain {
    void SetUp() override
    {
        HarnessChain::SetUp();
        stream = Add(CTvixBdaStream::CreateInstance, L"Telvix BDA Stream");
        demux = Add(CMpeg2Demux::CreateInstance, L"MPEG-II Demux");
        parser = Add(CTvixPsiParser::CreateInstance, L"Telvix PSI Parser");
        tables = Query<ITvixPsiTables>(parser, IID_ITvixPsiTables);
        epg = Query<ITvixPsiEpg>(parser, IID_ITvixPsiEpg);
        // Both interfaces go into held instead of being released here, because the tests use them
        // through the fixture.
        held.push_back(tables);
        held.push_back(epg);
        AddSource(StreamType());
        ASSERT_EQ(source->Connect(PinNamed(stream, L"Input")), S_OK);
        ASSERT_EQ(graph->ConnectDirect(PinNamed(stream, L"Output"), PinNamed(demux, L"MPEG-2 Stream"), nullptr), S_OK);
        // The named pins, typed after the numbered ones.
        IMpeg2Demultiplexer* dmx = Query<IMpeg2Demultiplexer>(demux, IID_IMpeg2Demultiplexer);
        // Teletext and SubTitle both take their type from pin 4.
        const std::pair<const wchar_t*, const wchar_t*> named[] = {
            {L"Video", L"2"}, {L"Audio", L"3"}, {L"Teletext", L"4"}, {L"SubTitle", L"4"}};
        for (auto [name, from] : named) {
            CMediaType mt = FirstType(PinNamed(demux, from));
            IPin* pin = nullptr;
            ASSERT_EQ(dmx->CreateOutputPin(&mt, const_cast<LPWSTR>(name), &pin), S_OK);
            // Only the reference is given up; the pin is looked up by name from here on.
            pin->Release();
        }
        // The numbered pins may go only after the loop above has copied their types. Pin 1 stays,
        // since it feeds the parser.
        for (const wchar_t* n : {L"2", L"3", L"4", L"5"})
            dmx->DeleteOutputPin(const_cast<LPWSTR>(n));
        dmx->Release();
        ASSERT_EQ(graph->ConnectDirect(PinNamed(demux, L"1"), PinNamed(parser, L"Input"), nullptr), S_OK);
        video = AddSink(PinNamed(demux, L"Video"), L"video");
        audio = AddSink(PinNamed(demux, L"Audio"), L"audio");
        text = AddSink(PinNamed(demux, L"Teletext"), L"teletext");
        // This sink hangs on the stream filter's second output, not on the demultiplexer's
        // SubTitle pin, so it sees data before any PID selection.
        subtitles = AddSink(PinNamed(stream, L"Output2"), L"subpicture");
        ASSERT_NE(PinNamed(stream, L"Output3"), nullptr); // a free output stays
        ASSERT_EQ(graph->RunAll(), S_OK);
    }
    std::vector<PID_MAP> Pids(const wchar_t* pin) { return PidsOf(PinNamed(demux, pin)); }
    // Checks that a pin carries exactly one PID with the given content kind. A pid of 0 means the
    // pin must have no mapping at all, and content is then ignored.
    void ExpectMapped(const wchar_t* pin, ULONG pid, MEDIA_SAMPLE_CONTENT content)
    {
        std::vector<PID_MAP> m = Pids(pin);
        if (!pid) {
            EXPECT_TRUE(m.empty()) << Utf8(pin);
            return;
        }
        // Has to be an ASSERT: the next lines read m[0], which an empty list does not have.
        ASSERT_EQ(m.size(), 1u) << Utf8(pin);
        EXPECT_EQ(m[0].ulPID, pid) << Utf8(pin);
        EXPECT_EQ(m[0].MediaSampleContent, content) << Utf8(pin);
    }
    IBaseFilter *stream = nullptr, *demux = nullptr, *parser = nullptr;
    ITvixPsiTables* tables = nullptr;
    ITvixPsiEpg* epg = nullptr;
    CTestSink *video = nullptr, *audio = nullptr, *text = nullptr, *subtitles = nullptr;
};

TEST_F(Chain, TablesMatchTheComposer)
{
    // The last argument can name an audio PID, as a later test does with 0x102; 0xFFFF leaves the
    // choice to the service's tables.
    ASSERT_EQ(tables->SelectService(0, 257, 0xFFFF, 0xFFFF), S_OK);
    // 20000 is a multiple of neither 188 nor 192, so packets straddle the chunk borders and have
    // to be put together again.
    Feed(ReadStream("basic192"), 20000);
    ASSERT_EQ(source->EndOfStream(), S_OK);
    Settle();
    Manifest m = ReadManifest("basic192");
    unsigned short v = 0;
    tables->GetTransportStreamId(&v);
    EXPECT_EQ(v, m.Int("tsid"));
    tables->GetOriginalNetworkId(&v);
    EXPECT_EQ(v, m.Int("onid"));
    tables->GetNetworkId(&v);
    EXPECT_EQ(v, m.Int("network_id"));
    int count = 0;
    tables->GetServiceCount(&count);
    // Stops the test on a mismatch, because the loop below uses the parser's count to index the
    // manifest's services.
    ASSERT_EQ(count, int(m.services.size()));
    tables->GetProgramCount(&v);
    EXPECT_EQ(v, m.services.size());
    for (int i = 0; i < count; ++i) {
        const auto& ms = m.services[size_t(i)];
        unsigned short sid = 0;
        ASSERT_EQ(tables->GetProgramNumber(i, &sid), S_OK);
        // The order of the services must match too; the getters below ask by service id, so a
        // wrong id would make each comparison meaningless.
        ASSERT_EQ(sid, ms.sid);
        // The six getters share one signature, so member pointers let a single loop call them and
        // name the failing field.
        std::map<std::string,
                 std::pair<HRESULT (STDMETHODCALLTYPE ITvixPsiTables::*)(unsigned short, unsigned short*), int>>
            fields = {{"pmt", {&ITvixPsiTables::GetPmtPid, ms.pmt}},
                      {"pcr", {&ITvixPsiTables::GetPcrPid, ms.pcr}},
                      {"video", {&ITvixPsiTables::GetVideoPid, ms.video}},
                      {"teletext", {&ITvixPsiTables::GetTeletextPid, ms.teletext}},
                      {"subtitle", {&ITvixPsiTables::GetSubtitlePid, ms.subtitle}},
                      {"type", {&ITvixPsiTables::GetServiceType, ms.type}}};
        for (const auto& [what, f] : fields) {
            // Preset to 0xFFFF so that a getter that returns S_OK without writing shows up as a
            // mismatch.
            unsigned short got = 0xFFFF;
            EXPECT_EQ((tables->*f.first)(sid, &got), S_OK);
            EXPECT_EQ(got, f.second) << what << " of " << sid;
        }
        unsigned short n = 0, pids[8];
        ASSERT_EQ(tables->GetAudioPids(sid, &n, pids), S_OK);
        // Compares the order of the audio PIDs as well as their values.
        EXPECT_EQ(std::vector<int>(pids, pids + n), ms.audio);
        BSTR b = nullptr;
        tables->GetServiceName(sid, &b);
        // Utf8 frees b, which leaves the variable free for the next call.
        EXPECT_EQ(Utf8(b), ms.name);
        tables->GetProviderName(sid, &b);
        EXPECT_EQ(Utf8(b), ms.provider);
        tables->GetNetworkName(sid, &b);
        EXPECT_EQ(Utf8(b), m.values["network_name"]);
    }
    unsigned short none = 0;
    // An unknown service id and an index one past the last must both be refused.
    EXPECT_EQ(tables->GetVideoPid(999, &none), E_INVALIDARG);
    EXPECT_EQ(tables->GetProgramNumber(count, &none), E_INVALIDARG);
    // Starts at 1 so that the expected 0 proves the call wrote it.
    unsigned short scrambling = 1;
    tables->GetScramblingPid(257, &scrambling);
    EXPECT_EQ(scrambling, 0);

    ITvixPsiStatus* status = Query<ITvixPsiStatus>(parser, IID_ITvixPsiStatus);
    int bits = 0;
    status->GetStatus(&bits);
    // An exact comparison: all six low bits have to be set and no other.
    EXPECT_EQ(bits, 0x3F);
    // dropped starts at 1 for the same reason as scrambling above: the expected value is 0.
    unsigned int taken = 0, dropped = 1;
    status->GetSectionCounts(&taken, &dropped);
    EXPECT_GT(taken, 100u);
    EXPECT_EQ(dropped, 0u);
    status->Release();
    // The parser reached its end of stream and told the graph.
    EXPECT_EQ(graph->CountEvents(EC_COMPLETE), 1);
}

TEST_F(Chain, GuideEventsThroughTheInterfaces)
{
    Feed(ReadStream("basic188"), 30000);
    Manifest m = ReadManifest("basic188");
    // Looks up the expected title by service, event and language. It returns an empty string if
    // the manifest has no such event.
    auto name = [&](int sid, int id, const char* lang) {
        for (const auto& e : m.events)
            if (e.sid == sid && e.id == id && e.lang == lang)
                return e.name;
        return std::string();
    };
    TvixEpgEventRecord present{}, following{};
    ASSERT_EQ(epg->GetPresentFollowing(257, &present, &following), S_OK);
    EXPECT_EQ(present.serviceId, 257);
    EXPECT_EQ(present.eventId, 4097);
    EXPECT_EQ(following.eventId, 4098);
    EXPECT_EQ(present.durationSeconds, 1800);
    EXPECT_STREQ(present.language, "eng");
    // Utf8 frees the record's name, so present.name must not be read again until the next call
    // fills it.
    EXPECT_EQ(Utf8(present.name), name(257, 4097, "eng"));
    // Another guide language.
    ITvixPsiProgram* program = Query<ITvixPsiProgram>(parser, IID_ITvixPsiProgram);
    // Packs the three letters with the first one highest: 'd', 'e', 'u' gives 0x646575. The
    // setting stays in force, so the titles checked further down are German as well.
    const int deu = 'd' << 16 | 'e' << 8 | 'u';
    ASSERT_EQ(program->SetValue(deu), S_OK);
    int value = 0;
    program->GetValue(&value);
    EXPECT_EQ(value, deu);
    program->Release();
    ASSERT_EQ(epg->GetPresentFollowing(258, &present, &following), S_OK);
    EXPECT_EQ(Utf8(present.name), name(258, 4097, "deu"));
    // Schedule pages in start order.
    std::vector<TvixEpgEventRecord> page(4);
    // The capacity is also the page size: page 2 at capacity 4 skips eight events and starts at
    // 4097 + 8 = 4105.
    int capacity = 4;
    unsigned short n = 0;
    ASSERT_EQ(epg->GetEventList(257, 0, &capacity, page.data(), &n), S_OK);
    ASSERT_EQ(n, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page[size_t(i)].eventId, 4097 + i);
    ASSERT_EQ(epg->GetEventList(257, 2, &capacity, page.data(), &n), S_OK);
    ASSERT_EQ(n, 2); // events 9 and 10 of 10
    EXPECT_EQ(page[1].eventId, 4106);
    EXPECT_EQ(Utf8(page[1].name), name(257, 4106, "deu"));
    // With no room for even one record there is no page to count by, so the call must fail.
    capacity = 0;
    EXPECT_EQ(epg->GetEventList(257, 0, &capacity, page.data(), &n), E_INVALIDARG);
    ITvixPsiStatus* status = Query<ITvixPsiStatus>(parser, IID_ITvixPsiStatus);
    IGuideData* guide = Query<IGuideData>(parser, IID_IGuideData);
    EXPECT_NE(guide, nullptr);
    if (guide)
        guide->Release();
    status->Release();
}

// Selecting a service moves the named pins while data flows; the video of
// the new service reaches its sink.
TEST_F(Chain, SelectionFollowsTheServiceWhileRunning)
{
    std::vector<uint8_t> s = ReadStream("basic188");
    // Each chunk holds 200 whole packets, 37600 bytes; half is the index of the chunk at which the
    // service changes.
    const size_t chunk = 188 * 200, half = s.size() / chunk / 2;
    size_t videoAtChange = 0;
    // Selected before any data, so the mapping below can only come about when the tables arrive.
    ASSERT_EQ(tables->SelectService(0, 257, 0xFFFF, 0xFFFF), S_OK);
    // Nothing is known yet: no PIDs.
    ExpectMapped(L"Video", 0, MEDIA_ELEMENTARY_STREAM);
    Feed(s, chunk, [&](size_t k) {
        if (k == 5) {
            // The PMT arrived on the streaming thread and mapped the service.
            ExpectMapped(L"Video", 0x100, MEDIA_ELEMENTARY_STREAM);
            ExpectMapped(L"Audio", 0x101, MEDIA_ELEMENTARY_STREAM);
            // Teletext and subtitles are mapped as whole transport packets, unlike video and
            // audio, which leave the demultiplexer as elementary streams.
            ExpectMapped(L"Teletext", 0x103, MEDIA_TRANSPORT_PACKET);
            ExpectMapped(L"SubTitle", 0x104, MEDIA_TRANSPORT_PACKET);
        }
        if (k == half) {
            // Kept so that the growth after the change can be told from the samples of the first
            // service.
            videoAtChange = video->samples.size();
            // The checks follow with no data fed in between, so the pins must be remapped by the
            // time the call returns.
            ASSERT_EQ(tables->SelectService(0, 258, 0xFFFF, 0xFFFF), S_OK);
            ExpectMapped(L"Video", 0x200, MEDIA_ELEMENTARY_STREAM);
            ExpectMapped(L"Audio", 0x201, MEDIA_ELEMENTARY_STREAM);
            // Service 258 has no teletext, so the PID of the old service must be taken off the
            // pin.
            ExpectMapped(L"Teletext", 0, MEDIA_TRANSPORT_PACKET);
        }
    });
    EXPECT_GT(videoAtChange, 10u);
    // More than ten further samples show that video goes on flowing after the pin was remapped.
    EXPECT_GT(video->samples.size(), videoAtChange + 10);
    unsigned short sid = 0;
    tables->GetSelectedService(&sid);
    EXPECT_EQ(sid, 258);
    // Teletext of service 1 only, as whole packets, up to the change.
    size_t packets = 0;
    // The sink has collected samples from the whole run, so a single packet with another PID would
    // show a wrong mapping on either side of the change.
    for (const auto& r : text->samples)
        for (size_t i = 0; i < r.data.size(); i += 188, ++packets)
            ASSERT_EQ(PidOf(&r.data[i]), 0x103);
    // Without this the loop above would also pass on an empty sink.
    EXPECT_GT(packets, 0u);
    // A radio service leaves the video pins empty; an audio PID given wins.
    ASSERT_EQ(tables->SelectService(0, 259, 0xFFFF, 0xFFFF), S_OK);
    ExpectMapped(L"Video", 0, MEDIA_ELEMENTARY_STREAM);
    ExpectMapped(L"Audio", 0x301, MEDIA_ELEMENTARY_STREAM);
    // Back on 257, whose own choice was 0x101 above; the PID given must replace it.
    ASSERT_EQ(tables->SelectService(0, 257, 0xFFFF, 0x102), S_OK);
    ExpectMapped(L"Audio", 0x102, MEDIA_ELEMENTARY_STREAM);
    // No service: nothing mapped.
    ASSERT_EQ(tables->SelectService(0, 0xFFFF, 0xFFFF, 0xFFFF), S_OK);
    ExpectMapped(L"Audio", 0, MEDIA_ELEMENTARY_STREAM);
}

// The stream filter's subtitle output carries the whole stream as clean
// 188-byte packets, whatever the packet size and garbage of its input.
TEST_F(Chain, StreamOutputsCarryWholePackets)
{
    Manifest m = ReadManifest("damaged");
    // 10001 is no multiple of 188, so chunk borders fall inside packets in addition to the damage
    // in the stream.
    Feed(ReadStream("damaged"), 10001);
    ASSERT_EQ(source->EndOfStream(), S_OK); // the last packet waits for it
    Settle();
    EXPECT_EQ(subtitles->endOfStreams, 1);
    size_t packets = 0;
    for (const auto& r : subtitles->samples) {
        // A sample must never end inside a packet, otherwise the sync byte check below would lose
        // its step.
        ASSERT_EQ(r.data.size() % 188, 0u);
        for (size_t i = 0; i < r.data.size(); i += 188, ++packets)
            ASSERT_EQ(r.data[i], 0x47);
    }
    // Exactly the packets the manifest lists as dropped may be absent.
    EXPECT_EQ(packets, size_t(m.Int("packets")) - m.dropped.size());
    EXPECT_TRUE(subtitles->samples.front().discontinuity);
}

// Sections that do not add up are dropped and counted; good ones around
// them are taken.
TEST_F(Chain, BadSectionsAreDroppedAndCounted)
{
    // Pins can be disconnected and connected only while the filters are stopped. No data has been
    // fed yet, so the section counts below come from this test alone.
    graph->StopAll();
    // Feed the parser directly with a sample of three sections.
    IPin* in = PinNamed(parser, L"Input");
    // Each end of a connection is released by its own Disconnect call, so both pins need one.
    PinNamed(demux, L"1")->Disconnect();
    in->Disconnect();
    auto* direct = new CTestSource({SimpleType(kTvxMediaTypeMpeg2Sections, kTvxSubtypeDvbSi)}, 2, 4096);
    graph->AddFilter(direct, L"sections");
    ASSERT_EQ(direct->Connect(in), S_OK);
    ASSERT_EQ(graph->RunAll(), S_OK);
    // A PAT for stream id 0x0401 that puts program 257 on PID 0x1000. Its length of 13 counts what
    // follows the length field: 5 header bytes, 4 for the program and 4 for the CRC added below.
    std::vector<uint8_t> pat = {0x00, 0xB0, 13, 0x04, 0x01, 0xC1, 0, 0, 0x01, 0x01, 0xF0, 0x00};
    uint32_t crc = tvx::ts::Crc32Mpeg(pat.data(), pat.size());
    // A section carries its CRC with the highest byte first.
    for (int i = 3; i >= 0; --i)
        pat.push_back(uint8_t(crc >> (8 * i)));
    std::vector<uint8_t> badCrc = pat;
    // Flips a bit in the program number after the CRC was appended, so the length still fits but
    // the checksum does not.
    badCrc[9] ^= 1;
    // The bad section comes first, so the parser has to step over it to reach the good one.
    std::vector<uint8_t> sample = badCrc;
    sample.insert(sample.end(), pat.begin(), pat.end());
    // Its length field promises 64 bytes and only one follows.
    sample.insert(sample.end(), {0x02, 0xB0, 0x40, 0x01}); // a PMT cut short
    ASSERT_EQ(direct->SendBytes(sample.data(), long(sample.size()), 0, 0), S_OK);
    ITvixPsiStatus* status = Query<ITvixPsiStatus>(parser, IID_ITvixPsiStatus);
    unsigned int taken = 0, dropped = 0;
    status->GetSectionCounts(&taken, &dropped);
    EXPECT_EQ(taken, 1u);
    // The section with the wrong CRC and the one cut short.
    EXPECT_EQ(dropped, 2u);
    int bits = 0;
    status->GetStatus(&bits);
    // Masked, because the sample holds no other whole table.
    EXPECT_EQ(bits & TVX_PSI_HAVE_PAT, TVX_PSI_HAVE_PAT);
    status->Release();
    unsigned short tsid = 0;
    tables->GetTransportStreamId(&tsid);
    // Taken from bytes 3 and 4 of the good section.
    EXPECT_EQ(tsid, 0x0401);
}

} // namespace
