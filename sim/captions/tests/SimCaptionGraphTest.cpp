// The captions of the simulated hybrid card through the caption stand-ins:
// the capture's "CC" pin rendered to a video sink (intelligent connect
// places the Line 21 decoder), and its raw VBI through the "CC Decoder".
#include <cstring>

#include "DShowExtra.h"
#include "SimAnalogTestSupport.h"
#include "SimBdaCards.h"

namespace {

// The form of DllRegisterServer and DllUnregisterServer: no arguments, and an HRESULT back.
typedef HRESULT(STDAPICALLTYPE* ServerCall)();

// Each test starts with the caption library registered and a hybrid card tuned to channel 7, where
// both tests expect the caption "Sim Two". The tests add the filters behind the capture
// themselves.
class SimCaptionGraph : public SimAnalogTest {
protected:
    void SetUp() override
    {
        SimAnalogTest::SetUp();
        module = LoadLibraryW(L"TelvixSimCaptions.dll");
        ASSERT_NE(module, nullptr);
        // Registration has to precede the tests' graph building, as the filters are found through
        // their class ids, merit and category.
        ASSERT_EQ(Call("DllRegisterServer"), S_OK);
        Install("hybrid 1\n");
        BuildFrontEnd(L"Hybrid");
        IAMTVTuner* tv = SimQuery<IAMTVTuner>(tuner, IID_IAMTVTuner);
        ASSERT_EQ(tv->put_Channel(7, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
        tv->Release();
    }
    void TearDown() override
    {
        // The base teardown comes first, since a filter that outlived FreeLibrary would have its
        // code unmapped under it.
        SimAnalogTest::TearDown();
        // TearDown also runs after a fatal failure in SetUp, when the library may not have loaded.
        if (module) {
            EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
            FreeLibrary(module);
        }
    }
    // A missing export gives E_NOTIMPL, so the caller's check for S_OK fails instead of a null
    // pointer being called.
    HRESULT Call(const char* name)
    {
        auto fn = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        return fn ? fn() : E_NOTIMPL;
    }
    // A Sample Grabber taking video and a Null Renderer behind it.
    IBaseFilter* VideoSink()
    {
        // Starting from null lets the check below use the pointers themselves in place of two
        // HRESULTs.
        IBaseFilter* grabber = nullptr;
        IBaseFilter* renderer = nullptr;
        CoCreateInstance(kSimClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                         reinterpret_cast<void**>(&grabber));
        CoCreateInstance(kSimClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                         reinterpret_cast<void**>(&renderer));
        if (!grabber || !renderer)
            return nullptr;
        // `held` keeps these references, so the pointer returned at the end is borrowed and
        // callers must not release it.
        held.push_back(grabber);
        held.push_back(renderer);
        ISampleGrabber* grab = SimQuery<ISampleGrabber>(grabber, IID_ISampleGrabber);
        AM_MEDIA_TYPE mt{};
        // The subtype and format stay GUID_NULL, which the grabber takes as "any": it connects to
        // whatever video the decoder offers.
        mt.majortype = MEDIATYPE_Video;
        grab->SetMediaType(&mt);
        // The 1 selects the BufferCB callback; 0 would select SampleCB.
        grab->SetCallback(&video, 1);
        grab->Release();
        graph->AddFilter(grabber, L"Caption grabber");
        graph->AddFilter(renderer, L"Caption renderer");
        IPin* out = SimPinNamed(grabber, L"Output");
        IPin* in = SimPinNamed(renderer, L"In");
        // Joined directly, with nothing placed in between. The grabber's input stays free for the
        // test to connect.
        graph->ConnectDirect(out, in, nullptr);
        out->Release();
        in->Release();
        return grabber;
    }
    // The Line 21 decoder's record, once it holds text.
    bool Decoded(IBaseFilter* decoder, const char* text)
    {
        ITvxSimCallRecord* record = SimQuery<ITvxSimCallRecord>(decoder, __uuidof(ITvxSimCallRecord));
        if (!record)
            return false;
        bool found = false;
        // Up to 100 looks at the record. The predicate is never true, so WaitFor serves as a pause
        // that runs to its limit of 50 while the graph streams.
        for (int i = 0; i < 100 && !found; ++i) {
            video.WaitFor([](const SimGrabbed&) { return false; }, 50);
            char* lines = nullptr;
            if (record->GetRecord(&lines) == S_OK) {
                // The record grows while it is polled, so the text is searched for anywhere in it;
                // each round gets a new copy, which must be freed.
                found = strstr(lines, text) != nullptr;
                CoTaskMemFree(lines);
            }
        }
        record->Release();
        return found;
    }
    HMODULE module = nullptr;
};

TEST_F(SimCaptionGraph, CaptionPairsRenderThroughTheLine21Decoder)
{
    ICaptureGraphBuilder2* builder = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                               reinterpret_cast<void**>(&builder)),
              S_OK);
    held.push_back(builder);
    ASSERT_EQ(builder->SetFiltergraph(graph), S_OK);
    IBaseFilter* sink = VideoSink();
    ASSERT_NE(sink, nullptr);
    // Wine's builder refuses the VBI category; the caption category works.
    EXPECT_TRUE(FAILED(builder->RenderStream(&PIN_CATEGORY_VBI, nullptr, capture, nullptr, sink)));
    // The pin gives byte pairs and the sink takes video, so the builder must find a converter by
    // itself. This shows that the decoder's registered merit and pin types work.
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CC, nullptr, capture, nullptr, sink), S_OK);
    IBaseFilter* decoder = nullptr;
    ASSERT_EQ(graph->FindFilterByName(L"Line 21 Decoder", &decoder), S_OK);
    held.push_back(decoder);
    CLSID clsid = GUID_NULL;
    // The class id is checked because a filter's name in the graph proves nothing about which
    // class was loaded.
    decoder->GetClassID(&clsid);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Line21Decoder));
    IAMLine21Decoder* line21 = SimQuery<IAMLine21Decoder>(decoder, IID_IAMLine21Decoder);
    ASSERT_NE(line21, nullptr);
    EXPECT_EQ(line21->SetServiceState(TVX_AM_L21_CCSTATE_On), S_OK);
    EXPECT_EQ(line21->SetDrawBackgroundMode(TVX_AM_L21_DRAWBGMODE_Transparent), S_OK);
    // Neither Off nor On: it must be refused, and the captions must still arrive afterwards.
    EXPECT_EQ(line21->SetServiceState(7), E_INVALIDARG);
    line21->Release();
    Run();
    EXPECT_TRUE(Decoded(decoder, "Caption Sim Two"));
}

TEST_F(SimCaptionGraph, RawVbiDecodesThroughTheCcDecoder)
{
    IBaseFilter* cc = nullptr;
    {
        ICreateDevEnum* devices = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   reinterpret_cast<void**>(&devices)),
                  S_OK);
        IEnumMoniker* monikers = nullptr;
        // An empty category gives S_FALSE, so the check for S_OK also proves that something is
        // registered there.
        ASSERT_EQ(devices->CreateClassEnumerator(KSCATEGORY_VBICODEC, &monikers, 0), S_OK);
        IMoniker* moniker = nullptr;
        ASSERT_EQ(monikers->Next(1, &moniker, nullptr), S_OK) << "the CC Decoder is a VBI codec";
        ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&cc)), S_OK);
        moniker->Release();
        monikers->Release();
        devices->Release();
    }
    held.push_back(cc);
    IBaseFilter* decoder = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Line21Decoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&decoder)),
              S_OK);
    held.push_back(decoder);
    ASSERT_EQ(graph->AddFilter(cc, L"CC Decoder"), S_OK);
    ASSERT_EQ(graph->AddFilter(decoder, L"Line 21 Decoder"), S_OK);
    IBaseFilter* sink = VideoSink();
    ASSERT_NE(sink, nullptr);
    // The links run from source to sink, so each decoder's input is connected before its output.
    const struct {
        IBaseFilter* from;
        const wchar_t* out;
        IBaseFilter* to;
        const wchar_t* in;
    } links[] = {{capture, L"VBI", cc, L"VBI"}, {cc, L"CC", decoder, L"Input"}, {decoder, L"Output", sink, L"Input"}};
    for (const auto& l : links) {
        IPin* out = SimPinNamed(l.from, l.out);
        IPin* in = SimPinNamed(l.to, l.in);
        // If no pin answers to "Input", the decoder's first pin is taken: a transform filter lists
        // its input at index 0.
        if (!in && l.to == decoder) {
            IEnumPins* pins = nullptr;
            l.to->EnumPins(&pins);
            pins->Next(1, &in, nullptr);
            pins->Release();
        }
        ASSERT_TRUE(out && in) << l.out;
        EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK) << l.out;
        out->Release();
        in->Release();
    }
    // Not connected in this test; it only has to exist as the filter's third pin.
    IPin* hwcc = SimPinNamed(cc, L"HWCC");
    ASSERT_NE(hwcc, nullptr) << "the hardware caption input";
    hwcc->Release();
    Run();
    EXPECT_TRUE(Decoded(decoder, "Caption Sim Two"));
}

} // namespace
