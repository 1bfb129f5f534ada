// Shell desktop stand-in. Command line: [--log file] [--seconds n]
// [--fail progman|defview|listview]; a failure leaves that window (and what
// it would hold) out. It ends at WM_CLOSE to "Progman" or after n seconds
// (default 300).
// Log lines: "ready", "bk <rrggbb>", "textbk <rrggbb>", "focus", "killfocus",
// "F5 <lParam in hex>", "paint", "exit".
#include <windows.h>

#include <commctrl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Puts up a copy of the desktop's window tree, a "Progman" frame holding a "SHELLDLL_DefView"
// holding an icon list, and logs what reaches the list. WinMain settles the log path first, since
// every Log call needs it, then builds the windows from the outside in and runs the message loop.
// FrameProc serves both outer windows and tells them apart by g_progman. ListProc sits in front of
// the list view's own procedure, kept in g_listProc. Destroying Progman ends the loop.
std::string g_log;
WNDPROC g_listProc = nullptr;
// Null while the window is being created and when it is left out, so the comparisons in FrameProc
// do not match until CreateWindowExA has returned.
HWND g_progman = nullptr;

// Opens and closes the file for each line, so another process can read a line as soon as it is
// logged. Text past 199 characters is cut, and a file that cannot be opened loses the line.
void Log(const char* format, ...)
{
    char line[200];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (FILE* f = fopen(g_log.c_str(), "a")) {
        fprintf(f, "%s\n", line);
        fclose(f);
    }
}

// A COLORREF holds red in its lowest byte, so the order is turned round: 0x000000FF, pure red,
// becomes ff0000. CLR_NONE comes out as ffffff, the same as white.
unsigned Rgb(LPARAM colour)
{
    const COLORREF c = static_cast<COLORREF>(colour);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

LRESULT CALLBACK ListProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case LVM_SETBKCOLOR: Log("bk %06x", Rgb(lp)); break;
    case LVM_SETTEXTBKCOLOR: Log("textbk %06x", Rgb(lp)); break;
    case WM_SETFOCUS: Log("focus"); break;
    case WM_KILLFOCUS: Log("killfocus"); break;
    case WM_KEYDOWN:
        if (wp == VK_F5) {
            Log("F5 %08llx", static_cast<unsigned long long>(lp));
            // The shell reads the desktop folder again and repaints.
            InvalidateRect(wnd, nullptr, TRUE);
            // F5 stops here; all other messages go on to the list view after logging. The repaint
            // comes later as a WM_PAINT, so "paint" follows "F5" in the log.
            return 0;
        }
        break;
    case WM_PAINT: Log("paint"); break;
    default: break;
    }
    return CallWindowProcA(g_listProc, wnd, msg, wp, lp);
}

LRESULT CALLBACK FrameProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CLOSE:
        if (wnd == g_progman) {
            DestroyWindow(wnd);
            return 0;
        }
        break;
    case WM_TIMER: DestroyWindow(wnd); return 0;
    // The desktop stays under every window: a click on it must neither
    // activate it nor raise it over the program and its panels.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_WINDOWPOSCHANGING:
        if (wnd == g_progman) {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
            // Whatever place in the window order was asked for is replaced by the bottom. Calls
            // that leave the order alone pass unchanged.
            if (!(pos->flags & SWP_NOZORDER))
                pos->hwndInsertAfter = HWND_BOTTOM;
        }
        break;
    case WM_SIZE:
        // The frame's child fills it. As the view uses this procedure too, a new size for Progman
        // passes through the view to the list.
        if (HWND child = GetWindow(wnd, GW_CHILD))
            MoveWindow(child, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
        return 0;
    case WM_DESTROY:
        // The view gets WM_DESTROY as well, but must not end the program by itself.
        if (wnd == g_progman)
            PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcA(wnd, msg, wp, lp);
}

void AddIcons(HWND list)
{
    HIMAGELIST images = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 4, 0);
    // The icons are added in the order of the names below, because item i uses image i. The list
    // view takes over the image list and destroys it with itself.
    for (LPCSTR id : {IDI_APPLICATION, IDI_INFORMATION, IDI_WARNING, IDI_QUESTION})
        ImageList_AddIcon(images, LoadIconA(nullptr, id));
    ListView_SetImageList(list, images, LVSIL_NORMAL);
    const char* names[] = {"My Computer", "Recycle Bin", "TelvixDTV 3", "Recordings"};
    for (int i = 0; i < 4; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = i;
        item.iImage = i;
        item.pszText = const_cast<char*>(names[i]);
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR cmdLine, int)
{
    std::string fail;
    int seconds = 300;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // Options come in pairs. An unknown one is skipped with its value, and a last option without a
    // value is ignored.
    for (int i = 1; argv && i + 1 < argc; i += 2) {
        char value[MAX_PATH * 2] = {};
        WideCharToMultiByte(CP_ACP, 0, argv[i + 1], -1, value, sizeof(value), nullptr, nullptr);
        if (wcscmp(argv[i], L"--log") == 0)
            g_log = value;
        else if (wcscmp(argv[i], L"--seconds") == 0)
            seconds = atoi(value);
        else if (wcscmp(argv[i], L"--fail") == 0)
            fail = value;
    }
    if (g_log.empty()) {
        char exe[MAX_PATH];
        const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
        const std::string self(exe, n);
        // Keeps the folder with its backslash: C:\t\a.exe gives C:\t\shell.log. Without a
        // backslash, npos + 1 is 0 and the bare file name remains.
        g_log = self.substr(0, self.find_last_of('\\') + 1) + "shell.log";
    }
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    for (const char* name : {"Progman", "SHELLDLL_DefView"}) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = FrameProc;
        wc.hInstance = inst;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_DESKTOP + 1);
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (fail != "progman") {
        g_progman = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "Progman", "Program Manager",
                                    WS_POPUP | WS_CLIPCHILDREN, 0, 0, w, h, nullptr, nullptr, inst, nullptr);
        HWND view = nullptr;
        if (g_progman && fail != "defview")
            view = CreateWindowExA(0, "SHELLDLL_DefView", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h,
                                   g_progman, nullptr, inst, nullptr);
        if (view && fail != "listview") {
            HWND list =
                CreateWindowExA(0, WC_LISTVIEWA, "FolderView", WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_AUTOARRANGE, 0, 0,
                                w, h, view, nullptr, inst, nullptr);
            if (list) {
                AddIcons(list);
                g_listProc = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListProc)));
            }
        }
        if (g_progman) {
            // The frame is created hidden and first shown here, already at the bottom, so it does
            // not cover other windows at the start.
            SetWindowPos(g_progman, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            SetTimer(g_progman, 1, static_cast<UINT>(seconds) * 1000, nullptr);
        }
    }
    Log("ready");
    // Without Progman there is no window to close and no timer, so the process just waits out its
    // time.
    if (!g_progman) {
        Sleep(static_cast<DWORD>(seconds) * 1000);
        Log("exit");
        return 0;
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    Log("exit");
    return 0;
}
