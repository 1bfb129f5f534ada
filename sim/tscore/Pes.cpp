/*
 * Collects transport payloads in one buffer until a PES packet is whole, then checks its header
 * and hands the payload to a callback. Push starts, extends or drops the packet, and both Push and
 * Flush finish it through Complete, which relies on ParsePesHeader for the lengths. Lost data is
 * remembered in one flag, which the next packet delivered carries and clears. The callback gets
 * pointers into the buffer, so it must copy whatever it keeps.
 */
#include "Pes.h"

namespace tvx::ts {

bool PesHasOptionalHeader(uint8_t id)
{
    switch (id) {
    case 0xBC:
    case 0xBE:
    case 0xBF:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF8:
    case 0xFF: return false;
    default: return true;
    }
}

// The 33 bits lie in five bytes as groups of 3, 15 and 15, each followed by a marker bit that is
// masked or shifted out: 21 00 05 BF 21 gives 65536 + 24448 + 16 = 90000.
static uint64_t ReadTimestamp(const uint8_t* p)
{
    return (uint64_t(p[0] & 0x0E) << 29) | (uint64_t(p[1]) << 22) | (uint64_t(p[2] & 0xFE) << 14) |
           (uint64_t(p[3]) << 7) | (p[4] >> 1);
}

bool ParsePesHeader(const uint8_t* d, size_t size, PesHeader& out)
{
    out = PesHeader();
    if (size < 6 || d[0] != 0 || d[1] != 0 || d[2] != 1)
        return false;
    out.streamId = d[3];
    out.packetLength = static_cast<uint16_t>((d[4] << 8) | d[5]);
    if (!PesHasOptionalHeader(out.streamId)) {
        out.headerSize = 6;
        return true;
    }
    if (size < 9 || (d[6] & 0xC0) != 0x80)
        return false;
    size_t hdrLen = d[8];
    if (9 + hdrLen > size)
        return false;
    // The packet length also counts the 3 bytes before the optional fields. Without this test
    // Complete could subtract a header larger than the packet and wrap.
    if (out.packetLength && 3 + hdrLen > out.packetLength)
        return false;
    uint8_t flags = d[7] >> 6;
    if (flags == 2 || flags == 3) {
        if (hdrLen < 5)
            return false;
        out.hasPts = true;
        out.pts = ReadTimestamp(d + 9);
        if (flags == 3) {
            if (hdrLen < 10)
                return false;
            out.hasDts = true;
            out.dts = ReadTimestamp(d + 14);
        }
    }
    out.headerSize = 9 + hdrLen;
    return true;
}

void PesAssembler::Reset()
{
    // A packet cut off here is lost: the next one says so, as after lost
    // packets (a live source that starts over drops its last picture).
    m_pendingDiscontinuity = m_active && !m_buf.empty();
    m_buf.clear();
    m_active = false;
}

void PesAssembler::Complete(const PacketFn& fn)
{
    m_active = false;
    PesHeader h;
    if (!ParsePesHeader(m_buf.data(), m_buf.size(), h)) {
        ++m_dropped;
        m_pendingDiscontinuity = true;
        m_buf.clear();
        return;
    }
    size_t end = m_buf.size();
    if (h.packetLength) {
        size_t want = 6 + size_t(h.packetLength);
        if (end < want) {
            // Cut short by the next start: data was lost.
            ++m_dropped;
            m_pendingDiscontinuity = true;
            m_buf.clear();
            return;
        }
        end = want;
    }
    Packet pkt{&h, m_buf.data() + h.headerSize, end - h.headerSize, m_pendingDiscontinuity};
    m_pendingDiscontinuity = false;
    fn(pkt);
    m_buf.clear();
}

void PesAssembler::Push(const uint8_t* payload, size_t size, bool pusi, bool ccError, const PacketFn& fn)
{
    if (ccError && m_active) {
        ++m_dropped;
        m_active = false;
        m_buf.clear();
        m_pendingDiscontinuity = true;
    } else if (ccError) {
        m_pendingDiscontinuity = true;
    }
    if (pusi) {
        // A new start ends an unbounded packet; a bounded one still open here is short, and
        // Complete drops it.
        if (m_active)
            Complete(fn);
        m_buf.assign(payload, payload + size);
        m_active = true;
    } else if (m_active) {
        if (m_buf.size() + size > m_max) {
            ++m_dropped;
            m_active = false;
            m_buf.clear();
            m_pendingDiscontinuity = true;
            return;
        }
        m_buf.insert(m_buf.end(), payload, payload + size);
    } else {
        return; // the middle of a packet whose start we did not see
    }
    // A bounded packet is handed out as soon as it is whole.
    if (m_buf.size() >= 6) {
        // A length of 8 makes the packet whole at 14 bytes; Complete leaves out bytes beyond that.
        size_t len = (size_t(m_buf[4]) << 8) | m_buf[5];
        if (len && m_buf.size() >= 6 + len)
            Complete(fn);
    }
}

void PesAssembler::Flush(const PacketFn& fn)
{
    if (m_active)
        Complete(fn);
}

} // namespace tvx::ts
