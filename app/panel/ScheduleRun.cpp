/*
 * Does the date, name and wait arithmetic for schedules without touching a window or file. Dates
 * pass through SplitDate, which checks them, and DayNumber, which turns them into a day count;
 * weekday and day steps work on that count. NextScheduleDate chains these to move a repeating
 * schedule on, and SecondsUntilStart feeds ScheduleStartDelayMs. No state is kept between calls.
 */
#include "ScheduleRun.h"

#include <cstdio>

#include "RecordingNames.h"

namespace tvx {

namespace {

// A window timer's longest wait (USER_TIMER_MAXIMUM).
constexpr int64_t kTimerMaximumMs = 0x7FFFFFFF;
constexpr int64_t kStartSoonMs = 500;

// Fills c even when it returns false, so the fields count only after true. 20240229 splits into
// 2024, 2 and 29.
bool SplitDate(int32_t date, RecordClock* c)
{
    c->year = date / 10000, c->month = date / 100 % 100, c->day = date % 100;
    if (date < 10000101 || c->month < 1 || c->month > 12 || c->day < 1)
        return false;
    // February has 29 days here; the leap-year test below turns the 29th down in other years.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (c->day > kDays[c->month - 1])
        return false;
    const bool leap = (c->year % 4 == 0 && c->year % 100 != 0) || c->year % 400 == 0;
    return !(c->month == 2 && c->day == 29 && !leap);
}

// Needs a clock at midnight, as SplitDate leaves it: the division is then exact, also before 1970.
int64_t DayNumber(const RecordClock& c)
{
    return ClockSeconds(c) / 86400;
}

} // namespace

int WeekdayOfDate(int32_t date)
{
    RecordClock c;
    if (!SplitDate(date, &c))
        return -1;
    // 1970-01-01 was a Thursday.
    const int64_t w = (DayNumber(c) + 4) % 7;
    // The remainder of a negative day number is negative. 1969-12-27 is day -5, which gives -1 and
    // then 6, a Saturday.
    return int(w < 0 ? w + 7 : w);
}

int32_t AddDaysToDate(int32_t date, int days)
{
    RecordClock c;
    if (!SplitDate(date, &c))
        return date;
    int64_t n = DayNumber(c) + days;
    // Back from a day number (civil-from-days).
    n += 719468;
    // Years are counted from 1 March, so the leap day comes last, in eras of 400 years or 146,097
    // days. 20240228 plus 2 gives n = 739251, era 5, doe 8766, yoe 24, doy 0: 20240301.
    const int64_t era = (n >= 0 ? n : n - 146096) / 146097;
    const int64_t doe = n - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February end the March-based year, so they belong to the next calendar year.
    const int64_t y = yoe + era * 400 + (m <= 2);
    if (y < 1000 || y > 9999)
        return date;
    return int32_t(y * 10000 + m * 100 + d);
}

// From Friday (5) with only Monday set, d = 3 reaches bit 1. An empty mask gives 7, a weekly
// repeat.
int DaysToNextWeekday(int weekday, int32_t mask)
{
    for (int d = 1; d <= 6; ++d) {
        if (mask & (1 << ((weekday + d) % 7)))
            return d;
    }
    return 7;
}

int32_t NextScheduleDate(int32_t date, int32_t weekdays)
{
    const int w = WeekdayOfDate(date);
    return w < 0 ? date : AddDaysToDate(date, DaysToNextWeekday(w, weekdays));
}

std::string ReplaceDateInName(const std::string& name, int32_t from, int32_t to)
{
    char old[16], now[16];
    snprintf(old, sizeof(old), "%.8d", from);
    snprintf(now, sizeof(now), "%.8d", to);
    const std::string a = old, b = now;
    std::string out;
    size_t at = 0;
    // The search goes on behind each hit, so a date just written is not replaced again.
    for (size_t hit; (hit = name.find(a, at)) != std::string::npos; at = hit + a.size())
        out += name.substr(at, hit - at) + b;
    return out + name.substr(at);
}

std::string SafeScheduleName(const char* name, size_t size)
{
    std::string out;
    for (size_t i = 0; name && i < size && name[i]; ++i) {
        // Unsigned, so bytes from 0x80 up don't compare as negative and pass unchanged.
        const unsigned char ch = static_cast<unsigned char>(name[i]);
        const bool unsafe = ch < 0x20 || ch == 0x7F || ch == '\\' || ch == '/' || ch == ':' || ch == '*' || ch == '?' ||
                            ch == '"' || ch == '<' || ch == '>' || ch == '|';
        out += unsafe ? '_' : char(ch);
    }
    return out;
}

// With base "News", "News.mpg" counts 0 and "News_002.mpg" counts 2, so the result is "News_003".
std::string NumberedScheduleBase(const std::string& base, const std::vector<std::string>& names)
{
    if (names.empty())
        return base;
    int64_t highest = 0;
    for (const std::string& n : names) {
        if (n.size() <= base.size() + 1)
            continue;
        int64_t value = 0;
        for (size_t i = base.size() + 1; i < n.size() && n[i] >= '0' && n[i] <= '9'; ++i) {
            value = value * 10 + (n[i] - '0');
            // Stops at seven digits, so a long run of digits can't overflow the number.
            if (value > 999999)
                break;
        }
        if (value > highest)
            highest = value;
    }
    char suffix[32];
    snprintf(suffix, sizeof(suffix), "_%.3d", int(highest + 1));
    return base + suffix;
}

// Negative for a start that has passed; an invalid date or time gives 0.
int64_t SecondsUntilStart(int32_t date, int32_t time, int year, int month, int day, int hour, int minute, int second)
{
    RecordClock start, now;
    if (!SplitDate(date, &start) || time < 0 || time / 100 > 23 || time % 100 > 59)
        return 0;
    start.hour = time / 100, start.minute = time % 100;
    now.year = year, now.month = month, now.day = day, now.hour = hour, now.minute = minute, now.second = second;
    return ClockSeconds(start) - ClockSeconds(now);
}

uint32_t ScheduleStartDelayMs(int64_t secondsAhead)
{
    if (secondsAhead <= 0)
        return uint32_t(kStartSoonMs);
    // Compared in seconds, before multiplying. Beyond 2,147,483 seconds, nearly 25 days, the wait
    // ends before the start.
    if (secondsAhead > kTimerMaximumMs / 1000)
        return uint32_t(kTimerMaximumMs);
    return uint32_t(secondsAhead * 1000);
}

} // namespace tvx
