// Caption samples: what is caption data, and data that would not fit.
#include "CaptionPacket.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds a buffer that starts with the four marker bytes, cut short if length is under 4, and is
// filled up with 0x80.
std::vector<uint8_t> UserData(size_t length)
{
    std::vector<uint8_t> d(length, 0x80);
    const uint8_t cc[4] = {0x43, 0x43, 0x01, 0xF8};
    for (size_t i = 0; i < 4 && i < length; ++i)
        d[i] = cc[i];
    return d;
}

TEST(CaptionPacket, OnlyCaptionDataThatFitsOneBuffer)
{
    const struct {
        size_t length;
        // Expected result: the input length plus a four-byte prefix, or 0 for a refusal. Four
        // bytes are only the marker and are refused; kCaptionBufferBytes - 4 fills the buffer
        // exactly, and one byte more is refused.
        size_t sample;
    } cases[] = {
        {4, 0}, {5, 9}, {100, 104}, {kCaptionBufferBytes - 4, kCaptionBufferBytes}, {kCaptionBufferBytes - 3, 0}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> d = UserData(c.length);
        std::vector<uint8_t> out(kCaptionBufferBytes + 16, 0xEE);
        EXPECT_EQ(c.sample, BuildCaptionPacket(d.data(), d.size(), out.data(), kCaptionBufferBytes)) << c.length;
        // The vector is 16 bytes longer than the size passed in, so an overrun would change this
        // guard byte.
        EXPECT_EQ(0xEE, out[kCaptionBufferBytes]) << "written past the buffer";
        if (c.sample) {
            EXPECT_EQ(std::vector<uint8_t>({0, 0, 1, 0xB2}), std::vector<uint8_t>(out.begin(), out.begin() + 4));
            EXPECT_TRUE(std::equal(d.begin(), d.end(), out.begin() + 4));
        }
    }
    std::vector<uint8_t> other = UserData(20);
    // One changed marker byte is enough for refusal; the 64-byte output would have had room for
    // 24.
    other[3] = 0xF9;
    uint8_t out[64];
    EXPECT_EQ(0u, BuildCaptionPacket(other.data(), other.size(), out, sizeof out));
    EXPECT_FALSE(IsCaptionUserData(nullptr, 10));
    EXPECT_EQ(0u, BuildCaptionPacket(UserData(8).data(), 8, out, 11)); // one byte short
}

} // namespace
