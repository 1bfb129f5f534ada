// The main display window's frame and geometry: the skinned border of panel
// 17 in four strips, the title buttons kept at their edges, the aspect rule
// while sizing, and the video rectangle with its overscan trim.
#include "AppContext.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "MemoryDC.h"
#include "ProxyWnd.h"
#include "SkinGdi.h"

// Copies the pictures of panel 17 into bitmaps compatible with the screen, so the skin is not
// needed after loading. An item's parameter picks the side, 0 to 3. A side without a picture keeps
// a thickness of 0 and is not painted.
void CDisplayWnd::LoadFrameSkin(const CSkinFile* skin)
{
    m_nFrameLeft = m_nFrameRight = m_nFrameTop = m_nFrameBottom = 0;
    const CSkinPanel* panel = skin ? skin->FindPanel(17) : nullptr;
    if (!panel)
        return;
    HDC screen = ::GetDC(nullptr);
    for (int i = 0; i < panel->GetItemCount(); ++i) {
        const CSkinItem* item = panel->GetItem(i);
        if (!item || item->GetType() != SKIN_ITEM_BITMAP || !item->GetBitmap())
            continue;
        const int which = item->GetParam();
        if (which < 0 || which > 3)
            continue;
        const CSkinBitmap* image = item->GetBitmap();
        const int w = image->GetWidth(), h = image->GetHeight();
        if (w <= 0 || h <= 0)
            continue;
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
        if (mem && bmp) {
            HGDIOBJ old = SelectObject(mem, bmp);
            DrawSkinBitmap(mem, 0, 0, image, w, h);
            // The bitmap has to leave this context before PaintFrame can select it into another
            // one.
            SelectObject(mem, old);
            // If the skin has two pictures for one side, the later one wins and the earlier is
            // freed.
            if (m_Frame[which].bitmap)
                DeleteObject(m_Frame[which].bitmap);
            m_Frame[which].bitmap = bmp;
            m_Frame[which].width = w;
            m_Frame[which].height = h;
            // m_Frame owns the bitmap now. Clearing the local handle keeps the cleanup below for
            // the case in which the copy was not made.
            bmp = nullptr;
        }
        if (bmp)
            DeleteObject(bmp);
        if (mem)
            DeleteDC(mem);
    }
    ::ReleaseDC(nullptr, screen);
    // The side strips count by their width, the top and bottom strips by their height.
    m_nFrameLeft = m_Frame[0].width;
    m_nFrameRight = m_Frame[1].width;
    m_nFrameTop = m_Frame[2].height;
    m_nFrameBottom = m_Frame[3].height;
}

void CDisplayWnd::CreateTitleButtons(const CSkinFile* skin)
{
    const int order[9] = {19, 20, 21, 22, 23, 25, 26, 18, 24};
    for (int id : order) {
        CSkinButton* b = TitleButton(id);
        // Only a starting size; the position that counts is read back after LoadSkin.
        const RECT r = {0, 0, 16, 16};
        b->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, r, this, id);
        if (id == 18) {
            auto* state = static_cast<CSkinStateButton*>(b);
            state->SetStateCount(2);
            state->LoadSkin(skin);
        } else {
            b->LoadSkin(skin);
        }
        RECT wr = b->GetWindowRect();
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&wr), 2);
        // Button 19 keeps its distance from the left edge, 20 to 23 theirs from the right,
        // measured against a width of 1024. A button at 990 is stored as 34, and PlaceTitleButtons
        // puts it at 366 in a client 400 wide.
        if (id == 19)
            m_nButton19Left = wr.left;
        else if (id >= 20 && id <= 23)
            m_nButtonRight[id - 20] = 1024 - wr.left;
        // Buttons 18 and 24 to 26 start hidden, and ShowTitleButtons does not touch them, as it
        // covers 19 to 23 only.
        if (id == 18 || id >= 24)
            b->ShowWindow(SW_HIDE);
    }
}

void CDisplayWnd::PlaceTitleButtons(int clientWidth)
{
    for (int id = 19; id <= 23; ++id) {
        CSkinButton* b = TitleButton(id);
        if (!b->m_hWnd)
            continue;
        // The current top is read back so that only the horizontal position changes.
        RECT wr = b->GetWindowRect();
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&wr), 2);
        const int x = id == 19 ? m_nButton19Left : clientWidth - m_nButtonRight[id - 20];
        b->SetWindowPos(nullptr, x, wr.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CDisplayWnd::ShowTitleButtons(bool show)
{
    for (int id = 19; id <= 23; ++id)
        if (TitleButton(id)->m_hWnd)
            TitleButton(id)->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Gives the total of both sides, as AspectSizingBottom needs it. Without the skinned frame only
// the sizing borders remain: a border of 8 gives 16 in each direction.
void CDisplayWnd::FrameSize(int* horizontal, int* vertical) const
{
    if (m_pContext && m_pContext->NoDisplayFrame) {
        *horizontal = *vertical = 2 * m_nBorderWidth;
    } else {
        *horizontal = m_nFrameLeft + m_nFrameRight;
        *vertical = m_nFrameTop + m_nFrameBottom;
    }
}

// Whichever edge is dragged, only the bottom is corrected, so the height follows the width. The
// rectangle is changed in place; Windows takes it from there, and RefitWindow calls this directly
// to get the same result.
void CDisplayWnd::OnSizing(UINT edge, LPRECT rect)
{
    if (m_pContext && rect) {
        int a = 0, b = 0;
        FrameSize(&a, &b);
        DisplayRect r;
        r.left = rect->left, r.top = rect->top, r.right = rect->right, r.bottom = rect->bottom;
        rect->bottom = AspectSizingBottom(r, a, b, m_pContext->DisplayAspect);
    }
    CWnd::OnSizing(edge, rect);
}

void CDisplayWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    UpdateVideoPosition(0);
    if (m_pPanel && m_pPanel->GetPanelWindow())
        ::PostMessageA(m_pPanel->GetPanelWindow(), WM_TVX_RELAYOUT_SUBWINDOWS, 0, 0);
    if (!m_pContext)
        return;
    // Moving the window by one pixel makes OnMove run, which places the docked panel anew for the
    // changed size.
    if (m_pContext->Dock && type != SIZE_MAXIMIZED && type != SIZE_MINIMIZED) {
        const RECT wr = GetWindowRect();
        SetWindowPos(nullptr, wr.left, wr.top + 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Without a frame the title buttons stay hidden, so only the full-screen setting follows the
    // new state.
    if (m_pContext->NoDisplayFrame) {
        m_pContext->FullScreen = type == SIZE_MAXIMIZED ? 1 : 0;
        return;
    }
    PlaceTitleButtons(cx);
    if (type == SIZE_MAXIMIZED) {
        m_pContext->FullScreen = 1;
        // With a frame, minimising matches neither branch and leaves FullScreen as it was.
        ShowTitleButtons(false);
    } else if (type == SIZE_RESTORED) {
        m_pContext->FullScreen = 0;
        if (m_pPanel && m_pPanel->GetFunctionPanelWindow() && m_pPanel->GetLCDPanelWindow())
            PanelsToTop();
        ShowTitleButtons(true);
        Invalidate(TRUE);
    }
}

void CDisplayWnd::OnMove(int x, int y)
{
    // Keeps a docked panel under the window as it moves. In full screen the panel is not moved.
    if (m_pContext && m_pContext->Dock && !m_pContext->FullScreen && m_pPanel && m_pPanel->GetPanelWindow()) {
        // Dock is cleared while the panel is moved, so code that reacts to that move finds it
        // undocked, and is set again before ArrangePanels.
        m_pContext->Dock = 0;
        HWND panel = m_pPanel->GetPanelWindow();
        RECT wr = GetWindowRect(), pr = {}, lr = {};
        ::GetWindowRect(panel, &pr);
        if (HWND lcd = m_pPanel->GetLCDPanelWindow())
            ::GetWindowRect(lcd, &lr);
        // The panel is centred under the window and shifted by 35: a window at 100 that is 400
        // wide and a panel 300 wide give 100 + 50 + 35 = 185. It sits one LCD panel height below
        // the window; without an LCD panel that height is 0.
        const int pw = pr.right - pr.left;
        ::SetWindowPos(panel, nullptr, wr.left + ((wr.right - wr.left) - pw) / 2 + 35, wr.bottom + (lr.bottom - lr.top),
                       0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_pContext->Dock = 1;
        m_pPanel->ArrangePanels(3, 0);
    }
    CWnd::OnMove(x, y);
}

// Works out the picture's area, then passes it to proxy, graph and on-screen display. It does
// nothing and returns FALSE while the window is hidden or has no context, so calls during creation
// are harmless to the graph. extraTrim is added to the stored trim for this call only.
BOOL CDisplayWnd::UpdateVideoPosition(int extraTrim)
{
    if (!m_pContext || !IsWindowVisible())
        return FALSE;
    const RECT cr = GetClientRect();
    DisplayRect client;
    client.right = cr.right, client.bottom = cr.bottom;
    DisplayRect area;
    const bool maximised = IsMaximised();
    // The aspect rule applies to a maximised window unless DisplayAspect is 3; then, and without a
    // frame, the whole client area is used.
    if (maximised && m_pContext->DisplayAspect != 3) {
        area = AspectVideoArea(client, m_pContext->DisplayAspect, m_pContext->MonitorRatio);
    } else if (m_pContext->NoDisplayFrame || maximised) {
        area = client;
    } else {
        // The frame strips are measured from the window's outer edge, so that edge is mapped to
        // client coordinates first. With a border of 8 it lies at -8, and a left strip of 12 puts
        // the picture at 4.
        RECT wr = GetWindowRect();
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&wr), 2);
        area.left = wr.left + m_nFrameLeft;
        area.top = wr.top + m_nFrameTop;
        area.right = wr.right - m_nFrameRight;
        area.bottom = wr.bottom - m_nFrameBottom;
    }
    // In the mosaic without a graph the video rectangle stays empty.
    DisplayRect video = m_bSurf ? DisplayRect() : area;
    // In the mosaic the video goes into the live cell, if any.
    if (m_bSurf && m_pGraph)
        video = LayOutSurfCells(area);
    if (m_pProxy && m_pProxy->m_hWnd) {
        m_pProxy->MoveWindow(video.left, video.top, video.Width(), video.Height(), TRUE);
        if (m_pGraph) {
            // The proxy is moved first, because the graph's position is relative to the proxy's
            // own client area, not to this window.
            const RECT pc = m_pProxy->GetClientRect();
            int32_t pos[4] = {pc.left, pc.top, pc.right - pc.left, pc.bottom - pc.top};
            m_pGraph->Command(GMC_SET_VIDEO_POSITION, pos);
        }
    } else if (m_pGraph) {
        // Without a proxy window the renderer's own window takes the video rectangle.
        int32_t pos[4] = {video.left, video.top, video.Width(), video.Height()};
        m_pGraph->Command(GMC_SET_VIDEO_POSITION, pos);
    }
    // Keeps the whole area, not the live cell, since OnEraseBkgnd uses it to find what lies
    // outside the picture.
    m_VideoRect = area;
    if (m_pGraph) {
        const VideoTrim t = ComputeVideoTrim(video.Width(), video.Height(), m_pContext->TrimWnd + extraTrim);
        m_nTrimX = t.x, m_nTrimY = t.y;
        int32_t dest[4] = {t.dest[0], t.dest[1], t.dest[2], t.dest[3]};
        for (int i = 0; i < 4; ++i)
            m_DestRect[i] = dest[i];
        m_pGraph->Command(GMC_SET_DEST_RECT, dest);
    }
    if (m_pOSD) {
        m_pOSD->SetVideoRect(video.left, video.top, video.right, video.bottom, m_pContext->OSDPosX, m_pContext->OSDPosY,
                             m_pContext->OSDSize);
        if (m_bSurf)
            m_pOSD->ShowText("", 0);
    }
    Invalidate(TRUE);
    return TRUE;
}

// A maximised window cannot take a new size, so only the video is updated and the flag leaves the
// rest to OnSysCommand on restore. Otherwise OnSizing corrects the bottom of the current
// rectangle, and the move applies it.
void CDisplayWnd::RefitWindow()
{
    if (IsMaximised()) {
        UpdateVideoPosition(0);
        m_bRefitOnRestore = true;
    } else if (m_pContext) {
        RECT wr = GetWindowRect();
        OnSizing(WMSZ_BOTTOM, &wr);
        MoveWindow(wr.left, wr.top, wr.right - wr.left, wr.bottom - wr.top, TRUE);
    }
    if (m_pPanel)
        m_pPanel->RefreshLCDStatus();
}

BOOL CDisplayWnd::OnEraseBkgnd(HDC dc)
{
    const RECT vr = {m_VideoRect.left, m_VideoRect.top, m_VideoRect.right, m_VideoRect.bottom};
    // In the mosaic the cells leave the area's last pixels uncovered.
    if (!m_pGraph || m_bSurf)
        FillRect(dc, &vr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // No frame is drawn for a frameless window or while a selection is in progress; the base class
    // erases the background then.
    if (!m_pContext || (m_pContext->NoDisplayFrame && !m_pContext->FullScreen) || m_bSelecting)
        return CWnd::OnEraseBkgnd(dc);
    if (m_pContext->FullScreen) {
        const RECT cr = GetClientRect();
        const int cw = cr.right, ch = cr.bottom, vw = m_VideoRect.Width(), vh = m_VideoRect.Height();
        HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        // Black bars fill what the picture leaves free. A client 1280 wide with a picture of 960
        // gets bars from 0 to 160 and from 1120 to 1280; the same is done for the height.
        if (cw != vw) {
            const RECT l = {0, 0, (cw - vw) / 2, ch}, r = {cw - (cw - vw) / 2, 0, cw, ch};
            FillRect(dc, &l, black);
            FillRect(dc, &r, black);
        }
        if (ch != vh) {
            const RECT t = {0, 0, cw, (ch - vh) / 2}, b = {0, ch - (ch - vh) / 2, cw, ch};
            FillRect(dc, &t, black);
            FillRect(dc, &b, black);
        }
        return TRUE;
    }
    PaintFrame(dc);
    return TRUE;
}

void CDisplayWnd::PaintFrame(HDC clientDC)
{
    const RECT wr = GetWindowRect();
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    // Window coordinates on the client's context.
    POINT oldOrg;
    // Shifts the origin so that (0, 0) is the window's outer corner. With a border of 8, what is
    // drawn at (8, 8) lands on the client's first pixel, and what lies further out is clipped.
    SetViewportOrgEx(clientDC, -m_nBorderWidth, -m_nBorderWidth, &oldOrg);
    CDC target;
    target.Attach(clientDC);
    HDC src = CreateCompatibleDC(clientDC);
    const int L = m_nFrameLeft, R = m_nFrameRight, T = m_nFrameTop, B = m_nFrameBottom;
    // Draws one strip through a memory context. Both rc and the draw callback use window
    // coordinates. A side without a picture, or a rectangle with no extent in a very small window,
    // is skipped.
    auto strip = [&](int which, const RECT& rc, const std::function<void(HDC)>& draw) {
        const FrameBitmap& f = m_Frame[which];
        if (!f.bitmap || rc.right <= rc.left || rc.bottom <= rc.top)
            return;
        CMemoryDC mem(&target, &rc, nullptr, TRUE);
        if (!mem.IsValid())
            return;
        HGDIOBJ old = SelectObject(src, f.bitmap);
        SetStretchBltMode(mem, HALFTONE);
        // Windows requires the brush origin to be set again after choosing HALFTONE, or the brush
        // pattern can be misaligned.
        SetBrushOrgEx(mem, 0, 0, nullptr);
        draw(mem);
        SelectObject(src, old);
    };
    // Top: both corners as they are, the middle stretched.
    strip(2, RECT{0, 0, W, T}, [&](HDC m) {
        const FrameBitmap& f = m_Frame[2];
        BitBlt(m, 0, 0, L, T, src, 0, 0, SRCCOPY);
        BitBlt(m, W - R, 0, R, T, src, f.width - R, 0, SRCCOPY);
        // With a picture 200 wide, corners of 10 and a window of 400, the middle 180 pixels are
        // stretched to 380. If the corners use up the whole picture, a source width of 1 avoids a
        // zero or negative one, which would draw nothing or mirror it.
        StretchBlt(m, L, 0, W - L - R, T, src, L, 0, f.width - L - R > 0 ? f.width - L - R : 1, f.height, SRCCOPY);
    });
    // Bottom: the right corner 24 pixels wider.
    strip(3, RECT{0, H - B, W, H}, [&](HDC m) {
        const FrameBitmap& f = m_Frame[3];
        // With R at 10 the corner is 34 wide. Together with the 24 rows kept on the right strip,
        // this leaves the bottom right corner unscaled.
        const int rw = R + 24;
        BitBlt(m, 0, H - B, L, B, src, 0, 0, SRCCOPY);
        BitBlt(m, W - rw, H - B, rw, B, src, f.width - rw, 0, SRCCOPY);
        StretchBlt(m, L, H - B, W - L - rw, B, src, L, 0, f.width - L - rw > 0 ? f.width - L - rw : 1, f.height,
                   SRCCOPY);
    });
    // Left: the middle stretched between the top and bottom strips.
    strip(0, RECT{0, T, L, H - B}, [&](HDC m) {
        const FrameBitmap& f = m_Frame[0];
        // The side pictures include the rows beside the top and bottom strips, so T rows are
        // skipped above and B rows below.
        StretchBlt(m, 0, T, L, H - T - B, src, 0, T, f.width, f.height - T - B > 0 ? f.height - T - B : 1, SRCCOPY);
    });
    // Right: its last 24 pixels above the bottom strip as they are.
    strip(1, RECT{W - R, T, W, H - B}, [&](HDC m) {
        const FrameBitmap& f = m_Frame[1];
        const int keep = 24;
        // For a picture 300 high and a bottom strip of 10, the kept rows start at 300 - 10 - 24 =
        // 266. The stretched part then ends 24 pixels earlier in both source and target.
        BitBlt(m, W - R, H - B - keep, R, keep, src, 0, f.height - B - keep, SRCCOPY);
        StretchBlt(m, W - R, T, R, H - T - B - keep, src, 0, T, f.width,
                   f.height - T - B - keep > 0 ? f.height - T - B - keep : 1, SRCCOPY);
    });
    DeleteDC(src);
    // The context belongs to the caller, so it is detached before target goes out of scope, and
    // its origin is put back for later drawing.
    target.Detach();
    SetViewportOrgEx(clientDC, oldOrg.x, oldOrg.y, nullptr);
}
