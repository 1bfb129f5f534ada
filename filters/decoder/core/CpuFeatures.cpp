/*
 * Fills one global bit mask from CPUID, through a static object whose constructor runs the probe
 * at load.
 */
#include "CpuFeatures.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

uint8_t CpuFeatureFlags = 0;

void DetectCpuFeatures()
{
    // Collected locally, so the global changes in a single store; other processors store 0.
    uint8_t flags = 0;
#if defined(__i386__) || defined(__x86_64__)
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        if (d & (1u << 23))
            flags |= CPU_MMX;
        if (d & (1u << 25))
            flags |= CPU_MMXEXT | CPU_SSE;
        if (d & (1u << 26))
            flags |= CPU_SSE2;
    }
    // __get_cpuid checks the highest extended leaf before asking for it.
    if (__get_cpuid(0x80000001u, &a, &b, &c, &d)) {
        if (d & (1u << 31))
            flags |= CPU_3DNOW;
        if (d & (1u << 22))
            flags |= CPU_MMXEXT;
    }
#endif
    CpuFeatureFlags = flags;
}

namespace {
// Static initialisers that run earlier in other files still see 0.
struct CpuProbeAtLoad {
    CpuProbeAtLoad() { DetectCpuFeatures(); }
} g_cpuProbeAtLoad;
} // namespace
