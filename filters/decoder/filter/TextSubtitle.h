// The text subtitle rows rendered with GDI: bold "Arial", white on a black
// 32-bit top-down DIB section as wide as the picture, one band per line.
#pragma once
#include <windows.h>

#include "TextBox.h"
#include "TvixDec.h"

class CTextSubtitleRenderer {
public:
    CTextSubtitleRenderer() = default;
    CTextSubtitleRenderer(const CTextSubtitleRenderer&) = delete;
    CTextSubtitleRenderer& operator=(const CTextSubtitleRenderer&) = delete;
    ~CTextSubtitleRenderer();

    // The bitmap of `page` for a picture `width` wide, drawn again when
    // `redraw` or when the bitmap had to be made; false when there is none.
    bool Prepare(const TvixTextPage& page, bool redraw, int width, int points, tvxsub::TextBitmap* out);
    // The bitmap and its device context (the font stays).
    void Release();

private:
    HFONT m_font = nullptr;
    HDC m_dc = nullptr;
    HBITMAP m_dib = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    uint32_t* m_bits = nullptr;
    int m_width = 0, m_lineHeight = 0, m_widest = 0, m_lines = 0;
};
