// The audio buffer's time rules, platform-free: shifting sample times by a
// delay, and the table of sync points (time, delay) with the delay it gives
// at a sample time.
#pragma once
#include <cstdint>
#include <vector>

namespace tvxaudio {

// Adds delayMs (in 100 ns units) to each time that is not 0; 0 stays 0.
void ShiftTimes(int64_t* start, int64_t* stop, int delayMs);

struct SyncPoint {
    int64_t time; // REFERENCE_TIME
    int delayMs;
};

class SyncTable {
public:
    static constexpr int kCapacity = 1000;
    int Count() const { return int(m_points.size()); }
    // Inserted before the first entry whose time is at least `time`. A full
    // table drops its last entry; false when that would be the new one.
    bool Add(int64_t time, int delayMs);
    bool Delete(int index);
    bool Get(int index, SyncPoint* out) const;
    bool SetDelay(int index, int delayMs);
    // The delay at a sample time: none without points; one point is a
    // constant delay; between two points the straight line through them
    // (rounded to the millisecond); before the first and after the last the
    // end values.
    int DelayAt(int64_t time) const;

private:
    std::vector<SyncPoint> m_points;
};

} // namespace tvxaudio
