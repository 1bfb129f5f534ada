// The program-stream writer: what goes in comes out, in packs a strict reader
// and the demultiplexer stand-in's reader accept, with the samples' times.
#include <gtest/gtest.h>

#include "ProgramStreamWriter.h"
#include "PsDemux.h"
#include "PsWalk.h"

namespace {

using tvx::ps::EsKind;
using tvx::ps::ProgramStreamWriter;
using tvx::ps::test::Walk;
using tvx::ps::test::WalkProgramStream;

// A video sample: a sequence header when asked, then a picture start code
// and filler that never forms a start code.
std::vector<uint8_t> VideoSample(size_t size, bool sequence, uint8_t fill)
{
    std::vector<uint8_t> v;
    if (sequence) {
        const uint8_t seq[] = {0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0xFF, 0xFF, 0xE0, 0x18};
        v.insert(v.end(), seq, seq + sizeof seq);
    }
    const uint8_t pic[] = {0, 0, 1, 0x00, 0x00, 0x0F};
    v.insert(v.end(), pic, pic + sizeof pic);
    while (v.size() < size)
        v.push_back(uint8_t(fill | 0x80));
    return v;
}

// n MPEG-1 layer II frames, 48 kHz, 192 kbit/s: 576 bytes, 24 ms each.
std::vector<uint8_t> AudioFrames(int n)
{
    std::vector<uint8_t> a;
    for (int i = 0; i < n; ++i) {
        const uint8_t h[] = {0xFF, 0xFD, 0xA4, 0x00};
        a.insert(a.end(), h, h + 4);
        a.insert(a.end(), 572, uint8_t(0x55 + i));
    }
    return a;
}

struct Fed {
    std::vector<uint8_t> video, audio;
    std::vector<int64_t> videoTimes, audioTimes;
};

TEST(ProgramStreamWriter, BothStreamsComeOutWhole)
{
    ProgramStreamWriter w;
    const int v = w.AddStream(EsKind::Video), a = w.AddStream(EsKind::Audio);
    EXPECT_EQ(w.StreamId(v), 0xE0);
    EXPECT_EQ(w.StreamId(a), 0xC0);
    std::vector<uint8_t> out;
    Fed fed;
    const int64_t t0 = 8589934000; // close to the 33-bit wrap: only differences count
    for (int i = 0; i < 50; ++i) {
        std::vector<uint8_t> vs = VideoSample(i % 12 == 0 ? 9000 : 3000, i % 12 == 0, uint8_t(i));
        const int64_t vt = t0 + i * 3600;
        size_t before = out.size();
        w.Write(v, vs.data(), vs.size(), true, vt, out);
        ASSERT_EQ(out[before + 3], 0xBA); // every Write starts a pack
        fed.video.insert(fed.video.end(), vs.begin(), vs.end());
        fed.videoTimes.push_back(vt);
        std::vector<uint8_t> as = AudioFrames(2);
        const int64_t at = t0 + 1800 + i * 4320;
        w.Write(a, as.data(), as.size(), i % 5 != 4, at, out); // every fifth untimed: it follows on
        fed.audio.insert(fed.audio.end(), as.begin(), as.end());
        if (i % 5 != 4)
            fed.audioTimes.push_back(at);
    }
    w.End(out);

    Walk walk = WalkProgramStream(out.data(), out.size());
    ASSERT_EQ(walk.error, "");
    EXPECT_TRUE(walk.ended);
    EXPECT_LE(walk.largestPack, ProgramStreamWriter::kMaxPack);
    EXPECT_GE(walk.systemHeaders, 2u); // the first pack and a second later
    EXPECT_EQ(walk.streams[0xE0].payload, fed.video);
    EXPECT_EQ(walk.streams[0xC0].payload, fed.audio);
    ASSERT_EQ(walk.streams[0xE0].pts.size(), fed.videoTimes.size());
    ASSERT_EQ(walk.streams[0xC0].pts.size(), fed.audioTimes.size());
    EXPECT_EQ(walk.streams[0xE0].pts[0].second, 90000u); // one second after the earliest time
    for (size_t i = 0; i < fed.videoTimes.size(); ++i)
        EXPECT_EQ(int64_t(walk.streams[0xE0].pts[i].second) - 90000, fed.videoTimes[i] - t0);
    for (size_t i = 0; i < fed.audioTimes.size(); ++i)
        EXPECT_EQ(int64_t(walk.streams[0xC0].pts[i].second) - 90000, fed.audioTimes[i] - t0);
    // The clock stays at or below the times of the packs it stamps.
    EXPECT_LE(walk.scrs.front(), 90000u);
    EXPECT_EQ(w.Stats().droppedBytes, 0u);
    EXPECT_EQ(w.Stats().packs, walk.packStarts.size());

    // The demultiplexer stand-in reads the same payloads.
    std::vector<uint8_t> got[2];
    tvx::ps::PsDemux demux(
        [&](const tvx::ps::PsData& d) { got[d.output].insert(got[d.output].end(), d.data, d.data + d.size); });
    demux.Map({0, 0xE0});
    demux.Map({1, 0xC0});
    demux.Feed(out.data(), out.size());
    EXPECT_EQ(got[0], fed.video);
    EXPECT_EQ(got[1], fed.audio);
    EXPECT_EQ(demux.GetStats().skippedBytes, 0u);
}

TEST(ProgramStreamWriter, LargeSampleSplitsIntoPacksWithOneTime)
{
    ProgramStreamWriter w;
    int v = w.AddStream(EsKind::Video);
    std::vector<uint8_t> s = VideoSample(20000, true, 3), out;
    w.Write(v, s.data(), s.size(), true, 1000, out);
    Walk walk = WalkProgramStream(out.data(), out.size());
    ASSERT_EQ(walk.error, "");
    EXPECT_EQ(walk.packStarts.size(), 10u); // 20,000 bytes at under 2,048 a pack
    EXPECT_EQ(walk.streams[0xE0].pes, 10u);
    ASSERT_EQ(walk.streams[0xE0].pts.size(), 1u);
    EXPECT_EQ(walk.streams[0xE0].pts[0].first, 0u);
    EXPECT_EQ(walk.streams[0xE0].payload, s);
}

TEST(ProgramStreamWriter, StreamsStartAtTheirSyncPoints)
{
    ProgramStreamWriter w;
    int v = w.AddStream(EsKind::Video), a = w.AddStream(EsKind::Audio);
    std::vector<uint8_t> out;
    std::vector<uint8_t> junk(300, 0x47);
    // Untimed before any time: dropped whole.
    std::vector<uint8_t> early = VideoSample(500, true, 1);
    w.Write(v, early.data(), early.size(), false, 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(w.Synced(v));
    // A picture without a sequence header: nothing to start from.
    std::vector<uint8_t> noSeq = VideoSample(500, false, 2);
    w.Write(v, noSeq.data(), noSeq.size(), true, 100, out);
    EXPECT_TRUE(out.empty());
    // Junk, then a sequence header: the junk goes, and so does the time.
    std::vector<uint8_t> s = junk;
    std::vector<uint8_t> seq = VideoSample(800, true, 3);
    s.insert(s.end(), seq.begin(), seq.end());
    w.Write(v, s.data(), s.size(), true, 200, out);
    EXPECT_TRUE(w.Synced(v));
    // Audio: a broken header (bad bit-rate index) and junk before frames.
    std::vector<uint8_t> au = {0xFF, 0xFD, 0xF4, 0x00, 1, 2, 3};
    std::vector<uint8_t> frames = AudioFrames(3);
    au.insert(au.end(), frames.begin(), frames.end());
    w.Write(a, au.data(), au.size(), true, 300, out);
    std::vector<uint8_t> next = VideoSample(700, false, 4);
    w.Write(v, next.data(), next.size(), true, 3800, out);
    w.End(out);

    Walk walk = WalkProgramStream(out.data(), out.size());
    ASSERT_EQ(walk.error, "");
    std::vector<uint8_t> video = seq;
    video.insert(video.end(), next.begin(), next.end());
    EXPECT_EQ(walk.streams[0xE0].payload, video);
    EXPECT_EQ(walk.streams[0xC0].payload, frames);
    ASSERT_EQ(walk.streams[0xE0].pts.size(), 1u); // only the sample that started clean
    EXPECT_EQ(walk.streams[0xE0].pts[0].first, seq.size());
    ASSERT_EQ(walk.streams[0xC0].pts.size(), 0u);
    EXPECT_EQ(w.Stats().droppedSamples, 1u);
    EXPECT_EQ(w.Stats().droppedBytes, early.size() + noSeq.size() + junk.size() + 7);
}

TEST(ProgramStreamWriter, NothingForUnknownStreamsOrEmptySamples)
{
    ProgramStreamWriter w;
    int v = w.AddStream(EsKind::Video);
    std::vector<uint8_t> out, s = VideoSample(100, true, 0);
    w.Write(v + 1, s.data(), s.size(), true, 0, out);
    w.Write(-1, s.data(), s.size(), true, 0, out);
    w.Write(v, nullptr, 10, true, 0, out);
    w.Write(v, s.data(), 0, true, 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(w.Stats().droppedSamples, 4u);
    for (int i = 1; i < ProgramStreamWriter::kMaxStreams; ++i)
        EXPECT_GE(w.AddStream(EsKind::Audio), 0);
    EXPECT_EQ(w.AddStream(EsKind::Audio), -1);
}

TEST(ProgramStreamWriter, ResetStartsTheClockAndSyncAgain)
{
    ProgramStreamWriter w;
    int v = w.AddStream(EsKind::Video);
    std::vector<uint8_t> out, s = VideoSample(100, true, 0);
    w.Write(v, s.data(), s.size(), true, 500000, out);
    w.Reset();
    EXPECT_FALSE(w.Synced(v));
    std::vector<uint8_t> again;
    w.Write(v, s.data(), s.size(), true, 7, again);
    Walk walk = WalkProgramStream(again.data(), again.size());
    ASSERT_EQ(walk.error, "");
    ASSERT_EQ(walk.streams[0xE0].pts.size(), 1u);
    EXPECT_EQ(walk.streams[0xE0].pts[0].second, 90000u);
    EXPECT_EQ(walk.systemHeaders, 1u);
}

} // namespace
