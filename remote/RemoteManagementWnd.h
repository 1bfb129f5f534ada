// CRemoteManagementWnd: the key mapper's hidden management window (class
// "Class of Telvix Management"). It owns the tray icon and its menu, the
// program paths read from the registry, the key maps and the player key
// tables, and dispatches every remote key (WM_TVX_IR_CODE) on its thread.
// Other programs find it by its class: TelvixDTV tells it while the tuner
// is busy.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Framework.h"
#include "KeyDispatch.h"
#include "KeyMapWriter.h"
#include "KeySink.h"
#include "RemoteAboutDlg.h"

// Globals of the program.
extern volatile LONG g_TunerBusy;
extern tvx::KeyMapEntry g_KeyMap[tvx::kKeyMapEntries];
extern tvx::PlayerKeyMessage g_DvdPlayerKeys[tvx::kPlayerKeyEntries];
extern tvx::PlayerKeyMessage g_PowerDvdKeys[tvx::kPlayerKeyEntries];
extern tvx::PlayerKeyMessage g_WinDvrKeys[tvx::kPlayerKeyEntries];

class CIrReader; // the IR receivers' readers

// Reads a key-map file into rows (see tvx::LoadKeyMapFileKeepingDamage); a
// damaged one is reported in a warning box that holds nothing up.
tvx::KeyMapFileLoad LoadKeyMapReporting(const std::string& path, tvx::KeyMapEntry* rows);

// The reader families without a number of their own, for the window's own
// bookkeeping (the numbered ones are tvx::IrReaderFamily).
constexpr uint32_t IRF_W_SERIES = 100;
constexpr uint32_t IRF_M630 = 101;
constexpr uint32_t IRF_4417X = 102;
// A retry thread found its family's device; the window thread probes it.
constexpr UINT WM_TVX_IR_READER_FOUND = WM_APP + 0x144;
// How long a retry thread sleeps between two detections.
constexpr DWORD kReaderRetryPeriodMs = 10000;
// Failure reports of unknown families acted on after this many.
extern volatile LONG g_ReaderFailCount;

class CRemoteManagementWnd : public CWnd, private tvx::IDispatchHost {
public:
    enum {
        kTrayIconId = 102,
        kMaxRegistryString = 260
    };

    // folder: where the key-map files lie; null: the executable's folder.
    explicit CRemoteManagementWnd(const char* folder = nullptr);
    ~CRemoteManagementWnd() override;

    void LoadProgramPaths();
    void LoadFmPath();
    void LoadDvdPath();
    // Fills g_KeyMap from a file beside the program (emptied first); false
    // when the file does not open.
    bool LoadKeyMap(const char* fileName);
    void LoadWindowKeyMaps();
    void BuildPlayerKeyTable(const char* const* keyStrings, int count, tvx::PlayerKeyMessage* table);
    void DetectDevices();

    // Reader supervision: each family's probe (true: the family counts as
    // found, or for W series and M630 as started), start and stop, and the
    // installed test of its device-instance keys.
    bool ProbeFamily(uint32_t family);
    bool StartFamily(uint32_t family);
    void StopFamily(uint32_t family);
    bool IsFamilyInstalled(uint32_t family) const;
    int StartHybridGpioReaders();
    void StopHybridGpioReaders();
    // One retry thread per numbered family; a second start while one runs
    // does nothing.
    void StartRetryThread(uint32_t family);
    bool RetryThreadRunning(uint32_t family) const;
    void EndRetryThreads();
    void StopAllReaders();
    CIrReader* Reader(uint32_t family) const;
    bool RegisterRawInput();
    void ReleaseRawInput();

    // The tooltip names of the present families, one a line; "No Device".
    CString BuildTooltip() const;
    void UpdateTrayIcon(DWORD operation, HICON icon);
    void BlinkTrayIcon();
    // Starts a program (folder null: this program's working folder); after a
    // start the thread waits m_dwRunWaitMs before it returns true.
    bool RunProgram(const char* commandLine, const char* folder);
    void SendHidKey(const char* name);

    // Test seams: the tick count of the repeat filter, where keys go, the
    // key configuration dialog that "&Option" opens (none set: CIRKeyConfigDlg).
    DWORD(WINAPI* m_pfnTickCount)() = ::GetTickCount;
    IKeySink* m_pKeySink = nullptr; // null: the system's
    std::function<CDialog*(CRemoteManagementWnd&)> m_keyConfigDialogFactory;
    DWORD m_dwRunWaitMs = 3000;
    // The retry threads' period, for every window (tests shorten it).
    static DWORD s_dwRetryPeriodMs;
    // Detections the retry threads have run (tests wait on it).
    volatile LONG m_nRetryDetections = 0;
    HWND GetCountdownWindow() const { return m_hCountdown; }
    // Where the key-map files lie.
    const CString& GetFolder() const { return m_strFolder; }
    const CTrayIcon& GetTrayIcon() const { return m_tray; }

    // Fields, in the order the program has always kept them.
    std::vector<tvx::WindowKeyMap> m_windowKeyMaps;
    BOOL m_bHidMode = FALSE;
    HMODULE m_hUser32 = nullptr; // raw-input binding
    FARPROC m_pfnRawInput[3] = {};
    HICON m_hIconNormal = nullptr;
    HICON m_hIconSignal = nullptr;
    int m_nPvrIsWinDvr = 0;
    int m_nDvdChoice = 0;
    CString m_strPvrPath, m_strDtv25Path, m_strDtv3Path, m_strFmPath, m_strDvdPath;
    CString m_strQSeriesLabel;
    DWORD m_dwIrDelay = 100;
    HANDLE m_hRetryThreads[7] = {}; // families 5, 3, 4, 6, 7, 8, 9
    std::atomic<uint32_t> m_dwLastKeyTick{0};
    int m_nHybridReaders = 0;
    // Present flags, written by atomic exchange.
    volatile LONG m_bUsbCtrlPresent = 0; // family 3
    volatile LONG m_bQ660Present = 0;    // family 4
    volatile LONG m_bWSeriesPresent = 0;
    volatile LONG m_bM630Present = 0;
    volatile LONG m_bR410Present = 0; // family 9
    volatile LONG m_b4417xPresent = 0;
    volatile LONG m_bQ270Present = 0;  // family 6
    volatile LONG m_bQ4610Present = 0; // family 7
    volatile LONG m_bP650Present = 0;  // family 8
    CIrReader* m_pHybridReaders[4] = {};
    CIrReader* m_pReaders[9] = {}; // families 3, W, M630, 9, 4417x, 4, 6, 7, 8
    CRemoteAboutDlg m_aboutDlg;
    CDialog* m_pKeyConfigDlg = nullptr;

protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnClose();
    void OnAbout();
    void OnToggleHidMode();
    void OnOption();
    void OnExit();
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnTunerBusy(WPARAM wParam, LPARAM lParam);
    LRESULT OnQueryTunerBusy(WPARAM wParam, LPARAM lParam);
    LRESULT OnIrCode(WPARAM wParam, LPARAM lParam);
    LRESULT OnRawInput(WPARAM wParam, LPARAM lParam);
    LRESULT OnReaderFailed(WPARAM wParam, LPARAM lParam);
    LRESULT OnReaderFound(WPARAM wParam, LPARAM lParam);
    LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

public:
    // The message handlers for in-process tests.
    LRESULT HandleRawInput(LPARAM lParam) { return OnRawInput(0, lParam); }

private:
    // What the key dispatch asks of the window.
    uint32_t TickCount() override;
    tvx::WindowRef FindTarget(tvx::DispatchTarget target) override;
    tvx::WindowRef ForegroundWindow() override;
    std::string WindowTitle(tvx::WindowRef window) override;
    void Post(tvx::WindowRef window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    bool RunProgram(const std::string& commandLine, const std::string* folder) override;
    bool FileExists(const std::string& path) override;
    bool LoadKeyMap(const std::string& fileName) override;
    void SendHidKey(const std::string& name) override;
    void ShowLaunchError() override;
    bool CountdownOpen() override;
    void CloseCountdown() override;
    void OpenCountdown() override;
    void PowerOff() override;
    void SetSignalIcon(bool signal) override;
    void Trace(const std::string& line) override;

    CString m_strFolder;
    CTrayIcon m_tray;
    CSystemKeySink m_systemKeySink;
    HWND m_hCountdown = nullptr;   // the countdown this window opened; cleared when it goes
    HANDLE m_hRetryExit = nullptr; // set at exit: the retry threads end at once
};
