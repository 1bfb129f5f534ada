/*
 * Shifts sample times by a delay and keeps sync points sorted by time, the order that lets DelayAt
 * clamp at both ends and interpolate between two neighbours.
 */
#include "SyncPoints.h"

#include <cmath>

namespace tvxaudio {

void ShiftTimes(int64_t* start, int64_t* stop, int delayMs)
{
    // A millisecond is 10000 units, so 40 ms gives 400000; widening first keeps large delays from
    // overflowing int.
    const int64_t d = int64_t(delayMs) * 10000;
    if (start && *start != 0)
        *start += d;
    if (stop && *stop != 0)
        *stop += d;
}

bool SyncTable::Add(int64_t time, int delayMs)
{
    size_t i = 0;
    while (i < m_points.size() && m_points[i].time < time)
        ++i;
    if (m_points.size() >= size_t(kCapacity)) {
        if (i >= m_points.size())
            return false;
        // i is below the old size here, so it is still a valid insert position once the last entry
        // is gone.
        m_points.pop_back();
    }
    m_points.insert(m_points.begin() + long(i), SyncPoint{time, delayMs});
    return true;
}

bool SyncTable::Delete(int index)
{
    if (index < 0 || index >= Count())
        return false;
    m_points.erase(m_points.begin() + index);
    return true;
}

bool SyncTable::Get(int index, SyncPoint* out) const
{
    if (index < 0 || index >= Count())
        return false;
    *out = m_points[size_t(index)];
    return true;
}

bool SyncTable::SetDelay(int index, int delayMs)
{
    if (index < 0 || index >= Count())
        return false;
    m_points[size_t(index)].delayMs = delayMs;
    return true;
}

int SyncTable::DelayAt(int64_t s) const
{
    const size_t n = m_points.size();
    if (n == 0)
        return 0;
    if (s <= m_points.front().time)
        return m_points.front().delayMs;
    if (s >= m_points.back().time)
        return m_points.back().delayMs;
    size_t i = 1;
    while (m_points[i].time < s)
        ++i; // the first point at or after s (i < n)
    const SyncPoint& a = m_points[i - 1];
    const SyncPoint& b = m_points[i];
    if (b.time == s || b.time == a.time)
        return b.delayMs;
    // With points (0, 100 ms) and (10000000, 200 ms), s at 2500000 gives q 0.25 and a delay of 125
    // ms.
    const double q = double(s - a.time) / double(b.time - a.time);
    return int(std::lround(a.delayMs + q * (double(b.delayMs) - a.delayMs)));
}

} // namespace tvxaudio
