// What the simulated cards receive: the multiplex table (which frequencies
// carry which transport-stream file at which signal level), the front end
// that a tune and the dish settings select an entry with, and the looping
// real-time source of one file's packets. Platform-free.
//
// Table file, one entry or setting a line; '#' starts a comment:
//   lockdelay MS                        time from a tune to lock (default 300)
//   dish LOW_KHZ [HIGH_KHZ]             the dish's LNB oscillators (default
//                                       9750000 10600000; the 22 kHz tone
//                                       selects the high one)
//   dvbt KHZ BANDWIDTH_MHZ FILE LEVEL   terrestrial multiplex (bandwidth 0: any)
//   atsc KHZ FILE LEVEL                 ATSC multiplex
//   dvbs KHZ POL SYMBOLRATE PORT FILE LEVEL
//                                       satellite transponder: POL H, V, L or
//                                       R; SYMBOLRATE in ksymbol/s (0: any);
//                                       PORT the DiSEqC switch port 1-4 of its
//                                       dish, 0 without a switch
// LEVEL is the strength, optionally "/QUALITY" (percent; default the
// strength clamped to 0..100). A relative FILE is taken from the table's folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class SimSystem {
    Terrestrial,
    Satellite,
    Atsc
};

struct SimMuxEntry {
    SimSystem system = SimSystem::Terrestrial;
    uint32_t frequencyKHz = 0;
    uint32_t bandwidthMHz = 0; // terrestrial; 0 = any
    char polarisation = 0;     // satellite: 'H', 'V', 'L' or 'R'
    uint32_t symbolRate = 0;   // satellite, ksymbol/s; 0 = any
    unsigned port = 0;         // satellite: DiSEqC switch port, 0 = none
    std::string file;
    long strength = 0;
    long quality = 0;
    unsigned line = 0; // in the table file
};

struct SimMuxTable {
    std::vector<SimMuxEntry> entries;
    unsigned lockDelayMs = 300;
    uint32_t dishLowKHz = 9750000;
    uint32_t dishHighKHz = 10600000;
};

// False with "line N: why" for a line it cannot read.
bool ParseSimMuxTable(const std::string& text, const std::string& folder, SimMuxTable* table, std::string* error);
bool LoadSimMuxTable(const std::string& path, SimMuxTable* table, std::string* error);

// BDA polarisation values, as tune requests carry them.
enum : long {
    SIM_POL_LINEAR_H = 1,
    SIM_POL_LINEAR_V = 2,
    SIM_POL_CIRCULAR_L = 3,
    SIM_POL_CIRCULAR_R = 4
};

// What the front end is set to (the network provider's values and the card's
// own properties).
struct SimTuning {
    uint32_t frequencyKHz = 0;
    uint32_t bandwidthMHz = 0;                                           // 0: the card's default
    long polarisation = 0;                                               // SIM_POL_..., 0 none
    uint32_t symbolRate = 0;                                             // ksymbol/s, 0 = automatic
    uint32_t lowOscillatorKHz = 0, highOscillatorKHz = 0, switchKHz = 0; // 0 = not set
};

// One front end of a card: tuning state, lock timing, DiSEqC switch.
class SimFrontEnd {
public:
    explicit SimFrontEnd(SimSystem system) : m_system(system) {}

    SimSystem System() const { return m_system; }
    // The table used by the next tune.
    void SetTable(std::shared_ptr<const SimMuxTable> table) { m_table = std::move(table); }

    // Tunes to `tuning` at time nowMs; a tune to the same multiplex keeps the lock.
    void Tune(const SimTuning& tuning, uint64_t nowMs);
    const SimTuning& Tuned() const { return m_tuned; }

    // A DiSEqC command; the switch commands move the port (and so what the
    // dish delivers). True when the command is one the card knows.
    bool Diseqc(uint32_t command, uint32_t value, uint64_t nowMs);
    unsigned Port() const { return m_port; }

    struct Signal {
        bool present = false; // a listed multiplex is there
        bool locked = false;  // and the lock delay is over
        long strength = 0;
        long quality = 0;
        const SimMuxEntry* entry = nullptr; // valid while the table is held
        uint64_t generation = 0;            // changes at every new multiplex
    };
    Signal Read(uint64_t nowMs) const;

    // The entry a tune with these settings receives, or null.
    static const SimMuxEntry* Find(const SimMuxTable& table, SimSystem system, const SimTuning& tuning, unsigned port);
    // The intermediate frequency a satellite tune asks the tuner for, and the
    // band (22 kHz tone) it selects.
    static uint32_t IntermediateKHz(const SimTuning& tuning, bool* highBand);

private:
    void Select(uint64_t nowMs);

    SimSystem m_system;
    std::shared_ptr<const SimMuxTable> m_table;
    SimTuning m_tuned;
    bool m_tunedOnce = false;
    unsigned m_port = 1; // a committed switch starts on port 1
    bool m_optionB = false, m_positionB = false;
    const SimMuxEntry* m_entry = nullptr;
    std::shared_ptr<const SimMuxTable> m_entryTable; // keeps m_entry valid
    uint64_t m_lockAtMs = 0;
    uint64_t m_generation = 0;
};

// One file's packets, delivered in real time and looping.
class SimTsSource {
public:
    // Reads and frames the file (188-, 192- or 204-byte packets; 188-byte
    // packets come out). False when it holds no packet.
    bool Load(const std::string& path, std::string* error);
    bool LoadBytes(const std::vector<uint8_t>& bytes);

    size_t PacketCount() const { return m_packets.size() / 188; }
    // Bytes a second, from the file's clock references (PCR); a file without
    // two of them on one PID plays at 4 Mbit/s.
    double BytesPerSecond() const { return m_rate; }
    const std::string& Path() const { return m_path; }

    // Starts the clock at nowMs from the first packet.
    void Start(uint64_t nowMs);
    // Moves the clock so that the next packet is due at nowMs (after a pause
    // a live stream goes on from now, it does not catch up).
    void Resync(uint64_t nowMs);
    // Packets due by nowMs that were not handed out yet.
    uint64_t Due(uint64_t nowMs) const;
    // Milliseconds until the next packet is due (0 when one is due).
    uint64_t WaitMs(uint64_t nowMs) const;
    // Copies up to maxPackets due packets into out (looping at the end of the
    // file); the number copied.
    size_t Take(uint64_t nowMs, uint8_t* out, size_t maxPackets);
    // True once when the next packets follow a jump back to the file's start.
    bool Wrapped() const { return m_wrapped; }
    void ClearWrapped() { m_wrapped = false; }

private:
    std::string m_path;
    std::vector<uint8_t> m_packets; // 188-byte packets back to back
    double m_rate = 500000.0;
    uint64_t m_startMs = 0;
    uint64_t m_sent = 0;
    bool m_wrapped = false;
};

// How a card of one family behaves, from its filters' FriendlyName.
struct SimBdaFamily {
    const char* receiver;
    const char* tuner; // null: the receiver is the tuner as well
    SimSystem system;
    bool dvbtCommands; // the receiver answers the DVB-T command set
};
// The family whose receiver or tuner has this name (ASCII case ignored); null
// for a name no family has.
const SimBdaFamily* FindSimBdaFamily(const std::string& friendlyName);
const std::vector<SimBdaFamily>& SimBdaFamilies();
