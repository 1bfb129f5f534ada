// What the tests of TelvixDTV.exe on the simulated hybrid card share: the
// test's own folder, the card and filter servers they install, the program
// copied into a folder of its own, the program's windows
// by class, the program's trace lines, files read whole, and commands
// posted later from another thread while the debugger runs the program.
#pragma once
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GuiTest.h"
#include "ProcessDebugger.h"
#include "SimBdaInstall.h"
#include "SimCards.h"
#include "TvxWindows.h"

namespace livetest {

inline const char kMainKeyName[] = "Software\\Telvix\\TelvixDTV 3";

inline std::string BinFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string exe(path, n);
    return exe.substr(0, exe.find_last_of('\\'));
}

using tvx::guitest::CallServer;

// The simulated hybrid card installed afresh, the BDA libraries and these
// filter servers registered.
inline bool InstallHybridCard(const std::vector<const char*>& servers, std::string* error)
{
    if (!SimUninstallCards(error) || !SimInstallCardFile("sim\\cards\\hybrid.txt", error) ||
        !SimBdaRegisterLibraries(error))
        return false;
    SimBdaAttachCards(error);
    for (const char* file : servers) {
        if (CallServer(file, "DllRegisterServer") != S_OK) {
            *error = std::string("cannot register ") + file;
            return false;
        }
    }
    return true;
}

// TelvixDTV.exe and the data files it reads, copied into program (made with
// its rc and table folders); the copy's path.
inline std::string CopyProgram(const std::string& program)
{
    for (const std::string& d : {program, program + "\\rc", program + "\\table"})
        CreateDirectoryA(d.c_str(), nullptr);
    const std::string bin = BinFolder();
    for (const char* f : {"TelvixDTV.exe", "rc\\string.bin", "rc\\satedit.bin", "rc\\skin.bin", "table\\DVBTTable.bin"})
        if (!CopyFileA((bin + "\\" + f).c_str(), (program + "\\" + f).c_str(), FALSE))
            return "";
    return program + "\\TelvixDTV.exe";
}

// The top-level windows of class cls of process pid.
inline std::vector<HWND> WindowsOf(DWORD pid, const char* cls)
{
    struct Ctx {
        DWORD pid;
        const char* cls;
        std::vector<HWND> found;
    } ctx{pid, cls, {}};
    EnumWindows(
        [](HWND wnd, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(wnd, &owner);
            char name[128] = {};
            GetClassNameA(wnd, name, sizeof(name));
            if (owner == c->pid && strcmp(name, c->cls) == 0)
                c->found.push_back(wnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// The first window of the program of that class (title: any, or this one).
inline HWND WindowOf(DWORD pid, const char* cls, const char* title = nullptr)
{
    struct Ctx {
        DWORD pid;
        const char* cls;
        const char* title;
        HWND found;
    } ctx{pid, cls, title, nullptr};
    EnumWindows(
        [](HWND wnd, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(wnd, &owner);
            char name[128] = {}, text[128] = {};
            GetClassNameA(wnd, name, sizeof(name));
            GetWindowTextA(wnd, text, sizeof(text));
            if (owner == c->pid && strcmp(name, c->cls) == 0 && (!c->title || strcmp(text, c->title) == 0)) {
                c->found = wnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The rest of the program's last trace line that contains text.
inline std::string LastTrace(const apptest::Debugger::Program& p, const std::string& text)
{
    for (auto it = p.traces.rbegin(); it != p.traces.rend(); ++it) {
        const size_t at = it->find(text);
        if (at != std::string::npos)
            return it->substr(at + text.size());
    }
    return "";
}

// Runs what after delayMs on a thread of its own (the program runs meanwhile
// only while the debugger is in RunUntil).
inline void Later(DWORD delayMs, std::function<void()> what)
{
    std::thread([delayMs, what] {
        Sleep(delayMs);
        what();
    }).detach();
}

// Starts exe with args under the debugger and holds it once its main window
// is up; null, with *panel null, when it did not come that far.
inline apptest::Debugger::Program* StartHeld(apptest::Debugger& dbg, const std::string& exe, const std::string& args,
                                             HWND* panel)
{
    *panel = nullptr;
    apptest::Debugger::Program* p = dbg.Start(exe, args);
    if (!p || !dbg.RunUntil(*p, apptest::kMainWindowUpTrace))
        return nullptr;
    *panel = WindowOf(p->pi.dwProcessId, TVX_CLASS_MAIN_PANEL);
    return *panel ? p : nullptr;
}

// Lets the program go on, runs action on a thread of its own (it may wait for
// the program's windows) and holds the program at the trace; tells what the
// program did when it does not get there.
inline bool ActUntil(apptest::Debugger& dbg, apptest::Debugger::Program& p, const std::function<void()>& action,
                     const char* trace)
{
    dbg.Continue(p);
    std::thread t(action);
    const bool reached = dbg.RunUntil(p, trace);
    t.join();
    if (!reached) {
        std::printf("no \"%s\"%s (exit 0x%lX, exception 0x%lX at %s); the last lines:\n", trace,
                    p.exited ? " (the program ended)" : "", p.exitCode, p.exceptionCode, p.exceptionWhere.c_str());
        const size_t n = p.traces.size();
        for (size_t i = n > 40 ? n - 40 : 0; i < n; ++i)
            std::printf("  %s\n", p.traces[i].c_str());
    }
    return reached;
}

} // namespace livetest
