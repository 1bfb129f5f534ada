/*
 * Runs the shared schedule functions under m_csLock. The lock is recursive, so a caller that
 * already holds it can call these methods.
 */
#include "ScheduleList.h"

namespace tvx {

ScheduleFileLoad CScheduleList::LoadSchedules()
{
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    return LoadScheduleFileKeepingDamage(m_strScheduleFile, m_aSchedules);
}

ScheduleSaveResult CScheduleList::SaveSchedules(time_t now, int tsPowerUpMinutes, IScheduleWakeUp* wakeUp)
{
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    const ScheduleSaveResult result = SaveScheduleFile(m_strScheduleFile, m_aSchedules, now, tsPowerUpMinutes);
    // Still under the lock, so no other thread that takes it can come between the save and the
    // wake-up.
    if (wakeUp)
        ApplyScheduleWakeUp(result, *wakeUp);
    return result;
}

void CScheduleList::SortSchedules(ScheduleList& list, int lo, int hi)
{
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    // tvx:: picks the shared function; unqualified, the name would mean this method.
    tvx::SortSchedules(list, lo, hi);
}

void CScheduleList::RefreshScheduleStates(time_t now, const ScheduleRecordingDefaults& defaults)
{
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    tvx::RefreshScheduleStates(m_aSchedules, now, defaults);
}

} // namespace tvx
