/*
 * Builds and reads the fixed-size vendor command block, keeping no state between calls. Packing a
 * request and preparing an empty reply block both stamp the same header, and unpacking copies a
 * reply's data out within the block's limit.
 */
#include "VendorCmd.h"

#include <cstring>

namespace {
// {85551A18-A51C-4F2D-955F-3F36372ADB5C} as it lies in memory (the GUID's
// first three fields little-endian).
constexpr uint8_t kVendorCmdSet[16] = {0x18, 0x1A, 0x55, 0x85, 0x1C, 0xA5, 0x2D, 0x4F,
                                       0x95, 0x5F, 0x3F, 0x36, 0x37, 0x2A, 0xDB, 0x5C};
} // namespace

void TvxVendorCmdHeader(TvxVendorCmdBlock* block)
{
    memcpy(block->set, kVendorCmdSet, sizeof block->set);
    block->id = 0;
    block->flags = 0;
}

bool TvxPackVendorCmd(const uint8_t* command, uint32_t length, TvxVendorCmdBlock* block)
{
    if (length > kTvxVendorCmdMaxData || (length && !command))
        return false;
    *block = TvxVendorCmdBlock{};
    // The reset just before zeroes the data, so a 5-byte command is followed by 13 zero bytes.
    TvxVendorCmdHeader(block);
    if (length)
        memcpy(block->data, command, length);
    block->length = length;
    return true;
}

bool TvxTakeVendorCmd(const uint8_t* buffer, uint32_t length, uint8_t (&command)[kTvxVendorCmdMaxData])
{
    if (length > kTvxVendorCmdMaxData || (length && !buffer))
        return false;
    if (length)
        memcpy(command, buffer, length);
    return true;
}

TvxVendorCmdBlock TvxVendorReplyRequest()
{
    TvxVendorCmdBlock block{};
    TvxVendorCmdHeader(&block);
    return block;
}

void TvxUnpackVendorReply(const TvxVendorCmdBlock& reply, uint8_t* out, uint32_t* length)
{
    // Capped before the copy: a claimed 40 gives 18, while 7 gives 7 and leaves the rest of out as
    // it was.
    const uint32_t n = reply.length < kTvxVendorCmdMaxData ? reply.length : kTvxVendorCmdMaxData;
    memcpy(out, reply.data, n);
    *length = n;
}
