/*
 * Resamples an uncompressed picture into another size and row order. The two size functions turn a
 * bad layout into 0, and SimVmr9Resample relies on that to refuse before it writes a byte.
 */
#include "SimVmr9Scale.h"

#include <cstdlib>
#include <cstring>

size_t SimVmr9RowBytes(const SimVmr9Layout& l)
{
    if (l.width <= 0 || l.width > 16384 || l.bytesPerPixel < 1 || l.bytesPerPixel > 4)
        return 0;
    // Rounds up to a multiple of 4: 5 pixels of 3 bytes make 15, stored as 16.
    const size_t natural = (static_cast<size_t>(l.width) * l.bytesPerPixel + 3) & ~static_cast<size_t>(3);
    if (l.stride == 0)
        return natural;
    return l.stride >= static_cast<size_t>(l.width) * l.bytesPerPixel ? l.stride : 0;
}

size_t SimVmr9PictureBytes(const SimVmr9Layout& l)
{
    const int rows = std::abs(l.height);
    if (rows == 0 || rows > 16384)
        return 0;
    return SimVmr9RowBytes(l) * static_cast<size_t>(rows);
}

bool SimVmr9Resample(const uint8_t* src, size_t srcSize, const SimVmr9Layout& from, uint8_t* dst, size_t dstSize,
                     const SimVmr9Layout& to)
{
    const size_t srcRow = SimVmr9RowBytes(from), dstRow = SimVmr9RowBytes(to);
    const size_t srcBytes = SimVmr9PictureBytes(from), dstBytes = SimVmr9PictureBytes(to);
    if (!src || !dst || !srcBytes || !dstBytes || srcSize < srcBytes || dstSize < dstBytes ||
        from.bytesPerPixel != to.bytesPerPixel)
        return false;
    const int srcRows = std::abs(from.height), dstRows = std::abs(to.height);
    const size_t px = static_cast<size_t>(to.bytesPerPixel);
    for (int y = 0; y < dstRows; ++y) {
        // Stored rows of a positive height run from the bottom up.
        const int top = to.height > 0 ? dstRows - 1 - y : y;
        // Both top and st count from the picture's top, while y and sy are stored rows. From 576
        // to 288 rows, both bottom-up, y 0 gives top 287, st 574 and sy 1.
        const int st = static_cast<int>(static_cast<int64_t>(top) * srcRows / dstRows);
        const int sy = from.height > 0 ? srcRows - 1 - st : st;
        const uint8_t* in = src + static_cast<size_t>(sy) * srcRow;
        uint8_t* out = dst + static_cast<size_t>(y) * dstRow;
        for (int x = 0; x < to.width; ++x) {
            // Rounding down keeps sx below the source width: from 2 pixels to 3, x 2 reads pixel
            // 1.
            const size_t sx = static_cast<size_t>(static_cast<int64_t>(x) * from.width / to.width);
            std::memcpy(out + static_cast<size_t>(x) * px, in + sx * px, px);
        }
    }
    return true;
}
