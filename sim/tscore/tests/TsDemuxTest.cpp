// The demultiplexer core on composed streams: payloads and times per mapping
// kind, remapping while data flows, the packet sizes, lost packets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Crc32.h"
#include "TestStreams.h"
#include "TsDemux.h"

using namespace tvx::ts;
using namespace tvx::ts::test;

namespace {

struct Received {
    std::vector<std::vector<uint8_t>> data;
    std::vector<int64_t> times;
    std::vector<bool> hasTime, disc;
};

struct Rig {
    std::map<int, Received> out;
    TsDemux demux{[this](const DemuxData& d) {
        Received& r = out[d.output];
        r.data.emplace_back(d.data, d.data + d.size);
        r.times.push_back(d.time);
        r.hasTime.push_back(d.hasTime);
        r.disc.push_back(d.discontinuity);
    }};
    void FeedAll(const std::vector<uint8_t>& s, size_t chunk = 65536)
    {
        for (size_t i = 0; i < s.size(); i += chunk)
            demux.Feed(s.data() + i, std::min(chunk, s.size() - i));
        demux.Flush();
    }
};

const Manifest::Stream* StreamOf(const Manifest& m, const std::string& kind)
{
    for (const auto& s : m.streams)
        if (s.kind == kind)
            return &s;
    return nullptr;
}

// Video elementary-stream bytes: the same pictures whatever the packet size.
uint32_t Hash(const Received& r)
{
    uint32_t h = 0xFFFFFFFF;
    for (const auto& d : r.data)
        h = Crc32Mpeg(d.data(), d.size(), h);
    return h;
}

} // namespace

TEST(TsDemux, ElementaryStreamPayloadsAndTimes)
{
    Manifest m = ReadManifest("basic188");
    ASSERT_FALSE(m.services.empty()) << "test streams not composed";
    const auto* video = StreamOf(m, "video");
    const auto* audio = StreamOf(m, "audio");
    Rig rig;
    rig.demux.Map(1, static_cast<uint16_t>(video->pid), MapContent::ElementaryStream);
    rig.demux.Map(2, static_cast<uint16_t>(audio->pid), MapContent::ElementaryStream);
    rig.FeedAll(ReadStream("basic188"));
    const Received& v = rig.out[1];
    ASSERT_EQ(v.data.size(), size_t(video->units));
    EXPECT_EQ(rig.out[2].data.size(), size_t(audio->units));
    // Pictures start with a sequence header or a picture start code.
    EXPECT_EQ(std::vector<uint8_t>(v.data[0].begin(), v.data[0].begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0xB3}));
    // Times run from the first PCR of the program: PTS - PCR, in 100 ns units.
    std::vector<uint8_t> s = ReadStream("basic188");
    int64_t pcr0 = -1;
    for (size_t i = 0; i + 188 <= s.size() && pcr0 < 0; i += 188) {
        TsPacket pkt;
        if (ParseTsPacket(&s[i], pkt) && pkt.hasPcr && pkt.pid == m.services[0].pcr)
            pcr0 = int64_t(pkt.pcrBase);
    }
    ASSERT_GE(pcr0, m.Int("pcr0"));
    for (size_t i = 0; i < v.data.size(); ++i) {
        ASSERT_TRUE(v.hasTime[i]);
        EXPECT_EQ(v.times[i], (video->firstPts + int64_t(i) * video->step - pcr0) * 1000 / 9);
        EXPECT_FALSE(v.disc[i]);
    }
    EXPECT_EQ(rig.demux.GetStats().ccErrors, 0u);
}

TEST(TsDemux, PacketAndSectionMappings)
{
    Manifest m = ReadManifest("basic188");
    std::vector<uint8_t> s = ReadStream("basic188");
    ASSERT_FALSE(s.empty());
    Rig rig;
    rig.demux.Map(1, 0x0000, MapContent::Psi);
    rig.demux.Map(1, 0x0011, MapContent::Psi);
    rig.demux.Map(2, static_cast<uint16_t>(m.services[0].audio[0]), MapContent::TransportPacket);
    rig.demux.Map(3, static_cast<uint16_t>(m.services[0].audio[0]), MapContent::TransportPayload);
    rig.FeedAll(s, 1000);
    size_t pat = 0, sdt = 0;
    for (const auto& sec : rig.out[1].data) {
        EXPECT_EQ(Crc32Mpeg(sec.data(), sec.size()), 0u);
        pat += sec[0] == 0x00;
        sdt += sec[0] == 0x42;
    }
    EXPECT_GT(pat, 30u); // every 100 ms
    EXPECT_GT(sdt, 5u);
    size_t want = 0;
    for (size_t i = 0; i + 188 <= s.size(); i += 188)
        want += (((s[i + 1] & 0x1F) << 8) | s[i + 2]) == m.services[0].audio[0];
    EXPECT_EQ(rig.out[2].data.size(), want);
    for (const auto& p : rig.out[2].data)
        ASSERT_EQ(p.size(), 188u);
    EXPECT_EQ(rig.out[3].data.size(), want);
    EXPECT_EQ(rig.demux.Mappings(1).size(), 2u);
}

TEST(TsDemux, SamePayloadsForEveryPacketSize)
{
    Manifest m = ReadManifest("basic188");
    ASSERT_FALSE(m.services.empty());
    uint32_t hashes[3];
    int i = 0;
    for (const char* name : {"basic188", "basic192", "basic204"}) {
        Rig rig;
        rig.demux.Map(1, static_cast<uint16_t>(m.services[0].video), MapContent::ElementaryStream);
        rig.FeedAll(ReadStream(name), 777);
        EXPECT_EQ(rig.demux.PacketSize(), size_t(std::stoi(std::string(name).substr(5)))) << name;
        EXPECT_EQ(rig.out[1].data.size(), size_t(StreamOf(m, "video")->units)) << name;
        hashes[i++] = Hash(rig.out[1]);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], hashes[2]);
}

TEST(TsDemux, RemapWhileRunning)
{
    Manifest m = ReadManifest("basic188");
    std::vector<uint8_t> s = ReadStream("basic188");
    ASSERT_FALSE(s.empty());
    uint16_t a1 = static_cast<uint16_t>(m.services[0].audio[0]);
    uint16_t a2 = static_cast<uint16_t>(m.services[0].audio[1]);
    Rig rig;
    rig.demux.Map(1, a1, MapContent::ElementaryStream);
    size_t half = s.size() / 188 / 2 * 188;
    rig.demux.Feed(s.data(), half);
    size_t before = rig.out[1].data.size();
    // The same output moves to the second language: it gets whole PES
    // packets of the new PID only, from the next start on.
    rig.demux.Unmap(1, a1);
    rig.demux.Map(1, a2, MapContent::ElementaryStream);
    rig.demux.Feed(s.data() + half, s.size() - half);
    rig.demux.Flush();
    const Received& r = rig.out[1];
    EXPECT_GT(before, 10u);
    EXPECT_GT(r.data.size(), before + 10);
    for (size_t i = before; i < r.data.size(); ++i) {
        ASSERT_GE(r.data[i].size(), 2u);
        EXPECT_EQ(r.data[i][0], 0xFF); // an MPEG audio frame header starts every payload
        EXPECT_EQ(r.data[i][1] & 0xE0, 0xE0);
    }
    EXPECT_TRUE(rig.demux.Mappings(1).size() == 1 && rig.demux.Mappings(1)[0].first == a2);
}

TEST(TsDemux, MappingFromInsideADelivery)
{
    // A parser that maps PMT PIDs as the PAT arrives, the way the PSI parser
    // drives the demultiplexer that feeds it.
    std::vector<uint8_t> s = ReadStream("basic188");
    ASSERT_FALSE(s.empty());
    std::map<int, int> pmts;
    TsDemux* self = nullptr;
    TsDemux demux([&](const DemuxData& d) {
        if (d.data[0] == 0x00) {
            for (size_t i = 8; i + 4 <= d.size - 4; i += 4) {
                uint16_t prog = static_cast<uint16_t>((d.data[i] << 8) | d.data[i + 1]);
                uint16_t pid = static_cast<uint16_t>(((d.data[i + 2] & 0x1F) << 8) | d.data[i + 3]);
                if (prog)
                    self->Map(1, pid, MapContent::Psi);
            }
            self->Unmap(1, 0);
        } else if (d.data[0] == 0x02) {
            ++pmts[d.pid];
        }
    });
    self = &demux;
    demux.Map(1, 0, MapContent::Psi);
    demux.Feed(s.data(), s.size());
    EXPECT_EQ(pmts.size(), 3u);
    EXPECT_EQ(demux.Mappings(1).size(), 3u);
}

TEST(TsDemux, LostPacketsAreMarkedAndGarbageSkipped)
{
    Manifest m = ReadManifest("damaged");
    ASSERT_FALSE(m.dropped.empty());
    std::vector<uint8_t> s = ReadStream("damaged");
    Rig rig;
    uint16_t video = static_cast<uint16_t>(m.services[0].video);
    rig.demux.Map(1, video, MapContent::ElementaryStream);
    rig.demux.Map(2, video, MapContent::TransportPacket);
    rig.FeedAll(s, 4096);
    size_t droppedVideo = 0;
    for (const auto& d : m.dropped)
        droppedVideo += d.first == video;
    TsDemux::Stats st = rig.demux.GetStats();
    EXPECT_EQ(st.ccErrors, droppedVideo);
    EXPECT_GE(st.syncLosses, size_t(m.Int("garbage_runs")));
    const Received& v = rig.out[1];
    // Every lost packet costs its picture; the next picture is marked.
    size_t marked = 0;
    for (bool d : v.disc)
        marked += d;
    EXPECT_GE(marked, 1u);
    EXPECT_LE(v.data.size() + droppedVideo, size_t(StreamOf(m, "video")->units) + 1);
    EXPECT_GE(v.data.size() + 2 * droppedVideo, size_t(StreamOf(m, "video")->units));
    size_t packetDisc = 0;
    for (bool d : rig.out[2].disc)
        packetDisc += d;
    EXPECT_EQ(packetDisc, droppedVideo);
}

// A live source that starts over (a looped file, a retune) sends a break
// without a flush: times run on, as the graph's stream time does. A flush
// or seek starts them over.
TEST(TsDemux, BreakWithoutFlushKeepsTimesRunning)
{
    Manifest m = ReadManifest("basic188");
    ASSERT_FALSE(m.services.empty()) << "test streams not composed";
    const auto* video = StreamOf(m, "video");
    const std::vector<uint8_t> s = ReadStream("basic188");
    for (bool keepTiming : {true, false}) {
        SCOPED_TRACE(keepTiming);
        Rig rig;
        rig.demux.Map(1, static_cast<uint16_t>(video->pid), MapContent::ElementaryStream);
        rig.FeedAll(s);
        const size_t firstPass = rig.out[1].data.size();
        ASSERT_GT(firstPass, 2u);
        const int64_t lastTime = rig.out[1].times.back();
        rig.demux.Reset(keepTiming);
        rig.FeedAll(s);
        const Received& v = rig.out[1];
        ASSERT_GT(v.data.size(), firstPass);
        if (keepTiming) {
            EXPECT_GT(v.times[firstPass], lastTime);
            EXPECT_TRUE(v.disc[firstPass]);
        } else {
            EXPECT_EQ(v.times[firstPass], v.times[0]);
        }
    }
}

// A break in the middle of an unbounded PES (a looped file starting over)
// drops the packet being collected; the next one delivered is marked.
TEST(TsDemux, PacketCutOffByABreakMarksTheNext)
{
    Manifest m = ReadManifest("basic188");
    ASSERT_FALSE(m.services.empty()) << "test streams not composed";
    const auto* video = StreamOf(m, "video");
    const std::vector<uint8_t> s = ReadStream("basic188");
    for (bool keepTiming : {true, false}) {
        SCOPED_TRACE(keepTiming);
        Rig rig;
        rig.demux.Map(1, static_cast<uint16_t>(video->pid), MapContent::ElementaryStream);
        rig.demux.Feed(s.data(), s.size()); // no end of stream: the last picture stays open
        const size_t firstPass = rig.out[1].data.size();
        ASSERT_EQ(firstPass + 1, size_t(video->units));
        rig.demux.Reset(keepTiming);
        rig.FeedAll(s);
        const Received& v = rig.out[1];
        ASSERT_GT(v.data.size(), firstPass);
        EXPECT_TRUE(v.disc[firstPass]);
        EXPECT_FALSE(v.disc[firstPass + 1]);
    }
}
