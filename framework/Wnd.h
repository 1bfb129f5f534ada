// CWnd: a window object bound to one system window, with message dispatch
// through a per-class message map.
//
// Binding. CreateEx subclasses the new window before its first message
// (WM_NCCREATE), whatever the class's own procedure is, so classes
// registered with DefWindowProc (RegisterWindowClass) and system control
// classes reach the map from WM_CREATE on. SubclassWindow / SubclassDlgItem
// bind an existing window (a dialog's control); Attach only binds the object
// without taking over the procedure. The binding ends at WM_NCDESTROY, after
// which PostNcDestroy runs (override it to `delete this` for heap windows);
// a window that fails during its own creation skips PostNcDestroy, so the
// creator, who sees the failure, still owns the object. A window object still
// subclassing its window when destroyed destroys the window; an attached one
// is only released.
//
// Dispatch, for each message: WindowProc -> OnWndMsg:
//  - WM_COMMAND from a control, WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM,
//    WM_CTLCOLOR*, WM_HSCROLL/WM_VSCROLL from a control: first offered to the
//    control's own object (OnChildNotify: its reflected entries, and the
//    owner-draw virtuals of the control classes);
//  - WM_COMMAND: OnCommand (map entries by id and notification code);
//    WM_NOTIFY: OnNotify (entries by control id and code);
//  - any message: the map entries of the class, then of its bases;
//  - unhandled: the window's previous procedure (Default / DefWindowProc).
// Handlers that want the default processing of the message they handle call
// Default(), or the base class handler (CWnd::OnCreate etc. do just that).
//
// Message maps:
//   class CMyWnd : public CWnd { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyWnd, CWnd)
//     ON_WM_CREATE()                      // int OnCreate(LPCREATESTRUCTA)
//     ON_WM_TIMER()                       // void OnTimer(UINT_PTR id)
//     ON_COMMAND(40001, OnAbout)          // void OnAbout()
//     ON_BN_CLICKED(110, OnNew)           // void OnNew()
//     ON_NOTIFY(NM_CLICK, 200, OnListClick)   // void f(NMHDR*, LRESULT*)
//     ON_MESSAGE(WM_TVX_X, OnX)           // LRESULT OnX(WPARAM, LPARAM)
//   END_MESSAGE_MAP()
// The ON_WM_ entries bind the handler of the standard name (see the list
// of handlers in CWnd below); their signature is checked at compile time.
#pragma once

#include <windows.h>

#include "TvxArray.h"
#include "TvxString.h"

class CWnd;

namespace tvx {

// One handler: calls the member function on the window with the message's
// arguments unpacked; the result is the message's result.
using MsgThunk = LRESULT (*)(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam);

struct MsgMapEntry {
    UINT nMessage; // the message (WM_COMMAND / WM_NOTIFY: with the two fields below)
    UINT nCode;    // notification code; TVX_CODE_COMMAND = menu, accelerator or click
    UINT nID;      // first and last control or command id
    UINT nLastID;
    MsgThunk pfn;
};

struct MsgMap {
    const MsgMap* (*pfnGetBaseMap)();
    const MsgMapEntry* pEntries;
};

// Entry code that matches WM_COMMAND codes 0 (menu, BN_CLICKED) and 1 (accelerator).
constexpr UINT TVX_CODE_COMMAND = 0xFFFFFFFFu;
// Reflected messages: a control's own entries for notifications its parent got.
constexpr UINT TVX_WM_REFLECT = 0xBC00;

template <class T> struct ClassOf;
template <class C, class R, class... A> struct ClassOf<R (C::*)(A...)> {
    using type = C;
};

template <auto F> LRESULT ThunkMessage(CWnd* w, UINT, WPARAM wp, LPARAM lp)
{
    using T = typename ClassOf<decltype(F)>::type;
    return (static_cast<T*>(w)->*F)(wp, lp);
}
template <auto F> LRESULT ThunkVoid(CWnd* w, UINT, WPARAM, LPARAM)
{
    using T = typename ClassOf<decltype(F)>::type;
    (static_cast<T*>(w)->*F)();
    return 0;
}
template <auto F> LRESULT ThunkCommandRange(CWnd* w, UINT, WPARAM wp, LPARAM)
{
    using T = typename ClassOf<decltype(F)>::type;
    (static_cast<T*>(w)->*F)(LOWORD(wp));
    return 0;
}
template <auto F> LRESULT ThunkNotify(CWnd* w, UINT, WPARAM, LPARAM lp)
{
    using T = typename ClassOf<decltype(F)>::type;
    LRESULT result = 0;
    (static_cast<T*>(w)->*F)(reinterpret_cast<NMHDR*>(lp), &result);
    return result;
}

} // namespace tvx

#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
    static const ::tvx::MsgMap* GetThisMessageMap();                                                                   \
    const ::tvx::MsgMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const ::tvx::MsgMap* theClass::GetMessageMap() const                                                               \
    {                                                                                                                  \
        return GetThisMessageMap();                                                                                    \
    }                                                                                                                  \
    const ::tvx::MsgMap* theClass::GetThisMessageMap()                                                                 \
    {                                                                                                                  \
        typedef theClass ThisClass;                                                                                    \
        typedef baseClass TheBaseClass;                                                                                \
        static const ::tvx::MsgMapEntry entries[] = {
#define END_MESSAGE_MAP()                                                                                              \
    {                                                                                                                  \
        0, 0, 0, 0, nullptr                                                                                            \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const ::tvx::MsgMap map = {&TheBaseClass::GetThisMessageMap, entries};                                      \
    return &map;                                                                                                       \
    }

// Generic entries.
#define ON_MESSAGE(msg, fn) {msg, 0, 0, 0, &::tvx::ThunkMessage<&ThisClass::fn>},
#define ON_COMMAND(id, fn)  {WM_COMMAND, ::tvx::TVX_CODE_COMMAND, id, id, &::tvx::ThunkVoid<&ThisClass::fn>},
#define ON_COMMAND_RANGE(first, last, fn)                                                                              \
    {WM_COMMAND, ::tvx::TVX_CODE_COMMAND, first, last, &::tvx::ThunkCommandRange<&ThisClass::fn>},
#define ON_CONTROL(code, id, fn) {WM_COMMAND, code, id, id, &::tvx::ThunkVoid<&ThisClass::fn>},
#define ON_CONTROL_RANGE(code, first, last, fn)                                                                        \
    {WM_COMMAND, code, first, last, &::tvx::ThunkCommandRange<&ThisClass::fn>},
#define ON_BN_CLICKED(id, fn)    ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn)     ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn)  ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn)    ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_NOTIFY(code, id, fn)  {WM_NOTIFY, (UINT)(code), id, id, &::tvx::ThunkNotify<&ThisClass::fn>},
// Entries of a control for notifications sent to its parent.
#define ON_NOTIFY_REFLECT(code, fn)                                                                                    \
    {::tvx::TVX_WM_REFLECT + WM_NOTIFY, (UINT)(code), 0, 0, &::tvx::ThunkNotify<&ThisClass::fn>},
#define ON_CONTROL_REFLECT(code, fn)                                                                                   \
    {::tvx::TVX_WM_REFLECT + WM_COMMAND, code, 0, 0, &::tvx::ThunkVoid<&ThisClass::fn>},
#define ON_MESSAGE_REFLECT(msg, fn) {::tvx::TVX_WM_REFLECT + (msg), 0, 0, 0, &::tvx::ThunkMessage<&ThisClass::fn>},

// Standard messages bound to the handler of the standard name.
#define TVX_ON_STD(msg, name)   {msg, 0, 0, 0, &CWnd::Crack_##name<&ThisClass::name>},
#define ON_WM_CREATE()          TVX_ON_STD(WM_CREATE, OnCreate)
#define ON_WM_DESTROY()         TVX_ON_STD(WM_DESTROY, OnDestroy)
#define ON_WM_CLOSE()           TVX_ON_STD(WM_CLOSE, OnClose)
#define ON_WM_TIMER()           TVX_ON_STD(WM_TIMER, OnTimer)
#define ON_WM_PAINT()           TVX_ON_STD(WM_PAINT, OnPaint)
#define ON_WM_ERASEBKGND()      TVX_ON_STD(WM_ERASEBKGND, OnEraseBkgnd)
#define ON_WM_SIZE()            TVX_ON_STD(WM_SIZE, OnSize)
#define ON_WM_SIZING()          TVX_ON_STD(WM_SIZING, OnSizing)
#define ON_WM_MOVE()            TVX_ON_STD(WM_MOVE, OnMove)
#define ON_WM_SHOWWINDOW()      TVX_ON_STD(WM_SHOWWINDOW, OnShowWindow)
#define ON_WM_HSCROLL()         TVX_ON_STD(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL()         TVX_ON_STD(WM_VSCROLL, OnVScroll)
#define ON_WM_KEYDOWN()         TVX_ON_STD(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP()           TVX_ON_STD(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR()            TVX_ON_STD(WM_CHAR, OnChar)
#define ON_WM_SYSCOMMAND()      TVX_ON_STD(WM_SYSCOMMAND, OnSysCommand)
#define ON_WM_SETFOCUS()        TVX_ON_STD(WM_SETFOCUS, OnSetFocus)
#define ON_WM_KILLFOCUS()       TVX_ON_STD(WM_KILLFOCUS, OnKillFocus)
#define ON_WM_MOUSEMOVE()       TVX_ON_STD(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_MOUSEWHEEL()      TVX_ON_STD(WM_MOUSEWHEEL, OnMouseWheel)
#define ON_WM_LBUTTONDOWN()     TVX_ON_STD(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP()       TVX_ON_STD(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK()   TVX_ON_STD(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN()     TVX_ON_STD(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP()       TVX_ON_STD(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK()   TVX_ON_STD(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_NCHITTEST()       TVX_ON_STD(WM_NCHITTEST, OnNcHitTest)
#define ON_WM_CONTEXTMENU()     TVX_ON_STD(WM_CONTEXTMENU, OnContextMenu)
#define ON_WM_DROPFILES()       TVX_ON_STD(WM_DROPFILES, OnDropFiles)
#define ON_WM_ACTIVATE()        TVX_ON_STD(WM_ACTIVATE, OnActivate)
#define ON_WM_ENABLE()          TVX_ON_STD(WM_ENABLE, OnEnable)
#define ON_WM_GETMINMAXINFO()   TVX_ON_STD(WM_GETMINMAXINFO, OnGetMinMaxInfo)
#define ON_WM_QUERYENDSESSION() TVX_ON_STD(WM_QUERYENDSESSION, OnQueryEndSession)
#define ON_WM_MEASUREITEM_REFLECT()                                                                                    \
    {::tvx::TVX_WM_REFLECT + WM_MEASUREITEM, 0, 0, 0, &CWnd::Crack_MeasureItem<&ThisClass::MeasureItem>},

// Thrown when a window class cannot be registered (the program's start then
// fails; the entry point catches it).
class CResourceException {};
[[noreturn]] void ThrowResourceException();

class CWnd : public CObject {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object bound to a window, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);

    // Registers a class whose procedure may be DefWindowProc (the window is
    // subclassed at creation). Already registered counts as success.
    static BOOL RegisterWindowClass(const WNDCLASSA& wc);
    // A class of the layer's own with these traits, registered once; its name.
    static const char* RegisterDefaultClass(UINT style = 0, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                            HICON icon = nullptr);

    BOOL CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menuOrId, void* param = nullptr);
    // A child (or top-level, with no parent) of rect's size; id is the control id.
    BOOL Create(const char* className, const char* title, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL DestroyWindow();

    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    BOOL Attach(HWND hwnd);
    HWND Detach();

    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual void PostNcDestroy() {}
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification of this control that its parent received.
    virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Owner draw (reached through the parent's WM_DRAWITEM / WM_MEASUREITEM
    // by the control classes that support it).
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}

    // Default processing of the message being handled.
    LRESULT Default();
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // Calls PreTranslateMessage of the bound windows from msg's window up to
    // its top-level window; TRUE when one consumed the message.
    static BOOL WalkPreTranslateTree(MSG* msg);

    // Thin wrappers.
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageA(m_hWnd, msg, wParam, lParam);
    }
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageA(m_hWnd, msg, wParam, lParam);
    }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
    CString GetWindowText() const;
    void SetFont(HFONT font, BOOL redraw = TRUE) { SendMessage(WM_SETFONT, (WPARAM)font, redraw); }
    HFONT GetFont() const { return (HFONT)SendMessage(WM_GETFONT); }
    BOOL MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, x, y, w, h, repaint);
    }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    }
    RECT GetClientRect() const;
    RECT GetWindowRect() const;
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    DWORD GetStyle() const { return (DWORD)::GetWindowLongPtrA(m_hWnd, GWL_STYLE); }
    DWORD GetExStyle() const { return (DWORD)::GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void SetDlgItemText(int id, const char* text) { ::SetDlgItemTextA(m_hWnd, id, text); }
    CString GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
    UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const
    {
        return ::GetDlgItemInt(m_hWnd, id, ok, isSigned);
    }
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK)
    {
        return ::MessageBoxA(m_hWnd, text, caption, type);
    }
    // Sends the message to every descendant window.
    void SendMessageToDescendants(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Message-map support.
    virtual const tvx::MsgMap* GetMessageMap() const { return GetThisMessageMap(); }
    static const tvx::MsgMap* GetThisMessageMap();

    // Handlers of the standard messages: the default processing unless
    // overridden and put in the map with ON_WM_xxx().
    int OnCreate(LPCREATESTRUCTA) { return (int)Default(); }
    void OnDestroy() { Default(); }
    void OnClose() { Default(); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnPaint() { Default(); }
    BOOL OnEraseBkgnd(HDC) { return (BOOL)Default(); }
    void OnSize(UINT, int, int) { Default(); }
    void OnSizing(UINT, LPRECT) { Default(); }
    void OnMove(int, int) { Default(); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    void OnHScroll(UINT, UINT, HWND) { Default(); }
    void OnVScroll(UINT, UINT, HWND) { Default(); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnKeyUp(UINT, UINT, UINT) { Default(); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnSetFocus(HWND) { Default(); }
    void OnKillFocus(HWND) { Default(); }
    void OnMouseMove(UINT, POINT) { Default(); }
    BOOL OnMouseWheel(UINT, short, POINT) { return (BOOL)Default(); }
    void OnLButtonDown(UINT, POINT) { Default(); }
    void OnLButtonUp(UINT, POINT) { Default(); }
    void OnLButtonDblClk(UINT, POINT) { Default(); }
    void OnRButtonDown(UINT, POINT) { Default(); }
    void OnRButtonUp(UINT, POINT) { Default(); }
    void OnRButtonDblClk(UINT, POINT) { Default(); }
    LRESULT OnNcHitTest(POINT) { return Default(); }
    void OnContextMenu(HWND, POINT) { Default(); }
    void OnDropFiles(HDROP) { Default(); }
    void OnActivate(UINT, HWND, BOOL) { Default(); }
    void OnEnable(BOOL) { Default(); }
    void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
    BOOL OnQueryEndSession() { return (BOOL)Default(); }

    // Crackers used by the ON_WM_ entries.
#define TVX_CRACK(name, body)                                                                                          \
    template <auto F> static LRESULT Crack_##name(CWnd* w, UINT, WPARAM wp, LPARAM lp)                                 \
    {                                                                                                                  \
        using T = typename tvx::ClassOf<decltype(F)>::type;                                                            \
        T* p = static_cast<T*>(w);                                                                                     \
        body                                                                                                           \
    }
    TVX_CRACK(OnCreate, return (p->*F)(reinterpret_cast<LPCREATESTRUCTA>(lp));)
    TVX_CRACK(OnDestroy, (p->*F)(); return 0;)
    TVX_CRACK(OnClose, (p->*F)(); return 0;)
    TVX_CRACK(OnTimer, (p->*F)((UINT_PTR)wp); return 0;)
    TVX_CRACK(OnPaint, (p->*F)(); return 0;)
    TVX_CRACK(OnEraseBkgnd, return (p->*F)((HDC)wp);)
    TVX_CRACK(OnSize, (p->*F)((UINT)wp, (short)LOWORD(lp), (short)HIWORD(lp)); return 0;)
    TVX_CRACK(OnSizing, (p->*F)((UINT)wp, (LPRECT)lp); return TRUE;)
    TVX_CRACK(OnMove, (p->*F)((short)LOWORD(lp), (short)HIWORD(lp)); return 0;)
    TVX_CRACK(OnShowWindow, (p->*F)((BOOL)wp, (UINT)lp); return 0;)
    TVX_CRACK(OnHScroll, (p->*F)(LOWORD(wp), (short)HIWORD(wp), (HWND)lp); return 0;)
    TVX_CRACK(OnVScroll, (p->*F)(LOWORD(wp), (short)HIWORD(wp), (HWND)lp); return 0;)
    TVX_CRACK(OnKeyDown, (p->*F)((UINT)wp, LOWORD(lp), HIWORD(lp)); return 0;)
    TVX_CRACK(OnKeyUp, (p->*F)((UINT)wp, LOWORD(lp), HIWORD(lp)); return 0;)
    TVX_CRACK(OnChar, (p->*F)((UINT)wp, LOWORD(lp), HIWORD(lp)); return 0;)
    TVX_CRACK(OnSysCommand, (p->*F)((UINT)wp, lp); return 0;)
    TVX_CRACK(OnSetFocus, (p->*F)((HWND)wp); return 0;)
    TVX_CRACK(OnKillFocus, (p->*F)((HWND)wp); return 0;)
    TVX_CRACK(OnMouseMove, (p->*F)((UINT)wp, PointOf(lp)); return 0;)
    TVX_CRACK(OnMouseWheel, return (p->*F)(LOWORD(wp), (short)HIWORD(wp), PointOf(lp));)
    TVX_CRACK(OnLButtonDown, (p->*F)((UINT)wp, PointOf(lp)); return 0;)
    TVX_CRACK(OnLButtonUp, (p->*F)((UINT)wp, PointOf(lp)); return 0;)
    TVX_CRACK(OnLButtonDblClk, (p->*F)((UINT)wp, PointOf(lp)); return 0;)
    TVX_CRACK(OnRButtonDown, (p->*F)((UINT)wp, PointOf(lp)); return 0;)
    TVX_CRACK(OnRButtonUp, (p->*F)((UINT)wp, PointOf(lp)); return 0;)
    TVX_CRACK(OnRButtonDblClk, (p->*F)((UINT)wp, PointOf(lp)); return 0;)
    TVX_CRACK(OnNcHitTest, return (p->*F)(PointOf(lp));)
    TVX_CRACK(OnContextMenu, (p->*F)((HWND)wp, PointOf(lp)); return 0;)
    TVX_CRACK(OnDropFiles, (p->*F)((HDROP)wp); return 0;)
    TVX_CRACK(OnActivate, (p->*F)(LOWORD(wp), (HWND)lp, (BOOL)HIWORD(wp)); return 0;)
    TVX_CRACK(OnEnable, (p->*F)((BOOL)wp); return 0;)
    TVX_CRACK(OnGetMinMaxInfo, (p->*F)((MINMAXINFO*)lp); return 0;)
    TVX_CRACK(OnQueryEndSession, return (p->*F)();)
    TVX_CRACK(MeasureItem, (void)wp; (p->*F)((LPMEASUREITEMSTRUCT)lp); return TRUE;)
#undef TVX_CRACK

    // Signed client or screen coordinates of a mouse message.
    static POINT PointOf(LPARAM lp)
    {
        return POINT{(short)LOWORD(lp), (short)HIWORD(lp)};
    }

protected:
    // Binds this object to hwnd and installs the layer's procedure.
    BOOL BindAndSubclass(HWND hwnd);
    // The next window created on this thread is bound to this object.
    void HookWindowCreate();
    static void UnhookWindowCreate();

    WNDPROC m_pfnSuper = nullptr; // procedure the binding replaced

private:
    friend LRESULT CALLBACK TvxStdWndProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK TvxCbtHook(int, WPARAM, LPARAM);
    BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL ReflectToChild(HWND child, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void OnNcDestroyed();

    bool m_bSubclassed = false; // our procedure is installed (not only Attach)
    bool m_bCreating = false;   // inside CreateEx / dialog creation

protected:
    // Calls the first map entry (this class, then its bases) that matches.
    BOOL DispatchMap(UINT msg, UINT code, UINT id, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Marks a creation in progress: a window destroyed during its own creation
    // does not run PostNcDestroy (the creator still owns the object).
    void SetCreating(bool creating)
    {
        m_bCreating = creating;
    }
};

// Windows of the thread's common controls are registered once per process.
void EnsureCommonControls();
