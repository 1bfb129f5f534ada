// The drive file of the burning engine stand-in: good lines, and every kind
// of bad one skipped.
#include <gtest/gtest.h>

#include "BurnDrives.h"

using namespace tvx::burn;

TEST(BurnDrives, ReadsDrivesAndSkipsWhatDoesNotParse)
{
    const std::string text =
        "# comment\n"
        "Zentavo DVD-RW | 0x4000020 | 4 | blank | 2295104 | 2048\r\n"
        "\n"
        "  CD burner | 50331648 | 2 | closed | 0 | 2048 | 40\n"
        "Virtual Drive|0x7000020|0|open|10|2048\n"
        "bad type | 1 | 8 | blank | 1 | 2048\n"
        "bad state | 1 | 1 | full | 1 | 2048\n"
        "negative | 1 | 1 | blank | -1 | 2048\n"
        "small block | 1 | 1 | blank | 1 | 100\n"
        "fail past 100 | 1 | 1 | blank | 1 | 2048 | 101\n"
        " | 1 | 1 | blank | 1 | 2048\n"
        "too few | 1 | 1 | blank | 1\n"
        "trailing junk | 1x | 1 | blank | 1 | 2048\n"
        "x234567890123456789012345678901234567890123456789012345678901234 | 1 | 1 | blank | 1 | 2048";
    // The comment and the empty line are not counted as skipped. Of the other twelve lines three
    // are good, among them one with CRLF, one indented and one without spaces around the bars; the
    // remaining nine each break one rule.
    DriveList l = ParseDrives(text);
    ASSERT_EQ(l.drives.size(), 3u);
    EXPECT_EQ(l.skippedLines, 9);
    EXPECT_EQ(l.drives[0].name, "Zentavo DVD-RW");
    EXPECT_EQ(l.drives[0].caps, 0x4000020u);
    EXPECT_EQ(l.drives[0].discType, 4);
    EXPECT_EQ(l.drives[0].state, DiscState::Blank);
    EXPECT_EQ(l.drives[0].freeBlocks, 2295104u);
    // The seventh field is optional; a line without it reads as -1, which cannot be mistaken for a
    // percentage.
    EXPECT_EQ(l.drives[0].failAtPercent, -1);
    EXPECT_EQ(l.drives[1].name, "CD burner");
    // The file gives this value in decimal: 50331648 is 0x3000000, so both notations have to
    // parse.
    EXPECT_EQ(l.drives[1].caps, 0x3000000u);
    EXPECT_EQ(l.drives[1].state, DiscState::Closed);
    EXPECT_EQ(l.drives[1].failAtPercent, 40);
    EXPECT_TRUE(l.drives[2].IsVirtual());
    EXPECT_EQ(l.drives[2].state, DiscState::Open);
}

TEST(BurnDrives, AtMostThirtyTwoDrives)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "d" + std::to_string(i) + " | 1 | 1 | blank | 1 | 2048\n";
    DriveList l = ParseDrives(text);
    EXPECT_EQ(l.drives.size(), kMaxDrives);
    // Drives past the limit count as skipped lines although they are well formed: 40 lines less 32
    // kept leaves 8.
    EXPECT_EQ(l.skippedLines, 8);
    EXPECT_EQ(DiscCapacity(4), 2295104u);
    EXPECT_EQ(DiscCapacity(0), 0u);
    EXPECT_TRUE(IsRewritable(2) && IsRewritable(6) && !IsRewritable(3));
}
