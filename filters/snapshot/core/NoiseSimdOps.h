// 8-byte block operations of the MMX, prefetching MMX and integer SSE
// variants (the block policy of NoiseRows.inl). Included only by
// NoiseMmx.cpp and NoiseIsse.cpp, each compiled for its instruction set.
#pragma once
#include <mmintrin.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

namespace tvxsnap {
namespace simdops {

// memcpy allows any alignment and avoids aliasing trouble; compilers turn it into a single move.
inline __m64 Load8(const uint8_t* p)
{
    __m64 v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store8(uint8_t* p, __m64 v)
{
    std::memcpy(p, &v, 8);
}
inline __m64 Bytes8(uint64_t v)
{
    __m64 r;
    std::memcpy(&r, &v, 8);
    return r;
}
inline uint32_t Low32(__m64 v)
{
    return uint32_t(_mm_cvtsi64_si32(v));
}
inline uint32_t High32(__m64 v)
{
    return uint32_t(_mm_cvtsi64_si32(_mm_srli_si64(v, 32)));
}

// Isse: the integer SSE instructions (psadbw, pminub, pmaxub, pmulhuw);
// Prefetching: the 3DNow! prefetch hint before the data is needed.
template <bool Isse, bool Prefetching> struct SimdOps {
    // Each saturated subtraction is zero where its result would be negative, so the OR leaves the
    // one that is not.
    static __m64 AbsDiff(__m64 c, __m64 p) { return _mm_or_si64(_mm_subs_pu8(c, p), _mm_subs_pu8(p, c)); }

    static uint32_t SumFull(const uint8_t* c, const uint8_t* p)
    {
        const __m64 cv = Load8(c), pv = Load8(p);
        if constexpr (Isse) {
            // psadbw leaves the sum, at most 8 * 255 = 2040, in the low 16 bits.
            return Low32(_mm_sad_pu8(cv, pv)) & 0xFFFF;
        } else {
            const __m64 zero = _mm_setzero_si64();
            const __m64 d = AbsDiff(cv, pv);
            const __m64 s = _mm_add_pi16(_mm_unpacklo_pi8(d, zero), _mm_unpackhi_pi8(d, zero));
            // Multiplying by ones adds neighbouring words into two 32-bit halves, which are then
            // summed.
            const __m64 m = _mm_madd_pi16(s, _mm_set1_pi16(1));
            return Low32(m) + High32(m);
        }
    }

    // The MMX law: pairs, pairs of pairs and halves added with saturation.
    static uint32_t SumTemporal(const uint8_t* c, const uint8_t* p)
    {
        if constexpr (Isse) {
            return SumFull(c, p);
        } else {
            __m64 x = AbsDiff(Load8(c), Load8(p));
            // Each fold adds the upper neighbours onto the lower bytes, first 1, then 2, then 4
            // places away, so the lowest byte ends up holding all eight. The other bytes hold
            // partial sums and are masked off.
            x = _mm_adds_pu8(x, _mm_srli_si64(x, 8));
            x = _mm_adds_pu8(x, _mm_srli_si64(x, 16));
            x = _mm_adds_pu8(x, _mm_srli_si64(x, 32));
            return Low32(x) & 0xFF;
        }
    }

    // Does GainStep for eight bytes at once and must match it bit for bit. g has to fit 16 bits,
    // as the results of GainFromProduct do.
    static void Gain(uint8_t* c, const uint8_t* p, uint32_t g)
    {
        const __m64 zero = _mm_setzero_si64();
        const __m64 cv = Load8(c), pv = Load8(p);
        const __m64 up = _mm_subs_pu8(cv, pv);
        const __m64 d = _mm_or_si64(up, _mm_subs_pu8(pv, cv));
        const __m64 rising = _mm_xor_si64(_mm_cmpeq_pi8(up, zero), _mm_set1_pi8(-1)); // c > p
        __m64 step = d;
        if (g != 65535) {
            const __m64 dl = _mm_unpacklo_pi8(d, zero), dh = _mm_unpackhi_pi8(d, zero);
            const __m64 gv = _mm_set1_pi16(short(uint16_t(g)));
            __m64 pl, ph;
            if constexpr (Isse) {
                pl = _mm_mulhi_pu16(dl, gv);
                ph = _mm_mulhi_pu16(dh, gv);
            } else {
                // Signed high product: a gain of 32768 or more reads as gain
                // minus 65536, which the added d puts right again.
                pl = _mm_mulhi_pi16(dl, gv);
                ph = _mm_mulhi_pi16(dh, gv);
                // For d = 10 and g = 40000 the signed product is 10 * -25536 >> 16 = -4, and
                // adding d gives 6, the same as 400000 >> 16.
                if (g >= 32768) {
                    pl = _mm_add_pi16(pl, dl);
                    ph = _mm_add_pi16(ph, dh);
                }
            }
            step = _mm_packs_pu16(pl, ph);
            const __m64 one = _mm_subs_pu8(d, _mm_subs_pu8(d, _mm_set1_pi8(1))); // min(d, 1)
            // Raises a zero step to 1, but only where the bytes differ, because one is 0 for equal
            // bytes.
            step = _mm_add_pi8(step, _mm_and_si64(_mm_cmpeq_pi8(step, zero), one));
        }
        // In each byte one of the two masked steps is zero, so p moves either up or down. The step
        // is at most d, which rules out wrapping.
        Store8(c, _mm_sub_pi8(_mm_add_pi8(pv, _mm_and_si64(rising, step)), _mm_andnot_si64(rising, step)));
    }

    static void Clamp(uint8_t* o, const uint8_t* a, const uint8_t* b, const uint8_t* c, uint64_t t8, uint64_t chroma8)
    {
        const __m64 zero = _mm_setzero_si64(), t = Bytes8(t8);
        const __m64 av = Load8(a), bv = Load8(b), cv = Load8(c);
        __m64 mn, mx;
        if constexpr (Isse) {
            mn = _mm_min_pu8(av, bv);
            mx = _mm_max_pu8(av, bv);
        } else {
            // over is a - b where a is larger, else 0. For a = 9 and b = 4 it is 5, giving the
            // minimum 9 - 5 = 4 and the maximum 4 + 5 = 9.
            const __m64 over = _mm_subs_pu8(av, bv);
            mn = _mm_sub_pi8(av, over);
            mx = _mm_add_pi8(bv, over);
        }
        const __m64 lo = _mm_subs_pu8(mn, t), hi = _mm_adds_pu8(mx, t);
        __m64 sl = _mm_add_pi16(_mm_unpacklo_pi8(av, zero), _mm_unpacklo_pi8(cv, zero));
        __m64 sh = _mm_add_pi16(_mm_unpackhi_pi8(av, zero), _mm_unpackhi_pi8(cv, zero));
        // a + 2 * b + c is at most 1020 and fits a word; after the shift it is at most 255, so the
        // pack changes nothing.
        sl = _mm_srli_pi16(_mm_add_pi16(sl, _mm_slli_pi16(_mm_unpacklo_pi8(bv, zero), 1)), 2);
        sh = _mm_srli_pi16(_mm_add_pi16(sh, _mm_slli_pi16(_mm_unpackhi_pi8(bv, zero), 1)), 2);
        __m64 v = _mm_packs_pu16(sl, sh);
        if constexpr (Isse) {
            v = _mm_min_pu8(hi, _mm_max_pu8(lo, v));
        } else {
            // Without byte minimum and maximum, lo plus the saturated excess of v gives max(lo,
            // v), and taking off the excess over hi gives the minimum.
            v = _mm_add_pi8(lo, _mm_subs_pu8(v, lo));
            v = _mm_sub_pi8(v, _mm_subs_pu8(v, hi));
        }
        // The chroma bytes are added as they are, so they must be 2 for chroma and 0 elsewhere to
        // agree with ClampFilterByte.
        Store8(o, _mm_adds_pu8(v, Bytes8(chroma8)));
    }

    static void Average(uint8_t* o, const uint8_t* a, const uint8_t* b)
    {
        // MMX has no byte shift. The word shift moves a bit of the upper byte into the lower one,
        // and the mask removes it.
        const __m64 low7 = _mm_set1_pi8(0x7F);
        const __m64 x = _mm_and_si64(_mm_srli_pi16(Load8(a), 1), low7);
        const __m64 y = _mm_and_si64(_mm_srli_pi16(Load8(b), 1), low7);
        Store8(o, _mm_add_pi8(x, y));
    }

    static uint32_t Difference(const uint8_t* a, const uint8_t* b)
    {
        const __m64 av = Load8(a), bv = Load8(b), even = _mm_set1_pi16(0x00FF);
        // Even and odd bytes are widened to words separately, so the multiply-add pairs bytes 0
        // and 2, 4 and 6, and likewise the odd ones. The shift by 12 has to come before the sums
        // are joined, or the result would differ from the plain code.
        const __m64 de = _mm_sub_pi16(_mm_and_si64(av, even), _mm_and_si64(bv, even));
        const __m64 dodd = _mm_sub_pi16(_mm_srli_pi16(av, 8), _mm_srli_pi16(bv, 8));
        const __m64 s =
            _mm_add_pi32(_mm_srli_pi32(_mm_madd_pi16(de, de), 12), _mm_srli_pi32(_mm_madd_pi16(dodd, dodd), 12));
        return Low32(s) + High32(s);
    }

    // Hints only: they change no data and do not fault on a bad address. Plain MMX compiles to
    // nothing here.
    static void Prefetch(const void* p)
    {
        if constexpr (Prefetching) {
            __asm__ __volatile__("prefetch (%0)" : : "r"(p));
        } else if constexpr (Isse) {
            _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
        }
    }
    // MMX registers share the x87 registers, so this must run before floating-point code such as
    // the double arithmetic of UpdateNoiseEstimate, which may use x87 on 32-bit builds.
    static void End() { _mm_empty(); }
};

} // namespace simdops
} // namespace tvxsnap
