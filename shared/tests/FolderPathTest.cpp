/*
 * Checks how a typed folder path is split and judged. Each table row gives the result and the
 * folders expected on the way down, and a second test tries single names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FolderPath.h"

using namespace tvx;

// The one table of folder checks for TelvixDTV and the scheduler.
TEST(FolderPath, TypedFoldersAreCheckedByComponent)
{
    // The levels run from the outermost folder inwards, the order in which they can be created.
    // The drive root is not among them, and an invalid path gives none.
    struct Case {
        std::string path;
        int result;
        std::vector<std::string> levels;
    };
    // 3 + 251 + 1 + 4 = 259 characters with "abcd", 260 with "abcde".
    const std::string longName(251, 'a');
    const Case cases[] = {
        {"C:\\Rec\\TV", 0, {"C:\\Rec", "C:\\Rec\\TV"}},
        {"C:\\Rec\\TV\\", 0, {"C:\\Rec", "C:\\Rec\\TV"}},
        {"C:\\Records\\New", 0, {"C:\\Records", "C:\\Records\\New"}},
        {"C:\\", 0, {}},
        {"d:\\a", 0, {"d:\\a"}},
        {"C:", 1, {}},
        {"Records\\New", 1, {}},
        {"C:\\Rec?ords", 1, {}},
        {"C:\\ .hidden", 1, {}},
        {"C:\\name.", 1, {}},
        {"C:\\A\\\\B", 1, {}},
        {"C:\\a\\\\", 1, {}},
        {"1:\\a", 1, {}},
        {"C:/a", 1, {}},
        {"C:\\ a", 1, {}},
        {"C:\\a\\..\\b", 1, {}},
        {"C:\\a\tb\\c|d", 1, {}},
        {"C:\\\ta", 1, {}},
        {"", 1, {}},
        // 259 characters are taken, 260 are not.
        {"C:\\" + longName + "\\abcd", 0, {"C:\\" + longName, "C:\\" + longName + "\\abcd"}},
        {"C:\\" + longName + "\\abcde", 1, {}},
    };
    for (const Case& c : cases) {
        // The old entry must vanish for invalid paths too. The list is optional, as the null call
        // shows.
        std::vector<std::string> levels = {"left over"};
        EXPECT_EQ(SplitFolderPath(c.path.c_str(), &levels), c.result) << c.path;
        EXPECT_EQ(levels, c.levels) << c.path;
        EXPECT_EQ(SplitFolderPath(c.path.c_str(), nullptr), c.result) << c.path;
    }
    EXPECT_EQ(SplitFolderPath(nullptr, nullptr), 1);
}

TEST(FolderPath, FolderNames)
{
    for (const char* good : {"a", "Rec 1", "My.Shows", "x~y", "A-B_C"})
        EXPECT_TRUE(IsValidFolderName(good)) << good;
    for (const char* bad :
         {"", " a", "a ", ".a", "a.", "\ta", "a\t", "a\"b", "a*b", "a/b", "a:b", "a<b", "a>b", "a?b", "a\\b", "a|b"})
        EXPECT_FALSE(IsValidFolderName(bad)) << bad;
}
