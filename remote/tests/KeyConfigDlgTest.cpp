// The key configuration dialog and "Add Customize IR Key" on the screen, in
// a folder holding the shipped key-map files: the remote type and its
// picture, the rows marked per remote, the window maps (choose, add,
// delete), "Default", double clicks, the save on OK and what it writes when
// a file cannot be written, and "&Option" of the management window.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IRKeyConfigDlg.h"
#include "KeyConfigTestSupport.h"
#include "KeyMap.h"
#include "KeyTables.h"
#include "ProfileFile.h"
#include "RemoteManagementWnd.h"
#include "RemoteTestSupport.h"
#include "SafeFile.h"

using namespace tvx::guitest;
using namespace remotetest;
using namespace keyconfigtest;

namespace {

// The per-user key, under HKEY_CURRENT_USER, whose "RemoteType" value the tests seed before a
// dialog opens and read back after it closes.
const char kRemoteKey[] = "Software\\Telvix\\TelvixRemote";

// The body colour of each remote picture (type 1, 2, 3).
const COLORREF kBodies[3] = {RGB(190, 194, 200), RGB(52, 54, 60), RGB(34, 52, 92)};

// Lists the plain files of a folder by name. Subfolders are skipped, so the root that holds just
// "program" gives an empty list. The result is sorted because FindFirstFile promises no order, and
// the tests compare whole lists taken before and after an action. A folder that cannot be searched
// also gives an empty list.
std::vector<std::string> FolderFiles(const std::string& folder)
{
    std::vector<std::string> files;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return files;
    // FindFirstFileA has already filled fd with the first entry, so the body must run once before
    // FindNextFileA overwrites it.
    do
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    std::sort(files.begin(), files.end());
    return files;
}

// Each test gets its own folder with the key maps and a management window on it. Run then opens
// the dialog, and the dialog object stays alive after its window has closed, so a test can still
// read its m_windowKeyMaps and strings.
class KeyConfigDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplayAvailable());
        WipeRemoteKeys();
        root = FreshFolder("telvix key config test");
        // The key maps lie one level below root on purpose: a name such as "..\outside" that
        // escaped the folder would leave its file in root, where FolderFiles(root) shows it.
        folder = root + "\\program";
        CreateDirectoryA(folder.c_str(), nullptr);
        // A failed ASSERT here skips the test body but not TearDown, which therefore has to cope
        // with wnd and dlg still being null.
        ASSERT_TRUE(CopyShippedKeyMaps(folder));
        wnd = std::make_unique<CRemoteManagementWnd>(folder.c_str());
    }
    void TearDown() override
    {
        // The dialog was built with a pointer to the management window, so it is destroyed before
        // that window.
        dlg.reset();
        wnd.reset();
        // Some tests mark a map read-only, and some may end before they undo it. Windows refuses
        // to delete or overwrite a read-only file, so the attribute is cleared for whoever empties
        // this folder next.
        for (const std::string& f : FolderFiles(folder))
            SetFileAttributesA((folder + "\\" + f).c_str(), FILE_ATTRIBUTE_NORMAL);
        WipeRemoteKeys();
        PumpMessages(50);
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    std::string File(const std::string& name) const { return ReadText(Path(name)); }

    // A window map of three rows, listed after the general one.
    void AddMediaCenter()
    {
        // The values are written without quotes, which lets OkWritesTheChosenWindowsMapQuoted see
        // that a save puts them in. Row [00] has empty values, to cover that case too.
        ASSERT_TRUE(WriteText(Path("Media Center.inf"),
                              "[00]\r\nKeyName=DVR/TV\r\nOperation=\r\nArgument=\r\n"
                              "[01]\r\nKeyName=DVD/VCD\r\nOperation=Run .exe\r\n"
                              "Argument=C:\\Media\\player.exe\r\n"
                              "[02]\r\nKeyName=Last\r\nOperation=HID Key\r\nArgument=Up\r\n"));
        // Appended to the shipped list rather than replacing it: the general map stays entry 0 in
        // the combo and this one becomes entry 1, the indexes the tests choose by.
        ASSERT_TRUE(
            WriteText(Path(tvx::kWindowListFile),
                      File(tvx::kWindowListFile) + tvx::FormatWindowKeyMap({"Media Center", "Media Center.inf"})));
        // Run hands wnd->m_windowKeyMaps to the dialog, so the management window has to read the
        // changed list file before that.
        wnd->LoadWindowKeyMaps();
    }

    // Runs the dialog modally (as "&Option" does, the management window
    // pointing at it); steps drive it from another thread and end it.
    INT_PTR Run(const std::function<bool(HWND dlg, DWORD thread)>& steps)
    {
        // A fresh dialog for each call, since some tests run it twice or more. It replaces the
        // previous one and is kept until the next call or TearDown.
        dlg = std::make_unique<CIRKeyConfigDlg>(wnd.get(), wnd->m_windowKeyMaps);
        // Set before DoModal so that the check after it means something: the pointer starts
        // non-null here and has to be null once the window has gone.
        wnd->m_pKeyConfigDlg = dlg.get();
        // The driver has to exist before DoModal, which does not return until the dialog ends. If
        // the dialog never shows, h is null and the steps are not run at all. Steps must close the
        // dialog themselves, with OK or Cancel, or DoModal goes on waiting.
        WindowDriver drive([&](DWORD thread) {
            HWND h = WaitDialog(thread, kConfigTitle);
            return h && steps(h, thread);
        });
        const INT_PTR result = dlg->DoModal();
        // The steps write into the test's local variables from the other thread. Tests read those
        // after Run has returned, and so after Finish.
        EXPECT_TRUE(drive.Finish());
        EXPECT_EQ(wnd->m_pKeyConfigDlg, nullptr); // cleared as the window went
        return result;
    }

    // "add..." with a name typed; the add dialog's window.
    static HWND StartAdd(HWND h, DWORD thread, const char* name)
    {
        // Posted, not sent: the click opens a second modal dialog, and a sent message would not
        // return until that dialog had ended, leaving nobody to fill it in.
        PostClick(h, IDC_KEY_ADD);
        HWND add = WaitDialog(thread, kAddTitle);
        if (add) {
            // The name has to be in the field before OK is posted. What follows depends on the
            // name: the add dialog may close or a message box may come up, so the caller checks
            // the returned handle with IsWindow. A null return means that the add dialog never
            // appeared.
            SetDlgItemTextA(add, IDC_WINDOW_NAME, name);
            PostClick(add, IDOK);
        }
        return add;
    }

    std::string root, folder;
    std::unique_ptr<CRemoteManagementWnd> wnd;
    std::unique_ptr<CIRKeyConfigDlg> dlg;
};

} // namespace

// Opens the dialog on four registry states and cancels it each time. The combo index is the stored
// type less one, so type 3 selects entry 2. A missing value is written as 1 just by opening the
// dialog, Cancel or not, while the out-of-range 7 is shown as entry 0 yet stays 7 in the registry.
TEST_F(KeyConfigDlgTest, RemoteTypeFromTheRegistry)
{
    const struct {
        const char* what;
        // Wider than the DWORD in the registry, so that -1 can mean "no value" without taking a
        // possible stored one.
        long long stored; // -1: none
        int selection;
        long long afterwards;
    } cases[] = {
        {"missing: written as 1", -1, 0, 1},
        {"a stored 7 shows type 1 and stays", 7, 0, 7},
        {"type 2", 2, 1, 2},
        {"type 3", 3, 2, 3},
    };
    for (const auto& c : cases) {
        // The whole key goes before each case; otherwise the 1 written in the first case, or a
        // later stored type, would carry over into the next.
        RegDeleteTreeA(HKEY_CURRENT_USER, kRemoteKey);
        if (c.stored >= 0)
            SetDword(HKEY_CURRENT_USER, kRemoteKey, "RemoteType", static_cast<DWORD>(c.stored));
        // Neither an entry nor CB_ERR (-1) equals -2, so steps that never ran cannot pass for a
        // selection.
        int sel = -2;
        COLORREF body = 0;
        std::vector<std::string> names;
        const INT_PTR r = Run([&](HWND h, DWORD) {
            sel = ComboSel(h, IDC_REMOTE_TYPE);
            names = ComboItems(h, IDC_REMOTE_TYPE);
            // One pixel inside the remote's body is enough to tell the pictures apart, as the
            // three entries of kBodies differ. It is read in the steps because the window is gone
            // once Run returns.
            body = ClientPixel(Item(h, IDC_REMOTE_PICTURE), 14, 300);
            return SendClick(h, IDCANCEL);
        });
        EXPECT_EQ(r, IDCANCEL) << c.what;
        EXPECT_EQ(sel, c.selection) << c.what;
        EXPECT_EQ(body, kBodies[c.selection]) << c.what;
        EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kRemoteKey, "RemoteType"), c.afterwards) << c.what;
        EXPECT_EQ(names, (std::vector<std::string>{"37-key normal IR remote control", "44-key card IR remote control",
                                                   "32-key card IR remote control"}));
    }
}

// Each remote: its picture, and exactly the rows of its keys marked. The
// choice reaches the registry only through OK.
TEST_F(KeyConfigDlgTest, RowsMarkedPerRemote)
{
    // Mismatches are gathered and judged after Run, so one wrong row does not keep the remaining
    // rows and remotes from being checked.
    std::vector<std::string> wrong;
    COLORREF bodies[3] = {};
    int rows = 0;
    std::string first[3];
    Run([&](HWND h, DWORD) {
        rows = RowCount(h);
        for (int c = 0; c < 3; ++c)
            first[c] = RowText(h, 0, c);
        const char* shots[3] = {"keyconfig_remote37", "keyconfig_remote44", "keyconfig_remote32"};
        for (int type = 0; type < 3; ++type) {
            Choose(h, IDC_REMOTE_TYPE, type);
            for (int i = 0; i < tvx::kKeyMapEntries; ++i) {
                // Mask has one bit per remote, counted from the combo index: type 0 tests bit 1,
                // type 1 tests 2 and type 2 tests 4. A key found on several remotes has several
                // bits set, so the test is for the bit and not for equality.
                const bool mine = (tvx::g_DefaultKeyTable[i].Mask & (1u << type)) != 0;
                if (RowSelected(h, i) != mine)
                    wrong.push_back("type " + std::to_string(type + 1) + " row " + std::to_string(i));
            }
            bodies[type] = ClientPixel(Item(h, IDC_REMOTE_PICTURE), 14, 300);
            SaveWindowPng(h, ScreenshotPath(shots[type]).c_str());
        }
        return SendClick(h, IDCANCEL);
    });
    EXPECT_EQ(rows, tvx::kKeyMapEntries);
    EXPECT_EQ(first[0], "DVR/TV");
    EXPECT_EQ(first[1], "");
    // wrong.front() is evaluated only if the check fails, because the streamed message belongs to
    // the macro's failure branch. It is therefore not called on an empty vector.
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    for (int type = 0; type < 3; ++type)
        EXPECT_EQ(bodies[type], kBodies[type]) << type;
    // SetUp wiped the registry, so opening the dialog wrote 1. The last choice was index 2, which
    // OK would have stored as 3; Cancel must leave the 1.
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kRemoteKey, "RemoteType"), 1);
}

// Saves twice in one folder: first the window's map, then the general one. The order matters,
// since the first round also checks that the general map is unchanged, and the second round edits
// it.
TEST_F(KeyConfigDlgTest, OkWritesTheChosenWindowsMapQuoted)
{
    AddMediaCenter();
    const std::string general = File(tvx::kGeneralKeyMapFile);
    const struct {
        const char* what;
        int entry;
        const char* file;
    } cases[] = {{"Media Center", 1, "Media Center.inf"}, {"General IR Configure", 0, tvx::kGeneralKeyMapFile}};
    for (const auto& c : cases) {
        bool defaultOnOpen = false, defaultNow = true;
        int rows = 0;
        const INT_PTR r = Run([&](HWND h, DWORD) {
            defaultOnOpen = Enabled(h, IDC_KEY_DEFAULT);
            // Entry 1 is chosen first in both rounds, so the general round really leaves the
            // general map and comes back to it instead of staying on the entry it opened with.
            Choose(h, IDC_WINDOW_COMBO, 1);
            Choose(h, IDC_WINDOW_COMBO, c.entry);
            defaultNow = Enabled(h, IDC_KEY_DEFAULT);
            rows = RowCount(h);
            // Index 2 is the 32-key remote, which OK stores as 3. Column 2 of the list is the
            // argument, so the edit below has to end up as Argument in section [02].
            Choose(h, IDC_REMOTE_TYPE, 2);
            SetRowText(h, 2, 2, "Edited");
            return SendClick(h, IDOK);
        });
        EXPECT_EQ(r, IDOK) << c.what;
        EXPECT_TRUE(defaultOnOpen);
        // "Default" is available for the general map alone: choosing entry 1 disables it and
        // returning to entry 0 enables it again.
        EXPECT_EQ(defaultNow, c.entry == 0) << c.what;
        EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kRemoteKey, "RemoteType"), 3);
        if (c.entry == 1) {
            EXPECT_EQ(rows, 3);
            // The whole file is compared: the two unedited rows come back with their old values,
            // and quotes are put around each value, even the empty ones.
            EXPECT_EQ(File(c.file), "[00]\r\nKeyName=\"DVR/TV\"\r\nOperation=\"\"\r\nArgument=\"\"\r\n"
                                    "[01]\r\nKeyName=\"DVD/VCD\"\r\nOperation=\"Run .exe\"\r\n"
                                    "Argument=\"C:\\Media\\player.exe\"\r\n"
                                    "[02]\r\nKeyName=\"Last\"\r\nOperation=\"HID Key\"\r\nArgument=\"Edited\"\r\n");
            EXPECT_EQ(File(tvx::kGeneralKeyMapFile), general);
        } else {
            EXPECT_EQ(rows, tvx::kKeyMapEntries);
            tvx::CProfileFile f;
            ASSERT_TRUE(f.Load(Path(c.file)));
            // The general map is checked in two ways. Reading it back proves that the parser takes
            // the quotes off again ("Edited"), and the search in the raw text proves that they are
            // in the file.
            tvx::KeyMapEntry back[tvx::kKeyMapEntries];
            EXPECT_EQ(tvx::ReadKeyMap(f, back), tvx::kKeyMapEntries);
            EXPECT_EQ(back[2].Argument, "Edited");
            // An untouched row far from the edit, with backslashes and a path in it, must survive
            // the save unchanged.
            EXPECT_EQ(back[32].Argument, "C:\\Windows\\ehome\\ehshell.exe");
            EXPECT_NE(File(c.file).find("[02]\r\nKeyName=\"Last Chan/Previous Chapter\"\r\nOperation=\"HID "
                                        "Key\"\r\nArgument=\"Edited\"\r\n"),
                      std::string::npos);
        }
    }
}

// "Default" replaces the rows on the screen, including their number, but writes nothing: after
// Cancel the one-row map is still on disk.
TEST_F(KeyConfigDlgTest, DefaultLoadsTheDefaultMapIntoTheList)
{
    // One row in place of the full table makes the effect countable, as the list must go from 1
    // row to kKeyMapEntries.
    ASSERT_TRUE(
        WriteText(Path(tvx::kGeneralKeyMapFile), "[00]\r\nKeyName=Only\r\nOperation=HID Key\r\nArgument=Q\r\n"));
    int before = 0, after = 0;
    std::string arg;
    Run([&](HWND h, DWORD) {
        before = RowCount(h);
        // This click can be sent, because it opens no further dialog. By the time it returns the
        // list has been refilled and can be read without waiting.
        SendClick(h, IDC_KEY_DEFAULT);
        after = RowCount(h);
        arg = RowText(h, 2, 2);
        return SendClick(h, IDCANCEL);
    });
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, tvx::kKeyMapEntries);
    EXPECT_EQ(arg, "Prev Track");
    EXPECT_EQ(File(tvx::kGeneralKeyMapFile), "[00]\r\nKeyName=Only\r\nOperation=HID Key\r\nArgument=Q\r\n");
}

// The hidden "Load": its browse cancelled, the default map's texts go into
// the rows the list has; OK still saves into the chosen window's map.
TEST_F(KeyConfigDlgTest, HiddenLoadFillsTheRowsOfTheChosenMap)
{
    // Two rows with names that the default map does not use: the number of rows shows that the
    // list did not grow, and the names show that its texts were replaced.
    ASSERT_TRUE(WriteText(Path(tvx::kGeneralKeyMapFile), "[00]\r\nKeyName=a\r\nOperation=\r\nArgument=\r\n"
                                                         "[01]\r\nKeyName=b\r\nOperation=\r\nArgument=\r\n"));
    bool shown = true, enabled = true;
    int rows = 0;
    std::string row1[3];
    const INT_PTR r = Run([&](HWND h, DWORD thread) {
        shown = Visible(h, IDC_KEY_LOAD);
        enabled = Enabled(h, IDC_KEY_LOAD);
        // The command goes straight to the dialog because the button is disabled and would ignore
        // a click. It is posted since the browse window is modal and would hold a sent message.
        PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_KEY_LOAD, BN_CLICKED),
                     reinterpret_cast<LPARAM>(Item(h, IDC_KEY_LOAD)));
        HWND open = WaitDialog(thread, "Open File");
        if (!open)
            return false;
        PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
        // The closing of the browse window is not enough to wait for, as the rows are filled after
        // it. Row 1 changing from "b" to "DVD/VCD" shows that the filling has got that far.
        if (!WaitFor([&] { return !IsWindow(open) && RowText(h, 1, 0) == "DVD/VCD"; }, 5000))
            return false;
        rows = RowCount(h);
        for (int c = 0; c < 3; ++c)
            row1[c] = RowText(h, 1, c);
        return SendClick(h, IDOK);
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(row1[0], "DVD/VCD");
    // Although the default map has many more rows, the two the list had are what OK writes, as
    // sections [00] and [01].
    EXPECT_EQ(File(tvx::kGeneralKeyMapFile), "[00]\r\nKeyName=\"DVR/TV\"\r\nOperation=\"\"\r\nArgument=\"\"\r\n"
                                             "[01]\r\nKeyName=\"DVD/VCD\"\r\nOperation=\"\"\r\nArgument=\"\"\r\n");
}

// Missing files and keys: an empty combo or list, the readers' defaults.
// Without a window list there is no window to save into: OK refuses.
TEST_F(KeyConfigDlgTest, MissingFilesAndKeys)
{
    // Both files exist but lack keys: the map row has no Operation or Argument, and the list
    // section has no WindowName. Each gap shows as the reader's own text, "No Find Key" or "No
    // Find Name", and not as an empty string.
    ASSERT_TRUE(WriteText(Path(tvx::kGeneralKeyMapFile), "[00]\r\nKeyName=Only a name\r\n"));
    ASSERT_TRUE(WriteText(Path(tvx::kWindowListFile), "[General IR Configure]\r\nFileName=generalirconfig.inf\r\n"));
    wnd->LoadWindowKeyMaps();
    std::vector<std::string> combo;
    std::string op, arg;
    Run([&](HWND h, DWORD) {
        combo = ComboItems(h, IDC_WINDOW_COMBO);
        op = RowText(h, 0, 1);
        arg = RowText(h, 0, 2);
        return SendClick(h, IDCANCEL);
    });
    EXPECT_EQ(combo, std::vector<std::string>{"No Find Name"});
    EXPECT_EQ(op, "No Find Key");
    EXPECT_EQ(arg, "No Find Key");

    // The second part removes both files. The management window reloads so that the dialog is
    // given an empty list of windows.
    DeleteFileA(Path(tvx::kWindowListFile).c_str());
    DeleteFileA(Path(tvx::kGeneralKeyMapFile).c_str());
    wnd->LoadWindowKeyMaps();
    // Zero is the expected answer for both, so they start at -1 to show that the steps really read
    // them.
    int items = -1, rows = -1;
    std::string message;
    const INT_PTR r = Run([&](HWND h, DWORD thread) {
        items = static_cast<int>(ComboItems(h, IDC_WINDOW_COMBO).size());
        rows = RowCount(h);
        // Posted because the refusal is a message box, which would hold a sent click until it was
        // dismissed, and dismissing it is this thread's next step.
        PostClick(h, IDOK);
        message = DismissMessageBox(thread, kMessageCaption);
        return SendClick(h, IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(items, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(message.empty());
    // The refused OK must not create the two deleted files again: just the two other shipped maps
    // are left.
    EXPECT_EQ(FolderFiles(folder), (std::vector<std::string>{"defaultirconfig.inf", "emptyirconfig.inf"}));
}

// An empty name closes the add dialog and changes nothing, unlike the names in
// RefusedNamesWriteNothing, which keep it open with a message.
TEST_F(KeyConfigDlgTest, AddWithAnEmptyNameWritesNothing)
{
    AddMediaCenter();
    // Taken after AddMediaCenter, so the added map belongs to both sides of the comparison.
    const std::vector<std::string> files = FolderFiles(folder);
    const std::string list = File(tvx::kWindowListFile);
    std::vector<std::string> before, after;
    bool closed = false;
    Run([&](HWND h, DWORD thread) {
        before = ComboItems(h, IDC_WINDOW_COMBO);
        HWND add = StartAdd(h, thread, "");
        closed = add && WaitFor([&] { return !IsWindow(add); }, 5000);
        after = ComboItems(h, IDC_WINDOW_COMBO);
        return SendClick(h, IDCANCEL);
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(after, before);
    EXPECT_EQ(dlg->m_windowKeyMaps.size(), 2u);
    EXPECT_EQ(FolderFiles(folder), files);
    EXPECT_EQ(File(tvx::kWindowListFile), list);
}

// A longer title that begins with the new one is listed first: the new
// entry itself is chosen, so OK saves the new map into its own file.
TEST_F(KeyConfigDlgTest, AddANewWindowWritesItsFileSectionAndEntry)
{
    ASSERT_TRUE(
        WriteText(Path(tvx::kWindowListFile),
                  File(tvx::kWindowListFile) + tvx::FormatWindowKeyMap({"Media Notes Pro", "Media Notes Pro.inf"})));
    wnd->LoadWindowKeyMaps();
    std::vector<std::string> combo;
    int sel = -1, rows = 0;
    bool defaultEnabled = true;
    std::string op;
    Run([&](HWND h, DWORD thread) {
        // The steps of StartAdd are spelled out here because the picture has to be taken with the
        // name typed in and before OK closes the dialog.
        PostClick(h, IDC_KEY_ADD);
        HWND add = WaitDialog(thread, kAddTitle);
        if (!add)
            return false;
        SetDlgItemTextA(add, IDC_WINDOW_NAME, "Media Notes");
        SaveWindowPng(add, ScreenshotPath("keyconfig_add_window").c_str());
        PostClick(add, IDOK);
        // Both conditions are needed: the new title can be in the combo a moment before it is
        // selected, and the rows and the "Default" state read below belong to the selected entry.
        if (!WaitFor([&] { return ComboItems(h, IDC_WINDOW_COMBO).size() == 3 && ComboSel(h, IDC_WINDOW_COMBO) >= 0; },
                     5000))
            return false;
        combo = ComboItems(h, IDC_WINDOW_COMBO);
        sel = ComboSel(h, IDC_WINDOW_COMBO);
        rows = RowCount(h);
        op = RowText(h, 5, 1);
        defaultEnabled = Enabled(h, IDC_KEY_DEFAULT);
        return SendClick(h, IDCANCEL);
    });
    EXPECT_EQ(combo, (std::vector<std::string>{"General IR Configure", "Media Notes Pro", "Media Notes"}));
    // A prefix search, as CB_SELECTSTRING does, would stop at entry 1, "Media Notes Pro", when
    // asked for "Media Notes". Entry 2 proves an exact choice.
    EXPECT_EQ(sel, 2);
    EXPECT_EQ(rows, tvx::kKeyMapEntries);
    EXPECT_EQ(op, "");
    EXPECT_FALSE(defaultEnabled);
    // ASSERT rather than EXPECT, as the next lines index element 2 and must not run on a shorter
    // list.
    ASSERT_EQ(dlg->m_windowKeyMaps.size(), 3u);
    EXPECT_EQ(dlg->m_windowKeyMaps[2].WindowName, "Media Notes");
    EXPECT_EQ(dlg->m_windowKeyMaps[2].FileName, "Media Notes.inf");
    // Written at once, kept after Cancel: the map from the empty template,
    // the list's section.
    tvx::CProfileFile map;
    ASSERT_TRUE(map.Load(Path("Media Notes.inf")));
    tvx::KeyMapEntry rowsRead[tvx::kKeyMapEntries];
    EXPECT_EQ(tvx::ReadKeyMap(map, rowsRead), tvx::kKeyMapEntries);
    // The empty template supplies the key names but no actions: row 12 is called "UP" and has no
    // operation.
    EXPECT_EQ(rowsRead[12].KeyName, "UP");
    EXPECT_EQ(rowsRead[12].Operation, "");
    EXPECT_NE(File(tvx::kWindowListFile)
                  .find("[Media Notes]\r\nWindowName=\"Media Notes\"\r\nFileName=\"Media Notes.inf\"\r\n"),
              std::string::npos);
}

// Names that cannot be a plain file and section name beside the program,
// or that have a map already, and a map file that cannot be written: a
// message, the add dialog stays open, nothing is written.
TEST_F(KeyConfigDlgTest, RefusedNamesWriteNothing)
{
    AddMediaCenter();
    // The file exists but is not in the window list, so "Locked" is not turned down as a title
    // already in use. It gets as far as the write, which the read-only attribute makes fail.
    ASSERT_TRUE(WriteText(Path("Locked.inf"), "[00]\r\nKeyName=mine\r\n"));
    SetFileAttributesA(Path("Locked.inf").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::vector<std::string> files = FolderFiles(folder);
    const std::string list = File(tvx::kWindowListFile);
    // By group: separators and a drive colon, a wildcard, a space at either end, a final dot,
    // brackets that would break a section header, a control character, double dots, titles already
    // listed, and the file that cannot be written. "media center" differs from the listed "Media
    // Center" in case alone, so the comparison must ignore case.
    const char* const names[] = {"..\\outside",  "sub/x", "C:x",     "what?", " lead", "trail ",
                                 "dot.",         "a[b]",  "tab\tin", "..",    "x..y",  "General IR Configure",
                                 "media center", "Locked"};
    std::vector<std::string> unrefused;
    Run([&](HWND h, DWORD thread) {
        for (const char* name : names) {
            HWND add = StartAdd(h, thread, name);
            if (!add)
                return false;
            const std::string message = DismissMessageBox(thread, kMessageCaption);
            // A refusal has two parts, a message and an add dialog that is still open; a name that
            // lacks either one is noted.
            if (message.empty() || !IsWindow(add))
                unrefused.push_back(name);
            // The add dialog is found by its title, so the old one must be gone before the next
            // name, or StartAdd could pick up the wrong window.
            SendClick(add, IDCANCEL);
            if (!WaitFor([&] { return !IsWindow(add); }, 5000))
                return false;
        }
        return SendClick(h, IDCANCEL);
    });
    EXPECT_TRUE(unrefused.empty()) << unrefused.front();
    EXPECT_EQ(FolderFiles(folder), files);
    // "..\outside" would have put its file here, one level above the program folder.
    EXPECT_EQ(FolderFiles(root), std::vector<std::string>{});
    EXPECT_EQ(File(tvx::kWindowListFile), list);
    EXPECT_EQ(File("Locked.inf"), "[00]\r\nKeyName=mine\r\n");
    EXPECT_EQ(dlg->m_windowKeyMaps.size(), 2u);
}

// Deleting works on the list file alone and at once. The general entry cannot be deleted; deleting
// another one selects entry 0 again, with its rows and an enabled "Default".
TEST_F(KeyConfigDlgTest, DeleteRemovesOnlyTheListEntry)
{
    AddMediaCenter();
    const std::string list = File(tvx::kWindowListFile);
    std::vector<std::string> afterGeneral, afterMedia;
    int sel = -1, rows = 0;
    bool defaultEnabled = false;
    std::string listAfterGeneral;
    Run([&](HWND h, DWORD) {
        SendClick(h, IDC_KEY_DELETE); // "General IR Configure": nothing
        afterGeneral = ComboItems(h, IDC_WINDOW_COMBO);
        // Read between the two deletions, since the second one changes the same file.
        listAfterGeneral = File(tvx::kWindowListFile);
        Choose(h, IDC_WINDOW_COMBO, 1);
        SendClick(h, IDC_KEY_DELETE);
        afterMedia = ComboItems(h, IDC_WINDOW_COMBO);
        sel = ComboSel(h, IDC_WINDOW_COMBO);
        rows = RowCount(h);
        defaultEnabled = Enabled(h, IDC_KEY_DEFAULT);
        return SendClick(h, IDCANCEL);
    });
    EXPECT_EQ(afterGeneral, (std::vector<std::string>{"General IR Configure", "Media Center"}));
    EXPECT_EQ(listAfterGeneral, list);
    EXPECT_EQ(afterMedia, std::vector<std::string>{"General IR Configure"});
    EXPECT_EQ(sel, 0);
    EXPECT_EQ(rows, tvx::kKeyMapEntries);
    EXPECT_TRUE(defaultEnabled);
    ASSERT_EQ(dlg->m_windowKeyMaps.size(), 1u);
    // Cancel keeps the deletion; the window's map stays on disk.
    EXPECT_EQ(File(tvx::kWindowListFile).find("Media Center"), std::string::npos);
    EXPECT_NE(File(tvx::kWindowListFile).find("[General IR Configure]"), std::string::npos);
    EXPECT_FALSE(File("Media Center.inf").empty());
}

// Row 37 lacks the chosen remote's mark and must not open the set dialog. Row 12 is edited with
// OK, and row 14 is changed but cancelled.
TEST_F(KeyConfigDlgTest, DoubleClicksOnRows)
{
    bool unmarkedHeld = true, unmarkedOpened = true;
    std::string keyName, opText, hidText;
    std::string afterOk[2], afterCancel[2];
    Run([&](HWND h, DWORD thread) {
        // Row 37 ("Recall") is not on the 37-key remote.
        unmarkedHeld = !DoubleClickRow(h, 37, 3000);
        // A modal set dialog would show in two ways, by holding up the double click and by its
        // window. Both are checked.
        unmarkedOpened = FindThreadWindow(thread, "#32770", kSetTitle) != nullptr;
        PostDoubleClickRow(h, 12);
        HWND set = WaitDialog(thread, kSetTitle);
        if (!set)
            return false;
        // Read before anything is typed: the set dialog must open with the texts of the row that
        // was clicked.
        keyName = GetItemText(set, IDC_KEY_NAME);
        opText = GetItemText(set, IDC_OPERATION);
        hidText = GetItemText(set, IDC_HID_KEY);
        SetDlgItemTextA(set, IDC_HID_KEY, "Down");
        PostClick(set, IDOK);
        if (!WaitFor([&] { return !IsWindow(set); }, 5000))
            return false;
        afterOk[0] = RowText(h, 12, 1);
        afterOk[1] = RowText(h, 12, 2);
        // Cancel changes nothing.
        PostDoubleClickRow(h, 14);
        set = WaitDialog(thread, kSetTitle);
        if (!set)
            return false;
        // A real change is made before Cancel, otherwise an unchanged row 14 would prove nothing.
        Choose(set, IDC_OPERATION, 0);
        PostClick(set, IDCANCEL);
        if (!WaitFor([&] { return !IsWindow(set); }, 5000))
            return false;
        afterCancel[0] = RowText(h, 14, 1);
        afterCancel[1] = RowText(h, 14, 2);
        return SendClick(h, IDCANCEL);
    });
    EXPECT_FALSE(unmarkedHeld);
    EXPECT_FALSE(unmarkedOpened);
    EXPECT_EQ(keyName, "UP");
    EXPECT_EQ(opText, "HID Key");
    EXPECT_EQ(hidText, "Up");
    EXPECT_EQ(afterOk[0], "HID Key");
    EXPECT_EQ(afterOk[1], "Down");
    EXPECT_EQ(afterCancel[0], "HID Key");
    EXPECT_EQ(afterCancel[1], "Down");
    EXPECT_TRUE(dlg->m_strOperation.IsEmpty());
    EXPECT_TRUE(dlg->m_strArgument.IsEmpty());
}

// A map that cannot be written, and a window name from the list that cannot
// name a file: a message, the dialog stays open with its edits.
TEST_F(KeyConfigDlgTest, UnwritableFilesKeepTheDialogOpen)
{
    // The title holds "..\" while its FileName is a plain, existing file. The refusal therefore
    // has to come from the window name, which is what the second message is searched for.
    ASSERT_TRUE(WriteText(Path(tvx::kWindowListFile),
                          File(tvx::kWindowListFile) + tvx::FormatWindowKeyMap({"..\\escape", "escape.inf"})));
    ASSERT_TRUE(WriteText(Path("escape.inf"), "[00]\r\nKeyName=x\r\n"));
    wnd->LoadWindowKeyMaps();
    const std::string general = File(tvx::kGeneralKeyMapFile);
    SetFileAttributesA(Path(tvx::kGeneralKeyMapFile).c_str(), FILE_ATTRIBUTE_READONLY);
    std::string firstMessage, secondMessage, kept;
    bool openAfterFirst = false, openAfterSecond = false;
    long long typeAfterFailure = 0;
    const INT_PTR r = Run([&](HWND h, DWORD thread) {
        SetRowText(h, 3, 2, "Edited");
        Choose(h, IDC_REMOTE_TYPE, 1);
        PostClick(h, IDOK);
        firstMessage = DismissMessageBox(thread, kMessageCaption);
        // The remote type was changed to index 1 before the failed OK. The registry must still
        // hold 1 and not 2: the type is not stored when the map cannot be saved.
        typeAfterFailure = GetDword(HKEY_CURRENT_USER, kRemoteKey, "RemoteType");
        openAfterFirst = IsWindowVisible(h) != FALSE;
        kept = RowText(h, 3, 2);
        Choose(h, IDC_WINDOW_COMBO, 1);
        PostClick(h, IDOK);
        secondMessage = DismissMessageBox(thread, kMessageCaption);
        openAfterSecond = IsWindowVisible(h) != FALSE;
        Choose(h, IDC_WINDOW_COMBO, 0);
        // Switching windows loads the rows of the chosen map, so the edit has to be made again
        // after returning to entry 0.
        SetRowText(h, 3, 2, "Edited");
        // Made writable while the dialog is still open, so that the same dialog which failed
        // before can now save.
        SetFileAttributesA(Path(tvx::kGeneralKeyMapFile).c_str(), FILE_ATTRIBUTE_NORMAL);
        return SendClick(h, IDOK);
    });
    EXPECT_NE(firstMessage.find(tvx::kGeneralKeyMapFile), std::string::npos) << firstMessage;
    EXPECT_TRUE(openAfterFirst);
    EXPECT_EQ(kept, "Edited");
    EXPECT_NE(secondMessage.find("..\\escape"), std::string::npos) << secondMessage;
    EXPECT_TRUE(openAfterSecond);
    EXPECT_EQ(typeAfterFailure, 1);
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kRemoteKey, "RemoteType"), 2);
    EXPECT_EQ(FolderFiles(root), std::vector<std::string>{});
    tvx::CProfileFile f;
    ASSERT_TRUE(f.Load(Path(tvx::kGeneralKeyMapFile)));
    EXPECT_EQ(f.GetString("03", "Argument", "?"), "Edited");
}

// "&Option": one dialog, brought forward when chosen again; OK reloads the
// management window's maps.
TEST_F(KeyConfigDlgTest, OptionOpensOneDialogAndReloadsAfterOk)
{
    wnd->m_pKeySink = nullptr;
    int open = 0;
    bool pointed = false;
    // Run is not used here: the dialog has to be created by the management window's own command,
    // with the driver already waiting for it.
    WindowDriver drive([&](DWORD thread) {
        HWND h = WaitDialog(thread, kConfigTitle);
        if (!h)
            return false;
        pointed = wnd->m_pKeyConfigDlg != nullptr;
        // Sent from the driver thread while the first dialog is open. When it returns, the second
        // choice has been dealt with, so the count below cannot miss a late second dialog.
        SendMessageA(wnd->m_hWnd, WM_COMMAND, ID_TRAY_OPTION, 0);
        EnumThreadWindows(
            thread,
            [](HWND w, LPARAM lp) -> BOOL {
                char t[64] = {};
                GetWindowTextA(w, t, sizeof(t));
                if (strcmp(t, kConfigTitle) == 0)
                    ++*reinterpret_cast<int*>(lp);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&open));
        SetRowText(h, 5, 2, "Q");
        return SendClick(h, IDOK);
    });
    // This call blocks as long as the dialog is open, because the command runs it modally; the
    // driver ends it with OK.
    wnd->SendMessage(WM_COMMAND, ID_TRAY_OPTION);
    EXPECT_TRUE(drive.Finish());
    EXPECT_TRUE(pointed);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(wnd->m_pKeyConfigDlg, nullptr);
    // The test does not reload anything itself, so "Q" in the global map shows that the command
    // did so after OK.
    EXPECT_EQ(g_KeyMap[5].Argument, "Q");
}

// A general key map cut inside a row and followed by random bytes: the list
// shows the valid rows only, one warning names the file and where the
// damaged one is kept, and the file holds the valid rows afterwards.
TEST_F(KeyConfigDlgTest, DamagedKeyMapShowsItsValidRowsAndOneWarning)
{
    // Rows 00 and 01 are whole. Row 02 is cut in the middle of its second key name, so it keeps
    // its KeyName and has no Operation.
    std::string text = "[00]\r\nKeyName=\"DVR/TV\"\r\nOperation=\"\"\r\nArgument=\"\"\r\n"
                       "[01]\r\nKeyName=\"DVD/VCD\"\r\nOperation=\"HID Key\"\r\nArgument=\"Media Stop\"\r\n"
                       "[02]\r\nKeyName=\"Last Chan\"\r\nOpera";
    text += "\x8e\x03\r\n[\x91\x02\xfe]\r\nKeyName=\x07\xc3\x1b\r\n[\xd2\x9a\x7f\x01]\r\nOperation=\x10\x99\r\n";
    ASSERT_TRUE(WriteText(Path(tvx::kGeneralKeyMapFile), text));
    // Looks for a visible message box with the program's caption in this process and gives null if
    // there is none. It searches every top-level window and filters by process, so it does not
    // depend on which thread shows the box. It is used again at the end, to show that no second
    // warning follows.
    auto warning = [] {
        struct Find {
            HWND box = nullptr;
        } f;
        EnumWindows(
            [](HWND w, LPARAM lp) -> BOOL {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                char cls[16] = {}, title[32] = {};
                GetClassNameA(w, cls, sizeof(cls));
                GetWindowTextA(w, title, sizeof(title));
                if (pid == GetCurrentProcessId() && !strcmp(cls, "#32770") && !strcmp(title, kMessageCaption) &&
                    IsWindowVisible(w))
                    reinterpret_cast<Find*>(lp)->box = w;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&f));
        return f.box;
    };
    int rows = 0;
    std::string row1, row2, message;
    Run([&](HWND h, DWORD) {
        HWND box = nullptr;
        if (!WaitFor([&] { return (box = warning()) != nullptr; }, 5000))
            return false;
        Sleep(200);
        SaveWindowPng(box, ScreenshotPath("remote-damaged-keymap-warning").c_str());
        char t[1024] = {};
        // The text of a standard message box is in the static control with the id 0xFFFF.
        GetWindowTextA(GetDlgItem(box, 0xFFFF), t, sizeof(t));
        message = t;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        SaveWindowPng(h, ScreenshotPath("remote-damaged-keymap").c_str());
        rows = RowCount(h);
        row1 = RowText(h, 1, 0) + "|" + RowText(h, 1, 1) + "|" + RowText(h, 1, 2);
        row2 = RowText(h, 2, 0) + "|" + RowText(h, 2, 1);
        return SendClick(h, IDCANCEL);
    });
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(row1, "DVD/VCD|HID Key|Media Stop");
    // The cut row counts as valid because its name is intact; its missing operation reads as "No
    // Find Key".
    EXPECT_EQ(row2, "Last Chan|No Find Key");
    const std::vector<std::string> kept = tvx::DamagedCopiesOf(Path(tvx::kGeneralKeyMapFile));
    ASSERT_EQ(kept.size(), 1u);
    // The copy must hold the damaged text byte for byte, random bytes included, since the original
    // file has been rewritten with the valid rows.
    EXPECT_EQ(ReadText(kept[0]), text);
    EXPECT_NE(message.find("The key map " + Path(tvx::kGeneralKeyMapFile) + " is damaged: 2 rows"), std::string::npos)
        << message;
    EXPECT_NE(message.find("kept as " + kept[0]), std::string::npos) << message;
    // Messages are handled for a while first, so that a second warning would have the chance to
    // appear before the check.
    PumpMessages(300);
    EXPECT_EQ(warning(), nullptr);
    tvx::KeyMapEntry map[tvx::kKeyMapEntries];
    tvx::CProfileFile clean;
    ASSERT_TRUE(clean.Load(Path(tvx::kGeneralKeyMapFile)));
    // Starts at -1 so that the 0 below must come from ReadKeyMap: the rewritten file has three
    // rows and nothing left to leave out.
    int leftOut = -1;
    EXPECT_EQ(tvx::ReadKeyMap(clean, map, &leftOut), 3);
    EXPECT_EQ(leftOut, 0);
}
