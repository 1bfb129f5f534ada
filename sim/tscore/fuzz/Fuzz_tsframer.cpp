// Packet framing on arbitrary bytes, fed in two chunks at a split the input
// chooses.
#include <cstddef>
#include <cstdint>

#include "TsPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t split = data[0] * size / 256;
    tvx::ts::TsFramer f([](const uint8_t* p) {
        tvx::ts::TsPacket pkt;
        if (tvx::ts::ParseTsPacket(p, pkt) && pkt.hasPayload) {
            volatile uint8_t x = pkt.payload[pkt.payloadSize - 1];
            (void)x;
        }
    });
    f.Feed(data + 1, split > 0 ? split - 1 : 0);
    f.Feed(data + (split > 0 ? split : 1), size - (split > 0 ? split : 1));
    f.Flush();
    return 0;
}
