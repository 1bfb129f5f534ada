/*
 * Turns packed UYVY into clamped 24-bit BGR with 10-bit fixed-point arithmetic, two pixels sharing
 * each U and V.
 */
#include "ColorConvert.h"

namespace {
inline uint8_t Clamp255(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<uint8_t>(v));
}

inline void Pixel(int y, int u, int v, uint8_t* d)
{
    // Scaled by 1024 to match the >> 10. The constants remove the chroma offset: 227072 is 1774 *
    // 128, so u = v = 128 gives y in all three channels.
    const int yy = y * 1024;
    // >> of a negative int rounds towards minus infinity with gcc, as wanted.
    d[0] = Clamp255((yy + 1774 * u - 227072) >> 10);
    d[1] = Clamp255((yy + 135552 - 344 * u - 715 * v) >> 10);
    d[2] = Clamp255((yy + 1404 * v - 179712) >> 10);
}
} // namespace

uint8_t* UYVYToRGB24(const uint8_t* src, uint8_t* dst, int width, int height)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return dst;
    const int64_t pairs = static_cast<int64_t>(width) * height / 2;
    for (int64_t i = 0; i < pairs; ++i, src += 4, dst += 6) {
        const int u = src[0], v = src[2];
        Pixel(src[1], u, v, dst);
        Pixel(src[3], u, v, dst + 3);
    }
    return dst;
}
