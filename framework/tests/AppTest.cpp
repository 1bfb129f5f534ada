// The application object's life: InitInstance, the loop, ExitInstance, and
// what ends the loop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Framework.h"
#include "GuiTest.h"
#include "TestDialogs.h"

using namespace tvx::guitest;

namespace {

// An application that records its life: init supplies the body of InitInstance, log keeps the
// order of calls, and consumed counts the messages stopped in PreTranslateMessage.
class CTestApp : public CWinApp {
public:
    explicit CTestApp(const char* name = nullptr) : CWinApp(name) {}
    std::function<BOOL()> init;
    std::vector<std::string> log;
    int consumed = 0;

    BOOL InitInstance() override
    {
        log.push_back("init");
        return init ? init() : TRUE;
    }
    int ExitInstance() override
    {
        // The entry shows whether m_pMainWnd was still set when the loop ended, which the tests
        // use to tell a destroyed window from a living one.
        log.push_back(m_pMainWnd ? "exit with main window" : "exit");
        return CWinApp::ExitInstance();
    }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_APP + 5) {
            ++consumed;
            // TRUE marks the message as handled, so the loop must not dispatch it.
            return TRUE;
        }
        return CWinApp::PreTranslateMessage(msg);
    }
};

// A main window that ends itself on its first timer tick.
class CClosingWnd : public CWnd {
public:
    int quitCode = -1; // >= 0: post WM_QUIT with it instead of closing
    int dispatched = 0;
    bool ncDestroyed = false;

protected:
    void OnTimer(UINT_PTR)
    {
        // Timers repeat, and after PostQuitMessage the window still lives, so the timer is stopped
        // first.
        KillTimer(1);
        if (quitCode >= 0)
            PostQuitMessage(quitCode);
        else
            DestroyWindow();
    }
    LRESULT OnApp(WPARAM, LPARAM)
    {
        // Counts the WM_APP + 5 messages that got past the application; the test expects none.
        ++dispatched;
        return 0;
    }
    // The tests keep the window object on their stack, so this records the call and deletes
    // nothing.
    void PostNcDestroy() override { ncDestroyed = true; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CClosingWnd, CWnd)
ON_WM_TIMER()
ON_MESSAGE(WM_APP + 5, OnApp)
END_MESSAGE_MAP()

BOOL CreateMain(CWinApp& app, CClosingWnd& wnd)
{
    if (!wnd.CreateEx(0, CWnd::RegisterDefaultClass(), "Main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr))
        return FALSE;
    app.m_pMainWnd = &wnd;
    // The first tick ends the run without any input, through OnTimer.
    wnd.SetTimer(1, 20);
    return TRUE;
}

} // namespace

TEST(Application, NameIsTheExecutablesBaseName)
{
    CTestApp unnamed;
    // Tied to the name of the test executable; renaming that breaks this check.
    EXPECT_STREQ(unnamed.GetAppName(), "framework_tests");
    EXPECT_EQ(AfxGetApp(), &unnamed);
}

TEST(Application, WithoutMainWindowTheLoopEndsAtOnce)
{
    // No init is set, so InitInstance succeeds without a window. That is why this test needs no
    // display.
    CTestApp app("Second");
    EXPECT_EQ(RunApplication(nullptr, "-record", SW_SHOW), 0);
    EXPECT_EQ(app.log, (std::vector<std::string>{"init", "exit"}));
    EXPECT_STREQ(app.m_lpCmdLine, "-record");
}

TEST(Application, DestroyingTheMainWindowEndsTheLoop)
{
    ASSERT_TRUE(DisplayAvailable());
    CTestApp app;
    CClosingWnd wnd;
    app.init = [&] { return CreateMain(app, wnd); };
    EXPECT_EQ(RunApplication(nullptr, "", SW_SHOW), 0);
    // Plain "exit" means m_pMainWnd was already cleared when ExitInstance ran.
    EXPECT_EQ(app.log, (std::vector<std::string>{"init", "exit"}));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_TRUE(wnd.ncDestroyed);
}

TEST(Application, ExitInstanceReturnsTheQuitCode)
{
    ASSERT_TRUE(DisplayAvailable());
    CTestApp app;
    CClosingWnd wnd;
    // The code travels from OnTimer through WM_QUIT and ExitInstance to the result of
    // RunApplication.
    wnd.quitCode = 7;
    app.init = [&] { return CreateMain(app, wnd); };
    EXPECT_EQ(RunApplication(nullptr, "", SW_SHOW), 7);
    // WM_QUIT ends the loop even while the main window lives.
    EXPECT_EQ(app.log, (std::vector<std::string>{"init", "exit with main window"}));
}

TEST(Application, FailedInitInstanceRunsOnlyExitInstance)
{
    ASSERT_TRUE(DisplayAvailable());
    CTestApp app;
    CClosingWnd wnd;
    app.init = [&] {
        // The window is made although the start then fails: the checks below expect it to be
        // destroyed before ExitInstance, and its handle cleared.
        CreateMain(app, wnd);
        return FALSE;
    };
    EXPECT_EQ(RunApplication(nullptr, "", SW_SHOW), 0);
    EXPECT_EQ(app.log, (std::vector<std::string>{"init", "exit"}));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
}

TEST(Application, ResourceExceptionEndsTheStart)
{
    CTestApp app;
    app.init = []() -> BOOL { ThrowResourceException(); };
    // The exception must not escape RunApplication; -1 sets this case apart from the 0 of an
    // InitInstance that answers FALSE.
    EXPECT_EQ(RunApplication(nullptr, "", SW_SHOW), -1);
}

TEST(Application, PreTranslateMessageSeesThreadAndWindowMessagesFirst)
{
    ASSERT_TRUE(DisplayAvailable());
    CTestApp app;
    CClosingWnd wnd;
    app.init = [&] {
        if (!CreateMain(app, wnd))
            return FALSE;
        // Stops the 20 ms timer of CreateMain so the window cannot close before the messages are
        // queued; the timer set below ends the run.
        wnd.KillTimer(1);
        // Consumed by the application: neither reaches a window.
        PostThreadMessageA(GetCurrentThreadId(), WM_APP + 5, 0, 0);
        wnd.PostMessage(WM_APP + 5);
        // A different number, which must pass uncounted: consumed ends at 2, not 3.
        wnd.PostMessage(WM_APP + 6);
        wnd.SetTimer(1, 50);
        return TRUE;
    };
    EXPECT_EQ(RunApplication(nullptr, "", SW_SHOW), 0);
    EXPECT_EQ(app.consumed, 2);
    EXPECT_EQ(wnd.dispatched, 0);
}

TEST(Application, ModalLoopsPassMessagesThroughTheApplicationToo)
{
    ASSERT_TRUE(DisplayAvailable());
    CTestApp app;
    CBasicDlg dlg;
    int consumedWhileOpen = -1;
    WindowDriver drive([&](DWORD thread) {
        HWND d = WaitForBasic(thread);
        if (!d)
            return false;
        // A thread message (as a remote key arrives) and one to a control.
        PostThreadMessageA(thread, WM_APP + 5, 0, 0);
        PostMessageA(GetDlgItem(d, IDC_NAME), WM_APP + 5, 0, 0);
        // Wait before clicking, since OK closes the dialog and the messages must be consumed by
        // its modal loop.
        WaitFor([&] { return app.consumed == 2; }, 2000);
        consumedWhileOpen = app.consumed;
        return PostClick(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Finish joins the driver, so consumedWhileOpen is settled before it is compared.
    EXPECT_TRUE(drive.Finish());
    EXPECT_EQ(consumedWhileOpen, 2);
}
