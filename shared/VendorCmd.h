// The vendor command block of PROPSETID_TVX_VENDOR_CMD as the IR readers of
// the key mapper and the IR library TvixIrCmd fill and read it: one request
// (Set), one empty block asking for the reply (Get), and the reply's bytes.
// Platform-free; the exchange itself is in win32/VendorExchange.h.
#pragma once
#include <cstdint>

#include "TvxPropertySets.h"

constexpr uint32_t kTvxVendorCmdMaxData = sizeof(TvxVendorCmdBlock::data); // 18

// The set's GUID as the block's first 16 bytes.
void TvxVendorCmdHeader(TvxVendorCmdBlock* block);
// A request carrying length bytes of command; false (block untouched) for a
// length above 18.
bool TvxPackVendorCmd(const uint8_t* command, uint32_t length, TvxVendorCmdBlock* block);
// The caller's command of length bytes into the 18-byte command block the
// IR library walks its devices with; false (command untouched) for a length
// above 18, so no device is asked.
bool TvxTakeVendorCmd(const uint8_t* buffer, uint32_t length, uint8_t (&command)[kTvxVendorCmdMaxData]);
// The instance data of the Get: the header, no data, length 0.
TvxVendorCmdBlock TvxVendorReplyRequest();
// The reply's data bytes into out (room for 18), their number into length.
// A reply claiming more than its 18 bytes gives the 18 it has.
void TvxUnpackVendorReply(const TvxVendorCmdBlock& reply, uint8_t* out, uint32_t* length);
