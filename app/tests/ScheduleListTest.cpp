/*
 * Builds schedule lists in memory, saves them at a fixed local time, 14 December 2026 at 12:00,
 * and checks the wake-up calls and the file that come out. The wake-up calls are collected as one
 * string, so their order is checked along with their values. The second test sends the file
 * through the shared load and save functions and back into a CScheduleList.
 */
#include "ScheduleList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/TempFiles.h"

using namespace tvx;
using tvx_test::ReadBytes;
using tvx_test::TempPath;

namespace {
struct RecordingWakeUp : IScheduleWakeUp {
    std::string calls;
    void DisableAutoLogon() override { calls += "logon-off;"; }
    void SetAlarm(int day, int hour, int minute) override
    {
        calls += "alarm " + std::to_string(day) + " " + std::to_string(hour) + ":" + std::to_string(minute) + ";";
    }
    void ClearAlarm() override { calls += "clear;"; }
};

// Makes a 30-minute digital recording. Date and time are plain decimal numbers: 20261214 is 14
// December 2026, 2000 is 20:00 and 800 is 08:00.
CScheduleItem Item(int date, int hhmm, const char* name)
{
    CScheduleItem s;
    s.Source = SCHED_SOURCE_DIGITAL;
    s.Channel = 4;
    s.Date = date;
    s.StartTime = hhmm;
    s.Duration = 30;
    // The width sits in the upper 16 bits and the height in the lower; the shift binds tighter
    // than the or.
    s.Resolution = 720 << 16 | 576;
    s.VideoBitrate = 4000;
    s.AudioBitrate = 192;
    s.Extra = 0x5EED;
    std::strcpy(s.EventName, name);
    std::strcpy(s.FMQuality, "kept as it is");
    return s;
}
} // namespace

TEST(ScheduleList, SaveArmsTheCardAlarmOrSwitchesTheLogonOff)
{
    const time_t now = tvx_test::LocalTime(20261214, 1200);
    struct Case {
        const char* name;
        bool powerUp;
        uint16_t preRoll;
        int tsPowerUp;
        const char* calls;
    };
    // The alarm is the start less PreRoll and less the power-up minutes: 20:00 - 5 - 5 = 19:50,
    // and 20:00 - 0 - 30 = 19:30. Without power-up the logon is switched off before the alarm is
    // cleared.
    const Case cases[] = {
        {"power-up 20:00, PreRoll 5, TSPowerUp 5", true, 5, 5, "alarm 14 19:50;"},
        {"power-up 20:00, TSPowerUp 30", true, 0, 30, "alarm 14 19:30;"},
        {"no power-up", false, 0, 5, "logon-off;clear;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScheduleList list;
        list.m_strScheduleFile = TempPath("list-wake.bin");
        list.m_aSchedules = {Item(20261214, 2000, "Film")};
        list.m_aSchedules[0].AutoPowerUp = c.powerUp;
        list.m_aSchedules[0].PreRoll = c.preRoll;
        RecordingWakeUp wake;
        list.SaveSchedules(now, c.tsPowerUp, &wake);
        EXPECT_EQ(wake.calls, c.calls);
    }
}

TEST(ScheduleList, FileRoundTripsThroughTheSchedulersReader)
{
    const time_t now = tvx_test::LocalTime(20261214, 1200);
    CScheduleList list;
    list.m_strScheduleFile = TempPath("list-roundtrip.bin");
    // Given out of order on purpose, and "Past" starts at 10:00, two hours before now.
    list.m_aSchedules = {Item(20261216, 2100, "Later"), Item(20261215, 800, "Sooner"), Item(20261214, 1000, "Past")};
    list.m_aSchedules[0].Folder[0] = 0;
    list.m_aSchedules[0].PostRoll = 3;
    list.m_aSchedules[0].PreRoll = 2;
    list.RefreshScheduleStates(now, {"E:\\TV\\", 640, 480, 6400, 224});
    list.SaveSchedules(now, 5, nullptr);

    // The scheduler reads the same file with the shared reader.
    ScheduleList scheduler;
    ASSERT_TRUE(LoadScheduleFile(list.m_strScheduleFile, scheduler));
    ASSERT_EQ(scheduler.size(), 3u);
    EXPECT_STREQ(scheduler[0].EventName, "Past");
    EXPECT_EQ(scheduler[0].Done, SCHED_PASSED);
    EXPECT_STREQ(scheduler[1].EventName, "Sooner");
    EXPECT_STREQ(scheduler[2].EventName, "Later");
    EXPECT_STREQ(scheduler[2].Folder, "E:\\TV\\");
    EXPECT_EQ(scheduler[2].PostRoll, 3);
    EXPECT_EQ(scheduler[2].PreRoll, 2);
    EXPECT_EQ(scheduler[2].Extra, 0x5EED);
    // The list was built as Later, Sooner, Past; equality index by index shows that the list in
    // memory was put into file order too.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(scheduler[i] == list.m_aSchedules[i]) << i;

    // What the scheduler writes back the main program reads unchanged, byte for byte.
    const std::vector<uint8_t> mainBytes = ReadBytes(list.m_strScheduleFile);
    const std::string schedulerFile = TempPath("list-scheduler.bin");
    // Uses the same time and power-up minutes as the first save, so nothing that depends on them
    // can make the bytes differ.
    SaveScheduleFile(schedulerFile, scheduler, now, 5);
    EXPECT_EQ(ReadBytes(schedulerFile), mainBytes);
    CScheduleList again;
    again.m_strScheduleFile = schedulerFile;
    again.LoadSchedules();
    EXPECT_EQ(again.m_aSchedules, list.m_aSchedules);
    EXPECT_TRUE(again.HasSchedules());
}
