// The real panel with its real LCD panel, a live fake that records and
// time-shifts, a playback fake the factory makes for "Playback Device", a
// scripted clock and disk, and dialogs that count what was asked of them.
#pragma once
#include "PanelTuningFixture.h"

#include <algorithm>
#include <deque>

#include "HybridDigitalCapture.h"
#include "LCDControlPanel.h"
#include "PanelSystem.h"
#include "ScheduleBlock.h"
#include "TvxMessages.h"

// The live graph: the recorder's answers of time-shift.
class CLiveFake : public CTuningFake {
public:
    int Pause() override
    {
        Log("Pause");
        return 1;
    }
    int Command(int32_t code, void* arg) override
    {
        switch (code) {
        // The caller's buffer must hold MAX_PATH characters. The name is the one a test leaves in
        // buffer, which SetUp points at pvr.tmp in the time-shift folder.
        case GMC_REC_GET_FILE_NAME:
            Log("423");
            snprintf(static_cast<char*>(arg), MAX_PATH, "%s", buffer.c_str());
            return 1;
        // The caller gets the address of a member of this fake, so the pointer is good only while
        // the fake lives.
        case GMC_REC_GET_PVR_CHANNEL:
            Log("1020");
            *static_cast<void**>(arg) = &pvrBlock;
            return 1;
        case GMC_REC_GET_STATS: {
            Log("425");
            auto* v = static_cast<int32_t*>(arg);
            v[0] = ringSeconds, v[1] = 0, v[2] = 1000000, v[3] = 0;
            return 1;
        }
        // One wait uses up the whole list, found or not. With events {3, 5}, a wait for 5 answers
        // 1 and a following wait for 3 answers 0, so a test fills the list again before each wait.
        case GMC_WAIT_GRAPH_EVENT: {
            const long wanted = *static_cast<long*>(arg);
            const bool found = std::find(events.begin(), events.end(), wanted) != events.end();
            events.clear();
            return found ? 1 : 0;
        }
        case GMC_GET_PRESENT_EVENT: {
            // As the graph does: the whole event area cleared, two filled.
            auto* request = static_cast<DigitalGuideRequest*>(arg);
            Log("162 " + std::to_string(request->nServiceId));
            memset(request->events, 0, sizeof(request->events));
            request->events[0][0] = request->events[1][0] = 1;
            request->nEventCount = 2;
            return 1;
        }
        case GMC_GET_MAX_CHANNEL: *static_cast<int32_t*>(arg) = 5; return 1;
        case GMC_GET_MIN_CHANNEL: *static_cast<int32_t*>(arg) = 1; return 1;
        // Codes not scripted here keep the tuning fake's answers.
        default: return CTuningFake::Command(code, arg);
        }
    }
    std::string buffer;
    int32_t ringSeconds = 5;
    int pvrBlock = 0;
    std::vector<long> events;
};

// The answers sit outside the fake so that a test can set them before the panel has the factory
// make one. SetUp puts the defaults back for each test.
struct PlaybackScript {
    int openAnswer = 1;
    int16_t kind = 0; // GMC_PLAY_REPOSITION: 4 a transport stream replacing the live picture
    int32_t duration = 600, position = 0;
    int32_t caps0 = 0;
    int32_t refusedMode = -1; // SetGraphMode answers 0 for it
};
inline PlaybackScript g_playback;
// The playback fake made last, or null once that one is gone; the panel side creates it, so tests
// reach it through here.
inline class CPlaybackFake* g_pPlayback = nullptr;

class CPlaybackFake : public CFakeGraph {
public:
    CPlaybackFake() : CFakeGraph(DEVTYPE_PLAYBACK, TRUE) { g_pPlayback = this; }
    ~CPlaybackFake() override
    {
        // If a newer fake was made before this one is destroyed, the pointer already belongs to
        // the newer one and must stay.
        if (g_pPlayback == this)
            g_pPlayback = nullptr;
    }
    int Open(void* arg) override
    {
        Log("Open playback " + std::to_string(*static_cast<int32_t*>(arg)));
        return 1;
    }
    int32_t GetStatus() override { return GM_STATUS_FILE_READER; }
    GM_CAPABILITIES* GetCapabilities(GM_CAPABILITIES* caps) override
    {
        *caps = {g_playback.caps0, 0, 0};
        return caps;
    }
    int SetGraphMode(int32_t mode) override
    {
        Log("play SetGraphMode " + std::to_string(mode));
        // The mode is stored even when the answer is 0, so a test of a refused mode should look at
        // the answer or the log, not at m_nMode.
        m_nMode = mode;
        return mode == g_playback.refusedMode ? 0 : 1;
    }
    int Run() override
    {
        Log("play Run");
        return 1;
    }
    int Pause() override
    {
        Log("play Pause");
        return 1;
    }
    int Stop() override
    {
        Log("play Stop");
        return 1;
    }
    int Command(int32_t code, void* arg) override
    {
        // Only a view of the argument: for GMC_PLAY_OPEN it is really a string and for
        // GMC_PLAY_REPOSITION an int16_t, so v is read or written only in the cases that pass
        // int32_t values.
        auto* v = static_cast<int32_t*>(arg);
        switch (code) {
        case GMC_PLAY_OPEN: Log("1001 " + std::string(static_cast<const char*>(arg))); return g_playback.openAnswer;
        case GMC_PLAY_REPOSITION: *static_cast<int16_t*>(arg) = g_playback.kind; return 1;
        case GMC_PLAY_GET_DURATION: *v = g_playback.duration; return 1;
        case GMC_PLAY_GET_POSITION: *v = g_playback.position; return 1;
        // The new position is kept as given, not limited to the duration, and the next
        // GMC_PLAY_GET_POSITION reports it.
        case GMC_PLAY_SET_POSITION:
            Log("1004 " + std::to_string(*v));
            g_playback.position = *v;
            return 1;
        case GMC_PLAY_SET_PVR_LAYOUT: Log("1022 " + std::to_string(v[0]) + " " + std::to_string(v[2])); return 1;
        case GMC_PLAY_SET_PVR_CHANNEL: Log("1021"); return 1;
        case GMC_WAIT_GRAPH_EVENT: {
            const long wanted = *static_cast<long*>(arg);
            const bool found = std::find(events.begin(), events.end(), wanted) != events.end();
            events.clear();
            return found ? 1 : 0;
        }
        // Unlike the live fake, an unscripted code is logged by its bare number and answered 1, so
        // it shows up in the log of a test.
        default: Log(std::to_string(code)); return 1;
        }
    }
    std::vector<long> events;
};

inline CGraphManager* MakePlaybackFake(int32_t, BOOL)
{
    return new CPlaybackFake;
}

// The clock, the disk and the file system the panel reads.
struct ScriptedSystem : IPanelSystem {
    // All zero is no valid date, so the clock must be set before Advance converts it; SetUp does
    // so.
    SYSTEMTIME now = {};
    uint64_t freeBytes = 1ULL << 40;
    bool ntfs = true;
    // Sizes by exact path string: another spelling or case of the same path misses the entry and
    // gets the base class's answer.
    std::map<std::string, uint64_t> sizes;
    void LocalTime(SYSTEMTIME* t) override { *t = now; }
    bool FreeBytes(const std::string&, uint64_t* bytes) override
    {
        *bytes = freeBytes;
        return true;
    }
    bool IsNtfs(const std::string&) override { return ntfs; }
    bool FileBytes(const std::string& path, uint64_t* bytes) override
    {
        auto it = sizes.find(path);
        if (it == sizes.end())
            return IPanelSystem::FileBytes(path, bytes);
        *bytes = it->second;
        return true;
    }
    tvx::IScheduleWakeUp* ScheduleWakeUp(tvx::IScheduleWakeUp*) override { return nullptr; }
};

class CCountingDialogs : public CTuningDialogs {
public:
    INT_PTR DeviceError(CMainControlPanel& panel, HWND) override
    {
        // The error code is copied at the moment of the call, so several failures in one test stay
        // apart, in order.
        errors.push_back(panel.m_pContext->m_nLastDeviceError);
        return IDOK;
    }
    INT_PTR ShutdownCountdown(CMainControlPanel&, HWND) override
    {
        ++countdowns;
        return IDCANCEL;
    }
    // An empty choice stands for a cancelled dialog; name is then still written, as an empty
    // string.
    INT_PTR PlayList(CMainControlPanel&, HWND, char* name, size_t size) override
    {
        ++playLists;
        snprintf(name, size, "%s", chosen.c_str());
        return chosen.empty() ? IDCANCEL : IDOK;
    }
    std::vector<int> errors;
    int countdowns = 0, playLists = 0;
    std::string chosen;
};

// The day of the week stays 0 whatever the date. The conversion to FILETIME ignores it, and the
// first Advance fills in the right one.
inline SYSTEMTIME Clock(int year, int month, int day, int hour, int minute, int second = 0)
{
    SYSTEMTIME t = {};
    t.wYear = WORD(year), t.wMonth = WORD(month), t.wDay = WORD(day), t.wHour = WORD(hour);
    t.wMinute = WORD(minute), t.wSecond = WORD(second);
    return t;
}

class PanelPlaybackTest : public PanelTuningTest {
public:
    void SetUp() override
    {
        // These go in before the base's SetUp so that whatever it does with the panel already
        // meets the scripted system and the playback fake.
        SetSlavePanelCreator(&CreateSlavePanel);
        SetPanelSystem(&system);
        CGraphFactory::SetCreator(DEVTYPE_PLAYBACK, &MakePlaybackFake);
        g_playback = PlaybackScript();
        // The base's live fake is replaced by one that time-shifts.
        PanelTuningTest::SetUp();
        // Three pointers lead to the live graph: graph, live and the panel's own. All must move to
        // the new fake, or one would be left pointing at the deleted object.
        delete graph;
        live = new CLiveFake;
        graph = live;
        panel->m_pLiveGraph = live;
        SetPanelDialogs(&counting);
        CAppContext& c = *context;
        c.TSPath = program + "\\ts\\";
        CreateDirectoryA(c.TSPath.c_str(), nullptr);
        c.TSReservedTime = 30;
        c.RecLockChn = 0;
        c.m_bDeviceError = 0; // the live fake stands for an opened device
        c.VideoDev = "Zentavo Hybrid A+DVB-T Capture";
        // A file replaces the live picture unless a test gives it a window of its own.
        c.PlaybackPIP = 0;
        live->buffer = c.TSPath + "pvr.tmp";
        system.now = Clock(2026, 12, 14, 20, 0, 0);
        // Cleared last, so a test's log starts with its own actions and not with those of the
        // setup.
        g_graphLog.clear();
    }
    void TearDown() override
    {
        // The base goes first, so its clean-up still finds the scripted system. The pointer to it
        // must then be dropped, as system is a member that ends with this fixture.
        PanelTuningTest::TearDown();
        CGraphFactory::SetCreator(DEVTYPE_PLAYBACK, nullptr);
        SetPanelSystem(nullptr);
        SetSlavePanelCreator(nullptr);
    }
    std::string folder() const { return context->SavePath; }
    // Null when the panel's LCD panel is of another type.
    CLCDControlPanel* LCD() { return dynamic_cast<CLCDControlPanel*>(panel->LCDPanel()); }
    // One tick of the one-second timer, the clock moved on first.
    void Tick(int seconds = 1)
    {
        // Tick(3) is three steps of one second, each followed by its timer call, not one jump of
        // three; the panel therefore sees every second in between.
        for (int i = 0; i < seconds; ++i) {
            Advance(1);
            panel->OnRecordTimer();
        }
    }
    // FILETIME counts units of 100 ns, so a second is 10000000 of them. Going through it carries
    // over minutes, days and years: 23:59:59 plus 2 gives 00:00:01 of the next day.
    void Advance(int seconds)
    {
        FILETIME ft;
        SystemTimeToFileTime(&system.now, &ft);
        ULARGE_INTEGER v;
        v.LowPart = ft.dwLowDateTime, v.HighPart = ft.dwHighDateTime;
        v.QuadPart += uint64_t(seconds) * 10000000ULL;
        ft.dwLowDateTime = v.LowPart, ft.dwHighDateTime = v.HighPart;
        FileTimeToSystemTime(&ft, &system.now);
    }
    // Replaces an existing file. The content goes in without its terminating zero, so the default
    // makes a file of one byte.
    static void Write(const std::string& path, const char* content = "x")
    {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, content, DWORD(strlen(content)), &written, nullptr);
        CloseHandle(h);
    }
    // True for folders as well as files.
    static bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    // Messages of one kind queued for the panel, taken off the queue.
    std::vector<MSG> Posted(UINT message)
    {
        std::vector<MSG> got;
        MSG msg;
        // The same value as lower and upper limit picks out one message kind and leaves the others
        // queued. The messages taken are not dispatched, so the panel does not handle them.
        while (PeekMessageA(&msg, panel->m_hWnd, message, message, PM_REMOVE))
            got.push_back(msg);
        return got;
    }

    ScriptedSystem system;
    CCountingDialogs counting;
    // The same object as graph, typed so that tests can reach its script; not a second owner.
    CLiveFake* live = nullptr;
};
