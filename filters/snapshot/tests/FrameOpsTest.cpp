// Grab copy, bands and pitch copies: formats, row orders and the sizes that
// must never be written past.
#include <gtest/gtest.h>

#include <vector>

#include "FrameOps.h"
#include "NoiseKernels.h"

namespace {
using namespace tvxsnap;
using Bytes = std::vector<uint8_t>;

Bytes Ramp(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + 1);
    return b;
}

TEST(Grab, UyvyAndYuy2ComeOutInUyvyOrder)
{
    const int w = 6, h = 4;
    const Bytes src = Ramp(size_t(2) * w * h);
    for (int format : {kFormatUyvy, kFormatYuy2}) {
        Bytes buf(src.size() + 16, 0xEE);
        const GrabResult r = GrabFrameInto(src.data(), src.size(), format, w, h, false, 0, buf.data());
        EXPECT_EQ((uint32_t(w) << 16) | h, r.size);
        EXPECT_EQ(1u, r.done);
        for (size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(src[format == kFormatYuy2 ? i ^ 1 : i], buf[i]) << i;
        EXPECT_EQ(0xEE, buf[src.size()]);
    }
}

TEST(Grab, Rgb24BottomUpComesTopRowFirst)
{
    const int w = 5, h = 3;
    const Bytes src = Ramp(size_t(3) * w * h);
    Bytes buf(src.size());
    const GrabResult r = GrabFrameInto(src.data(), src.size(), kFormatRgb24, w, h, true, 0, buf.data());
    EXPECT_EQ(129u, r.done);
    for (int row = 0; row < h; ++row)
        for (int i = 0; i < 3 * w; ++i)
            ASSERT_EQ(src[size_t(h - 1 - row) * 3 * w + i], buf[size_t(row) * 3 * w + i]);
    GrabFrameInto(src.data(), src.size(), kFormatRgb24, w, h, false, 0, buf.data());
    EXPECT_EQ(src, buf);
}

TEST(Grab, ShortFramesAreNotCopied)
{
    // RGB24 of 4 x 4 is 48 bytes; 40 passes the old 2 x w x h test but would
    // read 3-byte rows past the sample.
    struct Case {
        int format, w, h;
        size_t length;
    } cases[] = {{kFormatRgb24, 4, 4, 40}, {kFormatUyvy, 4, 4, 31}, {kFormatYuy2, 0, 4, 64}, {kFormatUyvy, 4, 0, 64}};
    for (const Case& c : cases) {
        const Bytes src(64, 1);
        Bytes buf(64, 0xEE);
        const GrabResult r = GrabFrameInto(src.data(), c.length, c.format, c.w, c.h, false, 0, buf.data());
        EXPECT_EQ(0u, r.size);
        EXPECT_EQ(c.format == kFormatRgb24 ? 129u : 1u, r.done);
        EXPECT_EQ(Bytes(64, 0xEE), buf);
    }
    // A frame larger than the callers' buffer is refused the same way.
    const int w = 2048, h = 2100;
    Bytes big(size_t(2) * w * h, 3);
    EXPECT_EQ(0u, GrabFrameInto(big.data(), big.size(), kFormatUyvy, w, h, false, 0, nullptr).size);
    // Without a buffer only the size is answered.
    EXPECT_EQ((4u << 16) | 4u, GrabFrameInto(big.data(), 32, kFormatUyvy, 4, 4, false, 0, nullptr).size);
}

TEST(Grab, TrimBandOnlyBelowHalfTheHeight)
{
    const int w = 4, h = 6;
    const Bytes src(size_t(2) * w * h, 0x33);
    Bytes buf(src.size());
    GrabFrameInto(src.data(), src.size(), kFormatYuy2, w, h, false, 2, buf.data());
    // Two rows of black at each end, in UYVY order after the swap.
    for (int row : {0, 1, 4, 5})
        for (int i = 0; i < 2 * w; ++i)
            ASSERT_EQ(i % 2 ? 0x04 : 0x80, buf[size_t(row) * 2 * w + i]) << row;
    for (int i = 0; i < 2 * w; ++i)
        ASSERT_EQ(0x33, buf[size_t(2) * 2 * w + i]);
    GrabFrameInto(src.data(), src.size(), kFormatUyvy, w, h, false, 3, buf.data());
    EXPECT_EQ(src, buf);
    // RGB24 bands are zero rows of the buffer's own row length, inside it.
    const Bytes rgb(size_t(3) * 5 * h, 0x44);
    Bytes out(rgb.size() + 8, 0xEE);
    GrabFrameInto(rgb.data(), rgb.size(), kFormatRgb24, 5, h, false, 1, out.data());
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(0, out[i]);
    for (int i = 15; i < 75; ++i)
        ASSERT_EQ(0x44, out[i]);
    for (int i = 75; i < 90; ++i)
        ASSERT_EQ(0, out[i]);
    EXPECT_EQ(0xEE, out[90]);
}

TEST(Bands, NeverPastTheSize)
{
    Bytes frame(100, 0x22);
    FillTrimBand(frame.data(), 90, kFormatUyvy, 20, 6, 2); // bottom band from byte 80, only 10 of it inside 90
    EXPECT_EQ(0x80, frame[0]);
    EXPECT_EQ(0x04, frame[39]);
    EXPECT_EQ(0x22, frame[40]);
    EXPECT_EQ(0x80, frame[80]);
    EXPECT_EQ(0x04, frame[89]);
    EXPECT_EQ(0x22, frame[90]);
    Bytes mid(40, 0);
    DrawMiddleBand(mid.data(), 40, 10, 4); // rows 1 and 2
    EXPECT_EQ(0, mid[9]);
    EXPECT_EQ(0x82, mid[10]);
    EXPECT_EQ(0xFE, mid[29]);
    EXPECT_EQ(0, mid[30]);
}

TEST(CopyRows, WiderPitchAndATooSmallDestination)
{
    const Bytes src = Ramp(720 * 2 * 4);
    Bytes dst(768 * 2 * 4, 0);
    EXPECT_EQ(size_t(768 * 2 * 4), CopyRows(dst.data(), dst.size(), 1536, src.data(), src.size(), 1440, 1440, 4));
    EXPECT_EQ(src[1440], dst[1536]);
    EXPECT_EQ(0, dst[1440]);
    // Room for two rows only: two are copied, nothing past the buffer.
    Bytes small(1536 * 2, 0);
    EXPECT_EQ(small.size(), CopyRows(small.data(), small.size(), 1536, src.data(), src.size(), 1440, 1440, 4));
    // A narrower destination pitch cuts the rows instead of overlapping them.
    Bytes narrow(700 * 4, 0);
    CopyRows(narrow.data(), narrow.size(), 700, src.data(), src.size(), 1440, 1440, 4);
    EXPECT_EQ(src[1440], narrow[700]);
}

} // namespace
