// CDisplayWindow: a secondary display window ("TelvixDTV Display Window")
// beside the main one: another service of the main multiplex (a sub-channel
// graph), a second capture device, an analog source or a played file. Free,
// it is a popup owned by the main control panel with a frame painted from
// the main window's frame pictures; docked ("PIPMode"), a child inside the
// main window's picture. It has its own on-screen display, channel caption,
// mute state and recording, and talks to the panel with the messages of
// TvxMessages.h. The panel creates and destroys it.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "DisplayWindowRules.h"
#include "OSDWnd.h"
#include "SkinButton.h"
#include "TvxWindows.h"
#include "Wnd.h"

class CAppContext;
class CDisplayWnd;
class CGraphManager;
class CMainControlPanel;

class CDisplayWindow : public CWnd, public IOSDGraphSource {
public:
    // parent: the panel (free), the main window (docked) or the desktop;
    // rect: the window rectangle (none: 370 x 290 at (50, 50)); channel -1: none.
    CDisplayWindow(HWND parent, CMainControlPanel* panel, const RECT* rect, CGraphManager* graph, CDisplayWnd* main,
                   int channel);
    ~CDisplayWindow() override;

    virtual void SetCaption(const char* text);

    // Takes graph (the window's video and message drain); the previous one.
    CGraphManager* AttachGraph(CGraphManager* graph);
    void EnableControls();
    // The window's mute state on its graph or the mixer line.
    void ApplyMute();
    void TuneToChannel(int channel);
    void ChannelUp();
    void ChannelDown();
    int PlaceVideo();
    void SwapWithMainWindow();
    void OnCloseWindow();
    void ToggleRecording();
    int StartRecording(CGraphManager* graph);
    int StopRecording(CGraphManager* graph);

    CGraphManager* GetOSDGraph() override { return m_pGraph; }
    CGraphManager* GetGraph() const { return m_pGraph; }
    int GetKind() const { return m_nKind; }
    int GetChannel() const { return m_nChannel; }
    int GetInput() const { return m_nInput; }
    COSDWnd* GetOSD() const { return m_pOSD; }
    // The last text the window showed on its OSD (also when the OSD is off).
    const std::string& LastText() const { return m_strLastText; }

    // How the context menu is tracked (tests choose the item instead).
    using TrackMenuFn = UINT (*)(HMENU menu, int x, int y, HWND owner);
    static TrackMenuFn s_pfnTrackMenu;
    // The clock the recording reads (tests set it).
    static void(WINAPI* s_pfnLocalTime)(SYSTEMTIME* now);

    HWND m_hOwner = nullptr;
    CMainControlPanel* m_pPanel;
    CDisplayWnd* m_pMain;
    CAppContext* m_pContext;
    CGraphManager* m_pGraph = nullptr;
    COSDWnd* m_pOSD = nullptr;
    int m_bDocked = 0;
    int m_bFrameHidden = 0;
    int m_nKind = SUBKIND_NONE;
    int m_nChannel = -1;
    int m_nInput = -1;
    int m_bMuted = 1;
    int m_bRecording = 0;
    int m_nSubChannel = -1;
    CDigitEntry m_Digits;
    SYSTEMTIME m_stRecordStart = {}, m_stRecordStartCopy = {};
    std::string m_strRecordFile; // the temporary file of the recording
    POINT m_DragAnchor = {}, m_DragOffset = {};
    bool m_bCapture = false;
    int m_bActive = 0, m_bFocused = 0;
    RECT m_VideoRect = {};
    // 25 up, 26 down, 18 mute, 24 dock, 20 close.
    CSkinButton m_btnUp, m_btnDown, m_btnDock, m_btnClose;
    CSkinStateButton m_btnMute;
    int m_nButtonDistance[5] = {80, 65, 50, 35, 20};
    int m_nButtonTop = 2;
    CSkinToolTip m_ToolTip;
    std::string m_strLastText;

    static constexpr UINT_PTR kDigitTimer = 1000;

protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnDestroy();
    void PostNcDestroy() override {}
    BOOL OnEraseBkgnd(HDC) { return TRUE; }
    void OnPaint();
    LRESULT OnNcPaint(WPARAM wParam, LPARAM lParam);
    void OnSize(UINT type, int cx, int cy);
    void OnSizing(UINT edge, LPRECT rect);
    void OnTimer(UINT_PTR id);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    BOOL OnMouseWheel(UINT flags, short delta, POINT pt);
    void OnLButtonDown(UINT flags, POINT pt);
    void OnLButtonUp(UINT flags, POINT pt);
    void OnMouseMove(UINT flags, POINT pt);
    void OnLButtonDblClk(UINT flags, POINT pt);
    void OnRButtonDown(UINT flags, POINT pt);
    LRESULT OnNcHitTest(POINT pt);
    // A free window's picture is its caption: its clicks come as non-client ones.
    LRESULT OnNcDoubleClick(WPARAM hit, LPARAM lParam);
    LRESULT OnNcRightDown(WPARAM hit, LPARAM lParam);
    LRESULT OnNcRightUp(WPARAM hit, LPARAM lParam);
    LRESULT OnContextMenuMessage(WPARAM, LPARAM) { return 0; }
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnActivate(UINT state, HWND other, BOOL minimised);
    void OnSetFocus(HWND previous);
    void OnKillFocus(HWND next);
    void OnShowWindow(BOOL show, UINT status);
    void OnSysCommand(UINT id, LPARAM lParam);
    LRESULT OnResetChannel(WPARAM, LPARAM);
    LRESULT OnTune(WPARAM wParam, LPARAM);
    LRESULT OnGetChannel(WPARAM wParam, LPARAM);
    LRESULT OnKeyChannelUp(WPARAM, LPARAM);
    LRESULT OnKeyChannelDown(WPARAM, LPARAM);
    LRESULT OnPlaceVideo(WPARAM, LPARAM);
    LRESULT OnReparent(WPARAM wParam, LPARAM lParam);
    LRESULT OnMoveTo(WPARAM wParam, LPARAM);
    LRESULT OnFrame(WPARAM, LPARAM lParam);
    LRESULT OnGraphEvent(WPARAM wParam, LPARAM lParam);
    void OnMuteCommand();
    void OnDockCommand();
    void OnSnapshotCommand();
    void OnPlaybackCommand(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void CreateButtons();
    void ShowButtons(bool show);
    void PlaceButtons(int clientWidth);
    void DeriveKind();
    void SetDigitLimit();
    // One channel step up or down, asking the panel when the window has no tuner of its own.
    void StepChannel(bool up);
    // After a mode change: the picture and messages back to this window, running.
    void ResumeInWindow(CGraphManager* g);
    void ShowText(const char* text);
    std::string ChannelCaption(int channel, int input) const;
    void SetFrameHidden(int hidden);
    void FrameMetrics(int* frame, int* border, int* caption) const;
    void PaintCaption(HDC dc, const RECT& bar);
    // Docked: above the main window's picture.
    void KeepAboveMainPicture();
    bool RecordingRenamed(const std::string& temp, const std::string& prefix, const std::string& extension,
                          std::string* shown);
    static std::string DisplayText(const char* base);
};

// The window of a handle (null when it is not a CDisplayWindow).
CDisplayWindow* DisplayWindowFromHandle(HWND wnd);
