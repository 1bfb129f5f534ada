// Suspend, hibernation and power-off go through this one interface, so that
// tests can record a request instead of ending the session. The program
// uses the system's implementation unless TELVIX_TEST_POWER_LOG names a file,
// in which case requests are appended to that file and nothing else happens.
#pragma once
#include <windows.h>

class IPowerControl {
public:
    virtual ~IPowerControl() = default;
    // Forced suspend (hibernate 0) or hibernation (1); TRUE when requested.
    virtual BOOL Suspend(BOOL hibernate) = 0;
    // Powers the PC off (forced); TRUE on success.
    virtual BOOL PowerOff() = 0;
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

// Appends "suspend", "hibernate" or "poweroff" lines to a file.
class CLoggingPowerControl : public IPowerControl {
public:
    explicit CLoggingPowerControl(const char* path);
    BOOL Suspend(BOOL hibernate) override;
    BOOL PowerOff() override;

private:
    void Append(const char* line);
    char m_szPath[MAX_PATH];
};
