// Small program streams built in the tests: MPEG-2 packs with PES packets.
#pragma once
#include <cstdint>
#include <vector>

namespace tvx::ps::test {

// A pack header with the system clock reference `scr` (90 kHz).
inline void Pack(std::vector<uint8_t>& o, uint64_t scr)
{
    uint8_t b[14] = {0, 0, 1, 0xBA};
    b[4] = uint8_t(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03));
    b[5] = uint8_t(scr >> 20);
    b[6] = uint8_t(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03));
    b[7] = uint8_t(scr >> 5);
    b[8] = uint8_t(((scr << 3) & 0xF8) | 0x04);
    b[9] = 0x01;
    b[10] = 0x89;
    b[11] = 0xC3;
    b[12] = 0xFF;
    b[13] = 0xF8; // no stuffing
    o.insert(o.end(), b, b + 14);
}

// A PES packet of `id` with an optional PTS and the payload.
inline void Pes(std::vector<uint8_t>& o, uint8_t id, bool withPts, uint64_t pts, const std::vector<uint8_t>& payload)
{
    size_t hdr = withPts ? 5 : 0;
    size_t len = 3 + hdr + payload.size();
    uint8_t b[14] = {0, 0, 1, id, uint8_t(len >> 8), uint8_t(len), 0x80, uint8_t(withPts ? 0x80 : 0), uint8_t(hdr)};
    if (withPts) {
        b[9] = uint8_t(0x21 | ((pts >> 29) & 0x0E));
        b[10] = uint8_t(pts >> 22);
        b[11] = uint8_t(((pts >> 14) & 0xFE) | 1);
        b[12] = uint8_t(pts >> 7);
        b[13] = uint8_t(((pts << 1) & 0xFE) | 1);
    }
    o.insert(o.end(), b, b + 9 + hdr);
    o.insert(o.end(), payload.begin(), payload.end());
}

} // namespace tvx::ps::test
