// Test window program.
//
//   TestWindow.exe [--log FILE] [--seconds N] [--front] [--window CLASS TITLE]...
//
// Opens one visible top-level window for each --window pair (class and
// title as given; an empty title is allowed) and logs, one line each:
//   start <the whole command line>
//   folder <working folder>
//   window <n> <class>|<title>     for window n (from 0) once it exists
//   ready                          after all windows exist (and, with
//                                  --front, the first is in front)
//   msg <n> 0x<message> <wParam> <lParam>   every message window n gets
//   exit
// The log is FILE, else the environment's TELVIX_TESTWND_LOG, else
// "testwindow.log" beside the program (a program started by another one
// gets its log from the inherited environment). It ends when one of its
// windows gets WM_CLOSE, or after N seconds (TELVIX_TESTWND_SECONDS,
// default 30), so that no test leaves it running.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
std::string g_log;
std::vector<HWND> g_windows;

void Log(const std::string& line)
{
    FILE* f = fopen(g_log.c_str(), "a");
    if (!f)
        return;
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
}

int IndexOf(HWND wnd)
{
    for (size_t i = 0; i < g_windows.size(); ++i)
        if (g_windows[i] == wnd)
            return static_cast<int>(i);
    return static_cast<int>(g_windows.size()); // the one being created
}

LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    char line[128];
    snprintf(line, sizeof(line), "msg %d 0x%X %llu %lld", IndexOf(wnd), msg, static_cast<unsigned long long>(wp),
             static_cast<long long>(lp));
    Log(line);
    if (msg == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(wnd, msg, wp, lp);
}

std::string Env(const char* name)
{
    char buf[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableA(name, buf, sizeof(buf));
    return (n > 0 && n < sizeof(buf)) ? std::string(buf, n) : std::string();
}
} // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int)
{
    std::vector<std::pair<std::string, std::string>> windows;
    std::string log = Env("TELVIX_TESTWND_LOG");
    int seconds = atoi(Env("TELVIX_TESTWND_SECONDS").c_str());
    bool front = false;
    for (int i = 1; i < __argc; ++i) {
        const std::string a = __argv[i];
        if (a == "--log" && i + 1 < __argc) {
            log = __argv[++i];
        } else if (a == "--seconds" && i + 1 < __argc) {
            seconds = atoi(__argv[++i]);
        } else if (a == "--front") {
            front = true;
        } else if (a == "--window" && i + 2 < __argc) {
            windows.emplace_back(__argv[i + 1], __argv[i + 2]);
            i += 2;
        }
    }
    if (log.empty()) {
        char exe[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
        const std::string path(exe, n);
        log = path.substr(0, path.find_last_of('\\') + 1) + "testwindow.log";
    }
    g_log = log;
    if (seconds <= 0)
        seconds = 30;
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    Log(std::string("start ") + GetCommandLineA());
    Log(std::string("folder ") + folder);

    int n = 0;
    for (const auto& w : windows) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = WndProc;
        wc.hInstance = inst;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = w.first.c_str();
        RegisterClassA(&wc); // a class named twice is registered once
        HWND wnd = CreateWindowA(w.first.c_str(), w.second.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40 + 30 * n,
                                 40 + 30 * n, 320, 120, nullptr, nullptr, inst, nullptr);
        if (!wnd) {
            Log("cannot create " + w.first);
            return 1;
        }
        g_windows.push_back(wnd);
        Log("window " + std::to_string(n) + " " + w.first + "|" + w.second);
        ++n;
    }
    if (front && !g_windows.empty()) {
        HWND first = g_windows.front();
        SetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(first);
        SetActiveWindow(first);
        SetFocus(first);
    }
    Log("ready");
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000u, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd)
            break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    for (HWND w : g_windows)
        if (IsWindow(w))
            DestroyWindow(w);
    Log("exit");
    return 0;
}
