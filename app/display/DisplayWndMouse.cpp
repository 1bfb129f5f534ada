// The main display window's mouse: dragging the window, raising the
// panels, following teletext links, the right-drag zoom with its panning.
// Clicks on the picture come from the video window (the window is its
// message drain), in the video window's coordinates.
#include <algorithm>
#include <cstdlib>

#include "AppContext.h"
#include "DisplayMouse.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "OSDWnd.h"
#include "ProxyWnd.h"
#include "SurfMosaic.h"

namespace {

constexpr int kPlayStateTeletext = 8;

DisplayPoint P(POINT p)
{
    return {p.x, p.y};
}

} // namespace

// Turns a mouse point into this window's client coordinates by adding the video window's origin.
// With the proxy window at client position (100, 50), a point (10, 20) becomes (110, 70). The
// result depends on who holds the capture at the time of the call, so callers must convert before
// they take or release it.
POINT CDisplayWnd::ClientPoint(POINT pt) const
{
    // While the window holds the capture the messages are its own.
    if (::GetCapture() == m_hWnd)
        return pt;
    // Without a proxy window the video rectangle's corner serves as the origin.
    POINT origin = {m_VideoRect.left, m_VideoRect.top};
    if (m_pProxy && m_pProxy->m_hWnd) {
        RECT pr = {};
        ::GetWindowRect(m_pProxy->m_hWnd, &pr);
        origin = {pr.left, pr.top};
        ::ScreenToClient(m_hWnd, &origin);
    }
    return {pt.x + origin.x, pt.y + origin.y};
}

void CDisplayWnd::OnLButtonDown(UINT, POINT)
{
    ShowCursorIfHidden();
    // A click on a zoomed picture only restores the full source. It returns before the capture is
    // taken, so it cannot also start a window drag or reorder the panels.
    if (m_bZoomed) {
        if (m_pGraph)
            m_pGraph->Command(GMC_RESET_SOURCE_RECT, nullptr);
        m_bZoomed = false;
        return;
    }
    const bool full = m_pContext && m_pContext->FullScreen;
    // The drag anchor is kept in screen coordinates because the window itself moves during the
    // drag, which would shift client coordinates under a still cursor. Full screen takes no
    // capture, so nothing can be dragged there.
    if (!full) {
        ::GetCursorPos(&m_DragAnchor);
        SetCapture(m_hWnd);
        m_bCapture = true;
    }
    const bool teletext = m_pPanel && m_pPanel->GetPlayState() == kPlayStateTeletext;
    // m_nOSDHit is the link that OnMouseMove last found under the cursor, with -1 for none. A
    // click on a link opens its page and leaves the window order alone.
    if (teletext && m_nOSDHit != -1 && m_pOSD) {
        m_pOSD->ShowTeletextPage(static_cast<unsigned>(m_nOSDHit), "");
        return;
    }
    HWND panel = m_pPanel ? m_pPanel->GetPanelWindow() : nullptr;
    HWND fn = m_pPanel ? m_pPanel->GetFunctionPanelWindow() : nullptr;
    HWND lcd = m_pPanel ? m_pPanel->GetLCDPanelWindow() : nullptr;
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (m_bRaisePanels && panel && fn && lcd) {
        // Over a maximised display with ASOT set, the panels first join the topmost group;
        // HWND_TOP alone would not lift them above a topmost window. Each window is inserted
        // behind the one before, giving panel, lcd, fn from front to back.
        if (m_pContext && m_pContext->ASOT && IsMaximised()) {
            ::SetWindowPos(panel, HWND_TOPMOST, 0, 0, 0, 0, keep);
            ::SetWindowPos(lcd, panel, 0, 0, 0, 0, keep);
            ::SetWindowPos(fn, lcd, 0, 0, 0, 0, keep);
        }
        ::SetWindowPos(panel, HWND_TOP, 0, 0, 0, 0, keep);
        ::SetWindowPos(lcd, panel, 0, 0, 0, 0, keep);
        ::SetWindowPos(fn, lcd, 0, 0, 0, 0, keep);
        ::SetFocus(panel);
    } else {
        SetWindowPos(HWND_TOP, 0, 0, 0, 0, keep);
    }
    // While maximised, the flag flips on each click that gets this far, so clicks alternate
    // between raising the panels and raising the picture. Otherwise it stays true and the next
    // click goes for the panels.
    m_bRaisePanels = IsMaximised() ? !m_bRaisePanels : true;
}

void CDisplayWnd::OnLButtonUp(UINT, POINT)
{
    ShowCursorIfHidden();
    const bool full = m_pContext && m_pContext->FullScreen;
    if (!full) {
        if (m_bCapture && ::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        m_bCapture = false;
    }
}

// Starts a right drag whose release is handled by OnContextMenu. With the mosaic on, the press
// goes to the cells instead, and no anchor or capture is set.
void CDisplayWnd::OnRButtonDown(UINT flags, POINT pt)
{
    ShowCursorIfHidden();
    if (m_bSurf) {
        for (auto& cell : m_SurfCells)
            if (cell && cell->m_hWnd)
                cell->SendMessage(WM_RBUTTONDOWN, flags, 0);
        return;
    }
    // The anchor must be worked out before SetCapture, after which ClientPoint would return the
    // video window's point unchanged.
    m_SelectAnchor = ClientPoint(pt);
    SetCapture(m_hWnd);
    m_bCapture = true;
}

void CDisplayWnd::OnMouseMove(UINT flags, POINT pt)
{
    if (m_pContext && m_pContext->FullScreen)
        GetLocalTime(&m_LastActivity);
    if (m_bCursorHidden) {
        POINT screen = {};
        ::GetCursorPos(&screen);
        // Small jitters do not count as movement: the cursor has to be more than 10 pixels from
        // its anchor on either axis, so 10 is ignored and 11 acts.
        if (abs(screen.x - m_CursorAnchor.x) > 10 || abs(screen.y - m_CursorAnchor.y) > 10) {
            HideCursor(0);
            m_CursorAnchor = screen;
        }
    }
    const POINT at = ClientPoint(pt);
    const bool teletext = m_pPanel && m_pPanel->GetPlayState() == kPlayStateTeletext;
    if (teletext && m_pOSD) {
        m_nOSDHit = m_pOSD->HitTestTeletext(at.x, at.y);
        if (m_nOSDHit != -1)
            ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    }
    if ((flags & MK_LBUTTON) && m_bCapture && !IsMaximised()) {
        POINT screen = {};
        ::GetCursorPos(&screen);
        if (screen.x != m_DragAnchor.x || screen.y != m_DragAnchor.y) {
            const RECT wr = GetWindowRect();
            // The window moves by the cursor's travel since the last step. With its left edge at
            // 200, the anchor at 500 and the cursor at 512, the new left is 212. The anchor then
            // advances, so no distance is counted twice.
            SetWindowPos(nullptr, wr.left + screen.x - m_DragAnchor.x, wr.top + screen.y - m_DragAnchor.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            m_DragAnchor = screen;
        }
    }
    if (!(flags & MK_RBUTTON) || !m_bCapture || teletext || (at.x == m_SelectAnchor.x && at.y == m_SelectAnchor.y))
        return;
    // While unzoomed, m_SelectAnchor stays at the press point, so the frame always spans the whole
    // drag. It is clipped to the video rectangle for display only; OnContextMenu computes the zoom
    // from the unclipped points.
    if (!m_bZoomed) {
        m_bSelecting = true;
        Invalidate(TRUE);
        if (m_pOSD) {
            DisplayRect r = RectBetween(P(m_SelectAnchor), P(at));
            r.left = std::max(r.left, m_VideoRect.left), r.top = std::max(r.top, m_VideoRect.top);
            r.right = std::min(r.right, m_VideoRect.right), r.bottom = std::min(r.bottom, m_VideoRect.bottom);
            m_pOSD->ShowSelectionRect(r.left, r.top, r.right, r.bottom);
        }
        return;
    }
    // Dragging the zoomed picture.
    if (PanZoom(&m_ZoomRect, m_SelectAnchor.x - at.x, m_SelectAnchor.y - at.y, m_VideoRect)) {
        // PanZoom has already updated m_ZoomRect in place, so ApplyZoom only needs to push it to
        // the graph. The flag then tells OnContextMenu not to open the menu on release.
        ApplyZoom();
        m_bZoomMoved = true;
    }
    // Unlike selecting, panning moves the anchor on every step, so each call passes only the
    // latest movement.
    m_SelectAnchor = at;
}

void CDisplayWnd::OnLButtonDblClk(UINT flags, POINT)
{
    ShowCursorIfHidden();
    if (!m_bSurf) {
        ToggleFullScreen();
        return;
    }
    // In the mosaic a double click belongs to the cells, and those without a live window are
    // skipped. A right double click toggles full screen in either case.
    for (auto& cell : m_SurfCells)
        if (cell && cell->m_hWnd)
            cell->SendMessage(WM_LBUTTONDBLCLK, flags, 0);
}

void CDisplayWnd::OnRButtonDblClk(UINT, POINT)
{
    ShowCursorIfHidden();
    ToggleFullScreen();
}

// Sends m_ZoomRect to the graph as a source rectangle and shows the zoom map. Both starting a zoom
// and panning go through here, so the caller must set m_ZoomRect first. An early return leaves
// m_bZoomed as it was.
void CDisplayWnd::ApplyZoom()
{
    // A failed or zero video size makes no zoom.
    ZoomSource src;
    int32_t size[4] = {};
    // The order matters: size is filled by the graph command before ZoomSourceRect uses its width
    // and height in elements 2 and 3.
    if (!m_pGraph || !m_pGraph->Command(GMC_GET_VIDEO_SIZE, size) ||
        !ZoomSourceRect(m_ZoomRect, m_VideoRect, m_nTrimX, m_nTrimY, size[2], size[3], &src))
        return;
    int32_t rect[4] = {src.left, src.top, src.width, src.height};
    m_pGraph->Command(GMC_SET_SOURCE_RECT, rect);
    if (m_pOSD) {
        // The graph works with left, top, width and height, while the map takes edges: a source of
        // 100, 50, 320, 240 is passed as 100, 50, 420, 290.
        const int whole[4] = {size[0], size[1], size[0] + size[2], size[1] + size[3]};
        const int zoomed[4] = {src.left, src.top, src.left + src.width, src.top + src.height};
        m_pOSD->ShowZoomMap(whole, zoomed);
    }
    m_bZoomed = true;
}
