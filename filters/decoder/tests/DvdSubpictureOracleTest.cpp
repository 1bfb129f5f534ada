// DVD subpictures against ffmpeg's dvdsub decoder: the same unit in a
// program stream with the same palette; covered pixels equal, luma within
// the difference between 4-bit contrast (k / 16) and ffmpeg's alpha
// (k x 17 / 255) plus 3 steps. Skipped where no ffmpeg is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "DvdSubpicture.h"
#include "SubtitleStreams.h"

using namespace tvxsub;
using namespace subtest;

namespace {

// One subpicture unit goes down two paths and the results meet in a pixel loop. The ffmpeg program
// reads it from a temporary program stream and writes raw RGBA frames; ParseDvdUnit and
// DrawDvdUnit paint it onto planes filled with 128. The table below feeds both, as RGB hex for
// ffmpeg and as converted bytes for the drawing code, so the two must stay in step.
constexpr int kW = 720, kH = 576;
const int kRgb[16][3] = {{0, 0, 0},       {255, 0, 0},     {0, 255, 0},     {0, 0, 255},
                         {255, 255, 255}, {200, 40, 40},   {40, 200, 40},   {40, 40, 200},
                         {250, 250, 30},  {30, 250, 250},  {250, 30, 250},  {60, 60, 60},
                         {220, 220, 220}, {100, 180, 140}, {180, 100, 140}, {140, 140, 40}};

TEST(DvdSubpictureOracle, MasksAndColoursMatchFfmpeg)
{
    if (std::system("ffmpeg -hide_banner -loglevel quiet -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no ffmpeg";
    NibbleWriter w;
    // Twelve lines per field, used for both fields, fill the 24 rows 300 to 323. The first five
    // runs take 78 of the 100 pixels; length 0 extends the last run over the remaining 22.
    for (int i = 0; i < 12; ++i)
        w.Line({{20, 1}, {15, 2}, {30, 3}, {10, 0}, {3, 1}, {0, 2}});
    // Colours e2 3, e1 2 | pattern 1, background 0 of the palette below;
    // contrasts e2 15, e1 8 | pattern 15, background 0.
    const Bytes unit = DvdUnit(w.bytes, w.bytes, {600, 300, 699, 323}, 0x9D, 0x50, 0xF8, 0xF0, false, 200);
    // Named by the process: a second clone's tests may run beside.
    const std::string dir = ::testing::TempDir() + "tvx_dvd_oracle_" + std::to_string(getpid());
    const std::string vob = dir + ".vob", rgba = dir + ".rgba";
    const Bytes ps = DvdProgramStream(unit, 90000);
    FILE* f = std::fopen(vob.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(ps.data(), 1, ps.size(), f);
    std::fclose(f);
    std::string palette;
    uint8_t yuv[64] = {};
    for (int i = 0; i < 16; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", kRgb[i][0], kRgb[i][1], kRgb[i][2]);
        palette += (i ? "," : "") + std::string(hex);
        const int r = kRgb[i][0], g = kRgb[i][1], b = kRgb[i][2];
        // Each entry is four bytes: the first stays 0, then Y, V, U. White gives (220 * 255 + 128
        // >> 8) + 16 = 235.
        yuv[4 * i + 1] = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        yuv[4 * i + 2] = uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        yuv[4 * i + 3] = uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    }
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -palette " + palette +
                            " -canvas_size 720x576 -f mpeg -i " + vob +
                            " -filter_complex \"[0:s]format=rgba\" -frames:v 3 -f rawvideo " + rgba;
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::vector<uint8_t> ref(size_t(kW) * kH * 4);
    f = std::fopen(rgba.c_str(), "rb");
    ASSERT_TRUE(f);
    // Skips two whole frames to read the third; if ffmpeg wrote fewer, the read comes up short and
    // the test ends.
    std::fseek(f, long(ref.size() * 2), SEEK_SET);
    ASSERT_EQ(ref.size(), std::fread(ref.data(), 1, ref.size(), f));
    std::fclose(f);

    DvdUnitInfo info;
    ASSERT_TRUE(ParseDvdUnit(unit.data(), unit.size(), 0, &info));
    std::vector<uint8_t> y(size_t(kW) * kH, 128), u(size_t(kW) * kH / 4, 128), v(u);
    DrawDvdUnit(unit.data(), unit.size(), info, yuv, nullptr, {y.data(), u.data(), v.data(), kW, kW, kH});

    int covered = 0, maskDiffers = 0, colourDiffers = 0;
    for (int r = 0; r < kH; ++r)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = &ref[(size_t(r) * kW + x) * 4];
            const int yRef = ((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16;
            // ffmpeg's alpha laid over the same grey 128: luma 235 at alpha 136 gives 128 + 14679
            // / 255 = 185.
            const int expect = 128 + ((yRef - 128) * p[3] + 127) / 255;
            const int ours = y[size_t(r) * kW + x];
            // Our side has no alpha, so a luma other than 128 counts as drawn; colours landing
            // within 3 of the grey can't be told apart and are left out.
            if ((p[3] != 0) != (ours != 128) && std::abs(expect - 128) > 3)
                ++maskDiffers;
            if (!p[3])
                continue;
            ++covered;
            // Every mismatch is counted, but only the first five are printed.
            if (std::abs(expect - ours) > std::abs(yRef - 128) / 16 + 3 && colourDiffers++ < 5)
                ADD_FAILURE() << x << "," << r << ": ffmpeg " << expect << ", ours " << ours;
        }
    // A fully transparent ffmpeg frame would leave both difference counters at 0, so enough
    // covered pixels are required.
    EXPECT_GT(covered, 1000);
    EXPECT_EQ(0, maskDiffers);
    EXPECT_EQ(0, colourDiffers);
    std::remove(vob.c_str());
    std::remove(rgba.c_str());
}

} // namespace
