// The demultiplexer core: PIDs are mapped to numbered outputs with a content
// kind (whole packets, PES payloads, whole sections or raw packet payloads);
// mappings may change while data flows. PES payloads get a time from their
// PTS against the PCR of the program that carries the PID; lost packets
// (continuity errors) and timing breaks are marked on the next data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Pes.h"
#include "PsiDatabase.h"
#include "Section.h"
#include "TsPacket.h"

namespace tvx::ts {

enum class MapContent : uint8_t {
    TransportPacket = 0,
    ElementaryStream = 1,
    Psi = 2,
    TransportPayload = 3,
};

struct DemuxData {
    int output = 0;
    uint16_t pid = 0;
    MapContent content = MapContent::TransportPacket;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool hasTime = false;
    int64_t time = 0; // 100 ns units from the program's first PCR
    bool discontinuity = false;
    bool unitStart = false; // a PES packet or payload unit begins here
    // The first PES payload of a PID newly mapped to this output: a new
    // stream for whoever reads the output (a service change in a multiplex).
    bool newMapping = false;
};

class TsDemux {
public:
    using OutputFn = std::function<void(const DemuxData&)>;

    explicit TsDemux(OutputFn fn);
    ~TsDemux();

    // False for a PID above 0x1FFF. Mapping a PID again on the same output
    // changes its content kind.
    bool Map(int output, uint16_t pid, MapContent content);
    bool Unmap(int output, uint16_t pid);
    void UnmapAll(int output);
    std::vector<std::pair<uint16_t, MapContent>> Mappings(int output) const;

    void Feed(const uint8_t* data, size_t size);
    // End of stream: hands out unbounded PES packets still being collected.
    void Flush();
    // A flush or seek: partial packets, timing and sync are dropped (the
    // mappings stay). keepTiming: a break in a running stream (a retune, a
    // live source starting over) keeps the times running on, as a PCR break
    // does, since the graph's stream time runs on too.
    void Reset(bool keepTiming = false);
    // Feeds one 188-byte packet, for callers that frame the stream themselves.
    void FeedPacket(const uint8_t* packet188);

    struct Stats {
        uint64_t packets = 0;
        uint64_t badPackets = 0; // bad adaptation field or transport error flag
        uint64_t ccErrors = 0;
        uint64_t droppedSections = 0;
        uint64_t droppedPes = 0;
        uint64_t syncLosses = 0;
    };
    Stats GetStats() const;
    size_t PacketSize() const { return m_framer.PacketSize(); }
    const PsiDatabase& Psi() const { return m_psi; }

private:
    struct Sub {
        int output;
        MapContent content;
        bool started = false; // a PES payload went out on this mapping
    };
    struct PidState {
        std::vector<Sub> subs;
        bool ccValid = false;
        uint8_t lastCc = 0;
        bool pendingLoss = false; // for packet and payload outputs
        std::unique_ptr<PesAssembler> pes;
        std::unique_ptr<SectionAssembler> sections;
        uint32_t pcrLookup = ~0u; // PSI change count of pcrPid
        uint16_t pcrPid = 0x1FFF;
    };
    struct Clock {
        bool valid = false;
        uint64_t origin = 0; // PCR base (90 kHz) that maps to time 0
        uint64_t last = 0;
        bool broken = false;       // a timing break waits to be marked
        bool pendingBreak = false; // the next PCR starts a new time base
    };

    PidState& State(uint16_t pid);
    void HandlePacket(const TsPacket& pkt);
    void Internal(const TsPacket& pkt, bool ccError);
    void OnPcr(uint16_t pid, uint64_t pcr, bool discontinuity);
    bool TimeFor(PidState& st, uint16_t pid, uint64_t pts, int64_t& out, bool& broken);
    void Prune(uint16_t pid);
    bool DoMap(int output, uint16_t pid, MapContent content);
    bool DoUnmap(int output, uint16_t pid);
    void ApplyPending();

    // Outputs may change mappings from inside a delivery (a parser that
    // selects a service when a table arrives); such changes wait until the
    // packet has been handed out.
    struct PendingOp {
        int kind;
        int output;
        uint16_t pid;
        MapContent content;
    };
    bool m_dispatching = false;
    std::vector<PendingOp> m_pending;

    OutputFn m_fn;
    TsFramer m_framer;
    std::vector<std::unique_ptr<PidState>> m_pids;
    std::map<uint16_t, SectionAssembler> m_internal; // PAT and PMTs for timing
    PsiDatabase m_psi;
    std::map<uint16_t, Clock> m_clocks;
    Stats m_stats;
};

} // namespace tvx::ts
