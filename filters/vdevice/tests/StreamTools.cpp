/*
 * Finds the test streams, parses the text files that lie beside them, and reads or edits transport
 * stream bytes held in memory. PesStarts and the two edits walk the packets through ForEachPacket,
 * which takes packet size and first sync byte from Framing, so bytes without a recognised framing
 * are left as they are or give an empty list. The edits work in place and keep the length, so
 * offsets found before an edit still hold after it. ExpectedSeek turns the list from PesStarts
 * into the byte position a seek should reach.
 */
#include "StreamTools.h"

#include "TestStreams.h"
#include "TsFileScan.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace vdevtest {
namespace {

// Returns the text between key= and the next space, or an empty string when the key is absent. The
// space put before the key keeps pts from matching inside first_pts; a key that opens the line has
// no such space and is compared separately.
std::string Field(const std::string& line, const std::string& key)
{
    std::string k = key + "=";
    size_t p = line.find(" " + k);
    if (p == std::string::npos) {
        if (line.compare(0, k.size(), k) != 0)
            return "";
        p = 0;
    } else {
        p += 1;
    }
    p += k.size();
    size_t e = line.find(' ', p);
    return line.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

int64_t Int(const std::string& s)
{
    return s.empty() ? 0 : std::stoll(s);
}

void PutTimestamp(uint8_t* t, int64_t v)
{
    // The 33 bits are spread as 3, 8, 7, 8 and 7, with a marker bit lowest in bytes 0, 2 and 4.
    // The mask keeps the prefix and marker already in byte 0. 90000 gives 00 05 BF 21 in the last
    // four bytes.
    t[0] = static_cast<uint8_t>((t[0] & 0xF1) | (((v >> 30) & 7) << 1));
    t[1] = static_cast<uint8_t>(v >> 22);
    t[2] = static_cast<uint8_t>((((v >> 15) & 0x7F) << 1) | 1);
    t[3] = static_cast<uint8_t>(v >> 7);
    t[4] = static_cast<uint8_t>(((v & 0x7F) << 1) | 1);
}

int64_t GetTimestamp(const uint8_t* t)
{
    return (int64_t((t[0] >> 1) & 7) << 30) | (int64_t(t[1]) << 22) | (int64_t(t[2] >> 1) << 15) |
           (int64_t(t[3]) << 7) | (t[4] >> 1);
}

constexpr int64_t kMask = (int64_t(1) << 33) - 1;

} // namespace

std::string StreamPath(const std::string& name)
{
    return tvx::ts::test::StreamPath(name);
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<ManifestStream> ReadManifest(const std::string& name)
{
    std::vector<ManifestStream> out;
    std::ifstream in(StreamPath(name) + ".manifest");
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 7, "stream ") != 0)
            continue;
        ManifestStream s;
        s.pid = static_cast<int>(Int(Field(line, "pid")));
        s.kind = Field(line, "kind");
        s.units = static_cast<int>(Int(Field(line, "units")));
        s.firstPts = Int(Field(line, "first_pts"));
        s.step = Int(Field(line, "step"));
        out.push_back(s);
    }
    return out;
}

std::vector<ProbeStream> ReadProbe(const std::string& name)
{
    std::vector<ProbeStream> out;
    std::ifstream in(StreamPath(name) + ".ffpts");
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        ProbeStream s;
        s.pid = static_cast<int>(Int(Field(line, "pid")));
        s.kind = Field(line, "kind");
        s.first = Int(Field(line, "first"));
        s.last = Int(Field(line, "last"));
        s.durationTs = Int(Field(line, "duration_ts"));
        s.frameTicks = Int(Field(line, "frame_ticks"));
        out.push_back(s);
    }
    return out;
}

Packets Framing(const std::vector<uint8_t>& ts)
{
    // Three sync bytes one packet size apart are needed. The lowest offset wins, and at one offset
    // 188 is tried before 192 and 204.
    for (size_t k = 0; k < 204 && k < ts.size(); ++k)
        for (int p : {188, 192, 204})
            if (ts.size() > k + 2 * p && ts[k] == 0x47 && ts[k + p] == 0x47 && ts[k + 2 * p] == 0x47)
                return {p, k};
    return {0, 0};
}

namespace {
template <class Fn> void ForEachPacket(std::vector<uint8_t>& ts, Fn fn)
{
    Packets f = Framing(ts);
    if (!f.size)
        return;
    // Only the 188 bytes from the sync byte on must be present, so a cut packet at the end is
    // skipped. The step is fixed: a lost sync byte skips that packet without a new search.
    for (size_t o = f.sync; o + 188 <= ts.size(); o += f.size)
        if (ts[o] == 0x47)
            fn(&ts[o], static_cast<int64_t>(o));
}
} // namespace

void ShiftTimestamps(std::vector<uint8_t>& ts, int64_t ticks)
{
    ForEachPacket(ts, [&](uint8_t* p, int64_t) {
        int afc = (p[3] >> 4) & 3;
        size_t o = 4;
        if (afc & 2) {
            int len = p[4];
            // The flags byte and the 6 bytes of a PCR make 7, the least length that can hold one.
            if (len >= 7 && (p[5] & 0x10)) {
                // PCR base: 33 bits from byte 6.
                uint8_t* c = p + 6;
                int64_t base = (int64_t(c[0]) << 25) | (int64_t(c[1]) << 17) | (int64_t(c[2]) << 9) |
                               (int64_t(c[3]) << 1) | (c[4] >> 7);
                base = (base + ticks) & kMask;
                c[0] = static_cast<uint8_t>(base >> 25);
                c[1] = static_cast<uint8_t>(base >> 17);
                c[2] = static_cast<uint8_t>(base >> 9);
                c[3] = static_cast<uint8_t>(base >> 1);
                c[4] = static_cast<uint8_t>((c[4] & 0x7F) | ((base & 1) << 7));
            }
            o += 1 + len;
        }
        // 19 bytes are the 9 fixed PES header bytes and two time stamps of 5, so PTS and DTS can
        // both be rewritten inside this packet.
        if (!(p[1] & 0x40) || !(afc & 1) || o + 19 > 188)
            return;
        uint8_t* h = p + o;
        if (h[0] || h[1] || h[2] != 1 || !(h[7] & 0x80))
            return;
        PutTimestamp(h + 9, (GetTimestamp(h + 9) + ticks) & kMask);
        if (h[7] & 0x40)
            PutTimestamp(h + 14, (GetTimestamp(h + 14) + ticks) & kMask);
    });
}

void DropPids(std::vector<uint8_t>& ts, const std::vector<int>& pids)
{
    ForEachPacket(ts, [&](uint8_t* p, int64_t) {
        int pid = ((p[1] & 0x1F) << 8) | p[2];
        for (int d : pids)
            if (pid == d) {
                // The header becomes PID 0x1FFF with payload only. The packet keeps its place, so
                // framing and the offsets of other packets do not move.
                p[1] = 0x1F;
                p[2] = 0xFF;
                p[3] = 0x10;
                for (int i = 4; i < 188; ++i)
                    p[i] = 0xFF;
            }
    });
}

std::vector<PesAt> PesStarts(const std::vector<uint8_t>& ts, int pid)
{
    std::vector<PesAt> out;
    std::vector<uint8_t>& bytes = const_cast<std::vector<uint8_t>&>(ts); // read only below
    ForEachPacket(bytes, [&](uint8_t* p, int64_t at) {
        if (((p[1] & 0x1F) << 8 | p[2]) != pid || !(p[1] & 0x40))
            return;
        int afc = (p[3] >> 4) & 3;
        size_t o = 4 + ((afc & 2) ? 1 + p[4] : 0);
        if (o + 14 > 188)
            return;
        const uint8_t* h = p + o;
        if (h[0] || h[1] || h[2] != 1 || !(h[7] & 0x80))
            return;
        out.push_back({at, GetTimestamp(h + 9)});
    });
    return out;
}

// The prefix is the number of bytes ahead of the sync byte in its packet unit. With prefix 4, a
// match at offset 1924 gives 1920.
int64_t ExpectedSeek(const std::vector<PesAt>& pes, int64_t firstPts, int64_t target, int prefix)
{
    using namespace tvx::vdev;
    for (const PesAt& p : pes)
        if (TicksToRefTime(PtsDiff(p.pts, firstPts)) >= target + kOneSecond)
            return p.offset - prefix;
    return -1;
}

} // namespace vdevtest
