// Processor feature word of the snapshot library, built from CPUID. The
// kernels pick their variants from it (NoiseKernels.h).
#pragma once
#include <cstdint>

namespace tvxsnap {

enum : uint32_t {
    kCpuCpuid = 0x1,    // CPUID usable
    kCpuLeaf1 = 0x2,    // standard leaf 1 present
    kCpuExtended = 0x4, // extended leaves present
    kCpuTsc = 0x10,
    kCpuMmx = 0x20,
    kCpuCmov = 0x40,
    kCpu3dNow = 0x80,
    kCpuAmd3dNowExt = 0x100,
    kCpuMmxExt = 0x200, // integer SSE instructions (AMD's MMX extensions)
    kCpuSse = 0x400,
    kCpuAmdK7Signature = 0x800,
    kCpuMtrr = 0x1000,
    kCpuIntegerSse = 0x2000, // integer SSE instructions (SSE)
    kCpuSse2 = 0x4000,
};

// The word for the leaf values given (split out so that tests can feed the
// vendor and signature cases).
struct CpuidLeaves {
    bool cpuid = false;
    unsigned maxLeaf = 0;
    char vendor[13] = {};
    unsigned leaf1Eax = 0, leaf1Edx = 0;
    unsigned maxExtended = 0;
    unsigned ext1Edx = 0;
};
uint32_t FeatureWordFrom(const CpuidLeaves& leaves);

// The word of this processor.
uint32_t GetCpuFeatures();

} // namespace tvxsnap
