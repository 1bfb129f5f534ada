// A strict reader of the program streams the writer makes, for the tests and
// the fuzzer: every pack, system header and PES length must add up, and the
// clock may not go back. Independent of the writer's code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tvx::ps::test {

// Parses a whole program stream in one forward pass and returns what it found, or the first thing
// that does not add up. Each turn of the loop takes one unit at its start code and moves on by the
// length the unit declares, so a wrong length shows up as a missing start code at the next step.
// Payload is joined per stream id across packs. What was gathered before an error stays in the
// result.
struct WalkedStream {
    std::vector<uint8_t> payload;
    std::vector<std::pair<size_t, uint64_t>> pts; // payload offset, PTS
    size_t pes = 0;
};

struct Walk {
    std::string error; // empty when the stream is sound
    std::vector<size_t> packStarts;
    std::vector<uint64_t> scrs;
    size_t systemHeaders = 0;
    bool ended = false;
    size_t largestPack = 0;
    std::map<uint8_t, WalkedStream> streams;
};

// The 33 bits lie in five bytes as groups of 3, 15 and 15, each followed by a marker bit that the
// shifts drop. The bytes 21 00 05 BF 21 give (2 << 15) + (191 << 7) + 16 = 90000, one second.
inline uint64_t ReadPts(const uint8_t* p)
{
    return (uint64_t(p[0] >> 1) & 7) << 30 | uint64_t(p[1]) << 22 | uint64_t(p[2] >> 1) << 15 | uint64_t(p[3]) << 7 |
           uint64_t(p[4] >> 1);
}

// Expects p at the pack's start code, not at the clock field. The 27 MHz extension is left out, so
// the result is in 90 kHz units like a PTS.
inline uint64_t ReadScr(const uint8_t* p)
{
    return (uint64_t(p[4] >> 3) & 7) << 30 | uint64_t(p[4] & 3) << 28 | uint64_t(p[5]) << 20 |
           uint64_t(p[6] >> 3) << 15 | uint64_t(p[6] & 3) << 13 | uint64_t(p[7]) << 5 | uint64_t(p[8] >> 3);
}

inline Walk WalkProgramStream(const uint8_t* d, size_t n)
{
    Walk w;
    size_t i = 0;
    auto fail = [&](const char* what) {
        w.error = std::string(what) + " at " + std::to_string(i);
        return w;
    };
    while (i < n) {
        if (n - i < 4 || d[i] || d[i + 1] || d[i + 2] != 1)
            return fail("no start code");
        uint8_t code = d[i + 3];
        if (code == 0xB9) {
            w.ended = true;
            i += 4;
            if (i != n)
                return fail("bytes after the end code");
            break;
        }
        if (code == 0xBA) {
            if (n - i < 14 || (d[i + 4] & 0xC0) != 0x40 || (d[i + 13] & 7) != 0)
                return fail("bad pack header");
            if (!w.packStarts.empty())
                w.largestPack = std::max(w.largestPack, i - w.packStarts.back());
            uint64_t scr = ReadScr(d + i);
            if (!w.scrs.empty() && scr < w.scrs.back())
                return fail("clock going back");
            w.scrs.push_back(scr);
            w.packStarts.push_back(i);
            i += 14;
            continue;
        }
        if (w.packStarts.empty())
            return fail("data before the first pack");
        if (n - i < 6)
            return fail("cut header");
        size_t len = size_t(d[i + 4]) << 8 | d[i + 5];
        if (n - i - 6 < len)
            return fail("length past the end");
        if (code == 0xBB) {
            ++w.systemHeaders;
            i += 6 + len;
            continue;
        }
        if (code < 0xBC)
            return fail("unknown start code");
        const uint8_t* p = d + i + 6;
        if (len < 3 || (p[0] & 0xC0) != 0x80 || size_t(p[2]) + 3 > len)
            return fail("bad PES header");
        WalkedStream& s = w.streams[code];
        ++s.pes;
        if (p[1] & 0x80) {
            if (p[2] < 5)
                return fail("PTS flag without room");
            // Noted before the payload is appended, so the offset is that of this packet's first
            // payload byte.
            s.pts.push_back({s.payload.size(), ReadPts(p + 3)});
        }
        s.payload.insert(s.payload.end(), p + 3 + p[2], p + len);
        i += 6 + len;
    }
    // No later pack closes the last one, so the end of the data does, less the 4 bytes of an end
    // code.
    if (!w.packStarts.empty())
        w.largestPack = std::max(w.largestPack, (w.ended ? n - 4 : n) - w.packStarts.back());
    return w;
}

} // namespace tvx::ps::test
