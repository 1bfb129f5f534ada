/*
 * Checks how the channel file is loaded into its tables and saved back. A file of the wrong length
 * gives numbered default tables, while one of the exact length is taken block by block, and only a
 * file without any second numbers gets them filled in. The main test builds an image with markers
 * at fixed offsets, loads it, saves it and compares the bytes, so the offsets written here pin the
 * file's layout.
 */
#include "ChannelFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/TempFiles.h"

using namespace tvx;
using tvx_test::ReadBytes;
using tvx_test::TempPath;
using tvx_test::WriteBytes;

namespace {
// The tables take about 2 MB, too much for a local variable on a default Windows stack.
std::unique_ptr<ChannelFileTables> NewTables()
{
    return std::unique_ptr<ChannelFileTables>(new ChannelFileTables());
}

// The default tables are not all zeros: each channel checked here carries its own index in both
// numbers and has State 1, and the LNB and satellite rows have preset values.
void ExpectEmptyNumbered(const ChannelFileTables& t)
{
    for (int k = 0; k < TUNER_KINDS; ++k)
        for (int i : {0, 1, 999, 1999}) {
            EXPECT_EQ(t.Channels[k][i].Number, i);
            EXPECT_EQ(t.Channels[k][i].RealNumber, i);
            EXPECT_EQ(t.Channels[k][i].State, 1);
            EXPECT_EQ(t.Channels[k][i].Frequency, 0);
        }
    EXPECT_EQ(t.Lnb.Rows[1].HighOscillator, 10600000);
    EXPECT_EQ(t.Satellites[7].SwitchFrequency, -1);
}

// A file image with a marker in every block, at its file offset.
std::vector<uint8_t> MarkedImage()
{
    // Each tuner kind has 2000 channel records of 128 bytes, so the blocks start at 0, 256000 and
    // 512000. The name lies 12 bytes into its record: that of cable channel 5 is at 5 * 128 + 12 =
    // 652.
    std::vector<uint8_t> image(kChannelFileSize, 0);
    auto putText = [&](size_t at, const char* text) { std::memcpy(image.data() + at, text, strlen(text)); };
    putText(0 + 5 * 128 + 12, "cable5");
    putText(256000 + 6 * 128 + 12, "antenna6");
    putText(512000 + 7 * 128 + 12, "digital7");
    PutLE32(image.data() + 512000 + 7 * 128 + 52, 506000);
    PutLE32(image.data() + 768000 + 8, 11);               // cable favourite 1
    PutLE32(image.data() + 784000 + 16, 22);              // antenna favourite 2
    PutLE32(image.data() + 800000 + 24, 33);              // digital favourite 3
    PutLE32(image.data() + 816000 + 7 * 512 + 4, 0x1234); // SID of service 7
    putText(816000 + 7 * 512 + 304, "Service Seven");
    PutLE32(image.data() + 1840000 + 24, 777); // a header reference: meaningless in the file
    PutLE32(image.data() + 1841320 + 7 * 128 + 20, 27500);
    putText(1841320 + 7 * 128 + 44, "Astra");
    PutLE32(image.data() + 2097320 + 4, 9999000); // LNB row 0 high oscillator
    // With every RealNumber at 0 the load would take the file for a fresh one and fill the numbers
    // in, and the saved bytes would no longer match this image.
    PutLE16(image.data() + 2, 17);                // cable[0].RealNumber: not a fresh file
    return image;
}
} // namespace

TEST(ChannelFile, LengthsOtherThanExactGiveNumberedEmptyTables)
{
    struct Case {
        const char* name;
        long long size;
        ChannelFileLoad expected;
    };
    const Case cases[] = {
        {"missing", -1, ChannelFileLoad::Missing},
        {"one short", static_cast<long long>(kChannelFileSize) - 1, ChannelFileLoad::WrongLength},
        {"one long", static_cast<long long>(kChannelFileSize) + 1, ChannelFileLoad::WrongLength},
        {"empty", 0, ChannelFileLoad::WrongLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(std::string("len-") + c.name + ".bin");
        // Size -1 writes no file, which makes the "missing" row.
        if (c.size >= 0)
            WriteBytes(path, std::vector<uint8_t>(static_cast<size_t>(c.size), 0x5A));
        auto t = NewTables();
        // Starts from garbage, so the expected values can only come from the load itself, which
        // has to reset the tables on failure too.
        std::memset(t.get(), 0x33, sizeof(*t));
        EXPECT_EQ(LoadChannelFile(path, *t), c.expected);
        ExpectEmptyNumbered(*t);
        EXPECT_EQ(t->Favorites[TUNER_DIGITAL][5].ChannelNumber, 0);
        EXPECT_EQ(t->Services[5].SID, 0);
    }
}

TEST(ChannelFile, BlocksLandInTheirTablesAndSaveBackByteExactly)
{
    const std::vector<uint8_t> image = MarkedImage();
    const std::string path = TempPath("marked.bin");
    WriteBytes(path, image);
    auto t = NewTables();
    ASSERT_EQ(LoadChannelFile(path, *t), ChannelFileLoad::Loaded);
    EXPECT_STREQ(t->Channels[TUNER_CABLE][5].Name, "cable5");
    EXPECT_STREQ(t->Channels[TUNER_ANTENNA][6].Name, "antenna6");
    EXPECT_STREQ(t->Channels[TUNER_DIGITAL][7].Name, "digital7");
    EXPECT_EQ(t->Favorites[TUNER_CABLE][1].ChannelNumber, 11);
    EXPECT_EQ(t->Favorites[TUNER_ANTENNA][2].ChannelNumber, 22);
    EXPECT_EQ(t->Favorites[TUNER_DIGITAL][3].ChannelNumber, 33);
    EXPECT_EQ(t->Services[7].SID, 0x1234);
    EXPECT_STREQ(t->Services[7].ServiceName, "Service Seven");
    EXPECT_EQ(t->Satellites[7].SymbolRate, 27500);
    EXPECT_STREQ(t->Satellites[7].SatelliteName, "Astra");
    EXPECT_EQ(t->Lnb.Rows[0].HighOscillator, 9999000);
    // RealNumber of cable record 0 was set: the tables are taken as they are.
    EXPECT_EQ(t->Channels[TUNER_ANTENNA][6].RealNumber, 0);

    // The column layouts are the template whatever the file held.
    for (int k = 0; k < TUNER_KINDS; ++k) {
        // The image holds zeros here except for the 777 in one header reference, so none of these
        // values can have come from the file.
        const ChannelColumnLayout& l = t->Columns[k];
        EXPECT_EQ(l.Columns[0].HeaderText, 366);
        EXPECT_EQ(l.Columns[3].Width, 200);
        EXPECT_EQ(l.Columns[4].ColumnBit, 16);
        EXPECT_EQ(l.Columns[4].HeaderText, 367);
        EXPECT_EQ(l.Columns[5].Visible, 0);
        EXPECT_EQ(l.Columns[9].Width, 50);
        EXPECT_EQ(l.Columns[9].HeaderText, 0);
    }

    const std::string out = TempPath("marked-out.bin");
    ASSERT_TRUE(SaveChannelFile(out, *t));
    const std::vector<uint8_t> saved = ReadBytes(out);
    ASSERT_EQ(saved.size(), kChannelFileSize);
    // Everything but the layouts comes back unchanged; the layouts are the
    // template with their header references written as 0.
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 1840000, image.begin()));
    // The two ranges leave out just the three layouts: 1840000 + 3 * 440 = 1841320.
    EXPECT_TRUE(std::equal(saved.begin() + 1841320, saved.end(), image.begin() + 1841320));
    ChannelColumnLayout layout;
    SetColumnTemplate(layout);
    for (auto& c : layout.Columns)
        c.HeaderText = 0;
    for (int k = 0; k < TUNER_KINDS; ++k)
        EXPECT_EQ(std::memcmp(saved.data() + 1840000 + k * 440, &layout, 440), 0) << "layout " << k;
}

TEST(ChannelFile, FreshFileGetsSecondNumbersButKeepsItsChannels)
{
    std::vector<uint8_t> image(kChannelFileSize, 0);
    std::memcpy(image.data() + 3 * 128 + 12, "Kept", 4);
    auto t = NewTables();
    ASSERT_EQ(LoadChannelFileBytes(image.data(), image.size(), *t), ChannelFileLoad::Loaded);
    EXPECT_STREQ(t->Channels[TUNER_CABLE][3].Name, "Kept");
    // Only RealNumber and State are filled in for a fresh file. Number stays as the file has it,
    // unlike in the default tables, where it is the index.
    EXPECT_EQ(t->Channels[TUNER_CABLE][3].Number, 0);
    EXPECT_EQ(t->Channels[TUNER_DIGITAL][1999].RealNumber, 1999);
    EXPECT_EQ(t->Channels[TUNER_DIGITAL][1999].State, 1);
}
