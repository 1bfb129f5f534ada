/*
 * Models reception from a text table of multiplexes. The parser turns the table into entries;
 * SimFrontEnd matches a tuning and a DiSEqC switch position against them and derives presence,
 * lock and level from the time passed in; SimTsSource then plays the chosen entry's file at the
 * rate its clock references imply. Nothing here reads a clock: callers supply milliseconds and
 * must use one time base throughout. A generation number, raised when the selection changes, tells
 * the streaming side to start over. The last part maps device names to card families.
 */
#include "SimMuxTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TsPacket.h"

namespace {

// Also used for ATSC; Find gives only satellite entries the wider tolerance.
constexpr uint32_t kTerrestrialToleranceKHz = 250;
constexpr uint32_t kSatelliteToleranceKHz = 3000;
constexpr uint32_t kIfMinKHz = 950000, kIfMaxKHz = 2150000; // what a satellite tuner takes
constexpr double kDefaultBytesPerSecond = 500000.0;         // 4 Mbit/s

bool ParseUnsigned(const std::string& text, uint32_t* out)
{
    // Ten digits at most, so strtoull cannot overflow and the range check below is reliable:
    // "4294967295" passes and "4294967296" does not. A sign or a blank is refused, and out is
    // written only on success.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (v > 0xFFFFFFFFull)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool ParseLong(const std::string& text, long* out)
{
    if (text.empty() || text.size() > 11)
        return false;
    size_t start = text[0] == '-' ? 1 : 0;
    // A lone "-" has no digits after the sign and is refused here.
    if (start == text.size() || text.find_first_not_of("0123456789", start) != std::string::npos)
        return false;
    *out = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// "STRENGTH" or "STRENGTH/QUALITY".
bool ParseLevel(const std::string& text, long* strength, long* quality)
{
    // Without a slash, substr takes the whole text. "130" gives strength 130 and quality 100, "-5"
    // gives -5 and 0, and "60/80" gives both as written. Strength has no range check; an explicit
    // quality must lie within 0 to 100.
    const size_t slash = text.find('/');
    if (!ParseLong(text.substr(0, slash), strength))
        return false;
    if (slash == std::string::npos) {
        *quality = std::clamp(*strength, 0L, 100L);
        return true;
    }
    return ParseLong(text.substr(slash + 1), quality) && *quality >= 0 && *quality <= 100;
}

std::string Resolve(const std::string& folder, const std::string& file)
{
    // A drive letter such as "C:" counts as absolute. Anything else is taken relative to the
    // table's folder: "a.ts" in "tables" becomes "tables/a.ts".
    const bool absolute = !file.empty() && (file[0] == '/' || file[0] == '\\' || (file.size() > 1 && file[1] == ':'));
    if (absolute || folder.empty())
        return file;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + file : folder + "/" + file;
}

bool SameVoltage(char entryPol, long tunedPol)
{
    // 18 V selects horizontal (and left-hand circular), 13 V vertical (and
    // right-hand); a tune without a polarisation leaves the LNB at 13 V.
    const bool entryHigh = entryPol == 'H' || entryPol == 'L';
    // Any other polarisation value counts as low, so an untouched setting matches V and R entries
    // but not H or L.
    const bool tunedHigh = tunedPol == SIM_POL_LINEAR_H || tunedPol == SIM_POL_CIRCULAR_L;
    return entryHigh == tunedHigh;
}

uint32_t Distance(uint32_t a, uint32_t b)
{
    // Subtracting the smaller from the larger keeps the unsigned result from wrapping round.
    return a > b ? a - b : b - a;
}

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool ParseSimMuxTable(const std::string& text, const std::string& folder, SimMuxTable* table, std::string* error)
{
    // Parsing fills a local table that is copied out only at the end, so after an error the
    // caller's table is unchanged. The settings lines apply to the whole table wherever they
    // stand, and a repeated one replaces the earlier.
    SimMuxTable parsed;
    std::istringstream lines(text);
    std::string line;
    unsigned number = 0;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // The rest of the line from '#' on is dropped and what remains is split at white space, so
        // a file name in the table can contain neither.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        const std::string& kind = w[0];
        SimMuxEntry e;
        e.line = number;
        if (kind == "lockdelay") {
            uint32_t ms;
            if (w.size() != 2 || !ParseUnsigned(w[1], &ms) || ms > 60000)
                return fail("lockdelay takes milliseconds (0-60000)");
            parsed.lockDelayMs = ms;
            continue;
        }
        if (kind == "dish") {
            uint32_t low = 0, high = 0;
            if (w.size() < 2 || w.size() > 3 || !ParseUnsigned(w[1], &low) || low == 0 ||
                (w.size() == 3 && !ParseUnsigned(w[2], &high)))
                return fail("dish takes one or two oscillator frequencies in kHz");
            parsed.dishLowKHz = low;
            // With a single frequency this stores 0, which Find takes as a dish without a
            // high-band oscillator.
            parsed.dishHighKHz = high;
            continue;
        }
        // Index of the file word; the level follows directly. Each branch checks the word count
        // first, so fileAt + 1 stays in range: a dvbt line has 5 words, with the file at 3 and the
        // level at 4.
        size_t fileAt = 0;
        if (kind == "dvbt") {
            e.system = SimSystem::Terrestrial;
            // A bandwidth of 0 is accepted and matches any tuned bandwidth in Find.
            if (w.size() != 5 || !ParseUnsigned(w[1], &e.frequencyKHz) || !ParseUnsigned(w[2], &e.bandwidthMHz) ||
                e.bandwidthMHz > 10)
                return fail("dvbt takes kHz, bandwidth (MHz), file and level");
            fileAt = 3;
        } else if (kind == "atsc") {
            e.system = SimSystem::Atsc;
            if (w.size() != 4 || !ParseUnsigned(w[1], &e.frequencyKHz))
                return fail("atsc takes kHz, file and level");
            fileAt = 2;
        } else if (kind == "dvbs") {
            e.system = SimSystem::Satellite;
            uint32_t port = 0;
            // The order of the tests matters: the word count must hold before w[2] and the others
            // are read. Port 0 means the entry is received on whichever port is selected.
            if (w.size() != 7 || !ParseUnsigned(w[1], &e.frequencyKHz) || w[2].size() != 1 ||
                std::string("HVLR").find(w[2][0]) == std::string::npos || !ParseUnsigned(w[3], &e.symbolRate) ||
                !ParseUnsigned(w[4], &port) || port > 4)
                return fail("dvbs takes kHz, polarisation (H, V, L or R), ksymbol/s, port (0-4), file and level");
            e.polarisation = w[2][0];
            e.port = port;
            fileAt = 5;
        } else {
            return fail("unknown entry \"" + kind + "\"");
        }
        if (e.frequencyKHz == 0)
            return fail("frequency 0");
        if (!ParseLevel(w[fileAt + 1], &e.strength, &e.quality))
            return fail("bad level \"" + w[fileAt + 1] + "\"");
        e.file = Resolve(folder, w[fileAt]);
        parsed.entries.push_back(e);
    }
    // A null table turns the call into a syntax check.
    if (table)
        *table = parsed;
    return true;
}

bool LoadSimMuxTable(const std::string& path, SimMuxTable* table, std::string* error)
{
    // Binary mode leaves carriage returns in the text, but the parser splits at white space and so
    // drops them.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    return ParseSimMuxTable(text.str(), folder, table, error);
}

// ---------------------------------------------------------------------------

uint32_t SimFrontEnd::IntermediateKHz(const SimTuning& t, bool* highBand)
{
    // The high band needs both a switch frequency and a high oscillator, and begins at the switch
    // frequency itself. With oscillators 9750000 and 10600000 and the switch at 11700000, a tune
    // to 11747000 is high band and gives 11747000 - 10600000 = 1147000 kHz.
    const bool high = t.switchKHz > 0 && t.highOscillatorKHz > 0 && t.frequencyKHz >= t.switchKHz;
    if (highBand)
        *highBand = high;
    const uint32_t lo = high ? t.highOscillatorKHz : t.lowOscillatorKHz;
    // Without an oscillator the tuned figure is taken as the intermediate frequency already. The
    // distance also covers LNBs whose oscillator lies above the signal.
    return lo == 0 ? t.frequencyKHz : Distance(t.frequencyKHz, lo);
}

// Returns the nearest entry that passes every filter, or null. The pointer leads into
// table.entries, so it is valid only while that table exists unchanged.
const SimMuxEntry* SimFrontEnd::Find(const SimMuxTable& table, SimSystem system, const SimTuning& t, unsigned port)
{
    if (t.frequencyKHz == 0)
        return nullptr;
    const SimMuxEntry* best = nullptr;
    uint32_t bestDistance = 0;
    bool highBand = false;
    const uint32_t ifKHz = system == SimSystem::Satellite ? IntermediateKHz(t, &highBand) : 0;
    if (system == SimSystem::Satellite && (ifKHz < kIfMinKHz || ifKHz > kIfMaxKHz))
        return nullptr;
    for (const SimMuxEntry& e : table.entries) {
        if (e.system != system)
            continue;
        uint32_t distance;
        if (system == SimSystem::Satellite) {
            // Where the dish's own LNB puts this transponder for the band
            // the tone selects.
            const uint32_t lo = highBand && table.dishHighKHz ? table.dishHighKHz : table.dishLowKHz;
            // Satellite entries are compared at the intermediate frequency, so wrong oscillator
            // settings in the tuning miss just as on a real dish. With a high oscillator of
            // 10600000, an entry at 11747000 lies at 1147000; a tune arriving at 1148000 is 1000
            // kHz away and within tolerance.
            distance = Distance(Distance(e.frequencyKHz, lo), ifKHz);
            if (distance > kSatelliteToleranceKHz)
                continue;
            if (!SameVoltage(e.polarisation, t.polarisation))
                continue;
            if (e.port != 0 && e.port != port)
                continue;
            // Rates may differ by one percent, and by at least 1. For an entry of 27500 the limit
            // is 275, so 27300 matches and 27200 does not. A rate of 0 on either side skips the
            // test.
            if (e.symbolRate && t.symbolRate && Distance(e.symbolRate, t.symbolRate) > std::max(1u, e.symbolRate / 100))
                continue;
        } else {
            distance = Distance(e.frequencyKHz, t.frequencyKHz);
            if (distance > kTerrestrialToleranceKHz)
                continue;
            // Compared only when both sides give a bandwidth.
            if (system == SimSystem::Terrestrial && e.bandwidthMHz && t.bandwidthMHz &&
                e.bandwidthMHz != t.bandwidthMHz)
                continue;
        }
        // Strictly smaller, so of two equally near entries the one listed first wins.
        if (!best || distance < bestDistance) {
            best = &e;
            bestDistance = distance;
        }
    }
    return best;
}

void SimFrontEnd::Select(uint64_t nowMs)
{
    const SimMuxEntry* entry = m_table ? Find(*m_table, m_system, m_tuned, m_port) : nullptr;
    // The same multiplex again (a repeated request, a retune to the same
    // channel) keeps the lock and the stream.
    const bool same = entry && m_entry && m_entryTable == m_table && entry == m_entry;
    if (same)
        return;
    m_entry = entry;
    m_entryTable = m_table;
    // Lock is a point in time, not a timer: with a delay of 500 a tune at 10000 is locked from
    // 10500 on.
    m_lockAtMs = nowMs + (m_table ? m_table->lockDelayMs : 0);
    ++m_generation;
}

void SimFrontEnd::Tune(const SimTuning& tuning, uint64_t nowMs)
{
    m_tuned = tuning;
    // Lets a later switch command repeat the selection; before the first tune there is nothing to
    // select.
    m_tunedOnce = true;
    Select(nowMs);
}

bool SimFrontEnd::Diseqc(uint32_t command, uint32_t, uint64_t nowMs)
{
    // Each command moves one of two independent switches and leaves the other as it was. A number
    // not listed returns false and changes nothing.
    switch (command) {
    case 34: m_positionB = false; break;
    case 38: m_positionB = true; break;
    case 35: m_optionB = false; break;
    case 39: m_optionB = true; break;
    case 3:
    case 96:
    case 99:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 107: return true; // the positioner: the simulated dish does not move
    default: return false;
    }
    // Position counts one and option two: both at A is port 1, position B alone is 2, option B
    // alone is 3, and both at B is 4.
    const unsigned port = 1 + (m_optionB ? 2 : 0) + (m_positionB ? 1 : 0);
    if (port != m_port) {
        m_port = port;
        // A port change acts on the last tuning at once, without a new tune, and may find another
        // multiplex or none.
        if (m_tunedOnce)
            Select(nowMs);
    }
    return true;
}

SimFrontEnd::Signal SimFrontEnd::Read(uint64_t nowMs) const
{
    Signal s;
    s.generation = m_generation;
    s.entry = m_entry;
    if (!m_entry)
        return s;
    s.present = true;
    // Worked out afresh at each call, so the state changes with time alone. Strength shows as soon
    // as an entry is selected, quality only from lock on.
    s.locked = nowMs >= m_lockAtMs;
    s.strength = m_entry->strength;
    s.quality = s.locked ? m_entry->quality : 0;
    return s;
}

// ---------------------------------------------------------------------------

bool SimTsSource::LoadBytes(const std::vector<uint8_t>& bytes)
{
    m_packets.clear();
    // The framer hands over one packet of 188 bytes at a time. They are stored back to back, so
    // packet i starts at i * 188; the rest of the class relies on that.
    tvx::ts::TsFramer framer([this](const uint8_t* p) { m_packets.insert(m_packets.end(), p, p + 188); });
    framer.Feed(bytes.data(), bytes.size());
    framer.Flush();
    m_sent = 0;
    m_wrapped = false;
    // Stays in force when the file has no usable pair of clock references.
    m_rate = kDefaultBytesPerSecond;
    // The multiplex rate from the first and last clock reference of the
    // first PID that carries them.
    int pcrPid = -1;
    size_t firstIndex = 0, lastIndex = 0;
    uint64_t firstPcr = 0, lastPcr = 0;
    bool haveFirst = false;
    const size_t count = PacketCount();
    for (size_t i = 0; i < count; ++i) {
        tvx::ts::TsPacket p;
        if (!tvx::ts::ParseTsPacket(&m_packets[i * 188], p) || !p.hasPcr)
            continue;
        if (pcrPid < 0)
            pcrPid = p.pid;
        if (p.pid != pcrPid)
            continue;
        // The base counts at 90 kHz and the extension at 27 MHz, so this is the full clock in 27
        // MHz ticks.
        const uint64_t pcr = p.pcrBase * 300 + p.pcrExt;
        if (!haveFirst) {
            haveFirst = true;
            firstPcr = pcr;
            // References at or below the first are ignored, so a clock that restarts lower does
            // not give a negative span. The last one above the first marks the end.
            firstIndex = i;
        } else if (pcr > firstPcr) {
            lastPcr = pcr;
            lastIndex = i;
        }
    }
    if (lastIndex > firstIndex && lastPcr > firstPcr) {
        // Bytes between the two references over the time between them: 1000 packets across
        // 27000000 ticks, one second, give 188000 bytes per second.
        const double rate =
            static_cast<double>(lastIndex - firstIndex) * 188.0 * 27e6 / static_cast<double>(lastPcr - firstPcr);
        // A result outside these bounds is discarded and the default rate stays.
        if (rate >= 10000.0 && rate <= 20e6)
            m_rate = rate;
    }
    return count > 0;
}

bool SimTsSource::Load(const std::string& path, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Set before the content is examined, so a file without packets still becomes the current
    // path. Callers have to look at PacketCount as well as Path.
    m_path = path;
    if (!LoadBytes(bytes)) {
        if (error)
            *error = "no transport-stream packets in " + path;
        return false;
    }
    return true;
}

void SimTsSource::Start(uint64_t nowMs)
{
    m_startMs = nowMs;
    m_sent = 0;
    m_wrapped = false;
}

void SimTsSource::Resync(uint64_t nowMs)
{
    // Moves the start back by the playing time of what was already sent, so the next packet is due
    // now and no backlog builds up. After 1000 packets at 188000 bytes per second that is 1000 ms.
    // The position in the file is kept, unlike in Start.
    const uint64_t back = static_cast<uint64_t>(static_cast<double>(m_sent) * 188000.0 / m_rate);
    m_startMs = nowMs > back ? nowMs - back : 0;
}

uint64_t SimTsSource::Due(uint64_t nowMs) const
{
    if (m_packets.empty())
        return 0;
    const double elapsed = nowMs > m_startMs ? static_cast<double>(nowMs - m_startMs) : 0.0;
    // The 1 makes the first packet due at the start itself. At 188000 bytes per second, one packet
    // per millisecond, 11 packets are due in total after 10 ms.
    const uint64_t total = 1 + static_cast<uint64_t>(elapsed * m_rate / 188000.0);
    return total > m_sent ? total - m_sent : 0;
}

uint64_t SimTsSource::WaitMs(uint64_t nowMs) const
{
    if (m_packets.empty())
        return 1000;
    if (Due(nowMs) > 0)
        return 0;
    // The moment packet number m_sent falls due, rounded up to a whole millisecond so that a
    // caller does not wake too early. With 11 sent at one packet per millisecond that is 11 ms, so
    // at 10 ms the wait is 1.
    const double at = std::ceil(static_cast<double>(m_sent) * 188000.0 / m_rate);
    const double elapsed = nowMs > m_startMs ? static_cast<double>(nowMs - m_startMs) : 0.0;
    return at > elapsed ? static_cast<uint64_t>(at - elapsed) : 0;
}

size_t SimTsSource::Take(uint64_t nowMs, uint8_t* out, size_t maxPackets)
{
    const size_t count = PacketCount();
    if (count == 0)
        return 0;
    const uint64_t due = Due(nowMs);
    // The output must have room for maxPackets * 188 bytes. Packets that do not fit stay due and
    // come with the next call.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(due, maxPackets));
    for (size_t i = 0; i < n; ++i) {
        const size_t at = static_cast<size_t>((m_sent + i) % count);
        // m_sent counts on across loops and only the remainder picks the packet. With 100 packets
        // and 95 sent, taking 10 reaches number 100, which is packet 0 again and sets the flag;
        // the very first packet does not.
        if (at == 0 && m_sent + i > 0)
            m_wrapped = true;
        std::copy_n(&m_packets[at * 188], 188, out + i * 188);
    }
    m_sent += n;
    return n;
}

// ---------------------------------------------------------------------------

const std::vector<SimBdaFamily>& SimBdaFamilies()
{
    // Built once on the first call and not changed afterwards, so pointers into it from
    // FindSimBdaFamily stay valid while the program runs.
    static const std::vector<SimBdaFamily> families = {
        {"Zentavo DVB-T Digital Capture", "Zentavo DVB-T DVBT Tuner", SimSystem::Terrestrial, false},
        {"Zentavo Hybrid A+DVB-T Digital Capture", "Zentavo Hybrid A+DVB-T DVBT Tuner", SimSystem::Terrestrial, false},
        {"Zentavo Dual A+DVB-T Digital Capture", "Zentavo Dual A+DVB-T DVBT Tuner", SimSystem::Terrestrial, false},
        {"Zentavo BDA Digital Capture", "Zentavo BDA DVBT Tuner", SimSystem::Terrestrial, false},
        {"Zentavo K310 BDA Digital Capture", "Zentavo K310 BDA DVBT Tuner", SimSystem::Terrestrial, false},
        {"Zentavo K350 BDA Digital Capture", "Zentavo K350 BDA DVBT Tuner", SimSystem::Terrestrial, false},
        {"Zentavo DVB-S Digital Capture", "Zentavo DVB-S DVBS Tuner", SimSystem::Satellite, false},
        {"Zentavo 4417x AVStream TS Capture", "Zentavo 4417x BDA Tuner/Demod", SimSystem::Terrestrial, false},
        {"Telvix Zentavo R410 DVB-T Video Capture 1", "Telvix Zentavo R410 DVB-T Tuner 1", SimSystem::Terrestrial,
         true},
        {"Telvix Zentavo R410 DVB-T Video Capture 2", "Telvix Zentavo R410 DVB-T Tuner 2", SimSystem::Terrestrial,
         true},
        {"Zentavo Q4610 Digital Video", "Zentavo Q4610 DTV Tuner", SimSystem::Terrestrial, false},
        {"Zentavo Q5040 Digital Video", "Zentavo Q5040 DTV Tuner", SimSystem::Atsc, false},
        {"Zentavo Q5 BDA Capture", "Zentavo Q5 BDA TVTuner", SimSystem::Terrestrial, false},
        {"Zentavo Q270 BDA Digital Capture", "Zentavo Q270 BDA Digital Tuner", SimSystem::Terrestrial, false},
        {"Zentavo TV Q120", nullptr, SimSystem::Terrestrial, false},
    };
    return families;
}

const SimBdaFamily* FindSimBdaFamily(const std::string& friendlyName)
{
    const std::string name = Lower(friendlyName);
    for (const SimBdaFamily& f : SimBdaFamilies()) {
        // The whole name must match, apart from case; either of a family's two names finds it. The
        // null test comes first because a family may have no tuner, and a string cannot be built
        // from a null pointer.
        if (name == Lower(f.receiver) || (f.tuner && name == Lower(f.tuner)))
            return &f;
    }
    return nullptr;
}
