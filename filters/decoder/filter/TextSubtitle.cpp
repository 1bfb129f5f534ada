/*
 * Renders a page of text rows with GDI into a 32-bit DIB section and hands out a pointer to its
 * pixels. Prepare makes the font, device context and bitmap on first use, makes the last two again
 * when the width changes, redraws when asked or when the bitmap is new, and fills the caller's
 * descriptor. The pixels stay the renderer's own: the pointer is dead after Release, after the
 * destructor or after a Prepare for another width. No lock is taken here, so calls must not
 * overlap.
 */
#include "TextSubtitle.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kRows = 22; // rows 1 to 22 of a page
}

CTextSubtitleRenderer::~CTextSubtitleRenderer()
{
    Release();
    if (m_font)
        DeleteObject(m_font);
}

void CTextSubtitleRenderer::Release()
{
    if (m_dc) {
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // one goes back first.
        if (m_oldBitmap)
            SelectObject(m_dc, m_oldBitmap);
        DeleteDC(m_dc);
    }
    if (m_dib)
        DeleteObject(m_dib);
    m_dc = nullptr;
    m_dib = nullptr;
    m_oldBitmap = nullptr;
    m_bits = nullptr;
    m_width = m_widest = m_lines = 0;
}

bool CTextSubtitleRenderer::Prepare(const TvixTextPage& page, bool redraw, int width, int points,
                                    tvxsub::TextBitmap* out)
{
    if (width <= 0)
        return false;
    if (m_dib && m_width != width)
        Release();
    if (!m_dib) {
        HDC screen = GetDC(nullptr);
        if (!screen)
            return false;
        // The font outlives Release and is made once, so `points` counts on the first successful
        // call alone.
        if (!m_font) {
            LOGFONTA lf{};
            // A negative height asks for character height without internal leading: 18 points at
            // 96 dpi give -24.
            lf.lfHeight = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
            lf.lfWeight = FW_BOLD;
            lf.lfCharSet = DEFAULT_CHARSET;
            lf.lfOutPrecision = OUT_CHARACTER_PRECIS;
            lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
            lf.lfQuality = ANTIALIASED_QUALITY;
            std::strcpy(lf.lfFaceName, "Arial");
            m_font = CreateFontIndirectA(&lf);
        }
        m_dc = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        if (!m_dc)
            return false;
        HGDIOBJ oldFont = SelectObject(m_dc, m_font);
        m_lineHeight = HIWORD(GetTabbedTextExtentA(m_dc, "Wy", 2, 0, nullptr));
        SelectObject(m_dc, oldFont);
        struct {
            BITMAPINFOHEADER h;
            DWORD masks[3];
        } bi{};
        bi.h.biSize = sizeof bi.h;
        bi.h.biWidth = width;
        // The minus makes the bitmap top-down, so band 0 starts at m_bits.
        bi.h.biHeight = -(kRows * m_lineHeight);
        bi.h.biPlanes = 1;
        bi.h.biBitCount = 32;
        bi.h.biCompression = BI_BITFIELDS;
        bi.masks[0] = 0xFF0000, bi.masks[1] = 0xFF00, bi.masks[2] = 0xFF;
        void* bits = nullptr;
        m_dib = m_lineHeight > 0
                    ? CreateDIBSection(m_dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0)
                    : nullptr;
        if (!m_dib || !bits) {
            Release();
            return false;
        }
        m_bits = static_cast<uint32_t*>(bits);
        m_width = width;
        m_oldBitmap = SelectObject(m_dc, m_dib);
        redraw = true;
    }
    if (redraw) {
        std::memset(m_bits, 0, size_t(m_width) * kRows * m_lineHeight * 4);
        HGDIOBJ oldFont = SelectObject(m_dc, m_font);
        m_widest = 0;
        for (int r = kRows; r >= 1; --r)
            if (page.rows[r][0])
                m_widest = std::max(
                    m_widest,
                    int(LOWORD(GetTabbedTextExtentA(m_dc, page.rows[r], int(std::strlen(page.rows[r])), 0, nullptr))));
        SetTextColor(m_dc, RGB(255, 255, 255));
        SetBkMode(m_dc, TRANSPARENT);
        SetMapMode(m_dc, MM_TEXT);
        m_lines = 0;
        for (int r = 1; r <= kRows; ++r) {
            if (!page.rows[r][0])
                continue;
            // Bands are filled without gaps: if just rows 3 and 7 hold text, they land in bands 0
            // and 1 and m_lines ends as 2. Text that wraps past its band is clipped by the
            // rectangle.
            RECT rc = {0, m_lines * m_lineHeight, m_width, (m_lines + 1) * m_lineHeight};
            DrawTextA(m_dc, page.rows[r], -1, &rc, DT_NOPREFIX | DT_WORDBREAK);
            ++m_lines;
        }
        SelectObject(m_dc, oldFont);
        // GDI batches its drawing; without the flush a caller reading m_bits directly could miss
        // the last rows.
        GdiFlush();
    }
    out->bits = m_bits;
    out->width = m_width;
    out->rows = kRows * m_lineHeight;
    out->lineHeight = m_lineHeight;
    out->lines = m_lines;
    out->widest = m_widest;
    return true;
}
