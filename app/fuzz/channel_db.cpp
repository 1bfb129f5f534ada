// channel.bin: the raw input as a file, then the input laid over a file of
// the exact size (so the tables hold garbled records), followed by the
// digital-channel operations steered by the input's first bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ChannelDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tvx::CChannelDatabase db;
    tvx::LoadChannelFileBytes(data, size, db.Tables());
    // Buffers kept across runs: a fresh 2 MB allocation per input costs the
    // sanitizers more than the whole test.
    static std::vector<uint8_t> image(tvx::kChannelFileSize), out;
    std::memset(image.data(), 0, image.size());
    // Repeat the input over the digital table, services and satellite records.
    if (size) {
        const size_t start = 512000, room = image.size() - start;
        size_t filled = std::min(size, room);
        std::memcpy(image.data() + start, data, filled);
        while (filled < room) { // doubling copies keep a tiny input cheap
            const size_t n = std::min(filled, room - filled);
            std::memcpy(image.data() + start + filled, image.data() + start, n);
            filled += n;
        }
    }
    tvx::LoadChannelFileBytes(image.data(), image.size(), db.Tables());
    tvx::FoundServiceRecord s{};
    tvx::SatelliteTuningRecord tuning{};
    if (size) {
        std::memcpy(&s, data, std::min(size, sizeof(s)));
        std::memcpy(&tuning, data, std::min(size, sizeof(tuning)));
    }
    const int position = size > 1 ? static_cast<int8_t>(data[1]) * 16 : -1;
    switch (size ? data[0] % 6 : 0) {
    case 0: db.InsertDigitalService(&s, position); break;
    case 1: db.InsertSatelliteService(&s, &tuning); break;
    case 2: db.DeleteDigitalChannel(position); break;
    case 3: db.UpdateDigitalServiceNames(&s, 1); break;
    case 4:
        db.DeleteDigitalChannel(db.GetDigitalChannelCount());
        db.InsertDigitalService(&s, 0);
        break;
    default: db.ClearDigitalChannels(); break;
    }
    tvx::BuildChannelFileImage(db.Tables(), out);
    return 0;
}
