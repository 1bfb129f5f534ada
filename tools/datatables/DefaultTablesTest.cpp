/*
 * Compares what the builders produce with the files kept in the source tree, and checks the tables
 * behind them against values written out by hand. The comparisons are byte for byte, so they show
 * that a file and its source agree, not that either is right; the hand-written standards, tuner
 * modules and frequencies cover that side. The language parser is also fed short sources from
 * memory, for its exact output and for its error texts.
 */
#include "DefaultTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardTables.h"
#include "CountryTable.h"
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

TEST(DefaultTables, ShippedCardTablesMatchTheirSource)
{
    std::vector<tvx::TableFile> files;
    tvx::BuildCardTableFiles(files);
    // Guards the loop below, which would pass without comparing anything if the list were empty.
    ASSERT_GT(files.size(), 100u);
    // Goes by the list of built files, so a file left in table/ that is no longer built goes
    // unnoticed.
    for (const tvx::TableFile& f : files)
        EXPECT_EQ(tvx_test::ReadBytes((std::string(TVX_SOURCE_DIR "/") + f.path).c_str()), f.bytes) << f.path;
}

// The shipped tables serve the simulated cards: every EEPROM's module is in
// tuner.tsf, and the plans put channels where the stations are.
// The platform's AnalogVideoStandard values, written out here rather than
// taken from a header the table could share.
TEST(DefaultTables, CountryStandardsAreThePlatformsBits)
{
    // Each expected standard is a single bit, and every case has a different one.
    const struct {
        int32_t code;
        int32_t standard;
    } cases[] = {{1, 0x1},    {81, 0x2},    {49, 0x10},  {48, 0x20},    {44, 0x100},    {55, 0x200},
                 {54, 0x400}, {20, 0x1000}, {7, 0x2000}, {377, 0x4000}, {220, 0x10000}, {33, 0x40000}};
    for (const auto& c : cases) {
        const AnalogCountry* country = FindAnalogCountry(c.code);
        // Has to be an ASSERT, as the next line reads through the pointer.
        ASSERT_NE(country, nullptr) << c.code;
        EXPECT_EQ(country->standard, c.standard) << country->name;
    }
}

TEST(DefaultTables, CardTablesFitTheCards)
{
    std::vector<TunerRecord> modules = DefaultTunerRecords();
    // A module is identified by type and variant together: 7/0 and 7/1 are separate records, and
    // both must be present.
    const struct {
        int type, variant;
    } named[] = {{2, 0}, {4, 0}, {7, 0}, {7, 1}, {23, 0}, {23, 1}, {1, 0}, {6, 0}};
    for (const auto& n : named) {
        bool found = false;
        for (const TunerRecord& t : modules)
            found |= t.type == n.type && t.variant == n.variant;
        EXPECT_TRUE(found) << n.type << "/" << n.variant;
    }
    // The mhz arrays start at channel 1, so channel n is at index n - 1: mhz[4] is channel 5 and
    // mhz[68] is channel 69, the last of the 69. A frequency of 0.0 marks a number with no
    // channel.
    ChannelFreqList antenna, cable;
    ChannelPlanFor(0x10, &antenna, &cable); // PAL B: western Europe
    EXPECT_EQ(antenna.count, 69);
    EXPECT_EQ(antenna.lowest, 2);
    EXPECT_DOUBLE_EQ(antenna.mhz[4], 175.25); // channel 5
    EXPECT_DOUBLE_EQ(antenna.mhz[68], 855.25);
    EXPECT_EQ(antenna.mhz[12], 0.0);       // no channel 13
    ChannelPlanFor(0x1, &antenna, &cable); // NTSC M
    EXPECT_DOUBLE_EQ(antenna.mhz[1], 55.25);
    EXPECT_EQ(cable.count, 125);
    EXPECT_DOUBLE_EQ(cable.mhz[22], 217.25); // channel 23
}

TEST(LanguageFileSource, ShippedStringBinIsWrittenFromItsSource)
{
    const std::vector<uint8_t> source = tvx_test::ReadBytes(TVX_SOURCE_DIR "/rc/string.txt");
    // An empty source builds successfully into an empty file, so it is ruled out before the
    // comparison.
    ASSERT_FALSE(source.empty());
    std::vector<uint8_t> built;
    std::string error;
    ASSERT_TRUE(tvx::BuildLanguageFile(std::string(source.begin(), source.end()), built, &error)) << error;
    EXPECT_EQ(tvx_test::ReadBytes(TVX_SOURCE_DIR "/rc/string.bin"), built);
}

// The source mixes LF and CR LF ends, and the output must have CR LF throughout. The '#' line
// disappears, the ';' line stays, and 2 and 511 show that texts land at their number without
// leaking into the other section.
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
