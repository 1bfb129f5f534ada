// Internal kernels shared by the picture routines and their SIMD variants.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tvxdec {

// BT.601 studio-range RGB in fixed point with 5 fraction bits. Every product
// is a signed 16 x 16 multiply keeping the high half, so the SIMD variants
// (pmulhw) reproduce the plain result exactly.
constexpr int kRgbY = 19071;  // 1.164 * 2^14, applied to (Y - 16) << 7
constexpr int kRgbRv = 26149; // 1.596 * 2^14, applied to (V - 128) << 7
constexpr int kRgbGu = 6406;  // 0.391 * 2^14, applied to (U - 128) << 7
constexpr int kRgbGv = 13320; // 0.813 * 2^14, applied to (V - 128) << 7
constexpr int kRgbBu = 16531; // 2.018 * 2^13, applied to (U - 128) << 8

// Row-pair converter: two luma rows sharing one chroma row, `pairs` pixel
// pairs, into two RGB rows of the given depth.
using RgbRowPairFn = void (*)(uint8_t* dst2, uint8_t* dst1, const uint8_t* y2, const uint8_t* y1, const uint8_t* u,
                              const uint8_t* v, int pairs);

void RgbRowPair16(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int);
void RgbRowPair24(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int);
void RgbRowPair32(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int);

// Plain conversion of pixel pairs [from, pairs) of a row pair.
void RgbRowPairPlain(uint8_t* dst2, uint8_t* dst1, const uint8_t* y2, const uint8_t* y1, const uint8_t* u,
                     const uint8_t* v, int from, int pairs, int bits);

namespace simd {
// Each returns how many leading elements it handled (a multiple of its block);
// the caller finishes the rest with the plain code. The MMX ones leave the
// MMX state set: the caller clears it once (EndMmx).
#if defined(__i386__) || defined(__x86_64__)
#define TVXDEC_HAVE_SIMD 1
size_t CopySse(uint8_t* dst, const uint8_t* src, size_t length); // aligned 16
size_t CopyMmx(uint8_t* dst, const uint8_t* src, size_t length); // aligned 8
int PackYuy2Mmx(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int pairs);
int PackYuy2AveragedMmx(uint8_t* dst, const uint8_t* y, const uint8_t* ua, const uint8_t* ub, const uint8_t* va,
                        const uint8_t* vb, int pairs);
int AverageTwoRowsMmx(uint8_t* dst, const uint8_t* a, const uint8_t* b, int length);
int FilterThreeRowsMmx(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c, int length);
int RgbRowPairMmx(uint8_t* dst2, uint8_t* dst1, const uint8_t* y2, const uint8_t* y1, const uint8_t* u,
                  const uint8_t* v, int pairs, int bits);
int RgbRowPairSse(uint8_t* dst2, uint8_t* dst1, const uint8_t* y2, const uint8_t* y1, const uint8_t* u,
                  const uint8_t* v, int pairs, int bits);
// `stream`: dst is 16-byte aligned; the stores go past the cache.
int PackYuy2Sse2(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int pairs, bool stream = false);
int PackYuy2AveragedSse2(uint8_t* dst, const uint8_t* y, const uint8_t* ua, const uint8_t* ub, const uint8_t* va,
                         const uint8_t* vb, int pairs, bool stream = false);
// YUY2 of the luma blend (a + 2b + c + 2) >> 2 and chroma rows u, v (their
// rounded-down mean with the b rows when those differ).
int PackYuy2BlendedSse2(uint8_t* dst, const uint8_t* ya, const uint8_t* yb, const uint8_t* yc, const uint8_t* ua,
                        const uint8_t* ub, const uint8_t* va, const uint8_t* vb, int pairs, bool stream);
int AverageTwoRowsSse2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int length);
int FilterThreeRowsSse2(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c, int length);
// The luma map of the picture adjustment on 16-byte aligned rows (SSE2).
size_t AdjustLumaSse2(uint8_t* plane, size_t length, int k16, int t);
void EndMmx();
void StoreFence();
#endif
} // namespace simd
} // namespace tvxdec
