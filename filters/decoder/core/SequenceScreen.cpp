#include "SequenceScreen.h"

#include <cstring>

namespace {

// Offset of the next 00 00 01 prefix at or after `from` whose id byte is
// present, or `size`.
size_t NextStartCode(const uint8_t* p, size_t size, size_t from)
{
    for (size_t i = from; i + 3 < size; ++i) {
        const void* one = std::memchr(p + i + 2, 1, size - 3 - i);
        if (!one)
            break;
        i = size_t(static_cast<const uint8_t*>(one) - p) - 2;
        if (p[i] == 0 && p[i + 1] == 0)
            return i;
    }
    return size;
}

} // namespace

size_t FindSequenceHeader(const uint8_t* p, size_t size, size_t from)
{
    // B3 is rarer in coded data than 01, so search for the id byte.
    for (size_t i = from + 3; i < size; ++i) {
        const void* id = std::memchr(p + i, 0xB3, size - i);
        if (!id)
            break;
        i = size_t(static_cast<const uint8_t*>(id) - p);
        if (p[i - 1] == 1 && p[i - 2] == 0 && p[i - 3] == 0)
            return i - 3;
    }
    return size;
}

size_t PartialStartCodeTail(const uint8_t* p, size_t size, size_t from)
{
    static const uint8_t kPrefix[3] = {0, 0, 1};
    for (size_t keep = 3; keep > 0; --keep)
        if (size >= from + keep && std::memcmp(p + size - keep, kPrefix, keep) == 0)
            return size - keep;
    return size;
}

SequenceVerdict ScreenSequenceHeader(const uint8_t* p, size_t size, SequenceKey* key)
{
    // Data short of what is needed waits for more, up to the lookahead.
    const SequenceVerdict more = size >= 4 + kSequenceLookahead ? SequenceVerdict::Reject : SequenceVerdict::NeedMore;
    if (size < 12)
        return more;
    SequenceKey k;
    k.width = (p[4] << 4) | (p[5] >> 4);
    k.height = ((p[5] & 0x0F) << 8) | p[6];
    // The chunk after the header ends where libmpeg2 ends it, at the next
    // start code; user data may come between the header and its extension.
    const size_t limit = size < 4 + kSequenceLookahead ? size : 4 + kSequenceLookahead;
    size_t next = NextStartCode(p, limit, 4);
    while (next < limit && p[next + 3] == 0xB2)
        next = NextStartCode(p, limit, next + 4);
    if (next >= limit)
        return more;
    const uint8_t* x = p + next;
    if (x[3] == 0xB5) {
        if (next + 5 > size || ((x[4] >> 4) == 1 && next + 10 > size))
            return more;
        if ((x[4] >> 4) == 1) { // sequence extension: MPEG-2
            k.mpeg2 = true;
            k.progressive = (x[5] & 0x08) != 0;
            k.chroma = (x[5] >> 1) & 3;
            k.width |= (((x[5] & 1) << 1) | (x[6] >> 7)) << 12;
            k.height |= ((x[6] >> 5) & 3) << 12;
            k.lowDelay = (x[9] & 0x80) != 0;
        }
    }
    *key = k;
    const bool ok = k.width >= kMinSequenceSide && k.width <= kMaxSequenceWidth && k.height >= kMinSequenceSide &&
                    k.height <= kMaxSequenceHeight && k.chroma != 0;
    return ok ? SequenceVerdict::Accept : SequenceVerdict::Reject;
}
