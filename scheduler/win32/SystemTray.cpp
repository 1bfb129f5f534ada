/*
 * Puts an icon in the notification area and turns its mouse messages into commands for the
 * thread's main window. Create makes a small hidden window first and then adds the icon; when no
 * parent was given, WindowProc hands the callback message to OnTrayNotification. That method
 * answers a right click with a freshly built menu and a double click with the default command of a
 * menu resource.
 */
#include "SystemTray.h"

#include "RegSettings.h"
#include "SchedulerResource.h"
#include "ScheduleStore.h"

namespace {
// The TV program's "Path" under a key: present when it reads into 260 bytes.
bool HasProgramPath(const char* key)
{
    CRegSettings settings(HKEY_CURRENT_USER, key, false);
    std::string path;
    return settings.IsOpen() && settings.TryReadString("Path", &path, 260);
}
} // namespace

CSystemTray::~CSystemTray()
{
    // The icon goes before the window that may be receiving its messages.
    m_icon.Remove();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSystemTray::Create(CWnd* parent, UINT callbackMessage, const char* tip, HICON icon, UINT id)
{
    m_bEnabled = FALSE;
    if (LOBYTE(LOWORD(GetVersion())) < 4)
        return FALSE;
    if (!CreateEx(0, RegisterDefaultClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr))
        return FALSE;
    m_nCallback = callbackMessage;
    m_nId = id;
    HWND target = parent && parent->m_hWnd ? parent->m_hWnd : m_hWnd;
    m_bEnabled = m_icon.Add(target, id, callbackMessage, icon, tip);
    return m_bEnabled;
}

LRESULT CSystemTray::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // m_nCallback is 0 until Create sets it; without the first test a WM_NULL, which is message 0,
    // would count as a tray click.
    if (m_nCallback && msg == m_nCallback)
        return OnTrayNotification(wParam, lParam);
    return CWnd::WindowProc(msg, wParam, lParam);
}

// The caller owns the returned menu and must destroy it. The registry is read on each call, so the
// TV items follow the keys as they are now.
HMENU CSystemTray::BuildTrayMenu()
{
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, ID_TRAY_ABOUT, "About");
    if (HasProgramPath(tvx::kTvMainKey))
        AppendMenuA(menu, MF_STRING, ID_TRAY_START_TV, "TelvixDTV 3.0");
    if (HasProgramPath(tvx::kTvOldKey))
        AppendMenuA(menu, MF_STRING, ID_TRAY_START_TV, "TelvixDTV");
    AppendMenuA(menu, MF_STRING, ID_TRAY_SCHEDULE_LIST, "Schedule List");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, ID_TRAY_EXIT, "Exit");
    return menu;
}

LRESULT CSystemTray::OnTrayNotification(WPARAM id, LPARAM mouseMessage)
{
    if (id != m_nId)
        return 0;
    CWnd* target = AfxGetMainWnd();
    if (!target || !target->m_hWnd)
        return 1;
    switch (LOWORD(mouseMessage)) {
    case WM_RBUTTONUP: {
        HMENU menu = BuildTrayMenu();
        POINT at;
        GetCursorPos(&at);
        // The owner has to be in the foreground, or the menu stays open when the user clicks
        // elsewhere. The choice reaches target as WM_COMMAND.
        SetForegroundWindow(target->m_hWnd);
        TrackPopupMenu(menu, TPM_LEFTBUTTON, at.x, at.y, 0, target->m_hWnd, nullptr);
        target->PostMessage(WM_NULL);
        DestroyMenu(menu);
        break;
    }
    case WM_LBUTTONDBLCLK: {
        SetForegroundWindow(target->m_hWnd);
        HMENU menu = LoadMenuA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(m_nId));
        if (!menu)
            break;
        HMENU popup = GetSubMenu(menu, 0);
        // GetMenuItemID gives 0 for a separator and -1 for a submenu or a missing position;
        // neither is sent. The id is read before DestroyMenu, which takes the popup along.
        const UINT command = popup ? GetMenuItemID(popup, static_cast<int>(m_nDefaultMenuItem)) : 0;
        DestroyMenu(menu);
        if (command && command != static_cast<UINT>(-1))
            target->SendMessage(WM_COMMAND, command, 0);
        break;
    }
    default: break;
    }
    return 1;
}
