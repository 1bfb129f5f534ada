// The on-screen display of the main window over the picture graph: every
// mode on the screen (Wine's VMR-9 refuses the overlay, so the child window
// shows), the overlay record and bitmap through a graph that takes them, and
// teletext pages written through the shared page store, also by a second
// process. Pictures go to bin/screenshots.
#include <algorithm>
#include <cstring>
#include <string>

#include "DisplayFixture.h"
#include "TeletextStoreMapping.h"

namespace {

class OSDWndTest : public DisplayWndTest {
protected:
    void SetUp() override
    {
        DisplayWndTest::SetUp();
        if (HasFatalFailure())
            return;
        context->OSDColor = 0x00FFFF;
        context->OSDAlpha = 80;
        Open();
        osd = wnd->m_pOSD;
        ASSERT_NE(osd, nullptr);
    }
    void TearDown() override
    {
        if (store.IsOpen()) {
            CTeletextStoreLock lock(store);
            store.View().Clear(0, store.View().Count());
        }
        store.Close();
        DisplayWndTest::TearDown();
    }
    RECT OSDInParent() const
    {
        RECT r;
        GetWindowRect(osd->m_hWnd, &r);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // The still picture is sent again first, so that what a hidden OSD left
    // behind is gone as it would be with moving video.
    void Shot(const char* name)
    {
        graph->SendPicture();
        PumpMessages(100);
        if (osd->IsWindowVisible())
            RedrawWindow(osd->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        PumpMessages(100);
        SaveWindowPng(hwnd, ScreenshotPath(name).c_str());
    }
    void PutRow(int page, int row, const std::string& text, int national = 0, int fg = 8, int bg = 1)
    {
        TeletextRowRecord r = {};
        r.present = 1;
        r.page = page;
        r.row = row;
        r.nationalOption = national;
        r.foregroundColour = fg;
        r.backgroundColour = bg;
        std::memset(r.text, ' ', sizeof(r.text));
        std::memcpy(r.text, text.data(), text.size() < 40 ? text.size() : 40);
        CTeletextStoreLock lock(store);
        ASSERT_TRUE(lock.Held());
        ASSERT_TRUE(store.View().Put(TeletextRecordIndex(page, row, false), r));
    }
    TeletextRowRecord GetRow(int page, int row)
    {
        TeletextRowRecord r = {};
        CTeletextStoreLock lock(store);
        store.View().Get(TeletextRecordIndex(page, row, false), &r);
        return r;
    }
    // The fixture page 0x100: header, colours, mosaics, backgrounds, page numbers.
    void WriteFixturePage()
    {
        ASSERT_TRUE(store.Open());
        PutRow(0x100, 0, std::string(8, ' ') + "P100 TELVIX  Thu 17 Dec  06:30");
        PutRow(0x100, 1,
               "\x01Red \x02Green \x03Yellow \x04"
               "Blue \x05Magenta");
        PutRow(0x100, 2,
               "\x06"
               "Cyan \x07White  #100 \x11\x7f\x7f\x12\x7f\x7f\x13\x7f\x7f\x14\x7f\x7f\x15\x7f");
        PutRow(0x100, 4, "\x04\x1d\x07 White on blue \x01\x1d\x03 Yellow on red   ");
        PutRow(0x100, 6, "  Index P101   News 102   Sport 300");
        std::string sixels = "\x12";
        for (int c = 0x20; c < 0x40; ++c)
            sixels += static_cast<char>(c);
        PutRow(0x100, 8, sixels);
        std::string sixels2 = "\x16";
        for (int c = 0x60; c < 0x80; ++c)
            sixels2 += static_cast<char>(c);
        PutRow(0x100, 9, sixels2);
        PutRow(0x100, 11,
               "\x13\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x15\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f"
               "\x16\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f");
        PutRow(0x100, 23,
               "\x01"
               "Red\x02"
               "Green\x03"
               "Yellow\x06"
               "Cyan  Telvix teletext");
    }
    POINT CellCentre(int col, int row) const
    {
        const DisplayRect& v = wnd->m_VideoRect;
        return POINT{v.left + (2 * col + 1) * v.Width() / 80, v.top + (2 * row + 1) * v.Height() / 48};
    }

    COSDWnd* osd = nullptr;
    CTeletextStoreMapping store;
};

std::vector<unsigned char> EventRecord(int hour, int minute, int duration, const wchar_t* name)
{
    std::vector<unsigned char> rec(kOSDEventRecordBytes, 0);
    auto put32 = [&](size_t off, int32_t v) { std::memcpy(&rec[off], &v, 4); };
    rec[0] = 1;
    put32(8, minute), put32(12, hour), put32(16, 17), put32(20, 12), put32(24, 2026);
    const uint16_t d = static_cast<uint16_t>(duration);
    std::memcpy(&rec[40], &d, 2);
    for (size_t i = 0; name[i] && 48 + 2 * i + 2 <= rec.size(); ++i) {
        const uint16_t ch = static_cast<uint16_t>(name[i]);
        std::memcpy(&rec[48 + 2 * i], &ch, 2);
    }
    return rec;
}

} // namespace

TEST_F(OSDWndTest, TextOnTheChildWindowWhenTheRendererRefuses)
{
    osd->ShowText("Channel 12  Telvix One", 4);
    EXPECT_TRUE(osd->IsWindowVisible());
    EXPECT_EQ(osd->GetMode(), OSD_MODE_TEXT);
    // The overlay was offered first, as the 56-byte record asks.
    ASSERT_FALSE(graph->overlays.empty());
    const CPictureGraph::Overlay& o = graph->overlays.back();
    EXPECT_EQ(o.flags, 10u);
    EXPECT_EQ(o.key, 0x080808u);
    EXPECT_FLOAT_EQ(o.alpha, 0.8f);
    EXPECT_EQ(o.filterMode, 0u);
    const RECT r = OSDInParent();
    const DisplayRect& v = wnd->m_VideoRect;
    EXPECT_FLOAT_EQ(o.dest[0], float(r.left - v.left) / v.Width());
    EXPECT_FLOAT_EQ(o.dest[3], float(r.bottom - v.top) / v.Height());
    EXPECT_EQ(o.src.right, o.width);
    Shot("osd_text");
    // A text of 0 seconds goes at the next tick.
    osd->ShowText("gone", 0);
    EXPECT_TRUE(PumpUntil([&] { return !osd->IsWindowVisible(); }, 2000));
}

// A picture that stands (paused, stopped) is not repainted behind the OSD's
// window: a shorter text after a longer one must leave nothing of the longer
// one ("Stopped" over "Time-shift Paused" must not read "Stoppedft Paused").
TEST_F(OSDWndTest, ShorterTextLeavesNothingOfTheLongerOne)
{
    // The right-most column of text-coloured pixels inside the OSD's window.
    const auto textRight = [&](const char* name) {
        PumpMessages(150);
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        EXPECT_TRUE(tvx::guitest::CaptureWindow(hwnd, rgb, w, h));
        RECT window;
        GetWindowRect(hwnd, &window);
        RECT r;
        GetWindowRect(osd->m_hWnd, &r);
        OffsetRect(&r, -window.left, -window.top);
        int right = -1;
        for (int y = std::max(0, int(r.top)); y < std::min(h, int(r.bottom)); ++y)
            for (int x = std::max(0, int(r.left)); x < std::min(w, int(r.right)); ++x) {
                const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                if (p[0] >= 240 && p[1] >= 240 && p[2] <= 64) // the OSD colour 0x00FFFF
                    right = std::max(right, x - int(r.left));
            }
        SaveWindowPng(hwnd, ScreenshotPath(name).c_str());
        return right;
    };
    graph->SendPicture();
    osd->ShowText("Stopped", 4);
    const int alone = textRight("osd_text_alone");
    ASSERT_GT(alone, 0);
    osd->ShowText("Time-shift Paused", 4);
    const int longer = textRight("osd_text_longer");
    ASSERT_GT(longer, alone + 40);
    osd->ShowText("Stopped", 4);
    EXPECT_LE(textRight("osd_text_after_longer"), alone + 2);
}

TEST_F(OSDWndTest, OverlayTakenByTheRenderer)
{
    graph->takeOverlay = true;
    osd->ShowLevelBar(50, 0, 100, 4);
    EXPECT_FALSE(osd->IsWindowVisible()) << "the renderer shows it";
    ASSERT_FALSE(graph->overlays.empty());
    const CPictureGraph::Overlay& o = graph->overlays.back();
    EXPECT_EQ(o.flags, 10u);
    ASSERT_GT(o.width, 0);
    // Bitmap: the key colour around the content, the OSD colour in the cells.
    int key = 0, colour = 0;
    for (uint32_t p : o.pixels) {
        key += p == 0x080808u;
        colour += p == 0xFFFF00u; // COLORREF 0x00FFFF as 0x00RRGGBB
    }
    EXPECT_GT(key, 0);
    EXPECT_GT(colour, 0);
    osd->Hide();
    EXPECT_EQ(graph->overlays.back().flags, 1u) << "hiding disables the bitmap";
    // No VMR: no overlay, the window shows.
    graph->hasVmr = false;
    const size_t n = graph->overlays.size();
    osd->ShowText("Volume", 4);
    EXPECT_EQ(graph->overlays.size(), n);
    EXPECT_TRUE(osd->IsWindowVisible());
}

TEST_F(OSDWndTest, PageCaptionOnTheOverlay)
{
    WriteFixturePage();
    graph->takeOverlay = true;
    osd->SetTeletextMode(1, nullptr);
    SendMessageA(hwnd, WM_TVX_TELETEXT_PAGE, 0x100, WM_TVX_TELETEXT_PAGE);
    const size_t n = graph->overlays.size();
    osd->ShowText("Page 1", 4);
    ASSERT_EQ(graph->overlays.size(), n + 1);
    // Black with the caption in its band: no key colour left.
    const CPictureGraph::Overlay& o = graph->overlays.back();
    int key = 0, black = 0;
    for (uint32_t p : o.pixels) {
        key += p == 0x080808u;
        black += p == 0u;
    }
    EXPECT_EQ(key, 0);
    EXPECT_GT(black, 0);
    EXPECT_EQ(osd->GetText(), "Page 1");
    // Without "Page" the text is refused.
    osd->ShowText("Volume", 4);
    EXPECT_EQ(graph->overlays.size(), n + 1);
}

TEST_F(OSDWndTest, LevelShutdownBannerSelectionAndZoomMap)
{
    osd->ShowLevelBar(50, 0, 100, 4);
    EXPECT_TRUE(osd->IsWindowVisible());
    Shot("osd_level");
    osd->ShowShutdownBar(12);
    EXPECT_EQ(osd->GetMode(), OSD_MODE_SHUTDOWN);
    Shot("osd_shutdown");
    const auto now = EventRecord(20, 15, 45, L"Evening News");
    const auto next = EventRecord(21, 0, 90, L"Feature Film");
    osd->ShowProgrammeBanner(now.data(), next.data());
    EXPECT_EQ(osd->GetMode(), OSD_MODE_BANNER);
    Shot("osd_banner");
    osd->Hide();
    const DisplayRect& v = wnd->m_VideoRect;
    osd->ShowSelectionRect(v.left + 100, v.top + 60, v.left + 340, v.top + 220);
    EXPECT_EQ(osd->GetMode(), OSD_MODE_SELECTION);
    Shot("osd_selection");
    const int source[4] = {0, 0, 720, 576}, zoomed[4] = {180, 144, 540, 432};
    osd->ShowZoomMap(source, zoomed);
    EXPECT_EQ(osd->GetMode(), OSD_MODE_ZOOM_MAP);
    Shot("osd_zoommap");
    // Disabled: nothing shows.
    osd->Enable(0);
    osd->ShowText("hidden", 4);
    EXPECT_FALSE(osd->IsWindowVisible());
}

TEST_F(OSDWndTest, TeletextPageFromTheStore)
{
    WriteFixturePage();
    osd->SetTeletextMode(1, nullptr);
    SendMessageA(hwnd, WM_TVX_TELETEXT_PAGE, 0x100, WM_TVX_TELETEXT_PAGE);
    EXPECT_EQ(osd->GetCurrentPage(), 0x100u);
    EXPECT_EQ(osd->GetMode(), OSD_MODE_TELETEXT);
    EXPECT_TRUE(osd->IsWindowVisible());
    Shot("osd_teletext");
    // The header was centred in the store once.
    const TeletextRowRecord header = GetRow(0x100, 0);
    // Visible text in columns 8 to 37: (40 - 29) / 2 = 5 spaces before the row.
    EXPECT_EQ(std::string(header.text, 17), std::string(13, ' ') + "P100");
    EXPECT_EQ(header.text[39], 0);
    osd->ShowTeletextPage(0x100, nullptr);
    osd->Invalidate(FALSE);
    PumpMessages(100);
    EXPECT_EQ(std::memcmp(GetRow(0x100, 0).text, header.text, 40), 0) << "not centred again";
    // Texts other than page captions are refused in teletext mode.
    osd->ShowText("Volume", 4);
    EXPECT_EQ(osd->GetMode(), OSD_MODE_TELETEXT);
    // Clicking a page number.
    const POINT p = CellCentre(9, 6); // the 1 of "P101"
    EXPECT_EQ(osd->HitTestTeletext(p.x, p.y), 0x101);
    const POINT q = CellCentre(1, 6);
    EXPECT_EQ(osd->HitTestTeletext(q.x, q.y), -1);
}

TEST_F(OSDWndTest, ReceivedPagesOrderRefusalAndReset)
{
    ASSERT_TRUE(store.Open());
    PutRow(0x200, 0, "x");
    osd->SetTeletextMode(1, nullptr);
    for (WPARAM page : {0x200, 0x100, 0x150})
        SendMessageA(hwnd, WM_TVX_TELETEXT_PAGE, page, WM_TVX_TELETEXT_PAGE);
    EXPECT_EQ(osd->ReceivedPages().Pages(), (std::vector<unsigned>{0x100, 0x150, 0x200}));
    EXPECT_EQ(osd->GetCurrentPage(), 0x200u) << "the first to arrive";
    osd->NextTeletextPage();
    EXPECT_EQ(osd->GetCurrentPage(), 0x100u);
    osd->PrevTeletextPage();
    EXPECT_EQ(osd->GetCurrentPage(), 0x200u);
    // Any program can post a page number: none past the store enters.
    SendMessageA(hwnd, WM_TVX_TELETEXT_PAGE, 20480, WM_TVX_TELETEXT_PAGE);
    SendMessageA(hwnd, WM_TVX_TELETEXT_PAGE, 0xFFFFFFFF, WM_TVX_TELETEXT_PAGE);
    EXPECT_EQ(osd->ReceivedPages().Pages().size(), 3u);
    EXPECT_EQ(osd->ShowTeletextPage(20480, nullptr), 20480);
    EXPECT_EQ(osd->GetCurrentPage(), 0x200u);
    // Other lParams are not these messages.
    SendMessageA(hwnd, WM_TVX_TELETEXT_PAGE, 0x300, 0);
    EXPECT_FALSE(osd->ReceivedPages().Contains(0x300));
    // The filter's own reset (lParam 0) is ignored; the panel's resets.
    SendMessageA(hwnd, WM_TVX_TELETEXT_RESET, 0, 0);
    EXPECT_EQ(osd->ReceivedPages().Pages().size(), 3u);
    EXPECT_EQ(GetRow(0x200, 0).present, 1);
    SendMessageA(hwnd, WM_TVX_TELETEXT_RESET, 0, WM_TVX_TELETEXT_RESET);
    EXPECT_TRUE(osd->ReceivedPages().Empty());
    EXPECT_EQ(osd->GetCurrentPage(), 0u);
    EXPECT_EQ(GetRow(0x200, 0).present, 0) << "the store is zeroed";
}

TEST_F(OSDWndTest, AbsentPageAndPageOfAnyBytes)
{
    ASSERT_TRUE(store.Open());
    // Rows of any bytes, colour indices outside the parser's table, no terminator.
    TeletextRowRecord r;
    std::memset(&r, 0xFF, sizeof(r));
    r.present = 1;
    {
        CTeletextStoreLock lock(store);
        for (int row = 0; row < 25; ++row)
            store.View().Put(TeletextRecordIndex(0x321, row, false), r);
    }
    osd->SetTeletextMode(1, nullptr);
    SendMessageA(hwnd, WM_TVX_TELETEXT_PAGE, 0x321, WM_TVX_TELETEXT_PAGE);
    PumpMessages(100);
    EXPECT_EQ(osd->GetCurrentPage(), 0x321u);
    // A page without rows says so.
    SendMessageA(hwnd, WM_TVX_TELETEXT_PAGE, 0x777, WM_TVX_TELETEXT_PAGE);
    osd->ShowTeletextPage(0x777, nullptr);
    Shot("osd_teletext_absent");
    EXPECT_EQ(osd->GetCurrentPage(), 0x777u);
}

TEST_F(OSDWndTest, StoreBetweenTwoProcessesShowsNoTornPage)
{
    osd->SetTeletextMode(1, nullptr);
    SendMessageA(hwnd, WM_TVX_TELETEXT_PAGE, 0x400, WM_TVX_TELETEXT_PAGE);
    ASSERT_TRUE(osd->IsStoreOpen());
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE readOut = nullptr, writeOut = nullptr;
    ASSERT_TRUE(CreatePipe(&readOut, &writeOut, &sa, 0));
    SetHandleInformation(readOut, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {sizeof(si)};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeOut;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    char cmd[] = "teletext_store_writer.exe 400 4000";
    ASSERT_TRUE(CreateProcessA(nullptr, cmd, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(writeOut);
    char buf[16] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(readOut, buf, 6, &got, nullptr)); // "ready\n"
    int copies = 0, torn = 0, seen = 0;
    while (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT || copies == 0) {
        TeletextRowRecord rows[kTeletextRowsPerPage];
        if (!osd->CopyPage(0x400, rows))
            continue;
        ++copies;
        if (!rows[0].present)
            continue;
        ++seen;
        for (int row = 0; row < kTeletextRowsPerPage; ++row)
            if (!rows[row].present || std::memcmp(rows[row].text, rows[0].text, 40) != 0) {
                ++torn;
                break;
            }
    }
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(readOut);
    EXPECT_EQ(code, 0u);
    EXPECT_GT(seen, 0);
    EXPECT_EQ(torn, 0) << "of " << seen << " copies";
}
