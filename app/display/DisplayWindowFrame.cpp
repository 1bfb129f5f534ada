// CDisplayWindow's shape: the frame painted from the main window's frame
// pictures with the caption in the kind's colour, sizing at the picture's
// aspect, the picture rectangle, docking into the main window and back, the
// frameless form, and dragging.
#include <cstring>

#include "AppContext.h"
#include "DisplayWindow.h"
#include "DisplayWnd.h"
#include "MainControlPanel.h"
#include "PiPLayout.h"
#include "TvxMessages.h"

namespace {

// The style set of a free window. OnReparent trades it for WS_CHILD on docking and back, and
// SetFrameHidden restores it, without WS_POPUP, when the frame returns.
constexpr DWORD kPopupStyle = WS_POPUP | WS_CLIPCHILDREN | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Asks the live style rather than m_bDocked, because OnReparent sets that field only after its
// moves, and the size messages those moves cause already need the right answer.
bool IsChildStyle(HWND wnd)
{
    return (::GetWindowLongPtrA(wnd, GWL_STYLE) & WS_CHILD) != 0;
}

} // namespace

// OnSize, SetFrameHidden and OnNcPaint add these up in the same way: frame + border at the sides
// and bottom, and caption on top of that above. With 4, 1 and 17 the bands are 5 and 22 pixels.
// The three must agree, or the picture and the painted frame drift apart.
void CDisplayWindow::FrameMetrics(int* frame, int* border, int* caption) const
{
    *frame = ::GetSystemMetrics(SM_CXFRAME);
    *border = ::GetSystemMetrics(SM_CXBORDER);
    *caption = ::GetSystemMetrics(SM_CYSMCAPTION);
}

// Windows hands in the proposed rectangle and uses whatever is left in it. Only right and bottom
// are written back, since SubWindowSizing changes no other side.
void CDisplayWindow::OnSizing(UINT edge, LPRECT rect)
{
    if (rect && m_pContext) {
        DisplayRect r;
        r.left = rect->left, r.top = rect->top, r.right = rect->right, r.bottom = rect->bottom;
        r = SubWindowSizing(static_cast<int>(edge), r, m_pContext->DisplayAspect);
        rect->right = r.right, rect->bottom = r.bottom;
    }
    CWnd::OnSizing(edge, rect);
}

// Recomputes the picture rectangle in client coordinates. A docked or frameless window gives its
// whole client area to the picture; a framed one keeps the painted bands free. OnPaint later takes
// the height of the top bar from this result.
void CDisplayWindow::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (IsChildStyle(m_hWnd) || m_bFrameHidden) {
        m_VideoRect = GetClientRect();
        if (IsChildStyle(m_hWnd))
            ShowButtons(false);
    } else {
        int frame = 0, border = 0, caption = 0;
        FrameMetrics(&frame, &border, &caption);
        // The outer rectangle is mapped to client coordinates, where its left and top turn
        // negative by the thickness of the non-client frame. The bands are therefore counted from
        // the outer edge. With an outer top of -5 and a top band of 22, the picture starts at
        // client y 17.
        RECT wr = GetWindowRect();
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&wr), 2);
        m_VideoRect = {wr.left + frame + border, wr.top + caption + frame + border, wr.right - frame - border,
                       wr.bottom - frame - border};
        ShowButtons(true);
        PlaceButtons(cx);
    }
    // Both messages are posted, so the redocking and the placing of the video run after this size
    // change has been dealt with.
    if (m_pContext && m_pContext->Dock)
        ::PostMessageA(m_hOwner, WM_TVX_SUB_REDOCK, 0, 0);
    PostMessage(WM_TVX_SUB_PLACE_VIDEO, 0, 0);
}

// Set after the base class has had its turn, so these limits stand. 220 by 165 is itself 4:3.
void CDisplayWindow::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CWnd::OnGetMinMaxInfo(info);
    info->ptMinTrackSize.x = 220;
    info->ptMinTrackSize.y = 165;
}

// With HTCAPTION the system does the moving, and clicks on a free window's picture arrive as
// non-client messages. Border hits pass unchanged, so sizing still works.
LRESULT CDisplayWindow::OnNcHitTest(POINT pt)
{
    const LRESULT hit = Default();
    // A free window moves by its picture; a docked one drags itself.
    return hit == HTCLIENT && !IsChildStyle(m_hWnd) ? HTCAPTION : hit;
}

// wParam is the new parent, or null to set the window free; lParam is an optional rectangle, in
// the parent's client coordinates when docking and in screen coordinates when free. Both are raw
// values of the sender, so a message from another thread is dropped before they are used.
LRESULT CDisplayWindow::OnReparent(WPARAM wParam, LPARAM lParam)
{
    if (IsSentFromOtherThread())
        return 0;
    HWND parent = reinterpret_cast<HWND>(wParam);
    const RECT* r = reinterpret_cast<const RECT*>(lParam);
    // Hidden during the change, so the steps between the two forms do not show.
    ShowWindow(SW_HIDE);
    if (parent) {
        // The outer size becomes the former client size. Once the frame is gone, a client area of
        // 400 by 300 is still 400 by 300.
        const RECT cr = GetClientRect();
        MoveWindow(0, 0, cr.right, cr.bottom, FALSE);
        // SetParent leaves the style bits alone, so they are changed here: WS_CHILD goes on before
        // the window enters a parent and comes off only after it has left one.
        ModifyStyle(kPopupStyle, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        ::SetParent(m_hWnd, parent);
    } else {
        ::SetParent(m_hWnd, nullptr);
        ModifyStyle(WS_CHILD, kPopupStyle);
        // Owned by the panel again: above it, out of the taskbar.
        ::SetWindowLongPtrA(m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(m_hOwner));
    }
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // Without a rectangle the window keeps its present place and size.
    if (r)
        MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, TRUE);
    m_bDocked = parent ? 1 : 0;
    ShowWindow(SW_SHOW);
    // Needs the child style and the parent already in place; for a window just set free it returns
    // at once.
    KeepAboveMainPicture();
    Invalidate(TRUE);
    return 0;
}

// Keeps a docked window visible over the main picture in two steps: the siblings of other classes
// get WS_CLIPSIBLINGS, then this window goes to the top of the order without taking the
// activation.
void CDisplayWindow::KeepAboveMainPicture()
{
    HWND parent = ::GetParent(m_hWnd);
    if (!IsChildStyle(m_hWnd) || !parent)
        return;
    // The main picture's renderer window draws over its siblings unless told not to.
    for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        char name[64] = {};
        ::GetClassNameA(c, name, sizeof(name));
        const LONG_PTR style = ::GetWindowLongPtrA(c, GWL_STYLE);
        // Other sub windows are passed over, as docking gave them the bit already, and a sibling
        // that has it is not written again.
        if (std::strcmp(name, TVX_CLASS_SUB_DISPLAY) != 0 && !(style & WS_CLIPSIBLINGS))
            ::SetWindowLongPtrA(c, GWL_STYLE, style | WS_CLIPSIBLINGS);
    }
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// wParam points to the sender's rectangle, hence the same thread check as in OnReparent. A null
// pointer moves nothing.
LRESULT CDisplayWindow::OnMoveTo(WPARAM wParam, LPARAM)
{
    if (IsSentFromOtherThread())
        return 0;
    if (const RECT* r = reinterpret_cast<const RECT*>(wParam))
        MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, TRUE);
    return 0;
}

LRESULT CDisplayWindow::OnFrame(WPARAM, LPARAM lParam)
{
    SetFrameHidden(lParam ? 1 : 0);
    return 0;
}

// Switches between the framed and the frameless form. A call that asks for the present form only
// repaints.
void CDisplayWindow::SetFrameHidden(int hidden)
{
    // A docked window shows no frame, so only the wish is noted.
    if (IsChildStyle(m_hWnd) && !m_bFrameHidden) {
        m_bFrameHidden = hidden;
        return;
    }
    int frame = 0, border = 0, caption = 0;
    FrameMetrics(&frame, &border, &caption);
    RECT wr = GetWindowRect();
    // A hidden or maximised window changes its style but keeps its rectangle.
    const bool resize = IsWindowVisible() && !::IsZoomed(m_hWnd);
    if (hidden && !m_bFrameHidden) {
        // Set before the style change and the move, because the OnSize they cause must already
        // treat the window as frameless.
        m_bFrameHidden = 1;
        ShowButtons(false);
        // A thin sizing frame alone; the picture keeps its place.
        ModifyStyle(WS_CLIPCHILDREN | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, SWP_FRAMECHANGED);
        if (resize) {
            // With bands of 5 and 22, a window from (100,100) to (500,400) shrinks to (105,122) to
            // (495,395). The other branch adds the same amounts, so hiding and showing end where
            // they began.
            wr.left += frame + border, wr.right -= frame + border;
            wr.top += caption + frame + border, wr.bottom -= frame + border;
            MoveWindow(wr.left, wr.top, wr.right - wr.left, wr.bottom - wr.top, TRUE);
        }
    } else if (!hidden && m_bFrameHidden) {
        m_bFrameHidden = 0;
        ModifyStyle(0, kPopupStyle & ~WS_POPUP, SWP_FRAMECHANGED);
        ShowButtons(true);
        if (resize) {
            wr.left -= frame + border, wr.right += frame + border;
            wr.top -= caption + frame + border, wr.bottom += frame + border;
            MoveWindow(wr.left, wr.top, wr.right - wr.left, wr.bottom - wr.top, TRUE);
        }
        // Called by hand because without a move no size message need arrive, and the picture
        // rectangle and buttons have to return inside the frame.
        const RECT cr = GetClientRect();
        OnSize(SIZE_RESTORED, cr.right, cr.bottom);
    }
    Invalidate(TRUE);
}

// Paints the four bands itself and returns without Default, which would draw the system's frame
// over them. Docked and frameless windows leave the work to the system.
LRESULT CDisplayWindow::OnNcPaint(WPARAM, LPARAM)
{
    if (IsChildStyle(m_hWnd) || m_bFrameHidden)
        return Default();
    // This context starts at the window's outer corner, so the strips below run from 0 to W and 0
    // to H.
    HDC dc = ::GetWindowDC(m_hWnd);
    if (!dc)
        return 0;
    const RECT wr = GetWindowRect();
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    int frame = 0, border = 0, caption = 0;
    FrameMetrics(&frame, &border, &caption);
    const int fb = frame + border, top = caption + frame + border;
    HDC src = ::CreateCompatibleDC(dc);
    bool drawn = false;
    if (m_pMain) {
        int w[4] = {}, h[4] = {};
        HBITMAP bmp[4];
        bool all = true;
        // The call stands to the left of &&, so a missing picture does not stop the later ones
        // from being fetched. One missing picture is enough for the plain grey frame.
        for (int i = 0; i < 4; ++i)
            all = (bmp[i] = m_pMain->FramePicture(i, &w[i], &h[i])) != nullptr && all;
        if (all) {
            // Left, right, top, bottom: the order matches the numbers given to FramePicture.
            const RECT strips[4] = {{0, 0, fb, H}, {W - fb, 0, W, H}, {0, 0, W, top}, {0, H - fb, W, H}};
            ::SetStretchBltMode(dc, HALFTONE);
            ::SetBrushOrgEx(dc, 0, 0, nullptr);
            // The strips overlap at the corners. The sides come first and the top last, so the top
            // picture covers the upper corners.
            for (int i : {0, 1, 3, 2}) {
                // The former object goes back in before the next round, so no frame picture is
                // still selected when the context is deleted.
                HGDIOBJ old = ::SelectObject(src, bmp[i]);
                const RECT& r = strips[i];
                ::StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, src, 0, 0, w[i], h[i], SRCCOPY);
                ::SelectObject(src, old);
            }
            drawn = true;
        }
    }
    if (!drawn) {
        HBRUSH grey = static_cast<HBRUSH>(::GetStockObject(DKGRAY_BRUSH));
        const RECT strips[4] = {{0, 0, fb, H}, {W - fb, 0, W, H}, {0, 0, W, top}, {0, H - fb, W, H}};
        for (const RECT& r : strips)
            ::FillRect(dc, &r, grey);
    }
    ::DeleteDC(src);
    ::ReleaseDC(m_hWnd, dc);
    return 0;
}

// The caption in the top bar: the kind's colour, brighter while active.
void CDisplayWindow::PaintCaption(HDC dc, const RECT& bar)
{
    char text[256] = {};
    ::GetWindowTextA(m_hWnd, text, sizeof(text));
    LOGFONTA lf = {};
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    const int barHeight = bar.bottom - bar.top;
    // A negative height asks for the character height without the leading. It is half the bar but
    // at least 6: a bar of 22 gives 11, a bar of 10 gives 6.
    lf.lfHeight = -(barHeight / 2 > 6 ? barHeight / 2 : 6);
    lf.lfWeight = FW_BOLD;
    lf.lfQuality = ANTIALIASED_QUALITY;
    HFONT font = ::CreateFontIndirectA(&lf);
    // Kept so that the new font can be taken out of the context before it is deleted.
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    // The right end stops short of the buttons, and a quarter of the bar stays free above and
    // below: 5 pixels each in a bar of 22.
    RECT area = {bar.left + 4, bar.top + barHeight / 4, bar.right - m_nButtonDistance[0] - 4,
                 bar.bottom - barHeight / 4};
    // A COLORREF holds blue, green, red from the high byte down, so 0x00FFFF is yellow and
    // 0xFF0000 is blue.
    COLORREF colour = 0xC8C8C8, shadow = 0;
    bool withShadow = false;
    if (m_bActive) {
        withShadow = true;
        colour = m_nKind == SUBKIND_ANALOG_TUNER ? 0x00FF00
                 : m_nKind == SUBKIND_DIGITAL    ? 0x00FFFF
                 : m_nKind == SUBKIND_PLAYBACK   ? 0xFF0000
                                                 : 0xFFFFFF;
        // The blue playback caption gets a light shadow, the other kinds a black one.
        shadow = m_nKind == SUBKIND_PLAYBACK ? 0xC8C8C8 : 0x000000;
    } else {
        colour = m_nKind == SUBKIND_ANALOG_TUNER ? 0x00C800
                 : m_nKind == SUBKIND_DIGITAL    ? 0x00C8C8
                 : m_nKind == SUBKIND_PLAYBACK   ? 0xC80000
                                                 : 0xC8C8C8;
        withShadow = m_nKind == SUBKIND_ANALOG_TUNER;
    }
    const UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    // The shadow is drawn first, one pixel down and right, so that the caption lies over it.
    if (withShadow) {
        RECT s = area;
        ::OffsetRect(&s, 1, 1);
        ::SetTextColor(dc, shadow);
        ::DrawTextA(dc, text, -1, &s, format);
    }
    ::SetTextColor(dc, colour);
    ::DrawTextA(dc, text, -1, &area, format);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
}

// Without a graph the whole client area is black. With one, only a free framed window paints its
// bar; a docked or frameless window paints nothing here.
void CDisplayWindow::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // The picture's surroundings; the renderer draws the picture itself.
    if (!m_pGraph) {
        const RECT cr = GetClientRect();
        ::FillRect(dc, &cr, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    } else if (!IsChildStyle(m_hWnd) && !m_bFrameHidden) {
        // The top bar: the main window's top frame picture with the caption on it.
        const RECT cr = GetClientRect();
        const RECT bar = {cr.left, cr.top, cr.right, m_VideoRect.top};
        int w = 0, h = 0;
        HBITMAP top = m_pMain ? m_pMain->FramePicture(2, &w, &h) : nullptr;
        if (top) {
            HDC src = ::CreateCompatibleDC(dc);
            HGDIOBJ old = ::SelectObject(src, top);
            ::SetStretchBltMode(dc, HALFTONE);
            ::SetBrushOrgEx(dc, 0, 0, nullptr);
            ::StretchBlt(dc, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, src, 0, 0, w, h, SRCCOPY);
            ::SelectObject(src, old);
            ::DeleteDC(src);
        } else {
            ::FillRect(dc, &bar, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        }
        PaintCaption(dc, bar);
    }
    ::EndPaint(m_hWnd, &ps);
    // The buttons sit on the bar, so the ones that exist and are visible are redrawn after it,
    // without erasing.
    for (CWnd* b : {static_cast<CWnd*>(&m_btnUp), static_cast<CWnd*>(&m_btnDown), static_cast<CWnd*>(&m_btnMute),
                    static_cast<CWnd*>(&m_btnDock), static_cast<CWnd*>(&m_btnClose)})
        if (b->m_hWnd && b->IsWindowVisible())
            b->Invalidate(FALSE);
}

void CDisplayWindow::OnLButtonDown(UINT, POINT pt)
{
    // Only docked windows get here: free ones move by their caption.
    ::SetCapture(m_hWnd);
    m_bCapture = true;
    ::GetCursorPos(&m_DragAnchor);
    // The point where the window was gripped; OnMouseMove subtracts it so the window does not jump
    // under the cursor.
    m_DragOffset = pt;
}

// Uses the cursor's screen position, not the message's point, which is relative to the very window
// being moved.
void CDisplayWindow::OnMouseMove(UINT flags, POINT)
{
    if (!m_bCapture || !(flags & MK_LBUTTON) || !IsChildStyle(m_hWnd) || !m_pMain)
        return;
    POINT cursor;
    ::GetCursorPos(&cursor);
    HWND parent = ::GetParent(m_hWnd);
    POINT inParent = cursor;
    ::ScreenToClient(parent, &inParent);
    const RECT wr = GetWindowRect();
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    RECT pc = {};
    ::GetClientRect(parent, &pc);
    // Inside the main window's frame and trim.
    const int minX = m_pMain->m_nFrameLeft, minY = m_pMain->m_nFrameTop;
    const int maxX = pc.right - m_pMain->m_nFrameRight - m_pMain->m_nTrimX - w;
    const int maxY = pc.bottom - m_pMain->m_nFrameBottom - m_pMain->m_nTrimY - h;
    int x = inParent.x - m_DragOffset.x, y = inParent.y - m_DragOffset.y;
    // The upper limit is applied first and the lower last, so a window too large for the space
    // keeps its left and top edges inside. In a parent 800 wide with frames of 10 and no trim, a
    // window 300 wide stops at x 490; one 900 wide ends at x 10.
    x = x > maxX ? maxX : x, y = y > maxY ? maxY : y;
    x = x < minX ? minX : x, y = y < minY ? minY : y;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDisplayWindow::OnLButtonUp(UINT, POINT)
{
    if (!m_bCapture)
        return;
    m_bCapture = false;
    ::ReleaseCapture();
    // The new places are stored only in PIP mode and while the panel has sub windows.
    if (m_pPanel && m_pContext && m_pContext->PIPMode && !m_pPanel->m_SubWindows.empty())
        m_pPanel->RememberSubWindows();
}
