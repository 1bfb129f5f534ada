// Test streams for the virtual device: the composed streams and what the
// composer and ffprobe say of them, and edits that make the special cases
// (time stamps moved across the 33-bit wrap, streams taken out).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vdevtest {

std::string StreamPath(const std::string& name); // <teststreams>/<name>.ts
std::vector<uint8_t> ReadBytes(const std::string& path);

struct ManifestStream {
    int pid = 0;
    std::string kind;
    int units = 0;
    int64_t firstPts = 0, step = 0;
};
std::vector<ManifestStream> ReadManifest(const std::string& name);

// ffprobe's view (<name>.ts.ffpts, written at build time by ffprobe_pts.py).
struct ProbeStream {
    int pid = 0;
    std::string kind;
    int64_t first = 0, last = 0, durationTs = 0, frameTicks = 0;
};
std::vector<ProbeStream> ReadProbe(const std::string& name);

// The packets of a stream of packet size p whose first sync byte is at
// offset sync (no garbage between packets).
struct Packets {
    int size;
    size_t sync;
};
Packets Framing(const std::vector<uint8_t>& ts);

// Adds ticks (mod 2^33) to every PTS, DTS and PCR.
void ShiftTimestamps(std::vector<uint8_t>& ts, int64_t ticks);
// Turns the packets of these PIDs into null packets.
void DropPids(std::vector<uint8_t>& ts, const std::vector<int>& pids);

// Where each PES of pid starts: the offset of its packet's sync byte, and
// its PTS.
struct PesAt {
    int64_t offset;
    int64_t pts;
};
std::vector<PesAt> PesStarts(const std::vector<uint8_t>& ts, int pid);

// The position a seek to target (100 ns) must reach: the first PES of the
// list whose time from firstPts is at least one second past the target (the
// search aims there so that the demultiplexer has the target's picture in
// hand), as the start of its packet unit; -1 when there is none.
int64_t ExpectedSeek(const std::vector<PesAt>& pes, int64_t firstPts, int64_t target, int prefix);

} // namespace vdevtest
