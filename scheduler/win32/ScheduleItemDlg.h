// CSchedulerItemDlg: the editor of one schedule. It edits a copy of the
// item; only OK, after its checks, writes the copy into the store's list
// (appended, or over the schedule it was opened on, found again in the list).
#pragma once
#include <functional>

#include "Framework.h"
#include "ScheduleStore.h"
#include "SchedulerResource.h"

class CSchedulerItemDlg : public CDialog {
public:
    // index -1 adds a schedule; probeClock tells whether a card clock can
    // wake the PC (null: none).
    CSchedulerItemDlg(CWnd* parent, tvx::CScheduleStore& store, int index, std::function<bool()> probeClock);
    ~CSchedulerItemDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    tvx::CScheduleItem m_item;

protected:
    void OnPowerUpClicked();
    void OnAutoLogonClicked();
    void OnBrowseFolder();
    void OnOnce();
    void OnRepeat();
    void OnCustomCodec();
    void On24HourClock();
    void OnNameFormat();
    void OnWorkdays();
    void OnEveryDay();
    void OnClearDays();
    void OnDateChanged(NMHDR*, LRESULT* result);
    void OnTimeChanged(NMHDR*, LRESULT* result);
    void OnDurationChanged(NMHDR*, LRESULT* result);
    void OnSourceChanged();
    void OnChannelChanged();
    void OnFormatChanged();
    void OnModeChanged();
    void OnNameEdited();
    DECLARE_MESSAGE_MAP()

private:
    void RefreshControls();
    void FillDeviceLists();
    void FillChannels();
    void BuildDefaultName();
    void UpdateEndLabel();
    void UpdateFreeSpace();
    void ApplyRepeatRules(bool repeat);
    void SetWeekdays(int mask);
    bool ClockPresent() const { return m_probeClock && m_probeClock(); }
    int TunerKindOf(int32_t source) const;
    const tvx::CScheduleItem* Original() const;

    tvx::CScheduleStore& m_store;
    int m_nIndex;
    std::function<bool()> m_probeClock;
    HFONT m_hFont = nullptr;
    bool m_bAutoName = false;
    bool m_bFirstRefresh = false;
    bool m_bFilling = false;
    tvx::CScheduleItem m_opened; // the list entry as the dialog opened on it
};
