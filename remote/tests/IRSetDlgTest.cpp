// The key operation dialog on the screen: what it shows for the row it was
// opened for, what each operation shows and hides, the names it offers,
// browsing, and what OK hands to the key configuration dialog.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "IRKeyConfigDlg.h"
#include "IRSetDlg.h"
#include "KeyConfigTestSupport.h"
#include "KeyTables.h"
#include "RemoteTestSupport.h"

using namespace tvx::guitest;
using namespace keyconfigtest;

namespace {

// Values copied out of the dialog while it is open, so they can be checked after DoModal has
// returned and the window is gone. operation starts at -2 because -1 is a real answer, a combo box
// with nothing chosen; a read that never ran therefore cannot pass for one.
struct Shown {
    int operation = -2;
    bool program = false, browse = false, hidKey = false;
    std::string keyName, programText, hidText;
};

Shown Read(HWND set)
{
    Shown s;
    s.operation = ComboSel(set, IDC_OPERATION);
    s.program = Visible(set, IDC_PROGRAM);
    s.browse = Visible(set, IDC_BROWSE);
    s.hidKey = Visible(set, IDC_HID_KEY);
    s.keyName = GetItemText(set, IDC_KEY_NAME).Str();
    s.programText = GetItemText(set, IDC_PROGRAM).Str();
    s.hidText = GetItemText(set, IDC_HID_KEY).Str();
    return s;
}

class IRSetDlgTest : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so no test waits for a dialog
    // that cannot appear.
    void SetUp() override { ASSERT_TRUE(DisplayAvailable()); }
    void TearDown() override { PumpMessages(50); }

    // The dialog for a row; steps drive it and end it.
    INT_PTR Run(const char* op, const char* arg, const std::function<bool(HWND set, DWORD thread)>& steps)
    {
        // Every dialog is opened for the key "UP" and tied to the fixture's parent, which is where
        // OK leaves its result.
        CIRSetDlg dlg("UP", op, arg, &parent);
        // The driver has to exist before DoModal, because that call blocks until the dialog ends.
        WindowDriver drive([&](DWORD thread) {
            HWND h = WaitDialog(thread, kSetTitle);
            // With no dialog found the steps are skipped and false goes back, so they can rely on
            // a valid window.
            return h && steps(h, thread);
        });
        // Returns only once the steps have closed the dialog, so each set of steps must finish
        // with OK or Cancel.
        const INT_PTR r = dlg.DoModal();
        EXPECT_TRUE(drive.Finish());
        return r;
    }

    // Shared by all the dialogs one test opens, so a result stays here until the next OK
    // overwrites it; GoogleTest builds a new fixture for each test.
    CIRKeyConfigDlg parent{nullptr, {}};
};

} // namespace

TEST_F(IRSetDlgTest, WhatTheRowsOperationShows)
{
    // operation is the index in the list checked at the end of the loop: 0 blank, 1 "Run .exe", 2
    // "HID Key". "Run" reaches 1 as the start of that entry, while "No Find Key" starts none of
    // them and gives -1, with its argument shown in neither control.
    const struct {
        const char* what;
        const char* op;
        const char* arg;
        int operation;
        bool program, hidKey;
        const char *programText, *hidText;
    } cases[] = {
        {"a key the map lacks: nothing chosen, both shown", "No Find Key", "No Find Key", -1, true, true, "", ""},
        {"no operation: the first entry, nothing hidden", "", "", 0, true, true, "", ""},
        {"a program", "Run .exe", "C:\\Tools\\tv.exe", 1, true, false, "C:\\Tools\\tv.exe", ""},
        {"a key, letter case ignored", "hid key", "Page Up", 2, false, true, "", "Page Up"},
        {"the start of an operation", "Run", "x.exe", 1, true, false, "x.exe", ""},
    };
    for (const auto& c : cases) {
        Shown s;
        std::vector<std::string> ops;
        const INT_PTR r = Run(c.op, c.arg, [&](HWND h, DWORD) {
            s = Read(h);
            ops = ComboItems(h, IDC_OPERATION);
            return SendClick(h, IDCANCEL);
        });
        EXPECT_EQ(r, IDCANCEL);
        EXPECT_EQ(s.keyName, "UP");
        EXPECT_EQ(s.operation, c.operation) << c.what;
        EXPECT_EQ(s.program, c.program) << c.what;
        // The browse button has no column of its own: it must be visible exactly when the path box
        // is.
        EXPECT_EQ(s.browse, c.program) << c.what;
        EXPECT_EQ(s.hidKey, c.hidKey) << c.what;
        EXPECT_EQ(s.programText, c.programText) << c.what;
        EXPECT_EQ(s.hidText, c.hidText) << c.what;
        // The order matters as much as the names, since the tests choose operations by position.
        EXPECT_EQ(ops, (std::vector<std::string>{"", "Run .exe", "HID Key"}));
    }
}

// Each operation shows its own argument control (a picture of each).
TEST_F(IRSetDlgTest, EachOperationShowsItsArgument)
{
    // Indexed by operation, not by the order in which the loop visits them.
    Shown s[3];
    // An operation outside the list opens the dialog with both argument controls visible, so
    // whatever is hidden later was hidden by a choice.
    Run("No Find Key", "", [&](HWND h, DWORD) {
        const char* shots[3] = {"keyoperation_none", "keyoperation_run_exe", "keyoperation_hid_key"};
        for (int i : {2, 1, 0}) {
            Choose(h, IDC_OPERATION, i);
            // The argument is filled in after the operation is chosen, when its control is on show
            // for the picture.
            if (i == 1)
                SetDlgItemTextA(h, IDC_PROGRAM, "C:\\Program Files\\Media\\player.exe");
            // Entry 50 of the key list is "Mute", which the last check reads back.
            if (i == 2)
                Choose(h, IDC_HID_KEY, 50);
            s[i] = Read(h);
            SaveWindowPng(h, ScreenshotPath(shots[i]).c_str());
        }
        return SendClick(h, IDCANCEL);
    });
    // Choosing the blank entry hides all three controls, whereas opening the dialog with an empty
    // operation leaves both arguments visible.
    EXPECT_TRUE(!s[0].program && !s[0].browse && !s[0].hidKey);
    EXPECT_TRUE(s[1].program && s[1].browse && !s[1].hidKey);
    EXPECT_TRUE(!s[2].program && !s[2].browse && s[2].hidKey);
    EXPECT_EQ(s[2].hidText, "Mute");
}

// The 73 names in the dialog's order, every one a key the dispatch sends.
TEST_F(IRSetDlgTest, TheNamesOffered)
{
    std::vector<std::string> names;
    Run("HID Key", "Up", [&](HWND h, DWORD) {
        names = ComboItems(h, IDC_HID_KEY);
        return SendClick(h, IDCANCEL);
    });
    // A fatal check, because the loop below uses positions from this list to index the name table.
    ASSERT_EQ(names.size(), 73u);
    std::vector<tvx::HidKeyEvent> events;
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], tvx::kHidKeyDialogNames[i]);
        // Only the return value counts here; the events filled in are not examined.
        EXPECT_TRUE(tvx::HidKeyEvents(names[i], events)) << names[i];
    }
}

TEST_F(IRSetDlgTest, WhatOkHandsBack)
{
    // edit changes the open dialog just before OK is clicked; resultOp and resultArg are what the
    // parent must hold afterwards. Choosing the blank operation hands back an empty argument too,
    // even though the row was opened with "Up".
    const struct {
        const char* what;
        const char *op, *arg;
        std::function<void(HWND)> edit;
        const char *resultOp, *resultArg;
    } cases[] = {
        {"a typed key name not in the list", "HID Key", "Up", [](HWND h) { SetDlgItemTextA(h, IDC_HID_KEY, "Turbo"); },
         "HID Key", "Turbo"},
        {"a key chosen from the list", "", "",
         [](HWND h) {
             Choose(h, IDC_OPERATION, 2);
             Choose(h, IDC_HID_KEY, 0);
         },
         "HID Key", "Up"},
        {"a program", "", "",
         [](HWND h) {
             Choose(h, IDC_OPERATION, 1);
             SetDlgItemTextA(h, IDC_PROGRAM, "C:\\Tools\\tv.exe");
         },
         "Run .exe", "C:\\Tools\\tv.exe"},
        {"no operation", "HID Key", "Up", [](HWND h) { Choose(h, IDC_OPERATION, 0); }, "", ""},
        {"nothing chosen: the caller's strings stay", "No Find Key", "No Find Key", [](HWND) {}, "kept", "kept too"},
    };
    for (const auto& c : cases) {
        // Set again on every pass because parent is shared. The marker text tells an OK that wrote
        // nothing, which leaves "kept", from one that wrote an empty operation.
        parent.m_strOperation = "kept";
        parent.m_strArgument = "kept too";
        const INT_PTR r = Run(c.op, c.arg, [&](HWND h, DWORD) {
            c.edit(h);
            return SendClick(h, IDOK);
        });
        // OK closes the dialog with IDOK even when no operation is chosen and nothing is handed
        // back.
        EXPECT_EQ(r, IDOK) << c.what;
        EXPECT_STREQ(parent.m_strOperation, c.resultOp) << c.what;
        EXPECT_STREQ(parent.m_strArgument, c.resultArg) << c.what;
    }
}

// "...": the system's open-file dialog; cancelled, the path is emptied;
// a file chosen, its path.
TEST_F(IRSetDlgTest, Browsing)
{
    const std::string exe = remotetest::BinFolder() + "\\sim\\testwindow\\TestWindow.exe";
    // cancelled starts as "?" so that an empty string at the end proves the box was really read.
    std::string cancelled = "?", chosen, title;
    Run("Run .exe", "C:\\old.exe", [&](HWND h, DWORD thread) {
        // Posted, not sent: the click opens another modal dialog, and a sent click would not
        // return until that one had closed.
        PostClick(h, IDC_BROWSE);
        HWND open = WaitDialog(thread, "Open File");
        if (!open)
            return false;
        PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
        if (!WaitFor([&] { return !IsWindow(open); }, 5000))
            return false;
        // A separate wait, because the path box can change only after the file dialog has closed.
        // It held C:\old.exe, so an empty box shows that the cancel was handled.
        if (!WaitFor([&] { return GetItemText(h, IDC_PROGRAM).IsEmpty(); }, 5000))
            return false;
        cancelled = GetItemText(h, IDC_PROGRAM).Str();
        PostClick(h, IDC_BROWSE);
        open = WaitDialog(thread, "Open File");
        if (!open)
            return false;
        // The file name box of the explorer-style dialog.
        SetDlgItemTextA(open, 0x47C, exe.c_str());
        // The name goes to both control ids and the results are ignored; setting text on an id the
        // dialog lacks simply fails.
        SetDlgItemTextA(open, 0x480, exe.c_str());
        PostMessageA(open, WM_COMMAND, IDOK, 0);
        if (!WaitFor([&] { return !IsWindow(open); }, 5000))
            return false;
        // A timeout is not returned as a failure here: chosen then stays empty and the comparison
        // after the run fails.
        WaitFor([&] { return !GetItemText(h, IDC_PROGRAM).IsEmpty(); }, 5000);
        chosen = GetItemText(h, IDC_PROGRAM).Str();
        return SendClick(h, IDCANCEL);
    });
    EXPECT_EQ(cancelled, "");
    // Windows paths ignore letter case, so a path returned in different case still counts as the
    // same file.
    EXPECT_EQ(_stricmp(chosen.c_str(), exe.c_str()), 0) << chosen;
}
