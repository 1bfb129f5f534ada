/*
 * Centres a box for the rendered text near the bottom of the picture, then copies the bitmap's
 * pixels into it, converted either to studio-range YUV planes or to a packed RGB buffer. Both
 * copies take the place computed by PlaceTextBox and check it again against their own target,
 * drawing nothing if it does not fit. No state is kept between calls.
 */
#include "TextBox.h"

#include <algorithm>
#include <cstdlib>

namespace tvxsub {
namespace {

int Clip(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

int R(uint32_t p)
{
    return int(p >> 16 & 255);
}
int G(uint32_t p)
{
    return int(p >> 8 & 255);
}
int B(uint32_t p)
{
    return int(p & 255);
}

int Luma(uint32_t p)
{
    // 16.16 fixed point: 0x108000 is the offset 16 plus one half for rounding, so black gives 16
    // and white 235.
    return (16829 * R(p) + 33039 * G(p) + 6416 * B(p) + 0x108000) >> 16;
}

} // namespace

TextBoxPlace PlaceTextBox(const TextBitmap& bmp, int w, int h)
{
    TextBoxPlace box;
    if (!bmp.bits || bmp.widest <= 0 || bmp.lines <= 0 || bmp.lineHeight <= 0 || w <= 0 || h <= 0)
        return box;
    int width = std::min(bmp.width, w) & ~1;
    // The width stays even because the chroma loop consumes pixels in pairs.
    width = std::min(width, bmp.widest & ~1);
    box.width = width;
    box.left = width < w ? (w - width) / 2 : 0;
    box.height = std::min({bmp.lines * bmp.lineHeight, h, bmp.rows});
    // With h 576, two lines and lineHeight 30, top is 456 and the 60-row box ends at 516, two line
    // heights above the bottom.
    box.top = h - bmp.lineHeight * (bmp.lines + 2);
    // Too many lines for the picture: the box moves up, never above row 0.
    box.top = std::max(0, std::min(box.top, h - box.height));
    return box;
}

void CopyTextBoxYuv(const TextBitmap& bmp, const TextBoxPlace& box, const Planes& p)
{
    if (box.Empty() || !p.y || box.left + box.width > p.width || box.top + box.height > p.height)
        return;
    const ptrdiff_t cs = p.stride / 2;
    for (int r = 0; r < box.height; ++r) {
        const uint32_t* src = bmp.bits + size_t(r) * bmp.width;
        uint8_t* y = p.y + (box.top + r) * p.stride + box.left;
        for (int c = 0; c < box.width; ++c)
            y[c] = uint8_t(Luma(src[c]));
        // Chroma has half the rows, so only even box rows supply it; odd rows add luma alone.
        if (r & 1)
            continue;
        uint8_t* u = p.u + ((box.top + r) / 2) * cs;
        uint8_t* v = p.v + ((box.top + r) / 2) * cs;
        for (int c = 0; c + 1 < box.width; c += 2) {
            const uint32_t a = src[c], b = src[c + 1];
            // Luma of both pixels less twice the offset 16, scaled back to full range; for greys
            // it nearly cancels the colour sum, leaving chroma at 128.
            const int k = (Luma(a) + Luma(b) - 32) * 38155;
            const int col = (box.left + c) / 2;
            u[col] = uint8_t(Clip((((((B(a) + B(b)) * 32768 - k) >> 10) * 507) + 0x808000) >> 16));
            v[col] = uint8_t(Clip((((((R(a) + R(b)) * 32768 - k) >> 10) * 642) + 0x808000) >> 16));
        }
    }
}

void CopyTextBoxRgb(const TextBitmap& bmp, const TextBoxPlace& box, uint8_t* buffer, size_t size, int biWidth,
                    int biHeight, int bitCount)
{
    if (box.Empty() || !buffer || (bitCount != 16 && bitCount != 24 && bitCount != 32) ||
        box.left + box.width > biWidth)
        return;
    const int rows = std::abs(biHeight);
    if (box.top + box.height > rows)
        return;
    // Rows are padded to four bytes: 5 pixels at 24 bits take 16 bytes, not 15.
    const size_t pitch = ((size_t(biWidth) * bitCount + 31) / 32) * 4;
    const size_t bytes = size_t(bitCount / 8);
    for (int r = 0; r < box.height; ++r) {
        const int pictureRow = box.top + r;
        // In a bottom-up buffer of 576 rows, picture row 0 is stored as row 575.
        const size_t row = biHeight > 0 ? size_t(rows - 1 - pictureRow) : size_t(pictureRow);
        const size_t at = row * pitch + size_t(box.left) * bytes;
        if (at + size_t(box.width) * bytes > size)
            continue;
        const uint32_t* src = bmp.bits + size_t(r) * bmp.width;
        uint8_t* d = buffer + at;
        for (int c = 0; c < box.width; ++c) {
            const uint32_t px = src[c];
            if (bitCount == 32) {
                d[0] = uint8_t(B(px)), d[1] = uint8_t(G(px)), d[2] = uint8_t(R(px)), d[3] = 0;
                d += 4;
            } else if (bitCount == 24) {
                d[0] = uint8_t(B(px)), d[1] = uint8_t(G(px)), d[2] = uint8_t(R(px));
                d += 3;
            } else {
                const uint16_t v = uint16_t((R(px) >> 3) << 11 | (G(px) >> 2) << 5 | (B(px) >> 3));
                d[0] = uint8_t(v), d[1] = uint8_t(v >> 8);
                d += 2;
            }
        }
    }
}

} // namespace tvxsub
