/*
 * Checks the play list's texts with fixed inputs, above all the values where the format changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayListFiles.h"

using namespace tvx;

TEST(PlayListFiles, SizeColumn)
{
    // 1048576 bytes are exactly 1 MB and keep two decimals, while 1048577 already show whole
    // megabytes. 4294967295 is just under 4096 MB and is cut, not rounded, to 4095. The 5368709120
    // case needs the high half.
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {524288, "0.50MB"}, {1572864, "1MB"}, {3221225472ull, "3072MB"}, {1048576, "1.00MB"},       {0, "0.00MB"},
        {1048577, "1MB"},   {2621440, "2MB"}, {5368709120ull, "5120MB"}, {4294967295ull, "4095MB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayListSizeText(static_cast<uint32_t>(c.bytes >> 32), static_cast<uint32_t>(c.bytes)), c.text)
            << c.bytes;
}

TEST(PlayListFiles, PatternsDatesAndSideFiles)
{
    EXPECT_STREQ(kPlayListPatterns[0], "*.mpg, *.avi, *.wmv, *.ts");
    EXPECT_STREQ(kPlayListPatterns[5], "*.*");
    EXPECT_EQ(PlayListScanPatterns(kPlayListPatterns[0]),
              (std::vector<std::string>{"*.mpg", "*.avi", "*.wmv", "*.ts"}));
    // The other five choices, "*.*" among them, come back as a single pattern.
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(PlayListScanPatterns(kPlayListPatterns[i]), std::vector<std::string>{kPlayListPatterns[i]});

    // One-digit day, hour and minute are padded with a zero.
    EXPECT_EQ(PlayListDateText(2026, 12, 5, 9, 7), "2026/12/05 09:07");

    EXPECT_EQ(RecordingSideFiles("C:\\Rec\\", "Rec1.mpg"),
              (std::vector<std::string>{"C:\\Rec\\Rec1.tsb", "C:\\Rec\\Rec1.tst"}));
    EXPECT_EQ(RecordingSideFiles("C:\\Rec\\", "News.2026.ts"),
              (std::vector<std::string>{"C:\\Rec\\News.2026.tsb", "C:\\Rec\\News.2026.tst"}));
    // Without a dot the whole name is the base.
    EXPECT_EQ(RecordingSideFiles("C:\\Rec\\", "NoExt"),
              (std::vector<std::string>{"C:\\Rec\\NoExt.tsb", "C:\\Rec\\NoExt.tst"}));
}
