/*
 * Drives the real About and Error dialogs while they run modally. In each test the test thread
 * blocks in DoModal, and a WindowDriver finds the window, reads or clicks its controls and finally
 * presses OK. Message box, shell-open, report and language calls are replaced by recorders or
 * scripted values, so nothing leaves the test. The globals carry results between the callbacks,
 * the driver and the checks, which makes resetting them before a run necessary.
 */
#include <string>

#include "AboutDlg.h"
#include "DialogTestSupport.h"
#include "DialogsResource.h"
#include "ErrorDlg.h"
#include "SupportInfo.h"

using namespace tvx::guitest;

namespace {

// One recorded message box; null texts are kept as empty strings, because a std::string cannot be
// built from null.
struct Shown {
    std::string text, caption;
};
std::vector<Shown> g_boxes;
int WINAPI RecordBox(HWND, const char* text, const char* caption, UINT)
{
    g_boxes.push_back({text ? text : "", caption ? caption : ""});
    return IDOK;
}

// The second About box, run from a timer while the first is open.
CAppContext* g_secondContext = nullptr;
INT_PTR g_secondResult = 0;
int g_secondRuns = 0;
void CALLBACK RunSecondAbout(HWND, UINT, UINT_PTR id, DWORD)
{
    // A timer repeats until it is killed. Stopping it before the modal call keeps the second box's
    // own message loop from starting a third.
    KillTimer(nullptr, id);
    // Counted before DoModal, so the driver learns that the second box has begun, not that it has
    // ended.
    ++g_secondRuns;
    CAboutDlg second(g_secondContext, nullptr);
    g_secondResult = second.DoModal();
}

void FakeReport(const CAppContext&, std::string& text)
{
    // The text holds characters with a meaning in a link (&, % and line breaks), so an unencoded
    // report would show up in the mail checks.
    text = "Video Device: Zentavo Hybrid A+DVB-T Capture\r\nSave Path: C:\\Rec & Co\\\r\nFree: 100%";
}

// The driver changes this before each FAQ click, and the handler reads it through
// ScriptedLanguage.
LANGID g_language = 0x0409;
LANGID WINAPI ScriptedLanguage()
{
    return g_language;
}

} // namespace

TEST_F(DialogTest, AboutBoxOpensOnceAndShowsTheCreditsOnShiftCtrlClickOnItsIcon)
{
    CAboutDlg::MessageBoxFn savedBox = CAboutDlg::s_pfnMessageBox;
    CAboutDlg::s_pfnMessageBox = &RecordBox;
    g_boxes.clear();
    g_secondContext = context.get();
    g_secondRuns = 0;
    g_secondResult = 0;
    // With no window the timer message goes to this thread's queue, and the first box's modal loop
    // dispatches it. That is how a second box can start while DoModal still blocks.
    SetTimer(nullptr, 0, 200, &RunSecondAbout);
    const std::string caption = Text(27);
    WindowDriver drive([&](DWORD testThread) {
        HWND dlg = WaitForThreadWindow(testThread, "#32770", caption.c_str(), 5000);
        if (!dlg || !WaitFor([] { return g_secondRuns == 1; }, 5000))
            return false;
        // The run counter rises before the second DoModal, so this pause gives that box time to
        // end.
        Sleep(200);
        // Only the first box is open, and it still holds its bit.
        if (FindThreadWindow(testThread, "#32770", caption.c_str()) != dlg || !(g_dwOpenDialogs & 0x01))
            return false;
        SaveWindowPng(dlg, ScreenshotPath("about_dialog").c_str());
        RECT icon = {};
        GetWindowRect(GetDlgItem(dlg, IDC_ABOUT_ICON), &icon);
        // The click positions below are sent in client coordinates, hence the conversion from
        // screen ones.
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&icon), 2);
        const int cx = (icon.left + icon.right) / 2, cy = (icon.top + icon.bottom) / 2;
        // The first two miss a key and the next two lie exactly 5 pixels off, which is too far.
        // Only (4, -4) with both keys may show the credits.
        struct Click {
            int dx, dy;
            WPARAM keys;
        } clicks[] = {{0, 0, MK_SHIFT},
                      {0, 0, MK_CONTROL},
                      {5, 0, MK_SHIFT | MK_CONTROL},
                      {0, -5, MK_SHIFT | MK_CONTROL},
                      {4, -4, MK_SHIFT | MK_CONTROL}};
        // SendMessageA returns after the dialog has handled the click, so the recorded boxes are
        // complete before OK is posted.
        for (const Click& c : clicks)
            SendMessageA(dlg, WM_LBUTTONDOWN, MK_LBUTTON | c.keys, MAKELPARAM(cx + c.dx, cy + c.dy));
        return PostClick(dlg, IDOK);
    });
    // If the bit were still taken, the box under test would end at once itself.
    EXPECT_EQ(g_dwOpenDialogs & 0x01, 0u);
    {
        // The block destroys the dialog before the bit is checked again below.
        CAboutDlg dialog(context.get(), nullptr);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_TRUE(drive.Finish());
    }
    EXPECT_EQ(g_secondRuns, 1);
    // The result was reset to 0, so IDOK can only come from the second box.
    EXPECT_EQ(g_secondResult, IDOK) << "the second box ends at once with OK";
    EXPECT_EQ(g_dwOpenDialogs & 0x01, 0u) << "the box gives its bit back when it is gone";
    ASSERT_EQ(g_boxes.size(), 1u) << "only Shift+Ctrl strictly within 5 pixels of the icon's centre";
    EXPECT_EQ(g_boxes[0].text, tvx::kCreditsText);
    EXPECT_EQ(g_boxes[0].caption, tvx::kCreditsCaption);
    CAboutDlg::s_pfnMessageBox = savedBox;
}

TEST_F(DialogTest, ErrorDialogShowsTheMessageOfItsCodeTheReportAndOffersMailAndPage)
{
    CErrorDlg::ReportFn savedReport = CErrorDlg::s_pfnBuildReport;
    CErrorDlg::LanguageFn savedLanguage = CErrorDlg::s_pfnSystemLanguage;
    CErrorDlg::s_pfnBuildReport = &FakeReport;
    CErrorDlg::s_pfnSystemLanguage = &ScriptedLanguage;
    context->VideoDev = "Zentavo Hybrid A+DVB-T Capture";
    context->AudioDev = "Line In #2 & More";
    std::string report;
    // The same fake fills the expected text, which the report control must show unchanged.
    FakeReport(*context, report);
    // One code with a range of its own, one from the 284 group, one that falls to the default 119,
    // and the upper end of the last range.
    struct Case {
        uint32_t code;
        int entry;
        const char* codeLine;
    } cases[] = {{0x10000100, 115, "Error Code = 0x10000100"},
                 {0x10010019, 284, "Error Code = 0x10010019"},
                 {0x10020001, 119, "Error Code = 0x10020001"},
                 {0x10030003, 117, "Error Code = 0x10030003"}};
    bool first = true;
    for (const Case& c : cases) {
        context->m_nLastDeviceError = static_cast<int>(c.code);
        g_shellOpened.clear();
        // Filled by the driver and compared only after Finish, when the dialog has closed.
        struct Seen {
            std::string caption, message, code, report, ok, reportButton;
            bool openAfterReport = false;
        } seen;
        WindowDriver drive([&](DWORD testThread) {
            HWND dlg = WaitForThreadWindow(testThread, "#32770", Text(58).c_str(), 5000);
            if (!dlg)
                return false;
            // The dialog sets its caption before its controls, so a window found by caption may
            // still be filling them.
            Sleep(200);
            seen.caption = GetText(dlg).GetString();
            seen.message = ItemText(dlg, IDC_ERROR_MESSAGE);
            seen.code = ItemText(dlg, IDC_ERROR_CODE);
            seen.report = ItemText(dlg, IDC_ERROR_REPORT);
            seen.ok = ItemText(dlg, IDOK);
            seen.reportButton = ItemText(dlg, IDCANCEL);
            if (first)
                SaveWindowPng(dlg, ScreenshotPath("error_dialog").c_str());
            // One click for each support page: Simplified Chinese, Traditional Chinese and
            // general, in the order checked below.
            for (LANGID language : {0x0804, 0x0404, 0x0409}) {
                g_language = language;
                SendClick(dlg, IDC_ERROR_FAQ);
            }
            SendClick(dlg, IDCANCEL);
            // Esc is Report too, through the dialog's keyboard handling.
            PostMessageA(GetDlgItem(dlg, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
            // Three FAQ clicks, one Report click and one Esc make five.
            if (!WaitFor([] { return g_shellOpened.size() == 5; }, 5000))
                return false;
            // Read before OK is pressed, since afterwards the window is gone in any case.
            seen.openAfterReport = IsWindowVisible(dlg) != FALSE;
            return PostClick(dlg, IDOK);
        });
        CErrorDlg dialog(context.get(), nullptr);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        ASSERT_TRUE(drive.Finish()) << std::hex << c.code;
        first = false;
        EXPECT_EQ(seen.caption, Text(58));
        EXPECT_EQ(seen.message, Text(c.entry)) << std::hex << c.code;
        EXPECT_EQ(seen.code, c.codeLine);
        EXPECT_EQ(seen.report, report);
        EXPECT_EQ(seen.ok, Text(52));
        EXPECT_EQ(seen.reportButton, Text(114));
        EXPECT_TRUE(seen.openAfterReport) << "Report leaves the dialog open";
        ASSERT_EQ(g_shellOpened.size(), 5u);
        EXPECT_EQ(g_shellOpened[0].file, tvx::kSupportPageSimplifiedChinese);
        EXPECT_EQ(g_shellOpened[1].file, tvx::kSupportPageTraditionalChinese);
        EXPECT_EQ(g_shellOpened[2].file, tvx::kSupportPageGeneral);
        char subject[64];
        // The doubled percent signs print as one, so the expected subject holds "%20".
        snprintf(subject, sizeof subject, "?subject=TelvixDTV 3%%20Feedback%%20(0x%08X)&body=", c.code);
        // Entries 3 and 4 are the mails from the Report button and from Esc; both must be alike.
        for (int i : {3, 4}) {
            const std::string& mail = g_shellOpened[i].file;
            EXPECT_EQ(g_shellOpened[i].verb, "open");
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test.
            EXPECT_EQ(mail.rfind(std::string("mailto:") + tvx::kSupportMailAddress + subject, 0), 0u) << mail;
            EXPECT_NE(mail.find("Video device: Zentavo%20Hybrid%20A%2bDVB-T%20Capture%0d%0aAudio device: "
                                "Line%20In%20%232%20%26%20More%0d%0a"),
                      std::string::npos)
                << mail;
            EXPECT_NE(mail.find("Save%20Path%3a%20C%3a%5cRec%20%26%20Co%5c%0d%0aFree%3a%20100%25"), std::string::npos)
                << mail;
            // A raw line break or "#" would mean that inserted text got through unencoded.
            EXPECT_EQ(mail.find_first_of("\r\n#"), std::string::npos) << mail;
        }
        for (const ShellOpened& o : g_shellOpened)
            EXPECT_EQ(o.verb, "open");
    }
    CErrorDlg::s_pfnBuildReport = savedReport;
    CErrorDlg::s_pfnSystemLanguage = savedLanguage;
}
