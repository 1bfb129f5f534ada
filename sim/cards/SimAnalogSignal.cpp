/*
 * Makes the picture, sound and captions of simulated analogue stations and reads the picture's
 * data strip and the captions back. RenderSimFrame paints a frame and codes its source, number and
 * state into a strip along the top, which DecodeSimStrip samples and verifies. Captions run from
 * SimCaptionPair through SimWriteVbiLine21 to SimReadVbiLine21, and SimCaptionReader::Add puts the
 * text together again. Apart from that reader the functions keep no state, so the same arguments
 * give the same output. Writers and readers share their layout through common helpers and
 * constants, so a change to one side must be matched on the other.
 */
#include "SimAnalogSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Glyph {
    char c;
    uint8_t rows[7]; // five dots a row, the leftmost in bit 4
};

// Capitals only, as GlyphOf folds lower case. A row of 0x11 is binary 10001, the two outer dots;
// 0x1F is a full row.
const Glyph kGlyphs[] = {
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}},
};

// A character without a glyph becomes '?'; should the table lose that too, its first entry, the
// space, is used. The caller thus gets a valid reference for whatever the text holds.
const Glyph& GlyphOf(char c)
{
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : kGlyphs)
        if (g.c == c)
            return g;
    for (const Glyph& g : kGlyphs)
        if (g.c == '?')
            return g;
    return kGlyphs[0];
}

struct Yuv {
    uint8_t y, u, v;
};

// Colour bars, white to black.
const Yuv kBars[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                      {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

constexpr uint8_t kWhite = 235, kBlack = 16;
constexpr uint8_t kStripMagic = 0xA5;

// Byte offsets of a pixel's luma and of its pair's chroma in a 4:2:2 line.
inline size_t LumaAt(SimPixelFormat f, int x)
{
    // UYVY puts chroma first, so luma sits on the odd bytes: pixel 3 has its luma at byte 7 in
    // UYVY and at byte 6 in YUY2.
    return static_cast<size_t>(x) * 2 + (f == SIM_PIXEL_UYVY ? 1 : 0);
}

// Two neighbouring pixels share one U and V, so the later write of a pair sets the colour of both.
// Pixel 5 belongs to the pair starting at byte 8; in YUY2 its U goes to byte 9 and its V to byte
// 11. The width must be even, or the last pair would run past the line.
inline void Put(uint8_t* line, SimPixelFormat f, int x, const Yuv& c)
{
    line[LumaAt(f, x)] = c.y;
    const size_t pair = static_cast<size_t>(x & ~1) * 2;
    line[pair + (f == SIM_PIXEL_UYVY ? 0 : 1)] = c.u;
    line[pair + (f == SIM_PIXEL_UYVY ? 2 : 3)] = c.v;
}

// A hash of position and frame number in place of a random generator: the snow changes from frame
// to frame, yet a given frame can be repeated exactly. The unsigned products are meant to wrap.
uint32_t Noise(uint32_t x, uint32_t y, uint32_t frame)
{
    uint32_t h = x * 374761393u + y * 668265263u + frame * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// From the low bit up: magic (8), kind (4), station (8), frame (32), state (4), check (8). The
// masks keep a large value out of its neighbour's bits; station 300 would be stored as 44.
uint64_t StripBits(const SimStripInfo& s)
{
    uint64_t bits = kStripMagic;
    bits |= static_cast<uint64_t>(s.kind & 0xF) << 8;
    bits |= static_cast<uint64_t>(s.station & 0xFF) << 12;
    bits |= static_cast<uint64_t>(s.frame) << 20;
    bits |= static_cast<uint64_t>(s.state & 0xF) << 52;
    // The check byte is this start value plus the seven lower bytes, modulo 256. It starts above
    // zero and is taken after the fields are in place.
    uint8_t check = 0x5A;
    for (int i = 0; i < 7; ++i)
        check = static_cast<uint8_t>(check + ((bits >> (8 * i)) & 0xFF));
    return bits | static_cast<uint64_t>(check) << 56;
}

// Sets bit 7 so that the number of ones is odd: 0x41 has two and becomes 0xC1, 0x43 has three and
// stays. Bit 7 is cleared first, so a byte that already has right parity comes back unchanged,
// which is how SimCaptionReader::Add tests it.
uint8_t OddParity(uint8_t c)
{
    c &= 0x7F;
    int ones = 0;
    for (int b = 0; b < 7; ++b)
        ones += (c >> b) & 1;
    return static_cast<uint8_t>(ones % 2 ? c : c | 0x80);
}

constexpr unsigned kCaptionRoom = 32; // characters on a caption row
constexpr unsigned kCaptionGap = 10;  // null pairs between captions

// Both SimCaptionCycle and SimCaptionPair go through here, so they agree on the length. Replacing
// control characters also keeps text bytes from being taken for caption commands.
std::string CaptionText(const std::string& caption)
{
    std::string t = caption.substr(0, kCaptionRoom);
    for (char& c : t)
        if (c < 0x20 || c > 0x7E)
            c = '?';
    return t;
}

} // namespace

// Renderer and decoder both ask here for the strip's height. 480 lines give 20; 48 would give 2
// and are raised to 4.
int SimStripLines(int height)
{
    return std::max(4, height / 24);
}

// Writes luma only, so the letters take on the colour beneath them; callers paint a neutral
// background first. Characters stand 6 dots apart, five for the glyph and one as a gap. What falls
// outside the picture is clipped, so any position may be passed.
void DrawSimText(uint8_t* pixels, size_t stride, int width, int height, SimPixelFormat format, int x, int y, int scale,
                 const std::string& text, uint8_t luma)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& g = GlyphOf(text[i]);
        const int left = x + static_cast<int>(i) * 6 * scale;
        for (int row = 0; row < 7 * scale; ++row) {
            const int py = y + row;
            if (py < 0 || py >= height)
                continue;
            uint8_t* line = pixels + static_cast<size_t>(py) * stride;
            for (int col = 0; col < 5 * scale; ++col) {
                const int px = left + col;
                // At scale 3, pixel row 7 belongs to glyph row 2, and pixel column 4 to dot 1,
                // which is bit 3.
                if (px >= 0 && px < width && (g.rows[row / scale] >> (4 - col / scale)) & 1)
                    line[LumaAt(format, px)] = luma;
            }
        }
    }
}

bool RenderSimFrame(uint8_t* pixels, size_t stride, int width, int height, SimPixelFormat format, uint32_t frame,
                    const SimPictureSource& source)
{
    // 64 pixels are the least that gives each strip cell one pixel, and an even width keeps the
    // chroma pairs whole.
    if (!pixels || width < 64 || (width & 1) || height < 16 || stride < static_cast<size_t>(width) * 2)
        return false;
    const int strip = SimStripLines(height);
    const Yuv grey{128, 128, 128}, black{kBlack, 128, 128};
    for (int y = strip; y < height; ++y) {
        uint8_t* line = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            if (source.state == SIM_PICTURE_CLEAN) {
                // Moves the bars 4 pixels to the left each frame. The frame number is reduced
                // before the multiplication so that a long run cannot overflow an int.
                const int shifted = (x + static_cast<int>(frame % static_cast<uint32_t>(width)) * 4) % width;
                Put(line, format, x, kBars[shifted * 8 / width]);
            } else if (source.state == SIM_PICTURE_WRONG_STANDARD) {
                Put(line, format, x, grey);
            } else {
                // Gives luma from 16 to 234, inside the video range.
                const uint8_t n = static_cast<uint8_t>(kBlack + Noise(x, y, frame) % (kWhite - kBlack));
                Put(line, format, x, Yuv{n, 128, 128});
            }
        }
    }
    // The moving box and the big letters on a dark band.
    const std::string text = source.state == SIM_PICTURE_NO_SIGNAL ? "NO SIGNAL" : source.caption;
    if (source.state != SIM_PICTURE_WRONG_STANDARD) {
        if (source.state == SIM_PICTURE_CLEAN) {
            // The limits keep the box smaller than the area it moves in, so the two remainders
            // below never divide by zero. At 64 by 16 the strip has 4 lines and the box is 6,
            // which leaves 6 lines to move in.
            const int box = std::min({std::max(8, height / 8), width / 2, (height - strip) / 2});
            const int bx = static_cast<int>((frame * 6) % static_cast<uint32_t>(width - box));
            const int by = strip + static_cast<int>((frame * 3) % static_cast<uint32_t>(height - strip - box));
            for (int y = by; y < by + box; ++y)
                for (int x = bx; x < bx + box; ++x)
                    Put(pixels + static_cast<size_t>(y) * stride, format, x,
                        ((x - bx) / 4 + (y - by) / 4) % 2 ? black : Yuv{kWhite, 128, 128});
        }
        if (!text.empty()) {
            const int chars = static_cast<int>(text.size());
            // The largest scale at which the text fits nine tenths of the width and about a fifth
            // of the height. "Sim Two" at 720 by 480: 648 / 42 = 15 against 96 / 8 = 12, so 12;
            // the text is then 7 * 72 - 12 = 492 pixels wide.
            const int scale = std::max(1, std::min(width * 9 / 10 / (6 * chars), height / 5 / 8));
            const int textW = chars * 6 * scale - scale, textH = 7 * scale;
            const int tx = (width - textW) / 2, ty = (height - textH) / 2;
            for (int y = std::max(strip, ty - scale); y < std::min(height, ty + textH + scale); ++y)
                for (int x = std::max(0, tx - scale); x < std::min(width, tx + textW + scale); ++x)
                    Put(pixels + static_cast<size_t>(y) * stride, format, x, black);
            DrawSimText(pixels, stride, width, height, format, tx, ty, scale, text, kWhite);
        }
    }
    // The strip: 64 cells, a bit each, white for 1.
    SimStripInfo info;
    info.kind = source.kind;
    info.station = source.station;
    info.frame = frame;
    info.state = source.state;
    const uint64_t bits = StripBits(info);
    // Rounded down: a width of 720 gives cells of 11 pixels, which fill 704. The last 16 pixels
    // would be cell 64 and up; the test i < 64 makes them black and avoids a shift beyond the
    // word.
    const int cell = width / 64;
    for (int y = 0; y < strip; ++y) {
        uint8_t* line = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const int i = x / cell;
            const bool one = i < 64 && ((bits >> i) & 1);
            Put(line, format, x, one ? Yuv{kWhite, 128, 128} : black);
        }
    }
    return true;
}

bool DecodeSimStrip(const uint8_t* pixels, size_t stride, int width, int height, SimPixelFormat format,
                    SimStripInfo* info)
{
    if (!pixels || width < 64 || height < 16 || stride < static_cast<size_t>(width) * 2)
        return false;
    const int cell = width / 64;
    // Samples the middle line of the strip and the middle of each cell, farthest from edges that
    // scaling or compression may have blurred.
    const uint8_t* line = pixels + static_cast<size_t>(SimStripLines(height) / 2) * stride;
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i)
        if (line[LumaAt(format, i * cell + cell / 2)] >= 128)
            bits |= uint64_t{1} << i;
    SimStripInfo s;
    s.kind = static_cast<int>((bits >> 8) & 0xF);
    s.station = static_cast<unsigned>((bits >> 12) & 0xFF);
    // The cast to 32 bits cuts off the state and check bits above the frame number.
    s.frame = static_cast<uint32_t>(bits >> 20);
    s.state = static_cast<SimPictureState>((bits >> 52) & 0xF);
    // Packing the fields again and comparing the whole word tests the check byte too. The state is
    // also held to the known values, and `info` is left untouched on failure.
    if ((bits & 0xFF) != kStripMagic || StripBits(s) != bits || s.state > SIM_PICTURE_CLEAN)
        return false;
    *info = s;
    return true;
}

// A mode counts only if the station sends it and the listener selected it. Station 7 of a kind
// other than 0, 2 and 3 has 1000 Hz; language B makes it 1500, and stereo raises the right side by
// a quarter, to 1250 or, with B, 1875.
SimTone SimStationTone(int kind, unsigned station, uint32_t stationModes, uint32_t selectedMode)
{
    SimTone t;
    if (kind == 0)
        return t;
    unsigned base = kind == 2 ? 1000 : kind == 3 ? 1200 : 300 + 100 * station;
    // Language B is the second programme: another tone on both sides.
    if ((selectedMode & 0x20) && (stationModes & 0x20))
        base = base * 3 / 2;
    t.leftHz = t.rightHz = base;
    if ((selectedMode & 0x2) && (stationModes & 0x2))
        t.rightHz = base * 5 / 4;
    return t;
}

void RenderSimTone(int16_t* samples, size_t frames, uint64_t first, unsigned rate, const SimTone& tone)
{
    const double twoPi = 6.283185307179586;
    for (size_t i = 0; i < frames; ++i) {
        // Counting from the start of the stream and not of the buffer makes the wave run on
        // without a click from one call to the next.
        const uint64_t n = first + i;
        for (int side = 0; side < 2; ++side) {
            const unsigned hz = side ? tone.rightHz : tone.leftHz;
            double v = 0;
            // Also guards the remainder below against a rate of zero; such a side is silent.
            if (hz && rate) {
                // Whole periods are dropped first, so long runs keep their precision.
                const uint64_t phase = (n * hz) % rate;
                v = 8000.0 * std::sin(twoPi * static_cast<double>(phase) / rate);
            }
            samples[i * 2 + side] = static_cast<int16_t>(std::lround(v));
        }
    }
}

// One start command, the text two characters at a time, one end command and the gap. "Sim Two" has
// 7 characters, so 1 + 4 + 1 + 10 = 16 pairs.
unsigned SimCaptionCycle(const std::string& caption)
{
    const size_t chars = CaptionText(caption).size();
    return static_cast<unsigned>(1 + (chars + 1) / 2 + 1 + kCaptionGap);
}

// With "Sim Two", index 0 is the start command, 1 to 4 carry the text, 5 shows it and 6 to 15 are
// null pairs; index 16 starts over. The fourth text pair is 'o' and a zero, as the length is odd.
void SimCaptionPair(const std::string& caption, uint64_t index, uint8_t pair[2])
{
    const std::string text = CaptionText(caption);
    const unsigned textPairs = static_cast<unsigned>((text.size() + 1) / 2);
    const unsigned i = static_cast<unsigned>(index % SimCaptionCycle(caption));
    uint8_t a = 0, b = 0;
    if (i == 0) {
        a = 0x14, b = 0x20; // resume caption loading
    } else if (i <= textPairs) {
        const size_t at = (i - 1) * 2;
        a = static_cast<uint8_t>(text[at]);
        b = at + 1 < text.size() ? static_cast<uint8_t>(text[at + 1]) : 0;
    } else if (i == textPairs + 1) {
        a = 0x14, b = 0x2F; // end of caption: show it
    }
    pair[0] = OddParity(a);
    pair[1] = OddParity(b);
}

// Text collects in m_buffer and becomes visible as a whole when the end command arrives, so m_text
// holds no half-loaded caption. A pair with a parity error is dropped entirely but does not end
// the loading. Null pairs and other commands fall through without effect.
void SimCaptionReader::Add(uint8_t first, uint8_t second)
{
    if (OddParity(first) != first || OddParity(second) != second) {
        ++m_parityErrors;
        return;
    }
    const uint8_t a = first & 0x7F, b = second & 0x7F;
    if (a == 0x14 && b == 0x20) {
        m_loading = true;
        m_buffer.clear();
    } else if (a == 0x14 && b == 0x2F) {
        // An end without a start happens when reading begins in the middle of a caption; it is not
        // counted, and the old text stays.
        if (m_loading) {
            m_text = m_buffer;
            ++m_count;
        }
        m_loading = false;
    } else if (m_loading && a >= 0x20) {
        m_buffer += static_cast<char>(a);
        // Leaves out the zero that fills up a text of odd length.
        if (b >= 0x20)
            m_buffer += static_cast<char>(b);
    }
}

void SimWriteVbiLine21(uint8_t* line, const uint8_t pair[2])
{
    const double twoPi = 6.283185307179586;
    for (int i = 0; i < kSimVbiSamplesPerLine; ++i)
        line[i] = kBlack;
    // Seven cycles of run-in before the start bits.
    for (int i = 30; i < kSimVbiFirstBit - 10; ++i)
        line[i] = static_cast<uint8_t>(108 + 92 * std::sin(twoPi * 7 * (i - 30) / (kSimVbiFirstBit - 40)));
    // Bits go out lowest first, so 0x4 is sent as 0, 0, 1: the start pattern. The first byte
    // follows in bits 3 to 10 and the second in 11 to 18, 19 bits in all.
    const uint32_t bits = 0x4u | (static_cast<uint32_t>(pair[0]) << 3) | (static_cast<uint32_t>(pair[1]) << 11);
    for (int b = 0; b < 19; ++b) {
        const uint8_t level = (bits >> b) & 1 ? 200 : kBlack;
        for (int i = 0; i < kSimVbiBitSamples; ++i)
            line[kSimVbiFirstBit + b * kSimVbiBitSamples + i] = level;
    }
}

// Samples each bit in the middle of its cell at a fixed place, without locking to the run-in, so
// it suits lines laid out as by SimWriteVbiLine21. If the start bits are not 0, 0, 1 it returns
// false and leaves `pair` as it was. Parity is left to SimCaptionReader::Add.
bool SimReadVbiLine21(const uint8_t* line, uint8_t pair[2])
{
    uint32_t bits = 0;
    for (int b = 0; b < 19; ++b)
        if (line[kSimVbiFirstBit + b * kSimVbiBitSamples + kSimVbiBitSamples / 2] >= 108)
            bits |= 1u << b;
    if ((bits & 7) != 4)
        return false;
    pair[0] = static_cast<uint8_t>(bits >> 3);
    pair[1] = static_cast<uint8_t>(bits >> 11);
    return true;
}
