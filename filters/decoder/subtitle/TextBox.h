// The text subtitle box: where the rendered rows go in the picture, and the
// copy of the 32-bit bitmap into the working planes (YUV outputs) or into
// an RGB output buffer at its own bit count, pitch and row order.
// Platform-free; the rows themselves are drawn with GDI by the filter.
#pragma once
#include <cstddef>
#include <cstdint>

#include "SubtitleTypes.h"

namespace tvxsub {

// A rendered bitmap: top-down rows of 0x00RRGGBB pixels.
struct TextBitmap {
    const uint32_t* bits = nullptr;
    int width = 0, rows = 0;
    int lineHeight = 0;
    int lines = 0;  // lines drawn
    int widest = 0; // widest text in pixels
};

struct TextBoxPlace {
    int left = 0, top = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
};

// The box for a picture of w x h: centred, two line heights above the
// bottom, kept inside the picture.
TextBoxPlace PlaceTextBox(const TextBitmap& bmp, int w, int h);

// Every box pixel into the planes: the text on an opaque black box.
void CopyTextBoxYuv(const TextBitmap& bmp, const TextBoxPlace& box, const Planes& planes);

// Into an RGB buffer (16-bit 565, 24 or 32 bits); biHeight > 0 is
// bottom-up. Never writes past `size`.
void CopyTextBoxRgb(const TextBitmap& bmp, const TextBoxPlace& box, uint8_t* buffer, size_t size, int biWidth,
                    int biHeight, int bitCount);

} // namespace tvxsub
