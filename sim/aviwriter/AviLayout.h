// The byte layout of an AVI file the AVI Mux stand-in writes: a header of a
// fixed size at the start (RIFF, 'hdrl' with the main and stream headers,
// JUNK, the 'movi' list's own header), the chunks in the order they come,
// and the 'idx1' index after them. Header() and Index() give the bytes with
// the counts of the chunks added so far, so the header written before the
// first chunk is rewritten at the end.
#pragma once
#include <cstdint>
#include <vector>

namespace tvx::avi {

struct StreamFormat {
    bool video = false;
    // The 'strf' body: BITMAPINFOHEADER (and what follows it) or WAVEFORMATEX.
    std::vector<uint8_t> format;
    uint32_t handler = 0; // the stream header's fccHandler
    uint32_t scale = 1;   // dwRate / dwScale is the rate of chunks (video) or blocks (sound)
    uint32_t rate = 25;
    uint32_t sampleSize = 0; // sound: the block size; video: 0
    int32_t width = 0, height = 0;
};

class AviLayout {
public:
    static constexpr uint32_t kHeaderBytes = 8192;
    static constexpr int kMaxStreams = 8;
    // An AVI 1.0 file stays below 2 GB: chunks past that are refused.
    static constexpr uint64_t kMaxFileBytes = 0x7FFF0000u;

    // The stream's number, or -1 when the header has no room for it.
    int AddStream(const StreamFormat& format);
    int StreamCount() const { return int(m_streams.size()); }

    // Places a chunk of `size` data bytes of `stream`: its 8-byte chunk
    // header goes to `head`, the pad byte count (0 or 1) to `pad`. Answers
    // the chunk's file offset, or -1 when the stream is unknown or the file
    // would grow past kMaxFileBytes (nothing is then recorded).
    int64_t AddChunk(int stream, uint32_t size, bool key, uint8_t head[8], uint32_t* pad);

    std::vector<uint8_t> Header() const;
    std::vector<uint8_t> Index() const;
    // Where the next chunk (or the index) goes.
    uint64_t End() const { return m_end; }
    uint32_t Chunks(int stream) const;

private:
    struct Stream {
        StreamFormat format;
        uint32_t chunks = 0;
        uint64_t bytes = 0;
        uint32_t largest = 0;
    };
    struct Entry {
        uint32_t id, flags, offset, size;
    };
    uint32_t HdrlBytes(const std::vector<Stream>& streams) const;

    std::vector<Stream> m_streams;
    std::vector<Entry> m_index;
    uint64_t m_end = kHeaderBytes;
};

} // namespace tvx::avi
