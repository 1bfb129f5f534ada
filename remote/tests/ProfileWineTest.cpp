// The key mapper's profile-file reader against the system's profile
// functions (Wine's here), on a table of odd files: section lists, values
// and whole key maps must agree.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeyMap.h"
#include "KeyMapWriter.h"
#include "ProfileFile.h"
#include "RemoteTestSupport.h"

using namespace tvx;

namespace {

std::vector<std::string> SystemSectionNames(const std::string& path)
{
    // The buffer has the size of the reader's own limit, so that a long list is cut on both sides.
    std::vector<char> buf(kProfileNameListBytes, 0);
    const DWORD n = GetPrivateProfileSectionNamesA(buf.data(), static_cast<DWORD>(buf.size()), path.c_str());
    std::vector<std::string> names;
    // Names lie one after the other, each with its zero, and an empty name ends the list. For "00"
    // and "01" the index goes 0, 3, 6. The test against the returned length keeps the loop inside
    // what was written.
    for (size_t i = 0; i < n && buf[i];) {
        std::string name(&buf[i]);
        i += name.size() + 1;
        names.push_back(name);
    }
    return names;
}

std::string SystemString(const std::string& path, const std::string& section, const std::string& key)
{
    // One byte more than the longest value, for the closing zero, so the system cuts long values
    // at the same length as the reader.
    char value[kProfileValueMaxChars + 1] = {};
    // The default is the reader's own text for a missing key, so absent values compare equal. An
    // empty name is passed as an empty string, not as null, because null would make the function
    // list names instead of reading a value.
    GetPrivateProfileStringA(section.c_str(), key.c_str(), kNoFindKey, value, sizeof(value), path.c_str());
    return value;
}

// The key map as the system's functions read it, in the reader's steps.
int SystemKeyMap(const std::string& path, KeyMapEntry* entries)
{
    // Rows skipped below, and those past the last section, have to come out as empty as ReadKeyMap
    // leaves them.
    for (int i = 0; i < kKeyMapEntries; ++i)
        entries[i] = KeyMapEntry();
    const std::vector<std::string> names = SystemSectionNames(path);
    // The system's values under the key mapper's rule: a row that cannot be
    // valid is left out in its place.
    int count = 0;
    for (int k = 0; k < kKeyMapEntries && k < static_cast<int>(names.size()); ++k) {
        KeyMapEntry e;
        e.KeyName = SystemString(path, names[k], "KeyName");
        e.Operation = SystemString(path, names[k], "Operation");
        e.Argument = SystemString(path, names[k], "Argument");
        // Skipping leaves the entry empty and does not move later rows up, since an entry's index
        // is its section's place in the file.
        if (!IsValidKeyMapRow(names[k], e))
            continue;
        entries[k] = e;
        // The result is the last valid index plus one, not the number of valid rows: with rows 0
        // and 2 valid and row 1 not, it is 3.
        count = k + 1;
    }
    return count;
}

// The rows have no Argument key, so that value reads as the missing-key text on both sides.
std::string Many(int sections)
{
    std::string t;
    for (int i = 0; i < sections; ++i)
        t += "[S" + std::to_string(i) + "]\r\nKeyName=k" + std::to_string(i) + "\r\nOperation=HID Key\r\n";
    return t;
}

} // namespace

TEST(ProfileAgainstSystem, OddFiles)
{
    const std::string longValue(300, 'v');
    const struct {
        const char* what;
        std::string text;
        // Probes read single values directly. They reach what the key map cannot show: other keys,
        // rows left out as invalid, and sections after the 52nd, such as S55.
        std::vector<std::pair<std::string, std::string>> probes; // section, key
    } cases[] = {
        {"ordinary map", "[00]\r\nKeyName=\"DVR/TV\"\r\nOperation=\"HID Key\"\r\nArgument=\"Prev Track\"\r\n", {}},
        {"out of order", "[01]\nKeyName=one\n[00]\nKeyName=zero\n", {{"00", "KeyName"}}},
        {"quotes",
         "[q]\nKeyName=\"double\"\nOperation='single'\nArgument=\"open\nA2=a \"b\" c\nA3=\"\"\nA4=\"x'\n",
         {{"q", "A2"}, {"q", "A3"}, {"q", "A4"}}},
        {"blanks around names and values",
         "[ 00 ]\n \t KeyName \t =  spaced value \t \r\n",
         {{"00", "KeyName"}, {" 00 ", " keyname "}}},
        {"case of names", "[AbC]\nKEYNAME=upper\n", {{"abc", "keyname"}, {"ABC", "KeyName"}}},
        {"duplicate sections and keys",
         "[d]\nKeyName=first\nKeyName=second\n[d]\nOperation=later\n",
         {{"d", "KeyName"}, {"d", "Operation"}}},
        {"keys before any section", "KeyName=orphan\n[a]\nOperation=x\n", {{"", "KeyName"}}},
        {"lines without an equals sign", "[a]\nKeyName\nOperation=x\n", {{"a", "KeyName"}}},
        {"comment lines", "[a]\n;KeyName=commented\nOperation=x\n", {{"a", "KeyName"}, {"a", ";KeyName"}}},
        {"long values", "[a]\nKeyName=" + longValue + "\nOperation=\"" + longValue + "\"\n", {}},
        {"empty file", "", {{"a", "KeyName"}}},
        {"empty section name", "[]\nKeyName=nameless\n[b]\nKeyName=b\n", {{"", "KeyName"}}},
        {"sixty sections", Many(60), {{"S55", "KeyName"}}},
        {"unclosed header", "[abc\nKeyName=x\n[def]\nKeyName=y\n", {{"abc", "KeyName"}, {"def", "KeyName"}}},
        {"bracket inside a header", "[a]b]\nKeyName=x\n", {{"a]b", "KeyName"}, {"a", "KeyName"}}},
        {"text after the header", "[a] trailing\nKeyName=x\n", {{"a", "KeyName"}}},
        {"byte order mark", "\xEF\xBB\xBF[bom]\nKeyName=x\n", {{"bom", "KeyName"}}},
        {"equals sign in the value", "[a]\nArgument=x=y\n=novalue\n", {{"a", "Argument"}, {"a", ""}}},
        {"tabs and form feeds", "[a]\n\tKeyName\t=\tx\t\n", {{"a", "KeyName"}}},
    };
    const std::string folder = remotetest::FreshFolder("telvix profile test");
    int n = 0;
    for (const auto& c : cases) {
        // A new name for every file: the system caches what it read.
        const std::string path = folder + "\\odd" + std::to_string(n++) + ".inf";
        ASSERT_TRUE(remotetest::WriteText(path, c.text));
        CProfileFile ours;
        // Both readers get the very same file, so a difference can only come from how they read
        // it.
        ASSERT_TRUE(ours.Load(path));
        EXPECT_EQ(ours.SectionNames(), SystemSectionNames(path)) << c.what;
        KeyMapEntry a[kKeyMapEntries], b[kKeyMapEntries];
        // The counts must agree as well as the entries, and the loop below goes over all entries,
        // so leftovers after the last row are noticed too.
        EXPECT_EQ(ReadKeyMap(ours, a), SystemKeyMap(path, b)) << c.what;
        for (int i = 0; i < kKeyMapEntries; ++i) {
            EXPECT_EQ(a[i].KeyName, b[i].KeyName) << c.what << " entry " << i;
            EXPECT_EQ(a[i].Operation, b[i].Operation) << c.what << " entry " << i;
            EXPECT_EQ(a[i].Argument, b[i].Argument) << c.what << " entry " << i;
        }
        // A probe may ask for something that is not there; then both sides must answer with the
        // missing-key text.
        for (const auto& p : c.probes)
            EXPECT_EQ(ours.GetString(p.first, p.second, kNoFindKey), SystemString(path, p.first, p.second))
                << c.what << ": [" << p.first << "] " << p.second;
    }
}

// Names that do not fit whole into the 2,048-byte list are not seen by the
// key mapper; the ones before them read as the system reads them.
TEST(ProfileAgainstSystem, NameListLimit)
{
    std::string text;
    // The letters start again after 26 sections, but the number at the end keeps each name
    // different. Up to 9 it adds one character, from 10 on two, which gives 92 and 93 bytes with
    // the zero.
    for (int i = 0; i < 30; ++i)
        text += "[" + std::string(90, static_cast<char>('a' + i % 26)) + std::to_string(i) +
                "]\nKeyName=" + std::to_string(i) + "\n";
    const std::string folder = remotetest::FreshFolder("telvix profile limit test");
    const std::string path = folder + "\\long.inf";
    ASSERT_TRUE(remotetest::WriteText(path, text));
    CProfileFile ours;
    ASSERT_TRUE(ours.Load(path));
    const std::vector<std::string> mine = ours.SectionNames(), system = SystemSectionNames(path);
    // The system may list more than the reader, for example a last name cut short, so only the
    // names the reader does list are compared.
    ASSERT_GE(system.size(), mine.size());
    // Together these take 920 + 1,116 = 2,036 bytes, and another 93 would go over 2,048.
    EXPECT_EQ(mine.size(), 22u); // ten names of 92 bytes, twelve of 93
    for (size_t i = 0; i < mine.size(); ++i)
        EXPECT_EQ(mine[i], system[i]);
}

// The key-map writer's edits against the system's own writer on the same
// files: what the system then reads of either file agrees.
TEST(ProfileAgainstSystem, EditsReadAsTheSystemsEdits)
{
    // The files vary what an edit has to find or add: no sections at all, sections out of order,
    // odd blanks and case, a last line without a line end, repeated keys and sections, trailing
    // blank lines, and a window entry to remove.
    const char* const files[] = {
        "",
        "[00]\r\nKeyName=\"DVR/TV\"\r\nOperation=\"HID Key\"\r\nArgument=\"Prev Track\"\r\n",
        "[01]\nKeyName=one\n[00]\nKeyName=zero\n",
        "[ 00 ]\n \t KEYNAME \t =  spaced \t \r\n\r\n[zz]\nKeep=this\n",
        "KeyName=orphan\n[00]\nOperation=x",
        "[00]\nKeyName=first\nKeyName=second\n[00]\nArgument=later\n",
        "[a]\n;KeyName=commented\n[00]\n\n\n",
        "[Media Notes]\r\nWindowName=\"Media Notes\"\r\nFileName=\"Media Notes.inf\"\r\n[00]\r\n",
    };
    const std::string folder = remotetest::FreshFolder("telvix profile edit test");
    int n = 0;
    for (const char* f : files) {
        const std::string mine = folder + "\\mine" + std::to_string(n) + ".inf";
        // The number goes up only here, after both names are made, so the pair shares it and the
        // next pair gets fresh names that the system has not cached.
        const std::string system = folder + "\\system" + std::to_string(n++) + ".inf";
        ASSERT_TRUE(remotetest::WriteText(system, f));
        // Row 0 clears its operation and argument by writing empty values, and row 1 has a path
        // with a blank. They go to sections 00 and 01.
        const KeyMapEntry rows[2] = {{"DVR/TV", "", ""}, {"DVD/VCD", "Run .exe", "C:\\a b\\x.exe"}};
        ASSERT_TRUE(remotetest::WriteText(mine, f));
        ASSERT_TRUE(WriteKeyMapRows(mine, rows, 2));
        // Most of the files have no such section. Removing an entry that is not there must count
        // as success.
        ASSERT_TRUE(RemoveWindowListEntry(mine, "Media Notes"));
        for (int i = 0; i < 2; ++i) {
            const std::string section = KeyMapSectionName(i);
            // The system's writer stores the text as given, so the quotes are added first, with
            // the same function that the key-map files use.
            WritePrivateProfileStringA(section.c_str(), "KeyName", QuoteProfileValue(rows[i].KeyName).c_str(),
                                       system.c_str());
            WritePrivateProfileStringA(section.c_str(), "Operation", QuoteProfileValue(rows[i].Operation).c_str(),
                                       system.c_str());
            WritePrivateProfileStringA(section.c_str(), "Argument", QuoteProfileValue(rows[i].Argument).c_str(),
                                       system.c_str());
        }
        // A null key name deletes the whole section with everything in it.
        WritePrivateProfileStringA("Media Notes", nullptr, nullptr, system.c_str());
        // With all names null the call makes the system write out its cached copy of the file, so
        // the reads below see the finished edits.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, system.c_str());
        // The files are compared through what the system reads, not byte by byte, so blank lines
        // and the placing of new keys may differ.
        EXPECT_EQ(SystemSectionNames(mine), SystemSectionNames(system)) << f;
        KeyMapEntry a[kKeyMapEntries], b[kKeyMapEntries];
        EXPECT_EQ(SystemKeyMap(mine, a), SystemKeyMap(system, b)) << f;
        for (int i = 0; i < kKeyMapEntries; ++i) {
            EXPECT_EQ(a[i].KeyName, b[i].KeyName) << f << " entry " << i;
            EXPECT_EQ(a[i].Operation, b[i].Operation) << f << " entry " << i;
            EXPECT_EQ(a[i].Argument, b[i].Argument) << f << " entry " << i;
        }
        // Not every file has all of these sections; where one is missing, both sides give the
        // missing-key text.
        for (const char* probe : {"00", "01", "zz", "Media Notes"})
            EXPECT_EQ(SystemString(mine, probe, "KeyName"), SystemString(system, probe, "KeyName")) << f << probe;
        // An edit must leave sections it was not asked about alone; in the file with [zz] this
        // value has to survive.
        EXPECT_EQ(SystemString(mine, "zz", "Keep"), SystemString(system, "zz", "Keep")) << f;
        // Section 01 is new in most of the files and already there in one. In both cases the path
        // comes back without its quotes and with its blank.
        EXPECT_EQ(SystemString(mine, "01", "Argument"), "C:\\a b\\x.exe") << f;
        EXPECT_EQ(SystemString(mine, "Media Notes", "FileName"), kNoFindKey) << f;
    }
}
