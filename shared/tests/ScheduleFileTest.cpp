/*
 * Checks how recording schedules pass between memory, the fixed-size records of a schedule file,
 * and the states that a given moment puts them in. Records are built and parsed in memory first,
 * then written to temporary files to see which survive loading and what becomes of a damaged file.
 * The later tests hand a list and a fixed time to the refresh, which retires and rolls on entries,
 * or to the save, which also works out the next wake-up. The time is passed in, so the expected
 * dates hold whenever the tests run.
 */
#include "ScheduleFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "DataFile.h"
#include "tests/TempFiles.h"

using namespace tvx;
using tvx_test::ReadBytes;
using tvx_test::TempPath;
using tvx_test::WriteBytes;

namespace {
// Builds a valid schedule with complete recording settings, so a test changes just the field it is
// about. Everything not set here comes from CScheduleItem's own defaults; the tests below count on
// that leaving Done pending and Repeat off.
CScheduleItem Item(int date, int hhmm)
{
    CScheduleItem s;
    s.Date = date;
    s.StartTime = hhmm;
    // Width goes in the upper 16 bits and height in the lower; the shift binds tighter than the
    // or, so 720 and 576 give 0x02D00240.
    s.Resolution = 720 << 16 | 576;
    s.VideoBitrate = 4000;
    s.AudioBitrate = 192;
    std::strcpy(s.Folder, "D:\\Rec\\");
    return s;
}

// Each value differs from the one Item() sets, so a test can tell a setting that was filled in
// from one that was kept.
const ScheduleRecordingDefaults kDefaults{"C:\\Videos\\", 640, 480, 6400, 224};

// 2026-12-14 is a Monday.
constexpr int kMonday = 20261214;
} // namespace

// Fixes the byte layout of a record, so that a change in the order or width of a field fails here
// before it makes existing files unreadable. Nearly every field gets its own value, which makes a
// field written to the wrong offset show up.
TEST(ScheduleFile, RecordFieldsSitAtTheirOffsets)
{
    CScheduleItem s;
    s.Source = 5;
    s.Channel = 12;
    s.AudioIndex = 3;
    s.Date = 20261224;
    s.StartTime = 2015;
    s.Duration = 95;
    s.Repeat = 1;
    s.Weekdays = 0x22;
    s.AfterRecording = 1;
    s.PostRoll = 7;
    // The top bit of this 16-bit value is set, so treating the field as signed anywhere on the way
    // would change the number.
    s.PreRoll = 0xABCD;
    s.Done = 2;
    // Mode and AutoPowerUp are both 1 in this first build, which cannot show them trading places;
    // the second build below uses 2 and 0 for that.
    s.Mode = 1;
    s.AutoPowerUp = 1;
    s.Mute = 1;
    s.QualityPreset = 15;
    s.RecFormat = 2;
    s.Resolution = 0x02D00240;
    s.VideoBitrate = 6000;
    s.AudioBitrate = 224;
    s.FMFrequency = 99500;
    s.FMFormat = 3;
    s.Extra = -9;
    std::strcpy(s.Folder, "C:\\TV\\");
    std::strcpy(s.EventName, "News");
    std::strcpy(s.FMQuality, "128 kbit/s");
    uint8_t r[kScheduleRecordSize];
    BuildScheduleRecord(s, r);
    // The table holds the 32-bit fields. The gap at 36 is shared by two 16-bit values, PostRoll
    // and PreRoll, and the gaps at 56, 316 and 608 are text. The first two texts start 260 bytes
    // apart, and 608 plus another 260 gives the record size of 868.
    const struct {
        size_t offset;
        int32_t value;
    } ints[] = {
        {0, 5},
        {4, 12},
        {8, 3},
        {12, 20261224},
        {16, 2015},
        {20, 95},
        {24, 1},
        {28, 0x22},
        {32, 1},
        {40, 2},
        {44, 1 /* AutoPowerUp before Mode */},
        {48, 1},
        {52, 1},
        {576, 15},
        {580, 2},
        {584, 0x02D00240},
        {588, 6000},
        {592, 224},
        {596, 99500},
        {600, 3},
        {604, -9},
    };
    for (const auto& f : ints)
        EXPECT_EQ(GetLE32(r + f.offset), f.value) << "offset " << f.offset;
    EXPECT_EQ(GetLE16(r + 36), 7);
    EXPECT_EQ(GetLE16(r + 38), 0xABCD);
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 56), "C:\\TV\\");
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 316), "News");
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 608), "128 kbit/s");
    // Mode and AutoPowerUp swap places between memory and file.
    s.Mode = 2;
    s.AutoPowerUp = 0;
    BuildScheduleRecord(s, r);
    EXPECT_EQ(GetLE32(r + 44), 0);
    EXPECT_EQ(GetLE32(r + 48), 2);
    // Parsing must undo building field by field, including the swapped pair, or the comparison
    // fails.
    CScheduleItem back;
    ParseScheduleRecord(r, back);
    EXPECT_TRUE(back == s);
}

// The number of items is the file length divided by 868, rounded down: 867 bytes hold none, and
// 868 * 4 - 1 = 3471 bytes hold three. A partial record at the end does not make the load fail.
TEST(ScheduleFile, CompleteRecordsLoadAndATruncatedOneIsDropped)
{
    struct Case {
        size_t bytes;
        size_t items;
    };
    const Case cases[] = {{0, 0}, {867, 0}, {868, 1}, {868 * 3 + 100, 3}, {868 * 4 - 1, 3}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.bytes, 0);
        // The date sits at offset 12 and takes four bytes, so i + 16 is the least length that can
        // hold it. A cut-off last record gets a date too: with 2704 bytes the tail carries
        // 20270104, and the check that the last item is 20270103 would expose it if it were
        // loaded.
        for (size_t i = 0; i + 16 <= c.bytes; i += kScheduleRecordSize)
            PutLE32(bytes.data() + i + 12, 20270101 + static_cast<int>(i / kScheduleRecordSize));
        const std::string path = TempPath("sched-" + std::to_string(c.bytes) + ".bin");
        WriteBytes(path, bytes);
        // The list starts with two entries, so the load has to replace the contents rather than
        // append to them. An empty file still counts as loaded and leaves the list empty.
        ScheduleList list(2);
        EXPECT_TRUE(LoadScheduleFile(path, list));
        ASSERT_EQ(list.size(), c.items) << c.bytes;
        if (c.items) {
            EXPECT_EQ(list.back().Date, 20270101 + static_cast<int>(c.items) - 1);
        }
    }
    // A missing file is told from an empty one by the return value alone; both leave the list
    // empty.
    ScheduleList list(2);
    EXPECT_FALSE(LoadScheduleFile(TempPath("no-such-schedule.bin"), list));
    EXPECT_TRUE(list.empty());
}

// Each case spoils or stretches one field of an otherwise valid schedule, so the verdict can come
// from that field alone. The pairs around a limit fix it exactly: a duration of 1440 passes and
// 1441 does not, channel 1999 passes and 2000 does not, and the year 2999 is the last one
// accepted.
TEST(ScheduleFile, RecordsThatCannotBeValidAreLeftOut)
{
    struct Case {
        const char* what;
        // A pointer to member lets one loop set Date, StartTime, Duration, Channel or Source; it
        // works only for fields of type int32_t.
        int32_t CScheduleItem::*field;
        int32_t value;
        bool valid;
    };
    const Case cases[] = {
        {"date of month 13", &CScheduleItem::Date, 20261345, false},
        {"day 0", &CScheduleItem::Date, 20261200, false},
        {"30 February", &CScheduleItem::Date, 20260230, false},
        {"29 February of a leap year", &CScheduleItem::Date, 20280229, true},
        {"29 February otherwise", &CScheduleItem::Date, 20270229, false},
        {"31 April", &CScheduleItem::Date, 20260431, false},
        {"year 1969", &CScheduleItem::Date, 19691231, false},
        {"year 2999", &CScheduleItem::Date, 29991231, true},
        {"year 3000", &CScheduleItem::Date, 30000101, false},
        {"negative date", &CScheduleItem::Date, -20261218, false},
        {"midnight", &CScheduleItem::StartTime, 0, true},
        {"23:59", &CScheduleItem::StartTime, 2359, true},
        {"time 9999", &CScheduleItem::StartTime, 9999, false},
        {"minute 60", &CScheduleItem::StartTime, 1260, false},
        {"hour 24", &CScheduleItem::StartTime, 2400, false},
        {"negative time", &CScheduleItem::StartTime, -1, false},
        {"no duration", &CScheduleItem::Duration, 0, true},
        {"a day", &CScheduleItem::Duration, 1440, true},
        {"over a day", &CScheduleItem::Duration, 1441, false},
        {"1,925,281,065 minutes", &CScheduleItem::Duration, 1925281065, false},
        {"negative duration", &CScheduleItem::Duration, -30, false},
        {"last channel", &CScheduleItem::Channel, 1999, true},
        {"channel 2000", &CScheduleItem::Channel, 2000, false},
        {"negative channel", &CScheduleItem::Channel, -1, false},
        {"YrYbY", &CScheduleItem::Source, SCHED_SOURCE_COMPONENT, true},
        {"source 7", &CScheduleItem::Source, 7, false},
        {"negative source", &CScheduleItem::Source, -1, false},
    };
    for (const Case& c : cases) {
        CScheduleItem item = Item(kMonday, 2000);
        item.*c.field = c.value;
        EXPECT_EQ(IsValidScheduleRecord(item), c.valid) << c.what;
        // The record under test follows a valid one at 19:00. A rejected record must drop out
        // alone and be counted once, leaving its neighbour first in the list.
        uint8_t bytes[2 * kScheduleRecordSize];
        BuildScheduleRecord(Item(kMonday, 1900), bytes);
        BuildScheduleRecord(item, bytes + kScheduleRecordSize);
        ScheduleList list;
        ScheduleFileLoad load;
        LoadScheduleBytes(bytes, sizeof(bytes), list, &load);
        EXPECT_EQ(list.size(), c.valid ? 2u : 1u) << c.what;
        EXPECT_EQ(load.LeftOut, c.valid ? 0 : 1) << c.what;
        EXPECT_EQ(load.Damaged(), !c.valid) << c.what;
        EXPECT_EQ(list[0].StartTime, 1900) << c.what;
    }
}

// The file's damage as a user meets it: the valid schedules in their order,
// one message naming the file, the damaged file kept beside it and its place
// taken by the valid records, so the next load is clean.
TEST(ScheduleFile, DamagedFileIsKeptAsideAndItsValidRecordsStay)
{
    // Describes one kind of damage: leftOut is the number of invalid records mixed in, extraBytes
    // the length of the tail after the last whole record, and message the part of the user's text
    // that has to match, including singular or plural.
    struct Damage {
        const char* what;
        int leftOut;
        size_t extraBytes;
        const char* message;
    };
    const Damage damages[] = {
        {"bad fields", 2, 0, "2 schedules with a date, time, duration, channel or source that cannot be valid were"},
        {"random record", 1, 0, "1 schedule with a date, time, duration, channel or source that cannot be valid was"},
        {"extra bytes", 0, 100, "100 bytes after its last whole schedule were"},
        {"all of them", 3, 100,
         "3 schedules with a date, time, duration, channel or source that cannot be valid "
         "and 100 bytes after its last whole schedule were"},
    };
    for (const Damage& d : damages) {
        ScheduleList written{Item(kMonday, 1900), Item(kMonday, 2000), Item(kMonday + 1, 800)};
        std::vector<uint8_t> bytes;
        auto add = [&](const CScheduleItem& s) {
            uint8_t r[kScheduleRecordSize];
            BuildScheduleRecord(s, r);
            bytes.insert(bytes.end(), r, r + sizeof(r));
        };
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        std::mt19937 random(7);
        for (size_t i = 0; i < written.size(); ++i) {
            add(written[i]);
            // An invalid record goes right after each of the first leftOut valid ones. With 2 the
            // file reads valid, invalid, valid, invalid, valid, so the loader has to carry on past
            // damage in the middle instead of stopping there.
            if (static_cast<int>(i) < d.leftOut) {
                CScheduleItem s = Item(20261345, 9999);
                s.Duration = 1925281065;
                if (std::string(d.what) == "random record") {
                    uint8_t r[kScheduleRecordSize];
                    for (uint8_t& b : r)
                        b = static_cast<uint8_t>(random());
                    // Read as a decimal date this is 2050726929, whose month would be 69, so the
                    // record is invalid whatever the other random bytes turn out to be.
                    PutLE32(r + 12, 0x7A3B9C11); // random bytes that form no date
                    bytes.insert(bytes.end(), r, r + sizeof(r));
                } else {
                    add(s);
                }
            }
        }
        // The tail must stay shorter than a record of 868 bytes, or part of it would be read as
        // another schedule and change the leftOut count.
        bytes.insert(bytes.end(), d.extraBytes, 0xA5);
        const std::string path = TempPath(std::string("kept-") + d.what + ".bin");
        WriteBytes(path, bytes);

        ScheduleList list;
        const ScheduleFileLoad load = LoadScheduleFileKeepingDamage(path, list);
        EXPECT_TRUE(load.Opened) << d.what;
        EXPECT_EQ(load.LeftOut, d.leftOut) << d.what;
        EXPECT_EQ(load.ExtraBytes, d.extraBytes) << d.what;
        EXPECT_TRUE(list == written) << d.what;
        ASSERT_TRUE(load.Kept.Saved) << d.what;
        ASSERT_FALSE(load.Kept.KeptAs.empty()) << d.what;
        // The copy has to match the damaged file byte for byte, invalid records and tail included,
        // because the original's place is now taken by the valid records only.
        EXPECT_EQ(ReadBytes(load.Kept.KeptAs), bytes) << d.what;
        const std::string message = DescribeScheduleDamage(path, load);
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(d.message), std::string::npos) << message;
        EXPECT_NE(message.find("kept as " + load.Kept.KeptAs), std::string::npos) << message;

        // Loading the same path again shows that the repaired file was really written. The count
        // of one copy shows that a clean load does not set another one aside.
        ScheduleList again;
        const ScheduleFileLoad second = LoadScheduleFileKeepingDamage(path, again);
        EXPECT_FALSE(second.Damaged()) << d.what;
        EXPECT_TRUE(again == written) << d.what;
        EXPECT_EQ(DamagedCopiesOf(path).size(), 1u) << d.what;
    }
    // A sound file is neither rewritten nor kept aside.
    const std::string sound = TempPath("kept-sound.bin");
    ScheduleList one{Item(kMonday, 1900)};
    // The time 0 has no bearing here, since this schedule does not ask for a power-up.
    ASSERT_TRUE(SaveScheduleFile(sound, one, 0, 5).Written);
    ScheduleList list;
    const ScheduleFileLoad load = LoadScheduleFileKeepingDamage(sound, list);
    EXPECT_FALSE(load.Damaged());
    EXPECT_TRUE(load.Kept.KeptAs.empty());
    EXPECT_TRUE(DamagedCopiesOf(sound).empty());
    EXPECT_TRUE(list == one);
}

// Now is 12:00:30. A recording or reminder is given about ten minutes after its start: 11:51 is
// 9.5 minutes back and stays pending, 11:49 is 11.5 minutes back and has passed. A power-up gets
// no such grace, so 11:59 has already passed.
TEST(ScheduleFile, RefreshRetiresPastSchedules)
{
    const time_t now = tvx_test::LocalTime(kMonday, 1200, 30);
    struct Case {
        const char* name;
        int startHHMM;
        int mode;
        int32_t expectedDone;
    };
    const Case cases[] = {
        {"9 minutes ago", 1151, SCHED_MODE_RECORD, SCHED_PENDING},
        {"11 minutes ago", 1149, SCHED_MODE_RECORD, SCHED_PASSED},
        {"reminder 11 minutes ago", 1149, SCHED_MODE_REMINDER, SCHED_PASSED},
        {"power-up 1 minute ago", 1159, SCHED_MODE_POWER_UP, SCHED_PASSED},
        {"power-up in 1 minute", 1201, SCHED_MODE_POWER_UP, SCHED_PENDING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleList list{Item(kMonday, c.startHHMM)};
        list[0].Mode = c.mode;
        RefreshScheduleStates(list, now, kDefaults);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Done, c.expectedDone);
    }
}

// In Weekdays bit 0 is Sunday and bit 6 Saturday, so 1 << 1 | 1 << 4 marks Monday and Thursday,
// and from Monday the 14th the next date is Thursday the 17th. The passed entry stays in the list
// and a pending one is added at the first marked day whose start is still ahead of now, not merely
// after the old date.
TEST(ScheduleFile, RepeatingScheduleLeavesItsNextOccurrence)
{
    struct Case {
        const char* name;
        int date, start, nowDate, nowHHMM, weekdays;
        int expectedDate;
    };
    const Case cases[] = {
        {"Monday and Thursday", kMonday, 2000, kMonday, 2100, 1 << 1 | 1 << 4, 20261217},
        {"Monday only: a week on", kMonday, 2000, kMonday, 2100, 1 << 1, 20261221},
        {"every day", kMonday, 2000, kMonday, 2100, 0x7F, 20261215},
        {"Sunday only", kMonday, 2000, kMonday, 2100, 1 << 0, 20261220},
        {"no day marked: a week on", kMonday, 2000, kMonday, 2100, 0, 20261221},
        // Expired after midnight: the new day's own start is still ahead.
        {"daily 23:55 expiring at 00:05:30", kMonday, 2355, 20261215, 5, 0x7F, 20261215},
        {"Tuesday-only 23:55 expiring at 00:05:30", kMonday, 2355, 20261215, 5, 1 << 2, 20261215},
        {"daily over the year's end", 20261231, 2355, 20270101, 6, 0x7F, 20270101},
        {"daily, long past, today's start ahead", 20261201, 2200, kMonday, 2100, 0x7F, kMonday},
        {"daily, long past, today's start gone", 20261201, 2000, kMonday, 2100, 0x7F, 20261215},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleList list{Item(c.date, c.start)};
        list[0].Repeat = 1;
        list[0].Weekdays = c.weekdays;
        // The 30 seconds put the late-evening cases past the ten minutes: 23:55 to 00:05:30 is
        // 10.5 minutes. A nowHHMM of 5 means 00:05.
        RefreshScheduleStates(list, tvx_test::LocalTime(c.nowDate, c.nowHHMM, 30), kDefaults);
        ASSERT_EQ(list.size(), 2u);
        // The two entries are told apart by date, so the test does not depend on their order. This
        // needs every case to expect a date other than the one it starts from.
        const CScheduleItem& old = list[0].Date == c.date ? list[0] : list[1];
        const CScheduleItem& next = list[0].Date == c.date ? list[1] : list[0];
        EXPECT_EQ(old.Done, SCHED_PASSED);
        EXPECT_EQ(next.Done, SCHED_PENDING);
        EXPECT_EQ(next.Date, c.expectedDate);
        EXPECT_EQ(next.StartTime, c.start);
    }
}

// With its folder and video bitrate missing, the first recording gets the whole set of defaults,
// so even the resolution and audio bitrate it still held are replaced and its quality preset goes
// back to 0. The complete third recording keeps its own values.
TEST(ScheduleFile, RefreshFillsMissingRecordingSettingsOfPendingRecordings)
{
    const time_t now = tvx_test::LocalTime(kMonday, 1200);
    ScheduleList list{Item(kMonday, 1300), Item(kMonday, 1400), Item(kMonday, 1500)};
    list[0].Folder[0] = 0;
    list[0].VideoBitrate = 0;
    list[0].QualityPreset = 7;
    list[1].Mode = SCHED_MODE_REMINDER;
    list[1].Folder[0] = 0;
    list[1].AudioBitrate = 0;
    RefreshScheduleStates(list, now, kDefaults);
    EXPECT_STREQ(list[0].Folder, "C:\\Videos\\");
    EXPECT_EQ(list[0].QualityPreset, 0);
    EXPECT_EQ(list[0].Resolution, 640 << 16 | 480);
    EXPECT_EQ(list[0].VideoBitrate, 6400);
    EXPECT_EQ(list[0].AudioBitrate, 224);
    // Reminders record nothing and keep what they hold.
    EXPECT_STREQ(list[1].Folder, "");
    EXPECT_EQ(list[1].AudioBitrate, 0);
    EXPECT_EQ(list[2].VideoBitrate, 4000);
}

// A date or time that does not exist gives nothing to compare with now, so such an entry is
// neither retired nor rolled on. The three cover month 13, the time 25:75 and a negative date.
TEST(ScheduleFile, DamagedDateIsLeftAlone)
{
    const time_t now = tvx_test::LocalTime(kMonday, 1200);
    ScheduleList list{Item(20261399, 1200), Item(kMonday, 2575), Item(-5, 0)};
    // Repeating daily and asking for a power-up would produce new entries and an alarm if any of
    // these dates were used in a calculation; the list staying at three and AlarmSet staying false
    // show that none was.
    for (auto& s : list)
        s.Repeat = 1, s.Weekdays = 0x7F, s.AutoPowerUp = 1;
    RefreshScheduleStates(list, now, kDefaults);
    ASSERT_EQ(list.size(), 3u);
    for (const auto& s : list)
        EXPECT_EQ(s.Done, SCHED_PENDING);
    // Saving writes out every entry it is given, damaged ones included; leaving records out
    // happens on loading.
    const ScheduleSaveResult r = SaveScheduleFile(TempPath("damaged.bin"), list, now, 5);
    EXPECT_FALSE(r.AlarmSet);
    EXPECT_EQ(ReadBytes(TempPath("damaged.bin")).size(), 3 * kScheduleRecordSize);
}

TEST(ScheduleFile, SortOrdersByDateThenTime)
{
    // Two entries share the same date and time, and their names show that both survive the sort.
    // Which of them comes first is deliberately left open.
    ScheduleList list{Item(20270102, 900), Item(20270101, 2300), Item(20270102, 800), Item(20270101, 2300),
                      Item(20261231, 2359)};
    std::strcpy(list[1].EventName, "a");
    std::strcpy(list[3].EventName, "b");
    SortSchedules(list, 0, 99); // a range beyond the list is cut to it
    const int expected[][2] = {{20261231, 2359}, {20270101, 2300}, {20270101, 2300}, {20270102, 800}, {20270102, 900}};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].Date, expected[i][0]);
        EXPECT_EQ(list[i].StartTime, expected[i][1]);
    }
    EXPECT_STRNE(list[1].EventName, list[2].EventName);
    ScheduleList part{Item(3, 0), Item(2, 0), Item(1, 0)};
    // Both ends of the range are included: sorting 1 to 2 turns 3, 2, 1 into 3, 1, 2. Entry 0
    // stays in front although it has the latest date.
    SortSchedules(part, 1, 2);
    EXPECT_EQ(part[0].Date, 3);
    EXPECT_EQ(part[1].Date, 1);
}

// The alarm is the start less PreRoll less the lead, all in minutes: 20:00 with 5 and 5 gives
// 19:50. Among several, the earliest wins whatever its place in the list. With a start at 12:04
// and a lead of 5 the alarm would fall at 11:59, before now, so none is set, yet WakeUpNeeded
// remains true.
TEST(ScheduleFile, SaveKeepsTheNearestWakeUp)
{
    const time_t now = tvx_test::LocalTime(kMonday, 1200);
    struct Case {
        const char* name;
        std::vector<CScheduleItem> items;
        int lead;
        bool alarm, wakeUpNeeded;
        int hour, minute;
    };
    auto powerUp = [](int date, int hhmm, uint16_t preRoll) {
        CScheduleItem s = Item(date, hhmm);
        s.AutoPowerUp = 1;
        s.PreRoll = preRoll;
        return s;
    };
    const Case cases[] = {
        {"20:00 with PreRoll 5 and lead 5", {powerUp(kMonday, 2000, 5)}, 5, true, true, 19, 50},
        {"nearest of two", {powerUp(kMonday, 2000, 0), powerUp(kMonday, 1800, 0)}, 5, true, true, 17, 55},
        {"none", {Item(kMonday, 2000)}, 5, false, false, 0, 0},
        {"in 4 minutes: no alarm, logon kept", {powerUp(kMonday, 1204, 0)}, 5, false, true, 0, 0},
        {"handled ones do not count",
         {[&] {
             auto s = powerUp(kMonday, 2000, 0);
             s.Done = 1;
             return s;
         }()},
         5,
         false,
         false,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleList list(c.items.begin(), c.items.end());
        const ScheduleSaveResult r = SaveScheduleFile(TempPath("wake.bin"), list, now, c.lead);
        EXPECT_TRUE(r.Written);
        EXPECT_EQ(r.AlarmSet, c.alarm);
        EXPECT_EQ(r.WakeUpNeeded, c.wakeUpNeeded);
        // The expected hour and minute mean something only when an alarm is set; the other cases
        // fill them with 0. AlarmDay is the day of the month, 14 for kMonday.
        if (c.alarm) {
            EXPECT_EQ(r.AlarmDay, 14);
            EXPECT_EQ(r.AlarmHour, c.hour);
            EXPECT_EQ(r.AlarmMinute, c.minute);
        }
        // All cases write to the same path, so going from two records to one also shows that a
        // save replaces the old contents. The handled schedule is still written.
        EXPECT_EQ(ReadBytes(TempPath("wake.bin")).size(), c.items.size() * kScheduleRecordSize);
    }
}

TEST(ScheduleFile, StartedPowerUpScheduleStaysPendingInTheFile)
{
    // Started an hour ago and still recording, or a repeating one whose later
    // dates the refresh derives from it: both keep their entry.
    const time_t now = tvx_test::LocalTime(kMonday, 1200);
    // Only the first entry asks for a power-up, so WakeUpNeeded below can come from nothing but
    // the schedule that has already started.
    ScheduleList list{Item(kMonday, 1100), Item(kMonday, 1300)};
    list[0].AutoPowerUp = 1;
    list[0].Repeat = 1;
    list[0].Weekdays = 0x7F;
    std::strcpy(list[0].EventName, "running");
    std::strcpy(list[1].EventName, "later");
    const std::string path = TempPath("passed.bin");
    const ScheduleSaveResult r = SaveScheduleFile(path, list, now, 5);
    EXPECT_EQ(list[0].Done, SCHED_PENDING);
    EXPECT_FALSE(r.AlarmSet); // it wakes nothing any more
    EXPECT_TRUE(r.WakeUpNeeded);
    ScheduleList back;
    ASSERT_TRUE(LoadScheduleFile(path, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[0].EventName, "running");
    EXPECT_EQ(back[0].Done, SCHED_PENDING);
    // The refresh retires it ten minutes after its start and rolls it on.
    RefreshScheduleStates(back, now, kDefaults);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].Done, SCHED_PASSED);
    EXPECT_EQ(back[2].Date, 20261215);
    EXPECT_EQ(back[2].Done, SCHED_PENDING);
}

// The directory does not exist, so the file cannot be opened. This schedule would otherwise wake
// the machine at 19:55, but a failed save reports no alarm and no need for one, and leaves the
// entry in memory pending.
TEST(ScheduleFile, UnwritableFileClearsTheWakeUp)
{
    ScheduleList list{Item(kMonday, 2000)};
    list[0].AutoPowerUp = 1;
    const ScheduleSaveResult r =
        SaveScheduleFile(TempPath("no-such-dir/x.bin"), list, tvx_test::LocalTime(kMonday, 1200), 5);
    EXPECT_FALSE(r.Written);
    EXPECT_FALSE(r.WakeUpNeeded);
    EXPECT_FALSE(r.AlarmSet);
    EXPECT_EQ(list[0].Done, SCHED_PENDING);
}
