// Transport-stream file scan and time search of the virtual device, free of
// the platform: packet size, the PID table of video and audio PES streams
// with their first and last time stamps, the duration, and the search that
// turns a seek time into a byte position. Built natively too, and fuzzed.
//
// Time stamps are 33-bit values of a 90 kHz clock that wrap after about
// 26.5 hours; spans and times are taken modulo 2^33, so a file in which the
// clock wraps keeps its duration. A span can therefore be at most 2^32 ticks
// (about 13.2 hours).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx::vdev {

constexpr int kMaxStreams = 2048;
constexpr int64_t kPtsModulus = int64_t(1) << 33;
constexpr int64_t kOneSecond = 10000000;      // 100-ns units
constexpr uint64_t kMinScanSize = 1880;       // ten packets
constexpr size_t kScanReadSize = 10485760;    // 10 MiB
constexpr uint64_t kSmallFileSize = 20971520; // below it the scan reads halves
constexpr int kDefaultBlockSize = 65536;

// floor(a * b / c) without overflow of the product; UINT64_MAX when c is 0
// or the quotient does not fit.
uint64_t MulDiv64(uint64_t a, uint64_t b, uint64_t c);
// The same computed without a 128-bit type (what 32-bit builds use); kept
// visible so that it is tested on every build.
uint64_t MulDiv64Portable(uint64_t a, uint64_t b, uint64_t c);

// later - earlier on the 33-bit clock, in (-2^32, 2^32].
int64_t PtsDiff(int64_t later, int64_t earlier);
// 90 kHz ticks to 100-ns units.
inline int64_t TicksToRefTime(int64_t ticks)
{
    return ticks * 1000 / 9;
}

// One elementary stream found in the file.
struct TsStreamEntry {
    int32_t pid;
    int32_t type;     // 1 video, 2 audio
    int64_t firstPts; // 33-bit value
    int64_t lastPts;  // 33-bit value; 0 until a later time stamp is seen
    int64_t span;     // lastPts - firstPts on the 33-bit clock, 0 when none
};

// A packet that starts a video or audio PES carrying a PTS.
struct PesStart {
    int pid;
    int type;
    int64_t pts;
};

// Looks at the 188 bytes of one packet from its sync byte. The adaptation
// field and the PES header are bounded by the packet.
bool ParsePesStart(const uint8_t* packet, PesStart* out);

// The next packet at or after offset o of data[0, n) with packet size p:
// at a missing sync byte, the smallest shift that shows three sync bytes in
// a row at the packet stride, else one packet further. -1 when no whole
// packet is left.
int64_t NextPacket(const uint8_t* data, size_t n, int64_t o, int p);

// Packet size from the first bytes: 192 or 204 when three sync bytes show at
// that stride, else 188 when they show at 188, else 0 (not a transport
// stream).
int DetectPacketSize(const uint8_t* data, size_t n);

// Block size for packet size p: whole packets in 32 KiB.
inline int BlockSizeFor(int p)
{
    return p * (32768 / p);
}

// Random access to the file's bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Bytes read at offset into buf (at most n); 0 at the end or on failure.
    virtual size_t ReadAt(uint64_t offset, uint8_t* buf, size_t n) = 0;
};

// A memory buffer as a byte source (tests, the fuzzer).
class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    size_t ReadAt(uint64_t offset, uint8_t* buf, size_t n) override;

private:
    const uint8_t* m_data;
    size_t m_size;
};

enum class ScanStatus {
    Ok,           // a duration was found
    NoTimestamps, // a transport stream without video or audio time stamps: duration 0
    TooSmall,     // ten packets or less
    NotTransport, // no packet sync at the start
    ReadFailed,
    NoMemory,
};

struct TsScanResult {
    ScanStatus status = ScanStatus::TooSmall;
    uint64_t fileSize = 0;
    int packetSize = 188;
    int blockSize = kDefaultBlockSize;
    int prefix = 0;                     // bytes of a packet unit before its sync byte
    std::vector<TsStreamEntry> streams; // by PID, ascending
    int reference = 0;                  // index of the reference stream
    bool hasReference = false;
    bool tableFull = false; // more than kMaxStreams PIDs were seen
    int64_t duration = 0;   // 100-ns units

    const TsStreamEntry* Reference() const { return hasReference ? &streams[reference] : nullptr; }
};

// Scans the file: head blocks for the streams and their first time stamps,
// tail blocks (from the end backwards) for the last ones.
TsScanResult ScanTransportStream(ByteSource& src);

// The first packet at or after o in data[0, n) that starts a PES of pid
// with a PTS; o is set to it and its PTS returned, -1 when none.
int64_t FindNextPts(const uint8_t* data, size_t n, int64_t& o, int p, int pid);

enum class SeekOutcome {
    Found,       // position: a packet that starts a PES of the reference stream
    PastEnd,     // the target lies beyond the last time stamp: position = file size
    BeforeStart, // the search ran back to the start: position 0
    Failed,      // a read failed or there is nothing to search by: no position
};

struct SeekPosition {
    SeekOutcome outcome = SeekOutcome::Failed;
    int64_t position = 0;
};

// Where reading resumes for a seek to time target (100-ns units, 0..duration):
// starts at the position estimated from the byte rate and reads blocks of the
// block size forwards or backwards until it reaches the first reference PES
// whose time is at least the target plus one second. work is the block
// buffer (resized as needed).
SeekPosition SeekSearch(ByteSource& src, const TsScanResult& scan, int64_t target, std::vector<uint8_t>& work);

} // namespace tvx::vdev
