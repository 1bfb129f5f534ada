/*
 * Checks that contrast, brightness, saturation and hue settings reach the pixels. Each test sets
 * up a CPictureAdjust, then reads its lookup tables directly or runs Apply, which changes small
 * planes in place. Luma has a table path and an SSE2 path, chosen by the processor flags that
 * WithCpuFlags sets, so some tests run Apply under both and compare the results.
 */
#include "PictureAdjust.h"

#include <gtest/gtest.h>

#include <cstring>

#include "TestPlanes.h"

namespace {

TEST(PictureAdjust, NeutralSettingsLeaveThePictureUntouched)
{
    CPictureAdjust adjust;
    EXPECT_FALSE(adjust.LumaActive());
    EXPECT_FALSE(adjust.ChromaActive());
    // Neutral is a tolerance, not an exact 1: a contrast off by 0.0001 switches the luma pass on,
    // one off by 0.00005 does not.
    adjust.SetContrast(1.0001);
    EXPECT_TRUE(adjust.LumaActive());
    adjust.SetContrast(1.00005);
    EXPECT_FALSE(adjust.LumaActive());
    TestPlane y(32, 4, false, 1), u(16, 2, false, 2, 0), v(16, 2, false, 3, 0);
    auto before = y.bytes;
    adjust.Apply(y.Row0(), u.Row0(), v.Row0(), y.stride, 4);
    EXPECT_EQ(before, y.bytes);
}

TEST(PictureAdjust, LumaTableFollowsContrastAndBrightness)
{
    CPictureAdjust adjust;
    adjust.SetContrast(1.5);
    adjust.SetBrightness(-2.5);
    const uint8_t* t = adjust.LumaTable();
    // K = 768, B = trunc(-2.5) = -2: ((Y - 16) * 768 >> 9) - 2 + 16.
    EXPECT_EQ(14, t[16]);
    EXPECT_EQ(((100 - 16) * 768 >> 9) + 14, t[100]);
    EXPECT_EQ(0, t[0]); // -24 + 14, clamped
    EXPECT_EQ(((17 - 16) * 768 >> 9) + 14, t[17]);
    EXPECT_EQ(255, t[255]);
}

TEST(PictureAdjust, SimdLumaPathMatchesTableForIntegerBrightness)
{
    // With an integer brightness both paths compute the same map; a fractional
    // one between -16 and 0 differs by the truncation of brightness + 16.
    for (double brightness : {0.0, 20.0, -7.0}) {
        CPictureAdjust adjust;
        adjust.SetContrast(1.25);
        adjust.SetBrightness(brightness);
        std::vector<uint8_t> plain, simd;
        for (uint8_t flags : {uint8_t(0), CpuFeatureFlags}) {
            TestPlane y(64, 6, false, 5), u(40, 3, false, 6, 0), v(40, 3, false, 7, 0);
            WithCpuFlags(flags, [&] { adjust.Apply(y.Row0(), u.Row0(), v.Row0(), y.stride, 6); });
            (flags ? simd : plain) = y.bytes;
        }
        EXPECT_EQ(plain, simd) << brightness;
    }
    CPictureAdjust adjust;
    adjust.SetBrightness(-2.5);
    alignas(16) uint8_t px[16];
    uint8_t chroma[8] = {};
    if (CpuFeatureFlags & CPU_SSE2) {
        std::memset(px, 100, 16);
        adjust.Apply(px, chroma, chroma, 16, 1);
        EXPECT_EQ(97, px[0]); // 84 + trunc(-2.5 + 16)
    }
    // Apply worked in place, so the pixels are refilled before the plain run, which truncates -2.5
    // to -2 before adding 16, hence 98 and not 97.
    std::memset(px, 100, 16);
    WithCpuFlags(0, [&] { adjust.Apply(px, chroma, chroma, 16, 1); });
    EXPECT_EQ(98, px[0]); // 84 + trunc(-2.5) + 16
}

TEST(PictureAdjust, ChromaTablesRotateAndScale)
{
    CPictureAdjust adjust;
    adjust.SetSaturation(0);
    EXPECT_TRUE(adjust.ChromaActive());
    for (int i : {0, 0x1234, 0xFFFF}) {
        EXPECT_EQ(128, adjust.UTable()[i]);
        EXPECT_EQ(128, adjust.VTable()[i]);
    }
    // (0 - 128) * 100 and (255 - 128) * 100 lie far out of range, so the entries stop at 16 and
    // 235, not at 0 and 255.
    adjust.SetSaturation(100);
    EXPECT_EQ(16, adjust.UTable()[128 * 256 + 0]);
    EXPECT_EQ(235, adjust.UTable()[128 * 256 + 255]);
    adjust.SetSaturation(1);
    adjust.SetHue(90); // U' ~ V - 128, V' ~ -(U - 128)
    const int u = 200, v = 60;
    EXPECT_NEAR(v, adjust.UTable()[v * 256 + u], 1);
    EXPECT_NEAR(256 - u, adjust.VTable()[v * 256 + u], 1);

    // Apply maps both chroma planes through the pair of tables, padding included.
    TestPlane y(16, 4, false, 1, 0), pu(8, 2, false, 2, 0), pv(8, 2, false, 3, 0);
    std::memset(pu.Row0(), u, 16);
    std::memset(pv.Row0(), v, 16);
    adjust.Apply(y.Row0(), pu.Row0(), pv.Row0(), 16, 4);
    // Both lookups need the original pair: V' looked up with the already replaced U of 60 would
    // give about 196 instead of 56.
    EXPECT_EQ(adjust.UTable()[v * 256 + u], pu.Row(1)[7]);
    EXPECT_EQ(adjust.VTable()[v * 256 + u], pv.Row(1)[7]);
}

} // namespace
