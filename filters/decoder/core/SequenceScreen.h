// Screening of sequence headers before libmpeg2 sees them. A size or layout
// change inside a running sequence, or a size libmpeg2 mishandles, corrupts
// its heap: the decoder is re-created before a changed header and headers
// out of range are dropped. Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>

struct SequenceKey {
    int width = 0, height = 0; // picture size, size extensions included
    int chroma = 1;            // chroma_format (MPEG-1: 4:2:0)
    bool mpeg2 = false, progressive = true, lowDelay = false;
    bool operator==(const SequenceKey& o) const
    {
        return width == o.width && height == o.height && chroma == o.chroma && mpeg2 == o.mpeg2 &&
               progressive == o.progressive && lowDelay == o.lowDelay;
    }
    bool operator!=(const SequenceKey& o) const { return !(*this == o); }
};

enum class SequenceVerdict {
    NeedMore, // the header or the extension after it is not all there yet
    Accept,
    Reject, // out of range or malformed
};

constexpr int kMinSequenceSide = 16;
constexpr int kMaxSequenceWidth = 1920;
constexpr int kMaxSequenceHeight = 1152;
// Bytes after a sequence header's start code looked at to find its extension
// (header, quantiser matrices, user data); more than that is malformed.
constexpr size_t kSequenceLookahead = 2048;

// Offset of the next sequence header start code (00 00 01 B3) at or after
// `from`, or `size` when there is none.
size_t FindSequenceHeader(const uint8_t* p, size_t size, size_t from);

// Where the bytes that could begin a start code split off by the end of the
// data start (at least `from`); those wait for the next sample.
size_t PartialStartCodeTail(const uint8_t* p, size_t size, size_t from);

// Looks at the sequence header at p (its start code first) and the
// sequence extension that follows it, if any.
SequenceVerdict ScreenSequenceHeader(const uint8_t* p, size_t size, SequenceKey* key);
