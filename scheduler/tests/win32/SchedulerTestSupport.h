// What the scheduler's window tests share: services with a set clock and a
// registry in memory, a power control that records, peer programs.
#pragma once
#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MemorySettings.h"
#include "PowerControl.h"
#include "ScheduleFile.h"
#include "SchedulerResource.h"
#include "SchedulerServices.h"
#include "TvxWindows.h"

namespace tvx_test {

inline std::string BinFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe(path, n);
    return exe.substr(0, exe.find_last_of('\\'));
}

// The built TelvixScheduler.exe (in its folder beside the tests' one), copied
// into a folder of this prefix's Temp: its schedule file lies beside it, and
// tests of other prefixes run the same build at the same time.
inline std::string SchedulerExe()
{
    const std::string bin = BinFolder();
    // From a test folder C:\out\tests this gives C:\out\TelvixScheduler\TelvixScheduler.exe.
    const std::string built = bin.substr(0, bin.find_last_of('\\')) + "\\TelvixScheduler\\TelvixScheduler.exe";
    char temp[MAX_PATH] = {};
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small, so both
    // cases fall back to the built exe.
    if (n == 0 || n >= MAX_PATH)
        return built;
    const std::string folder = std::string(temp) + "TelvixScheduler";
    // The result is ignored because the folder usually exists already; if it can't be made, the
    // copy below fails and decides.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string exe = folder + "\\TelvixScheduler.exe";
    // Overwrites an older copy. A failed copy returns the built path, so callers must take the
    // schedule file's folder from the result and not assume Temp.
    return CopyFileA(built.c_str(), exe.c_str(), FALSE) ? exe : built;
}

// Text mode turns CRLF into \n, which the tests' search strings rely on. A file that does not
// exist yet reads as empty, so callers can poll for it.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RecordingWakeUp : tvx::IScheduleWakeUp {
    std::string calls;
    void DisableAutoLogon() override { calls += "logon-off;"; }
    void SetAlarm(int day, int hour, int minute) override
    {
        // Numbers are not padded: day 14 at 21:05 is recorded as "alarm 14 21:5;".
        calls += "alarm " + std::to_string(day) + " " + std::to_string(hour) + ":" + std::to_string(minute) + ";";
    }
    void ClearAlarm() override { calls += "clear;"; }
};

// Records every request; at the power-off it notes whether the scheduler's
// mutex and block were still there.
struct RecordingPower : IPowerControl {
    std::vector<std::string> calls;
    std::vector<time_t> wakes;
    BOOL Suspend(BOOL hibernate) override
    {
        calls.push_back(hibernate ? "hibernate" : "suspend");
        return TRUE;
    }
    BOOL PowerOff() override
    {
        // Opening, unlike creating, succeeds only if the object exists, so the handles tell
        // whether the scheduler still holds them.
        HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "Telvix DTV Scheduler");
        HANDLE block = OpenFileMappingA(FILE_MAP_READ, FALSE, "TelvixDTV Schedule");
        calls.push_back(std::string("poweroff") + (mutex ? " mutex" : "") + (block ? " block" : ""));
        if (mutex)
            CloseHandle(mutex);
        if (block)
            CloseHandle(block);
        return TRUE;
    }
    HANDLE SetWakeTimer(const FILETIME& when) override
    {
        ULARGE_INTEGER u;
        u.LowPart = when.dwLowDateTime;
        u.HighPart = when.dwHighDateTime;
        // A FILETIME counts 100 ns steps from 1601. Dividing gives seconds, and subtracting the
        // 11644473600 seconds up to 1970 gives a time_t: 116444736000000000 becomes 0.
        wakes.push_back(static_cast<time_t>(u.QuadPart / 10000000ULL - 11644473600ULL));
        calls.push_back("waketimer");
        HANDLE timer = CreateWaitableTimerA(nullptr, TRUE, nullptr);
        LARGE_INTEGER due;
        // A positive due time is absolute, in UTC; a negative one would be relative.
        due.QuadPart = static_cast<LONGLONG>(u.QuadPart);
        SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        // A real timer the caller can wait on. No copy of the handle is kept here, so closing it
        // is up to the caller.
        return timer;
    }
    void KeepAwake(BOOL on) override { awake = on; }
    BOOL awake = FALSE;
};

// A peer program (sim/peer/TelvixPeer.exe) of a class and close behaviour.
struct Peer {
    PROCESS_INFORMATION pi = {};
    std::string log;
    bool Start(const std::string& cls, const std::string& title, const char* close, const std::string& logPath,
               const char* args = "")
    {
        log = logPath;
        // An old log could already contain "window " and end the wait below before the new peer is
        // ready.
        DeleteFileA(log.c_str());
        SetEnvironmentVariableA("TELVIX_PEER_CLASS", cls.c_str());
        SetEnvironmentVariableA("TELVIX_PEER_TITLE", title.c_str());
        SetEnvironmentVariableA("TELVIX_PEER_CLOSE", close);
        SetEnvironmentVariableA("TELVIX_PEER_LOG", log.c_str());
        const std::string exe = BinFolder() + "\\sim\\peer\\TelvixPeer.exe";
        std::string cmd = "\"" + exe + "\" " + args;
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return false;
        return WaitForLine("window ");
    }
    // Searches the whole log every 50 ms, so a line written before the call counts too. The log is
    // checked at least once, even with ms at 0.
    bool WaitForLine(const std::string& text, DWORD ms = 20000) const
    {
        const ULONGLONG end = GetTickCount64() + ms;
        do {
            if (ReadText(log).find(text) != std::string::npos)
                return true;
            Sleep(50);
        } while (GetTickCount64() < end);
        return false;
    }
    bool Running() const { return pi.hProcess && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
    ~Peer()
    {
        if (!pi.hProcess)
            return;
        TerminateProcess(pi.hProcess, 1);
        // TerminateProcess does not wait for the end. Without this wait the peer's window could
        // still be found by the next test.
        WaitForSingleObject(pi.hProcess, 5000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
};

// TelvixScheduler.exe started by a test, ended when the test is.
struct Process {
    PROCESS_INFORMATION pi = {};
    bool Start(const std::string& exe)
    {
        std::string cmd = "\"" + exe + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        return CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != FALSE;
    }
    bool Ends(DWORD ms, DWORD* code) const
    {
        // On a timeout code is left untouched. The handle stays open either way, for the
        // destructor to close.
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0)
            return false;
        GetExitCodeProcess(pi.hProcess, code);
        return true;
    }
    ~Process()
    {
        if (!pi.hProcess)
            return;
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
};

// Finds the window by class in whatever process owns it; null once the time is up.
inline HWND WaitForSchedulerWindow(DWORD ms)
{
    const ULONGLONG end = GetTickCount64() + ms;
    do {
        if (HWND w = FindWindowA(TVX_CLASS_SCHEDULER, nullptr))
            return w;
        Sleep(50);
    } while (GetTickCount64() < end);
    return nullptr;
}
// A dialog of the process (class #32770), other than skip.
inline HWND WaitForProcessDialog(DWORD pid, HWND skip, DWORD ms)
{
    struct Find {
        DWORD pid;
        HWND skip, found;
    } f{pid, skip, nullptr};
    const ULONGLONG end = GetTickCount64() + ms;
    do {
        // The lambda captures nothing, so that it can serve as a plain callback; its state travels
        // through the LPARAM.
        EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
                Find& f = *reinterpret_cast<Find*>(p);
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                char cls[16] = {};
                GetClassNameA(w, cls, sizeof(cls));
                // A dialog exists before it is shown, so hidden ones are passed over until they
                // become visible.
                if (owner == f.pid && w != f.skip && !strcmp(cls, "#32770") && IsWindowVisible(w)) {
                    f.found = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&f));
        if (f.found)
            return f.found;
        Sleep(50);
    } while (GetTickCount64() < end);
    return nullptr;
}

// The item dialog of a new schedule, opened from the running scheduler's
// list; null when none showed.
inline HWND OpenNewScheduleDialog(const Process& scheduler, HWND wnd)
{
    // Both commands go to one window's queue and are handled in this order, so the list is opened
    // before the new item.
    PostMessageA(wnd, WM_COMMAND, ID_TRAY_SCHEDULE_LIST, 0);
    PostMessageA(wnd, WM_COMMAND, IDC_NEW_SCHEDULE, 0);
    HWND dlg = WaitForProcessDialog(scheduler.pi.dwProcessId, nullptr, 20000);
    if (dlg)
        Sleep(300);
    return dlg;
}

// A click on the list's first row selects it; Delete asks once, answered
// with OK. False when the question never came.
inline bool DeleteFirstSchedule(const Process& scheduler, HWND wnd)
{
    HWND rows = GetDlgItem(wnd, IDC_SCHEDULE_LIST);
    if (!rows)
        return false;
    RECT header = {};
    GetWindowRect(GetWindow(rows, GW_CHILD), &header);
    // 6 pixels below the column header, inside the first row: a header 24 high gives y = 30.
    const LPARAM at = MAKELPARAM(40, header.bottom - header.top + 6);
    // The release is queued right behind the press, so it is there if handling the press waits for
    // it.
    PostMessageA(rows, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(rows, WM_LBUTTONUP, 0, at);
    Sleep(500);
    PostMessageA(wnd, WM_COMMAND, IDC_DELETE_SCHEDULE, 0);
    HWND question = WaitForProcessDialog(scheduler.pi.dwProcessId, nullptr, 20000);
    if (!question)
        return false;
    Sleep(200);
    PostMessageA(GetDlgItem(question, IDOK), BM_CLICK, 0, 0);
    // Means only that the answer was posted; the caller has to watch the file for the deletion.
    return true;
}

inline bool WaitForSchedules(const std::string& file, size_t count, tvx::ScheduleList* list, DWORD ms)
{
    const ULONGLONG end = GetTickCount64() + ms;
    do {
        // The scheduler may not have saved yet, so a failed load or another count just leads to a
        // new try. On success list holds the schedules that matched.
        if (tvx::LoadScheduleFile(file, *list) && list->size() == count)
            return true;
        Sleep(100);
    } while (GetTickCount64() < end);
    return false;
}

} // namespace tvx_test
