// The channel-surf mosaic of the main display window: up to 16 cells, each
// a static control holding the snapshot of one channel, while the window
// steps through the channels on a timer and shows the current one live.
#pragma once
#include <windows.h>

#include "Controls.h"
#include "Gdi.h"

class CDisplayWnd;

class CSurfCell : public CStatic {
public:
    // Creates the hidden cell in the display window.
    BOOL CreateCell(CDisplayWnd* display);

    // Writes the main graph's current frame to a bitmap file of the current
    // channel and takes it as the cell's picture (no channel when it cannot
    // be read); the file is deleted.
    void CaptureSnapshot();

    int m_bLive = 0;
    int m_nChannel = -1;
    CBitmap m_Bitmap;
    CDisplayWnd* m_pDisplay = nullptr;

protected:
    int OnCreate(LPCREATESTRUCTA cs);
    void OnPaint();
    BOOL OnEraseBkgnd(HDC) { return TRUE; }
    void OnLButtonDown(UINT flags, POINT pt);
    void OnRButtonDown(UINT flags, POINT pt);
    void OnLButtonDblClk(UINT flags, POINT pt);
    DECLARE_MESSAGE_MAP()
};

// Window timers of the main display window.
constexpr UINT_PTR kSurfStepTimer = 152;
constexpr UINT_PTR kSurfSnapshotTimer = 159;
constexpr UINT kSurfStepMs = 1500;

void CALLBACK SurfStepTimerProc(HWND wnd, UINT msg, UINT_PTR id, DWORD time);
void CALLBACK SurfSnapshotTimerProc(HWND wnd, UINT msg, UINT_PTR id, DWORD time);

// The mosaic's program-wide state (one main window).
struct SurfFlags {
    volatile LONG snapshotPending = 0;
    volatile LONG snapshotTaken = 0;
    volatile LONG stopRequested = 0;
};
extern SurfFlags g_SurfFlags;
// How long CaptureSnapshot keeps asking the graph for its frame; tests
// shorten it.
extern DWORD g_dwSurfSnapshotLimitMs;
