// Plain variants of the kernels, the dispatch, the gain law and the storage
// of the adaptive stage.
#include "NoiseKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "NoiseSimd.h"

namespace tvxsnap {

// Each value is loaded on its own, so a snapshot taken during a change can mix old and new
// settings. A pass that works on the copy sees the same values from start to end.
NoiseParameters SharedNoiseParameters::Snapshot() const
{
    NoiseParameters p;
    p.adaptThreshold = adaptThreshold.load(std::memory_order_relaxed);
    p.level = level.load(std::memory_order_relaxed);
    p.motionThreshold = motionThreshold.load(std::memory_order_relaxed);
    p.adaptiveMode = adaptiveMode.load(std::memory_order_relaxed);
    p.spreadPercent = spreadPercent.load(std::memory_order_relaxed);
    return p;
}

SharedNoiseParameters& GlobalNoiseParameters()
{
    static SharedNoiseParameters params;
    return params;
}

// Looks at the feature word alone. If the processor cannot run the chosen variant, the dispatch
// falls back to the plain code, and fullSums then keeps the sum law of the variant that was asked
// for.
KernelChoice ChoiceFor(uint32_t features)
{
    if (features & (0x2000 | 0x200))
        return {Variant::IntegerSse, true};
    if (features & 0x80)
        return {Variant::Prefetch, false};
    if (features & 0x20)
        return {Variant::Mmx, false};
    return {Variant::Plain, false};
}

bool VariantAvailable(Variant v)
{
    if (v == Variant::Plain)
        return true;
#ifdef TVXSNAP_HAVE_SIMD
    return simd::Available(v);
#else
    return false;
#endif
}

// GainStep reads 65535 as "take the whole step". Products from 65536 up to 78642, about 1.2 in
// 16.16, are therefore held at 65534, just below that marker.
uint32_t GainFromProduct(uint64_t m)
{
    if (m < 65536)
        return uint32_t(m);
    return m < 78643 ? 65534u : 65535u;
}

// Moves p toward c by a 16.16 share of their distance. With c = 10, p = 20 and gain 32768 the step
// is 5 and the result 15. The step never exceeds the distance, so the byte cannot wrap.
uint8_t GainStep(uint8_t c, uint8_t p, uint32_t gain)
{
    const int d = c > p ? c - p : p - c;
    int step = d;
    if (gain != 65535) {
        step = int((uint32_t(d) * gain) >> 16);
        // Without a least step of 1, a small difference under a low gain would never be closed.
        if (step == 0 && d > 0)
            step = 1;
    }
    return uint8_t(c <= p ? p - step : p + step);
}

// Lets the kernels multiply instead of divide: level 70 gives 65571 / 70 = 936. The lower bound
// also prevents a division by zero.
uint32_t LevelReciprocal(int level)
{
    if (level < 1)
        level = 1;
    return uint32_t((level / 2 + 65536) / level);
}

uint8_t ClampFilterByte(uint8_t a, uint8_t b, uint8_t c, int t, bool chroma)
{
    const int v = (a + 2 * b + c) / 4;
    // Only a and b set the limits; c acts through the weighted mean alone. For a = 100, b = 104, c
    // = 200 and t = 5 the mean is 127, the limits are 95 and 109, and the result is 109, or 111
    // for chroma.
    const int lo = std::max((a < b ? a : b) - t, 0);
    const int hi = std::min((a > b ? a : b) + t, 255);
    int r = std::min(hi, std::max(lo, v));
    if (chroma)
        r = std::min(r + 2, 255);
    return uint8_t(r);
}

uint8_t AverageByte(uint8_t a, uint8_t b)
{
    // Halving before adding drops both low bits, so 3 and 5 give 3. The SIMD code does the same,
    // and a rounded mean would break the match.
    return uint8_t(a / 2 + b / 2);
}

namespace {

template <bool Full> struct PlainOps {
    static uint32_t SumFull(const uint8_t* c, const uint8_t* p)
    {
        uint32_t s = 0;
        for (int i = 0; i < 8; ++i)
            s += uint32_t(std::abs(c[i] - p[i]));
        return s;
    }
    static uint32_t SumTemporal(const uint8_t* c, const uint8_t* p)
    {
        const uint32_t s = SumFull(c, p);
        // Saturated unsigned adds in any order equal the full sum cut at 255, so this one cut
        // reproduces the stepwise MMX sum.
        return Full || s < 255 ? s : 255;
    }
    static void Gain(uint8_t* c, const uint8_t* p, uint32_t g)
    {
        for (int i = 0; i < 8; ++i)
            c[i] = GainStep(c[i], p[i], g);
    }
    static void Clamp(uint8_t* o, const uint8_t* a, const uint8_t* b, const uint8_t* c, uint64_t t8, uint64_t chroma8)
    {
        const int t = int(t8 & 0xFF);
        // All eight results are formed before the store, so o may overlap an input, as in the SIMD
        // version, which loads everything first.
        uint8_t tmp[8];
        for (int i = 0; i < 8; ++i)
            tmp[i] = ClampFilterByte(a[i], b[i], c[i], t, (chroma8 >> (8 * i)) & 0xFF);
        std::memcpy(o, tmp, 8);
    }
    static void Average(uint8_t* o, const uint8_t* a, const uint8_t* b)
    {
        for (int i = 0; i < 8; ++i)
            o[i] = AverageByte(a[i], b[i]);
    }
    // Pairs bytes 0 and 2, 4 and 6, 1 and 3, 5 and 7, the grouping of the MMX multiply-add. Each
    // pair is shifted before the sums are added, so small noise vanishes: two differences of 45
    // give 4050 >> 12 = 0, two of 46 give 4232 >> 12 = 1.
    static uint32_t Difference(const uint8_t* a, const uint8_t* b)
    {
        uint32_t sum = 0;
        for (int parity = 0; parity < 2; ++parity) {
            int d[4];
            for (int k = 0; k < 4; ++k)
                d[k] = a[2 * k + parity] - b[2 * k + parity];
            sum += (uint32_t(d[0] * d[0] + d[1] * d[1]) >> 12) + (uint32_t(d[2] * d[2] + d[3] * d[3]) >> 12);
        }
        return sum;
    }
    static void Prefetch(const void*) {}
    static void End() {}
};

#include "NoiseRows.inl"

// A double to int the way a truncating conversion does it, kept inside the
// int range (and 0 for a NaN) where the conversion itself would be undefined.
int ToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return int(v);
}

} // namespace

void TemporalDenoise(const NoiseContext& ctx, const NoiseParameters& p, KernelChoice k)
{
    if (!ctx.current || !ctx.previous || ctx.bytesPerLine <= 0 || ctx.height <= 0)
        return;
    const uint32_t r = LevelReciprocal(p.level);
#ifdef TVXSNAP_HAVE_SIMD
    // A false answer means nothing was processed, so the plain pass below still finds the frame
    // untouched.
    if (k.variant != Variant::Plain && simd::Temporal(k.variant, ctx, r))
        return;
#endif
    if (k.fullSums)
        TemporalRows<PlainOps<true>>(ctx, r);
    else
        TemporalRows<PlainOps<false>>(ctx, r);
}

// With the default estimate and parameters, v is about 27.95 and x about 156.5, which gives t0 =
// 94, pc = 32, t1 = 28, r1 = 616, r2 = 474, cap = 430 and qi = 100.
AdaptiveThresholds ComputeThresholds(const NoiseEstimate& e, const NoiseParameters& p)
{
    const double knee = e.kneePosition, noise = e.noisePosition;
    const double level = p.level < 1 ? 1 : p.level, a = p.adaptThreshold;
    const int s = p.spreadPercent;
    AdaptiveThresholds t{};
    const double spread = (std::sqrt(1 + 0.02 * s) - 1) / 2;
    // k1 and k2 are 16.16 values: s = 150 gives a spread of 0.5, hence k1 = 16384 and k2 = 32768.
    t.k1 = ToInt(spread * spread * 65536);
    t.k2 = ToInt(spread * 65536);
    double v = std::sqrt(0.0125 * noise) * (noise - knee);
    // This choice of v makes noise - 2 * v exactly 1.
    if (noise - v <= knee && noise - 2 * v < 1)
        v = (noise - 1) / 2;
    if (!(v >= 5))
        v = 5; // also a NaN from a negative noise position
    const double x = 0.08 * level * v;
    t.t0 = ToInt(noise - 2 * v + 0.01 * a * x + 0.5);
    if (t.t0 >= 0) {
        t.pc = p.adaptThreshold;
    } else {
        t.t0 = 0;
        // Solves noise - 2 * v + 0.01 * pc * x = 0 for pc, the share at which the threshold just
        // reaches zero; 1250 is 1 / (0.01 * 0.08).
        t.pc = ToInt((2 * v - noise) * 1250 / (level * v) + 0.5);
    }
    t.t1 = std::max(0, ToInt(0.3 * (noise - 2 * v + 0.01 * t.pc * x) + 0.5));
    const double f = 0.01 * (100 - t.pc);
    // The floors of 3 here and 4 for z hold when pc reaches 100 or more, and limit the reciprocals
    // to 21845 and 16384.
    const double y = std::max(x * f, 3.0);
    t.r1 = ToInt((65536 + y / 2) / y);
    const double z = std::max(0.104 * level * v * f, 4.0);
    t.r2 = ToInt((65536 + z / 2) / z);
    t.cap = 32767;
    if (s != 0) {
        // 100 / s is an integer division: 83 gives 1, and anything above 100 gives 0, which leaves
        // a cap of 25.
        const int c = ToInt((knee + 8 * v + y) * (100 / s) + 25);
        t.cap = c < 0 || c > 32767 ? 32767 : c;
    }
    t.qi = ToInt(noise + 0.5);
    return t;
}

namespace {
void* AlignedZeroed(size_t bytes)
{
    // 16-byte aligned block, freed with free(): the size is rounded up to a
    // multiple of the alignment as aligned_alloc asks.
    const size_t rounded = (bytes + 15) / 16 * 16;
#ifdef _WIN32
    void* p = _aligned_malloc(rounded, 16);
#else
    void* p = std::aligned_alloc(16, rounded);
#endif
    if (p)
        std::memset(p, 0, rounded);
    return p;
}
// Must stay the counterpart of AlignedZeroed on each platform, since _aligned_malloc memory may
// not go to free().
void AlignedFree(void* p)
{
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}
} // namespace

AdaptiveState::AdaptiveState() = default;

AdaptiveState::~AdaptiveState()
{
    AlignedFree(m_map);
    AlignedFree(m_histogram);
}

bool AdaptiveState::Prepare(int b, int h)
{
    if (b <= 0 || h <= 0)
        return false;
    // An unchanged size keeps the map's contents from one frame to the next; the estimate survives
    // even a reallocation.
    if (b == m_b && h == m_h && m_map && m_histogram)
        return true;
    AlignedFree(m_map);
    AlignedFree(m_histogram);
    m_map = static_cast<uint8_t*>(AlignedZeroed(size_t(b) * size_t(h)));
    m_histogram = static_cast<uint32_t*>(AlignedZeroed(1024 * sizeof(uint32_t)));
    // If either block is missing both are released, and the size of -1 makes the next call try
    // again.
    if (!m_map || !m_histogram) {
        AlignedFree(m_map);
        AlignedFree(m_histogram);
        m_map = nullptr;
        m_histogram = nullptr;
        m_b = m_h = -1;
        return false;
    }
    m_b = b;
    m_h = h;
    return true;
}

// Thresholds come from the estimate left by earlier frames, the pass then fills the histogram, and
// the update prepares the next frame. A reset therefore acts only after this frame's thresholds
// are set.
void AdaptiveDenoise(const NoiseContext& ctx, const NoiseParameters& p, KernelChoice k, AdaptiveState& state)
{
    if (!ctx.current || !ctx.previous || ctx.bytesPerLine <= 0 || ctx.height <= 0)
        return;
    if (!state.Prepare(ctx.bytesPerLine, ctx.height))
        return;
    uint32_t* hist = state.Histogram();
    std::memset(hist, 0, 1024 * sizeof(uint32_t));
    const AdaptiveThresholds t = ComputeThresholds(state.estimate, p);
    const int b = ctx.bytesPerLine, h = ctx.height;
    if (h >= 2) {
        // Seeds the second last map row with the rounded noise position, one 32-bit value per 4
        // bytes.
        uint8_t* row = state.Map() + size_t(h - 2) * b;
        const uint32_t qi = uint32_t(t.qi);
        for (int i = 0; i + 4 <= b; i += 4)
            std::memcpy(row + i, &qi, 4);
    }
    bool done = false;
#ifdef TVXSNAP_HAVE_SIMD
    if (k.variant != Variant::Plain)
        done = simd::Adaptive(k.variant, ctx, t, state.Map(), hist);
#endif
    // Uses full sums whatever k.fullSums says; that choice concerns TemporalDenoise only.
    if (!done)
        AdaptiveRows<PlainOps<true>>(ctx, t, state.Map(), hist);
    UpdateNoiseEstimate(hist, t.cap, ctx.reset != 0, b, ctx.width, p.spreadPercent, state.estimate);
}

std::mutex& SharedAdaptiveLock()
{
    static std::mutex lock;
    return lock;
}

// The caller must hold SharedAdaptiveLock for as long as it uses the reference;
// WithSharedAdaptiveState does both.
AdaptiveState& SharedAdaptiveStateUnlocked()
{
    static AdaptiveState state;
    return state;
}

void AdaptiveDenoiseShared(const NoiseContext& ctx, const NoiseParameters& p, KernelChoice k)
{
    WithSharedAdaptiveState([&](AdaptiveState& s) { AdaptiveDenoise(ctx, p, k, s); });
}

void FieldFilterPass(const NoiseContext& ctx, int motionThreshold, KernelChoice k)
{
    if (!ctx.current || !ctx.previous || !ctx.output || ctx.bytesPerLine <= 0)
        return;
#ifdef TVXSNAP_HAVE_SIMD
    if (k.variant != Variant::Plain && simd::Field(k.variant, ctx, motionThreshold))
        return;
#endif
    FieldRows<PlainOps<true>>(ctx, motionThreshold);
}

uint32_t FrameDifference(const uint8_t* a, const uint8_t* b, int bytes, Variant v)
{
#ifdef TVXSNAP_HAVE_SIMD
    uint32_t sum = 0;
    if (v != Variant::Plain && simd::Difference(v, a, b, bytes, &sum))
        return sum;
#endif
    return DifferenceRow<PlainOps<true>>(a, b, bytes);
}

} // namespace tvxsnap
