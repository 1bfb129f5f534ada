// The profile reader on arbitrary bytes: it answers, and a profile it gives
// holds only streams within the ranges it promises.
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
        for (const auto& s : p.streams) {
            if (s.video ? (s.width < 16 || s.width > 4096 || s.height < 16 || s.height > 4096)
                        : (s.channels < 1 || s.channels > 8 || s.sampleRate < 1000 || s.sampleRate > 192000))
                abort();
        }
    }
    return 0;
}
