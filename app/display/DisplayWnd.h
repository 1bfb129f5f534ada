// CDisplayWnd: the program's main window, in which live television,
// time-shift and playback are shown. A popup with a sizing frame painted
// from skin panel 17, five skinned title buttons and an aspect rule for the
// picture; it owns the on-screen display and the main control panel, and
// hands a graph its video window and message drain. The object deletes
// itself when its window is gone.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>

#include "DisplayGeometry.h"
#include "DisplayPanel.h"
#include "OSDWnd.h"
#include "SkinButton.h"
#include "TvxMessages.h"
#include "Wnd.h"

class CAppContext;
class CSkinFile;
class CProxyWnd;
class CSurfCell;
class IDesktopSurface;

#define TVX_DISPLAY_WINDOW_CLASS "Class of Telvix Display Window"

// The mixer's control-change message (MM_MIXM_CONTROL_CHANGE) and the
// panel's re-layout of the sub windows.
constexpr UINT WM_TVX_MIXER_CONTROL_CHANGE = 0x3D1;
constexpr UINT WM_TVX_RELAYOUT_SUBWINDOWS = WM_TVX_SUB_RELAYOUT;

class CDisplayWnd : public CWnd, public IOSDGraphSource {
public:
    // skin: the skin file the frame and buttons load from (not kept).
    CDisplayWnd(CAppContext* context, const CSkinFile* skin);
    ~CDisplayWnd() override;

    int AttachVideoWindow(CGraphManager* graph);
    BOOL UpdateVideoPosition(int extraTrim);
    void RefitWindow();
    void HideCursor(int hide);
    void ToggleFrame();
    void ToggleAlwaysOnTop();
    void ToggleFullScreen();
    LRESULT OnTeletextNotify(WPARAM wParam, LPARAM lParam);

    CGraphManager* GetOSDGraph() override;

    IDisplayPanel* m_pPanel = nullptr;
    CGraphManager* m_pGraph = nullptr; // set by the panel; not owned
    CAppContext* m_pContext;
    COSDWnd* m_pOSD = nullptr;
    SYSTEMTIME m_LastActivity = {};
    bool m_bSelecting = false;
    bool m_bRefitOnRestore = false;
    bool m_bCursorHidden = false;
    POINT m_CursorAnchor = {};
    DisplayRect m_VideoRect;
    int m_DestRect[4] = {};
    int m_nTrimX = 0, m_nTrimY = 0;
    int m_nFrameLeft = 0, m_nFrameRight = 0, m_nFrameTop = 0, m_nFrameBottom = 0;
    int m_nBorderWidth = 0;
    bool m_bSurf = false;
    int m_nSurfIndex = -1;
    int m_nOSDHit = -1;
    bool m_bZoomed = false;
    // Whether each power phase was active at creation (switched off meanwhile).
    BOOL m_bScreenSaver = FALSE, m_bLowPower = FALSE, m_bPowerOff = FALSE;

    CSkinButton* TitleButton(int id);
    // A frame picture of the skin (0 left, 1 right, 2 top, 3 bottom) for the
    // secondary windows; null when the skin has none.
    HBITMAP FramePicture(int which, int* width, int* height) const
    {
        if (which < 0 || which > 3 || !m_Frame[which].bitmap)
            return nullptr;
        *width = m_Frame[which].width, *height = m_Frame[which].height;
        return m_Frame[which].bitmap;
    }

    // Desktop mode, the mouse with its zoom and context menu, and the
    // channel-surf mosaic.
    void ToggleDesktopMode();
    int IsDesktopMode() const { return m_bDesktopOn ? 1 : 0; }
    // Repaints the desktop's background surface (while desktop mode is on).
    void RepaintDesktop();
    void ToggleSurfMode();
    void ApplyZoom();
    // Replaces the shell's desktop (tests give a fake one).
    void SetDesktopSurface(std::unique_ptr<IDesktopSurface> surface);
    IDesktopSurface* DesktopSurface() { return m_pDesktop.get(); }
    CSurfCell* SurfCell(int i) { return i >= 0 && i < 16 ? m_SurfCells[i].get() : nullptr; }
    CProxyWnd* m_pProxy = nullptr;
    bool m_bDesktopOn = false;
    int m_nSavedDock = 0;
    RECT m_rcSaved = {};
    COLORREF m_crSavedBackground = 0, m_crSavedTextBackground = 0;
    DisplayRect m_ZoomRect;
    bool m_bCapture = false, m_bZoomMoved = false, m_bRaisePanels = true;
    POINT m_DragAnchor = {}, m_SelectAnchor = {};
    // The pop-up menu's choice (0 none); tests script it.
    using TrackMenuFn = UINT (*)(HMENU menu, int x, int y, HWND owner);
    static TrackMenuFn s_pfnTrackMenu;

protected:
    void PostNcDestroy() override;
    int OnCreate(LPCREATESTRUCTA cs);
    void OnDestroy();
    BOOL OnEraseBkgnd(HDC dc);
    void OnSize(UINT type, int cx, int cy);
    void OnSizing(UINT edge, LPRECT rect);
    void OnMove(int x, int y);
    void OnSetFocus(HWND previous);
    void OnKillFocus(HWND next);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    BOOL OnMouseWheel(UINT flags, short delta, POINT pt);
    void OnMouseMove(UINT flags, POINT pt);
    void OnLButtonDblClk(UINT flags, POINT pt);
    void OnRButtonDblClk(UINT flags, POINT pt);
    void OnSysCommand(UINT id, LPARAM lParam);
    LRESULT OnNcHitTest(POINT pt);
    void OnDropFiles(HDROP drop);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    LRESULT OnPowerBroadcast(WPARAM event, LPARAM);
    LRESULT OnMixerControlChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnGraphEvent(WPARAM wParam, LPARAM lParam);
    LRESULT OnPvrDumpError(WPARAM wParam, LPARAM lParam);
    void OnAbout();
    void OnCloseButton();
    void OnFullScreenButton();
    void OnMinimiseButton();
    void OnDockButton();
    void OnLButtonDown(UINT flags, POINT pt);
    void OnLButtonUp(UINT flags, POINT pt);
    void OnRButtonDown(UINT flags, POINT pt);
    void OnRButtonUp(UINT flags, POINT pt) { OnContextMenu(flags, pt); }
    void OnContextMenu(UINT flags, POINT pt);
    void OnMenuCommand(UINT id);
    void OnMenuChannel(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    bool IsMaximised() const { return ::IsZoomed(m_hWnd) != FALSE; }
    void LoadFrameSkin(const CSkinFile* skin);
    void CreateTitleButtons(const CSkinFile* skin);
    void PlaceTitleButtons(int clientWidth);
    void ShowTitleButtons(bool show);
    void PaintFrame(HDC windowDC);
    void PanelsToTop();
    void ShowPanels(bool show);
    void ShowCursorIfHidden();
    void SwitchPowerPhases(bool restore);
    void FrameSize(int* horizontal, int* vertical) const;
    void CreateSurfCells();
    // Places the cells and the live cell's video (surf mode); the rectangle
    // of the video within the window.
    DisplayRect LayOutSurfCells(const DisplayRect& area);
    void SwitchPiPForDesktop();
    void ReorderRenderersForDesktop();
    // A mouse message's point in client coordinates: forwarded ones come in
    // the video window's.
    POINT ClientPoint(POINT pt) const;
    void ShowContextMenu(POINT screen);

    struct FrameBitmap {
        HBITMAP bitmap = nullptr;
        int width = 0, height = 0;
    };
    FrameBitmap m_Frame[4];                    // left, right, top, bottom
    std::unique_ptr<CSkinButton> m_Buttons[9]; // ids 18 to 26
    int m_nButton19Left = 0;
    int m_nButtonRight[4] = {}; // distances of 20 to 23 from the right edge
    CSkinToolTip m_ToolTip;
    bool m_bInDestructor = false;
    std::unique_ptr<CSurfCell> m_SurfCells[16];
    std::unique_ptr<IDesktopSurface> m_pDesktop;
};
