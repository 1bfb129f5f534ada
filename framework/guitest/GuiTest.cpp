/*
 * Drives real windows from tests and reads back what they show. PumpUntil is the message loop for
 * the thread that owns the windows, while WaitFor polls without handling messages and so suits
 * another thread. WindowDriver joins the two sides: its thread finds and clicks a dialog while the
 * test thread sits in the modal run. Window pictures pass from OnTop, which raises and redraws,
 * through CaptureRect, which copies screen pixels to RGB bytes, to WritePngFile.
 */
#include "GuiTest.h"

#include <direct.h>

#include "App.h"
#include "Gdi.h"
#include "PngWriter.h"

namespace tvx::guitest {

bool DisplayAvailable()
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return false;
    int width = GetDeviceCaps(screen, HORZRES);
    ReleaseDC(nullptr, screen);
    if (width <= 0)
        return false;
    // A screen context alone does not prove that windows can be made, so one is created too.
    // Without WS_VISIBLE it never shows.
    HWND probe = CreateWindowExA(0, "STATIC", "probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    if (!probe)
        return false;
    DestroyWindow(probe);
    return true;
}

void PumpMessages(DWORD ms)
{
    // The condition never holds, so this runs until the timeout, or until WM_QUIT arrives.
    PumpUntil([] { return false; }, ms);
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Removing WM_QUIT here would hide it from the loop outside, so it is posted again
                // with its code. Returning at once matters: another peek would fetch the same
                // message without end.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return done();
            }
            ProcessThreadMessage(&msg);
        }
        if (done())
            return true;
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives
        // 32 ms.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return false;
        // A message ends the wait early. The 10 ms cap is for conditions that change without a
        // message, such as a flag set by another thread; with 4 ms left it waits 4.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed < 10 ? timeoutMs - elapsed : 10, QS_ALLINPUT);
    }
}

namespace {
struct FindArgs {
    const char* className;
    const char* title;
    HWND found;
};

// TRUE goes on to the next window, FALSE stops the enumeration, so the first match wins. A null
// class name or title skips that test.
BOOL CALLBACK MatchWindow(HWND wnd, LPARAM p)
{
    auto* a = reinterpret_cast<FindArgs*>(p);
    char text[256];
    if (a->className) {
        GetClassNameA(wnd, text, sizeof(text));
        // Window class names ignore case; the title below must match exactly.
        if (lstrcmpiA(text, a->className) != 0)
            return TRUE;
    }
    if (a->title) {
        GetWindowTextA(wnd, text, sizeof(text));
        if (lstrcmpA(text, a->title) != 0)
            return TRUE;
    }
    a->found = wnd;
    return FALSE;
}
} // namespace

HWND FindThreadWindow(DWORD threadId, const char* className, const char* title)
{
    FindArgs args = {className, title, nullptr};
    // The enumeration finishes before this call returns, so the callback may write to args on the
    // stack.
    EnumThreadWindows(threadId, MatchWindow, reinterpret_cast<LPARAM>(&args));
    return args.found;
}

bool WaitFor(const std::function<bool()>& pred, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (!pred()) {
        // The condition is asked once more at the timeout, so a change during the last sleep still
        // counts.
        if (GetTickCount() - start >= timeoutMs)
            return pred();
        Sleep(20);
    }
    return true;
}

HWND WaitForThreadWindow(DWORD threadId, const char* className, const char* title, DWORD timeoutMs)
{
    HWND found = nullptr;
    WaitFor(
        [&] {
            found = FindThreadWindow(threadId, className, title);
            // A dialog exists before it is shown, so polling goes on until it is visible.
            return found && IsWindowVisible(found);
        },
        timeoutMs);
    return found;
}

bool PostClick(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    // Posting returns before the click is handled, so the caller is not held up when the click
    // starts a modal run.
    return button && PostMessageA(button, BM_CLICK, 0, 0);
}

bool SendClick(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    if (!button)
        return false;
    // Sending returns after the handler has finished; a click that opens a modal dialog would
    // block here until that dialog closes.
    SendMessageA(button, BM_CLICK, 0, 0);
    return true;
}

CString GetText(HWND wnd)
{
    CString text;
    int length = GetWindowTextLengthA(wnd);
    // The count given to GetWindowTextA includes the terminating null, hence length + 1.
    GetWindowTextA(wnd, text.GetBuffer(length), length + 1);
    text.ReleaseBuffer();
    return text;
}

CString GetItemText(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? GetText(item) : CString();
}

void SetItemText(HWND dialog, int id, const char* text)
{
    SetDlgItemTextA(dialog, id, text);
}

WindowDriver::WindowDriver(std::function<bool(DWORD)> steps)
{
    // Taken before the thread starts, because inside the lambda the call would give the driver's
    // own id. The lambda copies steps, since the parameter is gone once the constructor returns.
    DWORD testThread = GetCurrentThreadId();
    m_thread = std::thread([this, testThread, steps] {
        m_ok = steps(testThread);
        if (!m_ok)
            PostThreadMessageA(testThread, WM_QUIT, 0, 0);
    });
}

WindowDriver::~WindowDriver()
{
    Finish();
}

bool WindowDriver::Finish()
{
    // After the first join the thread is no longer joinable, so a test may call Finish and the
    // destructor may call it again. m_ok is read after the join, when the thread can no longer
    // write it.
    if (m_thread.joinable())
        m_thread.join();
    return m_ok;
}

void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA f = {};
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = f.cFileName;
            // Following ".." would climb into the parent folder and delete that.
            if (name == "." || name == "..")
                continue;
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + "\\" + name);
            else
                DeleteFileA((folder + "\\" + name).c_str());
        } while (FindNextFileA(h, &f));
        FindClose(h);
    }
    // Works only on an empty folder, so the contents go first and the search handle is closed
    // before this.
    RemoveDirectoryA(folder.c_str());
}

std::string ScreenshotPath(const char* name)
{
    _mkdir("screenshots");
    return std::string("screenshots\\") + name + ".png";
}

static bool CaptureRect(const RECT& rc, std::vector<uint8_t>& rgb, int& width, int& height)
{
    width = rc.right - rc.left;
    height = rc.bottom - rc.top;
    if (width <= 0 || height <= 0)
        return false;
    CClientDC screen(nullptr);
    CBitmap dib; // before the context: freed after it let go of the bitmap
    CDC mem;
    void* bits = nullptr;
    if (!screen.GetSafeHdc() || !mem.CreateCompatibleDC(screen) ||
        !dib.CreateDIBSection32(screen, width, height, &bits))
        return false;
    mem.SelectObject(dib);
    // CAPTUREBLT includes layered windows lying over the rectangle.
    if (!mem.BitBlt(0, 0, width, height, screen, rc.left, rc.top, SRCCOPY | CAPTUREBLT))
        return false;
    // GDI may still hold the copy in its batch; flush before reading the bits directly.
    GdiFlush();
    rgb.resize(static_cast<size_t>(width) * height * 3);
    const auto* src = static_cast<const uint8_t*>(bits);
    // Source pixels are four bytes, blue first: 10 20 30 00 becomes 30 20 10. Rows of 32-bit
    // pixels need no padding, so one index covers the whole image.
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        rgb[i * 3] = src[i * 4 + 2];
        rgb[i * 3 + 1] = src[i * 4 + 1];
        rgb[i * 3 + 2] = src[i * 4];
    }
    return true;
}

// Puts a window's top-level window above the others for as long as it lives
// (windows of other tests must not cover what is read), and redraws it.
class OnTop {
public:
    explicit OnTop(HWND wnd) : m_root(GetAncestor(wnd, GA_ROOT))
    {
        // Remembered so that the destructor leaves a window topmost if it was so before.
        m_wasTopmost = (GetWindowLongPtrA(m_root, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        SetWindowPos(m_root, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
        RedrawWindow(m_root, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        // Let the windows of another thread (a driven modal run) draw too.
        if (GetWindowThreadProcessId(m_root, nullptr) == GetCurrentThreadId())
            PumpMessages(200);
        else
            Sleep(200);
    }
    ~OnTop()
    {
        if (!m_wasTopmost && IsWindow(m_root))
            SetWindowPos(m_root, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

private:
    HWND m_root;
    bool m_wasTopmost;
};

bool CaptureWindow(HWND wnd, std::vector<uint8_t>& rgb, int& width, int& height)
{
    if (!IsWindow(wnd))
        return false;
    // Must live until the capture below is done; its destructor may lower the window again.
    OnTop top(wnd);
    RECT rc;
    GetWindowRect(wnd, &rc);
    return CaptureRect(rc, rgb, width, height);
}

bool SaveWindowPng(HWND wnd, const char* path)
{
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    // && runs the capture first, so width and height are set before the writer's arguments are
    // evaluated.
    return CaptureWindow(wnd, rgb, width, height) &&
           WritePngFile(path, width, height, rgb.data(), static_cast<size_t>(width) * 3);
}

bool SaveScreenPng(const char* path)
{
    RECT rc = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    return CaptureRect(rc, rgb, width, height) &&
           WritePngFile(path, width, height, rgb.data(), static_cast<size_t>(width) * 3);
}

COLORREF ClientPixel(HWND wnd, int x, int y)
{
    OnTop top(wnd);
    POINT pt = {x, y};
    // Converted after OnTop has pumped messages, which could have moved the window.
    ClientToScreen(wnd, &pt);
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, pt.x, pt.y);
    ReleaseDC(nullptr, screen);
    return c;
}

HRESULT CallServer(const std::string& file, const char* entry)
{
    HMODULE dll = LoadLibraryA(file.c_str());
    if (!dll)
        return HRESULT_FROM_WIN32(GetLastError());
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto call = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, entry)));
    // A missing entry gives E_NOINTERFACE; a failed load gives the Windows error instead.
    return call ? call() : E_NOINTERFACE;
}

} // namespace tvx::guitest
