// Throughput of the demultiplexing core against plain reading of the same
// file: tsdemux_bench FILE [passes]. Four PIDs are mapped (two video and one
// audio PID as PES payloads, the PAT as sections); the file is read in 64 KiB
// chunks, as a source filter delivers it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "TsDemux.h"

using namespace tvx::ts;
using Clock = std::chrono::steady_clock;

static double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: tsdemux_bench FILE [passes]\n");
        return 2;
    }
    int passes = argc > 2 ? atoi(argv[2]) : 5;
    std::vector<uint8_t> buf(64 * 1024);
    uint64_t bytes = 0, delivered = 0, units = 0;
    double readTime = 1e30, demuxTime = 1e30;
    for (int pass = 0; pass < passes; ++pass) {
        // Plain reading.
        FILE* f = fopen(argv[1], "rb");
        if (!f) {
            fprintf(stderr, "cannot open %s\n", argv[1]);
            return 1;
        }
        uint64_t sum = 0, n = 0;
        auto t0 = Clock::now();
        size_t got;
        while ((got = fread(buf.data(), 1, buf.size(), f)) > 0) {
            n += got;
            sum += buf[got - 1];
        }
        auto t1 = Clock::now();
        fclose(f);
        readTime = std::min(readTime, Seconds(t0, t1));
        bytes = n;
        // Reading and demultiplexing.
        f = fopen(argv[1], "rb");
        uint64_t out = 0, cnt = 0;
        TsDemux demux([&](const DemuxData& d) {
            out += d.size;
            ++cnt;
        });
        demux.Map(1, 0x100, MapContent::ElementaryStream);
        demux.Map(2, 0x200, MapContent::ElementaryStream);
        demux.Map(3, 0x101, MapContent::ElementaryStream);
        demux.Map(4, 0x000, MapContent::Psi);
        t0 = Clock::now();
        while ((got = fread(buf.data(), 1, buf.size(), f)) > 0)
            demux.Feed(buf.data(), got);
        demux.Flush();
        t1 = Clock::now();
        fclose(f);
        demuxTime = std::min(demuxTime, Seconds(t0, t1));
        delivered = out;
        units = cnt;
        (void)sum;
    }
    const double mb = bytes / 1e6;
    const double rtRate = 30e6 / 8 / 1e6; // MB/s of a 30 Mbit/s stream
    printf("file            %.1f MB, %llu bytes delivered in %llu units\n", mb, (unsigned long long)delivered,
           (unsigned long long)units);
    printf("plain reading   %8.1f MB/s\n", mb / readTime);
    printf("demultiplexing  %8.1f MB/s  (%.0f x the real-time rate of 30 Mbit/s)\n", mb / demuxTime,
           mb / demuxTime / rtRate);
    return 0;
}
