/*
 * Computes where each piece of an AVI file goes, without doing any file access. AddStream collects
 * the formats first, and AddChunk then fixes each chunk's offset, moves m_end on and adds an index
 * entry. Header and Index turn that shared state into bytes at any moment, so a caller can take
 * the header early and again once the counts are final. All offsets start from the fixed header
 * size, so the header can be written over itself without moving a chunk.
 */
#include "AviLayout.h"

#include <algorithm>

namespace tvx::avi {

namespace {

// Packs the first letter into the lowest byte, so that U32, which writes the low byte first, puts
// the letters into the file in reading order.
constexpr uint32_t FourCc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// This flag belongs in the main header and kAviifKeyFrame in an index entry; they share a value
// but not a field.
constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyFrame = 0x10;
constexpr uint32_t kMainHeaderBytes = 56, kStreamHeaderBytes = 56;

// Appends little-endian values to a vector it only refers to, so the vector must outlive it.
struct Out {
    std::vector<uint8_t>& b;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    void U16(uint16_t v)
    {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    void Bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
};

// Rounds up to a multiple of two, since RIFF chunks start on even offsets: 5 gives 6, and 6 stays
// 6.
uint32_t Even(size_t n)
{
    return uint32_t((n + 1) & ~size_t{1});
}

// The chunk name of a stream: "00db" for uncompressed pictures, "00dc" for
// compressed ones, "00wb" for sound.
uint32_t ChunkId(int stream, const StreamFormat& f)
{
    const char tens = char('0' + stream / 10), units = char('0' + stream % 10);
    // Bytes 16 to 19 of a BITMAPINFOHEADER are biCompression. They are put together one by one, so
    // the vector needs no alignment, and a format too short to hold them counts as uncompressed.
    uint32_t compression = 0;
    if (f.video && f.format.size() >= 20)
        compression = uint32_t(f.format[16]) | uint32_t(f.format[17]) << 8 | uint32_t(f.format[18]) << 16 |
                      uint32_t(f.format[19]) << 24;
    const char* tail = !f.video ? "wb" : compression == 0 ? "db" : "dc";
    return uint32_t(uint8_t(tens)) | uint32_t(uint8_t(units)) << 8 | uint32_t(uint8_t(tail[0])) << 16 |
           uint32_t(uint8_t(tail[1])) << 24;
}

} // namespace

// Size of the whole 'hdrl' list with its own 8-byte chunk header. It must match what Header()
// writes: one stream with a 40-byte format gives 76 + 84 + 40 = 200 bytes.
uint32_t AviLayout::HdrlBytes(const std::vector<Stream>& streams) const
{
    uint32_t n = 12 + 8 + kMainHeaderBytes; // LIST 'hdrl', 'avih'
    for (const Stream& s : streams)
        n += 12 + 8 + kStreamHeaderBytes + 8 + Even(s.format.format.size());
    return n;
}

int AviLayout::AddStream(const StreamFormat& format)
{
    // Streams are fixed once a chunk is indexed. A zero rate is refused because Header() divides
    // by it.
    if (int(m_streams.size()) >= kMaxStreams || !m_index.empty() || format.format.size() > kHeaderBytes ||
        format.scale == 0 || format.rate == 0)
        return -1;
    // The room is measured on a copy, so a refused stream leaves m_streams as it was.
    std::vector<Stream> next = m_streams;
    next.push_back({format});
    // RIFF header, 'hdrl', a JUNK chunk's header and the 'movi' list's header.
    if (12u + HdrlBytes(next) + 8u + 12u > kHeaderBytes)
        return -1;
    m_streams = std::move(next);
    return int(m_streams.size()) - 1;
}

uint32_t AviLayout::Chunks(int stream) const
{
    return stream >= 0 && stream < int(m_streams.size()) ? m_streams[size_t(stream)].chunks : 0;
}

int64_t AviLayout::AddChunk(int stream, uint32_t size, bool key, uint8_t head[8], uint32_t* pad)
{
    if (stream < 0 || stream >= int(m_streams.size()) || !head || !pad)
        return -1;
    // The space taken in the file: 5 data bytes need 8 + 6 = 14, with a pad byte that the size
    // field in the chunk header leaves out.
    const uint64_t whole = 8ull + Even(size);
    // Room for this chunk and, after it, the index with its entry.
    const uint64_t index = 8ull + 16ull * (m_index.size() + 1);
    if (m_end + whole + index > kMaxFileBytes)
        return -1;
    Stream& s = m_streams[size_t(stream)];
    const uint32_t id = ChunkId(stream, s.format);
    std::vector<uint8_t> b;
    Out o{b};
    o.U32(id);
    o.U32(size);
    std::copy(b.begin(), b.end(), head);
    *pad = Even(size) - size;
    // The first chunk lies at 8192 and gets index offset 8192 - 8188 = 4, just past the 'movi'
    // code.
    const int64_t at = int64_t(m_end);
    // Index offsets count from the 'movi' list's type code.
    m_index.push_back({id, s.format.video && !key ? 0u : kAviifKeyFrame, uint32_t(m_end - (kHeaderBytes - 4)), size});
    ++s.chunks;
    s.bytes += size;
    s.largest = std::max(s.largest, size);
    m_end += whole;
    return at;
}

std::vector<uint8_t> AviLayout::Header() const
{
    std::vector<uint8_t> b;
    b.reserve(kHeaderBytes);
    Out o{b};
    const uint64_t fileEnd = m_index.empty() ? m_end : m_end + 8 + 16ull * m_index.size();
    const Stream* video = nullptr;
    uint32_t largest = 0;
    for (const Stream& s : m_streams) {
        if (s.format.video && !video)
            video = &s;
        // The 8 bytes of the chunk header count towards the suggested buffer size.
        largest = std::max(largest, s.largest + 8);
    }
    o.U32(FourCc("RIFF"));
    o.U32(uint32_t(fileEnd - 8));
    o.U32(FourCc("AVI "));
    o.U32(FourCc("LIST"));
    o.U32(HdrlBytes(m_streams) - 8);
    o.U32(FourCc("hdrl"));
    o.U32(FourCc("avih"));
    o.U32(kMainHeaderBytes);
    // Microseconds per picture of the first video stream: scale 400000 and rate 10000000 give
    // 40000. A file with sound only gets 0.
    const uint64_t usPerFrame = video ? uint64_t(video->format.scale) * 1000000u / video->format.rate : 0;
    o.U32(uint32_t(std::min<uint64_t>(usPerFrame, 0xFFFFFFFFu)));
    o.U32(0); // max bytes per second: not known
    o.U32(0); // padding granularity
    o.U32(kAvifHasIndex);
    o.U32(video ? video->chunks : 0);
    o.U32(0); // initial frames
    o.U32(uint32_t(m_streams.size()));
    o.U32(largest);
    o.U32(uint32_t(video ? video->format.width : 0));
    o.U32(uint32_t(video ? video->format.height : 0));
    for (int i = 0; i < 4; ++i)
        o.U32(0);
    for (const Stream& s : m_streams) {
        const StreamFormat& f = s.format;
        const uint32_t strf = Even(f.format.size());
        o.U32(FourCc("LIST"));
        // The list's size leaves out its own 8-byte header, so it is 8 less than this stream's
        // share in HdrlBytes.
        o.U32(4 + 8 + kStreamHeaderBytes + 8 + strf);
        o.U32(FourCc("strl"));
        o.U32(FourCc("strh"));
        o.U32(kStreamHeaderBytes);
        o.U32(f.video ? FourCc("vids") : FourCc("auds"));
        o.U32(f.handler);
        o.U32(0); // flags
        o.U16(0); // priority
        o.U16(0); // language
        o.U32(0); // initial frames
        o.U32(f.scale);
        o.U32(f.rate);
        o.U32(0); // start
        // Sound is measured in blocks, pictures in chunks: 48000 bytes in blocks of 4 give 12000.
        o.U32(f.sampleSize ? uint32_t(s.bytes / f.sampleSize) : s.chunks);
        o.U32(s.largest);
        o.U32(0xFFFFFFFFu); // quality: the default
        o.U32(f.sampleSize);
        o.U16(0);
        o.U16(0);
        o.U16(uint16_t(f.width));
        // The height is negative for top-down pictures, while the frame rectangle takes its
        // absolute value.
        o.U16(uint16_t(f.height < 0 ? -f.height : f.height));
        o.U32(FourCc("strf"));
        o.U32(uint32_t(f.format.size()));
        o.Bytes(f.format);
        if (f.format.size() & 1)
            b.push_back(0);
    }
    // Taken before the JUNK header is appended, so that header's 8 bytes are subtracted too. With
    // 212 bytes written, 8192 - 12 - 212 - 8 = 7960 bytes of filler bring the 'movi' list header
    // to the last 12 bytes.
    const uint32_t junk = uint32_t(kHeaderBytes - 12 - b.size() - 8);
    o.U32(FourCc("JUNK"));
    o.U32(junk);
    b.resize(kHeaderBytes - 12, 0);
    o.U32(FourCc("LIST"));
    o.U32(uint32_t(m_end - (kHeaderBytes - 4)));
    o.U32(FourCc("movi"));
    return b;
}

std::vector<uint8_t> AviLayout::Index() const
{
    std::vector<uint8_t> b;
    b.reserve(8 + 16 * m_index.size());
    Out o{b};
    o.U32(FourCc("idx1"));
    o.U32(uint32_t(16 * m_index.size()));
    for (const Entry& e : m_index) {
        o.U32(e.id);
        o.U32(e.flags);
        o.U32(e.offset);
        o.U32(e.size);
    }
    return b;
}

} // namespace tvx::avi
