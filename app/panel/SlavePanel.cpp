/*
 * Runs the window behaviour that both slave panels share. Creation loads the skin, then the
 * controls, and takes the resulting window size as the full size. Mouse, hover timer and clicks
 * don't fold or open the panel themselves: they ask the master's ArrangePanels for it. m_bOpen,
 * which is only read here, picks the region, the background row and the see-through rule.
 */
#include "SlavePanel.h"

#include "App.h"
#include "AppContext.h"
#include "DisplayWnd.h"
#include "FunctionControlPanel.h"
#include "LCDControlPanel.h"
#include "MainControlPanel.h"
#include "SkinFile.h"
#include "SkinGdi.h"
#include "TelvixDTVApp.h"
#include "Resource.h"

namespace {
// The panel's main window, for the see-through rule while moving.
HWND MainWindowOf(CMainControlPanel* master)
{
    // The display window comes first; without one the application's main window stands in, and the
    // result may be null.
    if (master && master->m_pDisplay && master->m_pDisplay->m_hWnd)
        return master->m_pDisplay->m_hWnd;
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}
} // namespace

BEGIN_MESSAGE_MAP(CSlavePanel, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
ON_WM_MOVE()
ON_WM_SETFOCUS()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSlavePanel::CSlavePanel(CMainControlPanel* master, int skinId, UINT timerId, int panelBit, int height)
    : m_pMaster(master), m_nSkinId(skinId), m_nTimerId(timerId), m_nPanelBit(panelBit)
{
    // Both looks start with the same rectangle, which stays in use for a look whose region the
    // skin doesn't supply.
    m_rgnExpanded = CreateRectRgn(0, 0, 400, height);
    m_rgnCollapsed = CreateRectRgn(0, 0, 400, height);
}

CSlavePanel::~CSlavePanel()
{
    if (m_hWnd)
        DestroyWindow();
    for (HRGN* r : {&m_rgnExpanded, &m_rgnCollapsed}) {
        if (*r)
            DeleteObject(*r);
        *r = nullptr;
    }
}

BOOL CSlavePanel::CreatePanel(const char* className)
{
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    // The class is registered only when the lookup fails, so creating another panel with the same
    // name reuses it. The structure is cleared again because the failed lookup may have written to
    // it.
    if (!GetClassInfoExA(instance, className, &wc)) {
        wc = WNDCLASSEXA();
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = instance;
        wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_TELVIXDTV));
        wc.hIconSm = wc.hIcon;
        wc.lpszClassName = className;
        RegisterClassExA(&wc);
    }
    CAppContext* c = m_pMaster ? m_pMaster->m_pContext : nullptr;
    const int x = c ? c->WinPanelPosX : 0, y = c ? c->WinPanelPosY : 0;
    // The 100 x 10 size is provisional: LoadPanelSkin, run from OnCreate, resizes the window to
    // the skin's first bitmap.
    return CreateEx(0, className, "", WS_POPUP | WS_BORDER | WS_SYSMENU, x, y, 100, 10,
                    m_pMaster ? m_pMaster->m_hWnd : nullptr, nullptr);
}

int CSlavePanel::OnCreate(LPCREATESTRUCTA)
{
    if (Default() == -1)
        return -1;
    SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    SetWindowLongPtrA(m_hWnd, GWL_STYLE, GetStyle() & ~WS_BORDER);
    // Windows caches the frame; without SWP_FRAMECHANGED the removed border would still take up
    // room.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    const CSkinFile* skin = m_pMaster ? m_pMaster->GetSkin() : nullptr;
    LoadPanelSkin(skin);
    CreateControls(skin);
    m_bHoverPending = 0;
    m_bAutoCollapse = 1;
    TrackLeave();
    // Read after LoadPanelSkin has resized the window; taken earlier, it would hold the
    // provisional size.
    m_rcFull = GetWindowRect();
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetClassLongPtrA(m_hWnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursor(nullptr, IDC_CROSS)));
    return 0;
}

// Returns 0 when the skin lacks the panel or the background can't be made, and then leaves the
// layered style unset.
int CSlavePanel::LoadPanelSkin(const CSkinFile* skin)
{
    const CSkinPanel* panel = skin ? skin->FindPanel(m_nSkinId) : nullptr;
    if (!panel)
        return 0;
    bool sized = false;
    for (int i = 0; i < panel->GetItemCount(); ++i) {
        const CSkinItem* item = panel->GetItem(i);
        switch (item->GetType()) {
        case SKIN_ITEM_REGION:
            if (HRGN rgn = CreateSkinRegion(item->GetRegion())) {
                // Parameter 0 is the open look, any other the folded one. The panel owns the
                // region, so the one it replaces is deleted.
                HRGN& target = item->GetParam() == 0 ? m_rgnExpanded : m_rgnCollapsed;
                if (target)
                    DeleteObject(target);
                target = rgn;
            }
            break;
        case SKIN_ITEM_BITMAP: {
            const CSkinBitmap* bmp = item->GetBitmap();
            if (!bmp)
                break;
            // The first bitmap fixes the window size and creates a background two rows high. With
            // a height of 60, parameter 0 is drawn at y = 0 (open) and parameter 1 at y = 60
            // (folded).
            if (!sized) {
                sized = true;
                m_nSkinHeight = bmp->GetHeight();
                SetWindowPos(nullptr, 0, 0, bmp->GetWidth(), m_nSkinHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                CClientDC dc(m_hWnd);
                RECT rc = {0, 0, bmp->GetWidth(), 2 * m_nSkinHeight};
                m_pBackground.reset(new CMemoryDC(&dc, &rc));
                if (!m_pBackground->IsValid()) {
                    m_pBackground.reset();
                    return 0;
                }
            }
            if (m_pBackground)
                DrawSkinBitmap(*m_pBackground, 0, m_nSkinHeight * item->GetParam(), bmp);
            break;
        }
        default: break;
        }
    }
    const int alpha = m_pMaster && m_pMaster->m_pContext ? m_pMaster->m_pContext->LCDAlpha : 255;
    SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, GetExStyle() | WS_EX_LAYERED | WS_EX_TOOLWINDOW);
    SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
    return 1;
}

RECT CSlavePanel::GetFullRect() const
{
    const RECT w = GetWindowRect();
    return {w.left, w.top, w.left + FullWidth(), w.top + FullHeight()};
}

void CSlavePanel::ApplyPanelRegion()
{
    // After a successful SetWindowRgn the system owns the region, so it gets a copy and the member
    // stays usable for the next change. Only a failed call leaves the copy to be deleted here.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, m_bOpen ? m_rgnExpanded : m_rgnCollapsed, nullptr, RGN_COPY);
    if (!SetWindowRgn(m_hWnd, copy, TRUE))
        DeleteObject(copy);
    ShowControls(m_bOpen != 0);
    Invalidate();
}

void CSlavePanel::OnPaint()
{
    CPaintDC dc(m_hWnd);
    BeforePaint();
    if (!m_pBackground)
        return;
    // Copies a whole row in either look; the window region clips it to the strip when folded.
    dc.BitBlt(0, 0, FullWidth(), FullHeight(), *m_pBackground, 0, m_bOpen ? 0 : m_nSkinHeight, SRCCOPY);
}

void CSlavePanel::TrackLeave()
{
    // Windows drops the request once it has sent WM_MOUSELEAVE, so each mouse move asks again.
    TRACKMOUSEEVENT t = {sizeof(t), TME_LEAVE, m_hWnd, 0};
    TrackMouseEvent(&t);
}

void CSlavePanel::OnMouseMove(UINT, POINT pt)
{
    // The flag keeps further moves from calling SetTimer again, which would restart the second and
    // put off the opening for as long as the mouse moves.
    if (!m_bOpen && !m_bHoverPending) {
        m_bHoverPending = 1;
        ::SetTimer(m_hWnd, m_nTimerId, 1000, nullptr);
    }
    TrackLeave();
    OnSurfaceMove(pt);
    Default();
}

LRESULT CSlavePanel::OnMouseLeave(WPARAM, LPARAM)
{
    POINT cursor;
    GetCursorPos(&cursor);
    const RECT r = GetWindowRect();
    // Moving onto a child control also counts as leaving. With the cursor still inside the
    // rectangle the hover stays pending and the panels are raised; otherwise the pending opening
    // is dropped.
    if (PtInRect(&r, cursor))
        OnSetFocus(nullptr);
    else
        m_bHoverPending = 0;
    return 0;
}

void CSlavePanel::OnLButtonDown(UINT, POINT pt)
{
    if (!m_bOpen && m_pMaster)
        m_pMaster->ArrangePanels(m_nPanelBit, 1);
    OnSurfaceClick(pt);
}

void CSlavePanel::OnTimer(UINT_PTR id)
{
    if (id == m_nTimerId)
        OnHoverTick();
    else
        Default();
}

// The timer set by the first hover isn't stopped here, so the same ticks that open the panel later
// fold it. A tick with no hover pending leaves a folded panel alone.
void CSlavePanel::OnHoverTick()
{
    POINT cursor;
    GetCursorPos(&cursor);
    const RECT r = GetWindowRect();
    if (m_bAutoCollapse && m_bOpen && !PtInRect(&r, cursor)) {
        if (m_pMaster)
            m_pMaster->ArrangePanels(m_nPanelBit, 0);
    } else if (m_bHoverPending && !m_bOpen) {
        if (m_pMaster)
            m_pMaster->ArrangePanels(m_nPanelBit, 1);
    }
    m_bHoverPending = 0;
}

void CSlavePanel::OnMove(int, int)
{
    // Opaque where the open panel covers the video, see-through elsewhere.
    RECT mine = GetWindowRect(), main = {}, common = {};
    HWND mainWnd = MainWindowOf(m_pMaster);
    if (mainWnd)
        ::GetWindowRect(mainWnd, &main);
    const bool overlap = mainWnd && IntersectRect(&common, &mine, &main);
    const bool visible = IsWindowVisible() != FALSE;
    // Needs a real overlap with the video window; the style is dropped, which makes the panel
    // opaque.
    if (visible && (m_bOpen || !m_bAutoCollapse) && IsLayered() && overlap) {
        SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, GetExStyle() & ~WS_EX_LAYERED);
    } else if (visible && !IsLayered() && (!overlap || !m_bOpen)) {
        const int alpha = m_pMaster && m_pMaster->m_pContext ? m_pMaster->m_pContext->LCDAlpha : 255;
        SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, GetExStyle() | WS_EX_LAYERED | WS_EX_TOOLWINDOW);
        // An open panel gets the configured alpha; a folded one gets 5 of 255 and is barely
        // visible.
        SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(m_bOpen ? alpha : 5), LWA_ALPHA);
    }
    Default();
}

void CSlavePanel::OnSetFocus(HWND previous)
{
    CMainControlPanel* m = m_pMaster;
    const bool fromMaster = m && previous == m->m_hWnd;
    const bool cursorHidden = m && m->m_pDisplay && m->m_pDisplay->m_bCursorHidden;
    // Raises the master and both panels together, without activating them. Skipped when the focus
    // comes from the master itself or while the display hides the cursor.
    if (m && m->m_hWnd && !fromMaster && m->IsWindowVisible() && !cursorHidden) {
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        m->SetWindowPos(HWND_TOP, 0, 0, 0, 0, flags);
        for (CSlavePanel* p : {m->LCDPanel(), m->FunctionPanel()}) {
            if (p && p->m_hWnd)
                p->SetWindowPos(m->m_hWnd, 0, 0, 0, 0, flags);
        }
    }
    // OnMouseLeave calls this with null outside a focus message, so the default handling is left
    // out then.
    if (previous)
        Default();
}

void CSlavePanel::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (m_pMaster)
        m_pMaster->OnKeyDown(key, repeat, flags);
}

void CSlavePanel::OnKeyUp(UINT key, UINT repeat, UINT flags)
{
    if (m_pMaster)
        m_pMaster->OnKeyUp(key, repeat, flags);
}

void CSlavePanel::OnDestroy()
{
    ::KillTimer(m_hWnd, m_nTimerId);
    // Only the background goes with the window; the regions live until the destructor.
    m_pBackground.reset();
    Default();
}

CSlavePanel* CreateSlavePanel(CMainControlPanel* master, SlavePanelKind kind)
{
    CSlavePanel* panel = nullptr;
    if (kind == SLAVE_FUNCTION_PANEL)
        panel = new CFunctionControlPanel(master);
    else if (kind == SLAVE_LCD_PANEL)
        panel = new CLCDControlPanel(master);
    // A panel whose constructor ended without a window counts as failed, so callers get either a
    // panel with a window or null.
    if (panel && !panel->m_hWnd) {
        delete panel;
        panel = nullptr;
    }
    return panel;
}
