/*
 * Follows teletext from transport packets to page rows. ProcessPacket picks the PID, checks the
 * continuity counter and joins payloads in m_pes; a PES ends when its stated length is reached or,
 * if that is zero, at the next unit start. EndPes then lets ParsePes walk the units, and
 * DecodeUnit passes each to the assembler of its magazine. A counter gap marks the current PES
 * through m_ccError, which holds until the next unit start. There is no locking here, so the
 * caller must keep calls from overlapping.
 */
#include "TeletextParser.h"

#include <cstring>

#include "TeletextHamming.h"

namespace tvx::ttx {

TeletextParser::TeletextParser(TeletextSink& sink) : m_sink(sink)
{
    m_pes.reserve(kMaxPesBytes);
}

// m_firstTime is kept, so times after a restart still count from the same origin.
void TeletextParser::Start()
{
    m_pid = -1;
    m_ccError = false;
    m_expectedCc = -1;
    m_collecting = false;
    m_pes.clear();
    ResetMagazines();
}

void TeletextParser::ResetMagazines()
{
    for (TeletextPageAssembler& m : m_magazines)
        m.Reset();
}

const TeletextPageAssembler* TeletextParser::Magazine(int m) const
{
    return m >= 1 && m <= 8 ? &m_magazines[m - 1] : nullptr;
}

void TeletextParser::ProcessSample(const uint8_t* data, size_t length)
{
    if (!data)
        return;
    for (size_t off = 0; off + 188 <= length; off += 188)
        ProcessPacket(data + off);
}

// A start packet whose payload opens a private-stream-1 PES.
static bool OpensTeletextPes(const uint8_t* p)
{
    if (!(p[1] & 0x40) || !(p[3] & 0x10))
        return false;
    size_t off = 4;
    if (p[3] & 0x20) {
        // Up to 182 adaptation bytes leave room for at least one payload byte: 4 header bytes, the
        // length byte and 182 make 187.
        if (p[4] > 182)
            return false;
        off = 5 + p[4];
    }
    return off + 4 <= 188 && p[off] == 0 && p[off + 1] == 0 && p[off + 2] == 1 && p[off + 3] == 0xBD;
}

// Called for packets whose PID is not m_pid. A mapping from the sink takes precedence over a PID
// learned from the stream; once a PID has been learned, other PIDs are dropped.
void TeletextParser::CheckPid(const uint8_t* p, int pid, bool* keep)
{
    *keep = false;
    const int mapped = m_sink.MappedPid();
    if (mapped >= 0) {
        if (m_pid >= 0 && m_pid != mapped)
            m_sink.PidChanged();
        m_pid = mapped;
        return;
    }
    // No mapping upstream: the first teletext PES names the PID.
    if (m_pid < 0 && OpensTeletextPes(p)) {
        m_pid = pid;
        *keep = true;
    }
}

// With decode false, or after a counter gap, the collected bytes are thrown away. Either way
// collection stops, and later payloads are ignored until a unit start.
void TeletextParser::EndPes(bool decode)
{
    if (decode && !m_ccError)
        ParsePes(m_pes.data(), m_pes.size());
    m_collecting = false;
    m_pes.clear();
}

void TeletextParser::ProcessPacket(const uint8_t* p)
{
    if (p[0] != 0x47 || (p[1] & 0x80))
        return; // damaged: the continuity check drops its PES
    const int pid = (p[1] & 0x1F) << 8 | p[2];
    if (pid != m_pid) {
        bool keep;
        CheckPid(p, pid, &keep);
        if (!keep)
            return;
    }
    const int a = (p[3] >> 4) & 3;
    const int cc = p[3] & 0x0F;
    const bool hasAdaptation = a == 2 || a == 3;
    const bool hasPayload = a == 1 || a == 3;
    const int discontinuity = hasAdaptation && p[4] > 0 ? p[5] >> 7 : 0;
    // The first packet sets the counter. Later the expected value moves on, modulo 16, for packets
    // with a payload, since adaptation-only packets do not advance it.
    if (m_expectedCc < 0)
        m_expectedCc = cc;
    else if (hasPayload)
        m_expectedCc = (m_expectedCc + 1) & 0x0F;
    // A gap is forgiven if the packet announces a discontinuity; in both cases counting goes on
    // from the value received.
    if (m_expectedCc != cc) {
        if (!discontinuity)
            m_ccError = true;
        m_expectedCc = cc;
    }
    if (p[1] & 0x40) {
        // A PES of unbounded length ends here; a bounded one ended when
        // its last byte came, or was incomplete.
        if (m_collecting && m_pes.size() >= 6 && m_pes[4] == 0 && m_pes[5] == 0)
            EndPes(true);
        // Cleared after the old PES has been dealt with: a gap noticed at this packet means bytes
        // missing from that PES, not from the new one.
        m_ccError = false;
        m_collecting = true;
        m_pes.clear();
    }
    if (!m_collecting)
        return;
    size_t off = 4;
    if (hasAdaptation) {
        // With a payload, at least one byte must be left for it; without one, 183 bytes fill the
        // packet exactly.
        if (p[4] > (hasPayload ? 182 : 183)) {
            EndPes(false);
            return;
        }
        off = 5 + p[4];
    }
    if (!hasPayload)
        return;
    const size_t n = 188 - off;
    if (m_pes.size() + n > kMaxPesBytes) {
        EndPes(false);
        return;
    }
    m_pes.insert(m_pes.end(), p + off, p + 188);
    if (m_pes.size() < 6)
        return;
    if (m_pes[0] != 0 || m_pes[1] != 0 || m_pes[2] != 1) {
        EndPes(false);
        return;
    }
    // The length leaves out the first 6 bytes: a field of 178 means 184 bytes in all, the payload
    // of one packet without adaptation field.
    const size_t length = size_t(m_pes[4]) << 8 | m_pes[5];
    if (length == 0)
        return; // unbounded: up to the next unit start
    if (m_pes.size() == length + 6)
        EndPes(true);
    else if (m_pes.size() > length + 6)
        EndPes(false); // the length does not match the packets
}

bool TeletextParser::ParsePes(const uint8_t* b, size_t n)
{
    if (n < 10 || b[3] != 0xBD)
        return false;
    const size_t headerLength = b[8];
    // The data identifier follows the optional header, so its index has to lie inside the PES.
    if (9 + headerLength >= n)
        return false;
    const uint8_t dataIdentifier = b[9 + headerLength];
    if (dataIdentifier < 0x10 || dataIdentifier > 0x1F)
        return false;
    int64_t time = 0;
    if ((b[7] & 0x80) && headerLength >= 5) {
        // The 33 bits of the PTS lie in five bytes, with marker bits masked or shifted out. It
        // counts at 90 kHz, so 900000 becomes 10000 ms.
        const int64_t pts = int64_t(b[9] & 0x0E) << 29 | int64_t(b[10]) << 22 | int64_t(b[11] & 0xFE) << 14 |
                            int64_t(b[12]) << 7 | int64_t(b[13]) >> 1;
        const int64_t ms = pts / 90;
        if (m_firstTime == 0)
            m_firstTime = ms;
        // Times are relative to the latched PTS; a PES without a PTS keeps time 0.
        time = ms - m_firstTime;
    }
    for (size_t off = 10 + headerLength; off + 2 <= n;) {
        const uint8_t id = b[off];
        const size_t len = b[off + 1];
        if (off + 2 + len > n)
            break;
        // EBU teletext (non-subtitle and subtitle) units; the rest, stuffing
        // included, by their length.
        if ((id == 0x02 || id == 0x03) && len == 44)
            DecodeUnit(b + off + 2, time);
        off += 2 + len;
    }
    return true;
}

void TeletextParser::DecodeUnit(const uint8_t* field, int64_t time)
{
    uint8_t d[44];
    // The bits are turned round before decoding, because the Hamming table expects the first
    // transmitted bit lowest.
    for (int i = 0; i < 44; ++i)
        d[i] = kBitReverseTable[field[i]];
    const int lo = Hamming84(d[2]), hi = Hamming84(d[3]);
    if (lo < 0 || hi < 0)
        return;
    // The low three bits are the magazine and the upper five the packet number: lo = 1 and hi = 2
    // give 0x21, magazine 1, packet 4. Magazine 0 stands for 8.
    const int address = lo | hi << 4;
    int magazine = address & 7;
    if (magazine == 0)
        magazine = 8;
    m_magazines[magazine - 1].AddPacket(address >> 3, d + 4, magazine, time, m_sink);
}

} // namespace tvx::ttx
