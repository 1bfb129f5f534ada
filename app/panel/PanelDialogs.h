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
    // The snapshot dialog over owner, and a snapshot of the graph taken by
    // the open dialog (none plugged in: nothing shown, nothing taken).
    virtual INT_PTR Snapshot(CMainControlPanel&, HWND) { return IDCANCEL; }
    virtual void TakeSnapshot(CMainControlPanel&, CGraphManager*) {}
};

// What the panel runs: the plugged-in dialogs, or none (each call then
// answers IDCANCEL without showing anything).
IPanelDialogs* GetPanelDialogs();
void SetPanelDialogs(IPanelDialogs* dialogs);
