// MPEG audio frame headers and the framer: sizes and durations of the
// layers and versions, frames cut between chunks, garbage and bad headers.
#include <gtest/gtest.h>

#include "MpegAudioFrames.h"

using namespace tvx::audio;

namespace {

std::vector<uint8_t> Frame(uint8_t b1, uint8_t b2, uint8_t b3, size_t bytes, uint8_t fill)
{
    std::vector<uint8_t> f(bytes, fill);
    f[0] = 0xFF;
    f[1] = b1;
    f[2] = b2;
    f[3] = b3;
    return f;
}

TEST(MpegAudioHeader, LayersAndVersions)
{
    struct Case {
        uint8_t b1, b2, b3;
        int version, layer, rate, bitrate, channels, samples;
        size_t bytes;
    };
    const Case cases[] = {
        {0xFD, 0xA4, 0x00, 1, 2, 48000, 192000, 2, 1152, 576}, // MPEG-1 layer II, 48 kHz
        {0xFD, 0xA6, 0xC0, 1, 2, 48000, 192000, 1, 1152, 577}, // padded, mono
        {0xFB, 0x90, 0x00, 1, 3, 44100, 128000, 2, 1152, 417}, // layer III, 44.1 kHz
        {0xFF, 0x48, 0x00, 1, 1, 32000, 128000, 2, 384, 192},  // layer I, 32 kHz
        {0xF5, 0x84, 0x00, 2, 2, 24000, 64000, 2, 1152, 384},  // MPEG-2 layer II, 24 kHz
        {0xF3, 0x80, 0x00, 2, 3, 22050, 64000, 2, 576, 208},   // MPEG-2 layer III
        {0xE3, 0x10, 0x00, 25, 3, 11025, 8000, 2, 576, 52},    // MPEG-2.5
    };
    for (const Case& c : cases) {
        uint8_t p[4] = {0xFF, c.b1, c.b2, c.b3};
        MpegAudioHeader h;
        ASSERT_TRUE(ParseMpegAudioHeader(p, h)) << std::hex << int(c.b1) << " " << int(c.b2);
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(h.layer, c.layer);
        EXPECT_EQ(h.sampleRate, c.rate);
        EXPECT_EQ(h.bitrate, c.bitrate);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.samples, c.samples);
        EXPECT_EQ(h.frameBytes, c.bytes);
    }
}

TEST(MpegAudioHeader, RefusesReservedAndFreeFormat)
{
    const uint8_t bad[][4] = {
        {0xFF, 0xEF, 0xA4, 0}, // reserved version
        {0xFF, 0xF9, 0xA4, 0}, // reserved layer
        {0xFF, 0xFD, 0x04, 0}, // free format
        {0xFF, 0xFD, 0xF4, 0}, // bad bit-rate index
        {0xFF, 0xFD, 0xAC, 0}, // reserved sample rate
        {0xFE, 0xFD, 0xA4, 0}, // no sync
    };
    MpegAudioHeader h;
    for (const auto& b : bad)
        EXPECT_FALSE(ParseMpegAudioHeader(b, h));
}

TEST(MpegAudioFramer, FramesAcrossChunksAndGarbage)
{
    std::vector<uint8_t> s = {0x12, 0xFF, 0x00, 0x47}; // garbage, a lone sync byte
    for (int i = 0; i < 3; ++i) {
        auto f = Frame(0xFD, 0xA4, 0x00, 576, uint8_t(i + 1));
        s.insert(s.end(), f.begin(), f.end());
    }
    int frames = 0;
    std::vector<uint8_t> fills;
    MpegAudioFramer framer([&](const MpegAudioHeader& h, const uint8_t* f) {
        ++frames;
        EXPECT_EQ(h.frameBytes, 576u);
        fills.push_back(f[100]);
    });
    size_t half = 4 + 576 + 200;
    framer.Feed(s.data(), half);
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(framer.Pending());
    framer.Feed(s.data() + half, s.size() - half);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(fills, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(framer.SkippedBytes(), 4u);
}

} // namespace
