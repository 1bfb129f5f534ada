/*
 * Starts the program by taking a named mutex, then COM, then the main window, and releases them at
 * exit; a second instance stops after the mutex.
 */
#include "TelvixRemoteApp.h"

#include <objbase.h>

#include "RemoteManagementWnd.h"

BOOL CTelvixRemoteApp::InitInstance()
{
    m_hInstanceMutex = CreateMutexA(nullptr, TRUE, GetAppName());
    // Already running: no window, so the message loop ends at once.
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return TRUE;
    m_bComStarted = SUCCEEDED(CoInitialize(nullptr));
    m_pMainWnd = new CRemoteManagementWnd();
    return TRUE;
}

int CTelvixRemoteApp::ExitInstance()
{
    // The window goes first, while COM is still up.
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    if (m_hInstanceMutex) {
        ReleaseMutex(m_hInstanceMutex);
        CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = nullptr;
    }
    // S_FALSE counts as success too and needs its own CoUninitialize.
    if (m_bComStarted)
        CoUninitialize();
    return CWinApp::ExitInstance();
}
