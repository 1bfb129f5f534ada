/*
 * Computes picture times and rates in integers; only RateMap keeps state, so Observe must see a
 * new rate before Map stretches times by it.
 */
#include "PictureTiming.h"

namespace tvxdec {

int64_t FramePeriodFrom27MHz(unsigned ticks, int64_t avgTimePerFrame)
{
    // 1080000 ticks give 400000 units, or 40 ms.
    const int64_t period = int64_t(ticks) * 10 / 27;
    return period != 0 ? period : avgTimePerFrame;
}

PictureTimes TimePicture(bool hasStamp, int64_t stamp, int64_t predicted, unsigned nbFields, int64_t framePeriod,
                         bool fieldPair)
{
    PictureTimes t;
    t.start = hasStamp ? stamp : predicted;
    // Three fields at a period of 400000 span 600000.
    const int64_t span = int64_t(nbFields) * framePeriod / (fieldPair ? 1 : 2);
    // A prediction that starts from the reset time stays negative instead of
    // wrapping.
    t.next = (t.start > INT64_MAX - span) ? t.start : t.start + span;
    return t;
}

void RateMap::Observe(int rate, int64_t start)
{
    if (rate != lastRate) {
        lastRate = rate;
        base = start;
    }
}

int64_t RateMap::Map(int64_t t) const
{
    // With base 1000 and rate 5000, time 3000 maps to 2000.
    return base + (t - base) * lastRate / 10000;
}

bool IsSyncPoint(int64_t stop, uint32_t nowMs)
{
    return stop >= int64_t(nowMs) * 10000;
}

uint32_t FrameRatePercent(uint32_t frames, uint32_t elapsedMs, int64_t framePeriod)
{
    const int64_t elapsed = int64_t(elapsedMs) * 10000;
    int64_t expected = elapsed / (framePeriod > 0 ? framePeriod : 27);
    // A window shorter than one period expects 0 frames, which would divide by zero below.
    if (expected <= 0)
        expected = 1;
    const int64_t percent = int64_t(frames) * 100 / expected;
    return percent > 100 ? 100 : uint32_t(percent);
}

} // namespace tvxdec
