// What the context and program tests share: an empty registry of the suite's
// keys, a program folder with the data files and a schedule file with one
// pending schedule.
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

// A program folder below the temp folder holding the data files the context
// reads (copied from the working folder, the build's bin), removed again with
// what the program wrote there.
class CTestProgramFolder {
public:
    explicit CTestProgramFolder(const char* name)
    {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        m_strPath = std::string(dir) + name;
        for (const char* d : {"", "\\rc", "\\table"})
            CreateDirectoryA((m_strPath + d).c_str(), nullptr);
    }
    ~CTestProgramFolder()
    {
        for (const char* f : {"\\rc\\string.bin", "\\rc\\satedit.bin", "\\rc\\channel.bin", "\\rc\\chnprop.bin",
                              "\\table\\DVBTTable.bin"})
            DeleteFileA((m_strPath + f).c_str());
        for (const char* d : {"\\rc", "\\table", ""})
            RemoveDirectoryA((m_strPath + d).c_str());
    }
    // The first file that could not be copied, or "".
    std::string CopyDataFiles() const
    {
        for (const char* f : {"rc\\string.bin", "rc\\satedit.bin", "table\\DVBTTable.bin"})
            if (!CopyFileA(f, (m_strPath + "\\" + f).c_str(), FALSE))
                return f;
        return "";
    }
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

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
