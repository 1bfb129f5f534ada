// The windows the parser tells about pages: the main program's display
// window, named by the registry values "ClassName" and "WindowName" that the
// main program writes (with fallbacks by class), and the outside teletext
// browser "Telvix Teletext Browser".
#pragma once
#include <windows.h>

#include "TvxWindows.h"

class CTeletextWindows {
public:
    // Reads the two names from HKCU "Software\Telvix\TelvixDTV2.5", else
    // "Software\Telvix\TelvixDTV 3"; a missing value reads as empty.
    void ReadNames();
    const char* ClassName() const { return m_className; }
    const char* WindowName() const { return m_windowName; }

    // The window told of a PID change: an empty name matches any window;
    // the fallback that finds it is traced.
    HWND FindResetWindow() const;
    // The window told of a complete page: the names as given (empty as
    // empty), then the fallbacks.
    HWND FindPageWindow() const;

    // WM_TVX_TELETEXT_RESET (0, 0), waited for at most timeoutMs so that a
    // window whose thread waits for the graph never blocks streaming.
    void SendReset(DWORD timeoutMs = kResetWaitMs) const;
    // WM_TVX_TELETEXT_PAGE (page, 0x402) posted to the page window and to
    // the browser.
    void PostPage(int page) const;
    static constexpr DWORD kResetWaitMs = 1000;

private:
    char m_className[260] = "";
    char m_windowName[260] = "";
};
