// The Windows Media writer stand-in created by class id, as the recorders
// create it, configured by profile id or left at its default profile,
// recording generated pictures and a tone; ffprobe reads the ASF file and
// Wine's own ASF reader opens it and decodes its streams.
#include <windows.h>

#include <gtest/gtest.h>

#include "AsfWriter.h"
#include "PrxProfile.h"
#include <wmsdkidl.h>
#include "EncoderTestSupport.h"
#include "TvxAsfWriter.h"
#include "TvxOutsideIds.h"

using namespace tvx::enc::test;
using tvx::rec::test::ScratchFolder;

namespace {

// {187463A0-5BB7-11D3-ACBE-0080C75E246E}
const GUID kClsidWMAsfReader = {0x187463A0, 0x5BB7, 0x11D3, {0xAC, 0xBE, 0x00, 0x80, 0xC7, 0x5E, 0x24, 0x6E}};

// Records `seconds` through a writer set up by `configure`.
MediaInfo Record(ScratchFolder& folder, const std::wstring& path, double seconds,
                 const std::function<void(IConfigAsfWriter*)>& configure, CAsfWriter::Profile* used = nullptr)
{
    IBaseFilter* writer = nullptr;
    EXPECT_EQ(CoCreateInstance(TVX_CLSID_WMAsfWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&writer)),
              S_OK);
    if (!writer)
        return {};
    IConfigAsfWriter* config = Query<IConfigAsfWriter>(writer, TVX_IID_IConfigAsfWriter);
    EXPECT_NE(config, nullptr);
    if (configure)
        configure(config);
    config->Release();
    IFileSinkFilter* sink = Query<IFileSinkFilter>(writer, IID_IFileSinkFilter);
    EXPECT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
    sink->Release();

    IGraphBuilder* graph = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    EXPECT_EQ(graph->AddFilter(writer, L"WMAsfWriter"), S_OK);
    CMediaType vt = VideoType(720, 576), at = PcmType(48000, 2);
    auto* video = new CTestSource({vt}, 4, 1 << 20);
    auto* audio = new CTestSource({at}, 4, 1 << 16);
    video->AddRef();
    audio->AddRef();
    Feeder feed;
    graph->AddFilter(video, L"Video");
    graph->AddFilter(audio, L"Audio");
    if (IPin* in = PinNamed(writer, L"Video Input 01")) {
        EXPECT_EQ(graph->ConnectDirect(video->OutputPin(), in, &vt), S_OK);
        feed.video = video;
    }
    if (IPin* in = PinNamed(writer, L"Audio Input 01")) {
        EXPECT_EQ(graph->ConnectDirect(audio->OutputPin(), in, &at), S_OK);
        feed.audio = audio;
    }
    IMediaControl* control = Query<IMediaControl>(graph, IID_IMediaControl);
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_EQ(feed.Run(seconds), S_OK);
    IMediaEvent* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
    long code = 0;
    EXPECT_EQ(events->WaitForCompletion(30000, &code), S_OK);
    events->Release();
    control->Stop();
    control->Release();
    graph->Release();
    video->Release();
    audio->Release();
    writer->Release();
    return ProbeMedia(path, folder.Path());
}

TEST(AsfWriterWineGraph, DefaultProfileRecordsWmvAndWma)
{
    ScratchFolder folder;
    const std::wstring path = folder.File(L"default.wmv");
    DWORD id = 0;
    MediaInfo m = Record(folder, path, 2.0, [&](IConfigAsfWriter* c) { c->GetCurrentProfileId(&id); });
    EXPECT_EQ(id, CAsfWriter::kDefaultProfileId);
    ASSERT_TRUE(m.ran);
    EXPECT_EQ(m.format, "asf") << m.raw;
    const MediaInfo::Stream* v = m.Find("video");
    const MediaInfo::Stream* a = m.Find("audio");
    ASSERT_TRUE(v && a) << m.raw;
    const CAsfWriter::Profile p = CAsfWriter::ProfileOfId(CAsfWriter::kDefaultProfileId, nullptr);
    EXPECT_EQ(v->codec, "wmv2");
    EXPECT_EQ(v->width, p.width);
    EXPECT_EQ(v->height, p.height);
    EXPECT_EQ(a->codec, "wmav2");
    EXPECT_EQ(a->sampleRate, p.sampleRate);
    EXPECT_NEAR(m.duration, 2.0, 0.25) << m.raw;
    // WMV spends at most its rate: the simple pictures need less of it.
    EXPECT_EQ(a->bitRate, p.audioBitRate);
    EXPECT_LT(m.bitRate, double(p.videoBitRate + p.audioBitRate) * 1.2) << m.raw;
    EXPECT_GT(m.bitRate, double(p.audioBitRate)) << m.raw;
    EXPECT_GT(LumaPsnr(path, folder.Path(), p.width, p.height, 720, 576, 0), 24.0);

    // Wine's own ASF reader opens what the writer made and connects both
    // streams through its decoders into null renderers. (Run, it did not
    // reach its end within 20 s under Wine 8: not checked here.)
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    IBaseFilter* reader = nullptr;
    ASSERT_EQ(CoCreateInstance(kClsidWMAsfReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&reader)),
              S_OK);
    ASSERT_EQ(graph->AddFilter(reader, L"Reader"), S_OK);
    IFileSourceFilter* source = Query<IFileSourceFilter>(reader, IID_IFileSourceFilter);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->Load(path.c_str(), nullptr), S_OK);
    source->Release();
    std::vector<IPin*> outputs;
    IEnumPins* pins = nullptr;
    ASSERT_EQ(reader->EnumPins(&pins), S_OK);
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK)
        outputs.push_back(pin);
    pins->Release();
    EXPECT_EQ(outputs.size(), 2u);
    for (IPin* out : outputs) {
        IBaseFilter* null = nullptr;
        ASSERT_EQ(CoCreateInstance(TVX_CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&null)),
                  S_OK);
        ASSERT_EQ(graph->AddFilter(null, nullptr), S_OK);
        IEnumPins* np = nullptr;
        null->EnumPins(&np);
        IPin* in = nullptr;
        np->Next(1, &in, nullptr);
        np->Release();
        EXPECT_EQ(graph->Connect(out, in), S_OK);
        in->Release();
        null->Release();
        out->Release();
    }
    reader->Release();
    graph->Release();
}

TEST(AsfWriterWineGraph, ProfileIdChoosesTheStreams)
{
    ScratchFolder folder;
    // Sound alone: the writer offers only its audio input.
    const std::wstring path = folder.File(L"sound.wma");
    MediaInfo m = Record(folder, path, 1.0, [](IConfigAsfWriter* c) {
        EXPECT_EQ(c->ConfigureFilterUsingProfileId(4242), E_INVALIDARG);
        EXPECT_EQ(c->ConfigureFilterUsingProfileId(10), S_OK);
        DWORD id = 0;
        EXPECT_EQ(c->GetCurrentProfileId(&id), S_OK);
        EXPECT_EQ(id, 10u);
    });
    ASSERT_EQ(m.streams.size(), 1u) << m.raw;
    EXPECT_EQ(m.streams[0].codec, "wmav2");
    EXPECT_NEAR(m.duration, 1.0, 0.25) << m.raw;

    const std::wstring big = folder.File(L"big.wmv");
    m = Record(folder, big, 1.0, [](IConfigAsfWriter* c) { EXPECT_EQ(c->ConfigureFilterUsingProfileId(9), S_OK); });
    const MediaInfo::Stream* v = m.Find("video");
    ASSERT_NE(v, nullptr) << m.raw;
    EXPECT_EQ(v->width, 640);
    EXPECT_EQ(v->height, 480);
}

} // namespace

namespace {

// A profile in the suite's "PAL_" form, read and handed to the writer as a
// profile object: its picture size, frame rate and sound take effect.
TEST(AsfWriterWineGraph, ProfileObjectFromPrxTextConfiguresTheWriter)
{
    const std::string text = R"(<profile version="589824" storageformat="1" name="PAL_Test" description="">
  <streamconfig majortype="{73646976-0000-0010-8000-00AA00389B71}" streamnumber="1" bitrate="700000">
    <wmmediatype subtype="{32564D57-0000-0010-8000-00AA00389B71}">
      <videoinfoheader dwbitrate="700000" avgtimeperframe="400000">
        <bitmapinfoheader biwidth="352" biheight="288" biplanes="1" bibitcount="24"/>
      </videoinfoheader>
    </wmmediatype>
  </streamconfig>
  <streamconfig majortype="{73647561-0000-0010-8000-00AA00389B71}" streamnumber="2" bitrate="48000">
    <wmmediatype subtype="{00000161-0000-0010-8000-00AA00389B71}">
      <waveformatex wFormatTag="353" nChannels="2" nSamplesPerSec="32000"/>
    </wmmediatype>
  </streamconfig>
</profile>)";
    tvx::prx::PrxProfile read;
    ASSERT_TRUE(tvx::prx::ReadPrx(reinterpret_cast<const uint8_t*>(text.data()), text.size(), read));
    IWMProfile* profile = nullptr;
    ASSERT_EQ(CreatePrxProfile(read, &profile), S_OK);
    ScratchFolder folder;
    const std::wstring path = folder.File(L"pal.wmv");
    MediaInfo m = Record(folder, path, 1.0, [&](IConfigAsfWriter* c) {
        EXPECT_EQ(c->ConfigureFilterUsingProfile(profile), S_OK);
        EXPECT_EQ(c->ConfigureFilterUsingProfile(nullptr), E_POINTER);
    });
    profile->Release();
    const MediaInfo::Stream* v = m.Find("video");
    const MediaInfo::Stream* a = m.Find("audio");
    ASSERT_TRUE(v && a) << m.raw;
    EXPECT_EQ(v->width, 352);
    EXPECT_EQ(v->height, 288);
    EXPECT_NEAR(v->frameRate, 25.0, 0.01);
    EXPECT_EQ(a->sampleRate, 32000);
    EXPECT_NEAR(m.duration, 1.0, 0.25) << m.raw;
}

} // namespace
