// The main display window on the display, with a graph that shows a picture
// on VMR-9 and a fake panel: geometry, hit test, power, settings, forwarded
// messages, cursor and frame. Pictures go to bin/screenshots.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>

#include "DisplayFixture.h"

using namespace tvx::guitest;

// Drives the real display window through the fixture and checks what comes out: window geometry,
// the settings in context, the calls the fake panel recorded and the commands the picture graph
// received. Whatever the window must find at creation, such as a skin, an aspect or a panel
// window, is set before Open(). Messages go in with SendMessageA, and the tests pump where an
// effect may come later. The window deletes the panel with itself, so after a close the tests read
// only context and the panel's static members, defined here.
int CFakePanel::destroyed = 0;
std::vector<std::string> CFakePanel::lastCalls;

TEST_F(DisplayWndTest, WindowedWithFrameAndTitleButtons)
{
    Open();
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof(cls));
    EXPECT_STREQ(cls, TVX_DISPLAY_WINDOW_CLASS);
    EXPECT_EQ(GetText(hwnd), CString("TelvixDTV 3"));
    // Comparing the masked value with both bits demands both styles; a plain non-zero test would
    // pass with one of them.
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & (WS_POPUP | WS_THICKFRAME), WS_POPUP | WS_THICKFRAME);
    EXPECT_EQ(panel->osd, wnd->m_pOSD) << "the panel got the window's OSD";
    EXPECT_EQ(panel->Count("start viewing"), 1);
    // The frame of panel 17: the video area lies inside it.
    EXPECT_GT(wnd->m_nFrameLeft, 0);
    EXPECT_GT(wnd->m_nFrameTop, 0);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    POINT origin = {wr.left, wr.top};
    // The window's corner in client coordinates: zero without a non-client border, negative with
    // one. The frame widths count from this corner, not from the client origin.
    ScreenToClient(hwnd, &origin);
    EXPECT_EQ(wnd->m_VideoRect.left, origin.x + wnd->m_nFrameLeft);
    EXPECT_EQ(wnd->m_VideoRect.top, origin.y + wnd->m_nFrameTop);
    // Title buttons 19-23 shown, 18 and 24-26 hidden; 20 keeps its distance to the right edge.
    for (int id = 18; id <= 26; ++id)
        EXPECT_EQ(IsWindowVisible(GetDlgItem(hwnd, id)) != FALSE, id >= 19 && id <= 23) << id;
    RECT close;
    GetWindowRect(GetDlgItem(hwnd, 20), &close);
    // A null source window means screen coordinates, and the count of 2 maps both corners of the
    // rectangle.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&close), 2);
    // The distance is 24 pixels, so in a client area 800 wide the button starts at 776.
    EXPECT_EQ(close.left, Client().right - (1024 - 1000));
    // The picture's middle shows the colour bars through the renderer's window.
    const COLORREF mid = ClientPixel(hwnd, (wnd->m_VideoRect.left + wnd->m_VideoRect.right) / 2,
                                     wnd->m_VideoRect.top + wnd->m_VideoRect.Height() / 3);
    EXPECT_NE(mid, RGB(0, 0, 0));
    SaveWindowPng(hwnd, ScreenshotPath("display_windowed").c_str());
}

TEST_F(DisplayWndTest, SizingKeepsTheAspectAndCaptionHit)
{
    context->DisplayAspect = 0;
    Open();
    // The width leaves exactly 640 for the video once the side frames are taken off; the bottom of
    // 200 is far too small, so the handler has to correct it to 640 * 3 / 4 = 480 plus the frames.
    RECT r = {100, 100, 100 + 640 + wnd->m_nFrameLeft + wnd->m_nFrameRight, 200};
    SendMessageA(hwnd, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.bottom, 100 + 480 + wnd->m_nFrameTop + wnd->m_nFrameBottom);
    context->DisplayAspect = 3;
    // With aspect 3 the proposed rectangle must come back as it was, even at a shape as odd as 300
    // by 77.
    RECT same = {0, 0, 300, 77};
    SendMessageA(hwnd, WM_SIZING, WMSZ_BOTTOM, reinterpret_cast<LPARAM>(&same));
    EXPECT_EQ(same.bottom, 77);
    // A point of the client area drags the window.
    POINT p = {wnd->m_VideoRect.left + 5, wnd->m_VideoRect.top + 5};
    // WM_NCHITTEST carries screen coordinates, so the client point is converted before it is
    // packed.
    ClientToScreen(hwnd, &p);
    EXPECT_EQ(SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTCAPTION);
    MINMAXINFO mm = {};
    SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    EXPECT_EQ(mm.ptMinTrackSize.x, 220);
    EXPECT_EQ(mm.ptMinTrackSize.y, 165);
    // The trim: the renderer's destination grows past the video rectangle.
    context->TrimWnd = 20;
    wnd->UpdateVideoPosition(0);
    // The expected rectangle comes from the same function, so this checks that the trim reaches
    // m_DestRect and the renderer, not the formula itself.
    const VideoTrim t = ComputeVideoTrim(wnd->m_VideoRect.Width(), wnd->m_VideoRect.Height(), 20);
    EXPECT_EQ(wnd->m_DestRect[0], t.dest[0]);
    EXPECT_EQ(wnd->m_DestRect[3], t.dest[3]);
    int32_t dest[4] = {};
    ASSERT_EQ(graph->Command(GMC_GET_DEST_RECT, dest), 1);
    EXPECT_EQ(dest[0], t.dest[0]);
    EXPECT_EQ(dest[2], t.dest[2]);
}

TEST_F(DisplayWndTest, SuspendRefusedResumeRestores)
{
    Open();
    for (WPARAM e : {PBT_APMQUERYSUSPEND, PBT_APMQUERYSTANDBY, PBT_APMSUSPEND, PBT_APMSTANDBY})
        EXPECT_EQ(SendMessageA(hwnd, WM_POWERBROADCAST, e, 0), BROADCAST_QUERY_DENY) << e;
    // One for each of the four refused events: the window minimises through the panel and still
    // denies the suspend.
    EXPECT_EQ(panel->Count("minimise"), 4);
    SendMessageA(hwnd, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
    PumpMessages(100);
    EXPECT_FALSE(IsIconic(hwnd));
}

TEST_F(DisplayWndTest, ForwardsEachMessageOnce)
{
    Open();
    SendMessageA(hwnd, WM_KEYDOWN, 'Z', 0);
    SendMessageA(hwnd, WM_KEYUP, VK_CONTROL, 0);
    // The high word holds the wheel movement, 120 for one notch; the low word, the key state, is
    // empty.
    SendMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    SendMessageA(hwnd, 0x3D1, 5, 6);
    EXPECT_EQ(SendMessageA(hwnd, WM_TVX_GRAPH_EVENT, 7, 8), 0);
    SendMessageA(hwnd, WM_COMMAND, 19, 0);
    SendMessageA(hwnd, WM_COMMAND, 22, 0);
    SendMessageA(hwnd, WM_COMMAND, 23, 0);
    // A count of exactly 1 catches a message that is lost as well as one that is forwarded twice.
    // The keys appear as decimal codes: 'Z' is 90 and VK_CONTROL is 17.
    for (const char* c : {"keydown 90", "keyup 17", "wheel 120", "mixer 5 6", "about", "minimise", "dock"})
        EXPECT_EQ(panel->Count(c), 1) << c;
    // The graph's own events reach the panel through the drain.
    EXPECT_EQ(panel->Count("event 7 8"), 1);
    // Close: the panel's stop first, then the window goes with the panel.
    SendMessageA(hwnd, WM_COMMAND, 20, 0);
    PumpUntil([&] { return !IsWindow(hwnd); }, 2000);
    EXPECT_FALSE(IsWindow(hwnd));
    // The panel is deleted by now and its own list with it; lastCalls is the copy its destructor
    // made.
    EXPECT_EQ(std::count(CFakePanel::lastCalls.begin(), CFakePanel::lastCalls.end(), "record"), 1);
    wnd = nullptr;
}

TEST_F(DisplayWndTest, DroppedFileGoesToPlayFile)
{
    Open();
    const char path[] = "C:\\videos\\show.mpg";
    // The file list ends with two zero bytes. sizeof(path) covers the 18 characters and the first
    // zero, the extra byte is the second, and GMEM_ZEROINIT fills it. The zeroed header also marks
    // the names as ANSI.
    const size_t size = sizeof(DROPFILES) + sizeof(path) + 1;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
    df->pFiles = sizeof(DROPFILES);
    memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), path, sizeof(path));
    GlobalUnlock(mem);
    // The block is not freed here: by the WM_DROPFILES convention the receiver releases it with
    // DragFinish.
    SendMessageA(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
    EXPECT_EQ(panel->Count("play C:\\videos\\show.mpg"), 1);
    EXPECT_EQ(panel->Count("playing"), 1);
}

TEST_F(DisplayWndTest, SettingsWrittenAtDestroy)
{
    Open();
    MoveWindow(hwnd, 80, 50, 600, 375, TRUE);
    PumpMessages(50);
    RECT wr;
    // The expected values are read back from the window, so the test holds even if it did not take
    // exactly the size asked for.
    GetWindowRect(hwnd, &wr);
    wnd->DestroyWindow();
    EXPECT_EQ(CFakePanel::destroyed > 0, true);
    EXPECT_EQ(context->WinDisplayPosX, wr.left);
    EXPECT_EQ(context->WinDisplayPosY, wr.top);
    EXPECT_EQ(context->WinDispalySizeW, wr.right - wr.left);
    EXPECT_EQ(context->WinDispalySizeH, wr.bottom - wr.top);
    // The panel has no window here: "ShowPanel" stays.
    EXPECT_EQ(context->ShowPanel, 1);
    wnd = nullptr;
}

TEST_F(DisplayWndTest, ShowPanelFollowsThePanelWindow)
{
    // Created without WS_VISIBLE, so it can only become visible through the display window's
    // opening.
    HWND panelWindow =
        CreateWindowExA(0, "STATIC", "panel", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(panelWindow, nullptr);
    panel->panelWindow = panelWindow;
    Open();
    EXPECT_TRUE(IsWindowVisible(panelWindow)) << "shown by \"ShowPanel\"";
    // Hidden before the destroy, because the window's visibility at that moment decides the stored
    // ShowPanel.
    ShowWindow(panelWindow, SW_HIDE);
    wnd->DestroyWindow();
    wnd = nullptr;
    EXPECT_EQ(context->ShowPanel, 0);
    // The fake panel only hands out this handle and never destroys it, so the test does.
    DestroyWindow(panelWindow);
}

TEST_F(DisplayWndTest, CursorHidingAndFrameToggle)
{
    Open();
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    PumpMessages(50);
    ASSERT_EQ(GetFocus(), hwnd);
    // Opening the window may already have sent this command, so the test counts from here.
    const int before = graph->Count(GMC_HIDE_CURSOR);
    wnd->HideCursor(1);
    EXPECT_TRUE(wnd->m_bCursorHidden);
    wnd->HideCursor(1);
    EXPECT_EQ(graph->Count(GMC_HIDE_CURSOR), before + 1) << "hiding twice asks once";
    wnd->HideCursor(0);
    EXPECT_FALSE(wnd->m_bCursorHidden);
    // The frame toggle hides the title buttons and fits the window to the picture.
    wnd->ToggleFrame();
    EXPECT_EQ(context->NoDisplayFrame, 1);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(hwnd, 21)));
    const RECT c = Client();
    EXPECT_EQ(wnd->m_VideoRect.Width(), c.right);
    // Without the frame the client area is the picture alone at 4:3, for example 640 by 480.
    EXPECT_EQ(c.bottom, c.right * 3 / 4);
    wnd->ToggleFrame();
    EXPECT_EQ(context->NoDisplayFrame, 0);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(hwnd, 21)));
}

TEST_F(DisplayWndTest, FullScreenWithBars)
{
    context->DisplayAspect = 0;
    context->MonitorRatio = 0;
    Open();
    wnd->ToggleFullScreen();
    PumpUntil([&] { return IsZoomed(hwnd) != FALSE; }, 2000);
    ASSERT_TRUE(IsZoomed(hwnd));
    EXPECT_EQ(context->FullScreen, 1);
    // The graph shows a still picture, so it is sent again to be drawn at the new size before the
    // pixels are read.
    graph->SendPicture();
    PumpMessages(300);
    const RECT c = Client();
    DisplayRect client;
    client.right = c.right, client.bottom = c.bottom;
    EXPECT_EQ(wnd->m_VideoRect, AspectVideoArea(client, 0, 0));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(hwnd, 21)));
    // Side bars exist only where the screen is wider than the picture. A 4:3 picture centred in
    // 1920 by 1080 starts at 240, and the sample is taken at 120; with no bar there is nothing to
    // sample.
    if (wnd->m_VideoRect.left > 0) {
        EXPECT_EQ(ClientPixel(hwnd, wnd->m_VideoRect.left / 2, c.bottom / 2), RGB(0, 0, 0));
    }
    SaveWindowPng(hwnd, ScreenshotPath("display_fullscreen").c_str());
    wnd->ToggleFullScreen();
    PumpUntil([&] { return !IsZoomed(hwnd); }, 2000);
    EXPECT_EQ(context->FullScreen, 0);
}

TEST_F(DisplayWndTest, PowerPhasesOffWhileItLives)
{
    BOOL saver = FALSE;
    // Switches the system-wide setting on first, so that the window has something to turn off,
    // remember in m_bScreenSaver and restore when destroyed.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
    Open();
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver, 0);
    EXPECT_FALSE(saver);
    EXPECT_TRUE(wnd->m_bScreenSaver);
    wnd->DestroyWindow();
    wnd = nullptr;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver, 0);
    EXPECT_TRUE(saver);
}

TEST_F(DisplayWndTest, WithoutFrameSkinTheWindowStillShowsThePicture)
{
    // A skin without panel 17 and without title buttons.
    skin = std::make_unique<CSkinFile>();
    Open();
    EXPECT_EQ(wnd->m_nFrameLeft + wnd->m_nFrameRight + wnd->m_nFrameTop + wnd->m_nFrameBottom, 0);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    POINT origin = {wr.left, wr.top};
    ScreenToClient(hwnd, &origin);
    EXPECT_EQ(wnd->m_VideoRect.left, origin.x);
    // Forces a full repaint with erase, so the painting code runs with no frame bitmaps to draw.
    InvalidateRect(hwnd, nullptr, TRUE);
    PumpMessages(100);
    EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(DisplayWndTest, DamagedFrameSkin)
{
    // Tiny and repeated borders, an unknown parameter, empty and broken bitmaps.
    skin = LoadSkinFile("damaged_frame.bin");
    ASSERT_TRUE(skin);
    Open();
    EXPECT_EQ(wnd->m_nFrameLeft, 1);
    EXPECT_EQ(wnd->m_nFrameRight, 2) << "the later right border";
    EXPECT_EQ(wnd->m_nFrameTop, 0);
    EXPECT_EQ(wnd->m_nFrameBottom, 0);
    // RDW_UPDATENOW paints before the call returns, so the broken bitmaps are drawn once at this
    // size and again after the move.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    MoveWindow(hwnd, 50, 50, 300, 200, TRUE);
    PumpMessages(100);
    EXPECT_TRUE(IsWindow(hwnd));
    // The 3 is the left border of 1 plus the right one of 2: a window 300 wide leaves 297 for the
    // video.
    EXPECT_EQ(wnd->m_VideoRect.Width(), [&] {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        return wr.right - wr.left - 3;
    }());
}
