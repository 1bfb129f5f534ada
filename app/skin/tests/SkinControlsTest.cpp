// The splash and every kind of skinned control drawn from the suite's own
// skin on the display; each scene is saved as a PNG in bin/screenshots.
#include "GuiTest.h"
#include "SkinButton.h"
#include "SkinGdi.h"
#include "SkinSlider.h"
#include "SplashWnd.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace tvx::guitest;

namespace {

const CSkinFile& Skin()
{
    // Loaded on the first call and shared by all tests in the process, so they must treat it as
    // read-only.
    static std::unique_ptr<CSkinFile> skin = LoadSkinFile("rc/skin.bin");
    return *skin;
}

// Picture `param` of a skin panel.
const CSkinBitmap* Picture(int panel, int param)
{
    // The param is the number stored with the item, not its index in the panel. A missing panel
    // ends the loop at once and gives null, like a missing picture.
    const CSkinPanel* p = Skin().FindPanel(panel);
    for (int i = 0; p && i < p->GetItemCount(); ++i)
        if (p->GetItem(i)->GetType() == SKIN_ITEM_BITMAP && p->GetItem(i)->GetParam() == param)
            return p->GetItem(i)->GetBitmap();
    return nullptr;
}

// Skin pixels hold red in the high byte, COLORREF holds it in the low one. Pure blue 0x0000FF
// therefore becomes 0xFF0000, and without the swap the comparisons with ClientPixel would fail.
COLORREF Colour(uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A parent window that paints one of the skin's panel pictures.
class CHost : public CWnd {
public:
    // Besides being painted, this picture is handed to the digit displays as the background they
    // copy from.
    std::unique_ptr<CMemoryDC> m_pBack;
    int m_nWidth = 0, m_nHeight = 0;

    BOOL Make(int x, int y, int w, int h, const CSkinBitmap* back)
    {
        m_nWidth = w;
        m_nHeight = h;
        // WS_CLIPCHILDREN keeps the full-size copy in OnPaint from painting over the child
        // controls.
        if (!CreateEx(0, RegisterDefaultClass(), "skin test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y, w, h,
                      nullptr, nullptr))
            return FALSE;
        CClientDC dc(m_hWnd);
        RECT rc = {0, 0, w, h};
        m_pBack.reset(new CMemoryDC(&dc, &rc));
        if (back)
            DrawSkinBitmap(*m_pBack, 0, 0, back);
        return m_pBack->IsValid();
    }
    void OnPaint()
    {
        CPaintDC dc(m_hWnd);
        dc.BitBlt(0, 0, m_nWidth, m_nHeight, *m_pBack, 0, 0, SRCCOPY);
    }
    BOOL OnEraseBkgnd(HDC) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHost, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

template <class T> T* MakeButton(std::map<int, std::unique_ptr<CSkinButton>>& all, CWnd& parent, int id)
{
    // The map owns the button and the returned pointer is only borrowed. Tests declare the map
    // after the host, so the buttons are destroyed before their parent window.
    T* b = new T;
    all[id].reset(b);
    // A placeholder size; loading the skin resizes the button to its picture.
    RECT rc = {0, 0, 5, 5};
    EXPECT_TRUE(b->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rc, &parent, id)) << id;
    return b;
}

POINT Centre(CWnd& w)
{
    RECT rc = w.GetClientRect();
    return {rc.right / 2, rc.bottom / 2};
}

void Save(HWND wnd, const char* name)
{
    // Pending paints must reach the window before it is captured. The pixel checks that follow a
    // Save rely on this too.
    PumpMessages(300);
    EXPECT_TRUE(SaveWindowPng(wnd, ScreenshotPath(name).c_str())) << name;
}

class SkinOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
        // display or a skin.
        ASSERT_TRUE(DisplayAvailable());
        ASSERT_GT(Skin().GetPanelCount(), 0) << "rc/skin.bin missing";
    }
};

} // namespace

TEST_F(SkinOnScreen, SplashTakesTheFirstPicturesSizeInTheMiddleOfTheScreen)
{
    CSplashWnd splash;
    ASSERT_NE(splash.m_hWnd, nullptr);
    EXPECT_FALSE(splash.IsWindowVisible());
    ASSERT_EQ(splash.Show(&Skin()), 1);
    splash.BringToFront();
    const CSkinBitmap* picture = Picture(SKIN_ID_SPLASH, 0);
    ASSERT_NE(picture, nullptr);
    // MoveWindow sets the outer size, border included, so the window rectangle and not the client
    // area matches the picture.
    RECT wr = splash.GetWindowRect();
    EXPECT_EQ(wr.right - wr.left, picture->GetWidth());
    EXPECT_EQ(wr.bottom - wr.top, picture->GetHeight());
    EXPECT_EQ(wr.left, (GetSystemMetrics(SM_CXSCREEN) - picture->GetWidth()) / 2);
    EXPECT_EQ(wr.top, (GetSystemMetrics(SM_CYSCREEN) - picture->GetHeight()) / 2);
    EXPECT_TRUE(splash.IsWindowVisible());
    EXPECT_TRUE(GetWindowLongPtrA(splash, GWL_EXSTYLE) & WS_EX_LAYERED);
    PumpMessages(300);
    EXPECT_TRUE(SaveScreenPng(ScreenshotPath("skin_splash").c_str()));
}

TEST_F(SkinOnScreen, SplashWithoutItsPanelStaysHidden)
{
    CSplashWnd splash;
    CSkinFile empty;
    EXPECT_EQ(splash.Show(&empty), 0);
    EXPECT_EQ(splash.Show(nullptr), 0);
    EXPECT_FALSE(splash.IsWindowVisible());
    RECT wr = splash.GetWindowRect();
    // Show returns before it moves anything, so the constructor's 1 by 1 window at (1, 1) is still
    // in place.
    EXPECT_EQ(wr.left, 1);
    EXPECT_EQ(wr.right - wr.left, 1);
}

TEST_F(SkinOnScreen, MainPanelButtonsDrawTheRowOfTheirState)
{
    CHost host;
    ASSERT_TRUE(host.Make(20, 20, 470, 70, Picture(SKIN_ID_MAIN_PANEL, 1)));
    std::map<int, std::unique_ptr<CSkinButton>> buttons;
    for (int id : {3, 4, 5, 6, 7, 8, 9, 11, 12, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38})
        EXPECT_EQ(MakeButton<CSkinButton>(buttons, host, id)->LoadSkin(&Skin()), 1) << id;
    // These have two states, so the state count is set before the skin is loaded.
    for (int id : {1, 10, 2}) {
        auto* b = MakeButton<CSkinStateButton>(buttons, host, id);
        b->SetStateCount(2);
        EXPECT_EQ(b->LoadSkin(&Skin()), 1) << id;
    }
    auto state = [&](int id) { return static_cast<CSkinStateButton*>(buttons[id].get()); };
    // The expanded form: the pad toggle moves 70 pixels right and shows state 1.
    RECT pad = buttons[2]->GetWindowRect();
    // GetWindowRect answers in screen coordinates while MoveWindow on a child expects the
    // parent's, so both corners are converted first.
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&pad), 2);
    buttons[2]->MoveWindow(pad.left + 70, pad.top, pad.right - pad.left, pad.bottom - pad.top);
    EXPECT_NE(state(2)->SetState(1), 0);
    EXPECT_NE(state(1)->SetState(1), 0);  // playing: the pause picture
    EXPECT_NE(state(10)->SetState(1), 0); // muted
    EXPECT_EQ(state(10)->SetState(2), 0); // no third state
    buttons[8]->EnableWindow(FALSE);
    // Sets the hover state directly, so the result does not depend on where the real cursor is.
    buttons[11]->SetHover(1);
    Save(host, "skin_main_panel");

    struct Check {
        int id, param;
    };
    // Each state has four pictures: normal, one not checked here, hover and disabled, at state * 4
    // + row. Button 5 is normal (0), 8 disabled (3), 11 hovered (2), while 1 and 10 are in state
    // 1, normal: 1 * 4 + 0 = 4.
    for (const Check& c : {Check{5, 0}, Check{8, 3}, Check{11, 2}, Check{1, 4}, Check{10, 4}}) {
        CSkinButton& b = *buttons[c.id];
        const CSkinBitmap* pic = Picture(c.id, c.param);
        ASSERT_NE(pic, nullptr) << c.id;
        RECT rc = b.GetClientRect();
        EXPECT_EQ(rc.right, pic->GetWidth()) << c.id;
        POINT p = Centre(b);
        EXPECT_EQ(ClientPixel(b, p.x, p.y), Colour(pic->GetPixel(p.x, p.y))) << c.id << " row " << c.param;
        EXPECT_EQ(ClientPixel(b, 2, p.y), Colour(pic->GetPixel(2, p.y))) << c.id << " row " << c.param;
    }
}

TEST_F(SkinOnScreen, FunctionPanelAndTitleButtons)
{
    CHost panel;
    ASSERT_TRUE(panel.Make(20, 120, 392, 30, Picture(SKIN_ID_FUNCTION_PANEL, 0)));
    std::map<int, std::unique_ptr<CSkinButton>> buttons;
    // 52 is left out because it has two states and needs the state button class; it is made
    // separately below, as is the three-state 57.
    for (int id = 41; id <= 56; ++id) {
        if (id == 52)
            continue;
        EXPECT_EQ(MakeButton<CSkinButton>(buttons, panel, id)->LoadSkin(&Skin()), 1) << id;
    }
    auto* layout = MakeButton<CSkinStateButton>(buttons, panel, 52);
    layout->SetStateCount(2);
    EXPECT_EQ(layout->LoadSkin(&Skin()), 1);
    auto* audio = MakeButton<CSkinStateButton>(buttons, panel, 57);
    audio->SetStateCount(3);
    EXPECT_EQ(audio->LoadSkin(&Skin()), 1);
    EXPECT_NE(audio->SetState(2), 0);
    EXPECT_NE(layout->SetState(1), 0);
    buttons[56]->EnableWindow(FALSE);
    Save(panel, "skin_function_panel");
    POINT p = Centre(*audio);
    // State 2 in its normal row is picture 2 * 4 + 0 = 8.
    EXPECT_EQ(ClientPixel(*audio, p.x, p.y), Colour(Picture(57, 8)->GetPixel(p.x, p.y)));

    // The main display window's title buttons: 20 to 23 keep their distance
    // from the right edge of a 1024-wide window; 18 and 24 to 26 lend their
    // pictures to a secondary window's row.
    const CSkinBitmap* top = Picture(SKIN_ID_DISPLAY_FRAME, 2);
    ASSERT_NE(top, nullptr);
    CHost title;
    ASSERT_TRUE(title.Make(20, 170, top->GetWidth(), top->GetHeight(), top));
    std::map<int, std::unique_ptr<CSkinButton>> titles;
    for (int id : {19, 20, 21, 22, 23, 25, 26, 24}) {
        EXPECT_EQ(MakeButton<CSkinButton>(titles, title, id)->LoadSkin(&Skin()), 1) << id;
        if (id >= 20 && id <= 23) {
            RECT rc = titles[id]->GetWindowRect();
            MapWindowPoints(nullptr, title, reinterpret_cast<POINT*>(&rc), 2);
            // 1024 - rc.left is the distance to the right edge in the skin's layout. A button at
            // 1000 lies 24 pixels from it, so on a 500-wide picture it moves to 476.
            titles[id]->MoveWindow(top->GetWidth() - (1024 - rc.left), rc.top, rc.right - rc.left, rc.bottom - rc.top);
        }
    }
    auto* mute = MakeButton<CSkinStateButton>(titles, title, 18);
    mute->SetStateCount(2);
    EXPECT_EQ(mute->LoadSkin(&Skin()), 1);
    // Hidden only after their skins are loaded; the secondary window below still takes its
    // pictures from these buttons.
    for (int id : {18, 24, 25, 26})
        titles[id]->ShowWindow(SW_HIDE);
    Save(title, "skin_title_buttons");

    CHost second;
    ASSERT_TRUE(second.Make(20, 210, 120, top->GetHeight(), top));
    std::map<int, std::unique_ptr<CSkinButton>> copies;
    // The row is filled from right to left, starting 10 pixels from the edge. Each width is
    // subtracted before placing, so neighbours touch: a 15-wide first button lands at 110 - 15 =
    // 95.
    int x = 120 - 10;
    for (int id : {20, 24, 18, 26, 25}) {
        // The copy of 18 must be a state button like its source. No state count is set on it here,
        // yet state 1 is expected to be accepted below.
        int result = id == 18 ? MakeButton<CSkinStateButton>(copies, second, id)->LoadSkinFrom(mute)
                              : MakeButton<CSkinButton>(copies, second, id)->LoadSkinFrom(titles[id].get());
        EXPECT_EQ(result, 1) << id;
        RECT rc = copies[id]->GetClientRect();
        x -= rc.right;
        copies[id]->MoveWindow(x, 5, rc.right, rc.bottom);
    }
    EXPECT_NE(static_cast<CSkinStateButton*>(copies[18].get())->SetState(1), 0);
    Save(second, "skin_secondary_buttons");
    p = Centre(*copies[18]);
    EXPECT_EQ(ClientPixel(*copies[18], p.x, p.y), Colour(Picture(18, 4)->GetPixel(p.x, p.y)));
}

TEST_F(SkinOnScreen, LcdPanelSlidersIconsAndDigits)
{
    CHost lcd;
    ASSERT_TRUE(lcd.Make(20, 260, 392, 64, Picture(SKIN_ID_LCD_PANEL, 0)));
    std::map<int, std::unique_ptr<CSkinButton>> buttons;
    for (int id = 61; id <= 68; ++id)
        EXPECT_EQ(MakeButton<CSkinButton>(buttons, lcd, id)->LoadSkin(&Skin()), 1) << id;

    // Nothing in this test moves the sliders afterwards, so their place and size have to come from
    // LoadSkin.
    RECT none = {0, 0, 0, 0};
    CSkinSlider seek;
    CSkinVertSlider volume;
    CSkinMeter meter;
    ASSERT_TRUE(seek.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, none, &lcd, 71));
    ASSERT_TRUE(volume.Create("", WS_CHILD | WS_VISIBLE, none, &lcd, 69));
    ASSERT_TRUE(meter.Create("", WS_CHILD | WS_VISIBLE, none, &lcd, 70));
    EXPECT_EQ(seek.LoadSkin(&Skin()), 1);
    EXPECT_EQ(volume.LoadSkin(&Skin()), 1);
    EXPECT_EQ(meter.LoadSkin(&Skin()), 1);
    // The order matters: SetRange also resets the allowed range and the position, so it has to
    // come before SetLimits and SetPos. 1500 lies within 0 to 2400 and is not clamped.
    seek.SetRange(0, 3600);
    seek.SetShowRange(TRUE);
    seek.SetLimits(0, 2400, FALSE);
    seek.SetPos(1500, FALSE);
    volume.SetRange(0, 100);
    volume.SetPos(70, FALSE);
    meter.SetRange(0, 100);
    meter.SetPos(65, FALSE);

    // Pairs of control id and frame count. Frames count from 0, so 72 accepts 0 to 7 and
    // SetFrame(8) must answer -1.
    const std::pair<int, int> icons[] = {{72, 8}, {73, 14}, {74, 5}, {75, 3}, {76, 10}, {77, 4}, {78, 3}};
    std::map<int, CSkinFrameButton*> icon;
    for (const auto& [id, frames] : icons) {
        auto* b = MakeButton<CSkinFrameButton>(buttons, lcd, id);
        b->SetFrameCount(frames);
        EXPECT_EQ(b->LoadSkin(&Skin()), 1) << id;
        EXPECT_EQ(b->SetFrame(frames), -1) << id;
        icon[id] = b;
    }
    for (int id : {76, 77, 78})
        icon[id]->ShowWindow(SW_HIDE);
    EXPECT_EQ(icon[72]->SetFrame(5), 5); // digital
    EXPECT_EQ(icon[73]->SetFrame(4), 4); // stereo
    EXPECT_EQ(icon[75]->SetFrame(1), 1); // 16:9
    // Packed as the panel does: 73 after 72, 75 after 74, 2 pixels apart.
    auto place = [&](int id, int after) {
        // Takes the right edge of one icon in panel coordinates and the current size of the other.
        // Since a frame change can resize an icon, this must run after the SetFrame calls.
        RECT a = icon[after]->GetWindowRect(), b = icon[id]->GetClientRect();
        MapWindowPoints(nullptr, lcd, reinterpret_cast<POINT*>(&a), 2);
        icon[id]->MoveWindow(a.right + 2, a.top, b.right, b.bottom);
    };
    place(73, 72);
    place(75, 74);
    RECT wide = icon[72]->GetClientRect();
    // Frames use the same four-picture step as states: 5 * 4 = 20.
    EXPECT_EQ(wide.right, Picture(72, 20)->GetWidth()); // resized to frame 5

    CSkinPicture channel, hours, minutes, seconds;
    CSkinText text;
    ASSERT_TRUE(channel.Create(3, 82, &lcd));
    ASSERT_TRUE(hours.Create(2, 79, &lcd));
    ASSERT_TRUE(minutes.Create(2, 80, &lcd));
    ASSERT_TRUE(seconds.Create(2, 81, &lcd));
    ASSERT_TRUE(text.Create(83, &lcd));
    channel.SetValue(3); // before its skin: stored, nothing drawn
    // The displays keep the part of this background that lies under them, so the host's picture
    // has to be drawn before they load.
    for (CSkinPicture* p : {&channel, &hours, &minutes, &seconds})
        EXPECT_EQ(p->LoadSkin(&Skin(), lcd.m_pBack.get()), 1);
    EXPECT_EQ(text.LoadSkin(&Skin(), lcd.m_pBack.get()), 1);
    // LoadSkin shows the display, so hiding it earlier would have no effect.
    text.ShowWindow(SW_HIDE);
    channel.SetValue(7);
    hours.SetValue(1);
    minutes.SetValue(23);
    seconds.SetValue(45);
    Save(lcd, "skin_lcd_panel");

    // Key-coloured pixels of the digit picture show the panel behind the display.
    RECT at = channel.GetWindowRect();
    MapWindowPoints(nullptr, lcd, reinterpret_cast<POINT*>(&at), 2);
    // Three digits in cells 12 pixels wide make 36.
    EXPECT_EQ(at.right - at.left, 3 * 12);
    // Confirms that the picture's corner really has the blue key colour; otherwise the two checks
    // below would prove nothing about transparency.
    EXPECT_EQ(Picture(82, 0)->GetPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(ClientPixel(channel, 0, 0), lcd.m_pBack->GetPixel(at.left, at.top));
    EXPECT_NE(ClientPixel(channel, 0, 0), RGB(0, 0, 255));

    // The seek thumb: its own pixels, and the track where its key colour is.
    const CSkinBitmap* thumb = Picture(71, 3);
    ASSERT_NE(thumb, nullptr);
    int tx, ty;
    seek.GetModel().ThumbOrigin(tx, ty);
    // The thumb is drawn at its origin, so its picture's pixel (3, 6) appears at that offset in
    // the slider.
    EXPECT_EQ(ClientPixel(seek, tx + 3, ty + 6), Colour(thumb->GetPixel(3, 6)));
    const CSkinBitmap* track = Picture(71, 1);
    const CSkinBitmap* lit = Picture(71, 2);
    int cy = track->GetHeight() / 2;
    // Show range: lit over the allowed range, plain beyond it.
    SkinRect range = seek.GetModel().Highlight();
    EXPECT_EQ(ClientPixel(seek, range.left + 2, cy), Colour(lit->GetPixel(range.left + 2, cy)));
    EXPECT_EQ(ClientPixel(seek, range.right + 8, cy), Colour(track->GetPixel(range.right + 8, cy)));

    // The meter cannot be moved with the mouse; a click on the volume slider moves it.
    RECT mr = meter.GetClientRect();
    // SendMessage returns after the handler has run, so the position can be checked at once.
    meter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(mr.right / 2, mr.bottom - 1));
    EXPECT_EQ(meter.GetPos(), 65);
    RECT vr = volume.GetClientRect();
    // The last client row stands for the bottom of the range, so the click takes the volume from
    // 70 to 0.
    volume.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(vr.right / 2, vr.bottom - 1));
    volume.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(vr.right / 2, vr.bottom - 1));
    EXPECT_EQ(volume.GetPos(), 0);
    MSG msg;
    bool notified = false;
    // The notification is posted, not sent, so it has to be taken from the queue. The low word 4
    // is SB_THUMBPOSITION, the high word the new position 0, and lParam the slider's window. The
    // loop drains every vertical scroll message and remembers whether one matched.
    while (PeekMessageA(&msg, lcd, WM_VSCROLL, WM_VSCROLL, PM_REMOVE))
        notified =
            notified || (LOWORD(msg.wParam) == 4 && HIWORD(msg.wParam) == 0 && (HWND)msg.lParam == volume.m_hWnd);
    EXPECT_TRUE(notified);
}
