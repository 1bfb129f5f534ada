/*
 * Packs a captured frame into a tight picture, and paints or copies rows in raw frame buffers. The
 * grab validates the sizes, copies row by row, adds the trim bands and only then brings YUY2 into
 * UYVY order. The band and row helpers take a buffer size and shorten their work to fit it,
 * whereas the grab relies on its caller for a buffer of kGrabBufferBytes. Nothing is kept between
 * calls.
 */
#include "FrameOps.h"

#include <algorithm>
#include <cstring>

#include "NoiseKernels.h"

namespace tvxsnap {

int RowBytes(int format, int width)
{
    return format == kFormatRgb24 ? 3 * width : 2 * width;
}

namespace {
// Black of the 4:2:2 formats: chroma 0x80 and luma 0x04 in the format's order.
void FillBlack(uint8_t* p, size_t bytes, int format)
{
    if (format == kFormatRgb24) {
        std::memset(p, 0, bytes);
        return;
    }
    const uint8_t first = format == kFormatUyvy ? 0x80 : 0x04, second = format == kFormatUyvy ? 0x04 : 0x80;
    for (size_t i = 0; i < bytes; ++i)
        p[i] = (i & 1) ? second : first;
}
} // namespace

GrabResult GrabFrameInto(const uint8_t* src, size_t length, int format, int width, int height, bool bottomUp,
                         int bandLines, uint8_t* buffer)
{
    GrabResult r;
    // Set ahead of the checks, so a refused frame still reports done while size stays 0.
    r.done = format == kFormatRgb24 ? 129 : 1;
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || !src)
        return r;
    const size_t row = size_t(RowBytes(format, width));
    const size_t frame = row * size_t(height);
    if (length < frame || frame > kGrabBufferBytes)
        return r;
    r.size = (uint32_t(width) << 16) | uint32_t(height);
    if (!buffer)
        return r;
    // Source rows may be padded: 1200 bytes for 2 rows of 500 give a pitch of 600, and the last
    // 100 of each are dropped.
    const size_t pitch = length / size_t(height);
    for (int i = 0; i < height; ++i) {
        const int to = format == kFormatRgb24 && bottomUp ? height - 1 - i : i;
        std::memcpy(buffer + size_t(to) * row, src + size_t(i) * pitch, row);
    }
    // Has to precede the swap: FillBlack writes the source format's order, and the swap then turns
    // the bands together with the picture.
    if (bandLines > 0 && bandLines < height / 2)
        FillTrimBand(buffer, frame, format, row, height, bandLines);
    if (format == kFormatYuy2)
        for (size_t i = 0; i + 1 < frame; i += 2)
            std::swap(buffer[i], buffer[i + 1]);
    return r;
}

void FillTrimBand(uint8_t* data, size_t size, int format, size_t pitch, int rows, int bandLines)
{
    if (!data || bandLines <= 0 || rows <= 0 || pitch == 0)
        return;
    const int band = std::min(bandLines, rows);
    const size_t bytes = size_t(band) * pitch;
    FillBlack(data, std::min(bytes, size), format);
    const size_t bottom = size_t(rows - band) * pitch;
    if (bottom < size)
        FillBlack(data + bottom, std::min(bytes, size - bottom), format);
}

void DrawMiddleBand(uint8_t* data, size_t size, size_t pitch, int rows)
{
    if (!data || rows <= 0)
        return;
    const size_t start = size_t(rows / 4) * pitch;
    // Also keeps size - start below from wrapping round.
    if (start >= size)
        return;
    const size_t bytes = std::min(size_t(rows / 2) * pitch, size - start);
    for (size_t i = 0; i < bytes; ++i)
        data[start + i] = (i & 1) ? 0xFE : 0x82;
}

size_t CopyRows(uint8_t* dst, size_t dstSize, size_t dstPitch, const uint8_t* src, size_t srcSize, size_t srcPitch,
                size_t rowBytes, int rows)
{
    if (!dst || !src || dstPitch == 0 || rows <= 0)
        return 0;
    const size_t bytes = std::min(rowBytes, dstPitch);
    int copied = 0;
    for (int i = 0; i < rows; ++i) {
        const size_t to = size_t(i) * dstPitch, from = size_t(i) * srcPitch;
        if (to + bytes > dstSize || from + bytes > srcSize)
            break;
        std::memcpy(dst + to, src + from, bytes);
        copied = i + 1;
    }
    // The last row needs room for its bytes only, not a whole pitch. With pitch 8, 6 bytes a row
    // and 22 bytes of room, three rows fit (16 + 6 = 22), and 3 * 8 = 24 is cut to 22.
    return std::min(size_t(copied) * dstPitch, dstSize);
}

} // namespace tvxsnap
