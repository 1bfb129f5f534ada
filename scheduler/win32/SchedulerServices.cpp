/*
 * Connects the scheduler's logic to Windows: registry keys, the clock, the wake-up card, the
 * automatic logon and the log. DefaultSchedulerServices builds one shared set on its first call
 * and hands out the same set afterwards. The test variables for the clock are read at that moment,
 * and the one for the log file when its path is first needed, so they must be set beforehand.
 * Wake-up calls are logged before they are tried, so a log line shows the attempt and not its
 * success.
 */
#include "SchedulerServices.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "AutoLogon.h"
#include "RegSettings.h"
#include "WakeAlarmCards.h"

namespace tvx {

namespace {
class CRegistryKeyAdapter : public ISettingsKey {
public:
    CRegistryKeyAdapter(const std::string& path, bool create) : m_key(HKEY_CURRENT_USER, path.c_str(), create) {}
    bool IsOpen() const { return m_key.IsOpen(); }
    int ReadDword(const char* name, int def) override { return m_key.ReadDword(name, def); }
    std::string ReadString(const char* name, const std::string& def, unsigned bufferBytes) override
    {
        return m_key.ReadString(name, def, bufferBytes);
    }
    void ReadBinary(const char* name, void* data, unsigned size, const void* def) override
    {
        m_key.ReadBinary(name, data, size, def);
    }
    bool TryReadDword(const char* name, int* value) const override { return m_key.TryReadDword(name, value); }
    bool TryReadString(const char* name, std::string* value, unsigned bufferBytes) const override
    {
        return m_key.TryReadString(name, value, bufferBytes);
    }
    bool TryReadBinary(const char* name, void* data, unsigned size) const override
    {
        // Read into a buffer first, so the caller's data stays untouched on failure. A value of
        // another size is refused: 8 stored bytes read as 16 give false.
        std::string buffer(size, '\0');
        DWORD got = size;
        if (!m_key.TryReadBinary(name, &buffer[0], &got) || got != size)
            return false;
        memcpy(data, buffer.data(), size);
        return true;
    }

private:
    // Mutable so that the const TryRead methods can call it as a non-const object.
    mutable CRegSettings m_key;
};

// The environment is read once, on the first call. The reference lets SetSchedulerLogPath replace
// the path later. An unset variable or one too long for the buffer gives an empty path, which
// means no log file.
std::string& LogPath()
{
    static std::string path = [] {
        char buf[MAX_PATH];
        const DWORD n = GetEnvironmentVariableA("TELVIX_SCHEDULER_LOG", buf, sizeof(buf));
        return n > 0 && n < sizeof(buf) ? std::string(buf, n) : std::string();
    }();
    return path;
}
} // namespace

// Returns null when the key cannot be opened, so callers must test the result before use.
std::unique_ptr<ISettingsKey> CRegistrySettings::Open(const std::string& path, bool create)
{
    std::unique_ptr<CRegistryKeyAdapter> key(new CRegistryKeyAdapter(path, create));
    if (!key->IsOpen())
        return nullptr;
    return std::unique_ptr<ISettingsKey>(key.release());
}

CSchedulerClock::CSchedulerClock()
{
    char text[32];
    const DWORD n = GetEnvironmentVariableA("TELVIX_TEST_CLOCK", text, sizeof(text));
    // A missing, overlong or unreadable text leaves m_set false, and Now then follows the system
    // clock.
    if (n == 0 || n >= sizeof(text) || !ParseClockText(text, &m_start))
        return;
    m_set = true;
    m_startTicks = GetTickCount64();
    const DWORD r = GetEnvironmentVariableA("TELVIX_TEST_CLOCK_RATE", text, sizeof(text));
    if (r > 0 && r < sizeof(text)) {
        const int rate = atoi(text);
        // A rate outside 1 to 20 is ignored and the clock runs at normal speed.
        if (rate >= 1 && rate <= 20)
            m_rate = rate;
    }
}

time_t CSchedulerClock::Now()
{
    if (!m_set)
        return time(nullptr);
    // Multiplied before dividing, so that parts of a second count: at rate 20, 3000 ms give 3000 *
    // 20 / 1000 = 60 seconds. Based on ticks, it is not moved by changes to the system time.
    return m_start + static_cast<time_t>((GetTickCount64() - m_startTicks) * m_rate / 1000);
}

void CLoggedWakeUp::DisableAutoLogon()
{
    SchedulerLog("logon-off");
    CAutoLogon logon;
    if (!logon.Disable())
        SchedulerTrace("the automatic logon could not be switched off");
}

void CLoggedWakeUp::SetAlarm(int day, int hour, int minute)
{
    SchedulerLog("alarm %d %02d:%02d", day, hour, minute);
    // A new alarm object per call: each finds the card afresh.
    CCardWakeAlarm alarm;
    // The method returns nothing, so a failure reaches only the debugger output.
    if (!alarm.SetAlarm(day, hour, minute))
        SchedulerTrace("no card clock took the power-up alarm");
}

void CLoggedWakeUp::ClearAlarm()
{
    SchedulerLog("clear");
    CCardWakeAlarm alarm;
    alarm.ClearAlarm();
}

SchedulerServices& DefaultSchedulerServices()
{
    static CRegistrySettings registry;
    static CSchedulerClock clock;
    static CLoggedWakeUp wakeUp;
    // Holds the addresses of the three objects above; being static, they last as long as it does.
    static SchedulerServices services = [] {
        SchedulerServices s;
        s.settings = &registry;
        s.clock = &clock;
        s.wakeUp = &wakeUp;
        s.probeCardClock = [] {
            CCardWakeAlarm alarm;
            return alarm.ProbeClock();
        };
        char path[MAX_PATH];
        const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        // A return of MAX_PATH means the name was cut off. The path is then left empty, as after a
        // failure, instead of holding a wrong one.
        s.programPath.assign(path, n < MAX_PATH ? n : 0);
        return s;
    }();
    return services;
}

void SetSchedulerLogPath(const char* path)
{
    // Null or an empty string turns the log file off; the debugger output goes on.
    LogPath() = path ? path : "";
}

void SchedulerLog(const char* format, ...)
{
    char line[600];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 599 characters and still ends with a zero.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    OutputDebugStringA((std::string("Scheduler: ") + line + "\n").c_str());
    const std::string& path = LogPath();
    if (path.empty())
        return;
    // Opened and closed for each line, so every event is in the file at once, even if the program
    // ends abruptly. If the file cannot be opened, the line is dropped silently.
    if (FILE* f = fopen(path.c_str(), "a")) {
        fprintf(f, "%s\n", line);
        fclose(f);
    }
}

void SchedulerTrace(const char* format, ...)
{
    char line[600];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    OutputDebugStringA(line);
}

FILETIME FileTimeOf(time_t t)
{
    ULARGE_INTEGER u;
    // FILETIME counts 100 ns steps from 1601, time_t seconds from 1970; the sum shifts the start
    // and the factor changes the unit. Time 0 becomes 116444736000000000.
    u.QuadPart = (static_cast<ULONGLONG>(t) + 11644473600ULL) * 10000000ULL;
    return FILETIME{u.LowPart, u.HighPart};
}

} // namespace tvx
