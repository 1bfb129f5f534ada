// Peer window stand-in. Settings from the environment, so that a program
// started by the scheduler (which passes only "-record") or by TelvixDTV
// gets them too:
//   TELVIX_PEER_CLASS   window class (default "Class of Telvix primary Main control panel")
//   TELVIX_PEER_TITLE   window title (default empty)
//   TELVIX_PEER_CLOSE   "close" (default), "ignore" (WM_CLOSE does nothing) or
//                       "hang" (the window stops answering at WM_CLOSE)
//   TELVIX_PEER_LOG     log file (default "peer.log" beside the program)
//   TELVIX_PEER_SECONDS ends by itself after this long (default 60)
//   TELVIX_PEER_FAIL    file names (any case, separated by blanks) under which
//                       the program fails: it logs its start, then "fail", and
//                       ends with 3 before it opens a window
// Installed under the file name of an outside program of TelvixDTV (the
// teletext programs, the Y/C tool, the IP sink) it opens that program's
// window: its title, the class "Telvix Outside Program", and no schedule block.
// Log lines: "start <command line>" (an outside program's whole line, else
// its arguments), "window <class> / <title>",
// "msg 0x<number> <wParam> <lParam> block <date> <time>", "syscommand close",
// "close", "exit".
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ScheduleBlock.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

namespace {
std::string g_log, g_close;
TelvixScheduleBlock* g_block = nullptr;

// Several stand-ins may share the log: a named mutex keeps their lines
// whole (appends of two processes can land on one offset under Wine).
void Log(const std::string& text)
{
    HANDLE lock = CreateMutexA(nullptr, FALSE, "TelvixPeerLog");
    if (lock)
        WaitForSingleObject(lock, 5000);
    if (FILE* f = fopen(g_log.c_str(), "a")) {
        fprintf(f, "%s\n", text.c_str());
        fclose(f);
    }
    if (lock) {
        ReleaseMutex(lock);
        CloseHandle(lock);
    }
}

std::string Env(const char* name, const char* def)
{
    char buf[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableA(name, buf, sizeof(buf));
    return n > 0 && n < sizeof(buf) ? std::string(buf, n) : std::string(def);
}

LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg >= WM_USER && msg < 0x8000) {
        char line[160];
        snprintf(line, sizeof(line), "msg 0x%X %lld %lld block %d %04d", msg, static_cast<long long>(wp),
                 static_cast<long long>(lp), g_block ? g_block->nDate : -1, g_block ? g_block->nStartTime : -1);
        Log(line);
        return 0;
    }
    switch (msg) {
    case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) == SC_CLOSE)
            Log("syscommand close");
        return DefWindowProcA(wnd, msg, wp, lp);
    case WM_CLOSE:
        Log("close");
        if (g_close == "ignore")
            return 0;
        if (g_close == "hang") {
            for (;;)
                Sleep(1000); // the test ends the process
        }
        DestroyWindow(wnd);
        return 0;
    case WM_TIMER: DestroyWindow(wnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(wnd, msg, wp, lp);
    }
}
// The outside programs by file name; the first row that fits wins.
struct OutsideProgram {
    const char* file;
    const char* option; // must be on the command line, or null
    const char* title;
};
const OutsideProgram kOutsidePrograms[] = {
    {"vtx.exe", "-ANALOG", TVX_TITLE_ANALOG_TELETEXT_BDA},
    {"vtx.exe", nullptr, TVX_TITLE_ANALOG_TELETEXT},
    {"teletext.exe", nullptr, TVX_TITLE_TELETEXT_BROWSER},
    {TVX_APP_PATHS_OTHER_TELETEXT, nullptr, TVX_TITLE_OTHER_TELETEXT},
    {"Lumasep.exe", nullptr, "Lumasep"},
    {"TelvixIPSink.exe", nullptr, TVX_TITLE_IPSINK},
};

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

const OutsideProgram* FindOutsideProgram(const std::string& file, const char* cmdLine)
{
    for (const OutsideProgram& p : kOutsidePrograms) {
        if (Lower(file) == Lower(p.file) && (!p.option || strstr(cmdLine, p.option)))
            return &p;
    }
    return nullptr;
}

bool FailsAs(const std::string& file)
{
    const std::string list = " " + Lower(Env("TELVIX_PEER_FAIL", "")) + " ";
    return list.find(" " + Lower(file) + " ") != std::string::npos;
}
} // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR cmdLine, int)
{
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const std::string self(exe, n);
    g_log = Env("TELVIX_PEER_LOG", (self.substr(0, self.find_last_of('\\') + 1) + "peer.log").c_str());
    g_close = Env("TELVIX_PEER_CLOSE", "close");
    const std::string file = self.substr(self.find_last_of('\\') + 1);
    const OutsideProgram* outside = FindOutsideProgram(file, cmdLine);
    const std::string cls =
        outside ? "Telvix Outside Program" : Env("TELVIX_PEER_CLASS", "Class of Telvix primary Main control panel");
    const std::string title = outside ? outside->title : Env("TELVIX_PEER_TITLE", "");
    const int seconds = atoi(Env("TELVIX_PEER_SECONDS", "60").c_str());

    HANDLE mapping = nullptr;
    if (!outside) {
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, TVX_SCHEDULE_BLOCK_SIZE,
                                     TVX_SCHEDULE_BLOCK_NAME);
        if (mapping)
            g_block = static_cast<TelvixScheduleBlock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    // An outside program logs its whole command line, program included.
    Log(std::string("start ") + (outside ? GetCommandLineA() : cmdLine));
    if (FailsAs(file)) {
        Log("fail");
        return 3;
    }
    if (g_block && strstr(cmdLine, "-record")) {
        char line[64];
        snprintf(line, sizeof(line), "block %d %04d", g_block->nDate, g_block->nStartTime);
        Log(line);
    }

    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = inst;
    wc.lpszClassName = cls.c_str();
    RegisterClassA(&wc);
    HWND wnd = CreateWindowA(cls.c_str(), title.c_str(), WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, inst, nullptr);
    if (!wnd)
        return 1;
    Log("window " + cls + " / " + title);
    SetTimer(wnd, 1, seconds * 1000, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    Log("exit");
    if (g_block)
        UnmapViewOfFile(g_block);
    if (mapping)
        CloseHandle(mapping);
    return 0;
}
