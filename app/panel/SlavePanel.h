// The base of the two slave panels that hang off the main control panel:
// the Function panel below it and the LCD panel above it. The panel slides
// them open and folds them into strips through this base; the base keeps
// what both share: the skinned two-row background, the two regions, the
// hover timer, the see-through style and the keys handed to the panel.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "MemoryDC.h"
#include "Wnd.h"

class CMainControlPanel;
class CSkinFile;

class CSlavePanel : public CWnd {
public:
    CSlavePanel() = default;
    // skinId: the skin panel of the background; timerId: the hover timer;
    // panelBit: the panel's bit for ArrangePanels; height: the default
    // regions' height.
    CSlavePanel(CMainControlPanel* master, int skinId, UINT timerId, int panelBit, int height);
    ~CSlavePanel() override;

    // Registers the class and creates the window at "WinPanelPos", owned by
    // the main panel.
    BOOL CreatePanel(const char* className);

    // The panel is open (full size) rather than folded into a strip.
    int m_bOpen = 0;
    // The full-size rectangle (its width and height are what count).
    RECT m_rcFull = {};
    int m_bHoverPending = 0;
    int m_bAutoCollapse = 1;

    int FullWidth() const { return m_rcFull.right - m_rcFull.left; }
    int FullHeight() const { return m_rcFull.bottom - m_rcFull.top; }
    bool IsLayered() const { return (GetExStyle() & WS_EX_LAYERED) != 0; }
    // The full-size rectangle at the panel's current top-left corner.
    RECT GetFullRect() const;
    // The region, the controls and the picture of the open or folded look.
    void ApplyPanelRegion();
    int LoadPanelSkin(const CSkinFile* skin);
    // One tick of the hover timer: folds an open panel the mouse has left,
    // opens a folded one the mouse rests on.
    void OnHoverTick();

    virtual void RefreshStatus() {}
    virtual void Lock() {}
    // The one-second timer of the panel (Function panel 158, LCD panel 157).
    virtual void StartStatusTimer() {}
    // The LCD panel's volume slider: whether it has a window and is enabled,
    // its position, and a move (notify: as if the user had moved it).
    virtual bool HasVolumeSlider() { return false; }
    virtual int GetVolumePosition() { return 0; }
    virtual void SetVolumePosition(int value, bool notify) {}
    // The slider's range (full and allowed), then its position, unnotified.
    virtual void SetVolumeRange(int low, int high, int position) {}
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

    CMainControlPanel* m_pMaster = nullptr;

protected:
    // The panel's own controls, made after the background.
    virtual void CreateControls(const CSkinFile*) {}
    virtual void ShowControls(bool) {}
    // Before the background is drawn (the LCD panel packs its icons).
    virtual void BeforePaint() {}
    // A click on the open panel's surface.
    virtual void OnSurfaceClick(POINT) {}
    virtual void OnSurfaceMove(POINT) {}

    int OnCreate(LPCREATESTRUCTA cs);
    void OnPaint();
    BOOL OnEraseBkgnd(HDC) { return TRUE; }
    void OnMouseMove(UINT flags, POINT pt);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    void OnLButtonDown(UINT flags, POINT pt);
    void OnTimer(UINT_PTR id);
    void OnMove(int x, int y);
    void OnSetFocus(HWND previous);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    void OnDestroy();
    void TrackLeave();
    DECLARE_MESSAGE_MAP()

    int m_nSkinId = 0;
    UINT m_nTimerId = 0;
    int m_nPanelBit = 0;
    HRGN m_rgnExpanded = nullptr;
    HRGN m_rgnCollapsed = nullptr;
    std::unique_ptr<CMemoryDC> m_pBackground;
    int m_nSkinHeight = 0;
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
// The creator of the program's two panels.
CSlavePanel* CreateSlavePanel(CMainControlPanel* master, SlavePanelKind kind);
