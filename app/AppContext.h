// The global context of TelvixDTV: every setting and data table of the
// program, built once by the application object and deleted last at exit.
// The constructor reads the registry and the data files in a fixed order
// (some values depend on the files read before them) and starts the
// scheduler when schedules exist and it is not running; the destructor
// writes everything back. Windows, dialogs and graph managers read and
// change the fields directly.
#pragma once
#include <windows.h>

#include <string>

#include "AppSettings.h"
#include "CaptureDeviceList.h"
#include "DataTables.h"

// What the context does between processes, replaceable in tests.
class IContextPeers {
public:
    virtual ~IContextPeers() = default;
    // The scheduler's window, null when the scheduler is not running.
    virtual HWND FindSchedulerWindow() = 0;
    // Starts the program without arguments and does not wait for it.
    virtual bool StartProgram(const std::string& path) = 0;
};

// The system's implementation.
class CSystemContextPeers : public IContextPeers {
public:
    HWND FindSchedulerWindow() override;
    bool StartProgram(const std::string& path) override;
};

// The capture device list (CContextDevices) is built when the main control
// panel enumerates the devices and freed with the context.
class CAppContext : public CAppSettings, public CContextDevices {
public:
    // Reads everything for the program in its own folder.
    CAppContext();
    // Tests give the folders and screen, and may replace the peers (not owned).
    explicit CAppContext(const SettingsEnvironment& env, IContextPeers* peers = nullptr);
    ~CAppContext() override;
    CAppContext(const CAppContext&) = delete;
    CAppContext& operator=(const CAppContext&) = delete;

    // Data file below the program's folder ("\rc\channel.bin").
    std::string DataPath(const char* relative) const;
    // Reads the schedule file into m_schedules; a damaged file is kept aside
    // and reported once, in the trace and in a warning box that does not
    // hold the program up.
    void LoadSchedules();

    OSVERSIONINFOA m_osVersion = {};

    tvx::CChannelDatabase m_db;
    tvx::CDVBTTable m_dvbt;
    tvx::CSatelliteTable m_satellites;
    tvx::CScheduleList m_schedules;
    tvx::CLanguageTable m_language;
    tvx::CHotKeyTable m_hotKeys;
    // The first and last channel numbers of lists and channel changing, per
    // tuner kind.
    int m_anFirstChannel[5] = {};
    int m_anLastChannel[5] = {};
    int m_bSetupAfterDeviceChoice = 0;
    // Desktop mode is on (never stored: off at every start).
    int m_bDesktopMode = 0;

private:
    void Load();
    void StartSchedulerIfNeeded();
    static void TraceSave(const char* name, const tvx::FileSaveResult& result);

    SettingsEnvironment m_env;
    CSystemContextPeers m_systemPeers;
    IContextPeers* m_pPeers;
};
