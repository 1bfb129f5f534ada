// The profile-file reader and the key-map files read and written through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeyMap.h"
#include "KeyTables.h"
#include "ProfileFile.h"

using namespace tvx;

namespace {
CProfileFile Parse(const std::string& text)
{
    CProfileFile f;
    // The size is passed along, so text with zero bytes inside reaches the reader whole.
    f.LoadText(text.data(), text.size());
    return f;
}

// The default operation and argument make a complete row that the dispatch can send, since "Up" is
// one of the HID key names. Values are written without quotes here.
std::string Section(const std::string& name, const std::string& keyName, const std::string& op = "HID Key",
                    const std::string& arg = "Up")
{
    return "[" + name + "]\r\nKeyName=" + keyName + "\r\nOperation=" + op + "\r\nArgument=" + arg + "\r\n";
}

// The label carries the index in decimal while the section name is hexadecimal: entry 51 of label
// "k" is KeyName=k51 in section [33].
std::string Sections(int first, int count, const std::string& label)
{
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += Section(KeyMapSectionName(i), label + std::to_string(i));
    return text;
}
} // namespace

TEST(ProfileFile, NamesValuesAndQuotes)
{
    // Each line tries one rule of the format, and the line ends change from LF to CRLF at [Beta]
    // to show that no carriage return stays in a value.
    const CProfileFile f = Parse("key=before any section\n"
                                 "; a comment\n"
                                 "[ Alpha ]\n"
                                 "  KeyName =  \"Prev Track\"  \n"
                                 "Single='quoted'\n"
                                 "Half=\"open only\n"
                                 "Inner=a \"b\" c\n"
                                 "empty=\n"
                                 "no equals sign\n"
                                 "[alpha]\n"
                                 "Other=second section of the same name\n"
                                 "[Beta]\r\n"
                                 "KeyName=b\r\n"
                                 "KeyName=second key of the same name\r\n");
    // The list has trimmed names in file order. A repeated name is listed again, even though a
    // lookup stops at the first, and the lines before the first header add no name.
    EXPECT_EQ(f.SectionNames(), (std::vector<std::string>{"Alpha", "alpha", "Beta"}));
    EXPECT_EQ(f.GetString("alpha", "keyname", "x"), "Prev Track");
    // Blanks and case are ignored in the names asked for as well as in those in the file.
    EXPECT_EQ(f.GetString(" ALPHA ", " KEYNAME ", "x"), "Prev Track");
    // One pair of equal quotes, single or double, is taken off when it encloses the whole value.
    // An unpaired quote or quotes inside the text stay.
    EXPECT_EQ(f.GetString("Alpha", "Single", "x"), "quoted");
    EXPECT_EQ(f.GetString("Alpha", "Half", "x"), "\"open only");
    EXPECT_EQ(f.GetString("Alpha", "Inner", "x"), "a \"b\" c");
    // A key with nothing after the equals sign exists and reads as empty; only a line without an
    // equals sign falls back to the default.
    EXPECT_EQ(f.GetString("Alpha", "empty", "x"), "");
    EXPECT_EQ(f.GetString("Alpha", "no equals sign", "x"), "x");
    // Only the first section of a name is searched; the first key wins.
    EXPECT_EQ(f.GetString("Alpha", "Other", "x"), "x");
    EXPECT_EQ(f.GetString("Beta", "KeyName", "x"), "b");
    EXPECT_EQ(f.GetString("Gamma", "KeyName", "x"), "x");
    // The lines before the first header are found by the empty name only;
    // a ";" line is a key like any other.
    EXPECT_EQ(f.GetString("", "key", "x"), "before any section");
    EXPECT_EQ(f.GetString("", "KeyName", "x"), "x");
    // A header with an empty name is not the same as the lines before the first header, so the
    // empty name does not find its keys.
    EXPECT_EQ(Parse("[]\nk=v\n").GetString("", "k", "x"), "x");
    EXPECT_EQ(Parse("[a]\n;c=d\n").GetString("a", ";c", "x"), "d");
}

TEST(ProfileFile, LimitsOfValuesAndNameList)
{
    const std::string longValue(300, 'v');
    const std::string longName(1000, 'n');
    const CProfileFile f = Parse("[A]\nk=" + longValue + "\nq=\"" + longValue + "\"\n[" + longName + "1]\n[" +
                                 longName + "2]\n[" + longName + "3]\n[B]\n");
    EXPECT_EQ(f.GetString("A", "k", ""), std::string(255, 'v'));
    // The quotes come off before the value is cut. Cutting first would leave the opening quote and
    // 254 letters.
    EXPECT_EQ(f.GetString("A", "q", ""), std::string(255, 'v'));
    // 2 + 1002 + 1002 bytes fit in 2,048; the third long name does not, and
    // nothing after it is seen.
    const std::vector<std::string> names = f.SectionNames();
    // Three names take 2,006 bytes. [B] would need only two of the 42 left, but the list ends at
    // the first name that does not fit, so it is not a search for names that still do.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[2], longName + "2");
    EXPECT_EQ(f.SectionNames(3).size(), 1u); // "A\0" and the final zero
    // Two bytes hold "A" and its zero but not the zero that ends the list, so even this name is
    // dropped.
    EXPECT_EQ(f.SectionNames(2).size(), 0u);
    EXPECT_EQ(f.SectionNames(0).size(), 0u);
}

TEST(ProfileFile, GarbageReadsAsWhatParses)
{
    std::string junk;
    // 131 is odd, so the low byte runs through all 256 values before it repeats: line ends,
    // brackets, quotes and zero bytes each occur 16 times.
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 131 + 7) & 0xFF);
    // The line break after the junk puts [ok] at the start of a line. In [x]] the last bracket
    // closes the header, which makes the name "x]".
    std::string text = junk + "\n[ok]\nKeyName=yes\n[\n[]\n]\n[unclosed\n[x]]\nz=1";
    // The explicit length of 6 is needed because a plain string literal would end at its leading
    // zero. The zero follows z=1 directly and must end that value.
    text += std::string("\0tail\n", 6);
    const CProfileFile f = Parse(text);
    EXPECT_EQ(f.GetString("ok", "KeyName", ""), "yes");
    EXPECT_EQ(f.GetString("x]", "z", ""), "1");
    Parse("");
    CProfileFile g;
    // A null pointer must not be read even when the size given with it is not zero.
    g.LoadText(nullptr, 10);
    EXPECT_TRUE(g.SectionNames().empty());
    EXPECT_FALSE(g.Load("no such folder/no such file.inf"));
}

TEST(KeyMapFile, SectionsInFileOrder)
{
    KeyMapEntry map[kKeyMapEntries];
    // In order 00..33: entry k holds section k.
    EXPECT_EQ(ReadKeyMap(Parse(Sections(0, 52, "k")), map), 52);
    // A section's place in the file, not its name, decides its entry, so this order is the simple
    // case where both agree.
    for (int k = 0; k < kKeyMapEntries; ++k)
        EXPECT_EQ(map[k].KeyName, "k" + std::to_string(k));
    // Out of order: the file decides, not the names.
    ReadKeyMap(Parse(Section("01", "one") + Section("00", "zero")), map);
    EXPECT_EQ(map[0].KeyName, "one");
    EXPECT_EQ(map[1].KeyName, "zero");
    // More than 52 sections: the rest is ignored.
    EXPECT_EQ(ReadKeyMap(Parse(Sections(0, 60, "m")), map), 52);
    EXPECT_EQ(map[51].KeyName, "m51");
}

TEST(KeyMapFile, EveryLoadStartsEmpty)
{
    KeyMapEntry map[kKeyMapEntries];
    // All 52 entries are filled first, so that anything the shorter load fails to clear shows up.
    ReadKeyMap(Parse(Sections(0, 52, "first")), map);
    // A shorter map leaves no keys of the one before it behind.
    EXPECT_EQ(ReadKeyMap(Parse(Sections(0, 10, "second")), map), 10);
    EXPECT_EQ(map[9].KeyName, "second9");
    for (int k = 10; k < kKeyMapEntries; ++k) {
        EXPECT_EQ(map[k].KeyName, "") << k;
        EXPECT_EQ(map[k].Operation, "") << k;
    }
    // A file without sections clears the map too, instead of returning early with the old keys in
    // it.
    EXPECT_EQ(ReadKeyMap(Parse(""), map), 0);
    EXPECT_EQ(map[0].Operation, "");
}

TEST(KeyMapFile, MissingKeysAndQuotedArguments)
{
    KeyMapEntry map[kKeyMapEntries];
    // Section 00 lacks an operation and 01 has no keys at all. A missing value reads as the text
    // "No Find Key", not as empty, and the row keeps its place.
    ReadKeyMap(Parse("[00]\nKeyName=\"Last Chan\"\nArgument=\"Prev Track\"\n[01]\n"), map);
    EXPECT_EQ(map[0].KeyName, "Last Chan");
    EXPECT_EQ(map[0].Operation, "No Find Key");
    EXPECT_EQ(map[0].Argument, "Prev Track");
    EXPECT_EQ(map[1].KeyName, "No Find Key");

    std::vector<WindowKeyMap> windows;
    ReadWindowKeyMaps(
        Parse("[Notes]\nWindowName=\"Notes\"\n[Player]\nWindowName=\"Player\"\nFileName=\"Player.inf\"\n"), windows);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].WindowName, "Notes");
    EXPECT_EQ(windows[0].FileName, "No Find Key");
    EXPECT_EQ(windows[1].FileName, "Player.inf");
    std::string many;
    for (int i = 0; i < 70; ++i)
        many += "[w" + std::to_string(i) + "]\nWindowName=w\n";
    // The vector still holds the two windows from before. A size of exactly 52 shows that the list
    // is replaced, not added to, and that 70 sections are cut to the limit.
    ReadWindowKeyMaps(Parse(many), windows);
    EXPECT_EQ(windows.size(), 52u);
}

TEST(KeyMapFile, FileNamesThatStayBesideTheProgram)
{
    // A separator or a colon could lead to another folder, drive or stream, and two leading dots
    // are refused even where they only begin a name.
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"Player.inf", true},
        {"My Player v2.inf", true},
        {"generalirconfig.inf", true},
        {"", false},
        {"sub\\x.inf", false},
        {"sub/x.inf", false},
        {"C:x.inf", false},
        {"..", false},
        {"..x.inf", false},
        {"\\\\host\\x.inf", false},
        {"x.inf:stream", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
    EXPECT_EQ(KeyMapFileNameForTitle("Media Notes"), "Media Notes.inf");
    // A title that cannot serve as a file name gives an empty result; its characters are not
    // replaced, so two titles cannot end up sharing one file that way.
    for (const char* bad :
         {"", "a/b", "a\\b", "C:", "what?", "a*b", "<x>", "[x]", "a\"b", " lead", "dot.", "a|b", "..", "tab\there"})
        EXPECT_EQ(KeyMapFileNameForTitle(bad), "") << bad;
}

TEST(KeyMapFile, WrittenMapsReadBack)
{
    KeyMapEntry rows[kKeyMapEntries];
    // The key names contain quotes and end in one, so reading back must take off just the outer
    // pair. Row 3 has a line break in its argument, which would otherwise spill into a second line
    // of the file.
    for (int i = 0; i < kKeyMapEntries; ++i)
        rows[i] = KeyMapEntry{"Key \"" + std::to_string(i) + "\"", i % 2 ? "HID Key" : "Run .exe",
                              i == 3 ? "line\r\nbreak" : "C:\\Program Files\\x.exe"};
    const std::string text = FormatKeyMap(rows, kKeyMapEntries);
    // The 50 characters are 6 for the header line, 19 for the key name, 22 for the operation and
    // the first 3 of the argument line.
    EXPECT_EQ(text.substr(0, 50), "[00]\r\nKeyName=\"Key \"0\"\"\r\nOperation=\"Run .exe\"\r\nArg");
    EXPECT_NE(text.find("[33]\r\n"), std::string::npos);
    KeyMapEntry back[kKeyMapEntries];
    EXPECT_EQ(ReadKeyMap(Parse(text), back), kKeyMapEntries);
    for (int i = 0; i < kKeyMapEntries; ++i) {
        EXPECT_EQ(back[i].KeyName, rows[i].KeyName);
        EXPECT_EQ(back[i].Operation, rows[i].Operation);
    }
    // The carriage return and the line feed each became a blank, hence two of them.
    EXPECT_EQ(back[3].Argument, "line  break");
    EXPECT_EQ(back[4].Argument, "C:\\Program Files\\x.exe");

    std::vector<WindowKeyMap> windows;
    ReadWindowKeyMaps(Parse(FormatWindowKeyMap({"Media Notes", "Media Notes.inf"})), windows);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].WindowName, "Media Notes");
    EXPECT_EQ(windows[0].FileName, "Media Notes.inf");
}

// The files built beside the program from the default key table.
TEST(ShippedKeyMaps, GeneratedFromTheDefaultTable)
{
    CProfileFile general, defaults, empty, windows;
    // Without these files the comparisons below would mean nothing, so a failed load ends the
    // test.
    ASSERT_TRUE(general.Load("generalirconfig.inf"));
    ASSERT_TRUE(defaults.Load("defaultirconfig.inf"));
    ASSERT_TRUE(empty.Load("emptyirconfig.inf"));
    ASSERT_TRUE(windows.Load("wintofile.inf"));
    KeyMapEntry g[kKeyMapEntries], d[kKeyMapEntries], e[kKeyMapEntries];
    ASSERT_EQ(ReadKeyMap(general, g), kKeyMapEntries);
    ASSERT_EQ(ReadKeyMap(defaults, d), kKeyMapEntries);
    ASSERT_EQ(ReadKeyMap(empty, e), kKeyMapEntries);
    EXPECT_EQ(general.SectionNames()[51], "33");
    for (int i = 0; i < kKeyMapEntries; ++i) {
        // Rows 47 to 51 are the table's empty ones. They still count as entries, and their values
        // must be present but empty in the file, because a missing key would read as "No Find
        // Key".
        const DefaultKeyRecord& r = g_DefaultKeyTable[i];
        EXPECT_EQ(g[i].KeyName, r.Button);
        EXPECT_EQ(g[i].Operation, r.Operation);
        EXPECT_EQ(g[i].Argument, r.Argument);
        EXPECT_EQ(d[i].Argument, r.Argument);
        EXPECT_EQ(e[i].KeyName, r.Button);
        // The empty map keeps the button names and only lacks assignments. Its Operation keys have
        // to be written all the same, for the same reason.
        EXPECT_EQ(e[i].Operation, "");
    }
    EXPECT_EQ(g[2].KeyName, "Last Chan/Previous Chapter");
    EXPECT_EQ(g[2].Argument, "Prev Track");
    EXPECT_EQ(g[32].Operation, "Run .exe");
    EXPECT_EQ(g[32].Argument, "C:\\Windows\\ehome\\ehshell.exe");
    std::vector<WindowKeyMap> list;
    ReadWindowKeyMaps(windows, list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].WindowName, "General IR Configure");
    EXPECT_EQ(list[0].FileName, "generalirconfig.inf");
}
