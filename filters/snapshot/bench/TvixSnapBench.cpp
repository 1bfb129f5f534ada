// Speed of the snapshot filter's kernels and of its noise path on 720 x 576
// UYVY, one thread, plain code against the processor's variant:
//   tvixsnap_bench [frames] [rounds]
// Each figure is frames per second of thread CPU time (the machine may be
// shared) and the bytes the kernel reads and writes per second, set against
// a plain copy measured in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "NoiseKernels.h"
#include "SnapCpuFeatures.h"

namespace {
using namespace tvxsnap;

constexpr int kWidth = 720, kHeight = 576, kBytes = 2 * kWidth, kFrame = kBytes * kHeight;

double ThreadSeconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) * 1e-7;
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
#endif
}

// A noisy clip: a moving pattern plus noise, so that every gain branch runs.
std::vector<std::vector<uint8_t>> MakeClip(int frames)
{
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0, 4);
    std::vector<std::vector<uint8_t>> clip(frames, std::vector<uint8_t>(kFrame));
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kBytes; ++x) {
                const bool chroma = (x & 1) == 0;
                double v = chroma ? 128 + 40 * ((x / 64 + f) % 3 - 1) : 60 + ((x / 2 + 3 * f + y) % 160);
                v += noise(rng);
                clip[f][size_t(y) * kBytes + x] = uint8_t(std::min(255.0, std::max(0.0, v)));
            }
    return clip;
}

struct Measure {
    std::string name;
    double bytesPerFrame;
    std::function<void(int)> frame; // runs one frame of the clip
    double bestFps = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(4, std::atoi(argv[1])) : 50;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const uint32_t word = GetCpuFeatures();
    const KernelChoice simd = ChoiceFor(word);
    const char* simdName = simd.variant == Variant::IntegerSse ? "integer SSE"
                           : simd.variant == Variant::Prefetch ? "MMX + prefetch"
                           : simd.variant == Variant::Mmx      ? "MMX"
                                                               : "plain";
    std::printf("feature word 0x%x: %s variant; 720x576 UYVY, %d frames, best of %d rounds, one thread\n",
                unsigned(word), simdName, frames, rounds);

    const auto clip = MakeClip(frames);
    std::vector<uint8_t> cur(kFrame), prev(kFrame), out(kFrame);
    NoiseContext ctx;
    ctx.bytesPerLine = kBytes;
    ctx.width = kWidth;
    ctx.height = kHeight;
    ctx.halfHeight = kHeight / 2;
    ctx.outputRowStep = kBytes;
    ctx.formatIndex = kFormatUyvy;
    ctx.features = word;
    NoiseParameters params;
    AdaptiveState plainState, simdState;
    const KernelChoice plain{Variant::Plain, false};
    volatile uint32_t sink = 0;

    auto load = [&](int f) {
        std::memcpy(prev.data(), clip[(f + frames - 1) % frames].data(), kFrame);
        std::memcpy(cur.data(), clip[f].data(), kFrame);
        ctx.current = cur.data();
        ctx.previous = prev.data();
        ctx.output = out.data();
    };
    // The kernels change the current frame in place: each measured frame
    // starts from the clip again, and that copy is not timed (see below).
    std::vector<Measure> m;
    m.push_back({"plain copy (memcpy)", 2.0 * kFrame, [&](int f) { std::memcpy(out.data(), clip[f].data(), kFrame); }});
    for (const KernelChoice& k : {plain, simd}) {
        const std::string v = k.variant == Variant::Plain ? "plain" : "SIMD";
        AdaptiveState* state = k.variant == Variant::Plain ? &plainState : &simdState;
        m.push_back({"TemporalDenoise, " + v, 3.0 * kFrame, [&, k](int) { TemporalDenoise(ctx, params, k); }});
        m.push_back(
            {"AdaptiveDenoise, " + v, 5.0 * kFrame, [&, k, state](int) { AdaptiveDenoise(ctx, params, k, *state); }});
        m.push_back(
            {"FieldFilterPass, " + v, 2.0 * kFrame, [&, k](int) { FieldFilterPass(ctx, params.motionThreshold, k); }});
        m.push_back({"FrameDifference, " + v, 2.0 * kFrame, [&, k](int) {
                         uint32_t s = 0;
                         for (int r = 16; r < kHeight - 16; ++r)
                             s += FrameDifference(cur.data() + size_t(r) * kBytes, prev.data() + size_t(r) * kBytes,
                                                  kBytes, k.variant);
                         sink = sink + s;
                     }});
        m.push_back({"noise path mode 1, " + v, 5.0 * kFrame, [&, k](int) {
                         TemporalDenoise(ctx, params, k);
                         FieldFilterPass(ctx, params.motionThreshold, k);
                     }});
        m.push_back({"noise path mode 2, " + v, 7.0 * kFrame, [&, k, state](int) {
                         AdaptiveDenoise(ctx, params, k, *state);
                         FieldFilterPass(ctx, params.motionThreshold, k);
                     }});
    }
    // Thread times are coarse under Wine (a tick of about 16 ms): each
    // measure runs the clip as often as it takes to fill about 0.3 s, and the
    // cost of reloading the frames (measured the same way) is taken off.
    Measure reload{"reload", 0, [](int) {}};
    auto perFrame = [&](Measure& x, bool withLoad, int reps) {
        const double t0 = ThreadSeconds();
        for (int rep = 0; rep < reps; ++rep)
            for (int f = 0; f < frames; ++f) {
                if (withLoad)
                    load(f);
                x.frame(f);
            }
        return (ThreadSeconds() - t0) / (double(reps) * frames);
    };
    auto repsFor = [&](Measure& x, bool withLoad) {
        const auto a = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            if (withLoad)
                load(f);
            x.frame(f);
        }
        const double once = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        return std::max(1, int(0.3 / std::max(once, 1e-6)));
    };
    const int reloadReps = repsFor(reload, true);
    std::vector<int> reps;
    for (size_t i = 0; i < m.size(); ++i)
        reps.push_back(repsFor(m[i], i != 0));
    double loadSeconds = 1e9;
    for (int r = 0; r < rounds; ++r) {
        loadSeconds = std::min(loadSeconds, perFrame(reload, true, reloadReps));
        for (size_t i = 0; i < m.size(); ++i) {
            const double t = perFrame(m[i], i != 0, reps[i]) - (i != 0 ? loadSeconds : 0);
            m[i].bestFps = std::max(m[i].bestFps, 1.0 / std::max(t, 1e-9));
        }
    }
    const double copyRate = m[0].bestFps * m[0].bytesPerFrame;
    std::printf("%-26s %10s %9s %12s %9s\n", "", "fps (cpu)", "ms/frame", "MB/s moved", "of copy");
    for (const Measure& x : m) {
        const double rate = x.bestFps * x.bytesPerFrame;
        std::printf("%-26s %10.1f %9.3f %12.0f %8.1f%%\n", x.name.c_str(), x.bestFps, 1000.0 / x.bestFps, rate / 1e6,
                    100.0 * rate / copyRate);
    }
    const double pathMs = 1000.0 / m.back().bestFps;
    std::printf("RESULT noise_path_mode2_simd_ms=%.3f goal_ms=5 %s\n", pathMs, pathMs <= 5 ? "met" : "missed");
    return 0;
}
