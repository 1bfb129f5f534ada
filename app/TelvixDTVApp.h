// The application object of TelvixDTV: one running instance, the program's
// location in the registry, the shared schedule block, the global context,
// the main window, remote-control keys that arrive as thread messages, and
// power-off at the end when a countdown asked for it.
#pragma once
#include <windows.h>

#include <memory>

#include "App.h"
#include "ScheduleBlock.h"

class CAppContext;
class CMainControlPanel;
class CSkinFile;

class CTelvixDTVApp : public CWinApp {
public:
    CTelvixDTVApp();
    ~CTelvixDTVApp() override;

    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int ExitInstance() override;

    // Mode 2: power off once the program has ended normally (the main window
    // is closed now). 0 suspends, 1 hibernates, both forced. Always 1.
    int SetPowerState(int mode);
    // Forced power-off; 1 on success.
    int ShutdownWindows();

    CAppContext* m_pContext = nullptr;
    CSkinFile* m_pSkinPanels = nullptr; // the splash window's skin, start-up only
    HANDLE m_hScheduleMapping = nullptr;
    TelvixScheduleBlock* m_pScheduleBlock = nullptr;
    // Remote commands go to the open dialog instead of the main control panel.
    HWND m_hwndOpenDialog = nullptr;
    // An in-place editor that must receive Enter wherever the focus is.
    HWND m_hwndInPlaceEditor = nullptr;
    HANDLE m_hInstanceMutex = nullptr;
    int m_bPowerOffAtExit = 0;

    // The main window's control panel, or null.
    CMainControlPanel* MainPanel() const;

private:
    void CloseTunerPrograms();
    void OpenSiblingDevice(CMainControlPanel* panel);
    void StoreProgramPath();
    void MapScheduleBlock();

    bool m_bComInitialized = false;
};

// The full path of the running executable.
std::string ProgramFilePath();

// True only for a command line that is exactly "-record": the scheduler
// started the program to record the schedule it wrote into the schedule block.
bool IsRecordCommandLine(const char* cmdLine);
// True only for exactly "-QC_VERSION" (both tuners of a dual card at once).
bool IsQCVersionCommandLine(const char* cmdLine);
