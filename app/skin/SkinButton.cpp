/*
 * Buttons that paint from pictures rendered beforehand. Loading finds the skin panel with the
 * button's control id and draws its pictures into a strip of four rows; painting then copies the
 * row that suits the disabled, pressed and hover flags. The state and frame variants keep a
 * second, wider strip with a column per state or frame, and choosing one copies its column into
 * the base strip, so the base class's painting serves them too. Loading needs an existing window,
 * and destroying the window releases the strips.
 */
#include "SkinButton.h"

#include <algorithm>
#include <functional>

#include "SkinGdi.h"
#include "SkinLogic.h"

BEGIN_MESSAGE_MAP(CSkinButton, CButton)
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CSkinButton::~CSkinButton() = default;

void CSkinButton::MakePlain()
{
    // Replaces the whole style word, so an owner-draw style goes too and Windows paints the button
    // itself.
    SetWindowLongPtrA(m_hWnd, GWL_STYLE, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON);
}

// Null means there is nothing to load: no skin, no panel for this id, or an empty panel. Only the
// first case turns the button plain.
const CSkinPanel* CSkinButton::BeginSkin(const CSkinFile* skin)
{
    if (!skin) {
        MakePlain();
        return nullptr;
    }
    SetClassHandCursor(m_hWnd);
    const CSkinPanel* panel = skin->FindPanel(GetDlgCtrlID());
    return panel && panel->GetItemCount() > 0 ? panel : nullptr;
}

std::unique_ptr<CMemoryDC> CSkinButton::MakeSurface(HWND wnd, int w, int h)
{
    CClientDC dc(wnd);
    RECT rc = {0, 0, w, h};
    // The surface keeps a pointer to dc, which is gone after the return. That works only because
    // copyBack stays FALSE, so the destructor never uses the target.
    std::unique_ptr<CMemoryDC> surface(new CMemoryDC(&dc, &rc));
    if (!surface->IsValid())
        surface.reset();
    return surface;
}

// Fits the window to one picture and makes room for four below each other: an 80 x 20 picture
// gives an 80 x 80 strip.
BOOL CSkinButton::StartStrip(int w, int h)
{
    SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_rect = {0, 0, w, h};
    m_pStrip = MakeSurface(m_hWnd, w, 4 * h);
    return m_pStrip != nullptr;
}

void CSkinButton::ApplyValues(const CSkinItem& item)
{
    m_crSkin = SkinValueColour(item, 0);
    // With no picture size known yet, the client area serves as the button's rectangle.
    if (IsRectEmpty(&m_rect))
        m_rect = GetClientRect();
    RECT wr = GetWindowRect();
    // Values 3 and 4 are the position in the parent; the size stays as it is.
    MoveWindow(static_cast<int>(item.GetValue(3)), static_cast<int>(item.GetValue(4)), wr.right - wr.left,
               wr.bottom - wr.top);
}

// Applies the items in panel order and passes each bitmap to the callback. A FALSE from it stops
// the walk with 0, but items already applied stay applied.
int CSkinButton::WalkSkin(const CSkinFile* skin,
                          const std::function<BOOL(const CSkinItem&, const CSkinBitmap&)>& picture)
{
    const CSkinPanel* panel = BeginSkin(skin);
    if (!panel)
        return 0;
    for (int i = 0; i < panel->GetItemCount(); ++i) {
        const CSkinItem& item = *panel->GetItem(i);
        if (item.GetType() == SKIN_ITEM_REGION) {
            ApplySkinRegion(m_hWnd, item.GetRegion());
        } else if (item.GetType() == SKIN_ITEM_BITMAP && item.GetBitmap()) {
            if (!picture(item, *item.GetBitmap()))
                return 0;
        } else if (item.GetType() == SKIN_ITEM_VALUES) {
            ApplyValues(item);
        }
    }
    return 1;
}

int CSkinButton::LoadSkin(const CSkinFile* skin)
{
    if (!WalkSkin(skin, [this](const CSkinItem& item, const CSkinBitmap& b) {
            // Only the first picture sets the size; later ones are drawn to it. A strip from an
            // earlier load is kept, with its size.
            if (!m_pStrip && !StartStrip(b.GetWidth(), b.GetHeight()))
                return FALSE;
            // The parameter is the row: 2 with a height of 20 draws at y 40.
            DrawSkinBitmap(*m_pStrip, 0, item.GetParam() * m_rect.bottom, &b, m_rect.right, m_rect.bottom);
            return TRUE;
        }))
        return 0;
    ShowWindow(SW_SHOW);
    return 1;
}

int CSkinButton::LoadSkinFrom(CSkinButton* other)
{
    if (!other || !other->m_hWnd) {
        MakePlain();
        return 0;
    }
    SetClassHandCursor(m_hWnd);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn fills an existing region and gives ERROR if the window has none. Once set, the
    // region belongs to the system, so it is deleted here only when unused.
    if (GetWindowRgn(other->m_hWnd, rgn) != ERROR)
        SetWindowRgn(m_hWnd, rgn, TRUE);
    else
        DeleteObject(rgn);
    RECT wr = other->GetWindowRect();
    // From screen to parent coordinates, as MoveWindow expects for a child; the two points are the
    // rectangle's corners.
    MapWindowPoints(nullptr, ::GetParent(other->m_hWnd), reinterpret_cast<POINT*>(&wr), 2);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    m_rect = {0, 0, w, h};
    MoveWindow(wr.left, wr.top, w, h, TRUE);
    m_pStrip = MakeSurface(m_hWnd, w, 4 * h);
    if (!m_pStrip)
        return 0;
    if (other->m_pStrip)
        m_pStrip->BitBlt(0, 0, w, 4 * h, *other->m_pStrip, 0, 0, SRCCOPY);
    m_crSkin = other->m_crSkin;
    ShowWindow(SW_SHOW);
    return 1;
}

void CSkinButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    // Without a strip, as after a failed load, nothing is painted.
    if (!m_pStrip)
        return;
    int row = SkinButtonRow(dis->itemState & ODS_DISABLED, dis->itemState & ODS_SELECTED, m_nHover != 0);
    ::BitBlt(dis->hDC, 0, 0, m_rect.right, m_rect.bottom, *m_pStrip, 0, row * m_rect.bottom, SRCCOPY);
}

void CSkinButton::SetHover(int hover)
{
    if (m_nHover == hover)
        return;
    m_nHover = hover;
    Invalidate(FALSE);
}

void CSkinButton::OnMouseMove(UINT, POINT)
{
    // Tracking is a one-time request, so it is made on the first move only; the leave message
    // clears the flag and the next entry asks again.
    if (!m_nHover) {
        m_nHover = 1;
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE | TME_HOVER, m_hWnd, HOVER_DEFAULT};
        TrackMouseEvent(&tme);
        Invalidate(FALSE);
    }
    Default();
}

LRESULT CSkinButton::OnMouseLeave(WPARAM, LPARAM)
{
    m_nHover = 0;
    Invalidate(FALSE);
    return 0;
}

void CSkinButton::OnDestroy()
{
    m_pStrip.reset();
    Default();
}

void CSkinButton::OnSetFocus(HWND)
{
    // Keys always reach the panel, whichever button was clicked.
    HWND target = GetWindow(m_hWnd, GW_OWNER);
    // A child window has no owner, so its parent gets the focus.
    if (!target)
        target = ::GetParent(m_hWnd);
    if (target)
        ::SetFocus(target);
}

BEGIN_MESSAGE_MAP(CSkinStateButton, CSkinButton)
ON_WM_DESTROY()
END_MESSAGE_MAP()

int CSkinStateButton::LoadSkin(const CSkinFile* skin)
{
    if (m_nStates < 1)
        m_nStates = 1;
    if (!WalkSkin(skin, [this](const CSkinItem& item, const CSkinBitmap& b) {
            if (!m_pStrip) {
                if (!StartStrip(b.GetWidth(), b.GetHeight()))
                    return FALSE;
                // One column per state: three states of an 80 x 20 button need 240 x 80.
                m_pStateStrip = MakeSurface(m_hWnd, m_rect.right * m_nStates, 4 * m_rect.bottom);
                if (!m_pStateStrip)
                    return FALSE;
            }
            // Parameter P: row P % 4 of state P / 4.
            int p = item.GetParam(), state = p / 4, row = p % 4;
            // With that size, parameter 6 is state 1, row 2, drawn at (80, 40). Negative values
            // are tested separately because -1 / 4 is 0 and would pass as state 0. Pictures
            // outside the states are skipped without failing the load.
            if (p >= 0 && state < m_nStates)
                DrawSkinBitmap(*m_pStateStrip, state * m_rect.right, row * m_rect.bottom, &b, m_rect.right,
                               m_rect.bottom);
            return TRUE;
        }))
        return 0;
    // The walk filled only the state strip; this copies the first state to the strip that is
    // painted.
    SetState(0);
    ShowWindow(SW_SHOW);
    return 1;
}

int CSkinStateButton::LoadSkinFrom(CSkinStateButton* other)
{
    if (!CSkinButton::LoadSkinFrom(other))
        return 0;
    m_nStates = other->m_nStates;
    if (!m_pStateStrip)
        m_pStateStrip = MakeSurface(m_hWnd, m_rect.right * m_nStates, 4 * m_rect.bottom);
    if (!m_pStateStrip)
        return 0;
    if (other->m_pStateStrip)
        m_pStateStrip->BitBlt(0, 0, m_rect.right * m_nStates, 4 * m_rect.bottom, *other->m_pStateStrip, 0, 0, SRCCOPY);
    // The base strip was copied with whatever state the other button shows, so this one is put
    // back to state 0.
    SetState(0);
    ShowWindow(SW_SHOW);
    return 1;
}

int CSkinStateButton::SetState(int i)
{
    if (i < 0 || i >= m_nStates || !m_pStrip || !m_pStateStrip)
        return 0;
    // Takes all four rows at once, so painting needs no knowledge of states: state 2 at width 80
    // starts at x 160.
    m_pStrip->BitBlt(0, 0, m_rect.right, 4 * m_rect.bottom, *m_pStateStrip, i * m_rect.right, 0, SRCCOPY);
    m_nState = i;
    Invalidate(FALSE);
    return 1;
}

void CSkinStateButton::OnDestroy()
{
    m_pStateStrip.reset();
    // This class's map entry takes the message first, so the base handler must be called by hand
    // to free its strip.
    CSkinButton::OnDestroy();
}

BEGIN_MESSAGE_MAP(CSkinFrameButton, CSkinButton)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSkinFrameButton::~CSkinFrameButton()
{
    // Covers a window that never got its destroy message; after one, the lists are empty and this
    // does nothing.
    FreeFrames();
}

void CSkinFrameButton::FreeFrames()
{
    // These regions are still owned here, because SetFrame gives the window copies.
    for (HRGN r : m_FrameRegions)
        if (r)
            DeleteObject(r);
    m_FrameRegions.clear();
    m_FrameRects.clear();
    m_pFrameStrip.reset();
}

int CSkinFrameButton::LoadSkin(const CSkinFile* skin)
{
    if (!skin) {
        MakePlain();
        return 0;
    }
    if (m_nFrames < 1)
        SetFrameCount(1);
    const CSkinPanel* panel = BeginSkin(skin);
    if (!panel)
        return 0;
    // Done only once a panel is found, so a skin without one leaves the present frames in place.
    FreeFrames();
    // First pass: each normal picture (parameter 4k) is the next frame.
    int total = 0, widest = 0, tallest = 0;
    for (int i = 0; i < panel->GetItemCount() && static_cast<int>(m_FrameRects.size()) < m_nFrames; ++i) {
        const CSkinItem& item = *panel->GetItem(i);
        // Frames are counted in order of appearance, while the second pass finds them by parameter
        // / 4. The two agree when the normal pictures come as 0, 4, 8.
        if (item.GetType() != SKIN_ITEM_BITMAP || !item.GetBitmap() || item.GetParam() < 0 || item.GetParam() % 4)
            continue;
        RECT rc = {0, 0, item.GetBitmap()->GetWidth(), item.GetBitmap()->GetHeight()};
        m_FrameRects.push_back(rc);
        total += rc.right;
        widest = std::max<int>(widest, rc.right);
        tallest = std::max<int>(tallest, rc.bottom);
    }
    if (m_FrameRects.empty())
        return 0;
    m_FrameRegions.assign(m_FrameRects.size(), nullptr);
    // Frames may differ in size: widths 60, 80 and 50 give a frame strip 190 wide and a painted
    // strip 80 wide, enough for any one of them.
    m_pFrameStrip = MakeSurface(m_hWnd, total, 4 * tallest);
    m_pStrip = MakeSurface(m_hWnd, widest, 4 * tallest);
    if (!m_pFrameStrip || !m_pStrip)
        return 0;
    for (int i = 0; i < panel->GetItemCount(); ++i) {
        const CSkinItem& item = *panel->GetItem(i);
        int p = item.GetParam();
        if (item.GetType() == SKIN_ITEM_REGION) {
            // A region's parameter is the frame number itself, not a multiple of 4, and the first
            // region for a frame wins.
            if (p >= 0 && p < static_cast<int>(m_FrameRegions.size()) && !m_FrameRegions[p])
                m_FrameRegions[p] = CreateSkinRegion(item.GetRegion());
        } else if (item.GetType() == SKIN_ITEM_BITMAP && item.GetBitmap()) {
            const CSkinBitmap* b = item.GetBitmap();
            if (IsRectEmpty(&m_rect)) {
                SetWindowPos(nullptr, 0, 0, b->GetWidth(), b->GetHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                m_rect = {0, 0, b->GetWidth(), b->GetHeight()};
            }
            int frame = p / 4;
            if (p < 0 || frame >= static_cast<int>(m_FrameRects.size()))
                continue;
            // A frame starts after the widths before it: with 60, 80 and 50, frame 2 is at x 140.
            int x = 0;
            for (int k = 0; k < frame; ++k)
                x += m_FrameRects[k].right;
            const RECT& fr = m_FrameRects[frame];
            // Rows are spaced by the frame's own height, not the tallest, which lets SetFrame copy
            // the four rows as one block.
            DrawSkinBitmap(*m_pFrameStrip, x, (p % 4) * fr.bottom, b, fr.right, fr.bottom);
        } else if (item.GetType() == SKIN_ITEM_VALUES) {
            ApplyValues(item);
        }
    }
    SetFrame(0);
    ShowWindow(SW_SHOW);
    return 1;
}

// Returns the frame shown, or -1 with nothing changed, since 0 is a valid frame.
int CSkinFrameButton::SetFrame(int i)
{
    if (i < 0 || i >= m_nFrames || i >= static_cast<int>(m_FrameRects.size()) || !m_pStrip || !m_pFrameStrip)
        return -1;
    int x = 0;
    for (int k = 0; k < i; ++k)
        x += m_FrameRects[k].right;
    // Painting reads its size and row height from m_rect, so this must change together with the
    // strip.
    m_rect = m_FrameRects[i];
    m_pStrip->BitBlt(0, 0, m_rect.right, 4 * m_rect.bottom, *m_pFrameStrip, x, 0, SRCCOPY);
    SetWindowPos(nullptr, 0, 0, m_rect.right, m_rect.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HRGN copy = nullptr;
    // The window takes ownership of the region it is given, so it gets a copy and the original
    // stays usable. A frame without a region passes null, which removes the previous frame's
    // shape.
    if (m_FrameRegions[i]) {
        copy = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(copy, m_FrameRegions[i], nullptr, RGN_COPY);
    }
    // If the call fails, the copy still belongs here.
    if (!SetWindowRgn(m_hWnd, copy, TRUE) && copy)
        DeleteObject(copy);
    Invalidate(FALSE);
    return i;
}

void CSkinFrameButton::OnDestroy()
{
    FreeFrames();
    CSkinButton::OnDestroy();
}

CSkinToolTip::~CSkinToolTip() = default;

BOOL CSkinToolTip::AddTool(CWnd* wnd, const char* text)
{
    if (!wnd || !wnd->m_hWnd || !m_hWnd)
        return FALSE;
    TTTOOLINFOA ti = {};
    ti.cbSize = sizeof(ti);
    // The tool is identified by its window handle, and the tooltip watches that window's mouse
    // messages itself, so nobody has to relay them.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = ::GetParent(wnd->m_hWnd);
    ti.uId = reinterpret_cast<UINT_PTR>(wnd->m_hWnd);
    ti.lpszText = const_cast<char*>(text ? text : "");
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}
