// Dispatch to the SIMD variants, with the processor checked once.
#include "NoiseSimd.h"

#ifdef TVXSNAP_HAVE_SIMD
#include <cpuid.h>

#include "SnapCpuFeatures.h"

namespace tvxsnap {
namespace simd {

namespace {
// The 3DNow! prefetch instruction: 3DNow! itself, or the prefetch bit that
// later processors report without it (leaf 0x80000001 ECX bit 8).
bool HasPrefetch()
{
    unsigned a, b, c, d;
    // On failure the leaf does not exist and the four registers were not filled in, so they must
    // not be read.
    if (!__get_cpuid(0x80000001u, &a, &b, &c, &d))
        return false;
    return (d & (1u << 31)) || (c & (1u << 8));
}
} // namespace

// Both statics are set on the first call, and later calls only test bits. Prefetch and IntegerSse
// also require MMX, because their block operations work on MMX registers.
bool Available(Variant v)
{
    static const uint32_t word = GetCpuFeatures();
    static const bool prefetch = HasPrefetch();
    switch (v) {
    case Variant::Plain: return true;
    case Variant::Mmx: return (word & kCpuMmx) != 0;
    case Variant::Prefetch: return (word & kCpuMmx) && prefetch;
    case Variant::IntegerSse: return (word & kCpuMmx) && (word & (kCpuIntegerSse | kCpuMmxExt));
    }
    return false;
}

// The check comes before any SIMD code runs, since an unsupported instruction would end the
// process. Callers must keep Variant::Plain away from here and from the three functions below:
// Available accepts it, and the else branch would run MMX code.
bool Temporal(Variant v, const NoiseContext& ctx, uint32_t r)
{
    if (!Available(v))
        return false;
    if (v == Variant::IntegerSse)
        IsseTemporal(ctx, r);
    else
        MmxTemporal(ctx, r, v == Variant::Prefetch);
    return true;
}

bool Adaptive(Variant v, const NoiseContext& ctx, const AdaptiveThresholds& t, uint8_t* map, uint32_t* hist)
{
    if (!Available(v))
        return false;
    if (v == Variant::IntegerSse)
        IsseAdaptive(ctx, t, map, hist);
    else
        MmxAdaptive(ctx, t, map, hist, v == Variant::Prefetch);
    return true;
}

bool Field(Variant v, const NoiseContext& ctx, int threshold)
{
    if (!Available(v))
        return false;
    if (v == Variant::IntegerSse)
        IsseField(ctx, threshold);
    else
        MmxField(ctx, threshold, v == Variant::Prefetch);
    return true;
}

// Writes *sum only when it answers true; otherwise the caller computes the difference itself.
bool Difference(Variant v, const uint8_t* a, const uint8_t* b, int bytes, uint32_t* sum)
{
    if (!Available(v))
        return false;
    *sum = v == Variant::IntegerSse ? IsseDifference(a, b, bytes) : MmxDifference(a, b, bytes);
    return true;
}

} // namespace simd
} // namespace tvxsnap
#endif
