// The time-shift reader's view of the ring: what the block's indexes name,
// how far it may read, and that words from another process that point
// outside the table or the ring give nothing to read.
#include <gtest/gtest.h>

#include <vector>

#include "TimeShiftRing.h"

namespace {

using tvx::pvr::NextRead;
using tvx::pvr::Readable;
using tvx::pvr::ViewOf;

std::vector<TelvixPvrEntry> Entries(std::initializer_list<uint64_t> positions)
{
    std::vector<TelvixPvrEntry> out;
    for (uint64_t p : positions) {
        TelvixPvrEntry e = {};
        e.nPosLow = uint32_t(p);
        e.nPosHigh = uint32_t(p >> 32);
        out.push_back(e);
    }
    return out;
}

TEST(TimeShiftRing, IndexesNameTheOldestAndNewestPositions)
{
    const auto e = Entries({1000, 5000, 9000, 200});
    auto v = ViewOf(1, 3, e.data(), 4, 10000); // wrapped: the newest lies before the oldest
    ASSERT_TRUE(v.valid);
    EXPECT_EQ(v.oldest, 5000u);
    EXPECT_EQ(v.newest, 200u);
    // Indexes outside the table, negative ones, a position past the ring.
    EXPECT_FALSE(ViewOf(4, 0, e.data(), 4, 10000).valid);
    EXPECT_FALSE(ViewOf(0, -1, e.data(), 4, 10000).valid);
    EXPECT_FALSE(ViewOf(0, 2, e.data(), 4, 8000).valid);
    EXPECT_FALSE(ViewOf(0, 1, nullptr, 4, 10000).valid);
    EXPECT_FALSE(ViewOf(0, 1, e.data(), 4, 0).valid);
    const auto far = Entries({uint64_t(1) << 33, 10});
    EXPECT_FALSE(ViewOf(0, 1, far.data(), 2, 10000).valid);
}

TEST(TimeShiftRing, ReadsUpToTheFrontierAcrossTheWrapInPieces)
{
    struct Case {
        uint64_t at, frontier, ring, readable;
    } cases[] = {
        {100, 600, 1000, 500},                      // straight
        {800, 300, 1000, 500},                      // across the end
        {400, 400, 1000, 0},                        // caught up
        {0, 999, 1000, 999},   {1000, 10, 1000, 0}, // a position past the ring
        {10, 1000, 1000, 0},   {10, 20, 0, 0},      // no ring
    };
    for (const Case& c : cases)
        EXPECT_EQ(Readable(c.at, c.frontier, c.ring), c.readable) << c.at << " " << c.frontier;
    // A read stops at the ring's end and at the block size; the next one
    // starts at 0.
    EXPECT_EQ(NextRead(800, 500, 1000, 4096), 200u);
    EXPECT_EQ(NextRead(0, 300, 1000, 4096), 300u);
    EXPECT_EQ(NextRead(0, 900, 1000, 256), 256u);
    EXPECT_EQ(NextRead(1000, 5, 1000, 256), 0u);
}

} // namespace
