/*
 * Creates the main control panel window and ties together its buttons, its two slave panels, the
 * tuner graph and the display. The skin, the slave creator and the dialogs are set beforehand
 * through free functions and picked up when needed. Creating the window runs OnCreate, which makes
 * the slaves, applies the skin, adds the buttons and opens the capture device, in that order; the
 * destructor saves the settings and takes this down again. OnToggleKeypad switches between the two
 * window shapes, and ArrangePanels folds the slaves in and out. Settings are shared through the
 * application context, which may be null.
 */
#include "MainControlPanel.h"

#include <cstdio>
#include <cstring>

#include "App.h"
#include "AppContext.h"
#include "AudioMixer.h"
#include "DTVTrace.h"
#include "DisplayWnd.h"
#include "GraphFactory.h"
#include "GraphManager.h"
#include "PanelDialogs.h"
#include "Resource.h"
#include "SkinGdi.h"
#include "TelvixDTVApp.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

namespace {

// Borrowed: a panel keeps this pointer as well, so the skin must outlive the panels created with
// it.
const CSkinFile* g_pPanelSkin = nullptr;
// Read while a panel is being created, so it must be set before CreateMainControlPanel. Left null,
// the panel runs without slaves.
SlavePanelCreator g_slaveCreator = nullptr;

// No dialogs plugged in: nothing is shown.
class CNoPanelDialogs : public IPanelDialogs {
public:
    INT_PTR SelectDevice(CMainControlPanel&, HWND) override { return None("Select Device"); }
    INT_PTR Setup(CMainControlPanel&, HWND) override { return None("setup"); }
    INT_PTR About(CMainControlPanel&, HWND) override { return None("About"); }
    // Until the Error dialog exists, its code in a message box.
    INT_PTR DeviceError(CMainControlPanel& panel, HWND parent) override
    {
        char text[64];
        snprintf(text, sizeof(text), "Error Code = 0x%08X",
                 static_cast<unsigned>(panel.m_pContext ? panel.m_pContext->m_nLastDeviceError : 0));
        DTVTrace("device error box: %s\n", text);
        CMainControlPanel::s_pfnMessageBox(parent, text, "Error", MB_OK | MB_ICONERROR);
        return IDOK;
    }

private:
    // Reporting IDCANCEL makes a dialog that is not plugged in look like one the user dismissed.
    static INT_PTR None(const char* what)
    {
        DTVTrace("no %s dialog\n", what);
        return IDCANCEL;
    }
};
CNoPanelDialogs g_noDialogs;
IPanelDialogs* g_pDialogs = nullptr;

constexpr UINT_PTR kRecordTimer = 1;

} // namespace

IPanelDialogs* GetPanelDialogs()
{
    // The fallback object means callers can use the result without a null check. Passing null to
    // SetPanelDialogs brings the fallback back.
    return g_pDialogs ? g_pDialogs : &g_noDialogs;
}

void SetPanelDialogs(IPanelDialogs* dialogs)
{
    g_pDialogs = dialogs;
}

void SetSlavePanelCreator(SlavePanelCreator creator)
{
    g_slaveCreator = creator;
}

SlavePanelCreator GetSlavePanelCreator()
{
    return g_slaveCreator;
}

void SetMainPanelSkin(const CSkinFile* skin)
{
    g_pPanelSkin = skin;
}

IDisplayPanel* CreateMainControlPanel(CDisplayWnd* display)
{
    auto* panel = new CMainControlPanel(display ? display->m_pContext : nullptr, display, g_pPanelSkin);
    // A failed window creation shows up as a missing handle. The half-built panel is deleted, and
    // the caller gets null instead of an object without a window.
    if (!panel->m_hWnd) {
        delete panel;
        return nullptr;
    }
    return panel;
}

// Limits for NotifyRemoteProgram, which blocks its caller: up to 5 seconds for the answer and then
// 1 second of settling time.
DWORD CMainControlPanel::s_dwRemoteTimeoutMs = 5000;
DWORD CMainControlPanel::s_dwRemoteSettleMs = 1000;
const char CMainControlPanel::kStringWarning[] = "Please Check the file version , String.bin is old!!";
const char CMainControlPanel::kStringWarningCaption[] = "Waring!!";
namespace {
// Wraps the API call in an ordinary function, so its address fits MessageBoxFn whatever calling
// convention the API has. Message boxes in this class go through that pointer and can be
// redirected.
int SystemMessageBox(HWND wnd, const char* text, const char* caption, UINT type)
{
    return ::MessageBoxA(wnd, text, caption, type);
}
} // namespace
CMainControlPanel::MessageBoxFn CMainControlPanel::s_pfnMessageBox = &SystemMessageBox;

BEGIN_MESSAGE_MAP(CMainControlPanel, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_ENABLE()
ON_WM_SHOWWINDOW()
ON_WM_SETFOCUS()
ON_COMMAND(IDC_PANEL_NUMBERPAD, OnToggleKeypad)
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_MOUSEWHEEL()
ON_WM_TIMER()
ON_COMMAND(IDC_PANEL_ABOUT, OnAbout)
ON_COMMAND_RANGE(IDC_PANEL_DIGIT0, IDC_PANEL_DIGIT0 + 9, OnDigitButton)
ON_COMMAND_RANGE(5001, 5005, OnSourceCommand)
ON_MESSAGE(WM_TVX_REMOTE_KEY, OnRemoteKeyMessage)
ON_MESSAGE(WM_TVX_OPEN_SETUP, OnOpenSetup)
ON_MESSAGE(WM_TVX_DEVICE_ERROR, OnDeviceError)
ON_MESSAGE(WM_TVX_RUN_SCHEDULE, OnScheduleCommand)
ON_MESSAGE(MM_MIXM_CONTROL_CHANGE, OnMixerChangeMessage)
ON_WM_TIMER()
// Channel changing and recording.
ON_COMMAND(IDC_PANEL_FAVORITES, OnFavoritesMenu)
ON_COMMAND(IDC_PANEL_CHANNEL_UP, OnChannelUp)
ON_COMMAND(IDC_PANEL_CHANNEL_DOWN, OnChannelDown)
ON_COMMAND(IDC_PANEL_ONE_TOUCH, OnOneTouchRecord)
ON_COMMAND(IDC_PANEL_RECORD_FORMAT, OnRecordFormatMenu)
ON_COMMAND(IDC_PANEL_RECORD, OnRecord)
ON_COMMAND(IDC_PANEL_ENTER, RecallChannel)
ON_COMMAND_RANGE(146, 2146, OnChannelMenuCommand)
ON_COMMAND_RANGE(5050, 5073, OnRecordFormatCommand)
// Audio, sleep and window behaviour.
ON_WM_MOVE()
ON_COMMAND(IDC_PANEL_MUTE, OnMute)
ON_COMMAND(IDC_PANEL_VOLUME_UP, OnVolumeUp)
ON_COMMAND(IDC_PANEL_VOLUME_DOWN, OnVolumeDown)
ON_MESSAGE(WM_TVX_SLEEP_SHUTDOWN, OnShutdownRequest)
// Desktop mode.
ON_COMMAND(321, OnDesktopMode)
// Time-shift, playback and the sink's write errors.
ON_COMMAND(IDC_PANEL_PLAY, OnPlayPause)
ON_MESSAGE(WM_TVX_PVR_DUMP_ERROR, OnPvrDumpError)
// Secondary display windows.
ON_COMMAND_RANGE(5263, 6264, OnSubWindowCommand)
ON_MESSAGE(WM_TVX_SUB_NEXT_CHANNEL, OnSubWindowChannelUp)
ON_MESSAGE(WM_TVX_SUB_PREV_CHANNEL, OnSubWindowChannelDown)
ON_MESSAGE(WM_TVX_SUB_CLOSE_SUBCHANNELS, OnCloseSubChannelWindows)
ON_MESSAGE(WM_TVX_SUB_OPEN_SUBCHANNELS, OnOpenSubChannelWindows)
ON_MESSAGE(WM_TVX_SUB_SWAP, OnSwapMessage)
ON_MESSAGE(WM_TVX_SUB_CLOSED, OnSubWindowClosed)
// A file's own window passes its graph's events on.
ON_MESSAGE(WM_TVX_GRAPH_EVENT, OnGraphNotify)
ON_MESSAGE(WM_TVX_SUB_RELAYOUT, OnRelayoutSubWindows)
ON_MESSAGE(WM_TVX_SUB_TOGGLE_LAYOUT, OnTogglePiPLayout)
ON_MESSAGE(WM_TVX_SUB_REDOCK, OnRedockPanels)
END_MESSAGE_MAP()

CMainControlPanel::CMainControlPanel(CAppContext* context, CDisplayWnd* display, const CSkinFile* skin)
    : m_pContext(context), m_pDisplay(display), m_pSkin(skin)
{
    // The regions have to exist before CreateEx below: WM_CREATE arrives during that call, and
    // OnCreate reaches OnToggleKeypad through LoadSkin, which copies them.
    m_rgnCompact = CreateRectRgn(0, 0, kPanelCompactWidth, kPanelHeight);
    m_rgnWithPad = CreateRectRgn(0, 0, kPanelPadWidth, kPanelHeight);
    CreatePiPLayout();
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    // A second panel in the same process finds the class already registered. The structure is
    // cleared after a failed lookup so that nothing is left over from it.
    if (!GetClassInfoExA(instance, TVX_MAIN_PANEL_CLASS, &wc)) {
        wc = WNDCLASSEXA();
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = instance;
        wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_TELVIXDTV));
        wc.hIconSm = wc.hIcon;
        wc.lpszClassName = TVX_MAIN_PANEL_CLASS;
        RegisterClassExA(&wc);
    }
    const int x = context ? context->WinPanelPosX : 0;
    const int y = context ? context->WinPanelPosY : 0;
    // The size of 100 by 10 is provisional; LoadSkin resizes the window to the first skin bitmap.
    CreateEx(0, TVX_MAIN_PANEL_CLASS, "", WS_POPUP | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX, x, y, 100, 10, nullptr,
             nullptr);
}

// The order matters. Position and device are saved while window and live graph still exist, then
// the device is closed, the window destroyed, and the graph factory released last, after the
// graphs are gone.
CMainControlPanel::~CMainControlPanel()
{
    if (m_hWnd) {
        const RECT wr = GetWindowRect();
        if (m_pContext)
            m_pContext->WinPanelPosX = wr.left, m_pContext->WinPanelPosY = wr.top;
    }
    if (m_rgnCompact)
        DeleteObject(m_rgnCompact);
    if (m_rgnWithPad)
        DeleteObject(m_rgnWithPad);
    m_rgnCompact = m_rgnWithPad = nullptr;
    // No new record ticks should be produced while the graphs are being closed below.
    if (m_hWnd)
        ::KillTimer(m_hWnd, kRecordTimer);
    // The next start opens the same device.
    if (m_pLiveGraph && m_pContext) {
        std::string name, path;
        const int index = m_pLiveGraph->GetDeviceIndex();
        m_pContext->GetDeviceInfo(index, &name, &path);
        // A device that gave no name or no path would overwrite a usable setting, so the old one
        // is kept in that case.
        if (!name.empty() && !path.empty())
            SetDeviceSettings(index, name, path);
    }
    CloseCaptureDevice();
    SavePiPLayout();
    CloseTeletextPrograms();
    if (m_hWnd)
        DestroyWindow();
    if (m_pGraphFactory) {
        m_pGraphFactory->FreeDeviceLists();
        delete m_pGraphFactory;
        m_pGraphFactory = nullptr;
    }
}

void CMainControlPanel::CloseTeletextPrograms()
{
    for (const char* title : {TVX_TITLE_ANALOG_TELETEXT, TVX_TITLE_TELETEXT_BROWSER}) {
        // The close request is posted because these windows may belong to other programs, and the
        // panel must not wait for them to react. One window per title is closed.
        if (HWND w = FindWindowA(nullptr, title))
            ::PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
}

// Needs a context; the destructor checks for it before calling. SelectDevice later reads VideoDev
// to decide whether a device is chosen.
void CMainControlPanel::SetDeviceSettings(int index, const std::string& name, const std::string& path)
{
    m_pContext->DevIndex = index;
    m_pContext->VideoDev = name;
    m_pContext->DisplayName = path;
}

// Runs inside the constructor's CreateEx call. Later steps build on earlier ones: the skin sets
// the shape, the buttons take their images from it, the tooltips need the buttons, and the device
// is opened once the window is complete. A device that fails to open does not stop the creation.
int CMainControlPanel::OnCreate(LPCREATESTRUCTA)
{
    if (Default() == -1)
        return -1;
    // A tool window without a frame: no task-bar button.
    SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, (GetExStyle() & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    SetWindowLongPtrA(m_hWnd, GWL_STYLE, GetStyle() & ~WS_BORDER);
    // Windows caches the frame, so the style changes above take effect only with SWP_FRAMECHANGED.
    // The other flags keep position, size and stacking as they are.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    m_SubWindows.clear();
    if (g_slaveCreator) {
        m_pFunctionPanel = g_slaveCreator(this, SLAVE_FUNCTION_PANEL);
        m_pLCDPanel = g_slaveCreator(this, SLAVE_LCD_PANEL);
    }

    // The keypad button has no window yet, so the toggle inside LoadSkin sets just the window
    // region. CreateButtons puts the button in the matching place afterwards.
    LoadSkin(m_pSkin);

    m_nPlayState = PS_LIVE;
    m_nScheduleIndex = -1;
    m_nSleepMinutes = m_nOneTouchMinutes = m_nTimeShiftState = 0;
    m_PresentEventRequest = PresentEventRequest();

    CreateButtons(m_pSkin);
    if (m_pContext && m_pContext->SystemType == 2)
        m_nChannelDigits = 4;
    AddToolTips();

    ::SetTimer(m_hWnd, kRecordTimer, 1000, &CMainControlPanel::RecordTimerProc);

    // Without a context the factory is set up for four sub windows.
    m_pGraphFactory = new CGraphFactory(m_pContext ? m_pContext->PIPSubWinNum : 4);
    if (!OpenCaptureDevice()) {
        // A failed open may leave parts behind, so the device is closed before the panel falls
        // back to flag word 0x2000.
        CloseCaptureDevice();
        EnableButtons(0x2000);
    }
    ProbeDirectBurn();
    CheckLanguageFile();
    return 1;
}

void CMainControlPanel::CreateButtons(const CSkinFile* skin)
{
    struct Plain {
        CSkinButton* button;
        int id;
    } plain[] = {
        {&m_btnAbout, IDC_PANEL_ABOUT},
        {&m_btnFavorites, IDC_PANEL_FAVORITES},
        {&m_btnChannelUp, IDC_PANEL_CHANNEL_UP},
        {&m_btnChannelDown, IDC_PANEL_CHANNEL_DOWN},
        {&m_btnOneTouch, IDC_PANEL_ONE_TOUCH},
        {&m_btnRecordFormat, IDC_PANEL_RECORD_FORMAT},
        {&m_btnRecord, IDC_PANEL_RECORD},
        {&m_btnVolumeUp, IDC_PANEL_VOLUME_UP},
        {&m_btnVolumeDown, IDC_PANEL_VOLUME_DOWN},
    };
    const RECT small = {0, 0, 5, 5};
    const DWORD style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
    for (const Plain& p : plain) {
        p.button->Create("", style, small, this, p.id);
        p.button->LoadSkin(skin);
    }
    struct State {
        CSkinStateButton* button;
        int id;
    } states[] = {
        {&m_btnPlayPause, IDC_PANEL_PLAY}, {&m_btnMute, IDC_PANEL_MUTE}, {&m_btnNumberPad, IDC_PANEL_NUMBERPAD}};
    for (const State& s : states) {
        s.button->Create("", style, small, this, s.id);
        s.button->SetStateCount(2);
        s.button->LoadSkin(skin);
    }
    const int pad = m_pContext ? m_pContext->NumberPad : 0;
    m_btnNumberPad.SetState(pad ? 1 : 0);
    if (pad) {
        // The skin places the button for the compact shape. With the keypad open it has to move
        // right by kPadShift, the same distance OnToggleKeypad uses to bring it back.
        RECT r = m_btnNumberPad.GetWindowRect();
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        m_btnNumberPad.MoveWindow(r.left + kPadShift, r.top, r.right - r.left, r.bottom - r.top);
    }
    // The digit and Enter buttons are created even when the keypad is closed, so OnToggleKeypad
    // has only to show or hide them.
    const DWORD padStyle = WS_CHILD | BS_OWNERDRAW | (pad ? WS_VISIBLE : 0);
    for (int i = 0; i < 10; ++i) {
        m_btnDigits[i].Create("", padStyle, small, this, IDC_PANEL_DIGIT0 + i);
        m_btnDigits[i].LoadSkin(skin);
        m_btnDigits[i].ShowWindow(pad ? SW_SHOW : SW_HIDE);
    }
    m_btnEnter.Create("", padStyle, small, this, IDC_PANEL_ENTER);
    m_btnEnter.LoadSkin(skin);
    m_btnEnter.ShowWindow(pad ? SW_SHOW : SW_HIDE);
}

void CMainControlPanel::AddToolTips()
{
    // The tooltip control exists even without a context; it just has no texts then, because these
    // come from the context's language table.
    m_ToolTip.Create(this);
    m_ToolTip.Activate(TRUE);
    if (!m_pContext)
        return;
    auto text = [this](int n) { return m_pContext->m_language.Text(n); };
    struct Tip {
        CWnd* button;
        std::string text;
    } tips[] = {
        {&m_btnFavorites, text(341) + " (I)"},
        {&m_btnChannelUp, text(10) + " (Page Up)"},
        {&m_btnChannelDown, text(11) + " (Page Down)"},
        {&m_btnEnter, text(12) + " (N)"},
        {&m_btnOneTouch, text(13) + " (R)"},
        {&m_btnRecordFormat, text(343) + " (Ctrl+R)"},
        {&m_btnRecord, text(14) + " (S)"},
        {&m_btnPlayPause, text(18) + " (P)" + " / " + text(15) + " (U)"},
        {&m_btnAbout, text(27)},
        {&m_btnMute, text(20) + " (M)"},
        {&m_btnVolumeUp, text(232) + " (+)"},
        {&m_btnVolumeDown, text(233) + " (-)"},
        {&m_btnNumberPad, text(436) + " (W)"},
    };
    for (const Tip& t : tips)
        m_ToolTip.AddTool(t.button, t.text.c_str());
}

void CMainControlPanel::ProbeDirectBurn()
{
    // The flag lives in the context with the recording's other direct-burn
    // state (its issue adds it); the probe itself answers here.
    OSVERSIONINFOA os = {sizeof(os)};
    GetVersionExA(&os);
    int available = 0;
    // Major version 5 is Windows 2000; older systems are not searched.
    if (os.dwMajorVersion >= 5) {
        const char* keys[] = {"Software\\Zorir Systems\\Zorir DVD MovieFactory",
                              "Software\\Zorir Systems\\Zorir DVD MovieWriter"};
        for (const char* k : keys) {
            for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
                HKEY key;
                // Testing the flag first ends the search at the first hit: no further key is
                // opened, so just the one that was found needs closing.
                if (!available && RegOpenKeyExA(root, k, 0, KEY_READ, &key) == ERROR_SUCCESS) {
                    RegCloseKey(key);
                    available = 1;
                }
            }
        }
    }
    if (!available)
        return;
    DTVTrace("direct burn available\n");
    StartRecording();
    if (m_pLiveGraph)
        m_pLiveGraph->Command(GMC_BURN_RELEASE, &available);
}

void CMainControlPanel::CheckLanguageFile()
{
    if (!m_pContext)
        return;
    // An old language file lacks entry 456, a foreign one has 457.
    if (m_pContext->m_language.Text(456).empty() || !m_pContext->m_language.Text(457).empty())
        s_pfnMessageBox(m_hWnd, kStringWarning, kStringWarningCaption, MB_OK);
}

// Returns 0 when the skin has no items for this panel, or when the memory bitmap cannot be made.
// In both cases the keypad shape is not applied. Returns 1 otherwise.
int CMainControlPanel::LoadSkin(const CSkinFile* skin)
{
    const CSkinPanel* panel = skin ? skin->FindPanel(SKIN_ID_MAIN_PANEL) : nullptr;
    if (!panel || panel->GetItemCount() == 0)
        return 0;
    bool sized = false;
    int height = 0;
    for (int i = 0; i < panel->GetItemCount(); ++i) {
        const CSkinItem* item = panel->GetItem(i);
        switch (item->GetType()) {
        case SKIN_ITEM_REGION:
            if (HRGN rgn = CreateSkinRegion(item->GetRegion())) {
                // A non-zero parameter marks the region with the keypad. The panel owns both
                // regions, so the old one is deleted before it is replaced.
                HRGN& target = item->GetParam() ? m_rgnWithPad : m_rgnCompact;
                if (target)
                    DeleteObject(target);
                target = rgn;
            }
            break;
        case SKIN_ITEM_BITMAP: {
            const CSkinBitmap* bmp = item->GetBitmap();
            if (!bmp)
                break;
            // The first bitmap fixes the window size and the memory bitmap, which is two panels
            // high: row 0 for the compact look, row 1 for the look with keypad. At a height of
            // 100, a bitmap with parameter 1 is drawn at y = 100, where OnPaint looks for it.
            if (!sized) {
                sized = true;
                height = bmp->GetHeight();
                SetWindowPos(nullptr, 0, 0, bmp->GetWidth(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                CClientDC dc(m_hWnd);
                RECT rc = {0, 0, bmp->GetWidth(), 2 * height};
                m_pSkinDC.reset(new CMemoryDC(&dc, &rc));
                if (!m_pSkinDC->IsValid()) {
                    // An empty pointer tells OnPaint that there is nothing to draw.
                    m_pSkinDC.reset();
                    return 0;
                }
            }
            DrawSkinBitmap(*m_pSkinDC, 0, height * item->GetParam(), bmp);
            break;
        }
        case SKIN_ITEM_VALUES: m_crSkin = RGB(item->GetValue(0), item->GetValue(1), item->GetValue(2)); break;
        default: break;
        }
    }
    // The toggle turns the setting back and applies its shape.
    if (m_pContext) {
        // With NumberPad at 1 this makes it 0, and OnToggleKeypad sets it to 1 again and applies
        // the wide region. Another non-zero value ends up as 1 too.
        m_pContext->NumberPad = !m_pContext->NumberPad;
        OnToggleKeypad();
    }
    return 1;
}

void CMainControlPanel::OnPaint()
{
    // Constructed before the skin check because it validates the window; returning without it
    // would make Windows send WM_PAINT again and again.
    CPaintDC dc(m_hWnd);
    if (!m_pSkinDC)
        return;
    const RECT r = GetClientRect();
    const int h = r.bottom - r.top;
    const int top = m_pContext && m_pContext->NumberPad ? h : 0;
    dc.BitBlt(0, 0, r.right - r.left, h, *m_pSkinDC, 0, top, SRCCOPY);
    m_bPainted = 1;
}

void CMainControlPanel::OnToggleKeypad()
{
    if (!m_pContext)
        return;
    // CombineRgn needs an existing region as its target. A copy is used because SetWindowRgn takes
    // over the handle it is given, while the two stored regions are needed for the next toggle.
    HRGN temp = CreateRectRgn(0, 0, 0, 0);
    // Stays -1 while the button is missing or not visible. Neither position test below can match
    // then, so just the setting and the window region change.
    int offset = -1;
    if (m_btnNumberPad.m_hWnd && m_btnNumberPad.IsWindowVisible()) {
        const RECT br = m_btnNumberPad.GetWindowRect();
        const RECT pr = GetWindowRect();
        offset = br.left - pr.left;
    }
    auto move = [this](int dx) {
        RECT r = m_btnNumberPad.GetWindowRect();
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        m_btnNumberPad.MoveWindow(r.left + dx, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    };
    auto showPad = [this](int cmd) {
        for (CSkinButton& b : m_btnDigits) {
            if (b.m_hWnd)
                b.ShowWindow(cmd);
        }
        if (m_btnEnter.m_hWnd)
            m_btnEnter.ShowWindow(cmd);
    };
    if (m_pContext->NumberPad == 1) {
        m_pContext->NumberPad = 0;
        // The distance from the panel's left edge tells where the button stands: about 460 with
        // the keypad, about 390 without. It moves only from the expected place, so the double
        // toggle in LoadSkin cannot shift a button that is already right.
        if (offset > 450 && offset < 470) {
            move(-kPadShift);
            m_btnNumberPad.SetState(0);
            showPad(SW_HIDE);
        }
        CombineRgn(temp, m_rgnCompact, nullptr, RGN_COPY);
    } else {
        m_pContext->NumberPad = 1;
        if (offset > 380 && offset < 400) {
            move(kPadShift);
            m_btnNumberPad.SetState(1);
            showPad(SW_SHOW);
        }
        CombineRgn(temp, m_rgnWithPad, nullptr, RGN_COPY);
    }
    // The window owns the region from here on.
    if (!SetWindowRgn(m_hWnd, temp, TRUE))
        DeleteObject(temp);
    Invalidate();
}

// The slaves go down with the panel: their windows are destroyed before the objects are deleted,
// and the pointers are cleared so that later calls find no panel.
void CMainControlPanel::OnDestroy()
{
    m_pSkinDC.reset();
    for (CSlavePanel** p : {&m_pFunctionPanel, &m_pLCDPanel}) {
        if (*p) {
            if ((*p)->m_hWnd)
                (*p)->DestroyWindow();
            delete *p;
            *p = nullptr;
        }
    }
    Default();
}

void CMainControlPanel::OnEnable(BOOL enable)
{
    // The main window and the slaves follow the panel, so a modal dialog that disables this panel
    // blocks them as well.
    if (CWnd* main = AfxGetMainWnd())
        ::EnableWindow(main->m_hWnd, enable);
    for (CSlavePanel* p : {m_pFunctionPanel, m_pLCDPanel}) {
        if (p && p->m_hWnd)
            p->EnableWindow(enable);
    }
    Default();
}

void CMainControlPanel::OnShowWindow(BOOL show, UINT)
{
    for (CSlavePanel* p : {m_pFunctionPanel, m_pLCDPanel}) {
        if (p && p->m_hWnd)
            p->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    Default();
}

void CMainControlPanel::OnSetFocus(HWND)
{
    Default();
    if (m_pFunctionPanel && m_pLCDPanel && m_pFunctionPanel->m_hWnd && m_pLCDPanel->m_hWnd) {
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        // Puts both slaves directly behind the panel without taking the focus. The function panel
        // is placed second and so ends up between the main panel and the LCD panel.
        m_pLCDPanel->SetWindowPos(m_hWnd, 0, 0, 0, 0, flags);
        m_pFunctionPanel->SetWindowPos(m_hWnd, 0, 0, 0, 0, flags);
    }
}

HWND CMainControlPanel::GetFunctionPanelWindow()
{
    return m_pFunctionPanel ? m_pFunctionPanel->m_hWnd : nullptr;
}

HWND CMainControlPanel::GetLCDPanelWindow()
{
    return m_pLCDPanel ? m_pLCDPanel->m_hWnd : nullptr;
}

// Unfolds or folds the slaves selected in the bit mask. Layered panels fade and grow step by step;
// the others are switched in one go. The call returns after the last step, with m_bOpen and the
// panel region updated.
void CMainControlPanel::ArrangePanels(int which, int unfold)
{
    CSlavePanel* chosen[2] = {(which & SLAVE_FUNCTION_PANEL) ? m_pFunctionPanel : nullptr,
                              (which & SLAVE_LCD_PANEL) ? m_pLCDPanel : nullptr};
    const int alphaMax = m_pContext ? m_pContext->LCDAlpha : 255;
    const RECT pr = GetWindowRect();
    const int pw = pr.right - pr.left;
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    auto place = [&](CSlavePanel* p, bool lcd, int height) {
        // The LCD panel grows upwards, so its top moves with the height while its lower edge stays
        // on the main panel. The function panel hangs below with a fixed top.
        const int y = lcd ? pr.top - height : pr.bottom;
        p->SetWindowPos(nullptr, pr.left, y, p->FullWidth(), height, flags);
    };
    if (unfold) {
        for (int k = 0; k < 2; ++k) {
            CSlavePanel* p = chosen[k];
            if (!p || !p->m_hWnd)
                continue;
            // A panel that is not layered cannot fade, so it is hidden while it is resized and
            // shown again in the last loop.
            if (!p->IsLayered())
                p->ShowWindow(SW_HIDE);
            p->m_bOpen = 1;
            p->ApplyPanelRegion();
            place(p, k == 1, k == 1 ? 0 : p->FullHeight());
        }
        // The height grows with the opacity: with a full height of 100 and alphaMax 200, alpha 50
        // gives 25 pixels. Below 8 for alphaMax the loop is skipped, which also keeps a zero out
        // of the division.
        for (int alpha = 8; alpha <= alphaMax; ++alpha) {
            for (int k = 0; k < 2; ++k) {
                CSlavePanel* p = chosen[k];
                if (!p || !p->m_hWnd || !p->IsLayered())
                    continue;
                SetLayeredWindowAttributes(p->m_hWnd, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
                place(p, k == 1, p->FullHeight() * alpha / alphaMax);
            }
        }
        for (int k = 0; k < 2; ++k) {
            CSlavePanel* p = chosen[k];
            if (!p || !p->m_hWnd)
                continue;
            if (p->IsLayered()) {
                // Sets the final height and opacity once more, because the loop above does not run
                // for a small alphaMax.
                place(p, k == 1, p->FullHeight());
                SetLayeredWindowAttributes(p->m_hWnd, 0, static_cast<BYTE>(alphaMax), LWA_ALPHA);
            } else {
                p->ShowWindow(SW_SHOW);
            }
        }
    } else {
        for (int alpha = alphaMax; alpha >= 8; --alpha) {
            for (int k = 0; k < 2; ++k) {
                CSlavePanel* p = chosen[k];
                if (!p || !p->m_hWnd || !p->IsLayered())
                    continue;
                SetLayeredWindowAttributes(p->m_hWnd, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
                const int h = p->FullHeight();
                // Mirrors the unfolding: with h = 100, alphaMax = 200 and alpha = 50, 100 - 150 *
                // 100 / 200 leaves 25 pixels.
                place(p, k == 1, h - (alphaMax - alpha) * h / alphaMax);
            }
        }
        for (int k = 0; k < 2; ++k) {
            CSlavePanel* p = chosen[k];
            if (!p || !p->m_hWnd)
                continue;
            if (p->IsLayered())
                SetLayeredWindowAttributes(p->m_hWnd, 0, 5, LWA_ALPHA);
            else
                p->ShowWindow(SW_SHOW);
            p->m_bOpen = 0;
            p->ApplyPanelRegion();
            const int y = k == 1 ? pr.top - 10 : pr.bottom;
            p->SetWindowPos(nullptr, pr.left + 4, y, pw - 8, 10, flags);
        }
    }
    if (m_pContext && m_pContext->Dock)
        SendMessage(WM_MOVE, 0, MAKELPARAM(pr.left, pr.top));
}

// Returns 0 at once when no key mapper is running. Otherwise it returns 1 after the settling time,
// even if the notice was not taken, so the result says that the program exists, not that it
// agreed.
int CMainControlPanel::NotifyRemoteProgram(int busy)
{
    HWND remote = FindWindowA(TVX_CLASS_KEY_MAPPER, nullptr);
    if (!remote)
        return 0;
    // Another program: a hung key mapper must not hold the tuner operation.
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(remote, WM_TVX_TUNER_BUSY, busy, 1, SMTO_ABORTIFHUNG | SMTO_NORMAL, s_dwRemoteTimeoutMs,
                             &result))
        DTVTrace("the key mapper did not take the busy notice\n");
    Sleep(s_dwRemoteSettleMs);
    return 1;
}

LRESULT CMainControlPanel::OnRemoteKeyMessage(WPARAM wParam, LPARAM lParam)
{
    OnRemoteCommand(wParam, lParam);
    return 0;
}

// The dialog's result is not used; what counts is the device name in the context afterwards. If
// the user cancels while a device is set, that device is closed and opened again.
void CMainControlPanel::SelectDevice()
{
    CWnd* main = AfxGetMainWnd();
    GetPanelDialogs()->SelectDevice(*this, main ? main->m_hWnd : m_hWnd);
    if (auto* app = dynamic_cast<CTelvixDTVApp*>(AfxGetApp()))
        app->m_hwndOpenDialog = nullptr;
    if (!m_pContext)
        return;
    if (!m_pContext->VideoDev.empty()) {
        // The old device is released before the new one is opened, since both may be the same
        // hardware.
        CloseCaptureDevice();
        if (OpenCaptureDevice())
            StartViewing();
        else
            EnableButtons(0x2000);
    }
    // On the first run this one device starts with noise reduction off, both in the stored setting
    // and in the graph if it was opened.
    if (m_pContext->m_bFirstRun && m_pContext->VideoDev == "Zentavo M630 Video Capture") {
        m_pContext->NoiseFilter = 0;
        int32_t level = 0;
        if (m_pLiveGraph)
            m_pLiveGraph->Command(GMC_SET_NOISE_REDUCTION, &level);
    }
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (!m_pContext->m_bDeviceError) {
        m_pContext->m_bSetupAfterDeviceChoice = 1;
        // Posted, so the setup opens after this method has returned to the message loop. The flag
        // is set first because the handler runs later.
        PostMessage(WM_TVX_OPEN_SETUP, 0, 0);
    }
}
