// The running noise estimate of the adaptive stage. A falling slope of the
// block-energy histogram marks the energy of still, noisy blocks (the noise
// position); h weighs this frame's measurement, d what was known, and a peak
// far from the current position lowers the confidence.
#include <algorithm>
#include <cmath>

#include "NoiseKernels.h"

namespace tvxsnap {

namespace {
uint32_t Median3(uint32_t a, uint32_t b, uint32_t c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}
} // namespace

void UpdateNoiseEstimate(uint32_t* hist, int cap, bool reset, int bytesPerLine, int width, int s, NoiseEstimate& e)
{
    double d;
    if (reset) {
        e.peakMean = 100;
        e.peakMeanSquare = 10000;
        e.kneePosition = 75;
        e.noisePosition = 100;
        d = 0.001;
    } else {
        d = e.confidence;
    }
    for (int i = 1; i <= 1022; ++i)
        hist[i] = Median3(hist[i - 1], hist[i], hist[i + 1]);

    const long long top = (static_cast<long long>(s) + 1) * cap / 100;
    const int lim = static_cast<int>(std::min<long long>(top, 1007));
    int f = 0, start = lim < 0 ? 0 : lim + 1;
    uint64_t running = 0;
    for (int i = 0; i <= lim; ++i) {
        running += hist[i];
        if (hist[i] >= 6 && running > static_cast<uint64_t>(bytesPerLine < 0 ? 0 : bytesPerLine)) {
            f = i;
            start = i;
            break;
        }
    }

    // The slope test looks 16 bins ahead: it stops where that bin is the
    // histogram's last.
    int g = 0;
    double h = 0;
    for (int i = start; i + 16 < 1024; ++i) {
        if (hist[i] >= 5 && hist[i + 1] < hist[i] && hist[i + 4] <= hist[i + 1] && hist[i + 16] <= hist[i + 4]) {
            g = i;
            e.peakMean = 0.8 * e.peakMean + 0.2 * g;
            e.peakMeanSquare = 0.8 * e.peakMeanSquare + 0.2 * double(g) * g;
            const double var = e.peakMeanSquare - e.peakMean * e.peakMean;
            if (e.peakMeanSquare < 0.999)
                e.peakMeanSquare = 0.999;
            const double r = std::max(var / e.peakMeanSquare, 0.000001);
            const double twoWidth = 2.0 * (width > 0 ? width : 1);
            const double f1 = std::min(8 / (std::sqrt(r) * std::sqrt(twoWidth)), 0.999999);
            const double f2 = std::min(f1 * 50 * hist[g] * std::sqrt(double(g)) / twoWidth, 1.0);
            h = 0.008 * f2 * f2 * f2 * f2;
            break;
        }
    }
    if (g >= top)
        h = 0.2 * h;

    const double l = d + h;
    if (!(l > 0))
        return; // nothing known and nothing measured
    e.kneePosition = h * f / l + (d / l) * e.kneePosition;
    e.noisePosition = h * g / l + (d / l) * e.noisePosition;
    double o = 0;
    if (e.noisePosition != 0)
        o = 1 - (e.noisePosition - g) * (e.noisePosition - g) / e.noisePosition;
    if (o < 0)
        o = 0;
    if (d > 125 * h)
        o = 0;
    e.confidence = d * (o + (1 - o) * d / l) + 125 * h * h * (1 - o) / l;
}

} // namespace tvxsnap
