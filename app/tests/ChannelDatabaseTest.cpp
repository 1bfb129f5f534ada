/*
 * Checks the in-memory channel tables of CChannelDatabase and the two files they are saved to. The
 * digital, service and satellite tables run in parallel: record k in each describes the same
 * channel, numbering starts at 1, and the channel count follows from the Frequency fields.
 * Inserting or deleting must therefore shift all three together and renumber, which ExpectDigital
 * verifies after FillThree has set up a known state. Further tests cover the limits of a full,
 * empty or garbled table, the cutting of long names, and loading files of missing, wrong, older
 * and current length.
 */
#include "ChannelDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/TempFiles.h"

using namespace tvx;
using tvx_test::ReadBytes;
using tvx_test::TempPath;
using tvx_test::WriteBytes;

namespace {
// The PIDs are derived from sid so that a misplaced copy shows up. AudioPID gets 999 because
// inserting must not take it over: the stored AudioPID is expected to be 0. Starting from a zeroed
// record and copying one byte less than the field leaves the service name terminated.
FoundServiceRecord Service(int frequency, int sid, const char* name)
{
    FoundServiceRecord s{};
    s.Frequency = frequency;
    s.BandWidth = 8;
    s.SID = sid;
    s.VideoPID = sid + 1;
    s.AudioPID = 999;
    s.AudioPIDs[0] = sid + 2;
    s.AudioPIDs[7] = sid + 9;
    std::strcpy(s.NetworkName, "Net");
    std::strcpy(s.ProviderName, "Prov");
    std::strncpy(s.ServiceName, name, sizeof(s.ServiceName) - 1);
    return s;
}

SatelliteTuningRecord Tuning(int symbolRate, int scrambled, const char* name)
{
    SatelliteTuningRecord t;
    // An unused tuning record is not all zeros: HighOscillator is not set here and is later
    // expected to be -1, so the record starts from Clear.
    t.Clear();
    t.Polarisation = 1;
    t.LowOscillator = 9750000;
    t.SymbolRate = symbolRate;
    t.Scrambled = scrambled;
    t.DiseqcPort = 2;
    std::strncpy(t.SatelliteName, name, sizeof(t.SatelliteName) - 1);
    return t;
}

// Three digital channels A, B (disabled), C with satellite records 1..3.
void FillThree(CChannelDatabase& db)
{
    // Channel i gets service ID 100 + i and symbol rate 27500 + i, so each of the three tables can
    // be checked on its own. A failed ASSERT here leaves only this helper; the calling test goes
    // on.
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        const FoundServiceRecord s = Service(474000 + i * 8000, 100 + i, names[i]);
        const SatelliteTuningRecord t = Tuning(27500 + i, 0, names[i]);
        ASSERT_EQ(db.InsertSatelliteService(&s, &t), i + 1);
    }
    // Disabling B gives one channel a flag unlike its neighbours', which shows whether whole
    // records move or just their names.
    db.Digital()[2].Enable = 0;
}

// The expected state of one channel across the parallel tables: number and name come from the
// digital table, sid from the services and symbolRate from the satellites.
struct Row {
    int number;
    const char* name;
    int sid;
    int symbolRate;
};
void ExpectDigital(CChannelDatabase& db, const std::vector<Row>& rows)
{
    // The count is asserted first, because comparing records makes no sense when their number is
    // wrong.
    ASSERT_EQ(db.GetDigitalChannelCount(), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows count from 0, records from 1; record 0 is not a channel.
        const int k = static_cast<int>(i) + 1;
        SCOPED_TRACE("record " + std::to_string(k));
        EXPECT_EQ(db.Digital()[k].Number, rows[i].number);
        EXPECT_STREQ(db.Digital()[k].Name, rows[i].name);
        EXPECT_EQ(db.Services()[k].SID, rows[i].sid);
        EXPECT_EQ(db.Satellites()[k].SymbolRate, rows[i].symbolRate);
    }
}
} // namespace

// The position names the channel to insert after, so 0 puts the new one first and 1 makes it
// record 2. A negative position, or one beyond the count, appends. The result is the index of the
// new record.
TEST(ChannelDatabase, InsertRenumbersAndMovesServiceAndSatelliteRecords)
{
    struct Case {
        const char* name;
        int position;
        int expectedIndex;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"at 0", 0, 1, {{1, "N", 7, 0}, {2, "A", 100, 27500}, {3, "B", 101, 27501}, {4, "C", 102, 27502}}},
        {"after 1", 1, 2, {{1, "A", 100, 27500}, {2, "N", 7, 0}, {3, "B", 101, 27501}, {4, "C", 102, 27502}}},
        {"after the last", 3, 4, {{1, "A", 100, 27500}, {2, "B", 101, 27501}, {3, "C", 102, 27502}, {4, "N", 7, 0}}},
        {"negative appends", -1, 4, {{1, "A", 100, 27500}, {2, "B", 101, 27501}, {3, "C", 102, 27502}, {4, "N", 7, 0}}},
        {"beyond appends", 50, 4, {{1, "A", 100, 27500}, {2, "B", 101, 27501}, {3, "C", 102, 27502}, {4, "N", 7, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChannelDatabase db;
        FillThree(db);
        const FoundServiceRecord s = Service(600000, 7, "N");
        // This call brings no tuning, yet the satellite table must open a gap too. The new channel
        // therefore shows symbol rate 0, and A, B and C keep theirs.
        EXPECT_EQ(db.InsertDigitalService(&s, c.position), c.expectedIndex);
        ExpectDigital(db, c.rows);
        // The disabled channel moved along with the others.
        for (size_t i = 0; i < c.rows.size(); ++i)
            if (std::strcmp(c.rows[i].name, "B") == 0) {
                EXPECT_EQ(db.Digital()[i + 1].Enable, 0);
            }
        const int k = c.expectedIndex;
        EXPECT_EQ(db.Digital()[k].Enable, 1);
        EXPECT_EQ(db.Digital()[k].Frequency, 600000);
        EXPECT_EQ(db.Services()[k].BandWidth, 8);
        // With service ID 7 the helper set the video PID to 7 + 1 = 8 and the last audio PID to 7
        // + 9 = 16. Its AudioPID of 999 must not arrive.
        EXPECT_EQ(db.Services()[k].VideoPID, 8);
        EXPECT_EQ(db.Services()[k].AudioPID, 0);
        EXPECT_EQ(db.Services()[k].AudioPIDTable[7], 16);
        EXPECT_STREQ(db.Services()[k].ProviderName, "Prov");
    }
}

TEST(ChannelDatabase, FullTableTakesNothing)
{
    CChannelDatabase db;
    // A record counts as used once its Frequency is not 0, so setting that field by hand is enough
    // to fill the table.
    for (int i = 1; i <= kMaxDigitalChannels; ++i) {
        db.Digital()[i].Frequency = 474000;
        db.Digital()[i].Number = static_cast<int16_t>(i);
    }
    const FoundServiceRecord s = Service(600000, 7, "N");
    // The result alone does not tell a refusal from a success: a full table answers 1999 here, and
    // so does the insertion into the last free record further down. The checks of the name and
    // service ID show that nothing was written.
    EXPECT_EQ(db.InsertDigitalService(&s, -1), 1999);
    EXPECT_EQ(db.InsertDigitalService(&s, 0), 0);
    EXPECT_EQ(db.InsertSatelliteService(&s, nullptr), 1999);
    EXPECT_EQ(db.InsertDigitalService(nullptr, 0), 0);
    EXPECT_EQ(db.GetDigitalChannelCount(), 1999);
    EXPECT_EQ(db.Digital()[1].Name[0], 0);
    EXPECT_EQ(db.Services()[1999].SID, 0);

    // One short of full: the last free record is still taken.
    db.Digital()[1999].Frequency = 0;
    EXPECT_EQ(db.InsertDigitalService(&s, -1), 1999);
    EXPECT_STREQ(db.Digital()[1999].Name, "N");
}

// Here the position is the channel itself, unlike for inserting, and the result is the count that
// remains. Negative positions and those beyond the count both mean the last channel.
TEST(ChannelDatabase, DeleteRenumbersTheFollowingChannels)
{
    struct Case {
        const char* name;
        int position;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"the last", 3, {{1, "A", 100, 27500}, {2, "B", 101, 27501}}},
        {"beyond means the last", 9, {{1, "A", 100, 27500}, {2, "B", 101, 27501}}},
        {"negative means the last", -1, {{1, "A", 100, 27500}, {2, "B", 101, 27501}}},
        {"the second", 2, {{1, "A", 100, 27500}, {2, "C", 102, 27502}}},
        {"the first", 1, {{1, "B", 101, 27501}, {2, "C", 102, 27502}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChannelDatabase db;
        FillThree(db);
        EXPECT_EQ(db.DeleteDigitalChannel(c.position), 2);
        ExpectDigital(db, c.rows);
        // The freed slots are cleared.
        EXPECT_EQ(db.Digital()[3].Frequency, 0);
        // The slot that falls free behind the last channel must be reset in all three tables, or
        // its old data would turn up with the next channel placed there. For the satellite record,
        // reset means -1 in HighOscillator, not 0.
        EXPECT_EQ(db.Digital()[3].Name[0], 0);
        EXPECT_EQ(db.Services()[3].SID, 0);
        EXPECT_EQ(db.Satellites()[3].HighOscillator, -1);
        EXPECT_EQ(db.Satellites()[3].SymbolRate, 0);
    }
}

TEST(ChannelDatabase, DeleteLeavesRecordZeroAlone)
{
    CChannelDatabase db;
    FillThree(db);
    EXPECT_EQ(db.DeleteDigitalChannel(0), 3);
    ExpectDigital(db, {{1, "A", 100, 27500}, {2, "B", 101, 27501}, {3, "C", 102, 27502}});
    CChannelDatabase empty;
    // In an empty table "the last channel" works out as 0, so this call must stop before it
    // touches record 0.
    EXPECT_EQ(empty.DeleteDigitalChannel(-1), 0);
    EXPECT_EQ(empty.Digital()[0].Number, 0);
}

TEST(ChannelDatabase, LongServiceNameIsCutTo31Characters)
{
    CChannelDatabase db;
    const std::string forty(40, 'x');
    FoundServiceRecord s = Service(474000, 5, forty.c_str());
    const int k = db.InsertDigitalService(&s, -1);
    // The digital table keeps 31 characters plus the closing zero, while the service record still
    // holds all 40.
    EXPECT_EQ(std::string(db.Digital()[k].Name), forty.substr(0, 31));
    EXPECT_EQ(db.Digital()[k].Schedule, 0);
    EXPECT_EQ(db.Digital()[k].Lock, 0);
    EXPECT_EQ(std::string(db.Services()[k].ServiceName), forty);

    // A name that fills its field without a zero is cut as well.
    std::memset(s.ServiceName, 'y', sizeof(s.ServiceName));
    // A second service ID makes the update below hit the new record instead of the first one,
    // which has ID 5. The renaming path has to cut an unterminated name just as inserting does.
    s.SID = 6;
    const int k2 = db.InsertDigitalService(&s, -1);
    EXPECT_EQ(std::string(db.Digital()[k2].Name), std::string(31, 'y'));
    EXPECT_EQ(db.UpdateDigitalServiceNames(&s, 1), 1);
    EXPECT_EQ(std::string(db.Digital()[k2].Name), std::string(31, 'y'));
}

TEST(ChannelDatabase, SatelliteServiceTakesTuningAndScrambledFlag)
{
    CChannelDatabase db;
    const FoundServiceRecord s = Service(11362000, 5, "Sat");
    const std::string longName(100, 'S');
    struct Case {
        int scrambled;
        int enable;
    };
    // Only a flag of 1 disables the channel; -1 is treated like 0. The database is shared by the
    // rounds, so each insertion appends a further channel, and k differs every time.
    for (const Case& c : {Case{0, 1}, Case{-1, 1}, Case{1, 0}}) {
        const SatelliteTuningRecord t = Tuning(22000, c.scrambled, longName.c_str());
        const int k = db.InsertSatelliteService(&s, &t);
        EXPECT_EQ(db.Digital()[k].Enable, c.enable);
        EXPECT_EQ(db.Satellites()[k].SymbolRate, 22000);
        EXPECT_EQ(db.Satellites()[k].DiseqcPort, 2);
        EXPECT_EQ(db.Satellites()[k].HighOscillator, -1);
        EXPECT_EQ(std::string(db.Satellites()[k].SatelliteName), longName.substr(0, 83));
    }
    // Without tuning data the channel is still added and enabled, with a satellite record whose
    // symbol rate is 0.
    const int k = db.InsertSatelliteService(&s, nullptr);
    EXPECT_EQ(db.Digital()[k].Enable, 1);
    EXPECT_EQ(db.Satellites()[k].SymbolRate, 0);
}

TEST(ChannelDatabase, RenameByServiceIdReachesTheLastChannel)
{
    CChannelDatabase db;
    FillThree(db);
    // Matching goes by service ID alone; the frequency of 0 plays no part. Of the three entries
    // only the first counts: the second has an empty name, and no channel has ID 555. Its target
    // is the last channel, which a loop that ends one record early would miss.
    FoundServiceRecord update[3] = {Service(0, 102, "Renamed C"), Service(0, 100, ""), Service(0, 555, "Nobody")};
    std::strcpy(update[0].ProviderName, "New provider");
    EXPECT_EQ(db.UpdateDigitalServiceNames(update, 3), 1);
    EXPECT_STREQ(db.Digital()[3].Name, "Renamed C");
    EXPECT_STREQ(db.Services()[3].ProviderName, "New provider");
    EXPECT_STREQ(db.Digital()[1].Name, "A"); // an empty service name renames nothing
    EXPECT_EQ(db.UpdateDigitalServiceNames(update, 0), 0);
    EXPECT_EQ(db.UpdateDigitalServiceNames(nullptr, 3), 0);
}

TEST(ChannelDatabase, ClearDigitalChannels)
{
    CChannelDatabase db;
    FillThree(db);
    db.Tables().Favorites[TUNER_DIGITAL][0] = {1, 1, 0};
    db.Tables().Favorites[TUNER_CABLE][0] = {1, 1, 0};
    db.ClearDigitalChannels();
    EXPECT_EQ(db.GetDigitalChannelCount(), 0);
    // Cleared records keep their numbers, so Number cannot be used to tell whether a channel
    // exists.
    EXPECT_EQ(db.Digital()[2].Number, 2);
    EXPECT_EQ(db.Services()[1].SID, 0);
    EXPECT_EQ(db.Satellites()[1].SymbolRate, 0);
    EXPECT_EQ(db.Satellites()[1].Value8, -1);
    // Favourites are kept per tuner kind, and only the digital ones go along with the digital
    // channels.
    EXPECT_EQ(db.Tables().Favorites[TUNER_DIGITAL][0].InUse, 0);
    EXPECT_EQ(db.Tables().Favorites[TUNER_CABLE][0].InUse, 1);
    // Starting at -1 shows that both results are really set, to 0 and 0, when there are no
    // channels.
    int first = -1, last = -1;
    db.GetDigitalChannelRange(&first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
}

TEST(ChannelDatabase, LoadSetsFirstRunOnlyForAMissingFile)
{
    CChannelDatabase db;
    EXPECT_EQ(db.LoadChannelDatabase(TempPath("missing-channel.bin")), ChannelFileLoad::Missing);
    EXPECT_TRUE(db.IsFirstRun());
    WriteBytes(TempPath("short-channel.bin"), std::vector<uint8_t>(kChannelFileSize - 1));
    // The same object is used again, so this load must also take back the first-run mark left by
    // the missing file. One byte too few is enough for the file to be refused.
    EXPECT_EQ(db.LoadChannelDatabase(TempPath("short-channel.bin")), ChannelFileLoad::WrongLength);
    EXPECT_FALSE(db.IsFirstRun());
}

TEST(ChannelDatabase, SaveWritesBothFilesWhateverIsLocked)
{
    for (int locked : {0, 50, 51, 4000}) {
        SCOPED_TRACE(locked);
        CChannelDatabase db;
        FillThree(db);
        // The locks alternate between the cable and antenna tables, so a count of 4000 reaches
        // indexes 0 to 1999 in both.
        for (int i = 0; i < locked; ++i)
            db.Channels(i % 2 ? TUNER_ANTENNA : TUNER_CABLE)[i / 2].Lock = 1;
        db.Properties(TUNER_DIGITAL)[1].NoiseFilterOffset = 3;
        const std::string channels = TempPath("save-channel.bin"), props = TempPath("save-chnprop.bin");
        // Files left by the previous round would satisfy the size checks even if this save wrote
        // nothing.
        std::remove(channels.c_str());
        std::remove(props.c_str());
        db.SaveChannelDatabase(channels, props);
        ASSERT_EQ(ReadBytes(channels).size(), kChannelFileSize);
        ASSERT_EQ(ReadBytes(props).size(), kChannelPropertyFileSize);

        // Loading into a second object makes sure that what is compared came from the files and
        // not from memory.
        CChannelDatabase back;
        ASSERT_EQ(back.LoadChannelDatabase(channels), ChannelFileLoad::Loaded);
        ASSERT_EQ(back.LoadChannelProperties(props), PropertyFileLoad::Loaded);
        ExpectDigital(back, {{1, "A", 100, 27500}, {2, "B", 101, 27501}, {3, "C", 102, 27502}});
        EXPECT_EQ(back.Properties(TUNER_DIGITAL)[1].NoiseFilterOffset, 3);
        int first = 0, last = 0;
        back.GetDigitalChannelRange(&first, &last);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, 3);
    }
}

TEST(ChannelDatabase, ChannelPropertyFileLayouts)
{
    // Each record carries its kind and index so misplaced copies show.
    std::vector<uint8_t> full(kChannelPropertyFileSize), old(kOldChannelPropertyFileSize);
    // Records are 128 bytes long, so the full file has 768,000 / 128 = 6000 of them, 2000 per
    // tuner kind, and the old one 3000, 1000 per kind. The offsets used are 28 for VideoStandard,
    // 32 for NoiseFilterOffset and 44 for YCSMode.
    for (size_t r = 0; r < full.size() / 128; ++r) {
        PutLE32(full.data() + r * 128 + 32, static_cast<int32_t>(r));
        PutLE32(full.data() + r * 128 + 44, 3);
    }
    for (size_t r = 0; r < old.size() / 128; ++r) {
        PutLE32(old.data() + r * 128 + 32, static_cast<int32_t>(r));
        PutLE32(old.data() + r * 128 + 44, 3);
        PutLE32(old.data() + r * 128 + 28, 2);
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool missing;
        PropertyFileLoad expected;
        // digital record 5, digital record 1500: noise offset, Y/C mode, standard
        int d5Noise, d5Ycs, d5Std, d1500Noise, d1500Ycs, d1500Std;
    };
    // The digital block comes third. In the full file its record 5 is number 2 * 2000 + 5 = 4005,
    // in the old one 2 * 1000 + 5 = 2005. Old files have no digital record 1500, so it gets the
    // defaults, and the 3 they hold at the YCSMode offset is not taken over. A missing file leaves
    // VideoStandard at -1, whereas one of the wrong length gives 0.
    const Case cases[] = {
        {"missing", {}, true, PropertyFileLoad::Missing, 0, -1, -1, 0, -1, -1},
        {"768,000 bytes", full, false, PropertyFileLoad::Loaded, 4005, 3, 0, 5500, 3, 0},
        {"384,000 bytes", old, false, PropertyFileLoad::OldLayout, 2005, -1, 2, 0, -1, 0},
        {"other length", std::vector<uint8_t>(1000, 0x11), false, PropertyFileLoad::WrongLength, 0, -1, 0, 0, -1, 0},
        {"one too long", std::vector<uint8_t>(kChannelPropertyFileSize + 1), false, PropertyFileLoad::WrongLength, 0,
         -1, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(std::string("prop-") + c.name);
        if (!c.missing)
            WriteBytes(path, c.bytes);
        CChannelDatabase db;
        EXPECT_EQ(db.LoadChannelProperties(path), c.expected);
        const ChannelPropertyRecord& d5 = db.Properties(TUNER_DIGITAL)[5];
        const ChannelPropertyRecord& d1500 = db.Properties(TUNER_DIGITAL)[1500];
        EXPECT_EQ(d5.NoiseFilterOffset, c.d5Noise);
        EXPECT_EQ(d5.YCSMode, c.d5Ycs);
        EXPECT_EQ(d5.VideoStandard, c.d5Std);
        EXPECT_EQ(d1500.NoiseFilterOffset, c.d1500Noise);
        EXPECT_EQ(d1500.YCSMode, c.d1500Ycs);
        EXPECT_EQ(d1500.VideoStandard, c.d1500Std);
    }
    // The old layout's cable block is the first 128,000 bytes.
    CChannelDatabase db;
    EXPECT_EQ(db.LoadChannelPropertiesBytes(old.data(), old.size()), PropertyFileLoad::OldLayout);
    // Each old block fills only the first 1000 records of its kind: number 999 closes the cable
    // block, number 1000 opens the antenna block, and antenna record 1000 has no counterpart in
    // the file.
    EXPECT_EQ(db.Properties(TUNER_CABLE)[999].NoiseFilterOffset, 999);
    EXPECT_EQ(db.Properties(TUNER_ANTENNA)[0].NoiseFilterOffset, 1000);
    EXPECT_EQ(db.Properties(TUNER_ANTENNA)[1000].YCSMode, -1);
    // A save writes the full layout, byte for byte what a full file held.
    ASSERT_EQ(db.LoadChannelPropertiesBytes(full.data(), full.size()), PropertyFileLoad::Loaded);
    ASSERT_TRUE(db.SaveChannelProperties(TempPath("prop-out.bin")));
    EXPECT_EQ(ReadBytes(TempPath("prop-out.bin")), full);
}

// A garbled channel.bin whose every byte is set: no record reads as unused,
// so the count must stop at the table's end and no operation may write
// past the digital table into the tables that follow it.
TEST(ChannelDatabase, GarbledFileKeepsTheCountInsideTheTable)
{
    CChannelDatabase db;
    const std::vector<uint8_t> garbage(kChannelFileSize, 0x5A);
    ASSERT_EQ(LoadChannelFileBytes(garbage.data(), garbage.size(), db.Tables()), ChannelFileLoad::Loaded);
    EXPECT_EQ(db.GetDigitalChannelCount(), kMaxDigitalChannels);
    int first = -1, last = -1;
    db.GetDigitalChannelRange(&first, &last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, kMaxDigitalChannels);

    // The tables are treated as one byte image of kChannelFileSize bytes, the same as the file.
    // The copy of what lies from the favourites onward is taken before the insert and the delete,
    // to be compared afterwards.
    const auto* image = reinterpret_cast<const uint8_t*>(&db.Tables());
    const size_t after = reinterpret_cast<const uint8_t*>(&db.Tables().Favorites) - image;
    const std::vector<uint8_t> behind(image + after, image + kChannelFileSize);
    const FoundServiceRecord s = Service(600000, 7, "N");
    EXPECT_EQ(db.InsertDigitalService(&s, -1), kMaxDigitalChannels); // full: nothing taken
    // A position beyond the count means the last channel, so record 1999 is cleared and now ends
    // the count at 1998.
    EXPECT_EQ(db.DeleteDigitalChannel(kMaxDigitalChannels + 5), kMaxDigitalChannels - 1);
    EXPECT_EQ(db.GetDigitalChannelCount(), kMaxDigitalChannels - 1);
    // The favourites follow the channel tables: untouched.
    const size_t favourites = sizeof(db.Tables().Favorites);
    // Only the favourites, at the head of the saved copy, are compared.
    EXPECT_TRUE(std::equal(behind.begin(), behind.begin() + favourites, image + after));
}
