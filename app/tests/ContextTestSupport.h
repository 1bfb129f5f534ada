// What the context and program tests share: an empty registry of the suite's
// keys and a schedule file with one pending schedule.
#pragma once
#include <windows.h>

#include <string>

#include "AppSettings.h"
#include "DataFile.h"
#include "ScheduleFile.h"

inline void WipeTelvixKeys()
{
    for (const char* k : {kMainKey, kCommonKey, kYCSKey, kSchedulerKey, kIPSinkKey})
        RegDeleteTreeA(HKEY_CURRENT_USER, k);
}

// One recording far in the future, so that no refresh retires it.
inline bool WriteOneSchedule(const std::string& path)
{
    tvx::CScheduleItem item;
    item.Date = 20991231;
    item.StartTime = 2130;
    item.Duration = 30;
    uint8_t record[tvx::kScheduleRecordSize];
    tvx::BuildScheduleRecord(item, record);
    return tvx::WriteFileBytes(path, record, sizeof(record));
}
