/*
 * Sizes the ring for time-shift recording: the audio rate from a per-layer table is added to the
 * video rate, turned into bytes and multiplied by the lengthened span, with no state kept between
 * calls.
 */
#include "RecorderSizing.h"

#include <iterator>

namespace {

const uint32_t kLayer1[] = {0,      32000,  64000,  96000,  128000, 160000, 192000,
                            224000, 256000, 320000, 352000, 384000, 416000, 448000};
const uint32_t kLayer2[] = {0,      32000,  48000,  56000,  64000,  80000,  96000, 112000,
                            128000, 160000, 192000, 224000, 256000, 320000, 384000};
constexpr int32_t kOutsideIndex = 11;
constexpr uint32_t kDefaultAudio = 224000;
constexpr uint32_t kDefaultVideo = 4000000;

// N is the array's own length, so index 14 reads 384,000 for layer 2 but lies outside layer 1's 14
// entries.
template <size_t N> uint32_t Entry(const uint32_t (&table)[N], int32_t index)
{
    return index >= 0 && index < int32_t(N) ? table[index] : table[kOutsideIndex];
}

} // namespace

uint32_t RecorderAudioBitrate(int32_t layer, int32_t index)
{
    if (layer == 1)
        return Entry(kLayer1, index);
    if (layer == 2)
        return Entry(kLayer2, index);
    return kDefaultAudio;
}

uint64_t TimeShiftBufferBytes(int32_t videoBitrate, int32_t layer, int32_t index, int32_t seconds)
{
    const uint32_t video = videoBitrate ? uint32_t(videoBitrate) : kDefaultVideo;
    const uint32_t perSecond = (video + RecorderAudioBitrate(layer, index)) / 8;
    // Truncated before the multiplication: 5 seconds give 5.5, so 5.
    const uint64_t span = uint64_t(double(uint32_t(seconds)) * 1.1);
    return uint64_t(perSecond) * span;
}
