// The profile reader on arbitrary bytes: it answers, and a profile it gives
// holds only streams within the ranges it promises, each number once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "PrxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tvx::prx::PrxProfile p;
    if (tvx::prx::ReadPrx(data, size, p)) {
        if (p.streams.empty() || p.streams.size() > 16)
            abort();
        for (size_t i = 0; i < p.streams.size(); ++i) {
            const auto& s = p.streams[i];
            if (s.video ? (s.width < 16 || s.width > 4096 || s.height < 16 || s.height > 4096 || s.sourceRight < 0 ||
                           s.sourceRight > 4096 || s.sourceBottom < 0 || s.sourceBottom > 4096 || s.bitCount < 0 ||
                           s.bitCount > 32)
                        : (s.channels < 1 || s.channels > 8 || s.sampleRate < 1000 || s.sampleRate > 192000 ||
                           s.blockAlign < 0 || s.blockAlign > 0xFFFF || s.formatTag < 1 || s.formatTag > 0xFFFF))
                abort();
            if (s.number < 1 || s.number > 127 || s.bitRate < 1000)
                abort();
            for (size_t k = 0; k < i; ++k)
                if (p.streams[k].number == s.number)
                    abort();
        }
    }
    return 0;
}
