// The simulation's text readers (reception table, card bus file) and the
// strip decoder on any bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "SimAnalogSignal.h"
#include "SimCardBus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SimReception reception;
    std::string error;
    if (ParseSimReception(text, &reception, &error)) {
        int afc = 0;
        // An offset of 40000 Hz lies beyond the centred 31250 but within 93750, so the off-centre
        // answer of Find is exercised too.
        for (const SimStation& s : reception.stations)
            reception.Find(s.frequencyHz + 40000, &afc);
        reception.ChannelFrequency(0, SIM_INPUT_ANTENNA, 1);
    }
    auto state = std::make_unique<SimBusState>();
    if (ParseSimBusFile(text, "fuzz", state.get(), &error)) {
        // If the reception text did not parse, the table still has its defaults, and the bus runs
        // without stations.
        SimCardBus bus(state.get(), &reception, 0, 0);
        uint8_t buffer[32] = {};
        for (unsigned a = 0; a < 256; a += 2) {
            bus.Write(static_cast<uint8_t>(a), data, size < 32 ? size : 32);
            bus.Read(static_cast<uint8_t>(a), buffer, sizeof buffer);
        }
        bus.MoveClock(86400 * 40);
        bus.Dump();
    }
    // The picture is 16 rows of 256 bytes, 4096 in all; shorter input could not back the size
    // given to the decoder.
    if (size >= 128 * 16 * 2) {
        SimStripInfo info;
        DecodeSimStrip(data, 128 * 2, 128, 16, SIM_PIXEL_YUY2, &info);
    }
    return 0;
}
