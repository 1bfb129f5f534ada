// GDI objects that release what they hold.
//
// CGdiObject and its kinds (CPen, CBrush, CFont, CBitmap, CRgn, CPalette)
// own one handle and delete it when destroyed; Detach hands it over (e.g. a
// region given to SetWindowRgn, which the system then owns).
//
// CDC wraps a device context. Objects selected into it with SelectObject /
// SelectPalette are put back to the originals before the context is freed,
// so a bitmap or font selected into it can be deleted afterwards (declare
// such objects before the CDC, so that they outlive it). Kinds:
//   CDC         a context of its own (CreateCompatibleDC; DeleteDC at the end)
//               or an attached one (only the selections are undone)
//   CPaintDC    BeginPaint / EndPaint of a window, for OnPaint
//   CClientDC   GetDC / ReleaseDC of a window's client area (or the screen)
//   CWindowDC   GetWindowDC / ReleaseDC of a whole window
#pragma once

#include <windows.h>

#include "TvxString.h"

class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject() { DeleteObject(); }

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    BOOL CreatePatternBrush(HBITMAP bitmap) { return Attach(::CreatePatternBrush(bitmap)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONTA* lf) { return Attach(::CreateFontIndirectA(lf)); }
    // Height in pixels (negative: character height), weight FW_NORMAL / FW_BOLD.
    BOOL CreateFont(int height, int weight, const char* face);
    // Size in tenths of a point on the screen.
    BOOL CreatePointFont(int pointSizeTenths, const char* face, HDC dc = nullptr);
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CBitmap : public CGdiObject {
public:
    BOOL LoadBitmap(UINT id);
    BOOL CreateCompatibleBitmap(HDC dc, int width, int height)
    {
        return Attach(::CreateCompatibleBitmap(dc, width, height));
    }
    // A 32-bit top-down DIB section; *bits receives its pixels.
    BOOL CreateDIBSection32(HDC dc, int width, int height, void** bits);
    BOOL GetBitmap(BITMAP* info) const { return ::GetObjectA(m_hObject, sizeof(BITMAP), info) == sizeof(BITMAP); }
    SIZE GetSize() const;
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h)
    {
        return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
    }
    BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
    BOOL CreatePolygonRgn(const POINT* points, int count, int mode)
    {
        return Attach(::CreatePolygonRgn(points, count, mode));
    }
    // This region becomes a combined with b (RGN_OR, RGN_AND, RGN_DIFF, ...);
    // it must exist (e.g. CreateRectRgn(0, 0, 0, 0)). The region kind, or ERROR.
    int CombineRgn(HRGN a, HRGN b, int mode) { return ::CombineRgn(*this, a, b, mode); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

class CPalette : public CGdiObject {
public:
    BOOL CreatePalette(const LOGPALETTE* palette) { return Attach(::CreatePalette(palette)); }
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
};

class CDC {
public:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC();

    HDC m_hDC = nullptr;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }

    BOOL CreateCompatibleDC(HDC dc);
    // An outside context: selections are undone at the end, the context stays.
    BOOL Attach(HDC dc);
    // Undoes the selections and hands the context back.
    HDC Detach();
    BOOL DeleteDC();

    // Returns the previous object; the original one comes back at the end.
    HGDIOBJ SelectObject(HGDIOBJ object);
    HPALETTE SelectPalette(HPALETTE palette, BOOL background);
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    // Puts back every original object now.
    void RestoreSelections();

    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    void FillSolidRect(const RECT& rc, COLORREF color);
    int FillRect(const RECT& rc, HBRUSH brush) { return ::FillRect(m_hDC, &rc, brush); }
    int FrameRect(const RECT& rc, HBRUSH brush) { return ::FrameRect(m_hDC, &rc, brush); }
    void Draw3dRect(const RECT& rc, COLORREF topLeft, COLORREF bottomRight);
    BOOL DrawEdge(RECT& rc, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, &rc, edge, flags); }
    BOOL DrawFocusRect(const RECT& rc) { return ::DrawFocusRect(m_hDC, &rc); }
    int DrawText(const char* text, RECT& rc, UINT format) { return ::DrawTextA(m_hDC, text, -1, &rc, format); }
    BOOL TextOut(int x, int y, const char* text);
    SIZE GetTextExtent(const char* text) const;
    BOOL MoveTo(int x, int y) { return ::MoveToEx(m_hDC, x, y, nullptr); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL BitBlt(int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, w, h, src, sx, sy, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop)
    {
        return ::StretchBlt(m_hDC, x, y, w, h, src, sx, sy, sw, sh, rop);
    }
    int SelectClipRgn(HRGN rgn) { return ::SelectClipRgn(m_hDC, rgn); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

protected:
    enum Owner {
        None,
        Deletes,
        Releases,
        EndsPaint
    };
    Owner m_owner = None;

private:
    void Remember(int slot, HGDIOBJ previous);
    // The originals by kind: pen, brush, font, bitmap, palette.
    HGDIOBJ m_original[5] = {};
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(HWND wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps = {};

private:
    HWND m_hWnd;
};

// A context of GetDC / GetWindowDC, given back with ReleaseDC.
class CReleasedDC : public CDC {
public:
    ~CReleasedDC() override;

protected:
    CReleasedDC(HWND wnd, HDC dc);

private:
    HWND m_hWnd;
};

class CClientDC : public CReleasedDC {
public:
    // Null: the screen.
    explicit CClientDC(HWND wnd) : CReleasedDC(wnd, ::GetDC(wnd)) {}
};

class CWindowDC : public CReleasedDC {
public:
    explicit CWindowDC(HWND wnd) : CReleasedDC(wnd, ::GetWindowDC(wnd)) {}
};
