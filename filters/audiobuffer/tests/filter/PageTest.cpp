// The audio buffer's property page (from the registered server) on a filter
// of this process, shown on the display: slider end, "+0", "Set" with and
// without a number, "Add", "Delete" of the selected point and the mode
// switch; screenshots/telvixaudiobuffer_page.png.
#include "AudioBufferFilter.h"
#include "AudioBufferPropertyPage.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <ocidl.h>

#include "GuiTest.h"

namespace {
using namespace tvx::guitest;
typedef HRESULT(STDAPICALLTYPE* ServerCall)();

TEST(AudioBufferLines, ListLineFormat)
{
    wchar_t line[64];
    CAudioBufferPropertyPage::FormatSyncPoint(37235000000LL, -120, line, 64);
    EXPECT_STREQ(L"01:02:03 - -120ms", line);
    CAudioBufferPropertyPage::FormatSyncPoint(37235000000LL, 120, line, 64);
    EXPECT_STREQ(L"01:02:03 - +120ms", line);
}

int Delay(ITvixAudioBuffer* ab)
{
    int d = 0;
    ab->GetDelay(&d);
    return d;
}

TEST(AudioBufferPage, ControlsWriteThroughTheInterface)
{
    ASSERT_TRUE(DisplayAvailable());
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    HMODULE dll = LoadLibraryW(L"TelvixAudioBuffer.ax");
    ASSERT_NE(nullptr, dll);
    auto call = [dll](const char* name) {
        auto fn = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
        return fn ? fn() : E_NOTIMPL;
    };
    ASSERT_EQ(S_OK, call("DllRegisterServer"));
    HRESULT hr = S_OK;
    auto* filter = static_cast<CAudioBufferFilter*>(CAudioBufferFilter::CreateInstance(nullptr, &hr));
    IUnknown* object = nullptr;
    filter->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&object));
    ITvixAudioBuffer* ab = nullptr;
    object->QueryInterface(TVX_IID_ITvixAudioBuffer, reinterpret_cast<void**>(&ab));
    IPropertyPage* page = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(TVX_CLSID_TelvixAudioBufferPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                     reinterpret_cast<void**>(&page)));
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_STREQ(L"TelvixAudioBuffer", info.pszTitle);
    CoTaskMemFree(info.pszTitle);
    HWND host = CreateWindowExW(0, L"STATIC", L"Telvix Audio Buffer Property Page", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                40, 40, info.size.cx + 40, info.size.cy + 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, host);
    ASSERT_EQ(S_OK, page->SetObjects(1, &object));
    RECT r{10, 26, 10 + info.size.cx, 26 + info.size.cy}; // below the host's own text
    ab->SetDelay(250);
    ASSERT_EQ(S_OK, page->Activate(host, &r, FALSE));
    HWND dlg = FindWindowExW(host, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dlg);
    HWND slider = GetDlgItem(dlg, 1000);
    EXPECT_EQ(-3000, SendMessageW(slider, TBM_GETRANGEMIN, 0, 0));
    EXPECT_EQ(3000, SendMessageW(slider, TBM_GETRANGEMAX, 0, 0));
    EXPECT_EQ(250, SendMessageW(slider, TBM_GETPOS, 0, 0));
    EXPECT_EQ("250", std::string(GetItemText(dlg, 1004).GetString()));

    // The end of a slider drag sets the delay to its position.
    SendMessageW(slider, TBM_SETPOS, TRUE, 1200);
    SendMessageW(dlg, WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(1200, Delay(ab));
    SendMessageW(slider, TBM_SETPOS, TRUE, -700);
    SendMessageW(dlg, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 0xFD44), reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(-700, Delay(ab));
    // "+0".
    ASSERT_TRUE(SendClick(dlg, 1003));
    EXPECT_EQ(0, Delay(ab));
    // "Set" with a number, then with text that is none.
    SetItemText(dlg, 1004, "-250");
    ASSERT_TRUE(SendClick(dlg, 1006));
    EXPECT_EQ(-250, Delay(ab));
    SetItemText(dlg, 1004, "abc");
    ASSERT_TRUE(SendClick(dlg, 1006));
    EXPECT_EQ(-250, Delay(ab));

    // "Add" twice (two points at the last sample time 0 is fine), then a third
    // point by the interface; the list shows them.
    ASSERT_TRUE(SendClick(dlg, 1013));
    ab->AddSyncPoint(37235000000LL, 120);
    ab->SetDelay(0);
    ASSERT_TRUE(SendClick(dlg, 1003)); // refresh
    HWND list = GetDlgItem(dlg, 1012);
    ASSERT_EQ(2, SendMessageW(list, LB_GETCOUNT, 0, 0));
    wchar_t text[64] = L"";
    SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(L"00:00:00 - -250ms", text);
    SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(L"01:02:03 - +120ms", text);
    PumpMessages(200);
    EXPECT_TRUE(SaveWindowPng(host, ScreenshotPath("telvixaudiobuffer_page").c_str()));

    // "Delete" removes the selected point.
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    ASSERT_TRUE(SendClick(dlg, 1014));
    ASSERT_EQ(1, SendMessageW(list, LB_GETCOUNT, 0, 0));
    REFERENCE_TIME t = -1;
    int d = 0;
    EXPECT_EQ(S_OK, ab->GetSyncPoint(0, &t, &d));
    EXPECT_EQ(0, t);
    EXPECT_EQ(E_UNEXPECTED, ab->GetSyncPoint(1, &t, &d));
    // The check box switches between the fixed delay and the sync points.
    EXPECT_EQ(1, filter->Mode());
    ASSERT_TRUE(SendClick(dlg, 1008));
    EXPECT_EQ(2, filter->Mode());
    ASSERT_TRUE(SendClick(dlg, 1008));
    EXPECT_EQ(1, filter->Mode());
    EXPECT_EQ(S_FALSE, page->IsPageDirty());

    EXPECT_EQ(S_OK, page->Deactivate());
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
    EXPECT_EQ(0u, page->Release());
    ab->Release();
    object->Release();
    DestroyWindow(host);
    EXPECT_EQ(S_OK, call("DllUnregisterServer"));
    CoUninitialize();
}

} // namespace
