/*
 * Encodes teletext from the innermost layer out: a header or row becomes a 42-byte packet, Unit
 * wraps it with its bits mirrored, Pes joins units behind an optional time stamp, and Packets cuts
 * the result into 188-byte transport packets. Each step takes the bytes of the one before. Nothing
 * is kept between calls except the continuity counter, which the caller owns and Packets advances.
 */
#include "TeletextPackets.h"

namespace tvx::ttx::test {

// Hamming 8/4: data bits sit in the odd bit positions and protection bits in the even ones, and p4
// makes the count of ones in the byte odd. Ham(0) is 0x15 and Ham(1) is 0x02; bits of n above the
// low four are ignored.
uint8_t Ham(int n)
{
    const int d1 = n & 1, d2 = (n >> 1) & 1, d3 = (n >> 2) & 1, d4 = (n >> 3) & 1;
    const int p1 = 1 ^ d1 ^ d3 ^ d4, p2 = 1 ^ d1 ^ d2 ^ d4, p3 = 1 ^ d1 ^ d2 ^ d3;
    const int p4 = 1 ^ p1 ^ d1 ^ p2 ^ d2 ^ p3 ^ d3 ^ d4;
    return static_cast<uint8_t>(p1 | d1 << 1 | p2 << 2 | d2 << 3 | p3 << 4 | d3 << 5 | p4 << 6 | d4 << 7);
}

uint8_t Parity(int c)
{
    c &= 0x7F;
    int ones = 0;
    for (int i = 0; i < 7; ++i)
        ones += (c >> i) & 1;
    // An even count of ones sets bit 7 to make the total odd: 'A' (0x41, two ones) becomes 0xC1, a
    // space (0x20, one) stays.
    return static_cast<uint8_t>(ones % 2 ? c : c | 0x80);
}

static std::vector<uint8_t> Address(int magazine, int row)
{
    // The row's lowest bit shares the first byte with the magazine: magazine 1, row 23 gives
    // Ham(9), Ham(11).
    return {Ham((magazine & 7) | (row & 1) << 3), Ham(row >> 1)};
}

std::vector<uint8_t> HeaderPacket(const Header& h)
{
    std::vector<uint8_t> p = Address(h.page >> 8, 0);
    const int s = h.subcode;
    p.push_back(Ham(h.page & 0xF));
    p.push_back(Ham((h.page >> 4) & 0xF));
    p.push_back(Ham(s & 0xF));
    p.push_back(Ham(((s >> 4) & 7) | (h.erase ? 8 : 0)));
    p.push_back(Ham((s >> 8) & 0xF));
    p.push_back(Ham(((s >> 12) & 3) | (h.subtitle ? 8 : 0)));
    p.push_back(Ham(0));
    p.push_back(Ham((h.national & 7) << 1));
    std::string t = h.text;
    t.resize(32, ' ');
    for (char c : t)
        p.push_back(Parity(static_cast<unsigned char>(c)));
    return p;
}

std::vector<uint8_t> RowPacket(int magazine, int row, const std::vector<uint8_t>& codes)
{
    std::vector<uint8_t> p = Address(magazine, row);
    for (int i = 0; i < 40; ++i)
        p.push_back(Parity(i < static_cast<int>(codes.size()) ? codes[i] : ' '));
    return p;
}

std::vector<uint8_t> RowPacket(int magazine, int row, const std::string& text)
{
    return RowPacket(magazine, row, std::vector<uint8_t>(text.begin(), text.end()));
}

static uint8_t Reverse(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r |= ((b >> i) & 1) << (7 - i);
    return r;
}

std::vector<uint8_t> Unit(const std::vector<uint8_t>& packet42, uint8_t id)
{
    // 0x2C is 44, the count of bytes after it: two fixed ones and the 42 of the packet. It is not
    // computed, so the packet must have exactly 42.
    std::vector<uint8_t> u = {id, 0x2C, 0xE7, 0xE4};
    for (uint8_t b : packet42)
        u.push_back(Reverse(b));
    return u;
}

std::vector<uint8_t> Pes(const std::vector<std::vector<uint8_t>>& units, int64_t pts, uint8_t streamId,
                         uint8_t dataIdentifier, bool stuff)
{
    std::vector<uint8_t> opt;
    if (pts >= 0) {
        // The 33 bits are split 3, 8, 7, 8, 7 with marker bits between: 90000 gives 21 00 05 BF
        // 21.
        opt = {static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)), static_cast<uint8_t>(pts >> 22),
               static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1), static_cast<uint8_t>(pts >> 7),
               static_cast<uint8_t>(((pts << 1) & 0xFE) | 1)};
    }
    opt.resize(0x24, 0xFF); // the header length EN 300 472 asks for
    std::vector<uint8_t> body = {0x80, static_cast<uint8_t>(pts >= 0 ? 0x80 : 0), static_cast<uint8_t>(opt.size())};
    body.insert(body.end(), opt.begin(), opt.end());
    body.push_back(dataIdentifier);
    for (const auto& u : units)
        body.insert(body.end(), u.begin(), u.end());
    // Stuffing units up to the end of a transport packet.
    size_t room = stuff ? (184 - (body.size() + 6) % 184) % 184 : 0;
    // A stuffing unit needs two bytes for id and length, so a single free byte is extended by a
    // whole packet payload.
    if (room == 1)
        room += 184;
    while (room) {
        // Takes 45 of 47 bytes because 46 would leave one byte, too few for another unit.
        size_t unit = room >= 48 || room == 46 ? 46 : room == 47 ? 45 : room;
        body.push_back(0xFF);
        body.push_back(static_cast<uint8_t>(unit - 2));
        body.insert(body.end(), unit - 2, 0xFF);
        room -= unit;
    }
    std::vector<uint8_t> pes = {
        0, 0, 1, streamId, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    pes.insert(pes.end(), body.begin(), body.end());
    return pes;
}

std::vector<uint8_t> Packets(const std::vector<uint8_t>& pes, int pid, int* cc)
{
    std::vector<uint8_t> out;
    size_t pos = 0;
    bool first = true;
    while (pos < pes.size()) {
        const size_t n = pes.size() - pos < 184 ? pes.size() - pos : 184;
        uint8_t head[4] = {0x47, static_cast<uint8_t>((first ? 0x40 : 0) | (pid >> 8)), static_cast<uint8_t>(pid),
                           static_cast<uint8_t>((n < 184 ? 0x30 : 0x10) | (*cc & 0xF))};
        *cc = (*cc + 1) & 0xF;
        out.insert(out.end(), head, head + 4);
        if (n < 184) {
            // With n = 100 this is 84: the length byte 83, a zero flag byte and 82 bytes of 0xFF.
            // With n = 183 the length byte 0 stands alone.
            const size_t stuffing = 184 - n; // adaptation field of that many bytes
            out.push_back(static_cast<uint8_t>(stuffing - 1));
            if (stuffing > 1) {
                out.push_back(0);
                out.insert(out.end(), stuffing - 2, 0xFF);
            }
        }
        out.insert(out.end(), pes.begin() + pos, pes.begin() + pos + n);
        pos += n;
        first = false;
    }
    return out;
}

} // namespace tvx::ttx::test
