/*
 * Moves values between a dialog's controls and its members, and runs dialogs modally or
 * modelessly. UpdateData builds a CDataExchange and hands it to DoDataExchange, whose DDX_ calls
 * share its failed flag: once that is set, the rest do nothing. DoModal and Create both pass the
 * object to DialogProc, which leads to OnInitDialog and the first filling of the controls. After
 * that, EndDialog either raises a flag that the modal loop polls or, with no loop running,
 * destroys the window.
 */
#include "Dialog.h"

#include <commctrl.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "App.h"

// ---- data exchange ----

HWND CDataExchange::Begin(int id)
{
    return m_bFailed ? nullptr : PrepareCtrl(id);
}

HWND CDataExchange::PrepareCtrl(int id)
{
    // Overwritten even when the id is not found, so Fail never puts the focus on a control left
    // over from an earlier transfer.
    m_hLastCtrl = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
    if (!m_hLastCtrl)
        m_bFailed = true;
    return m_hLastCtrl;
}

void CDataExchange::Fail()
{
    m_bFailed = true;
    if (m_hLastCtrl) {
        SetFocus(m_hLastCtrl);
        SendMessageA(m_hLastCtrl, EM_SETSEL, 0, -1);
    }
}

static CString ControlText(HWND ctrl)
{
    CString text;
    int length = GetWindowTextLengthA(ctrl);
    // The reported length leaves out the terminator while the size passed here counts it: 5
    // characters need a size of 6.
    GetWindowTextA(ctrl, text.GetBuffer(length), length + 1);
    text.ReleaseBuffer();
    return text;
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    HWND ctrl = dx->Begin(id);
    if (!ctrl)
        return;
    if (!dx->m_bSaveAndValidate) {
        CString text;
        text.Format("%d", value);
        SetWindowTextA(ctrl, text);
        return;
    }
    CString text = ControlText(ctrl);
    text.Trim();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    long parsed = strtol(text, &end, 10);
    // Empty text needs its own test because it leaves end on the terminator, just as a full parse
    // does. With "12a" end stops on the a. On failure the member keeps its old value.
    if (text.IsEmpty() || *end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
        dx->Fail();
        return;
    }
    value = static_cast<int>(parsed);
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    HWND ctrl = dx->Begin(id);
    if (!ctrl)
        return;
    if (dx->m_bSaveAndValidate)
        value = ControlText(ctrl);
    else
        SetWindowTextA(ctrl, value);
}

void DDX_Text(CDataExchange* dx, int id, char* buffer, int bufferSize)
{
    HWND ctrl = (buffer && bufferSize > 0) ? dx->Begin(id) : nullptr;
    if (!ctrl)
        return;
    if (dx->m_bSaveAndValidate) {
        CopyText(buffer, static_cast<size_t>(bufferSize), ControlText(ctrl));
    } else {
        CString text(buffer, bufferSize); // the buffer may lack its terminator
        SetWindowTextA(ctrl, text);
    }
}

void DDX_Radio(CDataExchange* dx, int firstId, int& value)
{
    HWND first = dx->Begin(firstId);
    if (!first)
        return;
    if (dx->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    // Walks the siblings in z-order until one carries WS_GROUP; the first is not tested for it,
    // since it opens the group. Each sibling passed takes an index whatever its class: with three
    // buttons and the second checked, value becomes 1.
    for (HWND ctrl = first; ctrl; ++index) {
        if (dx->m_bSaveAndValidate) {
            if (SendMessageA(ctrl, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = index;
        } else {
            SendMessageA(ctrl, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ctrl = GetWindow(ctrl, GW_HWNDNEXT);
        if (ctrl && (GetWindowLongPtrA(ctrl, GWL_STYLE) & WS_GROUP))
            break;
    }
}

// A value read with getMsg and written with setMsg (the value in wParam, or
// in lParam with setWParam in wParam).
static void ExchangeByMessage(CDataExchange* dx, int id, int& value, UINT getMsg, UINT setMsg,
                              bool valueInLParam = false, WPARAM setWParam = 0)
{
    HWND ctrl = dx->Begin(id);
    if (!ctrl)
        return;
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(SendMessageA(ctrl, getMsg, 0, 0));
    else if (valueInLParam)
        SendMessageA(ctrl, setMsg, setWParam, value);
    else
        SendMessageA(ctrl, setMsg, static_cast<WPARAM>(value), 0);
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    ExchangeByMessage(dx, id, value, BM_GETCHECK, BM_SETCHECK);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index)
{
    // The combo box itself answers -1 for no selection, and sending -1 back clears it, so the
    // index needs no translation.
    ExchangeByMessage(dx, id, index, CB_GETCURSEL, CB_SETCURSEL);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index)
{
    ExchangeByMessage(dx, id, index, LB_GETCURSEL, LB_SETCURSEL);
}

void DDX_Slider(CDataExchange* dx, int id, int& position)
{
    // TBM_SETPOS wants the position in lParam and a redraw flag in wParam, unlike the messages
    // above.
    ExchangeByMessage(dx, id, position, TBM_GETPOS, TBM_SETPOS, true, TRUE);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value)
{
    HWND ctrl = dx->Begin(id);
    if (!ctrl)
        return;
    if (dx->m_bSaveAndValidate) {
        int sel = static_cast<int>(SendMessageA(ctrl, CB_GETCURSEL, 0, 0));
        if (sel < 0) {
            value = ControlText(ctrl);
            return;
        }
        int length = static_cast<int>(SendMessageA(ctrl, CB_GETLBTEXTLEN, sel, 0));
        if (length < 0) {
            value.Empty();
            return;
        }
        SendMessageA(ctrl, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(value.GetBuffer(length)));
        value.ReleaseBuffer();
    } else {
        int found = static_cast<int>(
            SendMessageA(ctrl, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())));
        if (found < 0)
            SetWindowTextA(ctrl, value);
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // A control object that already has a window is left alone, so repeated UpdateData calls do
    // not subclass it twice.
    if (dx->Failed() || control.m_hWnd)
        return;
    if (!dx->PrepareCtrl(id) || !control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd))
        dx->Fail();
}

// ---- modal runs ----

void tvx::LeaveModal(HWND window, HWND owner, bool reenableOwner)
{
    if (window && IsWindow(window))
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    // reenableOwner is false when the owner was already disabled before the run; it then stays so.
    // RunModalWindow calls this before destroying the window, because a disabled owner cannot take
    // over the activation.
    if (owner && reenableOwner) {
        EnableWindow(owner, TRUE);
        if (IsWindowVisible(owner))
            SetActiveWindow(owner);
    }
}

// ---- CDialog ----

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_INITDIALOG)
        return FALSE;
    auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
    if (!dialog) {
        dialog = reinterpret_cast<CDialog*>(lParam);
        if (!dialog || !dialog->BindAndSubclass(hwnd))
            return TRUE;
    }
    return dialog->OnInitDialog();
}

HWND tvx::ModalOwner(const CWnd* parent, const CWnd* self)
{
    HWND owner = parent ? parent->m_hWnd : nullptr;
    if (!owner && AfxGetMainWnd() && AfxGetMainWnd() != self)
        owner = AfxGetMainWnd()->m_hWnd;
    return owner ? GetAncestor(owner, GA_ROOT) : nullptr;
}

bool tvx::IsKeyForWindow(HWND wnd, const MSG* msg)
{
    if (!wnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return false;
    return msg->hwnd == wnd || IsChild(wnd, msg->hwnd);
}

INT_PTR CDialog::DoModal()
{
    if (m_hWnd || m_bInModalLoop)
        return -1;
    EnsureCommonControls();
    HWND owner = tvx::ModalOwner(m_pParentWnd, this);
    m_nModalResult = -1;
    m_bEndModal = false;
    // Set before creation because OnInitDialog runs inside it: an EndDialog there must raise
    // m_bEndModal and not destroy the window.
    m_bInModalLoop = true;
    SetCreating(true);
    HookWindowCreate();
    HWND hwnd = CreateDialogParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), owner, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
    UnhookWindowCreate();
    SetCreating(false);
    if (!hwnd) {
        m_bInModalLoop = false;
        if (m_hWnd)
            Detach();
        return -1;
    }
    // m_bEndModal is already true if OnInitDialog ended the dialog; the window is then not shown
    // and the loop makes no pass. IsWindow stops the loop when the window is destroyed by other
    // means.
    bool quit = !tvx::RunModalWindow(hwnd, owner, !m_bEndModal, [&] { return !m_bEndModal && IsWindow(hwnd); });
    m_bInModalLoop = false;
    // A WM_QUIT that arrives after EndDialog does not discard the code given there.
    if (quit && !m_bEndModal)
        m_nModalResult = -1;
    return m_nModalResult;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    if (m_hWnd)
        return FALSE;
    if (templateId)
        m_nIDTemplate = templateId;
    if (parent)
        m_pParentWnd = parent;
    EnsureCommonControls();
    SetCreating(true);
    HookWindowCreate();
    HWND hwnd =
        CreateDialogParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(m_nIDTemplate),
                           m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
    UnhookWindowCreate();
    SetCreating(false);
    // Creation can fail after the object was bound; a handle left in m_hWnd would make the next
    // call return at the top.
    if (!hwnd && m_hWnd)
        Detach();
    return hwnd != nullptr;
}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    if (m_bInModalLoop) {
        // Only the flag changes here; RunModalWindow hides and destroys the window once the loop
        // sees it.
        m_bEndModal = true;
        if (m_hWnd)
            PostMessage(WM_NULL); // wakes the loop when called from a sent message
    } else if (m_hWnd) {
        DestroyWindow();
    }
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    if (!m_hWnd)
        return FALSE;
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    // Limited to keys aimed at this dialog, since IsDialogMessageA turns Tab, arrows, Enter and
    // Escape into navigation and commands.
    return tvx::IsKeyForWindow(m_hWnd, msg) ? IsDialogMessageA(m_hWnd, msg) : FALSE;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    return CWnd::OnCommand(wParam, lParam) || tvx::RouteOkCancel(*this, wParam);
}
