// Time-shift buffer sizing shared by every recorder: the MPEG audio bit-rate
// tables indexed by the audio-bit-rate command, and the ring size the dump
// filter is told. Platform-free.
#pragma once
#include <cstdint>

// The audio bit rate (bit/s) for an MPEG audio layer and a table index:
// layers 1 and 2 read their table, an index outside it gives the entry at
// index 11; any other layer gives 224,000.
uint32_t RecorderAudioBitrate(int32_t layer, int32_t index);

// Ring bytes for `seconds` of video at `videoBitrate` bit/s (0 = 4,000,000)
// and the audio rate above: (video + audio) / 8 bytes a second, times the
// seconds plus a tenth (truncated), in 64 bits.
uint64_t TimeShiftBufferBytes(int32_t videoBitrate, int32_t layer, int32_t index, int32_t seconds);
