// The drive-file reader on arbitrary text: whatever it takes stays within
// its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "BurnDrives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tvx::burn::DriveList l = tvx::burn::ParseDrives(std::string(reinterpret_cast<const char*>(data), size));
    if (l.drives.size() > tvx::burn::kMaxDrives)
        abort();
    for (const auto& d : l.drives)
        if (d.name.empty() || d.name.size() > tvx::burn::kMaxName || d.discType > 7 || d.blockSize < 512 ||
            d.failAtPercent > 100)
            abort();
    return 0;
}
