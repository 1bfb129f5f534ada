// Raw-input blocks and device names come from any HID device: the decoding
// is fuzzed. The first byte picks the header size (16 or 24 bytes), the next
// 64 bytes are a device name, the rest the block.
#include <cstddef>
#include <cstdint>

#include "IrRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t header = (data[0] & 1) ? 24 : 16;
    ++data;
    --size;
    const size_t nameLength = size < 64 ? size : 64;
    tvx::IsHidReceiverName(reinterpret_cast<const char*>(data), nameLength);
    data += nameLength;
    size -= nameLength;
    const uint8_t* report = nullptr;
    size_t reportSize = 0;
    uint32_t code = 0;
    if (tvx::RawHidReport(data, size, header, &report, &reportSize))
        tvx::HidReportKey(report, reportSize, &code);
    tvx::HidReportKey(data, size, &code);
    return 0;
}
