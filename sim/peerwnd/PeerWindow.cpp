// Peer window stand-in. Settings from the environment, so that a program
// started by the scheduler (which passes only "-record") gets them too:
//   TELVIX_PEER_CLASS   window class (default "Class of Telvix primary Main control panel")
//   TELVIX_PEER_TITLE   window title (default empty)
//   TELVIX_PEER_CLOSE   "close" (default), "ignore" (WM_CLOSE does nothing) or
//                       "hang" (the window stops answering at WM_CLOSE)
//   TELVIX_PEER_LOG     log file (default "peer.log" beside the program)
//   TELVIX_PEER_SECONDS ends by itself after this long (default 60)
// Log lines: "start <command line>", "window <class> / <title>",
// "msg 0x<number> <wParam> <lParam> block <date> <time>", "close", "exit".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ScheduleBlock.h"
#include "TvxMessages.h"

namespace {
std::string g_log, g_close;
TelvixScheduleBlock* g_block = nullptr;

void Log(const std::string& text)
{
    if (FILE* f = fopen(g_log.c_str(), "a")) {
        fprintf(f, "%s\n", text.c_str());
        fclose(f);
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
} // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR cmdLine, int)
{
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const std::string self(exe, n);
    g_log = Env("TELVIX_PEER_LOG", (self.substr(0, self.find_last_of('\\') + 1) + "peer.log").c_str());
    g_close = Env("TELVIX_PEER_CLOSE", "close");
    const std::string cls = Env("TELVIX_PEER_CLASS", "Class of Telvix primary Main control panel");
    const std::string title = Env("TELVIX_PEER_TITLE", "");
    const int seconds = atoi(Env("TELVIX_PEER_SECONDS", "60").c_str());

    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, TVX_SCHEDULE_BLOCK_SIZE,
                                        TVX_SCHEDULE_BLOCK_NAME);
    if (mapping)
        g_block = static_cast<TelvixScheduleBlock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    Log(std::string("start ") + cmdLine);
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
