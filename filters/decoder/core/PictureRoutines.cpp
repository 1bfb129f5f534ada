/*
 * Converts planar 4:2:0 pictures to RGB or YUY2, copies them, and blends rows vertically to
 * deinterlace. Work goes row by row: a SIMD kernel picked from CpuFeatureFlags handles the front
 * of a row and returns how far it got, and a plain loop finishes the rest. MMX work needs EndMmx
 * before x87 code runs and streamed rows need a store fence, so the whole-picture converters run
 * EndSimd after their last row. CStripYuy2Writer builds YUY2 from 16-row strips instead: Begin
 * sets the geometry, Strip feeds rows top down while a small carry bridges strip borders, and
 * Finish fills gaps and fences.
 */
#include "PictureRoutines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CpuFeatures.h"
#include "PictureKernels.h"

using namespace tvxdec;

namespace {

// The alignment must be a power of two, since a - 1 serves as the bit mask. Address 0x1008 passes
// for 8 (low three bits clear) but fails for 16 (low four bits are 8).
inline bool Aligned(const void* p, uintptr_t a)
{
    return (reinterpret_cast<uintptr_t>(p) & (a - 1)) == 0;
}

inline uint8_t Clamp8(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
// The product must fit in an int. The shift rounds towards minus infinity, not zero: MulHi(-1, 1)
// is -1.
inline int MulHi(int a, int b)
{
    return (a * b) >> 16;
}
// The operands widen to int, so the sum cannot wrap. 10 and 13 give 11 here, while AverageTwoRows
// rounds up and gives 12; the two are not interchangeable if output bytes must stay the same.
inline uint8_t FloorAverage(uint8_t a, uint8_t b)
{
    return static_cast<uint8_t>((a + b) >> 1);
}

// Mean of two rows rounded down, over `length` bytes.
void AverageRowsFloor(uint8_t* dst, const uint8_t* a, const uint8_t* b, ptrdiff_t length)
{
    for (ptrdiff_t i = 0; i < length; ++i)
        dst[i] = FloorAverage(a[i], b[i]);
}

// Called once after the last row of a picture. MMX registers share state with the x87 FPU, so
// floating-point code that follows would fail without EndMmx; the fence orders streamed stores
// before later ones.
void EndSimd()
{
#ifdef TVXDEC_HAVE_SIMD
    if (CpuFeatureFlags & CPU_MMX)
        simd::EndMmx();
    if (CpuFeatureFlags & CPU_SSE)
        simd::StoreFence();
#endif
}

} // namespace

// Picks the widest kernel that the CPU, the length and the alignment of both pointers allow, and
// falls back to memcpy. A pair aligned to 8 but not 16 skips the SSE branch and can still take the
// MMX one. The ranges must not overlap, as memcpy handles the tail or the whole block.
void FastCopy(void* dstv, const void* srcv, size_t length)
{
    uint8_t* dst = static_cast<uint8_t*>(dstv);
    const uint8_t* src = static_cast<const uint8_t*>(srcv);
#ifdef TVXDEC_HAVE_SIMD
    if ((CpuFeatureFlags & CPU_SSE) && length >= 128 && Aligned(dst, 16) && Aligned(src, 16)) {
        // The kernel returns the number of bytes it copied; the remainder is left to memcpy, so
        // the length need not be a multiple of any block size.
        size_t done = simd::CopySse(dst, src, length);
        std::memcpy(dst + done, src + done, length - done);
        simd::StoreFence();
        return;
    }
    if ((CpuFeatureFlags & CPU_MMX) && length >= 64 && Aligned(dst, 8) && Aligned(src, 8)) {
        size_t done = simd::CopyMmx(dst, src, length);
        simd::EndMmx();
        std::memcpy(dst + done, src + done, length - done);
        return;
    }
#endif
    std::memcpy(dst, src, length);
}

// Copies row by row, so source and destination may have different strides, even of opposite sign.
// Chroma planes use half of each luma stride. Beyond its parity check the width plays no part: the
// row length comes from the strides.
bool CopyPlanar420(int width, int height, uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, ptrdiff_t dstStride,
                   const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV, ptrdiff_t srcStride)
{
    if (width & 1)
        return false;
    // The shorter stride bounds the copy so that it overruns neither row; padding within that
    // length is copied too. Absolute values are needed because a bottom-up picture has a negative
    // stride.
    const ptrdiff_t n = std::min(std::abs(dstStride), std::abs(srcStride));
    for (int r = 0; r < height; ++r)
        FastCopy(dstY + r * dstStride, srcY + r * srcStride, n);
    const ptrdiff_t dc = dstStride / 2, sc = srcStride / 2;
    // An odd height rounds up so that the last luma row keeps its chroma: 5 luma rows give 3
    // chroma rows.
    const int chromaRows = (height + 1) / 2;
    for (int r = 0; r < chromaRows; ++r)
        FastCopy(dstU + r * dc, srcU + r * sc, n / 2);
    for (int r = 0; r < chromaRows; ++r)
        FastCopy(dstV + r * dc, srcV + r * sc, n / 2);
    return true;
}

// ---- RGB -------------------------------------------------------------------

void tvxdec::RgbRowPairPlain(uint8_t* dst2, uint8_t* dst1, const uint8_t* y2, const uint8_t* y1, const uint8_t* u,
                             const uint8_t* v, int from, int pairs, int bits)
{
    // Continues at pair `from`, where a SIMD kernel stopped, or does the whole row from 0. One
    // chroma sample serves a block of two by two pixels, so its three contributions are computed
    // once and added to four luma values.
    const int bytes = bits / 8;
    for (int i = from; i < pairs; ++i) {
        const int cu = u[i] - 128, cv = v[i] - 128;
        // These terms carry five fractional bits, removed later by the + 16 >> 5 rounding. A
        // factor of 128 makes a coefficient count in units of 1/16384; blue is scaled by 256, so
        // kRgbBu counts in units of 1/8192. Changing a scale means changing its constant as well.
        const int rv = MulHi(cv * 128, kRgbRv);
        const int guv = MulHi(cu * 128, kRgbGu) + MulHi(cv * 128, kRgbGv);
        const int bu = MulHi(cu * 256, kRgbBu);
        for (int row = 0; row < 2; ++row) {
            // Row 0 of this loop is the y2/dst2 pair. Luma and destination must be swapped
            // together, or the two rows trade places in the picture.
            const uint8_t* y = row ? y1 : y2;
            uint8_t* d = (row ? dst1 : dst2) + 2 * i * bytes;
            for (int k = 0; k < 2; ++k, d += bytes) {
                const int yv = MulHi((y[2 * i + k] - 16) * 128, kRgbY);
                // Clamping is needed because luma and chroma together can leave the byte range,
                // and a plain cast would wrap a bright pixel to a dark one.
                const uint8_t r = Clamp8((yv + rv + 16) >> 5);
                const uint8_t g = Clamp8((yv - guv + 16) >> 5);
                const uint8_t b = Clamp8((yv + bu + 16) >> 5);
                if (bits == 16) {
                    // Keeps the top 5, 6 and 5 bits, stored low byte first whatever the host byte
                    // order. Pure red (255, 0, 0) becomes 0xF800, written as 0x00 then 0xF8.
                    const uint16_t px = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                    d[0] = static_cast<uint8_t>(px);
                    d[1] = static_cast<uint8_t>(px >> 8);
                } else {
                    d[0] = b;
                    d[1] = g;
                    d[2] = r;
                    if (bits == 32)
                        d[3] = 0xFF;
                }
            }
        }
    }
}

namespace {

template <int Bits>
void RgbRowPairDispatch(uint8_t* dst2, uint8_t* dst1, const uint8_t* y2, const uint8_t* y1, const uint8_t* u,
                        const uint8_t* v, int pairs)
{
    // Counts pixel pairs finished by SIMD; RgbRowPairPlain starts there, and with no kernel it
    // starts at 0. For 16 bits the SSE branch is skipped even on an SSE machine, leaving MMX or
    // plain code. No EndMmx is issued per row pair; ToRgb does that once at the end.
    int done = 0;
#ifdef TVXDEC_HAVE_SIMD
    if (Bits != 16 && (CpuFeatureFlags & CPU_SSE))
        done = simd::RgbRowPairSse(dst2, dst1, y2, y1, u, v, pairs, Bits);
    else if (CpuFeatureFlags & CPU_MMX)
        done = simd::RgbRowPairMmx(dst2, dst1, y2, y1, u, v, pairs, Bits);
#endif
    RgbRowPairPlain(dst2, dst1, y2, y1, u, v, done, pairs, Bits);
}

// A null result for other depths lets ToRgb refuse before it writes anything.
RgbRowPairFn PickRgbConverter(int bits)
{
    switch (bits) {
    case 16: return RgbRowPair16;
    case 24: return RgbRowPair24;
    case 32: return RgbRowPair32;
    default: return nullptr;
    }
}

// Shared body of the frame and field conversions. Rows are handled in pairs that use the same
// chroma row, which is why the height must be even, or a multiple of 4 when two fields are
// interleaved.
bool ToRgb(bool fields, int width, int height, uint8_t* dst, ptrdiff_t dstStride, int bits, const uint8_t* srcY,
           const uint8_t* srcU, const uint8_t* srcV, ptrdiff_t srcStride)
{
    if (width <= 0 || height <= 0 || (width & 1) || (height & (fields ? 3 : 1)))
        return false;
    RgbRowPairFn convert = PickRgbConverter(bits);
    if (!convert)
        return false;
    const ptrdiff_t cs = srcStride / 2;
    const int pairs = width / 2;
    auto dstRow = [&](int r) { return dst + r * dstStride; };
    auto lumaRow = [&](int r) { return srcY + r * srcStride; };
    if (!fields) {
        // The lower row goes first in both the destination and luma arguments, matching the
        // dst2/y2 order of the converters.
        for (int r = 0; r < height; r += 2)
            convert(dstRow(r + 1), dstRow(r), lumaRow(r + 1), lumaRow(r), srcU + (r / 2) * cs, srcV + (r / 2) * cs,
                    pairs);
    } else {
        // Each field keeps its own chroma: rows 4k, 4k+2 with chroma 2k, rows
        // 4k+1, 4k+3 with chroma 2k+1.
        for (int r = 0; r < height; r += 4) {
            // At r = 4, c0 is chroma row 2, used by luma rows 4 and 6, and c1 is chroma row 3,
            // used by rows 5 and 7.
            const ptrdiff_t c0 = (r / 2) * cs, c1 = (r / 2 + 1) * cs;
            convert(dstRow(r + 2), dstRow(r), lumaRow(r + 2), lumaRow(r), srcU + c0, srcV + c0, pairs);
            convert(dstRow(r + 3), dstRow(r + 1), lumaRow(r + 3), lumaRow(r + 1), srcU + c1, srcV + c1, pairs);
        }
    }
    EndSimd();
    return true;
}

} // namespace

void tvxdec::RgbRowPair16(uint8_t* a, uint8_t* b, const uint8_t* c, const uint8_t* d, const uint8_t* e,
                          const uint8_t* f, int n)
{
    RgbRowPairDispatch<16>(a, b, c, d, e, f, n);
}
void tvxdec::RgbRowPair24(uint8_t* a, uint8_t* b, const uint8_t* c, const uint8_t* d, const uint8_t* e,
                          const uint8_t* f, int n)
{
    RgbRowPairDispatch<24>(a, b, c, d, e, f, n);
}
void tvxdec::RgbRowPair32(uint8_t* a, uint8_t* b, const uint8_t* c, const uint8_t* d, const uint8_t* e,
                          const uint8_t* f, int n)
{
    RgbRowPairDispatch<32>(a, b, c, d, e, f, n);
}

bool Planar420ToRgb(int width, int height, uint8_t* dst, ptrdiff_t dstStride, int bitsPerPixel, const uint8_t* srcY,
                    const uint8_t* srcU, const uint8_t* srcV, ptrdiff_t srcStride)
{
    return ToRgb(false, width, height, dst, dstStride, bitsPerPixel, srcY, srcU, srcV, srcStride);
}

bool Planar420ToRgbFields(int width, int height, uint8_t* dst, ptrdiff_t dstStride, int bitsPerPixel,
                          const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV, ptrdiff_t srcStride)
{
    return ToRgb(true, width, height, dst, dstStride, bitsPerPixel, srcY, srcU, srcV, srcStride);
}

// ---- YUY2 ------------------------------------------------------------------

namespace {
// YUY2 output is not read back by the decoder: aligned rows are written past
// the cache, which saves reading them in first.
bool StreamsRows(const uint8_t* dst, ptrdiff_t stride)
{
    // Testing the start address and the stride together proves that every row is 16-byte aligned.
    // A negative stride works too, since its low four bits are zero exactly when it is a multiple
    // of 16.
    return (CpuFeatureFlags & CPU_SSE2) && (reinterpret_cast<uintptr_t>(dst) & 15) == 0 && (stride & 15) == 0;
}

// Streamed stores are weakly ordered, so another thread could see a later flag before the pixels
// without this fence. One call covers all rows written before it.
void EndStreaming(bool stream)
{
#ifdef TVXDEC_HAVE_SIMD
    if (stream)
        simd::StoreFence();
#endif
}

// Each pair becomes four bytes, Y0 U Y1 V. Pair 3 reads y[6], y[7], u[3] and v[3] and fills bytes
// 12 to 15. The SIMD kernel returns the first pair it left undone.
void PackYuy2Row(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int pairs, bool stream)
{
    int i = 0;
#ifdef TVXDEC_HAVE_SIMD
    if (CpuFeatureFlags & CPU_SSE2)
        i = simd::PackYuy2Sse2(dst, y, u, v, pairs, stream);
    else if (CpuFeatureFlags & CPU_MMX)
        i = simd::PackYuy2Mmx(dst, y, u, v, pairs);
#endif
    for (; i < pairs; ++i) {
        dst[4 * i] = y[2 * i];
        dst[4 * i + 1] = u[i];
        dst[4 * i + 2] = y[2 * i + 1];
        dst[4 * i + 3] = v[i];
    }
}

// Works like PackYuy2Row, but takes each chroma byte as the mean of two rows, for output rows
// lying between two chroma rows. Passing the same row twice leaves its values unchanged.
void PackYuy2RowAveraged(uint8_t* dst, const uint8_t* y, const uint8_t* ua, const uint8_t* ub, const uint8_t* va,
                         const uint8_t* vb, int pairs, bool stream)
{
    int i = 0;
#ifdef TVXDEC_HAVE_SIMD
    if (CpuFeatureFlags & CPU_SSE2)
        i = simd::PackYuy2AveragedSse2(dst, y, ua, ub, va, vb, pairs, stream);
    else if (CpuFeatureFlags & CPU_MMX)
        i = simd::PackYuy2AveragedMmx(dst, y, ua, ub, va, vb, pairs);
#endif
    for (; i < pairs; ++i) {
        dst[4 * i] = y[2 * i];
        dst[4 * i + 1] = FloorAverage(ua[i], ub[i]);
        dst[4 * i + 2] = y[2 * i + 1];
        dst[4 * i + 3] = FloorAverage(va[i], vb[i]);
    }
}
} // namespace

// Overload for single rows: streaming is off, so no EndStreaming call has to follow.
void PackYuy2Row(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int pairs)
{
    PackYuy2Row(dst, y, u, v, pairs, false);
}

void PackYuy2RowAveraged(uint8_t* dst, const uint8_t* y, const uint8_t* ua, const uint8_t* ub, const uint8_t* va,
                         const uint8_t* vb, int pairs)
{
    PackYuy2RowAveraged(dst, y, ua, ub, va, vb, pairs, false);
}

namespace {

// Doubles the chroma rows vertically. Some output rows take a chroma row as it is, others the mean
// of that row and the next one of the same frame or field; the bottom rows repeat the last chroma
// row, as none lies below it.
bool ToYuy2(bool fields, int width, int height, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* srcY,
            const uint8_t* srcU, const uint8_t* srcV, ptrdiff_t srcStride)
{
    if (width <= 0 || height <= 0 || (width & 1) || (height & 1))
        return false;
    // The minimum height gives two chroma rows per frame, or two per field in field mode.
    if (fields ? ((height & 3) || height < 8) : height < 4)
        return false;
    // Has to come before cs is derived, or the chroma stride would be zero as well.
    if (srcStride == 0)
        srcStride = width;
    const ptrdiff_t cs = srcStride / 2;
    const int pairs = width / 2;
    auto U = [&](int c) { return srcU + c * cs; };
    auto V = [&](int c) { return srcV + c * cs; };
    const bool stream = StreamsRows(dst, dstStride);
    auto row = [&](int r, int c) { PackYuy2Row(dst + r * dstStride, srcY + r * srcStride, U(c), V(c), pairs, stream); };
    auto avg = [&](int r, int a, int b) {
        PackYuy2RowAveraged(dst + r * dstStride, srcY + r * srcStride, U(a), U(b), V(a), V(b), pairs, stream);
    };
    if (!fields) {
        // With height 8, last is 3: row 4 takes chroma 2, row 5 the mean of 2 and 3, and rows 6
        // and 7 both take chroma 3. Stopping the loop before last keeps c + 1 inside the plane.
        const int last = height / 2 - 1;
        for (int c = 0; c < last; ++c) {
            row(2 * c, c);
            avg(2 * c + 1, c, c + 1);
        }
        row(height - 2, last);
        row(height - 1, last);
    } else {
        const int groups = height / 4;
        for (int k = 0; k < groups; ++k) {
            // Chroma rows alternate between the fields, so the next row of the same field is two
            // further on. With height 8, rows 2 and 3 average chroma 0 with 2 and 1 with 3, while
            // rows 6 and 7 repeat 2 and 3.
            const int r = 4 * k, c = 2 * k;
            row(r, c);
            row(r + 1, c + 1);
            if (k + 1 < groups) {
                avg(r + 2, c, c + 2);
                avg(r + 3, c + 1, c + 3);
            } else {
                row(r + 2, c);
                row(r + 3, c + 1);
            }
        }
    }
    EndStreaming(stream);
    EndSimd();
    return true;
}

} // namespace

bool Planar420ToYuy2(int width, int height, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
                     const uint8_t* srcV, ptrdiff_t srcStride)
{
    return ToYuy2(false, width, height, dst, dstStride, srcY, srcU, srcV, srcStride);
}

bool Planar420ToYuy2Fields(int width, int height, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, ptrdiff_t srcStride)
{
    return ToYuy2(true, width, height, dst, dstStride, srcY, srcU, srcV, srcStride);
}

namespace {

// Row r of a plane of n rows under BlendDeinterlacePlane.
void BlendRow(uint8_t* dst, const uint8_t* plane, int r, int n, ptrdiff_t stride, int length)
{
    // Neighbour rows are addressed only where they exist: the first row never looks above the
    // plane, nor the last row below it.
    const uint8_t* row = plane + r * stride;
    if (n == 1)
        std::memcpy(dst, row, size_t(length));
    else if (r == 0)
        AverageTwoRows(dst, row, row + stride, length);
    else if (r == n - 1)
        AverageTwoRows(dst, row - stride, row, length);
    else
        FilterThreeRows(dst, row - stride, row, row + stride, length);
}

} // namespace

bool Planar420ToYuy2Blended(int width, int height, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* srcY,
                            const uint8_t* srcU, const uint8_t* srcV, ptrdiff_t srcStride, int planeRows)
{
    // Bounds the stack buffers below, so wider pictures must be refused before any row is blended.
    constexpr int kMaxRow = 4096;
    if (width <= 0 || height < 4 || (width & 1) || (height & 1) || width > kMaxRow || planeRows < height)
        return false;
    const ptrdiff_t cs = srcStride / 2;
    // `last` follows the output height, while chromaRows follows the source plane. When planeRows
    // exceeds height, the bottom output rows still blend with source rows below the output, though
    // no further chroma row is averaged in.
    const int pairs = width / 2, chromaRows = planeRows / 2, last = height / 2 - 1;
    // One blended luma row, and the two chroma rows the current row pair
    // reads, each made once (chroma row c sits in slot c & 1).
    alignas(16) uint8_t y[kMaxRow];
    alignas(16) uint8_t u[2][kMaxRow / 2], v[2][kMaxRow / 2];
    int made = -1;
    const bool stream = StreamsRows(dst, dstStride);
    // Requests must come in ascending order, as a row at or below `made` is assumed to be in its
    // slot still. Row 1 makes chroma 1 in slot 1; row 3 makes chroma 2 in slot 0, over chroma 0,
    // which no later row reads.
    const auto chroma = [&](int c) {
        if (c <= made)
            return;
        BlendRow(u[c & 1], srcU, c, chromaRows, cs, pairs);
        BlendRow(v[c & 1], srcV, c, chromaRows, cs, pairs);
        made = c;
    };
    for (int r = 0; r < height; ++r) {
        const int c = r / 2;
        chroma(c);
        uint8_t* out = dst + r * dstStride;
        const bool averaged = (r & 1) != 0 && c != last;
        if (averaged)
            chroma(c + 1);
#ifdef TVXDEC_HAVE_SIMD
        if (CpuFeatureFlags & CPU_SSE2) {
            // The luma blend goes straight into the output: the rows above and
            // below (the neighbour twice at the picture's edges, which is the
            // two-row mean).
            const uint8_t* b = srcY + r * srcStride;
            // Doubling the one neighbour matches the rounded two-row mean: for 10 with a neighbour
            // of 13, (13 + 20 + 13 + 2) >> 2 and (10 + 13 + 1) >> 1 both give 12.
            const uint8_t* a = r > 0 ? b - srcStride : b + srcStride;
            const uint8_t* d = r + 1 < planeRows ? b + srcStride : a;
            if (planeRows == 1)
                a = d = b;
            const uint8_t *u0 = u[c & 1], *v0 = v[c & 1];
            // For rows that are not averaged both pointers name one slot, and the mean of equal
            // bytes is that byte, so one kernel serves both cases.
            const uint8_t* u1 = averaged ? u[(c + 1) & 1] : u0;
            const uint8_t* v1 = averaged ? v[(c + 1) & 1] : v0;
            for (int i = simd::PackYuy2BlendedSse2(out, a, b, d, u0, u1, v0, v1, pairs, stream); i < pairs; ++i) {
                for (int k = 0; k < 2; ++k) {
                    const int x = 2 * i + k;
                    out[4 * i + 2 * k] = static_cast<uint8_t>((a[x] + 2 * b[x] + d[x] + 2) >> 2);
                }
                out[4 * i + 1] = FloorAverage(u0[i], u1[i]);
                out[4 * i + 3] = FloorAverage(v0[i], v1[i]);
            }
            continue;
        }
#endif
        // Without SSE2 the blended luma is built in a row buffer first and then packed, with the
        // same rounding as above.
        BlendRow(y, srcY, r, planeRows, srcStride, width);
        if (!averaged) {
            PackYuy2Row(out, y, u[c & 1], v[c & 1], pairs, stream);
        } else {
            PackYuy2RowAveraged(out, y, u[c & 1], u[(c + 1) & 1], v[c & 1], v[(c + 1) & 1], pairs, stream);
        }
    }
    EndStreaming(stream);
    EndSimd();
    return true;
}

// ---- YUY2 strip by strip ------------------------------------------------------

namespace {

// BlendRow over explicit neighbour rows.
void BlendRowOf(uint8_t* dst, const uint8_t* above, const uint8_t* row, const uint8_t* below, int r, int n, int length)
{
    // `above` is ignored for the first row and `below` for the last, so callers may pass a
    // stand-by pointer there; n is the row count of the plane, not of the strip.
    if (n == 1)
        std::memcpy(dst, row, size_t(length));
    else if (r == 0)
        AverageTwoRows(dst, row, below, length);
    else if (r == n - 1)
        AverageTwoRows(dst, above, row, length);
    else
        FilterThreeRows(dst, above, row, below, length);
}

} // namespace

// Checks the geometry, prepares buffers and resets progress for one picture. m_active is cleared
// first, so a refused picture leaves the writer inactive and later Strip calls do nothing. The
// destination must stay valid until Finish or Abandon.
bool CStripYuy2Writer::Begin(uint8_t* dst, ptrdiff_t dstStride, int width, int rows, int planeRows, int codedRows,
                             ptrdiff_t srcStride, Mode mode)
{
    constexpr int kMaxRow = 4096;
    m_active = false;
    if (!dst || width <= 0 || (width & 1) || width > kMaxRow || rows < 4 || (rows & 1) || planeRows < rows ||
        codedRows < planeRows || srcStride < width || (srcStride & 1))
        return false;
    if (mode == Mode::Fields && ((rows & 3) || rows < 8))
        return false;
    // Buffers survive from picture to picture and are rebuilt only for a new source stride. A
    // change of width needs no rebuild, since the slots are sized for the widest row and the carry
    // by stride.
    if (m_srcStride != srcStride || m_carry.empty()) {
        const size_t luma = size_t(srcStride) * kCarryY, chroma = size_t(srcStride / 2) * kCarryC;
        // Slots and the luma row buffer 16-byte aligned, as the whole-picture
        // routine's own.
        m_carry.assign(luma + 2 * chroma + 4 * (kMaxRow / 2) + kMaxRow + 16, 0);
        uint8_t* base = m_carry.data();
        // Moves up by at most 15 bytes to a 16-byte boundary, which the extra 16 bytes in the
        // allocation pay for. Address ending in 8 moves by 8; one ending in 0 stays.
        base += (16 - (reinterpret_cast<uintptr_t>(base) & 15)) & 15;
        m_lumaRow = base;
        for (int k = 0; k < 2; ++k) {
            m_slotU[k] = base + kMaxRow + k * (kMaxRow / 2);
            m_slotV[k] = base + kMaxRow + (2 + k) * (kMaxRow / 2);
        }
        m_carryY = base + kMaxRow + 4 * (kMaxRow / 2);
        m_carryU = m_carryY + luma;
        m_carryV = m_carryU + chroma;
        // The black strip's size depends on the stride, so it is dropped here and made again when
        // a strip is missing.
        m_black.clear();
    }
    m_dst = dst;
    m_dstStride = dstStride;
    m_width = width;
    m_rows = rows;
    m_planeRows = planeRows;
    m_codedRows = codedRows;
    m_srcStride = srcStride;
    m_mode = mode;
    m_stream = StreamsRows(dst, dstStride);
    m_expected = m_next = 0;
    m_made = -1;
    m_complete = true;
    m_active = true;
    return true;
}

// Hides where a row lives: in the current strip, or in the carry if it came earlier. With m_first
// = 16, row 16 is the strip's first row and row 15 is carry slot 7. Only rows that Feed kept may
// be asked for.
const uint8_t* CStripYuy2Writer::Y(int row) const
{
    if (row >= m_first)
        return m_y + (row - m_first) * m_srcStride;
    return m_carryY + (row % kCarryY) * m_srcStride;
}
const uint8_t* CStripYuy2Writer::U(int row) const
{
    if (row >= m_first / 2)
        return m_u + (row - m_first / 2) * (m_srcStride / 2);
    return m_carryU + (row % kCarryC) * (m_srcStride / 2);
}
const uint8_t* CStripYuy2Writer::V(int row) const
{
    if (row >= m_first / 2)
        return m_v + (row - m_first / 2) * (m_srcStride / 2);
    return m_carryV + (row % kCarryC) * (m_srcStride / 2);
}

void CStripYuy2Writer::Strip(const uint8_t* y, const uint8_t* u, const uint8_t* v, int firstRow)
{
    // Strips come top down; one out of order has nowhere to go.
    if (!m_active || firstRow < m_expected || firstRow % kStrip || firstRow >= m_codedRows)
        return;
    // A gap is filled with black strips so that output rows stay in sequence. If row 16 is due and
    // 48 arrives, strips 16 and 32 are fed as missing first.
    while (m_expected < firstRow)
        Feed(nullptr, nullptr, nullptr, m_expected);
    Feed(y, u, v, firstRow);
    // The streaming stores are fenced once, at the end; the MMX packing
    // leaves the FPU to libmpeg2 after each strip.
#ifdef TVXDEC_HAVE_SIMD
    if (!(CpuFeatureFlags & CPU_SSE2) && (CpuFeatureFlags & CPU_MMX))
        simd::EndMmx();
#endif
}

// Feeds black strips until the output is complete. Strips past the last needed row are not
// demanded, so their absence does not count as damage. Returns false as well if the writer was not
// active.
bool CStripYuy2Writer::Finish()
{
    if (!m_active)
        return false;
    while (m_next < m_rows && m_expected < m_codedRows)
        Feed(nullptr, nullptr, nullptr, m_expected);
    EndStreaming(m_stream);
    EndSimd();
    m_active = false;
    return m_complete && m_next >= m_rows;
}

// Takes one strip, writes the output rows whose inputs are now present, then saves what later rows
// need. The strip pointers are used only during this call, so the decoder may reuse its buffer
// afterwards.
void CStripYuy2Writer::Feed(const uint8_t* y, const uint8_t* u, const uint8_t* v, int firstRow)
{
    if (!y) { // a missing strip: black
        const ptrdiff_t cs = m_srcStride / 2;
        if (m_black.empty()) {
            // The buffer is filled with the neutral chroma value and the luma part then
            // overwritten with 16. U and V share the same chroma rows.
            m_black.assign(size_t(m_srcStride) * kStrip + size_t(cs) * kStrip, 128);
            std::memset(m_black.data(), 16, size_t(m_srcStride) * kStrip);
        }
        y = m_black.data();
        u = v = y + m_srcStride * kStrip;
        m_complete = false;
    }
    m_y = y, m_u = u, m_v = v;
    m_first = firstRow;
    m_expected = firstRow + kStrip;
    // Output row r reads luma rows up to r + 1 and chroma rows up to r / 2 + 2
    // (within the picture), and none above r - 1 and r / 2 - 1.
    const int lumaHave = firstRow + kStrip - 1, chromaHave = firstRow / 2 + kStrip / 2 - 1;
    const int lumaLast = m_planeRows - 1, chromaLast = m_planeRows / 2 - 1;
    // The limits are clamped to the plane's last rows, or the bottom rows would wait for input
    // that cannot come. After strip 0 of a tall picture, rows 0 to 11 are written; row 12 needs
    // chroma row 8, but rows 0 to 7 are present.
    while (m_next < m_rows && std::min(m_next + 1, lumaLast) <= lumaHave &&
           std::min(m_next / 2 + 2, chromaLast) <= chromaHave)
        Row(m_next++);
    if (m_next >= m_rows)
        return;
    // The rows the waiting output rows read go into the carry, each in slot
    // row % kCarry (at most 5 luma and 3 chroma rows).
    for (int r = std::max(firstRow, m_next - 1); r <= lumaHave; ++r)
        std::memcpy(m_carryY + (r % kCarryY) * m_srcStride, Y(r), size_t(m_width));
    // In that example m_next is 12, so luma rows 11 to 15 and chroma rows 5 to 7 are kept. They
    // fit the 8 and 4 slots without two rows sharing one.
    for (int c = std::max(firstRow / 2, m_next / 2 - 1); c <= chromaHave; ++c) {
        std::memcpy(m_carryU + (c % kCarryC) * (m_srcStride / 2), U(c), size_t(m_width / 2));
        std::memcpy(m_carryV + (c % kCarryC) * (m_srcStride / 2), V(c), size_t(m_width / 2));
    }
}

// Blends chroma row c into slot c & 1 once per picture. Calls must ascend, as Row makes them; two
// slots suffice because an output row reads at most rows c and c + 1.
void CStripYuy2Writer::Chroma(int c)
{
    if (c <= m_made)
        return;
    const int n = m_planeRows / 2, pairs = m_width / 2;
    const int above = c > 0 ? c - 1 : c, below = c + 1 < n ? c + 1 : c;
    BlendRowOf(m_slotU[c & 1], U(above), U(c), U(below), c, n, pairs);
    BlendRowOf(m_slotV[c & 1], V(above), V(c), V(below), c, n, pairs);
    m_made = c;
}

// Writes output row r with the chroma choice of the matching whole-picture routine. A change to
// the row pattern there has to be repeated here, or the two outputs differ.
void CStripYuy2Writer::Row(int r)
{
    uint8_t* out = m_dst + r * m_dstStride;
    const int pairs = m_width / 2;
    const auto row = [&](int c) { PackYuy2Row(out, Y(r), U(c), V(c), pairs, m_stream); };
    const auto avg = [&](int a, int b) { PackYuy2RowAveraged(out, Y(r), U(a), U(b), V(a), V(b), pairs, m_stream); };
    if (m_mode == Mode::Plain) {
        const int last = m_rows / 2 - 1;
        // Tested first because the final odd row would otherwise average with a chroma row past
        // the end. With 8 rows, row 5 averages chroma 2 and 3, and rows 6 and 7 take 3.
        if (r >= m_rows - 2)
            row(last);
        else if ((r & 1) == 0)
            row(r / 2);
        else
            avg(r / 2, r / 2 + 1);
        return;
    }
    if (m_mode == Mode::Fields) {
        // Row 6 has k = 1 and c = 2, so it averages chroma 2 and 4; row 7 averages 3 and 5. These
        // are the extremes, r / 2 - 1 and r / 2 + 2, that Feed allows for.
        const int k = r / 4, c = 2 * k, groups = m_rows / 4;
        switch (r & 3) {
        case 0: row(c); break;
        case 1: row(c + 1); break;
        case 2: k + 1 < groups ? avg(c, c + 2) : row(c); break;
        default: k + 1 < groups ? avg(c + 1, c + 3) : row(c + 1); break;
        }
        return;
    }
    const int c = r / 2, last = m_rows / 2 - 1;
    Chroma(c);
    const bool averaged = (r & 1) != 0 && c != last;
    if (averaged)
        Chroma(c + 1);
    const uint8_t *u0 = m_slotU[c & 1], *v0 = m_slotV[c & 1];
    const uint8_t* u1 = averaged ? m_slotU[(c + 1) & 1] : u0;
    const uint8_t* v1 = averaged ? m_slotV[(c + 1) & 1] : v0;
#ifdef TVXDEC_HAVE_SIMD
    if (CpuFeatureFlags & CPU_SSE2) {
        // The three rows are looked up separately because they may not be adjacent in memory: at r
        // = 15 with m_first = 16, rows 14 and 15 are in the carry and row 16 in the strip.
        const uint8_t* b = Y(r);
        const uint8_t* a = r > 0 ? Y(r - 1) : Y(r + 1);
        const uint8_t* d = r + 1 < m_planeRows ? Y(r + 1) : a;
        for (int i = simd::PackYuy2BlendedSse2(out, a, b, d, u0, u1, v0, v1, pairs, m_stream); i < pairs; ++i) {
            for (int k = 0; k < 2; ++k) {
                const int x = 2 * i + k;
                out[4 * i + 2 * k] = static_cast<uint8_t>((a[x] + 2 * b[x] + d[x] + 2) >> 2);
            }
            out[4 * i + 1] = FloorAverage(u0[i], u1[i]);
            out[4 * i + 3] = FloorAverage(v0[i], v1[i]);
        }
        return;
    }
#endif
    // Clamped so that Y is not asked for a row outside the plane; BlendRowOf ignores the repeated
    // pointer at either edge.
    const int above = r > 0 ? r - 1 : r, below = r + 1 < m_planeRows ? r + 1 : r;
    BlendRowOf(m_lumaRow, Y(above), Y(r), Y(below), r, m_planeRows, m_width);
    if (!averaged)
        PackYuy2Row(out, m_lumaRow, u0, v0, pairs, m_stream);
    else
        PackYuy2RowAveraged(out, m_lumaRow, u0, u1, v0, v1, pairs, m_stream);
}

bool CopyRowsConvert(int pixels, int rows, uint8_t* dst, ptrdiff_t dstStride, int dstBits, const uint8_t* src,
                     ptrdiff_t srcStride, int srcBits)
{
    // No depth conversion takes place: differing depths are refused before anything is written.
    // Zero rows succeed and write nothing.
    if (dstBits != srcBits || pixels < 0 || rows < 0)
        return false;
    const size_t bytes = static_cast<size_t>(pixels) * static_cast<size_t>(srcBits) / 8;
    for (int r = 0; r < rows; ++r)
        FastCopy(dst + r * dstStride, src + r * srcStride, bytes);
    return true;
}

// ---- deinterlace ------------------------------------------------------------

void AverageTwoRows(uint8_t* dst, const uint8_t* a, const uint8_t* b, int length)
{
    // Rounds halves up. EndMmx runs within the call, so a caller may use this on a single row
    // without cleaning up afterwards.
    int i = 0;
#ifdef TVXDEC_HAVE_SIMD
    if (CpuFeatureFlags & CPU_SSE2) {
        i = simd::AverageTwoRowsSse2(dst, a, b, length);
    } else if (CpuFeatureFlags & CPU_MMX) {
        i = simd::AverageTwoRowsMmx(dst, a, b, length);
        simd::EndMmx();
    }
#endif
    for (; i < length; ++i)
        dst[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
}

void FilterThreeRows(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c, int length)
{
    // Rows 10, 20 and 31 give (10 + 40 + 31 + 2) >> 2 = 20. The weights add up to 4, so the
    // largest result is 255 and no clamp is needed.
    int i = 0;
#ifdef TVXDEC_HAVE_SIMD
    if (CpuFeatureFlags & CPU_SSE2) {
        i = simd::FilterThreeRowsSse2(dst, a, b, c, length);
    } else if (CpuFeatureFlags & CPU_MMX) {
        i = simd::FilterThreeRowsMmx(dst, a, b, c, length);
        simd::EndMmx();
    }
#endif
    for (; i < length; ++i)
        dst[i] = static_cast<uint8_t>((a[i] + 2 * b[i] + c[i] + 2) >> 2);
}

// dst must not overlap src: each row reads the source row above it, which an in-place run would
// already have replaced. One stride serves both planes, and the third parameter is ignored.
void BlendDeinterlacePlane(uint8_t* dst, const uint8_t* src, const uint8_t*, int rowLength, int rows, ptrdiff_t stride)
{
    if (rows <= 0 || rowLength <= 0)
        return;
    if (rows == 1) {
        std::memcpy(dst, src, rowLength);
        return;
    }
    // The edge rows have a single neighbour and use the two-row mean. With two rows the loop is
    // empty and both outputs hold the same mean.
    AverageTwoRows(dst, src, src + stride, rowLength);
    for (int r = 1; r < rows - 1; ++r)
        FilterThreeRows(dst + r * stride, src + (r - 1) * stride, src + r * stride, src + (r + 1) * stride, rowLength);
    AverageTwoRows(dst + (rows - 1) * stride, src + (rows - 2) * stride, src + (rows - 1) * stride, rowLength);
}

// Safe to run in place because odd rows are written and even rows only read. With 5 rows, rows 1
// and 3 are replaced; with 4, row 1 is a mean and row 3 copies row 2, having nothing below it.
void InterpolateOddRows(uint8_t* plane, int rows, ptrdiff_t stride)
{
    if (rows < 2)
        return;
    // The full stride is processed, padding included, so the last row must have that many bytes
    // allocated too.
    const ptrdiff_t length = std::abs(stride);
    for (int r = 1; r < rows - 1; r += 2)
        AverageRowsFloor(plane + r * stride, plane + (r - 1) * stride, plane + (r + 1) * stride, length);
    if ((rows & 1) == 0)
        std::memcpy(plane + (rows - 1) * stride, plane + (rows - 2) * stride, length);
}
