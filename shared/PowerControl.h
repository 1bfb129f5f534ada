// Suspend, hibernation, power-off, wake timers and keeping the PC awake go
// through this one interface, so that tests can record a request instead of
// ending the session. Programs use the system's implementation unless
// TELVIX_TEST_POWER_LOG names a file, in which case requests are appended to
// that file and nothing is carried out (a wake timer is still a real
// waitable timer: it runs and signals, but wakes nothing).
#pragma once
#include <windows.h>

class IPowerControl {
public:
    virtual ~IPowerControl() = default;
    // Forced suspend (hibernate 0) or hibernation (1); TRUE when requested.
    virtual BOOL Suspend(BOOL hibernate) = 0;
    // Powers the PC off (forced); TRUE on success.
    virtual BOOL PowerOff() = 0;
    // A waitable timer that signals at `when` (absolute, UTC) and resumes a
    // suspended PC then; null on failure (GetLastError tells why). The caller
    // owns and closes the handle.
    virtual HANDLE SetWakeTimer(const FILETIME& when);
    // Keeps the system from sleeping while on: the form for Windows that
    // no longer asks programs before it suspends.
    virtual void KeepAwake(BOOL on);
};

// The implementation in force; tests may set their own (null restores).
IPowerControl* GetPowerControl();
void SetPowerControl(IPowerControl* control);

// The system's implementation.
class CSystemPowerControl : public IPowerControl {
public:
    BOOL Suspend(BOOL hibernate) override;
    BOOL PowerOff() override;
};

// Appends "suspend", "hibernate", "poweroff", "waketimer YYYY-MM-DD HH:MM:SS"
// (local time) and "keepawake on|off" lines to a file.
class CLoggingPowerControl : public IPowerControl {
public:
    explicit CLoggingPowerControl(const char* path);
    BOOL Suspend(BOOL hibernate) override;
    BOOL PowerOff() override;
    HANDLE SetWakeTimer(const FILETIME& when) override;
    void KeepAwake(BOOL on) override;

private:
    void Append(const char* line);
    char m_szPath[MAX_PATH];
    int m_nAwake = -1; // the last state logged
};
