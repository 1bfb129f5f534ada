#include "TelvixDTVApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PowerControl.h"
#include "TvxMessages.h"
#include "Wnd.h"

namespace {
// Writes down each request in call order instead of acting on it, so a test can run without
// suspending or switching off the machine. Both calls report success.
class RecordingPower : public IPowerControl {
public:
    BOOL Suspend(BOOL hibernate) override
    {
        requests.push_back(hibernate ? "hibernate" : "suspend");
        return TRUE;
    }
    BOOL PowerOff() override
    {
        requests.push_back("poweroff");
        return TRUE;
    }
    std::vector<std::string> requests;
};

// A top-level window that keeps the messages it got.
struct MessageLog {
    std::vector<MSG> got;
};
LRESULT CALLBACK LoggingProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // The pointer is null until LoggingWindow stores it, so messages sent during creation go
    // straight to the default handling.
    if (auto* log = reinterpret_cast<MessageLog*>(GetWindowLongPtrA(wnd, GWLP_USERDATA))) {
        // Only these three are kept, so that unrelated window traffic can't upset the exact counts
        // the tests expect.
        if (msg == WM_KEYDOWN || msg == WM_CLOSE || msg == WM_TVX_REMOTE_KEY)
            log->got.push_back(MSG{wnd, msg, wp, lp, 0, {}});
        // The default handling of WM_CLOSE would destroy the window; returning here keeps the
        // handle valid until the test destroys it.
        if (msg == WM_CLOSE)
            return 0;
    }
    return DefWindowProcA(wnd, msg, wp, lp);
}
HWND LoggingWindow(MessageLog* log)
{
    // The static initializer registers the class on the first call only, since registering the
    // same name again in one process fails.
    static ATOM cls = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = LoggingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TelvixDTVAppTest window";
        return RegisterClassA(&wc);
    }();
    // The class atom goes in the low word of the name pointer, which CreateWindowA accepts in
    // place of a string.
    HWND wnd = CreateWindowA(reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(cls)), "", WS_OVERLAPPED, 0, 0, 10, 10,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(log));
    return wnd;
}

// Dispatches what the thread has queued, through the application.
void Pump(CTelvixDTVApp& app)
{
    MSG msg;
    // The null window filter also fetches thread messages, which belong to no window.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        app.ProcessMessage(&msg);
}
} // namespace

TEST(TelvixDTVApp, OnlyTheExactCommandLinesCount)
{
    // A match needs the whole string with the same case: one trailing blank, as in "-record ", is
    // enough to make both checks false.
    const struct {
        const char* line;
        bool record, qc;
    } cases[] = {
        {"-record", true, false},       {"-record ", false, false},
        {" -record", false, false},     {"/record", false, false},
        {"-RECORD", false, false},      {"-record -record", false, false},
        {"-recordx", false, false},     {"", false, false},
        {"-QC_VERSION", false, true},   {"-qc_version", false, false},
        {"-QC_VERSION ", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsRecordCommandLine(c.line), c.record) << '"' << c.line << '"';
        EXPECT_EQ(IsQCVersionCommandLine(c.line), c.qc) << '"' << c.line << '"';
    }
    EXPECT_FALSE(IsRecordCommandLine(nullptr));
}

TEST(TelvixDTVApp, RemoteKeysAreTakenWhateverTheirWindow)
{
    CTelvixDTVApp app;
    MessageLog log;
    HWND wnd = LoggingWindow(&log);
    // Posted to a window of the program and as a thread message: neither
    // reaches a window procedure (without a panel the key is dropped).
    PostMessageA(wnd, WM_TVX_REMOTE_KEY, 7, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_TVX_REMOTE_KEY, 8, 0);
    MSG probe = {wnd, WM_TVX_REMOTE_KEY, 9, 0, 0, {}};
    // TRUE means the message was consumed and must not be dispatched.
    EXPECT_TRUE(app.PreTranslateMessage(&probe));
    Pump(app);
    EXPECT_TRUE(log.got.empty());
    DestroyWindow(wnd);
}

TEST(TelvixDTVApp, EnterReachesTheInPlaceEditorAndItsOwnWindow)
{
    CTelvixDTVApp app;
    MessageLog editorLog, focusLog;
    HWND editor = LoggingWindow(&editorLog);
    HWND focus = LoggingWindow(&focusLog);

    MSG enter = {focus, WM_KEYDOWN, VK_RETURN, 0x001C0001, 0, {}};
    MSG other = {focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, {}};
    // Without an editor, Enter is the framework's; nothing is sent.
    EXPECT_FALSE(app.PreTranslateMessage(&enter));
    EXPECT_TRUE(editorLog.got.empty());

    app.m_hwndInPlaceEditor = editor;
    PostMessageA(focus, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    Pump(app);
    ASSERT_EQ(editorLog.got.size(), 1u);
    EXPECT_EQ(editorLog.got[0].wParam, static_cast<WPARAM>(VK_RETURN));
    // With the usual Enter scan code 0x1C this gives 0x011C0001: repeat count 1, the scan code in
    // bits 16 to 23, and the extended-key bit 24. The posted key had 0x001C0001, so the editor's
    // copy differs from the original in that extended bit.
    const LPARAM expected = static_cast<LPARAM>((MapVirtualKeyA(VK_RETURN, MAPVK_VK_TO_VSC) << 16) | 0x01000001);
    EXPECT_EQ(editorLog.got[0].lParam, expected);
    // Both keys still reach their own window, unchanged.
    ASSERT_EQ(focusLog.got.size(), 2u);
    EXPECT_EQ(focusLog.got[0].wParam, static_cast<WPARAM>(VK_RETURN));
    EXPECT_EQ(focusLog.got[0].lParam, 0x001C0001);
    EXPECT_EQ(focusLog.got[1].wParam, static_cast<WPARAM>(VK_ESCAPE));
    // Even with an editor set, Escape isn't consumed.
    EXPECT_FALSE(app.PreTranslateMessage(&other));
    DestroyWindow(editor);
    DestroyWindow(focus);
}

TEST(TelvixDTVApp, PowerRequestsGoThroughThePowerInterface)
{
    RecordingPower power;
    // The application reaches the recorder through this global pointer, so it is set before any
    // power request is made.
    SetPowerControl(&power);
    {
        CTelvixDTVApp app;
        EXPECT_EQ(app.SetPowerState(0), 1);
        EXPECT_EQ(app.SetPowerState(1), 1);
        EXPECT_EQ(power.requests, (std::vector<std::string>{"suspend", "hibernate"}));
        EXPECT_EQ(app.ExitInstance(), 0);
        // Without mode 2 the end of the program powers nothing off.
        EXPECT_EQ(power.requests.size(), 2u);
    }
    // Emptied so that the last comparison sees only what the second application object asked for.
    power.requests.clear();
    {
        CTelvixDTVApp app;
        MessageLog log;
        HWND wnd = LoggingWindow(&log);
        app.m_pMainWnd = new CWnd;
        app.m_pMainWnd->Attach(wnd);
        // Mode 2 only asks the main window to close; the power-off comes
        // at the end of the program.
        EXPECT_EQ(app.SetPowerState(2), 1);
        EXPECT_TRUE(power.requests.empty());
        MSG msg;
        // Dispatches directly, bypassing the application, and only for this window.
        while (PeekMessageA(&msg, wnd, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        ASSERT_EQ(log.got.size(), 1u);
        EXPECT_EQ(log.got[0].message, static_cast<UINT>(WM_CLOSE));
        // Separates the wrapper from the handle before the test destroys the window itself.
        app.m_pMainWnd->Detach();
        DestroyWindow(wnd);
        // The power-off request is recorded during this call, and the main window pointer is null
        // afterwards.
        app.ExitInstance();
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        EXPECT_EQ(power.requests, (std::vector<std::string>{"poweroff"}));
    }
    // The recorder is a local of this test, so the global must not keep pointing at it.
    SetPowerControl(nullptr);
}
