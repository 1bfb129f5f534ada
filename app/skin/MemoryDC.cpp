/*
 * Builds the drawing surface in stages; a stage that fails leaves the object without a bitmap,
 * which IsValid reports. The bitmap is sized in device pixels while drawing uses the target's
 * logical coordinates, so the mapping is copied over as well. After construction the target is
 * used again only by the destructor of a copy-back surface, so it must outlive that kind.
 * Transparent drawing works apart from the class: it makes a mask and a colour copy of the source,
 * combines both with the destination and frees them before it returns.
 */
#include "MemoryDC.h"

CMemoryDC::CMemoryDC(CDC* target, const RECT* rect, CDC* background, BOOL copyBack)
    : m_pTarget(target), m_rect{}, m_bCopyBack(copyBack)
{
    if (!target || !target->GetSafeHdc())
        return;
    HDC t = *target;
    if (rect)
        m_rect = *rect;
    else
        GetClipBox(t, &m_rect);
    if (!CreateCompatibleDC(t))
        return;
    RECT device = m_rect;
    // The bitmap needs pixels, not logical units: at two pixels to a unit, a 100 x 50 rectangle
    // needs 200 x 100.
    LPtoDP(t, reinterpret_cast<POINT*>(&device), 2);
    int w = device.right - device.left, h = device.bottom - device.top;
    // Made from the target, because a new memory context holds a monochrome bitmap and would yield
    // another one.
    if (w <= 0 || h <= 0 || !m_bitmap.CreateCompatibleBitmap(t, w, h))
        return;
    SelectObject(m_bitmap);

    // The mode goes first, since extents take effect only in the isotropic and anisotropic modes;
    // in the isotropic one the window extent must also precede the viewport extent.
    SetMapMode(m_hDC, GetMapMode(t));
    SIZE size;
    GetWindowExtEx(t, &size);
    SetWindowExtEx(m_hDC, size.cx, size.cy, nullptr);
    GetViewportExtEx(t, &size);
    SetViewportExtEx(m_hDC, size.cx, size.cy, nullptr);
    // Drawing at the target's coordinates lands in the surface.
    SetWindowOrgEx(m_hDC, m_rect.left, m_rect.top, nullptr);

    if (background && background->GetSafeHdc())
        BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, *background,
               m_rect.left, m_rect.top, SRCCOPY);
    else
        FillSolidRect(m_rect, GetBkColor(t));
}

CMemoryDC::~CMemoryDC()
{
    if (IsValid() && m_bCopyBack && m_pTarget && m_pTarget->GetSafeHdc())
        ::BitBlt(*m_pTarget, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_hDC,
                 m_rect.left, m_rect.top, SRCCOPY);
    // The old bitmap goes back before the bitmap is deleted (member) and the
    // surface released (CDC).
    RestoreSelections();
}

void DrawTransparentBitmap(CDC* dst, int x, int y, int w, int h, CDC* src, int sx, int sy, COLORREF key)
{
    if (!dst || !src || !src->GetSafeHdc())
        return;
    HBITMAP selected = static_cast<HBITMAP>(GetCurrentObject(*src, OBJ_BITMAP));
    BITMAP bm;
    if (!selected || GetObjectA(selected, sizeof(bm), &bm) != sizeof(bm))
        return;
    // A memory context without a bitmap of its own holds the 1 x 1 stock one.
    if (bm.bmWidth <= 1 && bm.bmHeight <= 1 && bm.bmBitsPixel == 1)
        return;
    if (w == 0)
        w = bm.bmWidth;
    if (h == 0)
        h = bm.bmHeight;

    // Set bits of the one-bit mask are drawn in the background colour, clear bits in the text
    // colour. A key pixel thus ANDs the destination with white and ORs it with black, which keeps
    // it; another pixel ANDs it with black and ORs in its own colour.
    COLORREF oldBk = dst->SetBkColor(RGB(255, 255, 255));
    // The mask is combined through the destination's colours: white and black.
    COLORREF oldText = dst->SetTextColor(RGB(0, 0, 0));

    HDC screen = GetDC(nullptr);
    HDC colourDC = ::CreateCompatibleDC(screen), maskDC = ::CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HBITMAP colour = ::CreateCompatibleBitmap(*src, bm.bmWidth, bm.bmHeight);
    HBITMAP mask = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 1, nullptr);
    if (colourDC && maskDC && colour && mask) {
        HGDIOBJ oldColour = ::SelectObject(colourDC, colour), oldMask = ::SelectObject(maskDC, mask);
        ::BitBlt(colourDC, 0, 0, bm.bmWidth, bm.bmHeight, *src, 0, 0, SRCCOPY);
        // Pixel (0, 0) of the whole bitmap gives the key, even when sx and sy start elsewhere.
        if (key == 0)
            key = ::GetPixel(colourDC, 0, 0);
        // Mask set where the pixel is the key.
        COLORREF oldColourBk = ::SetBkColor(colourDC, key);
        ::BitBlt(maskDC, 0, 0, bm.bmWidth, bm.bmHeight, colourDC, 0, 0, SRCCOPY);
        // Key pixels of the colour copy become black.
        COLORREF oldColourText = ::SetTextColor(colourDC, RGB(255, 255, 255));
        ::SetBkColor(colourDC, RGB(0, 0, 0));
        ::BitBlt(colourDC, 0, 0, bm.bmWidth, bm.bmHeight, maskDC, 0, 0, SRCAND);
        ::BitBlt(*dst, x, y, w, h, maskDC, sx, sy, SRCAND);
        ::BitBlt(*dst, x, y, w, h, colourDC, sx, sy, SRCPAINT);
        ::SetTextColor(colourDC, oldColourText);
        ::SetBkColor(colourDC, oldColourBk);
        ::SelectObject(colourDC, oldColour);
        ::SelectObject(maskDC, oldMask);
    }
    if (colourDC)
        ::DeleteDC(colourDC);
    if (maskDC)
        ::DeleteDC(maskDC);
    dst->SetTextColor(oldText);
    dst->SetBkColor(oldBk);
    if (colour)
        ::DeleteObject(colour);
    if (mask)
        ::DeleteObject(mask);
}
