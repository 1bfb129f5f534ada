// Time-shift sizing: the audio tables and the ring bytes, with the cases the
// recorders' users meet (the defaults, the last entry of each table, an
// index outside it, another layer).
#include <gtest/gtest.h>

#include "RecorderSizing.h"

namespace {

TEST(RecorderSizing, EveryIndexInsideATableIsTakenAndOnlyOutsideIndexesFallTo11)
{
    struct Case {
        int layer, index;
        uint32_t rate;
    } const cases[] = {
        {1, 0, 0},       {1, 1, 32000},  {1, 11, 384000}, {1, 12, 416000}, {1, 13, 448000}, {1, 14, 384000},
        {1, -1, 384000}, {2, 1, 32000},  {2, 11, 224000}, {2, 13, 320000}, {2, 14, 384000}, {2, 15, 224000},
        {2, -5, 224000}, {0, 3, 224000}, {3, 13, 224000}, {0, 0, 224000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecorderAudioBitrate(c.layer, c.index), c.rate) << c.layer << "/" << c.index;
}

TEST(RecorderSizing, TheRingHoldsTheSecondsAndATenthMore)
{
    struct Case {
        int video, layer, index, seconds;
        uint64_t bytes;
    } const cases[] = {
        // 30 minutes with the defaults: 528,000 x 1,980.
        {0, 2, 11, 1800, 1045440000ull},
        // One minute at 6 Mbit/s, layer 1 index 13 (448,000): 806,000 x 66.
        {6000000, 1, 13, 60, 53196000ull},
        // Layer 2's last entry, 384,000: (4,384,000 / 8) x 66.
        {0, 2, 14, 60, 548000ull * 66},
        // Layer 0: 224,000 whatever the index.
        {0, 0, 13, 60, 528000ull * 66},
        // Two hours at 15 Mbit/s go past 32 bits.
        {15000000, 1, 13, 7200, 1931000ull * 7920},
        {0, 2, 11, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeShiftBufferBytes(c.video, c.layer, c.index, c.seconds), c.bytes) << c.video << " " << c.seconds;
}

} // namespace
