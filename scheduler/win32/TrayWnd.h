// CTrayWnd: the scheduler's one window, hidden unless the schedule list is
// shown. It owns the store and the tray icon, checks every second whether a
// schedule is due, reloads the list when the TV program reports a change,
// carries out the after-recording step, answers power broadcasts and
// programs the card alarm when it or Windows ends.
#pragma once
#include "Framework.h"
#include "ScheduleBlock.h"
#include "ScheduleStore.h"
#include "SchedulerLogic.h"
#include "SchedulerServices.h"
#include "SystemTray.h"

class CTrayWnd : public CWnd {
public:
    // Registers the class and creates the (hidden) window; block may be null.
    CTrayWnd(const tvx::SchedulerServices& services, TelvixScheduleBlock* block);
    ~CTrayWnd() override;

    void FillScheduleList();
    LRESULT OnScheduleChanged(WPARAM code, LPARAM);
    LRESULT OnSelectDevice(WPARAM typeCode, LPARAM);
    LRESULT OnPowerBroadcast(WPARAM event, LPARAM);
    void ShowShutdownCountdown();
    // The card alarm for the next power-up schedule; freeList empties the
    // list (only when the program ends).
    void ArmCardAlarm(bool freeList);
    void StartTvToRecord();
    void StartFmToRecord();
    // The TV program's window: its panel (closing: its display window), by
    // class, or its desktop window by title; the earlier program first.
    static HWND FindTvWindow(bool closing);

    CSystemTray m_TrayIcon;
    CButton m_btnHide, m_btnNew, m_btnEdit, m_btnDelete, m_btnClear, m_grpDetails;
    CStatic m_txtDetails, m_txtDates;
    CListCtrl m_list;
    tvx::CScheduleStore* m_pStore = nullptr;
    HANDLE m_hWakeTimer = nullptr;
    HFONT m_hFont = nullptr;

    // How long closing the TV or FM program may take, in all and per message.
    static DWORD s_nCloseWaitMs;
    static DWORD s_nCloseSendMs;

protected:
    int OnCreate(LPCREATESTRUCTA cs);
    BOOL OnEraseBkgnd(HDC dc);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    BOOL OnQueryEndSession();
    void OnAbout();
    void OnStartTV();
    void OnStartFM();
    void OnScheduleList();
    void OnExit();
    void OnHide();
    void OnListClick(NMHDR* nm, LRESULT* result);
    void OnListDblClick(NMHDR* nm, LRESULT* result);
    void OnNewSchedule();
    void OnEditSchedule();
    void OnDeleteSchedule();
    void OnClearFinished();
    void PostNcDestroy() override { delete this; }
    DECLARE_MESSAGE_MAP()

private:
    void CloseWindows(HWND (*find)(bool closing));
    void UpdateKeepAwake(time_t now);
    // After every change of the list: refresh, fill, save (a failed save
    // is reported).
    void RefreshFillSave();
    void PowerRequest(int request);

    tvx::SchedulerServices m_services;
    TelvixScheduleBlock* m_pBlock;
    tvx::CDueCheck m_dueCheck;
    long long m_lastAwakeMinute = -1;
};
