// CSystemTray: the scheduler's notification-area icon on a small invisible
// window of its own. A right click builds the tray menu from the TV program's
// registry keys; a double click sends the default item of the menu resource
// whose id is the icon's to the thread's main window.
#pragma once
#include "Framework.h"

class CSystemTray : public CWnd {
public:
    CSystemTray() = default;
    ~CSystemTray() override;
    // parent null: the icon's messages go to the object's own window.
    BOOL Create(CWnd* parent, UINT callbackMessage, const char* tip, HICON icon, UINT id);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnTrayNotification(WPARAM id, LPARAM mouseMessage);
    // The right-click menu: its items as they would be shown.
    static HMENU BuildTrayMenu();

    BOOL m_bEnabled = FALSE;
    UINT m_nDefaultMenuItem = 0;
    BOOL m_bDefaultByPosition = TRUE;

private:
    CTrayIcon m_icon;
    UINT m_nCallback = 0;
    UINT m_nId = 0;
};
