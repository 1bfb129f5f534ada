// The time-shift block shared by the main program, the outside dump filter
// and the outside file reader (and their stand-ins): the page-file-backed
// mapping "TelvixPvrFunc" with a 72-byte header and a ring of 24-byte index
// entries, the manual-reset event "TelvixPvrEvent" that announces a new
// command word and the mutex "TelvixPvrMutex" that guards the block.
// Little-endian 32-bit words; 64-bit positions as low word, then high word.
//
// Every side takes entry 0 from its own view (view + 72), never from the
// entry-base word: that word holds the low 32 bits of an address in the
// creating process and means nothing anywhere else. A reader walks at most
// as many entries as its mapping holds (TvxPvrEntryCapacity).
//
// Platform-free and self-contained: only the standard integer types.
#pragma once
#include <cstddef>
#include <cstdint>

#define TVX_PVR_BLOCK_NAME "TelvixPvrFunc"
#define TVX_PVR_EVENT_NAME "TelvixPvrEvent"
#define TVX_PVR_MUTEX_NAME "TelvixPvrMutex"

// Command words at offset 0, written by the reader side of the main program
// just before it sets the event. The playback graph has a fourth word of its
// own.
enum TvxPvrCommand : int32_t {
    TVX_PVR_CMD_SEEK = 103,   // seek position and value are set (written under the mutex)
    TVX_PVR_CMD_DETACH = 107, // the reader has gone
    TVX_PVR_CMD_ATTACH = 113, // a reader has attached
};

#pragma pack(push, 4)
struct TelvixPvrHeader {
    int32_t nCommand;      //  0: TvxPvrCommand
    uint8_t reserved0[28]; //  4
    uint32_t nSeekPosLow;  // 32: buffer-file position of the chosen entry
    uint32_t nSeekPosHigh; // 36
    int32_t nSeekValue;    // 40: the chosen entry's value word
    int32_t reserved1;     // 44
    uint32_t nCurPosLow;   // 48: current playback point, written by the outside filters
    uint32_t nCurPosHigh;  // 52
    int32_t nFirstIndex;   // 56: ring index at the old end of the buffered range
    int32_t nLastIndex;    // 60: ring index at the new end
    uint32_t nEntryBase;   // 64: low 32 bits of view + 72 in the creating process; 0 = no entry table
    int32_t reserved2;     // 68
};

struct TelvixPvrEntry {
    int32_t nTimeMs;   //  0: time stamp in milliseconds
    int32_t reserved0; //  4
    uint32_t nPosLow;  //  8: buffer-file position
    uint32_t nPosHigh; // 12
    int32_t nValue;    // 16: copied to the header's seek value when the entry is a seek target
    int32_t reserved1; // 20
};
#pragma pack(pop)

static_assert(sizeof(TelvixPvrHeader) == 72, "the header is 72 bytes");
static_assert(offsetof(TelvixPvrHeader, nSeekPosLow) == 32, "seek position at 32");
static_assert(offsetof(TelvixPvrHeader, nSeekValue) == 40, "seek value at 40");
static_assert(offsetof(TelvixPvrHeader, nCurPosLow) == 48, "current position at 48");
static_assert(offsetof(TelvixPvrHeader, nFirstIndex) == 56, "first index at 56");
static_assert(offsetof(TelvixPvrHeader, nLastIndex) == 60, "last index at 60");
static_assert(offsetof(TelvixPvrHeader, nEntryBase) == 64, "entry base at 64");
static_assert(sizeof(TelvixPvrEntry) == 24, "an entry is 24 bytes");
static_assert(offsetof(TelvixPvrEntry, nPosLow) == 8, "entry position at 8");
static_assert(offsetof(TelvixPvrEntry, nValue) == 16, "entry value at 16");

enum : uint32_t {
    TVX_PVR_HEADER_SIZE = sizeof(TelvixPvrHeader),
    TVX_PVR_ENTRY_SIZE = sizeof(TelvixPvrEntry),
    TVX_PVR_HEADER_ONLY_SIZE = 512, // a block made without entries
};

// Bytes of a block with n entries (512 for none); 64-bit so that no count
// wraps. Callers refuse sizes their platform cannot map.
constexpr uint64_t TvxPvrBlockSize(uint32_t n)
{
    return n == 0 ? uint64_t(TVX_PVR_HEADER_ONLY_SIZE) : TVX_PVR_HEADER_SIZE + uint64_t(TVX_PVR_ENTRY_SIZE) * n;
}
static_assert(TvxPvrBlockSize(7200) == 172872, "a one-hour buffer");

// Whole entries that a mapping of that many bytes holds.
constexpr uint64_t TvxPvrEntryCapacity(uint64_t mappingBytes)
{
    return mappingBytes < TVX_PVR_HEADER_SIZE ? 0 : (mappingBytes - TVX_PVR_HEADER_SIZE) / TVX_PVR_ENTRY_SIZE;
}

// Entry 0 of a view of the block.
inline TelvixPvrEntry* TvxPvrEntries(void* view)
{
    return reinterpret_cast<TelvixPvrEntry*>(static_cast<uint8_t*>(view) + TVX_PVR_HEADER_SIZE);
}

inline uint64_t TvxPvrJoin(uint32_t low, uint32_t high)
{
    return uint64_t(high) << 32 | low;
}
