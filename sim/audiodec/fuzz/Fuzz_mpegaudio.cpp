// The MPEG audio framer on arbitrary bytes in uneven chunks: every frame it
// hands out lies inside what it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MpegAudioFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tvx::audio::MpegAudioFramer framer([](const tvx::audio::MpegAudioHeader& h, const uint8_t* f) {
        volatile uint8_t x = f[0] ^ f[h.frameBytes - 1];
        (void)x;
        if (h.frameBytes < 4 || h.samples <= 0 || h.sampleRate <= 0)
            abort();
    });
    size_t pos = 0, step = 7;
    while (pos < size) {
        size_t n = size - pos < step ? size - pos : step;
        framer.Feed(data + pos, n);
        pos += n;
        step = step * 5 % 997 + 1;
    }
    return 0;
}
