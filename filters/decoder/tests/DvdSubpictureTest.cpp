// DVD subpicture units: control sequences, nibble runs with the 4-bit
// contrast, the highlight and units that are incomplete or damaged.
#include "DvdSubpicture.h"

#include <gtest/gtest.h>

#include "SubtitleStreams.h"

using namespace tvxsub;
using namespace subtest;

namespace {

struct Picture {
    int w, h;
    std::vector<uint8_t> y, u, v;
    Picture(int w_, int h_, uint8_t luma) : w(w_), h(h_), y(size_t(w) * h, luma), u(size_t(w) * h / 4, 100), v(u) {}
    Planes P() { return {y.data(), u.data(), v.data(), w, w, h}; }
    int Y(int x, int r) const { return y[size_t(r) * w + x]; }
};

// Palette: entry i has luma 16 * i, V 200, U 50.
std::vector<uint8_t> Palette()
{
    std::vector<uint8_t> p(kDvdPaletteBytes);
    for (int i = 0; i < 16; ++i)
        p[4 * i + 1] = uint8_t(16 * i), p[4 * i + 2] = 200, p[4 * i + 3] = 50;
    return p;
}

// Two lines per field: runs of 4 of each colour value, then the rest in 0.
Bytes Field()
{
    NibbleWriter w;
    for (int i = 0; i < 2; ++i)
        w.Line({{4, 1}, {4, 2}, {4, 3}, {0, 0}});
    return w.bytes;
}

TEST(DvdSubpicture, ControlSequences)
{
    const Bytes unit = DvdUnit(Field(), Field(), {10, 20, 49, 23}, 0xFE, 0xDC, 0xF8, 0x40, false, 90);
    DvdUnitInfo info;
    ASSERT_TRUE(ParseDvdUnit(unit.data(), unit.size(), 1000, &info));
    EXPECT_TRUE(info.complete);
    EXPECT_FALSE(info.forced);
    EXPECT_EQ(1000 + 10240000, info.stop) << "date 90: 10000 x 1024 units";
    EXPECT_EQ(10, info.left);
    EXPECT_EQ(50, info.right);
    EXPECT_EQ(20, info.top);
    EXPECT_EQ(24, info.bottom);
    const Bytes forced = DvdUnit(Field(), Field(), {0, 0, 9, 3}, 0, 0, 0, 0, true, -1);
    ASSERT_TRUE(ParseDvdUnit(forced.data(), forced.size(), 0, &info));
    EXPECT_TRUE(info.forced);
    EXPECT_EQ(kOpenTime, info.stop);
}

TEST(DvdSubpicture, IncompleteAndDamagedUnits)
{
    const Bytes unit = DvdUnit(Field(), Field(), {10, 20, 49, 23}, 0xFE, 0xDC, 0xFF, 0xFF, false, 90);
    DvdUnitInfo info;
    // A unit over three samples: nothing until its last byte is there.
    for (size_t n : {size_t(1), unit.size() / 3, unit.size() - 1})
        EXPECT_FALSE(ParseDvdUnit(unit.data(), n, 0, &info)) << n;
    // Field offsets outside the unit or out of order: nothing is drawn.
    for (size_t at : {size_t(unit.size() - 10), size_t(unit.size() - 9)}) {
        Bytes bad = unit;
        bad[at] = 0xFF;
        const bool parsed = ParseDvdUnit(bad.data(), bad.size(), 0, &info);
        EXPECT_TRUE(!parsed || !info.complete);
    }
    // A command whose bytes pass the unit ends parsing.
    Bytes cut = unit;
    cut.resize(unit.size() - 6);
    cut[0] = uint8_t(cut.size() >> 8), cut[1] = uint8_t(cut.size());
    cut.resize(cut.size() - 3);
    cut[0] = uint8_t(cut.size() >> 8), cut[1] = uint8_t(cut.size());
    ParseDvdUnit(cut.data(), cut.size(), 0, &info);
    EXPECT_FALSE(info.complete);
}

TEST(DvdSubpicture, ContrastBlendsAndAreaClips)
{
    // Colours e2 15, e1 14 | pattern 13, background 12; contrasts e2 15,
    // e1 8 | pattern 4, background 0.
    const Bytes unit = DvdUnit(Field(), Field(), {10, 20, 49, 23}, 0xFE, 0xDC, 0xF8, 0x40, false, 90);
    DvdUnitInfo info;
    ASSERT_TRUE(ParseDvdUnit(unit.data(), unit.size(), 0, &info));
    Picture pic(64, 32, 0);
    const std::vector<uint8_t> pal = Palette();
    DrawDvdUnit(unit.data(), unit.size(), info, pal.data(), nullptr, pic.P());
    for (int row = 20; row < 24; ++row) {
        EXPECT_EQ(0 - ((0 - 208) * 4 >> 4), pic.Y(10, row)) << "pattern, contrast 4";
        EXPECT_EQ(0 - ((0 - 224) * 8 >> 4), pic.Y(14, row)) << "emphasis 1, contrast 8";
        EXPECT_EQ(0 - ((0 - 240) * 15 >> 4), pic.Y(18, row)) << "emphasis 2, contrast 15";
        EXPECT_EQ(0, pic.Y(22, row)) << "background, contrast 0";
    }
    EXPECT_EQ(0, pic.Y(10, 24));
    EXPECT_EQ(100 - ((100 - 50) * 4 >> 4), pic.u[10 * 32 + 6]);
    EXPECT_EQ(100 - ((100 - 200) * 4 >> 4), pic.v[10 * 32 + 6]);
    // An area past the picture's edges draws inside it only.
    const Bytes wide = DvdUnit(Field(), Field(), {56, 30, 1000, 40}, 0xFE, 0xDC, 0xFF, 0xFF, false, -1);
    ASSERT_TRUE(ParseDvdUnit(wide.data(), wide.size(), 0, &info));
    Picture small(64, 32, 0);
    DrawDvdUnit(wide.data(), wide.size(), info, pal.data(), nullptr, small.P());
    EXPECT_EQ(0 - ((0 - 208) * 15 >> 4), small.Y(56, 30));
    EXPECT_EQ(0 - ((0 - 224) * 15 >> 4), small.Y(63, 31)) << "emphasis 1 in the bottom field";
}

TEST(DvdSubpicture, HighlightUsesItsOwnColours)
{
    const Bytes unit = DvdUnit(Field(), Field(), {10, 20, 49, 23}, 0xFE, 0xDC, 0x00, 0x00, false, -1);
    DvdUnitInfo info;
    ASSERT_TRUE(ParseDvdUnit(unit.data(), unit.size(), 0, &info));
    DvdHighlight hl;
    hl.hliss = 1;
    hl.startX = 12, hl.stopX = 16, hl.startY = 21, hl.stopY = 22;
    hl.colCon[0] = 0x11, hl.colCon[1] = 0x11, hl.colCon[2] = 0xFF, hl.colCon[3] = 0xFF;
    Picture pic(64, 32, 0);
    const std::vector<uint8_t> pal = Palette();
    DrawDvdUnit(unit.data(), unit.size(), info, pal.data(), &hl, pic.P());
    EXPECT_EQ(0, pic.Y(11, 21)) << "outside: contrast 0";
    EXPECT_EQ(15, pic.Y(12, 21)) << "inside: colour 1 at contrast 15";
    EXPECT_EQ(15, pic.Y(15, 21));
    EXPECT_EQ(0, pic.Y(16, 21));
    EXPECT_EQ(0, pic.Y(12, 20));
}

} // namespace
