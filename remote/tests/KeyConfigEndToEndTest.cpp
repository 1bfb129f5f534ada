// From the dialogs to the dispatch: a window's map is added and one key set
// to "HID Key" "Up" through the dialogs, as the user does it; then
// TelvixRemote.exe, started in HID mode on those files beside it, turns
// that key, posted as a reader posts it, into the key Up at the window of
// that title in front (the test window program's).
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IRKeyConfigDlg.h"
#include "KeyConfigTestSupport.h"
#include "RemoteManagementWnd.h"
#include "RemoteTestSupport.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

using namespace tvx::guitest;
using namespace remotetest;
using namespace keyconfigtest;

namespace {

const char kRemoteKey[] = "Software\\Telvix\\TelvixRemote";
const char kDtv3[] = "Software\\Telvix\\TelvixDTV 3";
// One string in three roles: the name typed into the add dialog, the title of the test window and
// the title awaited in front. The program picks the map by this title, so the three must agree,
// and so must the file name "Media Notes.inf" checked below.
const char kTitle[] = "Media Notes";

// Owns the two handles of a started program. Copying is forbidden because both copies would close
// the same handles. Start is meant for one call per object, as a second would overwrite handles
// still open.
struct Process {
    PROCESS_INFORMATION pi = {};
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process()
    {
        // Zeroed by the initializer, so a null handle means that nothing was started and there is
        // nothing to close.
        if (!pi.hProcess)
            return;
        // A program that was asked to close gets five seconds to leave on its own. One that was
        // not asked, as after a failed ASSERT, is ended by force, so it does not outlive the test.
        if (WaitForSingleObject(pi.hProcess, 5000) == WAIT_TIMEOUT)
            TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    bool Start(const std::string& exe, const std::string& args, const std::string& folder)
    {
        // The path is quoted because the test folders have spaces in their names. CreateProcess
        // takes the command line as a non-const buffer, hence the modifiable string.
        std::string cmd = "\"" + exe + "\" " + args;
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        return CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi) !=
               FALSE;
    }
};

// Finds the window by class and owning process, so a window of the same class in another process
// is not taken. Gives null until the window exists, which lets callers poll it with WaitFor.
HWND ManagementWindowOf(DWORD pid)
{
    struct Ctx {
        DWORD pid;
        HWND found;
    } ctx{pid, nullptr};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            char cls[128] = {};
            DWORD owner = 0;
            GetClassNameA(w, cls, sizeof(cls));
            GetWindowThreadProcessId(w, &owner);
            if (strcmp(cls, TVX_CLASS_KEY_MAPPER) == 0 && owner == c->pid)
                c->found = w;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

} // namespace

// Everything passes through files and the registry: the dialogs run in this process and write the
// map, then the separate program reads it. A failure before the program starts therefore points at
// the dialogs.
TEST(KeyConfigEndToEnd, AKeySetInTheDialogsReachesTheWindowInFront)
{
    ASSERT_TRUE(DisplayAvailable());
    WipeRemoteKeys();
    SetDword(HKEY_CURRENT_USER, kDtv3, "IRDELAY", 0);
    const std::string root = FreshFolder("telvix key config end to end");
    const std::string program = root + "\\Remote";
    CreateDirectoryA(program.c_str(), nullptr);
    ASSERT_TRUE(CopyShippedKeyMaps(program));
    ASSERT_TRUE(
        CopyFileA((BinFolder() + "\\TelvixRemote.exe").c_str(), (program + "\\TelvixRemote.exe").c_str(), FALSE));

    // The dialogs: "add..." the window, double-click row 5, "HID Key" "Up", OK, OK.
    {
        // Lives in this block alone, so the test's own management window is gone before the
        // program starts with its own.
        auto wnd = std::make_unique<CRemoteManagementWnd>(program.c_str());
        WindowDriver drive([&](DWORD thread) {
            HWND h = WaitDialog(thread, kConfigTitle);
            if (!h)
                return false;
            PostClick(h, IDC_KEY_ADD);
            HWND add = WaitDialog(thread, kAddTitle);
            if (!add)
                return false;
            SetDlgItemTextA(add, IDC_WINDOW_NAME, kTitle);
            PostClick(add, IDOK);
            // The general map is entry 0 and the new one entry 1. Double-clicking before it is
            // selected would edit the general map.
            if (!WaitFor([&] { return ComboSel(h, IDC_WINDOW_COMBO) == 1; }, 5000))
                return false;
            PostDoubleClickRow(h, 5);
            HWND set = WaitDialog(thread, kSetTitle);
            if (!set)
                return false;
            Choose(set, IDC_OPERATION, 2);
            SetDlgItemTextA(set, IDC_HID_KEY, "Up");
            PostClick(set, IDOK);
            // The set dialog's texts must be in the list before OK, since OK saves the rows as
            // they stand.
            if (!WaitFor([&] { return RowText(h, 5, 2) == "Up"; }, 5000))
                return false;
            return SendClick(h, IDOK);
        });
        wnd->SendMessage(WM_COMMAND, ID_TRAY_OPTION);
        ASSERT_TRUE(drive.Finish());
    }
    ASSERT_NE(ReadText(program + "\\Media Notes.inf").find("Operation=\"HID Key\"\r\nArgument=\"Up\""),
              std::string::npos);

    // Stored before the program starts, so that it finds the HID mode at startup.
    SetDword(HKEY_CURRENT_USER, kRemoteKey, "RemoteHIDMode", 1);
    Process remote;
    ASSERT_TRUE(remote.Start(program + "\\TelvixRemote.exe", "", program));
    HWND mgmt = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (mgmt = ManagementWindowOf(remote.pi.dwProcessId)) != nullptr; }, 15000));

    const std::string log = root + "\\notes.log";
    Process notes;
    ASSERT_TRUE(notes.Start(BinFolder() + "\\sim\\testwindow\\TestWindow.exe",
                            "--log \"" + log + "\" --seconds 60 --front --window \"Notes Class\" \"" + kTitle + "\"",
                            root));
    // The window's own "ready" line shows that logging has begun; a key sent earlier could be
    // missing from the log.
    ASSERT_TRUE(WaitFor([&] { return CountLines(log, "ready") == 1; }, 10000));
    // The key goes to the window in front, so the code must not be posted until the test window is
    // there.
    ASSERT_TRUE(WaitFor(
        [] {
            char title[64] = {};
            GetWindowTextA(GetForegroundWindow(), title, sizeof(title));
            return strcmp(title, kTitle) == 0;
        },
        5000));
    // 5 is the row edited in the dialogs; its argument "Up" is what has to arrive.
    ASSERT_TRUE(PostMessageA(mgmt, WM_TVX_IR_CODE, 5, 0));
    // 0x101 is WM_KEYUP and 38 is VK_UP. The release comes after the press, so once it is logged
    // the WM_KEYDOWN (0x100) is there too and can be counted without waiting. Exactly one press is
    // expected.
    EXPECT_TRUE(WaitFor([&] { return !LinesStarting(log, "msg 0 0x101 38 ").empty(); }, 5000));
    const auto downs = LinesStarting(log, "msg 0 0x100 ");
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].rfind("msg 0 0x100 38 ", 0), 0u) << downs[0];

    // Both programs are asked to close here, so the Process destructors normally just wait for
    // them to end.
    PostMessageA(mgmt, WM_CLOSE, 0, 0);
    PostMessageA(FindWindowA("Notes Class", kTitle), WM_CLOSE, 0, 0);
    WipeRemoteKeys();
}

namespace {
// The visible top-level windows of a process with that title.
std::vector<HWND> WindowsOf(DWORD pid, const char* title)
{
    struct Ctx {
        DWORD pid;
        const char* title;
        std::vector<HWND> found;
    } ctx{pid, title, {}};
    // EnumWindows returns after its last callback, so the context can live on the stack. Every
    // match is kept, because the callers count the windows.
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            char text[128] = {};
            DWORD owner = 0;
            GetWindowTextA(w, text, sizeof(text));
            GetWindowThreadProcessId(w, &owner);
            if (owner == c->pid && strcmp(text, c->title) == 0 && IsWindowVisible(w))
                c->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}
} // namespace

// The program's own "&Option": its dialog with the three remotes and a
// picture, once however often it is chosen; Cancel leaves the program running.
TEST(KeyConfigEndToEnd, OptionInTheProgramOpensOneDialog)
{
    ASSERT_TRUE(DisplayAvailable());
    WipeRemoteKeys();
    const std::string program = FreshFolder("telvix key config option");
    ASSERT_TRUE(CopyShippedKeyMaps(program));
    ASSERT_TRUE(
        CopyFileA((BinFolder() + "\\TelvixRemote.exe").c_str(), (program + "\\TelvixRemote.exe").c_str(), FALSE));
    Process remote;
    ASSERT_TRUE(remote.Start(program + "\\TelvixRemote.exe", "", program));
    const DWORD pid = remote.pi.dwProcessId;
    HWND mgmt = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (mgmt = ManagementWindowOf(pid)) != nullptr; }, 15000));

    // Posted, as the command opens a modal dialog and a sent message could be held until that
    // closed.
    PostMessageA(mgmt, WM_COMMAND, ID_TRAY_OPTION, 0);
    ASSERT_TRUE(WaitFor([&] { return WindowsOf(pid, kConfigTitle).size() == 1; }, 10000));
    HWND dlg = WindowsOf(pid, kConfigTitle)[0];
    DWORD_PTR r = 0;
    // Handled by the dialog's loop once this returns.
    EXPECT_TRUE(SendMessageTimeoutA(mgmt, WM_COMMAND, ID_TRAY_OPTION, 0, SMTO_NORMAL, 5000, &r));
    EXPECT_EQ(WindowsOf(pid, kConfigTitle).size(), 1u);
    // These three queries pass plain numbers and no pointers, so they work on windows of another
    // process.
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_REMOTE_TYPE, CB_GETCOUNT, 0, 0), 3);
    EXPECT_NE(SendDlgItemMessageA(dlg, IDC_REMOTE_PICTURE, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_KEY_LIST, LVM_GETITEMCOUNT, 0, 0), 52);

    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dlg); }, 5000));
    // A wait of zero milliseconds just asks for the state: WAIT_TIMEOUT means that the process is
    // still running after Cancel.
    EXPECT_EQ(WaitForSingleObject(remote.pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    PostMessageA(mgmt, WM_CLOSE, 0, 0);
    WipeRemoteKeys();
}
