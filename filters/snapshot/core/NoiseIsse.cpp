// Integer SSE variants of the kernels (psadbw block sums, byte minimum and
// maximum, unsigned high products).
#include "NoiseSimd.h"

#ifdef TVXSNAP_HAVE_SIMD
#include "NoiseSimdOps.h"

namespace tvxsnap {
namespace {
#include "NoiseRows.inl"
using Isse = simdops::SimdOps<true, false>;
} // namespace

namespace simd {
void IsseTemporal(const NoiseContext& ctx, uint32_t r)
{
    TemporalRows<Isse>(ctx, r);
}
void IsseAdaptive(const NoiseContext& ctx, const AdaptiveThresholds& t, uint8_t* map, uint32_t* hist)
{
    AdaptiveRows<Isse>(ctx, t, map, hist);
}
void IsseField(const NoiseContext& ctx, int threshold)
{
    FieldRows<Isse>(ctx, threshold);
}
uint32_t IsseDifference(const uint8_t* a, const uint8_t* b, int bytes)
{
    return DifferenceRow<Isse>(a, b, bytes);
}
} // namespace simd
} // namespace tvxsnap
#endif
