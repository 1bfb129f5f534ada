// MPEG audio frame headers (MPEG-1, MPEG-2 and 2.5, layers I-III) and a
// framer that finds whole frames in chunks of a stream. Platform free; the
// audio decoder stand-in counts frames with it to time its PCM output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tvx::audio {

struct MpegAudioHeader {
    int version = 1; // 1, 2, or 25 for MPEG-2.5
    int layer = 2;
    int bitrate = 0;    // bit/s
    int sampleRate = 0; // Hz
    int channels = 2;
    int samples = 0; // per channel in one frame
    size_t frameBytes = 0;
};

// False for anything but a valid header (free-format and reserved values
// included) in the 4 bytes at p.
bool ParseMpegAudioHeader(const uint8_t* p, MpegAudioHeader& out);

class MpegAudioFramer {
public:
    using FrameFn = std::function<void(const MpegAudioHeader&, const uint8_t* frame)>;
    explicit MpegAudioFramer(FrameFn fn) : m_fn(std::move(fn)) {}

    // Hands out each whole frame; a frame cut at the end waits for the rest.
    void Feed(const uint8_t* data, size_t size);
    void Reset() { m_carry.clear(); }
    bool Pending() const { return !m_carry.empty(); }
    uint64_t SkippedBytes() const { return m_skipped; }

private:
    FrameFn m_fn;
    std::vector<uint8_t> m_carry;
    uint64_t m_skipped = 0;
};

} // namespace tvx::audio
