// The "Zorir MP3 Encoder" stand-in found by friendly name in the ordinary
// filter category, its format chosen through IAMStreamConfig the way the
// recorders match and set it, then a tone through it; ffprobe reads the
// frames it delivered.
#include <windows.h>

#include <gtest/gtest.h>

#include "EncoderTestSupport.h"
#include "Mp3Encoder.h"

using namespace tvx::enc::test;
using tvx::rec::test::ScratchFolder;

namespace {

TEST(Mp3EncoderWineGraph, FormatSetThroughStreamConfigAndFramesAsTheAviMuxTakesThem)
{
    ScratchFolder folder;
    IBaseFilter* mp3 = FindByFriendlyName(TVX_ZORIR_MP3_ENCODER_NAME);
    ASSERT_NE(mp3, nullptr);
    // The recorders' match: the capability whose format has the wanted
    // tag, channels, rate and byte rate, then SetFormat with it.
    IAMStreamConfig* config = Query<IAMStreamConfig>(PinNamed(mp3, L"Output"), IID_IAMStreamConfig);
    ASSERT_NE(config, nullptr);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(size, 52);
    AM_MEDIA_TYPE* chosen = nullptr;
    for (int i = 0; i < count && !chosen; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        BYTE caps[52];
        ASSERT_EQ(config->GetStreamCaps(i, &mt, caps), S_OK);
        const auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
        if (w->wFormatTag == WAVE_FORMAT_MPEGLAYER3 && w->nChannels == 2 && w->nSamplesPerSec == 48000 &&
            w->nAvgBytesPerSec == 192000 / 8)
            chosen = mt;
        else
            DeleteMediaType(mt);
    }
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(config->SetFormat(chosen), S_OK);
    DeleteMediaType(chosen);
    config->Release();

    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    // Wine 8's AVI Mux takes no sound at all (it refuses every
    // MEDIATYPE_Audio type), so the frames are collected as the AVI Mux
    // would get them and written out as an MP3 file for ffprobe.
    auto* sink = new CTestSink();
    sink->AddRef();
    CMediaType pcm = PcmType(44100, 2); // resampled to the format set
    auto* source = new CTestSource({pcm}, 4, 1 << 16);
    source->AddRef();
    ASSERT_EQ(graph->AddFilter(source, L"Audio"), S_OK);
    ASSERT_EQ(graph->AddFilter(mp3, TVX_ZORIR_MP3_ENCODER_NAME), S_OK);
    ASSERT_EQ(graph->AddFilter(sink, L"Frames"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), PinNamed(mp3, L"Input"), &pcm), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinNamed(mp3, L"Output"), sink->InputPin(), nullptr), S_OK);
    IMediaControl* control = Query<IMediaControl>(graph, IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    Feeder feed;
    feed.audio = source;
    feed.sampleRate = 44100;
    ASSERT_EQ(feed.Run(2.0), S_OK);
    control->Stop();
    control->Release();
    EXPECT_EQ(sink->endOfStreams, 1);
    const std::wstring path = folder.File(L"sound.mp3");
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    REFERENCE_TIME last = -1;
    for (const CTestSink::Received& r : sink->samples) {
        EXPECT_EQ(r.timeResult, S_OK);
        EXPECT_GT(r.start, last); // one frame each, in time order
        last = r.start;
        DWORD put = 0;
        WriteFile(f, r.data.data(), DWORD(r.data.size()), &put, nullptr);
    }
    CloseHandle(f);
    EXPECT_NEAR(double(sink->samples.size()), 2.0 * 48000 / 1152, 3);
    graph->Release();
    mp3->Release();
    sink->Release();
    source->Release();

    MediaInfo m = ProbeMedia(path, folder.Path());
    ASSERT_TRUE(m.ran);
    EXPECT_EQ(m.format, "mp3") << m.raw;
    const MediaInfo::Stream* a = m.Find("audio");
    ASSERT_NE(a, nullptr) << m.raw;
    EXPECT_EQ(a->codec, "mp3");
    EXPECT_EQ(a->sampleRate, 48000);
    EXPECT_EQ(a->channels, 2);
    EXPECT_EQ(a->bitRate, 192000);
    EXPECT_NEAR(m.duration, 2.0, 0.1) << m.raw;
}

} // namespace
