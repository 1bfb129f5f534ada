// CDialog: dialogs from the program's dialog resources (windres .rc), modal
// or modeless, and the data exchange between their controls and members.
//
// Modal: DoModal creates the dialog, disables its owner (the parent's
// top-level window, else the main window) and runs its own message loop
// until EndDialog; it returns the code given to EndDialog (IDOK, IDCANCEL or
// any other), or -1 when the dialog could not be created or its window was
// destroyed from outside. EndDialog inside OnInitDialog ends the dialog
// before it is shown. A WM_QUIT during the loop ends it with -1 and is posted
// again for the outer loop.
// A modal dialog object must outlive its run (it must not delete itself in
// PostNcDestroy). Modeless: Create makes the dialog and returns; EndDialog
// destroys the window (PostNcDestroy follows, as for every window).
//
// The dialog's window is bound to the object before its first message, so
// its message map sees everything; WM_INITDIALOG calls OnInitDialog, the
// Enter key and the OK button call OnOK, Escape / the Cancel button / the
// close box call OnCancel (unless the map handles IDOK / IDCANCEL itself).
//
// Data exchange: override DoDataExchange with DDX_ calls; UpdateData(FALSE)
// puts the members into the controls (OnInitDialog does it), UpdateData(TRUE)
// reads them back (OnOK does it and stays open when it fails). A control
// that does not hold a valid value stops the exchange at that control: the
// result is FALSE, the focus goes to the control and the later members are
// left as they were.
#pragma once

#include <windows.h>

#include "App.h"
#include "Wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // The control with this id, or null (which fails the exchange).
    HWND PrepareCtrl(int id);
    // PrepareCtrl, or null at once when the exchange has already failed.
    HWND Begin(int id);
    // Marks the exchange failed at the last prepared control.
    void Fail();
    bool Failed() const { return m_bFailed; }

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

private:
    bool m_bFailed = false;
    HWND m_hLastCtrl = nullptr;
};

// Edit texts: integers (signed decimal, blanks around allowed), strings,
// fixed buffers (cut to the buffer).
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, char* buffer, int bufferSize);
template <size_t N> void DDX_Text(CDataExchange* dx, int id, char (&buffer)[N])
{
    DDX_Text(dx, id, buffer, static_cast<int>(N));
}
// Check box: BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE.
void DDX_Check(CDataExchange* dx, int id, int& value);
// Radio group starting at firstId (WS_GROUP to the next WS_GROUP): the index of
// the checked button, -1 for none.
void DDX_Radio(CDataExchange* dx, int firstId, int& value);
// Combo box selection index (-1 none) and selected text.
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
// Trackbar position.
void DDX_Slider(CDataExchange* dx, int id, int& position);
// Binds a control object to the dialog's control the first time.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

    virtual INT_PTR DoModal();
    // Modeless; templateId 0 keeps the constructor's.
    BOOL Create(UINT templateId = 0, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange*) {}
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    bool IsInModalLoop() const { return m_bInModalLoop; }

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

protected:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    INT_PTR m_nModalResult = -1;
    bool m_bInModalLoop = false;
    bool m_bEndModal = false;
};

namespace tvx {
// Runs the thread's messages (through ProcessThreadMessage) while
// keepRunning() answers true. False when WM_QUIT arrived; it is posted again.
template <class Pred> bool RunModalLoop(Pred keepRunning)
{
    MSG msg;
    while (keepRunning()) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (got == -1)
            return false;
        ::ProcessThreadMessage(&msg);
    }
    return true;
}
// Ends a modal run: hides the window, enables and activates the owner.
void LeaveModal(HWND window, HWND owner, bool reenableOwner);
// A modal run of a created window: disables owner, shows the window (unless
// it was ended already), runs the messages while keepRunning(), then hides
// and destroys the window and gives the owner back. False when WM_QUIT
// ended the run.
template <class Pred> bool RunModalWindow(HWND window, HWND owner, bool show, Pred keepRunning)
{
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner)
        EnableWindow(owner, FALSE);
    if (show && !IsWindowVisible(window))
        ShowWindow(window, SW_SHOWNORMAL);
    bool ended = RunModalLoop(keepRunning);
    LeaveModal(window, owner, disableOwner);
    if (IsWindow(window))
        DestroyWindow(window);
    return ended;
}
// The window that a modal run of self disables: the parent's top-level
// window, or the main window when there is no parent.
HWND ModalOwner(const CWnd* parent, const CWnd* self);
// A keyboard message for wnd or one of its descendants.
bool IsKeyForWindow(HWND wnd, const MSG* msg);
// The OK and Cancel buttons (clicks, Enter, Escape) to wnd.OnOK / OnCancel.
template <class W> BOOL RouteOkCancel(W& wnd, WPARAM wParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    if (LOWORD(wParam) == IDOK)
        wnd.OnOK();
    else if (LOWORD(wParam) == IDCANCEL)
        wnd.OnCancel();
    else
        return FALSE;
    return TRUE;
}
} // namespace tvx
