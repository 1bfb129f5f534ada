// The management window's reader supervision over the simulated cards, in
// the test's process: which families start, keys of every polled family
// reaching TelvixDTV's display window, failure reports, retry threads,
// power events and the HID remote's raw input.
#include <gtest/gtest.h>

#include <memory>

#include "IrReaderTestSupport.h"
#include "IrReaders.h"
#include "RemoteManagementWnd.h"
#include "RemoteTestSupport.h"
#include "TvxWindows.h"

using namespace irtest;
using namespace remotetest;
using tvx::guitest::PumpMessages;
using tvx::guitest::PumpUntil;

namespace {

// Key codes in the order they arrive. The display window belongs to the test's own thread, so this
// grows only while that thread handles messages. It outlives each fixture, hence the clearing in
// SetUp.
std::vector<WPARAM> g_displayKeys;

LRESULT CALLBACK DisplayProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_TVX_REMOTE_KEY) {
        g_displayKeys.push_back(w);
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

// Holds at most one management window and one display window per test. A test installs its cards
// first and then calls Make, so that the window finds them when it starts.
class SupervisionTest : public IrCardsTest {
protected:
    void SetUp() override
    {
        IrCardsTest::SetUp();
        ASSERT_TRUE(tvx::guitest::DisplayAvailable());
        WipeRemoteKeys();
        folder = FreshFolder("telvix remote supervision test");
        ASSERT_TRUE(CopyShippedKeyMaps(folder));
        // Retry passes every 300 ms let a retry happen well inside the 5000 ms that Until waits by
        // default. The value is static, so TearDown has to put kReaderRetryPeriodMs back.
        CRemoteManagementWnd::s_dwRetryPeriodMs = 300;
        g_displayKeys.clear();
        // The power test raises this global and may stop halfway through a cycle, so each test
        // starts from zero.
        InterlockedExchange(&g_TunerBusy, 0);
    }
    // gtest runs this even when SetUp or the test body stopped on a fatal failure, so the display
    // window may never have been created.
    void TearDown() override
    {
        // The management window goes first, while the display window, the short retry period and
        // the registry keys it ran with are still in place.
        wnd.reset();
        if (display)
            DestroyWindow(display);
        CRemoteManagementWnd::s_dwRetryPeriodMs = kReaderRetryPeriodMs;
        for (const char* k : extraKeys)
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, k);
        WipeRemoteKeys();
        PumpMessages(50);
        IrCardsTest::TearDown();
    }
    CRemoteManagementWnd& Make()
    {
        // The old window is destroyed before the new one is built. Assignment alone would
        // construct the second while the first still lived.
        wnd.reset();
        wnd = std::make_unique<CRemoteManagementWnd>(folder.c_str());
        wnd->m_dwIrDelay = 0;
        return *wnd;
    }
    void OpenDisplay()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DisplayProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = TVX_CLASS_DISPLAY_WINDOW;
        // The result is not checked: in a later test of the same process the class already exists,
        // and the window is then created from the first registration, which has the same
        // DisplayProc.
        RegisterClassA(&wc);
        display = CreateWindowExA(0, TVX_CLASS_DISPLAY_WINDOW, TVX_TITLE_DISPLAY_WINDOW, WS_OVERLAPPED, 0, 0, 50, 50,
                                  nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(display, nullptr);
    }
    // Looks for the code anywhere in the list and does not remove it. A code that arrived earlier
    // in the same test therefore answers true at once, so a test that presses several keys needs
    // distinct codes.
    bool DisplayGets(WPARAM code, DWORD ms = 4000)
    {
        return PumpUntil([&] { return std::count(g_displayKeys.begin(), g_displayKeys.end(), code) > 0; }, ms);
    }
    // Waits by handling messages rather than sleeping, since windows created on this thread get
    // their posted messages only while it pumps.
    bool Until(const std::function<bool()>& f, DWORD ms = 5000) { return PumpUntil(f, ms); }

    std::string folder;
    HWND display = nullptr;
    std::unique_ptr<CRemoteManagementWnd> wnd;
    std::vector<const char*> extraKeys;
};

} // namespace

TEST_F(SupervisionTest, EveryPolledFamilyDeliversItsKeyToTheDisplay)
{
    InstallCards("hybrid 1\ndual 2\npulse 1\nwseries 3\nm630 4\nr410 5\n4417x 6\nq660 2\nq4610 3\np650 4\nq270 5\n");
    OpenDisplay();
    CRemoteManagementWnd& w = Make();
    // The hybrid and the dual card are counted together as hybrid readers.
    EXPECT_EQ(w.m_nHybridReaders, 2);
    // The tooltip lists the families in the table's order (cut to 127).
    const CString full =
        "Zentavo HybridTV\r\nZentavo Pulse\r\nZentavo W\r\nZentavo M630\r\nZentavo R410 Dual DVB-T\r\n"
        "Zentavo 4417x Video Capture\r\nZentavo Q6xx/Q7xx\r\nZentavo Q4610 Hybrid\r\nZentavo P650 DVB-S"
        "\r\nZentavo Q270 Family";
    // The first six labels with their line breaks take 112 characters, so 127 ends inside the
    // seventh, at "Zentavo Q6xx/Q7". The labels after it never show.
    EXPECT_STREQ(w.BuildTooltip(), full.Left(127));
    EXPECT_STREQ(w.GetTrayIcon().GetData().szTip, full.Left(127));
    const uint32_t polled[] = {tvx::IRF_USB_CTRL, IRF_W_SERIES,  IRF_M630,       tvx::IRF_R410,
                               IRF_4417X,         tvx::IRF_Q660, tvx::IRF_Q4610, tvx::IRF_P650};
    for (uint32_t f : polled)
        EXPECT_NE(w.Reader(f), nullptr) << f;
    EXPECT_FALSE(w.RetryThreadRunning(tvx::IRF_USB_CTRL));
    // Whether raw input can be registered depends on the system running the test, so the Q270
    // result is recorded and printed but not asserted.
    RecordProperty("q270_raw_input_registration", w.m_hUser32 ? "registered" : "refused");
    printf("Q270 probe: raw input %s, retry thread %s\n", w.m_hUser32 ? "registered" : "refused",
           w.RetryThreadRunning(tvx::IRF_Q270) ? "running" : "none");

    const struct {
        const char* card;
        int code;
    } presses[] = {{"hybrid", 37}, {"dual", 10},  {"pulse", 19}, {"wseries", 6}, {"m630", 9},
                   {"r410", 5},    {"4417x", 40}, {"q660", 16},  {"q4610", 15},  {"p650", 8}};
    // Each key is awaited before the next press, which makes the arrival order equal to the order
    // of the table.
    for (const auto& p : presses) {
        ASSERT_TRUE(Press(p.card, p.code)) << p.card;
        EXPECT_TRUE(DisplayGets(static_cast<WPARAM>(p.code))) << p.card;
    }
    // Half a second more of pumping gives a late repeat time to arrive. Without it a doubled last
    // key could miss the comparison below, which checks count and order.
    PumpMessages(500);
    std::vector<WPARAM> expected;
    for (const auto& p : presses)
        expected.push_back(static_cast<WPARAM>(p.code));
    EXPECT_EQ(g_displayKeys, expected); // one press, one key
}

TEST_F(SupervisionTest, StartUpTableAndTheRetryThread)
{
    // Answering; installed but silent; present but not starting.
    InstallCards("hybrid 1\nq660 1\n");
    ASSERT_TRUE(Bus("q660", {"ir", "refuse-init"}));
    const char silent[] = "SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_4a7e&Pid_3040&MI_00";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, silent, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
    RegCloseKey(key);
    extraKeys.push_back(silent);
    CRemoteManagementWnd& w = Make();
    EXPECT_EQ(w.m_nHybridReaders, 1);
    EXPECT_FALSE(w.RetryThreadRunning(tvx::IRF_HYBRID_GPIO));
    // The silent USB device gets a retry thread, whereas the Q660 below, which is present but
    // refuses to start, gets neither a reader nor a retry thread.
    EXPECT_TRUE(w.RetryThreadRunning(tvx::IRF_USB_CTRL));
    EXPECT_EQ(w.m_bQ660Present, 1);
    EXPECT_EQ(w.Reader(tvx::IRF_Q660), nullptr);
    EXPECT_FALSE(w.RetryThreadRunning(tvx::IRF_Q660));
    // The Q660 is listed although it has no reader, so its label follows presence. The silent USB
    // device is not listed.
    EXPECT_STREQ(w.BuildTooltip(), "Zentavo HybridTV\r\nZentavo Q6xx/Q7xx");
    // The USB device arrives: the retry thread finds it, the window starts
    // its reader, the thread ends.
    const LONG before = w.m_nRetryDetections;
    // Two further detections after the value read above show that the thread keeps looking while
    // the device is still absent.
    ASSERT_TRUE(Until([&] { return w.m_nRetryDetections >= before + 2; }));
    EXPECT_EQ(w.Reader(tvx::IRF_USB_CTRL), nullptr);
    InstallCards("hybrid 1\nq660 1\npulse 2\n");
    ASSERT_TRUE(Until([&] { return w.Reader(tvx::IRF_USB_CTRL) != nullptr; }));
    // Awaited separately, because the reader can already exist while the retry thread is still on
    // its way out.
    EXPECT_TRUE(Until([&] { return !w.RetryThreadRunning(tvx::IRF_USB_CTRL); }));
    EXPECT_STREQ(w.m_strQSeriesLabel, "Zentavo Pulse");
}

TEST_F(SupervisionTest, FailureReportsAndAFailedDeviceThatComesBack)
{
    InstallCards("pulse 1\nq660 2\n");
    OpenDisplay();
    CRemoteManagementWnd& w = Make();
    ASSERT_NE(w.Reader(tvx::IRF_Q660), nullptr);
    // Report 4: the Q660 reader stopped and deleted, its flag cleared, a
    // retry thread started (which finds the tuner again).
    w.SendMessage(WM_TVX_IR_READER_FAILED, tvx::IRF_Q660, 0);
    // SendMessage to a window of the same thread returns only after the handler has finished, so
    // the results can be checked without pumping.
    EXPECT_EQ(w.Reader(tvx::IRF_Q660), nullptr);
    EXPECT_EQ(w.m_bQ660Present, 0);
    EXPECT_TRUE(w.RetryThreadRunning(tvx::IRF_Q660));
    ASSERT_TRUE(Until([&] { return w.Reader(tvx::IRF_Q660) != nullptr; }));
    // Report 0 ten times: nothing; the eleventh is acted on (stops nothing).
    InterlockedExchange(&g_ReaderFailCount, 0);
    // The counter was set to zero first, so that failures reported earlier in the test do not
    // shift the limit. Ten reports leave it at 10, and the eleventh brings it back to 0.
    for (int i = 0; i < 10; ++i)
        w.SendMessage(WM_TVX_IR_READER_FAILED, 0, 0);
    EXPECT_EQ(g_ReaderFailCount, 10);
    w.SendMessage(WM_TVX_IR_READER_FAILED, 0, 0);
    EXPECT_EQ(g_ReaderFailCount, 0);
    EXPECT_NE(w.Reader(tvx::IRF_Q660), nullptr);
    EXPECT_NE(w.Reader(tvx::IRF_USB_CTRL), nullptr);

    // The USB device fails its reads: its reader reports, is stopped, and its
    // retry thread restarts it once the device answers again.
    ASSERT_TRUE(Bus("pulse", {"ir", "fail-gets"}));
    // Either sign is enough, since the reader's removal and the start of the retry thread need not
    // be seen at the same moment.
    ASSERT_TRUE(
        Until([&] { return w.Reader(tvx::IRF_USB_CTRL) == nullptr || w.RetryThreadRunning(tvx::IRF_USB_CTRL); }));
    ASSERT_TRUE(Bus("pulse", {"ir", "clear"}));
    // Both conditions must hold together: a reader whose retry thread still runs is only halfway
    // through the restart.
    ASSERT_TRUE(
        Until([&] { return w.Reader(tvx::IRF_USB_CTRL) != nullptr && !w.RetryThreadRunning(tvx::IRF_USB_CTRL); }));
    PumpMessages(400);
    ASSERT_TRUE(Press("pulse", 19));
    // This is the only press in the test, so a 19 in the list can only come from the restarted
    // reader.
    EXPECT_TRUE(DisplayGets(19));
}

TEST_F(SupervisionTest, PowerEventsStopAndRestartTheTunerReaders)
{
    InstallCards("q660 1\nr410 1\npulse 2\n");
    CRemoteManagementWnd& w = Make();
    ASSERT_NE(w.Reader(tvx::IRF_Q660), nullptr);
    ASSERT_NE(w.Reader(tvx::IRF_R410), nullptr);
    // Each row pairs an event that stops the tuner readers with the one that brings them back. The
    // rows run on the same window, so the end of one cycle is the starting state of the next.
    const struct {
        WPARAM query, end;
    } cycles[] = {{PBT_APMQUERYSUSPEND, PBT_APMQUERYSUSPENDFAILED}, // another program denied the suspend
                  {PBT_APMSUSPEND, PBT_APMRESUMESUSPEND},
                  {PBT_APMQUERYSTANDBY, PBT_APMQUERYSTANDBYFAILED}};
    for (const auto& c : cycles) {
        w.SendMessage(WM_POWERBROADCAST, c.query, 0);
        EXPECT_EQ(g_TunerBusy, 1);
        EXPECT_EQ(w.Reader(tvx::IRF_Q660), nullptr);
        EXPECT_EQ(w.Reader(tvx::IRF_R410), nullptr);
        EXPECT_EQ(w.m_bQ660Present, 0);
        EXPECT_NE(w.Reader(tvx::IRF_USB_CTRL), nullptr); // family 3 keeps running
        w.SendMessage(WM_POWERBROADCAST, c.end, 0);
        EXPECT_EQ(g_TunerBusy, 0) << c.end;
        EXPECT_NE(w.Reader(tvx::IRF_Q660), nullptr) << c.end;
        EXPECT_NE(w.Reader(tvx::IRF_R410), nullptr) << c.end;
    }
    // A power event outside the stop and restart pairs is answered with 0.
    EXPECT_EQ(w.SendMessage(WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0), 0);
}

namespace {

// Canned raw input: the block and the device name the test sets.
std::vector<uint8_t> g_block;
// Returned for whatever device handle is asked about, since the canned function ignores the
// handle.
std::string g_deviceName;

// Follows the two calls of GetRawInputData: with a null buffer it stores the needed size and
// returns 0, then it copies the block and returns its length. A buffer that is too small gives
// (UINT)-1.
UINT WINAPI CannedGetRawInputData(HRAWINPUT, UINT, LPVOID data, PUINT size, UINT)
{
    if (!data) {
        *size = static_cast<UINT>(g_block.size());
        return 0;
    }
    if (*size < g_block.size())
        return static_cast<UINT>(-1);
    memcpy(data, g_block.data(), g_block.size());
    return static_cast<UINT>(g_block.size());
}

UINT WINAPI CannedGetRawInputDeviceInfoA(HANDLE, UINT, LPVOID data, PUINT size)
{
    // The count includes the terminating zero, so the caller's buffer must have room for it.
    const UINT n = static_cast<UINT>(g_deviceName.size() + 1);
    if (*size < n)
        return static_cast<UINT>(-1);
    memcpy(data, g_deviceName.c_str(), n);
    return n;
}

// Builds a block as RAWINPUT lays it out for HID: the header, the size of one report, the number
// of reports, then the bytes. A three-byte report gives a dwSize of sizeof(RAWINPUTHEADER) + 11.
// Keyboard blocks get the same layout, so only the type differs.
void SetBlock(DWORD type, std::vector<uint8_t> report)
{
    g_block.assign(sizeof(RAWINPUTHEADER) + 8, 0);
    RAWINPUTHEADER header = {};
    header.dwType = type;
    header.dwSize = static_cast<DWORD>(g_block.size() + report.size());
    memcpy(g_block.data(), &header, sizeof header);
    const DWORD each = static_cast<DWORD>(report.size()), count = 1;
    memcpy(&g_block[sizeof header], &each, 4);
    memcpy(&g_block[sizeof header + 4], &count, 4);
    g_block.insert(g_block.end(), report.begin(), report.end());
}

} // namespace

TEST_F(SupervisionTest, HidRawInputWithCannedBlocks)
{
    CRemoteManagementWnd& w = Make();
    // Wine's answer to the real registration and to a bogus handle.
    const bool registered = w.RegisterRawInput();
    RecordProperty("wine_register_raw_input", registered ? "TRUE" : "FALSE");
    printf("Wine: RegisterRawInputDevices for the consumer-control remote answers %s\n", registered ? "TRUE" : "FALSE");
    w.HandleRawInput(0x1234);
    MSG m;
    // The filter takes only WM_TVX_IR_CODE from the queue, so other waiting messages neither count
    // nor get lost.
    EXPECT_FALSE(PeekMessageA(&m, w.m_hWnd, WM_TVX_IR_CODE, WM_TVX_IR_CODE, PM_REMOVE));

    // Set by hand so that the cases below run even when the real registration was refused.
    w.m_hUser32 = GetModuleHandleA("user32.dll");
    // The slots are registration, data and device name, in that order. The casts to FARPROC drop
    // the signatures, so the compiler would not notice two swapped functions.
    w.m_pfnRawInput[0] = reinterpret_cast<FARPROC>(&RegisterRawInputDevices);
    w.m_pfnRawInput[1] = reinterpret_cast<FARPROC>(&CannedGetRawInputData);
    w.m_pfnRawInput[2] = reinterpret_cast<FARPROC>(&CannedGetRawInputDeviceInfoA);
    const std::string receiver =
        "\\\\?\\HID#VID_4A7E&PID_1E79&MI_01#7&2a1b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    const struct {
        const char* device;
        DWORD type;
        std::vector<uint8_t> report;
        // Zero is a real code, as the last case shows, so "nothing" needs a negative value.
        long posted; // -1: nothing
    } cases[] = {
        {receiver.c_str(), RIM_TYPEHID, {0x02, 0x30, 0x00}, 42},
        {receiver.c_str(), RIM_TYPEHID, {0x02, 0xE9, 0x00}, -1},
        {receiver.c_str(), RIM_TYPEHID, {0x02, 0x4F, 0x00}, -1},
        {receiver.c_str(), RIM_TYPEHID, {0x02, 0x45, 0x00}, 0x45},
        {receiver.c_str(), RIM_TYPEHID, {0x02, 0x00, 0x00}, -1},
        {receiver.c_str(), RIM_TYPEHID, {0x02, 0x30}, -1}, // under three bytes
        {receiver.c_str(), RIM_TYPEKEYBOARD, {0x02, 0x30, 0x00}, -1},
        {"\\\\?\\HID#VID_046D&PID_C52B&MI_01#8&1&0&0000#{x}", RIM_TYPEHID, {0x02, 0x89, 0x00}, -1},
        {"\\\\?\\hid#vid_4a7e&pid_1e82&fn_01#9&1&0&0000#{x}", RIM_TYPEHID, {0x02, 0x89, 0x00}, 0},
    };
    // The second report byte selects the code: 0x30 becomes 42, 0x45 passes unchanged, and 0xE9,
    // 0x4F and 0x00 post nothing. The last two rows send the same report; the foreign device is
    // ignored, while the lower-case name is matched and posts 0.
    for (const auto& c : cases) {
        g_deviceName = c.device;
        SetBlock(c.type, c.report);
        w.HandleRawInput(0x4321);
        // Removing the message leaves the queue clear for the next case.
        const bool got = PeekMessageA(&m, w.m_hWnd, WM_TVX_IR_CODE, WM_TVX_IR_CODE, PM_REMOVE) != FALSE;
        EXPECT_EQ(got, c.posted >= 0) << c.device << " " << int(c.report.size() > 1 ? c.report[1] : 0);
        if (got && c.posted >= 0) {
            EXPECT_EQ(m.wParam, static_cast<WPARAM>(c.posted));
            EXPECT_EQ(m.lParam, static_cast<LPARAM>(c.posted));
        }
    }
    // Unbound: nothing is read.
    w.ReleaseRawInput();
    g_deviceName = receiver;
    SetBlock(RIM_TYPEHID, {0x02, 0x30, 0x00});
    // The same block and device posted 42 in the first case, so only the release explains the
    // silence.
    w.HandleRawInput(0x4321);
    EXPECT_FALSE(PeekMessageA(&m, w.m_hWnd, WM_TVX_IR_CODE, WM_TVX_IR_CODE, PM_REMOVE));
}
