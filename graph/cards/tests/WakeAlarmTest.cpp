/*
 * Exercises CWakeAlarm against a clock chip held in memory, so no card is needed. Backends hands
 * the alarm a ClockI2C and, where the entry asks for it, a LineGpio. Both point at one ClockChip,
 * so accepted register writes and line changes land in a single log whose order can be compared.
 * Reads leave no log entry, while opens, releases and waits go to a separate list in Backends. The
 * chip and the Backends must be declared before the alarm, because the alarm's bus objects refer
 * to both until they are destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "WakeAlarm.h"

namespace {

// A clock chip in memory: 16 registers at 0xD0, a record of the calls.
struct ClockChip {
    std::array<uint8_t, 16> regs{};
    bool present = true;
    bool zeroRead = false; // reads answer 0 (a clock that keeps nothing)
    int failWriteAt = 0;   // 1-based write to refuse; 0 none
    // Counts refused writes too, but not calls turned away for an absent chip, a wrong address or
    // a bad range.
    int writes = 0;
    std::vector<std::string> log;
};

struct ClockI2C : CCardI2C {
    explicit ClockI2C(ClockChip& c) : chip(c) {}
    ClockChip& chip;
    int Open(void*) override { return 1; }
    int Read(int address, uint16_t subLength, const uint8_t* sub, uint16_t length, uint8_t* buffer) override
    {
        // Accepts one register index and one data byte per read; anything else fails as if no chip
        // had answered.
        if (!chip.present || address != 0xD0 || subLength != 1 || length != 1 || sub[0] > 15)
            return CARD_FAILED;
        buffer[0] = chip.zeroRead ? 0 : chip.regs[sub[0]];
        return CARD_OK;
    }
    // The one-register calls fail here and in WriteRegister, so the registers can be reached
    // through Read and Write only.
    int ReadRegister(int, uint8_t, uint8_t*) override { return CARD_FAILED; }
    int Write(int address, uint16_t subLength, const uint8_t* sub, uint16_t length, const uint8_t* buffer) override
    {
        // The whole block must fit in the 16 registers: seven bytes from 0x00 end at 0x06, but
        // three from 0x0E would need index 16 and are refused.
        if (!chip.present || address != 0xD0 || subLength != 1 || sub[0] + length > 16)
            return CARD_FAILED;
        // Counting comes first, so failWriteAt 0 can never match. A refused write returns before
        // it touches the registers or the log.
        if (++chip.writes == chip.failWriteAt)
            return CARD_FAILED;
        char text[16];
        snprintf(text, sizeof text, "w%02X:", sub[0]);
        std::string entry = text;
        for (int i = 0; i < length; ++i) {
            chip.regs[sub[0] + i] = buffer[i];
            snprintf(text, sizeof text, " %02X", buffer[i]);
            entry += text;
        }
        chip.log.push_back(entry);
        return CARD_OK;
    }
    int WriteRegister(int, uint8_t, uint8_t) override { return CARD_FAILED; }
};

struct LineGpio : CCardGpio {
    // Open is a stub that changes nothing, so the open flag of the base class is set here.
    explicit LineGpio(ClockChip& c) : chip(c) { m_bOpen = 1; }
    ClockChip& chip;
    int Open(void*) override { return 1; }
    int GetLine(int, int*) override { return CARD_FAILED; }
    int SetLine(int line, int value) override
    {
        chip.log.push_back("line " + std::to_string(line) + "=" + std::to_string(value));
        return CARD_OK;
    }
};

// Backends that open when their entry says so; each entry may hold a clock.
struct Backends : IWakeAlarmBackends {
    struct Entry {
        bool opens;
        ClockChip* clock;
        bool gpio;
    };
    std::vector<Entry> entries;
    std::vector<std::string> calls;
    WakeClockTime now;
    int live = 0; // bus objects alive

    // Keeps Backends::live in step with the buses that exist: up by one on construction, down by
    // one on destruction. The destructor runs through the base pointer the alarm holds.
    struct CountedI2C : ClockI2C {
        CountedI2C(ClockChip& c, int& n) : ClockI2C(c), count(n) { ++count; }
        ~CountedI2C() override { --count; }
        int& count;
    };

    int BackendCount() const override { return static_cast<int>(entries.size()); }
    bool OpenBackend(int index, std::unique_ptr<CCardI2C>& i2c, std::unique_ptr<CCardGpio>& gpio) override
    {
        // Recording the live count at entry shows whether the bus of an earlier try was already
        // destroyed when the next one starts.
        calls.push_back("open " + std::to_string(index) + " live " + std::to_string(live));
        const Entry& e = entries[index];
        // The bus is made even when the entry reports failure, so a failed open can leave objects
        // behind for the caller to drop. Without a clock both pointers stay as they were.
        if (e.clock) {
            i2c.reset(new CountedI2C(*e.clock, live));
            if (e.gpio)
                gpio.reset(new LineGpio(*e.clock));
        }
        return e.opens;
    }
    void ReleaseDevice() override { calls.push_back("release"); }
    void Wait(int ms) override { calls.push_back("wait " + std::to_string(ms)); }
    WakeClockTime LocalTime() override { return now; }
};

WakeClockTime Time(int year, int month, int day, int weekday, int hour, int minute, int second)
{
    WakeClockTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.weekday = weekday;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

} // namespace

TEST(WakeAlarm, OpensSetsClockAndPulsesLatchThenArmsAlarm)
{
    ClockChip chip;
    Backends b;
    b.entries = {{true, &chip, true}};
    b.now = Time(2026, 12, 17, 5, 21, 45, 9);
    {
        // The inner scope ends the alarm before the comparisons, so the final release and the
        // destroyed bus are part of what is checked.
        CWakeAlarm alarm(b);
        ASSERT_TRUE(alarm.IsReady());
        EXPECT_EQ(alarm.Backend(), 0);
        EXPECT_TRUE(alarm.SetAlarm(24, 19, 55));
    }
    // Values are written as decimal digits in hex nibbles, lowest unit first: 21:45:09 on day 17
    // gives 09 45 21, weekday 05, then 17. December 2026 gives 92 (0x12 with 0x80 set) and 26. The
    // alarm block from 0x07 holds second, minute, hour and day, so day 24 at 19:55 is 00 55 19 24.
    const std::vector<std::string> expected = {
        "w0B: 01 01 01",    "w0B: FF FF FF", "w0F: 00", "line 23=0", "line 23=1", "w00: 09 45 21 05 17 92 26",
        "w07: 00 55 19 24", "w0E: 01",       "w0F: 00", "line 23=0", "line 23=1"};
    EXPECT_EQ(chip.log, expected);
    EXPECT_EQ(b.calls,
              (std::vector<std::string>{"open 0 live 0", "wait 50", "wait 10", "wait 50", "wait 10", "release"}));
    EXPECT_EQ(b.live, 0);
}

TEST(WakeAlarm, ClampsFieldsAndEncodesYears)
{
    struct Case {
        int day, hour, minute;
        const char* bytes;
    };
    // An out-of-range field falls back to its lowest value, not to the nearest limit: day 32
    // becomes 01 rather than 31, and hour 24 or minute 60 becomes 00. The third row shows that the
    // upper limits themselves pass unchanged.
    const Case cases[] = {{0, 24, 60, "w07: 00 00 00 01"},
                          {32, -1, -1, "w07: 00 00 00 01"},
                          {31, 23, 59, "w07: 00 59 23 31"},
                          {1, 0, 0, "w07: 00 00 00 01"}};
    for (const Case& c : cases) {
        ClockChip chip;
        Backends b;
        b.entries = {{true, &chip, false}};
        CWakeAlarm alarm(b);
        // Drops the writes made while opening, so that entry 0 is the alarm block.
        chip.log.clear();
        ASSERT_TRUE(alarm.SetAlarm(c.day, c.hour, c.minute));
        ASSERT_FALSE(chip.log.empty());
        EXPECT_EQ(chip.log[0], c.bytes) << c.day << " " << c.hour << " " << c.minute;
    }
    // Month byte: 0x80 only after 2000.
    const std::pair<int, const char*> years[] = {
        {2000, "w00: 00 00 00 01 01 01 00"}, {2001, "w00: 00 00 00 01 01 81 01"}, {1999, "w00: 00 00 00 01 01 01 99"}};
    // January 2001 gives month byte 81 and year byte 01, while 1999 gives 01 and 99. The time
    // block is searched for because opening the alarm logs other writes around it.
    for (const auto& y : years) {
        ClockChip chip;
        Backends b;
        b.entries = {{true, &chip, false}};
        b.now = Time(y.first, 1, 1, 1, 0, 0, 0);
        CWakeAlarm alarm(b);
        EXPECT_NE(std::find(chip.log.begin(), chip.log.end(), y.second), chip.log.end()) << y.first;
    }
}

TEST(WakeAlarm, ClearAlarmWritesDayZero)
{
    ClockChip chip;
    Backends b;
    b.entries = {{true, &chip, true}};
    CWakeAlarm alarm(b);
    chip.log.clear();
    EXPECT_TRUE(alarm.ClearAlarm());
    // Day 00 cannot come out of SetAlarm, which turns day 0 into 1, so this block is distinct from
    // every alarm that can be set.
    EXPECT_EQ(chip.log, (std::vector<std::string>{"w07: 00 00 00 00", "w0E: 01"}));
    // Aims the refusal at the very next write. The count moves on with the refused write, so the
    // target has to be worked out again before the SetAlarm below.
    chip.failWriteAt = chip.writes + 1;
    EXPECT_FALSE(alarm.ClearAlarm());
    chip.failWriteAt = chip.writes + 1;
    EXPECT_FALSE(alarm.SetAlarm(2, 3, 4));
    // Register 0x0A is the day, the fourth byte of the block at 0x07. An accepted write would have
    // left 02 here.
    EXPECT_EQ(chip.regs[0x0A], 0x00); // the refused alarm write left the clock as it was
}

TEST(WakeAlarm, BackendOrderReleasesFailedTriesAndFirstSuccessWins)
{
    ClockChip first, second, third;
    Backends b;
    // 0 made a bus but reports failure; 1 opens; 2 would too, but is not tried.
    b.entries = {{false, &first, true}, {true, &second, true}, {true, &third, true}};
    CWakeAlarm alarm(b);
    ASSERT_TRUE(alarm.IsReady());
    EXPECT_EQ(alarm.Backend(), 1);
    // The order matters: release follows the failed open, and live 0 at the second open shows that
    // the first bus was gone by then.
    EXPECT_EQ(b.calls[0], "open 0 live 0");
    EXPECT_EQ(b.calls[1], "release");
    EXPECT_EQ(b.calls[2], "open 1 live 0");
    EXPECT_TRUE(first.log.empty());
    EXPECT_FALSE(second.log.empty());
    EXPECT_TRUE(third.log.empty());
}

TEST(WakeAlarm, NoCardOrNoClockLeavesItNotReady)
{
    {
        Backends none;
        // No entry has a clock, so neither a bus nor a line object is ever made, and the calls
        // below must cope with that.
        none.entries = {{false, nullptr, false}, {false, nullptr, false}};
        CWakeAlarm alarm(none);
        EXPECT_FALSE(alarm.IsReady());
        EXPECT_FALSE(alarm.SetAlarm(1, 2, 3));
        EXPECT_FALSE(alarm.ClearAlarm());
        EXPECT_FALSE(alarm.ProbeClock());
    }
    // A clock reading 0 back is absent; nothing but the probe touched it.
    ClockChip zero;
    zero.zeroRead = true;
    Backends b;
    b.entries = {{true, &zero, true}};
    {
        CWakeAlarm alarm(b);
        EXPECT_FALSE(alarm.IsReady());
        EXPECT_FALSE(alarm.SetAlarm(1, 2, 3));
    }
    // With zeroRead set the writes are still accepted and logged; only the answers are 0. Both
    // probe patterns therefore appear, but no clock setting and no line pulse follows.
    EXPECT_EQ(zero.log, (std::vector<std::string>{"w0B: 01 01 01", "w0B: FF FF FF"}));
    EXPECT_EQ(b.live, 0);
    // A bus without the chip: the opened backend still is not ready.
    ClockChip missing;
    missing.present = false;
    Backends m;
    m.entries = {{true, &missing, true}};
    CWakeAlarm alarm(m);
    EXPECT_FALSE(alarm.IsReady());
    // This alarm is still alive, so a count of 0 means the bus was given up when the probe failed,
    // not in the destructor.
    EXPECT_EQ(m.live, 0);
}
