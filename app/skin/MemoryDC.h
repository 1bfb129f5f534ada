// Off-screen drawing: CMemoryDC, a surface that mirrors a target context's
// mapping over a fixed rectangle (the skinned controls keep their image
// strips in them), and DrawTransparentBitmap.
#pragma once

#include <windows.h>

#include "Gdi.h"

class CMemoryDC : public CDC {
public:
    // rect: the covered area in the target's logical units (null: the
    // target's clipping box). background: copied in at the same coordinates
    // (null: filled with the target's background colour). copyBack: the
    // surface is copied to the target when destroyed.
    CMemoryDC(CDC* target, const RECT* rect = nullptr, CDC* background = nullptr, BOOL copyBack = FALSE);
    ~CMemoryDC() override;

    // The bitmap could be made: the surface is usable.
    BOOL IsValid() const { return m_hDC && m_bitmap.GetSafeHandle(); }
    const RECT& GetRect() const { return m_rect; }

private:
    CBitmap m_bitmap;
    CDC* m_pTarget;
    RECT m_rect;
    BOOL m_bCopyBack;
};

// Draws (sx, sy, w, h) of the bitmap selected into src at (x, y) of dst,
// leaving dst unchanged where the source has the key colour. w and h 0: the
// source bitmap's size. Key 0: the colour of the source's top-left pixel (so
// pure black cannot be the key).
void DrawTransparentBitmap(CDC* dst, int x, int y, int w, int h, CDC* src, int sx, int sy, COLORREF key);
