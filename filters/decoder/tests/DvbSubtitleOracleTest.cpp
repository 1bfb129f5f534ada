// DVB subtitles against an independent decoder: ffmpeg's dvbsub decoder
// renders the same transport stream; the pixels it covers and their colours
// (blended over grey) must be ours within a small tolerance. Skipped where
// no ffmpeg is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "DvbSubtitle.h"
#include "SubtitleStreams.h"
#include "TsSubtitleAssembler.h"

using namespace tvxsub;
using namespace subtest;

namespace {

constexpr int kW = 720, kH = 576;
// Colour tolerance in luma steps: ffmpeg turns CLUT entries into RGB and
// back, we keep them in YCrCb.
constexpr int kTolerance = 3;

Bytes OracleStream()
{
    Bytes s = PageComposition(1, 20, 0, 1, {{1, 60, 60}, {2, 680, 100}, {3, 200, 560}, {4, 300, 300}});
    // Region 1: 2-bit with a two-byte and a full-range entry out of order
    // (a two-byte entry last in its segment is one ffmpeg does not read).
    Append(&s, RegionComposition(1, 1, 0, 200, 20, 1, 1, {{11, 0, 0}}));
    Append(&s, ClutDefinition(1, 1, 0, {{3, 0x80, false, 200, 96, 160, 0}, {1, 0x80, true, 120, 64, 192, 0}}));
    Bytes o1 = String2({{1, 40}, {0, 10}, {2, 30}, {3, 50}, {1, 3}});
    Append(&o1, EndOfLine());
    Append(&o1, String2({{3, 12}, {0, 2}, {2, 29}}));
    Append(&s, ObjectData(1, 11, 0, o1, String2({{2, 100}})));
    // Region 2: 4-bit over the right edge, partial opacity, default entries.
    Append(&s, RegionComposition(1, 2, 0, 60, 10, 2, 2, {{12, 0, 0}}));
    Append(&s, ClutDefinition(1, 2, 0, {{5, 0x40, true, 180, 140, 110, 128}}));
    Bytes o2 = String4({{5, 60}});
    Append(&o2, EndOfLine());
    Append(&o2, String4({{9, 24}, {0, 3}, {14, 25}}));
    Append(&s, ObjectData(1, 12, 0, o2, o2));
    // Region 3: 8-bit at the bottom edge, default 256-entry table.
    Append(&s, RegionComposition(1, 3, 0, 300, 16, 3, 9, {{13, 0, 0}}));
    Bytes o3 = String8({{0x80, 100}, {0x10, 50}, {0x9F, 40}});
    Append(&o3, EndOfLine());
    Append(&o3, String8({{200, 127}}));
    Append(&s, ObjectData(1, 13, 0, o3, o3));
    // Region 4: an object with top-field data only (line doubled).
    Append(&s, RegionComposition(1, 4, 0, 100, 10, 2, 2, {{14, 10, 0}}));
    Bytes o4 = String4({{5, 40}, {7, 40}});
    Append(&o4, EndOfLine());
    Append(&o4, String4({{3, 80}}));
    Append(&s, ObjectData(1, 14, 0, o4, {}));
    Append(&s, EndOfDisplaySet(1));

    int cc = 0;
    Bytes ts = ProgramTables(0x100, 0x200);
    for (int i = 0; i < 20; ++i) {
        Append(&ts, PcrPacket(0x100, 1000 + 100 * i));
        if (i == 2)
            Append(&ts, Packetise(SubtitlePes(s, 90000 * 2), 0x200, &cc));
    }
    return ts;
}

bool HaveFfmpeg()
{
    return std::system("ffmpeg -hide_banner -loglevel quiet -version >/dev/null 2>&1") == 0;
}

TEST(DvbSubtitleOracle, MasksAndColoursMatchFfmpeg)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "no ffmpeg";
    // Named by the process: a second clone's tests may run beside.
    const std::string dir = ::testing::TempDir() + "tvx_oracle_" + std::to_string(getpid());
    const std::string ts = dir + ".ts", rgba = dir + ".rgba";
    const Bytes stream = OracleStream();
    FILE* f = std::fopen(ts.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::fclose(f);
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -compute_clut 0 -canvas_size 720x576 -i " + ts +
                            " -filter_complex \"[0:s]format=rgba\" -frames:v 3 -f rawvideo " + rgba;
    ASSERT_EQ(0, std::system(cmd.c_str()));
    f = std::fopen(rgba.c_str(), "rb");
    ASSERT_TRUE(f);
    std::vector<uint8_t> ref(size_t(kW) * kH * 4);
    std::fseek(f, long(ref.size() * 2), SEEK_SET); // the third frame
    ASSERT_EQ(ref.size(), std::fread(ref.data(), 1, ref.size(), f));
    std::fclose(f);

    // Ours: the same packets through the pin's path onto a grey picture.
    CTsSubtitleAssembler asm_;
    asm_.Allocate();
    asm_.Reset();
    CDvbSubtitleDecoder dec;
    std::vector<DisplaySet> sets;
    int64_t clock = 0;
    CTsSubtitleAssembler::Sinks sinks;
    sinks.pcr = [&](int64_t ms) { clock = ms; };
    sinks.pes = [&](const uint8_t* p, size_t n) {
        return dec.ParseSubtitlePes(p, n, clock, 2700, [&](DisplaySet&& s) { sets.push_back(std::move(s)); }) != 0;
    };
    asm_.Walk(stream.data(), stream.size(), 0x100, 0x200, sinks);
    ASSERT_EQ(1u, sets.size());
    std::vector<uint8_t> y(size_t(kW) * kH, 128), u(size_t(kW) * kH / 4, 128), v(u);
    bool latch = false;
    DrawItems(sets[0].items, {y.data(), u.data(), v.data(), kW, kW, kH}, &latch);

    int maskDiffers = 0, colourDiffers = 0, covered = 0, worst = 0;
    for (int r = 0; r < kH; ++r)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = &ref[(size_t(r) * kW + x) * 4];
            const bool theirs = p[3] != 0, ours = y[size_t(r) * kW + x] != 128;
            const int yRef = ((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16;
            const int expect = 128 + ((yRef - 128) * p[3] + 127) / 255;
            if (theirs != ours && std::abs(expect - 128) > kTolerance)
                ++maskDiffers;
            if (theirs) {
                ++covered;
                const int d = std::abs(expect - y[size_t(r) * kW + x]);
                worst = std::max(worst, d);
                if (d > kTolerance && colourDiffers++ < 8)
                    ADD_FAILURE() << x << "," << r << " ffmpeg " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                                  << " a " << int(p[3]) << " -> " << expect << ", ours " << int(y[size_t(r) * kW + x]);
            }
        }
    EXPECT_GT(covered, 1000);
    EXPECT_EQ(0, maskDiffers);
    EXPECT_EQ(0, colourDiffers) << "worst luma difference " << worst;
    std::remove(ts.c_str());
    std::remove(rgba.c_str());
}

} // namespace
