// The control wrappers against the real controls: what goes in comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework.h"
#include "GuiTest.h"
#include "TestResource.h"

using namespace tvx::guitest;

namespace {

// Creates real Win32 controls under a visible popup window, drives them through the wrapper
// classes and checks what comes back through the wrapper or straight from the system. Tests that
// need a window first assert that a display is available, then declare Parent ahead of the
// wrappers, so those are destroyed before the window their controls belong to. The menu test works
// without a window, from a resource and a menu built at run time. No state passes from one test to
// the next.
struct Parent {
    CWnd wnd;
    Parent()
    {
        // A window class takes a system colour as its index plus one, cast to a brush; the added
        // one keeps index 0 from meaning no brush.
        wnd.CreateEx(0, CWnd::RegisterDefaultClass(0, nullptr, (HBRUSH)(COLOR_BTNFACE + 1)), "Controls",
                     WS_POPUP | WS_VISIBLE, 30, 30, 520, 300, nullptr, nullptr);
    }
};

} // namespace

TEST(ListView, FilledInReportModeAndReadBack)
{
    ASSERT_TRUE(DisplayAvailable());
    Parent parent;
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, RECT{15, 20, 480, 240}, &parent.wnd, 200));
    // The check boxes are an extended style too; SetCheck and GetCheck further down depend on it
    // being set here.
    list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    EXPECT_EQ(list.GetExtendedStyle() & LVS_EX_FULLROWSELECT, static_cast<DWORD>(LVS_EX_FULLROWSELECT));
    const char* headings[] = {"Date/Time", "Channel", "Duration", "Frequency"};
    const int widths[] = {115, 170, 90, 90};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.InsertColumn(i, headings[i], LVCFMT_CENTER, widths[i]), i);
    EXPECT_EQ(list.GetColumnCount(), 4);
    EXPECT_EQ(list.GetColumnWidth(1), 170);

    const std::string longName(300, 'n'); // longer than a first read buffer
    const char* rows[][4] = {
        {"2026/12/24 20:15", "BBC One", "01:30", "522000"},
        {"2026/12/25 08:00", longName.c_str(), "00:45", "0"},
        {"2026/12/31 23:50", "ZDF", "00:20", "618000"},
    };
    for (int r = 0; r < 3; ++r) {
        // Inserting creates the row with the text of column 0. The other columns are subitems that
        // need an existing row, so a failed insert stops the test and the inner loop starts at 1.
        ASSERT_EQ(list.InsertItem(r, rows[r][0]), r);
        for (int s = 1; s < 4; ++s)
            EXPECT_TRUE(list.SetItemText(r, s, rows[r][s]));
        // The data value marks the row independently of its position: row 2 carries 1002, which
        // identifies it after an earlier row is deleted.
        EXPECT_TRUE(list.SetItemData(r, 1000 + r));
    }
    ASSERT_EQ(list.GetItemCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 4; ++s)
            EXPECT_STREQ(list.GetItemText(r, s), rows[r][s]) << r << "," << s;
    EXPECT_EQ(list.GetItemData(2), 1002u);
    // Only rows 0 to 2 exist; a row out of range reads as an empty string.
    EXPECT_STREQ(list.GetItemText(7, 0), "");

    list.SetCheck(1, TRUE);
    EXPECT_TRUE(list.GetCheck(1));
    EXPECT_FALSE(list.GetCheck(0));
    // The second argument is the mask: only the bits in it change, so the check state of the row
    // stays as it is.
    list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Starting at -1 searches from before the first row, so row 0 would be found as well if it
    // were selected.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetSelectedCount(), 1u);

    // The rows below move up by one: old row 2 becomes row 1 and must bring both its text and its
    // data value 1002 along.
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_STREQ(list.GetItemText(1, 1), "ZDF");
    EXPECT_EQ(list.GetItemData(1), 1002u);
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST(ListAndComboBoxes, ItemsTextsAndData)
{
    ASSERT_TRUE(DisplayAvailable());
    Parent parent;
    CComboBox combo;
    CListBox box;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 200, 200}, &parent.wnd, 1));
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, RECT{210, 10, 400, 200}, &parent.wnd, 2));
    // Neither box sorts, so the items stay in order of insertion at 0, 1 and 2. AddString returns
    // the new index, which SetItemData uses at once; the data is the text length: 3, 4 and 5.
    for (const char* s : {"PAL", "NTSC", "SECAM"}) {
        combo.SetItemData(combo.AddString(s), static_cast<DWORD_PTR>(strlen(s)));
        box.SetItemData(box.AddString(s), static_cast<DWORD_PTR>(strlen(s)));
    }
    EXPECT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(box.GetCount(), 3);
    EXPECT_STREQ(combo.GetLBText(2), "SECAM");
    EXPECT_STREQ(box.GetText(1), "NTSC");
    EXPECT_STREQ(combo.GetLBText(3), ""); // no such item
    EXPECT_STREQ(box.GetText(-1), "");
    EXPECT_EQ(combo.GetItemData(0), 3u);
    EXPECT_EQ(box.GetItemData(2), 5u);
    // The exact search compares the whole text but ignores case, and -1 makes it start at the
    // first item.
    EXPECT_EQ(combo.FindStringExact(-1, "ntsc"), 1);
    // Adding and finding items selects nothing; SelectString below is the first call that does,
    // and it matches on a prefix.
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.SelectString(-1, "SEC"), 2);
    box.SetCurSel(1);
    EXPECT_EQ(box.GetCurSel(), 1);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
}

TEST(ValueControls, KeepWhatTheyAreGiven)
{
    ASSERT_TRUE(DisplayAvailable());
    Parent parent;
    CSliderCtrl slider;
    CSpinButtonCtrl spin;
    CEdit buddy;
    CProgressCtrl progress;
    CDateTimeCtrl time;
    CTabCtrl tabs;
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ, RECT{10, 10, 210, 40}, &parent.wnd, 1));
    ASSERT_TRUE(buddy.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{220, 10, 280, 30}, &parent.wnd, 2));
    // UDS_SETBUDDYINT makes the spin control write its position into the buddy edit, which is how
    // the text checked below gets there.
    ASSERT_TRUE(
        spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, RECT{280, 10, 300, 30}, &parent.wnd, 3));
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, RECT{10, 50, 210, 70}, &parent.wnd, 4));
    ASSERT_TRUE(
        time.Create(WS_CHILD | WS_VISIBLE | DTS_UPDOWN | DTS_TIMEFORMAT, RECT{220, 50, 330, 75}, &parent.wnd, 5));
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, RECT{10, 90, 400, 200}, &parent.wnd, 6));

    slider.SetRange(0, 180);
    slider.SetPos(200); // beyond the range: the control keeps it inside
    EXPECT_EQ(slider.GetRangeMax(), 180);
    EXPECT_EQ(slider.GetPos(), 180);
    slider.SetPos(45);
    EXPECT_EQ(slider.GetPos(), 45);

    spin.SetBuddy(buddy.m_hWnd);
    // The position is held inside the range, so the range has to be set before 1500 can be
    // accepted.
    spin.SetRange32(0, 9999);
    spin.SetPos32(1500);
    EXPECT_EQ(spin.GetPos32(), 1500);
    // Without UDS_NOTHOUSANDS the control groups the digits in the buddy's text.
    EXPECT_STREQ(buddy.GetWindowText(), "1,500");
    // Starting at -1, neither variable can pass for a result that was never written.
    int lower = -1, upper = -1;
    spin.GetRange32(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 9999);

    progress.SetRange32(0, 30);
    progress.SetStep(1);
    progress.SetPos(10);
    progress.StepIt();
    EXPECT_EQ(progress.GetPos(), 11);

    EXPECT_TRUE(time.SetFormat("HH:mm"));
    // The third field is the day of the week, 4 for Thursday; the day of the month is the 24 after
    // it.
    SYSTEMTIME set = {2026, 12, 4, 24, 20, 15, 0, 0};
    EXPECT_TRUE(time.SetTime(&set));
    SYSTEMTIME got = {};
    EXPECT_EQ(time.GetTime(&got), static_cast<DWORD>(GDT_VALID));
    EXPECT_EQ(got.wHour, 20);
    EXPECT_EQ(got.wMinute, 15);
    // The format shows only hours and minutes, yet the control keeps the date it was given.
    EXPECT_EQ(got.wDay, 24);

    for (const char* t : {"Channel", "Video / Audio", "Recording"})
        tabs.InsertItem(tabs.GetItemCount(), t);
    EXPECT_EQ(tabs.GetItemCount(), 3);
    tabs.SetCurSel(2);
    EXPECT_EQ(tabs.GetCurSel(), 2);
}

TEST(ToolTip, ToolsAreAddedAndRemoved)
{
    ASSERT_TRUE(DisplayAvailable());
    Parent parent;
    CButton button;
    ASSERT_TRUE(button.Create("Rec", WS_CHILD | WS_VISIBLE, RECT{10, 10, 80, 40}, &parent.wnd, 7));
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&parent.wnd));
    EXPECT_TRUE(tip.AddTool(button.m_hWnd, "Record (R)"));
    RECT area = {100, 10, 150, 40};
    // This tool is a rectangle inside the parent, known by the number 5, while the button's tool
    // is known by its window handle.
    EXPECT_TRUE(tip.AddTool(parent.wnd.m_hWnd, "Area", &area, 5));
    EXPECT_EQ(tip.GetToolCount(), 2);
    tip.UpdateTipText("Stop (S)", button.m_hWnd);
    char text[80] = {};
    TTTOOLINFOA ti = {};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = parent.wnd.m_hWnd;
    // The fields must name the tool as it was registered: the parent as its window and, with
    // TTF_IDISHWND, the button's handle as its id.
    ti.uId = reinterpret_cast<UINT_PTR>(button.m_hWnd);
    ti.uFlags = TTF_IDISHWND;
    ti.lpszText = text;
    tip.SendMessage(TTM_GETTEXTA, sizeof(text), reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(text, "Stop (S)");
    tip.DelTool(button.m_hWnd);
    EXPECT_EQ(tip.GetToolCount(), 1);
}

TEST(Menus, PopupFromResourceAndBuiltAtRunTime)
{
    CMenu resource;
    ASSERT_TRUE(resource.LoadMenu(IDR_TRAYMENU));
    // A loaded menu resource is a menu bar; the popup to show is its first submenu.
    HMENU popup = resource.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 3);
    EXPECT_EQ(GetMenuItemID(popup, 0), static_cast<UINT>(ID_TRAY_ABOUT));
    EXPECT_EQ(GetMenuItemID(popup, 2), static_cast<UINT>(ID_TRAY_EXIT));

    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    EXPECT_FALSE(menu.CreatePopupMenu()); // holds one menu
    menu.AppendMenu(MF_STRING, 40001, "About");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 32775, "H&ID");
    menu.CheckMenuItem(32775, MF_BYCOMMAND | MF_CHECKED);
    // TRUE means by position, so 0 is the About item and not a command id. The query below asks by
    // position as well.
    menu.SetDefaultItem(0, TRUE);
    EXPECT_EQ(menu.GetMenuItemCount(), 3);
    EXPECT_TRUE(menu.GetMenuState(32775, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_STREQ(menu.GetMenuString(32775, MF_BYCOMMAND), "H&ID");
    EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), 0u);
    // Kept aside to ask the system about the menu once the wrapper has destroyed it.
    HMENU handle = menu.m_hMenu;
    EXPECT_TRUE(menu.DestroyMenu());
    EXPECT_FALSE(IsMenu(handle));
}

TEST(ImageList, HoldsMaskedImagesAndDragsOne)
{
    ASSERT_TRUE(DisplayAvailable());
    Parent parent;
    HDC screen = GetDC(nullptr);
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(screen, 32, 16));
    {
        // The inner scope ends the context before the bitmap goes to the image list, which needs a
        // bitmap that is not selected anywhere.
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(screen));
        dc.SelectObject(bitmap);
        dc.FillSolidRect(RECT{0, 0, 32, 16}, RGB(0, 255, 0)); // transparent
        dc.FillSolidRect(RECT{4, 4, 28, 12}, RGB(0, 0, 200));
    }
    ReleaseDC(nullptr, screen);
    HIMAGELIST handle;
    {
        CImageList images;
        // One image is as wide as the whole bitmap, so adding the bitmap yields a single image at
        // index 0.
        ASSERT_TRUE(images.Create(32, 16, ILC_COLOR24 | ILC_MASK, 1, 1));
        handle = images;
        EXPECT_EQ(images.Add(bitmap, RGB(0, 255, 0)), 0);
        EXPECT_EQ(images.GetImageCount(), 1);
        // The drag calls follow a fixed order: begin, enter, move, leave, end. They are static
        // after the first because the system runs one drag at a time.
        EXPECT_TRUE(images.BeginDrag(0, POINT{3, 3}));
        EXPECT_TRUE(CImageList::DragEnter(parent.wnd.m_hWnd, POINT{50, 50}));
        EXPECT_TRUE(CImageList::DragMove(POINT{80, 60}));
        EXPECT_TRUE(CImageList::DragLeave(parent.wnd.m_hWnd));
        CImageList::EndDrag();
    }
    EXPECT_EQ(ImageList_GetImageCount(handle), 0); // destroyed with the object
}
