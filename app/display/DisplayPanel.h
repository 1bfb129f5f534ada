// What the main display window asks of the main control panel: the messages
// it forwards, the commands of its title buttons, the panel's windows and
// graphs. CMainControlPanel implements it and plugs its creation in with
// SetDisplayPanelFactory; tests give a fake.
#pragma once
#include <windows.h>

class CDisplayWnd;
class CGraphManager;
class COSDWnd;

class IDisplayPanel {
public:
    virtual ~IDisplayPanel() = default;

    // The panel's window and its two slave panels (null when absent).
    virtual HWND GetPanelWindow() = 0;
    virtual HWND GetFunctionPanelWindow() = 0;
    virtual HWND GetLCDPanelWindow() = 0;
    // The panel's OSD (null until it has one).
    virtual COSDWnd* GetOSD() = 0;
    virtual void SetOSD(COSDWnd* osd) = 0;

    // Forwarded messages.
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags) = 0;
    virtual void OnKeyUp(UINT key, UINT repeat, UINT flags) = 0;
    virtual BOOL OnMouseWheel(UINT flags, short delta, POINT pt) = 0;
    virtual LRESULT OnMixerControlChange(WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT OnGraphEvent(WPARAM wParam, LPARAM lParam) = 0;

    // Plays a dropped file (1 when playback started); ShowPlaying then marks
    // the panel playing, redraws its play button and refreshes the LCD
    // panel's status.
    virtual int PlayFile(const char* path) = 0;
    virtual void ShowPlaying() = 0;
    virtual void OnAbout() = 0;
    virtual void ToggleDock() = 0;
    // The panel's minimise operation (it minimises the main window).
    virtual void Minimise() = 0;
    // Ends a recording, time-shift or playback.
    virtual void OnRecord() = 0;
    virtual void StartViewing() = 0;
    // A capture device was opened during the panel's creation.
    virtual bool IsDeviceOpen() = 0;
    // Places the Function and LCD panels.
    virtual void ArrangePanels(int flags, int arg) = 0;
    virtual void RefreshLCDStatus() = 0;
    virtual void LockLCDPanel() = 0;

    virtual CGraphManager* GetLiveGraph() = 0;
    // The second graph (time-shift or playback beside the live one), or null.
    virtual CGraphManager* GetSecondGraph() = 0;
    virtual int GetPlayState() = 0;
};

// Creates the panel of the display window (null: it could not be created).
using DisplayPanelFactory = IDisplayPanel* (*)(CDisplayWnd* display);
void SetDisplayPanelFactory(DisplayPanelFactory factory);
DisplayPanelFactory GetDisplayPanelFactory();
