/*
 * Connects the control panel's dialog requests to the dialog classes: About and the device error
 * run modally with the panel's context, while the two other entries only trace and answer as if
 * cancelled.
 */
#include "ProgramDialogs.h"

#include "AboutDlg.h"
#include "AppContext.h"
#include "DTVTrace.h"
#include "ErrorDlg.h"
#include "MainControlPanel.h"

namespace {
// An entry whose dialog is not built yet: nothing shown.
INT_PTR NotBuilt(const char* what)
{
    DTVTrace("no %s dialog\n", what);
    return IDCANCEL;
}
} // namespace

INT_PTR CProgramDialogs::SelectDevice(CMainControlPanel&, HWND)
{
    return NotBuilt("Select Device");
}
INT_PTR CProgramDialogs::Setup(CMainControlPanel&, HWND)
{
    return NotBuilt("setup");
}

INT_PTR CProgramDialogs::About(CMainControlPanel& panel, HWND owner)
{
    // The dialog lives on the stack, which works because DoModal returns only after it has closed.
    CAboutDlg dialog(panel.m_pContext, CWnd::FromHandlePermanent(owner));
    return dialog.DoModal();
}

INT_PTR CProgramDialogs::DeviceError(CMainControlPanel& panel, HWND parent)
{
    CErrorDlg dialog(panel.m_pContext, CWnd::FromHandlePermanent(parent));
    return dialog.DoModal();
}

CProgramDialogs& ProgramDialogs()
{
    // Built at the first call, so other static objects may ask for it during start-up.
    static CProgramDialogs dialogs;
    return dialogs;
}
