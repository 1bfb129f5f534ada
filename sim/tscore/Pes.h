// PES packets: header parsing (stream id, length, PTS/DTS) and reassembly of
// PES packets from the payloads of transport packets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tvx::ts {

struct PesHeader {
    uint8_t streamId = 0;
    uint16_t packetLength = 0; // 0 = unbounded (video)
    bool hasPts = false;
    bool hasDts = false;
    uint64_t pts = 0; // 90 kHz, 33 bits
    uint64_t dts = 0;
    size_t headerSize = 0; // offset of the payload from the start code
};

// Streams without the optional header (padding, private 2, ECM/EMM, ...).
bool PesHasOptionalHeader(uint8_t streamId);

// Parses the header at the start of `data`. False when the start code is
// missing or a length points past the bytes given.
bool ParsePesHeader(const uint8_t* data, size_t size, PesHeader& out);

// Reassembles PES packets of one PID. A packet is complete when its length
// is reached or, for unbounded packets, when the next one starts. A
// continuity error drops the packet being collected and marks the next one
// delivered.
class PesAssembler {
public:
    struct Packet {
        const PesHeader* header;
        const uint8_t* payload;
        size_t payloadSize;
        bool discontinuity; // data was lost before this packet
    };
    using PacketFn = std::function<void(const Packet&)>;

    explicit PesAssembler(size_t maxSize = 1 << 20) : m_max(maxSize) {}

    // One transport packet's payload. `ccError` tells that packets were lost
    // before this one.
    void Push(const uint8_t* payload, size_t size, bool pusi, bool ccError, const PacketFn& fn);
    // Hands out an unbounded packet still being collected (end of stream).
    void Flush(const PacketFn& fn);
    void Reset();

    uint64_t Dropped() const { return m_dropped; }

private:
    void Complete(const PacketFn& fn);

    std::vector<uint8_t> m_buf;
    size_t m_max;
    bool m_active = false;
    bool m_pendingDiscontinuity = false;
    uint64_t m_dropped = 0;
};

} // namespace tvx::ts
