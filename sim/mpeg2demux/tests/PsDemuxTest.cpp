// Program-stream demultiplexing: payloads and whole packets by stream id,
// times against the first clock reference, substreams, and damage.
#include <gtest/gtest.h>

#include "PsDemux.h"
#include "PsStreams.h"

using namespace tvx::ps;
using namespace tvx::ps::test;

namespace {

// Each delivery is copied out of the callback's pointer and size, so the checks after a feed do
// not depend on the demultiplexer's own buffers.
struct Got {
    int output;
    std::vector<uint8_t> data;
    bool hasTime;
    int64_t time;
    bool discontinuity;
};

struct PsDemuxTest : ::testing::Test {
    std::vector<Got> got;
    PsDemux demux{[this](const PsData& d) {
        got.push_back({d.output, std::vector<uint8_t>(d.data, d.data + d.size), d.hasTime, d.time, d.discontinuity});
    }};
    std::vector<uint8_t> stream;
    // The first clock reference is 90000, and the packet times are set from it: 3600 ticks of 90
    // kHz later is 40 ms, 1800 ticks is 20 ms. The last four bytes are the program end code.
    void SetUp() override
    {
        Pack(stream, 90000);
        Pes(stream, 0xE0, true, 90000 + 3600, {1, 2, 3, 4});
        Pes(stream, 0xC0, true, 90000 + 1800, {9, 9});
        Pack(stream, 93600);
        // The first payload byte is the substream number, three more bytes follow it, and the data
        // starts at the fifth.
        Pes(stream, 0xBD, false, 0, {0x80, 1, 0, 1, 0xAA, 0xBB});
        Pes(stream, 0xBD, false, 0, {0x81, 1, 0, 1, 0xCC});
        Pes(stream, 0xE0, false, 0, {5, 6});
        stream.insert(stream.end(), {0, 0, 1, 0xB9});
    }
};

TEST_F(PsDemuxTest, PayloadsAndTimesByStreamId)
{
    demux.Map({1, 0xE0, PsContent::ElementaryStream, false, 0, 0});
    demux.Map({2, 0xC0, PsContent::ElementaryStream, false, 0, 0});
    demux.Feed(stream.data(), stream.size());
    // Two packets of 0xE0 and one of 0xC0; the 0xBD packets have no mapping and deliver nothing.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].output, 1);
    EXPECT_EQ(got[0].data, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(got[0].hasTime);
    EXPECT_EQ(got[0].time, 400000); // 40 ms after the first clock reference
    EXPECT_TRUE(got[0].discontinuity);
    EXPECT_EQ(got[1].output, 2);
    EXPECT_EQ(got[1].time, 200000);
    EXPECT_FALSE(got[1].discontinuity);
    EXPECT_EQ(got[2].data, (std::vector<uint8_t>{5, 6}));
    EXPECT_FALSE(got[2].hasTime);
}

// One byte per call splits start codes, lengths and headers between calls, so the parser has to
// carry its state over.
TEST_F(PsDemuxTest, ByteByByteGivesTheSame)
{
    demux.Map({1, 0xE0, PsContent::PesStream, false, 0, 0});
    for (uint8_t b : stream)
        demux.Feed(&b, 1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].data.size(), 9u + 5 + 4); // the whole packet
    EXPECT_EQ(got[0].data[3], 0xE0);
}

TEST_F(PsDemuxTest, SubstreamFilterAndDataOffset)
{
    // The offset counts from after the substream byte: 1 + 3 bytes are dropped from the 0x80
    // packet, leaving 0xAA and 0xBB. The 0x81 packet fails the filter.
    demux.Map({3, 0xBD, PsContent::ElementaryStream, true, 0x80, 3});
    demux.Feed(stream.data(), stream.size());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, (std::vector<uint8_t>{0xAA, 0xBB}));
}

TEST_F(PsDemuxTest, GarbageAndBadHeadersAreSkipped)
{
    demux.Map({1, 0xE0, PsContent::ElementaryStream, false, 0, 0});
    // Two stray bytes, then a start code with an id that begins neither a pack nor a PES packet.
    std::vector<uint8_t> bad = {0x47, 0x12, 0, 0, 1, 0x05};
    // A PES whose header length points past the packet.
    std::vector<uint8_t> broken = {0, 0, 1, 0xE0, 0, 4, 0x80, 0x80, 0x40, 0};
    bad.insert(bad.end(), broken.begin(), broken.end());
    bad.insert(bad.end(), stream.begin(), stream.end());
    demux.Feed(bad.data(), bad.size());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].data, (std::vector<uint8_t>{1, 2, 3, 4}));
    // The broken packet delivered nothing, so the first good one still carries the mark.
    EXPECT_TRUE(got[0].discontinuity);
    EXPECT_EQ(demux.GetStats().badPes, 1u);
    EXPECT_GT(demux.GetStats().skippedBytes, 0u);
}

TEST_F(PsDemuxTest, UnmapAndRemap)
{
    demux.Map({1, 0xE0, PsContent::ElementaryStream, false, 0, 0});
    demux.Map({1, 0xE0, PsContent::PesStream, false, 0, 0}); // replaces
    // The same output and stream id keep one entry, so a single Unmap clears it and the second
    // finds nothing.
    EXPECT_EQ(demux.Mappings(1).size(), 1u);
    EXPECT_TRUE(demux.Unmap(1, 0xE0));
    EXPECT_FALSE(demux.Unmap(1, 0xE0));
    demux.Feed(stream.data(), stream.size());
    EXPECT_TRUE(got.empty());
}

} // namespace
