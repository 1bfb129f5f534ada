// Platform-free parts of playback: the transport-stream probe, the file-type
// sniff of the file playback graph, and the time-shift ring arithmetic over
// the indexes of the time-shift block. The indexes come from another
// process: every function checks them before it uses them.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes the probe reads from the start of a file.
constexpr size_t PLAYBACK_PROBE_BYTES = 1024;

// Packet size of a transport stream starting at data: 188, 192 or 204 when
// the sync byte stands at packets 0, 1 and 2 of that size (needing 564, 576
// or 612 bytes); 192 too when the sync bytes stand 4 bytes later (the time
// code first); else 0.
int ProbeTransportStreamBytes(const uint8_t* data, size_t size);

// File types of the file playback graph.
enum : int32_t {
    PLAYBACK_FILE_OTHER = 0,
    PLAYBACK_FILE_MPEG1_PS = 1,
    PLAYBACK_FILE_MPEG2_PS = 2,
    PLAYBACK_FILE_ASF = 16,
};
// A pack start code gives MPEG-2 when the next byte has bit 6 set, else
// MPEG-1; the ASF header object's first four bytes give ASF.
int32_t PlaybackFileType(const uint8_t* data, size_t size);

// The ring of the time-shift block: N entries (two a second of buffer), the
// old and the new end as the dump filter wrote them.
struct PvrRing {
    int32_t nEntries;    // N
    int32_t nFirstIndex; // header word 56
    int32_t nLastIndex;  // header word 60
};

// True when N is above 0 and both indexes lie in 0..N-1.
bool PvrRingValid(const PvrRing& ring);

// Entries buffered between the old and the new end; false for a ring that
// is not valid or has nothing written yet (both indexes 0).
bool PvrBufferedEntries(const PvrRing& ring, int32_t* pCount);

// The entry a seek by an offset of k entries from the old end lands on: k
// is kept in 0..available; false for a ring that is not valid.
bool PvrSeekEntry(const PvrRing& ring, int32_t k, int32_t* pEntry);

// Where playback stands, in seconds from the old end: the current position
// p between the positions of the two end entries along a ring file of
// bufferSize bytes, scaled to their time span (ms). False when p is outside
// that stretch, the span is 0, or the sizes make no sense.
struct PvrPositionQuery {
    uint64_t nFirstPos, nLastPos, nCurrentPos;
    int32_t nFirstTimeMs, nLastTimeMs;
    uint64_t nBufferSize;
};
bool PvrPlaySeconds(const PvrPositionQuery& q, int32_t* pSeconds);
