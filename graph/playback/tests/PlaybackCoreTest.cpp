// The transport-stream probe, the file-type sniff and the time-shift ring
// arithmetic, with indexes as another process could leave them.
#include <gtest/gtest.h>

#include <vector>

#include "PlaybackCore.h"

namespace {

std::vector<uint8_t> SyncedAt(size_t size, std::initializer_list<size_t> offsets)
{
    std::vector<uint8_t> v(size, 0x00);
    for (size_t at : offsets)
        if (at < size)
            v[at] = 0x47;
    return v;
}

TEST(TransportProbe, PacketSizeByThreeSyncBytesAndEnoughBytes)
{
    struct Case {
        size_t size;
        std::initializer_list<size_t> syncs;
        int expected;
    };
    const Case cases[] = {
        {600, {0, 188, 376}, 188},  {563, {0, 188, 376}, 0}, // too short for every rule
        {564, {0, 188, 376}, 188},  {600, {0, 192, 384}, 192},
        {575, {0, 192, 384}, 0},    {612, {0, 204, 408}, 204},
        {611, {0, 204, 408}, 0},    {1024, {0, 188}, 0},
        {1024, {188, 376, 564}, 0}, // no sync byte at the start
        {600, {4, 196, 388}, 192},  // time code in front of each packet
        {579, {4, 196, 388}, 0},    {0, {}, 0},
    };
    for (const Case& c : cases) {
        const auto data = SyncedAt(c.size, c.syncs);
        EXPECT_EQ(ProbeTransportStreamBytes(data.data(), data.size()), c.expected) << c.size;
    }
    EXPECT_EQ(ProbeTransportStreamBytes(nullptr, 1024), 0);
}

TEST(TransportProbe, A192StreamWithNoSyncAt188IsNot188)
{
    auto data = SyncedAt(1024, {0, 192, 384});
    data[188] = 0x12;
    EXPECT_EQ(ProbeTransportStreamBytes(data.data(), data.size()), 192);
}

TEST(FileType, PackStartCodeAndAsfHeader)
{
    const uint8_t mpeg2[] = {0x00, 0x00, 0x01, 0xBA, 0x44};
    const uint8_t mpeg1[] = {0x00, 0x00, 0x01, 0xBA, 0x21};
    const uint8_t asf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E};
    const uint8_t avi[] = {'R', 'I', 'F', 'F', 0};
    EXPECT_EQ(PlaybackFileType(mpeg2, sizeof(mpeg2)), PLAYBACK_FILE_MPEG2_PS);
    EXPECT_EQ(PlaybackFileType(mpeg1, sizeof(mpeg1)), PLAYBACK_FILE_MPEG1_PS);
    EXPECT_EQ(PlaybackFileType(asf, sizeof(asf)), PLAYBACK_FILE_ASF);
    EXPECT_EQ(PlaybackFileType(avi, sizeof(avi)), PLAYBACK_FILE_OTHER);
    EXPECT_EQ(PlaybackFileType(mpeg2, 3), PLAYBACK_FILE_OTHER);
    EXPECT_EQ(PlaybackFileType(mpeg2, 4), PLAYBACK_FILE_MPEG1_PS); // the fifth byte is missing
}

TEST(PvrRingArithmetic, BufferedEntriesAcrossTheWrap)
{
    int32_t count = -1;
    EXPECT_TRUE(PvrBufferedEntries({20, 17, 5}, &count));
    EXPECT_EQ(count, 5 - 1 - 18 + 1 + 20);
    EXPECT_TRUE(PvrBufferedEntries({20, 2, 12}, &count));
    EXPECT_EQ(count, 9);
    EXPECT_TRUE(PvrBufferedEntries({20, 19, 0}, &count)); // first wraps to 0, last to 19
    EXPECT_EQ(count, 20);
    count = -1;
    EXPECT_FALSE(PvrBufferedEntries({20, 0, 0}, &count)); // nothing written yet
    EXPECT_EQ(count, -1);
}

TEST(PvrRingArithmetic, IndexesOutsideTheRingAreRefused)
{
    int32_t out = -1;
    const PvrRing bad[] = {{20, 20, 5}, {20, -1, 5}, {20, 3, 20},        {20, 3, -7},
                           {0, 0, 1},   {-4, 1, 1},  {20, 0x7FFFFFFF, 2}};
    for (const PvrRing& ring : bad) {
        EXPECT_FALSE(PvrBufferedEntries(ring, &out));
        EXPECT_FALSE(PvrSeekEntry(ring, 3, &out));
    }
    EXPECT_EQ(out, -1);
}

TEST(PvrRingArithmetic, SeekOffsetIsKeptInsideWhatIsAvailable)
{
    int32_t entry = -1;
    // First 17 -> 18, last 5 -> 4: six entries after the first.
    EXPECT_TRUE(PvrSeekEntry({20, 17, 5}, 7, &entry));
    EXPECT_EQ(entry, (18 + 6) - 20);
    EXPECT_TRUE(PvrSeekEntry({20, 17, 5}, 2, &entry));
    EXPECT_EQ(entry, 0); // 18 + 2 is exactly N: wraps to 0
    EXPECT_TRUE(PvrSeekEntry({20, 17, 5}, -9, &entry));
    EXPECT_EQ(entry, 18); // a negative offset is the old end
    EXPECT_TRUE(PvrSeekEntry({20, 17, 5}, 0x7FFFFFFF, &entry));
    EXPECT_EQ(entry, 4);
}

TEST(PvrRingArithmetic, PlayPositionBetweenTheEnds)
{
    int32_t seconds = -1;
    // 10 s between the ends, current position half-way.
    EXPECT_TRUE(PvrPlaySeconds({1000, 3000, 2000, 5000, 15000, 10000}, &seconds));
    EXPECT_EQ(seconds, 5);
    // Across the end of the ring file: from 8000 over 0 to 2000.
    EXPECT_TRUE(PvrPlaySeconds({8000, 2000, 1000, 0, 8000, 10000}, &seconds));
    EXPECT_EQ(seconds, 6);
    seconds = -1;
    EXPECT_FALSE(PvrPlaySeconds({1000, 3000, 5000, 0, 8000, 10000}, &seconds));  // outside
    EXPECT_FALSE(PvrPlaySeconds({1000, 1000, 1000, 0, 8000, 10000}, &seconds));  // zero span
    EXPECT_FALSE(PvrPlaySeconds({1000, 3000, 2000, 0, 8000, 0}, &seconds));      // no ring size
    EXPECT_FALSE(PvrPlaySeconds({1000, 30000, 2000, 0, 8000, 10000}, &seconds)); // beyond the ring
    EXPECT_EQ(seconds, -1);
}

} // namespace
