// The dialogs the main control panel runs, behind one interface: the
// dialogs' own code plugs in its implementation, tests script one. Each call
// runs its dialog modally and answers the dialog's result.
#pragma once
#include <windows.h>

class CGraphManager;
class CMainControlPanel;

class IPanelDialogs {
public:
    virtual ~IPanelDialogs() = default;
    // "Select Device" (resource 141) over owner. The dialog writes the chosen
    // device into the context ("VideoDev", "DisplayName", "DevIndex").
    virtual INT_PTR SelectDevice(CMainControlPanel& panel, HWND owner) = 0;
    // The setup property sheet (caption: string 5) over parent.
    virtual INT_PTR Setup(CMainControlPanel& panel, HWND parent) = 0;
    virtual INT_PTR About(CMainControlPanel& panel, HWND owner) = 0;
    // The "Error" dialog after a device error.
    virtual INT_PTR DeviceError(CMainControlPanel& panel, HWND parent) = 0;
    // "Enter Password" (resource 117) before a locked channel is tuned:
    // IDOK only for the right password.
    // Runs the dialog itself unless a test puts another answer in.
    virtual INT_PTR EnterPassword(CMainControlPanel& panel, HWND owner);
    // The sleep timer's shutdown countdown (dialog 139): IDOK once it has
    // asked for the power-off, IDCANCEL when the user stopped it. Runs the
    // countdown dialog unless a test puts another answer in.
    virtual INT_PTR ShutdownCountdown(CMainControlPanel& panel, HWND parent);
    // The programme guide sheet (caption "EPG") and the "Scheduled Program
    // Lists" dialog; without their dialogs' code nothing is shown (IDCANCEL).
    virtual INT_PTR ProgrammeGuide(CMainControlPanel& panel, HWND parent);
    virtual INT_PTR ScheduleList(CMainControlPanel& panel, HWND parent);
    // The snapshot dialog over owner, and a snapshot of the graph taken by
    // the open dialog (none plugged in: nothing shown, nothing taken).
    virtual INT_PTR Snapshot(CMainControlPanel&, HWND) { return IDCANCEL; }
    virtual void TakeSnapshot(CMainControlPanel&, CGraphManager*) {}
    // The play list (CPlayListDlg) over owner: IDOK with the chosen file's
    // name (in the save folder) in name; none plugged in: IDCANCEL.
    virtual INT_PTR PlayList(CMainControlPanel&, HWND, char* name, size_t size);
};

// What the panel runs: the plugged-in dialogs, or none (each call then
// answers IDCANCEL without showing anything, but the password is asked by
// the panel's own dialog: a locked channel must stay reachable).
IPanelDialogs* GetPanelDialogs();
void SetPanelDialogs(IPanelDialogs* dialogs);
