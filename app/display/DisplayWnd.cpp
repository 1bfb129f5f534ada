/*
 * Creates, runs and tears down the main video window. The constructor registers the class and
 * creates the window; OnCreate then builds frame, title buttons, on-screen display, panel and
 * video proxy in that order, because later parts use earlier ones. After that the message handlers
 * mostly pass input to m_pPanel or turn window state into commands for m_pGraph. OnDestroy writes
 * placement and panel visibility back to the context before it frees what the window owns. A null
 * m_pContext or m_pPanel is a normal state during shutdown, so handlers test for it.
 */
#include "DisplayWnd.h"

#include <shellapi.h>

#include <cstring>

#include "App.h"
#include "AppContext.h"
#include "DTVTrace.h"
#include "DesktopMode.h"
#include "DisplayMenu.h"
#include "GraphManager.h"
#include "ProxyWnd.h"
#include "Resource.h"
#include "SurfMosaic.h"
#include "TvxWindows.h"

namespace {

// Read once per window, in OnCreate. It has to be set before a CDisplayWnd is constructed: with no
// factory there is no panel, and OnCreate then posts the quit message.
DisplayPanelFactory g_panelFactory = nullptr;
// Carries the constructor's skin argument into OnCreate, which runs inside CreateEx and has no
// parameter for it. It is non-null only during that call, so nothing may read it later.
const CSkinFile* g_pCreatingSkin = nullptr;

// Button ids map to slots of m_Buttons by subtracting kFirstButton: id 18 is slot 0, id 23 slot 5
// and id 26 slot 8. The array length of 9 in the class depends on this range.
constexpr int kFirstButton = 18;
constexpr int kLastButton = 26;

} // namespace

void SetDisplayPanelFactory(DisplayPanelFactory factory)
{
    g_panelFactory = factory;
}

DisplayPanelFactory GetDisplayPanelFactory()
{
    return g_panelFactory;
}

BEGIN_MESSAGE_MAP(CDisplayWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_SIZING()
ON_WM_MOVE()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_MOUSEWHEEL()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDBLCLK()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_SYSCOMMAND()
ON_WM_NCHITTEST()
ON_WM_DROPFILES()
ON_WM_GETMINMAXINFO()
ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)
ON_MESSAGE(WM_TVX_MIXER_CONTROL_CHANGE, OnMixerControlChange)
ON_MESSAGE(WM_TVX_GRAPH_EVENT, OnGraphEvent)
ON_MESSAGE(WM_TVX_PVR_DUMP_ERROR, OnPvrDumpError)
ON_MESSAGE(WM_TVX_TELETEXT_RESET, OnTeletextNotify)
ON_MESSAGE(WM_TVX_TELETEXT_PAGE, OnTeletextNotify)
ON_COMMAND(19, OnAbout)
ON_COMMAND(20, OnCloseButton)
ON_COMMAND(21, OnFullScreenButton)
ON_COMMAND(22, OnMinimiseButton)
ON_COMMAND(23, OnDockButton)
ON_COMMAND_RANGE(DMC_CHANNEL_DOWN, DMC_CHANNEL_LIST, OnMenuCommand)
ON_COMMAND_RANGE(DMC_DESKTOP, DMC_DESKTOP, OnMenuCommand)
ON_COMMAND_RANGE(DMC_FIRST_CHANNEL, DMC_LAST_CHANNEL, OnMenuChannel)
END_MESSAGE_MAP()

CDisplayWnd::CDisplayWnd(CAppContext* context, const CSkinFile* skin) : m_pContext(context)
{
    // The button objects must exist before CreateEx, since CreateTitleButtons uses them without a
    // null test while OnCreate runs. Slot 0 has to be a CSkinStateButton because that method casts
    // id 18 to this type.
    for (int id = kFirstButton; id <= kLastButton; ++id)
        m_Buttons[id - kFirstButton] =
            id == 18 ? std::make_unique<CSkinStateButton>() : std::make_unique<CSkinButton>();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(IDI_TELVIXDTV));
    wc.lpszClassName = TVX_DISPLAY_WINDOW_CLASS;
    RegisterWindowClass(wc);
    m_bDesktopOn = context && context->m_bDesktopMode;
    const char* title = context ? context->m_strTitle.c_str() : "TelvixDTV 3";
    // These defaults hold only without a context; otherwise the stored placement replaces all four
    // values.
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = 400, h = 300;
    if (context) {
        x = context->WinDisplayPosX, y = context->WinDisplayPosY;
        w = context->WinDispalySizeW, h = context->WinDispalySizeH;
    }
    g_pCreatingSkin = skin;
    CreateEx(0, TVX_DISPLAY_WINDOW_CLASS, title, WS_POPUP | WS_THICKFRAME, x, y, w, h, nullptr, nullptr);
    g_pCreatingSkin = nullptr;
    if (m_hWnd) {
        // The small icon too (the class holds the large one).
        HICON small = static_cast<HICON>(
            LoadImageA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDI_TELVIXDTV), IMAGE_ICON, 16, 16, 0));
        if (small)
            SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
}

// Deleting the object also destroys its window. The flag is set first so that PostNcDestroy,
// reached from within DestroyWindow, does not delete the object a second time.
CDisplayWnd::~CDisplayWnd()
{
    m_bInDestructor = true;
    if (m_hWnd)
        DestroyWindow();
}

// When the window goes first, for example after a close command, the object frees itself here. It
// must therefore live on the heap, and no member may be touched after this call.
void CDisplayWnd::PostNcDestroy()
{
    if (!m_bInDestructor)
        delete this;
}

CSkinButton* CDisplayWnd::TitleButton(int id)
{
    return id >= kFirstButton && id <= kLastButton ? m_Buttons[id - kFirstButton].get() : nullptr;
}

// With restore false it records which phases are active and switches those off; with restore true
// it switches the same ones on again. If the screen saver was on and low power off, only the
// screen saver is changed, both times. The recorded flags start as FALSE, so a restore without an
// earlier call changes nothing.
void CDisplayWnd::SwitchPowerPhases(bool restore)
{
    // Session-only changes: a crash leaves the user's stored settings alone.
    const UINT phases[3][2] = {{SPI_GETSCREENSAVEACTIVE, SPI_SETSCREENSAVEACTIVE},
                               {SPI_GETLOWPOWERACTIVE, SPI_SETLOWPOWERACTIVE},
                               {SPI_GETPOWEROFFACTIVE, SPI_SETPOWEROFFACTIVE}};
    BOOL* active[3] = {&m_bScreenSaver, &m_bLowPower, &m_bPowerOff};
    for (int i = 0; i < 3; ++i) {
        if (!restore) {
            *active[i] = FALSE;
            // A failed query leaves the FALSE set just before, so that phase is left alone now and
            // at the restore.
            SystemParametersInfoA(phases[i][0], 0, active[i], 0);
        }
        if (*active[i])
            SystemParametersInfoA(phases[i][1], restore ? TRUE : FALSE, nullptr, 0);
    }
}

int CDisplayWnd::OnCreate(LPCREATESTRUCTA cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    const CSkinFile* skin = g_pCreatingSkin;
    ModifyStyle(WS_BORDER, 0);
    m_nSurfIndex = -1, m_nOSDHit = -1, m_bZoomed = false, m_bSurf = false;
    m_bCursorHidden = false, m_bSelecting = false;

    SwitchPowerPhases(false);

    ShowWindow(SW_HIDE);
    LoadFrameSkin(skin);
    // Half the difference between window and client width is the thickness of one sizing border: a
    // 416 pixel window with a 400 pixel client gives 8. PaintFrame and FrameSize use it vertically
    // too. It is measured after ModifyStyle, which may change the border.
    const RECT wr = GetWindowRect(), cr = GetClientRect();
    m_nBorderWidth = ((wr.right - wr.left) - (cr.right - cr.left)) / 2;

    CreateTitleButtons(skin);
    CreateSurfCells();

    m_ToolTip.Create(this);
    if (m_pContext) {
        // Each tip is a language text followed by a fixed shortcut hint. Without a context there
        // is no language table, so the buttons then get no tips.
        struct Tip {
            int id, text;
            const char* hint;
        } tips[] = {{19, 27, ""}, {20, 26, " (Ctrl+X)"}, {21, 25, " (Z)"}, {22, 24, " (G)"}, {23, 22, " (D)"}};
        for (const Tip& t : tips)
            m_ToolTip.AddTool(TitleButton(t.id), (m_pContext->m_language.Text(t.text) + t.hint).c_str());
    }

    SetWindowPos(m_pContext && m_pContext->ASOT ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    const int alpha = m_pContext ? m_pContext->OSDAlpha : 75;
    const std::string level = m_pContext ? m_pContext->m_language.Text(139) : std::string();
    const std::string next = m_pContext ? m_pContext->m_language.Text(351) : std::string();
    m_pOSD = new COSDWnd(this, 0, this, alpha, level.c_str(), next.c_str());
    if (m_pContext) {
        m_pOSD->Enable(m_pContext->OSD);
        m_pOSD->SetTextColor(static_cast<COLORREF>(m_pContext->OSDColor));
    }
    m_pOSD->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    if (g_panelFactory)
        m_pPanel = g_panelFactory(this);
    // A panel that already brought its own display keeps it; otherwise it shares this window's,
    // which OnDestroy takes back before deleting it.
    if (m_pPanel && !m_pPanel->GetOSD())
        m_pPanel->SetOSD(m_pOSD);

    if (m_pContext) {
        // Applied through the toggle on the inverted value; the stored value stays as it was.
        const int stored = m_pContext->NoDisplayFrame;
        // A stored 0 becomes 1 here, ToggleFrame turns it back to 0 and shows the buttons; a
        // stored 1 goes through 0 to 1 and hides them. The window is still hidden, so ToggleFrame
        // does not refit it.
        m_pContext->NoDisplayFrame = !stored;
        ToggleFrame();
        m_pContext->NoDisplayFrame = stored;
    }

    SetForegroundWindow(m_hWnd);
    if (!m_pPanel) {
        // The program ends: nothing is shown and no setting changes.
        DTVTrace("no main control panel\n");
        // Without a context OnDestroy writes no placement or panel state back. Returning 0 lets
        // creation succeed, and the message loop ends on the posted quit message.
        m_pContext = nullptr;
        PostQuitMessage(0);
        return 0;
    }
    if (m_pPanel->IsDeviceOpen())
        m_pPanel->StartViewing();
    const bool showPanel =
        m_pContext && (m_pContext->ShowPanel || m_pContext->m_bFirstRun || m_pContext->m_bDeviceError);
    if (HWND panel = m_pPanel->GetPanelWindow())
        ::ShowWindow(panel, showPanel ? SW_SHOW : SW_HIDE);

    // The proxy comes after the panel, which may already have set m_pGraph. An attach made while
    // m_pProxy was null gave the graph this window as video owner, so attaching again hands the
    // video to the proxy.
    m_pProxy = new CProxyWnd(this);
    if (m_pProxy->m_hWnd && m_pGraph)
        AttachVideoWindow(m_pGraph);

    ShowWindow(SW_SHOW);
    // Posted rather than sent, so that the window is maximised only after its creation has
    // finished.
    if (m_pContext && m_pContext->FullScreen)
        PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);

    if (m_pPanel && m_pPanel->GetFunctionPanelWindow() && m_pPanel->GetLCDPanelWindow()) {
        // 255 is fully opaque and stands in when there is no context to give a value.
        const BYTE alphaLCD = static_cast<BYTE>(m_pContext ? m_pContext->LCDAlpha : 255);
        for (HWND w : {m_pPanel->GetFunctionPanelWindow(), m_pPanel->GetLCDPanelWindow()}) {
            ::ShowWindow(w, SW_SHOW);
            SetLayeredWindowAttributes(w, 0, alphaLCD, LWA_ALPHA);
        }
        m_pPanel->ArrangePanels(3, 0);
        m_pPanel->RefreshLCDStatus();
        if (m_pContext && m_pContext->PanelLock)
            m_pPanel->LockLCDPanel();
        ShowPanels(m_pContext && m_pContext->ShowPanel);
    }
    return 0;
}

// The order matters: settings are saved while context, panel and window still exist, then
// m_pContext is cleared so that handlers called during the rest of the teardown do not write to
// it.
void CDisplayWnd::OnDestroy()
{
    RECT wr = GetWindowRect();
    if (m_bDesktopOn && m_pContext) {
        // The desktop gets its own colours back; the window's place is the
        // one it had before.
        if (m_pDesktop && m_pDesktop->Find()) {
            m_pDesktop->SetColours(m_crSavedBackground, m_crSavedTextBackground);
            m_pDesktop->Repaint();
        }
        wr = m_rcSaved;
        m_pContext->Dock = m_nSavedDock;
        m_pContext->m_bDesktopMode = 0;
        m_bDesktopOn = false;
    }
    // A maximised window leaves the stored placement as it was, so the next start does not take
    // the full-screen size for the normal one. After desktop mode, wr holds the rectangle saved
    // before that mode.
    if (m_pContext && !IsMaximised()) {
        m_pContext->WinDisplayPosX = wr.left, m_pContext->WinDisplayPosY = wr.top;
        m_pContext->WinDispalySizeW = wr.right - wr.left, m_pContext->WinDispalySizeH = wr.bottom - wr.top;
    }
    for (FrameBitmap& f : m_Frame) {
        if (f.bitmap)
            DeleteObject(f.bitmap);
        f = FrameBitmap();
    }
    // Takes the panel's real visibility, which can differ from the setting; it must be read before
    // the panel is deleted.
    if (m_pContext && m_pPanel && m_pPanel->GetPanelWindow())
        m_pContext->ShowPanel = ::IsWindowVisible(m_pPanel->GetPanelWindow()) ? 1 : 0;
    m_pContext = nullptr;
    SwitchPowerPhases(true);
    KillTimer(kSurfStepTimer);
    KillTimer(kSurfSnapshotTimer);
    delete m_pProxy;
    m_pProxy = nullptr;
    // The panel has to drop its pointer before the display is deleted, because the panel itself
    // outlives the display by a few lines.
    if (m_pPanel)
        m_pPanel->SetOSD(nullptr);
    delete m_pOSD;
    m_pOSD = nullptr;
    delete m_pPanel;
    m_pPanel = nullptr;
    m_pGraph = nullptr;
    CWnd::OnDestroy();
}

// The second graph is chosen only while it is the one shown in this window. In other cases the
// answer is the live graph, even if m_pGraph points elsewhere, and null without a panel.
CGraphManager* CDisplayWnd::GetOSDGraph()
{
    if (!m_pPanel)
        return nullptr;
    CGraphManager* second = m_pPanel->GetSecondGraph();
    if (second && second == m_pGraph)
        return second;
    return m_pPanel->GetLiveGraph();
}

// The video goes to the proxy if there is one, otherwise to this window, while the graph's
// messages come to this window in both cases. Any failure returns 0 at once, so the message drain
// is not set for a graph that refused its video owner.
int CDisplayWnd::AttachVideoWindow(CGraphManager* graph)
{
    if (!graph)
        return 0;
    HWND owner = m_hWnd;
    if (m_pProxy) {
        if (!m_pContext || !m_pProxy->m_hWnd)
            return 0;
        HWND proxy = m_pProxy->m_hWnd;
        if (!graph->Command(GMC_SET_VIDEO_OWNER, &proxy))
            return 0;
        m_pProxy->ShowWindow(SW_SHOW);
    } else if (!graph->Command(GMC_SET_VIDEO_OWNER, &owner)) {
        return 0;
    }
    return graph->Command(GMC_SET_MESSAGE_DRAIN, &owner);
}

// ::ShowCursor works on a counter, so each hide needs exactly one show. The test against
// m_bCursorHidden keeps the calls paired; a repeated request, a missing graph or a window without
// focus changes nothing.
void CDisplayWnd::HideCursor(int hide)
{
    const bool h = hide != 0;
    if (h == m_bCursorHidden || !m_pGraph || ::GetFocus() != m_hWnd)
        return;
    int32_t flag = hide ? 1 : 0;
    m_pGraph->Command(GMC_HIDE_CURSOR, &flag);
    ::ShowCursor(h ? FALSE : TRUE);
    m_bCursorHidden = h;
    const bool full = m_pContext && m_pContext->FullScreen;
    if (!h) {
        // Showing the cursor counts as activity, so the time is stamped anew.
        GetLocalTime(&m_LastActivity);
    } else if (full) {
        BringWindowToTop(m_hWnd);
        ::SetFocus(m_hWnd);
    }
}

void CDisplayWnd::ShowCursorIfHidden()
{
    if (m_bCursorHidden)
        HideCursor(0);
}

namespace {
// Filters by class name because the enumeration also reaches unrelated windows of the thread.
// Returning TRUE keeps it going after a match, so several secondary windows can be told.
BOOL CALLBACK FrameSubWindow(HWND wnd, LPARAM flag)
{
    char name[64] = {};
    if (GetClassNameA(wnd, name, sizeof(name)) && strcmp(name, TVX_CLASS_SUB_DISPLAY) == 0)
        ::SendMessageA(wnd, WM_TVX_SUB_FRAME, 0, flag);
    return TRUE;
}
} // namespace

// Flips the setting, then brings buttons, window size and secondary windows into line with it. A
// maximised window does not get its buttons back here; OnSize shows them when it is restored.
void CDisplayWnd::ToggleFrame()
{
    if (!m_pContext)
        return;
    m_pContext->NoDisplayFrame = m_pContext->NoDisplayFrame ? 0 : 1;
    if (m_pContext->NoDisplayFrame)
        ShowTitleButtons(false);
    else if (!IsMaximised())
        ShowTitleButtons(true);
    // The frame's thickness enters the aspect rule, so the window height has to be worked out
    // again after a change.
    if (!IsMaximised() && IsWindowVisible())
        RefitWindow();
    // The secondary display windows of this thread follow.
    EnumThreadWindows(GetCurrentThreadId(), FrameSubWindow, m_pContext->NoDisplayFrame);
}

void CDisplayWnd::ToggleAlwaysOnTop()
{
    if (!m_pContext)
        return;
    m_pContext->ASOT = !m_pContext->ASOT;
    if (m_pOSD)
        m_pOSD->ShowText(m_pContext->m_language.Text(m_pContext->ASOT ? 137 : 138).c_str(), 4);
    // The flags make Windows ignore the zero position and size, so only the stacking group changes
    // and the focus stays where it is.
    SetWindowPos(m_pContext->ASOT ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CDisplayWnd::ToggleFullScreen()
{
    // Saved only from the normal state, because a maximised or desktop-mode rectangle would
    // overwrite the place to return to. This must come before desktop mode is left below.
    if (!IsMaximised() && !m_bDesktopOn)
        m_rcSaved = GetWindowRect();
    if (m_bDesktopOn)
        ToggleDesktopMode();
    if (m_bZoomed && m_pGraph) {
        m_pGraph->Command(GMC_RESET_SOURCE_RECT, nullptr);
        m_bZoomed = false;
    }
    // Major version 6 covers Windows Vista to 8.1, not Vista alone. Only there are the window
    // styles exchanged around full screen.
    const bool vista = m_pContext && m_pContext->m_osVersion.dwMajorVersion == 6;
    if (IsMaximised()) {
        ShowCursorIfHidden();
        // Sent, so the window is already restored when the style change and the raising of the
        // panels follow.
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        if (m_pPanel) {
            if (vista)
                ModifyStyle(WS_CAPTION | WS_SYSMENU, WS_THICKFRAME);
            PanelsToTop();
        }
    } else {
        if (vista)
            ModifyStyle(WS_OVERLAPPEDWINDOW, 0);
        PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        GetCursorPos(&m_CursorAnchor);
    }
}

LRESULT CDisplayWnd::OnTeletextNotify(WPARAM wParam, LPARAM lParam)
{
    // The filter's own reset comes with lParam 0: the panel resets on every
    // channel change instead.
    if (!m_pOSD)
        return 0;
    // Both teletext messages share this handler, so lParam repeats the message number to tell them
    // apart; wParam carries the page.
    if (lParam == WM_TVX_TELETEXT_RESET)
        m_pOSD->ResetTeletextPages();
    else if (lParam == WM_TVX_TELETEXT_PAGE)
        m_pOSD->OnTeletextPageReady(static_cast<unsigned>(wParam));
    return 0;
}

// Takes the panel out of the topmost group, then stacks the LCD panel behind it and the function
// panel behind that. If there is no LCD panel, the function panel follows the main panel directly.
void CDisplayWnd::PanelsToTop()
{
    if (!m_pPanel || !m_pPanel->GetPanelWindow())
        return;
    HWND panel = m_pPanel->GetPanelWindow();
    ::SetWindowPos(panel, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HWND after = panel;
    for (HWND w : {m_pPanel->GetLCDPanelWindow(), m_pPanel->GetFunctionPanelWindow()})
        if (w) {
            ::SetWindowPos(w, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            after = w;
        }
}

// Changes visibility only. The ShowPanel setting stays, and OnSysCommand relies on it to decide
// whether panels hidden by minimising come back.
void CDisplayWnd::ShowPanels(bool show)
{
    if (!m_pPanel)
        return;
    for (HWND w : {m_pPanel->GetPanelWindow(), m_pPanel->GetFunctionPanelWindow(), m_pPanel->GetLCDPanelWindow()})
        if (w)
            ::ShowWindow(w, show ? SW_SHOW : SW_HIDE);
}

void CDisplayWnd::OnSetFocus(HWND previous)
{
    // Focus that comes from the panel itself causes no restacking, and a hidden panel is left
    // alone.
    if (m_pPanel && m_pPanel->GetPanelWindow() && previous != m_pPanel->GetPanelWindow() &&
        ::IsWindowVisible(m_pPanel->GetPanelWindow()))
        PanelsToTop();
    CWnd::OnSetFocus(previous);
}

void CDisplayWnd::OnKillFocus(HWND next)
{
    // HideCursor acts only while this window has the focus, so the cursor is brought back here
    // directly. Otherwise the cursor counter could stay lowered while another window is in use.
    if (m_bCursorHidden && m_pGraph) {
        int32_t flag = 0;
        m_pGraph->Command(GMC_HIDE_CURSOR, &flag);
        ::ShowCursor(TRUE);
        m_bCursorHidden = false;
    }
    CWnd::OnKillFocus(next);
}

void CDisplayWnd::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (m_pPanel)
        m_pPanel->OnKeyDown(key, repeat, flags);
}

void CDisplayWnd::OnKeyUp(UINT key, UINT repeat, UINT flags)
{
    if (m_pPanel)
        m_pPanel->OnKeyUp(key, repeat, flags);
}

BOOL CDisplayWnd::OnMouseWheel(UINT flags, short delta, POINT pt)
{
    return m_pPanel ? m_pPanel->OnMouseWheel(flags, delta, pt) : FALSE;
}

LRESULT CDisplayWnd::OnMixerControlChange(WPARAM wParam, LPARAM lParam)
{
    return m_pPanel ? m_pPanel->OnMixerControlChange(wParam, lParam) : 0;
}

LRESULT CDisplayWnd::OnGraphEvent(WPARAM wParam, LPARAM lParam)
{
    if (m_pPanel)
        m_pPanel->OnGraphEvent(wParam, lParam);
    return 0;
}

LRESULT CDisplayWnd::OnPvrDumpError(WPARAM wParam, LPARAM lParam)
{
    // The live graph reports to its video owner; the panel stops what writes.
    if (HWND panel = m_pPanel ? m_pPanel->GetPanelWindow() : nullptr)
        ::SendMessageA(panel, WM_TVX_PVR_DUMP_ERROR, wParam, lParam);
    return 0;
}

// Reporting the client area as caption lets the user drag the window by the picture. Clicks there
// then arrive as non-client mouse messages, while borders keep their own codes for sizing.
// Default() works on the current message, so pt is not needed.
LRESULT CDisplayWnd::OnNcHitTest(POINT pt)
{
    const LRESULT hit = Default();
    (void)pt;
    return hit == HTCLIENT ? HTCAPTION : hit;
}

void CDisplayWnd::OnDropFiles(HDROP drop)
{
    char path[MAX_PATH + 1] = {};
    // Index 0 takes the first file; further dropped files are ignored. DragFinish runs whether or
    // not the file played, since the drop handle must be released.
    if (DragQueryFileA(drop, 0, path, MAX_PATH) > 0 && m_pPanel) {
        if (m_pPanel->PlayFile(path))
            m_pPanel->ShowPlaying();
    }
    DragFinish(drop);
}

void CDisplayWnd::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CWnd::OnGetMinMaxInfo(info);
    // The smallest size, 220 by 165, is itself 4:3.
    info->ptMinTrackSize.x = 220;
    info->ptMinTrackSize.y = 165;
}

LRESULT CDisplayWnd::OnPowerBroadcast(WPARAM event, LPARAM)
{
    switch (event) {
    case PBT_APMQUERYSUSPEND:
    case PBT_APMQUERYSTANDBY:
    case PBT_APMSUSPEND:
    case PBT_APMSTANDBY:
        if (m_pPanel)
            m_pPanel->Minimise();
        // A denial has an effect only on the query events; for the others the system has already
        // decided, and minimising the panel is what counts.
        return BROADCAST_QUERY_DENY;
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMESTANDBY: PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0); return TRUE;
    default: return TRUE;
    }
}

void CDisplayWnd::OnSysCommand(UINT id, LPARAM lParam)
{
    int32_t suspend = 0;
    // Windows uses the low four bits of the command itself, so they are masked off: 0xF032, sent
    // for a double click on the caption, becomes 0xF030, which is SC_MAXIMIZE.
    switch (id & 0xFFF0) {
    case SC_MINIMIZE:
        suspend = 1;
        // In desktop mode the decoders keep running when the window is minimised. Maximise and
        // restore pass 0 and so resume them.
        if (m_pGraph && !m_bDesktopOn)
            m_pGraph->Command(GMC_SUSPEND_VIDEO_DECODERS, &suspend);
        ShowPanels(false);
        break;
    case SC_MAXIMIZE:
        if (m_pGraph)
            m_pGraph->Command(GMC_SUSPEND_VIDEO_DECODERS, &suspend);
        if (m_pContext)
            m_pContext->FullScreen = 1;
        break;
    case SC_CLOSE:
        if (m_pPanel)
            m_pPanel->OnRecord();
        break;
    case SC_RESTORE:
        if (m_pGraph)
            m_pGraph->Command(GMC_SUSPEND_VIDEO_DECODERS, &suspend);
        if (m_pContext)
            m_pContext->FullScreen = 0;
        if (m_pContext && m_pContext->ShowPanel)
            ShowPanels(true);
        // Desktop mode keeps its own window placement, so the system's restore is skipped;
        // decoders, setting and panels have been dealt with by then.
        if (m_bDesktopOn)
            return;
        CWnd::OnSysCommand(id, lParam);
        // RefitWindow could not resize the window while it was maximised and left this flag. The
        // base call must come first, so that the refit works on the restored rectangle.
        if (m_bRefitOnRestore) {
            m_bRefitOnRestore = false;
            RefitWindow();
        }
        return;
    default: break;
    }
    CWnd::OnSysCommand(id, lParam);
}

void CDisplayWnd::OnAbout()
{
    if (m_pPanel)
        m_pPanel->OnAbout();
}

void CDisplayWnd::OnCloseButton()
{
    // Posted, so the button's click handling returns before the window and its buttons are
    // destroyed.
    PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CDisplayWnd::OnFullScreenButton()
{
    ShowCursorIfHidden();
    ToggleFullScreen();
}

void CDisplayWnd::OnMinimiseButton()
{
    if (m_pPanel)
        m_pPanel->Minimise();
}

void CDisplayWnd::OnDockButton()
{
    if (m_pPanel)
        m_pPanel->ToggleDock();
}
