// The decoder's "Settings" page from the registered server, on the display:
// in a page site of the test, and in the system's property frame as the
// graph code opens it (screenshots/tvixdec_settings_page.png).
#include <commctrl.h>
#include <gtest/gtest.h>
#include <ocidl.h>
#include <olectl.h>

#include "GraphComponent.h"
#include "GuiTest.h"
#include "TestPageSite.h"
#include "TvixDec.h"

namespace {
using namespace tvx::guitest;
typedef HRESULT(STDAPICALLTYPE* ServerCall)();

std::string Text(HWND dialog, int id)
{
    // Copied into a std::string so that comparisons with literals go by content and a failure
    // prints the text.
    return std::string(GetItemText(dialog, id).GetString());
}

// Moves a slider as the user's drag ends: its new position, then the
// notification to the page.
void MoveSlider(HWND page, int id, int position)
{
    // TBM_SETPOS moves the thumb without telling the parent, so the page would not notice the move
    // without the WM_HSCROLL that follows. That message carries the position in the high word of
    // wParam and the slider's handle in lParam.
    HWND slider = GetDlgItem(page, id);
    SendMessageW(slider, TBM_SETPOS, TRUE, position);
    SendMessageW(page, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(slider));
}

// The registered server's filter, with its settings interface.
struct SettingsPage : ::testing::Test {
    // Registration has to come before CoCreateInstance, which finds the server through the
    // registry. If a step fails, the pointers after it stay null and TearDown skips them.
    void SetUp() override
    {
        ASSERT_TRUE(DisplayAvailable());
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        dll = LoadLibraryW(L"TvixDec.ax");
        ASSERT_NE(nullptr, dll);
        ASSERT_EQ(S_OK, Call("DllRegisterServer"));
        ASSERT_EQ(S_OK, CoCreateInstance(TVX_CLSID_TvixVideoDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void**>(&filter)));
        ASSERT_EQ(S_OK, filter->QueryInterface(TVX_IID_ITvixDecSettings, reinterpret_cast<void**>(&settings)));
        // A contrast the sliders cannot show, and a deinterlace mode.
        settings->SetContrast(3.0);
        // These show the scales of the sliders: a saturation of 0.5 appears as 50 and a hue of -30
        // as -30.
        settings->SetSaturation(0.5);
        settings->SetHue(-30.0);
        settings->SetOptionValue(3);
    }
    void TearDown() override
    {
        if (settings)
            settings->Release();
        if (filter) {
            // The settings interface counts on the filter and is released first. A page that kept
            // its object would leave this count above 0.
            EXPECT_EQ(0u, filter->Release());
        }
        if (dll) {
            EXPECT_EQ(S_OK, Call("DllUnregisterServer"));
        }
        CoUninitialize();
    }
    HRESULT Call(const char* name)
    {
        // The cast goes through void* because the compiler may warn about a direct one between
        // unlike function types.
        auto fn = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
        // A missing export gives a failure code, so the callers' S_OK checks report it instead of
        // calling a null pointer.
        return fn ? fn() : E_NOTIMPL;
    }
    HMODULE dll = nullptr;
    IBaseFilter* filter = nullptr;
    ITvixDecSettings* settings = nullptr;
};

TEST_F(SettingsPage, SlidersApplyAtOnceAndResetRestoresTheNeutralValues)
{
    IPropertyPage* page = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(TVX_CLSID_TvixDecSettingsPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                     reinterpret_cast<void**>(&page)));
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_STREQ(L"Settings", info.pszTitle);
    CoTaskMemFree(info.pszTitle);
    // The host is visible on purpose: a child of a hidden window counts as hidden too, and the
    // check on control 1001 would then prove nothing.
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, info.size.cx + 40,
                                info.size.cy + 60, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, host);
    TestPageSite site;
    // The page gets its site and its objects before it is activated, since it fills the sliders
    // from the filter's current values.
    ASSERT_EQ(S_OK, page->SetPageSite(&site));
    IUnknown* object = filter;
    ASSERT_EQ(S_OK, page->SetObjects(1, &object));
    RECT r{10, 10, 10 + info.size.cx, 10 + info.size.cy};
    ASSERT_EQ(S_OK, page->Activate(host, &r, FALSE));
    // The page creates its dialog as the host's only child, so the first child found is that
    // dialog.
    HWND dialog = FindWindowExW(host, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dialog);

    EXPECT_EQ("0", Text(dialog, 1006));
    EXPECT_EQ("200", Text(dialog, 1007)); // contrast 3 at the slider's end
    EXPECT_EQ("-30", Text(dialog, 1008));
    EXPECT_EQ("50", Text(dialog, 1009));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1001)));
    // Showing contrast 3.0 at the end of its slider does not count as a change by the user.
    EXPECT_EQ(S_FALSE, page->IsPageDirty());

    // Brightness 40 is applied without OK; the sliders that did not move
    // keep their values, and the deinterlace mode stays.
    MoveSlider(dialog, 1002, 40);
    EXPECT_EQ("40", Text(dialog, 1006));
    // Brightness is scaled to 255: 40 hundredths of it are 102.
    EXPECT_DOUBLE_EQ(102.0, settings->GetBrightness());
    // Had every slider been written back, contrast would now be 2.0, the end of its range.
    EXPECT_DOUBLE_EQ(3.0, settings->GetContrast());
    EXPECT_DOUBLE_EQ(-30.0, settings->GetHue());
    EXPECT_DOUBLE_EQ(0.5, settings->GetSaturation());
    EXPECT_EQ(3, settings->GetOptionValue());
    EXPECT_EQ(S_OK, page->IsPageDirty());
    // The page also tells its site about the change, which is how a property frame knows to enable
    // Apply.
    EXPECT_TRUE(site.status & PROPPAGESTATUS_DIRTY);

    MoveSlider(dialog, 1003, 150);
    // Once its slider moves, the contrast beyond the range is replaced by the shown position over
    // 100.
    EXPECT_DOUBLE_EQ(1.5, settings->GetContrast());
    MoveSlider(dialog, 1004, 90);
    EXPECT_DOUBLE_EQ(90.0, settings->GetHue());

    // Reset: neutral positions, applied at once.
    ASSERT_TRUE(SendClick(dialog, 1010));
    EXPECT_EQ("0", Text(dialog, 1006));
    EXPECT_EQ("100", Text(dialog, 1007));
    EXPECT_EQ("0", Text(dialog, 1008));
    EXPECT_EQ("100", Text(dialog, 1009));
    EXPECT_DOUBLE_EQ(0.0, settings->GetBrightness());
    EXPECT_DOUBLE_EQ(1.0, settings->GetContrast());
    EXPECT_DOUBLE_EQ(0.0, settings->GetHue());
    EXPECT_DOUBLE_EQ(1.0, settings->GetSaturation());
    EXPECT_EQ(3, settings->GetOptionValue());

    // Apply writes the values back; another command only marks the page.
    settings->SetBrightness(7.0);
    EXPECT_EQ(S_OK, page->Apply());
    // The 7.0 set from outside is lost: Apply takes what the sliders show and does not read the
    // filter again.
    EXPECT_DOUBLE_EQ(0.0, settings->GetBrightness());
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1001, CBN_SELCHANGE), LPARAM(GetDlgItem(dialog, 1001)));
    EXPECT_EQ(S_OK, page->IsPageDirty());

    // The page is closed in the reverse order of its opening. SetObjects with 0 gives up the
    // filter, and clearing the site matters because the site is a local of this test.
    EXPECT_EQ(S_OK, page->Deactivate());
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
    EXPECT_EQ(E_UNEXPECTED, page->SetObjects(0, nullptr)); // nothing left to disconnect
    page->SetPageSite(nullptr);
    EXPECT_EQ(0u, page->Release());
    DestroyWindow(host);
}

// The child window of `root` (at any depth) with this control id.
HWND FindDescendant(HWND root, int id)
{
    struct Search {
        int id;
        HWND found;
    } s{id, nullptr};
    // GetDlgItem sees direct children only, while a property frame nests the page deeper. The
    // callback takes no captures, so the id and the result travel through the LPARAM.
    EnumChildWindows(
        root,
        [](HWND wnd, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (GetDlgCtrlID(wnd) == s->id) {
                s->found = wnd;
                // FALSE ends the search at the first match. Without a match, found stays null.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The frame is modal and holds this thread until it is closed, so a driver on another thread has
// to operate it and press OK.
TEST_F(SettingsPage, InThePropertyFrameTheGraphCodeOpens)
{
    std::string contrastText;
    double brightness = 0;
    WindowDriver drive([&](DWORD testThread) {
        HWND frame = WaitForThreadWindow(testThread, "#32770", nullptr, 10000);
        if (!frame)
            return false;
        HWND text = nullptr;
        // The page may appear later than the frame around it, so its contrast text is polled for.
        if (!WaitFor([&] { return (text = FindDescendant(frame, 1007)) != nullptr; }, 5000))
            return false;
        // The parent of the text is the page's own dialog, which handles the slider messages; the
        // frame does not.
        HWND page = GetParent(text);
        contrastText = GetText(text).GetString();
        MoveSlider(page, 1002, 40);
        // MoveSlider sends its messages and waits for them, so the page has already applied the
        // new value here.
        brightness = settings->GetBrightness();
        // Leaves time for repainting, so that the picture shows the moved slider.
        Sleep(300);
        SaveWindowPng(frame, ScreenshotPath("tvixdec_settings_page").c_str());
        return PostClick(frame, IDOK);
    });
    HWND owner =
        CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    CGraphComponent component(nullptr, nullptr);
    EXPECT_EQ(1, component.ShowPropertyPages(filter, owner, TRUE));
    // The driver's results are read only after it has finished.
    EXPECT_TRUE(drive.Finish());
    DestroyWindow(owner);
    EXPECT_EQ("200", contrastText);
    EXPECT_DOUBLE_EQ(102.0, brightness);
    // OK applies the page as well, and even then a slider that was not moved leaves its value
    // alone.
    EXPECT_DOUBLE_EQ(3.0, settings->GetContrast());
    EXPECT_EQ(3, settings->GetOptionValue());
    // Without showing: whether the filter has pages.
    EXPECT_EQ(1, component.ShowPropertyPages(filter, owner, FALSE));
}

} // namespace
