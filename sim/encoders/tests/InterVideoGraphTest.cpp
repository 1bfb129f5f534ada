// The other firm's trio found by friendly name the way the recorders find
// them ("InterVideo Video Encoder" among the video compressors, the
// multiplexer and the file writer among the ordinary filters), joined in
// Wine's filter graph: generated pictures through the encoder, a tone as
// PCM straight into the multiplexer, the program stream into the writer.
#include <windows.h>

#include <gtest/gtest.h>

#include "EncoderTestSupport.h"
#include "InterVideo.h"

using namespace tvx::enc::test;
using tvx::rec::test::ScratchFolder;

namespace {

TEST(InterVideoWineGraph, TrioWritesAProgramStream)
{
    ScratchFolder folder;
    IBaseFilter* encoder = FindByFriendlyName(TVX_INTERVIDEO_ENCODER_NAME, CLSID_VideoCompressorCategory);
    IBaseFilter* mux = FindByFriendlyName(TVX_INTERVIDEO_MUX_NAME);
    IBaseFilter* writer = FindByFriendlyName(TVX_INTERVIDEO_WRITER_NAME);
    ASSERT_TRUE(encoder && mux && writer);
    const std::wstring path = folder.File(L"trio.mpg");
    // The name is set and read back before the writer joins the graph. GetCurFile allocates the
    // string it returns, hence CoTaskMemFree.
    IFileSinkFilter* sink = Query<IFileSinkFilter>(writer, IID_IFileSinkFilter);
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
    LPOLESTR back = nullptr;
    ASSERT_EQ(sink->GetCurFile(&back, nullptr), S_OK);
    EXPECT_STREQ(back, path.c_str()); // wide names, as given
    CoTaskMemFree(back);
    sink->Release();

    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    // 333667 is 10000000 * 1001 / 30000 rounded, the picture time of the 30000/1001 rate the
    // feeder is given below.
    CMediaType vt = VideoType(720, 480, MEDIASUBTYPE_YUY2, 333667), at = PcmType(48000, 2);
    auto* video = new CTestSource({vt}, 4, 1 << 20);
    auto* audio = new CTestSource({at}, 4, 1 << 16);
    // The test's own references keep both sources valid for the feeder's plain pointers until the
    // Releases after the graph has gone.
    video->AddRef();
    audio->AddRef();
    ASSERT_EQ(graph->AddFilter(video, L"Video"), S_OK);
    ASSERT_EQ(graph->AddFilter(audio, L"Audio"), S_OK);
    ASSERT_EQ(graph->AddFilter(encoder, TVX_INTERVIDEO_ENCODER_NAME), S_OK);
    ASSERT_EQ(graph->AddFilter(mux, TVX_INTERVIDEO_MUX_NAME), S_OK);
    ASSERT_EQ(graph->AddFilter(writer, TVX_INTERVIDEO_WRITER_NAME), S_OK);
    // ConnectDirect puts no converter in between, so a type mismatch between two neighbours fails
    // here instead of being hidden. The sources' links name their type; the others leave it to the
    // pins.
    ASSERT_EQ(graph->ConnectDirect(video->OutputPin(), PinNamed(encoder, L"Input"), &vt), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinNamed(encoder, L"Output"), PinNamed(mux, L"Input Video"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(audio->OutputPin(), PinNamed(mux, L"Input Audio"), &at), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinNamed(mux, L"Output"), PinNamed(writer, L"In"), nullptr), S_OK);
    IMediaControl* control = Query<IMediaControl>(graph, IID_IMediaControl);
    // Run may return S_FALSE while filters are still changing state, so any success code will do.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    Feeder feed;
    feed.video = video;
    feed.audio = audio;
    // Must repeat what `vt` says: with `uyvy` left true, the YUY2 connection would carry luma and
    // chroma swapped.
    feed.width = 720, feed.height = 480, feed.uyvy = false;
    feed.rateNum = 30000, feed.rateDen = 1001;
    ASSERT_EQ(feed.Run(2.0), S_OK);
    IMediaEvent* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
    long code = 0;
    // The feeder has ended both streams by now; this waits up to 30 seconds for the filters to
    // finish the remaining data. Stopping earlier could cut the file short.
    EXPECT_EQ(events->WaitForCompletion(30000, &code), S_OK);
    events->Release();
    control->Stop();
    control->Release();
    graph->Release();
    for (IBaseFilter* f : {encoder, mux, writer})
        f->Release();
    video->Release();
    audio->Release();

    // Probed only after the graph is stopped and the filters are released, so the file is read
    // once the writer is done with it.
    MediaInfo m = ProbeMedia(path, folder.Path());
    ASSERT_TRUE(m.ran);
    EXPECT_EQ(m.format, "mpeg") << m.raw;
    const MediaInfo::Stream* v = m.Find("video");
    const MediaInfo::Stream* a = m.Find("audio");
    ASSERT_TRUE(v && a) << m.raw;
    EXPECT_EQ(v->codec, "mpeg2video");
    EXPECT_EQ(v->width, 720);
    EXPECT_EQ(v->height, 480);
    EXPECT_NEAR(v->frameRate, 29.97, 0.01);
    // MPEG-2 sequence headers state the rate in steps of 400 bit/s, hence the tolerance.
    EXPECT_NEAR(v->bitRate, double(CInterVideoEncoder::kBitRate), 400);
    EXPECT_EQ(a->codec, "mp2");
    EXPECT_NEAR(m.duration, 2.0, 0.15) << m.raw;
    // Frame 0 at its own size, so no scaling enters the comparison; 28 dB allows a mean squared
    // error of about 103.
    EXPECT_GT(LumaPsnr(path, folder.Path(), 720, 480, 720, 480, 0), 28.0);
}

} // namespace
