// The schedule list's handlers of the tray window: details of the clicked
// schedule, deleting schedules (and their recordings) and removing finished
// ones.
#include <commctrl.h>

#include "CompanionDialogs.h"
#include "ScheduleEditing.h"
#include "ScheduleItemDlg.h"
#include "SchedulerResource.h"
#include "TrayWnd.h"

using namespace tvx;

namespace {
// The result keeps a pointer to the store's strings, so it may be used only while the store lives.
ScheduleTexts TextsOf(const CScheduleStore& store)
{
    ScheduleTexts t;
    t.strings = &store.m_strings;
    t.videoCodec = store.m_strVideoCodec;
    t.audioCodec = store.m_strAudioCodec;
    t.audioFormat = store.m_strAudioFormat;
    return t;
}
} // namespace

// Common last step of the handlers here that add, edit, delete or clear schedules. The states are
// renewed first, so that the list on screen and the saved file both show the same, current ones.
void CTrayWnd::RefreshFillSave()
{
    m_pStore->RefreshScheduleStates();
    FillScheduleList();
    // A failed write undoes nothing: the change stays in memory and in the list, and only the file
    // lags behind until a later save succeeds.
    if (!m_pStore->SaveSchedules()) {
        SchedulerLog("save failed");
        MessageBox(("The schedule file could not be written:\n\n" + m_pStore->m_strScheduleFile).c_str(), "Error",
                   MB_OK | MB_ICONERROR);
    }
}

void CTrayWnd::OnListClick(NMHDR* nm, LRESULT* result)
{
    *result = 0;
    const ScheduleList& list = m_pStore->m_schedules;
    if (list.empty())
        return;
    // The row number serves directly as an index into the store's list, so the control must show
    // the schedules in the store's order. A click below the last row gives -1 and empties both
    // texts.
    const int row = reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem;
    if (row < 0 || row >= static_cast<int>(list.size())) {
        m_txtDetails.SetWindowText("");
        m_txtDates.SetWindowText("");
        return;
    }
    const CScheduleItem& item = list[row];
    const ScheduleTexts texts = TextsOf(*m_pStore);
    m_btnEdit.EnableWindow(item.Source != SCHED_SOURCE_FM);
    m_txtDetails.SetWindowText(ScheduleWhatText(item, texts).c_str());
    m_txtDates.SetWindowText(ScheduleWhenText(item, texts).c_str());
}

void CTrayWnd::OnListDblClick(NMHDR* nm, LRESULT* result)
{
    *result = 0;
    if (!m_pStore->m_schedules.empty() && reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem >= 0)
        SendMessage(WM_COMMAND, IDC_EDIT_SCHEDULE);
}

void CTrayWnd::OnNewSchedule()
{
    CSchedulerItemDlg dlg(this, *m_pStore, -1, m_services.probeCardClock);
    if (dlg.DoModal() == IDOK)
        RefreshFillSave();
}

void CTrayWnd::OnEditSchedule()
{
    if (m_pStore->m_schedules.empty())
        return;
    // With several rows selected, the search from -1 finds the topmost one, and only that one is
    // edited.
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || row >= static_cast<int>(m_pStore->m_schedules.size()))
        return;
    CSchedulerItemDlg dlg(this, *m_pStore, row, m_services.probeCardClock);
    if (dlg.DoModal() == IDOK)
        RefreshFillSave();
}

void CTrayWnd::OnDeleteSchedule()
{
    ScheduleList& list = m_pStore->m_schedules;
    if (list.empty())
        return;
    // The schedules as they are now: a reload while the question is open
    // replaces the list, and the rows no longer match it.
    ScheduleList chosen;
    // Each search starts after the row found last, so the selected rows come in ascending order
    // until -1 ends the walk. Rows beyond the store's list are skipped.
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(row, LVNI_SELECTED))
        if (row < static_cast<int>(list.size()))
            chosen.push_back(list[row]);
    // With nothing selected no question is asked, but the list is still refreshed and saved.
    if (chosen.empty()) {
        RefreshFillSave();
        return;
    }
    CDeleteScheduleDlg dlg(this, *m_pStore);
    if (dlg.DoModal() != IDOK)
        return;
    // Each chosen schedule is looked up again by value in the list as it now stands. Of several
    // equal entries the first goes, and two equal chosen ones remove two, since each pass erases
    // one.
    for (const CScheduleItem& item : chosen) {
        size_t i = 0;
        while (i < list.size() && !(list[i] == item))
            ++i;
        if (i == list.size())
            continue; // gone meanwhile
        // A copy, because the erase destroys the entry while its fields are still needed to find
        // the recording's files.
        const CScheduleItem gone = list[i];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        // The schedule itself is gone by now in either case; only files of a handled one are
        // deleted, and only with the store's option set.
        if (gone.Done != SCHED_HANDLED || !m_pStore->m_bDeleteFiles)
            continue;
        // The extension is worked out from which files exist, so this has to come before the
        // deletion.
        const std::string ext = RecordingExtension(
            gone, [](const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; });
        const int removed =
            DeleteRecordingPieces(gone, ext, [](const std::string& p) { return DeleteFileA(p.c_str()) != 0; });
        SchedulerLog("deleted %d files", removed);
    }
    RefreshFillSave();
}

void CTrayWnd::OnClearFinished()
{
    ScheduleList& list = m_pStore->m_schedules;
    // Works from the front and stops at the first schedule still pending, so it relies on finished
    // ones standing first: with finished, finished, pending, finished, two go and the last stays.
    while (!list.empty() && list.front().Done > SCHED_PENDING) {
        // Row 0 and the list's front go together, which keeps row numbers and list indexes matched
        // during the loop.
        m_list.DeleteItem(0);
        list.erase(list.begin());
    }
    RefreshFillSave();
}
