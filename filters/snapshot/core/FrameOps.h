// Frame work of the snapshot filter beside the kernels: the grab copy, the
// trim and middle bands, and row copies between pitches. Every write stays
// inside the sizes given.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tvxsnap {

// Callers of the grab give a buffer of this size (1928 x 1088 x 4 rounded
// up); a frame that would not fit is not copied.
constexpr size_t kGrabBufferBytes = 0x800800;

// Bytes of one picture row: 3 a pixel for RGB24, 2 for UYVY and YUY2.
int RowBytes(int format, int width);

struct GrabResult {
    uint32_t size = 0; // (width << 16) | height, 0 when the frame was too short
    uint32_t done = 0; // 129 for RGB24, 1 otherwise
};
// Copies one frame of `length` bytes (rows length / height bytes apart) into
// buffer: UYVY order for both 4:2:2 formats, RGB24 top row first (bottomUp:
// the source's first row is the picture's last), with the trim band of
// bandLines rows when it is less than half the height. buffer may be null.
GrabResult GrabFrameInto(const uint8_t* src, size_t length, int format, int width, int height, bool bottomUp,
                         int bandLines, uint8_t* buffer);

// Fills bandLines rows of `pitch` bytes at the top and at the bottom of a
// frame of `rows` rows with the format's black (zero bytes for RGB24).
void FillTrimBand(uint8_t* data, size_t size, int format, size_t pitch, int rows, int bandLines);
// The middle band: rows / 2 rows from row rows / 4 get the bytes 0x82 0xFE.
void DrawMiddleBand(uint8_t* data, size_t size, size_t pitch, int rows);
// Copies `rows` rows of min(rowBytes, dstPitch) bytes; only rows that fit
// both buffers. Answers the bytes the destination then holds.
size_t CopyRows(uint8_t* dst, size_t dstSize, size_t dstPitch, const uint8_t* src, size_t srcSize, size_t srcPitch,
                size_t rowBytes, int rows);

} // namespace tvxsnap
