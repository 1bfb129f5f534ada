// Dialogs from the test resources: modal runs ended by clicks, data exchange,
// and modeless dialogs.
#include <gtest/gtest.h>

#include <string>

#include "Framework.h"
#include "GuiTest.h"
#include "TestDialogs.h"
#include "TestResource.h"

using namespace tvx::guitest;

namespace {

// A visible top-level window to own the dialogs.
struct OwnerWindow {
    CWnd wnd;
    OwnerWindow()
    {
        wnd.CreateEx(0, CWnd::RegisterDefaultClass(), "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                     nullptr, nullptr);
    }
};

} // namespace

TEST(ModalDialog, EndsWithTheCodeOfThePostedClick)
{
    ASSERT_TRUE(DisplayAvailable());
    // The third case returns 77, so the result is the code the dialog ends with and not simply the
    // id of the button.
    struct Case {
        int button;
        INT_PTR code;
    } cases[] = {{IDOK, IDOK}, {IDCANCEL, IDCANCEL}, {IDC_RETRY, 77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        OwnerWindow owner;
        ASSERT_NE(owner.wnd.m_hWnd, nullptr);
        CBasicDlg dlg(&owner.wnd);
        bool ownerDisabled = false;
        // DoModal returns only after the dialog has ended, so the clicks must be arranged before
        // the call. Finish then tells whether the driver found the dialog and did its part.
        WindowDriver drive([&](DWORD thread) {
            HWND found = WaitForBasic(thread);
            if (!found)
                return false;
            // This has to be sampled while the dialog is up, because the owner is enabled again by
            // the time DoModal returns.
            ownerDisabled = !IsWindowEnabled(owner.wnd.m_hWnd);
            return PostClick(found, c.button);
        });
        EXPECT_EQ(dlg.DoModal(), c.code);
        EXPECT_TRUE(drive.Finish());
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(owner.wnd.IsWindowEnabled());
        EXPECT_EQ(dlg.m_hWnd, nullptr);
        EXPECT_EQ(FindThreadWindow(GetCurrentThreadId(), "#32770", "Basic Dialog"), nullptr);
    }
}

TEST(ModalDialog, DataExchangeBothWays)
{
    ASSERT_TRUE(DisplayAvailable());
    CBasicDlg dlg;
    // The controls are gone after DoModal, so their first contents are copied here while the
    // dialog is open and compared afterwards.
    struct Shown {
        CString name, number, comboText;
        UINT check = 0, radio2 = 0;
        LRESULT slider = -1;
    } shown;
    WindowDriver drive([&](DWORD thread) {
        HWND d = WaitForBasic(thread);
        if (!d)
            return false;
        shown.name = GetItemText(d, IDC_NAME);
        shown.number = GetItemText(d, IDC_NUMBER);
        shown.comboText = GetItemText(d, IDC_COMBO);
        shown.check = IsDlgButtonChecked(d, IDC_CHECK);
        shown.radio2 = IsDlgButtonChecked(d, IDC_RADIO2);
        shown.slider = SendDlgItemMessageA(d, IDC_SLIDER, TBM_GETPOS, 0, 0);

        SetItemText(d, IDC_NAME, "ZDF");
        // Blanks around the number are accepted: the member must end up as -3.
        SetItemText(d, IDC_NUMBER, " -3 ");
        CheckDlgButton(d, IDC_CHECK, BST_UNCHECKED);
        // BM_SETCHECK changes just the button it is sent to. The old choice is cleared by hand, or
        // two radio buttons would be checked when OK reads the group.
        SendDlgItemMessageA(d, IDC_RADIO2, BM_SETCHECK, BST_UNCHECKED, 0);
        SendDlgItemMessageA(d, IDC_RADIO3, BM_SETCHECK, BST_CHECKED, 0);
        SendDlgItemMessageA(d, IDC_COMBO, CB_SETCURSEL, 0, 0);
        SendDlgItemMessageA(d, IDC_SLIDER, TBM_SETPOS, TRUE, 75);
        return PostClick(d, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_TRUE(drive.Finish());
    EXPECT_STREQ(shown.name, "BBC One");
    EXPECT_STREQ(shown.number, "12");
    EXPECT_STREQ(shown.comboText, "SECAM");
    EXPECT_EQ(shown.check, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(shown.radio2, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(shown.slider, 40);

    EXPECT_STREQ(dlg.m_strName, "ZDF");
    EXPECT_EQ(dlg.m_nNumber, -3);
    EXPECT_EQ(dlg.m_nCheck, BST_UNCHECKED);
    // The member holds a zero-based index within the group, so the third button gives 2.
    EXPECT_EQ(dlg.m_nRadio, 2);
    EXPECT_EQ(dlg.m_nCombo, 0);
    EXPECT_EQ(dlg.m_nSlider, 75);
}

TEST(ModalDialog, InvalidNumberKeepsTheDialogOpen)
{
    ASSERT_TRUE(DisplayAvailable());
    CBasicDlg dlg;
    bool openAfterBadOk = false;
    CString focusedAfterBadOk;
    WindowDriver drive([&](DWORD thread) {
        HWND d = WaitForBasic(thread);
        if (!d)
            return false;
        // A trailing letter, an empty text and a value above the 32-bit limit of 2,147,483,647
        // must each be refused. The loop relies on one click being handled before the next text
        // goes in.
        for (const char* bad : {"12x", "", "99999999999"}) {
            SetItemText(d, IDC_NUMBER, bad);
            SendClick(d, IDOK);
        }
        openAfterBadOk = IsWindow(d) && IsWindowVisible(d);
        SetItemText(d, IDC_NUMBER, "15");
        return PostClick(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(drive.Finish());
    EXPECT_TRUE(openAfterBadOk);
    EXPECT_EQ(dlg.m_nNumber, 15);
}

TEST(ModalDialog, EndedDuringInitialisationIsNeverShown)
{
    ASSERT_TRUE(DisplayAvailable());
    CBasicDlg dlg;
    // No driver is needed: the dialog ends itself with this code while it initialises, and DoModal
    // hands the 5 back.
    dlg.m_nEndInInit = 5;
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(ModalDialog, QuitMessageEndsTheRunAndIsPostedAgain)
{
    ASSERT_TRUE(DisplayAvailable());
    CBasicDlg dlg;
    // A quit message is meant for the whole thread, so the dialog's loop returns -1 and posts it
    // again with its exit code 3 for the loop outside.
    WindowDriver drive([](DWORD thread) { return WaitForBasic(thread) && PostThreadMessageA(thread, WM_QUIT, 3, 0); });
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(drive.Finish());
    MSG msg;
    // Removing the message also keeps it from ending a message loop in a later test.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST(ModelessDialog, RunsBesideTheCallerAndEndsItself)
{
    ASSERT_TRUE(DisplayAvailable());
    CBasicDlg dlg;
    ASSERT_TRUE(dlg.Create());
    // The wrapper's own handle becomes null when the window is destroyed, so a copy is needed to
    // ask about the window later.
    HWND d = dlg.m_hWnd;
    ASSERT_NE(d, nullptr);
    dlg.ShowWindow(SW_SHOW); // the template has no WS_VISIBLE
    PumpMessages(50);
    EXPECT_TRUE(IsWindowVisible(d));
    EXPECT_STREQ(GetItemText(d, IDC_NAME), "BBC One");

    // Escape in the edit goes through the dialog keys: OnCancel ends it.
    SetItemText(d, IDC_NAME, "Arte");
    HWND edit = GetDlgItem(d, IDC_NAME);
    SetFocus(edit);
    // Posted and not sent: dialog keys are recognised in the message loop, which a sent message
    // would bypass on its way to the edit.
    PostMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(d); }, 3000));
    EXPECT_TRUE(dlg.m_bNcDestroyed);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_STREQ(dlg.m_strName, "BBC One"); // Cancel exchanges nothing

    // The same object can be created again once its first window is gone. This time OK ends it, so
    // the typed text does reach the member.
    ASSERT_TRUE(dlg.Create());
    SetItemText(dlg.m_hWnd, IDC_NAME, "Arte");
    PostClick(dlg.m_hWnd, IDOK);
    EXPECT_TRUE(PumpUntil([&] { return dlg.m_hWnd == nullptr; }, 3000));
    EXPECT_STREQ(dlg.m_strName, "Arte");
}
