// scheduleDTV.bin: load, refresh at a fixed moment, sort, save and reload.
#include <cstdint>
#include <string>
#include <vector>

#include "ScheduleFile.h"

// Feeds arbitrary bytes to the schedule code and traps when a rule is broken. The input counts as
// whole records, kept or left out, plus a tail of extra bytes; the refreshed list must come out in
// start order and survive being written back and read again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tvx::ScheduleList list;
    tvx::ScheduleFileLoad load;
    tvx::LoadScheduleBytes(data, size, list, &load);
    const size_t loaded = list.size();
    if (loaded + static_cast<size_t>(load.LeftOut) != size / tvx::kScheduleRecordSize ||
        load.ExtraBytes != size % tvx::kScheduleRecordSize)
        __builtin_trap();
    for (const tvx::CScheduleItem& item : list)
        if (!tvx::IsValidScheduleRecord(item))
            __builtin_trap();
    const time_t now = 1797000000; // a fixed day in 2026
    tvx::RefreshScheduleStates(list, now, {"C:\\TV\\", 640, 480, 6400, 224});
    // The refresh may grow the list to at most twice its loaded length: 3 records may become 6.
    if (list.size() > 2 * loaded)
        __builtin_trap();
    for (size_t i = 1; i < list.size(); ++i) {
        const auto& a = list[i - 1];
        const auto& b = list[i];
        if (a.Date > b.Date || (a.Date == b.Date && a.StartTime > b.StartTime))
            __builtin_trap();
    }
    std::vector<uint8_t> bytes(list.size() * tvx::kScheduleRecordSize);
    for (size_t i = 0; i < list.size(); ++i)
        tvx::BuildScheduleRecord(list[i], bytes.data() + i * tvx::kScheduleRecordSize);
    tvx::ScheduleList back;
    tvx::LoadScheduleBytes(bytes.data(), bytes.size(), back);
    if (!(back == list))
        __builtin_trap();
    return 0;
}
