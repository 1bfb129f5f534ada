// What the scheduler's windows use of the system, gathered so that tests can
// set it: the registry behind the store, the clock (moved by the environment
// variable TELVIX_TEST_CLOCK, "YYYYMMDDHHMMSS" local time at the start, and
// run 1 to 20 times as fast by TELVIX_TEST_CLOCK_RATE), the
// card alarm and logon (the logon logged until it plugs in), and the test log.
//
// Test log: when TELVIX_SCHEDULER_LOG names a file, one line per event is
// appended: "start", "second start", "changed <code>", "reload <count>",
// "fire <date> <time> post <window>", "fire <date> <time> start <command>",
// "alarm <day> <hh>:<mm>", "clear", "logon-off", "countdown", "close <window>",
// "stay on", "exit".
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "ScheduleFile.h"
#include "SchedulerLogic.h"
#include "SettingsKeys.h"

namespace tvx {

// HKEY_CURRENT_USER through CRegSettings.
class CRegistrySettings : public ISettingsStore {
public:
    std::unique_ptr<ISettingsKey> Open(const std::string& path, bool create) override;
};

// The system clock, or the set one when TELVIX_TEST_CLOCK is set. A set
// clock may run faster, so that tests reach a later minute in seconds; the
// once-a-second due check still sees each minute's last 20 seconds.
class CSchedulerClock : public IClock {
public:
    CSchedulerClock();
    time_t Now() override;

private:
    bool m_set = false;
    time_t m_start = 0; // the set clock at m_startTicks
    ULONGLONG m_startTicks = 0;
    int m_rate = 1;
};

// The card's wake alarm (armed on the card clock found afresh per call) and
// the automatic logon's end, each also written to the test log.
class CLoggedWakeUp : public IScheduleWakeUp {
public:
    void DisableAutoLogon() override;
    void SetAlarm(int day, int hour, int minute) override;
    void ClearAlarm() override;
};

struct SchedulerServices {
    ISettingsStore* settings = nullptr;
    IClock* clock = nullptr;
    IScheduleWakeUp* wakeUp = nullptr;
    std::string programPath; // the scheduler's own file
    // Whether a card clock can power the PC up (null: none can).
    std::function<bool()> probeCardClock;
};
// The program's own: registry, system clock, logged wake-up.
SchedulerServices& DefaultSchedulerServices();

// Appends a line to the test log (when one is set); tests may name the file.
void SchedulerLog(const char* format, ...);
void SetSchedulerLogPath(const char* path);
// A debug text to the debugger output.
void SchedulerTrace(const char* format, ...);

// A UTC FILETIME of a time_t (whole seconds).
FILETIME FileTimeOf(time_t t);

} // namespace tvx
