// Program-stream demultiplexing for the demultiplexer stand-in, platform
// free: pack headers (MPEG-1 and MPEG-2) give the time origin, PES packets of
// mapped stream ids go to numbered outputs as payload or whole packets.
// Every length is checked against the bytes there are; a pack or PES that
// does not add up is skipped byte by byte until the next start code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tvx::ps {

enum class PsContent : uint8_t {
    ElementaryStream,
    PesStream
};

struct StreamMapping {
    int output = 0;
    uint8_t streamId = 0;
    PsContent content = PsContent::ElementaryStream;
    bool filterSubstream = false; // private stream 1: only this substream
    uint8_t substream = 0;
    int dataOffset = 0; // payload bytes skipped (after the substream byte)
};

struct PsData {
    int output = 0;
    uint8_t streamId = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool hasTime = false;
    int64_t time = 0; // 100 ns from the first system clock reference
    bool discontinuity = false;
};

// PES header of a program stream, MPEG-2 or MPEG-1 syntax. False when the
// header runs past `size` or past the packet's own length.
bool ParsePsPesHeader(const uint8_t* d, size_t size, size_t& headerSize, bool& hasPts, uint64_t& pts);

class PsDemux {
public:
    using OutputFn = std::function<void(const PsData&)>;
    explicit PsDemux(OutputFn fn) : m_fn(std::move(fn)) {}

    // Mapping a stream id again on the same output replaces that mapping.
    void Map(const StreamMapping& m);
    bool Unmap(int output, uint8_t streamId);
    void UnmapAll(int output);
    std::vector<StreamMapping> Mappings(int output) const;

    void Feed(const uint8_t* data, size_t size);
    void Reset(); // a flush: carried bytes and the time origin go

    struct Stats {
        uint64_t packs = 0, pes = 0, skippedBytes = 0, badPes = 0;
    };
    const Stats& GetStats() const { return m_stats; }

private:
    // Handles the unit at the start of p; returns bytes used, 0 when more
    // data is needed, or 1 to skip a byte that starts nothing.
    size_t Unit(const uint8_t* p, size_t n);
    void Pes(const uint8_t* p, size_t n);

    OutputFn m_fn;
    std::vector<StreamMapping> m_maps;
    std::vector<uint8_t> m_carry;
    bool m_haveOrigin = false;
    uint64_t m_origin = 0;
    bool m_discontinuity = true;
    Stats m_stats;
};

} // namespace tvx::ps
