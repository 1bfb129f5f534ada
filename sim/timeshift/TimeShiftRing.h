// The time-shift reader's arithmetic over the ring file and the block's
// index, platform-free. Everything comes from another process's memory:
// indexes outside the entry table and positions outside the ring are refused.
#pragma once
#include <cstdint>

#include "PvrBlock.h"

namespace tvx::pvr {

struct RingView {
    bool valid = false;  // the indexes and both positions are in range
    uint64_t oldest = 0; // ring position of the oldest indexed entry
    uint64_t newest = 0; // ring position of the newest one
};

// The buffered span the block's first and last index name, over `count`
// entries of a ring of `ring` bytes.
RingView ViewOf(int32_t first, int32_t last, const TelvixPvrEntry* entries, uint32_t count, uint64_t ring);

// Bytes to read from `at` up to `frontier`, wrapping at `ring` (0 when
// caught up or out of range).
uint64_t Readable(uint64_t at, uint64_t frontier, uint64_t ring);

// The next read: at most `block` bytes and never across the ring's end.
uint64_t NextRead(uint64_t at, uint64_t readable, uint64_t ring, uint64_t block);

} // namespace tvx::pvr
