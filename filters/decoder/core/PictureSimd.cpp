// MMX, SSE and SSE2 variants of the picture kernels. Each function carries
// its own target so that the 32-bit build runs on processors without the
// wider sets; the dispatch in PictureRoutines.cpp checks CpuFeatureFlags.
#include "PictureKernels.h"

#ifdef TVXDEC_HAVE_SIMD
#include <emmintrin.h>
#include <mmintrin.h>
#include <xmmintrin.h>

#include <cstring>

// Each wider target also names the narrower sets, because the compiler inlines a helper only into
// a function whose target covers the helper's own.
#define TVX_MMX  __attribute__((target("mmx")))
#define TVX_SSE  __attribute__((target("mmx,sse")))
#define TVX_SSE2 __attribute__((target("mmx,sse,sse2")))

namespace tvxdec {
namespace simd {

namespace {

TVX_MMX inline __m64 Load8(const uint8_t* p)
{
    __m64 v;
    // A memcpy of fixed size becomes a plain move, works at any address and breaks no aliasing
    // rule.
    std::memcpy(&v, p, 8);
    return v;
}
TVX_MMX inline void Store8(uint8_t* p, __m64 v)
{
    std::memcpy(p, &v, 8);
}
// Reads exactly 4 bytes into the low half and zeroes the upper half, so a chroma row is not read
// past the four samples in use.
TVX_MMX inline __m64 Load4(const uint8_t* p)
{
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si64(v);
}
// Rounded-down mean of unsigned bytes: (a & b) + ((a ^ b) >> 1).
TVX_MMX inline __m64 FloorAvg(__m64 a, __m64 b)
{
    const __m64 low7 = _mm_set1_pi8(0x7F);
    // MMX has no byte shift, so the 16-bit shift drops the low bit of each upper byte into bit 7
    // of the byte below; low7 clears it. For 5 and 8: 5 & 8 = 0, 5 ^ 8 = 13, 13 >> 1 = 6, so the
    // mean is 6.
    return _mm_add_pi8(_mm_and_si64(a, b), _mm_and_si64(_mm_srli_pi16(_mm_xor_si64(a, b), 1), low7));
}

} // namespace

// Copies whole 128-byte blocks and returns the bytes done, leaving the rest to the caller: a
// length of 300 returns 256. Both pointers must be 16-byte aligned, since the aligned load and the
// streaming store fault otherwise. The streamed data is not fenced here; that is what StoreFence
// is for.
TVX_SSE size_t CopySse(uint8_t* dst, const uint8_t* src, size_t length)
{
    size_t done = 0;
    for (; done + 128 <= length; done += 128) {
        const float* s = reinterpret_cast<const float*>(src + done);
        float* d = reinterpret_cast<float*>(dst + done);
        // Near the end this address lies beyond the source, which is harmless because a prefetch
        // never faults.
        _mm_prefetch(reinterpret_cast<const char*>(src + done + 256), _MM_HINT_NTA);
        __m128 r[8];
        for (int k = 0; k < 8; ++k)
            r[k] = _mm_load_ps(s + 4 * k);
        for (int k = 0; k < 8; ++k)
            _mm_stream_ps(d + 4 * k, r[k]);
    }
    return done;
}

// Works like CopySse with 64-byte blocks, but its stores go through the cache and so need no
// fence. It leaves the MMX state in use until EndMmx.
TVX_MMX size_t CopyMmx(uint8_t* dst, const uint8_t* src, size_t length)
{
    size_t done = 0;
    for (; done + 64 <= length; done += 64) {
        const __m64* s = reinterpret_cast<const __m64*>(src + done);
        __m64* d = reinterpret_cast<__m64*>(dst + done);
        __m64 r[8];
        for (int k = 0; k < 8; ++k)
            r[k] = s[k];
        for (int k = 0; k < 8; ++k)
            d[k] = r[k];
    }
    return done;
}

// A pair is two pixels sharing one U and one V, which makes 4 output bytes. Each step turns 8 Y, 4
// U and 4 V into 16 bytes and the return value is the number of pairs done, so 10 pairs return 8
// and leave 2 to the caller.
TVX_MMX int PackYuy2Mmx(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int pairs)
{
    int i = 0;
    for (; i + 4 <= pairs; i += 4) {
        const __m64 yy = Load8(y + 2 * i);
        const __m64 uv = _mm_unpacklo_pi8(Load4(u + i), Load4(v + i));
        // Interleaving twice gives the YUY2 order: uv is U0 V0 U1 V1, and merging it with Y yields
        // Y0 U0 Y1 V0.
        Store8(dst + 4 * i, _mm_unpacklo_pi8(yy, uv));
        Store8(dst + 4 * i + 8, _mm_unpackhi_pi8(yy, uv));
    }
    return i;
}

TVX_MMX int PackYuy2AveragedMmx(uint8_t* dst, const uint8_t* y, const uint8_t* ua, const uint8_t* ub, const uint8_t* va,
                                const uint8_t* vb, int pairs)
{
    int i = 0;
    for (; i + 4 <= pairs; i += 4) {
        const __m64 yy = Load8(y + 2 * i);
        // Each chroma sample is the mean of two rows, rounded down. PackYuy2AveragedSse2 rounds
        // the same way, so both give identical bytes.
        const __m64 u = FloorAvg(Load4(ua + i), Load4(ub + i));
        const __m64 v = FloorAvg(Load4(va + i), Load4(vb + i));
        const __m64 uv = _mm_unpacklo_pi8(u, v);
        Store8(dst + 4 * i, _mm_unpacklo_pi8(yy, uv));
        Store8(dst + 4 * i + 8, _mm_unpackhi_pi8(yy, uv));
    }
    return i;
}

TVX_MMX int AverageTwoRowsMmx(uint8_t* dst, const uint8_t* a, const uint8_t* b, int length)
{
    const __m64 zero = _mm_setzero_si64(), one = _mm_set1_pi16(1);
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        const __m64 x = Load8(a + i), y = Load8(b + i);
        // Bytes are widened to words because a sum can reach 510.
        __m64 lo = _mm_add_pi16(_mm_unpacklo_pi8(x, zero), _mm_unpacklo_pi8(y, zero));
        __m64 hi = _mm_add_pi16(_mm_unpackhi_pi8(x, zero), _mm_unpackhi_pi8(y, zero));
        // Adding one before the shift rounds halves up, as pavgb does in AverageTwoRowsSse2: 5 and
        // 8 give 14 >> 1 = 7. Note that FloorAvg would give 6.
        lo = _mm_srli_pi16(_mm_add_pi16(lo, one), 1);
        hi = _mm_srli_pi16(_mm_add_pi16(hi, one), 1);
        Store8(dst + i, _mm_packs_pu16(lo, hi));
    }
    return i;
}

TVX_MMX int FilterThreeRowsMmx(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c, int length)
{
    const __m64 zero = _mm_setzero_si64(), two = _mm_set1_pi16(2);
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        const __m64 x = Load8(a + i), y = Load8(b + i), z = Load8(c + i);
        __m64 lo = _mm_add_pi16(_mm_unpacklo_pi8(x, zero), _mm_unpacklo_pi8(z, zero));
        __m64 hi = _mm_add_pi16(_mm_unpackhi_pi8(x, zero), _mm_unpackhi_pi8(z, zero));
        // The middle row counts twice. The largest total, 4 * 255 + 2 = 1022, fits a word easily,
        // and after the shift by 2 it is at most 255, so the final pack never clips.
        lo = _mm_add_pi16(lo, _mm_slli_pi16(_mm_unpacklo_pi8(y, zero), 1));
        hi = _mm_add_pi16(hi, _mm_slli_pi16(_mm_unpackhi_pi8(y, zero), 1));
        lo = _mm_srli_pi16(_mm_add_pi16(lo, two), 2);
        hi = _mm_srli_pi16(_mm_add_pi16(hi, two), 2);
        Store8(dst + i, _mm_packs_pu16(lo, hi));
    }
    return i;
}

namespace {

// Eight pixels of one luma row against four chroma terms already doubled to
// pixel pairs (lo: pixels 0-3, hi: 4-7). Results: R, G, B as 8 bytes each.
struct Chroma8 {
    // rv and bu are added to the luma and guv, the sum of the U and V parts of green, is
    // subtracted. All are in 1/32 steps, which Rgb8 shifts out.
    __m64 rvLo, rvHi, guvLo, guvHi, buLo, buHi;
};

TVX_MMX inline Chroma8 ChromaTerms(const uint8_t* u, const uint8_t* v)
{
    const __m64 zero = _mm_setzero_si64(), c128 = _mm_set1_pi16(128);
    // Removing the 128 offset gives signed values from -128 to 127.
    const __m64 cu = _mm_sub_pi16(_mm_unpacklo_pi8(Load4(u), zero), c128);
    const __m64 cv = _mm_sub_pi16(_mm_unpacklo_pi8(Load4(v), zero), c128);
    // mulhi keeps the upper 16 bits of the product, so a shift by 7 beforehand makes the result cv
    // * kRgbRv / 512, rounded down. The shifted value stays within -16384 to 16256.
    const __m64 rv = _mm_mulhi_pi16(_mm_slli_pi16(cv, 7), _mm_set1_pi16(kRgbRv));
    const __m64 guv = _mm_add_pi16(_mm_mulhi_pi16(_mm_slli_pi16(cu, 7), _mm_set1_pi16(kRgbGu)),
                                   _mm_mulhi_pi16(_mm_slli_pi16(cv, 7), _mm_set1_pi16(kRgbGv)));
    // This shift is 8, not 7, so kRgbBu has twice the weight per unit of the other factors. It is
    // the largest shift that fits: -128 * 256 = -32768, the lowest signed word.
    const __m64 bu = _mm_mulhi_pi16(_mm_slli_pi16(cu, 8), _mm_set1_pi16(kRgbBu));
    Chroma8 c;
    // Pairing a term with itself gives t0 t0 t1 t1, one copy for each of the two pixels that share
    // the chroma sample.
    c.rvLo = _mm_unpacklo_pi16(rv, rv);
    c.rvHi = _mm_unpackhi_pi16(rv, rv);
    c.guvLo = _mm_unpacklo_pi16(guv, guv);
    c.guvHi = _mm_unpackhi_pi16(guv, guv);
    c.buLo = _mm_unpacklo_pi16(bu, bu);
    c.buHi = _mm_unpackhi_pi16(bu, bu);
    return c;
}

TVX_MMX inline void Rgb8(const uint8_t* y, const Chroma8& c, __m64& r, __m64& g, __m64& b)
{
    const __m64 zero = _mm_setzero_si64(), c16 = _mm_set1_pi16(16), ky = _mm_set1_pi16(kRgbY);
    const __m64 yy = Load8(y);
    // Luma below 16 goes negative here and is kept signed until the final pack. The extremes -16
    // and 239 become -2048 and 30592 after the shift, so neither overflows.
    const __m64 yLo = _mm_mulhi_pi16(_mm_slli_pi16(_mm_sub_pi16(_mm_unpacklo_pi8(yy, zero), c16), 7), ky);
    const __m64 yHi = _mm_mulhi_pi16(_mm_slli_pi16(_mm_sub_pi16(_mm_unpackhi_pi8(yy, zero), c16), 7), ky);
    // Here c16 is not the luma offset but half of 32, which makes the later shift by 5 round to
    // nearest: 1010 + 16 = 1026, and 1026 >> 5 = 32.
    const __m64 yrLo = _mm_add_pi16(yLo, c16), yrHi = _mm_add_pi16(yHi, c16);
    // The arithmetic shift keeps the sign, so the unsigned pack can clamp negative results to 0
    // and those over 255 to 255.
    r = _mm_packs_pu16(_mm_srai_pi16(_mm_add_pi16(yrLo, c.rvLo), 5), _mm_srai_pi16(_mm_add_pi16(yrHi, c.rvHi), 5));
    g = _mm_packs_pu16(_mm_srai_pi16(_mm_sub_pi16(yrLo, c.guvLo), 5), _mm_srai_pi16(_mm_sub_pi16(yrHi, c.guvHi), 5));
    b = _mm_packs_pu16(_mm_srai_pi16(_mm_add_pi16(yrLo, c.buLo), 5), _mm_srai_pi16(_mm_add_pi16(yrHi, c.buHi), 5));
}

// Takes 8-bit values held in words and cuts the low bits without rounding. For R 255, G 128, B 8
// the fields are 31, 32 and 1, giving 0xFC01.
TVX_MMX inline __m64 Pack565(__m64 rr, __m64 gg, __m64 bb)
{
    return _mm_or_si64(_mm_or_si64(_mm_slli_pi16(_mm_srli_pi16(rr, 3), 11), _mm_slli_pi16(_mm_srli_pi16(gg, 2), 5)),
                       _mm_srli_pi16(bb, 3));
}

// Writes eight pixels at d, which may have any alignment. Depths other than 16 and 32 are written
// as 24-bit.
TVX_MMX inline void Put8(uint8_t* d, __m64 r, __m64 g, __m64 b, int bits)
{
    const __m64 zero = _mm_setzero_si64();
    if (bits == 16) {
        const auto pack = Pack565;
        Store8(d, pack(_mm_unpacklo_pi8(r, zero), _mm_unpacklo_pi8(g, zero), _mm_unpacklo_pi8(b, zero)));
        Store8(d + 8, pack(_mm_unpackhi_pi8(r, zero), _mm_unpackhi_pi8(g, zero), _mm_unpackhi_pi8(b, zero)));
        return;
    }
    const __m64 alpha = _mm_set1_pi8(static_cast<char>(0xFF));
    const __m64 bgLo = _mm_unpacklo_pi8(b, g), bgHi = _mm_unpackhi_pi8(b, g);
    const __m64 raLo = _mm_unpacklo_pi8(r, alpha), raHi = _mm_unpackhi_pi8(r, alpha);
    // Merging B G words with R alpha words puts each pixel in memory as B, G, R, 0xFF, two pixels
    // per register.
    __m64 px[4] = {_mm_unpacklo_pi16(bgLo, raLo), _mm_unpackhi_pi16(bgLo, raLo), _mm_unpacklo_pi16(bgHi, raHi),
                   _mm_unpackhi_pi16(bgHi, raHi)};
    if (bits == 32) {
        for (int k = 0; k < 4; ++k)
            Store8(d + 8 * k, px[k]);
        return;
    }
    // The 24-bit form builds 32-bit pixels in a buffer first, then copies three bytes of each, so
    // that exactly 24 bytes of the destination are touched.
    uint8_t tmp[32];
    for (int k = 0; k < 4; ++k)
        Store8(tmp + 8 * k, px[k]);
    for (int k = 0; k < 8; ++k)
        std::memcpy(d + 3 * k, tmp + 4 * k, 3);
}

// The SSE form streams 32-bit pixels past the cache (movntq).
template <bool Stream>
TVX_SSE int RgbRowPairBody(uint8_t* dst2, uint8_t* dst1, const uint8_t* y2, const uint8_t* y1, const uint8_t* u,
                           const uint8_t* v, int pairs, int bits)
{
    const int bytes = bits / 8;
    int i = 0;
    for (; i + 4 <= pairs; i += 4) {
        const Chroma8 c = ChromaTerms(u + i, v + i);
        __m64 r, g, b;
        // Both luma rows use the same chroma terms, computed once: row 0 goes from y2 to dst2, row
        // 1 from y1 to dst1.
        for (int row = 0; row < 2; ++row) {
            Rgb8((row ? y1 : y2) + 2 * i, c, r, g, b);
            uint8_t* d = (row ? dst1 : dst2) + 2 * i * bytes;
            // Alignment is tested for each row by itself. A step advances a 32-bit row by 32
            // bytes, so the choice stays the same along the whole row.
            if (Stream && bits == 32 && (reinterpret_cast<uintptr_t>(d) & 7) == 0) {
                const __m64 alpha = _mm_set1_pi8(static_cast<char>(0xFF));
                const __m64 bgLo = _mm_unpacklo_pi8(b, g), bgHi = _mm_unpackhi_pi8(b, g);
                const __m64 raLo = _mm_unpacklo_pi8(r, alpha), raHi = _mm_unpackhi_pi8(r, alpha);
                __m64* q = reinterpret_cast<__m64*>(d);
                _mm_stream_pi(q, _mm_unpacklo_pi16(bgLo, raLo));
                _mm_stream_pi(q + 1, _mm_unpackhi_pi16(bgLo, raLo));
                _mm_stream_pi(q + 2, _mm_unpacklo_pi16(bgHi, raHi));
                _mm_stream_pi(q + 3, _mm_unpackhi_pi16(bgHi, raHi));
            } else {
                Put8(d, r, g, b, bits);
            }
        }
    }
    return i;
}

} // namespace

// Converts two luma rows with the one chroma row they share, four pairs at a time, and returns the
// pairs done. All stores go through the cache.
TVX_MMX int RgbRowPairMmx(uint8_t* dst2, uint8_t* dst1, const uint8_t* y2, const uint8_t* y1, const uint8_t* u,
                          const uint8_t* v, int pairs, int bits)
{
    int i = 0;
    for (; i + 4 <= pairs; i += 4) {
        const Chroma8 c = ChromaTerms(u + i, v + i);
        __m64 r, g, b;
        Rgb8(y2 + 2 * i, c, r, g, b);
        Put8(dst2 + 2 * i * (bits / 8), r, g, b, bits);
        Rgb8(y1 + 2 * i, c, r, g, b);
        Put8(dst1 + 2 * i * (bits / 8), r, g, b, bits);
    }
    return i;
}

// Gives the same pixels as RgbRowPairMmx. Since 32-bit rows may be streamed and no fence is issued
// here, StoreFence has to follow before other code relies on the order of the stores.
TVX_SSE int RgbRowPairSse(uint8_t* dst2, uint8_t* dst1, const uint8_t* y2, const uint8_t* y1, const uint8_t* u,
                          const uint8_t* v, int pairs, int bits)
{
    return RgbRowPairBody<true>(dst2, dst1, y2, y1, u, v, pairs, bits);
}

// Changes the plane in place and returns the bytes done, a multiple of 16. The plane must be
// 16-byte aligned. T is the level that black, Y = 16, maps to, and a K16 of 512 is a gain of one:
// with T = 16 the bias is 0 and Y = 100 gives 51200 >> 9 = 100.
TVX_SSE2 size_t AdjustLumaSse2(uint8_t* plane, size_t length, int k16, int t)
{
    // ((Y - 16) * K16 + 512 * T) >> 9 = (Y * K16 + (512 * T - 16 * K16)) >> 9,
    // with the unsigned 16 x 16 product formed exactly in 32-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    // Only the low 16 bits are kept and later read as unsigned, while the bias uses the full int,
    // so k16 must lie in 0 to 65535 for the two to agree.
    const __m128i k = _mm_set1_epi16(static_cast<short>(k16));
    const __m128i bias = _mm_set1_epi32(512 * t - 16 * k16);
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i px = _mm_load_si128(reinterpret_cast<const __m128i*>(plane + i));
        __m128i half[2] = {_mm_unpacklo_epi8(px, zero), _mm_unpackhi_epi8(px, zero)};
        __m128i words[2];
        for (int h = 0; h < 2; ++h) {
            // The low and high product halves are interleaved into full 32-bit values: 200 * 512 =
            // 102400 is high 1 and low 36864.
            const __m128i lo = _mm_mullo_epi16(half[h], k), hi = _mm_mulhi_epu16(half[h], k);
            __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), bias), 9);
            __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), bias), 9);
            words[h] = _mm_packs_epi32(a, b);
        }
        // Clamping happens in two steps, first to signed words and then to 0 to 255, so neither a
        // negative nor a very large result wraps.
        _mm_store_si128(reinterpret_cast<__m128i*>(plane + i), _mm_packus_epi16(words[0], words[1]));
    }
    return i;
}

namespace {
TVX_SSE2 inline __m128i LoadU(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// Loads just 8 bytes and zeroes the rest, as eight pairs need only 8 samples of each chroma plane.
TVX_SSE2 inline __m128i Load8x(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
TVX_SSE2 inline void StoreU(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
// Rounded-down mean: the rounded-up pavgb less the dropped half.
TVX_SSE2 inline __m128i FloorAvg16(__m128i a, __m128i b)
{
    // pavgb rounds up, and the sum is odd exactly when the low bits differ, so 1 is taken off
    // then: 5 and 8 give 7 - 1 = 6. An odd sum rounds up to at least 1, so the subtraction cannot
    // wrap.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}
// `stream`: dst is 16-byte aligned and goes past the cache (the caller
// fences once it is done).
TVX_SSE2 inline void PutYuy2x16(uint8_t* dst, const uint8_t* y, __m128i u8, __m128i v8, bool stream)
{
    const __m128i uv = _mm_unpacklo_epi8(u8, v8);
    const __m128i yy = LoadU(y);
    if (stream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(yy, uv));
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi8(yy, uv));
    } else {
        StoreU(dst, _mm_unpacklo_epi8(yy, uv));
        StoreU(dst + 16, _mm_unpackhi_epi8(yy, uv));
    }
}
} // namespace

// Filters three luma rows and packs the result in one pass, sparing an intermediate row. It
// returns the pairs done, in steps of eight. With stream set, dst must be 16-byte aligned, and
// each step of 32 bytes keeps it so.
TVX_SSE2 int PackYuy2BlendedSse2(uint8_t* dst, const uint8_t* ya, const uint8_t* yb, const uint8_t* yc,
                                 const uint8_t* ua, const uint8_t* ub, const uint8_t* va, const uint8_t* vb, int pairs,
                                 bool stream)
{
    int i = 0;
    // Passing the same pointer for ua and ub means a single chroma row. This test decides for V as
    // well, so vb is then not read.
    const bool average = ua != ub;
    for (; i + 8 <= pairs; i += 8) {
        // (a + 2b + c + 2) >> 2, as FilterThreeRowsSse2 makes it.
        const int p = 2 * i;
        // The inner mean must round down. For a = 0, b = 0, c = 1 the filter gives 3 >> 2 = 0,
        // whereas rounding up twice would give 1.
        const __m128i yy = _mm_avg_epu8(FloorAvg16(LoadU(ya + p), LoadU(yc + p)), LoadU(yb + p));
        __m128i u8 = Load8x(ua + i), v8 = Load8x(va + i);
        if (average) {
            u8 = FloorAvg16(u8, Load8x(ub + i));
            v8 = FloorAvg16(v8, Load8x(vb + i));
        }
        const __m128i uv = _mm_unpacklo_epi8(u8, v8);
        uint8_t* out = dst + 4 * i;
        if (stream) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(yy, uv));
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(yy, uv));
        } else {
            StoreU(out, _mm_unpacklo_epi8(yy, uv));
            StoreU(out + 16, _mm_unpackhi_epi8(yy, uv));
        }
    }
    return i;
}

// Same layout as PackYuy2Mmx but eight pairs at a time, so fewer than 8 pairs return 0 and write
// nothing.
TVX_SSE2 int PackYuy2Sse2(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int pairs, bool stream)
{
    int i = 0;
    for (; i + 8 <= pairs; i += 8)
        PutYuy2x16(dst + 4 * i, y + 2 * i, Load8x(u + i), Load8x(v + i), stream);
    return i;
}

TVX_SSE2 int PackYuy2AveragedSse2(uint8_t* dst, const uint8_t* y, const uint8_t* ua, const uint8_t* ub,
                                  const uint8_t* va, const uint8_t* vb, int pairs, bool stream)
{
    int i = 0;
    for (; i + 8 <= pairs; i += 8)
        PutYuy2x16(dst + 4 * i, y + 2 * i, FloorAvg16(Load8x(ua + i), Load8x(ub + i)),
                   FloorAvg16(Load8x(va + i), Load8x(vb + i)), stream);
    return i;
}

// Returns the bytes done in steps of 16: a length of 40 returns 32. Rows may have any alignment.
TVX_SSE2 int AverageTwoRowsSse2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int length)
{
    int i = 0;
    for (; i + 16 <= length; i += 16)
        StoreU(dst + i, _mm_avg_epu8(LoadU(a + i), LoadU(b + i)));
    return i;
}

// (a + 2b + c + 2) >> 2 equals the rounded-up mean of b and the rounded-down
// mean of a and c, exactly: the dropped half of a + c never carries.
TVX_SSE2 int FilterThreeRowsSse2(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c, int length)
{
    int i = 0;
    for (; i + 16 <= length; i += 16)
        StoreU(dst + i, _mm_avg_epu8(FloorAvg16(LoadU(a + i), LoadU(c + i)), LoadU(b + i)));
    return i;
}

// MMX registers share their state with the x87 unit, so this must run after the MMX kernels and
// before any x87 arithmetic. No kernel here does it itself, which lets a caller run many rows
// first.
TVX_MMX void EndMmx()
{
    _mm_empty();
}
// Streaming stores are weakly ordered; the fence makes them visible before any later store. One
// call after the last row is enough.
TVX_SSE void StoreFence()
{
    _mm_sfence();
}

} // namespace simd
} // namespace tvxdec
#endif
