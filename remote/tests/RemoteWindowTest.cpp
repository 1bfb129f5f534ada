// The management window in the test's own process: registry paths, tooltip,
// tuner-busy flag, tray menu, key maps in HID mode, the countdown and the
// About box. Power-off requests go to a recorder.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GuiTest.h"
#include "PowerControl.h"
#include "RemoteManagementWnd.h"
#include "RemoteResource.h"
#include "RemoteTestSupport.h"
#include "ShutdownCountdownDlg.h"
#include "TvxMessages.h"

using namespace tvx::guitest;
using namespace remotetest;

namespace {

const char kPvr[] = "Software\\Telvix\\TelvixPVR2";
const char kWinDvr[] = "Software\\InterVideo\\WinDVR3";
const char kDtv25[] = "Software\\Telvix\\TelvixDTV2.5";
const char kDtv3[] = "Software\\Telvix\\TelvixDTV 3";
const char kFm[] = "Software\\Telvix\\TelvixFM2";
const char kDvd[] = "Software\\Telvix\\TelvixDVD2";
const char kPowerDvd[] = "Software\\Cyberlink\\PowerDVD";

// Counts power-off requests and reports success, so that the tests can run them to the end without
// touching the machine. Suspend succeeds without being counted.
struct PowerRecorder : IPowerControl {
    int powerOffs = 0;
    BOOL Suspend(BOOL) override { return TRUE; }
    BOOL PowerOff() override
    {
        ++powerOffs;
        return TRUE;
    }
};

// Takes the key strokes meant for other programs and flattens them to text, such as "down 90" and
// "up 90" for 'Z'. Calls counts the batches, which shows whether press and release came together.
struct SinkRecorder : IKeySink {
    std::vector<std::string> events;
    int calls = 0;
    void Send(const std::vector<tvx::HidKeyEvent>& ev, bool) override
    {
        ++calls;
        for (const tvx::HidKeyEvent& e : ev)
            events.push_back((e.KeyUp ? "up " : "down ") + std::to_string(e.VirtualKey));
    }
};

LANGID WINAPI English()
{
    return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}
LANGID WINAPI Chinese()
{
    return MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL);
}

// Lives in a global because the window takes a plain function pointer for its clock, which can't
// carry state.
uint32_t g_fakeTick = 0;
DWORD WINAPI FakeTick()
{
    return g_fakeTick;
}

// Reads wide text, as the Chinese countdown text may have no form in the ANSI code page. Text
// beyond 511 characters is cut.
std::wstring WideText(HWND dlg, int id)
{
    wchar_t text[512] = {};
    GetDlgItemTextW(dlg, id, text, 512);
    return text;
}

// The top-level windows of this thread with the class and title.
int CountThreadWindows(const char* cls, const char* title)
{
    struct Ctx {
        const char* cls;
        const char* title;
        int n;
    } ctx{cls, title, 0};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            char name[128] = {}, text[128] = {};
            GetClassNameA(w, name, sizeof(name));
            GetWindowTextA(w, text, sizeof(text));
            // A null class or title matches whatever the window has, while an empty title matches
            // just windows without one. Hidden windows don't count.
            if ((!c->cls || strcmp(name, c->cls) == 0) && (!c->title || strcmp(text, c->title) == 0) &&
                IsWindowVisible(w))
                ++c->n;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.n;
}

bool HasChildText(HWND parent, const char* text)
{
    struct Ctx {
        const char* text;
        bool found;
    } ctx{text, false};
    // Visits nested children too. The text must match exactly, including any '&'.
    EnumChildWindows(
        parent,
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            char t[128] = {};
            GetWindowTextA(w, t, sizeof(t));
            if (strcmp(t, c->text) == 0)
                c->found = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// Runs the management window on the test's own thread, with recorders for power and key strokes.
// Registry values and key map files must be ready before Make, because the window reads them while
// it is constructed.
class RemoteWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplayAvailable());
        WipeRemoteKeys();
        folder = FreshFolder("telvix remote window test");
        ASSERT_TRUE(CopyShippedKeyMaps(folder));
        // Set before a window exists, so no test can reach the real power-off.
        SetPowerControl(&power);
        CShutdownCountdownDlg::s_pfnLanguage = English;
    }
    void TearDown() override
    {
        // The window goes first, while the recorder is still in place to take a request.
        wnd.reset();
        SetPowerControl(nullptr);
        CShutdownCountdownDlg::s_pfnLanguage = ::GetSystemDefaultLangID;
        WipeRemoteKeys();
        PumpMessages(50);
    }
    CRemoteManagementWnd& Make()
    {
        // The old window is destroyed before the new one is built. Assigning over it would have
        // both alive for a moment.
        wnd.reset();
        wnd = std::make_unique<CRemoteManagementWnd>(folder.c_str());
        // Overrides the delay read from the registry, so that keys sent in quick succession aren't
        // filtered. Tests of the delay set it again or don't use Make.
        wnd->m_dwIrDelay = 0;
        wnd->m_pKeySink = &sink;
        return *wnd;
    }
    // Sender and window share a thread, so the key is fully handled when this returns. It needs
    // Make to have run.
    void Key(WPARAM code) { wnd->SendMessage(WM_TVX_IR_CODE, code, 0); }

    std::string folder;
    PowerRecorder power;
    SinkRecorder sink;
    // Holds a pointer to sink, so it must go first. TearDown sees to that, and so does its place
    // after sink.
    std::unique_ptr<CRemoteManagementWnd> wnd;
};

} // namespace

TEST_F(RemoteWindowTest, ProgramPathsFromTheRegistry)
{
    // Stored with their terminating zero these take 301 and 259 bytes, one on each side of the
    // limit of 260.
    const std::string longPath(300, 'x'), fitting = "C:\\" + std::string(255, 'y');
    const struct {
        const char* what;
        std::function<void()> set;
        const char *pvr, *dtv25, *dtv3, *fm, *dvd;
    } cases[] = {
        {"nothing stored", [] {}, "", "", "", "", ""},
        {"HKCU before HKLM",
         [] {
             SetString(HKEY_CURRENT_USER, kPvr, "Path", "C:\\cu\\PVR.exe");
             SetString(HKEY_LOCAL_MACHINE, kPvr, "Path", "C:\\lm\\PVR.exe");
             SetString(HKEY_LOCAL_MACHINE, kDtv25, "Path", "C:\\lm\\DTV25.exe");
             SetString(HKEY_CURRENT_USER, kDtv3, "Path", "C:\\cu\\TelvixDTV.exe");
             SetString(HKEY_LOCAL_MACHINE, kFm, "Path", "C:\\lm\\FM.exe");
         },
         "C:\\cu\\PVR.exe", "C:\\lm\\DTV25.exe", "C:\\cu\\TelvixDTV.exe", "C:\\lm\\FM.exe", ""},
        {"an HKCU key without the value hides HKLM's",
         [] {
             // This write is there to create the key: once it exists under HKCU, HKLM isn't asked,
             // even though no Path is found.
             SetDword(HKEY_CURRENT_USER, kPvr, "IRID", 0);
             SetString(HKEY_LOCAL_MACHINE, kPvr, "Path", "C:\\lm\\PVR.exe");
         },
         "", "", "", "", ""},
        {"IRID high word 1: WinDVR's folder",
         [] {
             SetString(HKEY_CURRENT_USER, kPvr, "Path", "C:\\cu\\PVR.exe");
             // 65536 is 0x00010000: high word 1, low word 0. The high word concerns the PVR path,
             // the low word the DVD player.
             SetDword(HKEY_CURRENT_USER, kPvr, "IRID", 65536);
             SetString(HKEY_LOCAL_MACHINE, kWinDvr, "Path", "C:\\WinDVR\\");
         },
         "C:\\WinDVR\\WinDvr.exe", "", "", "", ""},
        {"IRID high word 1 without WinDVR",
         [] {
             SetString(HKEY_CURRENT_USER, kPvr, "Path", "C:\\cu\\PVR.exe");
             // With no WinDVR folder to be found, the PVR program's own Path is used.
             SetDword(HKEY_CURRENT_USER, kPvr, "IRID", 65536);
         },
         "C:\\cu\\PVR.exe", "", "", "", ""},
        {"the maker's DVD player: HKLM before HKCU",
         [] {
             // The order is the opposite of the PVR path's: here the HKLM value wins when both are
             // there.
             SetString(HKEY_CURRENT_USER, kDvd, "Path", "C:\\cu\\DVD.exe");
             SetString(HKEY_LOCAL_MACHINE, kDvd, "Path", "C:\\lm\\DVD.exe");
             SetString(HKEY_LOCAL_MACHINE, kPowerDvd, "InstallPath", "C:\\PDVD");
         },
         "", "", "", "", "C:\\lm\\DVD.exe"},
        {"no DVD player of the maker: PowerDVD",
         [] {
             SetString(HKEY_CURRENT_USER, kPowerDvd, "InstallPath", "C:\\PDVD");
             SetString(HKEY_CURRENT_USER, kPowerDvd, "ProductName", "PowerDVD");
         },
         "", "", "", "", "C:\\PDVD\\PowerDVD.exe"},
        {"IRID low word 1: PowerDVD's key only, another product name",
         [] {
             // Low word 1 passes over the maker's DVD key, although it has a path below.
             SetDword(HKEY_CURRENT_USER, kPvr, "IRID", 1);
             SetString(HKEY_LOCAL_MACHINE, kDvd, "Path", "C:\\lm\\DVD.exe");
             SetString(HKEY_LOCAL_MACHINE, kPowerDvd, "InstallPath", "C:\\PDVD");
             // The product name is compared with regard to case: "powerdvd" isn't "PowerDVD", so
             // the other program name is appended to the folder.
             SetString(HKEY_LOCAL_MACHINE, kPowerDvd, "ProductName", "powerdvd");
         },
         "", "", "", "", "C:\\PDVD\\TelvixDVD.exe"},
        {"PowerDVD without a product name", [] { SetString(HKEY_LOCAL_MACHINE, kPowerDvd, "InstallPath", "C:\\PDVD"); },
         "", "", "", "", "C:\\PDVD\\TelvixDVD.exe"},
        {"IRID low word 2: no DVD player",
         [] {
             SetDword(HKEY_CURRENT_USER, kPvr, "IRID", 2);
             SetString(HKEY_LOCAL_MACHINE, kDvd, "Path", "C:\\lm\\DVD.exe");
             SetString(HKEY_LOCAL_MACHINE, kPowerDvd, "InstallPath", "C:\\PDVD");
         },
         "", "", "", "", ""},
        {"strings over 260 bytes count as absent",
         [&] {
             SetString(HKEY_CURRENT_USER, kDtv3, "Path", longPath);
             SetString(HKEY_CURRENT_USER, kDtv25, "Path", fitting);
             SetString(HKEY_CURRENT_USER, kFm, "Path", longPath);
         },
         "", fitting.c_str(), "", "", ""},
    };
    for (const auto& c : cases) {
        // Needed before each case because the window stores missing values itself; an IRID left
        // behind could steer the next case.
        WipeRemoteKeys();
        c.set();
        CRemoteManagementWnd& w = Make();
        EXPECT_STREQ(w.m_strPvrPath, c.pvr) << c.what;
        EXPECT_STREQ(w.m_strDtv25Path, c.dtv25) << c.what;
        EXPECT_STREQ(w.m_strDtv3Path, c.dtv3) << c.what;
        EXPECT_STREQ(w.m_strFmPath, c.fm) << c.what;
        EXPECT_STREQ(w.m_strDvdPath, c.dvd) << c.what;
    }
    // IRID is written where it was missing; IRDELAY and RemoteHIDMode too.
    WipeRemoteKeys();
    SetString(HKEY_CURRENT_USER, kPvr, "Path", "C:\\cu\\PVR.exe");
    SetString(HKEY_CURRENT_USER, kDtv3, "Path", "C:\\TV\\TelvixDTV.exe");
    // This reference replaces none of the earlier ones: Make destroyed the loop's last window
    // before building this one.
    CRemoteManagementWnd& w = Make();
    // GetDword would give -1 if the value were still missing.
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kPvr, "IRID"), 0);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kDtv3, "IRDELAY"), 100);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixRemote", "RemoteHIDMode"), 0);
    EXPECT_EQ(w.m_nPvrIsWinDvr, 0);
}

TEST_F(RemoteWindowTest, DelayAndHidModeSettings)
{
    SetDword(HKEY_CURRENT_USER, kDtv3, "IRDELAY", 250);
    SetDword(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixRemote", "RemoteHIDMode", 1);
    // Built without Make, which would overwrite the delay under test with 0.
    wnd = std::make_unique<CRemoteManagementWnd>(folder.c_str());
    EXPECT_EQ(wnd->m_dwIrDelay, 250u);
    EXPECT_TRUE(wnd->m_bHidMode);
    // The menu toggles; only the exit saves.
    wnd->SendMessage(WM_COMMAND, ID_TRAY_HID);
    EXPECT_FALSE(wnd->m_bHidMode);
    // The member has changed but the registry still holds the 1 from the start.
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixRemote", "RemoteHIDMode"), 1);
}

TEST_F(RemoteWindowTest, TooltipFromThePresentFamilies)
{
    CRemoteManagementWnd& w = Make();
    EXPECT_STREQ(w.BuildTooltip(), "No Device");
    EXPECT_STREQ(w.GetTrayIcon().GetData().szTip, "No Device");
    EXPECT_EQ(w.GetTrayIcon().GetData().uID, 102u);
    EXPECT_EQ(w.GetTrayIcon().GetData().uCallbackMessage, static_cast<UINT>(WM_TVX_TRAY_NOTIFY));
    // The hybrid family goes by its number of readers, but two readers still give one line.
    w.m_nHybridReaders = 2;
    InterlockedExchange(&w.m_bQ660Present, 1);
    EXPECT_STREQ(w.BuildTooltip(), "Zentavo HybridTV\r\nZentavo Q6xx/Q7xx");
    w.m_nHybridReaders = 0;
    InterlockedExchange(&w.m_bQ660Present, 0);
    InterlockedExchange(&w.m_bQ270Present, 1);
    InterlockedExchange(&w.m_bUsbCtrlPresent, 1);
    // This label is the text of the line that m_bUsbCtrlPresent switches on; the Q270 flag has a
    // line of its own.
    w.m_strQSeriesLabel = "Zentavo Q5";
    // The lines keep a fixed order whatever order the flags were set in, and none ends with a line
    // break.
    EXPECT_STREQ(w.BuildTooltip(), "Zentavo Q5\r\nZentavo Q270 Family");
    for (volatile LONG* f :
         {&w.m_bUsbCtrlPresent, &w.m_bQ660Present, &w.m_bWSeriesPresent, &w.m_bM630Present, &w.m_bR410Present,
          &w.m_b4417xPresent, &w.m_bQ270Present, &w.m_bQ4610Present, &w.m_bP650Present})
        InterlockedExchange(f, 1);
    w.m_nHybridReaders = 1;
    const CString all = w.BuildTooltip();
    // szTip has room for 128 characters with the terminating zero, so the full text is cut at 127.
    EXPECT_EQ(all.GetLength(), 127);
    // 16 characters, a line break of 2, then 10, another 2 and the first 6 of the next line make
    // 36.
    EXPECT_EQ(all.Left(36), CString("Zentavo HybridTV\r\nZentavo Q5\r\nZentav"));
    // Setting the flags doesn't change the icon by itself; this call takes the new tooltip over.
    w.UpdateTrayIcon(NIM_MODIFY, w.m_hIconSignal);
    EXPECT_STREQ(w.GetTrayIcon().GetData().szTip, all);
}

TEST_F(RemoteWindowTest, TunerBusyFlag)
{
    CRemoteManagementWnd& w = Make();
    EXPECT_EQ(w.SendMessage(WM_TVX_QUERY_TUNER_BUSY), 0);
    w.SendMessage(WM_TVX_TUNER_BUSY, 1, 0); // lParam 0: ignored
    EXPECT_EQ(w.SendMessage(WM_TVX_QUERY_TUNER_BUSY), 0);
    w.SendMessage(WM_TVX_TUNER_BUSY, 1, 1);
    // The flag is a global, not a member of the window, and the query reports its value.
    EXPECT_EQ(g_TunerBusy, 1);
    // The answer comes back as the result; nothing is written where wParam
    // points.
    int where = 77;
    // Unlike a made-up address, this one is valid here, so a write would show as a changed 77.
    EXPECT_EQ(w.SendMessage(WM_TVX_QUERY_TUNER_BUSY, reinterpret_cast<WPARAM>(&where)), 1);
    EXPECT_EQ(where, 77);
    w.SendMessage(WM_TVX_TUNER_BUSY, 0, 1);
    EXPECT_EQ(w.SendMessage(WM_TVX_QUERY_TUNER_BUSY, reinterpret_cast<WPARAM>(&where)), 0);
    EXPECT_EQ(where, 77);
}

TEST_F(RemoteWindowTest, RepeatFilterOnTheTestsTick)
{
    CRemoteManagementWnd& w = Make();
    w.m_pfnTickCount = FakeTick;
    w.m_dwIrDelay = 100;
    // In HID mode a key that passes the filter ends up in the sink, where the test can see it.
    w.m_bHidMode = TRUE;
    // Shortly before the 32-bit tick count wraps, so the first differences work out only with
    // unsigned arithmetic.
    w.m_dwLastKeyTick = 0xFFFFFFF0u;
    // At 0x10, 32 ms have passed since 0xFFFFFFF0: dropped. At 0x60 it is 112 ms: let through. Had
    // the dropped key restarted the delay, it would be 80 ms and dropped again. Counting from
    // 0x60, 0x90 is 48 ms and 0xC8 is 104 ms.
    const std::pair<uint32_t, bool> keys[] = {{0x10u, false}, {0x60u, true}, {0x90u, false}, {0xC8u, true}};
    for (const auto& k : keys) {
        sink.events.clear();
        g_fakeTick = k.first;
        Key(22); // "1" in the general map
        EXPECT_EQ(!sink.events.empty(), k.second) << k.first;
    }
}

TEST_F(RemoteWindowTest, HidModeFollowsTheForegroundWindow)
{
    // "Notes Window" has a map of its own: key 22 is 'Z' there.
    tvx::KeyMapEntry notes[tvx::kKeyMapEntries];
    for (int i = 0; i < tvx::kKeyMapEntries; ++i)
        notes[i] = {"k", "", ""};
    notes[22] = {"1", "HID Key", "Z"};
    notes[23] = {"2", "Run .exe", folder + "\\no such program.exe"};
    // Writes the first 30 rows, which include the two that have an action.
    ASSERT_TRUE(WriteText(folder + "\\Notes Window.inf", tvx::FormatKeyMap(notes, 30)));
    ASSERT_TRUE(
        WriteText(folder + "\\wintofile.inf", ReadText(folder + "\\wintofile.inf") +
                                                  tvx::FormatWindowKeyMap({"Outside", "..\\generalirconfig.inf"}) +
                                                  tvx::FormatWindowKeyMap({"Notes Window", "Notes Window.inf"})));
    CRemoteManagementWnd& w = Make();
    // One title from the shipped list and the two added here. The entry that leads out of the
    // folder is still listed; it is refused when its map is needed.
    ASSERT_EQ(w.m_windowKeyMaps.size(), 3u);
    w.m_bHidMode = TRUE;
    CWnd notesWnd, otherWnd;
    // Visible, because a hidden window wouldn't do as the foreground window.
    ASSERT_TRUE(notesWnd.CreateEx(0, CWnd::RegisterDefaultClass(), "Notes Window", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  100, 100, 300, 120, nullptr, nullptr));
    ASSERT_TRUE(otherWnd.CreateEx(0, CWnd::RegisterDefaultClass(), "Outside", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 150,
                                  150, 300, 120, nullptr, nullptr));
    const std::string Z = std::to_string('Z'), one = std::to_string('1');

    SetForegroundWindow(notesWnd);
    // The key map depends on the foreground window at the time of the key, so the switch has to be
    // complete.
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == notesWnd.m_hWnd; }, 3000));
    Key(22);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"down " + Z, "up " + Z}));
    // Press and release arrive in one batch.
    EXPECT_EQ(sink.calls, 1);
    // Key 3 has nothing in that short map: no key of the general map.
    sink.events.clear();
    // An empty row in the window's own map means no action; the general map isn't used to fill the
    // gap.
    Key(3);
    EXPECT_TRUE(sink.events.empty());

    // The other title's entry leads out of the folder: the general map.
    SetForegroundWindow(otherWnd);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == otherWnd.m_hWnd; }, 3000));
    sink.events.clear();
    Key(22);
    // "1" is what key 22 gives in the general map, so this is the fallback at work.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"down " + one, "up " + one}));

    // A program that does not start: one "Launch Error".
    SetForegroundWindow(notesWnd);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == notesWnd.m_hWnd; }, 3000));
    int boxes = 0;
    bool text = false;
    // The error box keeps Key(23) from returning until someone closes it. The driver therefore has
    // to be set up first and work from another thread.
    WindowDriver drive([&](DWORD thread) {
        HWND box = WaitForThreadWindow(thread, "#32770", "", 5000);
        if (!box)
            return false;
        text = HasChildText(box, "Launch Error");
        ++boxes;
        Sleep(200);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    Key(23);
    EXPECT_TRUE(drive.Finish());
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(text);
    // Gives a second box the time to appear before the count.
    PumpMessages(300);
    EXPECT_EQ(CountThreadWindows("#32770", ""), 0);
}

TEST_F(RemoteWindowTest, TrayMenuWithHidTicked)
{
    CRemoteManagementWnd& w = Make();
    w.m_bHidMode = TRUE;
    UINT state = 0;
    CString hidText, first;
    // Prepared before the click, because the message that opens the menu returns only after the
    // menu has closed.
    WindowDriver drive([&](DWORD thread) {
        HWND menu = WaitForThreadWindow(thread, "#32768", nullptr, 5000);
        if (!menu)
            return false;
        // "#32768" is the system's class for popup menus; MN_GETHMENU turns such a window into its
        // menu handle.
        HMENU h = reinterpret_cast<HMENU>(SendMessageA(menu, MN_GETHMENU, 0, 0));
        state = GetMenuState(h, ID_TRAY_HID, MF_BYCOMMAND);
        char text[64] = {};
        GetMenuStringA(h, ID_TRAY_HID, text, sizeof(text), MF_BYCOMMAND);
        hidText = text;
        GetMenuStringA(h, 0, text, sizeof(text), MF_BYPOSITION);
        first = text;
        Sleep(300);
        SaveWindowPng(menu, ScreenshotPath("remote_tray_menu").c_str());
        EndMenu();
        // Goes to the menu window's own queue, so the menu loop on the test's thread ends and the
        // send below returns.
        PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
    });
    // Only a right-button release opens the menu.
    w.SendMessage(WM_TVX_TRAY_NOTIFY, 102, WM_LBUTTONUP);
    w.SendMessage(WM_TVX_TRAY_NOTIFY, 102, WM_RBUTTONUP);
    EXPECT_TRUE(drive.Finish());
    // The tick comes from m_bHidMode, which was set before the menu opened.
    EXPECT_TRUE(state & MF_CHECKED);
    EXPECT_STREQ(hidText, "H&ID");
    EXPECT_STREQ(first, "A&bout");
}

TEST_F(RemoteWindowTest, OptionDialogOnceAndReloadAfterOk)
{
    CRemoteManagementWnd& w = Make();
    int made = 0;
    // Puts a plain dialog in place of the real option dialog and counts how often one is asked
    // for. The About template serves because its title can be searched for.
    w.m_keyConfigDialogFactory = [&](CRemoteManagementWnd& owner) -> CDialog* {
        ++made;
        return new CDialog(IDD_REMOTE_ABOUT, &owner);
    };
    // The shipped list has one title; the 2 at the end is measured against this.
    ASSERT_EQ(w.m_windowKeyMaps.size(), 1u);
    int open = 0;
    WindowDriver drive([&](DWORD thread) {
        HWND dlg = WaitForThreadWindow(thread, "#32770", "Telvix Remote Control", 5000);
        if (!dlg)
            return false;
        // A second "&Option" brings this one forward.
        SendMessageA(w.m_hWnd, WM_COMMAND, ID_TRAY_OPTION, 0);
        Sleep(200);
        // Counts the dialogs by title after the second request; a second one would make it 2.
        open = 0;
        EnumThreadWindows(
            thread,
            [](HWND h, LPARAM lp) -> BOOL {
                char t[64] = {};
                GetWindowTextA(h, t, sizeof(t));
                if (strcmp(t, "Telvix Remote Control") == 0)
                    ++*reinterpret_cast<int*>(lp);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&open));
        return SendClick(dlg, IDOK);
    });
    // What the dialog wrote: a second title.
    WriteText(folder + "\\wintofile.inf",
              ReadText(folder + "\\wintofile.inf") + tvx::FormatWindowKeyMap({"Player", "Player.inf"}));
    w.SendMessage(WM_COMMAND, ID_TRAY_OPTION);
    EXPECT_TRUE(drive.Finish());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(open, 1);
    // Cleared after the dialog has closed, so a later "&Option" can open a new one.
    EXPECT_EQ(w.m_pKeyConfigDlg, nullptr);
    // Closing with OK made the window read the list again.
    ASSERT_EQ(w.m_windowKeyMaps.size(), 2u);
    EXPECT_EQ(w.m_windowKeyMaps[1].WindowName, "Player");
}

TEST_F(RemoteWindowTest, CountdownCountsAndPowersOffOnce)
{
    CRemoteManagementWnd& w = Make();
    Key(33);
    HWND dlg = w.GetCountdownWindow();
    ASSERT_NE(dlg, nullptr);
    char title[64] = {};
    GetWindowTextA(dlg, title, sizeof(title));
    EXPECT_STREQ(title, "Sleeping ...");
    const std::wstring second =
        L"seconds.\nPress \"OK\" to shutdown computer immediately or press \"SLEEP\" again to cancel the procedure.";
    EXPECT_EQ(WideText(dlg, IDC_COUNTDOWN_TEXT), L"The system will shutdown in 20 " + second);
    // Bottom-right corner of the work area.
    RECT work = {}, rc = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(dlg, &rc);
    EXPECT_EQ(rc.right, work.right);
    EXPECT_EQ(rc.bottom, work.bottom);

    for (int i = 0; i < 5; ++i)
        SendMessageA(dlg, WM_TIMER, CShutdownCountdownDlg::kTimerId, 0);
    EXPECT_EQ(WideText(dlg, IDC_COUNTDOWN_TEXT), L"The system will shutdown in 15 " + second);
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_COUNTDOWN_PROGRESS, PBM_GETPOS, 0, 0), 5);
    // Lets the dialog paint before its picture is taken.
    PumpMessages(200);
    EXPECT_TRUE(SaveWindowPng(dlg, ScreenshotPath("remote_countdown").c_str()));
    EXPECT_EQ(power.powerOffs, 0);
    for (int i = 0; i < 15; ++i)
        SendMessageA(dlg, WM_TIMER, CShutdownCountdownDlg::kTimerId, 0);
    EXPECT_EQ(power.powerOffs, 1);
    EXPECT_TRUE(IsWindow(dlg)); // still open
    EXPECT_EQ(WideText(dlg, IDC_COUNTDOWN_TEXT), L"The system will shutdown in 0 " + second);
    // A tick after zero must not ask a second time; the dialog stays open, so such ticks can come.
    SendMessageA(dlg, WM_TIMER, CShutdownCountdownDlg::kTimerId, 0);
    EXPECT_EQ(power.powerOffs, 1);
    // A second Sleep closes it.
    Key(33);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_EQ(w.GetCountdownWindow(), nullptr);
    EXPECT_EQ(power.powerOffs, 1);
}

TEST_F(RemoteWindowTest, CountdownButtonsAndKeys)
{
    CRemoteManagementWnd& w = Make();
    // Key 17 with the countdown open: closed, powered off at once.
    Key(17);
    EXPECT_EQ(power.powerOffs, 0);
    Key(33);
    ASSERT_NE(w.GetCountdownWindow(), nullptr);
    Key(17);
    EXPECT_EQ(w.GetCountdownWindow(), nullptr);
    EXPECT_EQ(power.powerOffs, 1);
    // OK on the dialog.
    Key(33);
    HWND dlg = w.GetCountdownWindow();
    // Power-offs add up through this test: 1 from key 17, 2 after this click, and still 2 after
    // both ways of cancelling.
    ASSERT_TRUE(SendClick(dlg, IDOK));
    // Lets pending messages run before the dialog is expected to be gone.
    PumpMessages(50);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_EQ(power.powerOffs, 2);
    // Cancel, and WM_CLOSE as Cancel.
    Key(33);
    dlg = w.GetCountdownWindow();
    ASSERT_TRUE(SendClick(dlg, IDCANCEL));
    PumpMessages(50);
    EXPECT_FALSE(IsWindow(dlg));
    Key(33);
    dlg = w.GetCountdownWindow();
    // Sent directly, so the dialog is already closed when this returns.
    SendMessageA(dlg, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_EQ(power.powerOffs, 2);
}

TEST_F(RemoteWindowTest, AForeignSleepingWindowArmsNothing)
{
    CRemoteManagementWnd& w = Make();
    CWnd foreign;
    // Has the countdown's title but isn't the key mapper's. The keys must go by the window's own
    // dialog, not by a search for the title.
    ASSERT_TRUE(foreign.CreateEx(0, CWnd::RegisterDefaultClass(), "Sleeping ...", WS_OVERLAPPEDWINDOW, 0, 0, 200, 80,
                                 nullptr, nullptr));
    Key(17);
    EXPECT_EQ(power.powerOffs, 0);
    EXPECT_TRUE(IsWindow(foreign.m_hWnd));
    Key(33); // opens the key mapper's own countdown; the other window stays
    EXPECT_NE(w.GetCountdownWindow(), nullptr);
    EXPECT_TRUE(IsWindow(foreign.m_hWnd));
    // Closes the own countdown and leaves the window with the same title alone.
    Key(33);
    EXPECT_EQ(w.GetCountdownWindow(), nullptr);
    EXPECT_TRUE(IsWindow(foreign.m_hWnd));
    EXPECT_EQ(power.powerOffs, 0);
}

TEST_F(RemoteWindowTest, CountdownInChinese)
{
    // Set before key 33, as the dialog picks its text by this function.
    CShutdownCountdownDlg::s_pfnLanguage = Chinese;
    CRemoteManagementWnd& w = Make();
    Key(33);
    HWND dlg = w.GetCountdownWindow();
    ASSERT_NE(dlg, nullptr);
    const std::wstring text = WideText(dlg, IDC_COUNTDOWN_TEXT);
    // The first 17 characters are the first line with its line break. The escapes keep the source
    // independent of the compiler's code page.
    EXPECT_EQ(text.substr(0, 17), std::wstring(L"\u95DC\u6A5F\u4E2D...... \u5269 20 \u79D2\n"));
    EXPECT_NE(text.find(L"\"SLEEP\" \u9375\u4F86\u53D6\u6D88\u95DC\u6A5F"), std::wstring::npos);
    // Closes the countdown through its normal way out before the window is torn down.
    Key(33);
}

TEST_F(RemoteWindowTest, AboutBoxShowsTheIrCode)
{
    CRemoteManagementWnd& w = Make();
    CString line, version;
    int boxes = 0;
    // The About box is modal and holds up the send below, so its contents are checked from the
    // driver while it is open.
    WindowDriver drive([&](DWORD thread) {
        HWND dlg = WaitForThreadWindow(thread, "#32770", "Telvix Remote Control", 5000);
        if (!dlg)
            return false;
        // Code 10 is shown as two hexadecimal digits, "0x0A".
        SendMessageA(dlg, WM_TVX_SHOW_IR_CODE, 10, 0);
        line = GetItemText(dlg, IDC_ABOUT_LINE);
        version = HasChildText(dlg, "TelvixRemote Version 2.0.5.0") ? "yes" : "no";
        // About again while it is open: no second box.
        SendMessageA(w.m_hWnd, WM_COMMAND, ID_TRAY_ABOUT, 0);
        Sleep(200);
        EnumThreadWindows(
            thread,
            [](HWND h, LPARAM lp) -> BOOL {
                char t[64] = {};
                GetWindowTextA(h, t, sizeof(t));
                if (strcmp(t, "Telvix Remote Control") == 0)
                    ++*reinterpret_cast<int*>(lp);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&boxes));
        SaveWindowPng(dlg, ScreenshotPath("remote_about").c_str());
        return SendClick(dlg, IDOK);
    });
    w.SendMessage(WM_COMMAND, ID_TRAY_ABOUT);
    // The strings and the count are filled in by the driver, so they are read after it has
    // finished.
    EXPECT_TRUE(drive.Finish());
    EXPECT_STREQ(line, "IR code = 0x0A");
    EXPECT_STREQ(version, "yes");
    EXPECT_EQ(boxes, 1);
}
