/*
 * Turns the block's untrusted indexes and positions into a span, and the span into read sizes; bad
 * values give an invalid view or 0 bytes.
 */
#include "TimeShiftRing.h"

#include <algorithm>

namespace tvx::pvr {

RingView ViewOf(int32_t first, int32_t last, const TelvixPvrEntry* entries, uint32_t count, uint64_t ring)
{
    RingView v;
    if (!entries || count == 0 || ring == 0 || first < 0 || last < 0 || uint32_t(first) >= count ||
        uint32_t(last) >= count)
        return v;
    const TelvixPvrEntry& a = entries[first];
    const TelvixPvrEntry& b = entries[last];
    v.oldest = TvxPvrJoin(a.nPosLow, a.nPosHigh);
    v.newest = TvxPvrJoin(b.nPosLow, b.nPosHigh);
    v.valid = v.oldest < ring && v.newest < ring;
    return v;
}

uint64_t Readable(uint64_t at, uint64_t frontier, uint64_t ring)
{
    if (ring == 0 || at >= ring || frontier >= ring)
        return 0;
    // With ring 100, at 90 and frontier 10 this is 100 - 90 + 10 = 20, which NextRead splits into
    // 10 and 10.
    return frontier >= at ? frontier - at : ring - at + frontier;
}

uint64_t NextRead(uint64_t at, uint64_t readable, uint64_t ring, uint64_t block)
{
    if (at >= ring)
        return 0;
    return std::min({readable, ring - at, block});
}

} // namespace tvx::pvr
