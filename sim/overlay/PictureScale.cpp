/*
 * Scales by picking one source pixel for each destination pixel, without blending, and turns
 * packed YUV into RGB on the way. All checks of layouts and buffer sizes come before the first
 * write, so a refused call leaves the destination as it was.
 */
#include "PictureScale.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

size_t SimOverlayRowBytes(const SimOverlayGeometry& g)
{
    return g.stride ? g.stride : (static_cast<size_t>(g.width) * g.bits + 31) / 32 * 4;
}

namespace {

BYTE Clip(int v)
{
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Pixel x of a packed 4:2:2 row as blue, green, red (BT.601, video range).
void YuvPixel(const BYTE* row, LONG x, WORD order, BYTE* bgr)
{
    // Two neighbouring pixels share four bytes and one U and V: x = 5 uses the pair at byte 8, and
    // in YUY2 its Y is byte 10.
    const BYTE* pair = row + static_cast<size_t>(x / 2) * 4;
    const bool yuy2 = order == SIM_OVERLAY_YUY2;
    const int y = pair[(yuy2 ? 0 : 1) + (x & 1) * 2] - 16;
    const int u = pair[yuy2 ? 1 : 0] - 128, v = pair[yuy2 ? 3 : 2] - 128;
    // The factors are scaled by 256 and 128 rounds the shift: Y 235 without colour gives (298 *
    // 219 + 128) >> 8 = 255, and Y 16 gives 0.
    bgr[0] = Clip((298 * y + 516 * u + 128) >> 8);
    bgr[1] = Clip((298 * y - 100 * u - 208 * v + 128) >> 8);
    bgr[2] = Clip((298 * y + 409 * v + 128) >> 8);
}

} // namespace

bool SimOverlayScale(const BYTE* src, size_t srcSize, const SimOverlayGeometry& from, BYTE* dst, size_t dstSize,
                     const SimOverlayGeometry& to)
{
    if (!src || !dst || from.width <= 0 || to.width <= 0 || from.height == 0 || to.height == 0 ||
        to.yuv != SIM_OVERLAY_RGB)
        return false;
    const bool convert = from.yuv != SIM_OVERLAY_RGB;
    if (convert ? from.bits != 16 || (to.bits != 24 && to.bits != 32) : from.bits != to.bits)
        return false;
    const size_t inRow = SimOverlayRowBytes(from), outRow = SimOverlayRowBytes(to);
    // A stride given by the caller can be shorter than the pixels of a row, which would let the
    // last row run past the size checked below.
    if (inRow < (static_cast<size_t>(from.width) * from.bits + 7) / 8 ||
        outRow < (static_cast<size_t>(to.width) * to.bits + 7) / 8)
        return false;
    const LONG inRows = std::abs(from.height), outRows = std::abs(to.height);
    if (inRow * inRows > srcSize || outRow * outRows > dstSize)
        return false;
    const size_t pixel = to.bits / 8;
    // Rows run the other way when one picture is top-down and the other not.
    const bool flip = (from.height < 0) != (to.height < 0);
    for (LONG y = 0; y < outRows; ++y) {
        // Rounds down, so sy stays below inRows: two rows into four read 0, 0, 1, 1.
        LONG sy = static_cast<LONG>(static_cast<int64_t>(y) * inRows / outRows);
        if (flip)
            sy = inRows - 1 - sy;
        const BYTE* in = src + inRow * sy;
        BYTE* out = dst + outRow * y;
        if (convert) {
            for (LONG x = 0; x < to.width; ++x) {
                BYTE* p = out + pixel * x;
                YuvPixel(in, static_cast<LONG>(static_cast<int64_t>(x) * from.width / to.width), from.yuv, p);
                if (pixel == 4)
                    p[3] = 0;
            }
            continue;
        }
        // Only the pixels are copied; padding at the end of a destination row keeps its old bytes.
        if (from.width == to.width) {
            std::memcpy(out, in, pixel * to.width);
            continue;
        }
        for (LONG x = 0; x < to.width; ++x)
            std::memcpy(out + pixel * x, in + pixel * (static_cast<int64_t>(x) * from.width / to.width), pixel);
    }
    return true;
}
