/*
 * Fills the Zorir settings blocks with the defaults of a format and turns blocks, as a caller left
 * them, into the parameters the encoders open with. The default functions and the rate range read
 * one table indexed by format number. The conversions check values first: some are replaced by a
 * usable one, others make the call return false. A false return can leave the output partly
 * filled, so it must not be used then.
 */
#include "ZorirEncoderSettings.h"

#include <cmath>
#include <cstring>

namespace tvx::enc {

namespace {
struct FormatDefaults {
    int width;
    int height525, height625;
    uint32_t minRate, maxRate, rate;
    int gop525, gop625;
    int audioBitRateIndex; // Layer II index
};
// The row position is the format number, so rows must not be reordered. Format 2, for example, is
// 480 wide with 2300000 bit/s, groups of 3 and audio index 10.
const FormatDefaults kFormats[kZorirFormats] = {
    {720, 480, 576, 2000000, 9800000, 6000000, 15, 12, 11}, // 192 kbit/s audio
    {352, 480, 576, 1000000, 6000000, 3000000, 15, 12, 11}, {480, 480, 576, 1000000, 2600000, 2300000, 3, 3, 10}, // 160
    {352, 240, 288, 800000, 1800000, 1150000, 3, 3, 10},    {352, 240, 288, 800000, 1800000, 1150000, 3, 3, 8},   // 128
};
} // namespace

bool ZorirVideoDefaults(int format, int tvSystem, ZorirVideoBlock& b)
{
    if (format < 0 || format >= kZorirFormats || tvSystem < 0 || tvSystem > 1)
        return false;
    const FormatDefaults& f = kFormats[format];
    memset(&b, 0, sizeof b);
    b.nWidth = f.width;
    b.nHeight = tvSystem == 0 ? f.height525 : f.height625;
    b.nGop = tvSystem == 0 ? f.gop525 : f.gop625;
    // The code and the rate below must agree, since ZorirFrameRate follows the code and looks at
    // dFrameRate only when the code is unknown.
    b.nFrameRateCode = tvSystem == 0 ? 4 : 3;
    b.dFrameRate = tvSystem == 0 ? 29.97 : 25.0;
    b.dBitRate = b.dBitRate2 = f.rate;
    b.dMaxBitRate = f.maxRate;
    b.dMinBitRate = f.minRate;
    b.bConstantRate = 1;
    b.bVariableRate = 0;
    return true;
}

bool ZorirBitRateRange(int format, uint32_t& minimum, uint32_t& maximum, uint32_t& standard)
{
    if (format < 0 || format >= kZorirFormats)
        return false;
    minimum = kFormats[format].minRate;
    maximum = kFormats[format].maxRate;
    standard = kFormats[format].rate;
    return true;
}

bool ZorirAudioDefaults(int format, ZorirAudioBlock& b)
{
    if (format < 0 || format >= kZorirFormats)
        return false;
    memset(&b, 0, sizeof b);
    b.nMode = 0; // stereo
    b.nLayer = 2;
    b.nBitRateIndex = kFormats[format].audioBitRateIndex;
    return true;
}

bool ZorirSystemDefaults(int format, ZorirSystemBlock& b)
{
    if (format < 0 || format >= kZorirFormats)
        return false;
    // Only the words the callers may touch; the tail stays theirs.
    memset(&b, 0, ZORIR_SYSTEM_BLOCK_USED);
    b.nFormat = format;
    b.nSplitSizeMB = 0;
    return true;
}

void ZorirFrameRate(const ZorirVideoBlock& b, int& num, int& den)
{
    switch (b.nFrameRateCode) {
    case 1: num = 24000, den = 1001; return;
    case 2: num = 24, den = 1; return;
    case 3: num = 25, den = 1; return;
    case 4: num = 30000, den = 1001; return;
    case 5: num = 30, den = 1; return;
    default: break;
    }
    // A rate without a code is kept to a thousandth: 23.976 becomes 23976 / 1000. Values that are
    // not finite or lie outside 1 to 120 fall back to 30000 / 1001.
    if (std::isfinite(b.dFrameRate) && b.dFrameRate >= 1 && b.dFrameRate <= 120) {
        num = int(std::lround(b.dFrameRate * 1000));
        den = 1000;
    } else {
        num = 30000, den = 1001;
    }
}

bool ZorirVideoParams(const ZorirVideoBlock& b, VideoParams& out)
{
    if (b.nWidth < 16 || b.nHeight < 16 || b.nWidth > 1920 || b.nHeight > 1152)
        return false;
    // Maps a rate that is not finite or is out of range to 0, which also keeps the cast to an
    // integer defined.
    auto rate = [](double v) { return std::isfinite(v) && v >= 100000 && v <= 80000000 ? int64_t(v) : int64_t(0); };
    out.codec = VideoCodec::Mpeg2;
    out.width = b.nWidth;
    out.height = b.nHeight;
    ZorirFrameRate(b, out.rateNum, out.rateDen);
    out.gop = b.nGop >= 1 && b.nGop <= 300 ? b.nGop : 12;
    // bVariableRate alone decides; bConstantRate is not read.
    out.constantRate = b.bVariableRate == 0;
    out.bitRate = rate(b.dBitRate);
    if (!out.bitRate)
        return false;
    if (!out.constantRate) {
        // The range as written: the recorders put the format's first value
        // and their own rate there, in either order.
        int64_t a = rate(b.dMinBitRate), c = rate(b.dMaxBitRate);
        // A bound that was out of range is 0 by now and so ends up as the minimum. Written as
        // 6000000 and 2000000, the range becomes 2000000 to 6000000.
        if (a > c)
            std::swap(a, c);
        out.minRate = a;
        out.maxRate = c;
    }
    return true;
}

int ZorirSampleRate(int rateCode)
{
    switch (rateCode) {
    case 1: return 32000;
    case 2: return 44100;
    default: return 48000;
    }
}

bool ZorirAudioParams(const ZorirAudioBlock& b, int rateCode, AudioParams& out)
{
    const int layer = b.nLayer == 3 ? 3 : 2; // no Layer I encoder: Layer II stands in
    const int bitRate = Mpeg1LayerBitRate(layer, b.nBitRateIndex);
    // A bit rate of 0 means the index gave no usable rate for this layer.
    if (!bitRate || b.nMode < 0 || b.nMode > 3)
        return false;
    out.codec = layer == 3 ? AudioCodec::Mp3 : AudioCodec::Mp2;
    out.sampleRate = ZorirSampleRate(rateCode);
    out.channels = b.nMode == 3 ? 1 : 2;
    out.bitRate = bitRate;
    // Applies to one channel in Layer II only: 224000 is lowered to 192000, while Layer III keeps
    // its rate.
    if (out.channels == 1 && layer == 2 && bitRate > 192000)
        out.bitRate = 192000; // the largest single-channel Layer II rate
    return true;
}

} // namespace tvx::enc
