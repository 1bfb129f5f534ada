// The program-stream demultiplexer on arbitrary bytes, fed in uneven chunks,
// with payload and whole-packet mappings and a substream filter.
#include <cstddef>
#include <cstdint>

#include "PsDemux.h"

using namespace tvx::ps;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PsDemux demux([](const PsData& d) {
        volatile uint8_t x = d.size ? d.data[0] ^ d.data[d.size - 1] : 0;
        (void)x;
    });
    demux.Map({1, 0xE0, PsContent::ElementaryStream, false, 0, 0});
    demux.Map({2, 0xC0, PsContent::PesStream, false, 0, 0});
    demux.Map({3, 0xBD, PsContent::ElementaryStream, true, 0x80, 3});
    size_t pos = 0, step = 1;
    while (pos < size) {
        size_t n = size - pos < step ? size - pos : step;
        demux.Feed(data + pos, n);
        pos += n;
        step = step * 3 % 2011 + 1;
    }
    return 0;
}
