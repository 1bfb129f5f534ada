/*
 * Loads string files into CLanguageTable and checks which section is used and what Text gives for
 * filled, empty and outside numbers. LoadStringTable takes the wanted language by reference and
 * writes back the name of the section it read.
 */
#include "Language.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/TempFiles.h"

using namespace tvx;

TEST(LanguageTable, ShippedEnglishFile)
{
    CLanguageTable table;
    std::string language;
    table.LoadStringTable("rc/string.bin", language, 0x0409);
    EXPECT_EQ(language, "English");
    // The panel's version check: entry 456 filled, 457 present but empty.
    EXPECT_FALSE(table.Text(456).empty());
    EXPECT_EQ(table.Text(457), "");
    // Texts every window shows: channel keys, OK/Cancel, column headers.
    for (int n : {2, 10, 11, 13, 14, 20, 25, 26, 27, 39, 40, 41, 52, 53, 366, 367})
        EXPECT_FALSE(table.Text(n).empty()) << n;
    EXPECT_EQ(table.Text(0), "");
    // Entries run from 1 to 511; 0, 512 and -1 lie outside and give an empty text.
    EXPECT_EQ(table.Text(512), "");
    EXPECT_EQ(table.Text(-1), "");
}

TEST(LanguageTable, UnknownLanguageReadsEnglish)
{
    const std::string path = tvx_test::TempPath("string.bin");
    const char text[] = "[English]\r\nSTR_1=Channel\r\nSTR_511=Last\r\n[Polish]\r\nSTR_1=Kanal\r\n";
    tvx_test::WriteBytes(path, std::vector<uint8_t>(text, text + std::strlen(text)));
    struct Case {
        const char* language;
        unsigned systemId;
        const char* section;
        const char* one;
        const char* last;
    };
    // A name without a section reads English. An empty name leaves the choice to the system id, so
    // 0x0415 picks Polish, whose section has no STR_511 and therefore gives "NullString".
    const Case cases[] = {
        {"Klingon", 0x0409, "English", "Channel", "Last"},
        {"", 0x0415, "Polish", "Kanal", "NullString"},
        {"", 0x0804, "English", "Channel", "Last"}, // Chinese (Simplified) is not in this file
    };
    for (const Case& c : cases) {
        CLanguageTable table;
        std::string language = c.language;
        table.LoadStringTable(path, language, c.systemId);
        EXPECT_EQ(language, c.section) << c.language;
        EXPECT_EQ(table.Text(1), c.one);
        EXPECT_EQ(table.Text(511), c.last);
    }
}
