/*
 * Runs the schedule store against a registry in memory, a fixed clock and a wake-up object that
 * writes down its calls, with real files in a temporary folder. Each test first puts values and
 * files in place, then calls Make, because the store reads its settings, language texts and
 * channel file while it is constructed. The checks look both at the store's members and at what it
 * left in the registry. Stores made in one test share that registry, so a later one sees what an
 * earlier one wrote back.
 */
#include "ScheduleStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "DataFile.h"
#include "MemorySettings.h"
#include "tests/TempFiles.h"

using namespace tvx;
using tvx_test::LocalTime;
using tvx_test::MemoryKey;
using tvx_test::MemorySettings;
using tvx_test::MemoryValue;

namespace {
// Each call is appended in order and ends with a semicolon, so one comparison of the whole text
// checks which calls came, in what order, and that there were no others. Tests clear it between
// steps.
struct RecordingWakeUp : IScheduleWakeUp {
    std::string calls;
    void DisableAutoLogon() override { calls += "logon-off;"; }
    void SetAlarm(int day, int hour, int minute) override
    {
        // Numbers are not padded: five past eight would read "8:5".
        calls += "alarm " + std::to_string(day) + " " + std::to_string(hour) + ":" + std::to_string(minute) + ";";
    }
    void ClearAlarm() override { calls += "clear;"; }
};

// The key of the device a fresh profile ends up with; each device has its own key below the main
// one.
const std::string kDevKey = std::string(kTvMainKey) + "\\Zentavo TV Capture";

// A TV program folder with its rc files, and a scheduler folder beside it.
struct StoreFixture : ::testing::Test {
    MemorySettings reg;
    tvx_test::FixedClock clock;
    RecordingWakeUp wake;
    std::string root, tvExe, schedulerExe;

    void SetUp() override
    {
        // The folder carries the test's name, which keeps the files of different tests apart.
        root = tvx_test::TempPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root + "/TelvixDTV/rc");
        std::filesystem::create_directories(root + "/TelvixScheduler");
        tvExe = root + "/TelvixDTV/TelvixDTV.exe";
        schedulerExe = root + "/TelvixScheduler/TelvixScheduler.exe";
        // Noon on 14 December 2026: starts before 12:00 that day have passed, later ones are still
        // to come.
        clock.now = LocalTime(20261214, 1200);
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // following Make reads it.
    void WriteLanguage(const std::string& text) { std::ofstream(root + "/TelvixDTV/rc/string.bin") << text; }
    // Has to come before Make: the store finds the rc folder and the schedule file through these
    // two paths. A test that leaves it out checks the fallbacks.
    void WithPaths()
    {
        reg.SetString(kTvMainKey, "Path", tvExe);
        reg.SetString(kSchedulerKey, "Path", schedulerExe);
    }
    // The environment takes pointers to the fixture's members, so a store must not outlive the
    // test. Settings are not reset between calls.
    std::unique_ptr<CScheduleStore> Make()
    {
        StoreEnvironment env;
        env.settings = &reg;
        env.clock = &clock;
        env.wakeUp = &wake;
        env.programPath = schedulerExe;
        env.systemLanguageId = 0x407; // German
        env.documentsFolder = "C:\\Users\\tv\\Documents\\";
        return std::unique_ptr<CScheduleStore>(new CScheduleStore(env));
    }
};
} // namespace

TEST_F(StoreFixture, FreshProfileGetsEveryDefaultWrittenBack)
{
    auto store = Make();
    const char* mainValues[] = {"AudioCodec", "AudioMode",   "CustomCodec", "DeleteWarn", "EventNameFlag",
                                "Format",     "Language",    "SavePath",    "SourceType", "VideoCodec",
                                "VideoDev",   "AudioFormat", "TunerType"};
    for (const char* v : mainValues)
        EXPECT_TRUE(reg.Has(kTvMainKey, v)) << v;
    // Together with the loop above this is an exact match: the 13 names are there and the size
    // leaves no room for another.
    EXPECT_EQ(reg.keys[kTvMainKey].size(), sizeof(mainValues) / sizeof(mainValues[0])); // "Path" not written
    EXPECT_EQ(reg.keys[kTvMainKey]["SavePath"].text, "C:\\Users\\tv\\Documents\\");
    // 7 is 1 + 2 + 4: source with channel, date and time, but not the channel name.
    EXPECT_EQ(reg.keys[kTvMainKey]["EventNameFlag"].dword, 7);
    EXPECT_TRUE(store->m_bFirstRun);
    // A first run keeps the first card's factory values.
    MemoryKey& live = reg.keys[std::string(kTvMainKey) + "\\Zentavo Live"];
    EXPECT_EQ(live["EncMode"].dword, 21);
    EXPECT_EQ(live["Quality"].dword, 0);
    // 100 bytes hold 5 rows of 5 four-byte numbers, the shape that the next test walks through.
    EXPECT_EQ(live["VideoProperty_V2"].bytes.size(), 100u);
    MemoryKey& dev = reg.keys[kDevKey];
    EXPECT_EQ(dev.size(), 33u);
    EXPECT_EQ(dev["EncMode"].dword, 20);
    EXPECT_EQ(dev["VideoBitrate"].dword, 6400);
    EXPECT_EQ(store->m_rec.RecResX, 640);
    // The empty database numbers every record and gives it its second number.
    EXPECT_EQ(store->m_channels->Channels[TUNER_ANTENNA][77].Number, 77);
    EXPECT_EQ(store->m_channels->Channels[TUNER_DIGITAL][1999].RealNumber, 1999);
    EXPECT_EQ(store->m_channels->Channels[TUNER_CABLE][5].State, 1);
    // No TV program path: no language texts, and the fallback schedule file.
    EXPECT_EQ(store->Text(52), "");
    EXPECT_EQ(store->m_strLanguage, "English");
    EXPECT_EQ(store->m_strSchedulerPath, root + "\\TelvixScheduler\\TelvixSchedulerDTV.exe");
    // With nothing stored, the current channel is 1 and not 0.
    EXPECT_EQ(store->CurrentChannel(0), 1);
}

TEST_F(StoreFixture, StoredValuesAndTheirRules)
{
    WithPaths();
    reg.SetString(kTvMainKey, "VideoDev", "Zentavo Hybrid A+DVB-T Capture");
    reg.SetDword(kTvMainKey, "SourceType", 4);
    reg.SetDword(kTvMainKey, "DeleteWarn", 3);
    const std::string dev = std::string(kTvMainKey) + "\\Zentavo Hybrid A+DVB-T Capture";
    // AudioFreq and MxlPrev are older names. Their values must turn up in AudioFreq2 and MxlRec,
    // and the end of the test checks that the first is also stored under its new name.
    reg.SetDword(dev, "AudioFreq", 48000);
    reg.SetDword(dev, "MxlPrev", 70);
    // The older form of the picture settings, five single values from 10 to 14. They belong in the
    // row of the current tuner kind, and the other rows keep the marker 999999.
    for (int i = 0; i < 5; ++i)
        reg.SetDword(dev, "VideoProperty" + std::to_string(i), 10 + i);
    // Five ints make 20 bytes. The index counts from zero, so CurrentChannel(2) is 56.
    const int channels[5] = {12, 34, 56, 78, 90};
    reg.SetBinary(kTvMainKey, "ChannelNumber2", channels, sizeof(channels));
    struct {
        int tunerType;
        int kind;
    } kinds[] = {{0, 0}, {1, 1}, {0x10001, 1}, {2, 2}, {7, 2}};
    // 0x10001 must give the same kind as 1, its lower 16 bits, and 7 the same as 2. The registry
    // is kept from pass to pass, yet only the current kind's row may be filled, so one pass must
    // not leave its row behind for the next.
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.tunerType);
        reg.SetDword(kTvMainKey, "TunerType", k.tunerType);
        auto store = Make();
        EXPECT_EQ(store->m_nTunerKind, k.kind);
        EXPECT_EQ(store->m_nSourceType, 1); // outside 1..3
        EXPECT_TRUE(store->m_bDeleteFiles);
        EXPECT_EQ(store->m_rec.AudioFreq2, 48000);
        EXPECT_EQ(store->m_rec.MxlRec, 70);
        for (int row = 0; row < 5; ++row)
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(store->m_rec.VideoPropertyV2[row][i], row == k.kind ? 10 + i : 999999);
        EXPECT_EQ(store->CurrentChannel(2), 56);
        // The first card's factory values must not be written when a device is already stored. Has
        // does not create the key by looking.
        EXPECT_FALSE(reg.Has(std::string(kTvMainKey) + "\\Zentavo Live", "EncMode"));
    }
    EXPECT_EQ(reg.keys[dev]["AudioFreq2"].dword, 48000);
    EXPECT_EQ(reg.keys[kTvMainKey]["ChannelNumber2"].bytes.size(), 20u); // left as it was
}

TEST_F(StoreFixture, LanguageChoiceAndChannelFile)
{
    WithPaths();
    // A section per language, where STR_52 is what Text(52) returns. The two sections differ in
    // both texts, so a wrong choice shows.
    WriteLanguage("[English]\nSTR_1=Function Panel\nSTR_52=OK\n[German]\nSTR_1=Funktion\nSTR_52=Gut\n");
    {
        auto store = Make(); // empty "Language": the system's (German)
        EXPECT_EQ(store->m_strLanguage, "German");
        EXPECT_EQ(store->Text(52), "Gut");
        EXPECT_TRUE(store->m_bFirstRun); // no channel.bin
    }
    reg.SetString(kTvMainKey, "Language", "Finnish"); // not in the file
    // A channel file of the wrong length: an empty database, not a first run.
    tvx_test::WriteBytes(root + "/TelvixDTV/rc/channel.bin", std::vector<uint8_t>(1000, 0xEE));
    auto store = Make();
    EXPECT_EQ(store->m_strLanguage, "English");
    EXPECT_EQ(store->Text(1), "Function Panel");
    // A number without an entry gives an empty text.
    EXPECT_EQ(store->Text(511), "");
    EXPECT_FALSE(store->m_bFirstRun);
    EXPECT_EQ(store->m_channels->Channels[TUNER_CABLE][42].Number, 42);
    EXPECT_EQ(store->m_strScheduleFile, DataFilePath(root + "/TelvixScheduler", "\\scheduleDTV.bin"));
}

TEST_F(StoreFixture, LoadRefreshSaveAndTheCardAlarm)
{
    WithPaths();
    auto store = Make();
    // A damaged file: two whole records and a piece.
    ScheduleList items(2);
    items[0].Date = 20261214;
    items[0].StartTime = 2000;
    items[0].AutoPowerUp = 1;
    items[0].PreRoll = 5;
    items[1].Date = 20261214;
    items[1].StartTime = 1100; // an hour ago: expired
    // The extra 100 bytes are less than a record and must be ignored on loading.
    std::vector<uint8_t> bytes(2 * kScheduleRecordSize + 100, 0);
    BuildScheduleRecord(items[0], bytes.data());
    BuildScheduleRecord(items[1], bytes.data() + kScheduleRecordSize);
    tvx_test::WriteBytes(store->m_strScheduleFile, bytes);
    store->LoadSchedules();
    ASSERT_EQ(store->m_schedules.size(), 2u);
    // Sorting swaps the two: the 11:00 item comes first, so items[0] is m_schedules[1] from here
    // on.
    EXPECT_EQ(store->m_schedules[0].StartTime, 1100); // sorted
    EXPECT_EQ(store->m_schedules[0].Done, SCHED_PASSED);
    // The item was stored without a resolution and gets the one from the recording settings, width
    // in the upper 16 bits.
    EXPECT_EQ(store->m_schedules[1].Resolution, 640 << 16 | 480); // filled in
    store->SaveSchedules();
    // 20:00 less the 5 minutes before and a lead of 5 is 19:50. The lead comes from the main key,
    // which exists through WithPaths but has no TSPowerUp value.
    EXPECT_EQ(wake.calls, "alarm 14 19:50;");
    // Saving writes the file anew, so the odd piece at the end is gone.
    EXPECT_EQ(tvx_test::ReadBytes(store->m_strScheduleFile).size(), 2 * kScheduleRecordSize);
    store->m_schedules[1].AutoPowerUp = 0;
    wake.calls.clear();
    // With no item left that powers up the PC, saving must take back the earlier alarm, after
    // switching the automatic logon off.
    store->SaveSchedules();
    EXPECT_EQ(wake.calls, "logon-off;clear;");
    // A file that does not open: the list is empty and stays so.
    std::filesystem::remove(store->m_strScheduleFile);
    store->LoadSchedules();
    EXPECT_TRUE(store->m_schedules.empty());
}

TEST_F(StoreFixture, PowerUpLeadRules)
{
    struct Case {
        const char* name;
        bool mainKey, oldKey;
        int mainValue, oldValue;
        int lead;
    };
    // -1 stands for a value that is not written. What counts is whether the main key exists, not
    // whether it has the value: without it the lead is 5, and the old key's 7 is not used. Only
    // when neither key exists is the lead 0.
    const Case cases[] = {
        {"main key with 10", true, true, 10, 7, 10}, {"main key without the value", true, true, -1, 7, 5},
        {"old key only", false, true, 0, 7, 7},      {"old key without the value", false, true, 0, -1, 5},
        {"neither", false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The keys are erased after Make because the constructor would put the main key back. It
        // also means that ReadPowerUpLead has to look at the registry when called.
        auto store = Make(); // creates the main key
        reg.keys.erase(kTvMainKey);
        reg.keys.erase(kTvOldKey);
        if (c.mainKey) {
            // Naming the key is enough: operator[] creates it empty.
            reg.keys[kTvMainKey];
            if (c.mainValue >= 0)
                reg.SetDword(kTvMainKey, "TSPowerUp", c.mainValue);
        }
        if (c.oldKey) {
            reg.keys[kTvOldKey];
            if (c.oldValue >= 0)
                reg.SetDword(kTvOldKey, "TSPowerUp", c.oldValue);
        }
        EXPECT_EQ(store->ReadPowerUpLead(), c.lead);
    }
}

TEST_F(StoreFixture, SelectDeviceAndUnopenableKeys)
{
    // Neither the main key nor the device key opens or can be created, so the store has to get by
    // without reading or writing them.
    reg.unopenable = {kTvMainKey, kDevKey};
    auto store = Make();
    EXPECT_EQ(store->m_strSavePath, "C:\\Users\\tv\\Documents\\");
    EXPECT_EQ(store->m_rec.VideoBitrate, 4); // the first run's values stand
    // A known type changes the device name even though its settings cannot be stored; the unknown
    // type 999 below must leave the name as it was.
    store->OnSelectDevice(106);
    EXPECT_EQ(store->m_strVideoDev, "Zentavo Q6xx/Q7xx Capture");
    store->OnSelectDevice(999);
    EXPECT_EQ(store->m_strVideoDev, "Zentavo Q6xx/Q7xx Capture");
}
