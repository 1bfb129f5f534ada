// The shell menu's popup inserted into a window's menu and opened on the
// screen down to its audio submenu, as a picture.
#include "ShellMenuWindowTest.h"

#include <algorithm>
#include <cstring>

using namespace shellmenutest;
using namespace tvx::guitest;

namespace {

// Gives the thread's visible windows of class "#32768", the system's class for popup menus. An
// open menu level is one such window, so the size of the result tells how many levels are open.
std::vector<HWND> MenuWindows(DWORD thread)
{
    std::vector<HWND> found;
    EnumThreadWindows(
        thread,
        [](HWND w, LPARAM lp) -> BOOL {
            char cls[32] = {};
            GetClassNameA(w, cls, sizeof(cls));
            if (strcmp(cls, "#32768") == 0 && IsWindowVisible(w))
                reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Posted rather than sent: the keys wait in the queue of the menu's thread, and its menu loop
// takes them one after another.
void PostKeys(HWND menu, std::initializer_list<UINT> keys)
{
    for (UINT vk : keys)
        PostMessageA(menu, WM_KEYDOWN, vk, 0);
}

} // namespace

TEST_F(ShellMenuWindowTest, PopupWithItsAudioSubmenuOnTheScreen)
{
    ASSERT_TRUE(StartTvInDesktopMode());
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BACKGROUND + 1);
    wc.lpszClassName = "Telvix shell menu test desktop";
    RegisterClassA(&wc);
    HMENU bar = CreateMenu();
    HMENU desktop = CreatePopupMenu();
    AppendMenuA(desktop, MF_STRING, 1, "&View");
    AppendMenuA(desktop, MF_STRING, 2, "&Refresh");
    AppendMenuA(desktop, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(desktop, MF_STRING, 3, "P&roperties");
    AppendMenuA(bar, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(desktop), "&Desktop");
    HWND wnd = CreateWindowA(wc.lpszClassName, "Desktop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 200, 760, 460, nullptr,
                             bar, wc.hInstance, nullptr);
    ASSERT_NE(wnd, nullptr);
    PumpMessages(200);

    // Position 2 puts the popup after View (0) and Refresh (1), ahead of the separator, so three
    // downs from no selection reach it.
    ASSERT_EQ(handler->QueryContextMenu(desktop, 2, 100, 200, CMF_NORMAL), 11);
    const HMENU popup = ItemAt(desktop, 2).sub;
    const HMENU audio = ItemAt(popup, 3).sub;
    ASSERT_NE(audio, nullptr);

    HMENU shown[3] = {};
    WindowDriver drive([&](DWORD thread) {
        // Keys posted before the next level is up would act on the level above it, so a step first
        // waits up to 5 seconds for n menu windows.
        auto open = [&](size_t n) { return WaitFor([&] { return MenuWindows(thread).size() >= n; }, 5000); };
        if (!open(1))
            return false;
        // View, Refresh, the popup; into it; down to "Audio"; into that.
        PostKeys(MenuWindows(thread)[0], {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT});
        if (!open(2))
            return false;
        // A submenu opened from the keyboard starts with its item 0 selected, so three downs end
        // on position 3, the audio submenu.
        PostKeys(MenuWindows(thread)[0], {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT});
        if (!open(3))
            return false;
        const std::vector<HWND> menus = MenuWindows(thread);
        for (size_t i = 0; i < 3 && i < menus.size(); ++i)
            shown[i] = reinterpret_cast<HMENU>(SendMessageA(menus[i], MN_GETHMENU, 0, 0));
        Sleep(300); // the last popup's first paint
        SaveScreenPng(ScreenshotPath("shellmenu_popup_audio").c_str());
        PostKeys(menus[0], {VK_ESCAPE, VK_ESCAPE, VK_ESCAPE});
        EndMenu();
        return true;
    });
    POINT at = {30, 20};
    ClientToScreen(wnd, &at);
    // Does not return while the menu is open, which is why the driver is set up before it.
    // TPM_RETURNCMD keeps a choice from being sent to the window as a command.
    TrackPopupMenu(desktop, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, at.x, at.y, 0, wnd, nullptr);
    EXPECT_TRUE(drive.Finish());
    // The three menus open at once: the window's menu, the popup, its
    // audio submenu (in whatever order the system lists them).
    std::vector<HMENU> menus(shown, shown + 3);
    // A driver that gave up early leaves null handles in shown, so these searches fail as well.
    for (HMENU m : {desktop, popup, audio})
        EXPECT_NE(std::find(menus.begin(), menus.end(), m), menus.end());
    // Also destroys the menu bar, and with it the desktop menu and the popup inserted there.
    DestroyWindow(wnd);
}
