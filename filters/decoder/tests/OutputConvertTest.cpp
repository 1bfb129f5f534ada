#include "OutputConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PictureRoutines.h"
#include "TestPlanes.h"

namespace {

// A 702 x 8 picture in planes of stride 704.
struct Picture702 {
    TestPlane y{704, 8, false, 1, 0}, u{352, 4, false, 2, 0}, v{352, 4, false, 3, 0};
    PlanarPicture Planes() { return {y.Row0(), u.Row0(), v.Row0(), 704, 702, 8}; }
};

TEST(OutputConvert, NeverWritesPastTheSample)
{
    // A 702-wide stream rounds its conversion width up to 704; the output row
    // of a 702-pixel format must still bound it.
    Picture702 pic;
    struct Case {
        OutputKind kind;
        int bits;
        size_t size;
    } cases[] = {{OutputKind::YUY2, 16, 702 * 8 * 2},
                 {OutputKind::RGB, 32, 702 * 8 * 4},
                 {OutputKind::RGB, 24, 2108 * 8},
                 {OutputKind::YV12, 12, 702 * 8 * 3 / 2},
                 {OutputKind::I420, 12, 702 * 8 * 3 / 2}};
    for (const Case& c : cases) {
        std::vector<uint8_t> buf(c.size + 64, 0xEE);
        OutputTarget t{buf.data(), c.size, c.kind, 702, 8, c.bits};
        EXPECT_TRUE(ConvertPicture(pic.Planes(), t, false)) << int(c.kind);
        for (size_t i = c.size; i < buf.size(); ++i)
            ASSERT_EQ(0xEE, buf[i]) << int(c.kind) << " wrote at " << i;
        // A sample smaller than its format is refused, not overrun.
        std::vector<uint8_t> small(c.size - 1 + 64, 0xEE);
        OutputTarget s{small.data(), c.size - 1, c.kind, 702, 8, c.bits};
        EXPECT_FALSE(ConvertPicture(pic.Planes(), s, false));
        for (size_t i = c.size - 1; i < small.size(); ++i)
            ASSERT_EQ(0xEE, small[i]);
    }
    EXPECT_EQ(704, ConvertWidth(702, 720));
    EXPECT_EQ(702, ConvertWidth(702, 702));
}

TEST(OutputConvert, PlanarLayoutsAndBottomUpRgb)
{
    Picture702 pic;
    const size_t luma = 702 * 8;
    std::vector<uint8_t> yv12(luma * 3 / 2), i420(luma * 3 / 2);
    ASSERT_TRUE(ConvertPicture(pic.Planes(), {yv12.data(), yv12.size(), OutputKind::YV12, 702, 8, 12}, false));
    ASSERT_TRUE(ConvertPicture(pic.Planes(), {i420.data(), i420.size(), OutputKind::I420, 702, 8, 12}, false));
    EXPECT_EQ(pic.y.Row(3)[701], yv12[3 * 702 + 701]);
    EXPECT_EQ(pic.v.Row(1)[5], yv12[luma + 351 + 5]); // YV12: V first
    EXPECT_EQ(pic.u.Row(1)[5], yv12[luma * 5 / 4 + 351 + 5]);
    EXPECT_EQ(pic.u.Row(1)[5], i420[luma + 351 + 5]); // I420: U first
    EXPECT_EQ(pic.v.Row(1)[5], i420[luma * 5 / 4 + 351 + 5]);

    // Positive biHeight: the picture's top row is the last row in memory.
    std::vector<uint8_t> up(702 * 4 * 8), down(702 * 4 * 8);
    ASSERT_TRUE(ConvertPicture(pic.Planes(), {up.data(), up.size(), OutputKind::RGB, 702, 8, 32}, false));
    ASSERT_TRUE(ConvertPicture(pic.Planes(), {down.data(), down.size(), OutputKind::RGB, 702, -8, 32}, false));
    for (int r = 0; r < 8; ++r)
        EXPECT_TRUE(std::equal(&up[(7 - r) * 2808], &up[(7 - r) * 2808] + 2808, &down[r * 2808])) << r;
}

TEST(OutputConvert, GrabWritesWholeRowsOrNothing)
{
    Picture702 pic;
    PlanarPicture planes = pic.Planes();
    planes.width = 704;
    const size_t bytes = 704 * 3 * 8;
    const uint32_t size = (704u << 16) | 8u;
    std::vector<uint8_t> out(bytes + 16, 0xEE), want(bytes);
    ASSERT_TRUE(Planar420ToRgb(704, 8, want.data(), 704 * 3, 24, planes.y, planes.u, planes.v, 704));
    EXPECT_EQ(size, GrabRgb24(planes, false, out.data(), bytes));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
    EXPECT_EQ(0xEE, out[bytes]);
    // One byte short: nothing written, size 0.
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(0u, GrabRgb24(planes, false, out.data(), bytes - 1));
    EXPECT_EQ(std::vector<uint8_t>(out.size(), 0xEE), out);
    EXPECT_EQ(size, GrabRgb24(planes, true, nullptr, 0));
    // A width the converter refuses: zero rows of the picture's size.
    planes.width = 701;
    EXPECT_EQ((701u << 16) | 8u, GrabRgb24(planes, false, out.data(), out.size()));
    EXPECT_EQ(std::vector<uint8_t>(701 * 3 * 8, 0), std::vector<uint8_t>(out.begin(), out.begin() + 701 * 3 * 8));
}

} // namespace
