/*
 * Keeps one NOTIFYICONDATAA between calls, so that Modify and Remove address the icon by the same
 * window and id that Add registered.
 */
#include "TrayIcon.h"

#include "TvxString.h"

BOOL CTrayIcon::Add(HWND notifyWnd, UINT id, UINT callbackMessage, HICON icon, const char* tip)
{
    // A second Add replaces the first icon instead of losing track of it.
    if (m_bAdded)
        Remove();
    m_nid = {};
    m_nid.cbSize = sizeof(m_nid);
    m_nid.hWnd = notifyWnd;
    m_nid.uID = id;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = callbackMessage;
    m_nid.hIcon = icon;
    CopyText(m_nid.szTip, tip);
    m_bAdded = Shell_NotifyIconA(NIM_ADD, &m_nid);
    return m_bAdded;
}

BOOL CTrayIcon::Modify(HICON icon, const char* tip)
{
    if (!m_bAdded)
        return FALSE;
    m_nid.uFlags = NIF_ICON | NIF_TIP;
    if (icon)
        m_nid.hIcon = icon;
    if (tip)
        CopyText(m_nid.szTip, tip);
    return Shell_NotifyIconA(NIM_MODIFY, &m_nid);
}

BOOL CTrayIcon::Remove()
{
    if (!m_bAdded)
        return FALSE;
    // Cleared whatever the shell answers, so a later Remove does nothing.
    m_bAdded = FALSE;
    m_nid.uFlags = 0;
    return Shell_NotifyIconA(NIM_DELETE, &m_nid);
}
