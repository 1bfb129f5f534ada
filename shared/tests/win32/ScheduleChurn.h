// The lists the schedule-file sharing test writes: each (writer, round) its
// own length and contents, so a read shows whether it got one whole file.
#pragma once
#include <cstdio>
#include <string>

#include "ScheduleFile.h"

namespace tvx_test {

inline size_t ChurnCount(int writer, int round)
{
    return 1 + static_cast<size_t>(writer * 13 + round) % 9;
}

inline tvx::ScheduleList ChurnList(int writer, int round)
{
    tvx::ScheduleList list(ChurnCount(writer, round));
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].Channel = writer;
        list[i].Extra = round;
        list[i].Duration = static_cast<int32_t>(i);
        list[i].Date = 20270101;
        snprintf(list[i].EventName, sizeof(list[i].EventName), "w%d r%d i%d", writer, round, static_cast<int>(i));
    }
    return list;
}

// True when list is exactly one list that ChurnList gives.
inline bool IsWholeChurnList(const tvx::ScheduleList& list, std::string* why)
{
    if (list.empty()) {
        *why = "no records";
        return false;
    }
    const tvx::ScheduleList expected = ChurnList(list[0].Channel, list[0].Extra);
    if (expected != list) {
        *why = std::to_string(list.size()) + " records, first of writer " + std::to_string(list[0].Channel) +
               " round " + std::to_string(list[0].Extra);
        return false;
    }
    return true;
}

} // namespace tvx_test
