/*
 * Wraps GDI objects and device contexts. CGdiObject and its derived classes hold a handle until it
 * is detached or deleted. CDC notes the object that was in place before its first selection of
 * each kind and puts it back before letting the context go, while m_owner records how the context
 * ends. The derived contexts end theirs in their own destructors and clear m_hDC, which leaves
 * ~CDC nothing to do.
 */
#include "Gdi.h"

#include "App.h"
#include "TvxArray.h"

// ---- CGdiObject ----

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    return tvx::AttachHandle(m_hObject, object);
}

HGDIOBJ CGdiObject::Detach()
{
    return tvx::DetachHandle(m_hObject);
}

BOOL CGdiObject::DeleteObject()
{
    // Detached first, so the member is empty by the time the object goes and a second call returns
    // FALSE.
    HGDIOBJ object = Detach();
    return object ? ::DeleteObject(object) : FALSE;
}

BOOL CFont::CreateFont(int height, int weight, const char* face)
{
    LOGFONTA lf = {};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    CopyText(lf.lfFaceName, face);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointSizeTenths, const char* face, HDC dc)
{
    HDC screen = dc ? dc : GetDC(nullptr);
    // 72 points per inch times ten gives the 720: 120 tenths at 96 dots per inch makes 16, passed
    // as -16. A negative height asks for the character height, without internal leading.
    int height = -MulDiv(pointSizeTenths, GetDeviceCaps(screen, LOGPIXELSY), 720);
    if (!dc)
        ReleaseDC(nullptr, screen);
    return CreateFont(height, FW_NORMAL, face);
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    return Attach(::LoadBitmapA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(id)));
}

BOOL CBitmap::CreateDIBSection32(HDC dc, int width, int height, void** bits)
{
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = width;
    // A negative height makes the rows run top-down, so the pixel pointer starts at the top row.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bits)
        *bits = bitmap ? pixels : nullptr;
    return Attach(bitmap);
}

SIZE CBitmap::GetSize() const
{
    BITMAP info = {};
    if (!GetBitmap(&info))
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// ---- CDC ----

CDC::~CDC()
{
    if (m_owner == Deletes)
        DeleteDC();
    else
        RestoreSelections();
}

BOOL CDC::CreateCompatibleDC(HDC dc)
{
    if (m_hDC)
        return FALSE;
    m_hDC = ::CreateCompatibleDC(dc);
    m_owner = m_hDC ? Deletes : None;
    return m_hDC != nullptr;
}

BOOL CDC::Attach(HDC dc)
{
    if (!dc || m_hDC)
        return FALSE;
    m_hDC = dc;
    m_owner = None;
    return TRUE;
}

HDC CDC::Detach()
{
    RestoreSelections();
    HDC dc = m_hDC;
    m_hDC = nullptr;
    m_owner = None;
    return dc;
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC || m_owner != Deletes)
        return FALSE;
    // Detach runs first and puts the original objects back, so those selected meanwhile can be
    // deleted afterwards.
    return ::DeleteDC(Detach());
}

void CDC::Remember(int slot, HGDIOBJ previous)
{
    // Keeps only the first: selecting pen A and then pen B leaves the original pen in slot 0, not
    // A.
    if (!m_original[slot])
        m_original[slot] = previous;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object)
{
    if (!m_hDC || !object)
        return nullptr;
    int slot;
    switch (GetObjectType(object)) {
    case OBJ_PEN:
    case OBJ_EXTPEN: slot = 0; break;
    case OBJ_BRUSH: slot = 1; break;
    case OBJ_FONT: slot = 2; break;
    case OBJ_BITMAP: slot = 3; break;
    default: slot = -1; break; // a region is copied, nothing to put back
    }
    HGDIOBJ previous = ::SelectObject(m_hDC, object);
    if (slot >= 0 && previous && previous != HGDI_ERROR)
        Remember(slot, previous);
    return previous;
}

HPALETTE CDC::SelectPalette(HPALETTE palette, BOOL background)
{
    if (!m_hDC || !palette)
        return nullptr;
    HPALETTE previous = ::SelectPalette(m_hDC, palette, background);
    if (previous)
        Remember(4, previous);
    return previous;
}

void CDC::RestoreSelections()
{
    if (!m_hDC)
        return;
    for (int slot = 0; slot < 4; ++slot)
        if (m_original[slot])
            ::SelectObject(m_hDC, m_original[slot]);
    // Palettes have their own slot because SelectObject does not accept them.
    if (m_original[4])
        ::SelectPalette(m_hDC, static_cast<HPALETTE>(m_original[4]), FALSE);
    // Cleared so that a context attached later does not receive this one's objects.
    for (HGDIOBJ& original : m_original)
        original = nullptr;
}

void CDC::FillSolidRect(const RECT& rc, COLORREF color)
{
    // Opaque text output with no text paints the rectangle in the background colour, which needs
    // no brush.
    COLORREF old = ::SetBkColor(m_hDC, color);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::Draw3dRect(const RECT& rc, COLORREF topLeft, COLORREF bottomRight)
{
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // The right and bottom strips take the shared corners. For {0, 0, 10, 10} the top strip covers
    // x 0 to 8 and the left one y 0 to 8, while the other two run the full 0 to 9.
    FillSolidRect(RECT{rc.left, rc.top, rc.left + w - 1, rc.top + 1}, topLeft);
    FillSolidRect(RECT{rc.left, rc.top, rc.left + 1, rc.top + h - 1}, topLeft);
    FillSolidRect(RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, bottomRight);
    FillSolidRect(RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, bottomRight);
}

BOOL CDC::TextOut(int x, int y, const char* text)
{
    return ::TextOutA(m_hDC, x, y, text, text ? lstrlenA(text) : 0);
}

SIZE CDC::GetTextExtent(const char* text) const
{
    SIZE size = {0, 0};
    ::GetTextExtentPoint32A(m_hDC, text, text ? lstrlenA(text) : 0, &size);
    return size;
}

CPaintDC::CPaintDC(HWND wnd) : m_hWnd(wnd)
{
    m_hDC = ::BeginPaint(wnd, &m_ps);
    m_owner = EndsPaint;
}

CPaintDC::~CPaintDC()
{
    // EndPaint gives the context back, so the selections must be undone before it.
    RestoreSelections();
    ::EndPaint(m_hWnd, &m_ps);
    m_hDC = nullptr;
}

CReleasedDC::CReleasedDC(HWND wnd, HDC dc) : m_hWnd(wnd)
{
    m_hDC = dc;
    m_owner = Releases;
}

CReleasedDC::~CReleasedDC()
{
    RestoreSelections();
    if (m_hDC)
        ::ReleaseDC(m_hWnd, m_hDC);
    m_hDC = nullptr;
}
