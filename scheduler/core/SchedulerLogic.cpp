/*
 * Turns a schedule list and a time given by the caller into decisions: which schedule is due,
 * whether the PC may suspend and when it wakes, and when the card alarm rings. The functions leave
 * the list unchanged and only return values for the caller to act on. CDueCheck alone keeps state
 * between calls, the minute it served last. The searches for pending starts skip items that yield
 * no start time. The rest parses a clock text, quotes a program's command line and maps device
 * type codes to names.
 */
#include "SchedulerLogic.h"

#include <cstring>

namespace tvx {

bool ParseClockText(const char* text, time_t* out)
{
    if (!text || std::strlen(text) != 14)
        return false;
    int v[6] = {};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    const char* p = text;
    // The widths add up to the 14 characters checked above, so p stays inside the text:
    // 20240305143000 splits into 2024, 3, 5, 14, 30 and 0.
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < widths[i]; ++k, ++p) {
            if (*p < '0' || *p > '9')
                return false;
            v[i] = v[i] * 10 + (*p - '0');
        }
    // From 1971 on a valid time is positive in every time zone, so the -1 tested below can only
    // mean failure.
    if (v[0] < 1971 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59)
        return false;
    std::tm t{};
    t.tm_year = v[0] - 1900;
    t.tm_mon = v[1] - 1;
    t.tm_mday = v[2];
    t.tm_hour = v[3];
    t.tm_min = v[4];
    t.tm_sec = v[5];
    // Lets mktime work out whether daylight saving time applies on that date.
    t.tm_isdst = -1;
    const time_t r = std::mktime(&t);
    if (r == static_cast<time_t>(-1))
        return false;
    *out = r;
    return true;
}

bool CDueCheck::Check(const ScheduleList& list, time_t now, DueSchedule* due)
{
    // Returns without marking the minute, so a schedule added to an empty list within the same
    // minute can still fire.
    if (list.empty())
        return false;
    std::tm local{};
    if (!LocalTimeOf(now, &local) || local.tm_sec < 40)
        return false;
    // The coming minute, from the local calendar: 23:59:40 gives the next
    // day's date and 00:00, month and year ends roll over alike.
    local.tm_sec = 40;
    local.tm_isdst = -1;
    const time_t minuteAt = std::mktime(&local);
    if (minuteAt == static_cast<time_t>(-1))
        return false;
    // Ticks at 14:29:40 and 14:29:55 both give 14:30:00, which is how the second one is recognised
    // as served. The test is for equality, so a clock set back to an earlier minute is served
    // again.
    const time_t target = minuteAt + 20;
    if (static_cast<long long>(target) == m_lastServed)
        return false;
    // Marked before the search: the minute counts as served even when no schedule matches.
    m_lastServed = target;
    std::tm t{};
    if (!LocalTimeOf(target, &t))
        return false;
    const int32_t date = DateOf(t), hhmm = t.tm_hour * 100 + t.tm_min;
    for (size_t i = 0; i < list.size(); ++i) {
        const CScheduleItem& s = list[i];
        if (s.Date == date && s.StartTime == hhmm && s.Mode < SCHED_MODE_POWER_UP) {
            due->Index = static_cast<int>(i);
            due->Date = date;
            due->StartTime = hhmm;
            return true;
        }
    }
    return false;
}

bool PendingStartNear(const ScheduleList& list, time_t now, long long ahead, time_t* which)
{
    for (const CScheduleItem& s : list) {
        time_t start;
        // The start is used only after ScheduleStartTime succeeds; the order of the tests keeps an
        // unset value out of the sum below.
        if (s.Done != SCHED_PENDING || !ScheduleStartTime(s, &start))
            continue;
        const long long d = static_cast<long long>(start) - now;
        if (d > -60 && d < ahead) {
            if (which)
                *which = start;
            return true;
        }
    }
    return false;
}

SuspendDecision DecideSuspend(const ScheduleList& list, time_t now, bool suspending)
{
    SuspendDecision r;
    bool found = false;
    time_t next = 0;
    for (const CScheduleItem& s : list) {
        time_t start;
        // A start exactly at now still counts. The loop looks for the earliest start itself and
        // does not rely on the list being sorted.
        if (s.Done != SCHED_PENDING || !ScheduleStartTime(s, &start) || start < now)
            continue;
        if (!found || start < next)
            next = start, found = true;
    }
    if (!found)
        return r;
    const long long wake = static_cast<long long>(next) - kWakeLeadSeconds;
    if (!suspending) {
        // With the next start at 14:30 the wake time is 14:25: a query at 14:25:00 is allowed, one
        // at 14:25:01 refused.
        r.Deny = wake < now;
        return r;
    }
    // Windows suspends whatever the answer: wake up as close to the lead as
    // the suspend leaves room for.
    r.SetTimer = true;
    // A suspend at 14:28 before a 14:30 start would wake at 14:25, already past, so the timer is
    // set to 14:29.
    const long long earliest = static_cast<long long>(now) + kMinWakeDelaySeconds;
    r.Wake = static_cast<time_t>(wake < earliest ? earliest : wake);
    return r;
}

CardAlarm ComputeCardAlarm(const ScheduleList& list, time_t now, int leadMinutes)
{
    CardAlarm r;
    long long best = 345600000; // 4,000 days
    for (const CScheduleItem& s : list) {
        time_t start;
        if (s.Done != SCHED_PENDING || !s.AutoPowerUp || !ScheduleStartTime(s, &start))
            continue;
        const long long t = static_cast<long long>(start) - s.PreRoll * 60LL;
        const long long alarm = t - leadMinutes * 60LL;
        // A 20:00 start with 5 minutes of pre-roll and a lead of 5 rings at 19:50. Once that has
        // passed the item is skipped and a later one can win; on a tie the first in the list
        // stays.
        if (alarm > now && t - now < best) {
            best = t - now;
            r.At = static_cast<time_t>(alarm);
            r.Set = true;
        }
    }
    std::tm t{};
    // An alarm time that cannot be turned into local time clears Set, so callers must test Set
    // before using the other fields.
    if (r.Set && LocalTimeOf(r.At, &t)) {
        r.Day = t.tm_mday;
        r.Hour = t.tm_hour;
        r.Minute = t.tm_min;
    } else {
        r.Set = false;
    }
    return r;
}

bool BuildProgramCommand(const std::string& path, const char* args, std::string* commandLine)
{
    if (path.empty() || path.size() > kMaxProgramPath)
        return false;
    // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and be
    // refused as control characters.
    for (unsigned char c : path)
        if (c == '"' || c < 0x20)
            return false;
    *commandLine = "\"" + path + "\"" + (args && *args ? std::string(" ") + args : std::string());
    return true;
}

namespace {
// The device-model rows in the TV program's order, without the one row the
// scheduler never had; several rows share a type code and the last wins.
const struct {
    int type;
    const char* name;
} kDeviceRows[] = {
    {102, "Zentavo Pulse"},
    {106, "Zentavo Q660/Q760 Capture"},
    {106, "Zentavo Q6xx/Q7xx Capture"},
    {107, "Zentavo W series Video Capture"},
    {107, "Zentavo TV W350 Capture"},
    {109, "Zentavo M630 Video Capture"},
    {103, "Zentavo DVB Q4810"},
    {104, "Zentavo BDA Analog Capture"},
    {105, "Zentavo K310 BDA Analog Capture"},
    {108, "Zentavo Q5 BDA Capture"},
    {110, "Zentavo Q4610 Capture"},
    {111, "Zentavo Q5040 Capture"},
    {122, "Telvix Zentavo R410 DVB-T Video Capture 1"},
    {122, "Telvix Zentavo R410 DVB-T Video Capture 2"},
    {123, "Zentavo Q270 BDA Digital Capture"},
    {123, "Zentavo Q270 Family BDA Digital Capture"},
    {125, "Zentavo TV Q120"},
    {124, "Zentavo 4417x Video Capture"},
    {2000, "Playback Device"},
    {201, "Zentavo TV Capture"},
    {202, "Zentavo DVB-T Capture"},
    {203, "Zentavo DVB-S Capture"},
    {204, "Zentavo Dual A+DVB-T Capture"},
    {204, "Zentavo Dual A+DVB-T Digital Capture"},
    {206, "Zentavo Hybrid A+DVB-T Capture"},
};
} // namespace

// Scans all rows without stopping early, which makes the last match win: 106 gives the second of
// its two names. OnSelectDevice relies on null for an unknown code.
const char* DeviceNameForType(int typeCode)
{
    const char* name = nullptr;
    for (const auto& row : kDeviceRows)
        if (row.type == typeCode)
            name = row.name;
    return name;
}

} // namespace tvx
