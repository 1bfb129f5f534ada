#include "ColorConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Straight from the formulas, with floor division done in 64 bits.
int Ref(long long num)
{
    long long q = num >= 0 ? num / 1024 : -((-num + 1023) / 1024);
    return static_cast<int>(std::clamp(q, 0LL, 255LL));
}
} // namespace

TEST(UYVYToRGB24, PixelExamples)
{
    struct Case {
        uint8_t uyvy[4];
        uint8_t bgr[6];
    };
    const Case cases[] = {
        {{128, 16, 128, 235}, {16, 16, 16, 235, 235, 235}},
        // Green clamps from 387; blue and red round down.
        {{0, 255, 0, 255}, {33, 255, 79, 33, 255, 79}},
        // Saturated chroma clamps low and high.
        {{255, 0, 255, 0}, {220, 0, 174, 220, 0, 174}},
        {{0, 0, 0, 0}, {0, 132, 0, 0, 132, 0}},
    };
    for (const Case& c : cases) {
        uint8_t out[6] = {};
        uint8_t* end = UYVYToRGB24(c.uyvy, out, 2, 1);
        EXPECT_EQ(end, out + 6);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(c.bgr, c.bgr + 6));
    }
}

TEST(UYVYToRGB24, MatchesFormulaOverAllLumaAndChroma)
{
    // Every Y against a spread of U/V values, as 2x1 pictures.
    for (int u = 0; u < 256; u += 17) {
        for (int v = 0; v < 256; v += 15) {
            std::vector<uint8_t> src;
            for (int y = 0; y < 256; y += 2)
                src.insert(src.end(), {uint8_t(u), uint8_t(y), uint8_t(v), uint8_t(y + 1)});
            std::vector<uint8_t> dst(256 * 3 + 3, 0xAA);
            uint8_t* end = UYVYToRGB24(src.data(), dst.data(), 256, 1);
            ASSERT_EQ(end, dst.data() + 256 * 3);
            EXPECT_EQ(dst[256 * 3], 0xAA) << "wrote past the picture";
            for (int y = 0; y < 256; ++y) {
                const uint8_t* p = &dst[y * 3];
                ASSERT_EQ(p[0], Ref(y * 1024LL + 1774 * u - 227072)) << y << " " << u << " " << v;
                ASSERT_EQ(p[1], Ref(y * 1024LL + 135552 - 344 * u - 715 * v));
                ASSERT_EQ(p[2], Ref(y * 1024LL + 1404 * v - 179712));
            }
        }
    }
}

TEST(UYVYToRGB24, PictureSizesAndBadArguments)
{
    // 6x1 is not a multiple of four pixels: all six are still converted.
    std::vector<uint8_t> src(6 * 2, 128), dst(6 * 3 + 1, 0);
    EXPECT_EQ(UYVYToRGB24(src.data(), dst.data(), 6, 1), dst.data() + 18);
    EXPECT_EQ(dst[17], 128);
    EXPECT_EQ(dst[18], 0);
    EXPECT_EQ(UYVYToRGB24(src.data(), dst.data(), 0, 10), dst.data());
    EXPECT_EQ(UYVYToRGB24(nullptr, dst.data(), 2, 2), dst.data());
}

// Against the BT.601 conversion of full-range YUV in floating point:
// B = Y + 1.772 (U - 128), G = Y - 0.344136 (U - 128) - 0.714136 (V - 128),
// R = Y + 1.402 (V - 128). The integer coefficients of the snapshot code are
// about 2 % short of these, so far from grey the integer result lies a few
// levels closer to grey: at most 5 for blue, 4 for green and red.
TEST(UYVYToRGB24, CloseToTheFloatingPointBt601Conversion)
{
    const auto clamp = [](double v) { return std::clamp(v, 0.0, 255.0); };
    int worst[3] = {0, 0, 0};
    for (int u = 0; u < 256; u += 5) {
        for (int v = 0; v < 256; v += 5) {
            std::vector<uint8_t> src;
            for (int y = 0; y < 256; y += 2)
                src.insert(src.end(), {uint8_t(u), uint8_t(y), uint8_t(v), uint8_t(y + 1)});
            std::vector<uint8_t> dst(256 * 3);
            UYVYToRGB24(src.data(), dst.data(), 256, 1);
            for (int y = 0; y < 256; ++y) {
                const double want[3] = {clamp(y + 1.772 * (u - 128)),
                                        clamp(y - 0.344136 * (u - 128) - 0.714136 * (v - 128)),
                                        clamp(y + 1.402 * (v - 128))};
                for (int c = 0; c < 3; ++c)
                    worst[c] = std::max(worst[c], static_cast<int>(std::lround(std::abs(dst[y * 3 + c] - want[c]))));
            }
        }
    }
    EXPECT_LE(worst[0], 5) << "blue";
    EXPECT_LE(worst[1], 4) << "green";
    EXPECT_LE(worst[2], 4) << "red";
    // Grey stays grey: no chroma, no colour.
    for (int y : {0, 16, 128, 235, 255}) {
        const uint8_t grey[4] = {128, uint8_t(y), 128, uint8_t(y)};
        uint8_t out[6];
        UYVYToRGB24(grey, out, 2, 1);
        for (uint8_t b : out)
            EXPECT_EQ(b, y);
    }
}
