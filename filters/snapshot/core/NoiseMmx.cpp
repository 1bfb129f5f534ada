// MMX variants of the kernels, with and without the 3DNow! prefetch hints.
#include "NoiseSimd.h"

#ifdef TVXSNAP_HAVE_SIMD
#include "NoiseSimdOps.h"

namespace tvxsnap {
namespace {
#include "NoiseRows.inl"
using Plain = simdops::SimdOps<false, false>;
using Prefetching = simdops::SimdOps<false, true>;
} // namespace

namespace simd {
// The flag picks between two compiled instantiations, so the block loop itself never tests it.
// Prefetching is only a hint, and both give the same bytes.
void MmxTemporal(const NoiseContext& ctx, uint32_t r, bool prefetch)
{
    prefetch ? TemporalRows<Prefetching>(ctx, r) : TemporalRows<Plain>(ctx, r);
}
void MmxAdaptive(const NoiseContext& ctx, const AdaptiveThresholds& t, uint8_t* map, uint32_t* hist, bool prefetch)
{
    prefetch ? AdaptiveRows<Prefetching>(ctx, t, map, hist) : AdaptiveRows<Plain>(ctx, t, map, hist);
}
void MmxField(const NoiseContext& ctx, int threshold, bool prefetch)
{
    prefetch ? FieldRows<Prefetching>(ctx, threshold) : FieldRows<Plain>(ctx, threshold);
}
// Takes no flag: the Mmx and Prefetch variants share this row sum. Plain here is the MMX policy
// without prefetches, not the plain C++ code.
uint32_t MmxDifference(const uint8_t* a, const uint8_t* b, int bytes)
{
    return DifferenceRow<Plain>(a, b, bytes);
}
} // namespace simd
} // namespace tvxsnap
#endif
