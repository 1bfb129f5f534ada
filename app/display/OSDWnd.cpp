/*
 * Each show method stores its content, moves the child window and sets m_nMode before anything is
 * drawn, because Render takes the overlay's size from the window and both outputs draw from those
 * members. Render offers the content to the graph as a bitmap; where it returns 0, the window is
 * raised instead and OnPaint draws. The selection frame and the zoom map use the window alone. One
 * timer, kHideTimer, takes timed content down again. Teletext pages are announced through
 * OnTeletextPageReady and copied out of the shared store under its lock; teletext mode keeps other
 * content away, except page captions and the shutdown countdown.
 */
#include "OSDWnd.h"

#include <cstring>

#include "GraphManager.h"
#include "TeletextFonts.h"

#ifndef _WIN64
static_assert(sizeof(VMR9AlphaBitmap) == 56, "the mixer-bitmap record is 56 bytes");
#endif

BEGIN_MESSAGE_MAP(COSDWnd, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

COSDWnd::COSDWnd(CWnd* parent, int subWindow, IOSDGraphSource* graphs, int alphaPercent, const char* levelCaption,
                 const char* nextLabel)
    : m_bSubWindow(subWindow), m_strLevelCaption(levelCaption ? levelCaption : ""),
      m_strNextLabel(nextLabel ? nextLabel : ""), m_fAlpha(alphaPercent * 0.01f), m_pGraphs(graphs)
{
    LoadTeletextFonts();
    const RECT none = {0, 0, 0, 0};
    Create(RegisterDefaultClass(), "", WS_CHILD | WS_CLIPSIBLINGS, none, parent, kControlId);
}

COSDWnd::~COSDWnd()
{
    if (m_hWnd)
        KillTimer(kHideTimer);
    m_Store.Close();
    // The window is destroyed here, while the members its message handlers use still exist.
    DestroyWindow();
}

void COSDWnd::SetVideoRect(int left, int top, int right, int bottom, int xp, int yp, int hp)
{
    m_video.left = left, m_video.top = top, m_video.right = right, m_video.bottom = bottom;
    m_nTextX = xp, m_nTextY = yp, m_nTextH = hp;
}

void COSDWnd::Enable(int on)
{
    m_bEnabled = on;
    if (!on) {
        KillTimer(kHideTimer);
        Hide();
    }
}

void COSDWnd::Hide()
{
    if (m_hWnd)
        ShowWindow(SW_HIDE);
    // Either output may hold the content, so both are withdrawn.
    Render(false);
}

void COSDWnd::OnTimer(UINT_PTR id)
{
    if (id != kHideTimer)
        return;
    // A Windows timer repeats until killed; this makes it fire once per show.
    KillTimer(kHideTimer);
    Hide();
}

void COSDWnd::MoveTo(const DisplayRect& r)
{
    MoveWindow(r.left, r.top, r.Width(), r.Height(), FALSE);
}

void COSDWnd::Present(UINT timeoutMs)
{
    // A non-zero result means the overlay took the content and the window can stay hidden.
    // SWP_NOACTIVATE leaves the keyboard focus where it is.
    if (!Render(true)) {
        SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Invalidate(FALSE);
    }
    // Using the same id restarts the running time. Windows raises a timeout of 0 to its minimum of
    // 10 ms, so a text shown for 0 seconds vanishes almost at once.
    SetTimer(kHideTimer, timeoutMs);
}

void COSDWnd::BeginShow()
{
    KillTimer(kHideTimer);
    if (IsWindowVisible()) {
        ShowWindow(SW_HIDE);
        Render(false);
    }
}

DisplayRect COSDWnd::VideoArea() const
{
    return m_area.IsEmpty() ? m_video : m_area;
}

void COSDWnd::ShowText(const char* text, int seconds)
{
    const char* t = text ? text : "";
    if (m_bTeletext) {
        // Only page captions reach the screen while teletext is shown.
        KillTimer(kHideTimer);
        // The caption goes up together with the current page and gets no timeout; seconds is not
        // used on this path.
        if (m_bEnabled && std::strstr(t, "Page"))
            ShowTeletextPage(m_nCurrentPage, t);
        return;
    }
    BeginShow();
    if (!m_bEnabled || m_video.IsEmpty())
        return;
    m_strText = t;
    MoveTo(OSDPlacement(OSD_MODE_TEXT, m_video, m_nTextX, m_nTextY, m_nTextH));
    m_nMode = OSD_MODE_TEXT;
    Present(seconds > 0 ? seconds * 1000 : 0);
}

void COSDWnd::ShowLevelBar(int value, int minimum, int maximum, int seconds)
{
    if (m_bTeletext)
        return;
    BeginShow();
    if (!m_bEnabled)
        return;
    m_nValue = value, m_nMin = minimum, m_nMax = maximum;
    MoveTo(OSDPlacement(OSD_MODE_LEVEL, m_video, 0, 0, 0));
    m_nMode = OSD_MODE_LEVEL;
    Present(seconds > 0 ? seconds * 1000 : 0);
}

void COSDWnd::ShowShutdownBar(int count)
{
    // The countdown has no teletext check, so it also appears over a page. Its 1200 ms outlast a
    // second, so a caller that counts once per second renews the bar before the timer ends.
    m_nValue = count, m_nMin = 0, m_nMax = 20;
    KillTimer(kHideTimer);
    Hide();
    if (!m_bEnabled)
        return;
    MoveTo(OSDPlacement(OSD_MODE_SHUTDOWN, m_video, 0, 0, 0));
    m_nMode = OSD_MODE_SHUTDOWN;
    Present(1200);
}

void COSDWnd::ShowSelectionRect(int left, int top, int right, int bottom)
{
    if (m_bTeletext || !m_bEnabled)
        return;
    // The rectangle is used as given, in the parent's client coordinates, and no timer is set: the
    // frame stays until it is hidden or other content replaces it.
    KillTimer(kHideTimer);
    DisplayRect r;
    r.left = left, r.top = top, r.right = right, r.bottom = bottom;
    MoveTo(r);
    m_nMode = OSD_MODE_SELECTION;
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate(FALSE);
}

void COSDWnd::ShowZoomMap(const int source[4], const int zoomed[4])
{
    if (m_bTeletext || !source || !zoomed)
        return;
    KillTimer(kHideTimer);
    const int mh = m_video.Height() / 8, mw = mh * 4 / 3;
    DisplayRect s, z;
    s.left = source[0], s.top = source[1], s.right = source[2], s.bottom = source[3];
    z.left = zoomed[0], z.top = zoomed[1], z.right = zoomed[2], z.bottom = zoomed[3];
    m_area = OSDZoomMapArea(s, z, mw, mh);
    if (!m_bEnabled)
        return;
    MoveTo(OSDPlacement(OSD_MODE_ZOOM_MAP, m_video, 0, 0, 0));
    m_nMode = OSD_MODE_ZOOM_MAP;
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate(FALSE);
    UpdateWindow();
    SetTimer(kHideTimer, 2000);
}

void COSDWnd::ShowProgrammeBanner(const void* now, const void* next)
{
    KillTimer(kHideTimer);
    Hide();
    if (m_bTeletext || !m_bEnabled || (!now && !next))
        return;
    // Zeroed first so that a record not given reads as absent: ReadOSDEvent finds 0 in its first
    // two bytes. Copying the records lets the caller release them before a later paint.
    std::memset(m_Now, 0, sizeof(m_Now));
    std::memset(m_Next, 0, sizeof(m_Next));
    if (now)
        std::memcpy(m_Now, now, sizeof(m_Now));
    if (next)
        std::memcpy(m_Next, next, sizeof(m_Next));
    MoveTo(OSDPlacement(OSD_MODE_BANNER, m_video, 0, 0, 0));
    m_nMode = OSD_MODE_BANNER;
    Present(5000);
}

void COSDWnd::SetTeletextMode(int on, const RECT* area)
{
    // Page 0 stands for no page chosen yet, which lets OnTeletextPageReady bring up the first page
    // that arrives.
    m_nCurrentPage = 0;
    m_bTeletext = on;
    if (!on) {
        Hide();
        return;
    }
    // ShowZoomMap leaves its rectangle in the same member, so it is cleared; while it is empty,
    // VideoArea falls back to the whole video.
    m_area = DisplayRect();
    if (area)
        m_area.left = area->left, m_area.top = area->top, m_area.right = area->right, m_area.bottom = area->bottom;
}

bool COSDWnd::OpenStore()
{
    return m_Store.IsOpen() || m_Store.Open();
}

void COSDWnd::OnTeletextPageReady(unsigned page)
{
    if (!m_bTeletext || page >= static_cast<unsigned>(kTeletextPageCount))
        return;
    if (m_Pages.Empty() && !m_Store.IsOpen())
        OpenStore();
    m_Pages.Add(page);
    // A new version of the current page is redrawn; with none chosen, the lowest received page is
    // shown; otherwise the page only joins the list. With 0x100 on screen, the arrival of 0x101
    // changes nothing visible.
    if (page == m_nCurrentPage)
        ShowTeletextPage(page, nullptr);
    else if (m_nCurrentPage == 0)
        ShowTeletextPage(m_Pages.First(), nullptr);
}

int COSDWnd::ShowTeletextPage(unsigned page, const char* caption)
{
    KillTimer(kHideTimer);
    if (!m_bTeletext)
        return 0;
    if (page >= static_cast<unsigned>(kTeletextPageCount))
        return static_cast<int>(page);
    m_nCurrentPage = page;
    MoveTo(VideoArea());
    m_nMode = OSD_MODE_TELETEXT;
    m_strText = caption ? caption : "";
    const int taken = Render(true);
    if (!taken && m_bEnabled) {
        // Without the renderer's overlay the page needs the window.
        SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Invalidate(FALSE);
    }
    return taken;
}

int COSDWnd::ShowFirstTeletextPage()
{
    return m_Pages.Empty() ? 0 : ShowTeletextPage(m_Pages.First(), nullptr);
}

int COSDWnd::NextTeletextPage()
{
    return m_Pages.Empty() ? 0 : ShowTeletextPage(m_Pages.Next(m_nCurrentPage), nullptr);
}

int COSDWnd::PrevTeletextPage()
{
    return m_Pages.Empty() ? 0 : ShowTeletextPage(m_Pages.Prev(m_nCurrentPage), nullptr);
}

int COSDWnd::ResetTeletextPages()
{
    m_Pages.Clear();
    if (m_Store.IsOpen()) {
        CTeletextStoreLock lock(m_Store);
        if (lock.Held())
            m_Store.View().Clear(0, m_Store.View().Count());
    }
    m_nCurrentPage = 0;
    // Lets the header of the last shown page be centred again once it is received anew. No valid
    // page number reaches this value.
    m_nLastCentred = 0xFFFFFFFFu;
    return 0;
}

bool COSDWnd::CopyCurrentPage(TeletextRowRecord rows[kTeletextRowsPerPage])
{
    if (!m_Store.IsOpen())
        return false;
    CTeletextStoreLock lock(m_Store);
    if (!lock.Held())
        return false;
    const int64_t first = TeletextPageRecord(static_cast<int>(m_nCurrentPage));
    // TeletextCentreHeader copies from column 0, so a second pass over the same bytes would put
    // another set of spaces in front; m_nLastCentred prevents that while the same page is shown
    // repeatedly.
    if (first >= 0 && m_nLastCentred != m_nCurrentPage) {
        // The header is re-centred once per page, in the store itself.
        TeletextRowRecord header;
        if (m_Store.View().Get(first, &header) && header.present && TeletextCentreHeader(header.text))
            m_Store.View().Put(first, header);
        m_nLastCentred = m_nCurrentPage;
    }
    m_Store.View().CopyPage(static_cast<int>(m_nCurrentPage), rows);
    return true;
}

bool COSDWnd::CopyPage(unsigned page, TeletextRowRecord rows[kTeletextRowsPerPage])
{
    if (!m_Store.IsOpen())
        return false;
    CTeletextStoreLock lock(m_Store);
    if (!lock.Held())
        return false;
    m_Store.View().CopyPage(static_cast<int>(page), rows);
    return true;
}

int COSDWnd::HitTestTeletext(int x, int y)
{
    if (!m_Store.IsOpen())
        return -1;
    int col = 0, row = 0;
    if (!TeletextCellAt(VideoArea(), x, y, &col, &row))
        return -1;
    TeletextRowRecord rows[kTeletextRowsPerPage];
    if (!CopyPage(m_nCurrentPage, rows))
        return -1;
    return TeletextHitTestRow(rows[row].text, col);
}

int COSDWnd::Render(bool draw)
{
    CGraphManager* graph = m_pGraphs ? m_pGraphs->GetOSDGraph() : nullptr;
    const HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (!graph || !parent || !graph->Command(GMC_HAS_VMR, nullptr))
        return 0;
    VMR9AlphaBitmap record = {};
    if (!draw) {
        record.dwFlags = VMRBITMAP_DISABLE;
        return graph->Command(GMC_SET_ALPHA_BITMAP, &record);
    }
    RECT osd = GetClientRect();
    // Converts the two corners from the window's coordinates to the parent's, in which m_video is
    // given; further down they become relative to the video.
    MapWindowPoints(m_hWnd, parent, reinterpret_cast<POINT*>(&osd), 2);
    if (IsRectEmpty(&osd))
        return 0;
    DisplayRect video = m_video;
    if (video.IsEmpty()) {
        RECT pc;
        ::GetClientRect(parent, &pc);
        video.left = pc.left, video.top = pc.top, video.right = pc.right, video.bottom = pc.bottom;
    }
    OffsetRect(&osd, -video.left, -video.top);
    int32_t size[4] = {};
    if (!graph->Command(GMC_GET_VIDEO_SIZE, size))
        return 0;
    int W = 0, H = 0;
    if (!OSDOverlayBitmapSize(osd.right - osd.left, osd.bottom - osd.top, size[3], video.Height(), &W, &H) ||
        video.Width() <= 0)
        return 0;

    HDC windowDC = ::GetDC(parent);
    HDC mem = CreateCompatibleDC(windowDC);
    // Made from the window's DC: a new memory DC holds a 1 x 1 monochrome bitmap, and a bitmap
    // compatible with that would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(windowDC, W, H);
    ::ReleaseDC(parent, windowDC);
    int result = 0;
    if (mem && bitmap) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        const RECT all = {0, 0, W, H};
        // Pixels left in the key colour are dropped by the renderer, so content must not use
        // 0x080808 for anything that should be seen.
        HBRUSH key = CreateSolidBrush(kKeyColour);
        FillRect(mem, &all, key);
        DeleteObject(key);
        SetBkMode(mem, TRANSPARENT);
        DrawContent(mem, all, true);
        record.dwFlags = VMRBITMAP_HDC | VMRBITMAP_SRCCOLORKEY;
        record.hdc = mem;
        record.rSrc = all;
        const float vw = static_cast<float>(video.Width()), vh = static_cast<float>(video.Height());
        // Fractions of the video's size: an OSD from 80 to 800 across a video 800 wide gives 0.1
        // and 1.0.
        record.rDest = {osd.left / vw, osd.top / vh, osd.right / vw, osd.bottom / vh};
        record.fAlpha = m_fAlpha;
        record.clrSrcKey = kKeyColour;
        record.dwFilterMode = 0;
        result = graph->Command(GMC_SET_ALPHA_BITMAP, &record);
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first. The graph call above needs it still selected.
        SelectObject(mem, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (mem)
        DeleteDC(mem);
    return result;
}

void COSDWnd::OnPaint()
{
    PAINTSTRUCT ps;
    // BeginPaint validates the window; without it Windows would keep sending WM_PAINT. Both ways
    // out therefore end with EndPaint.
    HDC dc = BeginPaint(m_hWnd, &ps);
    const RECT rc = GetClientRect();
    // The selection frame lies over the picture the user selects in: only
    // its dotted line is drawn.
    if (m_nMode == OSD_MODE_SELECTION) {
        SetBkMode(dc, TRANSPARENT);
        DrawContent(dc, rc, false);
        EndPaint(m_hWnd, &ps);
        return;
    }
    // Every other content owns its whole window: a still picture (paused or
    // stopped) never repaints behind the window, so what an earlier content
    // left there is cleared before the new one is drawn, off the screen.
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HDC mem = w > 0 && h > 0 ? CreateCompatibleDC(dc) : nullptr;
    HBITMAP bitmap = mem ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    if (bitmap) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        const RECT all = {0, 0, w, h};
        FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetBkMode(mem, TRANSPARENT);
        DrawContent(mem, all, false);
        BitBlt(dc, rc.left, rc.top, w, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bitmap);
    } else {
        // With no bitmap to be had, the content is drawn straight to the window, which may flicker
        // but still shows it.
        FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        DrawContent(dc, rc, false);
    }
    if (mem)
        DeleteDC(mem);
    EndPaint(m_hWnd, &ps);
}
