// What the panel's schedules need that holds no window or graph: the next
// date of a repeating schedule, the schedule's date inside its name, the
// name made safe as a file name, the numbered name of a recording in a
// folder that already holds some, and the wait before the start. Dates are
// YYYYMMDD, times HHMM, local time. Platform-free.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tvx {

// 0 Sunday .. 6 Saturday of a date; -1 for one that is no date.
int WeekdayOfDate(int32_t date);
// The date days later (or earlier); the date itself when it is no date.
int32_t AddDaysToDate(int32_t date, int days);
// Days from a date of weekday to the next weekday set in mask (bit 0
// Sunday .. bit 6 Saturday): the smallest of 1-6, or 7 when no other day is
// set.
int DaysToNextWeekday(int weekday, int32_t mask);
// The next occurrence of a repeating schedule on date.
int32_t NextScheduleDate(int32_t date, int32_t weekdays);
// name with every "%.8d" of from written as "%.8d" of to.
std::string ReplaceDateInName(const std::string& name, int32_t from, int32_t to);
// A schedule's name (from a guide or the user) as a file name: path
// separators, the drive colon, wildcards, quotes, angle brackets, bars and
// control characters become '_', so the file stays in its folder. Reads at
// most size bytes (the name field need not end in a NUL).
std::string SafeScheduleName(const char* name, size_t size);
// The base of a schedule's recording named base in a folder whose files
// matching base + "*" + extension are names: base itself without such
// files; else base + "_%.3d" of one more than the largest number read from
// the digits after base and one more character.
std::string NumberedScheduleBase(const std::string& base, const std::vector<std::string>& names);
// Seconds from now to a schedule's start, from local clock readings.
int64_t SecondsUntilStart(int32_t date, int32_t time, int year, int month, int day, int hour, int minute, int second);
// The wait of the start timer: 500 ms when the start is not ahead, else the
// seconds ahead x 1,000, at most what a window timer takes.
uint32_t ScheduleStartDelayMs(int64_t secondsAhead);

} // namespace tvx
