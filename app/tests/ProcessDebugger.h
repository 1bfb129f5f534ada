// A debugger for the process tests: programs started under this thread, or
// started by one of them, run until a trace line, stand still there while a
// test looks at them, and go on; their "DTV: " lines are collected.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace apptest {

// How long a program may take to reach a line or its end.
inline constexpr DWORD kRunTimeoutMs = 60000;

// The line TelvixDTV writes once its main window is up and its start-up done.
inline constexpr char kMainWindowUpTrace[] = "DTV: main window up";

// Closes the program's main window as the user does (it then ends normally),
// and the old-language-file warning that a damaged string.bin brings.
inline void CloseMainWindow(DWORD pid)
{
    struct Ctx {
        DWORD pid;
    } ctx{pid};
    EnumWindows(
        [](HWND wnd, LPARAM lp) -> BOOL {
            DWORD owner = 0;
            GetWindowThreadProcessId(wnd, &owner);
            char cls[64] = {};
            GetClassNameA(wnd, cls, sizeof(cls));
            char title[64] = {};
            GetWindowTextA(wnd, title, sizeof(title));
            if (owner != reinterpret_cast<Ctx*>(lp)->pid)
                return TRUE;
            if (strcmp(cls, "Class of Telvix Display Window") == 0)
                PostMessageA(wnd, WM_CLOSE, 0, 0);
            else if (strcmp(cls, "#32770") == 0 && strcmp(title, "Waring!!") == 0)
                PostMessageA(wnd, WM_COMMAND, IDOK, 0);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
}

// Programs run under this thread as their debugger.
class Debugger {
public:
    struct Program {
        PROCESS_INFORMATION pi = {};
        std::vector<std::string> traces;
        bool exited = false;
        DWORD exitCode = 0;
        bool held = false; // stopped at a trace line, waiting for Continue
        DWORD heldThread = 0;
        bool child = false; // started by a debugged program
        // The last exception other than a breakpoint: code and address, and
        // the module it was in with the offset ("TvixDec.ax+0x1234").
        DWORD exceptionCode = 0;
        ULONG_PTR exceptionAddress = 0;
        std::string exceptionWhere;
        std::map<ULONG_PTR, std::string> modules; // by load address
    };

    ~Debugger()
    {
        for (auto& p : m_programs) {
            if (!p.second.exited) {
                TerminateProcess(p.second.pi.hProcess, 1);
                Continue(p.second);
                RunToEnd(p.second);
            }
            if (!p.second.child) { // the system closes a child's handles
                CloseHandle(p.second.pi.hProcess);
                CloseHandle(p.second.pi.hThread);
            }
        }
    }

    // With children, the programs exe starts run under this debugger too.
    Program* Start(const std::string& exe, const std::string& args, bool children = false)
    {
        std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE,
                            children ? DEBUG_PROCESS : DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &si, &pi))
            return nullptr;
        Program& p = m_programs[pi.dwProcessId];
        p.pi = pi;
        return &p;
    }

    // Runs the programs until p writes a trace line that contains text; p
    // then stands still. False when p ended first or time ran out.
    bool RunUntil(Program& p, const char* text) { return Loop(p, text); }
    // Runs every program until one writes a line that contains text; that
    // one then stands still. Null when time ran out or all ended first.
    Program* RunUntilAny(const char* text)
    {
        m_any = nullptr;
        Program none;
        none.pi.dwProcessId = 0;
        m_anyText = text;
        Loop(none, nullptr);
        m_anyText = nullptr;
        return m_any;
    }
    // Lets p go on from where it stands and runs it to its end.
    bool RunToEnd(Program& p)
    {
        Continue(p);
        return Loop(p, nullptr);
    }
    void Continue(Program& p)
    {
        if (!p.held)
            return;
        p.held = false;
        ContinueDebugEvent(p.pi.dwProcessId, p.heldThread, DBG_CONTINUE);
    }

private:
    bool Loop(Program& target, const char* text)
    {
        const ULONGLONG end = GetTickCount64() + kRunTimeoutMs;
        while (!target.exited) {
            const ULONGLONG now = GetTickCount64();
            if (now >= end)
                return false;
            DEBUG_EVENT ev = {};
            if (!WaitForDebugEvent(&ev, static_cast<DWORD>(end - now)))
                return false;
            auto it = m_programs.find(ev.dwProcessId);
            DWORD status = DBG_CONTINUE;
            switch (ev.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                if (it == m_programs.end()) {
                    Program& c = m_programs[ev.dwProcessId];
                    c.child = true;
                    c.pi.hProcess = ev.u.CreateProcessInfo.hProcess;
                    c.pi.hThread = ev.u.CreateProcessInfo.hThread;
                    c.pi.dwProcessId = ev.dwProcessId;
                    c.pi.dwThreadId = ev.dwThreadId;
                    it = m_programs.find(ev.dwProcessId);
                }
                if (ev.u.CreateProcessInfo.hFile) {
                    NoteModule(it->second, ev.u.CreateProcessInfo.lpBaseOfImage, ev.u.CreateProcessInfo.hFile);
                    CloseHandle(ev.u.CreateProcessInfo.hFile);
                }
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (ev.u.LoadDll.hFile) {
                    if (it != m_programs.end())
                        NoteModule(it->second, ev.u.LoadDll.lpBaseOfDll, ev.u.LoadDll.hFile);
                    CloseHandle(ev.u.LoadDll.hFile);
                }
                break;
            case EXCEPTION_DEBUG_EVENT:
                if (ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                    status = DBG_EXCEPTION_NOT_HANDLED;
                    if (it != m_programs.end()) {
                        it->second.exceptionCode = ev.u.Exception.ExceptionRecord.ExceptionCode;
                        it->second.exceptionAddress =
                            reinterpret_cast<ULONG_PTR>(ev.u.Exception.ExceptionRecord.ExceptionAddress);
                        it->second.exceptionWhere = Where(it->second, it->second.exceptionAddress);
                    }
                }
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                if (it != m_programs.end()) {
                    it->second.exited = true;
                    it->second.exitCode = ev.u.ExitProcess.dwExitCode;
                }
                break;
            case OUTPUT_DEBUG_STRING_EVENT:
                if (it != m_programs.end()) {
                    const OUTPUT_DEBUG_STRING_INFO& o = ev.u.DebugString;
                    std::string line(o.nDebugStringLength, '\0');
                    SIZE_T got = 0;
                    if (!o.fUnicode &&
                        ReadProcessMemory(it->second.pi.hProcess, o.lpDebugStringData, &line[0], line.size(), &got)) {
                        line.resize(strnlen(line.c_str(), got));
                        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                            line.pop_back();
                        it->second.traces.push_back(line);
                        // Run to its end: the program is closed once it is up.
                        if (!text && !m_anyText && line.find(kMainWindowUpTrace) != std::string::npos)
                            CloseMainWindow(ev.dwProcessId);
                        if (text && &it->second == &target && line.find(text) != std::string::npos) {
                            target.held = true;
                            target.heldThread = ev.dwThreadId;
                            return true;
                        }
                        if (m_anyText && line.find(m_anyText) != std::string::npos) {
                            m_any = &it->second;
                            m_any->held = true;
                            m_any->heldThread = ev.dwThreadId;
                            return true;
                        }
                    }
                }
                break;
            default: break;
            }
            ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
        }
        return text == nullptr;
    }

    static void NoteModule(Program& p, void* base, HANDLE file)
    {
        char path[MAX_PATH] = {};
        const DWORD n = GetFinalPathNameByHandleA(file, path, MAX_PATH, 0);
        const std::string full(path, n < MAX_PATH ? n : 0);
        p.modules[reinterpret_cast<ULONG_PTR>(base)] = full.substr(full.find_last_of("\\/") + 1);
    }
    static std::string Where(const Program& p, ULONG_PTR address)
    {
        auto m = p.modules.upper_bound(address);
        if (m == p.modules.begin())
            return "";
        --m;
        char offset[32];
        snprintf(offset, sizeof(offset), "+0x%llX", static_cast<unsigned long long>(address - m->first));
        return m->second + offset;
    }

    std::map<DWORD, Program> m_programs;
    const char* m_anyText = nullptr;
    Program* m_any = nullptr;
};

inline bool HasTrace(const Debugger::Program& p, const std::string& line)
{
    for (const std::string& t : p.traces)
        if (t == line)
            return true;
    return false;
}

} // namespace apptest
