// The hybrid card's analog front end in Wine's graph: the picture names the
// station however it was tuned, the crossbar chooses the line sources,
// muting silences, and the mediums keep the kernel connections right.
#include <cstring>

#include "SimAnalogTestSupport.h"
#include "TvxPropertySets.h"

namespace {

bool Shows(const SimGrabbed& g, int kind, unsigned station, SimPictureState state = SIM_PICTURE_CLEAN)
{
    return g.stripOk && g.strip.kind == kind && g.strip.station == station && g.strip.state == state;
}

class SimAnalogGraph : public SimAnalogTest {};

TEST_F(SimAnalogGraph, StripNamesTheStationTunedEachWay)
{
    Install("hybrid 1\n");
    BuildFrontEnd(L"Hybrid");
    Grab(L"Capture", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, &video);
    ASSERT_GT(video.width, 0);
    Run();

    // Through IAMTVTuner: channel 7 is "Sim Two".
    IAMTVTuner* tv = SimQuery<IAMTVTuner>(tuner, IID_IAMTVTuner);
    ASSERT_NE(tv, nullptr);
    ASSERT_EQ(tv->put_InputType(0, TunerInputAntenna), S_OK);
    ASSERT_EQ(tv->put_Channel(7, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_TUNER, 2); }))
        << video.strip.kind << " " << video.strip.station;
    long strength = 0;
    tv->SignalPresent(&strength);
    EXPECT_EQ(strength, AMTUNER_SIGNALPRESENT);
    EXPECT_EQ(tv->put_Channel(99, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), E_INVALIDARG);
    tv->Release();

    // Through the tuner property set of the capture filter: "Sim Three",
    // whose SECAM_D picture stays grey until the decoder has that standard.
    IKsPropertySet* props = SimQuery<IKsPropertySet>(capture, IID_IKsPropertySet);
    ASSERT_NE(props, nullptr);
    KSPROPERTY_TUNER_FREQUENCY_S f{};
    f.Frequency = 203250000;
    ASSERT_EQ(props->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, &f.Property + 1, sizeof f - sizeof f.Property, &f,
                         sizeof f),
              S_OK);
    EXPECT_TRUE(
        video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_TUNER, 3, SIM_PICTURE_WRONG_STANDARD); }));
    IAMAnalogVideoDecoder* decoder = SimQuery<IAMAnalogVideoDecoder>(capture, IID_IAMAnalogVideoDecoder);
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(decoder->put_TVFormat(AnalogVideo_SECAM_D), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_TUNER, 3); }));
    ASSERT_EQ(decoder->put_TVFormat(AnalogVideo_PAL_B), S_OK);
    decoder->Release();
    KSPROPERTY_TUNER_STATUS_S status{};
    DWORD returned = 0;
    ASSERT_EQ(props->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, &status.Property + 1, 0, &status, sizeof status,
                         &returned),
              S_OK);
    EXPECT_EQ(status.PLLOffset + 2, 2u);
    EXPECT_EQ(status.CurrentFrequency, 203250000u);

    // Through a PLL write on the card's bus: divider 3426 lands on "Sim One"
    // (the module's IF is 38.9 MHz, its PLL at 0x96).
    const uint8_t pll[5] = {0x0D, 0x62, 0x86, 0x01, 0x30};
    TvxBdaI2CInstance inst;
    TvxBdaI2CData data;
    TvxBdaI2CPack(0x96, nullptr, 0, const_cast<uint8_t*>(pll), 5, &inst, &data);
    ASSERT_EQ(props->Set(PROPSETID_TVX_BDA_I2C, 0, &inst, sizeof inst, &data, sizeof data), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_TUNER, 1); }));
    // Retuned off the stations: snow.
    f.Frequency = 500000000;
    ASSERT_EQ(props->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, nullptr, 0, &f, sizeof f), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return g.stripOk && g.strip.state == SIM_PICTURE_NO_SIGNAL; }));
    // A short block is refused, never read past.
    EXPECT_EQ(props->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, nullptr, 0, &f, sizeof f - 1), E_INVALIDARG);
    props->Release();
}

TEST_F(SimAnalogGraph, CrossbarChoosesTheSourceAndMuteSilences)
{
    Install("hybrid 1\n");
    BuildFrontEnd(L"Hybrid");
    Grab(L"Capture", MEDIATYPE_Video, MEDIASUBTYPE_UYVY, &video);
    Grab(L"Audio", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, &sound);
    EXPECT_EQ(video.format, SIM_PIXEL_UYVY);
    IAMTVTuner* tv = SimQuery<IAMTVTuner>(tuner, IID_IAMTVTuner);
    ASSERT_EQ(tv->put_Channel(5, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    tv->Release();
    Run();
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_TUNER, 1); }));
    // Station 1's tone: 400 Hz, 16 crossings in 20 ms.
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.peak > 4000 && g.crossings >= 14; }))
        << sound.peak << " " << sound.crossings;

    IAMCrossbar* xbar = SimQuery<IAMCrossbar>(crossbar, IID_IAMCrossbar);
    ASSERT_NE(xbar, nullptr);
    long related = 0, type = 0;
    ASSERT_EQ(xbar->get_CrossbarPinInfo(TRUE, 1, &related, &type), S_OK);
    EXPECT_EQ(type, PhysConn_Video_Composite);
    EXPECT_EQ(related, 4);
    EXPECT_EQ(xbar->CanRoute(0, 3), S_FALSE) << "audio input to the video output";
    ASSERT_EQ(xbar->Route(0, 1), S_OK);
    ASSERT_EQ(xbar->Route(1, 4), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_COMPOSITE, 0); }));
    // The line source's tone: 1000 Hz.
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.crossings >= 36 && g.peak > 4000; }));
    ASSERT_EQ(xbar->Route(0, 2), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_SVIDEO, 0); }));
    // Routing the audio output to nothing mutes.
    ASSERT_EQ(xbar->Route(1, -1), S_OK);
    long routed = 0;
    xbar->get_IsRoutedTo(1, &routed);
    EXPECT_EQ(routed, -1);
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.peak == 0; }));
    // Video nowhere: no signal.
    ASSERT_EQ(xbar->Route(0, -1), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return g.stripOk && g.strip.state == SIM_PICTURE_NO_SIGNAL; }));
    xbar->Release();
}

TEST_F(SimAnalogGraph, FrontEndPinsTakeOnlyTheirMedium)
{
    Install("hybrid 1\nhybrid 2\n");
    // The first card's front end, and the second card's tuner.
    IBaseFilter* tuner1 = Bind(SIM_CAT_TV_TUNER, L"Hybrid", 1);
    ASSERT_NE(tuner1, nullptr);
    held.push_back(tuner1);
    BuildFrontEnd(L"Hybrid");
    ASSERT_EQ(graph->AddFilter(tuner1, L"Other tuner"), S_OK);
    IPin* video = SimPinNamed(tuner1, L"Analog Video");
    IPin* audio = SimPinNamed(tuner1, L"Analog Audio");
    IPin* composite = SimPinNamed(crossbar, L"1: Video Composite In");
    IPin* captureIn = SimPinNamed(capture, L"Analog Video In");
    IPin* ownIn = SimPinNamed(crossbar, L"0: Video Tuner In");
    ASSERT_TRUE(video && audio && composite && captureIn && ownIn);
    EXPECT_NE(graph->ConnectDirect(video, composite, nullptr), S_OK) << "another medium of the card";
    EXPECT_NE(graph->ConnectDirect(audio, composite, nullptr), S_OK);
    // The card's own tuner holds the crossbar's tuner input already; freed,
    // it takes only that card's tuner.
    ownIn->Disconnect();
    EXPECT_NE(graph->ConnectDirect(video, ownIn, nullptr), S_OK) << "the other card's medium";
    // The mediums as IKsPin shows them, also in the tuner's caps.
    IKsPin* ks = SimQuery<IKsPin>(captureIn, IID_IKsPin);
    ASSERT_NE(ks, nullptr);
    PKSMULTIPLE_ITEM items = nullptr;
    ASSERT_EQ(ks->KsQueryMediums(&items), S_OK);
    ASSERT_EQ(items->Count, 1u);
    const KSPIN_MEDIUM m = *reinterpret_cast<KSPIN_MEDIUM*>(items + 1);
    CoTaskMemFree(items);
    ks->Release();
    IPin* xbarOut = SimPinNamed(crossbar, L"0: Video Decoder Out");
    ks = SimQuery<IKsPin>(xbarOut, IID_IKsPin);
    ASSERT_EQ(ks->KsQueryMediums(&items), S_OK);
    EXPECT_TRUE(IsEqualGUID(reinterpret_cast<KSPIN_MEDIUM*>(items + 1)->Set, m.Set));
    CoTaskMemFree(items);
    ks->Release();
    // The mapper finds the tuners by their pins in the FilterData (Wine's
    // ignores the medium asked for), and the moniker's FilterData holds it.
    IFilterMapper2* mapper = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                               reinterpret_cast<void**>(&mapper)),
              S_OK);
    const GUID analogVideo[2] = {MEDIATYPE_AnalogVideo, GUID_NULL};
    REGPINMEDIUM wanted{m.Set, m.Id, 0};
    IEnumMoniker* found = nullptr;
    ASSERT_EQ(mapper->EnumMatchingFilters(&found, 0, TRUE, MERIT_DO_NOT_USE, FALSE, 0, nullptr, nullptr, nullptr, FALSE,
                                          TRUE, 1, analogVideo, &wanted, nullptr),
              S_OK);
    int tuners = 0;
    bool mediumInData = false;
    IMoniker* moniker = nullptr;
    while (found->Next(1, &moniker, nullptr) == S_OK) {
        IPropertyBag* bag = nullptr;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
            VARIANT v;
            VariantInit(&v);
            if (bag->Read(L"FriendlyName", &v, nullptr) == S_OK && wcsstr(v.bstrVal, L"TV Tuner"))
                ++tuners;
            VariantClear(&v);
            if (bag->Read(L"FilterData", &v, nullptr) == S_OK && v.vt == (VT_ARRAY | VT_UI1)) {
                void* bytes = nullptr;
                SafeArrayAccessData(v.parray, &bytes);
                const ULONG size = v.parray->rgsabound[0].cElements;
                for (ULONG i = 0; i + sizeof(GUID) <= size && !mediumInData; ++i)
                    mediumInData = memcmp(static_cast<uint8_t*>(bytes) + i, &m.Set, sizeof(GUID)) == 0;
                SafeArrayUnaccessData(v.parray);
            }
            VariantClear(&v);
            bag->Release();
        }
        moniker->Release();
    }
    found->Release();
    mapper->Release();
    EXPECT_EQ(tuners, 2) << "both cards' tuners have an analog video output";
    EXPECT_TRUE(mediumInData);
    // The capture's analog input answers its category.
    IKsPropertySet* category = SimQuery<IKsPropertySet>(captureIn, IID_IKsPropertySet);
    ASSERT_NE(category, nullptr);
    GUID cat = GUID_NULL;
    DWORD returned = 0;
    ASSERT_EQ(category->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &cat, sizeof cat, &returned), S_OK);
    EXPECT_TRUE(IsEqualGUID(cat, PIN_CATEGORY_ANALOGVIDEOIN));
    category->Release();
    for (IPin* p : {video, audio, composite, captureIn, ownIn, xbarOut})
        p->Release();
}

// The capture filter's pins by family, "Capture" the first output, and
// their categories.
TEST_F(SimAnalogGraph, CapturePinsFollowTheFamily)
{
    Install("hybrid 1\nm630 2\n4417x 3\nw350 4\n");
    const struct {
        const wchar_t* name;
        std::vector<std::wstring> outputs;
    } cases[] = {
        {L"Hybrid", {L"Capture", L"Preview", L"VBI", L"CC", L"Audio"}},
        {L"M630", {L"Capture", L"Preview", L"VBI", L"CC", L"Audio", L"HWCC", L"Audio Out", L"656"}},
        {L"4417x", {L"Capture", L"Preview", L"VBI", L"CC", L"Audio", L"656"}},
        {L"W350", {L"Capture", L"Preview", L"VBI", L"CC", L"Audio", L"Audio Out"}},
    };
    for (const auto& c : cases) {
        IBaseFilter* f = Bind(SIM_CAT_VIDEO_INPUT, c.name);
        ASSERT_NE(f, nullptr);
        held.push_back(f);
        std::vector<std::wstring> inputs, outputs;
        IEnumPins* pins = nullptr;
        ASSERT_EQ(f->EnumPins(&pins), S_OK);
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            PIN_INFO info{};
            pin->QueryPinInfo(&info);
            if (info.pFilter)
                info.pFilter->Release();
            (info.dir == PINDIR_INPUT ? inputs : outputs).push_back(info.achName);
            pin->Release();
        }
        pins->Release();
        EXPECT_EQ(outputs, c.outputs) << c.name;
        EXPECT_EQ(inputs, (std::vector<std::wstring>{L"Analog Video In", L"Analog Audio In"})) << c.name;
        const struct {
            const wchar_t* pin;
            GUID category;
        } categories[] = {{L"Capture", PIN_CATEGORY_CAPTURE},
                          {L"Preview", PIN_CATEGORY_PREVIEW},
                          {L"VBI", PIN_CATEGORY_VBI},
                          {L"CC", PIN_CATEGORY_CC},
                          {L"Audio", PIN_CATEGORY_CAPTURE}};
        for (const auto& k : categories) {
            IPin* p = SimPinNamed(f, k.pin);
            IKsPropertySet* props = SimQuery<IKsPropertySet>(p, IID_IKsPropertySet);
            ASSERT_NE(props, nullptr) << k.pin;
            GUID got = GUID_NULL;
            DWORD returned = 0;
            EXPECT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &got, sizeof got, &returned),
                      S_OK);
            EXPECT_TRUE(IsEqualGUID(got, k.category)) << k.pin;
            props->Release();
            p->Release();
        }
    }
    // The capture's controls, and no stream configuration on the filter.
    IBaseFilter* f = Bind(SIM_CAT_VIDEO_INPUT, L"Hybrid");
    held.push_back(f);
    IAMStreamConfig* config = SimQuery<IAMStreamConfig>(f, IID_IAMStreamConfig);
    EXPECT_EQ(config, nullptr);
    IAMVideoProcAmp* amp = SimQuery<IAMVideoProcAmp>(f, IID_IAMVideoProcAmp);
    ASSERT_NE(amp, nullptr);
    long min = 0, max = 0, step = 0, deflt = 0, flags = 0;
    ASSERT_EQ(amp->GetRange(VideoProcAmp_Brightness, &min, &max, &step, &deflt, &flags), S_OK);
    EXPECT_EQ(amp->Set(VideoProcAmp_Brightness, max + 1, flags), E_INVALIDARG);
    EXPECT_EQ(amp->Set(VideoProcAmp_Gamma, 1, flags), E_PROP_ID_UNSUPPORTED);
    amp->Release();
    IPin* capturePin = SimPinNamed(f, L"Capture");
    config = SimQuery<IAMStreamConfig>(capturePin, IID_IAMStreamConfig);
    ASSERT_NE(config, nullptr);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(size, 128);
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(config->GetStreamCaps(1, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_TRUE(IsEqualGUID(mt->subtype, MEDIASUBTYPE_UYVY));
    EXPECT_EQ(caps.OutputGranularityX, 8);
    EXPECT_EQ(caps.MaxOutputSize.cx, 720);
    EXPECT_NE(caps.VideoStandard & AnalogVideo_PAL_B, 0u);
    // An odd size is refused.
    reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader.biWidth = 641;
    EXPECT_EQ(config->SetFormat(mt), VFW_E_INVALIDMEDIATYPE);
    CoTaskMemFree(mt->pbFormat);
    CoTaskMemFree(mt);
    config->Release();
    capturePin->Release();
}

// A test card with two crossbars: an input crossbar ahead of the card's
// own, into its composite and line inputs; the line sources go through
// both, as the routes of a chained crossbar do.
TEST_F(SimAnalogGraph, TwoCrossbarsChainTheLineSources)
{
    Install("hybrid 1\n");
    const SimCard card{FindSimCardFamily("hybrid"), 1, 0};
    const SimFilter second{SIM_CAT_CROSSBAR, "Zentavo Test Input Xbar", "crossbar2", false};
    std::string error;
    ASSERT_TRUE(SimRegisterDevice(SIM_CAT_CROSSBAR, second.name.c_str(), SimFilterDevicePath(card, second), &error))
        << error;
    BuildFrontEnd(L"Hybrid A+DVB-T");
    IBaseFilter* input = Bind(SIM_CAT_CROSSBAR, L"Test Input Xbar");
    ASSERT_NE(input, nullptr);
    held.push_back(input);
    ASSERT_EQ(graph->AddFilter(input, L"Input crossbar"), S_OK);
    const struct {
        const wchar_t* out;
        const wchar_t* in;
    } links[] = {{L"0: Video Composite Out", L"1: Video Composite In"}, {L"1: Audio Line Out", L"4: Audio Line In"}};
    for (const auto& l : links) {
        IPin* out = SimPinNamed(input, l.out);
        IPin* in = SimPinNamed(crossbar, l.in);
        ASSERT_TRUE(out && in) << l.out;
        EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK) << l.out;
        out->Release();
        in->Release();
    }
    // Its outputs fit no other input of the card's crossbar.
    IPin* out = SimPinNamed(input, L"0: Video Composite Out");
    IPin* svideo = SimPinNamed(crossbar, L"2: Video SVideo In");
    out->Disconnect();
    EXPECT_NE(graph->ConnectDirect(out, svideo, nullptr), S_OK);
    graph->Disconnect(out);
    IPin* composite = SimPinNamed(crossbar, L"1: Video Composite In");
    graph->Disconnect(composite);
    ASSERT_EQ(graph->ConnectDirect(out, composite, nullptr), S_OK);
    for (IPin* p : {out, svideo, composite})
        p->Release();

    Grab(L"Capture", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, &video);
    Grab(L"Audio", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, &sound);
    IAMCrossbar* own = SimQuery<IAMCrossbar>(crossbar, IID_IAMCrossbar);
    IAMCrossbar* ahead = SimQuery<IAMCrossbar>(input, IID_IAMCrossbar);
    ASSERT_TRUE(own && ahead);
    long outputs = 0, inputs = 0;
    ASSERT_EQ(ahead->get_PinCounts(&outputs, &inputs), S_OK);
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(inputs, 3);
    ASSERT_EQ(own->Route(0, 1), S_OK);
    ASSERT_EQ(own->Route(1, 4), S_OK);
    ASSERT_EQ(ahead->Route(0, 1), S_OK);
    Run();
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_SVIDEO, 0); }));
    // S-Video's tone: 1200 Hz, 48 crossings in 20 ms.
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.crossings >= 44 && g.peak > 4000; }));
    ASSERT_EQ(ahead->Route(0, 0), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_COMPOSITE, 0); }));
    // The card's own crossbar back on the tuner: the input crossbar is out of the way.
    ASSERT_EQ(own->Route(0, 0), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return g.stripOk && g.strip.kind == SIM_SOURCE_TUNER; }));
    own->Release();
    ahead->Release();
}

// The TV audio offers the station's modes; language B is another tone.
// AutoTune finds a station; the tuner set's caps tell the card's medium.
TEST_F(SimAnalogGraph, TvAudioModesAndTunerCaps)
{
    Install("hybrid 1\n");
    BuildFrontEnd(L"Hybrid");
    Grab(L"Audio", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, &sound);
    IAMTVTuner* tv = SimQuery<IAMTVTuner>(tuner, IID_IAMTVTuner);
    ASSERT_NE(tv, nullptr);
    long found = 0;
    ASSERT_EQ(tv->AutoTune(7, &found), S_OK);
    EXPECT_EQ(found, 1);
    ASSERT_EQ(tv->AutoTune(6, &found), S_OK);
    EXPECT_EQ(found, 0) << "no station on channel 6";
    long low = 0, high = 0;
    ASSERT_EQ(tv->ChannelMinMax(&low, &high), S_OK);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 10);
    ASSERT_EQ(tv->put_Channel(7, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    tv->Release();

    IAMTVAudio* audio = SimQuery<IAMTVAudio>(tvAudio, IID_IAMTVAudio);
    ASSERT_NE(audio, nullptr);
    Run();
    // Station 2's tone, 500 Hz: 20 crossings in 20 ms.
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.crossings >= 18 && g.crossings <= 22; }))
        << sound.crossings;
    long modes = 0;
    ASSERT_EQ(audio->GetAvailableTVAudioModes(&modes), S_OK);
    EXPECT_EQ(modes, AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B);
    ASSERT_EQ(audio->put_TVAudioMode(AMTVAUDIO_MODE_LANG_B), S_OK);
    // Language B: 750 Hz, 30 crossings.
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.crossings >= 28 && g.crossings <= 32; }))
        << sound.crossings;
    EXPECT_EQ(audio->put_TVAudioMode(0x1000), E_INVALIDARG);
    audio->Release();

    IKsPropertySet* props = SimQuery<IKsPropertySet>(tuner, IID_IKsPropertySet);
    ASSERT_NE(props, nullptr);
    KSPROPERTY_TUNER_CAPS_S caps{};
    DWORD returned = 0;
    ASSERT_EQ(props->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_CAPS, nullptr, 0, &caps, sizeof caps, &returned), S_OK);
    EXPECT_EQ(returned, sizeof caps);
    IPin* video = SimPinNamed(tuner, L"Analog Video");
    IKsPin* ks = SimQuery<IKsPin>(video, IID_IKsPin);
    PKSMULTIPLE_ITEM items = nullptr;
    ASSERT_EQ(ks->KsQueryMediums(&items), S_OK);
    EXPECT_TRUE(IsEqualGUID(caps.VideoMedium.Set, reinterpret_cast<KSPIN_MEDIUM*>(items + 1)->Set));
    EXPECT_EQ(caps.VideoMedium.Id, reinterpret_cast<KSPIN_MEDIUM*>(items + 1)->Id);
    CoTaskMemFree(items);
    ks->Release();
    video->Release();
    KSPROPERTY_TUNER_MODE_CAPS_S mode{};
    mode.Mode = KSPROPERTY_TUNER_MODE_TV;
    ASSERT_EQ(props->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE_CAPS, nullptr, 0, &mode, sizeof mode, &returned), S_OK);
    EXPECT_EQ(mode.Strategy, static_cast<ULONG>(KS_TUNER_STRATEGY_DRIVER_TUNES));
    EXPECT_EQ(props->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE_CAPS, nullptr, 0, &mode, sizeof mode - 4, &returned),
              E_INVALIDARG);
    DWORD support = 0;
    ASSERT_EQ(props->QuerySupported(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE_CAPS, &support), S_OK);
    EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET));
    EXPECT_EQ(props->QuerySupported(PROPSETID_TUNER, 7, &support), E_PROP_ID_UNSUPPORTED);
    props->Release();
}

// The picture controls act on the picture below the strip.
TEST_F(SimAnalogGraph, ProcAmpBrightensThePicture)
{
    Install("hybrid 1\n");
    BuildFrontEnd(L"Hybrid");
    Grab(L"Capture", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, &video);
    IAMTVTuner* tv = SimQuery<IAMTVTuner>(tuner, IID_IAMTVTuner);
    ASSERT_EQ(tv->put_Channel(5, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    tv->Release();
    Run();
    // Mean luma of the picture's lower half.
    auto mean = [](const SimGrabbed& g) {
        long sum = 0, n = 0;
        for (int y = g.height / 2; y < g.height; y += 4)
            for (int x = 0; x < g.width; x += 2, ++n)
                sum += g.last[(static_cast<size_t>(y) * g.width + x) * 2];
        return n ? sum / n : 0;
    };
    long before = 0;
    ASSERT_TRUE(video.WaitFor([&](const SimGrabbed& g) {
        before = mean(g);
        return Shows(g, SIM_SOURCE_TUNER, 1);
    }));
    IAMVideoProcAmp* amp = SimQuery<IAMVideoProcAmp>(capture, IID_IAMVideoProcAmp);
    ASSERT_NE(amp, nullptr);
    ASSERT_EQ(amp->Set(VideoProcAmp_Brightness, 228, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_TRUE(video.WaitFor([&](const SimGrabbed& g) {
        return mean(g) > before + 50 && Shows(g, SIM_SOURCE_TUNER, 1);
    })) << before;
    amp->Release();
}

// Wine's capture graph builder finds the front end's interfaces as the
// capture components ask for them.
TEST_F(SimAnalogGraph, BuilderFindsTheFrontEndInterfaces)
{
    Install("hybrid 1\n");
    BuildFrontEnd(L"Hybrid");
    ICaptureGraphBuilder2* builder = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                               reinterpret_cast<void**>(&builder)),
              S_OK);
    held.push_back(builder);
    ASSERT_EQ(builder->SetFiltergraph(graph), S_OK);
    IUnknown* found = nullptr;
    HRESULT hr = builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, capture, IID_IAMTVTuner,
                                        reinterpret_cast<void**>(&found));
    if (FAILED(hr))
        hr = builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, capture, IID_IAMTVTuner,
                                    reinterpret_cast<void**>(&found));
    ASSERT_EQ(hr, S_OK) << "the tuner upstream";
    found->Release();
    const struct {
        const GUID* category;
        const GUID* type;
        REFIID iid;
    } cases[] = {
        {nullptr, nullptr, IID_IAMVideoProcAmp},
        {&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, IID_IAMStreamConfig},
        {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, IID_IAMStreamConfig},
        {nullptr, nullptr, IID_IAMAnalogVideoDecoder},
        {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, IID_IAMTVAudio},
        {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, IID_IAMCrossbar},
    };
    for (const auto& c : cases) {
        found = nullptr;
        EXPECT_EQ(builder->FindInterface(c.category, c.type, capture, c.iid, reinterpret_cast<void**>(&found)), S_OK)
            << &c - cases;
        if (found)
            found->Release();
    }
    // The preview pin's stream configuration is the preview pin's.
    IAMStreamConfig* config = nullptr;
    ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, capture, IID_IAMStreamConfig,
                                     reinterpret_cast<void**>(&config)),
              S_OK);
    IPin* preview = SimPinNamed(capture, L"Preview");
    IAMStreamConfig* own = SimQuery<IAMStreamConfig>(preview, IID_IAMStreamConfig);
    EXPECT_EQ(config, own);
    own->Release();
    preview->Release();
    config->Release();
}

} // namespace
