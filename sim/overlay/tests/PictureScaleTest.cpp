// The renderer stand-ins' scaling as the VMR-9 stand-in uses it: into the
// connected layout, either row order, rows longer than the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "PictureScale.h"

namespace {

// A w x h picture of 32-bit pixels whose value is (top row) << 16 | column,
// stored bottom-up for a positive height.
std::vector<uint8_t> Picture(int w, int h)
{
    const int rows = h < 0 ? -h : h;
    std::vector<uint8_t> p(size_t(w) * rows * 4);
    for (int stored = 0; stored < rows; ++stored) {
        const int top = h > 0 ? rows - 1 - stored : stored;
        for (int x = 0; x < w; ++x) {
            const uint32_t v = uint32_t(top) << 16 | uint32_t(x);
            std::memcpy(&p[(size_t(stored) * w + x) * 4], &v, 4);
        }
    }
    return p;
}

uint32_t At(const std::vector<uint8_t>& p, int w, int h, int top, int x)
{
    const int rows = h < 0 ? -h : h;
    const int stored = h > 0 ? rows - 1 - top : top;
    uint32_t v = 0;
    std::memcpy(&v, &p[(size_t(stored) * w + x) * 4], 4);
    return v;
}

} // namespace

TEST(SimOverlayScaleLayouts, EveryPixelComesFromItsPlaceInEitherRowOrder)
{
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {
        {352, 288, 720, 576},  // the stream's size into the default one
        {352, -288, 720, 576}, // top-down into bottom-up
        {720, 576, 352, -288}, // smaller, the other way round
        {8, 4, 8, 4},          // the same layout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        const std::vector<uint8_t> src = Picture(c.sw, c.sh);
        const int drows = c.dh < 0 ? -c.dh : c.dh, srows = c.sh < 0 ? -c.sh : c.sh;
        std::vector<uint8_t> dst(size_t(c.dw) * drows * 4, 0xEE);
        ASSERT_TRUE(
            SimOverlayScale(src.data(), src.size(), {c.sw, c.sh, 32}, dst.data(), dst.size(), {c.dw, c.dh, 32}));
        for (int top : {0, drows / 2, drows - 1})
            for (int x : {0, c.dw / 2, c.dw - 1})
                EXPECT_EQ(At(dst, c.dw, c.dh, top, x),
                          uint32_t(int64_t(top) * srows / drows) << 16 | uint32_t(int64_t(x) * c.sw / c.dw))
                    << top << "," << x;
    }
}

TEST(SimOverlayScaleLayouts, SizesThatDoNotHoldTheLayoutLeaveTheBufferAlone)
{
    std::vector<uint8_t> src = Picture(16, 8), dst(32 * 16 * 4, 0xEE);
    const std::vector<uint8_t> untouched = dst;
    struct Case {
        size_t srcSize, dstSize;
        SimOverlayGeometry from, to;
    } cases[] = {
        {src.size() - 1, dst.size(), {16, 8, 32}, {32, 16, 32}}, // the picture is cut short
        {src.size(), dst.size() - 4, {16, 8, 32}, {32, 16, 32}}, // the buffer is too small
        {src.size(), dst.size(), {16, 8, 24}, {32, 16, 32}},     // other pixel sizes
        {src.size(), dst.size(), {0, 8, 32}, {32, 16, 32}},      // no width
        {src.size(), dst.size(), {16, 0, 32}, {32, 16, 32}},     // no height
        {src.size(), dst.size(), {-16, 8, 32}, {32, 16, 32}},    // a negative width
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(SimOverlayScale(src.data(), c.srcSize, c.from, dst.data(), c.dstSize, c.to));
        EXPECT_EQ(dst, untouched);
    }
    // 24-bit rows are DWORD aligned; a stride shorter than the pixels is none.
    EXPECT_EQ(SimOverlayRowBytes({5, 2, 24}), 16u);
    EXPECT_EQ(SimOverlayRowBytes({5, -2, 24}) * 2, 32u);
    EXPECT_EQ(SimOverlayRowBytes({5, 2, 24, SIM_OVERLAY_RGB, 24}), 24u);
    EXPECT_FALSE(
        SimOverlayScale(src.data(), src.size(), {4, 2, 24, SIM_OVERLAY_RGB, 11}, dst.data(), dst.size(), {32, 16, 24}));
    EXPECT_EQ(dst, untouched);
}

// A sender that took the row length from the buffer size: the picture is
// the left part of longer rows.
TEST(SimOverlayScaleLayouts, RowsLongerThanThePictureAreReadByTheirStride)
{
    const int w = 4, h = 2, stride = 10 * 4;
    std::vector<uint8_t> src(size_t(stride) * h, 0xAB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = uint32_t(y) << 16 | uint32_t(x);
            std::memcpy(&src[size_t(y) * stride + size_t(x) * 4], &v, 4);
        }
    std::vector<uint8_t> dst(size_t(8) * 4 * 4);
    ASSERT_TRUE(SimOverlayScale(src.data(), src.size(), {w, -h, 32, SIM_OVERLAY_RGB, size_t(stride)}, dst.data(),
                                dst.size(), {8, -4, 32}));
    for (int top = 0; top < 4; ++top)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(At(dst, 8, -4, top, x), uint32_t(top / 2) << 16 | uint32_t(x / 2)) << top << "," << x;
}
