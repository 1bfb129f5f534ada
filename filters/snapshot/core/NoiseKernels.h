// Picture kernels of the snapshot filter's noise path, on packed frames in
// blocks of 8 bytes: the two temporal stages (TemporalDenoise, and
// AdaptiveDenoise with its motion-energy map, block histogram and running
// noise estimate), the deinterlacing FieldFilterPass and the FrameDifference
// of the settle gate. Every variant gives the bytes of the plain code; the
// variant comes from the processor feature word.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tvxsnap {

enum FormatIndex : int {
    kFormatUyvy = 0,
    kFormatYuy2 = 1,
    kFormatRgb24 = 2
};

// Frame data the kernels work on (one per filter instance).
struct NoiseContext {
    uint8_t* current = nullptr;  // C: this frame, changed in place by the temporal stage
    uint8_t* previous = nullptr; // P: the frame before
    uint8_t* output = nullptr;   // O: the deinterlaced picture (may be C)
    int reset = 0;               // restart the noise estimate at the next adaptive pass
    int bytesPerLine = 0;        // B
    int width = 0;
    int height = 0;        // H
    int halfHeight = 0;    // at most 2048
    int outputRowStep = 0; // bytes between output rows
    int formatIndex = kFormatUyvy;
    uint32_t features = 0;
};

struct NoiseParameters {
    int adaptThreshold = 32;  // A
    int level = 70;           // L, 1..255
    int motionThreshold = 15; // T
    int adaptiveMode = 0;     // 1: TemporalDenoise, 2: AdaptiveDenoise
    int spreadPercent = 83;   // s
};

// The process-wide parameters every filter instance and the property page
// share; each value is one atomic word.
class SharedNoiseParameters {
public:
    std::atomic<int> adaptThreshold{32}, level{70}, motionThreshold{15}, adaptiveMode{0}, spreadPercent{83};
    NoiseParameters Snapshot() const;
};
SharedNoiseParameters& GlobalNoiseParameters();

struct NoiseEstimate {
    double peakMean = 100.0;
    double peakMeanSquare = 10000.0;
    double kneePosition = 75.0;
    double noisePosition = 100.0;
    double confidence = 0.001;
};

// How the kernels run: the instruction set, and for TemporalDenoise how an
// 8-byte block's sum of differences is formed (full, or each partial sum
// saturated at 255 as the MMX code forms it).
enum class Variant {
    Plain,
    Mmx,
    Prefetch,
    IntegerSse
};
struct KernelChoice {
    Variant variant = Variant::Plain;
    bool fullSums = false;
};
// Integer SSE (0x2000 or 0x200): full sums; else 3DNow! (0x80): MMX with
// prefetching; else MMX (0x20); else the plain code, with the MMX law.
KernelChoice ChoiceFor(uint32_t features);
// Whether this build and processor can run a variant (tests and benchmark).
bool VariantAvailable(Variant v);

// Gain law: G from the product M, and one byte's step toward c.
uint32_t GainFromProduct(uint64_t m);
uint8_t GainStep(uint8_t c, uint8_t p, uint32_t gain);
// 16.16 reciprocal of the level, rounded; levels below 1 count as 1. Wider
// than 16 bits for levels 1 and 2.
uint32_t LevelReciprocal(int level);

void TemporalDenoise(const NoiseContext& ctx, const NoiseParameters& p, KernelChoice k);

// Storage of the adaptive stage: map, histogram and estimate.
class AdaptiveState {
public:
    AdaptiveState();
    ~AdaptiveState();
    AdaptiveState(const AdaptiveState&) = delete;
    AdaptiveState& operator=(const AdaptiveState&) = delete;
    // (Re)allocates for B and H (zeroed when they change); false without memory.
    bool Prepare(int bytesPerLine, int height);
    uint8_t* Map() const { return m_map; }
    uint32_t* Histogram() const { return m_histogram; }
    NoiseEstimate estimate;

private:
    uint8_t* m_map = nullptr;
    uint32_t* m_histogram = nullptr;
    int m_b = -1, m_h = -1;
};

// One pass on explicit state (tests, benchmark).
void AdaptiveDenoise(const NoiseContext& ctx, const NoiseParameters& p, KernelChoice k, AdaptiveState& state);
// The filter's pass on the process-wide state, under a process-wide lock so
// that instances never overlap on it.
void AdaptiveDenoiseShared(const NoiseContext& ctx, const NoiseParameters& p, KernelChoice k);
// Runs f with the process-wide state locked.
template <class F> void WithSharedAdaptiveState(F f);

// Per-frame values of AdaptiveDenoise derived from the estimate.
struct AdaptiveThresholds {
    int k1, k2, t0, t1, pc, r1, r2, cap, qi;
};
AdaptiveThresholds ComputeThresholds(const NoiseEstimate& e, const NoiseParameters& p);

// Smooths hist in place and updates the estimate (see the design notes in
// NoiseEstimate.cpp).
void UpdateNoiseEstimate(uint32_t* hist, int cap, bool reset, int bytesPerLine, int width, int spreadPercent,
                         NoiseEstimate& e);

// Output picture of 2 * halfHeight rows from C (and P for the first and last
// rows); see NoiseKernels.cpp for the per-byte rules.
void FieldFilterPass(const NoiseContext& ctx, int motionThreshold, KernelChoice k);
// Per-byte rules of FieldFilterPass (one byte; chroma: +2 saturated).
uint8_t ClampFilterByte(uint8_t a, uint8_t b, uint8_t c, int t, bool chroma);
uint8_t AverageByte(uint8_t a, uint8_t b);

// Sum of the squared differences of two rows in pairs shifted by 12.
uint32_t FrameDifference(const uint8_t* a, const uint8_t* b, int bytes, Variant v);

// Implementation detail of WithSharedAdaptiveState.
std::mutex& SharedAdaptiveLock();
AdaptiveState& SharedAdaptiveStateUnlocked();
template <class F> void WithSharedAdaptiveState(F f)
{
    std::lock_guard<std::mutex> lock(SharedAdaptiveLock());
    f(SharedAdaptiveStateUnlocked());
}

} // namespace tvxsnap
