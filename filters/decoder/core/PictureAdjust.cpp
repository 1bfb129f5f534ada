/*
 * Turns four picture settings into lookup tables and maps decoded planes through them in place.
 * Each setter stores its value and rebuilds the luma or the chroma tables, so Apply only has to
 * look samples up. Apply leaves a plane group alone while its settings are neutral, and may hand
 * most of the luma to an SSE2 kernel that computes the map instead.
 */
#include "PictureAdjust.h"

#include <cmath>
#include <cstdlib>

#include "CpuFeatures.h"
#include "PictureKernels.h"

namespace {
uint8_t ClampByte(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

uint8_t MapChroma(int value)
{
    // The limits are -111 and 107 times 512, so the shifted results run from 17 to 234 and join
    // the clamped 16 and 235 without a gap.
    if (value < -56832)
        return 16;
    if (value < 54784)
        return static_cast<uint8_t>((value >> 9) + 128);
    return 235;
}
} // namespace

CPictureAdjust::CPictureAdjust() : m_u(65536), m_v(65536)
{
    // m_luma has no initial value, so the tables must be built before first use.
    BuildLuma();
    BuildChroma();
}

void CPictureAdjust::SetBrightness(double v)
{
    m_brightness = v;
    BuildLuma();
}
void CPictureAdjust::SetContrast(double v)
{
    m_contrast = v;
    BuildLuma();
}
void CPictureAdjust::SetHue(double degrees)
{
    m_hue = degrees;
    BuildChroma();
}
void CPictureAdjust::SetSaturation(double v)
{
    m_saturation = v;
    BuildChroma();
}

// Values a step of 0.0001 from neutral count as changed, although their
// binary difference from the neutral value lands a hair below 0.0001.
static bool Changed(double difference)
{
    return std::fabs(difference) > 0.0001 * (1 - 1e-9);
}

bool CPictureAdjust::LumaActive() const
{
    return Changed(m_brightness) || Changed(m_contrast - 1);
}
bool CPictureAdjust::ChromaActive() const
{
    return Changed(m_hue) || Changed(m_saturation - 1);
}

void CPictureAdjust::BuildLuma()
{
    const int k = static_cast<int>(m_contrast * 512);
    const int b = static_cast<int>(m_brightness);
    // Contrast pivots on black level 16: at contrast 1.5 k is 768, and y = 116 gives 150 + 16 =
    // 166 before brightness.
    for (int y = 0; y < 256; ++y)
        m_luma[y] = ClampByte((((y - 16) * k) >> 9) + b + 16);
}

void CPictureAdjust::BuildChroma()
{
    const double a = m_hue * 3.1415926 * (1.0 / 180);
    const int s = static_cast<int>(std::sin(a) * 4096);
    const int c = static_cast<int>(std::cos(a) * 4096);
    const int g = static_cast<int>(m_saturation * 512);
    for (int v = 0; v < 256; ++v) {
        for (int u = 0; u < 256; ++u) {
            // Rotates the (U, V) pair around 128 by the hue angle. Sine and cosine carry 12
            // fraction bits, removed here; the 9 bits of g stay until MapChroma. Even neutral
            // settings would turn 255 into 235, so skipping them in Apply matters.
            const int x = g * ((c * (u - 128) + s * (v - 128)) >> 12);
            const int y = g * ((c * (v - 128) - s * (u - 128)) >> 12);
            m_u[v * 256 + u] = MapChroma(x);
            m_v[v * 256 + u] = MapChroma(y);
        }
    }
}

void CPictureAdjust::Apply(uint8_t* y, uint8_t* u, uint8_t* v, ptrdiff_t stride, int height) const
{
    if (height <= 0)
        return;
    const size_t rowBytes = static_cast<size_t>(std::abs(stride));
    if (LumaActive()) {
        // The planes are one block of height rows; a negative stride starts at
        // the last row in memory.
        uint8_t* base = stride < 0 ? y + (height - 1) * stride : y;
        // Each byte maps independently of its position, so the plane can be walked from its lowest
        // address as one run.
        const size_t length = rowBytes * height;
        size_t i = 0;
#ifdef TVXDEC_HAVE_SIMD
        if ((CpuFeatureFlags & CPU_SSE2) && (reinterpret_cast<uintptr_t>(base) & 15) == 0) {
            const int k16 = m_contrast > 0 ? static_cast<int>(std::fmin(m_contrast * 512, 65535)) : 0;
            const int t = static_cast<int>(m_brightness + 16);
            i = tvxdec::simd::AdjustLumaSse2(base, length, k16, t);
        }
#endif
        // Finishes what the kernel left, or does the whole plane when it did not run.
        for (; i < length; ++i)
            base[i] = m_luma[base[i]];
    }
    if (ChromaActive()) {
        const ptrdiff_t cs = stride / 2;
        const size_t samples = rowBytes / 2;
        for (int r = 0; r < height / 2; ++r) {
            uint8_t* pu = u + r * cs;
            uint8_t* pv = v + r * cs;
            for (size_t i = 0; i < samples; ++i) {
                // Both new values depend on the old pair, so the index is taken before either
                // sample is overwritten.
                const int index = pv[i] * 256 + pu[i];
                pu[i] = m_u[index];
                pv[i] = m_v[index];
            }
        }
    }
}
