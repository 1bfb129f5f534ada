// The Overlay Mixer stand-in's scaling of a picture into the frame of its
// connection: sizes, row padding, row order and refused buffers.
#include <gtest/gtest.h>

#include <vector>

#include "OverlayMixer.h"

namespace {

size_t Row(const SimOverlayGeometry& g)
{
    return (static_cast<size_t>(g.width) * g.bits + 31) / 32 * 4;
}

// A picture whose pixel (x, y) in buffer order holds 10 * y + x in every byte.
std::vector<BYTE> Picture(const SimOverlayGeometry& g)
{
    std::vector<BYTE> p(Row(g) * std::abs(g.height), 0xEE);
    for (LONG y = 0; y < std::abs(g.height); ++y)
        for (LONG x = 0; x < g.width; ++x)
            for (int b = 0; b < g.bits / 8; ++b)
                p[Row(g) * y + static_cast<size_t>(x) * (g.bits / 8) + b] = static_cast<BYTE>(10 * y + x);
    return p;
}

BYTE Pixel(const std::vector<BYTE>& p, const SimOverlayGeometry& g, LONG x, LONG y)
{
    return p[Row(g) * y + static_cast<size_t>(x) * (g.bits / 8)];
}

} // namespace

TEST(SimOverlayScale, ScalesIntoTheFrameInBufferOrder)
{
    struct Case {
        const char* what;
        SimOverlayGeometry from, to;
        // The source pixel expected at (x, y) of the result.
        LONG (*sx)(LONG x), (*sy)(LONG y);
    } cases[] = {
        {"same size", {3, 2, 32}, {3, 2, 32}, [](LONG x) { return x; }, [](LONG y) { return y; }},
        {"twice the size", {2, 2, 32}, {4, 4, 32}, [](LONG x) { return x / 2; }, [](LONG y) { return y / 2; }},
        {"half the size", {4, 4, 32}, {2, 2, 32}, [](LONG x) { return x * 2; }, [](LONG y) { return y * 2; }},
        {"padded 24-bit rows", {3, 2, 24}, {5, 4, 24}, [](LONG x) { return x * 3 / 5; }, [](LONG y) { return y / 2; }},
        {"top-down into bottom-up", {2, -3, 16}, {2, 3, 16}, [](LONG x) { return x; }, [](LONG y) { return 2 - y; }},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> src = Picture(c.from);
        std::vector<BYTE> dst(Row(c.to) * std::abs(c.to.height), 0);
        ASSERT_TRUE(SimOverlayScale(src.data(), src.size(), c.from, dst.data(), dst.size(), c.to)) << c.what;
        for (LONG y = 0; y < std::abs(c.to.height); ++y)
            for (LONG x = 0; x < c.to.width; ++x)
                EXPECT_EQ(Pixel(dst, c.to, x, y), 10 * c.sy(y) + c.sx(x)) << c.what << " at " << x << "," << y;
    }
}

TEST(SimOverlayScale, RefusesShortBuffersAndOtherPixelFormats)
{
    const SimOverlayGeometry from{4, 4, 32}, to{8, 8, 32};
    const std::vector<BYTE> src = Picture(from);
    std::vector<BYTE> dst(Row(to) * 8);
    EXPECT_FALSE(SimOverlayScale(src.data(), src.size() - 1, from, dst.data(), dst.size(), to));
    EXPECT_FALSE(SimOverlayScale(src.data(), src.size(), from, dst.data(), dst.size() - 1, to));
    EXPECT_FALSE(SimOverlayScale(src.data(), src.size(), from, dst.data(), dst.size(), {8, 8, 24}));
    EXPECT_FALSE(SimOverlayScale(src.data(), src.size(), {0, 4, 32}, dst.data(), dst.size(), to));
    EXPECT_FALSE(SimOverlayScale(nullptr, src.size(), from, dst.data(), dst.size(), to));
    EXPECT_TRUE(SimOverlayScale(src.data(), src.size(), from, dst.data(), dst.size(), to));
}

// The analog card's YUV pictures go out as RGB, their top row at the top of
// a bottom-up frame; white, black and red in both byte orders.
TEST(SimOverlayScale, ConvertsPackedYuvIntoRgb)
{
    struct Case {
        const char* what;
        WORD order;
        WORD bits;
    } cases[] = {{"YUY2 into RGB32", SIM_OVERLAY_YUY2, 32},
                 {"UYVY into RGB32", SIM_OVERLAY_UYVY, 32},
                 {"YUY2 into RGB24", SIM_OVERLAY_YUY2, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SimOverlayGeometry from{4, -2, 16, c.order}, to{4, 2, c.bits};
        // Top row: white, black; bottom row: red, red. {Y0, U, Y1, V} per pair.
        const BYTE pairs[4][4] = {{235, 128, 235, 128}, {16, 128, 16, 128}, {81, 90, 81, 240}, {81, 90, 81, 240}};
        std::vector<BYTE> src;
        for (const auto& p : pairs) {
            const BYTE yuy2[4] = {p[0], p[1], p[2], p[3]}, uyvy[4] = {p[1], p[0], p[3], p[2]};
            src.insert(src.end(), c.order == SIM_OVERLAY_YUY2 ? yuy2 : uyvy,
                       (c.order == SIM_OVERLAY_YUY2 ? yuy2 : uyvy) + 4);
        }
        std::vector<BYTE> dst(Row(to) * 2, 0x77);
        ASSERT_TRUE(SimOverlayScale(src.data(), src.size(), from, dst.data(), dst.size(), to));
        const size_t px = c.bits / 8;
        auto at = [&](LONG x, LONG row) { return &dst[Row(to) * row + px * x]; };
        // The frame's last row in memory is the picture's top row.
        for (LONG x : {0, 1}) {
            EXPECT_EQ(at(x, 1)[0], 255);
            EXPECT_EQ(at(x, 1)[2], 255);
        }
        for (LONG x : {2, 3}) {
            EXPECT_EQ(at(x, 1)[1], 0);
            EXPECT_EQ(at(x, 1)[2], 0);
        }
        for (LONG x = 0; x < 4; ++x) {
            EXPECT_GE(at(x, 0)[2], 250) << x; // red
            EXPECT_LE(at(x, 0)[1], 5) << x;
            EXPECT_LE(at(x, 0)[0], 5) << x;
        }
    }
    // YUV goes only into RGB frames of 24 or 32 bits.
    const SimOverlayGeometry yuy2{4, -2, 16, SIM_OVERLAY_YUY2};
    std::vector<BYTE> src(16), dst(64);
    EXPECT_FALSE(SimOverlayScale(src.data(), src.size(), yuy2, dst.data(), dst.size(), {4, 2, 16}));
    EXPECT_FALSE(SimOverlayScale(src.data(), src.size(), yuy2, dst.data(), dst.size(), yuy2));
    EXPECT_FALSE(SimOverlayScale(src.data(), src.size() - 1, yuy2, dst.data(), dst.size(), {4, 2, 32}));
}

// A frame the renderer shrinks into its window: drawn the renderer's way
// (the DC's default stretch mode), the dropped pixels are ANDed with the
// kept ones, so red and green columns side by side turn black; redrawn,
// every pixel is one of the frame's own colours.
TEST(SimOverlayRedraw, AShrunkFrameKeepsItsOwnColours)
{
    const SimOverlayGeometry g{720, 576, 32};
    std::vector<BYTE> frame(Row(g) * g.height);
    for (LONG y = 0; y < g.height; ++y)
        for (LONG x = 0; x < g.width; ++x) {
            BYTE* p = &frame[Row(g) * y + static_cast<size_t>(x) * 4];
            p[1] = x % 2 ? 0xFF : 0; // green
            p[2] = x % 2 ? 0 : 0xFF; // red
        }
    const int w = 388, h = 266;
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    const auto count = [&](uint32_t colour) {
        GdiFlush();
        size_t n = 0;
        for (int i = 0; i < w * h; ++i)
            n += (static_cast<const uint32_t*>(bits)[i] & 0xFFFFFF) == colour;
        return n;
    };
    const RECT source = {0, 0, 720, 576}, destination = {-4, 0, 392, 266};
    BITMAPINFO fi = bi;
    fi.bmiHeader.biWidth = g.width;
    fi.bmiHeader.biHeight = g.height;
    StretchDIBits(dc, -4, 0, 396, 266, 0, 0, 720, 576, frame.data(), &fi, DIB_RGB_COLORS, SRCCOPY);
    const size_t blackThere = count(0);
    EXPECT_GT(blackThere, 0u) << "the default stretch no longer merges pixels";
    ASSERT_TRUE(SimOverlayRedraw(dc, frame.data(), frame.size(), g, source, destination));
    EXPECT_EQ(count(0), 0u);
    EXPECT_GT(count(0xFF0000), 0u);
    EXPECT_GT(count(0x00FF00), 0u);
    EXPECT_EQ(count(0xFF0000) + count(0x00FF00), size_t(w) * h);
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE); // the DC's own mode is given back
    // A YUV layout or a short buffer is refused.
    EXPECT_FALSE(SimOverlayRedraw(dc, frame.data(), frame.size() - 1, g, source, destination));
    EXPECT_FALSE(
        SimOverlayRedraw(dc, frame.data(), frame.size(), {720, -576, 16, SIM_OVERLAY_YUY2}, source, destination));
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
}
