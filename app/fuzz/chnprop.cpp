// chnprop.bin in any length; the two known lengths are reached by padding.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ChannelDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tvx::CChannelDatabase db;
    db.LoadChannelPropertiesBytes(data, size);
    if (size) {
        const size_t target = data[0] & 1 ? tvx::kChannelPropertyFileSize : tvx::kOldChannelPropertyFileSize;
        std::vector<uint8_t> padded(target, 0);
        std::memcpy(padded.data(), data, std::min(size, target));
        db.LoadChannelPropertiesBytes(padded.data(), padded.size());
    }
    return 0;
}
