// Drawing of the on-screen display's content: outlined texts, the level and
// shutdown bars, the selection frame, the zoom map, the programme banner and
// teletext pages.
#include <cstdio>

#include "MemoryDC.h"
#include "OSDWnd.h"

namespace {

constexpr int kBannerBitmapId = 158;

void FillSolid(HDC dc, const RECT& rc, COLORREF colour)
{
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &rc, b);
    DeleteObject(b);
}

// A thin strip near the bottom for captions, inset by a twentieth at each side. A 400 by 300 area
// at the origin gives left 20, top 270, right 380, bottom 285. Multiplying before dividing keeps
// the rounding small.
RECT CaptionBand(const RECT& rc)
{
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    return RECT{rc.left + w / 20, rc.top + h * 18 / 20, rc.right - w / 20, rc.top + h * 19 / 20};
}

// Converts to the system code page in two passes, first for the length and then for the text. The
// length is passed explicitly, so no terminator is counted. A failed conversion yields an empty
// string.
std::string Narrow(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, w.c_str(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

} // namespace

// Draws the current mode's content inside rc. The overlay flag matters only for teletext, where it
// selects the caption text over the page.
void COSDWnd::DrawContent(HDC dc, const RECT& rc, bool overlay)
{
    const int h = rc.bottom - rc.top;
    switch (m_nMode) {
    case OSD_MODE_TEXT: DrawOSDText(dc, rc, m_strText.c_str()); break;
    case OSD_MODE_LEVEL:
    case OSD_MODE_SHUTDOWN: {
        // Both halves use the same h / 2 boundary, so an odd height leaves no gap: 101 splits into
        // 50 for the caption and 51 for the bar.
        const RECT upper = {rc.left, rc.top, rc.right, rc.top + h / 2};
        const RECT lower = {rc.left, rc.top + h / 2, rc.right, rc.bottom};
        DrawOSDText(dc, upper, m_nMode == OSD_MODE_SHUTDOWN ? "Shutdown" : m_strLevelCaption.c_str());
        // Value and range are both taken relative to the minimum: 15 on a scale from 10 to 30 is
        // drawn as 5 out of 20.
        DrawLevelBar(dc, m_nValue - m_nMin, m_nMax - m_nMin, lower);
        break;
    }
    case OSD_MODE_SELECTION: DrawDottedRect(dc, rc); break;
    case OSD_MODE_ZOOM_MAP: {
        FillSolid(dc, rc, 0x000000);
        HBRUSH white = CreateSolidBrush(0xFFFFFF);
        FrameRect(dc, &rc, white);
        // m_area is relative to the map's corner, so rc's origin is added to place the inner
        // frame.
        const RECT inner = {rc.left + m_area.left, rc.top + m_area.top, rc.left + m_area.right, rc.top + m_area.bottom};
        FrameRect(dc, &inner, white);
        DeleteObject(white);
        break;
    }
    case OSD_MODE_TELETEXT:
        // With no caption text, an overlay draws the page as well.
        if (overlay && !m_strText.empty()) {
            FillSolid(dc, rc, 0x000000);
            DrawOSDText(dc, CaptionBand(rc), m_strText.c_str());
        } else {
            DrawTeletextPage(dc, rc);
        }
        break;
    case OSD_MODE_BANNER: DrawProgrammeBanner(dc, rc); break;
    default: break;
    }
}

void COSDWnd::DrawOSDText(HDC dc, const RECT& rc, const char* text)
{
    RECT r = rc;
    // DrawOutlinedText paints one pixel beyond its rectangle on each side for the outline;
    // shrinking first keeps that pixel inside rc.
    InflateRect(&r, -1, -1);
    DrawOutlinedText(dc, r, text, 2);
}

// Draws the text enlarged in memory, shrinks it with smoothing, then copies it over the picture
// without its background. For 100 by 20 at scale 2, the font is 40 high and a 204 by 44 surface
// shrinks to 102 by 22, which includes the one-pixel outline margin. Empty text or an empty
// rectangle draws nothing.
void COSDWnd::DrawOutlinedText(HDC dc, const RECT& rc, const char* text, int scale)
{
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0 || !text || !*text || scale < 1)
        return;
    LOGFONTA lf = {};
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    // A positive height sets the character cell height, so one line fills the enlarged rectangle.
    // The zero width lets GDI keep the font's own proportions.
    lf.lfHeight = scale * h;
    lf.lfWidth = 0;
    lf.lfWeight = FW_BOLD;
    lf.lfQuality = ANTIALIASED_QUALITY;
    HFONT font = CreateFontIndirectA(&lf);

    CDC target;
    target.Attach(dc);
    const RECT big = {-scale, -scale, scale * (w + 1), scale * (h + 1)};
    CMemoryDC large(&target, &big);
    const RECT small = {-1, -1, w + 1, h + 1};
    CMemoryDC shrunk(&target, &small);
    if (large.IsValid() && shrunk.IsValid()) {
        large.FillSolidRect(big, 0x000000);
        HGDIOBJ oldFont = SelectObject(large, font);
        SetBkMode(large, TRANSPARENT);
        RECT clip = big;
        // Four dark copies, each shifted by scale pixels, surround the final text and become an
        // outline about one pixel wide after shrinking.
        const int offsets[4][2] = {{scale, 0}, {0, scale}, {-scale, 0}, {0, -scale}};
        ::SetTextColor(large, 0x202020);
        for (const auto& o : offsets)
            ExtTextOutA(large, o[0], o[1], ETO_CLIPPED, &clip, text, static_cast<UINT>(strlen(text)), nullptr);
        ::SetTextColor(large, m_crText ? m_crText : 0x202020);
        ExtTextOutA(large, 0, 0, ETO_CLIPPED, &clip, text, static_cast<UINT>(strlen(text)), nullptr);
        SelectObject(large, oldFont);
        SetStretchBltMode(shrunk, HALFTONE);
        // Windows asks for the brush origin to be set again after HALFTONE is chosen, or the
        // brushes may be misaligned.
        SetBrushOrgEx(shrunk, 0, 0, nullptr);
        StretchBlt(shrunk, -1, -1, w + 2, h + 2, large, -scale, -scale, scale * (w + 2), scale * (h + 2), SRCCOPY);
        DrawTransparentBitmap(&target, rc.left - 1, rc.top - 1, w + 2, h + 2, &shrunk, -1, -1, 0);
    }
    DeleteObject(font);
    // The caller owns dc, so the local wrapper must let go of it before going out of scope.
    target.Detach();
}

void COSDWnd::DrawLevelBar(HDC dc, int value, int range, const RECT& rc)
{
    DisplayRect bar;
    bar.left = rc.left, bar.top = rc.top, bar.right = rc.right, bar.bottom = rc.bottom;
    // A zero range has no proportion to show, so not even empty cells are drawn.
    if (range == 0 || bar.Width() <= 0 || bar.Height() <= 0)
        return;
    for (int i = 0; i < kOSDLevelCells; ++i) {
        const DisplayRect c = OSDLevelCellRect(i, bar);
        RECT cell = {c.left, c.top, c.right, c.bottom};
        if (OSDLevelCellFilled(i, value, range)) {
            RECT inner = cell;
            // The fill stops one pixel short so that it stays clear of the raised edge, which is
            // drawn around filled and empty cells alike.
            InflateRect(&inner, -1, -1);
            FillSolid(dc, inner, m_crText);
        }
        DrawEdge(dc, &cell, BDR_RAISEDINNER, BF_RECT);
    }
}

void COSDWnd::DrawDottedRect(HDC dc, const RECT& rc)
{
    // The pen must be one pixel wide, since wider pens of this kind are drawn solid. The null
    // brush keeps the picture inside the frame, and the transparent mode keeps it between the
    // dots.
    HPEN pen = CreatePen(PS_DOT, 1, 0xFFFFFF);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetBkMode(dc, TRANSPARENT);
    Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void COSDWnd::DrawBannerLine(HDC dc, const std::wstring& text, const RECT& rc, int line, int lines, bool background)
{
    RECT r = rc;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || lines <= 0)
        return;
    if (background) {
        HBITMAP bmp = static_cast<HBITMAP>(
            LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kBannerBitmapId), IMAGE_BITMAP, 0, 0, 0));
        BITMAP info = {};
        if (bmp && GetObjectA(bmp, sizeof(info), &info)) {
            CDC target;
            target.Attach(dc);
            CMemoryDC surface(&target, &r);
            HDC src = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(src, bmp);
            if (surface.IsValid()) {
                // This mode drops pixels instead of blending them, so the bitmap's pure blue areas
                // (0xFF0000 as a COLORREF) keep the exact value that is left out of the copy.
                SetStretchBltMode(surface, COLORONCOLOR);
                StretchBlt(surface, r.left, r.top, w, h, src, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
                DrawTransparentBitmap(&target, r.left, r.top, w, h, &surface, r.left, r.top, 0xFF0000);
            }
            // The bitmap must be deselected before it is deleted, because GDI does not delete one
            // that is still selected into a DC.
            SelectObject(src, old);
            DeleteDC(src);
            target.Detach();
        }
        if (bmp)
            DeleteObject(bmp);
        // The text area shrinks by a twentieth per side for any background call, even if the
        // bitmap failed to load. The text is still drawn then.
        InflateRect(&r, -(w / 20), -(h / 20));
    }
    const int d = (r.bottom - r.top) / lines;
    if (text == L"Draw Line") {
        HPEN pen = CreatePen(PS_SOLID, 1, 0xEFEFEF);
        HGDIOBJ old = SelectObject(dc, pen);
        const int y = r.top + d * line + d / 8;
        MoveToEx(dc, r.left, y, nullptr);
        LineTo(dc, r.right, y);
        SelectObject(dc, old);
        DeleteObject(pen);
        return;
    }
    const RECT band = {r.left, r.top + d * line, r.right, r.top + d * (line + 1)};
    DrawOutlinedText(dc, band, Narrow(text).c_str(), 2);
}

// Draws the current programme, then the next one in a box over its lower right quarter, so the
// order decides which is on top. An area of 1000 by 200 is first cut to 900 by 160, and the box
// then covers 450 to 900 across and 80 to 160 down.
void COSDWnd::DrawProgrammeBanner(HDC dc, const RECT& rc)
{
    RECT R = rc;
    R.right -= (rc.right - rc.left) / 10;
    R.bottom -= (rc.bottom - rc.top) / 5;
    const OSDEvent now = ReadOSDEvent(m_Now), next = ReadOSDEvent(m_Next);
    if (now.present) {
        DrawBannerLine(dc, now.name, R, 0, 3, true);
        DrawBannerLine(dc, L"Draw Line", R, 1, 3, false);
        // The time uses quarters while the name uses thirds, so it is smaller: at height 160 it
        // fills 80 to 120, below the rule at 59.
        DrawBannerLine(dc, std::wstring(now.timeText.begin(), now.timeText.end()), R, 2, 4, false);
    }
    // A next event without a positive duration is left out, together with its box and label.
    if (next.present && next.duration > 0) {
        const RECT q = {R.left + (R.right - R.left) / 2, R.top + (R.bottom - R.top) / 2, R.right, R.bottom};
        const std::wstring label(m_strNextLabel.begin(), m_strNextLabel.end());
        DrawBannerLine(dc, label, q, 0, 4, true);
        DrawBannerLine(dc, next.name, q, 1, 3, false);
        DrawBannerLine(dc, std::wstring(next.timeText.begin(), next.timeText.end()), q, 3, 4, false);
    }
}

// Draws the stored page as a grid of 40 columns by 24 rows. With teletext off, no page chosen, the
// store closed or the copy failing, it returns before the black fill, so dc stays untouched.
void COSDWnd::DrawTeletextPage(HDC dc, const RECT& rc)
{
    if (!m_bTeletext || !m_nCurrentPage || !m_Store.IsOpen())
        return;
    TeletextRowRecord rows[kTeletextRowsPerPage];
    if (!CopyCurrentPage(rows))
        return;
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    if (width <= 0 || height <= 0)
        return;
    FillSolid(dc, rc, 0x000000);
    SetBkMode(dc, OPAQUE);

    int first = -1;
    for (int r = 0; r < kTeletextRowsPerPage && first < 0; ++r)
        if (rows[r].present)
            first = r;
    // No row is present, so a message takes the page's place. The number is printed in hexadecimal
    // because its hex digits are the page digits: 0x100 reads as page 100.
    if (first < 0) {
        char text[64];
        std::snprintf(text, sizeof(text), "Page %x is not available.", m_nCurrentPage);
        SetBkMode(dc, TRANSPARENT);
        DrawOSDText(dc, CaptionBand(rc), text);
        return;
    }

    HFONT font =
        CreateFontA(height / 24, width / 40, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, TeletextFontFace(rows[0].nationalOption));
    HGDIOBJ oldFont = SelectObject(dc, font);
    int advance = width / 40;
    SIZE wy = {};
    GetTextExtentPoint32A(dc, "Wy", 2, &wy);
    const int ch = wy.cy > 0 ? wy.cy : height / 24;
    int mx = 0, my = 0;
    // The two measured letters stand for two columns, so 20 times their width is a full row. If
    // that leaves room across and the height does not fit exactly, the grid takes the font's real
    // size and is centred. For 660 by 500 with letters measuring 32 by 20, advance is 16 and both
    // margins are 10.
    if (20 * wy.cx < width && 24 * ch != height) {
        advance = wy.cx / 2;
        mx = (width - 40 * advance) / 2;
        my = (height - 24 * ch) / 2;
    }
    // Rows keep their own grid position, so missing rows at the top leave black space instead of
    // moving the page up.
    for (int k = first; k < kTeletextRowsPerPage; ++k) {
        const TeletextRowRecord& row = rows[k];
        ::SetTextColor(dc, TeletextInitialColour(row.foregroundColour, 0xFFFFFF));
        SetBkColor(dc, TeletextInitialColour(row.backgroundColour, 0x000000));
        TeletextCell cells[kTeletextRowChars];
        TeletextRowCells(row.text, cells);
        for (int c = 0; c < kTeletextRowChars; ++c) {
            const RECT cell = {rc.left + mx + c * advance, rc.top + my + k * ch, rc.left + mx + (c + 1) * advance,
                               rc.top + my + (k + 1) * ch};
            const char s[2] = {static_cast<char>(cells[c].ch), 0};
            ::SetTextColor(dc, cells[c].colour);
            SetBkColor(dc, cells[c].back);
            SIZE sz = {};
            GetTextExtentPoint32A(dc, s, 1, &sz);
            const int x = cell.left + (advance - sz.cx) / 2, y = cell.top + (ch - sz.cy) / 2;
            // Each character is drawn alone and centred, so uneven glyph widths cannot break the
            // columns. The opaque fill paints the whole cell in its background colour, and
            // clipping stops a wide glyph from spilling into its neighbour.
            ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &cell, s, 1, nullptr);
        }
    }
    // The old font goes back first, because a font should not be deleted while it is selected into
    // a DC.
    SelectObject(dc, oldFont);
    DeleteObject(font);
}
