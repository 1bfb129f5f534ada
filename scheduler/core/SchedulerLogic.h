// The scheduler's decisions, free of windows and of the system clock: which
// schedule fires on a tick, whether an after-recording step or a suspend may
// go on, when the PC wakes, when the card alarm rings, and how a program
// named in the registry is started. Every "now" comes from the caller.
#pragma once
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>

#include "ScheduleFile.h"

namespace tvx {

// A clock the program and its tests set.
class IClock {
public:
    virtual ~IClock() = default;
    virtual time_t Now() = 0;
};

// "YYYYMMDDHHMMSS" (local time) -> time_t; false when it is no valid time.
bool ParseClockText(const char* text, time_t* out);

// Sources that the TV program records; the rest go to the FM program.
inline bool IsTvSource(int32_t source)
{
    return source < SCHED_SOURCE_FM || source == SCHED_SOURCE_DIGITAL || source == SCHED_SOURCE_COMPONENT;
}

// The once-a-minute due check. A schedule fires 20 seconds before its start:
// on the first tick from second 40 of a minute not yet served, so a tick that
// misses second 40 (a busy message loop) still serves that minute.
struct DueSchedule {
    int Index = -1;        // in list order
    int32_t Date = 0;      // YYYYMMDD of the coming minute
    int32_t StartTime = 0; // HHMM of the coming minute
};
class CDueCheck {
public:
    // True when this tick serves a minute and a schedule (record or open the
    // TV program) starts at its end; only the first in list order.
    bool Check(const ScheduleList& list, time_t now, DueSchedule* due);

private:
    long long m_lastServed = LLONG_MIN; // the served minute's start
};

// A pending schedule whose start lies between 60 seconds ago and `ahead`
// seconds from now (exclusive both ways), in list order: such a schedule
// keeps the PC on after a recording. Damaged dates count for nothing.
bool PendingStartNear(const ScheduleList& list, time_t now, long long ahead, time_t* start = nullptr);

// What a power broadcast asks of the window.
struct SuspendDecision {
    bool Deny = false;     // refuse a suspend query
    bool SetTimer = false; // set the wake timer (at a suspend)
    time_t Wake = 0;       // when it wakes the PC
};
// Five minutes before the next pending start (any mode) the PC must be up: a
// query closer than that is refused; a suspend that goes on anyway gets a
// timer at least a minute ahead.
SuspendDecision DecideSuspend(const ScheduleList& list, time_t now, bool suspending);
constexpr long long kWakeLeadSeconds = 300;
constexpr long long kMinWakeDelaySeconds = 60;

// The card's wake alarm at the program's end: leadMinutes before the nearest
// pending power-up schedule (less its minutes before) that is still ahead.
struct CardAlarm {
    bool Set = false;
    int Day = 0, Hour = 0, Minute = 0;
    time_t At = 0;
};
CardAlarm ComputeCardAlarm(const ScheduleList& list, time_t now, int leadMinutes);

// The command line for a program path read from the registry and started as
// the application name: the path quoted, then the arguments. False when the
// path is empty, does not fit MAX_PATH, or holds a quotation mark or a
// control character (it would change what the command line says).
bool BuildProgramCommand(const std::string& path, const char* args, std::string* commandLine);
constexpr size_t kMaxProgramPath = 259;

// The capture device named by a device-model type code, or null (unchanged).
const char* DeviceNameForType(int typeCode);

} // namespace tvx
