// Scheduler stand-in. Log file: the environment's TELVIX_SCHEDSTUB_LOG, else
// "schedstub.log" beside the program. Lines: "start <command line>",
// "msg 0x<number> <wParam> <lParam>", "exit". Ends on WM_CLOSE, or by itself
// after TELVIX_SCHEDSTUB_SECONDS (default 30) so that no test leaves it
// running.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TvxMessages.h"
#include "TvxWindows.h"

namespace {
std::string g_log;

void Log(const char* text)
{
    FILE* f = fopen(g_log.c_str(), "a");
    if (!f)
        return;
    fprintf(f, "%s\n", text);
    fclose(f);
}

LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    char line[96];
    if (msg == WM_TVX_SCHEDULE_CHANGED || msg == WM_TVX_SELECT_DEVICE || msg == WM_TVX_RUN_SCHEDULE) {
        snprintf(line, sizeof(line), "msg 0x%X %lld %lld", msg, static_cast<long long>(wp), static_cast<long long>(lp));
        Log(line);
        return 0;
    }
    if (msg == WM_TIMER || msg == WM_CLOSE) {
        DestroyWindow(wnd);
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(wnd, msg, wp, lp);
}
} // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR cmdLine, int)
{
    char buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableA("TELVIX_SCHEDSTUB_LOG", buf, sizeof(buf));
    if (n > 0 && n < sizeof(buf)) {
        g_log = buf;
    } else {
        n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
        std::string exe(buf, n);
        g_log = exe.substr(0, exe.find_last_of('\\') + 1) + "schedstub.log";
    }
    int seconds = 30;
    if (GetEnvironmentVariableA("TELVIX_SCHEDSTUB_SECONDS", buf, sizeof(buf)) > 0)
        seconds = atoi(buf);

    // One instance, as the real scheduler keeps itself.
    CreateMutexA(nullptr, TRUE, "TelvixScheduler stand-in");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        Log("second start");
        return 0;
    }
    Log((std::string("start ") + cmdLine).c_str());

    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = inst;
    wc.lpszClassName = TVX_CLASS_SCHEDULER;
    RegisterClassA(&wc);
    HWND wnd = CreateWindowA(TVX_CLASS_SCHEDULER, "TelvixScheduler", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             inst, nullptr);
    if (!wnd)
        return 1;
    SetTimer(wnd, 1, seconds * 1000, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    Log("exit");
    return 0;
}
