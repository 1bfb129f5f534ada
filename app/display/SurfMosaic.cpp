/*
 * Runs the mosaic of channel snapshots. ToggleSurfMode starts and ends it; a SurfStepTimerProc
 * tick that finds no snapshot pending chooses the next cell, tunes its channel and arms a one-shot
 * SurfSnapshotTimerProc, which has the cell grab the frame. g_SurfFlags links these: a pending
 * snapshot holds back the next step, and a stop request ends the wait for a frame. A left click on
 * a cell pauses stepping and turns that cell live, a right click on the live cell resumes.
 * CreateSurfCells has to run first, since the layout and the mode switch use the cells unchecked.
 */
#include "SurfMosaic.h"

#include <cstdio>
#include <cstring>

#include "App.h"
#include "AppContext.h"
#include "DTVTrace.h"
#include "DisplayMouse.h"
#include "DisplayWnd.h"
#include "GraphManager.h"
#include "ImageFilesWin32.h"
#include "ProxyWnd.h"

using namespace tvx;

SurfFlags g_SurfFlags;
DWORD g_dwSurfSnapshotLimitMs = 12000;

namespace {

constexpr DWORD kSurfOnButtons = 0x0501;
constexpr DWORD kSurfOffButtons = 0xFFFFEBFF;
// The twelve-cell mosaic uses a thirteenth cell, at this index, for the centre.
constexpr int kCentreCell = 12;

int CurrentKind(const CAppContext& c)
{
    return c.TunerType & 0xFFFF;
}

// The current digital channel's service has a picture.
bool CurrentServiceHasVideo(CAppContext& c)
{
    const int n = c.ChannelNumber2[TUNER_DIGITAL];
    if (n < 0 || n >= kChannelsPerTable)
        return false;
    return c.m_db.Services()[n].VideoPID != 0;
}

CDisplayWnd* DisplayOf(HWND wnd)
{
    // A handle that is not a CDisplayWnd gives null, which both timer procedures test for.
    return dynamic_cast<CDisplayWnd*>(CWnd::FromHandlePermanent(wnd));
}

} // namespace

BEGIN_MESSAGE_MAP(CSurfCell, CStatic)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

BOOL CSurfCell::CreateCell(CDisplayWnd* display)
{
    m_pDisplay = display;
    const RECT r = {0, 0, 16, 16};
    // Without SS_NOTIFY a static control lets mouse clicks through to its parent, and the button
    // handlers would not run.
    if (!Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, r, display, 0xFFFF))
        return FALSE;
    ShowWindow(SW_HIDE);
    return TRUE;
}

int CSurfCell::OnCreate(LPCREATESTRUCTA cs)
{
    if (CStatic::OnCreate(cs) == -1)
        return -1;
    m_bLive = 0;
    m_nChannel = -1;
    SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ModifyStyle(0, WS_CLIPSIBLINGS);
    return 0;
}

void CSurfCell::CaptureSnapshot()
{
    CDisplayWnd* d = m_pDisplay;
    if (!d || !d->m_pContext)
        return;
    CAppContext& c = *d->m_pContext;
    const int kind = CurrentKind(c);
    // A kind outside 0 to 4 leaves no channel, and the cell paints black.
    m_nChannel = kind >= 0 && kind < 5 ? c.ChannelNumber2[kind] : -1;
    char temp[MAX_PATH] = {}, folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    if (!GetLongPathNameA(temp, folder, MAX_PATH))
        std::snprintf(folder, sizeof(folder), "%s", temp);
    char path[MAX_PATH + 16];
    std::snprintf(path, sizeof(path), "%spvr%03d.bmp", folder, m_nChannel);
    if (CGraphManager* g = d->m_pGraph) {
        // Each try may itself wait seconds for a frame: bounded by time.
        const DWORD start = GetTickCount();
        int done = g->Command(GMC_SAVE_SNAPSHOT, path);
        // The limit is tested between tries and does not cut one short. The unsigned difference
        // stays right when GetTickCount wraps round.
        while (!done && !g_SurfFlags.stopRequested && GetTickCount() - start < g_dwSurfSnapshotLimitMs) {
            Sleep(33);
            done = g->Command(GMC_SAVE_SNAPSHOT, path);
        }
        g->Command(GMC_CANCEL_SNAPSHOT, path);
    }
    // The old picture goes first, so a failed load leaves an empty cell and not a stale picture
    // under a new channel.
    m_Bitmap.DeleteObject();
    if (!LoadBitmapFile(path, m_Bitmap)) {
        DTVTrace("surf: no snapshot of channel %d\n", m_nChannel);
        m_nChannel = -1;
    }
    DeleteFileA(path);
    if (m_hWnd) {
        // Painted at once, because the caller may keep this thread busy with another capture or a
        // sleep.
        Invalidate(TRUE);
        UpdateWindow();
    }
}

void CSurfCell::OnPaint()
{
    CPaintDC dc(m_hWnd);
    const RECT rc = GetClientRect();
    if (m_bLive || m_nChannel == -1 || !m_Bitmap.GetSafeHandle()) {
        FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return;
    }
    const SIZE size = m_Bitmap.GetSize();
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, m_Bitmap.GetSafeHandle());
    // HALFTONE asks for the brush origin to be set again afterwards.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, size.cx, size.cy, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, and CaptureSnapshot deletes
    // m_Bitmap on its next run.
    SelectObject(mem, old);
    DeleteDC(mem);
    char text[16];
    std::snprintf(text, sizeof(text), "CH %.3d", m_nChannel);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 255, 0));
    TextOutA(dc, 5, 5, text, static_cast<int>(strlen(text)));
}

void CSurfCell::OnLButtonDown(UINT, POINT)
{
    CDisplayWnd* d = m_pDisplay;
    if (!d || m_bLive || m_nChannel == -1)
        return;
    d->KillTimer(kSurfStepTimer);
    for (int i = 0; i < 16; ++i) {
        CSurfCell* cell = d->SurfCell(i);
        if (cell && cell->m_bLive) {
            // The old live cell is frozen before the new channel is tuned, while the graph still
            // shows its picture. m_bLive goes first, as a live cell paints black.
            cell->m_bLive = 0;
            cell->CaptureSnapshot();
            cell->ShowWindow(SW_SHOW);
            break;
        }
    }
    ShowWindow(SW_HIDE);
    m_bLive = 1;
    const int channel = m_nChannel;
    d->UpdateVideoPosition(0);
    if (d->m_pPanel)
        d->m_pPanel->TuneChannel(channel);
}

void CSurfCell::OnRButtonDown(UINT, POINT)
{
    CDisplayWnd* d = m_pDisplay;
    if (!d || !m_bLive)
        return;
    m_bLive = 0;
    CaptureSnapshot();
    ShowWindow(SW_SHOW);
    CSurfCell* current = d->SurfCell(d->m_nSurfIndex);
    if (current && current->m_nChannel != -1 && d->m_pPanel)
        d->m_pPanel->TuneChannel(current->m_nChannel);
    // Stepping again.
    d->m_bSurf = false;
    // m_bSurf was cleared so that this call takes the starting branch: it clears the stop flag and
    // sets the step timer again.
    d->ToggleSurfMode();
}

void CSurfCell::OnLButtonDblClk(UINT, POINT)
{
    // The window hands a double-click to every cell: the first ends the mosaic.
    if (m_pDisplay && m_pDisplay->m_bSurf)
        m_pDisplay->ToggleSurfMode();
}

void CDisplayWnd::CreateSurfCells()
{
    for (auto& cell : m_SurfCells) {
        cell = std::make_unique<CSurfCell>();
        cell->CreateCell(this);
    }
}

DisplayRect CDisplayWnd::LayOutSurfCells(const DisplayRect& area)
{
    DisplayRect video;
    const int n = m_pContext ? SurfCellCount(m_pContext->SurfWnd) : 0;
    if (n == 0)
        return video;
    const int half = m_nBorderWidth / 2;
    const int cells = n == 12 ? 13 : n;
    if (n == 12) {
        // The live picture always takes the centre.
        for (int i = 0; i < 12; ++i) {
            // Moves the live mark from an outer cell to the centre before the places are set; the
            // outer cell then shows its snapshot again.
            if (m_SurfCells[i]->m_bLive) {
                m_SurfCells[i]->m_bLive = 0;
                m_SurfCells[kCentreCell]->m_bLive = 1;
                m_SurfCells[i]->ShowWindow(SW_SHOW);
            }
        }
    }
    for (int i = 0; i < cells; ++i) {
        CSurfCell& cell = *m_SurfCells[i];
        const DisplayRect r = SurfCellRect(i, n, area, half);
        cell.MoveWindow(r.left, r.top, r.Width(), r.Height(), TRUE);
        if (!cell.m_bLive)
            continue;
        cell.ShowWindow(SW_HIDE);
        video = r;
        // With sixteen cells the picture gives up half a border on each side, so with a border of
        // 4 it is 4 pixels narrower and lower than its cell.
        if (n == 16) {
            video.left += half, video.top += half, video.right -= half, video.bottom -= half;
        }
    }
    return video;
}

void CDisplayWnd::ToggleSurfMode()
{
    if (!m_pContext)
        return;
    CAppContext& c = *m_pContext;
    const int n = SurfCellCount(c.SurfWnd);
    if (!m_bSurf) {
        // Cleared before the timer starts, since SurfStepTimerProc does nothing while it is set.
        g_SurfFlags.stopRequested = 0;
        m_bSurf = true;
        ShowCursorIfHidden();
        for (int i = 0; i < n; ++i)
            m_SurfCells[i]->ShowWindow(SW_SHOW);
        if (n == 12 && !m_SurfCells[kCentreCell]->m_bLive)
            m_SurfCells[kCentreCell]->ShowWindow(SW_SHOW);
        if (m_pPanel) {
            m_pPanel->EnablePanelButtons(kSurfOnButtons);
            m_pPanel->RefreshLCDStatus();
        }
        ::SetActiveWindow(m_hWnd);
        ::SetTimer(m_hWnd, kSurfStepTimer, kSurfStepMs, &SurfStepTimerProc);
        UpdateVideoPosition(0);
        return;
    }
    m_bSurf = false;
    KillTimer(kSurfSnapshotTimer);
    KillTimer(kSurfStepTimer);
    g_SurfFlags.stopRequested = 1;
    // A snapshot in progress runs on this thread and has ended by now: the
    // flag is cleared here rather than waited for.
    m_nSurfIndex = -1;
    // The killed snapshot timer can no longer clear this; left set, it would block the steps of
    // the next session.
    g_SurfFlags.snapshotPending = 0;
    for (auto& cell : m_SurfCells) {
        cell->m_nChannel = -1;
        cell->m_bLive = 0;
        cell->m_Bitmap.DeleteObject();
        cell->ShowWindow(SW_HIDE);
    }
    if (m_pPanel) {
        m_pPanel->EnablePanelButtons(kSurfOffButtons);
        m_pPanel->RefreshLCDStatus();
    }
    UpdateVideoPosition(0);
}

void CALLBACK SurfStepTimerProc(HWND wnd, UINT, UINT_PTR, DWORD)
{
    CDisplayWnd* d = DisplayOf(wnd);
    if (!d || !d->m_pContext || g_SurfFlags.snapshotPending || g_SurfFlags.stopRequested)
        return;
    CAppContext& c = *d->m_pContext;
    g_SurfFlags.snapshotTaken = 0;
    const int next = SurfNextIndex(d->m_nSurfIndex, c.SurfWnd);
    if (next < 0)
        return;
    d->m_nSurfIndex = next;
    const bool digital = CurrentKind(c) == TUNER_DIGITAL;
    if (d->m_pPanel) {
        d->m_pPanel->SurfChannelUp();
        // Services without a picture are stepped over, for at most one turn
        // of the list.
        const int turn = c.m_anLastChannel[TUNER_DIGITAL] - c.m_anFirstChannel[TUNER_DIGITAL] + 1;
        for (int i = 0; digital && i < turn && !CurrentServiceHasVideo(c); ++i)
            d->m_pPanel->SurfChannelUp();
    }
    // Nothing is armed or pending here, so the next tick tries again with the following cell.
    if (digital && !CurrentServiceHasVideo(c))
        return;
    g_SurfFlags.snapshotPending = 1;
    ::SetTimer(wnd, kSurfSnapshotTimer, static_cast<UINT>(SurfSnapshotDelay(c.SurfWnd, digital)),
               &SurfSnapshotTimerProc);
}

void CALLBACK SurfSnapshotTimerProc(HWND wnd, UINT, UINT_PTR, DWORD)
{
    CDisplayWnd* d = DisplayOf(wnd);
    ::KillTimer(wnd, kSurfSnapshotTimer);
    if (!d || !d->m_pContext) {
        g_SurfFlags.snapshotPending = 0;
        return;
    }
    CAppContext& c = *d->m_pContext;
    const bool digital = CurrentKind(c) == TUNER_DIGITAL;
    // At most one capture follows a step, which cleared snapshotTaken.
    if (!g_SurfFlags.snapshotTaken && (!digital || CurrentServiceHasVideo(c))) {
        if (CSurfCell* cell = d->SurfCell(d->m_nSurfIndex))
            cell->CaptureSnapshot();
        if (c.SurfWnd == 12) {
            if (CSurfCell* centre = d->SurfCell(kCentreCell))
                centre->CaptureSnapshot();
            g_SurfFlags.snapshotTaken = 1;
            Sleep(20);
        } else {
            g_SurfFlags.snapshotTaken = 1;
        }
    }
    // Lets SurfStepTimerProc move on; the early return above clears it for the same reason.
    g_SurfFlags.snapshotPending = 0;
}
