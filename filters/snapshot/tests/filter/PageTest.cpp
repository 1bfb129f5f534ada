// The snapshot filter's property page from the registered server, shown on
// the display: the mode cycle, the dirty flag, and a picture of the page
// (screenshots/tvixsnapshot_page.png).
#include <gtest/gtest.h>
#include <ocidl.h>
#include <olectl.h>

#include "GuiTest.h"
#include "TestPageSite.h"
#include "TvixSnapShot.h"

namespace {
using namespace tvx::guitest;
// The exported entry points called here take no arguments and return an HRESULT.
typedef HRESULT(STDAPICALLTYPE* ServerCall)();

// Control 1011 is the button the test clicks; its text shows which mode the page is in.
std::string Caption(HWND dialog)
{
    return std::string(GetItemText(dialog, 1011).GetString());
}

TEST(SnapShotPage, CyclesTheAdaptiveModeAndShowsIt)
{
    ASSERT_TRUE(DisplayAvailable());
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    HMODULE dll = LoadLibraryW(L"TvixSnapShot.ax");
    ASSERT_NE(nullptr, dll);
    // A missing export gives E_NOTIMPL, so the S_OK checks fail instead of a null pointer being
    // called.
    auto call = [dll](const char* name) {
        auto fn = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
        return fn ? fn() : E_NOTIMPL;
    };
    // CoCreateInstance finds both classes through this registration, so it has to come first.
    ASSERT_EQ(S_OK, call("DllRegisterServer"));
    IBaseFilter* filter = nullptr;
    IPropertyPage* page = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(TVX_CLSID_TvixSnapShot, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter)));
    ASSERT_EQ(S_OK, CoCreateInstance(TVX_CLSID_TvixSnapShotPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                     reinterpret_cast<void**>(&page)));
    ITvixSnapShot* shot = nullptr;
    filter->QueryInterface(TVX_IID_ITvixSnapShot, reinterpret_cast<void**>(&shot));
    ASSERT_NE(nullptr, shot);
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_STREQ(L"Porperty", info.pszTitle);
    // GetPageInfo hands the title string over to its caller, who frees it with the COM task
    // allocator.
    CoTaskMemFree(info.pszTitle);

    HWND host = CreateWindowExW(0, L"STATIC", L"Telvix SnapShot Property", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                info.size.cx + 40, info.size.cy + 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, host);
    TestPageSite site;
    // Site and object are both set before Activate, so the dialog opens with a filter whose mode
    // it can show.
    page->SetPageSite(&site);
    IUnknown* object = filter;
    ASSERT_EQ(S_OK, page->SetObjects(1, &object));

    // Mode 5 through the noise word shows as no adaptive mode.
    shot->SetNoiseFilter(0x51);
    RECT r{10, 26, 10 + info.size.cx, 26 + info.size.cy}; // below the host's own text
    ASSERT_EQ(S_OK, page->Activate(host, &r, FALSE));
    HWND dialog = FindWindowExW(host, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("No &AdaptiveNoise", Caption(dialog));
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    // Modes 5 and 0 share one caption, so after this click it is the dirty checks that show a
    // change was made.
    ASSERT_TRUE(SendClick(dialog, 1011)); // (5 + 1) mod 3 = 0
    EXPECT_EQ("No &AdaptiveNoise", Caption(dialog));
    EXPECT_EQ(S_OK, page->IsPageDirty());
    EXPECT_TRUE(site.status & PROPPAGESTATUS_DIRTY);
    // From mode 0 the four clicks give 1, 2, 0 and 1: the wrap is crossed once, and mode 1 is left
    // for the reopened page below.
    const char* cycle[] = {"&AdaptiveNoise 1", "&AdaptiveNoise 2", "No &AdaptiveNoise", "&AdaptiveNoise 1"};
    for (const char* want : cycle) {
        ASSERT_TRUE(SendClick(dialog, 1011));
        EXPECT_EQ(want, Caption(dialog));
    }
    EXPECT_EQ(S_OK, page->Apply());
    // Waiting window messages are handled first, so that the page is painted before its picture is
    // taken.
    PumpMessages(200);
    EXPECT_TRUE(SaveWindowPng(host, ScreenshotPath("tvixsnapshot_page").c_str()));

    // A new page shows the mode the last one left.
    EXPECT_EQ(S_OK, page->Deactivate());
    ASSERT_EQ(S_OK, page->Activate(host, &r, FALSE));
    // Deactivate destroys the first dialog, so the handle has to be looked up again.
    dialog = FindWindowExW(host, nullptr, nullptr, nullptr);
    EXPECT_EQ("&AdaptiveNoise 1", Caption(dialog));
    EXPECT_EQ(S_OK, page->Deactivate());
    // The page lets go of the filter and of the site on the stack before the final releases; with
    // shot released too, both counts must come out as zero.
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
    shot->SetNoiseFilter(0);
    shot->Release();
    EXPECT_EQ(0u, page->Release());
    EXPECT_EQ(0u, filter->Release());
    DestroyWindow(host);
    EXPECT_EQ(S_OK, call("DllUnregisterServer"));
    CoUninitialize();
}

} // namespace
