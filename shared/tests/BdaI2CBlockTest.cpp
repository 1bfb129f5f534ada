/*
 * Checks the block that carries the two buffer addresses of an I2C transfer. Packing splits each
 * address into 32-bit halves at fixed offsets, and unpacking joins them again and refuses bad
 * lengths. One test reads the raw bytes before unpacking; the other runs a table of good and bad
 * transfers through both calls.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TvxPropertySets.h"

namespace {

TEST(BdaI2CBlock, AddressesSurviveAtTheirOffsets)
{
    uint8_t sub[2] = {0x5F, 0}, buffer[4] = {};
    TvxBdaI2CInstance instance;
    TvxBdaI2CData data;
    // The fill shows that packing writes bytes 1 to 3 and, with 32-bit pointers, the high halves
    // as zeros.
    memset(&instance, 0xCC, sizeof instance);
    TvxBdaI2CPack(0xA0, sub, 1, buffer, 4, &instance, &data);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&instance);
    uint32_t low = 0, high = 0;
    memcpy(&low, bytes + 4, 4);
    memcpy(&high, bytes + 20, 4);
    EXPECT_EQ(low | static_cast<uint64_t>(high) << 32, reinterpret_cast<uintptr_t>(sub));
    memcpy(&low, bytes + 12, 4);
    memcpy(&high, bytes + 24, 4);
    EXPECT_EQ(low | static_cast<uint64_t>(high) << 32, reinterpret_cast<uintptr_t>(buffer));
    if (sizeof(void*) == 4) {
        EXPECT_EQ(high, 0u);
    }
    EXPECT_EQ(bytes[0], 0xA0);
    EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
    EXPECT_EQ(data.dataLength, 4u);

    const uint8_t* s = nullptr;
    uint8_t* b = nullptr;
    uint32_t sl = 0, bl = 0;
    ASSERT_TRUE(TvxBdaI2CUnpack(instance, &s, &sl, &b, &bl));
    EXPECT_EQ(s, sub);
    EXPECT_EQ(b, buffer);
    EXPECT_EQ(sl, 1u);
    EXPECT_EQ(bl, 4u);
}

TEST(BdaI2CBlock, RefusesNullAndLongTransfers)
{
    uint8_t sub = 0, buffer[300] = {};
    // 256 bytes are taken and 257 refused, for either buffer. A null address passes only with
    // length 0, and not for both buffers at once.
    struct {
        const void* sub;
        uint16_t subLength;
        void* buffer;
        uint16_t length;
        bool ok;
    } const cases[] = {
        {&sub, 1, buffer, 256, true},   {nullptr, 0, buffer, 1, true},   {&sub, 1, nullptr, 0, true},
        {nullptr, 1, buffer, 1, false}, {&sub, 1, nullptr, 1, false},    {&sub, 1, buffer, 257, false},
        {&sub, 257, buffer, 1, false},  {nullptr, 0, nullptr, 0, false},
    };
    for (const auto& c : cases) {
        TvxBdaI2CInstance instance;
        TvxBdaI2CData data;
        TvxBdaI2CPack(0xC0, c.sub, c.subLength, c.buffer, c.length, &instance, &data);
        const uint8_t* s;
        uint8_t* b;
        uint32_t sl, bl;
        EXPECT_EQ(TvxBdaI2CUnpack(instance, &s, &sl, &b, &bl), c.ok) << c.subLength << " " << c.length;
    }
}

} // namespace
