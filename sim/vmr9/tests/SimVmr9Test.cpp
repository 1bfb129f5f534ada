// The VMR-9 stand-in against Wine's own renderers: one picture sent into a
// renderer whose video window lives in a child window, and the screen read
// where it should show.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DsHarness.h"
#include "GuiTest.h"
#include "SimVmr9.h"
#include "TvxOutsideIds.h"

using namespace tvx::guitest;

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr COLORREF kPicture = RGB(32, 96, 224);
constexpr COLORREF kChildBrush = RGB(255, 0, 255);

LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(w, m, wp, lp);
}

// A top-level window with a child window of a brush colour of its own, where
// the renderer's video window goes.
struct Windows {
    HWND top = nullptr, child = nullptr;
    Windows()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        wc.lpszClassName = "SimVmr9TestTop";
        RegisterClassA(&wc);
        wc.hbrBackground = CreateSolidBrush(kChildBrush);
        wc.lpszClassName = "SimVmr9TestChild";
        RegisterClassA(&wc);
        top = CreateWindowA("SimVmr9TestTop", "VMR-9 stand-in", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 80,
                            80, 520, 420, nullptr, nullptr, wc.hInstance, nullptr);
        child = CreateWindowA("SimVmr9TestChild", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 30, 30,
                              320, 240, top, nullptr, wc.hInstance, nullptr);
        PumpMessages(200);
    }
    ~Windows() { DestroyWindow(top); }
};

// One renderer in a graph of its own, fed by a test source of one colour,
// its video window a child of the given window.
struct RendererGraph {
    IGraphBuilder* graph = nullptr;
    IBaseFilter* renderer = nullptr;
    CTestSource* source = nullptr;
    IMediaControl* control = nullptr;
    IVideoWindow* window = nullptr;
    HRESULT connected = E_FAIL;

    RendererGraph(IBaseFilter* r, HWND owner) : renderer(r)
    {
        if (!renderer || CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                          reinterpret_cast<void**>(&graph)) != S_OK)
            return;
        graph->AddFilter(renderer, L"Renderer");
        CMediaType mt = Rgb32VideoType(kWidth, kHeight);
        source = new CTestSource({mt}, 2, kWidth * kHeight * 4);
        source->AddRef();
        graph->AddFilter(source, L"Picture");
        IPin* in = FirstPin(renderer, PINDIR_INPUT);
        connected = in ? source->Connect(in, &mt) : E_FAIL;
        if (in)
            in->Release();
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
        if (window) {
            RECT r = {};
            GetClientRect(owner, &r);
            window->put_Owner(reinterpret_cast<OAHWND>(owner));
            window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
            window->SetWindowPosition(0, 0, r.right, r.bottom);
            window->put_Visible(-1);
        }
    }
    ~RendererGraph()
    {
        if (control) {
            control->Stop();
            control->Release();
        }
        if (window) {
            window->put_Visible(0);
            window->put_Owner(0);
            window->Release();
        }
        if (graph) {
            if (source)
                graph->RemoveFilter(source);
            if (renderer)
                graph->RemoveFilter(renderer);
            graph->Release();
        }
        if (source)
            source->Release();
        if (renderer)
            renderer->Release();
    }
    void Show()
    {
        if (!control)
            return;
        control->Run();
        OAFilterState state = State_Stopped;
        control->GetState(2000, &state);
        CTestSource::Sample s;
        s.data.resize(size_t(kWidth) * kHeight * 4);
        auto* px = reinterpret_cast<uint32_t*>(s.data.data());
        const uint32_t c = GetRValue(kPicture) << 16 | GetGValue(kPicture) << 8 | GetBValue(kPicture);
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
            px[i] = c;
        for (int i = 0; i < 2; ++i)
            source->Send(s);
    }
};

bool Near(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) < 24 && std::abs(GetGValue(a) - GetGValue(b)) < 24 &&
           std::abs(GetBValue(a) - GetBValue(b)) < 24;
}

std::string Hex(COLORREF c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

IBaseFilter* Create(REFCLSID clsid)
{
    IBaseFilter* f = nullptr;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f));
    return f;
}

IBaseFilter* CreateStandIn()
{
    HRESULT hr = E_FAIL;
    CUnknown* u = CSimVmr9::CreateInstance(nullptr, &hr);
    if (!u)
        return nullptr;
    IBaseFilter* f = nullptr;
    u->NonDelegatingAddRef();
    u->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
    u->NonDelegatingRelease();
    return f;
}

// The centre of the child window once the renderer had time to draw.
COLORREF ShownIn(IBaseFilter* renderer, const Windows& w, const char* png, HRESULT* connected)
{
    RendererGraph g(renderer, w.child);
    *connected = g.connected;
    if (FAILED(g.connected))
        return CLR_INVALID;
    g.Show();
    COLORREF c = CLR_INVALID;
    PumpUntil(
        [&] {
            c = ClientPixel(w.child, 40, 30);
            return Near(c, kPicture);
        },
        3000);
    SaveScreenPng(ScreenshotPath(png).c_str());
    return c;
}

class SimVmr9Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplayAvailable());
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
    void TearDown() override { CoUninitialize(); }
};

} // namespace

TEST_F(SimVmr9Test, ShowsThePictureInAChildWindowAsTheVideoRendererDoes)
{
    Windows w;
    ASSERT_NE(w.child, nullptr);
    struct Case {
        const char* name;
        std::function<IBaseFilter*()> make;
    } cases[] = {
        {"video renderer", [] { return Create(TVX_CLSID_VideoRenderer); }},
        {"stand-in", CreateStandIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IBaseFilter* f = c.make();
        ASSERT_NE(f, nullptr);
        HRESULT connected = E_FAIL;
        const COLORREF shown = ShownIn(f, w, (std::string("sim_vmr9_") + c.name).c_str(), &connected);
        ASSERT_EQ(connected, S_OK);
        EXPECT_TRUE(Near(shown, kPicture)) << Hex(shown);
    }
}

// A decoder announces the stream's size after the graph started at a
// default one: the stand-in takes the new size as a VMR-9 does, hands the
// layout out with the next buffer, and the smaller picture fills the window
// (the Video Renderer refuses the change, and a picture written into its
// buffers as it is would fill only their upper left part).
TEST_F(SimVmr9Test, TakesANewPictureSizeWhileRunningAndFillsTheWindow)
{
    Windows w;
    ASSERT_NE(w.child, nullptr);
    RendererGraph g(CreateStandIn(), w.child);
    ASSERT_EQ(g.connected, S_OK);
    g.Show();
    IPin* in = FirstPin(g.renderer, PINDIR_INPUT);
    ASSERT_NE(in, nullptr);
    constexpr int kSmallW = kWidth / 2, kSmallH = kHeight / 2;
    CMediaType small = Rgb32VideoType(kSmallW, kSmallH);
    EXPECT_EQ(in->QueryAccept(&small), S_OK);
    ASSERT_EQ(in->ReceiveConnection(g.source->OutputPin(), &small), S_OK);
    AM_MEDIA_TYPE now = {};
    ASSERT_EQ(in->ConnectionMediaType(&now), S_OK);
    EXPECT_EQ(GetBitmapInfoHeader(&now)->biWidth, kSmallW);
    FreeMediaType(now);
    // A type of another pixel size is not a new size.
    CMediaType other = small;
    GetBitmapInfoHeader(&other)->biBitCount = 24;
    EXPECT_NE(in->ReceiveConnection(g.source->OutputPin(), &other), S_OK);

    // The next buffer carries the new layout; later ones do not.
    IMemInputPin* mem = nullptr;
    ASSERT_EQ(in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem)), S_OK);
    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(mem->GetAllocator(&allocator), S_OK);
    IMediaSample* probe = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&probe, nullptr, nullptr, 0), S_OK);
    AM_MEDIA_TYPE* carried = nullptr;
    ASSERT_EQ(probe->GetMediaType(&carried), S_OK);
    EXPECT_EQ(GetBitmapInfoHeader(carried)->biHeight, kSmallH);
    DeleteMediaType(carried);
    probe->Release();
    allocator->Release();
    mem->Release();
    in->Release();

    // Left half one colour, right half another, at the small size.
    constexpr COLORREF kRight = RGB(224, 160, 32);
    CTestSource::Sample s;
    s.data.resize(size_t(kSmallW) * kSmallH * 4);
    auto* px = reinterpret_cast<uint32_t*>(s.data.data());
    const uint32_t left = GetRValue(kPicture) << 16 | GetGValue(kPicture) << 8 | GetBValue(kPicture);
    const uint32_t right = GetRValue(kRight) << 16 | GetGValue(kRight) << 8 | GetBValue(kRight);
    for (int y = 0; y < kSmallH; ++y)
        for (int x = 0; x < kSmallW; ++x)
            px[size_t(y) * kSmallW + x] = x < kSmallW / 2 ? left : right;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(g.source->Send(s), S_OK);
    RECT r = {};
    GetClientRect(w.child, &r);
    COLORREF topLeft = CLR_INVALID, bottomRight = CLR_INVALID;
    PumpUntil(
        [&] {
            topLeft = ClientPixel(w.child, r.right / 8, r.bottom / 8);
            bottomRight = ClientPixel(w.child, r.right * 7 / 8, r.bottom * 7 / 8);
            return Near(topLeft, kPicture) && Near(bottomRight, kRight);
        },
        3000);
    SaveScreenPng(ScreenshotPath("sim_vmr9_new_size").c_str());
    EXPECT_TRUE(Near(topLeft, kPicture)) << Hex(topLeft);
    EXPECT_TRUE(Near(bottomRight, kRight)) << Hex(bottomRight);
}

// Why the stand-in exists: Wine's VMR-9 connects and runs, and the child
// window keeps its own brush. When this fails, Wine's VMR-9 paints child
// windows and the live tests can use it again.
TEST_F(SimVmr9Test, WinesVmr9LeavesAChildWindowUnpainted)
{
    Windows w;
    ASSERT_NE(w.child, nullptr);
    IBaseFilter* f = Create(TVX_CLSID_VMR9);
    ASSERT_NE(f, nullptr);
    HRESULT connected = E_FAIL;
    const COLORREF shown = ShownIn(f, w, "sim_vmr9_wine_vmr9", &connected);
    ASSERT_EQ(connected, S_OK);
    EXPECT_FALSE(Near(shown, kPicture)) << Hex(shown);
}

TEST_F(SimVmr9Test, AnswersTheVmr9ConfigurationAndMixerBitmapAsOneObject)
{
    IBaseFilter* f = CreateStandIn();
    ASSERT_NE(f, nullptr);
    IVMRFilterConfig9* config = nullptr;
    ASSERT_EQ(f->QueryInterface(TVX_IID_IVMRFilterConfig9, reinterpret_cast<void**>(&config)), S_OK);
    DWORD n = 7;
    EXPECT_EQ(config->GetNumberOfStreams(&n), VFW_E_VMR_NOT_IN_MIXER_MODE);
    EXPECT_EQ(config->SetNumberOfStreams(0), E_INVALIDARG);
    EXPECT_EQ(config->SetNumberOfStreams(1), S_OK);
    EXPECT_EQ(config->GetNumberOfStreams(&n), S_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(config->SetRenderingMode(VMR9Mode_Windowless), E_NOTIMPL);
    DWORD mode = 0;
    EXPECT_EQ(config->GetRenderingMode(&mode), S_OK);
    EXPECT_EQ(mode, static_cast<DWORD>(VMR9Mode_Windowed));
    IVMRMixerBitmap9* mixer = nullptr;
    ASSERT_EQ(f->QueryInterface(TVX_IID_IVMRMixerBitmap9, reinterpret_cast<void**>(&mixer)), S_OK);
    VMR9AlphaBitmap bitmap = {};
    EXPECT_EQ(mixer->SetAlphaBitmap(&bitmap), E_NOTIMPL);
    // The Video Renderer's interfaces come from the same object: the same
    // identity, and the way back to the configuration.
    IVideoWindow* window = nullptr;
    ASSERT_EQ(f->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)), S_OK);
    IUnknown *a = nullptr, *b = nullptr;
    f->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    window->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a, b);
    IVMRFilterConfig9* again = nullptr;
    EXPECT_EQ(window->QueryInterface(TVX_IID_IVMRFilterConfig9, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, config);
    for (IUnknown* u : {static_cast<IUnknown*>(again), a, b, static_cast<IUnknown*>(window),
                        static_cast<IUnknown*>(mixer), static_cast<IUnknown*>(config)})
        if (u)
            u->Release();
    EXPECT_EQ(f->Release(), 0u);
}
