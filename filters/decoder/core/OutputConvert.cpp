/*
 * Checks a picture against the output buffer, trims it to sizes the converters can take, and hands
 * it to the routine for the output kind. ConvertPicture does this for a whole picture, while
 * BeginStripConversion applies the same trimming and sets up a writer that receives the planes
 * later. GrabRgb24 skips the trimming and writes a full-size top-down RGB picture.
 */
#include "OutputConvert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "PictureRoutines.h"

ptrdiff_t OutputPitch(const OutputTarget& t)
{
    switch (t.kind) {
    case OutputKind::YUY2: return ptrdiff_t(t.biWidth) * 2;
    // Rounds the row's bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, so 16
    // bytes.
    case OutputKind::RGB: return ((ptrdiff_t(t.biWidth) * t.bitCount + 31) / 32) * 4;
    default: return t.biWidth;
    }
}

int ConvertWidth(int pictureWidth, int biWidth)
{
    const int rounded = (pictureWidth + 7) & ~7;
    // A 718-pixel picture converts 720 columns, or 704 if the output row is that short. The result
    // is even because two pixels share one chroma sample.
    return std::min(rounded, biWidth) & ~1;
}

bool ConvertPicture(const PlanarPicture& pic, const OutputTarget& t, bool fieldWise, bool blend)
{
    if (!t.buffer || t.biWidth <= 0 || t.biHeight == 0 || pic.width <= 0 || pic.height <= 0)
        return false;
    const ptrdiff_t pitch = OutputPitch(t);
    const int outRows = std::abs(t.biHeight);
    // For the planar kinds this covers the luma plane only; their chroma is checked below.
    if (pitch <= 0 || size_t(pitch) * outRows > t.size)
        return false;
    // Two luma rows share one chroma row, so an odd last row is dropped.
    const int rows = std::min(pic.height, outRows) & ~1;
    const int width = ConvertWidth(pic.width, t.biWidth);
    if (rows <= 0 || width <= 0)
        return false;
    // Blending takes precedence over fieldWise, here and in BeginStripConversion.
    if (blend)
        return t.kind == OutputKind::YUY2 &&
               Planar420ToYuy2Blended(width, rows, t.buffer, pitch, pic.y, pic.u, pic.v, pic.stride, pic.height);

    switch (t.kind) {
    case OutputKind::YV12:
    case OutputKind::I420: {
        // Chroma planes follow the luma plane of biHeight rows.
        const size_t lumaBytes = size_t(pitch) * outRows;
        if (lumaBytes + lumaBytes / 2 > t.size)
            return false;
        uint8_t* y = t.buffer;
        uint8_t* first = y + lumaBytes;
        // Each chroma plane takes a quarter of the luma bytes: at 720x576 luma fills 414720, so
        // the second one starts at 518400. I420 stores U first, YV12 V first.
        uint8_t* second = y + lumaBytes * 5 / 4;
        uint8_t* u = t.kind == OutputKind::I420 ? first : second;
        uint8_t* v = t.kind == OutputKind::I420 ? second : first;
        return CopyPlanar420(width, rows, y, u, v, pitch, pic.y, pic.u, pic.v, pic.stride);
    }
    case OutputKind::YUY2:
        // Four rows hold two lines of each field, the least that shares a chroma row within a
        // field; 486 rows become 484.
        return fieldWise ? Planar420ToYuy2Fields(width, rows & ~3, t.buffer, pitch, pic.y, pic.u, pic.v, pic.stride)
                         : Planar420ToYuy2(width, rows, t.buffer, pitch, pic.y, pic.u, pic.v, pic.stride);
    case OutputKind::RGB: {
        uint8_t* top = t.buffer;
        ptrdiff_t step = pitch;
        if (t.biHeight > 0) { // bottom-up DIB: the first row is the last in memory
            top = t.buffer + size_t(pitch) * (outRows - 1);
            step = -pitch;
        }
        const bool ok =
            fieldWise ? Planar420ToRgbFields(width, rows & ~3, top, step, t.bitCount, pic.y, pic.u, pic.v, pic.stride)
                      : Planar420ToRgb(width, rows, top, step, t.bitCount, pic.y, pic.u, pic.v, pic.stride);
        // The fill starts at the buffer, not at top, which is the last row in memory for a
        // bottom-up picture.
        if (!ok)
            std::memset(t.buffer, 0, size_t(pitch) * outRows);
        return ok;
    }
    }
    return false;
}

bool BeginStripConversion(CStripYuy2Writer& writer, const OutputTarget& t, int width, int height, ptrdiff_t stride,
                          int codedRows, bool fieldWise, bool blend)
{
    if (!t.buffer || t.kind != OutputKind::YUY2 || t.biWidth <= 0 || t.biHeight == 0 || width <= 0 || height <= 0)
        return false;
    const ptrdiff_t pitch = OutputPitch(t);
    const int outRows = std::abs(t.biHeight);
    if (pitch <= 0 || size_t(pitch) * outRows > t.size)
        return false;
    const int rows = std::min(height, outRows) & ~1;
    const int w = ConvertWidth(width, t.biWidth);
    // A strip row holds only stride luma bytes, so a wider conversion would read beyond it.
    if (rows <= 0 || w <= 0 || w > stride)
        return false;
    if (blend)
        return writer.Begin(t.buffer, pitch, w, rows, height, codedRows, stride, CStripYuy2Writer::Mode::Blend);
    if (fieldWise)
        return writer.Begin(t.buffer, pitch, w, rows & ~3, height, codedRows, stride, CStripYuy2Writer::Mode::Fields);
    return writer.Begin(t.buffer, pitch, w, rows, height, codedRows, stride, CStripYuy2Writer::Mode::Plain);
}

uint32_t GrabRgb24(const PlanarPicture& pic, bool fieldWise, uint8_t* buffer, size_t capacity)
{
    // Both dimensions must fit the 16-bit halves of the size word; 720x576 gives 0x02D00240.
    if (pic.width <= 0 || pic.height <= 0 || pic.width > 0xFFFF || pic.height > 0xFFFF)
        return 0;
    const size_t pitch = size_t(pic.width) * 3;
    const size_t bytes = pitch * size_t(pic.height);
    if (buffer && bytes > capacity)
        return 0;
    const uint32_t size = (uint32_t(pic.width) << 16) | uint32_t(pic.height);
    if (!buffer)
        return size;
    const bool ok =
        fieldWise
            ? Planar420ToRgbFields(pic.width, pic.height, buffer, ptrdiff_t(pitch), 24, pic.y, pic.u, pic.v, pic.stride)
            : Planar420ToRgb(pic.width, pic.height, buffer, ptrdiff_t(pitch), 24, pic.y, pic.u, pic.v, pic.stride);
    if (!ok)
        std::memset(buffer, 0, bytes);
    // The size is returned even after a refused conversion, so the caller gets a black picture
    // rather than an error.
    return size;
}
