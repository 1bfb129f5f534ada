/*
 * Keeps one pointer to the program's application object and drives that object from start to exit.
 * The CWinApp constructor sets the pointer, so RunApplication can find the object without being
 * handed it. PumpMessage fetches into m_msgCur and passes each message on for pre-translation and
 * dispatch; the last one stays there, and ExitInstance by default takes the exit code from it.
 */
#include "App.h"

static CWinApp* g_pApp = nullptr;

CWinApp* AfxGetApp()
{
    return g_pApp;
}
CWnd* AfxGetMainWnd()
{
    return g_pApp ? g_pApp->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle()
{
    return (g_pApp && g_pApp->m_hInstance) ? g_pApp->m_hInstance : GetModuleHandleA(nullptr);
}

static CString ExecutableBaseName()
{
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    CString full(path, static_cast<int>(n));
    int slash = full.ReverseFind('\\');
    CString name = full.Mid(slash + 1);
    int dot = name.ReverseFind('.');
    // Only the last extension goes: "player.v2.exe" gives "player.v2". A name whose only dot comes
    // first is kept whole.
    return dot > 0 ? name.Left(dot) : name;
}

CWinApp::CWinApp(const char* appName) : m_strAppName(appName ? CString(appName) : ExecutableBaseName())
{
    g_pApp = this;
    m_hInstance = GetModuleHandleA(nullptr);
    m_nThreadId = GetCurrentThreadId();
}

CWinApp::~CWinApp()
{
    // An object constructed later has taken over the pointer, and it must stay registered when
    // this one goes.
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg)
{
    return msg->hwnd ? CWnd::WalkPreTranslateTree(msg) : FALSE;
}

void CWinApp::ProcessMessage(MSG* msg)
{
    if (!PreTranslateMessage(msg)) {
        TranslateMessage(msg);
        DispatchMessageA(msg);
    }
}

void ProcessThreadMessage(MSG* msg)
{
    if (g_pApp) {
        g_pApp->ProcessMessage(msg);
    } else if (!msg->hwnd || !CWnd::WalkPreTranslateTree(msg)) {
        TranslateMessage(msg);
        DispatchMessageA(msg);
    }
}

BOOL CWinApp::PumpMessage()
{
    BOOL got = GetMessageA(&m_msgCur, nullptr, 0, 0);
    if (got == 0)
        return FALSE;
    // GetMessageA failed, so there is no WM_QUIT to read; the stored -1 becomes the default
    // ExitInstance result.
    if (got == -1) {
        m_msgCur.wParam = static_cast<WPARAM>(-1);
        return FALSE;
    }
    ProcessMessage(&m_msgCur);
    return TRUE;
}

int CWinApp::Run()
{
    m_nThreadId = GetCurrentThreadId();
    // Without a main window nothing would post WM_QUIT later, and the loop would wait forever.
    if (!m_pMainWnd)
        PostQuitMessage(0);
    while (PumpMessage()) {}
    return ExitInstance();
}

int RunApplication(HINSTANCE instance, const char* cmdLine, int cmdShow)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    if (instance)
        app->m_hInstance = instance;
    app->m_lpCmdLine = cmdLine ? cmdLine : "";
    app->m_nCmdShow = cmdShow;
    app->m_nThreadId = GetCurrentThreadId();
    try {
        if (!app->InitInstance()) {
            if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
                app->m_pMainWnd->DestroyWindow();
            // Drop the WM_QUIT the main window's end posted.
            MSG quit;
            // A WM_QUIT left in the queue would end the next message loop on this thread at once,
            // such as a message box shown by ExitInstance.
            PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
            return app->ExitInstance();
        }
        return app->Run();
    } catch (const CResourceException&) {
        return -1;
    }
}
