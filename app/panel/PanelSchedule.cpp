// Scheduled recordings on the main control panel: the scheduler's message
// with the schedule block, the switch to the schedule's source and channel,
// the timed start, and the end that names the recording after the schedule,
// books its next occurrence and tells the scheduler what to do next. Also
// the panel's one-second timer (clock, recording length and limits, free
// space, time-shift and playback position), the device-error message and
// the sink's write errors.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "AppContext.h"
#include "AudioMixer.h"
#include "CardWakeUp.h"
#include "DTVTrace.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "LCDControlPanel.h"
#include "LastError.h"
#include "MainControlPanel.h"
#include "OSDWnd.h"
#include "PanelDialogs.h"
#include "ScheduleBlock.h"
#include "TelvixDTVApp.h"
// After the window classes: these bring the system's window macros.
#include "PanelGraphCalls.h"
#include "PanelSystem.h"
#include "RecordingNames.h"
#include "ScheduleRun.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

using namespace tvx;

namespace {

// Armed by OnScheduleCommand with the time left until the start and killed on its first tick.
constexpr UINT_PTR kScheduleStartTimer = 155;
constexpr WPARAM kRebuildGraph = 2004;
// Comes in the LPARAM of the device-error message and makes OnDeviceError close the main window
// once the user has been told.
constexpr LPARAM kCloseAfterError = 2003;
constexpr WPARAM kSchedulerReload = 0;
// EndScheduledRecording posts the schedule's after-recording value plus 10 in the same parameter,
// so this number shares its range with those.
constexpr WPARAM kSchedulerReloadOnly = 12;
constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kLowSpaceMiB = 5;
// Kept below the 4096 MiB at which FAT32 ends a file, which leaves 96 MiB for what is written
// between two ticks of the timer.
constexpr uint64_t kFatLimitMiB = 4000;

CTelvixDTVApp* TheApp()
{
    // Null when the running application is of another class; the callers test for it.
    return dynamic_cast<CTelvixDTVApp*>(AfxGetApp());
}

bool RecordCommandLine()
{
    CTelvixDTVApp* app = TheApp();
    return app && IsRecordCommandLine(app->m_lpCmdLine);
}

bool IsRecordingState(int state)
{
    return state == PS_RECORDING || state == PS_SCHEDULED_RECORDING || state == PS_RECORDING_PAUSED;
}

bool IsTimeShiftState(int state)
{
    return state == PS_TIMESHIFT || state == PS_TIMESHIFT_PAUSED;
}

// The schedule sources the panel starts (FM is never started here).
bool IsStartableSource(int32_t source)
{
    // The range test relies on the sources from cable to composite having consecutive values.
    return (source >= SCHED_SOURCE_CABLE && source <= SCHED_SOURCE_COMPOSITE) || source == SCHED_SOURCE_DIGITAL ||
           source == SCHED_SOURCE_COMPONENT;
}

// The panel's source of a schedule source: SourceType and, for the tuner,
// the tuner type (-1 otherwise); 0 for none.
int PanelSourceOf(int32_t source, int* tunerType)
{
    *tunerType = -1;
    // The numbers returned are those of SourceType: 1 for the tuner, 2 composite, 3 S-Video, 4
    // component.
    switch (source) {
    case SCHED_SOURCE_CABLE: *tunerType = TUNER_CABLE; return 1;
    case SCHED_SOURCE_ANTENNA: *tunerType = TUNER_ANTENNA; return 1;
    case SCHED_SOURCE_SVIDEO: return 3;
    case SCHED_SOURCE_COMPOSITE: return 2;
    case SCHED_SOURCE_DIGITAL: *tunerType = TUNER_DIGITAL; return 1;
    case SCHED_SOURCE_COMPONENT: return 4;
    default: return 0;
    }
}

time_t TimeOf(const SYSTEMTIME& t)
{
    std::tm tm = {};
    tm.tm_year = t.wYear - 1900, tm.tm_mon = t.wMonth - 1, tm.tm_mday = t.wDay;
    // With tm_isdst at -1 mktime works out by itself whether summer time applies to that local
    // date.
    tm.tm_hour = t.wHour, tm.tm_min = t.wMinute, tm.tm_sec = t.wSecond, tm.tm_isdst = -1;
    return mktime(&tm);
}

// Goes through FILETIME, which counts in units of 100 ns, so the carry is right at each boundary:
// 23:59:59 becomes 00:00:00 of the next day. A time that cannot be converted comes back unchanged.
SYSTEMTIME OneSecondLater(const SYSTEMTIME& t)
{
    FILETIME ft = {};
    if (!::SystemTimeToFileTime(&t, &ft))
        return t;
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime, v.HighPart = ft.dwHighDateTime;
    v.QuadPart += 10000000ULL;
    ft.dwLowDateTime = v.LowPart, ft.dwHighDateTime = v.HighPart;
    SYSTEMTIME later = t;
    ::FileTimeToSystemTime(&ft, &later);
    return later;
}

// The channel range of an input, as the graph gives it.
void ReadChannelRange(CGraphManager* g, CAppContext& c, int kind)
{
    // Each limit is replaced only if the graph answers, so a failed query leaves the previous
    // value in place.
    int32_t value = 0;
    if (g && g->Command(GMC_GET_MAX_CHANNEL, &value))
        c.m_anLastChannel[kind] = value;
    if (g && g->Command(GMC_GET_MIN_CHANNEL, &value))
        c.m_anFirstChannel[kind] = value;
}

void PostToScheduler(WPARAM action)
{
    // The scheduler is found by its window class; if it is not running nothing happens. The
    // message is posted, so the panel does not wait for an answer.
    if (HWND scheduler = ::FindWindowA(TVX_CLASS_SCHEDULER, nullptr)) {
        ::PostMessageA(scheduler, WM_TVX_SCHEDULE_CHANGED, action, 0);
        DTVTrace("scheduler told %u\n", static_cast<unsigned>(action));
    }
}

} // namespace

// Used when the application object has no schedule block of its own.
TelvixScheduleBlock* CMainControlPanel::s_pScheduleBlock = nullptr;
const char CMainControlPanel::kLowDiskSpaceText[] =
    "Recording has stopped because of insufficient disk space (less than 5MB).";

// Returns a pointer into the vector, which any push_back may invalidate, or null. Because only a
// pending entry matches, the schedule can no longer be found once it is marked as handled.
CScheduleItem* CMainControlPanel::RunningSchedule()
{
    for (CScheduleItem& item : m_pContext->m_schedules.m_aSchedules) {
        if (item.Date == m_nScheduleDate && item.StartTime == m_nScheduleTime && item.Done == SCHED_PENDING)
            return &item;
    }
    return nullptr;
}

// Values 1 to 3 are plain commands: the about box and the reloading of the schedule file. Any
// other value starts the schedule whose date and time stand in the schedule block: stop what runs,
// find the entry, remember the user's state, switch the source, then arm the start timer.
LRESULT CMainControlPanel::OnScheduleCommand(WPARAM wParam, LPARAM)
{
    if (!m_pContext)
        return 0;
    CAppContext& c = *m_pContext;
    const SYSTEMTIME now = PanelNow();
    switch (wParam) {
    case 1: OnAbout(); return 0;
    case 2:
    case 3:
        c.LoadSchedules();
        // Only command 2 also brings the states up to date and makes the scheduler reload; command
        // 3 just reads the file.
        if (wParam == 2) {
            c.m_schedules.RefreshScheduleStates(TimeOf(now),
                                                {c.SavePath, c.RecResX, c.RecResY, c.VideoBitrate, c.AudioBitrate});
            PostToScheduler(kSchedulerReload);
        }
        return 0;
    default: break;
    }

    // The range covers the states from recording to teletext and so relies on their order. While
    // the flag is set, EndScheduledRecording neither tunes back to the user's channel nor closes
    // the program, because the new schedule is about to switch anyway.
    if (m_nPlayState >= PS_RECORDING && m_nPlayState <= PS_TELETEXT) {
        m_bStoppingForSchedule = 1;
        OnRecord();
        m_bStoppingForSchedule = 0;
    }
    CTelvixDTVApp* app = TheApp();
    const TelvixScheduleBlock* block = app && app->m_pScheduleBlock ? app->m_pScheduleBlock : s_pScheduleBlock;
    // The new schedule is dropped if the stop above did not lead back to live. Teletext is such a
    // case, since OnRecord leaves that state alone.
    if (m_nPlayState != PS_LIVE || !m_pLiveGraph || !block) {
        DTVTrace("schedule message ignored (state %d)\n", m_nPlayState);
        return 0;
    }
    const int32_t date = block->nDate, time = block->nStartTime;
    std::lock_guard<std::recursive_mutex> lock(c.m_schedules.m_csLock);
    // A copy, not a pointer: the list may be read again or grow further down, and the copy stays
    // valid through that.
    CScheduleItem item;
    auto find = [&] {
        for (const CScheduleItem& s : c.m_schedules.m_aSchedules) {
            if (s.Date == date && s.StartTime == time && IsStartableSource(s.Source) && s.Done == SCHED_PENDING) {
                item = s;
                return true;
            }
        }
        return false;
    };
    bool found = find();
    if (!found) {
        // The scheduler saved it after this program read the file.
        DTVTrace("schedule %d %04d not in the list: the schedule file is read again\n", date, time);
        c.LoadSchedules();
        c.m_schedules.RefreshScheduleStates(TimeOf(now),
                                            {c.SavePath, c.RecResX, c.RecResY, c.VideoBitrate, c.AudioBitrate});
        found = find();
    }
    if (!found) {
        DTVTrace("no schedule of %d %04d\n", date, time);
        return 0;
    }
    // Date and time are the key by which StartRecording and RunningSchedule find the entry again
    // later.
    m_nScheduleTime = time, m_nScheduleDate = date;
    const int kind = c.TunerType >= 0 && c.TunerType < TUNER_KINDS ? c.TunerType : 0;
    m_ScheduleRestore.tunerType = kind;
    // The restore values use 5 for the digital tuner, a number that SourceType itself does not
    // have; RestoreScheduleSource takes it apart again.
    m_ScheduleRestore.source = c.SourceType == 1 && kind == TUNER_DIGITAL ? 5 : c.SourceType;
    m_ScheduleRestore.channel = c.ChannelNumber2[kind];
    m_ScheduleRestore.audioMode = c.AudioMode;
    m_ScheduleRestore.savePath = c.SavePath;

    int wantedKind = -1;
    const int wantedSource = PanelSourceOf(item.Source, &wantedKind);
    // For inputs without a tuner wantedKind is -1, and the source alone has to match.
    const bool sameSource = wantedSource == c.SourceType && (wantedKind < 0 || wantedKind == kind);
    if (!sameSource || item.Channel != c.ChannelNumber2[kind]) {
        c.AudioMode = item.AudioIndex;
        if (!SwitchToScheduleSource(item))
            return 0;
    }
    const std::string folder(item.Folder, strnlen(item.Folder, sizeof(item.Folder)));
    // The schedule's folder takes the place of the user's path for the length of the recording, so
    // the free-space and size checks look at the right disk. The user's path is kept in
    // m_ScheduleRestore.
    if (!folder.empty())
        c.SavePath = folder;
    // Lead-in and run-out count as recording time: 60 minutes with 2 before and 5 after give 67,
    // and the recording stops once more than 4020 seconds have passed.
    m_nScheduleMinutes = item.Duration + item.PreRoll + item.PostRoll;
    m_bScheduledRecording = 1;

    if (item.Mode == SCHED_MODE_REMINDER || item.Mode == SCHED_MODE_POWER_UP) {
        // Source and channel only: the next recording of the user is not this schedule's.
        m_bScheduledRecording = 0;
        c.SavePath = m_ScheduleRestore.savePath;
        for (CScheduleItem& s : c.m_schedules.m_aSchedules) {
            if (s == item) {
                s.Done = SCHED_HANDLED;
                break;
            }
        }
        // The handled entry stays in the list and a repeating schedule gets a new pending one for
        // its next day. Both have to be in the list before it is saved.
        if (item.Repeat) {
            CScheduleItem next = item;
            next.Date = NextScheduleDate(item.Date, item.Weekdays);
            next.Done = SCHED_PENDING;
            c.m_schedules.m_aSchedules.push_back(next);
        }
        CCardWakeUp wakeUp(c.VideoDev, c.m_nDeviceSlot);
        c.m_schedules.SaveSchedules(TimeOf(now), c.TSPowerUp, GetPanelSystem()->ScheduleWakeUp(&wakeUp));
        PostToScheduler(kSchedulerReloadOnly);
        DTVTrace("schedule %d %04d switched to its channel (mode %d)\n", date, time, item.Mode);
        return 0;
    }
    // The timed start goes through OnOneTouchRecord, which refuses to start without this bit.
    EnableButtons(0x200);
    const int64_t ahead =
        SecondsUntilStart(date, time, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    const UINT delay = ScheduleStartDelayMs(ahead);
    m_nScheduleStartDelayMs = delay;
    if (m_hWnd)
        ::SetTimer(m_hWnd, kScheduleStartTimer, delay, nullptr);
    DTVTrace("schedule %d %04d starts in %u ms\n", date, time, delay);
    return 0;
}

// Returns 1 when it has switched and 0 for a source it does not know. The tuner sources also tune
// to the schedule's channel, the line inputs are only selected.
int CMainControlPanel::SwitchToScheduleSource(const CScheduleItem& item)
{
    CAppContext& c = *m_pContext;
    auto readRange = [&](int kind) { ReadChannelRange(m_pLiveGraph, c, kind); };
    switch (item.Source) {
    case SCHED_SOURCE_CABLE:
    case SCHED_SOURCE_ANTENNA: {
        OnSelectSource(5001);
        const int kind = item.Source == SCHED_SOURCE_CABLE ? TUNER_CABLE : TUNER_ANTENNA;
        // The input type goes to the graph before the channel range is read, as the range belongs
        // to the input, and the channel is changed last.
        c.TunerType = kind;
        Cmd(m_pLiveGraph, GMC_SET_INPUT_TYPE, kind);
        readRange(kind);
        if (c.Format == "PAL_N")
            Cmd(m_pLiveGraph, GMC_SET_TV_FORMAT, 0x400);
        ChangeChannel(m_pLiveGraph, kind, item.Channel, 1, 1, 0);
        return 1;
    }
    case SCHED_SOURCE_SVIDEO: OnSelectSource(5003); return 1;
    case SCHED_SOURCE_COMPOSITE: OnSelectSource(5002); return 1;
    case SCHED_SOURCE_COMPONENT: OnSelectSource(5004); return 1;
    case SCHED_SOURCE_DIGITAL:
        OnSelectSource(5005);
        c.TunerType = TUNER_DIGITAL;
        Cmd(m_pLiveGraph, GMC_SET_INPUT_TYPE, TUNER_DIGITAL);
        // The number of digital channels comes from the database and is sent before the range is
        // read and the channel set.
        Cmd(m_pLiveGraph, GMC_SET_CHANNEL_COUNT, c.m_db.GetDigitalChannelCount());
        readRange(TUNER_DIGITAL);
        ChangeChannel(m_pLiveGraph, TUNER_DIGITAL, item.Channel, 1, 1, 0);
        SetAudioMode(item.AudioIndex, 1, 1);
        return 1;
    default: return 0;
    }
}

// Runs once per armed schedule. If the schedule was called off in the meantime, the flag is 0 and
// nothing starts.
void CMainControlPanel::OnScheduleStartTimer()
{
    if (m_hWnd)
        ::KillTimer(m_hWnd, kScheduleStartTimer);
    if (!m_pContext || !m_bScheduledRecording)
        return;
    OnOneTouchRecord();
    // OnOneTouchRecord returns nothing, so the play state is the only sign of success. On failure
    // the flag and the path have to be put back here, because EndScheduledRecording will not run.
    if (m_nPlayState != PS_SCHEDULED_RECORDING) {
        // Not started: the user's next recording is not this schedule's.
        DTVTrace("the scheduled recording did not start\n");
        m_bScheduledRecording = 0;
        m_pContext->SavePath = m_ScheduleRestore.savePath;
        EnableButtons(m_pContext->SourceType == 1 ? ~0x1400u : ~0x65531u);
    }
}

// Brings back the input, the tuner type and the user's path, but not the channel; that is left to
// the caller, which may be closing the program or making room for another schedule.
void CMainControlPanel::RestoreScheduleSource()
{
    CAppContext& c = *m_pContext;
    const ScheduleRestoreValues& r = m_ScheduleRestore;
    auto readRange = [&](int kind) { ReadChannelRange(m_pLiveGraph, c, kind); };
    switch (r.source) {
    case 1:
        OnSelectSource(5001);
        Cmd(m_pLiveGraph, GMC_SET_INPUT_TYPE, r.tunerType);
        readRange(r.tunerType);
        break;
    case 2: OnSelectSource(5002); break;
    case 3: OnSelectSource(5003); break;
    case 4: OnSelectSource(5004); break;
    case 5:
        OnSelectSource(5005);
        Cmd(m_pLiveGraph, GMC_SET_CHANNEL_COUNT, c.m_db.GetDigitalChannelCount());
        readRange(TUNER_DIGITAL);
        break;
    default: break;
    }
    // Set after the switch and for every source, so the user's tuner type is back even if a line
    // input was in use.
    c.TunerType = r.tunerType;
    if (c.Format == "PAL_N")
        Cmd(m_pLiveGraph, GMC_SET_TV_FORMAT, 0x400);
    c.SavePath = r.savePath;
}

// Called by OnRecord once the graph has left record mode and the extension is known. The order
// matters: book the next occurrence, restore the user's source, name the files, then save the list
// and tell the scheduler.
void CMainControlPanel::EndScheduledRecording()
{
    CAppContext& c = *m_pContext;
    m_bScheduledRecording = 0;
    std::unique_lock<std::recursive_mutex> lock(c.m_schedules.m_csLock);
    CScheduleItem* item = RunningSchedule();
    // Read before RestoreScheduleSource, which puts the user's own path back into the context.
    std::string folder = c.SavePath, base;
    int32_t after = SCHED_AFTER_NOTHING;
    if (item) {
        const std::string own(item->Folder, strnlen(item->Folder, sizeof(item->Folder)));
        if (!own.empty())
            folder = own;
        base = SafeScheduleName(item->EventName, sizeof(item->EventName));
        after = item->AfterRecording;
        if (item->Repeat) {
            // The next occurrence is a full copy with a new date, and a date within its name is
            // moved along with it.
            CScheduleItem next = *item;
            next.Date = NextScheduleDate(item->Date, item->Weekdays);
            next.Done = SCHED_PENDING;
            const std::string name = ReplaceDateInName(
                std::string(item->EventName, strnlen(item->EventName, sizeof(item->EventName))), item->Date, next.Date);
            snprintf(next.EventName, sizeof(next.EventName), "%s", name.c_str());
            c.m_schedules.m_aSchedules.push_back(next);
            item = RunningSchedule(); // the list may have moved
        }
        // Must come after the second lookup above, since RunningSchedule finds pending entries
        // only.
        item->Done = SCHED_HANDLED;
    }
    c.AudioMode = m_ScheduleRestore.audioMode;
    c.Mute = m_bSavedMute;
    RestoreScheduleSource();

    // The schedule's name, numbered after what the folder holds; a name that
    // cannot be a path there takes the normal naming.
    const std::string& ext = c.m_strRecordExt;
    // The search covers files that begin with the schedule's name, from which NumberedScheduleBase
    // picks a number.
    if (!base.empty() && FitsRecordPath(folder, base + "*" + ext)) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found = {};
        HANDLE h = ::FindFirstFileA((folder + base + "*" + ext).c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do
                names.push_back(found.cFileName);
            while (::FindNextFileA(h, &found));
            ::FindClose(h);
        }
        const std::string numbered = NumberedScheduleBase(base, names);
        // Asks for three characters beyond the numbered name, so that a longer name made from it
        // still fits the path.
        if (FitsRecordPath(folder, numbered + "999" + ext)) {
            base = numbered;
            // The saved schedule then carries the name its recording was given. A name too long
            // for the field, counting the terminator, leaves the old one in place instead of being
            // cut.
            if (item && numbered.size() < sizeof(item->EventName))
                snprintf(item->EventName, sizeof(item->EventName), "%s", numbered.c_str());
        } else {
            base.clear();
        }
    } else {
        base.clear();
    }
    // An empty base makes this fall back to the automatic name.
    FinishRecordingFiles(folder, base);
    if (item) {
        // Saved after the naming so that the changed event name goes into the file. If the entry
        // was not found, nothing is saved and the scheduler is not told.
        CCardWakeUp wakeUp(c.VideoDev, c.m_nDeviceSlot);
        c.m_schedules.SaveSchedules(TimeOf(PanelNow()), c.TSPowerUp, GetPanelSystem()->ScheduleWakeUp(&wakeUp));
        // When another schedule cut this one short the scheduler only reloads; its after-recording
        // action would get in the way of the recording that follows.
        PostToScheduler(m_bStoppingForSchedule ? kSchedulerReload : WPARAM(after + 10));
    }
    // Released before the channel, mixer and button work, which does not touch the list.
    lock.unlock();

    const bool mixerCase = m_pMixer && !(CapsOf(m_pLiveGraph).nFlags & GM_FLAG_CAPTURE_PART);
    EnableButtons(m_pSavedLiveGraph ? 0x25F32 : c.SourceType == 1 ? ~0x1400u : ~0x65531u);
    if (mixerCase)
        m_pMixer->SetMute(c.MxlPrev, 0);
    const int kind = m_ScheduleRestore.tunerType;
    // A program started from the record command line closes after its recording. The user's
    // channel number is only stored in that case, without tuning to it.
    if (RecordCommandLine() && !m_bStoppingForSchedule) {
        c.ChannelNumber2[kind] = m_ScheduleRestore.channel;
        DTVTrace("the scheduled recording ended: closing\n");
        if (CWnd* main = AfxGetMainWnd())
            ::PostMessageA(main->m_hWnd, WM_CLOSE, 0, 0);
    } else if (!m_bStoppingForSchedule) {
        if (m_pLiveGraph)
            ChangeChannel(m_pLiveGraph, kind, m_ScheduleRestore.channel, 1, 1, 0);
        if (mixerCase)
            m_pMixer->SetLineMute(c.MxlPrev, c.Mute);
        else
            Cmd(m_pLiveGraph, GMC_SET_MUTE, c.Mute);
    }
    if (mixerCase)
        m_pMixer->SelectRecordSource(m_nSavedRecordSource);
    if (m_btnPlayPause.m_hWnd)
        m_btnPlayPause.SetState(0);
    RefreshLCDStatus();
}

// Called by the system with just a window handle. FromHandlePermanent gives null for a window
// without a lasting object, and a tick for such a window is dropped.
void CALLBACK CMainControlPanel::RecordTimerProc(HWND wnd, UINT, UINT_PTR, DWORD)
{
    auto* panel = dynamic_cast<CMainControlPanel*>(CWnd::FromHandlePermanent(wnd));
    if (!panel)
        return;
    // Only the main window's panel keeps the time.
    if (auto* display = dynamic_cast<CDisplayWnd*>(AfxGetMainWnd())) {
        if (!display->m_pPanel || display->m_pPanel->GetPanelWindow() != wnd)
            return;
    }
    // An exception must not leave a callback that the system called, so a failed tick is traced
    // and the next one tries again.
    try {
        panel->OnRecordTimer();
    } catch (...) {
        DTVTrace("the one-second timer failed\n");
    }
}

// 3725 seconds show as 1, 2 and 5. Hours wrap at 100, hours and minutes are set only when they
// change, and a negative time, as after the clock was set back, shows nothing.
void CMainControlPanel::ShowLCDTime(int64_t seconds)
{
    CLCDControlPanel* lcd = dynamic_cast<CLCDControlPanel*>(m_pLCDPanel);
    if (!lcd || seconds < 0)
        return;
    const int hours = int(seconds / 3600 % 100), minutes = int(seconds / 60 % 60), rest = int(seconds % 60);
    if (hours != m_nLCDHour && lcd->m_digHours.m_hWnd)
        lcd->m_digHours.SetValue(hours);
    if (minutes != m_nLCDMinute && lcd->m_digMinutes.m_hWnd)
        lcd->m_digMinutes.SetValue(minutes);
    if (lcd->m_digSeconds.m_hWnd)
        lcd->m_digSeconds.SetValue(rest);
    m_nLCDHour = hours, m_nLCDMinute = minutes;
}

void CMainControlPanel::FollowPlaybackPosition()
{
    CLCDControlPanel* lcd = CLCDControlPanel::WithSeek(m_pLCDPanel);
    if (!lcd)
        return;
    const int64_t position = lcd->GetPlaybackPosition();
    // The user's hold on the bar wins.
    if (::GetCapture() != lcd->m_sldSeek.m_hWnd)
        lcd->m_sldSeek.SetPos(int(position), TRUE);
    // During a recording the digits show its length, which OnRecordTimer has already set, so only
    // the bar follows the playback.
    if (m_nPlayState != PS_RECORDING && m_nPlayState != PS_SCHEDULED_RECORDING)
        ShowLCDTime(position);
}

// One slider step is one second: the allowed maximum is the newest second in the buffer, the
// position is the picture being shown, and the range's maximum is the buffer's full length. It
// relies on being called once a second.
void CMainControlPanel::OnTimeShiftTick(bool paused)
{
    CLCDControlPanel* lcd = CLCDControlPanel::WithSeek(m_pLCDPanel);
    if (!lcd)
        return;
    CSkinSlider& bar = lcd->m_sldSeek;
    bool grew = false;
    if (!m_bTimeShiftBufferFull) {
        const int next = bar.GetAllowedMax() + 1;
        if (next > bar.GetRangeMax()) {
            m_bTimeShiftBufferFull = 1;
        } else {
            bar.SetLimits(bar.GetAllowedMin(), next, FALSE);
            grew = true;
        }
    }
    if (!paused) {
        // While the buffer grows, position and end move together and the distance to live stays
        // the same. Once it is full both stand still.
        if (grew)
            bar.SetPos(bar.GetPos() + 1, FALSE);
        return;
    }
    // Paused with the buffer full: the oldest second is written over, so
    // the picture that stands falls one second further back.
    if (m_bTimeShiftBufferFull && bar.GetPos() > 0)
        bar.SetPos(bar.GetPos() - 1, FALSE);
    // The distance behind live: with the end at 600 and the picture at 540 it shows 60 seconds,
    // and 61 after one more paused tick.
    ShowLCDTime(bar.GetAllowedMax() - bar.GetPos());
}

// Each limit that is reached stops through OnRecord and returns at once, because the later checks
// are meant for a recording that is still running.
void CMainControlPanel::CheckRecordingLimits(int64_t elapsed)
{
    CAppContext& c = *m_pContext;
    if (m_nPlayState == PS_SCHEDULED_RECORDING && elapsed > int64_t(m_nScheduleMinutes) * 60) {
        DTVTrace("the scheduled recording's length is reached\n");
        OnRecord();
        return;
    }
    if (m_DirectBurn.active) {
        if (elapsed <= int64_t(m_nBurnMinutes) * 60) {
            const SYSTEMTIME now = PanelNow();
            // The progress text is renewed every three seconds at most, with the whole minutes
            // done put into the format that OnOneTouchRecord prepared.
            if (ElapsedSecondsOf(m_stBurnTick, now) >= 3) {
                m_stBurnTick = now;
                char text[256];
                snprintf(text, sizeof(text), m_strBurnProgressFormat.c_str(), int(elapsed / 60));
                if (m_pOSD)
                    m_pOSD->ShowText(text, 2);
            }
        } else {
            OnRecord();
            return;
        }
    }
    // 1800 seconds are the half hour of one step, so step 3 stops after 5400. Step 0 has no limit.
    if (m_nOneTouchStep >= 1 && m_nOneTouchStep <= 4 && elapsed > int64_t(m_nOneTouchStep) * 1800) {
        DTVTrace("the one-touch length is reached\n");
        OnRecord();
        return;
    }
    IPanelSystem* system = GetPanelSystem();
    uint64_t bytes = 0;
    // Whole MiB are compared, so anything under 5 MiB stops the recording, while a failed query
    // does not. The stop comes before the message box, so the recording is already closed and
    // named while the box waits for the user.
    if (system->FreeBytes(c.SavePath, &bytes) && bytes / kMiB < kLowSpaceMiB) {
        DTVTrace("the disk is full: recording stopped\n");
        OnRecord();
        s_pfnMessageBox(nullptr, kLowDiskSpaceText, "Error", MB_OK | MB_ICONERROR);
        return;
    }
    // Only where the file system is not NTFS. The temporary name must match the one StartRecording
    // gives the recorder.
    if (!system->IsNtfs(c.SavePath) && system->FileBytes(c.SavePath + "pvr.tmp", &bytes) &&
        bytes / kMiB >= kFatLimitMiB) {
        DTVTrace("the recording reached the file system's limit\n");
        OnRecord();
    }
}

void CMainControlPanel::OnRecordTimer()
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    const SYSTEMTIME now = PanelNow();
    // After more than two seconds without activity in full screen the focus goes back to the
    // picture and the cursor is hidden.
    if (c.FullScreen && m_pDisplay && !m_pDisplay->m_bSurf && m_hWnd && ::IsWindowEnabled(m_hWnd) &&
        ElapsedSecondsOf(m_pDisplay->m_LastActivity, now) > 2) {
        if (!m_pDisplay->m_bCursorHidden && m_pDisplay->m_hWnd) {
            ::BringWindowToTop(m_pDisplay->m_hWnd);
            ::SetFocus(m_pDisplay->m_hWnd);
        }
        m_pDisplay->HideCursor(1);
    }
    CheckSleepDeadline(now);

    switch (m_nPlayState) {
    case PS_LIVE:
        ShowLCDTime(int64_t(now.wHour) * 3600 + now.wMinute * 60 + now.wSecond);
        // The signal display is refreshed on every fourth second of the clock rather than on each
        // tick.
        if (now.wSecond % 4 == 0 && m_pLiveGraph && m_pLCDPanel)
            m_pLCDPanel->UpdateSignal();
        break;
    case PS_RECORDING:
    case PS_SCHEDULED_RECORDING: {
        const int64_t elapsed = ElapsedSecondsOf(m_stRecordStart, now);
        ShowLCDTime(elapsed);
        if (m_pSavedLiveGraph)
            FollowPlaybackPosition();
        CheckRecordingLimits(elapsed);
        break;
    }
    // Moves the start forward by a second per tick, so the length stands still. A recording begun
    // at 10:00:00, paused at 10:05:00 and resumed after 60 ticks counts from 10:01:00, and at
    // 10:06:00 its length is still 300 seconds.
    case PS_RECORDING_PAUSED: m_stRecordStart = OneSecondLater(m_stRecordStart); break;
    default: break;
    }

    // A second switch because CheckRecordingLimits may have stopped the recording: the state is
    // read afresh, and a playback that remains is followed in the same tick.
    switch (m_nPlayState) {
    case PS_TIMESHIFT: OnTimeShiftTick(false); break;
    case PS_TIMESHIFT_PAUSED: OnTimeShiftTick(true); break;
    case PS_PLAYBACK:
    case PS_PLAYBACK_PAUSED: FollowPlaybackPosition(); break;
    case PS_TELETEXT:
        if (m_pSavedLiveGraph)
            FollowPlaybackPosition();
        break;
    default: break;
    }
}

LRESULT CMainControlPanel::OnDeviceError(WPARAM wParam, LPARAM lParam)
{
    if (!m_pContext)
        return 0;
    CAppContext& c = *m_pContext;
    // Read before the stop below, which may itself change the last error.
    const int32_t code = g_LastError.GetError();
    // What records stops first and keeps what it wrote.
    if (IsRecordingState(m_nPlayState) || IsTimeShiftState(m_nPlayState))
        OnRecord();
    c.m_nLastDeviceError = code;
    DTVTrace("device error 0x%08X\n", static_cast<unsigned>(code));
    // Chosen after the stop, as ending time-shift or playback can change which graph is current.
    CGraphManager* g = m_pSavedLiveGraph ? m_pPlaybackGraph : m_pLiveGraph;
    if (g) {
        g->SetGraphMode(GM_MODE_IDLE);
        // Only this value brings the picture back; for others the graph stays idle while the
        // dialog is shown.
        if (wParam == kRebuildGraph) {
            g->SetGraphMode(GM_MODE_PREVIEW);
            if (m_pDisplay) {
                m_pDisplay->AttachVideoWindow(g);
                m_pDisplay->m_pGraph = g;
                m_pDisplay->UpdateVideoPosition(0);
            }
            g->Run();
        }
    }
    if (m_pMixer)
        m_pMixer->SetLineMute(c.MxlPrev, 0);
    if (m_pDisplay)
        m_pDisplay->HideCursor(0);
    GetPanelDialogs()->DeviceError(*this, m_hWnd);
    DTVTrace("device error 0x%08X told\n", static_cast<unsigned>(code));
    if (lParam == kCloseAfterError) {
        if (CWnd* main = AfxGetMainWnd())
            ::PostMessageA(main->m_hWnd, WM_CLOSE, 0, 0);
    } else if (!(m_pSavedLiveGraph ? m_pPlaybackGraph : m_pLiveGraph)) {
        SelectDevice();
    }
    return 0;
}

LRESULT CMainControlPanel::OnPvrDumpError(WPARAM wParam, LPARAM)
{
    if (wParam != TVX_PVR_DUMP_ERROR_CODE)
        return 0;
    // The message can arrive after the recording has already ended; without this test it would
    // stop whatever the panel shows by then.
    if (!IsRecordingState(m_nPlayState) && !IsTimeShiftState(m_nPlayState)) {
        DTVTrace("sink error after the stop ignored\n");
        return 0;
    }
    DTVTrace("the recorder's sink failed: stopping\n");
    OnRecord();
    // Set after the stop so that OnDeviceError, which runs later from the posted message, finds
    // this code. By then the recording has ended and OnDeviceError has nothing left to stop.
    g_LastError.SetError(LASTERR_SINK_WRITE);
    ::PostMessageA(m_hWnd, WM_TVX_DEVICE_ERROR, kRebuildGraph, 0);
    return 0;
}
