/*
 * Checks the reader of the language file and the choice of the section to use. Text is parsed from
 * memory under the rules of Windows profile strings, then LoadLanguageTexts picks a section from
 * the setting or the system's language id and fills a list indexed by string number. The fallbacks
 * differ by cause: a missing key, a missing section and a missing file each give their own result.
 */
#include "LanguageFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace tvx;

namespace {
CLanguageFile Parse(const std::string& text)
{
    CLanguageFile f;
    f.LoadText(text.data(), text.size());
    return f;
}
} // namespace

TEST(LanguageFile, ProfileStringRules)
{
    // The text opens with a UTF-8 byte order mark, which must not hide the first line, and mixes
    // both kinds of line end. "[English" without its bracket still opens a section, and since that
    // name was used before, STR_6 is found along with the keys of the first one.
    const CLanguageFile f = Parse("\xEF\xBB\xBF; comment\r\n"
                                  "[English]\r\n"
                                  "STR_1=Channel up\r\n"
                                  "  str_2 =  \"  Quoted  \"  \r\n"
                                  "STR_3=\r\n"
                                  "STR_4='single'\r\n"
                                  "STR_5=\"unbalanced\r\n"
                                  "STR_1=second value\r\n"
                                  "no equals sign\n"
                                  "[ german ]\n"
                                  "STR_1=Kanal\n"
                                  "[English\n"
                                  "STR_6=unclosed section name\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"English", "STR_1", "Channel up"}, // the first of two keys wins
        {"ENGLISH", "STR_2", "  Quoted  "}, // names are case-insensitive, quotes removed
        {"English", "STR_3", ""},           // present but empty: not the fallback
        {"English", "STR_4", "single"},
        {"English", "STR_5", "\"unbalanced"},
        {"English", "STR_6", "unclosed section name"},
        {"German", "STR_1", "Kanal"},
        {"German", "STR_2", "fallback"},
        {"French", "STR_1", "fallback"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.GetString(c.section, c.key, "fallback"), c.expected) << c.section << " " << c.key;
    EXPECT_TRUE(f.HasSection("german"));
}

TEST(LanguageFile, TextsAreCutTo255Characters)
{
    const CLanguageFile f = Parse("[English]\nSTR_1=" + std::string(300, 'x') + "\n");
    EXPECT_EQ(f.GetString("English", "STR_1", "").size(), 255u);
}

TEST(LanguageFile, SectionForSystemLanguage)
{
    struct Case {
        unsigned id;
        const char* section;
    };
    // The low ten bits of the id are the language and the rest is the region: 0x0409 and 0x0809
    // both give 9, English. Chinese needs the region as well, since 0x0804 and 0x0404 share the
    // language 4 but not the script.
    const Case cases[] = {
        {0x0409, "English"},
        {0x0809, "English"},
        {0x0804, "Chinese (Simplified)"},
        {0x0404, "Chinese (Traditional)"},
        {0x0C04, "Chinese (Traditional)"},
        {0x0407, "German"},
        {0x040B, "Finnish"},
        {0x0C0A, "Spanish"},
        {0x0422, "Ukrainian"},
        {0x0413, "English"}, // Dutch has no section
    };
    for (const Case& c : cases)
        EXPECT_STREQ(LanguageSectionFor(c.id), c.section) << std::hex << c.id;
}

TEST(LanguageFile, MissingSectionFallsBackToEnglish)
{
    const CLanguageFile f = Parse("[English]\nSTR_1=One\nSTR_3=Three\n[German]\nSTR_1=Eins\n");
    struct Case {
        const char* language;
        unsigned systemId;
        const char* section;
        const char* one;
        const char* two;
    };
    // STR_2 is in neither section. It reads "NullString" when the wanted section exists, but stays
    // empty when English stands in for a missing one.
    const Case cases[] = {
        {"German", 0x0409, "German", "Eins", "NullString"}, // a missing key of a present section
        {"Korean", 0x0409, "English", "One", ""},           // missing section: English, missing keys empty
        {"", 0x0407, "German", "Eins", "NullString"},       // empty setting: the system's language
        {"", 0x0413, "English", "One", "NullString"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        std::string language = c.language;
        std::vector<std::string> texts;
        // The language goes in as the setting and comes back as the section used. 511 is the
        // highest string number, so the list has 512 texts, and number 0 stays empty.
        LoadLanguageTexts(f, language, c.systemId, texts, 511);
        ASSERT_EQ(texts.size(), 512u);
        EXPECT_EQ(language, c.section);
        EXPECT_EQ(texts[0], "");
        EXPECT_EQ(texts[1], c.one);
        EXPECT_EQ(texts[2], c.two);
    }
}

TEST(LanguageFile, MissingFileGivesEmptyEnglishTexts)
{
    CLanguageFile f;
    EXPECT_FALSE(f.Load("no-such-dir/string.bin"));
    std::string language = "French";
    std::vector<std::string> texts;
    // Without a file neither the setting nor the French system id counts: the language becomes
    // English and the list still gets its full size, so that any string number up to 510 can be
    // looked up.
    LoadLanguageTexts(f, language, 0x040C, texts, 510);
    EXPECT_EQ(language, "English");
    ASSERT_EQ(texts.size(), 511u);
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(texts[510], "");
}
