/*
 * Draws sliders, digit displays and text lines from skin pictures held in off-screen surfaces.
 * LoadSkin reads a panel's items in file order, moves and sizes the control and fills its
 * surfaces; after that, changes of value only store it and invalidate, and OnPaint builds the
 * picture. The slider leaves its arithmetic to CSkinSliderModel and reports moves to its parent as
 * scroll messages. Digit display and text share one composition surface, whose lower half keeps
 * the background that each paint starts from.
 */
#include "SkinSlider.h"

#include "SkinGdi.h"

namespace {
std::unique_ptr<CMemoryDC> MakeSurface(HWND wnd, int w, int h)
{
    CClientDC dc(wnd);
    RECT rc = {0, 0, w, h};
    std::unique_ptr<CMemoryDC> surface(new CMemoryDC(&dc, &rc));
    // A surface that could not be made is dropped here, so callers need to test only for null.
    if (!surface->IsValid())
        surface.reset();
    return surface;
}

void MakePlainStatic(HWND wnd)
{
    // Replaces the whole style word, so other style bits the control had are gone as well.
    SetWindowLongPtrA(wnd, GWL_STYLE, WS_CHILD | WS_VISIBLE | SS_LEFT);
}

// The static control's own drawing is off: the control paints itself.
void TakeOverPainting(CWnd& wnd)
{
    wnd.ModifyStyle(SS_TYPEMASK, SS_USERITEM);
    wnd.ShowWindow(SW_SHOW);
}
} // namespace

BEGIN_MESSAGE_MAP(CSkinSlider, CStatic)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_ENABLE()
ON_WM_DESTROY()
ON_WM_NCHITTEST()
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

CSkinSlider::~CSkinSlider() = default;

int CSkinSlider::LoadSkin(const CSkinFile* skin)
{
    if (!skin) {
        MakePlainStatic(m_hWnd);
        return 0;
    }
    SetClassHandCursor(m_hWnd);
    const CSkinPanel* panel = skin->FindPanel(GetDlgCtrlID());
    // A missing or empty panel leaves the style alone, unlike a missing skin, which turns the
    // control into a plain static.
    if (!panel || panel->GetItemCount() <= 0)
        return 0;
    for (int i = 0; i < panel->GetItemCount(); ++i) {
        const CSkinItem& item = *panel->GetItem(i);
        int p = item.GetParam();
        if (item.GetType() == SKIN_ITEM_REGION) {
            if (p == 0)
                ApplySkinRegion(m_hWnd, item.GetRegion());
        } else if (item.GetType() == SKIN_ITEM_BITMAP && item.GetBitmap()) {
            const CSkinBitmap* b = item.GetBitmap();
            // Picture 1 is the normal track and picture 2 the lit one, kept below it in one
            // surface of double height. Whichever comes first gives the control and the model
            // their size; the other is drawn at that size without scaling.
            if (p == 1 || p == 2) {
                if (!m_pTrack) {
                    int w = b->GetWidth(), h = b->GetHeight();
                    SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                    m_rect = {0, 0, w, h};
                    m_model.m_nWidth = w;
                    m_model.m_nHeight = h;
                    m_pTrack = MakeSurface(m_hWnd, w, 2 * h);
                    if (!m_pTrack)
                        return 0;
                }
                DrawSkinBitmap(*m_pTrack, 0, (p - 1) * m_rect.bottom, b, m_rect.right, m_rect.bottom);
            } else if (p == 3) {
                m_rcThumb = {0, 0, b->GetWidth(), b->GetHeight()};
                m_model.m_nThumbWidth = b->GetWidth();
                m_model.m_nThumbHeight = b->GetHeight();
                // Half the thumb's length along the track is kept free at each end, so a thumb
                // centred on an end stays inside the control: a thumb 20 wide adds 10. It is added
                // to the margin already set, and m_bVertical must be right by now.
                m_model.m_nMargin += m_model.m_bVertical ? b->GetHeight() / 2 : b->GetWidth() / 2;
                if (!m_pThumb)
                    m_pThumb = MakeSurface(m_hWnd, b->GetWidth(), b->GetHeight());
                if (m_pThumb)
                    DrawSkinBitmap(*m_pThumb, 0, 0, b);
            }
        } else if (item.GetType() == SKIN_ITEM_VALUES) {
            // Values 0 to 2 are the thumb's transparent colour, 3 and 4 the new position in the
            // parent. The window rectangle is in screen coordinates, so only its differences are
            // used, to keep the size.
            m_crKey = SkinValueColour(item, 0);
            if (IsRectEmpty(&m_rect))
                m_rect = GetClientRect();
            RECT wr = GetWindowRect();
            MoveWindow(static_cast<int>(item.GetValue(3)), static_cast<int>(item.GetValue(4)), wr.right - wr.left,
                       wr.bottom - wr.top);
        }
    }
    TakeOverPainting(*this);
    return 1;
}

int CSkinSlider::LoadVertical(const CSkinFile* skin)
{
    // Set before loading, because LoadSkin picks the thumb's height or width for the margin by it.
    m_model.m_bVertical = true;
    int result = CSkinSlider::LoadSkin(skin);
    // No thumb is drawn; the margin it gave stays.
    m_pThumb.reset();
    return result;
}

void CSkinSlider::SetPos(int value, BOOL notify)
{
    int pos = m_model.SetPos(value);
    // Posted, not sent, so the parent handles it after this call has returned. It carries the
    // clamped position and this control's handle, as a scroll bar's message does. Before the
    // window exists only the model changes.
    if (notify && m_hWnd)
        ::PostMessageA(::GetParent(m_hWnd), m_model.m_bVertical ? WM_VSCROLL : WM_HSCROLL, SkinScrollParam(pos),
                       reinterpret_cast<LPARAM>(m_hWnd));
    if (m_hWnd)
        Invalidate(FALSE);
}

void CSkinSlider::SetRange(int min, int max, BOOL notify)
{
    if (!m_model.SetRange(min, max))
        return;
    // The model has already moved to min; this call adds the notification and the repaint. A
    // refused range does neither.
    SetPos(min, notify);
}

void CSkinSlider::SetLimits(int min, int max, BOOL notify)
{
    if (!m_model.SetLimits(min, max))
        return;
    // With notification the position jumps to the new minimum and the parent hears of it; without,
    // the position stays and only the lit part is redrawn.
    if (notify)
        SetPos(min, notify);
    else if (m_hWnd)
        Invalidate(FALSE);
}

void CSkinSlider::OnPaint()
{
    // Made even when there is nothing to draw: beginning the paint validates the window, which
    // would otherwise be sent WM_PAINT again and again.
    CPaintDC dc(m_hWnd);
    if (!m_pTrack)
        return;
    int w = m_rect.right, h = m_rect.bottom;
    dc.BitBlt(0, 0, w, h, *m_pTrack, 0, 0, SRCCOPY);
    SkinRect lit = m_model.Highlight();
    // The lit row starts h below the normal one, so the same rectangle is copied from h further
    // down. It is empty when both limits are equal.
    if (!lit.IsEmpty())
        dc.BitBlt(lit.left, lit.top, lit.Width(), lit.Height(), *m_pTrack, lit.left, h + lit.top, SRCCOPY);
    if (m_pThumb) {
        int x, y;
        m_model.ThumbOrigin(x, y);
        // Drawn last so that it covers both rows; pixels of colour m_crKey are left out.
        DrawTransparentBitmap(&dc, x, y, m_rcThumb.right, m_rcThumb.bottom, m_pThumb.get(), 0, 0, m_crKey);
    }
}

void CSkinSlider::PressAt(POINT pt)
{
    SetPos(m_model.ValueAt(pt.x, pt.y), TRUE);
}

void CSkinSlider::OnLButtonDown(UINT, POINT pt)
{
    PressAt(pt);
    // Capture keeps the moves coming while the pointer is outside the control, where ValueAt gives
    // the nearer end of the range. OnLButtonUp releases it.
    SetCapture(m_hWnd);
    m_nMouseState = 3;
}

void CSkinSlider::OnMouseMove(UINT flags, POINT pt)
{
    // Each move with the left button down sets the position and notifies the parent, so a drag
    // posts a stream of messages.
    if (flags & MK_LBUTTON) {
        PressAt(pt);
        return;
    }
    // A leave request is used up when it fires. State 2 keeps it from being made again at each
    // move, and OnMouseLeave puts the state back to 1 so that the next entry asks anew.
    if (m_nMouseState != 2) {
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE | TME_HOVER, m_hWnd, HOVER_DEFAULT};
        TrackMouseEvent(&tme);
        m_nMouseState = 2;
        Invalidate(FALSE);
    }
}

void CSkinSlider::OnLButtonUp(UINT, POINT)
{
    Default();
    ReleaseCapture();
    m_nMouseState = 1;
    Invalidate(FALSE);
}

LRESULT CSkinSlider::OnMouseLeave(WPARAM, LPARAM)
{
    m_nMouseState = 1;
    Invalidate(FALSE);
    return 0;
}

void CSkinSlider::OnEnable(BOOL enable)
{
    m_nMouseState = enable ? 1 : 0;
    Invalidate(FALSE);
}

void CSkinSlider::OnDestroy()
{
    m_pTrack.reset();
    m_pThumb.reset();
    Default();
}

// These entries are looked up before the slider's; other messages, painting among them, fall
// through to the slider's map.
BEGIN_MESSAGE_MAP(CSkinMeter, CSkinSlider)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CSkinPicture, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSkinPicture::~CSkinPicture() = default;

// The window starts empty and hidden; LoadSkin gives it place and size and shows it. The panel is
// found by skinId, not by the control id. The digit count must be known before loading, as the
// width is computed from it.
BOOL CSkinPicture::Create(int digits, int skinId, CWnd* parent)
{
    m_nDigits = digits;
    m_nSkinId = skinId;
    RECT none = {0, 0, 0, 0};
    if (!CStatic::Create("", WS_CHILD | WS_VISIBLE, none, parent, 0xFFFF))
        return FALSE;
    ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CSkinPicture::MakeComposition(int w, int h, CDC* background)
{
    // Made once: the upper half is the work area, the lower half the saved background. Later calls
    // keep the first size and background.
    if (m_pCompose)
        return TRUE;
    m_pCompose = MakeSurface(m_hWnd, w, 2 * h);
    if (!m_pCompose)
        return FALSE;
    // Copied from the spot the control covers, so m_nX and m_nY must be set first and the
    // background must use the parent's coordinates.
    if (background && background->GetSafeHdc())
        m_pCompose->BitBlt(0, h, w, h, *background, m_nX, m_nY, SRCCOPY);
    return TRUE;
}

int CSkinPicture::LoadSkin(const CSkinFile* skin, CDC* background)
{
    if (!skin) {
        MakePlainStatic(m_hWnd);
        return 0;
    }
    const CSkinPanel* panel = skin->FindPanel(m_nSkinId);
    if (!panel || panel->GetItemCount() <= 0)
        return 0;
    for (int i = 0; i < panel->GetItemCount(); ++i) {
        const CSkinItem& item = *panel->GetItem(i);
        if (item.GetType() == SKIN_ITEM_VALUES) {
            m_nX = static_cast<int>(item.GetValue(0));
            m_nY = static_cast<int>(item.GetValue(1));
            // Values 0 and 1 are the position, 2 and 3 the corner of digit 0 in the picture, 4 and
            // 5 the size of a digit, 6 to 8 the transparent colour. Four digits 12 wide make a
            // control 48 wide.
            int w = static_cast<int>(item.GetValue(4)), h = static_cast<int>(item.GetValue(5));
            m_rcCell = {static_cast<LONG>(item.GetValue(2)), static_cast<LONG>(item.GetValue(3)),
                        static_cast<LONG>(item.GetValue(2)) + w, static_cast<LONG>(item.GetValue(3)) + h};
            m_crKey = SkinValueColour(item, 6);
            m_nWidth = m_nDigits * w;
            MoveWindow(m_nX, m_nY, m_nWidth, h, TRUE);
        } else if (item.GetType() == SKIN_ITEM_BITMAP && item.GetBitmap() && !m_pDigits) {
            const CSkinBitmap* b = item.GetBitmap();
            m_pDigits = MakeSurface(m_hWnd, b->GetWidth(), b->GetHeight());
            if (m_pDigits)
                DrawSkinBitmap(*m_pDigits, 0, 0, b);
        }
    }
    // Waits until all items are read, since the surface needs the size and position from the
    // values item, wherever that stands in the panel.
    if (m_nWidth > 0 && m_rcCell.bottom > m_rcCell.top &&
        !MakeComposition(m_nWidth, m_rcCell.bottom - m_rcCell.top, background))
        return 0;
    TakeOverPainting(*this);
    m_nValue = 0;
    if (m_pDigits)
        Invalidate(FALSE);
    return 1;
}

void CSkinPicture::SetValue(int value)
{
    m_nValue = value;
    if (m_pDigits && m_hWnd)
        Invalidate(FALSE);
}

void CSkinPicture::OnPaint()
{
    CPaintDC dc(m_hWnd);
    if (!m_pDigits || !m_pCompose)
        return;
    int w = m_rcCell.right - m_rcCell.left, h = m_rcCell.bottom - m_rcCell.top;
    // Puts the saved background over the previous digits. The new ones are drawn transparently and
    // would otherwise pile up on the old.
    m_pCompose->BitBlt(0, 0, m_nWidth, h, *m_pCompose, 0, h, SRCCOPY);
    for (int i = 0; i < m_nDigits; ++i) {
        int d = SkinDisplayDigit(m_nValue, m_nDigits, i);
        // Digits lie side by side in the picture: with cells 12 wide starting at 3, digit 7 is
        // taken from 3 + 7 * 12 = 87.
        DrawTransparentBitmap(m_pCompose.get(), i * w, 0, w, h, m_pDigits.get(), m_rcCell.left + d * w, m_rcCell.top,
                              m_crKey);
    }
    // The finished picture reaches the screen in a single copy, so no half-drawn state is seen.
    dc.BitBlt(0, 0, m_nWidth, h, *m_pCompose, 0, 0, SRCCOPY);
}

void CSkinPicture::OnDestroy()
{
    m_pDigits.reset();
    m_pCompose.reset();
    Default();
}

// Only painting differs; background erasing and the release of the surfaces come from the map of
// CSkinPicture.
BEGIN_MESSAGE_MAP(CSkinText, CSkinPicture)
ON_WM_PAINT()
END_MESSAGE_MAP()

int CSkinText::LoadSkin(const CSkinFile* skin, CDC* background)
{
    if (!skin) {
        MakePlainStatic(m_hWnd);
        return 0;
    }
    // These values hold when the panel is missing or has no values item, and neither case is a
    // failure here. With several values items the last one wins.
    m_nCharWidth = 5;
    m_nCharHeight = 10;
    m_crText = 0x373737;
    int count = 0;
    if (const CSkinPanel* panel = skin->FindPanel(m_nSkinId)) {
        for (int i = 0; i < panel->GetItemCount(); ++i) {
            const CSkinItem& item = *panel->GetItem(i);
            if (item.GetType() != SKIN_ITEM_VALUES)
                continue;
            m_crText = SkinValueColour(item, 0);
            m_nX = static_cast<int>(item.GetValue(3));
            m_nY = static_cast<int>(item.GetValue(4));
            m_nCharWidth = static_cast<int>(item.GetValue(5));
            m_nCharHeight = static_cast<int>(item.GetValue(6));
            // The width is fixed by a number of characters, not by the text: 20 characters 5 wide
            // give 100 pixels.
            count = static_cast<int>(item.GetValue(7));
            m_nWidth = count * m_nCharWidth;
            MoveWindow(m_nX, m_nY, m_nWidth, m_nCharHeight, TRUE);
        }
    }
    if (m_nWidth > 0 && m_nCharHeight > 0 && !m_pCompose) {
        if (!MakeComposition(m_nWidth, m_nCharHeight, background))
            return 0;
        LOGFONTA lf = {};
        GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
        // A positive height is that of the whole character cell, so a line fits the control's
        // height; the width sets the average character width that m_nWidth counts on.
        lf.lfHeight = m_nCharHeight;
        lf.lfWidth = m_nCharWidth;
        lf.lfWeight = 500;
        lf.lfQuality = ANTIALIASED_QUALITY;
        // Font, transparent mode and colour stay set in the surface, so OnPaint only has to write
        // the text. If the font cannot be made, the surface's present one is used.
        if (m_font.CreateFontIndirect(&lf))
            m_pCompose->SelectObject(m_font);
        m_pCompose->SetBkMode(TRANSPARENT);
        m_pCompose->SetTextColor(m_crText);
    }
    ShowWindow(SW_SHOW);
    return 1;
}

void CSkinText::SetText(const char* text)
{
    m_strText = text ? text : "";
    if (m_hWnd)
        Invalidate(FALSE);
}

void CSkinText::OnPaint()
{
    CPaintDC dc(m_hWnd);
    if (!m_pCompose)
        return;
    // Wipes the previous text with the saved background, which then shows between the letters.
    // Text longer than the control is cut off at its right edge.
    m_pCompose->BitBlt(0, 0, m_nWidth, m_nCharHeight, *m_pCompose, 0, m_nCharHeight, SRCCOPY);
    m_pCompose->TextOut(0, 0, m_strText);
    dc.BitBlt(0, 0, m_nWidth, m_nCharHeight, *m_pCompose, 0, 0, SRCCOPY);
}
