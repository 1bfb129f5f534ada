// The dialogs TelvixDTV's main control panel runs (IPanelDialogs), plugged in
// at the program's start. Entries without their dialog yet answer as the
// panel's defaults do.
#pragma once
#include "PanelDialogs.h"

class CProgramDialogs : public IPanelDialogs {
public:
    INT_PTR SelectDevice(CMainControlPanel& panel, HWND owner) override;
    INT_PTR Setup(CMainControlPanel& panel, HWND parent) override;
    INT_PTR About(CMainControlPanel& panel, HWND owner) override;
    INT_PTR DeviceError(CMainControlPanel& panel, HWND parent) override;
};

// The program's one instance, handed to SetPanelDialogs at start.
CProgramDialogs& ProgramDialogs();
