// Time shifting and the sync-point table: the rules' examples and the
// mode-2 cases as tables.
#include <gtest/gtest.h>

#include "SyncPoints.h"

namespace {
using namespace tvxaudio;
// One second in 100 ns units, the unit of the table's times.
constexpr int64_t kSecond = 10000000;

TEST(ShiftTimes, DelayInMillisecondsAndZeroStaysZero)
{
    // A millisecond is 10000 units, so 500 ms adds 5000000 and -120 ms takes away 1200000. Start
    // and stop are judged separately: in the second case the zero start stays while the stop
    // moves.
    struct {
        int64_t start, stop;
        int delay;
        int64_t wantStart, wantStop;
    } cases[] = {{10000000, 10200000, 500, 15000000, 15200000},
                 {0, 10200000, 500, 0, 15200000},
                 {10000000, 10200000, -120, 8800000, 9000000},
                 {0, 0, 300, 0, 0}};
    for (const auto& c : cases) {
        int64_t a = c.start, b = c.stop;
        ShiftTimes(&a, &b, c.delay);
        EXPECT_EQ(c.wantStart, a);
        EXPECT_EQ(c.wantStop, b);
    }
}

TEST(SyncTable, InsertsInTimeOrderEqualTimesFirst)
{
    SyncTable t;
    EXPECT_TRUE(t.Add(3 * kSecond, 30));
    EXPECT_TRUE(t.Add(1 * kSecond, 10));
    EXPECT_TRUE(t.Add(2 * kSecond, 20));
    EXPECT_TRUE(t.Add(2 * kSecond, 21)); // before the existing 2 s
    // The delays double as labels for the order: 21 was added last but stands before 20, the older
    // point at 2 s.
    const int want[] = {10, 21, 20, 30};
    ASSERT_EQ(4, t.Count());
    for (int i = 0; i < 4; ++i) {
        SyncPoint p{};
        ASSERT_TRUE(t.Get(i, &p));
        EXPECT_EQ(want[i], p.delayMs);
    }
    SyncPoint p{};
    EXPECT_FALSE(t.Get(4, &p));
    EXPECT_FALSE(t.Get(-1, &p));
    EXPECT_FALSE(t.SetDelay(4, 0));
    EXPECT_FALSE(t.Delete(4));
    // Removing 21 closes the gap, so 20 moves from index 2 to index 1.
    EXPECT_TRUE(t.Delete(1));
    ASSERT_TRUE(t.Get(1, &p));
    EXPECT_EQ(20, p.delayMs);
}

TEST(SyncTable, AFullTableDropsItsLastEntryOrRefusesALaterPoint)
{
    SyncTable t;
    // Point i lies at i + 1 seconds with delay i, so each delay tells which entry survived.
    for (int i = 0; i < SyncTable::kCapacity; ++i)
        ASSERT_TRUE(t.Add((i + 1) * kSecond, i));
    EXPECT_FALSE(t.Add(5000 * kSecond, 1)); // later than all: not added
    EXPECT_EQ(SyncTable::kCapacity, t.Count());
    EXPECT_TRUE(t.Add(0, -1)); // first: the last falls off
    SyncPoint p{};
    t.Get(SyncTable::kCapacity - 1, &p);
    // After the insert in front, index k holds delay k - 1. The last index, 999, thus holds 998,
    // and the point with delay 999 is gone.
    EXPECT_EQ(998, p.delayMs);
    t.Get(0, &p);
    EXPECT_EQ(-1, p.delayMs);
}

TEST(SyncTable, DelayBetweenAndBeyondThePoints)
{
    // Between two points the delay runs in a straight line. At 2.5 s, a quarter of the way from
    // 100 to 300, it is 150; falling from 400 to -100 over 10 s, it is 300 at 2 s.
    struct Case {
        const char* what;
        std::vector<SyncPoint> points;
        int64_t at;
        int want;
    } cases[] = {
        {"no points", {}, 5 * kSecond, 0},
        {"one point is a constant delay", {{10 * kSecond, 200}}, 3 * kSecond, 200},
        {"one point at 0 (no division by zero)", {{0, 150}}, 0, 150},
        {"one point at 0, later sample", {{0, 150}}, 9 * kSecond, 150},
        {"before the first: its delay", {{2 * kSecond, 100}, {4 * kSecond, 300}}, 1 * kSecond, 100},
        {"after the last: its delay (no read past)", {{2 * kSecond, 100}, {4 * kSecond, 300}}, 9 * kSecond, 300},
        {"on a point", {{2 * kSecond, 100}, {4 * kSecond, 300}}, 4 * kSecond, 300},
        {"halfway", {{2 * kSecond, 100}, {4 * kSecond, 300}}, 3 * kSecond, 200},
        {"a quarter", {{2 * kSecond, 100}, {4 * kSecond, 300}}, 2 * kSecond + kSecond / 2, 150},
        {"falling", {{0, 400}, {10 * kSecond, -100}}, 2 * kSecond, 300},
        // Added in this order, the later 2 s point stands first.
        {"equal times", {{2 * kSecond, 100}, {2 * kSecond, 500}, {6 * kSecond, 900}}, 2 * kSecond, 500},
        {"after equal times", {{2 * kSecond, 100}, {2 * kSecond, 500}, {6 * kSecond, 900}}, 4 * kSecond, 500},
        {"three points, second interval", {{0, 0}, {10 * kSecond, 100}, {20 * kSecond, 300}}, 15 * kSecond, 200},
    };
    // For equal times the table order is 500, 100, 900. A sample at 2 s takes the first, 500, but
    // the line towards 6 s starts from the second: halfway, 100 + 800 / 2 gives 500, where a start
    // from 500 would give 700.
    for (const Case& c : cases) {
        SyncTable t;
        for (const SyncPoint& p : c.points)
            t.Add(p.time, p.delayMs);
        EXPECT_EQ(c.want, t.DelayAt(c.at)) << c.what;
    }
}

} // namespace
