/*
 * Ties CWnd objects to system windows and routes the windows' messages to member functions. The
 * link is held on both sides: a window property stores the object pointer and m_hWnd stores the
 * handle. CreateEx leaves the object in a thread-local slot that a CBT hook empties, so the
 * binding exists before the first message. After that a message passes through TvxStdWndProc,
 * WindowProc and OnWndMsg to the map entries, or to the replaced procedure when no entry takes it.
 * WM_NCDESTROY undoes the link, and the object may delete itself at that point.
 */
#include "Wnd.h"

#include <commctrl.h>

#include <mutex>
#include <set>
#include <string>

#include "App.h"

namespace {

const char kObjectProp[] = "TvxWndObject";

// The message being handled on this thread, for Default(). Kept per thread,
// not per object, because a handler may destroy (and delete) its object.
struct CurrentMsg {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
thread_local CurrentMsg t_current = {0, 0, 0};

// Window creation hook: the next window created on the thread is bound to
// t_pWndInit before it gets its first message.
thread_local CWnd* t_pWndInit = nullptr;
thread_local HHOOK t_hCbtHook = nullptr;
// Creations nest when a WM_CREATE handler creates child windows; the depth lets them share one
// hook, removed when the outermost creation ends.
thread_local int t_nHookDepth = 0;

} // namespace

void ThrowResourceException()
{
    throw CResourceException();
}

void EnsureCommonControls()
{
    // The static initializer runs once even with several threads calling; a failed result is kept
    // too, so it is not retried.
    static const bool done = [] {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_TAB_CLASSES |
                                                     ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS |
                                                     ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)done;
}

LRESULT CALLBACK TvxStdWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    // The procedure can outlive the binding: UnsubclassWindow leaves it in place when another
    // procedure was installed on top.
    if (!wnd)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    // A handler may send further messages that re-enter here. Saving and restoring keeps Default()
    // working on the outer message after the inner one returns.
    CurrentMsg saved = t_current;
    t_current = {msg, wParam, lParam};
    LRESULT result = wnd->WindowProc(msg, wParam, lParam);
    t_current = saved;
    // The handler may have deleted the object, so wnd is not dereferenced until the property
    // confirms that it is still bound. The pointer comparison itself touches no object memory.
    if (msg == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd)
        wnd->OnNcDestroyed();
    return result;
}

LRESULT CALLBACK TvxCbtHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && t_pWndInit) {
        CWnd* wnd = t_pWndInit;
        // Cleared before binding, so that windows created later, for example by this one's
        // WM_CREATE, are not taken for the same object.
        t_pWndInit = nullptr;
        wnd->BindAndSubclass(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(t_hCbtHook, code, wParam, lParam);
}

void CWnd::HookWindowCreate()
{
    if (t_nHookDepth++ == 0)
        t_hCbtHook = SetWindowsHookExA(WH_CBT, TvxCbtHook, nullptr, GetCurrentThreadId());
    t_pWndInit = this;
}

void CWnd::UnhookWindowCreate()
{
    t_pWndInit = nullptr;
    if (t_nHookDepth > 0 && --t_nHookDepth == 0 && t_hCbtHook) {
        UnhookWindowsHookEx(t_hCbtHook);
        t_hCbtHook = nullptr;
    }
}

// The virtual calls made while the window is destroyed here resolve to CWnd's own versions, so a
// derived PostNcDestroy that deletes the object does not run a second time. OnNcDestroyed normally
// clears m_hWnd; the final test covers attached windows and a failed DestroyWindow.
CWnd::~CWnd()
{
    if (!m_hWnd)
        return;
    if (m_bSubclassed)
        ::DestroyWindow(m_hWnd);
    if (m_hWnd)
        Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    return hwnd ? static_cast<CWnd*>(GetPropA(hwnd, kObjectProp)) : nullptr;
}

// End of each map chain: no base and just the terminator entry, so a search that gets this far
// finds nothing.
const tvx::MsgMap* CWnd::GetThisMessageMap()
{
    static const tvx::MsgMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
    static const tvx::MsgMap map = {nullptr, entries};
    return &map;
}

BOOL CWnd::RegisterWindowClass(const WNDCLASSA& wc)
{
    WNDCLASSA copy = wc;
    if (!copy.hInstance)
        copy.hInstance = AfxGetInstanceHandle();
    if (!copy.lpfnWndProc)
        copy.lpfnWndProc = ::DefWindowProcA;
    WNDCLASSA existing;
    // An existing class of this name is accepted as it stands; its traits are not compared with
    // the requested ones.
    if (GetClassInfoA(copy.hInstance, copy.lpszClassName, &existing))
        return TRUE;
    return RegisterClassA(&copy) != 0;
}

const char* CWnd::RegisterDefaultClass(UINT style, HCURSOR cursor, HBRUSH background, HICON icon)
{
    static std::mutex lock;
    static std::set<std::string> names; // nodes stay put: their texts are handed out
    HINSTANCE inst = AfxGetInstanceHandle();
    CString name;
    // The traits form the name, so equal traits share a class and different ones cannot collide.
    name.Format("Tvx:%p:%x:%p:%p:%p", (void*)inst, style, (void*)cursor, (void*)background, (void*)icon);
    // Covers the registration as well as the set, because RegisterWindowClass looks for the class
    // and registers it in two separate steps.
    std::lock_guard<std::mutex> guard(lock);
    const std::string& stored = *names.insert(name.Str()).first;
    WNDCLASSA wc = {};
    wc.style = style;
    wc.hInstance = inst;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = stored.c_str();
    if (!RegisterWindowClass(wc))
        ThrowResourceException();
    return stored.c_str();
}

BOOL CWnd::BindAndSubclass(HWND hwnd)
{
    // One object per window and one window per object: a second binding on either side is refused
    // and nothing changes.
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd))
        return FALSE;
    // The property comes before the procedure, since TvxStdWndProc finds the object through it.
    SetPropA(hwnd, kObjectProp, this);
    m_hWnd = hwnd;
    m_pfnSuper =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TvxStdWndProc)));
    m_bSubclassed = true;
    return TRUE;
}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    return BindAndSubclass(hwnd);
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    HWND item = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return item ? SubclassWindow(item) : FALSE;
}

// Gives the window back alive. An object that was merely attached gets null and stays bound;
// Detach releases that kind.
HWND CWnd::UnsubclassWindow()
{
    HWND hwnd = m_hWnd;
    if (!hwnd || !m_bSubclassed)
        return nullptr;
    // If someone else subclassed the window later, writing m_pfnSuper back would cut their
    // procedure out of the chain, so it is left alone.
    if (GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(TvxStdWndProc))
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_bSubclassed = false;
    m_pfnSuper = nullptr;
    return Detach();
}

// Leaves the window procedure as it is, so messages do not reach this object's map and its
// destructor does not destroy the window.
BOOL CWnd::Attach(HWND hwnd)
{
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd))
        return FALSE;
    SetPropA(hwnd, kObjectProp, this);
    m_hWnd = hwnd;
    return TRUE;
}

// Drops the link but not the procedure, which is why UnsubclassWindow and OnNcDestroyed deal with
// the procedure first. The property is removed just when it names this object.
HWND CWnd::Detach()
{
    HWND hwnd = m_hWnd;
    if (hwnd && FromHandlePermanent(hwnd) == this)
        RemovePropA(hwnd, kObjectProp);
    m_hWnd = nullptr;
    return hwnd;
}

void CWnd::OnNcDestroyed()
{
    HWND hwnd = m_hWnd;
    if (m_bSubclassed && GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(TvxStdWndProc))
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_bSubclassed = false;
    m_pfnSuper = nullptr;
    Detach();
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        // PostQuitMessage ends the message loop of the calling thread, so it is posted only from
        // the application's own thread.
        if (app->m_nThreadId == GetCurrentThreadId())
            PostQuitMessage(0);
    }
    // Must stay last: PostNcDestroy may delete this object, and no member may be touched
    // afterwards.
    if (!m_bCreating)
        PostNcDestroy();
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, void* param)
{
    if (m_hWnd)
        return FALSE;
    EnsureCommonControls();
    // While set, a window destroyed by a failing creation does not trigger PostNcDestroy, so the
    // object still exists when CreateWindowExA returns.
    m_bCreating = true;
    HookWindowCreate();
    HWND hwnd = CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent, menuOrId,
                                AfxGetInstanceHandle(), param);
    UnhookWindowCreate();
    m_bCreating = false;
    if (!hwnd) {
        if (m_hWnd) // bound, then destroyed by a failing WM_CREATE
            Detach();
        return FALSE;
    }
    // Binding this late means that the messages sent during creation, WM_CREATE included, have
    // bypassed the map.
    if (m_hWnd != hwnd) { // the hook did not run: bind now
        if (!BindAndSubclass(hwnd)) {
            ::DestroyWindow(hwnd);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CWnd::Create(const char* className, const char* title, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // Edges become a size: left 10 and right 110 give width 100. For a child window the menu
    // argument carries the control id.
    return CreateEx(0, className, title, style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                    parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

BOOL CWnd::DestroyWindow()
{
    HWND hwnd = m_hWnd;
    if (!hwnd)
        return FALSE;
    BOOL done = ::DestroyWindow(hwnd);
    if (done && !m_bSubclassed && m_hWnd == hwnd) // attached only: no WM_NCDESTROY seen
        Detach();
    return done;
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(msg, wParam, lParam, &result))
        result = DefWindowProc(msg, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The saved value may be a handle rather than a plain function address, so it has to go
    // through CallWindowProcA. An attached or unbound object has no saved procedure.
    if (m_pfnSuper)
        return CallWindowProcA(m_pfnSuper, m_hWnd, msg, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Passes on the original arguments, so changes a handler makes to its unpacked parameters have
    // no effect. Meaningful only while a message is being handled.
    return DefWindowProc(t_current.msg, t_current.wParam, t_current.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(MSG* msg)
{
    // A message without a window, such as a thread message, skips the loop and is not consumed.
    for (HWND hwnd = msg->hwnd; hwnd;) {
        CWnd* wnd = FromHandlePermanent(hwnd);
        if (wnd && wnd->PreTranslateMessage(msg))
            return TRUE;
        // GetParent returns the owner for a top-level window; stopping here keeps a dialog's
        // messages from its owner.
        if (!(GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD))
            break;
        hwnd = ::GetParent(hwnd);
    }
    return FALSE;
}

BOOL CWnd::ReflectToChild(HWND child, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Some messages name the receiving window itself, as WM_CTLCOLORDLG does; those are not
    // reflections and go to the normal map search.
    if (!child || child == m_hWnd)
        return FALSE;
    CWnd* wnd = FromHandlePermanent(child);
    return wnd ? wnd->OnChildNotify(msg, wParam, lParam, result) : FALSE;
}

// Returns TRUE with the result set when something handled the message. WM_COMMAND and WM_NOTIFY
// leave early because their entries also need a code and an id, which the general search at the
// end does not supply.
BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    HWND child = nullptr;
    switch (msg) {
    case WM_COMMAND:
        if (OnCommand(wParam, lParam)) {
            *result = 0;
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        LRESULT r = 0;
        if (OnNotify(wParam, lParam, &r)) {
            *result = r;
            return TRUE;
        }
        return FALSE;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // For a menu, hwndItem holds a menu handle, not a window.
        if (dis && dis->CtlType != ODT_MENU)
            child = dis->hwndItem;
        break;
    }
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // This structure carries no window handle, so the control is looked up by its id.
        if (mis && mis->CtlType != ODT_MENU)
            child = ::GetDlgItem(m_hWnd, static_cast<int>(mis->CtlID));
        break;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_HSCROLL:
    // The window's own scroll bars send a zero lParam, so child stays null and the message goes to
    // this window's map.
    case WM_VSCROLL: child = reinterpret_cast<HWND>(lParam); break;
    default: break;
    }
    if (child && ReflectToChild(child, msg, wParam, lParam, result))
        return TRUE;
    return DispatchMap(msg, 0, 0, wParam, lParam, result);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // A zero lParam means a menu or accelerator, which has no control to ask first.
    if (lParam && ReflectToChild(reinterpret_cast<HWND>(lParam), WM_COMMAND, wParam, lParam, &result))
        return TRUE;
    return DispatchMap(WM_COMMAND, HIWORD(wParam), LOWORD(wParam), wParam, lParam, &result);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (!nm)
        return FALSE;
    if (ReflectToChild(nm->hwndFrom, WM_NOTIFY, wParam, lParam, result))
        return TRUE;
    return DispatchMap(WM_NOTIFY, nm->code, static_cast<UINT>(nm->idFrom), wParam, lParam, result);
}

BOOL CWnd::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    UINT code = 0;
    if (msg == WM_COMMAND)
        code = HIWORD(wParam);
    else if (msg == WM_NOTIFY)
        code = reinterpret_cast<NMHDR*>(lParam)->code;
    // The offset keeps a control's reflected entries apart from those for its own messages:
    // WM_COMMAND (0x111) is looked up as 0xBD11. The id is 0 because reflected entries are not
    // matched by id.
    return DispatchMap(tvx::TVX_WM_REFLECT + msg, code, 0, wParam, lParam, result);
}

BOOL CWnd::DispatchMap(UINT msg, UINT code, UINT id, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const bool isCommand = msg == WM_COMMAND || msg == WM_NOTIFY;
    const bool isReflectedCode = msg == tvx::TVX_WM_REFLECT + WM_COMMAND || msg == tvx::TVX_WM_REFLECT + WM_NOTIFY;
    // The derived class is searched before its bases and the first match ends the search, so an
    // earlier entry hides later ones for the same message.
    for (const tvx::MsgMap* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const tvx::MsgMapEntry* e = map->pEntries; e->pfn; ++e) {
            if (e->nMessage != msg)
                continue;
            if (isCommand || isReflectedCode) {
                // With id 40001, an accelerator gives code 1: an ON_COMMAND entry matches, an
                // ON_BN_CLICKED entry (code 0) does not. A click gives code 0 and matches both, so
                // their order decides.
                bool codeMatches = e->nCode == tvx::TVX_CODE_COMMAND ? (code == 0 || code == 1) : e->nCode == code;
                if (!codeMatches)
                    continue;
                if (isCommand && (id < e->nID || id > e->nLastID))
                    continue;
            }
            *result = e->pfn(this, msg, wParam, lParam);
            return TRUE;
        }
    }
    return FALSE;
}

CString CWnd::GetWindowText() const
{
    CString text;
    int length = GetWindowTextLengthA(m_hWnd);
    ::GetWindowTextA(m_hWnd, text.GetBuffer(length), length + 1);
    // The reported length can exceed the text actually copied; cutting at the first zero corrects
    // it.
    text.ReleaseBuffer();
    return text;
}

CString CWnd::GetDlgItemText(int id) const
{
    HWND item = ::GetDlgItem(m_hWnd, id);
    CString text;
    int length = item ? GetWindowTextLengthA(item) : 0;
    if (item)
        ::GetWindowTextA(item, text.GetBuffer(length), length + 1);
    // With no such control the buffer was not touched and the text stays empty.
    text.ReleaseBuffer();
    return text;
}

RECT CWnd::GetClientRect() const
{
    RECT rc = {};
    ::GetClientRect(m_hWnd, &rc);
    return rc;
}

RECT CWnd::GetWindowRect() const
{
    RECT rc = {};
    ::GetWindowRect(m_hWnd, &rc);
    return rc;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
    DWORD style = GetStyle();
    // Removal comes first, so a bit named in both arguments ends up set: style 0x5 with remove 0x1
    // and add 0x3 gives 0x7.
    DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    SetWindowLongPtrA(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    // Frame styles are cached by the system; passing SWP_FRAMECHANGED here makes the new ones take
    // effect.
    if (swpFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}

namespace {
struct DescendantMessage {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

BOOL CALLBACK SendToChild(HWND child, LPARAM p)
{
    auto* m = reinterpret_cast<DescendantMessage*>(p);
    ::SendMessageA(child, m->msg, m->wParam, m->lParam);
    // TRUE continues the enumeration.
    return TRUE;
}
} // namespace

void CWnd::SendMessageToDescendants(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A local is enough, because EnumChildWindows returns after the last callback. It also visits
    // children of children, so no recursion is needed.
    DescendantMessage m = {msg, wParam, lParam};
    EnumChildWindows(m_hWnd, SendToChild, reinterpret_cast<LPARAM>(&m));
}
