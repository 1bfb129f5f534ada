/*
 * Runs the scheduler from one window: timer ticks, messages of the TV program, power broadcasts
 * and menu commands arrive here and work on the schedule list in m_pStore. The constructor creates
 * the window, and OnCreate, which runs inside that call, builds the store, the tray icon and the
 * controls, loads the list and starts the timer last. Each tick looks for a due schedule and
 * either posts to a running TV or FM window or starts the program from its registry path. When the
 * session is about to end and when the window is destroyed, the next power-up is handed to the
 * card.
 */
#include "TrayWnd.h"

#include <shlobj.h>

#include <cstdio>

#include "PowerControl.h"
#include "RegSettings.h"
#include "SchedulerApp.h"
#include "CompanionDialogs.h"
#include "FileWarning.h"
#include "ScheduleEditing.h"
#include "SchedulerDialogs.h"
#include "SchedulerResource.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

using namespace tvx;

namespace {
const char kWindowTitle[] = "TelvixDTV Scheduler";
constexpr UINT kTrayCallback = WM_USER + 18;
// The timer's id, not its period; OnCreate sets the period to 1000 ms.
constexpr UINT_PTR kDueTimer = 300;

// What a found window is called in the test log.
std::string WindowName(HWND wnd)
{
    char cls[128] = {}, title[128] = {};
    GetClassNameA(wnd, cls, sizeof(cls));
    GetWindowTextA(wnd, title, sizeof(title));
    return std::string(cls) + " / " + title;
}

// The flag is ignored: the parameter is there so that CloseWindows can take this function and
// FindTvWindow alike.
HWND FindFmWindow(bool)
{
    return FindWindowA(TVX_CLASS_FM_RADIO, nullptr);
}

// Starts the program a registry "Path" names, with args; false (nothing
// started) when the path cannot be read or is unfit for a command line.
bool StartRegistryProgram(const char* key, const char* fallbackKey, const char* args, std::string* command)
{
    std::string path;
    {
        // The fallback key counts only when the first key cannot be opened. A first key that opens
        // but yields no Path ends the search with false.
        CRegSettings settings(HKEY_CURRENT_USER, key, false);
        if (settings.IsOpen()) {
            if (!settings.TryReadString("Path", &path, 260))
                return false;
        } else if (fallbackKey) {
            CRegSettings old(HKEY_CURRENT_USER, fallbackKey, false);
            if (!old.TryReadString("Path", &path, 260))
                return false;
        } else {
            return false;
        }
    }
    if (!BuildProgramCommand(path, args, command))
        return false;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // CreateProcessA takes a writable buffer, so it gets a copy and the caller can log *command as
    // it was built.
    std::string line = *command;
    // The path is the application name: the command line cannot make it
    // another program.
    if (!CreateProcessA(path.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // Nothing here waits for the program, so both handles are closed at once; it runs on without
    // them.
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}
} // namespace

DWORD CTrayWnd::s_nCloseWaitMs = 6000;
DWORD CTrayWnd::s_nCloseSendMs = 2000;

BEGIN_MESSAGE_MAP(CTrayWnd, CWnd)
ON_WM_CREATE()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_QUERYENDSESSION()
ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)
ON_MESSAGE(WM_TVX_SCHEDULE_CHANGED, OnScheduleChanged)
ON_MESSAGE(WM_TVX_SELECT_DEVICE, OnSelectDevice)
ON_COMMAND(ID_TRAY_ABOUT, OnAbout)
ON_COMMAND(ID_TRAY_START_TV, OnStartTV)
ON_COMMAND(ID_TRAY_START_FM, OnStartFM)
ON_COMMAND(ID_TRAY_SCHEDULE_LIST, OnScheduleList)
ON_COMMAND(ID_TRAY_EXIT, OnExit)
ON_COMMAND(IDC_HIDE, OnHide)
ON_NOTIFY(NM_CLICK, IDC_SCHEDULE_LIST, OnListClick)
ON_NOTIFY(NM_DBLCLK, IDC_SCHEDULE_LIST, OnListDblClick)
ON_COMMAND(IDC_NEW_SCHEDULE, OnNewSchedule)
ON_COMMAND(IDC_EDIT_SCHEDULE, OnEditSchedule)
ON_COMMAND(IDC_DELETE_SCHEDULE, OnDeleteSchedule)
ON_COMMAND(IDC_CLEAR_FINISHED, OnClearFinished)
END_MESSAGE_MAP()

CTrayWnd::CTrayWnd(const SchedulerServices& services, TelvixScheduleBlock* block)
    : m_services(services), m_pBlock(block)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(IDI_SCHEDULER));
    wc.lpszClassName = TVX_CLASS_SCHEDULER;
    // The class has to be registered before CreateEx can name it.
    if (!RegisterWindowClass(wc))
        ThrowResourceException();
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - 200, y = GetSystemMetrics(SM_CYSCREEN) / 2 - 150;
    // OnCreate runs inside this call, so m_services and m_pBlock must already be set, as the
    // initialiser list does. The style lacks WS_VISIBLE, which keeps the window hidden; on a 1920
    // by 1080 screen its corner lies at 760, 390.
    CreateEx(0, TVX_CLASS_SCHEDULER, kWindowTitle, 0, x, y, 500, 490, nullptr, nullptr);
}

// Reached through PostNcDestroy, which deletes the object, so a CTrayWnd must come from new.
// m_pBlock is only borrowed: it is not released here and has to outlive the window, as OnTimer
// writes through it.
CTrayWnd::~CTrayWnd()
{
    if (m_hWakeTimer)
        CloseHandle(m_hWakeTimer);
    if (m_hFont)
        DeleteObject(m_hFont);
    delete m_pStore;
}

int CTrayWnd::OnCreate(LPCREATESTRUCTA cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    StoreEnvironment env;
    env.settings = m_services.settings;
    env.clock = m_services.clock;
    env.wakeUp = m_services.wakeUp;
    env.programPath = m_services.programPath;
    env.systemLanguageId = GetSystemDefaultLangID();
    char docs[MAX_PATH] = {};
    // A backslash is added only where the path does not end in one, so that file names can be
    // appended directly. The empty test keeps back() off an empty string. If the call fails,
    // documentsFolder is not set here.
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, docs) == S_OK) {
        env.documentsFolder = docs;
        if (env.documentsFolder.empty() || env.documentsFolder.back() != '\\')
            env.documentsFolder += '\\';
    }
    // The list, the button texts and OnTimer use m_pStore without a null test, so it is made
    // before them.
    m_pStore = new CScheduleStore(env);

    // With no parent the icon reports to its own window. IDM_TRAY serves both as the icon's id and
    // as the menu resource that a double click loads.
    m_TrayIcon.Create(nullptr, kTrayCallback, kWindowTitle,
                      LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDI_SCHEDULER)), IDM_TRAY);

    m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, RECT{15, 20, 480, 240}, this, IDC_SCHEDULE_LIST);
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.SetSelectionMark(-1);
    const struct {
        const char* title;
        int width;
    } columns[] = {{"Date/Time", 115}, {"Channel", 170}, {"Duration", 90}, {"Frequency", 90}};
    for (int i = 0; i < 4; ++i)
        m_list.InsertColumn(i, columns[i].title, LVCFMT_CENTER, columns[i].width);
    FillScheduleList();

    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    const CScheduleStore& s = *m_pStore;
    const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    m_btnHide.Create(s.Text(52).c_str(), button, RECT{420, 410, 480, 450}, this, IDC_HIDE);
    m_btnNew.Create(s.Text(161).c_str(), button, RECT{15, 410, 75, 450}, this, IDC_NEW_SCHEDULE);
    m_btnEdit.Create(s.Text(162).c_str(), button, RECT{95, 410, 155, 450}, this, IDC_EDIT_SCHEDULE);
    m_btnDelete.Create(s.Text(61).c_str(), button, RECT{175, 410, 235, 450}, this, IDC_DELETE_SCHEDULE);
    m_btnClear.Create(s.Text(314).c_str(), button | BS_MULTILINE, RECT{255, 410, 365, 450}, this, IDC_CLEAR_FINISHED);
    m_grpDetails.Create(s.Text(163).c_str(), WS_CHILD | WS_VISIBLE | BS_GROUPBOX, RECT{15, 250, 480, 400}, this,
                        IDC_DETAILS_GROUP);
    const DWORD text = WS_CHILD | WS_VISIBLE | SS_EDITCONTROL | SS_RIGHTJUST | SS_NOTIFY;
    m_txtDetails.Create("", text, RECT{20, 265, 240, 395}, this, IDC_DETAILS_LEFT);
    m_txtDates.Create("", text, RECT{250, 265, 470, 395}, this, IDC_DETAILS_RIGHT);

    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = 340; // the layout without the padded border, known to every version
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 340, &metrics, 0)) {
        m_hFont = CreateFontIndirectA(&metrics.lfMessageFont);
        // This reaches only the children that exist now, so it follows the last Create. The
        // controls do not own the font; it must live as long as they use it.
        SendMessageToDescendants(WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), TRUE);
    }

    // Code 0 is below 10, so this loads the schedules and reports damage but takes no power step.
    OnScheduleChanged(0, 0);
    // Started last, because a tick needs the store and the loaded list.
    SetTimer(kDueTimer, 1000);
    return 0;
}

// TRUE tells Windows that the background is done, so it does not erase it again.
BOOL CTrayWnd::OnEraseBkgnd(HDC dc)
{
    RECT r = GetClientRect();
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    return TRUE;
}

// Row i shows m_schedules[i], so the row number equals the list index. With an empty list,
// however, row 0 is only a placeholder and has no schedule behind it.
void CTrayWnd::FillScheduleList()
{
    m_list.DeleteAllItems();
    const ScheduleList& list = m_pStore->m_schedules;
    if (list.empty()) {
        m_list.InsertItem(0, "No Schedule");
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const CScheduleItem& s = list[i];
        const int row = static_cast<int>(i);
        char when[64], channel[96], duration[32];
        // Date is packed as year, month and day, StartTime as hour and minute: 20240315 and 1930
        // give 2024-03-15 19:30.
        snprintf(when, sizeof(when), "%.4d-%.2d-%.2d %.2d:%.2d", s.Date / 10000, s.Date / 100 % 100, s.Date % 100,
                 s.StartTime / 100, s.StartTime % 100);
        switch (s.Source) {
        case SCHED_SOURCE_CABLE: snprintf(channel, sizeof(channel), "TV: Cable %.3d", s.Channel); break;
        case SCHED_SOURCE_ANTENNA: snprintf(channel, sizeof(channel), "TV: Antenna %.3d", s.Channel); break;
        case SCHED_SOURCE_SVIDEO: snprintf(channel, sizeof(channel), "TV: SVideo"); break;
        case SCHED_SOURCE_COMPOSITE: snprintf(channel, sizeof(channel), "TV: Composite"); break;
        case SCHED_SOURCE_FM:
            // The factor 0.001 turns the stored number into the MHz shown: 101500 gives 101.50.
            snprintf(channel, sizeof(channel), "FM: %.2f MHz (CH%.3d)", static_cast<uint32_t>(s.FMFrequency) * 0.001,
                     s.Channel);
            break;
        case SCHED_SOURCE_DIGITAL: snprintf(channel, sizeof(channel), "TV: Digital %.2d", s.Channel); break;
        case SCHED_SOURCE_COMPONENT: snprintf(channel, sizeof(channel), "TV: YrYbY"); break;
        default: snprintf(channel, sizeof(channel), "%s", when); break;
        }
        snprintf(duration, sizeof(duration), "%d mins", s.Duration);
        const char* repeat = s.Repeat == 0 ? "Once" : s.Repeat == 1 ? "Daily" : s.Repeat == 2 ? "Weekly" : duration;
        m_list.InsertItem(row, when);
        m_list.SetItemText(row, 1, channel);
        m_list.SetItemText(row, 2, duration);
        m_list.SetItemText(row, 3, repeat);
    }
}

// The first window found wins, and null means that none of the four searches found one. The
// closing flag changes only the second search.
HWND CTrayWnd::FindTvWindow(bool closing)
{
    if (HWND w = FindWindowA(TVX_CLASS_OLD_TV_PROGRAM, nullptr))
        return w;
    if (HWND w = FindWindowA(closing ? TVX_CLASS_DISPLAY_WINDOW : TVX_CLASS_MAIN_PANEL, nullptr))
        return w;
    if (HWND w = FindWindowA(nullptr, TVX_CLASS_DESKTOP_WINDOW))
        return w;
    return FindWindowA(nullptr, TVX_CLASS_DESKTOP_MUTE);
}

void CTrayWnd::OnTimer(UINT_PTR)
{
    const time_t now = m_services.clock->Now();
    // Done before the due check, since the method returns early on the ticks where nothing is due.
    UpdateKeepAwake(now);
    DueSchedule due;
    if (!m_dueCheck.Check(m_pStore->m_schedules, now, &due))
        return;
    // The block first: the TV program reads it when the message arrives.
    if (m_pBlock) {
        m_pBlock->nDate = due.Date;
        m_pBlock->nStartTime = due.StartTime;
    }
    // Index refers to the list as Check has just seen it; a reload in between would make it stale.
    const CScheduleItem& item = m_pStore->m_schedules[due.Index];
    if (IsTvSource(item.Source)) {
        // A running program gets posted messages, so the scheduler does not wait for it to handle
        // them. With no window found, the program is started with -record instead.
        if (HWND tv = FindTvWindow(false)) {
            SchedulerLog("fire %d %04d post %s", due.Date, due.StartTime, WindowName(tv).c_str());
            ::PostMessageA(tv, WM_TVX_RUN_SCHEDULE, 0, 0);
            ::PostMessageA(tv, WM_TVX_SCHEDULE_FIRED, 0, 0);
        } else {
            SchedulerLog("fire %d %04d", due.Date, due.StartTime);
            StartTvToRecord();
        }
    } else if (HWND fm = FindWindowA(TVX_CLASS_FM_RADIO, nullptr)) {
        SchedulerLog("fire %d %04d post %s", due.Date, due.StartTime, WindowName(fm).c_str());
        ::PostMessageA(fm, WM_TVX_RUN_SCHEDULE, 0, 0);
    } else {
        SchedulerLog("fire %d %04d", due.Date, due.StartTime);
        StartFmToRecord();
    }
}

// Where Windows no longer asks before a suspend, a schedule close ahead keeps
// the PC awake instead; looked at once a minute.
void CTrayWnd::UpdateKeepAwake(time_t now)
{
    // Whole minutes: 119 seconds give 1 and 120 give 2, so the rest runs once a minute although
    // the timer ticks every second. The initial -1 of m_lastAwakeMinute matches no current minute
    // and lets the first tick through.
    const long long minute = static_cast<long long>(now) / 60;
    if (minute == m_lastAwakeMinute)
        return;
    m_lastAwakeMinute = minute;
    // The next look comes up to a minute later. The extra 60 seconds count a start that would
    // enter the lead time before then.
    GetPowerControl()->KeepAwake(PendingStartNear(m_pStore->m_schedules, now, kWakeLeadSeconds + 60));
}

void CTrayWnd::StartTvToRecord()
{
    // A program that is already running is left alone; no second one is started.
    if (FindTvWindow(false))
        return;
    std::string command;
    if (StartRegistryProgram(kTvMainKey, kTvOldKey, "-record", &command))
        SchedulerLog("start %s", command.c_str());
    else
        SchedulerLog("start failed");
}

// Works like StartTvToRecord but without a fallback key, so a kFmKey that cannot be opened means a
// failed start.
void CTrayWnd::StartFmToRecord()
{
    if (FindWindowA(TVX_CLASS_FM_RADIO, nullptr))
        return;
    std::string command;
    if (StartRegistryProgram(kFmKey, nullptr, "-record", &command))
        SchedulerLog("start %s", command.c_str());
    else
        SchedulerLog("start failed");
}

LRESULT CTrayWnd::OnSelectDevice(WPARAM typeCode, LPARAM)
{
    m_pStore->OnSelectDevice(static_cast<int>(typeCode));
    return 0;
}

void CTrayWnd::PowerRequest(int request)
{
    SchedulerPowerRequest(request);
}

// Sends WM_CLOSE to the program's window until it is gone, each message and
// the whole wait bounded: a peer that refuses or hangs does not hold the
// scheduler.
void CTrayWnd::CloseWindows(HWND (*find)(bool closing))
{
    // The limit is tested only after a message and its pause, so at least one WM_CLOSE goes to a
    // window that is found. With 2000 ms per message and 200 ms of pause, a window that uses up
    // the full time gets three: the loop goes on after 2.2 and 4.4 seconds and stops after 6.6,
    // past the 6000 ms.
    const ULONGLONG end = GetTickCount64() + s_nCloseWaitMs;
    HWND wnd = find(false);
    while (wnd) {
        SchedulerLog("close %s", WindowName(wnd).c_str());
        DWORD_PTR result = 0;
        SendMessageTimeoutA(wnd, WM_CLOSE, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, s_nCloseSendMs, &result);
        Sleep(200);
        // From here on the search is made with closing set: for the TV program the display window
        // takes the panel's place, so the loop lasts until that window is gone too.
        wnd = find(true);
        if (wnd && GetTickCount64() >= end) {
            SchedulerLog("left open %s", WindowName(wnd).c_str());
            break;
        }
    }
}

LRESULT CTrayWnd::OnScheduleChanged(WPARAM code, LPARAM)
{
    SchedulerLog("changed %d", static_cast<int>(code));
    // The reload comes before the tests on code, so the decisions below rest on the new list.
    // Codes below 10 end after it, 10 shows the countdown, 11 closes the programs and requests the
    // power step, and higher ones do nothing more.
    const ScheduleFileLoad load = m_pStore->LoadSchedules();
    SchedulerLog("reload %d", static_cast<int>(m_pStore->m_schedules.size()));
    if (load.Damaged()) {
        const std::string text = DescribeScheduleDamage(m_pStore->m_strScheduleFile, load);
        SchedulerLog("%s", text.c_str());
        ShowFileWarning(text, "TelvixScheduler");
    }
    if (code < 10)
        return 0;
    // Any schedule that starts within ten minutes, or started less than a
    // minute ago, keeps the PC on.
    if (PendingStartNear(m_pStore->m_schedules, m_services.clock->Now(), 600)) {
        SchedulerLog("stay on");
        return 0;
    }
    if (code == 10) {
        ShowShutdownCountdown();
    } else if (code == 11) {
        CloseWindows(&CTrayWnd::FindTvWindow);
        Sleep(200);
        CloseWindows(&FindFmWindow);
        Sleep(200);
        time_t start = 0;
        // Closing may have taken seconds, so the clock is read again. A start found within these
        // 300 seconds cancels the power request, even though the programs have been told to close
        // by now.
        if (PendingStartNear(m_pStore->m_schedules, m_services.clock->Now(), 300, &start)) {
            std::tm t{};
            // In a tm the month counts from 0 and the year from 1900: March 2024 is held as 2 and
            // 124 and prints as 03 and 24.
            LocalTimeOf(start, &t);
            // The C library's %D: month/day/year.
            SchedulerTrace("prevent schedule is %02d/%02d/%02d, hours: %02d, mins: %02d, secs: %02d\n", t.tm_mon + 1,
                           t.tm_mday, t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec);
            SchedulerLog("stay on");
            return 0;
        }
        // CloseWindows returns no result, so this is reached even when a window was left open.
        PowerRequest(0);
    }
    return 0;
}

void CTrayWnd::ShowShutdownCountdown()
{
    SchedulerLog("countdown");
    // Whatever the dialog throws ends here, so it does not travel on through the window procedure
    // that called the handler.
    try {
        CShutdownCountdownDlg dlg(this);
        dlg.DoModal();
    } catch (...) {}
}

// The returned value is the answer to Windows: BROADCAST_QUERY_DENY refuses a suspend that is
// being asked about, and TRUE lets things go on.
LRESULT CTrayWnd::OnPowerBroadcast(WPARAM event, LPARAM)
{
    SchedulerTrace("OnPowerBroadCast-2");
    if (event == PBT_APMQUERYSUSPEND || event == PBT_APMSUSPEND) {
        // The states are refreshed before DecideSuspend reads them. Its last argument tells it
        // that PBT_APMSUSPEND is a notice and no longer a question.
        m_pStore->RefreshScheduleStates();
        const time_t now = m_services.clock->Now();
        const SuspendDecision d = DecideSuspend(m_pStore->m_schedules, now, event == PBT_APMSUSPEND);
        if (d.Deny) {
            SchedulerLog("refuse suspend");
            return BROADCAST_QUERY_DENY;
        }
        if (d.SetTimer) {
            // The new timer is requested before the old handle is closed, so when the request
            // fails the earlier timer stays in place.
            HANDLE timer = GetPowerControl()->SetWakeTimer(FileTimeOf(d.Wake));
            if (timer) {
                // The replaced timer goes; the new one stays armed.
                if (m_hWakeTimer)
                    CloseHandle(m_hWakeTimer);
                m_hWakeTimer = timer;
            } else {
                SchedulerTrace("SetWaitableTimer fail 0x%X\n", static_cast<unsigned>(GetLastError()));
            }
        }
        return TRUE;
    }
    if (event == PBT_APMRESUMEAUTOMATIC)
        SchedulerTrace("OnPowerBroadCast-PBT_APMRESUMEAUTOMATIC");
    return TRUE;
}

void CTrayWnd::ArmCardAlarm(bool freeList)
{
    const time_t now = m_services.clock->Now();
    const int lead = m_pStore->ReadPowerUpLead();
    m_pStore->RefreshScheduleStates();
    // Computed before the list may be cleared, because the alarm is taken from it, and after the
    // refresh, so that it sees current states.
    const CardAlarm alarm = ComputeCardAlarm(m_pStore->m_schedules, now, lead);
    if (freeList)
        m_pStore->m_schedules.clear();
    // Without a card service the refresh and the clearing have still been done; only the alarm is
    // skipped.
    if (!m_services.wakeUp)
        return;
    // When no schedule needs a power-up, the alarm is cleared, so one set by an earlier call does
    // not remain on the card.
    if (alarm.Set)
        m_services.wakeUp->SetAlarm(alarm.Day, alarm.Hour, alarm.Minute);
    else
        m_services.wakeUp->ClearAlarm();
}

BOOL CTrayWnd::OnQueryEndSession()
{
    // Windows may still go on running: the list stays, so schedules fire
    // after a cancelled end of the session.
    ArmCardAlarm(false);
    // The default answer decides whether the session may end; the scheduler adds no objection of
    // its own.
    return static_cast<BOOL>(Default());
}

void CTrayWnd::OnDestroy()
{
    // The timer stops first, as its handler works on the list that ArmCardAlarm(true) empties.
    KillTimer(kDueTimer);
    ArmCardAlarm(true);
    SchedulerLog("exit");
    Default();
}

void CTrayWnd::OnAbout()
{
    CSchedulerAboutDlg dlg(this);
    dlg.DoModal();
}

// The menu's start passes no arguments, where a due schedule passes -record. A failed start leaves
// no line in the log.
void CTrayWnd::OnStartTV()
{
    if (FindWindowA(TVX_CLASS_OLD_TV_PROGRAM, nullptr))
        return;
    std::string command;
    if (StartRegistryProgram(kTvMainKey, kTvOldKey, "", &command))
        SchedulerLog("start %s", command.c_str());
}

void CTrayWnd::OnStartFM()
{
    if (FindWindowA(TVX_CLASS_FM_RADIO, nullptr))
        return;
    std::string command;
    if (StartRegistryProgram(kFmKey, nullptr, "", &command))
        SchedulerLog("start %s", command.c_str());
}

void CTrayWnd::OnScheduleList()
{
    // The rows are rebuilt before the window is shown, because a reload replaces the schedules in
    // the store without touching the list view.
    FillScheduleList();
    ShowWindow(SW_SHOW);
    UpdateWindow();
}

void CTrayWnd::OnHide()
{
    ShowWindow(SW_HIDE);
    UpdateWindow();
}

void CTrayWnd::OnExit()
{
    // The question appears only while schedules exist; with an empty list the program ends without
    // asking.
    if (!m_pStore->m_schedules.empty() &&
        MessageBox("Are you sure you want to stop the scheduler?", "Warning", MB_YESNO | MB_ICONEXCLAMATION) == IDNO)
        return;
    // The controls let go of the font before it is deleted. Setting m_hFont to null keeps the
    // destructor from deleting it a second time.
    if (m_hFont) {
        SendMessageToDescendants(WM_SETFONT, 0, FALSE);
        DeleteObject(m_hFont);
        m_hFont = nullptr;
    }
    // Posted rather than sent: closing destroys the window and deletes this object, which must not
    // happen while this handler runs, or while the tray icon, a member, is still inside the
    // SendMessage of a double click.
    PostMessage(WM_CLOSE);
}
