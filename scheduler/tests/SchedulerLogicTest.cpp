/*
 * Checks the decisions the scheduler takes from a list and a point in time: which item is due,
 * whether the PC may be switched off or suspended, when the card's alarm rings. Start commands,
 * device names and clock texts are checked as well. The functions get now as an argument, so the
 * limits can be tested to the second without waiting. Only CDueCheck carries state from call to
 * call: it remembers what it has served, so the tests use either a fresh object per case or one
 * object on purpose.
 */
#include "SchedulerLogic.h"

#include <gtest/gtest.h>

#include "tests/TempFiles.h"

using namespace tvx;
using tvx_test::LocalTime;

namespace {
// Makes a pending item with its default mode and no automatic power-up; tests that need something
// else set the fields afterwards.
CScheduleItem Item(int date, int hhmm, int source = SCHED_SOURCE_DIGITAL)
{
    CScheduleItem s;
    s.Date = date;
    s.StartTime = hhmm;
    s.Source = source;
    return s;
}
constexpr int kMonday = 20261214;
} // namespace

TEST(DueCheck, FiresTwentySecondsBeforeTheMinuteOfItsStart)
{
    struct Case {
        const char* name;
        int nowDate, nowHHMM, nowSec;
        int date, hhmm;
        bool fires;
    };
    // The window is the last 20 seconds of the minute before the start: for 20:00 it opens at
    // 19:59:40 and is still open at 19:59:59, so a late timer tick loses nothing. The comparison
    // needs the full date: at 23:59:40 on the 14th, 00:00 on the 15th is due, but 00:00 on the
    // 14th is a day old.
    const Case cases[] = {
        {"20:00 at 19:59:40", kMonday, 1959, 40, kMonday, 2000, true},
        {"20:00 at 19:59:39", kMonday, 1959, 39, kMonday, 2000, false},
        {"20:00 at 19:58:40", kMonday, 1958, 40, kMonday, 2000, false},
        {"missed second 40: at 19:59:47", kMonday, 1959, 47, kMonday, 2000, true},
        {"missed second 40: at 19:59:59", kMonday, 1959, 59, kMonday, 2000, true},
        {"year's end", 20261231, 2359, 40, 20270101, 0, true},
        {"month's end", 20270228, 2359, 40, 20270301, 0, true},
        {"day's end", kMonday, 2359, 40, 20261215, 0, true},
        {"not the same minute of the day before", kMonday, 2359, 40, kMonday, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The item from 2020 stands first so that a hit must report index 1; an old entry may
        // neither fire nor hide the next one.
        ScheduleList list{Item(20200101, 1200), Item(c.date, c.hhmm)};
        // A new object for each case, since one that has already fired would remember it.
        CDueCheck check;
        DueSchedule due;
        EXPECT_EQ(check.Check(list, LocalTime(c.nowDate, c.nowHHMM, c.nowSec), &due), c.fires);
        if (c.fires) {
            EXPECT_EQ(due.Index, 1);
            EXPECT_EQ(due.Date, c.date);
            EXPECT_EQ(due.StartTime, c.hhmm);
        }
    }
}

TEST(DueCheck, OneScheduleAMinuteOnceAndNeverForPowerUpOnly)
{
    ScheduleList list{Item(kMonday, 2000), Item(kMonday, 2000), Item(kMonday, 2001), Item(kMonday, 2002)};
    list[0].Mode = SCHED_MODE_POWER_UP; // only wakes the PC
    list[2].Mode = SCHED_MODE_REMINDER;
    list[3].Mode = SCHED_MODE_POWER_UP;
    // One object for the whole sequence, because what it remembers from tick to tick is the point
    // of this test.
    CDueCheck check;
    DueSchedule due;
    // Equal starts: the first in list order that is not power-up only.
    ASSERT_TRUE(check.Check(list, LocalTime(kMonday, 1959, 40), &due));
    EXPECT_EQ(due.Index, 1);
    // Later ticks of the same minute serve nothing more.
    EXPECT_FALSE(check.Check(list, LocalTime(kMonday, 1959, 41), &due));
    EXPECT_FALSE(check.Check(list, LocalTime(kMonday, 1959, 59), &due));
    // A second later than 40 is enough for the next minute: at 20:00:50 the 20:01 item is served,
    // and a reminder is served like a recording.
    ASSERT_TRUE(check.Check(list, LocalTime(kMonday, 2000, 50), &due));
    EXPECT_EQ(due.Index, 2);
    EXPECT_FALSE(check.Check(list, LocalTime(kMonday, 2001, 40), &due)); // mode 2
    EXPECT_FALSE(check.Check({}, LocalTime(kMonday, 2002, 40), &due));
}

TEST(DueCheck, TvSourcesGoToTheTvProgram)
{
    // Only 4 and 7 are not for the TV program. Values outside the known range, such as -1, count
    // as TV sources.
    const struct {
        int source;
        bool tv;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, false}, {5, true}, {6, true}, {7, false}, {-1, true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsTvSource(c.source), c.tv) << c.source;
}

TEST(AfterRecording, AnyPendingStartNearKeepsThePcOn)
{
    struct Case {
        const char* name;
        int nowSec;              // now is 20:00 and this many seconds
        std::vector<int> starts; // HHMM of the pending starts, in list order
        long long ahead;
        bool near;
    };
    // A start counts when it is less than 60 seconds past and less than ahead seconds away, both
    // limits excluded. At 20:00:01 the 20:10 start is 599 seconds off and keeps the PC on; at
    // 20:00:00 it is 600 and does not. The whole list has to be searched, because an item that
    // started 5 minutes ago stands before the one that matters.
    const Case cases[] = {
        {"shut-down: 9:59 ahead", 1, {2010}, 600, true},
        {"shut-down: 10:00 ahead", 0, {2010}, 600, false},
        {"started 30 s ago", 30, {2000}, 600, true},
        {"started 60 s ago", 0, {1959}, 600, false},
        {"one started 5 min ago does not hide one due in 3", 0, {1955, 2003}, 600, true},
        {"stand-by: 4:59 ahead", 1, {2005}, 300, true},
        {"stand-by: 5:00 ahead", 0, {2005}, 300, false},
        {"stand-by: one started 5:30 ago, one in 4:30", 30, {1955, 2005}, 300, true},
        {"stand-by: one started 5:30 ago, one in 5:30", 30, {1955, 2006}, 300, false},
        {"nothing", 0, {}, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleList list;
        for (int hhmm : c.starts)
            list.push_back(Item(kMonday, hhmm));
        EXPECT_EQ(PendingStartNear(list, LocalTime(kMonday, 2000, c.nowSec), c.ahead), c.near);
    }
    // Done and damaged ones count for nothing.
    ScheduleList list{Item(kMonday, 2001), Item(20261399, 2001)};
    list[0].Done = SCHED_HANDLED;
    EXPECT_FALSE(PendingStartNear(list, LocalTime(kMonday, 2000), 600));
}

TEST(PowerBroadcast, SuspendQueriesAndWakeTimers)
{
    const time_t start = LocalTime(kMonday, 2100);
    struct Case {
        const char* name;
        long long before; // seconds from now to the start
        bool suspending;
        bool deny, timer;
        long long wakeBefore; // seconds before the start the timer rings
    };
    // A query is refused when a start is less than 300 seconds away. An actual suspend is not
    // refused but sets a timer for the later of 300 seconds before the start and 60 seconds from
    // now: 301 seconds ahead gives 301 - 60 = 241. With 30 seconds left it rings 30 after the
    // start, hence the negative number.
    const Case cases[] = {
        {"query 299 s before", 299, false, true, false, 0},
        {"query 301 s before", 301, false, false, false, 0},
        {"suspend an hour before", 3600, true, false, true, 300},
        {"suspend 301 s before: a minute at least", 301, true, false, true, 241},
        {"suspend 299 s before still wakes", 299, true, false, true, 239},
        {"suspend 30 s before still wakes", 30, true, false, true, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 18:00 item is pending but past, and must not be taken for the nearest start.
        ScheduleList list{Item(kMonday, 2100), Item(kMonday, 1800)};
        list[0].Mode = SCHED_MODE_POWER_UP; // every mode counts
        const time_t now = start - c.before;
        const SuspendDecision d = DecideSuspend(list, now, c.suspending);
        EXPECT_EQ(d.Deny, c.deny);
        EXPECT_EQ(d.SetTimer, c.timer);
        if (c.timer) {
            // The difference is cast to a signed type because the timer may ring after the start.
            EXPECT_EQ(static_cast<long long>(start - d.Wake), c.wakeBefore);
        }
    }
    // A passed item neither refuses a query nor sets a timer, even 100 seconds before its start.
    ScheduleList done{Item(kMonday, 2100)};
    done[0].Done = SCHED_PASSED;
    EXPECT_FALSE(DecideSuspend(done, start - 100, false).Deny);
    EXPECT_FALSE(DecideSuspend(done, start - 100, true).SetTimer);
}

TEST(CardAlarm, LeadBeforeTheNearestPowerUpSchedule)
{
    const time_t now = LocalTime(kMonday, 600);
    struct Case {
        const char* name;
        int hhmm;
        uint16_t preRoll;
        int lead;
        bool powerUp;
        bool set;
        int hour, minute;
    };
    // Both the lead and the item's minutes before are taken off: 08:00 less 15 and 10 is 07:35. It
    // is now 06:00, so the 06:05 item with a lead of 10 would ring at 05:55 and sets no alarm.
    const Case cases[] = {
        {"TSPowerUp 10, 08:00", 800, 0, 10, true, true, 7, 50},
        {"TSPowerUp 0", 800, 0, 0, true, true, 8, 0},
        {"minutes before count", 800, 15, 10, true, true, 7, 35},
        {"alarm would lie in the past", 605, 0, 10, true, false, 0, 0},
        {"not a power-up schedule", 800, 0, 10, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second item wants to power up as well but is already handled. If it counted, the
        // cases that expect no alarm would get one for 23:00.
        ScheduleList list{Item(kMonday, c.hhmm), Item(kMonday, 2300)};
        list[0].AutoPowerUp = c.powerUp;
        list[0].PreRoll = c.preRoll;
        list[1].Done = SCHED_HANDLED;
        list[1].AutoPowerUp = 1;
        const CardAlarm a = ComputeCardAlarm(list, now, c.lead);
        EXPECT_EQ(a.Set, c.set);
        if (c.set) {
            EXPECT_EQ(a.Day, 14);
            EXPECT_EQ(a.Hour, c.hour);
            EXPECT_EQ(a.Minute, c.minute);
        }
    }
    // The nearer start stands second, so the choice must go by time and not by list order: the
    // 14th at 20:00 less 5 minutes.
    ScheduleList two{Item(20261215, 800), Item(kMonday, 2000)};
    two[0].AutoPowerUp = two[1].AutoPowerUp = 1;
    const CardAlarm a = ComputeCardAlarm(two, now, 5);
    EXPECT_EQ(a.Day, 14);
    EXPECT_EQ(a.Hour, 19);
    EXPECT_EQ(a.Minute, 55);
}

TEST(ProgramCommand, RegistryPathsAreBoundedAndQuoted)
{
    struct Case {
        std::string path;
        const char* args;
        bool ok;
        const char* command;
    };
    // The path is put in quotes because it may contain spaces, so a quote inside it would end it
    // early and turn the rest into arguments; such paths are refused, as are line breaks. The
    // longest path accepted is 259 characters, which with the terminating zero makes the 260 of
    // Windows' MAX_PATH. A null command means that the text is not compared.
    const Case cases[] = {
        {"C:\\Program Files\\Telvix\\TelvixDTV.exe", "-record", true,
         "\"C:\\Program Files\\Telvix\\TelvixDTV.exe\" -record"},
        {"C:\\TV\\TelvixDTV.exe", "", true, "\"C:\\TV\\TelvixDTV.exe\""},
        {"C:\\TV\\a.exe\" -evil \"x", "-record", false, ""},
        {"C:\\TV\\a.exe\r\nb", "-record", false, ""},
        {"", "-record", false, ""},
        {std::string(259, 'a'), "", true, nullptr},
        {std::string(260, 'a'), "", false, ""},
    };
    for (const Case& c : cases) {
        // Starts with a known text to prove that a refused path leaves the output alone.
        std::string command = "unchanged";
        EXPECT_EQ(BuildProgramCommand(c.path, c.args, &command), c.ok) << c.path;
        if (c.ok && c.command) {
            EXPECT_EQ(command, c.command);
        }
        if (!c.ok) {
            EXPECT_EQ(command, "unchanged");
        }
    }
}

TEST(SelectDevice, LastRowOfTheTypeWins)
{
    const struct {
        int type;
        const char* name;
    } cases[] = {
        {102, "Zentavo Pulse"},
        {106, "Zentavo Q6xx/Q7xx Capture"},
        {107, "Zentavo TV W350 Capture"},
        {122, "Telvix Zentavo R410 DVB-T Video Capture 2"},
        {123, "Zentavo Q270 Family BDA Digital Capture"},
        {204, "Zentavo Dual A+DVB-T Digital Capture"},
        {2000, "Playback Device"},
        {206, "Zentavo Hybrid A+DVB-T Capture"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
    // addresses.
    for (const auto& c : cases)
        EXPECT_STREQ(DeviceNameForType(c.type), c.name) << c.type;
    // An unknown type gives null and not an empty name, so callers have to check before using the
    // result.
    EXPECT_EQ(DeviceNameForType(120), nullptr);
    EXPECT_EQ(DeviceNameForType(0), nullptr);
}

TEST(ClockText, LocalTimesAndBadTexts)
{
    time_t t = 0;
    // Fourteen digits, year to second, read as local time: 14 December 2026, 21:44:38.
    ASSERT_TRUE(ParseClockText("20261214214438", &t));
    EXPECT_EQ(t, LocalTime(kMonday, 2144, 38));
    // In order: empty, one digit short, one too many, month 13, a letter among the digits, and
    // hour 24 with minute 60. The right length alone is therefore not enough.
    for (const char* bad :
         {"", "2026121421443", "202612142144381", "20261314214438", "2026121424443x", "20261214246038"})
        EXPECT_FALSE(ParseClockText(bad, &t)) << bad;
    EXPECT_FALSE(ParseClockText(nullptr, &t));
}
