// The program-stream writer: what goes in comes out, in packs a strict reader
// and the demultiplexer stand-in's reader accept, with the samples' times.
#include <gtest/gtest.h>

#include "ProgramStreamWriter.h"
#include "PsDemux.h"
#include "PsFuzzFeed.h"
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

// A broadcast's samples as a demultiplexer reading the PES headers hands
// them on: 720 x 576 MPEG-2 pictures at 25 a second (a sequence header every
// 12) and 48 kHz layer II frames, the sound's times 0.4 s behind the
// pictures' in arrival order. The 33-bit time stamps start 2 s before their
// wrap; the clock jumps 37 minutes ahead after 2.4 s (a PCR jump) and starts
// afresh after 4 s (a discontinuity).
struct CaptureSample {
    int stream; // 0 video, 1 audio
    std::vector<uint8_t> data;
    int64_t pts;
};

constexpr int64_t kWrap33 = int64_t(1) << 33;
constexpr int64_t kJumpAt = 216000, kDiscontinuityAt = 360000;

std::vector<CaptureSample> CaptureSamples(int64_t duration90k)
{
    auto clock = [](int64_t arrival) {
        if (arrival >= kDiscontinuityAt)
            return 1234567 + arrival - kDiscontinuityAt;
        int64_t t = kWrap33 - 180000 + arrival;
        if (arrival >= kJumpAt)
            t += int64_t(37) * 60 * 90000;
        return t;
    };
    uint32_t rnd = 12345;
    auto next = [&] {
        rnd = rnd * 1103515245 + 12345;
        return uint8_t(rnd >> 24 | 1); // never zero: no start codes in the payload
    };
    std::vector<CaptureSample> out;
    int64_t video = 0, audio = 0;
    for (int picture = 0; std::min(video, audio) < duration90k;) {
        CaptureSample s;
        if (video <= audio) {
            s.stream = 0;
            if (picture % 12 == 0) {
                const uint8_t seq[] = {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x23, 0x3D, 0x09, 0xA3, 0x80};
                s.data.assign(seq, seq + sizeof seq);
            }
            const uint8_t pic[] = {0, 0, 1, 0x00, uint8_t(picture >> 2), uint8_t(picture << 6 | 0x0F)};
            s.data.insert(s.data.end(), pic, pic + sizeof pic);
            const size_t size = picture % 12 == 0 ? 16000 : 3600 + next() * 6;
            while (s.data.size() < size)
                s.data.push_back(next());
            s.pts = (clock(video) + 54000) % kWrap33;
            video += 3600;
            ++picture;
        } else {
            s.stream = 1;
            s.data = {0xFF, 0xFD, 0xA4, 0x00};
            while (s.data.size() < 576)
                s.data.push_back(next());
            s.pts = (clock(audio) + 18000) % kWrap33;
            audio += 2160;
        }
        out.push_back(std::move(s));
    }
    return out;
}

// The same samples as a capture's transport stream: each in a PES packet
// with its time stamp, cut into 188-byte packets, the pictures' first
// carrying a PCR.
std::vector<uint8_t> CaptureTs(const std::vector<CaptureSample>& samples, size_t size)
{
    std::vector<uint8_t> ts;
    uint8_t cc[2] = {};
    for (const CaptureSample& s : samples) {
        if (ts.size() >= size)
            break;
        const size_t len = s.stream == 0 ? 0 : 8 + s.data.size();
        std::vector<uint8_t> pes = {
            0, 0, 1, uint8_t(s.stream == 0 ? 0xE0 : 0xC0), uint8_t(len >> 8), uint8_t(len), 0x80, 0x80, 5, 0, 0,
            0, 0, 0};
        tvx::ps::PutPts(pes.data() + 9, uint64_t(s.pts));
        pes.insert(pes.end(), s.data.begin(), s.data.end());
        const int pid = 0x100 + s.stream;
        for (size_t at = 0; at < pes.size();) {
            uint8_t p[188] = {0x47, uint8_t((at == 0 ? 0x40 : 0) | pid >> 8), uint8_t(pid),
                              uint8_t(0x10 | (cc[s.stream]++ & 15))};
            size_t head = 4;
            std::vector<uint8_t> af;
            if (at == 0 && s.stream == 0) {
                const uint64_t pcr = uint64_t(s.pts - 54000 + kWrap33) % uint64_t(kWrap33);
                af = {0x10,
                      uint8_t(pcr >> 25),
                      uint8_t(pcr >> 17),
                      uint8_t(pcr >> 9),
                      uint8_t(pcr >> 1),
                      uint8_t(pcr << 7 | 0x7E),
                      0};
            }
            const size_t room = 184 - (af.empty() ? 0 : af.size() + 1);
            const size_t n = std::min(room, pes.size() - at);
            if (!af.empty() || n < 184) {
                const size_t afLen = 183 - n;
                p[3] |= 0x20;
                p[head++] = uint8_t(afLen);
                if (afLen) {
                    if (af.empty())
                        af = {0};
                    af.resize(afLen, 0xFF);
                    std::copy(af.begin(), af.end(), p + head);
                    head += afLen;
                }
            }
            std::copy(pes.begin() + long(at), pes.begin() + long(at + n), p + head);
            ts.insert(ts.end(), p, p + 188);
            at += n;
        }
    }
    ts.resize(std::min(ts.size(), size));
    return ts;
}

// The first 822,924 bytes of a broadcast capture, the size that once made
// the clock run back, read as the fuzzer reads its input.
TEST(ProgramStreamWriter, ClockHoldsOnACaptureFedAsFuzzInput)
{
    const std::vector<uint8_t> ts = CaptureTs(CaptureSamples(6 * 90000), 822924);
    ASSERT_EQ(ts.size(), 822924u);
    EXPECT_EQ(tvx::ps::test::FeedFuzzInput(ts.data(), ts.size()), "");
}

// Its samples with their 33-bit times: the output's times run on across the
// wrap, the jump and the discontinuity as the pictures came, a frame apart,
// and the clock never goes back.
TEST(ProgramStreamWriter, BroadcastTimesRunOnAcrossWrapJumpAndDiscontinuity)
{
    ProgramStreamWriter w;
    const int v = w.AddStream(EsKind::Video), a = w.AddStream(EsKind::Audio);
    std::vector<uint8_t> out;
    const std::vector<CaptureSample> samples = CaptureSamples(6 * 90000);
    size_t pictures = 0;
    for (const CaptureSample& s : samples) {
        w.Write(s.stream == 0 ? v : a, s.data.data(), s.data.size(), true, s.pts, out);
        pictures += s.stream == 0;
    }
    w.End(out);
    EXPECT_EQ(w.Stats().discontinuities, 2u); // the jump and the fresh clock; the wrap is none

    Walk walk = WalkProgramStream(out.data(), out.size());
    ASSERT_EQ(walk.error, ""); // among others, no clock going back
    const auto& vp = walk.streams[0xE0].pts;
    ASSERT_EQ(vp.size(), pictures);
    for (size_t i = 1; i < vp.size(); ++i)
        ASSERT_EQ(vp[i].second - vp[i - 1].second, 3600u) << "picture " << i;
    const auto& ap = walk.streams[0xC0].pts;
    ASSERT_GT(ap.size(), 200u);
    for (size_t i = 1; i < ap.size(); ++i) {
        const int64_t step = int64_t(ap[i].second) - int64_t(ap[i - 1].second);
        ASSERT_TRUE(step == 2160 || (step > 0 && step <= 3600)) << "frame " << i << " step " << step;
    }
    // The sound keeps to the pictures it came with, within a frame's step.
    EXPECT_NEAR(double(vp.back().second) - double(ap.back().second), 36000.0, 3600.0);
    EXPECT_LE(walk.scrs.back(), vp.back().second);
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
