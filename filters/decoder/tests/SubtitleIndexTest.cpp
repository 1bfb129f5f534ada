// Subtitle index files: lines and records written and read back, signs and
// long times, the 1.5 s advance on loading, damaged records and base names.
#include "SubtitleIndex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "DvbSubtitle.h"

using namespace tvxsub;

namespace {

// The base has no extension, since the tests add .tsb for the text file and .tst for the records
// to the same name.
std::string TempBase(const char* name)
{
    return (::testing::TempDir() + name);
}

// Each step of the loop adds one run to each field, on alternating rows. Item(10, 3) ends with a
// run of length 12 on row 504 at the top and 505 at the bottom.
DisplayItem Item(int x, int runs)
{
    DisplayItem item;
    item.x = x, item.y = 500, item.width = 100, item.height = 20, item.clutCount = 16;
    item.table = DefaultTable(4);
    for (int i = 0; i < runs; ++i) {
        Run r;
        r.colour = uint8_t(1 + i % 15);
        r.x = x + i, r.y = 500 + 2 * i, r.length = int16_t(10 + i);
        // The list takes a copy, so moving r down one row afterwards changes only the run for the
        // bottom field.
        item.top.push_back(r);
        r.y += 1;
        item.bottom.push_back(r);
    }
    return item;
}

// Formatting subtracts the base time, so 11500 against 10000 prints as 1.5 s. Parsing takes off a
// further 1500 ms, which turns that line into 0 and can make small times negative. Hours do not
// wrap at 24, and filepos is read as hexadecimal.
TEST(SubtitleIndex, LinesKeepTheirSignsAndHours)
{
    EXPECT_EQ("timestamp: 00:00:01:500, 00:00:04:000, filepos: 0000001c", FormatIndexLine(11500, 14000, 10000, 0x1c));
    EXPECT_EQ("timestamp: -00:00:01:000, 00:00:02:000, filepos: 00000000", FormatIndexLine(-1000, 2000, 0, 0));
    EXPECT_EQ("timestamp: 61:00:00:000, 61:00:01:000, filepos: 00000000",
              FormatIndexLine(61 * 3600000LL, 61 * 3600000LL + 1000, 0, 0));
    const struct {
        const char* line;
        bool ok;
        int64_t start, stop;
        uint32_t pos;
    } cases[] = {
        {"timestamp: 00:00:01:500, 00:00:04:000, filepos: 0000001c", true, 0, 2500, 0x1c},
        {"timestamp: -00:00:01:000, 00:00:02:000, filepos: 00000000", true, -2500, 500, 0},
        {"timestamp: -00:00:01:000, -00:00:02:000, filepos: 00000010", true, -2500, -3500, 16},
        {"timestamp: 61:00:00:000, 61:00:01:000, filepos: ff", true, 61 * 3600000LL - 1500, 61 * 3600000LL - 500, 255},
        {"timestamp: 00:00:01, 00:00:04:000, filepos: 0", false, 0, 0, 0},
        {"timestamp: 00:00:01:000 00:00:04:000, filepos: 0", false, 0, 0, 0},
        {"timestamp: 00:00:01:000, 00:00:04:000", false, 0, 0, 0},
        {"something else", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        IndexLine l;
        EXPECT_EQ(c.ok, ParseIndexLine(c.line, &l)) << c.line;
        // Refused lines have no expected values, so the fields are compared only after a
        // successful parse.
        if (c.ok) {
            EXPECT_EQ(c.start, l.start) << c.line;
            EXPECT_EQ(c.stop, l.stop) << c.line;
            EXPECT_EQ(c.pos, l.filepos) << c.line;
        }
    }
}

// Builds a record, reads it back, then damages copies of it one at a time. The last check uses one
// run per field for every 32 bytes of the buffer and one more, so at 16 bytes a run the runs alone
// are too large.
TEST(SubtitleIndex, RecordsRoundTripAndAreChecked)
{
    std::vector<DisplayItem> items = {Item(10, 3), Item(200, 0)};
    items[0].pageState = 1;
    std::vector<uint8_t> rec;
    ASSERT_TRUE(BuildIndexRecord(items, &rec));
    // Three top and three bottom runs of the first item make the 6 times 16 bytes; the second item
    // adds only its head.
    EXPECT_EQ(8 + 2 * kIndexItemHeadBytes + 6 * 16, rec.size());
    std::vector<DisplayItem> back;
    ASSERT_TRUE(ParseIndexRecord(rec.data(), rec.size(), &back));
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(1, back[0].pageState);
    EXPECT_EQ(16, back[0].clutCount);
    EXPECT_EQ(DefaultTable(4)[5].y, back[0].table[5].y) << "the default table is written with the item";
    EXPECT_EQ(0, back[0].table[16].y) << "entries past the count are zero";
    ASSERT_EQ(3u, back[0].top.size());
    EXPECT_EQ(12, back[0].top[2].length);
    EXPECT_EQ(505, back[0].bottom[2].y);
    // Every cut, and counts that pass the record, are refused.
    for (size_t n : {size_t(0), size_t(7), size_t(8 + 100), rec.size() - 1})
        EXPECT_FALSE(ParseIndexRecord(rec.data(), n, &back)) << n;
    std::vector<uint8_t> bad = rec;
    bad[8 + 7196] = 200; // top run count past the item
    EXPECT_FALSE(ParseIndexRecord(bad.data(), bad.size(), &back));
    bad = rec;
    bad[0] = 3; // one item more than the record holds
    EXPECT_FALSE(ParseIndexRecord(bad.data(), bad.size(), &back));
    // Too large for the assembly buffer.
    EXPECT_FALSE(BuildIndexRecord({Item(0, (kIndexRecordBytes / 32) + 1)}, &rec));
}

// The writer lives in an inner scope, so its destructor has run before the files are read. The
// text keeps the unshifted times, and the 1.5 s come off on loading: 12000 less the base 10000 is
// stored as 2000 and loaded as 500.
TEST(SubtitleIndex, WrittenFilesLoadBack)
{
    const std::string base = TempBase("tvx_index_rt");
    {
        CSubtitleIndexWriter w;
        w.Open(base);
        ASSERT_TRUE(w.IsOpen());
        // The stop of 30000 lies past the next start, so the loaded entry ends at 15000 - 10000 -
        // 1500 = 3500.
        EXPECT_TRUE(w.Write(12000, 30000, 10000, {Item(10, 2)})); // closed by the next
        EXPECT_TRUE(w.Write(15000, 19000, 10000, {Item(20, 1), Item(30, 1)}));
    }
    std::ifstream text(base + ".tsb", std::ios::binary);
    std::stringstream all;
    all << text.rdbuf();
    EXPECT_EQ(0u, all.str().find(std::string(kIndexHeader) + "\r\n\r\ntimestamp: 00:00:02:000, "));
    std::vector<IndexEntry> entries;
    ASSERT_EQ(1, LoadSubtitleIndex(base, &entries, nullptr));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(500, entries[0].line.start);
    EXPECT_EQ(3500, entries[0].line.stop) << "closed at the next start";
    EXPECT_EQ(3500, entries[1].line.start);
    EXPECT_EQ(7500, entries[1].line.stop);
    EXPECT_EQ(2u, entries[1].items.size());
    EXPECT_EQ(30, entries[1].items[1].x);
    // A damaged first record drops its entry only: each is read at its filepos.
    {
        std::FILE* f = std::fopen((base + ".tst").c_str(), "r+b");
        ASSERT_TRUE(f);
        const uint8_t junk[4] = {0xFF, 0xFF, 0xFF, 0x7F};
        // The file is opened for update and four bytes are overwritten in place, so the length and
        // the position of the second record stay as they were.
        std::fseek(f, 4, SEEK_SET);
        std::fwrite(junk, 1, 4, f);
        std::fclose(f);
    }
    ASSERT_EQ(1, LoadSubtitleIndex(base, &entries, nullptr));
    // The vector still held two entries from the load before, so a count of one also shows that
    // loading replaces its contents.
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(3500, entries[0].line.start);
}

TEST(SubtitleIndex, VersionsAndNames)
{
    const std::string base = TempBase("tvx_index_v2");
    {
        std::ofstream t(base + ".tsb", std::ios::binary);
        t << "# TelvixDTV Subtitle index file, v2 (do not modify this line!)\r\n";
        // An empty record file is made too, so both files exist and the version line is what stops
        // the load.
        std::ofstream b(base + ".tst", std::ios::binary);
    }
    std::vector<IndexEntry> entries;
    std::string traced;
    // The callback gets a printf format and the version number, and the text is put together here
    // for the comparison.
    EXPECT_EQ(0, LoadSubtitleIndex(base, &entries, [&](const char* f, int v) {
                  char text[80];
                  std::snprintf(text, sizeof text, f, v);
                  traced = text;
              }));
    EXPECT_EQ("Wrong subtitle file version 2!\n", traced);
    EXPECT_EQ(0, LoadSubtitleIndex(TempBase("tvx_index_missing"), &entries, nullptr));
    std::string cut;
    EXPECT_TRUE(CutExtension("C:\\rec\\show.ts", &cut));
    EXPECT_EQ("C:\\rec\\show", cut);
    // The dot belongs to the folder and not to the file name, so there is no extension to cut.
    EXPECT_FALSE(CutExtension("C:\\rec.d\\show", &cut));
    CSubtitleIndexWriter w;
    w.Open(std::string(kIndexBaseChars + 1, 'a'));
    EXPECT_FALSE(w.IsOpen()) << "too long a base name is refused";
}

} // namespace
