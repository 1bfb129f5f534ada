#include "SkinLogic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(SkinButtonRow, DisabledThenPressedThenHover)
{
    struct Case {
        bool disabled, pressed, hover;
        int row;
    };
    const Case cases[] = {
        {false, false, false, SKIN_ROW_NORMAL},  {false, false, true, SKIN_ROW_HOVER},
        {false, true, false, SKIN_ROW_PRESSED},  {false, true, true, SKIN_ROW_PRESSED},
        {true, false, false, SKIN_ROW_DISABLED}, {true, true, true, SKIN_ROW_DISABLED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkinButtonRow(c.disabled, c.pressed, c.hover), c.row) << c.disabled << c.pressed << c.hover;
}

TEST(CSkinSliderModel, PositionStaysInTheAllowedRange)
{
    CSkinSliderModel m;
    m.SetRange(0, 200);
    ASSERT_TRUE(m.SetLimits(20, 150));
    struct Case {
        int value, stored;
    };
    const Case cases[] = {{151, 150}, {1000, 150}, {19, 20}, {-5, 20}, {20, 20}, {150, 150}, {77, 77}};
    for (const Case& c : cases) {
        EXPECT_EQ(m.SetPos(c.value), c.stored) << c.value;
        EXPECT_EQ(m.m_nPos, c.stored);
    }
    // Limits whose maximum lies below the minimum are refused and change nothing.
    EXPECT_FALSE(m.SetLimits(90, 10));
    EXPECT_EQ(m.m_nAllowedMin, 20);
    EXPECT_EQ(m.m_nAllowedMax, 150);
    // A new range resets the allowed range and puts the position at the minimum.
    m.SetRange(0, 50);
    EXPECT_EQ(m.m_nAllowedMax, 50);
    EXPECT_EQ(m.m_nPos, 0);
}

TEST(CSkinSliderModel, MousePositionMapsToAValue)
{
    // 210 wide, thumb 10 wide: margin 5, track 210 - 10 - 1 = 199.
    CSkinSliderModel h;
    h.m_nWidth = 210;
    h.m_nHeight = 12;
    h.m_nMargin = 5;
    h.SetRange(0, 398);
    // Vertical 10 x 61, margin 2: track 56; values grow upwards.
    CSkinSliderModel v = h;
    v.m_bVertical = true;
    v.m_nWidth = 10;
    v.m_nHeight = 61;
    v.m_nMargin = 2;
    v.SetRange(0, 100);
    struct Case {
        const CSkinSliderModel* m;
        int x, y, value;
    };
    const Case cases[] = {
        {&h, 0, 6, 0},     {&h, 4, 6, 0},     // inside the left margin: the minimum
        {&h, 5, 6, 0},     {&h, 104, 6, 198}, // (x - m) * 398 / 199
        {&h, 204, 6, 398}, {&h, 205, 6, 398}, // past the track: the maximum
        {&v, 5, 60, 0},    {&v, 5, 58, 0},    // bottom margin
        {&v, 5, 30, 50},                      // e = 30, (30 - 2) * 100 / 56
        {&v, 5, 2, 100},   {&v, 5, 0, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.m->ValueAt(c.x, c.y), c.value) << (c.m->m_bVertical ? "v " : "h ") << c.x << "," << c.y;
    // A click in the margin asks for the range minimum; SetPos raises it to the allowed minimum.
    ASSERT_TRUE(h.SetLimits(40, 398));
    EXPECT_EQ(h.SetPos(h.ValueAt(2, 6)), 40);
}

TEST(CSkinSliderModel, DegenerateGeometryDoesNotDivideByZero)
{
    CSkinSliderModel m;
    m.m_nWidth = 9;
    m.m_nHeight = 9;
    m.m_nMargin = 4; // track of 0 pixels
    m.m_nThumbWidth = 8;
    m.m_nThumbHeight = 9;
    EXPECT_EQ(m.ValueAt(4, 4), 0);
    m.SetPos(100);
    int x = -1, y = -1;
    m.ThumbOrigin(x, y);
    EXPECT_EQ(x, 0); // 4 + 0 - 4: no track to move along
    EXPECT_EQ(y, 0);
    m.m_bShowRange = true;
    const SkinRect r = m.Highlight();
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.right, 4);
}

// A range whose maximum lies below its minimum is refused, whatever the gap;
// the slider keeps what it had.
TEST(CSkinSliderModel, EmptyRangesAreRefused)
{
    const int ranges[][2] = {{10, 9}, {10, 5}, {0, -1}, {INT32_MAX, INT32_MIN}};
    for (const auto& range : ranges) {
        CSkinSliderModel m;
        m.m_nWidth = 210;
        m.m_nHeight = 12;
        m.m_nMargin = 5;
        m.m_nThumbWidth = 10;
        m.m_nThumbHeight = 12;
        ASSERT_TRUE(m.SetRange(0, 99));
        m.SetPos(40);
        EXPECT_FALSE(m.SetRange(range[0], range[1])) << range[0] << ".." << range[1];
        EXPECT_EQ(m.m_nRangeMin, 0);
        EXPECT_EQ(m.m_nRangeMax, 99);
        EXPECT_EQ(m.m_nAllowedMin, 0);
        EXPECT_EQ(m.m_nAllowedMax, 99);
        EXPECT_EQ(m.m_nPos, 40);
        int x, y;
        m.ThumbOrigin(x, y);
        EXPECT_EQ(x, 5 + 199 * 40 / 100 - 5); // track 210 - 10 - 1
    }
}

// Whatever the range, the thumb stays on its track, the highlight inside the
// control and a click asks for a value of the range: at each end exactly.
TEST(CSkinSliderModel, ThumbAndClicksStayInsideTheControlForAnyRange)
{
    const int ranges[][2] = {{0, 0}, {10, 10}, {10, 11}, {-50, 50}, {1000, 100000}, {-2000000000, 2000000000}};
    for (const bool vertical : {false, true}) {
        for (const auto& range : ranges) {
            CSkinSliderModel m;
            m.m_bVertical = vertical;
            m.m_nWidth = vertical ? 12 : 210;
            m.m_nHeight = vertical ? 210 : 12;
            m.m_nMargin = 5;
            m.m_nThumbWidth = vertical ? 12 : 10;
            m.m_nThumbHeight = vertical ? 10 : 12;
            ASSERT_TRUE(m.SetRange(range[0], range[1]));
            const int lo = range[0], hi = range[1];
            const long long mid = (static_cast<long long>(lo) + hi) / 2;
            for (const long long pos : {static_cast<long long>(lo), mid, static_cast<long long>(hi)}) {
                m.SetPos(static_cast<int>(pos));
                int x, y;
                m.ThumbOrigin(x, y);
                // Centre of the thumb along the track: from m to m + track (199 pixels).
                const int centre = vertical ? 210 - 1 - (y + 5) : x + 5;
                EXPECT_GE(centre, 5) << vertical << " " << lo << ".." << hi << " at " << pos;
                EXPECT_LE(centre, 5 + 199) << vertical << " " << lo << ".." << hi << " at " << pos;
                if (pos == lo) {
                    EXPECT_EQ(centre, 5);
                }
                const SkinRect r = m.Highlight();
                EXPECT_GE(r.left, 0);
                EXPECT_GE(r.top, 0);
                EXPECT_LE(r.right, m.m_nWidth);
                EXPECT_LE(r.bottom, m.m_nHeight);
                EXPECT_LE(r.left, r.right);
                EXPECT_LE(r.top, r.bottom);
            }
            for (int along = 0; along < 210; along += 7) {
                const int v = vertical ? m.ValueAt(6, 210 - 1 - along) : m.ValueAt(along, 6);
                EXPECT_GE(v, lo) << along;
                EXPECT_LE(v, hi) << along;
            }
            EXPECT_EQ(vertical ? m.ValueAt(6, 209) : m.ValueAt(0, 6), lo);
            EXPECT_EQ(vertical ? m.ValueAt(6, 0) : m.ValueAt(209, 6), hi);
            // With show range the allowed range lights from its own minimum.
            m.m_bShowRange = true;
            const SkinRect all = m.Highlight();
            EXPECT_EQ(vertical ? all.bottom : all.left, vertical ? 210 - 1 - 5 : 5);
        }
    }
}

TEST(CSkinSliderModel, ThumbAndHighlight)
{
    CSkinSliderModel h;
    h.m_nWidth = 211;
    h.m_nHeight = 12;
    h.m_nMargin = 5;
    h.m_nThumbWidth = 10;
    h.m_nThumbHeight = 12;
    h.SetRange(0, 99); // R = 100, track 200
    h.SetPos(50);
    int x, y;
    h.ThumbOrigin(x, y);
    EXPECT_EQ(x, 5 + 200 * 50 / 100 - 5);
    EXPECT_EQ(y, 0);
    SkinRect r = h.Highlight(); // up to the thumb's right edge
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, x + 10);
    EXPECT_EQ(r.bottom, 12);

    // With show range, only the allowed range lights, wherever the thumb is.
    h.m_bShowRange = true;
    ASSERT_TRUE(h.SetLimits(25, 75));
    r = h.Highlight();
    EXPECT_EQ(r.left, 5 + 200 * 25 / 100);
    EXPECT_EQ(r.right, r.left + 200 * 50 / 100);
    // Allowed range narrower than the full range lights it even without show range.
    h.m_bShowRange = false;
    EXPECT_EQ(h.Highlight().left, r.left);

    CSkinSliderModel v;
    v.m_bVertical = true;
    v.m_nWidth = 12;
    v.m_nHeight = 105;
    v.m_nMargin = 2;
    v.m_nThumbWidth = 12;
    v.m_nThumbHeight = 4;
    v.SetRange(0, 99); // track 100
    v.SetPos(30);
    v.ThumbOrigin(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 105 - 2 - 1 - 30 - 2);
    r = v.Highlight(); // from the thumb's top down to the bottom
    EXPECT_EQ(r.top, y);
    EXPECT_EQ(r.bottom, 105);
    ASSERT_TRUE(v.SetLimits(10, 60));
    r = v.Highlight();
    EXPECT_EQ(r.top, 105 - 2 - 1 - 60);
    EXPECT_EQ(r.bottom, r.top + 50);
}

TEST(SkinScrollParam, ThumbPositionCodeAndLow16BitsOfThePosition)
{
    EXPECT_EQ(SkinScrollParam(0), 4u);
    EXPECT_EQ(SkinScrollParam(300), (300u << 16) | 4u);
    EXPECT_EQ(SkinScrollParam(0x12345), (0x2345u << 16) | 4u);
}

TEST(SkinDisplayDigit, LeadingZerosAndDroppedHighDigits)
{
    struct Case {
        int value, count;
        const char* shown;
    };
    const Case cases[] = {
        {5, 2, "05"},    {1234, 3, "234"}, {7, 3, "007"}, {0, 2, "00"}, {59, 2, "59"}, {2147483647, 12, "002147483647"},
        {-12, 3, "000"}, {9, 1, "9"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (int i = 0; i < c.count; ++i)
            shown += static_cast<char>('0' + SkinDisplayDigit(c.value, c.count, i));
        EXPECT_EQ(shown, c.shown) << c.value;
    }
}
