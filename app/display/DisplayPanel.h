// What the main display window asks of the main control panel: the messages
// it forwards, the commands of its title buttons, the panel's windows and
// graphs. CMainControlPanel implements it and plugs its creation in with
// SetDisplayPanelFactory; tests give a fake.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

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

    // Desktop mode, the context menu and the channel-surf mosaic. The
    // defaults stand for a panel without the button or the sub windows.
    // Whether the panel's button of a context-menu command (DisplayMenu.h)
    // is enabled, and the command carried out by the panel.
    virtual bool IsMenuCommandEnabled(int) { return false; }
    virtual void RunMenuCommand(int) {}
    virtual bool IsPlaying() { return false; }
    // The played file's service names while a file with services plays.
    virtual bool GetFileServiceNames(std::vector<std::string>*) { return false; }
    // Tunes the live graph to a channel of the current tuner kind.
    virtual void TuneChannel(int) {}
    // The channel-up step of the mosaic.
    virtual void SurfChannelUp() {}
    virtual void EnablePanelButtons(DWORD) {}
    virtual void TogglePiPLayout() {}
    virtual void RememberSubWindowLayout() {}
    virtual void EnablePiPButton(bool) {}
    virtual int GetSubWindowCount() { return 0; }
    virtual CGraphManager* GetSubWindowGraph(int) { return nullptr; }
    virtual HWND GetSubWindowHandle(int) { return nullptr; }
};

// Creates the panel of the display window (null: it could not be created).
using DisplayPanelFactory = IDisplayPanel* (*)(CDisplayWnd* display);
void SetDisplayPanelFactory(DisplayPanelFactory factory);
DisplayPanelFactory GetDisplayPanelFactory();
