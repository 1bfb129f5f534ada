// The teletext page store's record rules and bounds, and the national
// subsets as the display and the subtitle text follow them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TeletextNational.h"
#include "TeletextStore.h"
#include "TeletextTextPage.h"

// A page takes 25 consecutive records, so row r of page p is record p * 25 + r: 0x100 is 256, and
// its row 5 gives 6400 + 5. Page 20479 is the highest one taken and ends at record 511999. The
// subtitle cases give 4096 plus the row whatever their page, as 0x888 with row 22 gives 4118. A
// page or row out of range gives -1.
TEST(TeletextStore, RecordIndexes)
{
    struct Case {
        int page, row;
        bool subtitle;
        int64_t index;
    };
    const Case cases[] = {
        {0x100, 0, false, 6400}, {0x100, 5, false, 6405},    {0x8FF, 24, false, 57599}, {0x888, 22, true, 4118},
        {0x100, 0, true, 4096},  {20479, 24, false, 511999}, {20480, 0, false, -1},     {-1, 0, false, -1},
        {0x100, 25, false, -1},  {0x100, -1, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page * 100 + c.row);
        EXPECT_EQ(TeletextRecordIndex(c.page, c.row, c.subtitle), c.index);
    }
    EXPECT_EQ(TeletextPageRecord(0x123), 0x123 * 25);
}

TEST(TeletextStore, ViewStaysInsideItsBlock)
{
    // The ten spare bytes do not make up a record, and their 0xAA fill would show a write past
    // record 29.
    std::vector<unsigned char> block(kTeletextRecordBytes * 30 + 10, 0xAA);
    TeletextStoreView view(block.data(), block.size());
    EXPECT_EQ(view.Count(), 30u);
    TeletextRowRecord r{};
    r.present = 1;
    r.page = 7;
    EXPECT_TRUE(view.Put(29, r));
    EXPECT_FALSE(view.Put(30, r));
    EXPECT_FALSE(view.Put(-1, r));
    TeletextRowRecord back{};
    EXPECT_TRUE(view.Get(29, &back));
    EXPECT_EQ(back.page, 7);
    EXPECT_FALSE(view.Get(30, &back));
    // The range asked for runs past record 29, the last one, and must be cut there.
    view.Clear(28, 100);
    // Get still succeeds on a cleared record: its result is about the index, while present tells
    // whether the record is filled.
    EXPECT_TRUE(view.Get(29, &back));
    EXPECT_EQ(back.present, 0);
    EXPECT_EQ(block[kTeletextRecordBytes * 30], 0xAA) << "the tail beyond the last record is untouched";
    // A page reaching past the block reads as zeros there.
    TeletextRowRecord rows[kTeletextRowsPerPage];
    view.CopyPage(1, rows);
    EXPECT_EQ(rows[3].present, 0);
    EXPECT_FALSE(TeletextStoreView().IsOpen());
    EXPECT_FALSE(TeletextStoreView().Put(0, r));
}

TEST(TeletextNational, ThirteenPositionsPerOption)
{
    const uint8_t positions[] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
    // Spot values: German and Czech letters, English symbols.
    EXPECT_EQ(TeletextNationalUnicode(4, 0x5B), 0x00C4);
    EXPECT_EQ(TeletextNationalUnicode(4, 0x7E), 0x00DF);
    EXPECT_EQ(TeletextNationalUnicode(3, 0x24), 0x016F);
    EXPECT_EQ(TeletextNationalUnicode(0, 0x23), 0x00A3);
    EXPECT_EQ(TeletextNationalUnicode(5, 0x23), 0x00E7);
    EXPECT_EQ(TeletextNationalUnicode(1, 0x40), 0x00E0);
    EXPECT_EQ(TeletextNationalWindows1252(3, 0x24), 'u') << "u-ring has no Windows-1252 byte";
    // 0x9A is s with caron in Windows-1252, so a letter beyond Latin-1 keeps a byte of its own
    // where there is one.
    EXPECT_EQ(TeletextNationalWindows1252(3, 0x7E), 0x9A);
    for (int option = 0; option < 8; ++option) {
        for (int code = 0x20; code < 0x80; ++code) {
            const bool national = std::memchr(positions, code, sizeof(positions)) != nullptr;
            if (!national) {
                EXPECT_EQ(TeletextNationalUnicode(option, code), code);
            }
            // '?' maps to itself, so only at the other codes would a '?' mean a character without
            // a byte.
            if (code != '?') {
                EXPECT_NE(TeletextNationalWindows1252(option, code), '?') << "every character has a byte";
            }
        }
        // Option 7 reads as English.
        for (uint8_t p : positions)
            EXPECT_EQ(TeletextNationalUnicode(7, p), TeletextNationalUnicode(0, p));
    }
    // An option outside 0 to 7 still gets an answer, here the one of option 0.
    EXPECT_EQ(TeletextNationalUnicode(9, 0x23), TeletextNationalUnicode(0, 0x23));
}

TEST(TeletextNational, RowsMapTextCellsOnly)
{
    // Alpha text, then a mosaic colour (set-after): mosaic cells stay codes,
    // blast-through capitals are text; an alpha colour returns to text.
    const uint8_t codes[] = {0x5B, 0x11, 0x5B, 0x7E, 0x23, 0x02, 0x7E, 0x5B};
    unsigned char out[sizeof(codes)];
    TeletextRowToWindows1252(4, codes, sizeof(codes), out);
    // With option 4, 0x5B becomes 0xC4 in cells 0, 2 and 7. 0x7E stays a code in cell 3, under the
    // mosaic colour, and becomes 0xDF in cell 6, after the alpha colour 0x02.
    const unsigned char want[] = {0xC4, 0x11, 0xC4, 0x7E, 0x23, 0x02, 0xDF, 0xC4};
    EXPECT_EQ(std::memcmp(out, want, sizeof(want)), 0);
    bool text[sizeof(codes)];
    TeletextTextCells(codes, sizeof(codes), text);
    // The colour codes in cells 1 and 5 are not text cells themselves.
    const bool wantText[] = {true, false, true, false, false, false, true, true};
    for (size_t i = 0; i < sizeof(codes); ++i)
        EXPECT_EQ(text[i], wantText[i]) << i;
}
