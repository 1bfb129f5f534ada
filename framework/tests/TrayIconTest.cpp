// The notification-area icon: added, changed and removed in the shell.
#include <gtest/gtest.h>

#include <string>

#include "Framework.h"
#include "GuiTest.h"

using namespace tvx::guitest;

namespace {

// Whether the shell still knows the icon: modifying an unknown icon fails.
bool ShellHasIcon(HWND wnd, UINT id)
{
    NOTIFYICONDATAA nid = {};
    nid.cbSize = sizeof(nid);
    nid.hWnd = wnd;
    nid.uID = id;
    nid.uFlags = NIF_TIP;
    CopyText(nid.szTip, "probe");
    return Shell_NotifyIconA(NIM_MODIFY, &nid) != FALSE;
}

} // namespace

TEST(TrayIcon, AddedChangedAndRemoved)
{
    ASSERT_TRUE(DisplayAvailable());
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, CWnd::RegisterDefaultClass(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512)); // IDI_APPLICATION
    {
        CTrayIcon tray;
        const std::string longTip(200, 't');
        ASSERT_TRUE(tray.Add(wnd.m_hWnd, 102, WM_USER + 18, icon, longTip.c_str()));
        EXPECT_TRUE(tray.IsAdded());
        EXPECT_EQ(tray.GetData().cbSize, sizeof(NOTIFYICONDATAA));
        EXPECT_EQ(strlen(tray.GetData().szTip), 127u);
        EXPECT_TRUE(ShellHasIcon(wnd.m_hWnd, 102));
        EXPECT_TRUE(tray.Modify(nullptr, "TelvixDTV Scheduler"));
        EXPECT_STREQ(tray.GetData().szTip, "TelvixDTV Scheduler");
        EXPECT_TRUE(tray.Remove());
        EXPECT_FALSE(ShellHasIcon(wnd.m_hWnd, 102));
        EXPECT_FALSE(tray.Modify(icon, "gone"));

        ASSERT_TRUE(tray.Add(wnd.m_hWnd, 103, WM_USER + 18, icon, "Telvix Management"));
        EXPECT_TRUE(ShellHasIcon(wnd.m_hWnd, 103));
    }
    // The destructor took the second icon away.
    EXPECT_FALSE(ShellHasIcon(wnd.m_hWnd, 103));
}
