// Processor features of the decoder library, probed once at load.
#pragma once
#include <cstdint>

enum : uint8_t {
    CPU_MMX = 0x01,    // MMX
    CPU_MMXEXT = 0x02, // integer SSE instructions (SSE or AMD MMX extensions)
    CPU_SSE = 0x04,    // SSE
    CPU_SSE2 = 0x08,   // SSE2
    CPU_3DNOW = 0x10,  // 3DNow!
};

// Written by DetectCpuFeatures during static initialisation. Tests may
// narrow it to drive the plain paths; nothing else writes it.
extern uint8_t CpuFeatureFlags;

void DetectCpuFeatures();
