// Helpers for tests that create real windows (under Wine on Xvfb): finding
// and driving the windows of the test thread, pumping its messages, and
// PNG pictures of a window or of the screen.
//
// A modal run blocks the test thread, so a WindowDriver thread drives it:
//   WindowDriver drive([](DWORD testThread) {
//       HWND dlg = WaitForThreadWindow(testThread, "#32770", "Title", 5000);
//       if (!dlg) return false;           // false: the test thread gets
//       PostClick(dlg, IDOK);             // WM_QUIT, so no test hangs
//       return true;
//   });
//   INT_PTR code = dialog.DoModal();
// Windows are looked for among the test thread's own windows only: tests
// running side by side never see each other's.
//
// Tests needing windows start with ASSERT_TRUE(DisplayAvailable()): without
// a display they fail instead of passing.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TvxString.h"

namespace tvx::guitest {

// A window can be created and drawn on the screen.
bool DisplayAvailable();

// Handles this thread's messages for about ms milliseconds (pre-translated
// like the application's loop does).
void PumpMessages(DWORD ms);
// Handles messages until done() is true or timeoutMs passed; done()'s answer.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);

// A top-level window of the thread with this class and title (null: any).
HWND FindThreadWindow(DWORD threadId, const char* className, const char* title);
// The same, looked for every 20 ms until timeoutMs has passed.
HWND WaitForThreadWindow(DWORD threadId, const char* className, const char* title, DWORD timeoutMs);
// Waits until pred() holds, checking every 20 ms; pred()'s last answer.
bool WaitFor(const std::function<bool()>& pred, DWORD timeoutMs);

// Posts a click (BM_CLICK) to the control id of dialog; false without it.
bool PostClick(HWND dialog, int id);
// Clicks and waits until the click was handled.
bool SendClick(HWND dialog, int id);
CString GetText(HWND wnd);
CString GetItemText(HWND dialog, int id);
void SetItemText(HWND dialog, int id, const char* text);

// Runs steps(testThreadId) on a thread of its own; the destructor waits for
// it. When steps answers false, the test thread gets WM_QUIT, which ends a
// modal run there.
class WindowDriver {
public:
    explicit WindowDriver(std::function<bool(DWORD testThread)> steps);
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;
    ~WindowDriver();
    // Waits for the thread; whether steps answered true.
    bool Finish();

private:
    std::thread m_thread;
    bool m_ok = false;
};

// "screenshots/<name>.png" below the working folder; the folder is created.
std::string ScreenshotPath(const char* name);
// The pixels of a window as it is on the screen (brought to the top and
// redrawn first), rows of width * 3 bytes RGB.
bool CaptureWindow(HWND wnd, std::vector<uint8_t>& rgb, int& width, int& height);
bool SaveWindowPng(HWND wnd, const char* path);
bool SaveScreenPng(const char* path);
// The screen colour at a point of a window's client area (its top-level
// window brought to the top and redrawn first, as for CaptureWindow).
// Tests that read the screen take the ctest lock "screen".
COLORREF ClientPixel(HWND wnd, int x, int y);
// Deletes a folder with everything below it (a test's own files).
void RemoveTree(const std::string& folder);
// Loads a library and calls an entry of it that takes nothing
// (DllRegisterServer, DllUnregisterServer); the library stays loaded.
HRESULT CallServer(const std::string& file, const char* entry);

} // namespace tvx::guitest
