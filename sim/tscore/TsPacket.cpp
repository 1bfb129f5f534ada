#include "TsPacket.h"

#include <cstring>

namespace tvx::ts {

bool ParseTsPacket(const uint8_t* p, TsPacket& out)
{
    if (p[0] != kTsSync)
        return false;
    out = TsPacket();
    out.raw = p;
    out.tei = (p[1] & 0x80) != 0;
    out.pusi = (p[1] & 0x40) != 0;
    out.pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    out.scrambling = static_cast<uint8_t>(p[3] >> 6);
    out.hasAdaptation = (p[3] & 0x20) != 0;
    out.hasPayload = (p[3] & 0x10) != 0;
    out.cc = p[3] & 0x0F;
    size_t pos = 4;
    if (out.hasAdaptation) {
        size_t len = p[4];
        // With a payload the field leaves at least one byte for it.
        if (len > (out.hasPayload ? 182u : 183u))
            return false;
        if (len > 0) {
            uint8_t flags = p[5];
            out.discontinuity = (flags & 0x80) != 0;
            out.randomAccess = (flags & 0x40) != 0;
            if ((flags & 0x10) && len >= 7) {
                const uint8_t* c = p + 6;
                out.hasPcr = true;
                out.pcrBase = (uint64_t(c[0]) << 25) | (uint64_t(c[1]) << 17) | (uint64_t(c[2]) << 9) |
                              (uint64_t(c[3]) << 1) | (c[4] >> 7);
                out.pcrExt = static_cast<uint16_t>(((c[4] & 1) << 8) | c[5]);
            }
        }
        pos = 5 + len;
    }
    if (out.hasPayload && pos < kTsPacketSize) {
        out.payload = p + pos;
        out.payloadSize = kTsPacketSize - pos;
    } else {
        out.hasPayload = false;
    }
    return true;
}

size_t TsFramer::DetectStride(const uint8_t* data, size_t size, size_t offset, int confirm)
{
    static const size_t kStrides[] = {188, 192, 204};
    for (size_t stride : kStrides) {
        // In a 192-byte packet the sync byte follows a 4-byte prefix; the
        // caller hands the offset of the sync byte either way.
        if (offset + (confirm - 1) * stride >= size)
            continue;
        int n = 0;
        while (n < confirm && data[offset + n * stride] == kTsSync)
            ++n;
        if (n == confirm)
            return stride;
    }
    return 0;
}

void TsFramer::Reset()
{
    m_carry.clear();
    m_stride = 0;
}

// Works on `data`, returns how many bytes were consumed; the rest is carried
// to the next call. A locked framer needs one whole packet plus the next sync
// byte (to tell a packet from garbage after it); searching needs enough bytes
// for three sync bytes in a row.
size_t TsFramer::Process(const uint8_t* data, size_t size, bool final)
{
    size_t pos = 0;
    for (;;) {
        if (m_stride) {
            // Position `pos` is the start of a record; its sync byte sits at
            // +4 for 192-byte packets.
            size_t syncOff = m_stride == 192 ? 4 : 0;
            if (pos + m_stride > size)
                return pos;
            if (data[pos + syncOff] != kTsSync) {
                ++m_syncLosses;
                m_stride = 0;
                pos += syncOff + 1;
                ++m_skipped;
                continue;
            }
            // Check that the next record starts where expected; at the end of
            // the data wait for it unless this is the last call.
            if (pos + m_stride + syncOff >= size && !final)
                return pos;
            if (pos + m_stride + syncOff < size && data[pos + m_stride + syncOff] != kTsSync) {
                // Garbage follows this packet: hand the packet out, then search.
                ++m_packets;
                m_fn(data + pos + syncOff);
                pos += m_stride;
                ++m_syncLosses;
                m_stride = 0;
                continue;
            }
            ++m_packets;
            m_fn(data + pos + syncOff);
            pos += m_stride;
            continue;
        }
        // Search for a sync byte that repeats at one of the strides.
        const void* hit = pos < size ? memchr(data + pos, kTsSync, size - pos) : nullptr;
        if (!hit) {
            m_skipped += size - pos;
            return size;
        }
        size_t at = static_cast<const uint8_t*>(hit) - data;
        m_skipped += at - pos;
        pos = at;
        if (pos + 2 * 204 >= size && !final)
            return pos; // not enough look-ahead yet
        size_t stride = DetectStride(data, size, pos, 3);
        if (!stride) {
            if (final && pos + 2 * 204 >= size)
                return size;
            ++pos;
            ++m_skipped;
            continue;
        }
        m_stride = stride;
        if (stride == 192) {
            // The record starts 4 bytes before the sync byte; a first packet
            // whose prefix was cut off is still handed out.
            if (pos < 4) {
                ++m_packets;
                m_fn(data + pos);
                pos += 188;
                continue;
            }
            pos -= 4;
        }
    }
}

void TsFramer::Feed(const uint8_t* data, size_t size)
{
    if (m_carry.empty()) {
        size_t used = Process(data, size, false);
        m_carry.assign(data + used, data + size);
        return;
    }
    m_carry.insert(m_carry.end(), data, data + size);
    size_t used = Process(m_carry.data(), m_carry.size(), false);
    m_carry.erase(m_carry.begin(), m_carry.begin() + used);
}

void TsFramer::Flush()
{
    if (!m_carry.empty())
        Process(m_carry.data(), m_carry.size(), true);
    m_carry.clear();
}

} // namespace tvx::ts
