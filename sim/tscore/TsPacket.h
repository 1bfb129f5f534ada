// Transport-stream packets: header and adaptation-field parsing, and the
// packet framer that finds 188-, 192- and 204-byte packets in a byte stream,
// skips garbage and regains sync after it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tvx::ts {

constexpr size_t kTsPacketSize = 188;
constexpr uint8_t kTsSync = 0x47;
constexpr uint16_t kNullPid = 0x1FFF;

struct TsPacket {
    const uint8_t* raw = nullptr; // the 188 bytes from the sync byte on
    uint16_t pid = 0;
    bool tei = false;  // transport error indicator
    bool pusi = false; // payload unit start
    uint8_t scrambling = 0;
    bool hasAdaptation = false;
    bool hasPayload = false;
    uint8_t cc = 0;
    bool discontinuity = false; // adaptation-field discontinuity indicator
    bool randomAccess = false;
    bool hasPcr = false;
    uint64_t pcrBase = 0; // 90 kHz, 33 bits
    uint16_t pcrExt = 0;  // 27 MHz remainder, 0..299
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
};

// Parses one 188-byte packet. False when the sync byte is missing or the
// adaptation field claims more bytes than the packet has.
bool ParseTsPacket(const uint8_t* p, TsPacket& out);

// Finds packets in arbitrary chunks of a stream. Locks on a packet size when
// the sync byte repeats at that stride; loses the lock at a missing sync byte
// and searches again from the next byte. Packets are handed out as their 188
// bytes (the 4-byte prefix of 192-byte packets and the 16 parity bytes of
// 204-byte packets are dropped).
class TsFramer {
public:
    using PacketFn = std::function<void(const uint8_t* packet188)>;

    explicit TsFramer(PacketFn fn) : m_fn(std::move(fn)) {}

    void Feed(const uint8_t* data, size_t size);
    // End of the stream: hands out a last packet that waited for the sync
    // byte after it.
    void Flush();
    // Drops the carried tail and the lock (a flush or a seek).
    void Reset();

    size_t PacketSize() const { return m_stride; } // 0 until locked
    uint64_t Packets() const { return m_packets; }
    uint64_t SyncLosses() const { return m_syncLosses; }
    uint64_t SkippedBytes() const { return m_skipped; }

    // Detects the packet size at the start of a buffer: 188, 192, 204 or 0.
    // Needs `confirm` sync bytes in a row at that stride from offset `offset`.
    static size_t DetectStride(const uint8_t* data, size_t size, size_t offset, int confirm);

private:
    size_t Process(const uint8_t* data, size_t size, bool final);

    PacketFn m_fn;
    std::vector<uint8_t> m_carry;
    size_t m_stride = 0; // locked packet size
    uint64_t m_packets = 0;
    uint64_t m_syncLosses = 0;
    uint64_t m_skipped = 0;
};

} // namespace tvx::ts
