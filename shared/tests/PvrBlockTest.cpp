// The time-shift block's sizes and entry capacity, as every side computes
// them.
#include <gtest/gtest.h>

#include "PvrBlock.h"

TEST(PvrBlock, SizesAndCapacity)
{
    struct Case {
        uint32_t entries;
        uint64_t bytes;
    };
    // A block is 72 bytes of header and 24 for each entry: 72 + 24 * 7200 = 172872. No entries
    // gives 512 instead, which has room for 18, so that row cannot be turned back.
    const Case cases[] = {{0, 512}, {1, 96}, {2, 120}, {7200, 172872}, {0xFFFFFFFFu, 72 + 24ull * 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        EXPECT_EQ(TvxPvrBlockSize(c.entries), c.bytes);
        if (c.entries) {
            EXPECT_EQ(TvxPvrEntryCapacity(c.bytes), c.entries);
        }
    }
    EXPECT_EQ(TvxPvrEntryCapacity(0), 0u);
    EXPECT_EQ(TvxPvrEntryCapacity(71), 0u);
    // One byte short of the first entry's end at 96.
    EXPECT_EQ(TvxPvrEntryCapacity(95), 0u);
    EXPECT_EQ(TvxPvrEntryCapacity(512), 18u);
    EXPECT_EQ(TvxPvrEntryCapacity(4096), 167u);
}

TEST(PvrBlock, EntriesFollowTheHeaderAndPositionsJoin)
{
    alignas(8) uint8_t view[96] = {};
    EXPECT_EQ(reinterpret_cast<uint8_t*>(TvxPvrEntries(view)), view + 72);
    // The second argument supplies the bits above the low 32.
    EXPECT_EQ(TvxPvrJoin(0x89ABCDEF, 3), 0x389ABCDEFull);
}
