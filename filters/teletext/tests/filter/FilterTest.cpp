// The parser filter behind the demultiplexer stand-in in the harness graph:
// the composed stream's pages in the shared store, page messages to the
// main window named in the registry (or found by its class) and to the
// teletext browser, one reset per remapped PID (also while the window's
// thread waits for the graph), subtitle pages to a recording decoder.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "DemuxTestSupport.h"
#include "TeletextParserFilter.h"
#include "VideoDecoderFilter.h"
#include "TeletextStoreMapping.h"
#include "TestStreams.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

using namespace tvx::sim::test;

namespace {

constexpr ULONG kTeletextPid = 0x103;
constexpr ULONG kMovedPid = 0x113;
const char kTestClass[] = "TvxTeletextTestWindow";
const char kTestTitle[] = "TvxTeletext main window";

// A video decoder that records the text pages it is handed.
class CRecordingDecoder : public CTestSink, public ITvixTeletextSubtitle {
public:
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && IsEqualIID(riid, TVX_IID_ITvixTeletextSubtitle))
            return GetInterface(static_cast<ITvixTeletextSubtitle*>(this), ppv);
        return CTestSink::NonDelegatingQueryInterface(riid, ppv);
    }
    // Copies the page under the lock, since pages may arrive on a streaming thread while a test
    // reads them. A null page is accepted with S_OK and leaves no entry.
    STDMETHODIMP SetTextPage(const TvixTextPage* page) override
    {
        std::lock_guard<std::mutex> l(lock);
        if (page)
            pages.push_back(*page);
        return S_OK;
    }
    STDMETHODIMP SetFontSize(int) override { return S_OK; }
    std::mutex lock;
    std::vector<TvixTextPage> pages;
};

// Messages that reached the test windows.
struct Received {
    std::atomic<int> resets{0};
    std::vector<std::pair<HWND, WPARAM>> pages;
    std::vector<LPARAM> pageParams;
};
// The window procedure is a plain function and reaches the running test's record through this
// pointer. Outside SetUp to TearDown it is null, and messages then only go to the default
// procedure.
Received* g_received = nullptr;

LRESULT CALLBACK TestWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    // A reset counts only with both parameters zero; one with other values would show up as a
    // missing reset.
    if (g_received && msg == WM_TVX_TELETEXT_RESET && wp == 0 && lp == 0)
        ++g_received->resets;
    if (g_received && msg == WM_TVX_TELETEXT_PAGE) {
        g_received->pages.push_back({w, wp});
        g_received->pageParams.push_back(lp);
    }
    return DefWindowProcA(w, msg, wp, lp);
}

HWND MakeWindow(const char* cls, const char* title)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = cls;
    // Registering a class a second time fails, and the result is ignored: the first registration
    // stays in force with the same procedure, so several windows can share a class.
    RegisterClassA(&wc);
    return CreateWindowA(cls, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

// Handles whatever waits for this thread's windows and returns when the queue is empty. It must
// run on the thread that made the windows, as a message queue belongs to its thread.
void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
}

// The main program's window names, as it writes them (no terminating NUL).
void SetWindowNames(const char* cls, const char* title)
{
    // The key of the earlier version is read first and would hide the names written below.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixDTV2.5");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Telvix\\TelvixDTV 3", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // RegCreateKeyEx opens a key that already exists with its values in place, so null names must
    // delete what an earlier test left. When cls is given, title must not be null.
    if (cls) {
        RegSetValueExA(key, "ClassName", 0, REG_SZ, reinterpret_cast<const BYTE*>(cls), DWORD(strlen(cls)));
        RegSetValueExA(key, "WindowName", 0, REG_SZ, reinterpret_cast<const BYTE*>(title), DWORD(strlen(title)));
    } else {
        RegDeleteValueA(key, "ClassName");
        RegDeleteValueA(key, "WindowName");
    }
    RegCloseKey(key);
}

// The stream with its teletext PID moved from the packet at `from` on.
std::vector<uint8_t> MovedFrom(std::vector<uint8_t> ts, size_t from)
{
    // Starts at the packet that holds the offset even if it lies inside one: 200 gives 188. A
    // trailing piece shorter than a packet stays as it is.
    for (size_t off = from - from % 188; off + 188 <= ts.size(); off += 188) {
        uint8_t* p = ts.data() + off;
        if (((p[1] & 0x1F) << 8 | p[2]) == int(kTeletextPid)) {
            // The top three bits are flags and are kept; only the 13 PID bits change, so header
            // bytes 41 03 become 41 13.
            p[1] = static_cast<uint8_t>((p[1] & 0xE0) | kMovedPid >> 8);
            p[2] = kMovedPid & 0xFF;
        }
    }
    return ts;
}

// Fixture for the graph tests. A test writes the registry names and makes its windows first, then
// calls Build, feeds the stream, and pumps before it looks at the messages in received. Record
// checks the rows in the store.
class TeletextFilter : public HarnessChain {
public:
    void SetUp() override
    {
        HarnessChain::SetUp();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        g_received = &received;
        ASSERT_TRUE(store.Open());
        {
            // The store is shared, so rows of an earlier test could still be in it and satisfy a
            // check; it is emptied under its lock.
            CTeletextStoreLock l(store);
            store.View().Clear(0, kTeletextRecordCount);
        }
    }
    void TearDown() override
    {
        HarnessChain::TearDown();
        for (HWND w : windows)
            DestroyWindow(w);
        // Handles what is still queued while g_received points at live data. The record is a
        // member of the fixture, so the pointer must be cleared before the fixture goes.
        Pump();
        g_received = nullptr;
        store.Close();
        CoUninitialize();
    }
    // source -> demux; "Teletext" -> parser; "Video" -> recording decoder
    // (or the suite's video decoder).
    void Build(bool realDecoder = false)
    {
        AddSource(StreamType());
        demux = Add(CMpeg2Demux::CreateInstance, L"demux");
        ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), PinNamed(demux, L"MPEG-2 Stream"), nullptr), S_OK);
        IMpeg2Demultiplexer* dmx = Query<IMpeg2Demultiplexer>(demux, IID_IMpeg2Demultiplexer);
        ASSERT_NE(dmx, nullptr);
        CMediaType sections = SimpleType(kTvxMediaTypeMpeg2Sections, MEDIASUBTYPE_None);
        CMediaType video = SimpleType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO);
        IPin* pin = nullptr;
        ASSERT_EQ(dmx->CreateOutputPin(&sections, const_cast<LPWSTR>(L"Teletext"), &pin), S_OK);
        teletext = pin;
        // The reference from CreateOutputPin is given back at once. teletext is thus a borrowed
        // pointer, good only while the demultiplexer keeps the pin.
        pin->Release();
        ASSERT_EQ(dmx->CreateOutputPin(&video, const_cast<LPWSTR>(L"Video"), &pin), S_OK);
        pin->Release();
        dmx->Release();
        ASSERT_EQ(MapPid(teletext, kTeletextPid, MEDIA_TRANSPORT_PACKET), S_OK);
        parser = Add(CTeletextParserFilter::CreateInstance, L"Telvix Teletext Parser");
        ASSERT_EQ(graph->ConnectDirect(teletext, PinNamed(parser, L"Input"), nullptr), S_OK);
        if (realDecoder) {
            IBaseFilter* f = Add(CVideoDecoderFilter::CreateInstance, L"Telvix Video Decoder");
            videoDecoder = static_cast<CVideoDecoderFilter*>(f);
            ASSERT_EQ(graph->ConnectDirect(PinNamed(demux, L"Video"), PinNamed(f, L"Video"), nullptr), S_OK);
        } else {
            decoder = new CRecordingDecoder;
            decoder->keepBytes = 0;
            // The graph's reference keeps the new decoder alive; the member is a borrowed pointer,
            // good while the filter is in the graph.
            graph->AddFilter(decoder, L"decoder");
            ASSERT_EQ(graph->ConnectDirect(PinNamed(demux, L"Video"), decoder->InputPin(), nullptr), S_OK);
        }
        ASSERT_EQ(graph->RunAll(), S_OK);
    }
    TeletextRowRecord Record(int64_t index)
    {
        // Zeroed first, so a row that Get does not fill reads as not present and with empty text.
        TeletextRowRecord r{};
        CTeletextStoreLock l(store);
        store.View().Get(index, &r);
        return r;
    }
    int PagesTo(HWND w, WPARAM page)
    {
        int n = 0;
        for (const auto& p : received.pages)
            n += p.first == w && p.second == page;
        return n;
    }

    Received received;
    CTeletextStoreMapping store;
    std::vector<HWND> windows;
    IBaseFilter* demux = nullptr;
    IBaseFilter* parser = nullptr;
    IPin* teletext = nullptr;
    CRecordingDecoder* decoder = nullptr;
    CVideoDecoderFilter* videoDecoder = nullptr;
};

TEST_F(TeletextFilter, StreamFillsTheStoreAndTellsTheWindows)
{
    SetWindowNames(kTestClass, kTestTitle);
    HWND main = MakeWindow(kTestClass, kTestTitle);
    HWND browser = MakeWindow(kTestClass, TVX_TITLE_TELETEXT_BROWSER);
    windows = {main, browser};
    Build();
    Feed(tvx::ts::test::ReadStream("basic188"), 188 * 40);
    Pump();
    // Page 100 row 1 in record 6401, as 7-bit codes; the header in row 0.
    const TeletextRowRecord r = Record(6401);
    EXPECT_EQ(r.present, 1);
    EXPECT_EQ(r.page, 0x100);
    EXPECT_EQ(std::string(r.text, 15), "Telvix Text 100");
    EXPECT_EQ(std::string(Record(6400).text, 10), "Telvix 100");
    // Records run at 25 to a page, at page * 25 + row with the page number in hex: 0x100 is 256,
    // so its row 1 is 6401, and row 2 of 0x101 is 257 * 25 + 2 = 6427.
    EXPECT_EQ(std::string(Record(0x101 * 25 + 2).text, 25), "Test stream for the suite");
    // Row 23 announces a page to both windows; subtitle pages never.
    EXPECT_GT(PagesTo(main, 0x100), 0);
    EXPECT_GT(PagesTo(browser, 0x100), 0);
    EXPECT_GT(PagesTo(main, 0x101), 0);
    EXPECT_EQ(PagesTo(main, 0x888), 0);
    for (LPARAM lp : received.pageParams)
        EXPECT_EQ(lp, LPARAM(WM_TVX_TELETEXT_PAGE));
    EXPECT_EQ(received.resets, 0) << "the first mapping is no change";
    // The subtitle page went to the decoder as text.
    std::lock_guard<std::mutex> l(decoder->lock);
    ASSERT_FALSE(decoder->pages.empty());
    EXPECT_STREQ(decoder->pages.back().rows[20], "Subtitle line one");
    EXPECT_STREQ(decoder->pages.back().rows[21], "Subtitle line two");
    // Rows of the subtitle page are looked up from record 4096 on, not at page * 25: row 20 is
    // record 4116.
    EXPECT_EQ(std::string(Record(4096 + 20).text), "Subtitle line one");
}

TEST_F(TeletextFilter, SubtitlePagesReachTheVideoDecoder)
{
    SetWindowNames(kTestClass, kTestTitle);
    // This test makes no window: subtitles must reach the decoder without one.
    Build(true);
    Feed(tvx::ts::test::ReadStream("basic188"), 188 * 40);
    TvixTextPage page{};
    ASSERT_TRUE(videoDecoder->CopyTextPage(&page));
    EXPECT_STREQ(page.rows[20], "Subtitle line one");
    EXPECT_STREQ(page.rows[21], "Subtitle line two");
    EXPECT_STREQ(page.rows[1], "");
    EXPECT_EQ(page.startMs, page.stopMs);
    EXPECT_GT(page.startMs, 0) << "times from the first teletext PTS";
}

TEST_F(TeletextFilter, WithoutNamesThePageGoesToTheDisplayWindowClass)
{
    // Null names delete both registry values, so only the class can lead to the window; its title
    // is arbitrary.
    SetWindowNames(nullptr, nullptr);
    HWND display = MakeWindow(TVX_CLASS_DISPLAY_WINDOW, "any title");
    windows = {display};
    Build();
    Feed(tvx::ts::test::ReadStream("basic188"), 188 * 40);
    Pump();
    EXPECT_GT(PagesTo(display, 0x100), 0);
}

TEST_F(TeletextFilter, RemappingThePinResetsOnce)
{
    SetWindowNames(kTestClass, kTestTitle);
    windows = {MakeWindow(kTestClass, kTestTitle)};
    Build();
    const std::vector<uint8_t> plain = tvx::ts::test::ReadStream("basic188");
    const size_t half = plain.size() / 2 / 188 * 188;
    const std::vector<uint8_t> ts = MovedFrom(plain, half);
    const size_t chunk = 188 * 40;
    Feed(ts, chunk, [&](size_t k) {
        // Acts once, on the chunk that holds the change. With half at packet 100 and 40 packets to
        // a chunk that is k = 2, which starts at packet 80, so the pin can be remapped up to 39
        // packets before the PID moves in the stream.
        if (k * chunk != half / chunk * chunk)
            return;
        UnmapPid(teletext, kTeletextPid);
        MapPid(teletext, kMovedPid, MEDIA_TRANSPORT_PACKET);
        CTeletextStoreLock l(store);
        // The first half may already have written page 101. Emptying its 25 rows means that the
        // check below can only pass on text stored after this point.
        store.View().Clear(0x101 * 25, 25);
    });
    Pump();
    EXPECT_EQ(received.resets, 1);
    // The packet that told of the change is dropped (with the PES of page
    // 100 it began); page 101 follows on the new PID.
    EXPECT_EQ(std::string(Record(0x101 * 25 + 2).text, 25), "Test stream for the suite")
        << "parsing went on on the new PID";
}

TEST_F(TeletextFilter, ResetWhileTheWindowThreadWaitsForTheGraph)
{
    SetWindowNames(kTestClass, kTestTitle);
    windows = {MakeWindow(kTestClass, kTestTitle)};
    Build();
    const std::vector<uint8_t> plain = tvx::ts::test::ReadStream("basic188");
    // Carries what the thread needs through its single argument and brings the first failed send
    // back in result, which the test reads after waiting for the thread.
    struct Work {
        TeletextFilter* test;
        std::vector<uint8_t> ts;
        size_t half;
        HRESULT result = S_OK;
    } work{this, MovedFrom(plain, plain.size() / 2 / 188 * 188), plain.size() / 2 / 188 * 188};
    // The streaming thread remaps half-way; this thread, which owns the
    // window, waits for it without handling messages, as a window stopping
    // the graph does.
    auto run = [](void* arg) -> DWORD {
        auto* w = static_cast<Work*>(arg);
        for (size_t i = 0; i < w->ts.size() && w->result == S_OK; i += 188 * 40) {
            // The pin is remapped before the chunk with the change is sent, so the new PID is
            // mapped when its first packets arrive.
            if (i == w->half / (188 * 40) * (188 * 40)) {
                UnmapPid(w->test->teletext, kTeletextPid);
                MapPid(w->test->teletext, kMovedPid, MEDIA_TRANSPORT_PACKET);
            }
            CTestSource::Sample s;
            s.data.assign(w->ts.begin() + i, w->ts.begin() + std::min(w->ts.size(), i + 188 * 40));
            w->result = w->test->source->Send(s);
        }
        return 0;
    };
    HANDLE thread = CreateThread(nullptr, 0, run, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // A message sent to the window with a wait for its answer would hold the streaming thread as
    // long as nothing is handled here; the time-out turns such a deadlock into a failed check.
    const DWORD waited = WaitForSingleObject(thread, 15000);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "streaming waited on the window for good";
    // Let a blocked send through so that the thread ends before the graph goes.
    while (waited != WAIT_OBJECT_0 &&
           MsgWaitForMultipleObjects(1, &thread, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        Pump();
    CloseHandle(thread);
    Settle();
    EXPECT_EQ(work.result, S_OK);
    EXPECT_EQ(std::string(Record(6401).text, 15), "Telvix Text 100");
}

} // namespace
