// The Hamming 8/4 table against the code's definition: every byte decodes to
// the codeword at distance 0 (marked) or 1, and bytes at distance 2 from
// every codeword are refused.
#include <gtest/gtest.h>

#include "TeletextHamming.h"
#include "TeletextPackets.h"

using namespace tvx::ttx;

TEST(TeletextHamming, EveryByteAgainstTheNearestCodeword)
{
    int exact = 0, corrected = 0, refused = 0;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // Starts above the largest distance of 8, so the first codeword always replaces it; ties
        // then counts the codewords at the best distance.
        int best = 9, value = -1, ties = 0;
        for (int n = 0; n < 16; ++n) {
            const int d = __builtin_popcount(b ^ test::Ham(n));
            if (d < best) {
                best = d, value = n, ties = 1;
            } else if (d == best) {
                ++ties;
            }
        }
        if (best == 0) {
            EXPECT_EQ(kHamming84Table[b], 0x80 | value);
            ++exact;
        } else if (best == 1) {
            // A single nearest codeword is what makes the correction unambiguous.
            EXPECT_EQ(ties, 1);
            EXPECT_EQ(kHamming84Table[b], value);
            EXPECT_EQ(Hamming84(static_cast<uint8_t>(b)), value);
            ++corrected;
        } else {
            EXPECT_EQ(best, 2);
            EXPECT_EQ(kHamming84Table[b], 0xFF);
            EXPECT_EQ(Hamming84(static_cast<uint8_t>(b)), -1);
            ++refused;
        }
    }
    // The 16 codewords have 8 one-bit neighbours each, 128 in all with none shared, which leaves
    // 256 - 16 - 128 = 112 bytes to refuse.
    EXPECT_EQ(exact, 16);
    EXPECT_EQ(corrected, 128);
    EXPECT_EQ(refused, 112);
}

TEST(TeletextHamming, BitReversal)
{
    EXPECT_EQ(kBitReverseTable[0x01], 0x80);
    // 0xE4 is 11100100, which reads backwards as 00100111, or 0x27.
    EXPECT_EQ(kBitReverseTable[0xE4], 0x27);
    EXPECT_EQ(kBitReverseTable[0x0F], 0xF0);
    // Reversing twice must give the byte back, which also proves that no two bytes share an entry.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(kBitReverseTable[kBitReverseTable[b]], b);
}
