// CMainControlPanel: TelvixDTV's skinned control window, a borderless tool
// window with the channel, record, play, mute and volume buttons and an
// optional number pad, with the Function panel sliding out below it and the
// LCD panel above it. It owns the graph factory, the live graph, the second
// graph of time-shift and playback, and the sound card's mixer; other
// programs of the suite find it by its class name. The display window
// creates it and drives it through IDisplayPanel.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DisplayPanel.h"
#include "MemoryDC.h"
#include "SkinButton.h"
#include "SlavePanel.h"
#include "Wnd.h"

class CAppContext;
class CAudioMixer;
class CDisplayWindow;
class CDisplayWnd;
class CGraphFactory;
class CGraphManager;
class CSkinFile;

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

// The record of the pending programme-guide request (filled by
// GMC_GET_PRESENT_EVENT; layout of the guide's own Part).
struct PresentEventRequest {
    int32_t nServiceId = 0;
    int32_t nFound = 0;
    uint8_t Present[512] = {};
    uint8_t Following[512] = {};
};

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
    // Runs the device dialog and reopens the chosen device.
    void SelectDevice();
    // Digital tuning of a channel of the kind (the channel issue completes it).
    int ChangeChannel(CGraphManager* graph, int kind, int channel, int showOSD, int password, int mute);
    int ChannelUp(CGraphManager* graph, int kind, int showOSD, int direction);

    // Tells the key mapper that the tuner is busy (1) or free again (0); 1
    // when its window exists.
    int NotifyRemoteProgram(int busy);
    // A key of the remote control (the keyboard issue fills it in).
    void OnRemoteCommand(WPARAM key, LPARAM lParam);

    // Seams of later issues.
    void EnableButtons(DWORD mask);
    void SetRecordLevel(int level);
    int GetSpeakerChannelCount();
    int StartRecording();
    int OpenSecondDeviceWindow(int deviceIndex, UINT commandId);
    void NotifyIPSink(const char* devicePath, int open);
    void RunYCTool(int mode);
    int ToggleClosedCaptions();
    void ApplyCurrentChannelProperties(CGraphManager* graph, int kind, const void* channel);
    void CloseSubWindows();
    void SetNoiseReductionLevel(int level);
    void SetDeinterlaceLevel(int level);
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
    void PlayFile(const char* path) override;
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
    void OnTimer(UINT_PTR id);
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
    // Operations of other areas that the keys call (declared here until
    // their own files define them).
    void ChangeVolume(int up);
    void OnMute();
    void SetSleepTimer(int mode);
    int SetAudioMode(int mode, int quiet1, int quiet2);
    void SetClosedCaptions(int on);
    void OnScheduleList();
    void OnEPG();
    void OpenHelp();
    void OpenSetup();
    void TogglePiPLayout();
    void OnDesktopMode();
    void OnChannelUp();
    void OnChannelDown();
    int ChannelDown(CGraphManager* graph, int kind, int showOSD, int direction);
    void CycleAudioMode();
    void CycleAudioChannel();
    void OnFavoritesMenu();
    void RecallChannel();
    void ApplyYCSeparationMode(CGraphManager* graph, int choice);
    void OnRecordFormatMenu();
    void OnOneTouchRecord();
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
    void LaunchTeletextProgram(int on);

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
    LRESULT OnRunSchedule(WPARAM, LPARAM);
    LRESULT OnMixerChangeMessage(WPARAM wParam, LPARAM lParam) { return OnMixerControlChange(wParam, lParam); }
    void OnSourceCommand(UINT id) { OnSelectSource(id); }
    DECLARE_MESSAGE_MAP()

private:
    void CreateButtons(const CSkinFile* skin);
    void AddToolTips();
    void ProbeDirectBurn();
    void CheckLanguageFile();
    void CloseTeletextPrograms();
    int CurrentKind() const;
    void SetCurrentKind(int kind);
    void SetupMixer();
    void ApplyViewingMute(int mute);
    void SetDeviceSettings(int index, const std::string& name, const std::string& path);
    int MoveToSiblingDevice(bool toDigital);
    int DoSwitchSide(int side, bool twoDevice);
    bool IsTwoDeviceCard();
    const CSkinFile* m_pSkin;
};

// Creates the panel for the display window (the program's panel factory).
IDisplayPanel* CreateMainControlPanel(CDisplayWnd* display);
// The skin file the panel loads from when the display window creates it.
void SetMainPanelSkin(const CSkinFile* skin);
