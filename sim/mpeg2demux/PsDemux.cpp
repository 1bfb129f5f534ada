/*
 * Splits an MPEG program stream that arrives in pieces of any size into packs and PES packets, and
 * hands the mapped packets to the output callback. Feed joins new bytes to the carried tail and
 * calls Unit until it asks for more data; Unit measures one pack or packet, and Pes parses the
 * header and walks the mappings. The first pack's clock becomes the origin for sample times, so
 * packets before it go out untimed. Reset drops the tail and the origin but keeps the mappings.
 */
#include "PsDemux.h"

#include <algorithm>

namespace tvx::ps {

namespace {
constexpr uint64_t kWrap = uint64_t(1) << 33;

// The 33 bits lie in five bytes with marker bits between them, which the masks and shifts drop: 21
// 00 05 BF 21 gives 90000.
uint64_t Timestamp(const uint8_t* p)
{
    return (uint64_t(p[0] & 0x0E) << 29) | (uint64_t(p[1]) << 22) | (uint64_t(p[2] & 0xFE) << 14) |
           (uint64_t(p[3]) << 7) | (p[4] >> 1);
}

// Streams whose PES carries no optional header.
bool Plain(uint8_t id)
{
    return id == 0xBC || id == 0xBE || id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xF2 || id == 0xF8 || id == 0xFF;
}
} // namespace

bool ParsePsPesHeader(const uint8_t* d, size_t size, size_t& headerSize, bool& hasPts, uint64_t& pts)
{
    hasPts = false;
    pts = 0;
    if (size < 6 || d[0] != 0 || d[1] != 0 || d[2] != 1)
        return false;
    // The packet's own length caps the header as well as the buffer does: a length field of 3
    // makes total at most 9.
    const size_t total = std::min(size, size_t(6) + ((d[4] << 8) | d[5]));
    if (Plain(d[3])) {
        headerSize = 6;
        return true;
    }
    if (total >= 9 && (d[6] & 0xC0) == 0x80) { // MPEG-2 syntax
        size_t len = 9 + size_t(d[8]);
        if (len > total)
            return false;
        if ((d[7] & 0x80) && d[8] >= 5) {
            hasPts = true;
            pts = Timestamp(d + 9);
        }
        headerSize = len;
        return true;
    }
    // MPEG-1 syntax: stuffing, an optional buffer size, then the time stamps.
    size_t i = 6;
    while (i < total && d[i] == 0xFF && i < 6 + 16)
        ++i;
    if (i < total && (d[i] & 0xC0) == 0x40)
        i += 2;
    if (i >= total)
        return false;
    if ((d[i] & 0xF0) == 0x20 || (d[i] & 0xF0) == 0x30) {
        // 0x2x announces a PTS alone (5 bytes), 0x3x a PTS and a DTS (10 bytes), of which the DTS
        // is skipped.
        size_t n = (d[i] & 0xF0) == 0x20 ? 5 : 10;
        if (i + n > total)
            return false;
        hasPts = true;
        pts = Timestamp(d + i);
        i += n;
    } else if (d[i] == 0x0F) {
        ++i;
    } else {
        return false;
    }
    headerSize = i;
    return true;
}

void PsDemux::Map(const StreamMapping& m)
{
    // Keeps one entry per output and id; two would send the same packet to that output twice.
    Unmap(m.output, m.streamId);
    m_maps.push_back(m);
}

bool PsDemux::Unmap(int output, uint8_t streamId)
{
    auto it = std::find_if(m_maps.begin(), m_maps.end(),
                           [&](const StreamMapping& m) { return m.output == output && m.streamId == streamId; });
    if (it == m_maps.end())
        return false;
    m_maps.erase(it);
    return true;
}

void PsDemux::UnmapAll(int output)
{
    m_maps.erase(
        std::remove_if(m_maps.begin(), m_maps.end(), [&](const StreamMapping& m) { return m.output == output; }),
        m_maps.end());
}

std::vector<StreamMapping> PsDemux::Mappings(int output) const
{
    std::vector<StreamMapping> out;
    for (const StreamMapping& m : m_maps)
        if (m.output == output)
            out.push_back(m);
    return out;
}

void PsDemux::Reset()
{
    m_carry.clear();
    m_haveOrigin = false;
    m_discontinuity = true;
}

void PsDemux::Feed(const uint8_t* data, size_t size)
{
    // Work on the carried tail and the new bytes as one run.
    const uint8_t* p = data;
    size_t n = size;
    if (!m_carry.empty()) {
        m_carry.insert(m_carry.end(), data, data + size);
        p = m_carry.data();
        n = m_carry.size();
    }
    size_t pos = 0;
    while (pos < n) {
        size_t used = Unit(p + pos, n - pos);
        if (used == 0)
            break;
        pos += used;
    }
    // The rest is copied out before the swap because p may point into m_carry itself. It is less
    // than one unit, so at most 65540 bytes.
    std::vector<uint8_t> rest(p + pos, p + n);
    m_carry.swap(rest);
}

size_t PsDemux::Unit(const uint8_t* p, size_t n)
{
    if (n < 4)
        return 0;
    if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] < 0xB9) {
        ++m_stats.skippedBytes;
        m_discontinuity = true;
        return 1;
    }
    const uint8_t code = p[3];
    if (code == 0xB9) // end code
        return 4;
    if (code == 0xBA) {
        if (n < 12)
            return 0;
        size_t len;
        uint64_t scr;
        if ((p[4] & 0xC0) == 0x40) { // MPEG-2 pack
            if (n < 14)
                return 0;
            len = 14 + (p[13] & 0x07);
            scr = (uint64_t(p[4] & 0x38) << 27) | (uint64_t(p[4] & 0x03) << 28) | (uint64_t(p[5]) << 20) |
                  (uint64_t(p[6] & 0xF8) << 12) | (uint64_t(p[6] & 0x03) << 13) | (uint64_t(p[7]) << 5) | (p[8] >> 3);
        } else if ((p[4] & 0xF0) == 0x20) { // MPEG-1 pack
            len = 12;
            scr = Timestamp(p + 4);
        } else {
            ++m_stats.skippedBytes;
            return 1;
        }
        if (n < len)
            return 0;
        ++m_stats.packs;
        if (!m_haveOrigin) {
            m_haveOrigin = true;
            m_origin = scr;
        }
        return len;
    }
    if (n < 6)
        return 0;
    size_t len = 6 + size_t((p[4] << 8) | p[5]);
    if (n < len)
        return 0;
    Pes(p, len);
    return len;
}

void PsDemux::Pes(const uint8_t* p, size_t n)
{
    const uint8_t id = p[3];
    bool any = std::any_of(m_maps.begin(), m_maps.end(), [&](const StreamMapping& m) { return m.streamId == id; });
    // Unmapped packets leave before parsing, so they neither count as bad nor use up the pending
    // discontinuity mark.
    if (!any)
        return;
    size_t header = 0;
    bool hasPts = false;
    uint64_t pts = 0;
    if (!ParsePsPesHeader(p, n, header, hasPts, pts)) {
        ++m_stats.badPes;
        m_discontinuity = true;
        return;
    }
    ++m_stats.pes;
    PsData d;
    d.streamId = id;
    if (hasPts && m_haveOrigin) {
        // The difference is taken modulo 2^33 and its upper half read as negative, so a clock wrap
        // does no harm: origin 2^33 - 900 and PTS 900 give 1800 ticks, or 200000 units of 100 ns.
        uint64_t diff = (pts - m_origin) & (kWrap - 1);
        int64_t signedDiff = diff >= kWrap / 2 ? int64_t(diff) - int64_t(kWrap) : int64_t(diff);
        d.hasTime = true;
        d.time = signedDiff * 1000 / 9;
    }
    d.discontinuity = m_discontinuity;
    m_discontinuity = false;
    // The copy lets the callback map or unmap streams without breaking this loop; such changes
    // count from the next packet.
    for (const StreamMapping& m : std::vector<StreamMapping>(m_maps)) {
        if (m.streamId != id)
            continue;
        if (m.content == PsContent::PesStream) {
            d.data = p;
            d.size = n;
        } else {
            size_t skip = header;
            if (m.filterSubstream) {
                if (skip >= n || p[skip] != m.substream)
                    continue;
                ++skip;
            }
            skip += size_t(std::max(0, m.dataOffset));
            // An offset that ends exactly at the packet's end still delivers, with size 0.
            if (skip > n)
                continue;
            d.data = p + skip;
            d.size = n - skip;
        }
        d.output = m.output;
        m_fn(d);
    }
}

} // namespace tvx::ps
