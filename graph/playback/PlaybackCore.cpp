/*
 * Works on bytes and numbers handed in by the caller and keeps no state. The first half recognises
 * file formats from leading bytes; the second half turns ring indexes and byte positions into
 * counts, entries and seconds, with Wrap bringing each index back into the ring.
 */
#include "PlaybackCore.h"

#include <cstdlib>
#include <initializer_list>

namespace {

bool SyncAt(const uint8_t* data, int packet)
{
    return data[0] == 0x47 && data[packet] == 0x47 && data[2 * packet] == 0x47;
}

// Needs n above 0. The remainder of a negative value is negative in C++, so n is added: Wrap(-1,
// 10) is 9.
int32_t Wrap(int64_t value, int32_t n)
{
    const int64_t r = value % n;
    return static_cast<int32_t>(r < 0 ? r + n : r);
}

} // namespace

int ProbeTransportStreamBytes(const uint8_t* data, size_t size)
{
    if (!data)
        return 0;
    // The size is tested before SyncAt, which reads as far as byte 2 * packet.
    for (const int packet : {188, 192, 204})
        if (size >= static_cast<size_t>(packet) * 3 && SyncAt(data, packet))
            return packet;
    // 192-byte packets usually carry their 4-byte time code in front of
    // the sync byte.
    if (size >= 4 + 192 * 3 && SyncAt(data + 4, 192))
        return 192;
    return 0;
}

int32_t PlaybackFileType(const uint8_t* data, size_t size)
{
    if (!data || size < 4)
        return PLAYBACK_FILE_OTHER;
    if (data[0] == 0x00 && data[1] == 0x00 && data[2] == 0x01 && data[3] == 0xBA)
        return size > 4 && (data[4] & 0x40) ? PLAYBACK_FILE_MPEG2_PS : PLAYBACK_FILE_MPEG1_PS;
    if (data[0] == 0x30 && data[1] == 0x26 && data[2] == 0xB2 && data[3] == 0x75)
        return PLAYBACK_FILE_ASF;
    return PLAYBACK_FILE_OTHER;
}

bool PvrRingValid(const PvrRing& ring)
{
    return ring.nEntries > 0 && ring.nFirstIndex >= 0 && ring.nFirstIndex < ring.nEntries && ring.nLastIndex >= 0 &&
           ring.nLastIndex < ring.nEntries;
}

// Both end entries are left out. With N 10, first 8 and last 3, the count runs from 9 to 2 and
// gives 4: entries 9, 0, 1 and 2.
bool PvrBufferedEntries(const PvrRing& ring, int32_t* pCount)
{
    if (!pCount || !PvrRingValid(ring) || (ring.nFirstIndex == 0 && ring.nLastIndex == 0))
        return false;
    const int32_t n = ring.nEntries;
    const int32_t first = Wrap(int64_t(ring.nFirstIndex) + 1, n);
    const int32_t last = Wrap(int64_t(ring.nLastIndex) - 1, n);
    *pCount = Wrap(int64_t(last) - first, n) + 1;
    return true;
}

bool PvrSeekEntry(const PvrRing& ring, int32_t k, int32_t* pEntry)
{
    if (!pEntry || !PvrRingValid(ring))
        return false;
    const int32_t n = ring.nEntries;
    const int32_t first = Wrap(int64_t(ring.nFirstIndex) + 1, n);
    const int32_t avail = Wrap(int64_t(ring.nLastIndex) - 1 - first, n);
    if (k < 0)
        k = 0;
    if (k > avail)
        k = avail;
    // One subtraction is enough, as first and k are both below n. With N 10, first 8 and last 3, k
    // 2 gives 11, so entry 1; k 50 is cut to 3 and gives entry 2.
    int32_t target = first + k;
    if (target >= n)
        target -= n;
    *pEntry = target;
    return true;
}

bool PvrPlaySeconds(const PvrPositionQuery& q, int32_t* pSeconds)
{
    if (!pSeconds || q.nBufferSize == 0 || q.nFirstPos >= q.nBufferSize || q.nLastPos >= q.nBufferSize ||
        q.nCurrentPos >= q.nBufferSize)
        return false;
    // The stretch may run over the end of the file. With size 1000, first 800, last 200 and
    // current 900, the span is 400 and 100 is done; over 20000 ms that is 5 seconds.
    const uint64_t a = q.nFirstPos, b = q.nLastPos, p = q.nCurrentPos;
    const bool inside = a <= b ? (p >= a && p <= b) : (p >= a || p <= b);
    if (!inside)
        return false;
    const uint64_t span = b >= a ? b - a : b + q.nBufferSize - a;
    const uint64_t done = p >= a ? p - a : p + q.nBufferSize - a;
    if (span == 0)
        return false;
    const int64_t ms = std::llabs(int64_t(q.nLastTimeMs) - int64_t(q.nFirstTimeMs));
    *pSeconds =
        static_cast<int32_t>(static_cast<double>(ms) * static_cast<double>(done) / static_cast<double>(span) / 1000.0);
    return true;
}
