// A recorded transport stream played through the virtual device in Wine's
// filter graph, as the playback graph builds it: the device, the
// demultiplexer (our stand-in, registered under the system's class id), the
// suite's video decoder and VMR-9 on the display. The picture is saved as
// screenshots/tvixvdev_playback.png.
#include "DsHarness.h"
#include "TvixVDev.h"
#include "GuiTest.h"
#include "StreamTools.h"
#include "TvixDec.h"
#include "TvxOutsideIds.h"

#include <initguid.h>
#include <bdaiface.h>
#include <bdatypes.h>
#include <dshow.h>
#include <qedit.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

using namespace vdevtest;

namespace {

typedef HRESULT(STDAPICALLTYPE* ServerCall)();

// Counts the decoded pictures on their way to the renderer.
class PictureCounter : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double time, IMediaSample* sample) override
    {
        ++pictures;
        if (sample->IsDiscontinuity() == S_OK)
            ++discontinuities;
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }
    std::atomic<int> pictures{0}, discontinuities{0};
};

// The three servers registered into the test prefix for the whole program.
class Servers : public ::testing::Environment {
public:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (const wchar_t* name : {L"TvixVDev.ax", L"TvixDec.ax", L"TelvixSimMpeg2Demux.dll"}) {
            HMODULE m = LoadLibraryW(name);
            ASSERT_NE(m, nullptr) << "cannot load a server";
            modules.push_back(m);
            ASSERT_EQ(Call(m, "DllRegisterServer"), S_OK);
        }
    }
    void TearDown() override
    {
        for (HMODULE m : modules)
            EXPECT_EQ(Call(m, "DllUnregisterServer"), S_OK);
        CoUninitialize();
    }
    static HRESULT Call(HMODULE m, const char* name)
    {
        auto fn = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(m, name)));
        return fn ? fn() : E_NOTIMPL;
    }
    std::vector<HMODULE> modules;
};
::testing::Environment* g_servers = ::testing::AddGlobalTestEnvironment(new Servers);

template <class T> T* Create(REFCLSID clsid, REFIID iid)
{
    T* p = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&p)), S_OK);
    return p;
}

template <class T> T* Query(IUnknown* unk, REFIID iid)
{
    T* p = nullptr;
    return unk && SUCCEEDED(unk->QueryInterface(iid, reinterpret_cast<void**>(&p))) ? p : nullptr;
}

IPin* PinOf(IBaseFilter* f, const wchar_t* name)
{
    IPin* pin = nullptr;
    return f && SUCCEEDED(f->FindPin(name, &pin)) ? pin : nullptr;
}

// Distinct colours (in steps of 16) of the middle of the video window.
size_t Colours(const std::vector<uint8_t>& rgb, int w, int h)
{
    std::set<int> seen;
    for (int y = h / 4; y < 3 * h / 4; y += 2)
        for (int x = w / 4; x < 3 * w / 4; x += 2) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            seen.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
        }
    return seen.size();
}

TEST(VDevPlayback, TransportStreamPlaysThroughTheDemultiplexerAndDecoderToTheScreen)
{
    ASSERT_TRUE(tvx::guitest::DisplayAvailable());
    IGraphBuilder* graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    IBaseFilter* source = Create<IBaseFilter>(CLSID_TvixVirtualDevice, IID_IBaseFilter);
    IBaseFilter* demux = Create<IBaseFilter>(TVX_CLSID_MPEG2Demultiplexer, IID_IBaseFilter);
    IBaseFilter* decoder = Create<IBaseFilter>(TVX_CLSID_TvixVideoDecoder, IID_IBaseFilter);
    IBaseFilter* renderer = Create<IBaseFilter>(CLSID_VideoMixingRenderer9, IID_IBaseFilter);
    ASSERT_TRUE(graph && source && demux && decoder && renderer);

    // Added and loaded as the playback graph does.
    ASSERT_EQ(graph->AddFilter(source, L"Virtual Device Capture"), S_OK);
    IFileSourceFilter* file = Query<IFileSourceFilter>(source, IID_IFileSourceFilter);
    ASSERT_NE(file, nullptr);
    // Pictures of the size the demultiplexer's video type announces (704 x
    // 480): the decoder shows no picture of another size there.
    std::string path = StreamPath("vdev704");
    std::wstring wide(path.begin(), path.end());
    ASSERT_EQ(file->Load(wide.c_str(), nullptr), S_OK);
    file->Release();
    IMediaSeeking* seeking = Query<IMediaSeeking>(source, IID_IMediaSeeking);
    ASSERT_NE(seeking, nullptr);
    LONGLONG duration = 0;
    seeking->GetDuration(&duration);
    for (const ProbeStream& p : ReadProbe("vdev704"))
        if (p.pid == 0x100) {
            EXPECT_EQ(duration, (p.last - p.first) * 1000 / 9);
        }

    ASSERT_EQ(graph->AddFilter(demux, L"MPEG-II Demux"), S_OK);
    ASSERT_EQ(graph->AddFilter(decoder, L"Telvix Video Decoder"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer, L"VMR9 Renderer"), S_OK);
    IPin* out = PinOf(source, L"MPEG2 Transport");
    IPin* in = FirstPin(demux, PINDIR_INPUT);
    ASSERT_TRUE(out && in);
    ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
    out->Release();
    in->Release();

    // The connection made the demultiplexer's pins; the video PID goes to
    // "Video" (the channel's PIDs are the graph's to map).
    IPin* video = PinOf(demux, L"Video");
    ASSERT_NE(video, nullptr);
    for (const wchar_t* name : {L"Audio", L"1", L"Teletext"}) {
        IPin* p = PinOf(demux, name);
        EXPECT_NE(p, nullptr);
        if (p)
            p->Release();
    }
    IMPEG2PIDMap* map = Query<IMPEG2PIDMap>(video, IID_IMPEG2PIDMap);
    ASSERT_NE(map, nullptr);
    ULONG pid = 0x100;
    ASSERT_EQ(map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM), S_OK);
    map->Release();
    IPin* decIn = PinOf(decoder, L"Video");
    ASSERT_NE(decIn, nullptr);
    ASSERT_EQ(graph->ConnectDirect(video, decIn, nullptr), S_OK);
    video->Release();
    decIn->Release();
    // Decoder, a sample grabber that counts the pictures, the renderer.
    IBaseFilter* grabber = Create<IBaseFilter>(TVX_CLSID_SampleGrabber, IID_IBaseFilter);
    ISampleGrabber* grab = Query<ISampleGrabber>(grabber, IID_ISampleGrabber);
    ASSERT_TRUE(grabber && grab);
    PictureCounter counter;
    grab->SetCallback(&counter, 0);
    ASSERT_EQ(graph->AddFilter(grabber, L"Grabber"), S_OK);
    IPin* decOut = PinOf(decoder, L"Output");
    IPin* grabIn = FirstPin(grabber, PINDIR_INPUT);
    IPin* grabOut = FirstPin(grabber, PINDIR_OUTPUT);
    IPin* rendererIn = FirstPin(renderer, PINDIR_INPUT);
    ASSERT_EQ(graph->Connect(decOut, grabIn), S_OK);
    ASSERT_EQ(graph->Connect(grabOut, rendererIn), S_OK);
    for (IPin* p : {decOut, grabIn, grabOut, rendererIn})
        p->Release();

    IVideoWindow* window = Query<IVideoWindow>(graph, IID_IVideoWindow);
    ASSERT_NE(window, nullptr);
    BSTR caption = SysAllocString(L"TvixVDev playback");
    window->put_Caption(caption);
    SysFreeString(caption);
    window->SetWindowPosition(0, 0, 400, 340);
    IMediaControl* control = Query<IMediaControl>(graph, IID_IMediaControl);
    IMediaEvent* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
    ASSERT_HRESULT_SUCCEEDED(control->Run());

    HWND wnd = nullptr;
    ASSERT_TRUE(
        tvx::guitest::WaitFor([&] { return (wnd = FindWindowW(nullptr, L"TvixVDev playback")) != nullptr; }, 5000));
    tvx::guitest::WaitFor([&] { return counter.pictures.load() > 10; }, 5000);
    EXPECT_GT(counter.pictures.load(), 10);
    std::vector<uint8_t> before, after;
    int w = 0, h = 0;
    ASSERT_TRUE(tvx::guitest::CaptureWindow(wnd, before, w, h));
    std::string png = tvx::guitest::ScreenshotPath("tvixvdev_playback");
    EXPECT_TRUE(tvx::guitest::SaveWindowPng(wnd, png.c_str())) << png;
    // The test pattern, not a black or empty window.
    EXPECT_GT(Colours(before, w, h), 20u);

    // Seek on while playing: the pictures go on from the new place.
    const int atSeek = counter.pictures;
    LONGLONG target = duration / 2;
    ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    // A few pictures from the new place on the screen.
    tvx::guitest::WaitFor(
        [&] {
            LONGLONG at = 0;
            seeking->GetCurrentPosition(&at);
            return at >= target && counter.pictures.load() >= atSeek + 10;
        },
        5000);
    ASSERT_TRUE(tvx::guitest::CaptureWindow(wnd, after, w, h));
    EXPECT_GT(Colours(after, w, h), 20u);
    EXPECT_NE(before, after);
    LONGLONG now = 0;
    seeking->GetCurrentPosition(&now);
    EXPECT_GE(now, target);

    long code = 0;
    EXPECT_EQ(events->WaitForCompletion(20000, &code), S_OK);
    // From one second past the middle on: the last quarter of the 100
    // pictures, less those before the next I-picture (12 a group).
    EXPECT_GT(counter.pictures - atSeek, 8);
    EXPECT_LT(counter.pictures - atSeek, 40);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    window->put_Visible(OAFALSE);
    window->put_Owner(0);
    window->Release();
    control->Release();
    events->Release();
    seeking->Release();
    grab->SetCallback(nullptr, 0);
    grab->Release();
    for (IBaseFilter* f : {source, demux, decoder, grabber, renderer})
        f->Release();
    EXPECT_EQ(graph->Release(), 0u);
}

} // namespace
