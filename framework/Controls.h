// Control wrappers: thin CWnd classes over the system and common controls,
// created with Create(...) or bound to a dialog's control with
// SubclassDlgItem / DDX_Control. Being bound, they receive their reflected
// notifications (ON_NOTIFY_REFLECT, ON_CONTROL_REFLECT) and, with an
// owner-draw style, their DrawItem / MeasureItem calls.
//
// Also here: CMenu (popup menus), CImageList (also the drag image of a list
// view); both own their handle and free it when destroyed.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "Wnd.h"

// Owner draw: WM_DRAWITEM / WM_MEASUREITEM reflected to DrawItem / MeasureItem.
class COwnerDrawCtrl : public CWnd {
public:
    // TRUE ends the handling of the message, with the reply in *result. The structure is passed on
    // by pointer, so the sizes MeasureItem writes go straight back to the system.
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Push buttons, check boxes, radio buttons and group boxes are all this class; the BS_ bits of the
// style choose the kind.
class CButton : public COwnerDrawCtrl {
public:
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create("BUTTON", text, style, rect, parent, id);
    }
    // BST_UNCHECKED, BST_CHECKED or, for three-state buttons, BST_INDETERMINATE, so comparing with
    // TRUE misses the third state.
    int GetCheck() const { return (int)SendMessage(BM_GETCHECK); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, (WPARAM)check); }
    // A set of bits that mixes check state, pushed state and focus; test single bits instead of
    // comparing the whole value.
    UINT GetState() const { return (UINT)SendMessage(BM_GETSTATE); }
    // Changes only the pressed look; it does not click the button or alter its check.
    void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, (WPARAM)highlight); }
    // Returns the image set before, or null. The button frees neither, so the caller must keep the
    // new one alive while it is shown.
    HBITMAP SetBitmap(HBITMAP bitmap) { return (HBITMAP)SendMessage(BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap); }
    HICON SetIcon(HICON icon) { return (HICON)SendMessage(BM_SETIMAGE, IMAGE_ICON, (LPARAM)icon); }
};

class CStatic : public COwnerDrawCtrl {
public:
    // The default id is the 16-bit form of -1, the usual id of labels that are never looked up.
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF)
    {
        return CWnd::Create("STATIC", text, style, rect, parent, id);
    }
    HICON SetIcon(HICON icon) { return (HICON)SendMessage(STM_SETICON, (WPARAM)icon); }
    HBITMAP SetBitmap(HBITMAP bitmap) { return (HBITMAP)SendMessage(STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap); }
};

class CEdit : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create("EDIT", "", style, rect, parent, id);
    }
    // Limits what the user can type or paste; text set by the program may be longer. Zero selects
    // the control's largest limit.
    void LimitText(int chars) { SendMessage(EM_LIMITTEXT, (WPARAM)chars); }
    // SetSel(0, -1) selects the whole text, and a start of -1 removes the selection. The view does
    // not scroll to the caret.
    void SetSel(int start, int end) { SendMessage(EM_SETSEL, (WPARAM)start, end); }
    void SetReadOnly(BOOL readOnly = TRUE) { SendMessage(EM_SETREADONLY, (WPARAM)readOnly); }
};

// Shared by combo and list boxes: the text of item i (empty when i is invalid).
CString GetListItemText(HWND ctrl, int index, UINT lenMsg, UINT textMsg);

// Items are counted from 0, and methods that return an index or a count report failure as CB_ERR
// (-1), or CB_ERRSPACE (-2) when memory runs out.
class CComboBox : public COwnerDrawCtrl {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create("COMBOBOX", "", style, rect, parent, id);
    }
    // Use the returned index for SetItemData: with CBS_SORT the string lands at its sorted place,
    // not at the end.
    int AddString(const char* text) { return (int)SendMessage(CB_ADDSTRING, 0, (LPARAM)text); }
    // Ignores CBS_SORT; an index of -1 appends.
    int InsertString(int i, const char* text) { return (int)SendMessage(CB_INSERTSTRING, (WPARAM)i, (LPARAM)text); }
    // Returns the number of items left, and the items behind i move down by one. Delete several
    // from the highest index downwards.
    int DeleteString(int i) { return (int)SendMessage(CB_DELETESTRING, (WPARAM)i); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return (int)SendMessage(CB_GETCOUNT); }
    int GetCurSel() const { return (int)SendMessage(CB_GETCURSEL); }
    // No CBN_SELCHANGE follows, so the caller must do what its handler would. An index of -1
    // clears the selection and also returns CB_ERR, which is no failure in that case.
    int SetCurSel(int i) { return (int)SendMessage(CB_SETCURSEL, (WPARAM)i); }
    CString GetLBText(int i) const { return GetListItemText(m_hWnd, i, CB_GETLBTEXTLEN, CB_GETLBTEXT); }
    // A failure returns CB_ERR, which can't be told from stored data of -1.
    DWORD_PTR GetItemData(int i) const { return (DWORD_PTR)SendMessage(CB_GETITEMDATA, (WPARAM)i); }
    int SetItemData(int i, DWORD_PTR data) { return (int)SendMessage(CB_SETITEMDATA, (WPARAM)i, (LPARAM)data); }
    // Compares whole strings without regard to case. The search starts behind item after and wraps
    // round; -1 searches from the top.
    int FindStringExact(int after, const char* text) const
    {
        return (int)SendMessage(CB_FINDSTRINGEXACT, (WPARAM)after, (LPARAM)text);
    }
    // Matches the beginning of an item, unlike FindStringExact: "Vid" finds and selects "Video".
    // When nothing matches, the selection stays as it was.
    int SelectString(int after, const char* text)
    {
        return (int)SendMessage(CB_SELECTSTRING, (WPARAM)after, (LPARAM)text);
    }
};

// Works like the combo box with the LB_ messages. The style decides whether GetCurSel and
// SetCurSel (single selection) or GetSel, SetSel and GetSelCount (multiple selection) are the
// right calls.
class CListBox : public COwnerDrawCtrl {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create("LISTBOX", "", style, rect, parent, id);
    }
    int AddString(const char* text) { return (int)SendMessage(LB_ADDSTRING, 0, (LPARAM)text); }
    int InsertString(int i, const char* text) { return (int)SendMessage(LB_INSERTSTRING, (WPARAM)i, (LPARAM)text); }
    int DeleteString(int i) { return (int)SendMessage(LB_DELETESTRING, (WPARAM)i); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return (int)SendMessage(LB_GETCOUNT); }
    // LB_ERR when nothing is selected. In a multiple-selection box this is the item with the
    // focus, selected or not.
    int GetCurSel() const { return (int)SendMessage(LB_GETCURSEL); }
    int SetCurSel(int i) { return (int)SendMessage(LB_SETCURSEL, (WPARAM)i); }
    int GetSel(int i) const { return (int)SendMessage(LB_GETSEL, (WPARAM)i); }
    // For multiple-selection boxes only. The message takes the flag first and the index second,
    // the reverse of this method; an index of -1 applies to all items.
    int SetSel(int i, BOOL select = TRUE) { return (int)SendMessage(LB_SETSEL, (WPARAM)select, i); }
    int GetSelCount() const { return (int)SendMessage(LB_GETSELCOUNT); }
    CString GetText(int i) const { return GetListItemText(m_hWnd, i, LB_GETTEXTLEN, LB_GETTEXT); }
    DWORD_PTR GetItemData(int i) const { return (DWORD_PTR)SendMessage(LB_GETITEMDATA, (WPARAM)i); }
    int SetItemData(int i, DWORD_PTR data) { return (int)SendMessage(LB_SETITEMDATA, (WPARAM)i, (LPARAM)data); }
    int GetTopIndex() const { return (int)SendMessage(LB_GETTOPINDEX); }
};

// List view, mostly in report mode.
class CListCtrl : public COwnerDrawCtrl {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create(WC_LISTVIEWA, "", style, rect, parent, id);
    }
    DWORD GetExtendedStyle() const { return (DWORD)SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE); }
    // The zero mask replaces the whole set of extended styles, so to add one, combine it with
    // GetExtendedStyle first. Returns the former set.
    DWORD SetExtendedStyle(DWORD exStyle)
    {
        return (DWORD)SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)exStyle);
    }
    // Index of the new column, -1 on failure. format: LVCFMT_LEFT / CENTER / RIGHT.
    int InsertColumn(int col, const char* heading, int format = LVCFMT_LEFT, int width = -1);
    BOOL DeleteColumn(int col) { return (BOOL)SendMessage(LVM_DELETECOLUMN, (WPARAM)col); }
    int GetColumnCount() const;
    int GetColumnWidth(int col) const { return (int)SendMessage(LVM_GETCOLUMNWIDTH, (WPARAM)col); }
    // Index of the new row, -1 on failure.
    int InsertItem(int row, const char* text, int image = -1);
    // Column 0 is the row's own label and further columns count from 1. The row must already
    // exist, so InsertItem comes first.
    BOOL SetItemText(int row, int sub, const char* text);
    CString GetItemText(int row, int sub) const;
    BOOL DeleteItem(int row) { return (BOOL)SendMessage(LVM_DELETEITEM, (WPARAM)row); }
    BOOL DeleteAllItems() { return (BOOL)SendMessage(LVM_DELETEALLITEMS); }
    int GetItemCount() const { return (int)SendMessage(LVM_GETITEMCOUNT); }
    DWORD_PTR GetItemData(int row) const;
    BOOL SetItemData(int row, DWORD_PTR data);
    // Only the bits named in mask are meaningful in the result, so a state not asked for can't be
    // seen.
    UINT GetItemState(int row, UINT mask) const
    {
        return (UINT)SendMessage(LVM_GETITEMSTATE, (WPARAM)row, (LPARAM)mask);
    }
    BOOL SetItemState(int row, UINT state, UINT mask);
    // Check box of a row (LVS_EX_CHECKBOXES or the state image).
    BOOL GetCheck(int row) const { return ((GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1; }
    // The check box is a state image counted from 1: image 1 is empty and image 2 is ticked.
    // Ticking stores 2 << 12 = 0x2000, from which GetCheck computes 2 - 1 = 1. A row without a
    // state image gives 0 - 1, which is not 1, and so counts as unchecked.
    BOOL SetCheck(int row, BOOL check = TRUE)
    {
        return SetItemState(row, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
    // The search begins behind start, so -1 includes row 0. To walk the selected rows, pass
    // LVNI_SELECTED and feed each result back in until -1 comes.
    int GetNextItem(int start, int flags) const
    {
        return (int)SendMessage(LVM_GETNEXTITEM, (WPARAM)start, MAKELPARAM(flags, 0));
    }
    UINT GetSelectedCount() const { return (UINT)SendMessage(LVM_GETSELECTEDCOUNT); }
    // The row from which a Shift selection extends, or -1; it need not be a selected row.
    int GetSelectionMark() const { return (int)SendMessage(LVM_GETSELECTIONMARK); }
    int SetSelectionMark(int row) { return (int)SendMessage(LVM_SETSELECTIONMARK, 0, row); }
    // With partialOk TRUE a row that is partly visible is left where it is; FALSE scrolls until it
    // shows in full.
    BOOL EnsureVisible(int row, BOOL partialOk) { return (BOOL)SendMessage(LVM_ENSUREVISIBLE, (WPARAM)row, partialOk); }
    BOOL GetItemRect(int row, RECT* rect, int code) const;
    int HitTest(POINT pt, UINT* flags = nullptr) const;
    int GetTopIndex() const { return (int)SendMessage(LVM_GETTOPINDEX); }
    int GetCountPerPage() const { return (int)SendMessage(LVM_GETCOUNTPERPAGE); }
    // Both distances are pixels in report mode, where the vertical one is rounded to whole rows.
    BOOL Scroll(int dx, int dy) { return (BOOL)SendMessage(LVM_SCROLL, (WPARAM)dx, dy); }
    // Only marks the rows, both ends included, as needing paint; they are drawn with the next
    // WM_PAINT.
    BOOL RedrawItems(int first, int last) { return (BOOL)SendMessage(LVM_REDRAWITEMS, (WPARAM)first, last); }
    // Without LVS_SHAREIMAGELISTS the list view destroys its image lists together with its window.
    // A list held by a CImageList therefore needs that style or a Detach, or it would be destroyed
    // twice. Returns the list used before.
    HIMAGELIST SetImageList(HIMAGELIST list, int kind)
    {
        return (HIMAGELIST)SendMessage(LVM_SETIMAGELIST, (WPARAM)kind, (LPARAM)list);
    }
    HWND GetHeaderCtrl() const { return (HWND)SendMessage(LVM_GETHEADER); }
};

class CSliderCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create(TRACKBAR_CLASSA, "", style, rect, parent, id);
    }
    // The minimum is set without a redraw, so the control is drawn at most once, with both limits
    // in place.
    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE)
    {
        SendMessage(TBM_SETRANGEMIN, FALSE, minPos);
        SendMessage(TBM_SETRANGEMAX, redraw, maxPos);
    }
    int GetRangeMin() const { return (int)SendMessage(TBM_GETRANGEMIN); }
    int GetRangeMax() const { return (int)SendMessage(TBM_GETRANGEMAX); }
    int GetPos() const { return (int)SendMessage(TBM_GETPOS); }
    // The control clamps the position to its range, so call SetRange first: with the default range
    // of 0 to 100, a position of 500 ends up as 100.
    void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
    // Takes effect only with TBS_AUTOTICKS. A frequency of 10 on a range of 0 to 100 puts a tick
    // at every tenth position.
    void SetTicFreq(int freq) { SendMessage(TBM_SETTICFREQ, (WPARAM)freq); }
    int SetPageSize(int size) { return (int)SendMessage(TBM_SETPAGESIZE, 0, size); }
};

class CSpinButtonCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create(UPDOWN_CLASSA, "", style, rect, parent, id);
    }
    // A lower value greater than the upper one is accepted and turns the direction of the arrows
    // round.
    void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, (WPARAM)lower, upper); }
    void GetRange32(int& lower, int& upper) const { SendMessage(UDM_GETRANGE32, (WPARAM)&lower, (LPARAM)&upper); }
    // The error flag becomes TRUE when no valid value could be read, for example when the buddy's
    // text is not a number. Without it, such a failure can't be told from a real position.
    int GetPos32(BOOL* error = nullptr) const { return (int)SendMessage(UDM_GETPOS32, 0, (LPARAM)error); }
    int SetPos32(int pos) { return (int)SendMessage(UDM_SETPOS32, 0, pos); }
    // The buddy is the window, usually an edit box, whose value the arrows change. Returns the
    // former buddy.
    HWND SetBuddy(HWND buddy) { return (HWND)SendMessage(UDM_SETBUDDY, (WPARAM)buddy); }
};

class CProgressCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create(PROGRESS_CLASSA, "", style, rect, parent, id);
    }
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, (WPARAM)lower, upper); }
    // Returns the position before the change, as StepIt does too.
    int SetPos(int pos) { return (int)SendMessage(PBM_SETPOS, (WPARAM)pos); }
    int GetPos() const { return (int)SendMessage(PBM_GETPOS); }
    int SetStep(int step) { return (int)SendMessage(PBM_SETSTEP, (WPARAM)step); }
    // Advances by the SetStep amount, and starts over from the beginning once the maximum is
    // passed.
    int StepIt() { return (int)SendMessage(PBM_STEPIT); }
};

class CDateTimeCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create(DATETIMEPICK_CLASSA, "", style, rect, parent, id);
    }
    // A null format brings back the default display. Literal text inside a format goes in single
    // quotes.
    BOOL SetFormat(const char* format) { return (BOOL)SendMessage(DTM_SETFORMATA, 0, (LPARAM)format); }
    // GDT_VALID, or GDT_NONE for an unchecked DTS_SHOWNONE picker.
    DWORD GetTime(SYSTEMTIME* time) const { return (DWORD)SendMessage(DTM_GETSYSTEMTIME, 0, (LPARAM)time); }
    // A null time clears the picker's check box, which works only with DTS_SHOWNONE; GetTime then
    // reports GDT_NONE.
    BOOL SetTime(const SYSTEMTIME* time)
    {
        return (BOOL)SendMessage(DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE, (LPARAM)time);
    }
};

class CTabCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CWnd::Create(WC_TABCONTROLA, "", style, rect, parent, id);
    }
    // An index beyond the last tab appends. Returns the new tab's index, or -1 on failure.
    int InsertItem(int i, const char* text);
    int GetItemCount() const { return (int)SendMessage(TCM_GETITEMCOUNT); }
    int GetCurSel() const { return (int)SendMessage(TCM_GETCURSEL); }
    // Returns the tab selected before. No TCN_SELCHANGE is sent, so the caller must switch the
    // visible page itself.
    int SetCurSel(int i) { return (int)SendMessage(TCM_SETCURSEL, (WPARAM)i); }
    BOOL DeleteAllItems() { return (BOOL)SendMessage(TCM_DELETEALLITEMS); }
    BOOL GetItemRect(int i, RECT* rect) const { return (BOOL)SendMessage(TCM_GETITEMRECT, (WPARAM)i, (LPARAM)rect); }
    // With larger FALSE a window rectangle shrinks to the area where pages go; with TRUE a page
    // rectangle grows to the window size it needs. The result replaces the input.
    void AdjustRect(BOOL larger, RECT* rect) { SendMessage(TCM_ADJUSTRECT, (WPARAM)larger, (LPARAM)rect); }
};

class CToolTipCtrl : public CWnd {
public:
    // A popup tooltip window owned by parent's window.
    BOOL Create(CWnd* parent, DWORD style = TTS_ALWAYSTIP);
    // A tool for a whole window (its id is the window handle), or for a
    // rectangle of it with a numeric id when rect is given.
    BOOL AddTool(HWND tool, const char* text, const RECT* rect = nullptr, UINT_PTR id = 0);
    // The tool and id must name the same tool as in AddTool; 0 means the one for the whole window.
    void DelTool(HWND tool, UINT_PTR id = 0);
    void UpdateTipText(const char* text, HWND tool, UINT_PTR id = 0);
    int GetToolCount() const { return (int)SendMessage(TTM_GETTOOLCOUNT); }
    // An inactive tooltip shows nothing but keeps its tools.
    void Activate(BOOL active) { SendMessage(TTM_ACTIVATE, (WPARAM)active); }
    // Setting a width also allows several lines: longer text wraps, and line breaks in it take
    // effect. -1 returns to a single line of any length.
    int SetMaxTipWidth(int width) { return (int)SendMessage(TTM_SETMAXTIPWIDTH, 0, width); }
    // Hands a mouse message of a tool window to the tooltip.
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, (LPARAM)msg); }

private:
    // Adding, deleting and updating all build the key here, so they agree on how a tool is
    // identified.
    void FillTool(TTTOOLINFOA& ti, HWND tool, UINT_PTR id) const;
};

class CMenu {
public:
    CMenu() = default;
    // Two copies would hold the same handle, and each destructor would destroy it.
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu() { DestroyMenu(); }

    HMENU m_hMenu = nullptr;
    // Lends the handle to system calls; ownership stays with this object.
    operator HMENU() const { return m_hMenu; }

    BOOL CreatePopupMenu();
    // A menu resource loads as a menu bar. To show it as a context menu, take a popup out of it
    // with GetSubMenu.
    BOOL LoadMenu(UINT id);
    BOOL Attach(HMENU menu);
    // The caller becomes the owner. Use it when a window or a parent menu takes the menu over,
    // since those destroy it themselves.
    HMENU Detach();
    BOOL DestroyMenu();

    // With MF_POPUP, id is the handle of the submenu, which this menu then owns; a CMenu that held
    // it must Detach it. The defaults for id and text suit MF_SEPARATOR.
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr)
    {
        return ::AppendMenuA(m_hMenu, flags, id, text);
    }
    // The popup at position pos (owned by this menu), or null.
    HMENU GetSubMenu(int pos) const { return ::GetSubMenu(m_hMenu, pos); }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    // Gives (UINT)-1 for an item that opens a submenu, since such an item has no command id.
    UINT GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
    UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
    // The value combines MF_CHECKED or MF_UNCHECKED with MF_BYPOSITION when item is a position;
    // otherwise item is a command id. EnableMenuItem takes its flags in the same way.
    DWORD CheckMenuItem(UINT item, UINT check) { return ::CheckMenuItem(m_hMenu, item, check); }
    UINT EnableMenuItem(UINT item, UINT enable) { return ::EnableMenuItem(m_hMenu, item, enable); }
    BOOL SetDefaultItem(UINT item, BOOL byPos = FALSE) { return ::SetMenuDefaultItem(m_hMenu, item, byPos); }
    CString GetMenuString(UINT item, UINT flags) const;
    // Shows the menu (or its popup hmenu) at a screen point; the command goes
    // to owner, or is returned with TPM_RETURNCMD.
    BOOL TrackPopupMenu(UINT flags, int x, int y, HWND owner) const
    {
        return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner, nullptr);
    }
};

class CImageList {
public:
    CImageList() = default;
    // Not copyable, because both copies would destroy the one list.
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    ~CImageList() { DeleteImageList(); }

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }

    // flags: ILC_COLOR24 | ILC_MASK and the like.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL Attach(HIMAGELIST list);
    // Leaves the list alive and hands it to the caller, for instance for a list view that destroys
    // its own lists.
    HIMAGELIST Detach();
    BOOL DeleteImageList();

    // Index of the added image, -1 on failure. The bitmaps stay the caller's.
    int Add(HBITMAP bitmap, HBITMAP mask) { return ImageList_Add(m_hImageList, bitmap, mask); }
    // Pixels of maskColor become transparent, which needs a list created with ILC_MASK. A wide
    // bitmap is cut into several images: 64 pixels at a width of 16 add four, and the index is
    // that of the first.
    int Add(HBITMAP bitmap, COLORREF maskColor) { return ImageList_AddMasked(m_hImageList, bitmap, maskColor); }
    // The icon is copied into the list, so the caller may destroy its own afterwards.
    int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    BOOL Draw(HDC dc, int image, int x, int y, UINT style) const
    {
        return ImageList_Draw(m_hImageList, image, dc, x, y, style);
    }

    // Dragging with this list's image (one drag at a time per thread).
    BOOL BeginDrag(int image, POINT hotSpot) { return ImageList_BeginDrag(m_hImageList, image, hotSpot.x, hotSpot.y); }
    // Shows the drag image and locks updates of the window. The point counts from the window's
    // upper left corner, not from its client area, so borders and caption must be added to client
    // coordinates.
    static BOOL DragEnter(HWND lock, POINT pt) { return ImageList_DragEnter(lock, pt.x, pt.y); }
    static BOOL DragMove(POINT pt) { return ImageList_DragMove(pt.x, pt.y); }
    // Hides the image and unlocks the window. It pairs with DragEnter and belongs before EndDrag.
    static BOOL DragLeave(HWND lock) { return ImageList_DragLeave(lock); }
    // Hides or shows the image without ending the drag. Hide it while something beneath is
    // redrawn, such as a drop highlight, or traces stay on the screen.
    static BOOL DragShowNolock(BOOL show) { return ImageList_DragShowNolock(show); }
    // Closes what BeginDrag started and frees the temporary drag image; the list itself is
    // unchanged.
    static void EndDrag() { ImageList_EndDrag(); }
};
