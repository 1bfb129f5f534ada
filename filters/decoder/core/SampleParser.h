// Header stripping of the decoder's input samples: program-stream pack and
// system headers and PES headers are removed so that only elementary video
// reaches the decoder. Samples come from the air: every length read from
// them is checked against the sample, and what does not fit is dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum class VideoSubtype {
    Mpeg2Video,   // MEDIASUBTYPE_MPEG2_VIDEO: PES headers are stripped
    Mpeg1Packet,  // MEDIASUBTYPE_MPEG1Packet: PES headers are stripped
    Mpeg1Payload, // MEDIASUBTYPE_MPEG1Payload: elementary data
    Other,        // anything else: PES headers are kept
};

struct PayloadRange {
    size_t offset;
    size_t length;
};

struct SamplePayload {
    std::vector<PayloadRange> ranges;
    size_t TotalLength() const;
};

// Length of the PES header (start code, id and length fields included) at p,
// in MPEG-1 or MPEG-2 syntax, or 0 when it is malformed or does not fit in
// `size` bytes.
size_t PesHeaderLength(const uint8_t* p, size_t size);

// Splits one sample into the video payload ranges it carries. A sample that
// starts with no system-layer header is all payload.
SamplePayload StripSampleHeaders(const uint8_t* data, size_t size, VideoSubtype subtype);
