/*
 * Cuts a byte stream into MPEG audio frames, taking each frame's length from its 4-byte header.
 * Feed appends its input to m_carry and walks it, so a frame may arrive in pieces over several
 * calls. Bytes that do not start a valid header are skipped one at a time and counted.
 */
#include "MpegAudioFrames.h"

namespace tvx::audio {

namespace {
// kbit/s by [MPEG-1?][layer - 1][index]
const int kBitrates[2][3][15] = {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                  {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                  {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
                                 {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                  {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                  {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};
const int kRates[3] = {44100, 48000, 32000};
constexpr size_t kMaxFrame = 2881; // layer II at 384 kbit/s and 8 kHz is below this
} // namespace

bool ParseMpegAudioHeader(const uint8_t* p, MpegAudioHeader& h)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    int v = (p[1] >> 3) & 3, l = (p[1] >> 1) & 3;
    int bi = p[2] >> 4, si = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
    if (v == 1 || l == 0 || bi == 0 || bi == 15 || si == 3)
        return false;
    h.version = v == 3 ? 1 : v == 2 ? 2 : 25;
    h.layer = 4 - l;
    bool mpeg1 = h.version == 1;
    h.bitrate = kBitrates[mpeg1][h.layer - 1][bi] * 1000;
    h.sampleRate = kRates[si] / (mpeg1 ? 1 : h.version == 2 ? 2 : 4);
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    if (h.layer == 1) {
        h.samples = 384;
        h.frameBytes = size_t(12 * h.bitrate / h.sampleRate + pad) * 4;
    } else {
        h.samples = h.layer == 3 && !mpeg1 ? 576 : 1152;
        // Rounded down before padding: MPEG-1 layer III at 128 kbit/s and 44100 Hz gives 144 *
        // 128000 / 44100 = 417 bytes, 418 padded.
        h.frameBytes = size_t(h.samples / 8 * h.bitrate / h.sampleRate + pad);
    }
    return h.frameBytes >= 4 && h.frameBytes <= kMaxFrame;
}

void MpegAudioFramer::Feed(const uint8_t* data, size_t size)
{
    m_carry.insert(m_carry.end(), data, data + size);
    size_t pos = 0;
    MpegAudioHeader h;
    while (pos + 4 <= m_carry.size()) {
        if (!ParseMpegAudioHeader(&m_carry[pos], h)) {
            ++pos;
            ++m_skipped;
            continue;
        }
        // The cut frame stays in m_carry with its header, which is parsed again on the next call.
        if (pos + h.frameBytes > m_carry.size())
            break;
        // The pointer goes into m_carry, so it holds only during the callback.
        m_fn(h, &m_carry[pos]);
        pos += h.frameBytes;
    }
    m_carry.erase(m_carry.begin(), m_carry.begin() + static_cast<std::ptrdiff_t>(pos));
}

} // namespace tvx::audio
