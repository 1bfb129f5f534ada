/*
 * Checks the simulated signal in plain memory, with no filter graph or device: pictures, tones,
 * caption byte pairs and the VBI line that carries them. Strips, captions and VBI lines are
 * written and then read back by the matching decoder. Other pictures are judged by counting
 * pixels, and tones by counting sign changes. Each test fills its own buffers and shares only the
 * small helpers here, so none depends on what another left behind.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SimAnalogSignal.h"

namespace {

// A picture of two bytes a pixel with no padding between rows. It starts zeroed, which the
// blank-frame check relies on.
struct Frame {
    Frame(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 2) {}
    int width, height;
    std::vector<uint8_t> pixels;
    uint8_t* data() { return pixels.data(); }
    size_t stride() const { return static_cast<size_t>(width) * 2; }
    uint8_t Luma(SimPixelFormat f, int x, int y) const
    {
        // UYVY keeps luma in the odd bytes and YUY2 in the even ones: x = 3 is byte 7 of its row
        // in UYVY and byte 6 in YUY2. The coordinates are not range-checked.
        return pixels[static_cast<size_t>(y) * stride() + x * 2 + (f == SIM_PIXEL_UYVY ? 1 : 0)];
    }
};

SimPictureSource Station(unsigned n, const char* caption, SimPictureState state = SIM_PICTURE_CLEAN)
{
    SimPictureSource s;
    s.kind = 1;
    s.station = n;
    s.caption = caption;
    s.state = state;
    return s;
}

TEST(SimAnalogPicture, StripTellsSourceStationAndFrame)
{
    const struct {
        int width, height;
        SimPixelFormat format;
    } sizes[] = {
        {720, 576, SIM_PIXEL_UYVY}, {640, 480, SIM_PIXEL_YUY2}, {64, 16, SIM_PIXEL_YUY2}, {352, 240, SIM_PIXEL_UYVY}};
    for (const auto& s : sizes) {
        Frame f(s.width, s.height);
        // Frame number 123456 needs more than 16 bits, so the strip has to carry the wider value
        // through.
        ASSERT_TRUE(RenderSimFrame(f.data(), f.stride(), s.width, s.height, s.format, 123456, Station(7, "Sim Seven")));
        SimStripInfo info;
        ASSERT_TRUE(DecodeSimStrip(f.data(), f.stride(), s.width, s.height, s.format, &info)) << s.width;
        EXPECT_EQ(info.kind, 1);
        EXPECT_EQ(info.station, 7u);
        EXPECT_EQ(info.frame, 123456u);
        EXPECT_EQ(info.state, SIM_PICTURE_CLEAN);
        // Read in the wrong layout the strip does not decode.
        const SimPixelFormat other = s.format == SIM_PIXEL_YUY2 ? SIM_PIXEL_UYVY : SIM_PIXEL_YUY2;
        EXPECT_FALSE(DecodeSimStrip(f.data(), f.stride(), s.width, s.height, other, &info)) << s.width;
    }
    Frame blank(640, 480);
    SimStripInfo info;
    EXPECT_FALSE(DecodeSimStrip(blank.data(), blank.stride(), 640, 480, SIM_PIXEL_YUY2, &info));
    // Width 62 is refused although 64 passes above. The next call is refused for its stride: 640
    // pixels need 1280 bytes a row, not 100.
    EXPECT_FALSE(RenderSimFrame(blank.data(), blank.stride(), 62, 480, SIM_PIXEL_YUY2, 0, Station(1, "x")));
    EXPECT_FALSE(RenderSimFrame(blank.data(), 100, 640, 480, SIM_PIXEL_YUY2, 0, Station(1, "x")));
}

TEST(SimAnalogPicture, MovesAndShowsItsStates)
{
    const int w = 320, h = 240;
    Frame a(w, h), b(w, h), snow(w, h), grey(w, h);
    // Only the frame number differs between a and b, and only the state between a, snow and grey,
    // so each comparison below has a single cause.
    ASSERT_TRUE(RenderSimFrame(a.data(), a.stride(), w, h, SIM_PIXEL_YUY2, 10, Station(1, "One")));
    ASSERT_TRUE(RenderSimFrame(b.data(), b.stride(), w, h, SIM_PIXEL_YUY2, 11, Station(1, "One")));
    ASSERT_TRUE(
        RenderSimFrame(snow.data(), snow.stride(), w, h, SIM_PIXEL_YUY2, 10, Station(1, "One", SIM_PICTURE_NO_SIGNAL)));
    ASSERT_TRUE(RenderSimFrame(grey.data(), grey.stride(), w, h, SIM_PIXEL_YUY2, 10,
                               Station(1, "One", SIM_PICTURE_WRONG_STANDARD)));
    // The strip is left out of the counts because it encodes the frame number and state, and would
    // differ even if the picture stood still.
    const int strip = SimStripLines(h);
    int changed = 0, greyPixels = 0, distinct = 0;
    for (int y = strip; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            changed += a.Luma(SIM_PIXEL_YUY2, x, y) != b.Luma(SIM_PIXEL_YUY2, x, y);
            greyPixels += grey.Luma(SIM_PIXEL_YUY2, x, y) == 128;
            // Each pixel is compared with its left neighbour, so column 0 never counts.
            distinct += x > 0 && snow.Luma(SIM_PIXEL_YUY2, x, y) != snow.Luma(SIM_PIXEL_YUY2, x - 1, y);
        }
    }
    const int area = w * (h - strip);
    EXPECT_GT(changed, area / 20) << "the picture moves";
    // Every pixel under the strip must be flat grey, which leaves no room for a caption in this
    // state.
    EXPECT_EQ(greyPixels, area);
    EXPECT_GT(distinct, area / 2) << "snow";
    // The caption's band is dark and its letters white, in the middle rows.
    int white = 0;
    for (int x = 0; x < w; ++x)
        white += a.Luma(SIM_PIXEL_YUY2, x, h / 2) == 235;
    EXPECT_GT(white, 10);
}

TEST(SimAnalogPicture, TextIsClippedAtTheEdges)
{
    Frame f(64, 16);
    // The first text starts left of and above the picture, the second close to its lower right
    // corner with bytes outside printable ASCII. The buffer is exactly 64 * 16 * 2 = 2048 bytes.
    DrawSimText(f.data(), f.stride(), 64, 16, SIM_PIXEL_UYVY, -20, -5, 4, "WIDE TEXT", 200);
    DrawSimText(f.data(), f.stride(), 64, 16, SIM_PIXEL_UYVY, 60, 12, 3, "\x01\xff", 200);
    int lit = 0;
    for (uint8_t p : f.pixels)
        lit += p == 200;
    EXPECT_GT(lit, 0);
}

// Sign changes of one side over a second of samples: twice the frequency.
unsigned Crossings(const std::vector<int16_t>& s, int side)
{
    unsigned n = 0;
    // Samples are interleaved left and right, so the previous sample of the same side is two back.
    // Zero counts as positive. A 500 Hz tone gives about 1000 changes in a second.
    for (size_t i = 2 + side; i < s.size(); i += 2)
        n += (s[i - 2] < 0) != (s[i] < 0);
    return n;
}

TEST(SimAnalogSound, ToneFollowsStationAndMode)
{
    const struct {
        int kind;
        unsigned station;
        uint32_t stationModes, selected;
        unsigned left, right;
    } cases[] = {
        {1, 2, 0x1, 0x1, 500, 500},     {1, 2, 0x3, 0x2, 500, 625},   {1, 2, 0x1, 0x2, 500, 500},
        {1, 4, 0x31, 0x20, 1050, 1050}, {2, 0, 0x1, 0x1, 1000, 1000}, {0, 0, 0x3, 0x2, 0, 0},
    };
    for (const auto& c : cases) {
        // Station 2 has a second tone of 625 Hz on the right only when its modes include the
        // selected one: modes 0x3 with 0x2 give it, modes 0x1 with 0x2 fall back to 500 on both
        // sides. Kind 0 is silent.
        const SimTone t = SimStationTone(c.kind, c.station, c.stationModes, c.selected);
        EXPECT_EQ(t.leftHz, c.left);
        EXPECT_EQ(t.rightHz, c.right);
        std::vector<int16_t> samples(48000 * 2);
        // The third argument is a day of samples, 4147200000, more than a signed 32-bit integer
        // holds; the ull suffix keeps the product from overflowing.
        RenderSimTone(samples.data(), 48000, 48000ull * 3600 * 24, 48000, t);
        EXPECT_NEAR(Crossings(samples, 0), 2 * c.left, 2);
        EXPECT_NEAR(Crossings(samples, 1), 2 * c.right, 2);
        // A constant level would have no crossings either, so silence is checked sample by sample.
        if (!c.left) {
            for (int16_t v : samples)
                ASSERT_EQ(v, 0);
        }
    }
}

TEST(SimCaptions, PairsDecodeToTheCaption)
{
    for (const std::string caption : {"Sim One", "Odd", "A much longer caption than a row holds", ""}) {
        SimCaptionReader reader;
        const unsigned cycle = SimCaptionCycle(caption);
        // Any run of two cycles' length contains one whole cycle, so the reader gets a complete
        // caption although it joins at pair 5.
        for (uint64_t i = 5; i < 5 + 2 * cycle; ++i) {
            uint8_t pair[2];
            SimCaptionPair(caption, i, pair);
            reader.Add(pair[0], pair[1]);
        }
        // The text is cut at 32 characters: the long caption has 38 and reads back as "A much
        // longer caption than a row".
        EXPECT_EQ(reader.Text(), caption.substr(0, 32));
        EXPECT_GE(reader.Captions(), 1u);
        EXPECT_EQ(reader.ParityErrors(), 0u);
    }
    SimCaptionReader reader;
    // 0x14 has two bits set and 0x20 has one, so only the first byte breaks odd parity and the
    // count rises by one.
    reader.Add(0x14, 0x20); // even parity: refused
    EXPECT_EQ(reader.ParityErrors(), 1u);
}

} // namespace

namespace {

TEST(SimCaptions, VbiLineCarriesThePair)
{
    std::vector<uint8_t> line(kSimVbiSamplesPerLine);
    // The step is 0x107, or 263, which changes both bytes and tries 250 pairs starting with 0, 0.
    // The line is not cleared in between, so each write must replace the previous pair.
    for (unsigned v = 0; v < 0x10000; v += 0x0101 + 6) {
        const uint8_t pair[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        SimWriteVbiLine21(line.data(), pair);
        uint8_t back[2] = {};
        ASSERT_TRUE(SimReadVbiLine21(line.data(), back));
        EXPECT_EQ(back[0], pair[0]);
        EXPECT_EQ(back[1], pair[1]);
    }
    // A flat line carries no pair, so the reader must report failure instead of returning zeros.
    std::vector<uint8_t> black(kSimVbiSamplesPerLine, 16);
    uint8_t back[2];
    EXPECT_FALSE(SimReadVbiLine21(black.data(), back));
}

} // namespace
