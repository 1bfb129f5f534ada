// channel.bin: the raw input as a file, then the input laid over a file of
// the exact size (so the tables hold garbled records), followed by the
// digital-channel operations steered by the input's first bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ChannelDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tvx::CChannelDatabase db;
    tvx::LoadChannelFileBytes(data, size, db.Tables());
    std::vector<uint8_t> image(tvx::kChannelFileSize, 0);
    // Repeat the input over the digital table, services and satellite records.
    if (size) {
        for (size_t at = 512000; at < image.size(); at += size)
            std::memcpy(image.data() + at, data, std::min(size, image.size() - at));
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
    case 4: db.DeleteDigitalChannel(db.GetDigitalChannelCount()); db.InsertDigitalService(&s, 0); break;
    default: db.ClearDigitalChannels(); break;
    }
    std::vector<uint8_t> out;
    tvx::BuildChannelFileImage(db.Tables(), out);
    return 0;
}
