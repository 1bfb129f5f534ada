// DVB subtitles: every pixel-code form, the page store's rules, colours by
// entry id, display-set times and drawing clipped to the picture.
#include "DvbSubtitle.h"

#include <gtest/gtest.h>

#include "SubtitleStreams.h"

using namespace tvxsub;
using namespace subtest;

namespace {

constexpr int kPage = 1;

struct Decoded {
    CDvbSubtitleDecoder dec;
    std::vector<DisplaySet> sets;
    int Parse(const Bytes& segments, int64_t ptsMs = 1000, int64_t clock = 0, int64_t late = 2700)
    {
        const Bytes pes = SubtitlePes(segments, ptsMs * 90);
        return dec.ParseSubtitlePes(pes.data(), pes.size(), clock, late,
                                    [&](DisplaySet&& s) { sets.push_back(std::move(s)); });
    }
};

// One region of `depth` at (rx, ry), one object at (ox, oy) of the given
// field data, a CLUT of the given entries, then the end of the set.
Bytes OneObjectSet(int depth, const Bytes& top, const Bytes& bottom, const std::vector<ClutDef>& clut = {},
                   int rx = 100, int ry = 400, int w = 200, int h = 40, int state = 1)
{
    Bytes s = PageComposition(kPage, 5, 0, state, {{1, rx, ry}});
    Append(&s, RegionComposition(kPage, 1, 0, w, h, depth, 7, {{9, 0, 0}}));
    if (!clut.empty())
        Append(&s, ClutDefinition(kPage, 7, 0, clut));
    Append(&s, ObjectData(kPage, 9, 0, top, bottom));
    Append(&s, EndOfDisplaySet(kPage));
    return s;
}

std::vector<std::pair<int, int>> RunsOf(const std::vector<Run>& runs)
{
    std::vector<std::pair<int, int>> v;
    for (const Run& r : runs)
        v.emplace_back(r.colour, r.length);
    return v;
}

TEST(DvbSubtitle, EveryPixelCodeFormDecodes)
{
    const struct {
        int depth;
        std::vector<std::pair<int, int>> runs;
    } cases[] = {
        {1, {{1, 1}, {2, 1}, {3, 1}}},                     // single pixels
        {1, {{2, 3}, {1, 10}, {3, 12}, {1, 27}, {2, 29}}}, // 3-10, 12-27, 29-284
        {1, {{0, 1}, {1, 1}, {0, 2}, {3, 1}, {1, 284}}},   // one and two pixels of colour 0
        {2, {{5, 1}, {0, 3}, {0, 9}, {7, 4}, {8, 7}}},     // 4-bit: 3-9 of 0, 4-7 coloured
        {2, {{0, 1}, {0, 2}, {14, 9}, {15, 24}, {3, 25}, {4, 280}}},
        {3, {{200, 1}, {0, 5}, {0, 127}, {17, 3}, {255, 127}}},
    };
    for (const auto& c : cases) {
        const Bytes top = c.depth == 1 ? String2(c.runs) : c.depth == 2 ? String4(c.runs) : String8(c.runs);
        Decoded d;
        EXPECT_EQ(1, d.Parse(OneObjectSet(c.depth, top, {}, {}, 0, 0, 720, 4)));
        ASSERT_EQ(1u, d.sets.size());
        ASSERT_EQ(1u, d.sets[0].items.size());
        // Runs of one colour may come in pieces; compare pixel by pixel.
        std::vector<int> want, got;
        for (auto [col, n] : c.runs)
            want.insert(want.end(), size_t(n), col);
        for (auto [col, n] : RunsOf(d.sets[0].items[0].top))
            got.insert(got.end(), size_t(n), col);
        want.resize(std::min<size_t>(want.size(), 720));
        EXPECT_EQ(want, got) << "depth " << c.depth;
    }
}

TEST(DvbSubtitle, SmallestCodes)
{
    // 2-bit: 00, switch 0, switch 1 is one pixel of colour 0; 8-bit: 0x00
    // then 0x05 is five pixels of colour 0.
    BitWriter w2;
    w2.Put(0x10, 8), w2.Put(0, 2), w2.Put(0, 1), w2.Put(1, 1), w2.Put(1, 2), w2.Put(0, 6);
    Bytes eight = {0x12, 0x00, 0x05, 0x09, 0x00, 0x00};
    for (const auto& [depth, data, want] :
         {std::make_tuple(1, w2.bytes, std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}),
          std::make_tuple(3, eight, std::vector<std::pair<int, int>>{{0, 5}, {9, 1}})}) {
        Decoded d;
        d.Parse(OneObjectSet(depth, data, {}));
        ASSERT_EQ(1u, d.sets.size());
        EXPECT_EQ(want, RunsOf(d.sets[0].items[0].top));
    }
}

TEST(DvbSubtitle, LinesAlternateFieldsAndRunsStayInTheRegion)
{
    Bytes top = String4({{1, 300}}); // wider than the region: clipped
    Append(&top, EndOfLine());
    Append(&top, String4({{2, 5}}));
    const Bytes bottom = String4({{3, 4}});
    Decoded d;
    d.Parse(OneObjectSet(2, top, bottom, {}, 10, 20, 200, 2));
    ASSERT_EQ(1u, d.sets.size());
    const DisplayItem& item = d.sets[0].items[0];
    ASSERT_EQ(1u, item.top.size()) << "the line at row 22 lies below the region";
    EXPECT_EQ(20, item.top[0].y);
    EXPECT_EQ(10, item.top[0].x);
    EXPECT_EQ(200, item.top[0].length);
    ASSERT_EQ(1u, item.bottom.size());
    EXPECT_EQ(21, item.bottom[0].y);
}

TEST(DvbSubtitle, ColoursByEntryIdUndefinedFromTheDefaults)
{
    // Entries 3, 1 out of order, one two-byte and one full range, 4-bit CLUT.
    const std::vector<ClutDef> clut = {{3, 0x40, true, 180, 100, 150, 0}, {1, 0x40, false, 80, 128, 64, 0x40}};
    Decoded d;
    d.Parse(OneObjectSet(2, String4({{1, 2}, {2, 2}, {3, 2}}), {}, clut));
    ASSERT_EQ(1u, d.sets.size());
    const DisplayItem& item = d.sets[0].items[0];
    EXPECT_EQ(16, item.clutCount);
    EXPECT_EQ(180, item.table[3].y);
    EXPECT_EQ(100, item.table[3].cr);
    EXPECT_EQ(255, item.table[3].opacity);
    EXPECT_EQ(80, item.table[1].y);
    EXPECT_EQ(128, item.table[1].cr);
    EXPECT_EQ(64, item.table[1].cb);
    EXPECT_EQ(255 - 0x40, item.table[1].opacity);
    EXPECT_EQ(DefaultTable(4)[2].y, item.table[2].y) << "undefined entry from the default table";
    EXPECT_EQ(144, DefaultTable(4)[2].y) << "pure green, studio range";
}

TEST(DvbSubtitle, DefaultTablesFollowTheStandard)
{
    EXPECT_EQ(0, DefaultTable(2)[0].opacity);
    EXPECT_EQ(235, DefaultTable(2)[1].y);
    EXPECT_EQ(16, DefaultTable(2)[2].y) << "black is drawn";
    EXPECT_EQ(255, DefaultTable(2)[2].opacity);
    EXPECT_EQ(0, DefaultTable(8)[0].opacity);
    EXPECT_EQ(63, DefaultTable(8)[1].opacity); // 75 % transparent
    EXPECT_EQ(127, DefaultTable(8)[0x08 | 0x10].opacity);
    EXPECT_EQ(255, DefaultTable(8)[0x80].opacity);
    EXPECT_NE(DefaultTable(8)[0x90].y, DefaultTable(8)[0x80].y);
}

TEST(DvbSubtitle, EpochsAndVersions)
{
    Decoded d;
    // Region and CLUT first, then a page with state 2: a new epoch forgets them.
    Bytes s = PageComposition(kPage, 5, 0, 0, {{1, 0, 0}});
    Append(&s, RegionComposition(kPage, 1, 0, 50, 10, 2, 7, {{9, 0, 0}}));
    Append(&s, ObjectData(kPage, 9, 0, String4({{1, 4}}), {}));
    d.Parse(s);
    ASSERT_EQ(1u, d.dec.Pages().size());
    EXPECT_EQ(1u, d.dec.Pages()[0].regions.size());
    for (int state : {1, 2}) {
        Decoded e = {};
        e.Parse(s);
        e.Parse(PageComposition(kPage, 5, 1, state, {{1, 0, 0}}));
        ASSERT_EQ(1u, e.dec.Pages().size());
        EXPECT_TRUE(e.dec.Pages()[0].regions.empty()) << "state " << state;
    }
    // A new region version replaces its placements; the same version is kept.
    Append(&s, RegionComposition(kPage, 1, 1, 50, 10, 2, 7, {{9, 5, 0}}));
    Append(&s, RegionComposition(kPage, 1, 1, 50, 10, 2, 7, {{9, 7, 0}}));
    Append(&s, EndOfDisplaySet(kPage));
    Decoded f;
    f.Parse(s);
    ASSERT_EQ(1u, f.sets.size());
    ASSERT_EQ(1u, f.sets[0].items.size());
    EXPECT_EQ(5, f.sets[0].items[0].x);
}

TEST(DvbSubtitle, DisplaySetTimes)
{
    Decoded d;
    d.Parse(OneObjectSet(2, String4({{1, 4}}), {}), 10000, 9000);
    d.Parse(OneObjectSet(2, String4({{1, 4}}), {}), 10000, 20000, 2700 * 15);
    ASSERT_EQ(2u, d.sets.size());
    EXPECT_EQ(10000, d.sets[0].start);
    EXPECT_EQ(15000, d.sets[0].stop);
    EXPECT_EQ(20000, d.sets[1].start) << "late: shown from the clock";
    EXPECT_EQ(20000 + 40500, d.sets[1].stop);
    // Before the first PCR the set keeps its own time.
    d.Parse(OneObjectSet(2, String4({{1, 4}}), {}), 10000, kOpenTime);
    ASSERT_EQ(3u, d.sets.size());
    EXPECT_EQ(10000, d.sets[2].start);
    EXPECT_EQ(15000, d.sets[2].stop);
}

TEST(DvbSubtitle, DamagedSegmentsAreDroppedAlone)
{
    Bytes good = OneObjectSet(2, String4({{1, 4}}), {});
    good.resize(good.size() - 6); // no end of display set yet
    Decoded d;
    // A segment that claims more than the PES holds ends the PES.
    Bytes cut = good;
    Append(&cut, {0x0F, 0x80, 0, kPage, 0x40, 0x00});
    EXPECT_EQ(1, d.Parse(cut));
    EXPECT_TRUE(d.sets.empty());
    ASSERT_EQ(1u, d.dec.Pages().size());
    EXPECT_EQ(1u, d.dec.Pages()[0].objects.size());
    // Field lengths past the segment drop the object.
    Bytes bad = ObjectData(kPage, 9, 1, String4({{2, 4}}), {});
    bad[9 + 6 - 6 + 3] = 0x7F;
    d.Parse(bad);
    EXPECT_EQ(0, d.dec.Pages()[0].objects[0].version);
    // Not a subtitle PES at all.
    const Bytes other = SubtitlePes({}, 0, 0x55);
    EXPECT_EQ(0, d.dec.ParseSubtitlePes(other.data(), other.size(), 0, 0, nullptr));
    const Bytes teletext = SubtitlePes({}, 0, 0x10);
    EXPECT_EQ(1, d.dec.ParseSubtitlePes(teletext.data(), teletext.size(), 0, 0, nullptr));
    EXPECT_TRUE(CDvbSubtitleDecoder::IsTeletextPes(teletext.data(), teletext.size()));
}

struct Picture {
    int w, h;
    std::vector<uint8_t> y, u, v;
    Picture(int w_, int h_, uint8_t luma = 128)
        : w(w_), h(h_), y(size_t(w) * h, luma), u(size_t(w / 2) * (h / 2), 128), v(size_t(w / 2) * (h / 2), 128)
    {}
    Planes P() { return {y.data(), u.data(), v.data(), w, w, h}; }
    uint8_t Y(int x, int r) const { return y[size_t(r) * w + x]; }
};

TEST(DvbSubtitle, DrawClipsToThePictureAndDoublesTopOnlyObjects)
{
    // A region hanging over the right and bottom edges of a 720 x 576 picture.
    Decoded d;
    d.Parse(OneObjectSet(2, String4({{1, 60}}), {}, {}, 700, 575, 60, 10));
    ASSERT_EQ(1u, d.sets.size());
    Picture pic(720, 576, 200);
    bool latch = false;
    DrawItems(d.sets[0].items, pic.P(), &latch);
    EXPECT_EQ(DefaultTable(4)[1].y, pic.Y(719, 575));
    EXPECT_EQ(200, pic.Y(699, 575));
    // Top field only: line doubled.
    Decoded e;
    e.Parse(OneObjectSet(2, String4({{1, 8}}), {}, {}, 10, 10));
    Picture q(64, 32, 200);
    latch = false;
    DrawItems(e.sets[0].items, q.P(), &latch);
    EXPECT_EQ(DefaultTable(4)[1].y, q.Y(10, 10));
    EXPECT_EQ(DefaultTable(4)[1].y, q.Y(17, 11));
    EXPECT_EQ(200, q.Y(10, 12));
    EXPECT_EQ(DefaultTable(4)[1].cr, q.v[5 * 32 + 5]);
}

TEST(DvbSubtitle, PartialOpacityBlends)
{
    // Y 16 at opacity 128 over 200: 200 - ((184 * 128) >> 8) = 108.
    const std::vector<ClutDef> clut = {{1, 0x40, true, 16, 128, 128, 127}};
    Decoded d;
    d.Parse(OneObjectSet(2, String4({{1, 4}}), String4({{1, 4}}), clut, 0, 0));
    Picture pic(16, 4, 200);
    bool latch = false;
    DrawItems(d.sets[0].items, pic.P(), &latch);
    EXPECT_EQ(108, pic.Y(0, 0));
    EXPECT_EQ(108, pic.Y(3, 1));
    EXPECT_EQ(200, pic.Y(4, 0));
}

TEST(DvbSubtitle, ModeChangeLatch)
{
    Decoded d;
    d.Parse(OneObjectSet(2, String4({{1, 4}}), {}, {}, 0, 0, 16, 4, 2));
    ASSERT_EQ(2, d.sets[0].items[0].pageState);
    Picture pic(16, 4, 200);
    bool latch = true; // a mode-change set drew already in this composition
    DrawItems(d.sets[0].items, pic.P(), &latch);
    EXPECT_EQ(200, pic.Y(0, 0));
    latch = false;
    DrawItems(d.sets[0].items, pic.P(), &latch);
    EXPECT_NE(200, pic.Y(0, 0));
    EXPECT_TRUE(latch);
}

} // namespace
