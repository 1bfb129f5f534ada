// Section reassembly from arbitrary 184-byte payloads: the first byte of
// each chunk gives its start and continuity flags.
#include <cstddef>
#include <cstdint>

#include "Section.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tvx::ts::SectionAssembler a;
    size_t i = 0;
    while (i < size) {
        uint8_t flags = data[i++];
        size_t n = std::min<size_t>(184, size - i);
        a.Push(data + i, n, flags & 1, flags & 2, [](const uint8_t* s, size_t len) {
            volatile uint8_t x = s[len - 1];
            (void)x;
        });
        i += n;
    }
    return 0;
}
