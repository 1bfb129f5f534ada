// What windows put on the screen: owner drawing, painting, and pictures of
// a dialog. These read the screen, so they run one at a time (ctest lock
// "screen") and keep the window on top while they look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework.h"
#include "GuiTest.h"
#include "PngWriter.h"
#include "TestDialogs.h"

using namespace tvx::guitest;

namespace {

const int kLeft = 300, kTop = 200; // away from the dialogs, which open at 0,0

// DrawItem runs only if the framework hands the parent's WM_DRAWITEM back to the control. The last
// itemAction tells a full draw from a mere focus or selection change.
class CPaintedButton : public CButton {
public:
    int drawn = 0;
    UINT lastAction = 0;

    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        ++drawn;
        lastAction = dis->itemAction;
        CDC dc;
        // The HDC belongs to the sender of the draw request, so it is only borrowed and has to be
        // detached before dc is destroyed.
        dc.Attach(dis->hDC);
        dc.FillSolidRect(dis->rcItem, RGB(200, 0, 0));
        dc.Detach();
    }
};

// Report list with owner-drawn rows of a fixed height.
class CDrawnList : public CListCtrl {
public:
    // One entry per DrawItem call, so a row painted twice appears twice.
    std::vector<UINT> drawnRows;
    int measured = 0;

    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        drawnRows.push_back(dis->itemID);
        CDC dc;
        dc.Attach(dis->hDC);
        dc.FillSolidRect(dis->rcItem, (dis->itemID % 2) ? RGB(230, 230, 255) : RGB(255, 255, 255));
        // The text is indented on a copy, after the fill has covered the whole row including its
        // left edge.
        RECT text = dis->rcItem;
        text.left += 4;
        dc.DrawText(GetItemText(static_cast<int>(dis->itemID), 0), text, DT_SINGLELINE | DT_VCENTER);
        dc.Detach();
    }
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override
    {
        ++measured;
        // With LVS_OWNERDRAWFIXED one height serves all rows; the test expects the same 21 back
        // from GetItemRect.
        mis->itemHeight = 21;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

// Windows asks the list's parent for the row height. This entry takes the message reflected to the
// list, so that MeasureItem can answer it.
BEGIN_MESSAGE_MAP(CDrawnList, CListCtrl)
ON_WM_MEASUREITEM_REFLECT()
END_MESSAGE_MAP()

class CBluePainter : public CWnd {
public:
    int paints = 0;

protected:
    void OnPaint()
    {
        // Painting through CPaintDC validates the update region. Without that Windows would send
        // WM_PAINT again and again.
        CPaintDC dc(m_hWnd);
        ++paints;
        CBrush blue(RGB(0, 0, 220));
        dc.FillRect(GetClientRect(), blue);
    }
    // TRUE claims the background is done, so a blue pixel can only come from OnPaint.
    BOOL OnEraseBkgnd(HDC) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBluePainter, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

struct Parent {
    CWnd wnd;
    explicit Parent(int width = 420, int height = 280)
    {
        // A window class takes a system colour as its index plus one. The popup has no border, so
        // its client area is the full width by height.
        wnd.CreateEx(WS_EX_TOPMOST, CWnd::RegisterDefaultClass(0, nullptr, (HBRUSH)(COLOR_BTNFACE + 1)), "Screen",
                     WS_POPUP | WS_VISIBLE, kLeft, kTop, width, height, nullptr, nullptr);
    }
};

} // namespace

TEST(Screen, OwnerDrawnButtonPaints)
{
    ASSERT_TRUE(DisplayAvailable());
    Parent parent;
    CPaintedButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{20, 20, 120, 60}, &parent.wnd, 302));
    parent.wnd.UpdateWindow();
    EXPECT_TRUE(PumpUntil([&] { return button.drawn > 0; }, 2000));
    EXPECT_EQ(button.lastAction, static_cast<UINT>(ODA_DRAWENTIRE));
    // The pixel is read from the screen, so the drawing gets a little more time to arrive there.
    // The button is 100 by 40, which puts (50, 20) at its centre.
    PumpMessages(100);
    EXPECT_EQ(ClientPixel(button.m_hWnd, 50, 20), RGB(200, 0, 0));
    SaveWindowPng(parent.wnd.m_hWnd, ScreenshotPath("owner_drawn_button").c_str());
}

TEST(Screen, OwnerDrawnListRowsGetTheirHeightAndAreDrawn)
{
    ASSERT_TRUE(DisplayAvailable());
    Parent parent;
    CDrawnList list;
    // Owner drawing of list rows works in report view only, so both styles are needed.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDRAWFIXED, RECT{10, 10, 400, 250},
                            &parent.wnd, 3000));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
    for (int r = 0; r < 4; ++r)
        list.InsertItem(r, r % 2 ? "odd" : "even");
    // Marks the whole list dirty, so that UpdateWindow paints all four rows whatever was painted
    // while they were inserted.
    list.Invalidate();
    list.UpdateWindow();
    EXPECT_TRUE(PumpUntil([&] { return list.drawnRows.size() >= 4; }, 2000));
    EXPECT_GT(list.measured, 0);
    RECT row = {};
    ASSERT_TRUE(list.GetItemRect(1, &row, LVIR_BOUNDS));
    EXPECT_EQ(row.bottom - row.top, 21);
    PumpMessages(50);
    // Row 1 is odd and therefore bluish. The point lies 5 pixels from the right end, clear of the
    // text that starts 4 pixels from the left, and about halfway down the 21 pixels.
    EXPECT_EQ(ClientPixel(list.m_hWnd, row.right - 5, row.top + 10), RGB(230, 230, 255));
    SaveWindowPng(parent.wnd.m_hWnd, ScreenshotPath("owner_drawn_list").c_str());
}

TEST(Screen, PaintDCValidatesWhatItPainted)
{
    ASSERT_TRUE(DisplayAvailable());
    CBluePainter wnd;
    ASSERT_TRUE(wnd.CreateEx(WS_EX_TOPMOST, CWnd::RegisterDefaultClass(), "Paint", WS_POPUP | WS_VISIBLE, kLeft, kTop,
                             120, 80, nullptr, nullptr));
    wnd.UpdateWindow();
    EXPECT_TRUE(PumpUntil([&] { return wnd.paints > 0; }, 2000));
    RECT dirty;
    // GetUpdateRect returns FALSE when no area is waiting to be painted. Its last argument keeps
    // the query itself from erasing the background.
    EXPECT_FALSE(GetUpdateRect(wnd.m_hWnd, &dirty, FALSE));
    PumpMessages(50);
    EXPECT_EQ(ClientPixel(wnd.m_hWnd, 60, 40), RGB(0, 0, 220));
}

TEST(Screen, DialogPictureShowsTheControlsWithTheirTexts)
{
    ASSERT_TRUE(DisplayAvailable());
    CBasicDlg dlg;
    std::string path = ScreenshotPath("basic_dialog");
    // A picture left by an earlier run would satisfy the file checks at the end.
    DeleteFileA(path.c_str());
    bool saved = false;
    int darkInLabel = 0;
    // DoModal holds the test thread until the dialog ends, so the driver finds, captures and
    // closes the dialog from outside it.
    WindowDriver drive([&](DWORD thread) {
        HWND d = WaitForBasic(thread);
        if (!d)
            return false;
        // The "Channel name:" label: dark text pixels on the grey face. Tests
        // of other programs may open windows over it for a moment: look again.
        for (int attempt = 0; attempt < 5 && darkInLabel <= 30; ++attempt) {
            // Each attempt counts afresh, so dark pixels of a covering window do not add up over
            // several captures.
            darkInLabel = 0;
            std::vector<uint8_t> rgb;
            int w = 0, h = 0;
            if (!CaptureWindow(d, rgb, w, h))
                continue;
            saved = tvx::WritePngFile(path.c_str(), w, h, rgb.data(), static_cast<size_t>(w) * 3);
            // The rectangle is in dialog units and becomes pixels through MapDialogRect, because
            // the factor depends on the dialog's font.
            RECT label = {8, 10, 68, 18};
            MapDialogRect(d, &label);
            POINT origin = {0, 0};
            ClientToScreen(d, &origin);
            RECT frame;
            GetWindowRect(d, &frame);
            // The capture starts at the window's corner, the label is measured from the client
            // area. With the client origin at (8, 31) and the window at (0, 0), 8 and 31 are
            // added.
            int ox = origin.x - frame.left, oy = origin.y - frame.top;
            for (int y = label.top; y < label.bottom; ++y)
                for (int x = label.left; x < label.right; ++x) {
                    // Three bytes per pixel, rows without padding: in a picture 300 wide, row 50
                    // and column 20 start at byte (50 * 300 + 20) * 3 = 45060.
                    const uint8_t* p = &rgb[((oy + y) * w + ox + x) * 3];
                    if (p[0] < 80 && p[1] < 80 && p[2] < 80)
                        ++darkInLabel;
                }
        }
        // Cancel is posted even when no capture succeeded, or DoModal would not return.
        return PostClick(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(drive.Finish());
    EXPECT_TRUE(saved);
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info));
    EXPECT_GT(info.nFileSizeLow, 10000u);
    EXPECT_GT(darkInLabel, 30);
}
