// Picture routines of the decoder: block copy, whole-picture copies and
// conversions of planar 4:2:0, and the deinterlace kernels. Each routine picks
// its SIMD variant from CpuFeatureFlags; the variants give the same bytes as
// the plain code. Strides are in bytes and may be negative (bottom-up). None
// allocates memory.
#pragma once
#include <cstddef>
#include <cstdint>

void FastCopy(void* dst, const void* src, size_t length);

// Planar 4:2:0 copy; chroma strides are half the luma strides. False when
// width is odd.
bool CopyPlanar420(int width, int height, uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, ptrdiff_t dstStride,
                   const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV, ptrdiff_t srcStride);

// Planar 4:2:0 to 16 (RGB565), 24 (B G R) or 32 (B G R A) bits per pixel,
// BT.601 studio range. Width and height positive and even (the field-wise
// variant: height a multiple of 4).
bool Planar420ToRgb(int width, int height, uint8_t* dst, ptrdiff_t dstStride, int bitsPerPixel, const uint8_t* srcY,
                    const uint8_t* srcU, const uint8_t* srcV, ptrdiff_t srcStride);
bool Planar420ToRgbFields(int width, int height, uint8_t* dst, ptrdiff_t dstStride, int bitsPerPixel,
                          const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV, ptrdiff_t srcStride);

// Planar 4:2:0 to YUY2; a source stride of 0 means the width. Height at
// least 4 (the field-wise variant: a multiple of 4 and at least 8).
bool Planar420ToYuy2(int width, int height, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
                     const uint8_t* srcV, ptrdiff_t srcStride);
bool Planar420ToYuy2Fields(int width, int height, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, ptrdiff_t srcStride);

// Planar420ToYuy2 of the planes BlendDeinterlacePlane would make of these
// (luma over planeRows rows, chroma over half as many), in one pass without
// writing them. Rows of at most 4096 pixels; planeRows at least height.
bool Planar420ToYuy2Blended(int width, int height, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* srcY,
                            const uint8_t* srcU, const uint8_t* srcV, ptrdiff_t srcStride, int planeRows);

// One YUY2 row of `pairs` pixel pairs; the averaged form takes the rounded-
// down mean of two chroma rows.
void PackYuy2Row(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int pairs);
void PackYuy2RowAveraged(uint8_t* dst, const uint8_t* y, const uint8_t* ua, const uint8_t* ub, const uint8_t* va,
                         const uint8_t* vb, int pairs);

// Row copy between equal depths; other depth pairs are not offered (false).
bool CopyRowsConvert(int pixels, int rows, uint8_t* dst, ptrdiff_t dstStride, int dstBits, const uint8_t* src,
                     ptrdiff_t srcStride, int srcBits);

// Vertical [1 2 1] blend of a whole plane (first and last rows: [1 1]).
void BlendDeinterlacePlane(uint8_t* dst, const uint8_t* src, const uint8_t* unused, int rowLength, int rows,
                           ptrdiff_t stride);
void AverageTwoRows(uint8_t* dst, const uint8_t* a, const uint8_t* b, int length);
void FilterThreeRows(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c, int length);

// In place: odd rows become the mean of their neighbours; with an even row
// count the last row copies the one above.
void InterpolateOddRows(uint8_t* plane, int rows, ptrdiff_t stride);
