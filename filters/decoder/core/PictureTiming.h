// Time-stamp rules of the decoder. Times are REFERENCE_TIME (100 ns).
#pragma once
#include <cstdint>

namespace tvxdec {

// Time of a picture slot after a decoder reset: negative, so that pictures
// decoded before the first time-stamped sample are not delivered.
constexpr int64_t kNoTime = INT64_MIN + 1;

// libmpeg2 gives the frame period in 27 MHz ticks; 0 falls back to the
// input format's AvgTimePerFrame.
int64_t FramePeriodFrom27MHz(unsigned ticks, int64_t avgTimePerFrame);

struct PictureTimes {
    int64_t start;
    int64_t next; // predicted start of the following picture
};

// start = the picture's own stamp, else the prediction; the next start adds
// nbFields half periods, or whole periods for a picture sent as two fields.
PictureTimes TimePicture(bool hasStamp, int64_t stamp, int64_t predicted, unsigned nbFields, int64_t framePeriod,
                         bool fieldPair);

// Boundary between the two halves of a line-doubled picture.
inline int64_t HalfPoint(const PictureTimes& t)
{
    return t.start + (t.next - t.start) / 2;
}

// Rate changes: the first time a new rate is seen, the current start becomes
// the base, and times are stretched about it by rate / 10000.
struct RateMap {
    int64_t base = 0;
    int lastRate = 10000;
    void Observe(int rate, int64_t start);
    int64_t Map(int64_t t) const;
};

// A delivered sample is a sync point when its stop time has not yet passed
// the given millisecond tick (timeGetTime), both taken in 100 ns.
bool IsSyncPoint(int64_t stop, uint32_t nowMs);

// Delivered-frame percentage over a statistics window of elapsedMs.
uint32_t FrameRatePercent(uint32_t frames, uint32_t elapsedMs, int64_t framePeriod);

} // namespace tvxdec
