// Driving the key configuration dialogs from a test's driver thread: their
// windows, the key list's rows, combo choices as the user makes them, mouse
// double clicks on rows, message boxes.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "GuiTest.h"
#include "RemoteResource.h"

namespace keyconfigtest {

inline const char kConfigTitle[] = "IR Key Configure Dialog";
inline const char kSetTitle[] = "IR Set Dialog";
inline const char kAddTitle[] = "Add Customize IR Key";
inline const char kMessageCaption[] = "TelvixRemote";

inline HWND WaitDialog(DWORD thread, const char* title, DWORD ms = 5000)
{
    return tvx::guitest::WaitForThreadWindow(thread, "#32770", title, ms);
}

inline HWND Item(HWND dlg, int id)
{
    return GetDlgItem(dlg, id);
}

inline bool Visible(HWND dlg, int id)
{
    return (GetWindowLongA(Item(dlg, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

inline bool Enabled(HWND dlg, int id)
{
    return IsWindowEnabled(Item(dlg, id)) != FALSE;
}

inline std::string RowText(HWND dlg, int row, int column)
{
    char text[300] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(Item(dlg, IDC_KEY_LIST), LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

inline void SetRowText(HWND dlg, int row, int column, const char* text)
{
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    SendMessageA(Item(dlg, IDC_KEY_LIST), LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

inline int RowCount(HWND dlg)
{
    return static_cast<int>(SendMessageA(Item(dlg, IDC_KEY_LIST), LVM_GETITEMCOUNT, 0, 0));
}

inline bool RowSelected(HWND dlg, int row)
{
    return (SendMessageA(Item(dlg, IDC_KEY_LIST), LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
            LVIS_SELECTED) != 0;
}

inline int ComboSel(HWND dlg, int id)
{
    return static_cast<int>(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0));
}

inline std::vector<std::string> ComboItems(HWND dlg, int id)
{
    std::vector<std::string> items;
    const int n = static_cast<int>(SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[300] = {};
        SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// As the user's choice: the selection, then the notification (sent, so it
// is handled when this returns; a handler that opens a modal window would
// block: post those).
inline void Choose(HWND dlg, int id, int index)
{
    SendDlgItemMessageA(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(dlg, id)));
}

// The centre of a row's first column, in the list's client coordinates.
inline LPARAM RowPoint(HWND dlg, int row)
{
    RECT rc = {};
    rc.left = LVIR_LABEL;
    SendMessageA(Item(dlg, IDC_KEY_LIST), LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    SendMessageA(Item(dlg, IDC_KEY_LIST), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
    return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// A mouse double click on a row, as the list gets it. Sent: true when every
// message was handled within ms (a row that opens the key operation dialog
// holds the double click until that dialog ends).
inline bool DoubleClickRow(HWND dlg, int row, DWORD ms)
{
    HWND list = Item(dlg, IDC_KEY_LIST);
    const LPARAM pt = RowPoint(dlg, row);
    DWORD_PTR r = 0;
    const struct {
        UINT msg;
        WPARAM keys;
    } steps[] = {{WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}, {WM_LBUTTONDBLCLK, MK_LBUTTON}, {WM_LBUTTONUP, 0}};
    for (const auto& s : steps)
        if (!SendMessageTimeoutA(list, s.msg, s.keys, pt, SMTO_NORMAL, ms, &r))
            return false;
    return true;
}

// The same, posted: for rows that open the key operation dialog.
inline void PostDoubleClickRow(HWND dlg, int row)
{
    HWND list = Item(dlg, IDC_KEY_LIST);
    const LPARAM pt = RowPoint(dlg, row);
    PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, pt);
    PostMessageA(list, WM_LBUTTONUP, 0, pt);
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, pt);
    PostMessageA(list, WM_LBUTTONUP, 0, pt);
}

// The text of a message box of the thread with that caption, closed with
// OK; empty when none came within ms.
inline std::string DismissMessageBox(DWORD thread, const char* caption, DWORD ms = 5000)
{
    HWND box = WaitDialog(thread, caption, ms);
    if (!box)
        return std::string();
    std::string text;
    EnumChildWindows(
        box,
        [](HWND w, LPARAM lp) -> BOOL {
            char cls[32] = {}, t[600] = {};
            GetClassNameA(w, cls, sizeof(cls));
            GetWindowTextA(w, t, sizeof(t));
            if (_stricmp(cls, "Static") == 0 && t[0])
                *reinterpret_cast<std::string*>(lp) += t;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    tvx::guitest::SendClick(box, IDOK);
    return text.empty() ? std::string("(empty)") : text;
}

} // namespace keyconfigtest
