// The text subtitle box: its place in the picture, and the copy into planes
// and into RGB buffers of every bit count and row order.
#include "TextBox.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tvxsub;

namespace {

struct Bitmap {
    std::vector<uint32_t> px;
    TextBitmap t;
    Bitmap(int w, int lineHeight, int lines, int widest, uint32_t colour = 0xFFFFFF)
        : px(size_t(w) * 22 * lineHeight, colour)
    {
        t.bits = px.data();
        t.width = w, t.rows = 22 * lineHeight, t.lineHeight = lineHeight, t.lines = lines, t.widest = widest;
    }
};

TEST(TextBox, Placement)
{
    const struct {
        int bmpW, lineH, lines, widest, w, h;
        TextBoxPlace want;
    } cases[] = {
        {720, 20, 2, 301, 720, 576, {210, 576 - 80, 300, 40}}, // two lines, two line heights below
        {720, 20, 1, 900, 720, 576, {0, 576 - 60, 720, 20}},   // wider than the picture
        {720, 30, 22, 500, 720, 480, {110, 0, 500, 480}},      // too tall: kept inside
        {720, 20, 0, 300, 720, 576, {0, 0, 0, 0}},             // nothing drawn
        {720, 20, 2, 0, 720, 576, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Bitmap b(c.bmpW, c.lineH, c.lines, c.widest);
        const TextBoxPlace p = PlaceTextBox(b.t, c.w, c.h);
        EXPECT_EQ(c.want.left, p.left) << c.lines << " " << c.widest;
        EXPECT_EQ(c.want.top, p.top) << c.lines << " " << c.widest;
        EXPECT_EQ(c.want.width, p.width) << c.lines << " " << c.widest;
        EXPECT_EQ(c.want.height, p.height) << c.lines << " " << c.widest;
    }
}

TEST(TextBox, IntoYuvPlanes)
{
    Bitmap b(64, 4, 1, 10);
    b.px[1] = 0; // one black pixel in the first row
    std::vector<uint8_t> y(64 * 32, 77), u(32 * 16, 77), v(32 * 16, 77);
    const Planes p{y.data(), u.data(), v.data(), 64, 64, 32};
    const TextBoxPlace box = PlaceTextBox(b.t, 64, 32);
    ASSERT_EQ(32 - 12, box.top);
    CopyTextBoxYuv(b.t, box, p);
    EXPECT_EQ(235, y[20 * 64 + 27]) << "white";
    EXPECT_EQ(16, y[20 * 64 + 28]) << "black";
    EXPECT_EQ(77, y[20 * 64 + 26]);
    EXPECT_EQ(77, y[24 * 64 + 27]);
    EXPECT_EQ(128, u[10 * 32 + 15]);
    EXPECT_EQ(128, v[10 * 32 + 15]);
}

TEST(TextBox, IntoRgbAtItsLayout)
{
    Bitmap b(32, 2, 1, 8, 0x102030);
    for (int bits : {16, 24, 32}) {
        for (int sign : {1, -1}) {
            const int w = 30, h = 20; // rows padded to DWORDs at 24 bits
            const size_t pitch = ((size_t(w) * bits + 31) / 32) * 4;
            std::vector<uint8_t> buf(pitch * h + 16, 0xEE);
            const TextBoxPlace box = PlaceTextBox(b.t, w, h);
            CopyTextBoxRgb(b.t, box, buf.data(), pitch * h, w, sign * h, bits);
            const size_t bytes = size_t(bits / 8);
            const size_t row = sign > 0 ? size_t(h - 1 - box.top) : size_t(box.top);
            const uint8_t* first = buf.data() + row * pitch + size_t(box.left) * bytes;
            if (bits == 16) {
                EXPECT_EQ(uint16_t((0x10 >> 3) << 11 | (0x20 >> 2) << 5 | (0x30 >> 3)), first[0] | first[1] << 8);
            } else {
                EXPECT_EQ(0x30, first[0]) << bits;
                EXPECT_EQ(0x20, first[1]) << bits;
                EXPECT_EQ(0x10, first[2]) << bits;
            }
            EXPECT_EQ(0xEE, first[-1]) << bits << " left of the box";
            EXPECT_EQ(0xEE, buf[pitch * h]) << "past the buffer";
            // A buffer too small for the box's rows gets none of them.
            std::vector<uint8_t> small(pitch * 3, 0xEE);
            CopyTextBoxRgb(b.t, box, small.data(), small.size(), w, sign * h, bits);
        }
    }
}

} // namespace
