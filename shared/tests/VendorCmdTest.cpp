// The vendor command block: request, reply request and reply bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "VendorCmd.h"

TEST(VendorCmdBlock, RequestReplyAndLimits)
{
    // The set's GUID as it lies in memory.
    const uint8_t guid[16] = {0x18, 0x1A, 0x55, 0x85, 0x1C, 0xA5, 0x2D, 0x4F,
                              0x95, 0x5F, 0x3F, 0x36, 0x37, 0x2A, 0xDB, 0x5C};
    TvxVendorCmdBlock b;
    memset(&b, 0xEE, sizeof b);
    ASSERT_TRUE(TvxPackVendorCmd(kTvxVendorIrCodeQuery, 8, &b));
    uint8_t expected[48] = {};
    memcpy(expected, guid, 16);
    memcpy(expected + 24, kTvxVendorIrCodeQuery, 8);
    expected[44] = 8;
    EXPECT_EQ(memcmp(&b, expected, 48), 0);

    ASSERT_TRUE(TvxPackVendorCmd(kTvxVendorIrInit, 18, &b));
    EXPECT_EQ(b.length, 18u);
    EXPECT_EQ(memcmp(b.data, kTvxVendorIrInit, 18), 0);
    memset(&b, 0xEE, sizeof b);
    uint8_t nineteen[19] = {};
    EXPECT_FALSE(TvxPackVendorCmd(nineteen, 19, &b));
    EXPECT_EQ(b.length, 0xEEEEEEEEu); // untouched

    const TvxVendorCmdBlock ask = TvxVendorReplyRequest();
    uint8_t askBytes[48] = {};
    memcpy(askBytes, guid, 16);
    EXPECT_EQ(memcmp(&ask, askBytes, 48), 0);

    TvxVendorCmdBlock reply{};
    for (int i = 0; i < 18; ++i)
        reply.data[i] = static_cast<uint8_t>(i + 1);
    uint8_t out[18] = {};
    uint32_t length = 0;
    reply.length = 3;
    TvxUnpackVendorReply(reply, out, &length);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 0);
    // A reply that claims more than the block holds gives the 18 it has.
    reply.length = 0x7FFFFFFF;
    TvxUnpackVendorReply(reply, out, &length);
    EXPECT_EQ(length, 18u);
    EXPECT_EQ(out[17], 18);
}

TEST(VendorCmdBlock, CommandTakenIntoTheBlockOnlyUpToItsSize)
{
    // The caller's buffer holds 19 bytes; the command block 18. Under ASan a
    // copy of the 19th byte is a stack overrun, whatever the walk does next.
    uint8_t buffer[19];
    for (int i = 0; i < 19; ++i)
        buffer[i] = static_cast<uint8_t>(i + 1);
    uint8_t command[18];
    memset(command, 0xEE, sizeof command);
    EXPECT_FALSE(TvxTakeVendorCmd(buffer, 19, command));
    EXPECT_FALSE(TvxTakeVendorCmd(buffer, 0xFFFFFFFFu, command));
    EXPECT_FALSE(TvxTakeVendorCmd(nullptr, 1, command));
    for (uint8_t b : command)
        EXPECT_EQ(b, 0xEE); // untouched
    ASSERT_TRUE(TvxTakeVendorCmd(buffer, 18, command));
    EXPECT_EQ(memcmp(command, buffer, 18), 0);
    EXPECT_TRUE(TvxTakeVendorCmd(nullptr, 0, command));
}
