/*
 * Implements the wrapper methods that need more than a single message or system call. The control
 * classes keep no copy of the control's data: each call fills a structure on the stack, sends it
 * to the window and turns the reply into a return value. Text is read into a CString buffer, sized
 * beforehand when the control can tell the length and grown by trial when it can't. The menu and
 * image list methods instead manage a handle that the object holds, and their destroy calls go
 * through Detach.
 */
#include "Controls.h"

#include "App.h"

BOOL COwnerDrawCtrl::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The base class goes first, so a message it reports as handled never reaches DrawItem or
    // MeasureItem.
    if (CWnd::OnChildNotify(msg, wParam, lParam, result))
        return TRUE;
    if (msg == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *result = TRUE;
        return TRUE;
    }
    if (msg == WM_MEASUREITEM) {
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *result = TRUE;
        return TRUE;
    }
    return FALSE;
}

// Asks for the length first and then fetches the text into a buffer of that size. The caller
// passes the pair of messages that fits the control, so one routine serves both list boxes and
// combo boxes.
CString GetListItemText(HWND ctrl, int index, UINT lenMsg, UINT textMsg)
{
    CString text;
    int length = static_cast<int>(SendMessageA(ctrl, lenMsg, static_cast<WPARAM>(index), 0));
    if (length < 0) // CB_ERR / LB_ERR: no such item
        return text;
    SendMessageA(ctrl, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.GetBuffer(length)));
    text.ReleaseBuffer();
    return text;
}

// ---- CListCtrl ----

int CListCtrl::InsertColumn(int col, const char* heading, int format, int width)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = format;
    column.pszText = const_cast<char*>(heading ? heading : "");
    column.iSubItem = col;
    // A negative width leaves LVCF_WIDTH out of the mask, and the control then picks the width
    // itself. Zero is a real width and gives a hidden column.
    if (width >= 0) {
        column.mask |= LVCF_WIDTH;
        column.cx = width;
    }
    return static_cast<int>(
        SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&column)));
}

int CListCtrl::GetColumnCount() const
{
    // A list view has no message for its column count, so the header's items are counted instead.
    HWND header = GetHeaderCtrl();
    return header ? static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

int CListCtrl::InsertItem(int row, const char* text, int image)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<char*>(text ? text : "");
    if (image >= 0) {
        item.mask |= LVIF_IMAGE;
        item.iImage = image;
    }
    return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int row, int sub, const char* text)
{
    LVITEMA item = {};
    item.iSubItem = sub;
    item.pszText = const_cast<char*>(text ? text : "");
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int row, int sub) const
{
    // The control gives no length: grow the buffer until the text fits.
    CString text;
    // The sizes tried are 256, 1024, 4096, 16384 and 65536. A reply of size - 1 characters may
    // have been cut off, so 255 characters in the first round cause a second one with 1024. After
    // the last round the text is returned as it stands, at most 65535 characters.
    for (int size = 256; size <= 65536; size *= 4) {
        LVITEMA item = {};
        item.iSubItem = sub;
        item.pszText = text.GetBuffer(size);
        item.cchTextMax = size;
        int n =
            static_cast<int>(SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        text.ReleaseBuffer(n < 0 ? 0 : n);
        if (n < size - 1)
            break;
    }
    return text;
}

DWORD_PTR CListCtrl::GetItemData(int row) const
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // Zero is returned both for a failed call and for a row whose data is zero.
    return SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int row, DWORD_PTR data)
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = static_cast<LPARAM>(data);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemState(int row, UINT state, UINT mask)
{
    // The message reads only state and stateMask, so no item mask is set. Bits outside mask keep
    // their value, and row -1 applies the change to all rows.
    LVITEMA item = {};
    item.state = state;
    item.stateMask = mask;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::GetItemRect(int row, RECT* rect, int code) const
{
    if (!rect)
        return FALSE;
    // The message takes its input in the rectangle: left says which part of the row is wanted, and
    // the reply overwrites it.
    rect->left = code;
    return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(rect)));
}

int CListCtrl::HitTest(POINT pt, UINT* flags) const
{
    LVHITTESTINFO info = {};
    info.pt = pt;
    // The row is -1 when the point hits no item; the flags then tell where it lies, for example
    // below the last row.
    int row = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    if (flags)
        *flags = info.flags;
    return row;
}

// ---- CTabCtrl ----

int CTabCtrl::InsertItem(int i, const char* text)
{
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(text ? text : "");
    return static_cast<int>(SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)));
}

// ---- CToolTipCtrl ----

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style)
{
    return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, parent ? parent->m_hWnd : nullptr, nullptr);
}

// Builds the key by which the tooltip finds a tool, the pair of hwnd and uId. With id 0 the tool
// is a whole window: uId is its handle and hwnd its parent, or the window itself when it has none.
// With another id, say 5, hwnd is the tool window and uId is 5.
void CToolTipCtrl::FillTool(TTTOOLINFOA& ti, HWND tool, UINT_PTR id) const
{
    ti = {};
    // The size the common controls of Windows 2000 and later all accept.
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = id ? tool : ::GetParent(tool);
    if (!ti.hwnd)
        ti.hwnd = tool;
    ti.uId = id ? id : reinterpret_cast<UINT_PTR>(tool);
    if (!id)
        ti.uFlags = TTF_IDISHWND;
}

BOOL CToolTipCtrl::AddTool(HWND tool, const char* text, const RECT* rect, UINT_PTR id)
{
    TTTOOLINFOA ti;
    // A rectangle needs a numeric id, so 0 becomes 1 here; DelTool and UpdateTipText must then be
    // given 1 to find it. Without a rectangle the id is ignored and the whole window is the tool.
    FillTool(ti, tool, rect ? (id ? id : 1) : 0);
    // The tooltip subclasses the tool's window and sees its mouse messages itself, so these tools
    // need no RelayEvent.
    ti.uFlags |= TTF_SUBCLASS;
    ti.lpszText = const_cast<char*>(text ? text : "");
    if (rect)
        ti.rect = *rect;
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(HWND tool, UINT_PTR id)
{
    TTTOOLINFOA ti;
    FillTool(ti, tool, id);
    SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(const char* text, HWND tool, UINT_PTR id)
{
    TTTOOLINFOA ti;
    FillTool(ti, tool, id);
    ti.lpszText = const_cast<char*>(text ? text : "");
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

// ---- CMenu ----

BOOL CMenu::CreatePopupMenu()
{
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(UINT id)
{
    return Attach(::LoadMenuA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(id)));
}

BOOL CMenu::Attach(HMENU menu)
{
    return tvx::AttachHandle(m_hMenu, menu);
}

HMENU CMenu::Detach()
{
    return tvx::DetachHandle(m_hMenu);
}

BOOL CMenu::DestroyMenu()
{
    // Taking the handle out first means that a later call, such as the destructor's, finds nothing
    // left to destroy.
    HMENU menu = Detach();
    return menu ? ::DestroyMenu(menu) : FALSE;
}

CString CMenu::GetMenuString(UINT item, UINT flags) const
{
    CString text;
    // With no buffer the call returns only the length. Zero means no such item or an item without
    // text, and both give an empty string.
    int length = ::GetMenuStringA(m_hMenu, item, nullptr, 0, flags);
    if (length > 0) {
        ::GetMenuStringA(m_hMenu, item, text.GetBuffer(length), length + 1, flags);
        text.ReleaseBuffer();
    }
    return text;
}

// ---- CImageList ----

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
    // Creating over a held list would lose the only handle to it, so DeleteImageList or Detach has
    // to come first.
    if (m_hImageList)
        return FALSE;
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
}

BOOL CImageList::Attach(HIMAGELIST list)
{
    return tvx::AttachHandle(m_hImageList, list);
}

HIMAGELIST CImageList::Detach()
{
    return tvx::DetachHandle(m_hImageList);
}

BOOL CImageList::DeleteImageList()
{
    HIMAGELIST list = Detach();
    return list ? ImageList_Destroy(list) : FALSE;
}
