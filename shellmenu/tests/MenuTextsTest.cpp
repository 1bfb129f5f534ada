// The shell menu's texts from a language file: entry order, the fallback to
// "English" keyed on text 1 (entry 10, not entry 1), the system language
// when none is set, bounded texts, and the file's place.
#include "MenuTexts.h"

#include <gtest/gtest.h>

#include <string>

using namespace tvx;
using namespace tvx::shellmenu;

namespace {
CLanguageFile Parse(const std::string& text)
{
    CLanguageFile f;
    f.LoadText(text.data(), text.size());
    return f;
}

// Every menu entry of a section, its texts "<prefix> <id>", minus one entry.
std::string Section(const std::string& name, const std::string& prefix, int without = 0)
{
    std::string s = "[" + name + "]\n";
    for (int id : kMenuTextIds)
        if (id != without)
            s += "STR_" + std::to_string(id) + "=" + prefix + " " + std::to_string(id) + "\n";
    return s;
}

void Read(const CLanguageFile& f, const std::string& language, unsigned system, std::string (&texts)[12])
{
    ReadMenuTexts(f, language, system, texts);
}
} // namespace

TEST(MenuTexts, EntriesInMenuOrder)
{
    std::string texts[12];
    Read(Parse(Section("German", "de") + Section("English", "en")), "German", 0x409, texts);
    const int ids[12] = {11, 10, 12, 73, 20, 232, 233, 2, 25, 376, 215, 26};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(texts[i], "de " + std::to_string(ids[i])) << i;
}

TEST(MenuTexts, FallbackToEnglishIsKeyedOnEntryTen)
{
    struct Case {
        const char* what;
        std::string file;
        const char* language;
        std::string text0; // then text 1
        std::string text1;
    };
    const std::string en = Section("English", "en");
    const Case cases[] = {
        // A section without entry 10 gives all twelve from "English", also
        // those the section has.
        {"no STR_10", Section("German", "de", 10) + en, "German", "en 11", "en 10"},
        {"STR_10 reads NullString", Section("German", "de", 10) + "STR_10=NullString\n" + en, "German", "en 11",
         "en 10"},
        // Entry 1 is no menu text: its absence changes nothing.
        {"no STR_1", Section("German", "de") + en, "German", "de 11", "de 10"},
        {"unknown section", en, "Klingon", "en 11", "en 10"},
        {"section names ignore case", Section("GERMAN", "de") + en, "german", "de 11", "de 10"},
        // The second pass reads with an empty default.
        {"English also without STR_11", Section("English", "en", 11), "Klingon", "", "en 10"},
        {"no file", "", "German", "", ""},
    };
    for (const Case& c : cases) {
        std::string texts[12];
        Read(Parse(c.file), c.language, 0x409, texts);
        EXPECT_EQ(texts[0], c.text0) << c.what;
        EXPECT_EQ(texts[1], c.text1) << c.what;
        if (c.text1.empty()) {
            for (const std::string& t : texts)
                EXPECT_EQ(t, "") << c.what;
        }
    }
}

TEST(MenuTexts, EmptyLanguageTakesTheSystemLanguage)
{
    const std::string file = Section("English", "en") + Section("German", "de") +
                             Section("Chinese (Simplified)", "zh-cn") + Section("Chinese (Traditional)", "zh-tw");
    struct Case {
        unsigned system;
        const char* text1;
    };
    const Case cases[] = {
        {0x0407, "de 10"},    {0x0C07, "de 10"}, {0x0804, "zh-cn 10"}, {0x0404, "zh-tw 10"},
        {0x0C04, "zh-tw 10"}, {0x0409, "en 10"}, {0x0413, "en 10"}, // Dutch: no section of its own
    };
    for (const Case& c : cases) {
        std::string texts[12];
        Read(Parse(file), "", c.system, texts);
        EXPECT_EQ(texts[1], c.text1) << std::hex << c.system;
    }
}

TEST(MenuTexts, LongTextsAreCut)
{
    const std::string longText(600, 'x');
    std::string texts[12];
    Read(Parse("[English]\nSTR_10=" + longText + "\nSTR_26=" + longText + "\n"), "English", 0x409, texts);
    EXPECT_EQ(texts[1], std::string(255, 'x'));
    EXPECT_EQ(texts[11], std::string(255, 'x'));
}

TEST(MenuTexts, LanguageFileBesideTheProgram)
{
    struct Case {
        const char* path;
        const char* file;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Telvix\\TelvixDTV.exe", "C:\\Program Files\\Telvix\\rc\\string.bin"},
        {"C:\\TelvixDTV.exe", "C:\\rc\\string.bin"},
        {"\\\\server\\tv\\TelvixDTV.exe", "\\\\server\\tv\\rc\\string.bin"},
        // No folder named: no file is read (never one at the drive's root).
        {"", ""},
        {"TelvixDTV.exe", ""},
        {"\\TelvixDTV.exe", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageFilePath(c.path), c.file) << c.path;
}
