// Builders of subtitle test data: pixel code strings, DVB subtitle segments,
// PES packets and transport packets, DVD subpicture units.
#pragma once
#include <cstdint>
#include <vector>

namespace subtest {

using Bytes = std::vector<uint8_t>;

// Writes values of any bit width, highest bit first, into a growing byte string. Put(3, 2) and
// then Put(1, 4) give 110001, stored as 0xC4.
struct BitWriter {
    Bytes bytes;
    // Bits already used in the last byte. At 0 the next Put begins a new byte.
    int bit = 0;
    void Put(unsigned value, int count)
    {
        while (count-- > 0) {
            if (bit == 0)
                bytes.push_back(0);
            if (value >> count & 1)
                bytes.back() |= uint8_t(0x80 >> bit);
            bit = (bit + 1) & 7;
        }
    }
    // New bytes start as zero, so dropping the position is enough to pad the rest of the byte with
    // zeros.
    void Align() { bit = 0; }
};

inline void Append(Bytes* out, const Bytes& b)
{
    out->insert(out->end(), b.begin(), b.end());
}

inline Bytes Segment(int type, int page, const Bytes& body)
{
    // The length counts the body only and has 16 bits, so a body past 65535 bytes would get a
    // wrong length.
    Bytes s = {0x0F, uint8_t(type), uint8_t(page >> 8), uint8_t(page), uint8_t(body.size() >> 8), uint8_t(body.size())};
    Append(&s, body);
    return s;
}

// Serves for regions on a page and for objects in a region. Page positions are sent with 16 bits,
// object positions with 12.
struct Placement {
    int id, x, y;
};
inline Bytes PageComposition(int page, int timeout, int version, int state, const std::vector<Placement>& regions)
{
    // Version, state and two set reserved bits share a byte: version 2 with state 1 gives 0x27.
    Bytes b = {uint8_t(timeout), uint8_t(version << 4 | state << 2 | 3)};
    for (const Placement& r : regions)
        Append(&b, {uint8_t(r.id), 0xFF, uint8_t(r.x >> 8), uint8_t(r.x), uint8_t(r.y >> 8), uint8_t(r.y)});
    return Segment(0x10, page, b);
}

inline Bytes RegionComposition(int page, int id, int version, int width, int height, int depth, int clut,
                               const std::vector<Placement>& objects)
{
    // Depth is the coded value, not the number of bits: 1, 2 and 3 stand for 2, 4 and 8 bits per
    // pixel. It is sent twice, as the required level and as the depth, so 2 gives 0x4B. The fill
    // flag stays clear.
    Bytes b = {uint8_t(id),
               uint8_t(version << 4 | 7),
               uint8_t(width >> 8),
               uint8_t(width),
               uint8_t(height >> 8),
               uint8_t(height),
               uint8_t(depth << 5 | depth << 2 | 3),
               uint8_t(clut),
               0,
               0};
    for (const Placement& o : objects)
        Append(&b, {uint8_t(o.id >> 8), uint8_t(o.id), uint8_t(0x00 | (o.x >> 8 & 15)), uint8_t(o.x),
                    uint8_t(0xF0 | (o.y >> 8 & 15)), uint8_t(o.y)});
    return Segment(0x11, page, b);
}

struct ClutDef {
    int id, flags; // flags: 0x80 2-bit, 0x40 4-bit, 0x20 8-bit; full range when `full`
    bool full;
    // Given on the 8-bit scale in both forms; the short form drops the low bits.
    int y, cr, cb, t;
};
inline Bytes ClutDefinition(int page, int id, int version, const std::vector<ClutDef>& entries)
{
    Bytes b = {uint8_t(id), uint8_t(version << 4 | 15)};
    for (const ClutDef& e : entries) {
        if (e.full) {
            Append(&b,
                   {uint8_t(e.id), uint8_t(e.flags | 0x1F), uint8_t(e.y), uint8_t(e.cr), uint8_t(e.cb), uint8_t(e.t)});
        } else {
            // Packs 6 bits of Y, 4 of Cr, 4 of Cb and 2 of T. Y 235, Cr and Cb 128 and T 0 give
            // 0xEA20, and Y can be read back only as 232. The clear lowest flag bit below marks
            // this short form.
            const unsigned v =
                unsigned(e.y >> 2) << 10 | unsigned(e.cr >> 4) << 6 | unsigned(e.cb >> 4) << 2 | unsigned(e.t >> 6);
            Append(&b, {uint8_t(e.id), uint8_t((e.flags & 0xE0) | 0x1E), uint8_t(v >> 8), uint8_t(v)});
        }
    }
    return Segment(0x12, page, b);
}

inline Bytes ObjectData(int page, int id, int version, const Bytes& top, const Bytes& bottom)
{
    // Both field lengths come before the data, since they are all that tells a reader where the
    // top field ends.
    Bytes b = {uint8_t(id >> 8),         uint8_t(id),         uint8_t(version << 4 | 0 << 2 | 1),
               uint8_t(top.size() >> 8), uint8_t(top.size()), uint8_t(bottom.size() >> 8),
               uint8_t(bottom.size())};
    Append(&b, top);
    Append(&b, bottom);
    return Segment(0x13, page, b);
}

inline Bytes EndOfDisplaySet(int page)
{
    return Segment(0x80, page, {});
}

// Pixel strings: (code, count) runs in the plainest codes of each depth.
inline Bytes String2(const std::vector<std::pair<int, int>>& runs)
{
    BitWriter w;
    w.Put(0x10, 8);
    for (auto [c, n] : runs) {
        while (n > 0) {
            // The longest code that fits is taken first and the rest goes round again: 300 pixels
            // become 284 and 16. The codes leave gaps at 11 and 28, which come out as 10 + 1 and
            // 27 + 1.
            if (n >= 29) {
                const int k = std::min(n, 284);
                w.Put(0, 2), w.Put(0, 1), w.Put(0, 1), w.Put(3, 2), w.Put(unsigned(k - 29), 8), w.Put(unsigned(c), 2);
                n -= k;
            } else if (n >= 12) {
                const int k = std::min(n, 27);
                w.Put(0, 2), w.Put(0, 1), w.Put(0, 1), w.Put(2, 2), w.Put(unsigned(k - 12), 4), w.Put(unsigned(c), 2);
                n -= k;
            } else if (n >= 3) {
                const int k = std::min(n, 10);
                w.Put(0, 2), w.Put(1, 1), w.Put(unsigned(k - 3), 3), w.Put(unsigned(c), 2);
                n -= k;
            } else if (c == 0) {
                // Two zero bits open an escape, so colour 0 cannot be sent as a plain pixel and
                // has its own codes for one and two pixels.
                if (n == 2)
                    w.Put(0, 2), w.Put(0, 1), w.Put(0, 1), w.Put(1, 2), n -= 2;
                else
                    w.Put(0, 2), w.Put(0, 1), w.Put(1, 1), n -= 1;
            } else {
                w.Put(unsigned(c), 2), n -= 1;
            }
        }
    }
    // An escape with all its switch bits zero ends the string.
    w.Put(0, 2), w.Put(0, 1), w.Put(0, 1), w.Put(0, 2);
    w.Align();
    return w.bytes;
}

inline Bytes String4(const std::vector<std::pair<int, int>>& runs)
{
    BitWriter w;
    w.Put(0x11, 8);
    for (auto [c, n] : runs) {
        while (n > 0) {
            // Same scheme as the 2-bit string with other ranges. A run of 8 lies between two codes
            // and is sent as 7 + 1.
            if (n >= 25) {
                const int k = std::min(n, 280);
                w.Put(0, 4), w.Put(1, 1), w.Put(1, 1), w.Put(3, 2), w.Put(unsigned(k - 25), 8), w.Put(unsigned(c), 4);
                n -= k;
            } else if (n >= 9) {
                const int k = std::min(n, 24);
                w.Put(0, 4), w.Put(1, 1), w.Put(1, 1), w.Put(2, 2), w.Put(unsigned(k - 9), 4), w.Put(unsigned(c), 4);
                n -= k;
            } else if (n >= 4) {
                const int k = std::min(n, 7);
                w.Put(0, 4), w.Put(1, 1), w.Put(0, 1), w.Put(unsigned(k - 4), 2), w.Put(unsigned(c), 4);
                n -= k;
            } else if (c == 0 && n == 3) {
                // Three pixels of colour 0 have a short code of their own; other colours send each
                // of up to three pixels as a plain nibble.
                w.Put(0, 4), w.Put(0, 1), w.Put(1, 3), n -= 3;
            } else if (c == 0) {
                w.Put(0, 4), w.Put(1, 1), w.Put(1, 1), w.Put(n == 2 ? 1 : 0, 2), n -= n == 2 ? 2 : 1;
            } else {
                w.Put(unsigned(c), 4), n -= 1;
            }
        }
    }
    w.Put(0, 4), w.Put(0, 1), w.Put(0, 3);
    w.Align();
    return w.bytes;
}

inline Bytes String8(const std::vector<std::pair<int, int>>& runs)
{
    BitWriter w;
    w.Put(0x12, 8);
    for (auto [c, n] : runs) {
        while (n > 0) {
            // A count is at least 1 here, which matters for colour 0, where a count of 0 would end
            // the string. For colour 5, 129 pixels give 00 FF 05 05 05.
            const int k = std::min(n, 127);
            if (c == 0) {
                w.Put(0, 8), w.Put(0, 1), w.Put(unsigned(k), 7);
                n -= k;
            } else if (k >= 3) {
                w.Put(0, 8), w.Put(1, 1), w.Put(unsigned(k), 7), w.Put(unsigned(c), 8);
                n -= k;
            } else {
                w.Put(unsigned(c), 8), n -= 1;
            }
        }
    }
    w.Put(0, 8), w.Put(0, 1), w.Put(0, 7);
    return w.bytes;
}

inline Bytes EndOfLine()
{
    return {0xF0};
}

// A subtitle PES (stream id 0xBD, data identifier 0x20) with a PTS.
inline Bytes SubtitlePes(const Bytes& segments, int64_t pts, int dataId = 0x20)
{
    Bytes body = {uint8_t(dataId), 0x00};
    Append(&body, segments);
    body.push_back(0xFF);
    // Counts what follows the length field: two flag bytes and the header length, five PTS bytes,
    // then the body.
    const size_t length = 3 + 5 + body.size();
    Bytes p = {0, 0, 1, 0xBD, uint8_t(length >> 8), uint8_t(length), 0x81, 0x80, 5};
    // The 33-bit PTS is sent in groups of 3, 15 and 15 bits, each closed by a set marker bit. A
    // PTS of 90000 gives 21 00 05 BF 21.
    p.push_back(uint8_t(0x21 | (pts >> 29 & 0x0E)));
    p.push_back(uint8_t(pts >> 22));
    p.push_back(uint8_t(pts >> 14 | 1));
    p.push_back(uint8_t(pts >> 7));
    p.push_back(uint8_t(pts << 1 | 1));
    Append(&p, body);
    return p;
}

// Transport packets of one PES on `pid`, the last one padded by adaptation
// stuffing; `counter` runs on.
inline Bytes Packetise(const Bytes& pes, int pid, int* counter)
{
    Bytes out;
    size_t at = 0;
    bool first = true;
    while (at < pes.size()) {
        const size_t n = std::min<size_t>(184, pes.size() - at);
        Bytes p = {0x47, uint8_t((first ? 0x40 : 0) | (pid >> 8 & 0x1F)), uint8_t(pid), 0};
        if (n < 184) {
            p[3] = uint8_t(0x30 | (*counter & 15));
            // Header, length byte, adaptation field and payload must add up to 188. With 100
            // payload bytes the field is 83 long, one flag byte and 82 of stuffing; with 183 it is
            // just the length byte.
            const size_t af = 183 - n;
            p.push_back(uint8_t(af));
            if (af) {
                p.push_back(0x00);
                p.insert(p.end(), af - 1, 0xFF);
            }
        } else {
            p[3] = uint8_t(0x10 | (*counter & 15));
        }
        p.insert(p.end(), pes.begin() + long(at), pes.begin() + long(at + n));
        *counter = (*counter + 1) & 15;
        Append(&out, p);
        at += n;
        first = false;
    }
    return out;
}

// A PCR-only packet (adaptation field alone) with the PCR base for `ms`.
inline Bytes PcrPacket(int pid, int64_t ms)
{
    const int64_t base = ms * 90;
    // 0x20 says there is no payload, and the field length of 183 fills the packet.
    Bytes p = {0x47, uint8_t(pid >> 8 & 0x1F), uint8_t(pid), 0x20, 183, 0x10};
    p.push_back(uint8_t(base >> 25));
    p.push_back(uint8_t(base >> 17));
    p.push_back(uint8_t(base >> 9));
    p.push_back(uint8_t(base >> 1));
    // The lowest bit of the 33-bit base goes on top, followed by six set reserved bits; the 9-bit
    // extension is zero.
    p.push_back(uint8_t((base & 1) << 7 | 0x7E));
    p.push_back(0);
    p.resize(188, 0xFF);
    return p;
}

// Packets re-strided: 192 (optionally with the 4-byte prefix form) or 204.
inline Bytes Restride(const Bytes& ts, int stride, bool prefix = false)
{
    Bytes out;
    // A last piece shorter than 188 bytes is dropped.
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        // The prefix form is 192 bytes whatever the stride says. Without it the stride must be at
        // least 188, as the difference becomes an unsigned count.
        if (prefix)
            out.insert(out.end(), 4, 0x00);
        out.insert(out.end(), ts.begin() + long(at), ts.begin() + long(at + 188));
        if (!prefix)
            out.insert(out.end(), size_t(stride - 188), 0x47); // trailing bytes that look like data
    }
    return out;
}

} // namespace subtest

namespace subtest {

// One DVD subpicture line of (length, colour) runs; length 0 fills the line.
struct NibbleWriter {
    Bytes bytes;
    // Set while the last byte has only its high nibble filled.
    bool half = false;
    void Put(unsigned n)
    {
        if (!half)
            bytes.push_back(uint8_t(n << 4));
        else
            bytes.back() |= uint8_t(n & 15);
        half = !half;
    }
    void Line(const std::vector<std::pair<int, int>>& runs)
    {
        for (auto [len, c] : runs) {
            const unsigned v = unsigned(len) << 2 | unsigned(c);
            // Small values take fewer nibbles: lengths up to 3 take one, up to 15 two, up to 63
            // three, the rest four. Length 4 in colour 1 is 0x11, two nibbles. Length 0 needs all
            // four, as its leading zeros mark it.
            const int nibbles = len == 0 || v >= 0x100 ? 4 : v >= 0x40 ? 3 : v >= 0x10 ? 2 : 1;
            for (int i = nibbles - 1; i >= 0; --i)
                Put(v >> (4 * i) & 15);
        }
        // Each line starts on a byte, so an odd nibble count leaves the last low nibble zero.
        half = false;
    }
};

struct DvdArea {
    int left, top, right, bottom; // inclusive right and bottom, as sent
};

// A whole unit: both fields, one control sequence that starts (or force
// starts) it with colours, contrasts and area, and one that stops it at
// `stopDate` (none when negative).
inline Bytes DvdUnit(const Bytes& topField, const Bytes& bottomField, DvdArea a, uint8_t colour0, uint8_t colour1,
                     uint8_t contrast0, uint8_t contrast1, bool forced, int stopDate)
{
    // Room for the unit size and the control offset, which are known only once the fields are in.
    Bytes u(4, 0);
    Append(&u, topField);
    Append(&u, bottomField);
    const size_t seq1 = u.size();
    const size_t seq1Length = 4 + 1 + 3 + 3 + 7 + 5 + 1;
    // The last sequence points at itself, which is how the chain ends. Without a stop that is the
    // first one.
    const size_t seq2 = stopDate >= 0 ? seq1 + seq1Length : seq1;
    u[2] = uint8_t(seq1 >> 8), u[3] = uint8_t(seq1);
    const unsigned top = 4, bottom = unsigned(4 + topField.size());
    Append(&u, {0,
                0,
                uint8_t(seq2 >> 8),
                uint8_t(seq2),
                uint8_t(forced ? 0x00 : 0x01),
                0x03,
                colour0,
                colour1,
                0x04,
                contrast0,
                contrast1,
                0x05,
                uint8_t(a.left >> 4),
                uint8_t(a.left << 4 | a.right >> 8),
                uint8_t(a.right),
                uint8_t(a.top >> 4),
                uint8_t(a.top << 4 | a.bottom >> 8),
                uint8_t(a.bottom),
                0x06,
                uint8_t(top >> 8),
                uint8_t(top),
                uint8_t(bottom >> 8),
                uint8_t(bottom),
                0xFF});
    // Dates count in steps of 1024 ticks of the 90 kHz clock, so 90 is 1.024 s after the start.
    if (stopDate >= 0)
        Append(&u, {uint8_t(stopDate >> 8), uint8_t(stopDate), uint8_t(seq2 >> 8), uint8_t(seq2), 0x02, 0xFF});
    // Filled in last, when the control sequences are in as well. The field has 16 bits.
    u[0] = uint8_t(u.size() >> 8), u[1] = uint8_t(u.size());
    return u;
}

} // namespace subtest

namespace subtest {

inline uint32_t Crc32Mpeg(const uint8_t* p, size_t n)
{
    // Starts from all ones, takes the high bit first and has no final inversion, so a run over a
    // section with its CRC appended gives 0.
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(p[i]) << 24;
        for (int b = 0; b < 8; ++b)
            crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

// One section in one packet on `pid`.
inline Bytes SectionPacket(int pid, const Bytes& section)
{
    Bytes s = section;
    const uint32_t crc = Crc32Mpeg(s.data(), s.size());
    Append(&s, {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    // The zero after the header is the pointer field: the section starts right behind it.
    Bytes p = {0x47, uint8_t(0x40 | (pid >> 8 & 0x1F)), uint8_t(pid), 0x10, 0x00};
    Append(&p, s);
    // Pads with 0xFF but would also cut, so a section with its CRC may have at most 183 bytes.
    p.resize(188, 0xFF);
    return p;
}

// PAT and PMT of one programme: PCR on `pcrPid`, a DVB subtitle stream on
// `subPid` (composition and ancillary page 1).
inline Bytes ProgramTables(int pcrPid, int subPid, int pmtPid = 0x1000)
{
    // The section length 13 covers the five bytes after it, one programme entry of four and the
    // CRC that SectionPacket adds.
    const Bytes pat = {0x00,           0xB0, 13, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, uint8_t(0xE0 | pmtPid >> 8),
                       uint8_t(pmtPid)};
    const Bytes es = {
        0x06, uint8_t(0xE0 | subPid >> 8), uint8_t(subPid), 0xF0, 10, 0x59, 8, 'e', 'n', 'g', 0x10, 0x00, 0x01, 0x00,
        0x01};
    // The length is the 9 fixed bytes behind it, the 15 of the stream entry and 4 for the CRC, 28
    // in all.
    Bytes pmt = {0x02,
                 0xB0,
                 uint8_t(9 + es.size() + 4),
                 0x00,
                 0x01,
                 0xC1,
                 0x00,
                 0x00,
                 uint8_t(0xE0 | pcrPid >> 8),
                 uint8_t(pcrPid),
                 0xF0,
                 0x00};
    Append(&pmt, es);
    Bytes out = SectionPacket(0, pat);
    Append(&out, SectionPacket(pmtPid, pmt));
    return out;
}

} // namespace subtest

namespace subtest {

// A program stream of one DVD subpicture unit (substream 0x20) at `pts`.
inline Bytes DvdProgramStream(const Bytes& unit, int64_t pts)
{
    const Bytes pack = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
    Bytes ps = pack;
    Bytes pes = {0,
                 0,
                 1,
                 0xBD,
                 0,
                 0,
                 0x81,
                 0x80,
                 5,
                 uint8_t(0x21 | (pts >> 29 & 0x0E)),
                 uint8_t(pts >> 22),
                 uint8_t(pts >> 14 | 1),
                 uint8_t(pts >> 7),
                 uint8_t(pts << 1 | 1),
                 0x20};
    Append(&pes, unit);
    // The length can be set only now and leaves out the first six bytes. With the 9 header bytes
    // it counts, a unit may have up to 65526.
    pes[4] = uint8_t((pes.size() - 6) >> 8), pes[5] = uint8_t(pes.size() - 6);
    Append(&ps, pes);
    Append(&ps, pack);
    Append(&ps, {0, 0, 1, 0xB9});
    return ps;
}

} // namespace subtest
