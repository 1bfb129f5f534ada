// The small dialogs of the schedule list and the schedule item dialog: the
// delete confirmation and the name-format choice. Both take their texts from
// the store and use the system's message font.
#pragma once
#include "Framework.h"
#include "ScheduleStore.h"
#include "SchedulerResource.h"

// The system's message font on every control of a dialog (and the dialog);
// the caller deletes it.
HFONT ApplyMessageFont(CWnd& dialog);

// "Delete these schedules?" with the box that also deletes the recordings;
// OK stores the box into the store's delete-files flag.
class CDeleteScheduleDlg : public CDialog {
public:
    CDeleteScheduleDlg(CWnd* parent, tvx::CScheduleStore& store) : CDialog(IDD_DELETE_SCHEDULE, parent), m_store(store)
    {}
    ~CDeleteScheduleDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    tvx::CScheduleStore& m_store;
    HFONT m_hFont = nullptr;
};

// Which parts make a recording's default name; OK stores the flags into the
// store.
class CNameFormatDlg : public CDialog {
public:
    CNameFormatDlg(CWnd* parent, tvx::CScheduleStore& store) : CDialog(IDD_NAME_FORMAT, parent), m_store(store) {}
    ~CNameFormatDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    int m_nFlags = 0;

protected:
    void OnToggle(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void UpdateExample();
    tvx::CScheduleStore& m_store;
    HFONT m_hFont = nullptr;
    int32_t m_nToday = 0, m_nTime = 0;
};

// Switches Windows' automatic logon on for the user whose password is
// verified here; OK only after it was configured.
class CLogonDlg : public CDialog {
public:
    CLogonDlg(CWnd* parent, tvx::CScheduleStore& store) : CDialog(IDD_LOGON, parent), m_store(store) {}
    ~CLogonDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    tvx::CScheduleStore& m_store;
    HFONT m_hFont = nullptr;
};
