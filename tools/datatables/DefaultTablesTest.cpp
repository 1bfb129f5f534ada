#include "DefaultTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/TempFiles.h"

// The shipped tables are the tool's output: a change of the tables' source
// must be followed by running the tool.
TEST(DefaultTables, ShippedFilesMatchTheirSource)
{
    std::vector<uint8_t> sat, dvbt;
    tvx::BuildDefaultSatelliteFile(sat);
    tvx::BuildDefaultDVBTFile(dvbt);
    EXPECT_EQ(tvx_test::ReadBytes(TVX_SOURCE_DIR "/rc/satedit.bin"), sat);
    EXPECT_EQ(tvx_test::ReadBytes(TVX_SOURCE_DIR "/table/DVBTTable.bin"), dvbt);
}

TEST(LanguageFileSource, ShippedStringBinIsWrittenFromItsSource)
{
    const std::vector<uint8_t> source = tvx_test::ReadBytes(TVX_SOURCE_DIR "/rc/string.txt");
    ASSERT_FALSE(source.empty());
    std::vector<uint8_t> built;
    std::string error;
    ASSERT_TRUE(tvx::BuildLanguageFile(std::string(source.begin(), source.end()), built, &error)) << error;
    EXPECT_EQ(tvx_test::ReadBytes(TVX_SOURCE_DIR "/rc/string.bin"), built);
}

TEST(LanguageFileSource, EverySectionGetsAllEntriesInOrder)
{
    std::vector<uint8_t> built;
    std::string error;
    ASSERT_TRUE(
        tvx::BuildLanguageFile("# own note\n; head\n[English]\n2=Two\n[Deutsch]\r\n511=Letzte\n", built, &error))
        << error;
    const std::string text(built.begin(), built.end());
    std::string want = "; head\r\n[English]\r\n";
    for (int n = 1; n <= 511; ++n)
        want += "STR_" + std::to_string(n) + "=" + (n == 2 ? "Two" : "") + "\r\n";
    want += "[Deutsch]\r\n";
    for (int n = 1; n <= 511; ++n)
        want += "STR_" + std::to_string(n) + "=" + (n == 511 ? "Letzte" : "") + "\r\n";
    EXPECT_EQ(text, want);
}

TEST(LanguageFileSource, BadLinesAreNamed)
{
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"1=Before\n", "line 1: a text before the first section"},
        {"[English]\n0=Zero\n", "line 2: text number outside 1..511"},
        {"[English]\n512=Past\n", "line 2: text number outside 1..511"},
        {"[English]\n\n3=A\n3=B\n", "line 4: text 3 given twice"},
        {"[English]\n3=\n", "line 2: an empty text is left out, not given"},
        {"[English]\nthree=3\n", "line 2: expected n=text"},
        {"[English\n", "line 1: a section name must be [Name]"},
        {"[English]\n4=Tab\there\n", "line 2: a character outside printable ASCII"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> built;
        std::string error;
        EXPECT_FALSE(tvx::BuildLanguageFile(c.source, built, &error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}
