// The display window's and on-screen display's platform-free rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DisplayGeometry.h"
#include "OSDLogic.h"

namespace {

DisplayRect R(int l, int t, int r, int b)
{
    DisplayRect x;
    x.left = l, x.top = t, x.right = r, x.bottom = b;
    return x;
}

// Cuts or pads s to the 40 columns of a row; no terminator is added.
void Row(char out[40], const std::string& s)
{
    std::memset(out, ' ', 40);
    std::memcpy(out, s.data(), s.size() < 40 ? s.size() : 40);
}

} // namespace

TEST(DisplayGeometry, AspectAreaOfMaximisedWindow)
{
    // The bars follow from the ratios: 4:3 at height 1080 is 1440 wide and leaves 240 on each side
    // of 1920; 16:9 at width 1024 is 576 high and leaves 96 above and below; 16:10 at width 1280
    // is 800 high and leaves 112. Aspect values 3 and 7 leave the area as it is.
    struct Case {
        int w, h, aspect, monitor;
        DisplayRect area;
    } cases[] = {
        {1920, 1080, 0, 0, R(240, 0, 1680, 1080)}, // 4:3 on square pixels: side bars
        {1024, 768, 1, 1, R(0, 96, 1024, 672)},    // 16:9 on a 4:3 monitor: bars top and bottom
        {1024, 768, 0, 1, R(0, 0, 1024, 768)},     // equal: unchanged
        {1280, 1024, 2, 2, R(0, 112, 1280, 912)},  // 16:10 on 5:4
        {1920, 1080, 3, 0, R(0, 0, 1920, 1080)},   // "DisplayAspect" 3 never changes it
        {1920, 1080, 7, 1, R(0, 0, 1920, 1080)},   {0, 0, 0, 0, R(0, 0, 0, 0)}, // nothing to divide
    };
    for (const Case& c : cases) {
        const DisplayRect a = AspectVideoArea(R(0, 0, c.w, c.h), c.aspect, c.monitor);
        EXPECT_EQ(a, c.area) << c.w << "x" << c.h << " aspect " << c.aspect << " monitor " << c.monitor << ": "
                             << a.left << "," << a.top << "," << a.right << "," << a.bottom;
    }
}

TEST(DisplayGeometry, TrimMakesXEvenAndYMultipleOfFour)
{
    const VideoTrim t = ComputeVideoTrim(720, 576, 20);
    // dest holds origin and size: the trim is taken off the origin once and added to the size
    // twice, 720 + 2 * 14 = 748 and 576 + 2 * 8 = 592.
    EXPECT_EQ(t.x, 14);
    EXPECT_EQ(t.y, 8);
    EXPECT_EQ(t.dest[0], -14);
    EXPECT_EQ(t.dest[1], -8);
    EXPECT_EQ(t.dest[2], 748);
    EXPECT_EQ(t.dest[3], 592);
    const VideoTrim none = ComputeVideoTrim(720, 576, 0);
    EXPECT_EQ(none.dest[2], 720);
    EXPECT_EQ(none.dest[3], 576);
}

TEST(DisplayGeometry, SizingKeepsPictureAspect)
{
    // 600 pixels of client width, no frame: 16:10 gives 375.
    EXPECT_EQ(AspectSizingBottom(R(0, 0, 600, 10), 0, 0, 2), 375);
    // Width 640 less 40 of frame is 600, which 4:3 turns into 450; the top 20 and the frame's 30
    // are added to that.
    EXPECT_EQ(AspectSizingBottom(R(10, 20, 650, 30), 40, 30, 0), 20 + 450 + 30);
    EXPECT_EQ(AspectSizingBottom(R(0, 0, 656, 1), 16, 0, 1), 360);
    EXPECT_EQ(AspectSizingBottom(R(0, 0, 600, 123), 0, 0, 3), 123);
}

TEST(OSDLogic, LevelCells)
{
    // Returns how many cells are filled and the last one; a last index one below the count shows
    // that the bar starts at 0 and has no holes.
    auto filled = [](int value, int range) {
        int n = 0, last = -1;
        for (int i = 0; i < kOSDLevelCells; ++i)
            if (OSDLevelCellFilled(i, value, range))
                ++n, last = i;
        return std::make_pair(n, last);
    };
    EXPECT_EQ(filled(50, 100), std::make_pair(15, 14));
    EXPECT_EQ(filled(100, 100), std::make_pair(30, 29));
    EXPECT_EQ(filled(0, 100).first, 0);
    EXPECT_EQ(filled(10, 20).first, 15);
    // 600 pixels over 30 cells is a pitch of 20, so cell 3 starts at 60; 15 of the 20 are drawn.
    const DisplayRect c = OSDLevelCellRect(3, R(0, 0, 600, 20));
    EXPECT_EQ(c.left, 60);
    EXPECT_EQ(c.Width(), 15);
}

TEST(OSDLogic, PlacementAndOverlaySize)
{
    // v is 720 x 576 at (10, 20), and the expected numbers are fractions of it cut to whole
    // pixels: 36 is a twentieth of the width, 57 a tenth of the height, 432 three quarters of it,
    // 648 nine tenths of the width and 115 a fifth of the height.
    const DisplayRect v = R(10, 20, 730, 596);
    EXPECT_EQ(OSDPlacement(OSD_MODE_TEXT, v, 5, 10, 10), R(10 + 36, 20 + 57, 730, 20 + 57 + 57));
    EXPECT_EQ(OSDPlacement(OSD_MODE_LEVEL, v, 0, 0, 10), R(46, 20 + 432, 46 + 648, 452 + 115));
    EXPECT_EQ(OSDPlacement(OSD_MODE_ZOOM_MAP, v, 0, 0, 10), R(46, 48, 46 + 96, 48 + 72));
    EXPECT_EQ(OSDPlacement(OSD_MODE_BANNER, v, 0, 0, 10), R(46, 48, 46 + 360, 48 + 144));
    int w = 0, h = 0;
    ASSERT_TRUE(OSDOverlayBitmapSize(648, 115, 576, 576, &w, &h));
    EXPECT_EQ(h, 115);
    EXPECT_EQ(w, 648);
    // 576 over 288 is 2, so both sides double.
    ASSERT_TRUE(OSDOverlayBitmapSize(400, 100, 576, 288, &w, &h));
    EXPECT_EQ(h, 200);
    EXPECT_EQ(w, 800);
    // Zero sizes answer no bitmap rather than dividing by them.
    EXPECT_FALSE(OSDOverlayBitmapSize(400, 0, 576, 288, &w, &h));
    EXPECT_FALSE(OSDOverlayBitmapSize(400, 100, 576, 0, &w, &h));
    EXPECT_FALSE(OSDOverlayBitmapSize(400, 100, 0, 288, &w, &h));
}

TEST(OSDLogic, ZoomMapArea)
{
    // The inner rectangle is scaled from the picture to a 96 x 72 map: 180 * 96 / 720 = 24 and 144
    // * 72 / 576 = 18. A picture without width gives an empty area.
    EXPECT_EQ(OSDZoomMapArea(R(0, 0, 720, 576), R(180, 144, 540, 432), 96, 72), R(24, 18, 72, 54));
    EXPECT_TRUE(OSDZoomMapArea(R(0, 0, 0, 576), R(1, 1, 2, 2), 96, 72).IsEmpty());
}

TEST(OSDLogic, BannerRecordBoundsNameAndTime)
{
    unsigned char rec[kOSDEventRecordBytes] = {};
    auto put32 = [&](size_t off, int32_t v) { std::memcpy(rec + off, &v, 4); };
    rec[0] = 1;
    // Minute, hour, day, month and year, four bytes each. 23:45 plus 30 minutes passes midnight
    // and has to read 00:15.
    put32(8, 45), put32(12, 23), put32(16, 17), put32(20, 12), put32(24, 2026);
    const uint16_t duration = 30;
    std::memcpy(rec + 40, &duration, 2);
    // A name that fills the record to its end without a terminator.
    for (size_t off = 48; off < kOSDEventRecordBytes; off += 2)
        rec[off] = 'A';
    OSDEvent e = ReadOSDEvent(rec);
    EXPECT_TRUE(e.present);
    // The name starts at byte 48 with two bytes a character; without a terminator it has to stop
    // at the record's end.
    EXPECT_EQ(e.name.size(), (kOSDEventRecordBytes - 48) / 2);
    EXPECT_EQ(e.timeText, "23:45 - 00:15");
    EXPECT_EQ(e.duration, 30);
    // Pairs of offset and bad value. Each goes into a fresh copy, so one field at a time is out of
    // range and has to empty the time text.
    for (auto bad : {std::make_pair(8, 60), {12, 24}, {16, 0}, {20, 13}, {24, -5}, {12, -1}}) {
        unsigned char copy[kOSDEventRecordBytes];
        std::memcpy(copy, rec, sizeof(copy));
        std::memcpy(copy + bad.first, &bad.second, 4);
        EXPECT_TRUE(ReadOSDEvent(copy).timeText.empty()) << bad.first << "=" << bad.second;
    }
    rec[0] = 0;
    EXPECT_FALSE(ReadOSDEvent(rec).present);
    EXPECT_FALSE(ReadOSDEvent(nullptr).present);
}

TEST(TeletextPages, ListStaysOrderedAndSteps)
{
    CTeletextPageList list;
    EXPECT_EQ(list.Next(0x100), 0u);
    EXPECT_TRUE(list.Add(0x200));
    EXPECT_TRUE(list.Add(0x100));
    EXPECT_TRUE(list.Add(0x150));
    EXPECT_FALSE(list.Add(0x150));
    EXPECT_EQ(list.Pages(), (std::vector<unsigned>{0x100, 0x150, 0x200}));
    // Stepping wraps at both ends; a page that is not in the list leads to the first one in either
    // direction.
    EXPECT_EQ(list.Next(0x200), 0x100u);
    EXPECT_EQ(list.Next(0x100), 0x150u);
    EXPECT_EQ(list.Prev(0x100), 0x200u);
    EXPECT_EQ(list.Prev(0x200), 0x150u);
    EXPECT_EQ(list.Next(0x999), 0x100u);
    EXPECT_EQ(list.Prev(0x999), 0x100u);
    // Any program can post a page number: none past the store enters.
    EXPECT_FALSE(list.Add(20480));
    EXPECT_FALSE(list.Add(0xFFFFFFFFu));
    EXPECT_TRUE(list.Add(20479));
    EXPECT_EQ(list.Pages().size(), 4u);
}

TEST(TeletextPages, AttributeBytesIntoCells)
{
    char text[40];
    Row(text, "A\x01R\x12\x23\x7F\x1D\x40\x0CZ");
    // Written by hand because a zero inside the literal would have ended the string.
    text[10] = 0x00;
    TeletextCell cells[40];
    TeletextRowCells(text, cells);
    // Plain text: white on black.
    EXPECT_FALSE(cells[0].background);
    EXPECT_EQ(cells[0].ch, 'A');
    EXPECT_EQ(cells[0].colour, 0xFFFFFFu);
    EXPECT_EQ(cells[0].back, 0u);
    // Alphanumeric red: a background cell, then red text.
    EXPECT_TRUE(cells[1].background);
    EXPECT_EQ(cells[1].ch, 0xDF);
    EXPECT_EQ(cells[1].colour, 0u);
    // Colours keep red in the lowest byte, so 0x0000FF is red.
    EXPECT_EQ(cells[2].colour, 0x0000FFu);
    // Mosaic green: sixels at +0x60, capitals stay as they are.
    EXPECT_EQ(cells[4].ch, 0x83);
    EXPECT_EQ(cells[4].colour, 0x00FF00u);
    EXPECT_EQ(cells[5].ch, 0xDF);
    // New background takes the foreground colour.
    EXPECT_TRUE(cells[6].background);
    EXPECT_EQ(cells[6].colour, 0x00FF00u);
    EXPECT_EQ(cells[7].ch, 0x40);
    EXPECT_EQ(cells[7].back, 0x00FF00u);
    // 0x0C: back to alphanumerics.
    EXPECT_EQ(cells[9].ch, 'Z');
    EXPECT_EQ(cells[9].back, 0x00FF00u);
    // 0x00: black foreground.
    EXPECT_TRUE(cells[10].background);
    EXPECT_EQ(cells[11].colour, 0u);
}

TEST(TeletextPages, InitialColoursByTheParsersTable)
{
    EXPECT_EQ(TeletextInitialColour(8, 1), 0xFFFFFFu); // what the parser writes: white
    EXPECT_EQ(TeletextInitialColour(1, 0), 0x808080u); // and grey
    EXPECT_EQ(TeletextInitialColour(0, 5), 0u);
    // 9, -1 and 0x7FFFFFFF lie outside the table, so the second argument comes back as the colour.
    EXPECT_EQ(TeletextInitialColour(9, 0x123456), 0x123456u);
    EXPECT_EQ(TeletextInitialColour(-1, 0x123456), 0x123456u);
    EXPECT_EQ(TeletextInitialColour(0x7FFFFFFF, 7), 7u);
}

TEST(TeletextPages, HeaderCentredOnce)
{
    char text[40];
    std::memset(text, ' ', 40);
    std::memcpy(text + 8, "TELETEXT 100 TUE 17 DEC", 23); // columns 8 to 30
    text[31] = 'X';                                       // to 31
    // The shift is half of the columns left free: 24 visible characters leave 16, so the text
    // moves by 8 to column 16, and the X would land on column 39, which holds the terminator.
    ASSERT_TRUE(TeletextCentreHeader(text));
    EXPECT_EQ(std::string(text, 16), std::string(16, ' '));
    EXPECT_EQ(std::string(text + 16, 23), "TELETEXT 100 TUE 17 DEC");
    EXPECT_EQ(text[39], 0);
    // Nothing visible: unchanged.
    char blank[40];
    std::memset(blank, ' ', 40);
    EXPECT_FALSE(TeletextCentreHeader(blank));
    EXPECT_EQ(blank[39], ' ');
    // A row with an early zero keeps only its bytes before it.
    char shortRow[40];
    std::memset(shortRow, ' ', 40);
    shortRow[10] = 'A', shortRow[11] = 'B', shortRow[12] = 0;
    // Two characters leave 38 free columns, so A moves by 19 from column 10 to 29.
    ASSERT_TRUE(TeletextCentreHeader(shortRow));
    EXPECT_EQ(std::string(shortRow), std::string(19 + 10, ' ') + "AB");
    EXPECT_EQ(shortRow[32], ' '); // bytes behind the terminator stay
}

TEST(TeletextPages, HitTestOnPageNumbers)
{
    char text[40];
    Row(text, "xxP123 yy 1234 456    789");
    EXPECT_EQ(TeletextHitTestRow(text, 3), 0x123); // the digit 1 of P123
    EXPECT_EQ(TeletextHitTestRow(text, 5), 0x123);
    EXPECT_EQ(TeletextHitTestRow(text, 12), -1); // second digit of 1234
    EXPECT_EQ(TeletextHitTestRow(text, 15), 0x456);
    EXPECT_EQ(TeletextHitTestRow(text, 8), -1);
    // Columns at both edges read inside the row.
    Row(text, "123");
    EXPECT_EQ(TeletextHitTestRow(text, 0), 0x123);
    Row(text, std::string(36, ' ') + " 789");
    EXPECT_EQ(TeletextHitTestRow(text, 39), 0x789);
    EXPECT_EQ(TeletextHitTestRow(text, 40), -1);
    EXPECT_EQ(TeletextHitTestRow(text, -1), -1);
    int col = 0, row = 0;
    // 400 pixels over 40 columns is 10 each, so x 130 lies in column 3.
    ASSERT_TRUE(TeletextCellAt(R(100, 100, 500, 340), 130, 125, &col, &row));
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 2);
    EXPECT_FALSE(TeletextCellAt(R(100, 100, 500, 340), 99, 125, &col, &row));
    EXPECT_FALSE(TeletextCellAt(R(0, 0, 0, 0), 0, 0, &col, &row));
}

TEST(TeletextPages, FontByNationalOption)
{
    EXPECT_STREQ(TeletextFontFace(0), "WST_Engl");
    EXPECT_STREQ(TeletextFontFace(4), "WST_Germ");
    EXPECT_STREQ(TeletextFontFace(6), "WST_Ital");
    // Options outside 0 to 6 fall back to the English face.
    EXPECT_STREQ(TeletextFontFace(7), "WST_Engl");
    EXPECT_STREQ(TeletextFontFace(-3), "WST_Engl");
}

TEST(TeletextPages, PageCopyFromStoreOfAnyBytes)
{
    // A small block of the store's layout: page 1 with a row of any bytes, one absent row.
    std::vector<unsigned char> block(kTeletextRecordBytes * kTeletextRowsPerPage * 2, 0xFF);
    // The block holds pages 0 and 1, filled with 0xFF, which makes present read as -1.
    TeletextStoreView view(block.data(), block.size());
    TeletextRowRecord rows[kTeletextRowsPerPage];
    view.CopyPage(1, rows);
    EXPECT_EQ(rows[0].present, -1);
    // Past the block's end: zero rows, no read beyond it.
    view.CopyPage(2, rows);
    // rows still held page 1, so zeros here show that CopyPage clears what it cannot read.
    EXPECT_EQ(rows[0].present, 0);
    EXPECT_EQ(rows[24].present, 0);
    view.CopyPage(kTeletextPageCount, rows);
    EXPECT_EQ(rows[0].present, 0);
    EXPECT_EQ(TeletextPageRecord(0x123), 0x123 * 25);
    // 25 records a page, rows 0 to 24; row 25 would be the next page's first and gives -1.
    EXPECT_EQ(TeletextRecordIndex(0x123, 24, false), 0x123 * 25 + 24);
    EXPECT_EQ(TeletextRecordIndex(0x123, 25, false), -1);
}
