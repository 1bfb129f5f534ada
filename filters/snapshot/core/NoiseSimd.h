// Entry points of the SIMD variants (x86 only). Each answers false when the
// variant is not built here, so that the caller runs the plain code.
#pragma once
#include "NoiseKernels.h"

#if defined(__i386__) || defined(__x86_64__)
#define TVXSNAP_HAVE_SIMD 1
namespace tvxsnap {
namespace simd {
bool Available(Variant v);
bool Temporal(Variant v, const NoiseContext& ctx, uint32_t reciprocal);
bool Adaptive(Variant v, const NoiseContext& ctx, const AdaptiveThresholds& t, uint8_t* map, uint32_t* hist);
bool Field(Variant v, const NoiseContext& ctx, int threshold);
bool Difference(Variant v, const uint8_t* a, const uint8_t* b, int bytes, uint32_t* sum);

// Per instruction set (NoiseMmx.cpp: plain MMX and MMX with 3DNow!
// prefetches; NoiseIsse.cpp: integer SSE).
void MmxTemporal(const NoiseContext& ctx, uint32_t reciprocal, bool prefetch);
void MmxAdaptive(const NoiseContext& ctx, const AdaptiveThresholds& t, uint8_t* map, uint32_t* hist, bool prefetch);
void MmxField(const NoiseContext& ctx, int threshold, bool prefetch);
uint32_t MmxDifference(const uint8_t* a, const uint8_t* b, int bytes);
void IsseTemporal(const NoiseContext& ctx, uint32_t reciprocal);
void IsseAdaptive(const NoiseContext& ctx, const AdaptiveThresholds& t, uint8_t* map, uint32_t* hist);
void IsseField(const NoiseContext& ctx, int threshold);
uint32_t IsseDifference(const uint8_t* a, const uint8_t* b, int bytes);
} // namespace simd
} // namespace tvxsnap
#endif
