/*
 * Carries out or merely logs the PC's power actions: suspend, power off, wake timers and keeping
 * awake. GetPowerControl picks the object that callers use, and the logging form writes a line for
 * a request in place of the real action. Both forms share CreateWakeTimer, so a logged timer still
 * signals.
 */
#include "PowerControl.h"

#include <powrprof.h>

#include <cstdio>

namespace {
IPowerControl* g_pOverride = nullptr;

// Enables the shutdown privilege; reports failures to the debugger output.
bool EnableShutdownPrivilege()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        OutputDebugStringA("OpenProcessToken");
        return false;
    }
    TOKEN_PRIVILEGES tp = {};
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid);
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
    // AdjustTokenPrivileges can return success without granting the privilege, and only the last
    // error tells.
    const bool ok = GetLastError() == ERROR_SUCCESS;
    if (!ok)
        OutputDebugStringA("AdjustTokenPrivileges");
    CloseHandle(token);
    return ok;
}
} // namespace

IPowerControl* GetPowerControl()
{
    // The override is looked at on each call, before the lasting choice below.
    if (g_pOverride)
        return g_pOverride;
    // Made once, on the first call without an override; a later change of the environment variable
    // has no effect. The object lives until the process ends.
    static IPowerControl* chosen = []() -> IPowerControl* {
        char path[MAX_PATH];
        DWORD n = GetEnvironmentVariableA("TELVIX_TEST_POWER_LOG", path, sizeof(path));
        // A result of the buffer's size or more means the path did not fit, and the system form is
        // used.
        if (n > 0 && n < sizeof(path))
            return new CLoggingPowerControl(path);
        return new CSystemPowerControl;
    }();
    return chosen;
}

void SetPowerControl(IPowerControl* control)
{
    g_pOverride = control;
}

namespace {
HANDLE CreateWakeTimer(const FILETIME& when, BOOL resume)
{
    // Manual reset: once due, the timer stays signalled for every waiter.
    HANDLE timer = CreateWaitableTimerA(nullptr, TRUE, nullptr);
    if (!timer)
        return nullptr;
    LARGE_INTEGER due;
    // A positive due time is an absolute UTC moment, which is how FILETIME counts; a negative one
    // would be relative.
    due.LowPart = when.dwLowDateTime;
    due.HighPart = static_cast<LONG>(when.dwHighDateTime);
    if (!SetWaitableTimer(timer, &due, 0, nullptr, nullptr, resume)) {
        // CloseHandle could change the error, so it is saved for the caller.
        const DWORD error = GetLastError();
        CloseHandle(timer);
        SetLastError(error);
        return nullptr;
    }
    return timer;
}
} // namespace

HANDLE IPowerControl::SetWakeTimer(const FILETIME& when)
{
    return CreateWakeTimer(when, TRUE);
}

void IPowerControl::KeepAwake(BOOL on)
{
    // ES_CONTINUOUS alone clears the earlier request. The state belongs to the calling thread, so
    // on and off must come from the same one.
    SetThreadExecutionState(on ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}

BOOL CSystemPowerControl::Suspend(BOOL hibernate)
{
    EnableShutdownPrivilege(); // failures are only traced; the request goes on
    typedef BOOLEAN(WINAPI * SetSuspendStateFn)(BOOLEAN, BOOLEAN, BOOLEAN);
    HMODULE lib = LoadLibraryA("powrprof.dll");
    auto fn = lib ? reinterpret_cast<SetSuspendStateFn>(GetProcAddress(lib, "SetSuspendState")) : nullptr;
    // The last argument, FALSE, leaves wake events enabled, so that a wake timer can still resume
    // the PC.
    return fn && fn(hibernate ? TRUE : FALSE, TRUE, FALSE);
}

BOOL CSystemPowerControl::PowerOff()
{
    const DWORD version = GetVersion();
    // The high bit of GetVersion is set on the Windows 95 family.
    if (version & 0x80000000) {
        // Windows 95/98/Me: no shutdown privilege; the shell's exit call.
        char windir[MAX_PATH] = {}, rundll[MAX_PATH + 16];
        GetWindowsDirectoryA(windir, MAX_PATH);
        snprintf(rundll, sizeof(rundll), "%s\\rundll.exe", windir);
        ShellExecuteA(nullptr, nullptr, rundll, "user.exe,exitwindows", windir, SW_SHOWNORMAL);
        return TRUE;
    }
    // Unlike Suspend, this gives up without the privilege, which ExitWindowsEx needs for a power
    // off.
    if (!EnableShutdownPrivilege())
        return FALSE;
    // EWX_FORCE closes programs without asking them, so their unsaved work is lost.
    if (ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, 0))
        return TRUE;
    OutputDebugStringA((version & 0xFF) == 5 ? "Windows 2000 ExitWindowsEx fail" : "Windows NT ExitWindowsEx fail");
    return FALSE;
}

CLoggingPowerControl::CLoggingPowerControl(const char* path)
{
    snprintf(m_szPath, sizeof(m_szPath), "%s", path);
}

void CLoggingPowerControl::Append(const char* line)
{
    // Opened and closed for each line, so the log can be read between calls. A file that cannot be
    // opened is passed over.
    if (FILE* f = fopen(m_szPath, "a")) {
        fprintf(f, "%s\n", line);
        fclose(f);
    }
}

BOOL CLoggingPowerControl::Suspend(BOOL hibernate)
{
    Append(hibernate ? "hibernate" : "suspend");
    return TRUE;
}

BOOL CLoggingPowerControl::PowerOff()
{
    Append("poweroff");
    return TRUE;
}

HANDLE CLoggingPowerControl::SetWakeTimer(const FILETIME& when)
{
    FILETIME local;
    SYSTEMTIME t = {};
    FileTimeToLocalFileTime(&when, &local);
    FileTimeToSystemTime(&local, &t);
    char line[64];
    snprintf(line, sizeof(line), "waketimer %04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond);
    Append(line);
    // The timer signals at its moment but, with resume off, does not wake a sleeping PC.
    return CreateWakeTimer(when, FALSE);
}

void CLoggingPowerControl::KeepAwake(BOOL on)
{
    // Only a change of state is logged, and the thread's execution state is not touched.
    if (m_nAwake == (on ? 1 : 0))
        return;
    m_nAwake = on ? 1 : 0;
    Append(on ? "keepawake on" : "keepawake off");
}
