// The context's schedule list: the schedules of "scheduleDTV.bin" in the
// scheduler's folder, kept sorted by start. The record, the file and the list
// operations are shared with the scheduler (ScheduleFile.h); this class adds
// the context's lock and what the main program's save does after writing:
// arming the card's wake alarm and switching the automatic logon off.
#pragma once
#include <ctime>
#include <mutex>
#include <string>

#include "ScheduleFile.h"

namespace tvx {

class CScheduleList {
public:
    // Every change of the list and every read or write of the file happens
    // under this lock; readers on the user-interface thread may take it too.
    std::recursive_mutex m_csLock;
    ScheduleList m_aSchedules;
    std::string m_strScheduleFile;

    // Replaces the list with the file's valid records (missing file: empty);
    // a damaged file is kept aside (see LoadScheduleFileKeepingDamage).
    ScheduleFileLoad LoadSchedules();
    // Writes the list; the wake-up lies TSPowerUp minutes before the nearest
    // start (less its PreRoll). Without wakeUp the alarm and logon are left.
    ScheduleSaveResult SaveSchedules(time_t now, int tsPowerUpMinutes, IScheduleWakeUp* wakeUp);
    void SortSchedules(ScheduleList& list, int lo, int hi);
    void RefreshScheduleStates(time_t now, const ScheduleRecordingDefaults& defaults);

    bool HasSchedules()
    {
        std::lock_guard<std::recursive_mutex> lock(m_csLock);
        return !m_aSchedules.empty();
    }
};

} // namespace tvx
