// What the simulated analog capture hands out, platform-free: the test
// picture, the sound and the line-21 caption bytes of what the card
// receives.
//
// Picture: moving colour bars with a moving box and the station's caption
// in big letters while locked on a station or a line source; snow with
// "NO SIGNAL" while unlocked; plain grey while the decoder's standard is not
// the station's. Every frame carries a machine-readable strip in its top
// lines (source, station, frame count) so that tests tell channels apart.
//
// Sound: a tone per station, shaped by the audio mode; silence when nothing
// is received or the audio is routed nowhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum SimPixelFormat {
    SIM_PIXEL_YUY2,
    SIM_PIXEL_UYVY,
};

enum SimPictureState {
    SIM_PICTURE_NO_SIGNAL, // snow
    SIM_PICTURE_WRONG_STANDARD,
    SIM_PICTURE_CLEAN,
};

struct SimPictureSource {
    int kind = 0;         // SimSourceKind: 1 tuner, 2 composite, 3 S-Video; 0 nothing
    unsigned station = 0; // station number on the tuner, else 0
    SimPictureState state = SIM_PICTURE_NO_SIGNAL;
    std::string caption;
};

// The strip's content, as RenderSimFrame writes it and DecodeSimStrip reads it.
struct SimStripInfo {
    int kind = 0;
    unsigned station = 0;
    uint32_t frame = 0;
    SimPictureState state = SIM_PICTURE_NO_SIGNAL;
};

// Needs width >= 64 and even, height >= 16 and stride >= width * 2.
bool RenderSimFrame(uint8_t* pixels, size_t stride, int width, int height, SimPixelFormat format, uint32_t frame,
                    const SimPictureSource& source);
// False when the strip is missing or its check byte is wrong.
bool DecodeSimStrip(const uint8_t* pixels, size_t stride, int width, int height, SimPixelFormat format,
                    SimStripInfo* info);
// The number of strip lines at the top of a frame of that height.
int SimStripLines(int height);

// Draws text in the 5x7 letters the picture uses, scale pixels a dot, luma
// only, at (x, y) of a packed 4:2:2 frame; letters outside are clipped.
void DrawSimText(uint8_t* pixels, size_t stride, int width, int height, SimPixelFormat format, int x, int y, int scale,
                 const std::string& text, uint8_t luma);

// The tone of a station (Hz) for an audio mode; left and right differ only
// in stereo.
struct SimTone {
    unsigned leftHz = 0;
    unsigned rightHz = 0;
};
SimTone SimStationTone(int kind, unsigned station, uint32_t stationModes, uint32_t selectedMode);
// 16-bit stereo samples at rate, starting at sample index first; silence for
// a tone of 0 Hz.
void RenderSimTone(int16_t* samples, size_t frames, uint64_t first, unsigned rate, const SimTone& tone);

// Line-21 caption bytes, odd parity, one pair per field: "resume caption
// loading", the caption two characters at a time, "end of caption", then
// null pairs, over and over (a cycle of SimCaptionCycle(caption) pairs).
unsigned SimCaptionCycle(const std::string& caption);
void SimCaptionPair(const std::string& caption, uint64_t index, uint8_t pair[2]);

// Raw VBI lines of 1600 samples: lines 10-21 of each field. Line 21 of the
// first field carries the caption pair: a run-in, then three start bits
// (0, 0, 1) and the 16 data bits, least significant first, each
// kSimVbiBitSamples wide from kSimVbiFirstBit on, high 200, low 16.
constexpr int kSimVbiSamplesPerLine = 1600;
constexpr int kSimVbiStartLine = 10;
constexpr int kSimVbiLinesPerField = 12;
constexpr int kSimVbiFirstBit = 280;
constexpr int kSimVbiBitSamples = 50;
void SimWriteVbiLine21(uint8_t* line, const uint8_t pair[2]);
// False when the line carries no start bits (no caption data).
bool SimReadVbiLine21(const uint8_t* line, uint8_t pair[2]);

// Collects pairs as a line-21 decoder does: the text of the last complete
// caption, "" until one arrives.
class SimCaptionReader {
public:
    void Add(uint8_t first, uint8_t second);
    const std::string& Text() const { return m_text; }
    uint64_t Captions() const { return m_count; }
    uint64_t ParityErrors() const { return m_parityErrors; }

private:
    bool m_loading = false;
    std::string m_buffer, m_text;
    uint64_t m_count = 0, m_parityErrors = 0;
};
