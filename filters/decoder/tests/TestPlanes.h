// Small helpers of the decoder tests: random planes addressed top-down or
// bottom-up, and running code under a chosen set of processor features.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "CpuFeatures.h"

struct TestPlane {
    std::vector<uint8_t> bytes;
    ptrdiff_t stride = 0; // negative: rows run upwards in memory
    int rows = 0;
    TestPlane(int rowBytes, int rowCount, bool bottomUp, uint32_t seed, int margin = 16)
        : bytes(size_t(rowBytes + margin) * rowCount + 64), rows(rowCount)
    {
        std::mt19937 rng(seed);
        for (auto& b : bytes)
            b = uint8_t(rng());
        stride = bottomUp ? -(rowBytes + margin) : (rowBytes + margin);
    }
    // First row, 16-byte aligned when the stride allows it.
    uint8_t* Row0()
    {
        uint8_t* base = bytes.data() + 16 - (reinterpret_cast<uintptr_t>(bytes.data()) & 15);
        return stride < 0 ? base + (rows - 1) * -stride : base;
    }
    uint8_t* Row(int r) { return Row0() + r * stride; }
};

template <class F> void WithCpuFlags(uint8_t flags, F&& body)
{
    const uint8_t saved = CpuFeatureFlags;
    CpuFeatureFlags = flags;
    body();
    CpuFeatureFlags = saved;
}

// The plain code and every SIMD variant this processor can run.
inline std::vector<uint8_t> CpuVariants()
{
    std::vector<uint8_t> v = {0};
    const uint8_t all = CpuFeatureFlags;
    for (uint8_t f : {uint8_t(CPU_MMX), uint8_t(CPU_MMX | CPU_MMXEXT | CPU_SSE), all})
        if ((f & all) == f && f != 0)
            v.push_back(f);
    return v;
}
