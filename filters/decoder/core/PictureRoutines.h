// Picture routines of the decoder: block copy, whole-picture copies and
// conversions of planar 4:2:0, and the deinterlace kernels. Each routine picks
// its SIMD variant from CpuFeatureFlags; the variants give the same bytes as
// the plain code. Strides are in bytes and may be negative (bottom-up). None
// allocates memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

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

// YUY2 of a picture made strip by strip while the decoder makes it: 16 luma
// rows (8 chroma rows) at a time, top down, in a buffer the decoder reuses
// for the next strip. The bytes equal Planar420ToYuy2, Planar420ToYuy2Fields
// or Planar420ToYuy2Blended over the whole planes; rows still needing the
// next strip wait in a few carried rows. Strips that never come (a damaged
// picture) are taken as black.
class CStripYuy2Writer {
public:
    enum class Mode {
        Plain,  // Planar420ToYuy2
        Fields, // Planar420ToYuy2Fields
        Blend   // Planar420ToYuy2Blended
    };
    // `rows` output rows (the routine's height), `planeRows` the picture's
    // rows (the blend's edges), `codedRows` the rows the strips cover. False
    // when the routine would refuse this geometry.
    bool Begin(uint8_t* dst, ptrdiff_t dstStride, int width, int rows, int planeRows, int codedRows,
               ptrdiff_t srcStride, Mode mode);
    // Strip of luma rows [firstRow, firstRow + 16); strides srcStride and half.
    void Strip(const uint8_t* y, const uint8_t* u, const uint8_t* v, int firstRow);
    // Writes what is left; false when strips were missing (taken as black).
    bool Finish();
    void Abandon() { m_active = false; }
    bool Active() const { return m_active; }

private:
    static constexpr int kStrip = 16, kCarryY = 8, kCarryC = 4;
    const uint8_t* Y(int row) const;
    const uint8_t* U(int row) const;
    const uint8_t* V(int row) const;
    void Feed(const uint8_t* y, const uint8_t* u, const uint8_t* v, int firstRow);
    void Emit(int lastLuma, int lastChroma);
    void Row(int r);
    void Chroma(int c);

    bool m_active = false;
    bool m_complete = true;
    Mode m_mode = Mode::Plain;
    uint8_t* m_dst = nullptr;
    ptrdiff_t m_dstStride = 0, m_srcStride = 0;
    int m_width = 0, m_rows = 0, m_planeRows = 0, m_codedRows = 0;
    bool m_stream = false;
    int m_expected = 0; // first row of the next strip
    int m_next = 0;     // next output row
    int m_made = -1;    // blend: last chroma row made into its slot
    const uint8_t *m_y = nullptr, *m_u = nullptr, *m_v = nullptr;
    int m_first = 0;
    std::vector<uint8_t> m_carry, m_black, m_rowBuf;
    uint8_t* m_carryY = nullptr;
    uint8_t* m_carryU = nullptr;
    uint8_t* m_carryV = nullptr;
    uint8_t* m_slotU[2] = {nullptr, nullptr};
    uint8_t* m_slotV[2] = {nullptr, nullptr};
    uint8_t* m_lumaRow = nullptr;
};
