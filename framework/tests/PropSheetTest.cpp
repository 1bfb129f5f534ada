// Property sheets over the system's sheet: pages created when first shown,
// modified marks, and the order in which Apply, OK and Cancel reach pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Framework.h"
#include "GuiTest.h"
#include "TestResource.h"

using namespace tvx::guitest;

namespace {

using Log = std::vector<std::string>;

// Runs property sheets with a driver that types and clicks, and compares a log of the calls that
// reached the pages with the expected order. Each page writes its calls to the log of the sheet it
// belongs to. Typing raises EN_CHANGE, which marks the page modified, and that mark decides which
// pages Apply and OK reach. COwnApplySheet takes over both commands and logs in an order of its
// own. The last test has no pages and counts window creations through a hook.
class CLogPage : public CPropertyPage {
public:
    CLogPage(UINT id, const char* name, Log& log) : CPropertyPage(id, name), m_name(name), m_log(log) {}

    CString m_strValue;
    bool m_bRefuseApply = false;

    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_PAGE_EDIT, m_strValue); }
    BOOL OnInitDialog() override
    {
        m_log.push_back("init " + m_name);
        // Loading the edit sends EN_CHANGE: not a change of the user's.
        m_bLoading = true;
        // The base class fills the edit here, so the flag must be set around this very call.
        // Otherwise a page would count as modified as soon as it opened, and Apply would reach
        // pages nobody typed into.
        BOOL result = CPropertyPage::OnInitDialog();
        m_bLoading = false;
        return result;
    }
    BOOL OnApply() override
    {
        // The value logged is the member, not the edit, so the expected "apply Alpha=one" also
        // shows that the text was exchanged before this call.
        m_log.push_back("apply " + m_name + "=" + m_strValue.GetString());
        return !m_bRefuseApply;
    }
    void OnReset() override { m_log.push_back("reset " + m_name); }

protected:
    void OnEditChange()
    {
        if (!m_bLoading)
            SetModified(TRUE);
    }
    DECLARE_MESSAGE_MAP()

private:
    std::string m_name;
    // A reference to the sheet's log, which must outlive the page.
    Log& m_log;
    bool m_bLoading = false;
};

BEGIN_MESSAGE_MAP(CLogPage, CPropertyPage)
ON_EN_CHANGE(IDC_PAGE_EDIT, OnEditChange)
END_MESSAGE_MAP()

class CTestSheet : public CPropertySheet {
public:
    // Declared before the pages because they take a reference to it: members are built in this
    // order and destroyed in reverse.
    Log log;
    CLogPage a{IDD_PAGE_A, "Alpha", log};
    CLogPage b{IDD_PAGE_B, "Beta", log};
    CLogPage c{IDD_PAGE_C, "Gamma", log};

    CTestSheet() : CPropertySheet("Setup")
    {
        // The order of adding gives the tab indexes the tests use: 0 for Alpha, 1 for Beta, 2 for
        // Gamma.
        AddPage(&a);
        AddPage(&b);
        AddPage(&c);
    }
};

// Runs its own apply over the opened pages, as a settings sheet does that
// hands all values over in a fixed order.
class COwnApplySheet : public CTestSheet {
protected:
    void OnApplyAll()
    {
        // Gamma comes first, unlike the tab order, so the log shows whether this handler or the
        // default one did the work.
        for (CLogPage* page : {&c, &a, &b}) {
            // A page that was never opened has no window and so no edit to read a value from.
            if (!page->GetSafeHwnd())
                continue;
            // The sheet clears the mark itself, since this path does not go through the pages'
            // OnApply.
            page->SetModified(FALSE);
            page->UpdateData(TRUE);
            log.push_back(std::string("sheet takes ") + page->GetCaption().GetString() + "=" +
                          page->m_strValue.GetString());
        }
    }
    void OnOKAll()
    {
        // The state of the Apply button stands for whether anything is modified; if nothing is, OK
        // just closes the sheet.
        if (IsApplyEnabled())
            OnApplyAll();
        EndDialog(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwnApplySheet, CTestSheet)
ON_COMMAND(ID_APPLY_NOW, OnApplyAll)
ON_COMMAND(IDOK, OnOKAll)
END_MESSAGE_MAP()

HWND WaitForSheet(DWORD thread)
{
    return WaitForThreadWindow(thread, "#32770", "Setup", 5000);
}

HWND CurrentPage(HWND sheet)
{
    // Asked for afresh each time, because the answer changes with every page switch.
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Shows page index and types text into its edit (which marks it modified).
void TypeIntoPage(HWND sheet, int index, const char* text)
{
    // Sent, so the switch is complete and a page shown for the first time has been created before
    // its edit is looked up.
    SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    SetDlgItemTextA(CurrentPage(sheet), IDC_PAGE_EDIT, text);
}

bool ApplyEnabled(HWND sheet)
{
    return IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != FALSE;
}

} // namespace

TEST(PropSheet, ApplyReachesOnlyModifiedPagesInTabOrder)
{
    ASSERT_TRUE(DisplayAvailable());
    CTestSheet sheet;
    bool pagesLaterUncreated = false, applyOffAtStart = false, applyOnAfterEdit = false, applyOffAfterApply = false;
    Log afterApply;
    WindowDriver drive([&](DWORD thread) {
        HWND s = WaitForSheet(thread);
        if (!s)
            return false;
        pagesLaterUncreated = !sheet.b.GetSafeHwnd() && !sheet.c.GetSafeHwnd();
        applyOffAtStart = !ApplyEnabled(s);
        TypeIntoPage(s, 0, "one");
        applyOnAfterEdit = ApplyEnabled(s);
        // Gamma is opened before Beta on purpose: the init entries then follow the order of
        // opening, while the apply entries must follow the tabs.
        TypeIntoPage(s, 2, "three");
        SendMessageA(s, PSM_SETCURSEL, 1, 0); // Beta opened, left unmodified
        SendClick(s, ID_APPLY_NOW);
        // Copied now, so that the entries OK adds later do not mix with those of Apply.
        afterApply = sheet.log;
        applyOffAfterApply = !ApplyEnabled(s);
        TypeIntoPage(s, 1, "two");
        return PostClick(s, IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_TRUE(drive.Finish());
    EXPECT_TRUE(pagesLaterUncreated);
    EXPECT_TRUE(applyOffAtStart);
    EXPECT_TRUE(applyOnAfterEdit);
    EXPECT_TRUE(applyOffAfterApply);
    EXPECT_EQ(afterApply, (Log{"init Alpha", "init Gamma", "init Beta", "apply Alpha=one", "apply Gamma=three"}));
    // OK: only Beta is still modified.
    EXPECT_EQ(Log(sheet.log.begin() + 5, sheet.log.end()), (Log{"apply Beta=two"}));
    EXPECT_FALSE(sheet.a.IsModified());
    EXPECT_FALSE(sheet.b.IsModified());
}

TEST(PropSheet, RefusedApplyKeepsTheSheetOpen)
{
    ASSERT_TRUE(DisplayAvailable());
    CTestSheet sheet;
    sheet.a.m_bRefuseApply = true;
    bool openAfterOk = false;
    WindowDriver drive([&](DWORD thread) {
        HWND s = WaitForSheet(thread);
        if (!s)
            return false;
        TypeIntoPage(s, 0, "bad");
        SendClick(s, IDOK);
        openAfterOk = IsWindowVisible(s) && CurrentPage(s) != nullptr;
        sheet.a.m_bRefuseApply = false; // read on the sheet's thread only inside its loop
        // The refusal left the page modified, so this second OK applies it again and the same
        // apply entry appears twice in the log.
        return PostClick(s, IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_TRUE(drive.Finish());
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(sheet.log, (Log{"init Alpha", "apply Alpha=bad", "apply Alpha=bad"}));
}

TEST(PropSheet, CancelResetsTheOpenedPagesOnly)
{
    ASSERT_TRUE(DisplayAvailable());
    CTestSheet sheet;
    WindowDriver drive([&](DWORD thread) {
        HWND s = WaitForSheet(thread);
        if (!s)
            return false;
        TypeIntoPage(s, 0, "typed");
        TypeIntoPage(s, 2, "typed");
        return PostClick(s, IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_TRUE(drive.Finish());
    // Beta was never opened, so it has neither an init nor a reset entry.
    EXPECT_EQ(sheet.log, (Log{"init Alpha", "init Gamma", "reset Alpha", "reset Gamma"}));
}

TEST(PropSheet, SheetThatHandlesApplyItselfDecidesTheOrder)
{
    ASSERT_TRUE(DisplayAvailable());
    struct Case {
        bool modify;
        Log expected;
    } cases[] = {
        {true, {"init Alpha", "init Gamma", "sheet takes Gamma=", "sheet takes Alpha=x"}},
        {false, {"init Alpha", "init Gamma"}}, // OK with nothing modified applies nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modify);
        COwnApplySheet sheet;
        WindowDriver drive([&](DWORD thread) {
            HWND s = WaitForSheet(thread);
            if (!s)
                return false;
            // Visiting Gamma and returning to Alpha gives both a window, while Beta stays without
            // one. In the modified case the sheet therefore takes Gamma too, with its empty value,
            // and skips Beta.
            SendMessageA(s, PSM_SETCURSEL, 2, 0);
            SendMessageA(s, PSM_SETCURSEL, 0, 0);
            if (c.modify)
                SetDlgItemTextA(CurrentPage(s), IDC_PAGE_EDIT, "x");
            return PostClick(s, IDOK);
        });
        EXPECT_EQ(sheet.DoModal(), IDOK);
        EXPECT_TRUE(drive.Finish());
        EXPECT_EQ(sheet.log, c.expected);
        EXPECT_FALSE(sheet.a.IsModified());
    }
}

// Windows of this thread created while a hook is set.
int g_created = 0;
LRESULT CALLBACK CountCreations(int code, WPARAM wp, LPARAM lp)
{
    if (code == HCBT_CREATEWND)
        ++g_created;
    // The result has to be passed on: a nonzero value returned for a creation would stop the
    // window from being made.
    return CallNextHookEx(nullptr, code, wp, lp);
}

TEST(PropSheet, WithoutPagesShowsNothing)
{
    CPropertySheet sheet("Empty");
    g_created = 0;
    // With this thread's id, the hook sees only windows created by the thread that runs the test.
    HHOOK hook = SetWindowsHookExA(WH_CBT, CountCreations, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // The result is kept so that the hook is removed before anything is checked.
    const INT_PTR result = sheet.DoModal();
    UnhookWindowsHookEx(hook);
    // A sheet without pages answers as if it had been cancelled.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(sheet.m_hWnd, nullptr);
    // The system is never asked for a sheet: no window at all, not even one
    // that goes again at once.
    EXPECT_EQ(g_created, 0);
}
