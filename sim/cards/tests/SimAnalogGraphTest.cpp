// The hybrid card's analog front end in Wine's graph: the picture names the
// station however it was tuned, the crossbar chooses the line sources,
// muting silences, and the mediums keep the kernel connections right.
#include <cstring>

#include "SimAnalogTestSupport.h"
#include "TvxPropertySets.h"

namespace {

// Tests stripOk first, so the fields of a strip that was not decoded are not compared.
bool Shows(const SimGrabbed& g, int kind, unsigned station, SimPictureState state = SIM_PICTURE_CLEAN)
{
    return g.stripOk && g.strip.kind == kind && g.strip.station == station && g.strip.state == state;
}

class SimAnalogGraph : public SimAnalogTest {};

// One running graph is retuned by different routes. Each wait asks for a station or state unlike
// the one before it, so a frame left over from the previous step cannot satisfy it.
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
    // The input comes before the channel, because a channel number stands for a frequency only
    // within the plan of one input.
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
    // The instance data begins behind the KSPROPERTY header, hence the pointer one past Property
    // and the size without it. The data block is the whole structure, header included.
    ASSERT_EQ(props->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, &f.Property + 1, sizeof f - sizeof f.Property, &f,
                         sizeof f),
              S_OK);
    EXPECT_TRUE(
        video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_TUNER, 3, SIM_PICTURE_WRONG_STANDARD); }));
    IAMAnalogVideoDecoder* decoder = SimQuery<IAMAnalogVideoDecoder>(capture, IID_IAMAnalogVideoDecoder);
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(decoder->put_TVFormat(AnalogVideo_SECAM_D), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_TUNER, 3); }));
    // Back to PAL_B, since the wait for station 1 below asks for a clean picture, and that needs
    // the decoder on the station's standard.
    ASSERT_EQ(decoder->put_TVFormat(AnalogVideo_PAL_B), S_OK);
    decoder->Release();
    KSPROPERTY_TUNER_STATUS_S status{};
    DWORD returned = 0;
    ASSERT_EQ(props->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, &status.Property + 1, 0, &status, sizeof status,
                         &returned),
              S_OK);
    // The addition moves the offset onto the scale of the AFC positions, where 2 is centred: 0 + 2
    // = 2. An offset of -1 held in the unsigned field would wrap to 1.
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
    // Sent without instance data this time, so the property has to work from the data block alone.
    ASSERT_EQ(props->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, nullptr, 0, &f, sizeof f), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return g.stripOk && g.strip.state == SIM_PICTURE_NO_SIGNAL; }));
    // A short block is refused, never read past.
    EXPECT_EQ(props->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, nullptr, 0, &f, sizeof f - 1), E_INVALIDARG);
    props->Release();
}

// Checks picture and sound apart, since the crossbar routes them apart: output 0 is the video and
// output 1 the audio. Route takes the output first and then the input, with -1 for no input.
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
    // TRUE asks about an input pin. The related pin, 4, is the audio input that goes with
    // composite, and it is the one routed to the audio output below.
    ASSERT_EQ(xbar->get_CrossbarPinInfo(TRUE, 1, &related, &type), S_OK);
    EXPECT_EQ(type, PhysConn_Video_Composite);
    EXPECT_EQ(related, 4);
    // S_FALSE is a success code, so the exact value is compared; a SUCCEEDED test would accept
    // this route.
    EXPECT_EQ(xbar->CanRoute(0, 3), S_FALSE) << "audio input to the video output";
    // Picture and sound are switched by separate calls. A 1000 Hz tone crosses zero 2000 times a
    // second, 40 times in 20 ms, so the limit of 36 below cannot be met by the station's 16.
    ASSERT_EQ(xbar->Route(0, 1), S_OK);
    ASSERT_EQ(xbar->Route(1, 4), S_OK);
    // Station numbers begin at 1, so 0 marks a picture that comes from no station.
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_COMPOSITE, 0); }));
    // The line source's tone: 1000 Hz.
    EXPECT_TRUE(sound.WaitFor([](const SimGrabbed& g) { return g.crossings >= 36 && g.peak > 4000; }));
    ASSERT_EQ(xbar->Route(0, 2), S_OK);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return Shows(g, SIM_SOURCE_SVIDEO, 0); }));
    // Routing the audio output to nothing mutes.
    ASSERT_EQ(xbar->Route(1, -1), S_OK);
    // Starts at 0, which is a valid input number, so the -1 expected below can only come from the
    // call.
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
    // This local pin hides the fixture's member of the same name, which the other tests use as the
    // video grabber.
    IPin* video = SimPinNamed(tuner1, L"Analog Video");
    IPin* audio = SimPinNamed(tuner1, L"Analog Audio");
    IPin* composite = SimPinNamed(crossbar, L"1: Video Composite In");
    IPin* captureIn = SimPinNamed(capture, L"Analog Video In");
    IPin* ownIn = SimPinNamed(crossbar, L"0: Video Tuner In");
    ASSERT_TRUE(video && audio && composite && captureIn && ownIn);
    // Only the refusal matters, not its code, so the result is compared with S_OK alone.
    EXPECT_NE(graph->ConnectDirect(video, composite, nullptr), S_OK) << "another medium of the card";
    EXPECT_NE(graph->ConnectDirect(audio, composite, nullptr), S_OK);
    // The card's own tuner holds the crossbar's tuner input already; freed,
    // it takes only that card's tuner.
    ownIn->Disconnect();
    // The input had to be freed first: a pin that is already connected refuses a partner whatever
    // its medium, and the refusal would prove nothing.
    EXPECT_NE(graph->ConnectDirect(video, ownIn, nullptr), S_OK) << "the other card's medium";
    // The mediums as IKsPin shows them, also in the tuner's caps.
    IKsPin* ks = SimQuery<IKsPin>(captureIn, IID_IKsPin);
    ASSERT_NE(ks, nullptr);
    PKSMULTIPLE_ITEM items = nullptr;
    // The answer is a header followed by the mediums, in task memory that the caller frees. Hence
    // items + 1 is the first medium.
    ASSERT_EQ(ks->KsQueryMediums(&items), S_OK);
    ASSERT_EQ(items->Count, 1u);
    // Copied by value, because the block is freed on the next line while the medium is still
    // needed for the comparison below.
    const KSPIN_MEDIUM m = *reinterpret_cast<KSPIN_MEDIUM*>(items + 1);
    CoTaskMemFree(items);
    ks->Release();
    IPin* xbarOut = SimPinNamed(crossbar, L"0: Video Decoder Out");
    ks = SimQuery<IKsPin>(xbarOut, IID_IKsPin);
    ASSERT_EQ(ks->KsQueryMediums(&items), S_OK);
    // The crossbar's decoder output and the capture's analog input must carry the same medium set,
    // as the two ends of one connection.
    EXPECT_TRUE(IsEqualGUID(reinterpret_cast<KSPIN_MEDIUM*>(items + 1)->Set, m.Set));
    CoTaskMemFree(items);
    ks->Release();
    // The capture's analog input answers its category.
    IKsPropertySet* category = SimQuery<IKsPropertySet>(captureIn, IID_IKsPropertySet);
    ASSERT_NE(category, nullptr);
    GUID cat = GUID_NULL;
    DWORD returned = 0;
    ASSERT_EQ(category->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &cat, sizeof cat, &returned), S_OK);
    EXPECT_TRUE(IsEqualGUID(cat, PIN_CATEGORY_ANALOGVIDEOIN));
    category->Release();
    // SimPinNamed returned each pin with a reference, which is given back here.
    for (IPin* p : {video, audio, composite, captureIn, ownIn, xbarOut})
        p->Release();
}

// The capture filter's pins by family, "Capture" the first output, and
// their categories.
TEST_F(SimAnalogGraph, CapturePinsFollowTheFamily)
{
    // Four cards of different families are installed together, so each Bind below must find its
    // own by name.
    Install("hybrid 1\nm630 2\n4417x 3\nw350 4\n");
    // The lists are compared as vectors, so the order in which the filter enumerates its pins
    // counts as well as their names.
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
            // QueryPinInfo adds a reference to the filter it names; without this release the
            // filter would outlive the test.
            if (info.pFilter)
                info.pFilter->Release();
            (info.dir == PINDIR_INPUT ? inputs : outputs).push_back(info.achName);
            pin->Release();
        }
        pins->Release();
        EXPECT_EQ(outputs, c.outputs) << c.name;
        EXPECT_EQ(inputs, (std::vector<std::wstring>{L"Analog Video In", L"Analog Audio In"})) << c.name;
        // Holds only the pins that all four families have. The others, such as "656" and "HWCC",
        // are checked by name alone.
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
            // Starts as GUID_NULL, so a Get that succeeds without writing a category fails the
            // comparison.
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
    // Stream configuration belongs to the output pins, so the filter must answer null here, and
    // the same pointer is then filled from the "Capture" pin.
    IAMStreamConfig* config = SimQuery<IAMStreamConfig>(f, IID_IAMStreamConfig);
    EXPECT_EQ(config, nullptr);
    IAMVideoProcAmp* amp = SimQuery<IAMVideoProcAmp>(f, IID_IAMVideoProcAmp);
    ASSERT_NE(amp, nullptr);
    long min = 0, max = 0, step = 0, deflt = 0, flags = 0;
    ASSERT_EQ(amp->GetRange(VideoProcAmp_Brightness, &min, &max, &step, &deflt, &flags), S_OK);
    // One past the reported maximum must be refused as a bad value, while a property the card
    // lacks has an error code of its own.
    EXPECT_EQ(amp->Set(VideoProcAmp_Brightness, max + 1, flags), E_INVALIDARG);
    EXPECT_EQ(amp->Set(VideoProcAmp_Gamma, 1, flags), E_PROP_ID_UNSUPPORTED);
    amp->Release();
    IPin* capturePin = SimPinNamed(f, L"Capture");
    config = SimQuery<IAMStreamConfig>(capturePin, IID_IAMStreamConfig);
    ASSERT_NE(config, nullptr);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 2);
    // This is the size of VIDEO_STREAM_CONFIG_CAPS, so the structure passed to GetStreamCaps below
    // is large enough for what is written.
    EXPECT_EQ(size, 128);
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    // Index 1 is the second of the two formats. The call allocates the media type, which the test
    // must free.
    ASSERT_EQ(config->GetStreamCaps(1, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_TRUE(IsEqualGUID(mt->subtype, MEDIASUBTYPE_UYVY));
    EXPECT_EQ(caps.OutputGranularityX, 8);
    EXPECT_EQ(caps.MaxOutputSize.cx, 720);
    EXPECT_NE(caps.VideoStandard & AnalogVideo_PAL_B, 0u);
    // An odd size is refused.
    reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader.biWidth = 641;
    // 641 is 80 * 8 + 1, so it misses the granularity of 8 that the caps reported.
    EXPECT_EQ(config->SetFormat(mt), VFW_E_INVALIDMEDIATYPE);
    // The format block goes first, because the pointer to it is stored in the media type freed
    // next.
    CoTaskMemFree(mt->pbFormat);
    CoTaskMemFree(mt);
    config->Release();
    capturePin->Release();
}

} // namespace
