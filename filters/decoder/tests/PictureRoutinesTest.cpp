/*
 * Checks the plane copy, deinterlace and YUY2/RGB conversion routines in two ways.
 * ExpectVariantsAgree runs a lambda once with all processor flags off and once per entry of
 * CpuVariants, and demands identical bytes; this only works because each lambda rebuilds its
 * planes from fixed seeds. The other tests compare against values worked out by hand or a
 * floating-point BT.601 formula, and pin down which sizes are refused.
 */
#include "PictureRoutines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "TestPlanes.h"

namespace {

// Runs `fill` (which writes into its output from fresh random inputs) once
// per processor variant and expects every variant's bytes to equal the
// plain ones.
void ExpectVariantsAgree(const std::function<std::vector<uint8_t>()>& run, const char* what)
{
    // Flags of 0 select the plain code, whose bytes are the reference. The ASSERT leaves only this
    // helper at the first mismatch, so a caller goes on with its next routine.
    std::vector<uint8_t> plain;
    WithCpuFlags(0, [&] { plain = run(); });
    for (uint8_t flags : CpuVariants()) {
        std::vector<uint8_t> got;
        WithCpuFlags(flags, [&] { got = run(); });
        ASSERT_EQ(plain, got) << what << " with flags 0x" << std::hex << int(flags);
    }
}

struct Geometry {
    int width, height;
    bool bottomUp;
};
// All widths are even, since the converters refuse odd ones, and none is a multiple of 16, so
// block code has a remainder to handle: 702 = 43 * 16 + 14 and 722 = 45 * 16 + 2.
const Geometry kGeometries[] = {{2, 4, false},  {6, 8, true},     {14, 8, false},
                                {30, 12, true}, {702, 16, false}, {722, 8, true}};

// Hands back a copy of the whole buffer, because the plane is local to the calling lambda and is
// gone once that returns.
std::vector<uint8_t> Dump(TestPlane& p)
{
    return p.bytes;
}

TEST(PictureRoutines, SimdVariantsMatchPlainOnRandomPlanes)
{
    for (const Geometry& g : kGeometries) {
        const int w = g.width, h = g.height;
        SCOPED_TRACE(testing::Message() << w << "x" << h << (g.bottomUp ? " bottom-up" : ""));
        ExpectVariantsAgree(
            [&] {
                // Chroma strides are half the luma stride.
                TestPlane y(w, h, false, 1);
                TestPlane uu(int(y.stride / 2), h / 2, false, 2, 0), vv(int(y.stride / 2), h / 2, false, 3, 0);
                // The output is seeded too: bytes a routine leaves alone match in all runs, so a
                // stray write by one variant shows up as a difference.
                TestPlane out(w * 2, h, g.bottomUp, 9);
                EXPECT_TRUE(Planar420ToYuy2(w, h, out.Row0(), out.stride, y.Row0(), uu.Row0(), vv.Row0(), y.stride));
                return Dump(out);
            },
            "Planar420ToYuy2");
        // The YUY2 field converter refuses fewer than 8 rows, which leaves out the 2x4 geometry;
        // the RGB field converter below takes 4 rows.
        if (h % 4 == 0 && h >= 8)
            ExpectVariantsAgree(
                [&] {
                    TestPlane y(w, h, false, 4);
                    TestPlane uu(int(y.stride / 2), h / 2, false, 5, 0), vv(int(y.stride / 2), h / 2, false, 6, 0);
                    TestPlane out(w * 2, h, g.bottomUp, 9);
                    EXPECT_TRUE(
                        Planar420ToYuy2Fields(w, h, out.Row0(), out.stride, y.Row0(), uu.Row0(), vv.Row0(), y.stride));
                    return Dump(out);
                },
                "Planar420ToYuy2Fields");
        for (int bits : {16, 24, 32}) {
            for (bool fields : {false, true}) {
                if (fields && h % 4)
                    continue;
                ExpectVariantsAgree(
                    [&] {
                        TestPlane y(w, h, false, 7);
                        TestPlane uu(int(y.stride / 2), h / 2, false, 8, 0), vv(int(y.stride / 2), h / 2, false, 9, 0);
                        TestPlane out(w * bits / 8, h, g.bottomUp, 10);
                        auto fn = fields ? Planar420ToRgbFields : Planar420ToRgb;
                        EXPECT_TRUE(fn(w, h, out.Row0(), out.stride, bits, y.Row0(), uu.Row0(), vv.Row0(), y.stride));
                        return Dump(out);
                    },
                    fields ? "Planar420ToRgbFields" : "Planar420ToRgb");
            }
        }
        // Odd row lengths: the SIMD blocks leave a tail for the plain code.
        for (int len : {w - 1, w + 1}) {
            ExpectVariantsAgree(
                [&] {
                    TestPlane src(len, h, g.bottomUp, 11), dst(len, h, g.bottomUp, 12);
                    BlendDeinterlacePlane(dst.Row0(), src.Row0(), nullptr, len, h, src.stride);
                    return Dump(dst);
                },
                "BlendDeinterlacePlane");
        }
        ExpectVariantsAgree(
            [&] {
                // The odd row count h + 1 ends on an even row, so each odd row has a neighbour
                // above and below; the routine works in place.
                TestPlane p(w + 1, h + 1, g.bottomUp, 13);
                InterpolateOddRows(p.Row0(), h + 1, p.stride);
                return Dump(p);
            },
            "InterpolateOddRows");
        ExpectVariantsAgree(
            [&] {
                TestPlane y(w, h, false, 14), dst(w, h, g.bottomUp, 15);
                TestPlane uu(int(y.stride / 2), (h + 1) / 2, false, 16, 0),
                    vv(int(y.stride / 2), (h + 1) / 2, false, 17, 0);
                // The stride is negative for a bottom-up plane, hence the abs; the chroma planes
                // must sit at half of it because CopyPlanar420 receives only the luma strides.
                const int dc = int(std::abs(dst.stride) / 2);
                TestPlane du(dc, (h + 1) / 2, g.bottomUp, 18, 0), dv(dc, (h + 1) / 2, g.bottomUp, 19, 0);
                EXPECT_TRUE(CopyPlanar420(w, h, dst.Row0(), du.Row0(), dv.Row0(), dst.stride, y.Row0(), uu.Row0(),
                                          vv.Row0(), y.stride));
                std::vector<uint8_t> all = dst.bytes;
                all.insert(all.end(), du.bytes.begin(), du.bytes.end());
                all.insert(all.end(), dv.bytes.begin(), dv.bytes.end());
                return all;
            },
            "CopyPlanar420");
    }
}

TEST(PictureRoutines, BlendedYuy2EqualsBlendingThePlanesFirst)
{
    // Picture heights over the converted rows too: the blend's last row is
    // the picture's, not the output's.
    const struct {
        int width, height, planeRows;
    } cases[] = {{2, 4, 4}, {6, 6, 6}, {30, 8, 12}, {702, 16, 16}, {722, 12, 13}, {1920, 8, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " of " << c.planeRows);
        ExpectVariantsAgree(
            [&] {
                TestPlane y(c.width, c.planeRows, false, 11);
                TestPlane uu(int(y.stride / 2), c.planeRows / 2, false, 12, 0),
                    vv(int(y.stride / 2), c.planeRows / 2, false, 13, 0);
                TestPlane by(c.width, c.planeRows, false, 14);
                TestPlane bu(int(y.stride / 2), c.planeRows / 2, false, 15, 0),
                    bv(int(y.stride / 2), c.planeRows / 2, false, 16, 0);
                // The reference blends each plane over all its rows and only then converts the top
                // c.height rows. With 8 output rows of 12, row 7 must therefore mix in plane row 8
                // instead of being treated as a last row.
                BlendDeinterlacePlane(by.Row0(), y.Row0(), nullptr, c.width, c.planeRows, y.stride);
                BlendDeinterlacePlane(bu.Row0(), uu.Row0(), nullptr, c.width / 2, c.planeRows / 2, y.stride / 2);
                BlendDeinterlacePlane(bv.Row0(), vv.Row0(), nullptr, c.width / 2, c.planeRows / 2, y.stride / 2);
                TestPlane want(c.width * 2, c.height, false, 9), got(c.width * 2, c.height, true, 9);
                EXPECT_TRUE(Planar420ToYuy2(c.width, c.height, want.Row0(), want.stride, by.Row0(), bu.Row0(),
                                            bv.Row0(), y.stride));
                EXPECT_TRUE(Planar420ToYuy2Blended(c.width, c.height, got.Row0(), got.stride, y.Row0(), uu.Row0(),
                                                   vv.Row0(), y.stride, c.planeRows));
                for (int r = 0; r < c.height; ++r)
                    EXPECT_EQ(0, std::memcmp(want.Row(r), got.Row(r), size_t(c.width) * 2)) << "row " << r;
                return Dump(got);
            },
            "Planar420ToYuy2Blended");
    }
    uint8_t buf[64] = {};
    EXPECT_FALSE(Planar420ToYuy2Blended(4, 4, buf, 8, buf, buf, buf, 4, 3));    // picture shorter than the output
    EXPECT_FALSE(Planar420ToYuy2Blended(4098, 4, buf, 8, buf, buf, buf, 4, 4)); // wider than a row buffer
}

TEST(PictureRoutines, FastCopyCopiesEveryLengthAndAlignment)
{
    for (uint8_t flags : CpuVariants()) {
        WithCpuFlags(flags, [&] {
            for (size_t len : {0u, 3u, 63u, 64u, 127u, 128u, 200u, 1000u, 4099u}) {
                for (int offset : {0, 4, 8, 1}) {
                    // The furthest access is dst[8 + 4099], the guard byte after the longest copy
                    // at offset 8, which fits in 4200.
                    alignas(16) static uint8_t src[4200], dst[4200];
                    for (size_t i = 0; i < sizeof src; ++i) {
                        src[i] = uint8_t(i * 7 + len);
                        dst[i] = 0xAA;
                    }
                    // Offset 4 copies from src + 0, so source and destination are aligned
                    // differently; the other offsets shift both alike.
                    FastCopy(dst + offset, src + (offset == 4 ? 0 : offset), len);
                    ASSERT_EQ(0, std::memcmp(dst + offset, src + (offset == 4 ? 0 : offset), len)) << len;
                    ASSERT_EQ(0xAA, dst[offset + len]) << "wrote past the end, length " << len;
                }
            }
        });
    }
}

TEST(PictureRoutines, Yuy2ChromaRowsFollowTheFrameAndFieldRules)
{
    // 4-wide planes; luma row r holds r, chroma row c holds 10 * c (U) and
    // 100 + 10 * c (V), so each output row shows which chroma rows it used.
    auto run = [](bool fields, int h) {
        std::vector<uint8_t> y(4 * h), u(2 * h / 2), v(2 * h / 2), out(8 * h);
        for (int r = 0; r < h; ++r)
            std::memset(&y[4 * r], r, 4);
        for (int c = 0; c < h / 2; ++c) {
            u[2 * c] = u[2 * c + 1] = uint8_t(10 * c);
            v[2 * c] = v[2 * c + 1] = uint8_t(100 + 10 * c);
        }
        // The frame call passes a plane stride of 0, which stands for the width: with a literal 0
        // each row would show luma row 0 and the check on out[8 * r] would fail.
        const bool ok = fields ? Planar420ToYuy2Fields(4, h, out.data(), 8, y.data(), u.data(), v.data(), 4)
                               : Planar420ToYuy2(4, h, out.data(), 8, y.data(), u.data(), v.data(), 0);
        EXPECT_TRUE(ok);
        std::vector<int> rowU;
        for (int r = 0; r < h; ++r) {
            EXPECT_EQ(r, out[8 * r]);
            // Bytes 1 and 3 of a YUY2 group are U and V. The V plane holds U + 100, so the fixed
            // gap shows that V took the same rows and weights as U.
            EXPECT_EQ(out[8 * r + 1] + 100, out[8 * r + 3]) << "row " << r;
            rowU.push_back(out[8 * r + 1]);
        }
        return rowU;
    };
    // Even rows take their chroma row as is, odd rows the mean of two: row 1 gives (0 + 10) / 2 =
    // 5. The last row has no chroma row below and repeats 10.
    EXPECT_EQ((std::vector<int>{0, 5, 10, 10}), run(false, 4));
    EXPECT_EQ((std::vector<int>{0, 5, 10, 15, 20, 20}), run(false, 6));
    // Fields: 4k -> 2k, 4k+1 -> 2k+1, 4k+2 -> avg(2k, 2k+2), 4k+3 -> avg(2k+1, 2k+3);
    // the last group takes 2k and 2k+1 unaveraged.
    EXPECT_EQ((std::vector<int>{0, 10, 10, 20, 20, 30, 20, 30}), run(true, 8));
}

TEST(PictureRoutines, RejectsSizesTheConvertersCannotWalk)
{
    uint8_t buf[4096] = {};
    const uint8_t* p = buf;
    EXPECT_FALSE(CopyPlanar420(3, 2, buf, buf, buf, 4, p, p, p, 4));
    EXPECT_FALSE(Planar420ToYuy2(4, 2, buf, 8, p, p, p, 4));       // fewer than 4 rows
    EXPECT_FALSE(Planar420ToYuy2(3, 4, buf, 8, p, p, p, 4));       // odd width
    EXPECT_FALSE(Planar420ToYuy2Fields(4, 4, buf, 8, p, p, p, 4)); // fewer than 8 rows
    // 10 rows pass the minimum of 8 but are not a multiple of 4, the size of one field group.
    EXPECT_FALSE(Planar420ToYuy2Fields(4, 10, buf, 8, p, p, p, 4));
    EXPECT_FALSE(Planar420ToRgb(4, 4, buf, 12, 8, p, p, p, 4)); // depth
    EXPECT_FALSE(Planar420ToRgb(4, 3, buf, 12, 24, p, p, p, 4));
    EXPECT_FALSE(Planar420ToRgbFields(4, 6, buf, 12, 24, p, p, p, 4));
    EXPECT_FALSE(Planar420ToRgb(0, 4, buf, 12, 24, p, p, p, 4));
    EXPECT_FALSE(CopyRowsConvert(4, 4, buf, 8, 16, p, 8, 8));
}

TEST(PictureRoutines, CopyPlanar420CopiesTheNarrowerStride)
{
    // Destination stride -736 (bottom-up), source 720: 720 luma bytes and 360
    // chroma bytes per row, nothing beyond.
    const int h = 4;
    std::vector<uint8_t> sy(720 * h, 1), su(360 * h / 2, 2), sv(360 * h / 2, 3);
    std::vector<uint8_t> dy(736 * h, 0), du(368 * h / 2, 0), dv(368 * h / 2, 0);
    ASSERT_TRUE(CopyPlanar420(720, h, &dy[736 * (h - 1)], &du[368 * (h / 2 - 1)], &dv[368 * (h / 2 - 1)], -736,
                              sy.data(), su.data(), sv.data(), 720));
    for (int r = 0; r < h; ++r) {
        EXPECT_EQ(1, dy[736 * r + 719]);
        EXPECT_EQ(0, dy[736 * r + 720]);
    }
    // Index 359 is the last of the 360 copied chroma bytes in the first memory row; 360 is the
    // first one left at 0.
    EXPECT_EQ(3, dv[367 - 8]);
    EXPECT_EQ(0, du[360]);
    EXPECT_EQ(2, du[359]);
}

TEST(PictureRoutines, DeinterlaceKernelsGiveTheirRoundedMeans)
{
    for (uint8_t flags : CpuVariants()) {
        WithCpuFlags(flags, [&] {
            uint8_t src[3][16], dst[3][16];
            for (int r = 0; r < 3; ++r)
                std::memset(src[r], 10 * (r + 1), 16);
            // Edge rows average with their single neighbour, (10 + 20) / 2 = 15 and (20 + 30) / 2
            // = 25; the middle row comes to 20.
            BlendDeinterlacePlane(&dst[0][0], &src[0][0], nullptr, 16, 3, 16);
            EXPECT_EQ(15, dst[0][15]);
            EXPECT_EQ(20, dst[1][0]);
            EXPECT_EQ(25, dst[2][8]);
            uint8_t odd[4][9];
            const uint8_t rows[4] = {1, 50, 4, 77};
            for (int r = 0; r < 4; ++r)
                std::memset(odd[r], rows[r], 9);
            InterpolateOddRows(&odd[0][0], 4, 9);
            EXPECT_EQ(1, odd[0][8]);
            // The common SIMD byte average rounds 2.5 up to 3, so a variant using it has to
            // correct the result to match.
            EXPECT_EQ(2, odd[1][8]); // floor((1 + 4) / 2)
            EXPECT_EQ(4, odd[2][0]);
            EXPECT_EQ(4, odd[3][4]); // even row count: the last row copies the one above
        });
    }
}

// BT.601 studio range in floating point.
void Reference601(int y, int u, int v, double rgb[3])
{
    const double yy = 1.164 * (y - 16), uu = u - 128, vv = v - 128;
    rgb[0] = yy + 1.596 * vv;
    rgb[1] = yy - 0.391 * uu - 0.813 * vv;
    rgb[2] = yy + 2.018 * uu;
    // Clamping comes last, on the sums, since a channel can leave 0..255 for extreme inputs: y 255
    // with v 255 gives red about 278 + 203.
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::fmin(255, std::fmax(0, rgb[i]));
}

TEST(PictureRoutines, RgbMatchesBt601WithinOneStep)
{
    // Every Y against a sweep of U and V, in 32, 24 and 16 bits, top-down and
    // bottom-up.
    const int w = 256, h = 2;
    std::vector<uint8_t> y(w * h);
    for (int x = 0; x < w; ++x)
        y[x] = y[w + x] = uint8_t(x);
    int worst = 0;
    for (int uv = 0; uv < 256; uv += 5) {
        for (int vv = 0; vv < 256; vv += 7) {
            std::vector<uint8_t> u(w / 2, uint8_t(uv)), v(w / 2, uint8_t(vv));
            for (int bits : {16, 24, 32}) {
                const int bpp = bits / 8;
                std::vector<uint8_t> out(w * bpp * h);
                // Starting at the second row with a negative stride stores the picture bottom-up.
                ASSERT_TRUE(Planar420ToRgb(w, h, &out[w * bpp], -w * bpp, bits, y.data(), u.data(), v.data(), w));
                for (int x = 0; x < w; x += 3) {
                    double ref[3];
                    Reference601(x, uv, vv, ref);
                    const uint8_t* px = &out[w * bpp + x * bpp]; // row 0 is the last in memory
                    int r, g, b;
                    if (bits == 16) {
                        const int p = px[0] | (px[1] << 8);
                        // Shifting back leaves the low bits 0, which loses up to 7 in red and blue
                        // and up to 3 in green; the tolerances below are those losses plus 1.5.
                        r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
                        EXPECT_NEAR(ref[0], r, 8.5);
                        EXPECT_NEAR(ref[1], g, 4.5);
                        EXPECT_NEAR(ref[2], b, 8.5);
                        continue;
                    }
                    b = px[0], g = px[1], r = px[2];
                    if (bits == 32) {
                        ASSERT_EQ(0xFF, px[3]);
                    }
                    // ceil(|d| - 0.5) counts whole steps beyond rounding: d = 0.5 gives 0, 1.5
                    // gives 1, 1.6 gives 2. A worst of 1 thus allows an error of up to 1.5.
                    worst = std::max({worst, int(std::ceil(std::fabs(ref[0] - r) - 0.5)),
                                      int(std::ceil(std::fabs(ref[1] - g) - 0.5)),
                                      int(std::ceil(std::fabs(ref[2] - b) - 0.5))});
                }
            }
        }
    }
    EXPECT_LE(worst, 1);
}

} // namespace
