// The whole demultiplexer on arbitrary bytes with every kind of mapping.
#include <cstddef>
#include <cstdint>

#include "TsDemux.h"

using namespace tvx::ts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PsiDatabase db;
    // The sink lambda has to call Map on the very object it is passed to, so it goes through this
    // pointer, set before the first Feed.
    TsDemux* self = nullptr;
    TsDemux demux([&](const DemuxData& d) {
        // Reading the last byte makes a size that runs past the data show up as an over-read.
        volatile uint8_t x = d.size ? d.data[d.size - 1] : 0;
        (void)x;
        if (d.content == MapContent::Psi && db.AddSection(d.pid, d.data, d.size))
            for (uint16_t pid : db.WantedPids())
                self->Map(0, pid, MapContent::Psi);
    });
    self = &demux;
    demux.Map(0, 0, MapContent::Psi);
    for (uint16_t pid = 0; pid < 8; ++pid) {
        demux.Map(1, static_cast<uint16_t>(0x100 + pid), MapContent::ElementaryStream);
        demux.Map(2, static_cast<uint16_t>(0x100 + pid), MapContent::TransportPayload);
    }
    demux.Map(3, 0x1FFF, MapContent::TransportPacket);
    // The split falls anywhere in a packet: 377 bytes are fed as 188 and 189.
    size_t half = size / 2;
    demux.Feed(data, half);
    demux.Feed(data + half, size - half);
    demux.Flush();
    return 0;
}
