// The schedule's next date by weekdays, its date inside the name, the name
// as a safe file name, the numbered name in a folder that holds some, and
// the bounded wait before the start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScheduleRun.h"

using namespace tvx;

TEST(ScheduleRunTest, NextOccurrenceByTheWeekdayMask)
{
    constexpr int32_t kSun = 1, kMon = 2, kThu = 16, kSat = 64;
    struct Case {
        int32_t date, mask, next;
    } cases[] = {
        {20261214, kMon, 20261221},        // Monday, only its own day: a week later
        {20261214, kMon | kThu, 20261217}, // Monday of Monday and Thursday: Thursday
        {20261217, kMon | kThu, 20261221}, // then the Monday after
        {20261231, kThu, 20270107},        // over the year's end
        {20260226, kThu, 20260305},        // over February's end
        {20280226, kSat, 20280304},        // a leap year's February
        {20261219, kSun, 20261220},        // Saturday to Sunday
        {20261214, 0, 20261221},           // no day set: a week
    };
    for (const Case& k : cases)
        EXPECT_EQ(NextScheduleDate(k.date, k.mask), k.next) << k.date;
    EXPECT_EQ(WeekdayOfDate(20261214), 1);
    EXPECT_EQ(WeekdayOfDate(20261313), -1);
    EXPECT_EQ(WeekdayOfDate(20260229), -1);
    EXPECT_EQ(NextScheduleDate(20261399, kMon), 20261399); // no date: unchanged
}

TEST(ScheduleRunTest, DateInTheNameIsReplaced)
{
    EXPECT_EQ(ReplaceDateInName("News 20261214", 20261214, 20261221), "News 20261221");
    EXPECT_EQ(ReplaceDateInName("20261214-20261214", 20261214, 20261217), "20261217-20261217");
    EXPECT_EQ(ReplaceDateInName("News", 20261214, 20261221), "News");
    EXPECT_EQ(ReplaceDateInName("2026121", 20261214, 20261221), "2026121");
}

TEST(ScheduleRunTest, NamesFromAGuideStayInTheFolder)
{
    const char name[] = "..\\..\\Windows\\x:y*?\"<>|/\x01\x1F\x7F.";
    EXPECT_EQ(SafeScheduleName(name, sizeof(name)), ".._.._Windows_x_y__________.");
    EXPECT_EQ(SafeScheduleName("Die Nachrichten 20:00", 260), "Die Nachrichten 20_00");
    // A field without its NUL is read to its size only.
    const char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(SafeScheduleName(full, sizeof(full)), "abcd");
    EXPECT_EQ(SafeScheduleName(nullptr, 10), "");
}

TEST(ScheduleRunTest, NumberedNameAfterWhatTheFolderHolds)
{
    EXPECT_EQ(NumberedScheduleBase("News", {}), "News");
    EXPECT_EQ(NumberedScheduleBase("News", {"News.mpg"}), "News_001");
    EXPECT_EQ(NumberedScheduleBase("News", {"News.mpg", "News_002.mpg"}), "News_003");
    // Digits past any bound end the number instead of overflowing it.
    EXPECT_EQ(NumberedScheduleBase("N", {"N_99999999999999999999.ts"}), "N_10000000");
}

TEST(ScheduleRunTest, StartWaitIsBounded)
{
    // 20 s early and late, and a start years ahead.
    EXPECT_EQ(SecondsUntilStart(20261214, 2000, 2026, 12, 14, 19, 59, 40), 20);
    EXPECT_EQ(ScheduleStartDelayMs(20), 20000u);
    EXPECT_EQ(ScheduleStartDelayMs(SecondsUntilStart(20261214, 2000, 2026, 12, 14, 20, 0, 20)), 500u);
    EXPECT_EQ(ScheduleStartDelayMs(0), 500u);
    EXPECT_EQ(SecondsUntilStart(20261201, 0, 2026, 11, 30, 23, 59, 59), 1);
    const int64_t far = SecondsUntilStart(99991231, 2359, 2026, 12, 14, 20, 0, 0);
    EXPECT_GT(far, int64_t(1) << 32);
    EXPECT_EQ(ScheduleStartDelayMs(far), 0x7FFFFFFFu);
    EXPECT_EQ(SecondsUntilStart(20261214, 2460, 2026, 12, 14, 20, 0, 0), 0);
}
