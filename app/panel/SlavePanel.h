// The base of the two slave panels that hang off the main control panel:
// the Function panel below it and the LCD panel above it. The panel slides
// them open and folds them into strips through this base.
#pragma once
#include <windows.h>

#include <cstdint>

#include "Wnd.h"

class CMainControlPanel;

class CSlavePanel : public CWnd {
public:
    // The panel is open (full size) rather than folded into a strip.
    int m_bOpen = 0;
    // The full-size rectangle (its width and height are what count).
    RECT m_rcFull = {};

    int FullWidth() const { return m_rcFull.right - m_rcFull.left; }
    int FullHeight() const { return m_rcFull.bottom - m_rcFull.top; }
    bool IsLayered() const { return (GetExStyle() & WS_EX_LAYERED) != 0; }
    // Lays the panel's controls out for its full rectangle.
    virtual void LayoutFull() {}
    virtual void RefreshStatus() {}
    virtual void Lock() {}
    // The one-second timer of the panel (Function panel 158, LCD panel 157).
    virtual void StartStatusTimer() {}
    // What the main panel's keys and buttons ask of the panels.
    virtual int IsButtonEnabled(int) { return 1; }
    virtual void UpdateButtons() {}
    virtual void EnableButtons(DWORD) {}
    virtual void ShowLayoutState(int) {}
    virtual void ShowChannelDigits(int, int) {}
    virtual void Step(bool) {}
    virtual void FullScreen() {}
    virtual int64_t GetPlaybackPosition() { return 0; }
    virtual void UpdateSignal() {}
    virtual void EnableSeek(DWORD) {}
};

enum SlavePanelKind {
    SLAVE_FUNCTION_PANEL = 1,
    SLAVE_LCD_PANEL = 2,
};

// Creates a slave panel for its master (null: none yet); the panels' own
// code plugs its creation in.
using SlavePanelCreator = CSlavePanel* (*)(CMainControlPanel* master, SlavePanelKind kind);
void SetSlavePanelCreator(SlavePanelCreator creator);
SlavePanelCreator GetSlavePanelCreator();
