/*
 * Turns CPUID answers into one word of feature bits. GetCpuFeatures gathers the raw leaves into a
 * CpuidLeaves, and FeatureWordFrom, which executes no CPUID itself, maps them to bits; values left
 * at their zero defaults add nothing.
 */
#include "SnapCpuFeatures.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tvxsnap {

uint32_t FeatureWordFrom(const CpuidLeaves& l)
{
    uint32_t word = 0;
    if (!l.cpuid)
        return word;
    word |= kCpuCpuid;
    // A processor without leaf 1 is not probed further.
    if (l.maxLeaf < 1)
        return word;
    word |= kCpuLeaf1;
    const unsigned edx = l.leaf1Edx;
    if (edx & (1u << 4))
        word |= kCpuTsc;
    if (edx & (1u << 23))
        word |= kCpuMmx;
    if (edx & (1u << 15))
        word |= kCpuCmov;
    if (edx & (1u << 12))
        word |= kCpuMtrr;
    if (edx & (1u << 25))
        word |= kCpuIntegerSse | kCpuSse | kCpuMmxExt;
    if (edx & (1u << 26))
        word |= kCpuSse2;
    if (l.maxExtended > 0x80000000u) {
        word |= kCpuExtended;
        const unsigned d = l.ext1Edx;
        if (d & (1u << 31))
            word |= kCpu3dNow;
        if (std::strcmp(l.vendor, "AuthenticAMD") == 0) {
            if (d & (1u << 30))
                word |= kCpuAmd3dNowExt;
            // Bit 22 gives kCpuMmxExt alone, without kCpuSse or kCpuIntegerSse, on an AMD
            // processor whose leaf 1 shows no SSE.
            if ((d & (1u << 22)) && !(word & kCpuMmxExt))
                word |= kCpuMmxExt;
            // The low 12 bits are family, model and stepping, so 0x588 reads as family 5, model 8,
            // stepping 8.
            const unsigned signature = l.leaf1Eax & 0xFFF;
            if (signature >= 0x588 && signature <= 0x5FF)
                word |= kCpuAmdK7Signature;
        }
    }
    return word;
}

uint32_t GetCpuFeatures()
{
    CpuidLeaves l;
#if defined(__i386__) || defined(__x86_64__)
    // __get_cpuid_max answers 0 where the instruction is missing (a 32-bit
    // processor without the ID flag), which ends the probe.
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, nullptr) == 0)
        return FeatureWordFrom(l);
    __cpuid(0, a, b, c, d);
    l.cpuid = true;
    l.maxLeaf = a;
    // CPUID returns the vendor text in the order EBX, EDX, ECX; the 13th byte stays zero and ends
    // the string for strcmp.
    std::memcpy(l.vendor, &b, 4);
    std::memcpy(l.vendor + 4, &d, 4);
    std::memcpy(l.vendor + 8, &c, 4);
    if (l.maxLeaf >= 1) {
        __cpuid(1, a, b, c, d);
        l.leaf1Eax = a;
        l.leaf1Edx = d;
    }
    __cpuid(0x80000000u, a, b, c, d);
    l.maxExtended = a;
    if (l.maxExtended > 0x80000000u) {
        __cpuid(0x80000001u, a, b, c, d);
        l.ext1Edx = d;
    }
#endif
    return FeatureWordFrom(l);
}

} // namespace tvxsnap
