// The shared schedule block "TelvixDTV Schedule": the scheduler writes the
// date and start time of the schedule that fires, then posts
// WM_TVX_RUN_SCHEDULE to the main program or starts it with "-record"; the
// main program only reads them. Both programs create or open the mapping.
#pragma once
#include <cstddef>
#include <cstdint>

#define TVX_SCHEDULE_BLOCK_NAME "TelvixDTV Schedule"

#pragma pack(push, 1)
struct TelvixScheduleBlock {
    int32_t nDate; // YYYYMMDD, byte 0
    uint8_t reserved[124];
    int32_t nStartTime; // HHMM, byte 0x80
};
#pragma pack(pop)

static_assert(sizeof(TelvixScheduleBlock) == 132, "the mapping holds 132 bytes");
static_assert(offsetof(TelvixScheduleBlock, nStartTime) == 0x80, "start time at byte 0x80");

enum {
    TVX_SCHEDULE_BLOCK_SIZE = sizeof(TelvixScheduleBlock)
};
