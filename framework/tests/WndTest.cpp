// Message dispatch of window objects: maps, creation, subclassing, timers,
// reflection to controls and owner draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Framework.h"
#include "GuiTest.h"

using namespace tvx::guitest;

namespace {

const char kProbeClass[] = "Class of Telvix Test Window";

// The tests call this one by one, so within one process a repeated registration has to succeed
// too. A failing ASSERT here leaves only this function, not the calling test.
void RegisterProbeClass()
{
    // As the tray programs register theirs: DefWindowProc, no brush, no cursor.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kProbeClass;
    ASSERT_TRUE(CWnd::RegisterWindowClass(wc));
}

// Writes down what reaches its handlers, in order, so that tests can compare whole sequences.
// createResult lets a test refuse the creation.
class CProbeWnd : public CWnd {
public:
    std::vector<std::string> log;
    std::vector<UINT_PTR> timers;
    std::vector<UINT> range;
    int createResult = 0;

protected:
    int OnCreate(LPCREATESTRUCTA cs)
    {
        log.push_back(std::string("create ") + cs->lpszName);
        // Returning -1 from WM_CREATE makes Windows destroy the window and the creation fail.
        return createResult ? createResult : CWnd::OnCreate(cs);
    }
    void OnDestroy()
    {
        log.push_back("destroy");
        CWnd::OnDestroy();
    }
    void OnTimer(UINT_PTR id)
    {
        timers.push_back(id);
        // The third tick stops the timer from inside its own handler.
        if (timers.size() == 3)
            KillTimer(id);
    }
    void OnAbout() { log.push_back("about"); }
    void OnRange(UINT id) { range.push_back(id); }
    void OnClicked() { log.push_back("parent click"); }
    LRESULT OnSum(WPARAM a, LPARAM b) { return static_cast<LRESULT>(a) + b; }
    void PostNcDestroy() override { log.push_back("post nc destroy"); }
    DECLARE_MESSAGE_MAP()
};

// Ids 300 and 301 share one handler. The WM_APP + 1 entry is the one that CDerivedProbe overrides
// in its own map.
BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_COMMAND(40001, OnAbout)
ON_COMMAND_RANGE(500, 510, OnRange)
ON_BN_CLICKED(300, OnClicked)
ON_BN_CLICKED(301, OnClicked)
ON_MESSAGE(WM_APP + 1, OnSum)
END_MESSAGE_MAP()

class CDerivedProbe : public CProbeWnd {
protected:
    LRESULT OnProduct(WPARAM a, LPARAM b) { return static_cast<LRESULT>(a) * b; }
    DECLARE_MESSAGE_MAP()
};

// Naming CProbeWnd as the base lets messages without an entry here go on to its map.
BEGIN_MESSAGE_MAP(CDerivedProbe, CProbeWnd)
ON_MESSAGE(WM_APP + 1, OnProduct)
END_MESSAGE_MAP()

BOOL CreateProbe(CWnd& wnd, const char* title, DWORD style = WS_OVERLAPPEDWINDOW)
{
    // The class procedure is DefWindowProcA, so OnCreate is reached only if CreateEx connects the
    // object before WM_CREATE arrives.
    return wnd.CreateEx(0, kProbeClass, title, style, 40, 40, 300, 200, nullptr, nullptr);
}

} // namespace

TEST(Dispatch, HandlersSeeTheWindowFromCreationToDestruction)
{
    ASSERT_TRUE(DisplayAvailable());
    RegisterProbeClass();
    CProbeWnd wnd;
    ASSERT_TRUE(CreateProbe(wnd, "Probe"));
    HWND hwnd = wnd.m_hWnd;
    // While the window exists, its handle leads back to this very object.
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), &wnd);
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"create Probe"}));

    EXPECT_EQ(wnd.SendMessage(WM_APP + 1, 3, 4), 7);
    struct Command {
        WPARAM wParam;
        const char* expect; // what the log gets, null: nothing
    } commands[] = {
        {MAKEWPARAM(40001, 0), "about"},         // menu
        {MAKEWPARAM(40001, 1), "about"},         // accelerator
        {MAKEWPARAM(40001, EN_CHANGE), nullptr}, // a notification, not a command
        {MAKEWPARAM(40002, 0), nullptr},
    };
    for (const Command& c : commands) {
        // Clearing first leaves just what this one command adds.
        wnd.log.clear();
        wnd.SendMessage(WM_COMMAND, c.wParam, 0);
        if (c.expect)
            EXPECT_EQ(wnd.log, std::vector<std::string>{c.expect}) << c.wParam;
        else
            EXPECT_TRUE(wnd.log.empty()) << c.wParam;
    }
    // 499 and 511 lie right outside the range 500 to 510, whose two ends belong to it.
    for (UINT id : {499u, 500u, 505u, 510u, 511u})
        wnd.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    EXPECT_EQ(wnd.range, (std::vector<UINT>{500, 505, 510}));

    // Unhandled messages get the class's default processing.
    char title[16] = {};
    // WM_GETTEXT returns the characters copied without the terminator, 5 for "Probe".
    EXPECT_EQ(wnd.SendMessage(WM_GETTEXT, sizeof(title), reinterpret_cast<LPARAM>(title)), 5);
    EXPECT_STREQ(title, "Probe");

    wnd.log.clear();
    EXPECT_TRUE(wnd.DestroyWindow());
    // PostNcDestroy comes last, after the window is gone, so it is the place where an object may
    // delete itself.
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"destroy", "post nc destroy"}));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

TEST(Dispatch, RefusedCreationLeavesTheObjectToItsCreator)
{
    ASSERT_TRUE(DisplayAvailable());
    RegisterProbeClass();
    CProbeWnd wnd;
    wnd.createResult = -1;
    EXPECT_FALSE(CreateProbe(wnd, "Refused"));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    // No PostNcDestroy: a window deleting itself there would be gone under
    // the caller of CreateEx.
    ASSERT_FALSE(wnd.log.empty());
    EXPECT_EQ(wnd.log.front(), "create Refused");
    EXPECT_EQ(std::count(wnd.log.begin(), wnd.log.end(), "post nc destroy"), 0);
    wnd.createResult = 0;
    // After a refusal the same object can create a window again.
    EXPECT_TRUE(CreateProbe(wnd, "Again"));
}

TEST(Dispatch, DerivedMapEntriesComeBeforeTheBaseOnes)
{
    ASSERT_TRUE(DisplayAvailable());
    RegisterProbeClass();
    CDerivedProbe wnd;
    ASSERT_TRUE(CreateProbe(wnd, "Derived"));
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"create Derived"})); // base entry still there
    // Both maps have an entry for this message. The derived one multiplies, 3 * 4 = 12; the base
    // one would give 7.
    EXPECT_EQ(wnd.SendMessage(WM_APP + 1, 3, 4), 12);
}

TEST(Dispatch, TimerTicksReachOnTimer)
{
    ASSERT_TRUE(DisplayAvailable());
    RegisterProbeClass();
    CProbeWnd wnd;
    ASSERT_TRUE(CreateProbe(wnd, "Timer"));
    wnd.SetTimer(300, 10);
    EXPECT_TRUE(PumpUntil([&] { return wnd.timers.size() >= 3; }, 3000));
    // At 10 ms a tick, a timer that was still alive would add more entries in this time.
    PumpMessages(60); // killed on the third tick
    EXPECT_EQ(wnd.timers, (std::vector<UINT_PTR>{300, 300, 300}));
}

namespace {
class CCharCounter : public CWnd {
public:
    int chars = 0;

protected:
    void OnChar(UINT ch, UINT repeat, UINT flags)
    {
        ++chars;
        // Passes the character on to the edit's own procedure; without this the edit would stay
        // empty.
        CWnd::OnChar(ch, repeat, flags); // the edit still gets the key
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCharCounter, CWnd)
ON_WM_CHAR()
END_MESSAGE_MAP()
} // namespace

TEST(Dispatch, SubclassingAnExistingWindowAndGivingItBack)
{
    ASSERT_TRUE(DisplayAvailable());
    HWND edit =
        CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    // Kept to check that unsubclassing puts back exactly this procedure.
    LONG_PTR original = GetWindowLongPtrA(edit, GWLP_WNDPROC);
    {
        CCharCounter counter;
        ASSERT_TRUE(counter.SubclassWindow(edit));
        // The temporary object is refused and destroyed at once. Neither may disturb the first
        // one, which still counts the next character.
        EXPECT_FALSE(CCharCounter().SubclassWindow(edit)); // one object per window
        SendMessageA(edit, WM_CHAR, 'a', 1);
        EXPECT_EQ(counter.chars, 1);
        EXPECT_EQ(counter.UnsubclassWindow(), edit);
        EXPECT_EQ(GetWindowLongPtrA(edit, GWLP_WNDPROC), original);
        // This character goes straight to the edit: the count stays at 1, yet the text becomes
        // "ab".
        SendMessageA(edit, WM_CHAR, 'b', 1);
        EXPECT_EQ(counter.chars, 1);
    }
    // The window outlives the object that no longer holds it.
    ASSERT_TRUE(IsWindow(edit));
    char text[8] = {};
    GetWindowTextA(edit, text, sizeof(text));
    EXPECT_STREQ(text, "ab");
    // The test created this window without a CWnd, so it has to destroy it itself.
    DestroyWindow(edit);
}

namespace {
class CReflectingButton : public CButton {
public:
    int clicks = 0;

protected:
    void OnReflectedClick() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectingButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnReflectedClick)
END_MESSAGE_MAP()
} // namespace

TEST(Dispatch, ControlNotificationsAreReflectedToTheControlFirst)
{
    ASSERT_TRUE(DisplayAvailable());
    RegisterProbeClass();
    // Declared before the buttons and thus destroyed after them. Its map has entries for 300 and
    // 301, so a silent log for 300 shows that reflection ended the routing.
    CProbeWnd parent;
    ASSERT_TRUE(CreateProbe(parent, "Parent"));
    CReflectingButton reflecting;
    CButton plain;
    ASSERT_TRUE(reflecting.Create("R", WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 30}, &parent, 300));
    ASSERT_TRUE(plain.Create("P", WS_CHILD | WS_VISIBLE, RECT{70, 10, 120, 30}, &parent, 301));
    parent.log.clear();
    // BM_CLICK makes the button send BN_CLICKED before SendMessage returns, so the results can be
    // checked without pumping messages.
    reflecting.SendMessage(BM_CLICK);
    EXPECT_EQ(reflecting.clicks, 1);
    EXPECT_TRUE(parent.log.empty()); // the control took it
    plain.SendMessage(BM_CLICK);
    EXPECT_EQ(parent.log, (std::vector<std::string>{"parent click"}));
}
