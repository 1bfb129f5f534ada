// The transport side of the subtitle pin: stride detection, the PCR clock,
// PES reassembly with its continuity and completeness rules.
#include "TsSubtitleAssembler.h"

#include <gtest/gtest.h>

#include "SubtitleStreams.h"

using namespace tvxsub;
using namespace subtest;

namespace {

// Packets are built under these two ids and Walk is told to pick them out, so a test that changes
// one side alone sees nothing delivered.
constexpr int kPcr = 0x100, kSub = 0x200;

// The sinks capture this, so a fixture has to stay where it was built: a copy's sinks would still
// fill the vectors of the first object. Allocate and Reset come before the first Walk.
struct Fixture {
    CTsSubtitleAssembler ts;
    std::vector<Bytes> pes;
    std::vector<int64_t> pcr;
    std::vector<std::string> traces;
    CTsSubtitleAssembler::Sinks sinks;
    Fixture()
    {
        ts.Allocate();
        ts.Reset();
        sinks.pcr = [this](int64_t ms) { pcr.push_back(ms); };
        sinks.pes = [this](const uint8_t* p, size_t n) {
            pes.emplace_back(p, p + n);
            return true;
        };
        sinks.trace = [this](const char* t) { traces.emplace_back(t); };
    }
    void Walk(const Bytes& b) { ts.Walk(b.data(), b.size(), kPcr, kSub, sinks); }
};

Bytes Pes(size_t payload, uint8_t fill = 0x55)
{
    return SubtitlePes(Bytes(payload, fill), 90000);
}

TEST(SubtitleTransport, StrideDetection)
{
    // 576 bytes are three packets of 192 and 612 are three of 204. With one byte less the sample
    // no longer divides evenly and 188 is expected, although the packets in it are still spaced
    // wider.
    const struct {
        size_t sampleBytes;
        int stride;
        bool prefix;
        int want;
    } cases[] = {
        {576, 192, false, 192}, {575, 192, false, 188}, {612, 204, false, 204},
        {611, 204, false, 188}, {576, 192, true, 192},  {564, 188, false, 188},
    };
    for (const auto& c : cases) {
        Bytes ts;
        int cc = 0;
        // At least 752 bytes are built, more than the longest case, so the resize below cuts the
        // sample and never pads it with zeros.
        while (ts.size() < 188 * 4)
            Append(&ts, Packetise(Pes(100), kSub, &cc));
        Bytes s = c.stride == 188 ? ts : Restride(ts, c.stride, c.prefix);
        s.resize(c.sampleBytes);
        Fixture f;
        f.Walk(s);
        EXPECT_EQ(c.want, f.ts.Stride()) << c.sampleBytes << " bytes of " << c.stride;
    }
}

TEST(SubtitleTransport, PayloadEndsAtByte188WhateverTheStride)
{
    for (int stride : {188, 192, 204}) {
        for (bool prefix : {false, true}) {
            if (prefix && stride != 192)
                continue;
            int cc = 0;
            const Bytes pes = Pes(400);
            Bytes ts = Packetise(pes, kSub, &cc);
            Append(&ts, Packetise(Pes(10), kSub, &cc)); // the next unit start
            Append(&ts, PcrPacket(kPcr, 1234));
            Fixture f;
            f.Walk(stride == 188 ? ts : Restride(ts, stride, prefix));
            // The short PES behind the first may be delivered as well, so the count is a lower
            // bound and the first one alone is compared.
            ASSERT_GE(f.pes.size(), 1u) << stride;
            EXPECT_EQ(pes, f.pes[0]) << stride << (prefix ? " prefixed" : "");
            ASSERT_EQ(1u, f.pcr.size());
            EXPECT_EQ(1234, f.pcr[0]);
        }
    }
}

TEST(SubtitleTransport, CounterGapsDropThePes)
{
    const Bytes pes = Pes(400);
    int cc = 3;
    Bytes ts = Packetise(pes, kSub, &cc);
    Bytes gap = ts;
    // The PES spans three packets. Raising the second counter by one, modulo 16, leaves a hole
    // before it; the upper nibble holds other header bits and is kept.
    gap[188 + 3] = uint8_t((gap[188 + 3] & 0xF0) | ((gap[188 + 3] + 1) & 15)); // skips a value
    Fixture f;
    f.Walk(gap);
    EXPECT_TRUE(f.pes.empty());
    // The same gap with the discontinuity indicator is kept.
    Bytes signalled = ts;
    uint8_t* p = signalled.data() + 188 * 2; // the last packet has an adaptation field
    p[3] = uint8_t((p[3] & 0xF0) | ((p[3] + 5) & 15));
    // Byte 4 is the adaptation length and byte 5 its flags, whose top bit is the discontinuity
    // indicator. It excuses the counter jump of five made above.
    p[5] |= 0x80;
    Fixture g;
    g.Walk(signalled);
    ASSERT_EQ(1u, g.pes.size());
    // The next PES after a lost one is whole again.
    Bytes next = Packetise(pes, kSub, &cc);
    f.Walk(next);
    EXPECT_EQ(1u, f.pes.size());
}

TEST(SubtitleTransport, CompletenessAndOverflow)
{
    // A video-type stream id of length 0 counts as complete at the next start.
    Bytes video = {0, 0, 1, 0xE0, 0, 0, 0x80, 0, 0, 1, 2, 3};
    EXPECT_TRUE(CTsSubtitleAssembler::IsComplete(video.data(), video.size()));
    // Length 4 calls for 6 + 4 = 10 bytes but 12 are held, so a surplus fails just as the missing
    // byte does below.
    video[5] = 4;
    EXPECT_FALSE(CTsSubtitleAssembler::IsComplete(video.data(), video.size()));
    const Bytes pes = Pes(50);
    EXPECT_TRUE(CTsSubtitleAssembler::IsComplete(pes.data(), pes.size()));
    EXPECT_FALSE(CTsSubtitleAssembler::IsComplete(pes.data(), pes.size() - 1));
    // An unbounded PES past the buffer is dropped with its trace.
    Bytes big = {0, 0, 1, 0xE0, 0, 0, 0x80, 0, 0};
    // The 400 extra bytes fill more than two further packets, yet one trace is expected for the
    // whole PES.
    big.resize(kPesBufferBytes + 400, 0x11);
    int cc = 0;
    Fixture f;
    f.Walk(Packetise(big, kSub, &cc));
    EXPECT_TRUE(f.pes.empty());
    ASSERT_EQ(1u, f.traces.size());
    EXPECT_EQ("PesPacketBuffer overflow !\n", f.traces[0]);
    // Adaptation length above 182 stops assembling.
    Bytes bad = Packetise(Pes(20), kSub, &cc);
    // The header takes 4 bytes and the length byte 1, so 183 reaches byte 188 and leaves no room
    // for payload; 182 would leave one byte.
    bad[4] = 183;
    Fixture g;
    g.Walk(bad);
    EXPECT_TRUE(g.pes.empty());
}

TEST(SubtitleTransport, NothingWithoutSelectionOrBuffer)
{
    int cc = 0;
    const Bytes ts = Packetise(Pes(50), kSub, &cc);
    Fixture f;
    // The stream carries kSub while another id is selected, so its packets are passed over.
    f.ts.Walk(ts.data(), ts.size(), kPcr, 0x300, f.sinks);
    EXPECT_TRUE(f.pes.empty());
    CTsSubtitleAssembler bare; // never allocated
    bare.Walk(ts.data(), ts.size(), kPcr, kSub, f.sinks);
    EXPECT_TRUE(f.pes.empty());
}

} // namespace
