// What the panel's recording, one-second timer and schedules read of the
// system: the local time, the free space and file system of a folder's
// volume, and a file's size. One object; tests put in their own.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "RecordingFilesWin.h"
#include "RecordingNames.h"
#include "ScheduleFile.h"

class IPanelSystem {
public:
    virtual ~IPanelSystem() = default;
    virtual void LocalTime(SYSTEMTIME* now);
    // Bytes free for this user on the folder's volume; false when unknown.
    virtual bool FreeBytes(const std::string& folder, uint64_t* bytes);
    // The folder's volume reports the file system "NTFS".
    virtual bool IsNtfs(const std::string& folder);
    // The size of a file; false when there is none.
    virtual bool FileBytes(const std::string& path, uint64_t* bytes);
    // What a schedule save arms for waking the PC: the card's, or none.
    virtual tvx::IScheduleWakeUp* ScheduleWakeUp(tvx::IScheduleWakeUp* card) { return card; }
};

// The system's, unless a test set its own (null puts the system's back).
IPanelSystem* GetPanelSystem();
void SetPanelSystem(IPanelSystem* system);

// The local time now, through the panel's system.
inline SYSTEMTIME PanelNow()
{
    SYSTEMTIME now = {};
    GetPanelSystem()->LocalTime(&now);
    return now;
}

using tvx::ClockOf;

// Seconds from start to now (0 when now lies before start).
inline int64_t ElapsedSecondsOf(const SYSTEMTIME& start, const SYSTEMTIME& now)
{
    return tvx::ElapsedSeconds(ClockOf(start), ClockOf(now));
}
