// The simulated hybrid card's preview on VMR-9: a picture of the tuned
// station with its caption, saved as screenshots/sim_analog_capture.png.
#include "GuiTest.h"
#include "SimAnalogTestSupport.h"

namespace {

const GUID kClsidVmr9 = {0x51b4abf3, 0x748f, 0x4e3b, {0xa2, 0x76, 0xc8, 0x28, 0x33, 0x0e, 0x92, 0x6a}};

class SimAnalogScreen : public SimAnalogTest {};

TEST_F(SimAnalogScreen, PreviewShowsTheCaptionedStation)
{
    ASSERT_TRUE(tvx::guitest::DisplayAvailable()) << "needs the X display";
    Install("hybrid 1\n");
    BuildFrontEnd(L"Hybrid");
    // The Capture pin feeds the grabber while the Preview pin feeds the window, so the station can
    // be read from memory apart from what the screen shows.
    Grab(L"Capture", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, &video);
    IAMTVTuner* tv = SimQuery<IAMTVTuner>(tuner, IID_IAMTVTuner);
    ASSERT_NE(tv, nullptr);
    ASSERT_EQ(tv->put_Channel(5, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    tv->Release();

    // A smaller preview, so that the window fits the screen.
    IPin* preview = SimPinNamed(capture, L"Preview");
    ASSERT_NE(preview, nullptr);
    IAMStreamConfig* config = SimQuery<IAMStreamConfig>(preview, IID_IAMStreamConfig);
    ASSERT_NE(config, nullptr);
    AM_MEDIA_TYPE* mt = nullptr;
    // GetFormat hands over an allocated struct with its own format block. Both are freed below,
    // the block first because mt holds the pointer to it.
    ASSERT_EQ(config->GetFormat(&mt), S_OK);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    vih->bmiHeader.biWidth = 480;
    vih->bmiHeader.biHeight = 360;
    // Two bytes a pixel: 480 * 360 * 2 = 345600. The size has to be set before the pin is
    // connected below.
    vih->bmiHeader.biSizeImage = 480 * 360 * 2;
    EXPECT_EQ(config->SetFormat(mt), S_OK);
    CoTaskMemFree(mt->pbFormat);
    CoTaskMemFree(mt);
    config->Release();

    IBaseFilter* vmr = nullptr;
    ASSERT_EQ(
        CoCreateInstance(kClsidVmr9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&vmr)),
        S_OK);
    // From here TearDown releases the renderer, even when a later ASSERT ends the test early.
    held.push_back(vmr);
    ASSERT_EQ(graph->AddFilter(vmr, L"VMR9"), S_OK);
    IEnumPins* pins = nullptr;
    IPin* vmrIn = nullptr;
    ASSERT_EQ(vmr->EnumPins(&pins), S_OK);
    ASSERT_EQ(pins->Next(1, &vmrIn, nullptr), S_OK);
    pins->Release();
    ASSERT_EQ(graph->Connect(preview, vmrIn), S_OK);
    preview->Release();
    vmrIn->Release();

    IVideoWindow* window = SimQuery<IVideoWindow>(graph, IID_IVideoWindow);
    ASSERT_NE(window, nullptr);
    BSTR caption = SysAllocString(L"Simulated analog capture");
    window->put_Caption(caption);
    SysFreeString(caption);
    window->SetWindowPosition(0, 0, 500, 400);
    Run();
    HWND wnd = nullptr;
    ASSERT_TRUE(tvx::guitest::WaitFor(
        [&] { return (wnd = FindWindowW(nullptr, L"Simulated analog capture")) != nullptr; }, 5000));
    // The check looks at one moment: more than 20 buffers have come since the graph started, and
    // the latest one decodes as a clean station 1.
    ASSERT_TRUE(video.WaitFor([](const SimGrabbed& g) {
        return g.stripOk && g.strip.station == 1 && g.strip.state == SIM_PICTURE_CLEAN && g.buffers > 20;
    }));
    tvx::guitest::PumpMessages(300);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(tvx::guitest::CaptureWindow(wnd, rgb, w, h));
    EXPECT_TRUE(tvx::guitest::SaveWindowPng(wnd, tvx::guitest::ScreenshotPath("sim_analog_capture").c_str()));
    // The caption: white letters on the dark band across the middle rows.
    int white = 0, dark = 0;
    // The middle fifth of the rows without the outer tenths of the columns: in a 500 by 400
    // capture, rows 160 to 239 and columns 50 to 449.
    for (int y = h * 2 / 5; y < h * 3 / 5; ++y) {
        for (int x = w / 10; x < w * 9 / 10; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            white += p[0] > 200 && p[1] > 200 && p[2] > 200;
            dark += p[0] < 50 && p[1] < 50 && p[2] < 50;
        }
    }
    // The same box in pixels: 80 * 400 = 32000 for a 500 by 400 capture, so more than 1066 must be
    // white and more than 3200 dark.
    const int area = (h / 5) * (w * 8 / 10);
    EXPECT_GT(white, area / 30) << "letters";
    EXPECT_GT(dark, area / 10) << "their band";
    // The window is hidden and its owner cleared while the graph still exists; TearDown releases
    // the graph later.
    window->put_Visible(OAFALSE);
    window->put_Owner(0);
    window->Release();
}

} // namespace
