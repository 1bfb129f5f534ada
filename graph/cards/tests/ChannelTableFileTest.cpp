/*
 * Drives the channel table checker with real files in the Windows temporary folder, then with the
 * tables installed beside the program. The first case writes one good image and three damaged
 * copies into a folder named after the case and asks about them by code. The second locates a
 * shipped table and loads it into a tuner that has no chip, which is enough for reading its
 * channel range.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "CardTestSupport.h"
#include "ChannelTableFile.h"
#include "FreqTableTuner.h"

namespace {

// A folder of the test's own with a table subfolder.
std::string TableFolder()
{
    // The results of CreateDirectoryA are ignored because the folders may remain from an earlier
    // run and are simply used again.
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string folder = std::string(temp) + "tvx_ccf_" + info->name() + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "table").c_str(), nullptr);
    return folder;
}

// ASSERT_NE returns from this helper alone, so after a failed open the calling case still goes on.
// CREATE_ALWAYS empties a file left by an earlier run.
void Put(const std::string& path, const std::vector<uint8_t>& bytes)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(f);
}

TEST(ChannelTableFile, ChecksSizeMagicAndTag)
{
    const std::string folder = TableFolder();
    ChannelFreqList l;
    l.count = 1;
    l.lowest = 1;
    l.mhz = {175.25};
    const std::vector<uint8_t> good = BuildChannelFreqFile(l, l);
    struct Case {
        long code;
        std::vector<uint8_t> bytes;
        int found;
    } cases[] = {
        {49, good, 1},
        {31, std::vector<uint8_t>(good.begin(), good.begin() + 20), 0}, // too short
        {33, good, 0},                                                  // tag changed below
        {34, good, 0},                                                  // magic changed below
    };
    // The cases hold their own copies of the image, so these single changed bytes leave the good
    // one intact.
    cases[2].bytes[5] = 'X';
    cases[3].bytes[1] = 0xCA;
    for (const Case& c : cases)
        Put(folder + "table\\" + std::to_string(c.code) + ".ccf", c.bytes);
    for (const Case& c : cases) {
        // The marker text shows that a refused file leaves the caller's buffer as it was.
        char path[TVX_CHANNEL_TABLE_PATH_SIZE] = "untouched";
        EXPECT_EQ(CheckChannelTableFile(folder.c_str(), c.code, path), c.found) << c.code;
        if (c.found)
            EXPECT_EQ(std::string(path), folder + "table\\" + std::to_string(c.code) + ".ccf");
        else
            EXPECT_STREQ(path, "untouched");
    }
    char path[TVX_CHANNEL_TABLE_PATH_SIZE] = "untouched";
    EXPECT_EQ(CheckChannelTableFile(folder.c_str(), 7, path), 0) << "missing";
    // A directory of the right name exists on disk, yet it must not count as a table.
    CreateDirectoryA((folder + "table\\8.ccf").c_str(), nullptr);
    EXPECT_EQ(CheckChannelTableFile(folder.c_str(), 8, path), 0) << "a folder";
    // The 250 characters and the 12 of table\49.ccf already come to 262.
    const std::string deep(250, 'x');
    EXPECT_EQ(CheckChannelTableFile(deep.c_str(), 49, path), 0) << "too long";
    EXPECT_STREQ(path, "untouched");
}

// The shipped tables sit beside the test program as beside TelvixDTV.
TEST(ChannelTableFile, ShippedTablesAreFound)
{
    char table[TVX_CHANNEL_TABLE_PATH_SIZE] = {}, tuner[TVX_CHANNEL_TABLE_PATH_SIZE] = {};
    ASSERT_EQ(LocateChannelTableFile(49, table, tuner), 1);
    EXPECT_NE(std::string(table).find("table\\49.ccf"), std::string::npos);
    EXPECT_NE(std::string(tuner).find("table\\tuner.tsf"), std::string::npos);
    CFreqTableTuner tuned(nullptr);
    ASSERT_EQ(tuned.LoadTable(table), 1);
    int lowest = 0, highest = 0;
    ASSERT_EQ(tuned.GetChannelRange(&lowest, &highest), 1);
    EXPECT_EQ(lowest, 2);
    EXPECT_EQ(highest, 69);
    EXPECT_EQ(LocateChannelTableFile(99999, table, tuner), 0);
}

} // namespace
