// Program-stream writing for the recording stand-ins, platform free: the
// MPEG muxer and the DirectBurn muxer re-multiplex compressed elementary
// streams (never re-encode them) into MPEG-2 packs of at most 2,048 bytes,
// each PES packet of a timed sample carrying the sample's time as its PTS.
//
// A stream is taken from its first sync point on: a sequence header for
// video, a valid MPEG audio frame header for audio. Bytes before it are
// dropped and counted; so are samples without a time before the stream's
// first timed sample (there is no clock to place them on). Later samples
// without a time follow on without a PTS. A timed sample whose sync point is
// not at its start loses its time (the time belongs to bytes that were cut).
//
// Times are 90 kHz ticks of any origin; the output counts from one second
// after the first time seen, so that the system clock reference, which runs
// half a second ahead of the times, never goes below zero. Times may cross
// the 33-bit wrap of broadcast time stamps; a step of more than ten seconds
// either way is a discontinuity, after which the output times go on one
// frame after the latest, so the clock never runs back or leaps. Each Write
// ends on a pack boundary, so a caller that cuts its output after any Write
// cuts between packs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx::ps {

enum class EsKind : uint8_t {
    Video,
    Audio
};

struct PsWriterStats {
    uint64_t packs = 0, pesPackets = 0;
    uint64_t bytesIn = 0, bytesOut = 0;
    uint64_t droppedBytes = 0;    // before a stream's sync point
    uint64_t droppedSamples = 0;  // untimed before a stream's first time, or empty
    uint64_t discontinuities = 0; // time steps taken as a new clock
};

class ProgramStreamWriter {
public:
    static constexpr size_t kMaxPack = 2048;
    static constexpr uint32_t kMuxRate = 25200; // units of 50 bytes/s: 10.08 Mbit/s
    static constexpr int kMaxStreams = 16;

    // A stream of that kind: video ids 0xE0 up, audio 0xC0 up. -1 when full.
    int AddStream(EsKind kind);
    uint8_t StreamId(int stream) const;
    bool Synced(int stream) const;

    // Multiplexes one sample; appends whole packs to out. Unknown streams
    // and empty samples add nothing.
    void Write(int stream, const uint8_t* data, size_t size, bool hasTime, int64_t time90k, std::vector<uint8_t>& out);
    // The program end code.
    void End(std::vector<uint8_t>& out);
    // Back to no streams synced and no time origin (after a flush); streams
    // stay declared.
    void Reset();

    const PsWriterStats& Stats() const { return m_stats; }

private:
    struct Stream {
        EsKind kind = EsKind::Video;
        uint8_t id = 0;
        bool synced = false;
    };
    // Offset of the first sync point in data, or size when there is none.
    size_t FindSync(const Stream& s, const uint8_t* data, size_t size) const;
    void PutPack(uint64_t scr, std::vector<uint8_t>& out);
    void PutSystemHeader(std::vector<uint8_t>& out) const;
    uint64_t OutTime(int64_t time90k);

    std::vector<Stream> m_streams;
    bool m_haveOrigin = false;
    int64_t m_origin = 0; // input time of output time 0
    int64_t m_latest = 0; // latest output time handed out
    bool m_haveScr = false;
    uint64_t m_scr = 0; // last pack's system clock reference
    uint64_t m_lastSystemHeader = 0;
    bool m_systemHeaderDue = true;
    PsWriterStats m_stats;
};

// 33-bit PTS field (5 bytes, prefix 0010) and pack header SCR, shared with
// the tests' readers.
void PutPts(uint8_t* p, uint64_t pts, uint8_t prefix = 0x21);

} // namespace tvx::ps
