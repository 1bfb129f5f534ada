// CWinApp: the one application object of a program.
//
// A program defines one global object of a class derived from CWinApp; the
// layer's WinMain (linked from the library when the program has none) runs
// RunApplication: InitInstance, then the message loop Run, then
// ExitInstance, whose result is the program's exit code.
//
//  - The loop ends on WM_QUIT. It also ends at once when it starts with no
//    main window (m_pMainWnd), and when the main window is destroyed (the
//    layer posts WM_QUIT with 0 then), so a program whose InitInstance made
//    no window just runs ExitInstance.
//  - Every message of the thread's loops (also the modal loops of dialogs
//    and property sheets) passes PreTranslateMessage first; the default
//    offers it to the window objects from the message's window up to its
//    top-level window (dialogs do their keyboard handling there). Thread
//    messages (no window) reach only the application's PreTranslateMessage.
//  - ExitInstance returns the wParam of the WM_QUIT that ended the loop.
#pragma once

#include <windows.h>

#include "Wnd.h"

class CWinApp : public CObject {
public:
    // With no name the application name is the executable's base file name
    // without its extension.
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual int ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

    // Gets and handles one message; FALSE on WM_QUIT (then in m_msgCur).
    BOOL PumpMessage();
    // Pre-translates, translates and dispatches one message of a loop.
    void ProcessMessage(MSG* msg);

    const char* GetAppName() const { return m_strAppName; }

    HINSTANCE m_hInstance = nullptr;
    const char* m_lpCmdLine = ""; // the command line after the program name
    int m_nCmdShow = SW_SHOWNORMAL;
    CWnd* m_pMainWnd = nullptr;
    DWORD m_nThreadId = 0; // the thread of the application's loop
    MSG m_msgCur = {};

private:
    CString m_strAppName;
};

// The application object (null before it is constructed).
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();

// Runs the application object: sets instance and command line, InitInstance,
// Run (or only ExitInstance when InitInstance fails). A failed window-class
// registration (CResourceException) ends the run with -1.
int RunApplication(HINSTANCE instance, const char* cmdLine, int cmdShow);

// Pre-translates, translates and dispatches msg on the current thread: the
// application's PreTranslateMessage when there is an application object,
// else the window chain's.
void ProcessThreadMessage(MSG* msg);
