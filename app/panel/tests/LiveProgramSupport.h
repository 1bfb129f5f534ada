// What the tests that run TelvixDTV.exe itself share: the folder of the
// binaries, a COM server's entry called by hand, the program's windows of a
// class, a folder removed with all it holds, and the last trace of a kind.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "ProcessDebugger.h"

namespace livetest {

inline std::string BinFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string exe(path, n);
    return exe.substr(0, exe.find_last_of('\\'));
}

// DllRegisterServer or DllUnregisterServer of file.
inline HRESULT CallServer(const std::string& file, const char* entry)
{
    HMODULE dll = LoadLibraryA(file.c_str());
    if (!dll)
        return HRESULT_FROM_WIN32(GetLastError());
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto call = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, entry)));
    return call ? call() : E_NOINTERFACE;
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

inline HWND WindowOf(DWORD pid, const char* cls)
{
    const std::vector<HWND> all = WindowsOf(pid, cls);
    return all.empty() ? nullptr : all.front();
}

inline void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA f = {};
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = f.cFileName;
            if (name == "." || name == "..")
                continue;
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + "\\" + name);
            else
                DeleteFileA((folder + "\\" + name).c_str());
        } while (FindNextFileA(h, &f));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

// TelvixDTV.exe and its resource files copied into "<temp>\<name>\TelvixDTV"
// (root is "<temp>\<name>"); the file that could not be copied in *failed.
inline bool CopyProgram(const std::string& name, std::string* root, std::string* program, std::string* failed)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    *root = std::string(temp) + name;
    *program = *root + "\\TelvixDTV";
    for (const std::string& d : {*root, *program, *program + "\\rc", *program + "\\table"})
        CreateDirectoryA(d.c_str(), nullptr);
    const std::string bin = BinFolder();
    for (const char* f :
         {"TelvixDTV.exe", "rc\\string.bin", "rc\\satedit.bin", "rc\\skin.bin", "table\\DVBTTable.bin"}) {
        if (!CopyFileA((bin + "\\" + f).c_str(), (*program + "\\" + f).c_str(), FALSE)) {
            *failed = f;
            return false;
        }
    }
    return true;
}

// What follows text in the last trace line of the program holding it; "" when none does.
inline std::string LastTrace(const apptest::Debugger::Program& p, const std::string& text)
{
    for (auto it = p.traces.rbegin(); it != p.traces.rend(); ++it) {
        const size_t at = it->find(text);
        if (at != std::string::npos)
            return it->substr(at + text.size());
    }
    return "";
}

} // namespace livetest
