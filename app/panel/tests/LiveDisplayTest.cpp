// TelvixDTV.exe on the simulated hybrid card with the services of two
// multiplexes (one a radio service), driven with the real mouse and keys:
// the display window's context menu and zoom, the channel-surf mosaic with
// a live cell, and desktop mode over the shell desktop stand-in with the
// Overlay Mixer stand-in drawing the video where the desktop shows its key.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChannelFile.h"
#include "GraphFactory.h"
#include "GuiTest.h"
#include "LiveProgram.h"
#include "RegSettings.h"
#include "SimBdaInstall.h"
#include "SimCards.h"
#include "TvSetup.h"
#include "TvxWindows.h"

using namespace tvx::guitest;
using namespace livetest;

namespace {

// The Overlay Mixer stand-in's key (sim/overlay).
constexpr COLORREF kOverlayKey = RGB(16, 0, 16);

// The pointer put at a point, and seen there, before a button goes down:
// a press that comes before the move takes effect lands elsewhere.
void PointerTo(POINT at)
{
    SetCursorPos(at.x, at.y);
    WaitFor(
        [&] {
            POINT now = {};
            GetCursorPos(&now);
            return now.x == at.x && now.y == at.y;
        },
        2000);
    Sleep(100);
}
// A button event that carries its own position: under load the pointer the
// server holds can lag behind SetCursorPos, and a bare press would land
// where the pointer was, not where the test put it.
void MouseAt(POINT at, DWORD flags)
{
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    mouse_event(flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, static_cast<DWORD>((at.x * 65536 + w - 1) / w),
                static_cast<DWORD>((at.y * 65536 + h - 1) / h), 0, 0);
}
void Click(POINT at, DWORD down, DWORD up)
{
    PointerTo(at);
    MouseAt(at, down);
    Sleep(80);
    MouseAt(at, up);
}
void Drag(POINT from, POINT to, DWORD down, DWORD up)
{
    PointerTo(from);
    MouseAt(from, down);
    for (int i = 1; i <= 5; ++i) {
        Sleep(60);
        MouseAt({from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5}, 0);
    }
    PointerTo(to);
    MouseAt(to, up);
}

POINT Centre(const RECT& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The screen's pixels of a rectangle, 0x00RRGGBB, top row first.
std::vector<uint32_t> ScreenPixels(const RECT& r)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    GetDIBits(mem, bmp, 0, h, px.data(), &bi, DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    for (uint32_t& p : px)
        p &= 0xFFFFFF;
    return px;
}

// Distinct colours on an 8-pixel grid.
size_t GridColours(const RECT& r)
{
    const std::vector<uint32_t> px = ScreenPixels(r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::set<uint32_t> seen;
    for (int y = 2; y < h - 2; y += 8)
        for (int x = 2; x < w - 2; x += 8)
            seen.insert(px[static_cast<size_t>(y) * w + x]);
    return seen.size();
}

// Mean absolute difference per channel of two pictures of one size.
double Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            sum += std::abs(static_cast<int>((a[i] >> s) & 0xFF) - static_cast<int>((b[i] >> s) & 0xFF));
    return sum / (3.0 * a.size());
}

RECT WindowRect(HWND wnd)
{
    RECT r = {};
    GetWindowRect(wnd, &r);
    return r;
}

// The mosaic's cells (static children with id 0xFFFF), top row first.
std::vector<HWND> SurfCells(HWND display)
{
    std::vector<HWND> cells;
    for (HWND c = GetWindow(display, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassNameA(c, cls, sizeof cls);
        if (_stricmp(cls, "Static") == 0 && GetDlgCtrlID(c) == 0xFFFF)
            cells.push_back(c);
    }
    std::sort(cells.begin(), cells.end(), [](HWND a, HWND b) {
        const RECT ra = WindowRect(a), rb = WindowRect(b);
        return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
    });
    return cells;
}

// Names of the files made in a folder while it lives.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder)
    {
        m_dir = CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        m_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this] { Run(); });
    }
    ~FolderWatch()
    {
        m_stop = true;
        SetEvent(m_event);
        m_thread.join();
        CloseHandle(m_event);
        if (m_dir != INVALID_HANDLE_VALUE)
            CloseHandle(m_dir);
    }
    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_names;
    }

private:
    void Run()
    {
        alignas(8) char buffer[16384];
        while (!m_stop && m_dir != INVALID_HANDLE_VALUE) {
            OVERLAPPED ov = {};
            ov.hEvent = m_event;
            ResetEvent(m_event);
            DWORD got = 0;
            if (!ReadDirectoryChangesW(m_dir, buffer, sizeof buffer, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &ov,
                                       nullptr))
                return;
            WaitForSingleObject(m_event, INFINITE);
            if (m_stop) {
                CancelIo(m_dir);
                return;
            }
            if (!GetOverlappedResult(m_dir, &ov, &got, FALSE) || got == 0)
                continue;
            for (auto* n = reinterpret_cast<FILE_NOTIFY_INFORMATION*>(buffer);;) {
                if (n->Action == FILE_ACTION_ADDED) {
                    char name[MAX_PATH] = {};
                    WideCharToMultiByte(CP_ACP, 0, n->FileName, static_cast<int>(n->FileNameLength / 2), name,
                                        sizeof name - 1, nullptr, nullptr);
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_names.push_back(name);
                }
                if (!n->NextEntryOffset)
                    break;
                n = reinterpret_cast<FILE_NOTIFY_INFORMATION*>(reinterpret_cast<char*>(n) + n->NextEntryOffset);
            }
        }
    }
    HANDLE m_dir = INVALID_HANDLE_VALUE, m_event = nullptr;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<std::string> m_names;
    std::thread m_thread;
};

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

class LiveDisplayTest : public LiveProgramTest {
protected:
    void SetUp() override
    {
        LiveProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(SimWriteTwoMuxTable(root + "\\mux.txt", &error)) << error;
        int count = 0;
        ASSERT_TRUE(SimWriteTwoMuxChannels(program, &count, &error)) << error;
        ASSERT_EQ(count, 5);
    }
    // Starts the program and waits for live pictures in its display window.
    void StartProgram()
    {
        ASSERT_TRUE(Start());
        ShowWindow(panel, SW_SHOWNOACTIVATE);
        ASSERT_TRUE(WaitFor([&] { return GridColours(VideoRect()) >= 5; }, 30000)) << "no live picture";
        PumpMessages(500);
    }
    RECT VideoRect()
    {
        HWND video = FindVideoWindow(display);
        return video ? WindowRect(video) : RECT{};
    }
    HWND Menu() { return WindowOf(pi.dwProcessId, "#32768"); }
};

} // namespace

// A real right click opens the menu, whose first item steps the channel
// down; a real right-drag zooms the picture, and a left click takes the zoom
// back.
TEST_F(LiveDisplayTest, ContextMenuAndZoomWithTheRealMouse)
{
    StartProgram();
    SetForegroundWindow(display);
    const RECT v = VideoRect();
    Click(Centre(v), MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    ASSERT_TRUE(WaitFor([&] { return Menu() && IsWindowVisible(Menu()); }, 10000)) << "no context menu";
    PumpMessages(500);
    EXPECT_TRUE(SaveScreenPng(ScreenshotPath("live_context_menu").c_str()));
    // Its first item: channel down, from 1 to the last, 5.
    const RECT m = WindowRect(Menu());
    Click({m.left + 40, m.top + 10}, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(WaitFor([&] { return !Menu() || !IsWindowVisible(Menu()); }, 5000));
    PumpMessages(2500);

    // Zoom into the upper left quarter: no menu, a picture of fewer colours
    // unlike the whole one.
    ASSERT_TRUE(WaitFor([&] { return GridColours(VideoRect()) >= 5; }, 20000));
    const std::vector<uint32_t> whole = ScreenPixels(v);
    const size_t wholeColours = GridColours(v);
    Drag({v.left + 10, v.top + 10}, {(v.left + v.right) / 2, (v.top + v.bottom) / 2}, MOUSEEVENTF_RIGHTDOWN,
         MOUSEEVENTF_RIGHTUP);
    PumpMessages(1500);
    EXPECT_FALSE(Menu() && IsWindowVisible(Menu())) << "a zoom opens no menu";
    const std::vector<uint32_t> zoomed = ScreenPixels(v);
    EXPECT_TRUE(SaveScreenPng(ScreenshotPath("live_zoom").c_str()));
    const double zoomDiff = Difference(whole, zoomed);
    EXPECT_GT(zoomDiff, 20.0);
    std::printf("colours whole %zu, zoomed %zu; difference %.1f\n", wholeColours, GridColours(v), zoomDiff);
    // A left click resets it: the whole picture again.
    Click({v.left + 30, v.bottom - 30}, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    PumpMessages(1500);
    const double back = Difference(whole, ScreenPixels(v));
    EXPECT_LT(back, zoomDiff);
    std::printf("after the reset: difference %.1f\n", back);
    Close();
    EXPECT_EQ(KeptDigitalChannel(), 5);
}

// The mosaic (F) takes thumbnails of the TV services in turn, skips the
// radio service, and a click on a thumbnail watches it live in its cell.
TEST_F(LiveDisplayTest, MosaicThumbnailsSkipRadioAndACellGoesLive)
{
    {
        CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
        key.WriteDword("SurfWnd", 16);
    }
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    FolderWatch watch(temp);
    StartProgram();
    PostMessageA(panel, WM_KEYDOWN, 'F', 1);
    // Four steps from channel 1: 2, (3 is radio) 4, 5, 1.
    auto snapshots = [&] {
        std::vector<std::string> made;
        for (const std::string& n : watch.Names())
            if (n.rfind("pvr", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".bmp" &&
                std::find(made.begin(), made.end(), n) == made.end())
                made.push_back(n);
        return made;
    };
    EXPECT_TRUE(WaitFor([&] { return snapshots().size() >= 4; }, 60000));
    const std::vector<std::string> made = snapshots();
    ASSERT_GE(made.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(made.begin(), made.begin() + 4),
              (std::vector<std::string>{"pvr002.bmp", "pvr004.bmp", "pvr005.bmp", "pvr001.bmp"}));
    PumpMessages(1000);
    const std::vector<HWND> cells = SurfCells(display);
    ASSERT_EQ(cells.size(), 16u);
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(GridColours(WindowRect(cells[i])), 4u) << "cell " << i << " has no thumbnail";
    EXPECT_TRUE(SaveWindowPng(display, ScreenshotPath("live_mosaic_16").c_str()));

    // Channel 4's thumbnail clicked: its cell shows it live.
    const POINT centre = Centre(WindowRect(cells[1]));
    Click(centre, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(cells[1]); }, 5000)) << [&] {
        POINT now = {};
        GetCursorPos(&now);
        DWORD_PTR r = 0;
        const bool answers = SendMessageTimeoutA(display, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &r) != 0;
        std::ostringstream o;
        o << "the click on the cell went unseen: pointer at " << now.x << "," << now.y << " for " << centre.x << ","
          << centre.y << "; under it " << (WindowFromPoint(now) == cells[1] ? "the cell" : "another window")
          << "; the display window " << (answers ? "answers" : "does not answer");
        return o.str();
    }();
    const RECT cell = WindowRect(cells[1]);
    EXPECT_TRUE(WaitFor(
        [&] {
            const RECT v = VideoRect();
            return v.left > cell.left && v.right < cell.right && v.top > cell.top && v.bottom < cell.bottom;
        },
        5000));
    // The tune to the other multiplex shows black pictures first.
    PumpMessages(3000);
    EXPECT_TRUE(WaitFor([&] { return GridColours(VideoRect()) >= 5; }, 20000)) << "the cell shows no live picture";
    const std::vector<uint32_t> a = ScreenPixels(VideoRect());
    PumpMessages(1000);
    EXPECT_GT(Difference(a, ScreenPixels(VideoRect())), 0.5) << "the cell's picture does not move";
    EXPECT_TRUE(SaveWindowPng(display, ScreenshotPath("live_mosaic_live_cell").c_str()));
    Close();
    EXPECT_EQ(KeptDigitalChannel(), 4);
}

// F7 puts the video behind the stand-in desktop's icons: the list is
// painted in the overlay's key and the stand-in mixer draws the frames
// there; F7 again gives the desktop its colours back and refreshes it, and
// so does closing the program while desktop mode is on.
TEST_F(LiveDisplayTest, DesktopModeOverTheShellDesktop)
{
    const std::string log = root + "\\shell.log";
    DeleteFileA(log.c_str());
    const std::string shell = BinFolder() + "\\sim\\shell\\TelvixSimShell.exe";
    std::string cmd = "\"" + shell + "\" --log \"" + log + "\" --seconds 200";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION shellPi = {};
    ASSERT_TRUE(CreateProcessA(shell.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &shellPi));
    CloseHandle(shellPi.hThread);
    struct ShellEnd {
        HANDLE process;
        ~ShellEnd()
        {
            if (HWND p = FindWindowA("Progman", nullptr))
                PostMessageA(p, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process, 1);
            CloseHandle(process);
        }
    } shellEnd{shellPi.hProcess};
    auto findList = [] {
        return FindWindowExA(FindWindowExA(FindWindowA("Progman", nullptr), nullptr, "SHELLDLL_DefView", nullptr),
                             nullptr, "SysListView32", nullptr);
    };
    ASSERT_TRUE(WaitFor([&] { return findList() != nullptr; }, 10000)) << "the shell stand-in has no icon list";
    HWND list = findList();
    const COLORREF listBk = static_cast<COLORREF>(SendMessageA(list, 0x1000 /* LVM_GETBKCOLOR */, 0, 0));

    StartProgram();
    const RECT before = WindowRect(display);
    PostMessageA(panel, WM_KEYDOWN, VK_F7, 1);
    // Hidden first, then titled.
    char title[80] = {};
    auto titled = [&](const char* want) {
        GetWindowTextA(display, title, sizeof title);
        return std::strcmp(title, want) == 0;
    };
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(display) && titled(TVX_CLASS_DESKTOP_WINDOW); }, 10000))
        << "desktop mode did not come on; title " << title << ", the list's colour "
        << (static_cast<COLORREF>(SendMessageA(list, 0x1000, 0, 0)) == listBk ? "unchanged (no list or no key)"
                                                                              : "changed");
    // The video shows where the desktop's background was, wherever the
    // display window had been.
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const RECT away = {screen.right / 2, screen.bottom / 2, screen.right - 20, screen.bottom - 20};
    // The overlay stand-in draws each picture where the key shows; the list
    // repaints in the key between pictures, so the key is counted until a
    // picture has covered it (a loaded machine delays pictures, not this).
    size_t keyLeft = 0;
    auto keyCovered = [&] {
        keyLeft = 0;
        for (uint32_t p : ScreenPixels(away))
            keyLeft += p == (static_cast<uint32_t>(GetRValue(kOverlayKey)) << 16 | GetBValue(kOverlayKey)) ? 1 : 0;
        return keyLeft < 100 && GridColours(away) >= 5;
    };
    EXPECT_TRUE(WaitFor(keyCovered, 15000)) << "no video on the desktop; key colour left on " << keyLeft << " pixels";
    EXPECT_TRUE(SaveScreenPng(ScreenshotPath("live_desktop_mode").c_str()));

    PostMessageA(panel, WM_KEYDOWN, VK_F7, 1);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(display) != FALSE; }, 10000)) << "desktop mode did not end";
    PumpMessages(1000);
    const RECT after = WindowRect(display);
    EXPECT_TRUE(EqualRect(&after, &before));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(list, 0x1000, 0, 0)), listBk);
    GetWindowTextA(display, title, sizeof title);
    EXPECT_STREQ(title, TVX_TITLE_DISPLAY_WINDOW);
    // The rebuilt graph shows its picture in the window again.
    EXPECT_TRUE(WaitFor([&] { return GridColours(VideoRect()) >= 5; }, 20000)) << "no picture after desktop mode";
    PumpMessages(500);
    EXPECT_TRUE(SaveScreenPng(ScreenshotPath("live_desktop_mode_off").c_str()));

    // On again, and the program closed while it is on.
    PostMessageA(panel, WM_KEYDOWN, VK_F7, 1);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(display); }, 10000));
    Close();
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(list, 0x1000, 0, 0)), listBk);

    char bk[16];
    std::snprintf(bk, sizeof bk, "bk %06x",
                  static_cast<unsigned>(GetRValue(listBk) << 16 | GetGValue(listBk) << 8 | GetBValue(listBk)));
    const std::vector<std::string> lines = ReadLines(log);
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    auto count = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
    EXPECT_EQ(count("bk 100010"), 2) << all;
    EXPECT_EQ(count("textbk 100010"), 2) << all;
    EXPECT_EQ(count(bk), 2) << all; // off, and at the exit
    EXPECT_EQ(count("focus"), 1) << all;
    EXPECT_EQ(count("F5 013f0001"), 1) << all;
    EXPECT_EQ(count("killfocus"), 1) << all;
}
