#include "TelvixDTVApp.h"

#include <objbase.h>

#include <cstring>
#include <string>

#include "AppContext.h"
#include "DTVTrace.h"
#include "GraphManager.h"
#include "DisplayWnd.h"
#include "MainControlPanel.h"
#include "PowerControl.h"
#include "RegSettings.h"
#include "SkinFile.h"
#include "SplashWnd.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

namespace {
// Another program of the maker that holds the tuner gets this long to close.
const UINT kCloseTimeoutMs = 10000;

// The panel and its secondary display windows take the send-only messages.
bool IsSendOnlyTarget(HWND wnd)
{
    char name[64] = {};
    return wnd && GetClassNameA(wnd, name, sizeof(name)) &&
           (strcmp(name, TVX_MAIN_PANEL_CLASS) == 0 || strcmp(name, TVX_CLASS_SUB_DISPLAY) == 0);
}
} // namespace

std::string ProgramFilePath()
{
    char path[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    return std::string(path, n < sizeof(path) ? n : 0);
}

bool IsRecordCommandLine(const char* cmdLine)
{
    return cmdLine && strcmp(cmdLine, "-record") == 0;
}

bool IsQCVersionCommandLine(const char* cmdLine)
{
    return cmdLine && strcmp(cmdLine, "-QC_VERSION") == 0;
}

CTelvixDTVApp::CTelvixDTVApp() : CWinApp(nullptr) {}

CTelvixDTVApp::~CTelvixDTVApp()
{
    delete m_pSkinPanels;
    delete m_pContext;
}

void CTelvixDTVApp::CloseTunerPrograms()
{
    // Sent, so that they have let go of the tuner before the devices open; a
    // hung program does not hold the start-up for ever.
    DWORD_PTR result = 0;
    if (HWND dvd = FindWindowA(TVX_CLASS_DVD_PLAYER, TVX_TITLE_DVD_PLAYER))
        SendMessageTimeoutA(dvd, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_ABORTIFHUNG, kCloseTimeoutMs, &result);
    if (HWND fm = FindWindowA(TVX_CLASS_FM_RADIO, nullptr))
        SendMessageTimeoutA(fm, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, kCloseTimeoutMs, &result);
}

void CTelvixDTVApp::StoreProgramPath()
{
    // The scheduler and the shell menu find the program through "Path".
    CRegSettings key(HKEY_CURRENT_USER, kMainKey);
    key.WriteString("Path", ProgramFilePath());
}

void CTelvixDTVApp::MapScheduleBlock()
{
    // Whichever of the two programs starts first creates the block.
    m_hScheduleMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, TVX_SCHEDULE_BLOCK_SIZE,
                                            TVX_SCHEDULE_BLOCK_NAME);
    if (m_hScheduleMapping)
        m_pScheduleBlock =
            static_cast<TelvixScheduleBlock*>(MapViewOfFile(m_hScheduleMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
}

BOOL CTelvixDTVApp::InitInstance()
{
    m_pContext = nullptr;
    m_pSkinPanels = nullptr;
    m_hwndOpenDialog = nullptr;
    m_hwndInPlaceEditor = nullptr;
    CloseTunerPrograms();
    m_bPowerOffAtExit = 0;
    StoreProgramPath();

    MapScheduleBlock();
    if (IsRecordCommandLine(m_lpCmdLine) && m_pScheduleBlock)
        DTVTrace("started to record the schedule of %d %04d\n", m_pScheduleBlock->nDate, m_pScheduleBlock->nStartTime);

    m_hInstanceMutex = CreateMutexA(nullptr, TRUE, GetAppName());
    if (m_hInstanceMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another instance runs: end without a window and leave it alone.
        DTVTrace("another instance is running\n");
        return TRUE;
    }

    // The skin's panels serve only the splash window, shown until the main
    // window exists.
    const std::string exe = ProgramFilePath();
    const std::string skinPath = exe.substr(0, exe.find_last_of('\\')) + "\\rc\\skin.bin";
    m_pSkinPanels = LoadSkinFile(skinPath.c_str()).release();
    std::unique_ptr<CSplashWnd> splash(new CSplashWnd);
    if (splash->Show(m_pSkinPanels))
        splash->BringToFront();

    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);

    DTVTrace("building the context\n");
    m_pContext = new CAppContext;

    m_bComInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

    // The main display window creates the control panel and the on-screen
    // display and starts the picture; without a panel it ends the program.
    if (!GetDisplayPanelFactory())
        SetDisplayPanelFactory(&CreateMainControlPanel);
    if (!GetSlavePanelCreator())
        SetSlavePanelCreator(&CreateSlavePanel);
    SetMainPanelSkin(m_pSkinPanels);
    CDisplayWnd* display = new CDisplayWnd(m_pContext, m_pSkinPanels);
    SetMainPanelSkin(nullptr);
    if (display->m_hWnd)
        m_pMainWnd = display;
    else
        delete display;

    delete m_pSkinPanels;
    m_pSkinPanels = nullptr;
    splash.reset();

    if (!m_pMainWnd || !m_pMainWnd->m_hWnd) {
        DTVTrace("no main window\n");
        return TRUE;
    }
    DragAcceptFiles(m_pMainWnd->m_hWnd, TRUE);

    CMainControlPanel* panel = MainPanel();
    if (panel && m_pContext->m_bFirstRun) {
        // First run: the panel in the middle of the screen, then the device choice.
        const RECT r = panel->GetWindowRect();
        const int width = r.right - r.left;
        ::MoveWindow(panel->m_hWnd, (GetSystemMetrics(SM_CXSCREEN) - width) / 2, r.top, width, r.bottom - r.top, TRUE);
        panel->ShowWindow(SW_SHOW);
        panel->UpdateWindow();
        panel->SelectDevice();
        m_pContext->m_bFirstRun = 0;
    } else if (panel && m_pContext->m_bDeviceError) {
        panel->PostMessage(WM_TVX_DEVICE_ERROR, 0, 0);
    }
    if (panel && IsRecordCommandLine(m_lpCmdLine))
        panel->PostMessage(WM_TVX_RUN_SCHEDULE, 0, 0);
    if (panel && panel->GetPlayState() == PS_LIVE && IsQCVersionCommandLine(m_lpCmdLine))
        OpenSiblingDevice(panel);
    DTVTrace("main window up\n");
    return TRUE;
}

CMainControlPanel* CTelvixDTVApp::MainPanel() const
{
    auto* display = dynamic_cast<CDisplayWnd*>(m_pMainWnd);
    return display ? dynamic_cast<CMainControlPanel*>(display->m_pPanel) : nullptr;
}

void CTelvixDTVApp::OpenSiblingDevice(CMainControlPanel* panel)
{
    CGraphManager* live = panel->GetLiveGraph();
    if (!live)
        return;
    GM_CAPABILITIES caps = {};
    live->GetCapabilities(&caps);
    const int cls = (caps.nCaps0 >> 4) & 0xF;
    if (cls != 4 && cls != 5)
        return;
    std::string name, path, otherName, otherPath;
    const int slot = m_pContext->GetDeviceInfo(live->GetDeviceIndex(), &name, &path);
    int sibling = 0;
    for (int i = 0; i < m_pContext->GetDeviceCount(); ++i) {
        if (m_pContext->GetDeviceInfo(i, &otherName, &otherPath) == slot && otherName != name && otherPath != path) {
            sibling = i;
            break;
        }
    }
    panel->OpenSecondDeviceWindow(sibling, 5364);
}

BOOL CTelvixDTVApp::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_TVX_REMOTE_KEY) {
        // Handled once, by the main control panel, whatever window it was
        // posted to; without a panel the key is dropped.
        if (CMainControlPanel* panel = MainPanel())
            panel->OnRemoteCommand(msg->wParam, msg->lParam);
        return TRUE;
    }
    if (IsPanelSendOnlyMessage(msg->message) && IsSendOnlyTarget(msg->hwnd)) {
        // Posted by anyone: only the panel's own sends count.
        DTVTrace("posted message 0x%X dropped\n", msg->message);
        return TRUE;
    }
    if (m_hwndInPlaceEditor && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // Enter reaches the editor even when the focus is elsewhere, then
        // goes on to its own window without any dialog-key handling.
        const LPARAM lp = static_cast<LPARAM>((MapVirtualKeyA(VK_RETURN, MAPVK_VK_TO_VSC) << 16) | 0x01000001);
        SendMessageA(m_hwndInPlaceEditor, WM_KEYDOWN, VK_RETURN, lp);
        return FALSE;
    }
    return CWinApp::PreTranslateMessage(msg);
}

int CTelvixDTVApp::ExitInstance()
{
    if (m_pScheduleBlock && m_hScheduleMapping) {
        UnmapViewOfFile(m_pScheduleBlock);
        CloseHandle(m_hScheduleMapping);
        m_pScheduleBlock = nullptr;
        m_hScheduleMapping = nullptr;
    }
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    // The context writes every setting and the channel files back.
    delete m_pContext;
    m_pContext = nullptr;
    if (m_hInstanceMutex) {
        ReleaseMutex(m_hInstanceMutex);
        CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = nullptr;
    }
    if (m_bComInitialized) {
        CoUninitialize();
        m_bComInitialized = false;
    }
    if (m_bPowerOffAtExit)
        ShutdownWindows();
    DTVTrace("exit\n");
    return CWinApp::ExitInstance();
}

int CTelvixDTVApp::SetPowerState(int mode)
{
    if (mode == 2) {
        m_bPowerOffAtExit = 1;
        if (m_pMainWnd && m_pMainWnd->m_hWnd)
            PostMessageA(m_pMainWnd->m_hWnd, WM_CLOSE, 0, 0);
        return 1;
    }
    GetPowerControl()->Suspend(mode == 1);
    return 1;
}

int CTelvixDTVApp::ShutdownWindows()
{
    return GetPowerControl()->PowerOff() ? 1 : 0;
}
