// CMainControlPanel: TelvixDTV's skinned control window, a borderless tool
// window with the channel, record, play, mute and volume buttons and an
// optional number pad, with the Function panel sliding out below it and the
// LCD panel above it. It owns the graph factory, the live graph, the second
// graph of time-shift and playback, and the sound card's mixer; other
// programs of the suite find it by its class name. The display window
// creates it and drives it through IDisplayPanel.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DisplayPanel.h"
#include "MemoryDC.h"
#include "PiPLayout.h"
#include "SkinButton.h"
#include "SlavePanel.h"
#include "Wnd.h"

namespace tvx {
struct ChannelPropertyRecord;
struct CScheduleItem;
}
struct TelvixScheduleBlock;
class CAppContext;
class CAudioMixer;
class CDisplayWindow;
class CDisplayWnd;
class CGraphFactory;
class CGraphManager;
class CSkinFile;
class COSDWnd;
struct DigitalServiceRecord;
namespace tvx {
struct ChannelPropertyRecord;
}

#define TVX_MAIN_PANEL_CLASS "Class of Telvix primary Main control panel"

// Play states.
enum PanelPlayState {
    PS_LIVE = 0,
    PS_RECORDING = 1,
    PS_TIMESHIFT = 2,
    PS_PLAYBACK = 3,
    PS_SCHEDULED_RECORDING = 4,
    PS_PLAYBACK_PAUSED = 5,
    PS_TIMESHIFT_PAUSED = 6,
    PS_RECORDING_PAUSED = 7,
    PS_TELETEXT = 8,
};

// Control ids of the panel's buttons (also their skin panel ids).
enum PanelButtonId {
    IDC_PANEL_PLAY = 1,
    IDC_PANEL_NUMBERPAD = 2,
    IDC_PANEL_ABOUT = 3,
    IDC_PANEL_FAVORITES = 4,
    IDC_PANEL_CHANNEL_UP = 5,
    IDC_PANEL_CHANNEL_DOWN = 6,
    IDC_PANEL_ONE_TOUCH = 7,
    IDC_PANEL_RECORD_FORMAT = 8,
    IDC_PANEL_RECORD = 9,
    IDC_PANEL_MUTE = 10,
    IDC_PANEL_VOLUME_UP = 11,
    IDC_PANEL_VOLUME_DOWN = 12,
    IDC_PANEL_ENTER = 28,
    IDC_PANEL_DIGIT0 = 29,
};

// The main control panel's window stays at these shapes until the skin gives its own.
constexpr int kPanelCompactWidth = 400;
constexpr int kPanelPadWidth = 470;
constexpr int kPanelHeight = 70;
constexpr int kPadShift = 70;
// The number entry's one-shot timer.
constexpr UINT_PTR kNumberEntryTimer = 151;

// The pending programme-guide request, in the graph's guide-request layout:
// GMC_GET_PRESENT_EVENT clears the whole event area (80 records of 1080
// bytes) and fills the first two, present and following programme.
constexpr int kGuideEventRecords = 80;
constexpr int kGuideEventBytes = 1080;
#pragma pack(push, 1)
struct PresentEventRequest {
    uint16_t nServiceId = 0; // 0: nothing pending
    uint16_t nStartIndex = 0;
    uint16_t nFound = 0; // events found
    uint16_t nReserved = 0;
    uint8_t Present[kGuideEventBytes] = {};
    uint8_t Following[kGuideEventBytes] = {};
    uint8_t Later[kGuideEventRecords - 2][kGuideEventBytes] = {};
};
#pragma pack(pop)
static_assert(sizeof(PresentEventRequest) == 8 + kGuideEventRecords * kGuideEventBytes &&
                  offsetof(PresentEventRequest, nFound) == 4 && offsetof(PresentEventRequest, Present) == 8 &&
                  offsetof(PresentEventRequest, Following) == 8 + kGuideEventBytes,
              "the guide request the graph fills");

class CMainControlPanel : public CWnd, public IDisplayPanel {
public:
    // Creates the window at "WinPanelPos"; the skin decides its size in
    // OnCreate. display: the main window being created (may be null in tests).
    CMainControlPanel(CAppContext* context, CDisplayWnd* display, const CSkinFile* skin);
    ~CMainControlPanel() override;

    virtual int GetInitialRecordSource() { return m_nSavedRecordSource; }

    int LoadSkin(const CSkinFile* skin);
    // which: bit 1 the Function panel, bit 2 the LCD panel; unfold 1 slides them
    // open, 0 folds them into strips.
    void ArrangePanels(int which, int unfold) override;

    // Device opening, viewing and source switching.
    int OpenCaptureDevice();
    int BuildDeviceGraph(const char* name, int index);
    void StartViewing() override;
    void CloseCaptureDevice();
    int SwitchTunerMode(int side);
    void CycleSource();
    void OnSelectSource(UINT id);
    int ShowSourceOSD(CGraphManager* graph, int kind, int source);
    void ApplyFrameRate();
    // The sound capture device and its preview on a graph in preview mode.
    void ApplyAudioCapture(CGraphManager* g);
    // Runs the device dialog and reopens the chosen device.
    void SelectDevice();

    // Tells the key mapper that the tuner is busy (1) or free again (0); 1
    // when its window exists.
    int NotifyRemoteProgram(int busy);
    // A key of the remote control (the keyboard issue fills it in).
    void OnRemoteCommand(WPARAM key, LPARAM lParam);

    // Seams of later issues.
    void EnableButtons(DWORD mask);
    int SetRecordLevel(int level);
    int GetSpeakerChannelCount();
    int OpenSecondDeviceWindow(int deviceIndex, UINT commandId);
    int ToggleClosedCaptions();
    void CloseSubWindows();
    int SetNoiseReductionLevel(int level) { return SetNoiseReductionLevel(m_pLiveGraph, level); }
    int SetDeinterlaceLevel(int level) { return SetDeinterlaceLevel(m_pLiveGraph, level); }
    // The W-series card's Y/C separation probe over its I2C access (its issue reads it).
    int ReadWSeriesYCSupport();
    // The one-second timer of the panel (recording duration, sleep timer, disk space).
    static void CALLBACK RecordTimerProc(HWND wnd, UINT msg, UINT_PTR id, DWORD time);

    // IDisplayPanel
    HWND GetPanelWindow() override { return m_hWnd; }
    HWND GetFunctionPanelWindow() override;
    HWND GetLCDPanelWindow() override;
    COSDWnd* GetOSD() override { return m_pOSD; }
    void SetOSD(COSDWnd* osd) override { m_pOSD = osd; }
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT pt) override;
    LRESULT OnMixerControlChange(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnGraphEvent(WPARAM wParam, LPARAM lParam) override;
    // 1 when playback started.
    int PlayFile(const char* path) override;
    void ShowPlaying() override;
    void OnAbout() override;
    void ToggleDock() override;
    void Minimise() override;
    void OnRecord() override;
    bool IsDeviceOpen() override { return m_bDeviceOpen != 0; }
    void RefreshLCDStatus() override;
    void LockLCDPanel() override;
    CGraphManager* GetLiveGraph() override { return m_pLiveGraph; }
    CGraphManager* GetSecondGraph() override { return m_pPlaybackGraph; }
    int GetPlayState() override { return m_nPlayState; }

    CSkinButton m_btnAbout, m_btnFavorites, m_btnChannelUp, m_btnChannelDown, m_btnOneTouch, m_btnRecordFormat,
        m_btnRecord;
    CSkinStateButton m_btnPlayPause, m_btnMute, m_btnNumberPad;
    CSkinButton m_btnVolumeUp, m_btnVolumeDown;
    CSkinButton m_btnDigits[10];
    CSkinButton m_btnEnter;
    int m_bPlaying = 0;
    CGraphFactory* m_pGraphFactory = nullptr;
    CGraphManager* m_pLiveGraph = nullptr;
    CGraphManager* m_pPlaybackGraph = nullptr;
    CAudioMixer* m_pMixer = nullptr;
    CGraphManager* m_pSavedLiveGraph = nullptr;
    int m_nMasterVolume = 0, m_nWaveVolume = 0, m_nLineInVolume = 0;
    int m_nPlayState = PS_LIVE;
    // Schedule, sleep-timer, one-touch and time-shift members (their issues add more).
    int m_nScheduleIndex = -1;
    int m_nSleepMinutes = 0;
    int m_nOneTouchMinutes = 0;
    int m_nTimeShiftState = 0;
    int m_nDeviceIndex = -1;
    PresentEventRequest m_PresentEventRequest;
    std::vector<CDisplayWindow*> m_SubWindows;
    int m_bDeviceOpen = 0;
    int m_nSavedMasterVolume = 0, m_nSavedWaveVolume = 0, m_nSavedLineInVolume = 0, m_nSavedRecordSource = -1;
    int m_bCtrlDown = 0;
    std::unique_ptr<CMemoryDC> m_pSkinDC;
    HRGN m_rgnCompact = nullptr;
    HRGN m_rgnWithPad = nullptr;
    COLORREF m_crSkin = 0;
    CSkinToolTip m_ToolTip;
    COSDWnd* m_pOSD = nullptr;
    CSlavePanel* m_pFunctionPanel = nullptr;
    CSlavePanel* m_pLCDPanel = nullptr;
    int m_nChannelDigits = 3;
    int m_nDigitCount = 3;
    std::string m_strDigits;
    int m_bSavedMute = 0;

    int m_bPainted = 0;
    // Remote keys handed to OnRemoteCommand, and the last one.
    int m_nRemoteCommands = 0;
    WPARAM m_LastRemoteKey = 0;
    int m_bYCSupported = 0;
    // Buttons limited by EnableButtons (the last mask).
    DWORD m_dwButtonMask = 0xFFFFFFFF;
    // Keyboard, remote keys, wheel, number entry, snapshots and the slave panels.
    void OnDigitButton(UINT id);
    void OnNumberEntryTimer();
    void OnSnapshot();
    void QuickSnapshot();
    int ToggleTeletext();
    // Runs a Function panel button's command under that button's rules.
    void RunFunctionButton(int id);
    int IsFunctionButtonEnabled(int id);
    void CycleTestDevice(bool up);
    // The snapshot file name of a channel position at a local time.
    static bool MakeSnapshotName(int channel, const SYSTEMTIME& when, char* name, size_t size);
    // The graph a snapshot is taken of.
    CGraphManager* SnapshotGraph();
    // Tests point this at a list to learn which operations keys and
    // buttons reach ("ChangeVolume 1", "OnChannelUp", ...).
    static std::vector<std::string>* s_pOperationLog;
    void NoteOperation(const char* name, int arg);
    void NoteOperation(const char* name);
    void OnDigitKey(char digit);
    void LCDFullScreen();
    int m_bSnapshotDlgOpen = 0;
    int m_bPlaybackRepeat = 0;
    const CSkinFile* GetSkin() const { return m_pSkin; }
    CSlavePanel* FunctionPanel() { return m_pFunctionPanel; }
    CSlavePanel* LCDPanel() { return m_pLCDPanel; }
    // Operations of the time-shift, sub-window, desktop-mode and outside
    // program areas that the keys call (stubs until their own files).
    void TogglePiPLayout() override;
    void OnDesktopMode();
    void OnPlayPause();
    void TogglePause();
    void Resume();
    int StartTimeShift();
    void CloseLastSubWindow();
    void OnDigitalSubWindowMenu();
    void TogglePiPWindows();
    void OnSurfMode();
    int IsDesktopMode();
    // Open sub windows whose graph is of a capture card (classes 0x10 to 0x50).
    int CountCaptureSubWindows();
    HWND SubWindowHandle(CDisplayWindow* window);

    // Outside programs: the teletext viewer of the source (or the on-screen
    // teletext of a VMR graph), the Y/C tool, the IP-sink notice.
    void LaunchTeletextProgram(int on);
    // A negative mode starts nothing; modes 3 and above pass "-prechn "
    // (RunYCTool) or "-custom " (RunYCToolCustom).
    void RunYCTool(int mode);
    void RunYCToolCustom(int mode);
    static std::string YCToolCommandLine(const std::string& programDir, const std::string& videoDev, int mode,
                                         bool custom);
    // 1 when the IP-sink program's window exists and its "DisplayName" is name.
    int NotifyIPSink(const char* name, int value);
    // The folder of the program and its outside programs, without a final backslash.
    std::string ProgramDirectory() const;
    // The App Paths teletext program: an existing file, or empty.
    static std::string ReadOtherTeletextPath();
    // How long the App Paths teletext program's window is waited for.
    static DWORD s_dwTeletextWindowWaitMs;

    CAppContext* m_pContext;
    CDisplayWnd* m_pDisplay;
    // How long NotifyRemoteProgram waits for the key mapper to take the
    // message, and how long it lets it settle after.
    static DWORD s_dwRemoteTimeoutMs;
    static DWORD s_dwRemoteSettleMs;
    // The language-file check's warning (texts as shown).
    static const char kStringWarning[];
    static const char kStringWarningCaption[];
    // How the warning is shown (tests count it instead).
    using MessageBoxFn = int (*)(HWND, const char*, const char*, UINT);
    static MessageBoxFn s_pfnMessageBox;

    // Channel changing and recording from the panel.
    // channel: a position, or with bit 15 a Number (bits 0-14) and its
    // display value (bits 16-31). The position now current; -1 without graph.
    int ChangeChannel(CGraphManager* graph, int kind, int channel, int mute, int skipLock, int followSubWindows);
    int ChannelUp(CGraphManager* graph, int kind, int explicitStart, int from);
    int ChannelDown(CGraphManager* graph, int kind, int explicitStart, int from);
    void OnChannelUp();
    void OnChannelDown();
    void RecallChannel();
    void OnChannelMenuCommand(UINT id);
    void OnFavoritesMenu();
    void ApplyChannelProperties(CGraphManager* graph, int kind, const tvx::ChannelPropertyRecord* record);
    // values: five picture values to clamp and send, or null for the current channel's properties.
    void ApplyCurrentChannelProperties(CGraphManager* graph, int kind, int32_t* values);
    void ApplyYCSeparationMode(CGraphManager* graph, int choice);
    int SetAudioMode(int mode, int quiet1, int quiet2);
    void CycleAudioMode();
    void CycleAudioChannel();
    // The graph plays a transport-stream file (GMC_PLAY_REPOSITION answers 4).
    int IsFileMode(CGraphManager* graph);
    // Refreshes the played file's service table (at most 200); its count.
    int RefreshPlaybackServices();
    // The channel-menu item chosen by the pop-up (0 none); tests script it.
    using TrackMenuFn = UINT (*)(HMENU menu, int x, int y, HWND owner);
    static TrackMenuFn s_pfnTrackMenu;
    // 512-byte DigitalServiceRecord entries.
    std::vector<uint8_t> m_PlaybackServices;
    int m_nPlaybackServiceCount = 0;

    void StartRecording();
    void OnOneTouchRecord();
    void OnRecordFormatMenu();
    void OnRecordFormatCommand(UINT id);
    // Timer 156: the audio mode once more after a recording's start or stop.
    void OnReapplyAudioModeTimer();
    // The stop's naming: the temporary pieces take their final names.
    void FinishRecordingFiles();
    // The same for pieces in folder, named base (empty: the normal name);
    // false when there was nothing to name.
    bool FinishRecordingFiles(const std::string& folder, const std::string& base);
    void OnTimer(UINT_PTR id);
    // The one-touch stop: 0 never, 1-4 after 30, 60, 90, 120 minutes.
    int m_nOneTouchStep = 0;
    SYSTEMTIME m_stRecordStart = {}, m_stBurnTick = {};
    int m_bScheduledRecording = 0, m_bTimeShift = 0, m_nScheduleDate = 0, m_nScheduleTime = 0;
    // The user opened the video encoder's property page: the next start only sets the file name.
    int m_bEncoderPageOpened = 0;
    // Direct-to-disc state the Direct Burn Settings dialog writes.
    struct DirectBurn {
        int available = 0, active = 0, mode = 0, drive = 0, recordKind = 0, format = 0;
        int quality = 0, recFormat = 2, resX = 720, resY = 576, videoBitrate = 6400, audioBitrate = 224;
        int audioFreq = 48000;
    } m_DirectBurn;
    int m_nBurnMinutes = 0, m_nBurnCapacityMinutes = 0;
    std::string m_strBurnProgressFormat;
    // How long the stop of a digital tuner recording lets the graph settle.
    static DWORD s_dwStopSettleMs;

    // Shows a text for 4 seconds on osd (none: only remembered).
    void ShowPanelText(COSDWnd* osd, const char* text);
    std::string m_strLastPanelText;

protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnPaint();
    void OnDestroy();
    void OnEnable(BOOL enable);
    void OnShowWindow(BOOL show, UINT status);
    void OnSetFocus(HWND previous);
    void OnToggleKeypad();
    LRESULT OnRemoteKeyMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnOpenSetup(WPARAM, LPARAM);
    LRESULT OnDeviceError(WPARAM, LPARAM);
    LRESULT OnMixerChangeMessage(WPARAM wParam, LPARAM lParam) { return OnMixerControlChange(wParam, lParam); }
    void OnSourceCommand(UINT id) { OnSelectSource(id); }
    DECLARE_MESSAGE_MAP()

private:
    void CreateButtons(const CSkinFile* skin);
    void AddToolTips();
    void ProbeDirectBurn();
    void CheckLanguageFile();
    void CloseTeletextPrograms();
    void StartYCTool(int mode, bool custom);
    int CurrentKind() const;
    void SetCurrentKind(int kind);
    void SetupMixer();
    void ApplyViewingMute(int mute);
    void SetDeviceSettings(int index, const std::string& name, const std::string& path);
    int MoveToSiblingDevice(bool toDigital);
    int DoSwitchSide(int side, bool twoDevice);
    bool IsTwoDeviceCard();
    const CSkinFile* m_pSkin;

    // Panel audio, picture and sleep operations; window behaviour.
public:
    // One volume step on the current sound path, from the LCD slider's position.
    void ChangeVolume(bool up);
    void ShowVolumeOSD();
    void OnMute();
    void SetClosedCaptions(int on);
    // 1 left, 2 right, other stereo; the last graph's answer.
    int SetAudioChannel(int channel);
    // property 0-4: brightness, contrast, hue, saturation, sharpness; source a tuner kind.
    void SetPictureProperty(CGraphManager* graph, int source, int property, int value);
    int GetPictureProperty(CGraphManager* graph, int source, int property);
    int SetNoiseReductionLevel(CGraphManager* graph, int level);
    int SetDeinterlaceLevel(CGraphManager* graph, int level);
    void WriteYCSSettings(const tvx::ChannelPropertyRecord& record);
    // column -1: the context's StandardSelect.
    bool IsCurrentVideoStandard(CGraphManager* graph, int column);
    // packed: width << 16 | height.
    void SetPreviewSize(DWORD packed, bool restart);
    void SelectDiSEqCPort(int port);
    // The played file's services, sorted by service id; 0 outside file playback.
    int GetServiceList(DigitalServiceRecord* records, int capacity);
    int FindChannelByNumber(int number, int source);
    COSDWnd* GetWindowOSD(CGraphManager* graph);
    // 0 off, 1 30 minutes, 2 1 hour, 3 2 hours, 4 a 20-second countdown.
    void SetSleepTimer(int mode);
    // The one-second timer's sleep check of modes 1-3 at now (local time).
    void CheckSleepDeadline(const SYSTEMTIME& now);
    // A tick of timer 154: the countdown of sleep mode 4.
    void OnSleepCountdownTick();
    LRESULT OnShutdownRequest(WPARAM, LPARAM);
    void OpenSetup();
    int OnEPG();
    int OnScheduleList();
    void OpenHelp();
    void Minimize();
    // Moves the free sub windows into a column at the main window's right.
    void StackFloatingSubWindows();
    // The warning shown when no program opens the help file.
    static const char kHelpWarning[];
    // How the shell opens documents and pages (tests record it instead).
    using ShellOpenFn = INT_PTR (*)(HWND, const char* verb, const char* file);
    static ShellOpenFn s_pfnShellOpen;
    int m_nShutdownCount = -1;
    // Local time at which the sleep timer was set, in FILETIME units.
    ULONGLONG m_ullSleepStart = 0;

protected:
    void OnMove(int x, int y);
    void OnVolumeUp();
    void OnVolumeDown();

private:
    // The sound path's mixer line by play state: the master or the wave line.
    int CurrentVolumeLine() const;
    // The graph of the main window (the live graph when there is none).
    CGraphManager* MainWindowGraph() const;
    static bool HasCapturePart(CGraphManager* graph);
    const tvx::ChannelPropertyRecord* CurrentChannelProperties(int source) const;
    // The context's desktop-mode flag.
    bool InDesktopMode() const;

    // What the display window's menu, desktop mode and mosaic ask (PanelDisplay.cpp).
public:
    bool IsMenuCommandEnabled(int command) override;
    void RunMenuCommand(int command) override;
    bool IsPlaying() override { return m_bPlaying != 0; }
    bool GetFileServiceNames(std::vector<std::string>* names) override;
    void TuneChannel(int channel) override;
    void SurfChannelUp() override;
    void EnablePanelButtons(DWORD mask) override { EnableButtons(mask); }
    void EnablePiPButton(bool on) override;
    int GetSubWindowCount() override;
    CGraphManager* GetSubWindowGraph(int i) override;
    HWND GetSubWindowHandle(int i) override;
    CGraphManager* SubWindowGraph(CDisplayWindow* window);

private:
    bool IsSlaveButtonEnabled(int id);

    // Time-shift, playback, schedules, the one-second timer and device errors.
public:
    // WM_TVX_RUN_SCHEDULE: wParam 1 About, 2 and 3 re-read the schedule
    // file, anything else starts the schedule of the shared block.
    LRESULT OnScheduleCommand(WPARAM wParam, LPARAM lParam);
    // WM_TVX_PVR_DUMP_ERROR passed on by the main window: the sink failed.
    LRESULT OnPvrDumpError(WPARAM wParam, LPARAM lParam);
    LRESULT OnGraphNotify(WPARAM wParam, LPARAM lParam);
    void EndPlaybackGraph();
    // The one-second timer's work.
    void OnRecordTimer();
    // Timer 155: the schedule's recording starts.
    void OnScheduleStartTimer();
    // What a schedule's start saved of the viewing set-up.
    struct ScheduleRestoreValues {
        int tunerType = 0, source = 0, channel = 0, audioMode = 0;
        std::string savePath;
    } m_ScheduleRestore;
    int m_bStoppingForSchedule = 0;
    int m_nScheduleMinutes = 0;
    // The wait of the last start timer set (ms).
    UINT m_nScheduleStartDelayMs = 0;
    int m_bTimeShiftBufferFull = 0;
    // The LCD clock's last hour and minute shown (-1: none).
    int m_nLCDHour = -1, m_nLCDMinute = -1;
    // The live graph's channel, parked while a file replaces the live picture.
    int m_nSavedFileChannel = 0;
    // The schedule block read when no application object maps one (tests).
    static TelvixScheduleBlock* s_pScheduleBlock;
    static const char kLowDiskSpaceText[];

private:
    void StopTimeShiftOrPlayback(int state);
    // A file that does not replace the live picture plays in a new sub window
    // titled with its name; 0 when the graph's mode or the window fails.
    int ShowPlaybackInSubWindow(CGraphManager* playback, const char* path);
    void EndScheduledRecording();
    void RestoreScheduleSource();
    int SwitchToScheduleSource(const tvx::CScheduleItem& item);
    void AttachToMainWindow(CGraphManager* g);
    // Seconds as hours, minutes and seconds on the LCD (hour and minute
    // redrawn only when they change).
    void ShowLCDTime(int64_t seconds);
    void OnTimeShiftTick(bool paused);
    void FollowPlaybackPosition();
    void CheckRecordingLimits(int64_t elapsed);
    int CreatePlaybackGraph(int timeShift);
    void OpenPlaybackMixer();
    DWORD TimeShiftControls() const;
    // The pending schedule entry of m_nScheduleDate and m_nScheduleTime, or none.
    tvx::CScheduleItem* RunningSchedule();

    // Secondary display windows: opening, closing, swapping with the main
    // window, their layout and channel steps (PanelSubWindows*.cpp).
public:
    // rect: the window's rectangle (the panel's or the main window's
    // coordinates by the layout); channel -1: none. The index, or -1.
    int CreateDisplayWindow(CGraphManager* graph, const RECT* rect, int show, int channel);
    int OpenSubWindow(CGraphManager* graph, const RECT* rect);
    void AddSubChannelWindow();
    // index -1: the last. The number of windows left. remember: the layout
    // takes the places of the windows left (closing them all keeps it).
    int CloseSubWindow(int index, bool remember = true);
    void CloseAllSubWindows(int stopPlayback);
    void OnSwapWithSubWindow(CDisplayWindow* window);
    // Commands 5263 to 6264 of the window menu.
    void OnSubWindowCommand(UINT id);
    // The sub-channel windows take the next free services of the new channel.
    void FollowSubWindows(int position);
    // The layout remembers where the windows stand now.
    void RememberSubWindows();
    // The places of n windows in the current layout; null for none.
    const std::vector<DisplayRect>* ComputeSubWindowLayout(int n);
    CPiPLayout* PiPLayout() { return m_pPiPLayout.get(); }
    int m_bOpeningSubWindow = 0;

protected:
    LRESULT OnSubWindowChannelUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnSubWindowChannelDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnCloseSubChannelWindows(WPARAM wParam, LPARAM);
    LRESULT OnOpenSubChannelWindows(WPARAM wParam, LPARAM);
    LRESULT OnSwapMessage(WPARAM wParam, LPARAM);
    LRESULT OnSubWindowClosed(WPARAM wParam, LPARAM);
    LRESULT OnRelayoutSubWindows(WPARAM, LPARAM);
    LRESULT OnTogglePiPLayout(WPARAM, LPARAM);
    LRESULT OnRedockPanels(WPARAM, LPARAM);

private:
    int SubWindowChannelStep(int from, int* answer, bool up);
    int IndexOfSubWindow(HWND wnd) const;
    // The layout's area: the main video frame in the main window's client
    // coordinates (docked), else the main window's screen rectangle.
    DisplayRect SubWindowArea(bool docked, HWND* parent) const;
    // The layout loads from the "PiP" key and writes itself back.
    void CreatePiPLayout();
    void SavePiPLayout();
    std::unique_ptr<IPiPStore> m_pPiPStore;
    std::unique_ptr<CPiPLayout> m_pPiPLayout;
};

// Messages the panel takes only when a window of its own thread sends them:
// they power the PC off or write through a pointer in lParam. Sent from
// another thread they are refused; posted, the application's message filter
// drops them.
bool IsPanelSendOnlyMessage(UINT message);
// True while the message being handled was sent by another thread or program.
bool IsSentFromOtherThread();
// Whether the file player opens a file of this name.
bool IsPlayableFileName(const char* name);
// The speaker channels of a DirectSound speaker configuration: 2, 4, 5, 6 or 8.
int SpeakerChannelsOfConfig(DWORD config);

// Creates the panel for the display window (the program's panel factory).
IDisplayPanel* CreateMainControlPanel(CDisplayWnd* display);
// The skin file the panel loads from when the display window creates it.
void SetMainPanelSkin(const CSkinFile* skin);
