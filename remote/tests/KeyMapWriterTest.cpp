// Edits of the key-map files and the window list: what the text becomes,
// that the reader finds what was written, and saves that fail or must not
// happen.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KeyMap.h"
#include "KeyMapWriter.h"
#include "ProfileFile.h"

using namespace tvx;

namespace {
// Parses from memory with an explicit length, so the tests can read back edited text without a
// file and without stopping at a zero byte.
CProfileFile Parse(const std::string& text)
{
    CProfileFile f;
    f.LoadText(text.data(), text.size());
    return f;
}

// Binary mode keeps CR LF as it is on disk, which the exact comparisons need. A file that cannot
// be opened reads as an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next line can open it.
void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
} // namespace

TEST(ProfileText, EditsAsTheSystemWriterMakesThem)
{
    // Values are stored exactly as passed, so the quotes in the table belong to the caller's text.
    // A replaced line takes the caller's spelling of the key and loses its old blanks. Line breaks
    // follow the file: "[00]\nA=1" gets "\n", an empty text gets "\r\n". A key added after an
    // unbroken last line gets a break before it but none after.
    const struct {
        const char* what;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"empty file", "", "00", "KeyName", "\"a\"", "[00]\r\nKeyName=\"a\"\r\n"},
        {"value replaced in place, case and blanks ignored", "[00]\r\n  keyname = old \r\nOperation=x\r\n", " 00 ",
         "KeyName", "\"new\"", "[00]\r\nKeyName=\"new\"\r\nOperation=x\r\n"},
        {"missing key after the section's last line", "[00]\r\nA=1\r\n\r\n[01]\r\nA=2\r\n", "00", "B", "3",
         "[00]\r\nA=1\r\nB=3\r\n\r\n[01]\r\nA=2\r\n"},
        {"missing key in an empty last section without a break", "[00]\r\nA=1\r\n[01]", "01", "B", "2",
         "[00]\r\nA=1\r\n[01]\r\nB=2"},
        {"missing section at the end, the file's line breaks", "[00]\nA=1", "01", "A", "2", "[00]\nA=1\n[01]\nA=2\n"},
        {"only the first section of the name", "[x]\r\nA=1\r\n[X]\r\nA=2\r\n", "x", "A", "9",
         "[x]\r\nA=9\r\n[X]\r\nA=2\r\n"},
        {"lines before any section are not a section", "A=1\r\n", "00", "A", "2", "A=1\r\n[00]\r\nA=2\r\n"},
        {"an empty section name is never found", "[]\r\nA=1\r\n", "00", "A", "2", "[]\r\nA=1\r\n[00]\r\nA=2\r\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[00]\r\nA=1\r\n", "00", "A", "2", "\xEF\xBB\xBF[00]\r\nA=2\r\n"},
        {"the reader's headers: text after the bracket", "[00] ; note\r\nA=1\r\n", "00", "A", "2",
         "[00] ; note\r\nA=2\r\n"},
    };
    for (const auto& c : cases) {
        CProfileText t;
        t.SetText(c.before);
        t.SetValue(c.section, c.key, c.value);
        EXPECT_EQ(t.Text(), c.after) << c.what;
    }
}

TEST(ProfileText, RemovedSectionsTakeTheirLines)
{
    CProfileText t;
    // The blank line before [Last] belongs to the section above it and goes with it. [Last] ends
    // without a line break, which covers removal up to the very end of the text.
    t.SetText("A=lead\r\n[General IR Configure]\r\nWindowName=g\r\n[Media Notes]\r\nWindowName=m\r\n\r\n[Last]\r\nX=1");
    EXPECT_TRUE(t.RemoveSection("media notes"));
    EXPECT_EQ(t.Text(), "A=lead\r\n[General IR Configure]\r\nWindowName=g\r\n[Last]\r\nX=1");
    // False means that no such section was found; the first removal had already taken the only
    // one.
    EXPECT_FALSE(t.RemoveSection("Media Notes"));
    EXPECT_TRUE(t.RemoveSection("Last"));
    EXPECT_EQ(t.Text(), "A=lead\r\n[General IR Configure]\r\nWindowName=g\r\n");
}

// Whatever the file looked like, the reader finds every value written, and
// the sections it did not touch read as before.
TEST(ProfileText, WrittenValuesReadBackOnOddFiles)
{
    // Each text holds something on which reader and writer could disagree: an unclosed bracket,
    // blanks inside the header, a second section of the same name, control characters. If the
    // writer edited a different section from the one the reader finds first, the new value would
    // not come back.
    const char* const files[] = {
        "",
        "[00]\r\nKeyName=a\r\nOperation=b\r\nArgument=c\r\n[01]\r\nKeyName=x\r\n",
        "\n\n[00]\nKeyName = 'single'\n;Operation=comment-like key\n[zz]\nKeep=this\n",
        "[00\r\nKeyName=bracket never closed\r\n[01]",
        "[ 00 ]\r\n\r\n\r\nKEYNAME=x\r\n[00]\r\nKeyName=second of the name\r\n",
        "\x1A[00]\x1A\r\nKeyName=\x1A",
    };
    for (const char* f : files) {
        CProfileText t;
        t.SetText(f);
        // Taken from the original text before any edit. Files without the section give "none" both
        // times, so this also catches a section that appears by accident.
        const std::string zz = Parse(f).GetString("zz", "Keep", "none");
        for (const char* key : {"KeyName", "Operation", "Argument"}) {
            // The two sections are written in turn, so each insertion has to find its place in
            // text that the previous one has just shifted.
            t.SetValue("00", key, QuoteProfileValue(std::string("v ") + key));
            t.SetValue("01", key, QuoteProfileValue(std::string("w ") + key));
        }
        const CProfileFile back = Parse(t.Text());
        for (const char* key : {"KeyName", "Operation", "Argument"}) {
            // The values come back without the quotes that QuoteProfileValue put round them; the
            // default "?" equals no written value, so a missing key cannot pass.
            EXPECT_EQ(back.GetString("00", key, "?"), std::string("v ") + key) << f;
            EXPECT_EQ(back.GetString("01", key, "?"), std::string("w ") + key) << f;
        }
        EXPECT_EQ(back.GetString("zz", "Keep", "none"), zz) << f;
    }
}

TEST(KeyMapWriter, RowsSavedQuotedOtherSectionsKept)
{
    const std::string path = "keymapwriter-rows.inf";
    WriteAll(path, "[00]\r\nKeyName=old\r\n[07]\r\nKeyName=\"kept\"\r\n");
    const KeyMapEntry rows[3] = {
        {"DVR/TV", "", ""}, {"DVD/VCD", "Run .exe", "C:\\a b\\x.exe"}, {"UP", "HID Key", "Up"}};
    ASSERT_TRUE(WriteKeyMapRows(path, rows, 3));
    // Section 00 keeps its place and gains its two missing keys, 07 is untouched, and 01 and 02 go
    // to the end in row order, after 07. Empty fields are written as "" rather than left out.
    EXPECT_EQ(ReadAll(path), "[00]\r\nKeyName=\"DVR/TV\"\r\nOperation=\"\"\r\nArgument=\"\"\r\n"
                             "[07]\r\nKeyName=\"kept\"\r\n"
                             "[01]\r\nKeyName=\"DVD/VCD\"\r\nOperation=\"Run .exe\"\r\nArgument=\"C:\\a b\\x.exe\"\r\n"
                             "[02]\r\nKeyName=\"UP\"\r\nOperation=\"HID Key\"\r\nArgument=\"Up\"\r\n");
    remove(path.c_str());
}

TEST(KeyMapWriter, WindowListEntriesAddedAndRemoved)
{
    const std::string path = "keymapwriter-list.inf";
    // Leftovers of an earlier run would change the count below; it also makes the first write
    // create the file.
    remove(path.c_str());
    ASSERT_TRUE(WriteWindowListEntry(path, {kGeneralKeyMapTitle, kGeneralKeyMapFile}));
    ASSERT_TRUE(WriteWindowListEntry(path, {"Media Center", "Media Center.inf"}));
    std::vector<WindowKeyMap> maps;
    CProfileFile f;
    ASSERT_TRUE(f.Load(path));
    ReadWindowKeyMaps(f, maps);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[1].WindowName, "Media Center");
    EXPECT_EQ(maps[1].FileName, "Media Center.inf");
    EXPECT_NE(ReadAll(path).find("[Media Center]\r\nWindowName=\"Media Center\"\r\nFileName=\"Media Center.inf\"\r\n"),
              std::string::npos);

    ASSERT_TRUE(RemoveWindowListEntry(path, "Media Center"));
    // Removing an entry that is not there counts as success, since the list already is as wanted;
    // false is left for a file that cannot be read or saved.
    ASSERT_TRUE(RemoveWindowListEntry(path, "not there"));
    ASSERT_TRUE(f.Load(path));
    // The same vector and parser are used again, so a count of 1 also shows that both drop their
    // old contents before reading.
    ReadWindowKeyMaps(f, maps);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].WindowName, kGeneralKeyMapTitle);
    remove(path.c_str());
}

// A file that exists but is over the reader's limit is not replaced by the
// few sections an edit would give.
TEST(KeyMapWriter, FileTooLongToReadIsNotReplaced)
{
    const std::string path = "keymapwriter-long.inf";
    // One byte over the limit, the smallest size that must be refused.
    WriteAll(path, std::string(kProfileFileMaxBytes + 1, 'x'));
    const KeyMapEntry row{"a", "b", "c"};
    const FileSaveResult r = WriteKeyMapRows(path, &row, 1);
    EXPECT_FALSE(r.Saved);
    EXPECT_EQ(ReadAll(path).size(), kProfileFileMaxBytes + 1);
    EXPECT_FALSE(WriteWindowListEntry(path, {"x", "x.inf"}));
    EXPECT_FALSE(RemoveWindowListEntry(path, "x"));
    remove(path.c_str());
}

TEST(KeyMapFile, RowsThatCannotBeValidAreLeftOutInTheirPlace)
{
    struct Case {
        const char* what;
        std::string section;
        const char* row; // the section's lines
        bool valid;
    };
    // Validity depends on the operation and on the characters, not on completeness: rows with
    // missing keys pass. An unknown HID key name passes as well, because the dispatcher traces it
    // when the button is pressed.
    const Case cases[] = {
        {"a shipped row", "02", "KeyName=\"Last Chan\"\nOperation=\"HID Key\"\nArgument=\"Prev Track\"\n", true},
        {"an empty row", "2F", "KeyName=\"\"\nOperation=\"\"\nArgument=\"\"\n", true},
        {"a program", "05", "KeyName=TV\nOperation=Run .exe\nArgument=C:\\TV\\tv.exe\n", true},
        {"missing keys", "06", "KeyName=Only a name\n", true},
        {"no keys at all", "07", "", true},
        {"a single letter", "08", "KeyName=a\nOperation=HID Key\nArgument=Q\n", true},
        {"an unknown operation", "09", "KeyName=a\nOperation=Format Disk\nArgument=\n", false},
        {"a key name to report when pressed", "0A", "KeyName=a\nOperation=HID Key\nArgument=Blast Off\n", true},
        {"control characters", "0B", "KeyName=\x01\x8f\x13z\nOperation=\nArgument=\n", false},
        {"a section name of random bytes", "\x05\xe1\x7f", "", false},
    };
    for (const Case& c : cases) {
        // The row under test sits between two good ones. Rows are numbered by the order of the
        // sections, not by their names: "3E" is the third section and must land in map[2],
        // whatever happens to the one before it.
        const std::string text = "[00]\nKeyName=first\nOperation=\nArgument=\n[" + c.section + "]\n" + c.row +
                                 "[3E]\nKeyName=third\nOperation=HID Key\nArgument=Up\n";
        KeyMapEntry map[kKeyMapEntries];
        // Starts at a value that cannot be a count, so a call that leaves it unset fails for valid
        // rows too.
        int leftOut = -1;
        // The count is 3 even when the middle row is refused: it runs to the last valid row, with
        // the refused one left blank in its place.
        EXPECT_EQ(ReadKeyMap(Parse(text), map, &leftOut), 3) << c.what;
        EXPECT_EQ(leftOut, c.valid ? 0 : 1) << c.what;
        EXPECT_EQ(map[0].KeyName, "first") << c.what;
        EXPECT_EQ(map[2].KeyName, "third") << c.what; // the button after it keeps its row
        if (!c.valid) {
            EXPECT_EQ(map[1].KeyName + map[1].Operation + map[1].Argument, "") << c.what;
        }
    }
    // Bad rows at the end are not counted.
    KeyMapEntry map[kKeyMapEntries];
    int leftOut = 0;
    // Row 01 has an unknown operation and row 02 a control character. No valid row follows them,
    // so the count stops at 1 while both are still reported as left out.
    EXPECT_EQ(ReadKeyMap(Parse("[00]\nKeyName=a\n[01]\nOperation=Eject\n[02]\nKeyName=\x02\n"), map, &leftOut), 1);
    EXPECT_EQ(leftOut, 2);
}

// generalirconfig.inf cut inside a row and followed by random bytes: the
// valid rows stay, the damaged file is kept aside once, its place taken by
// the valid rows, and the message names both files.
TEST(KeyMapFile, DamagedKeyMapIsKeptAsideWithItsValidRows)
{
    KeyMapEntry rows[3] = {{"DVR/TV", "", ""}, {"Stop / LIVE", "HID Key", "Media Stop"}, {"OK", "HID Key", "Enter"}};
    std::string text = FormatKeyMap(rows, 3);
    text = text.substr(0, text.size() - 10); // cut inside row 02's argument
    std::string garbage = "\r\n[\x91\x02\xfe]\r\nKeyName=\x07\xc3\r\n";
    // The unsigned product wraps and its middle bits make the byte, so the garbage looks random
    // but is the same on every run.
    for (int i = 0; i < 200; ++i)
        garbage += static_cast<char>((i * 2654435761u) >> 11);
    const std::string path = "keymap-damaged.inf";
    // The check at the end expects exactly one copy, so copies from an interrupted run have to go
    // first.
    for (const std::string& old : DamagedCopiesOf(path))
        std::remove(old.c_str());
    WriteAll(path, text + garbage);

    KeyMapEntry map[kKeyMapEntries];
    const KeyMapFileLoad load = LoadKeyMapFileKeepingDamage(path, map);
    EXPECT_TRUE(load.Opened);
    // A lower bound only: the garbage may happen to contain brackets and line breaks that form
    // further sections.
    EXPECT_GE(load.LeftOut, 1);
    // The row that was cut is still counted, since a row with an incomplete argument remains
    // valid.
    EXPECT_EQ(load.Count, 3);
    EXPECT_EQ(map[1].Argument, "Media Stop");
    ASSERT_TRUE(load.Kept.Saved);
    ASSERT_FALSE(load.Kept.KeptAs.empty());
    // The copy holds the damaged bytes exactly, including the part that the repaired file no
    // longer has.
    EXPECT_EQ(ReadAll(load.Kept.KeptAs), text + garbage);
    const std::string message = DescribeKeyMapDamage(path, load);
    EXPECT_NE(message.find("The key map " + path + " is damaged: "), std::string::npos) << message;
    EXPECT_NE(message.find("kept as " + load.Kept.KeptAs), std::string::npos) << message;

    KeyMapEntry again[kKeyMapEntries];
    // Reads the file that the first load rewrote. It must now be free of damage and give the same
    // three rows; otherwise every start would set aside another copy.
    const KeyMapFileLoad second = LoadKeyMapFileKeepingDamage(path, again);
    EXPECT_FALSE(second.Damaged());
    EXPECT_EQ(second.Count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again[i].KeyName + again[i].Operation + again[i].Argument,
                  map[i].KeyName + map[i].Operation + map[i].Argument);
    EXPECT_EQ(DamagedCopiesOf(path).size(), 1u);
    for (const std::string& old : DamagedCopiesOf(path))
        std::remove(old.c_str());
    std::remove(path.c_str());
}
