// CTrayIcon: one icon in the notification area, removed again when the
// object is destroyed.
//
// The structure handed to the shell is the system's NOTIFYICONDATAA, its
// size taken from the structure itself. Tooltips are cut to the 127
// characters the structure holds. Mouse events on the icon arrive at the
// notify window as callbackMessage with wParam = id and lParam = the mouse
// message (WM_RBUTTONUP, WM_LBUTTONDBLCLK, ...).
#pragma once

#include <windows.h>

#include <shellapi.h>

class CTrayIcon {
public:
    CTrayIcon() = default;
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;
    ~CTrayIcon() { Remove(); }

    // Adds the icon; TRUE when the shell took it.
    BOOL Add(HWND notifyWnd, UINT id, UINT callbackMessage, HICON icon, const char* tip);
    // Changes icon and tip (null keeps the present one).
    BOOL Modify(HICON icon, const char* tip);
    BOOL Remove();
    BOOL IsAdded() const { return m_bAdded; }
    const NOTIFYICONDATAA& GetData() const { return m_nid; }

private:
    NOTIFYICONDATAA m_nid = {};
    BOOL m_bAdded = FALSE;
};
