// The main display window's desktop mode on a fake desktop surface, its
// mouse zoom and context menu driven by mouse messages, and the channel-surf
// mosaic over the picture graph's snapshots.
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "DesktopMode.h"
#include "DisplayFixture.h"
#include "DisplayMenu.h"
#include "ProxyWnd.h"
#include "SurfMosaic.h"
#include "TvxWindows.h"

namespace {

// What the fake desktop does and was told.
struct DesktopState {
    bool present = true, keyOk = true;
    COLORREF background = RGB(0, 0, 170), textBackground = RGB(0, 170, 0);
    COLORREF key = RGB(16, 0, 16);
    std::vector<std::string> log;
};

class CFakeDesktop : public IDesktopSurface {
public:
    explicit CFakeDesktop(DesktopState* s) : m_s(s) {}
    bool Find() override { return m_s->present; }
    void GetColours(COLORREF* b, COLORREF* t) override
    {
        *b = m_s->background;
        *t = m_s->textBackground;
    }
    void SetColours(COLORREF b, COLORREF t) override
    {
        m_s->background = b, m_s->textBackground = t;
        m_s->log.push_back("colours");
    }
    void Repaint() override { m_s->log.push_back("repaint"); }
    void Refresh() override { m_s->log.push_back("refresh"); }
    bool GetKeyColour(CGraphManager*, COLORREF* key) override
    {
        if (!m_s->keyOk)
            return false;
        *key = m_s->key;
        return true;
    }

private:
    DesktopState* m_s;
};

std::string Title(HWND wnd)
{
    char t[128] = {};
    GetWindowTextA(wnd, t, sizeof t);
    return t;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The menu as ids ("v" checked, "g" greyed, "-" separator, [..] a submenu).
std::string DescribeMenu(HMENU menu)
{
    std::string s;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_FTYPE;
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        if (!s.empty())
            s += " ";
        if (info.fType & MFT_SEPARATOR)
            s += "-";
        else if (info.hSubMenu)
            s += "[" + DescribeMenu(info.hSubMenu) + "]";
        else
            s += std::to_string(info.wID) + ((info.fState & MFS_CHECKED) ? "v" : "") +
                 ((info.fState & MFS_GRAYED) ? "g" : "");
    }
    return s;
}

std::string g_lastMenu;
int g_menus = 0;
UINT g_choice = 0;
UINT RecordMenu(HMENU menu, int, int, HWND)
{
    g_lastMenu = DescribeMenu(menu);
    ++g_menus;
    return g_choice;
}

class DisplayModesTest : public DisplayWndTest {
protected:
    void SetUp() override
    {
        DisplayWndTest::SetUp();
        g_lastMenu.clear();
        g_menus = 0;
        g_choice = 0;
        CDisplayWnd::s_pfnTrackMenu = &RecordMenu;
        context->VMRMode = 0;
        context->PlaybackPIP = 0;
    }
    void TearDown() override
    {
        DisplayWndTest::TearDown();
        g_dwSurfSnapshotLimitMs = 12000;
    }
    void OpenWithDesktop()
    {
        if (!panel) {
            // The last window took its panel along.
            panel = new CFakePanel;
            panel->live = graph.get();
            g_panel = panel;
        }
        Open();
        wnd->SetDesktopSurface(std::make_unique<CFakeDesktop>(&desktop));
    }
    // A point of the video window (the window's message drain gets its
    // mouse messages in its coordinates) and the same in the client area.
    POINT VideoOrigin() const
    {
        RECT pr = {};
        GetWindowRect(wnd->m_pProxy->m_hWnd, &pr);
        POINT o = {pr.left, pr.top};
        ScreenToClient(hwnd, &o);
        return o;
    }
    // A right-drag from a to b in client coordinates: the press comes from
    // the video window, the rest to the window that took the capture.
    void RightDrag(POINT a, POINT b)
    {
        const POINT o = VideoOrigin();
        SendMessageA(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(a.x - o.x, a.y - o.y));
        SendMessageA(hwnd, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(b.x, b.y));
        SendMessageA(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(b.x, b.y));
        PumpMessages(100);
    }
    DesktopState desktop;
};

} // namespace

TEST_F(DisplayModesTest, DesktopModeChangesNothingWithoutItsParts)
{
    struct Case {
        const char* name;
        int vmrMode;
        bool present, keyOk;
        int pipSwitches; // with "PIPMode" 1
    } cases[] = {
        {"VMR renderer", 1, true, true, 0},
        {"no desktop list", 0, false, true, 2},
        {"no key colour", 0, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWithDesktop();
        desktop.present = c.present, desktop.keyOk = c.keyOk;
        context->VMRMode = c.vmrMode;
        context->Dock = 1;
        context->PIPMode = 1;
        const RECT before = wnd->GetWindowRect();
        const COLORREF bk = desktop.background;
        panel->calls.clear();
        wnd->ToggleDesktopMode();
        PumpMessages(100);
        EXPECT_FALSE(wnd->IsDesktopMode());
        EXPECT_EQ(context->m_bDesktopMode, 0);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_TRUE(SameRect(wnd->GetWindowRect(), before));
        EXPECT_EQ(context->Dock, 1);
        EXPECT_EQ(desktop.background, bk);
        EXPECT_EQ(Title(hwnd), TVX_TITLE_DISPLAY_WINDOW);
        EXPECT_EQ(panel->Count("pip layout"), c.pipSwitches);
        wnd->DestroyWindow();
        PumpMessages(50);
        panel = nullptr;
        context->PIPMode = 0, context->VMRMode = 0;
    }
}

TEST_F(DisplayModesTest, DesktopModeOnAndOffRestoresColoursPlaceAndDock)
{
    context->Dock = 1;
    context->Mute = 1;
    OpenWithDesktop();
    const RECT before = wnd->GetWindowRect();
    const COLORREF bk = desktop.background, text = desktop.textBackground;
    wnd->ToggleDesktopMode();
    PumpMessages(200);
    ASSERT_TRUE(wnd->IsDesktopMode());
    EXPECT_EQ(context->m_bDesktopMode, 1);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    const RECT full = wnd->GetWindowRect();
    EXPECT_EQ(full.left, 0);
    EXPECT_EQ(full.top, 0);
    EXPECT_EQ(full.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(full.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(desktop.background, desktop.key);
    EXPECT_EQ(desktop.textBackground, desktop.key);
    EXPECT_EQ(Title(hwnd), TVX_CLASS_DESKTOP_MUTE); // the mute setting is on
    EXPECT_EQ(context->Dock, 0);
    EXPECT_EQ(panel->calls.back(), "pip button 0");
    // The menu entry is check-marked while it is on.
    POINT c = {100, 100};
    RightDrag(c, c);
    EXPECT_NE(g_lastMenu.find("321v"), std::string::npos) << g_lastMenu;

    desktop.log.clear();
    wnd->ToggleDesktopMode();
    PumpMessages(200);
    EXPECT_FALSE(wnd->IsDesktopMode());
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(SameRect(wnd->GetWindowRect(), before));
    EXPECT_EQ(desktop.background, bk);
    EXPECT_EQ(desktop.textBackground, text);
    EXPECT_EQ(context->Dock, 1);
    EXPECT_EQ(Title(hwnd), TVX_TITLE_DISPLAY_WINDOW);
    EXPECT_EQ(desktop.log, (std::vector<std::string>{"colours", "refresh", "repaint"}));
}

TEST_F(DisplayModesTest, LeavingByFullScreenOrExitGivesTheDesktopItsColours)
{
    OpenWithDesktop();
    const RECT before = wnd->GetWindowRect();
    const COLORREF bk = desktop.background;
    // Full screen leaves desktop mode first.
    wnd->ToggleDesktopMode();
    ASSERT_TRUE(wnd->IsDesktopMode());
    wnd->ToggleFullScreen();
    PumpMessages(300);
    EXPECT_FALSE(wnd->IsDesktopMode());
    EXPECT_EQ(desktop.background, bk);
    EXPECT_TRUE(IsZoomed(hwnd));
    wnd->ToggleFullScreen();
    PumpMessages(300);
    ASSERT_FALSE(IsZoomed(hwnd));
    // Exit: the colours come back and the place kept is the one before.
    const RECT restored = wnd->GetWindowRect();
    EXPECT_TRUE(SameRect(restored, before));
    wnd->ToggleDesktopMode();
    ASSERT_TRUE(wnd->IsDesktopMode());
    wnd->DestroyWindow();
    PumpMessages(50);
    EXPECT_EQ(desktop.background, bk);
    EXPECT_EQ(context->WinDisplayPosX, restored.left);
    EXPECT_EQ(context->WinDisplayPosY, restored.top);
    EXPECT_EQ(context->WinDispalySizeW, restored.right - restored.left);
    EXPECT_EQ(context->m_bDesktopMode, 0);
}

TEST_F(DisplayModesTest, RightDragZoomsPansAndAClickResets)
{
    OpenWithDesktop();
    const DisplayRect v = wnd->m_VideoRect;
    // 30 x 100: no zoom, the menu opens.
    RightDrag({v.left + 100, v.top + 50}, {v.left + 130, v.top + 150});
    EXPECT_FALSE(wnd->m_bZoomed);
    EXPECT_EQ(g_menus, 1);
    EXPECT_TRUE(graph->sourceRects.empty());
    // 31 x 31 inside the video: zoom, no menu; the renderer takes it.
    RightDrag({v.left + 200, v.top + 100}, {v.left + 231, v.top + 131});
    ASSERT_TRUE(wnd->m_bZoomed);
    EXPECT_EQ(g_menus, 1);
    ASSERT_EQ(graph->sourceRects.size(), 1u);
    const std::vector<int32_t> src = graph->sourceRects[0];
    const int D = v.Width() + 2 * wnd->m_nTrimX, E = v.Height() + 2 * wnd->m_nTrimY;
    EXPECT_EQ(src[0], 720 * (200 + wnd->m_nTrimX) / D);
    EXPECT_EQ(src[2], 720 * 31 / D);
    EXPECT_EQ(src[3], 576 * 31 / E);
    long left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(graph->m_pBasicVideo->GetSourcePosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ(left, src[0]);
    EXPECT_EQ(width, src[2]);
    EXPECT_EQ(height, src[3]);
    EXPECT_EQ(wnd->m_pOSD->GetMode(), OSD_MODE_ZOOM_MAP);
    // Dragging pans the zoomed picture; releasing after a pan opens no menu.
    RightDrag({v.left + 300, v.top + 200}, {v.left + 290, v.top + 195});
    EXPECT_EQ(g_menus, 1);
    ASSERT_GE(graph->sourceRects.size(), 2u);
    EXPECT_GT(graph->sourceRects.back()[0], src[0]);
    // A left click only resets the zoom.
    const int resets = graph->Count(GMC_RESET_SOURCE_RECT);
    const POINT o = VideoOrigin();
    SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10 - o.x, 10 - o.y));
    SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(wnd->m_bZoomed);
    EXPECT_EQ(graph->Count(GMC_RESET_SOURCE_RECT), resets + 1);
    EXPECT_EQ(GetCapture(), nullptr);
}

// In full screen the first left click brings the panels over the picture
// and focuses the panel; the next brings the picture back over them.
TEST_F(DisplayModesTest, FullScreenClicksRaiseThePanelsEveryOtherTime)
{
    HWND panels[3] = {};
    for (HWND& w : panels) {
        w = CreateWindowExA(0, "STATIC", "panel", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                            nullptr);
        ASSERT_NE(w, nullptr);
    }
    panel->panelWindow = panels[0], panel->lcdWindow = panels[1], panel->functionWindow = panels[2];
    OpenWithDesktop();
    wnd->ToggleFullScreen();
    PumpUntil([&] { return IsZoomed(hwnd) != FALSE; }, 5000);
    ASSERT_TRUE(IsZoomed(hwnd));
    // Above the other: earlier in the z-order of the top-level windows.
    auto above = [](HWND a, HWND b) {
        for (HWND w = GetWindow(a, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
            if (w == b)
                return true;
        return false;
    };
    auto click = [&] {
        SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
        SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    };
    click();
    EXPECT_EQ(GetFocus(), panels[0]);
    EXPECT_TRUE(above(panels[0], hwnd));
    EXPECT_TRUE(above(panels[0], panels[1]));
    EXPECT_TRUE(above(panels[1], panels[2]));
    click();
    EXPECT_TRUE(above(hwnd, panels[0]));
    click();
    EXPECT_TRUE(above(panels[0], hwnd));
    wnd->ToggleFullScreen();
    wnd->DestroyWindow();
    wnd = nullptr;
    panel->panelWindow = panel->lcdWindow = panel->functionWindow = nullptr;
    for (HWND w : panels)
        DestroyWindow(w);
}

TEST_F(DisplayModesTest, MenuFollowsThePanelAndItsChoicesArrive)
{
    context->TunerType = 0;
    tvx::ChannelRecord* table = context->m_db.Channels(0);
    for (int n : {3, 4, 6}) {
        table[n].Enable = 1;
        std::snprintf(table[n].Name, sizeof table[n].Name, "Cable %d", n);
    }
    context->m_anFirstChannel[0] = 1, context->m_anLastChannel[0] = 8;
    context->ASOT = 1;
    Open();
    panel->enabled = {DMC_CHANNEL_UP, DMC_CHANNEL_LIST, DMC_MUTE, DMC_STOP};
    const POINT c = {120, 120};
    RightDrag(c, c);
    EXPECT_EQ(g_lastMenu, "123 [149 150 152] [135 136 137] - 127 - 141 140 139v 321 138 - 142 143");
    // While teletext is shown the channel list is left out.
    panel->playState = 8;
    RightDrag(c, c);
    EXPECT_EQ(g_lastMenu, "123 [135 136 137] - 127 - 141 140 139v 321 138 - 142 143");
    panel->playState = 0;
    // A channel of the submenu and a panel command arrive at the panel.
    for (UINT choice : {150u, 127u, 136u}) {
        g_choice = choice;
        RightDrag(c, c);
    }
    EXPECT_EQ(panel->Count("tune 4"), 1);
    EXPECT_EQ(panel->Count("menu 127"), 1);
    EXPECT_EQ(panel->Count("menu 136"), 1);
    // The window's own: always on top off again.
    g_choice = DMC_ALWAYS_ON_TOP;
    RightDrag(c, c);
    EXPECT_EQ(context->ASOT, 0);
}

TEST_F(DisplayModesTest, ScreenshotOfTheMenuWithItsChannelSubmenu)
{
    context->TunerType = 2;
    tvx::ChannelRecord* table = context->m_db.Channels(2);
    const char* names[] = {"Telvix One", "Telvix Zwei", "Telvix Radio"};
    for (int n = 1; n <= 3; ++n) {
        table[n].Enable = 1;
        std::snprintf(table[n].Name, sizeof table[n].Name, "%s", names[n - 1]);
    }
    context->m_anFirstChannel[2] = 1, context->m_anLastChannel[2] = 3;
    Open();
    panel->enabledAll = true;
    // The real pop-up menu, opened with its channel submenu and shot from
    // a second thread, then closed.
    CDisplayWnd::s_pfnTrackMenu = [](HMENU menu, int x, int y, HWND owner) -> UINT {
        std::thread driver([] {
            Sleep(700);
            keybd_event(VK_DOWN, 0, 0, 0);
            keybd_event(VK_DOWN, 0, KEYEVENTF_KEYUP, 0);
            for (int i = 0; i < 3; ++i) {
                keybd_event(VK_DOWN, 0, 0, 0);
                keybd_event(VK_DOWN, 0, KEYEVENTF_KEYUP, 0);
            }
            keybd_event(VK_RIGHT, 0, 0, 0);
            keybd_event(VK_RIGHT, 0, KEYEVENTF_KEYUP, 0);
            Sleep(700);
            SaveScreenPng(ScreenshotPath("display_context_menu").c_str());
            keybd_event(VK_ESCAPE, 0, 0, 0);
            keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
            Sleep(200);
            keybd_event(VK_ESCAPE, 0, 0, 0);
            keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
        });
        const UINT chosen = static_cast<UINT>(
            TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD, x, y, 0, owner, nullptr));
        driver.join();
        g_lastMenu = DescribeMenu(menu);
        return chosen;
    };
    SetForegroundWindow(hwnd);
    RightDrag({150, 100}, {150, 100});
    EXPECT_NE(g_lastMenu.find("[147 148 149]"), std::string::npos) << g_lastMenu;
}

namespace {

// Four digital channels, the third a radio service.
void FourDigitalChannels(CAppContext& c, bool allRadio = false)
{
    c.TunerType = 2;
    for (int n = 1; n <= 4; ++n) {
        c.m_db.Channels(2)[n].Enable = 1;
        c.m_db.Services()[n].VideoPID = allRadio || n == 3 ? 0 : 0x100 * n;
    }
    c.m_anFirstChannel[2] = 1, c.m_anLastChannel[2] = 4;
    c.ChannelNumber2[2] = 1;
}

} // namespace

TEST_F(DisplayModesTest, MosaicTakesThumbnailsAndSkipsRadio)
{
    FourDigitalChannels(*context);
    context->SurfWnd = 16;
    Open();
    // The panel's channel up: the next of 1 to 4.
    panel->onSurfUp = [this] { context->ChannelNumber2[2] = context->ChannelNumber2[2] % 4 + 1; };
    graph->snapshotColour = RGB(200, 40, 40);
    wnd->ToggleSurfMode();
    EXPECT_EQ(panel->Count("buttons 1281"), 1); // 0x0501
    // Three steps: channels 2, 4 (3 is radio) and 1 in cells 0 to 2.
    ASSERT_TRUE(PumpUntil([&] { return wnd->SurfCell(2)->m_nChannel != -1; }, 20000));
    EXPECT_EQ(wnd->SurfCell(0)->m_nChannel, 2);
    EXPECT_EQ(wnd->SurfCell(1)->m_nChannel, 4);
    EXPECT_EQ(wnd->SurfCell(2)->m_nChannel, 1);
    for (const std::string& p : graph->snapshotPaths)
        EXPECT_EQ(p.find("pvr003.bmp"), std::string::npos) << p;
    EXPECT_NE(graph->snapshotPaths[0].find("pvr002.bmp"), std::string::npos);
    EXPECT_EQ(GetFileAttributesA(graph->snapshotPaths[0].c_str()), INVALID_FILE_ATTRIBUTES); // deleted
    EXPECT_TRUE(IsWindowVisible(wnd->SurfCell(15)->m_hWnd));
    PumpMessages(300);
    // A thumbnail shows its picture and channel number.
    RECT cr = wnd->SurfCell(0)->GetWindowRect();
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&cr), 2);
    const COLORREF px = ClientPixel(hwnd, (cr.left + cr.right) / 2, (cr.top + cr.bottom) / 2 + 10);
    EXPECT_GT(GetRValue(px), 150) << std::hex << px;
    EXPECT_LT(GetGValue(px), 90) << std::hex << px;
    EXPECT_TRUE(SaveWindowPng(hwnd, ScreenshotPath("display_mosaic_16").c_str()));

    // A click on a thumbnail watches that channel live in its cell.
    KillTimer(hwnd, kSurfStepTimer);
    PumpUntil([] { return !g_SurfFlags.snapshotPending; }, 5000);
    SendMessageA(wnd->SurfCell(1)->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(panel->Count("tune 4"), 1);
    EXPECT_TRUE(wnd->SurfCell(1)->m_bLive);
    EXPECT_FALSE(IsWindowVisible(wnd->SurfCell(1)->m_hWnd));
    RECT proxy = wnd->m_pProxy->GetWindowRect(), cell = wnd->SurfCell(1)->GetWindowRect();
    const int half = wnd->m_nBorderWidth / 2;
    EXPECT_EQ(proxy.left, cell.left + half);
    EXPECT_EQ(proxy.right, cell.right - half);
    // A right click on the live video goes on stepping.
    const int steps = panel->Count("surf up");
    SendMessageA(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_FALSE(wnd->SurfCell(1)->m_bLive);
    EXPECT_TRUE(wnd->m_bSurf);
    EXPECT_TRUE(PumpUntil([&] { return panel->Count("surf up") > steps; }, 5000));

    // Off: every thumbnail gone, the buttons back.
    wnd->ToggleSurfMode();
    EXPECT_FALSE(wnd->m_bSurf);
    EXPECT_EQ(wnd->m_nSurfIndex, -1);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(wnd->SurfCell(i)->m_nChannel, -1);
        EXPECT_FALSE(IsWindowVisible(wnd->SurfCell(i)->m_hWnd));
    }
    std::string all;
    for (const std::string& call : panel->calls)
        all += call + "; ";
    EXPECT_EQ(panel->Count("buttons " + std::to_string(0xFFFFEBFFu)), 1) << all;
}

TEST_F(DisplayModesTest, TwelveCellsAroundALiveCentre)
{
    FourDigitalChannels(*context);
    context->SurfWnd = 12;
    Open();
    panel->onSurfUp = [this] { context->ChannelNumber2[2] = context->ChannelNumber2[2] % 4 + 1; };
    graph->snapshotColour = RGB(40, 60, 200);
    wnd->ToggleSurfMode();
    ASSERT_TRUE(PumpUntil([&] { return wnd->SurfCell(1)->m_nChannel != -1; }, 20000));
    // The centre takes each thumbnail too.
    EXPECT_NE(wnd->SurfCell(12)->m_nChannel, -1);
    EXPECT_TRUE(IsWindowVisible(wnd->SurfCell(12)->m_hWnd));
    EXPECT_FALSE(IsWindowVisible(wnd->SurfCell(12 + 1)->m_hWnd));
    PumpMessages(300);
    EXPECT_TRUE(SaveWindowPng(hwnd, ScreenshotPath("display_mosaic_12").c_str()));
    // A thumbnail clicked: the video fills the centre.
    KillTimer(hwnd, kSurfStepTimer);
    PumpUntil([] { return !g_SurfFlags.snapshotPending; }, 5000);
    SendMessageA(wnd->SurfCell(0)->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_TRUE(wnd->SurfCell(12)->m_bLive);
    EXPECT_FALSE(wnd->SurfCell(0)->m_bLive);
    RECT proxy = wnd->m_pProxy->GetWindowRect(), centre = wnd->SurfCell(12)->GetWindowRect();
    EXPECT_TRUE(SameRect(proxy, centre));
    PumpMessages(300);
    graph->SendPicture(); // after the cleared OSD text has gone
    PumpMessages(500);
    EXPECT_TRUE(SaveWindowPng(hwnd, ScreenshotPath("display_mosaic_12_live").c_str()));
    // A double-click ends the mosaic.
    SendMessageA(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    EXPECT_FALSE(wnd->m_bSurf);
}

TEST_F(DisplayModesTest, UnreadableSnapshotLeavesABlackCellAndRadioOnlyTakesNone)
{
    FourDigitalChannels(*context);
    context->SurfWnd = 16;
    Open();
    panel->onSurfUp = [this] { context->ChannelNumber2[2] = context->ChannelNumber2[2] % 4 + 1; };
    graph->snapshot = CPictureGraph::Snapshot::Unreadable;
    wnd->ToggleSurfMode();
    ASSERT_TRUE(PumpUntil([&] { return graph->snapshotPaths.size() >= 2; }, 20000));
    PumpMessages(200);
    EXPECT_EQ(wnd->SurfCell(0)->m_nChannel, -1);
    RECT cr = wnd->SurfCell(0)->GetWindowRect();
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&cr), 2);
    EXPECT_EQ(ClientPixel(hwnd, (cr.left + cr.right) / 2, (cr.top + cr.bottom) / 2), RGB(0, 0, 0));
    wnd->ToggleSurfMode();

    // Nothing but radio: each step goes round the list once and takes no snapshot.
    FourDigitalChannels(*context, true);
    graph->snapshotPaths.clear();
    panel->calls.clear();
    wnd->ToggleSurfMode();
    ASSERT_TRUE(PumpUntil([&] { return panel->Count("surf up") >= 10; }, 10000));
    EXPECT_TRUE(graph->snapshotPaths.empty());
    EXPECT_EQ(panel->Count("surf up") % 5, 0); // the first step and one turn of 4
    wnd->ToggleSurfMode();
}

TEST_F(DisplayModesTest, SurfOffDoesNotWaitForAPendingSnapshotAndCapturesAreBounded)
{
    FourDigitalChannels(*context);
    context->SurfWnd = 16;
    Open();
    panel->onSurfUp = [this] { context->ChannelNumber2[2] = context->ChannelNumber2[2] % 4 + 1; };
    wnd->ToggleSurfMode();
    // A step has armed its snapshot; switching off returns at once.
    ASSERT_TRUE(PumpUntil([] { return g_SurfFlags.snapshotPending != 0; }, 10000));
    const DWORD start = GetTickCount();
    wnd->ToggleSurfMode();
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(g_SurfFlags.snapshotPending, 0);

    // A graph whose every try fails slowly: the capture gives up by time.
    graph->snapshot = CPictureGraph::Snapshot::Fail;
    graph->snapshotDelayMs = 100;
    graph->snapshotPaths.clear();
    g_dwSurfSnapshotLimitMs = 500;
    g_SurfFlags.stopRequested = 0;
    const DWORD t0 = GetTickCount();
    wnd->SurfCell(0)->CaptureSnapshot();
    EXPECT_LT(GetTickCount() - t0, 3000u);
    EXPECT_LE(graph->snapshotPaths.size(), 6u);
    EXPECT_GE(graph->snapshotPaths.size(), 2u);
    EXPECT_EQ(wnd->SurfCell(0)->m_nChannel, -1);
    EXPECT_GE(graph->Count(GMC_CANCEL_SNAPSHOT), 1);
}
