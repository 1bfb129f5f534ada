// The folder checks with creation and the folder browser on Xvfb, driven
// from a second thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "FolderBrowseDlg.h"
#include "GuiTest.h"
#include "tests/TempFiles.h"

using namespace tvx::guitest;

namespace {

// Each test works in a folder named after itself, so a path such as "asked" or "missing" starts
// out absent and what one test creates cannot answer for another.
class FolderBrowse : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests open real windows. A fatal failure here keeps the test body from running, so
        // no dialog is opened without a display.
        ASSERT_TRUE(DisplayAvailable());
        folder = tvx_test::TempPath("browse-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    void TearDown() override { RemoveTree(folder); }
    // The message box of the browser's thread titled "Error": its text, then
    // answered with button.
    static std::string Answer(DWORD thread, int button)
    {
        // Runs on the driver's thread while the thread that opened the box is held inside it. An
        // empty result means that no box with this title came up within 5 seconds.
        HWND box = WaitForThreadWindow(thread, "#32770", "Error", 5000);
        if (!box)
            return "";
        // A message box gives its text control the id 0xFFFF. The text has to be read before the
        // button is posted, because the answer destroys the box.
        const std::string text(GetText(GetDlgItem(box, 0xFFFF)));
        PostMessageA(box, WM_COMMAND, button, 0);
        // Waits until the box is gone, so that a later call cannot find the same box again and
        // take its text for a new one.
        WaitFor([&] { return !IsWindow(box); }, 5000);
        return text;
    }
    std::string folder;
};

} // namespace

TEST_F(FolderBrowse, ChecksAndCreation)
{
    const std::string base = folder + "\\rec";
    struct Case {
        std::string path;
        bool checkOnly;
        int result;
    };
    // The rows run in order on the same disk: the checkOnly rows create nothing, the first false
    // row for "a\b" creates it, and the next one finds it there. The Q: rows need a machine
    // without that drive. The last path has 3 + 257 = 260 characters, one more than is taken.
    const Case cases[] = {
        {base + "\\a\\b", true, 0},
        {base + "\\a\\b\\", true, 0},
        {base + "\\a?b", true, 1},
        {"C:", true, 1},
        {"C:\\", true, 0},
        {"C:\\", false, 0},
        {"Q:\\", false, 2},
        {base + "\\a\\b", false, 0},
        {base + "\\a\\b\\", false, 0},
        {"Q:\\none", false, 2},
        {base + "\\a?b", false, 1},
        {"C:\\" + std::string(257, 'x'), false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckFolderPath(c.path.c_str(), c.checkOnly), c.result) << c.path << " " << c.checkOnly;
    EXPECT_NE(GetFileAttributesA((base + "\\a\\b").c_str()), INVALID_FILE_ATTRIBUTES);

    // A missing folder: No keeps it missing (-1), Yes creates it.
    for (const bool yes : {false, true}) {
        // No has to come before Yes: once Yes has created the folder, ValidateFolder would return
        // 0 without asking and the driver would wait in vain for a box.
        const std::string missing = folder + "\\asked";
        std::string asked;
        // ValidateFolder does not return while its question is open, so the answer has to come
        // from a second thread that is started first.
        WindowDriver driver([&](DWORD thread) {
            asked = Answer(thread, yes ? IDYES : IDNO);
            return !asked.empty();
        });
        EXPECT_EQ(ValidateFolder(nullptr, missing.c_str()), yes ? 0 : -1);
        EXPECT_TRUE(driver.Finish());
        EXPECT_EQ(asked, "The folder:\n\n" + missing + "\n\ndoes not exist. Do you want the folder to be created?");
        EXPECT_EQ(GetFileAttributesA(missing.c_str()) != INVALID_FILE_ATTRIBUTES, yes);
    }
    EXPECT_EQ(ValidateFolder(nullptr, folder.c_str()), 0); // exists: no question

    std::string told;
    WindowDriver invalid([&](DWORD thread) {
        told = Answer(thread, IDOK);
        return !told.empty();
    });
    // The name ends in a dot, which makes the path invalid, so the user is told and not asked
    // about creating it.
    EXPECT_EQ(ValidateFolder(nullptr, "C:\\name."), 1);
    EXPECT_TRUE(invalid.Finish());
    EXPECT_EQ(told, "The folder:\n\nC:\\name.\n\nis invalid. Please reenter.");
}

TEST_F(FolderBrowse, TheTypedFolderIsCheckedAndTaken)
{
    const std::string target = folder + "\\browse";
    CreateDirectoryA(target.c_str(), nullptr);
    const std::string missing = folder + "\\missing";
    const std::string tooLong = folder + "\\" + std::string(300, 'y');
    CFolderBrowseDlg browser("Recording Folder", "Choose the folder", folder, nullptr);
    // The driver's thread only records what it sees; the checks follow on the test's thread after
    // Finish, when nothing writes here any more.
    struct Seen {
        bool editOverStatus = false, statusHidden = false, offForNoDrive = false, onForFixed = false;
        std::string askedMissing, toldTooLong;
        bool openAfterNo = false, openAfterTooLong = false;
    } seen;
    WindowDriver driver([&](DWORD thread) {
        HWND d = WaitForThreadWindow(thread, "#32770", "Recording Folder", 5000);
        if (!d)
            return false;
        Sleep(300);
        HWND edit = GetDlgItem(d, kBrowseEditId);
        HWND status = GetDlgItem(d, kBrowseStatusId);
        RECT er = {}, sr = {};
        GetWindowRect(edit, &er);
        GetWindowRect(status, &sr);
        // Both rectangles are in screen coordinates, so equality means that the edit box covers
        // exactly the place of the hidden status line.
        seen.editOverStatus = edit && IsWindowVisible(edit) && EqualRect(&er, &sr);
        seen.statusHidden = status && !IsWindowVisible(status);
        ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Q:\\nowhere"));
        // The text was sent, not posted, so the edit box has already told the browser of the
        // change and the state of OK can be read at once.
        seen.offForNoDrive = !IsWindowEnabled(GetDlgItem(d, IDOK));
        ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
        seen.onForFixed = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE;
        SaveWindowPng(d, ScreenshotPath("folder_browse_dialog").c_str());
        // A missing folder refused: the browser stays open.
        ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(missing.c_str()));
        // The click must not wait for its handler: the handler opens a message box, and it is the
        // next call on this thread that answers it.
        PostClick(d, IDOK);
        seen.askedMissing = Answer(thread, IDNO);
        seen.openAfterNo = IsWindowVisible(d) != FALSE;
        // A path longer than a folder path is invalid, not cut short.
        ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(tooLong.c_str()));
        PostClick(d, IDOK);
        seen.toldTooLong = Answer(thread, IDOK);
        seen.openAfterTooLong = IsWindowVisible(d) != FALSE;
        ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
        // After two refused folders the same window still takes a good one, which ends DoModal on
        // the other thread.
        return PostClick(d, IDOK);
    });
    EXPECT_EQ(browser.DoModal(), target + "\\");
    EXPECT_TRUE(driver.Finish());
    EXPECT_TRUE(seen.editOverStatus);
    EXPECT_TRUE(seen.statusHidden);
    EXPECT_TRUE(seen.offForNoDrive) << "OK only for a fixed drive";
    EXPECT_TRUE(seen.onForFixed);
    EXPECT_NE(seen.askedMissing.find("does not exist"), std::string::npos) << seen.askedMissing;
    EXPECT_TRUE(seen.openAfterNo);
    EXPECT_NE(seen.toldTooLong.find("is invalid"), std::string::npos) << seen.toldTooLong;
    EXPECT_TRUE(seen.openAfterTooLong);
    EXPECT_EQ(GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES);

    // Starts at a folder that exists, so the empty result can come only from the cancel and not
    // from a bad initial path.
    CFolderBrowseDlg cancelled("Recording Folder", "Choose the folder", target, nullptr);
    WindowDriver cancel([&](DWORD thread) {
        HWND d = WaitForThreadWindow(thread, "#32770", "Recording Folder", 5000);
        if (!d)
            return false;
        Sleep(200);
        return PostClick(d, IDCANCEL);
    });
    EXPECT_EQ(cancelled.DoModal(), "");
    EXPECT_TRUE(cancel.Finish());
}
