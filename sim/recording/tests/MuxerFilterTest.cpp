// The "Zorir MPEG Muxer" and the scale filter stand-ins in the harness: video
// and audio in, one sound program stream out with the samples' times; types
// refused at connection; damaged input; the scale filter's pass-through and
// its one-shot grab.
#include <windows.h>

#include <gtest/gtest.h>

#include "DsHarness.h"
#include "FilterTestSupport.h"
#include "PsMuxer.h"
#include "PsWalk.h"
#include "RecordingTestSupport.h"
#include "ScaleFilter.h"
#include "TvixSnapShot.h"

using namespace tvx::rec::test;
using tvx::ps::test::Walk;
using tvx::ps::test::WalkProgramStream;

namespace {

// Keeps a graph and the filters a test adds to it. TearDown stops the graph, gives back the held
// references, empties the graph and then expects no object to be left over.
struct RecordingChain : ::testing::Test {
    void SetUp() override
    {
        baseline = CBaseObject::ObjectsActive();
        graph = new CTestGraph;
        graph->NonDelegatingAddRef();
    }
    void TearDown() override
    {
        graph->StopAll();
        for (IUnknown* u : held)
            u->Release();
        graph->RemoveAll();
        EXPECT_EQ(graph->NonDelegatingRelease(), 0u);
        EXPECT_EQ(CBaseObject::ObjectsActive(), baseline);
    }
    // The reference taken here goes into held and is released by TearDown, so tests use the
    // returned pointer without releasing it.
    IBaseFilter* Add(CUnknown* (*create)(IUnknown*, HRESULT*), const wchar_t* name)
    {
        HRESULT hr = S_OK;
        CUnknown* obj = create(nullptr, &hr);
        EXPECT_EQ(hr, S_OK);
        IBaseFilter* f = nullptr;
        obj->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
        held.push_back(f);
        graph->AddFilter(f, name);
        return f;
    }
    // Sources are not put in held; the graph is left to keep them, and taking one out of the graph
    // gives it up.
    CTestSource* Source(const CMediaType& mt, const wchar_t* name)
    {
        auto* s = new CTestSource({mt}, 4, 1 << 20);
        graph->AddFilter(s, name);
        return s;
    }
    static HRESULT Send(CTestSource* s, const std::vector<uint8_t>& data, bool timed, REFERENCE_TIME start)
    {
        CTestSource::Sample smp;
        smp.data = data;
        smp.timed = timed;
        smp.start = start;
        smp.stop = start + 1;
        return s->Send(smp);
    }
    long baseline = 0;
    CTestGraph* graph = nullptr;
    std::vector<IUnknown*> held;
};

// Adds the muxer with a video source, an audio source and a sink, all unconnected, so that a test
// can choose which pins to use.
struct PsMuxerChain : RecordingChain {
    void SetUp() override
    {
        // The graph is made by the base class, and Add and Source need it.
        RecordingChain::SetUp();
        mux = Add(CZorirPsMuxer::CreateInstance, TVX_ZORIR_PS_MUXER_NAME);
        video = Source(TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO), L"video");
        audio = Source(TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO), L"audio");
        sink = new CTestSink;
        graph->AddFilter(sink, L"sink");
    }
    // A failed ASSERT leaves only this helper, not the test that called it, which goes on with its
    // next line.
    void ConnectAll()
    {
        ASSERT_EQ(video->Connect(PinNamed(mux, L"Input Video")), S_OK);
        ASSERT_EQ(audio->Connect(PinNamed(mux, L"Input Audio")), S_OK);
        ASSERT_EQ(graph->ConnectDirect(PinNamed(mux, L"Output"), sink->InputPin(), nullptr), S_OK);
    }
    // Joins the delivered samples in order of arrival, since the stream can be walked only as a
    // whole.
    std::vector<uint8_t> Output()
    {
        std::vector<uint8_t> all;
        for (const auto& r : sink->samples)
            all.insert(all.end(), r.data.begin(), r.data.end());
        return all;
    }
    IBaseFilter* mux = nullptr;
    CTestSource *video = nullptr, *audio = nullptr;
    CTestSink* sink = nullptr;
};

// Tries types on each input pin, among them an audio type on the video pin, then checks which
// setting numbers are taken.
TEST_F(PsMuxerChain, RefusesWhatIsNotMpegVideoOrAudio)
{
    struct Case {
        const wchar_t* pin;
        GUID major, sub;
        bool taken;
    };
    const Case cases[] = {
        {L"Input Video", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, true},
        {L"Input Video", MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload, true},
        {L"Input Video", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, false},
        {L"Input Video", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, false},
        {L"Input Audio", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload, true},
        {L"Input Audio", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, false},
        {L"Input Audio", MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, false},
    };
    for (const Case& c : cases) {
        // Each case has a source of its own, removed at the end of the loop, so no type is carried
        // over.
        CTestSource* s = Source(TypeOf(c.major, c.sub), L"probe");
        HRESULT hr = s->Connect(PinNamed(mux, c.pin));
        EXPECT_EQ(SUCCEEDED(hr), c.taken) << std::hex << c.sub.Data1;
        if (SUCCEEDED(hr)) {
            // Both ends are disconnected, or the muxer's pin would still be taken in the next
            // case.
            graph->Disconnect(s->OutputPin());
            graph->Disconnect(PinNamed(mux, c.pin));
        }
        graph->RemoveFilter(s);
    }
    IZorirMuxerFilter* mf = Query<IZorirMuxerFilter>(mux, IID_IZorirMuxerFilter);
    IZorirStreamSettings* ss = Query<IZorirStreamSettings>(mux, IID_IZorirStreamSettings);
    ASSERT_TRUE(mf && ss);
    EXPECT_EQ(mf->SetOutputForm(4), S_OK);
    EXPECT_EQ(ss->SetItem(3, 1), S_OK);
    EXPECT_EQ(ss->SetItem(12, 1), S_OK);
    // A number outside the known items is refused, while 3 and 12 above are accepted.
    EXPECT_EQ(ss->SetItem(99, 1), E_INVALIDARG);
    mf->Release();
    ss->Release();
}

// Feeds 50 samples to each input and checks that the output carries the same bytes, keeps the
// spacing of the times and ends once, after the later of the two inputs.
TEST_F(PsMuxerChain, InterleavesBothStreamsWithTheirTimesUntilBothEnd)
{
    ConnectAll();
    ASSERT_EQ(graph->RunAll(), S_OK);
    std::vector<uint8_t> fedVideo, fedAudio;
    for (int i = 0; i < 50; ++i) {
        // Frames 0, 12, 24, 36 and 48 are the big ones, which do not fit in one output sample.
        std::vector<uint8_t> v = VideoSample(i % 12 ? 4000 : 300000, i % 12 == 0, uint8_t(i)); // big I frames
        ASSERT_EQ(Send(video, v, true, REFERENCE_TIME(i) * 400000), S_OK);
        fedVideo.insert(fedVideo.end(), v.begin(), v.end());
        std::vector<uint8_t> a = AudioFrames(2, uint8_t(i));
        // Two audio frames last 48 ms, hence the step of 480,000; the first is set 10 ms after the
        // first picture.
        ASSERT_EQ(Send(audio, a, true, 100000 + REFERENCE_TIME(i) * 480000), S_OK);
        fedAudio.insert(fedAudio.end(), a.begin(), a.end());
    }
    ASSERT_EQ(video->EndOfStream(), S_OK);
    EXPECT_EQ(sink->endOfStreams, 0); // audio still open
    ASSERT_EQ(audio->EndOfStream(), S_OK);
    EXPECT_EQ(sink->endOfStreams, 1);

    for (const auto& r : sink->samples) {
        // The fourth byte is read below, so a shorter sample has to end the test here.
        ASSERT_GE(r.data.size(), 4u);
        // Every sample starts a pack, but for the end code in the last.
        EXPECT_EQ(r.data[3], &r == &sink->samples.back() ? 0xB9 : 0xBA);
        // A large picture is spread over several output samples to stay within this limit.
        EXPECT_LE(r.data.size(), CMuxFilterBase::kMaxOutput);
    }
    std::vector<uint8_t> out = Output();
    Walk w = WalkProgramStream(out.data(), out.size());
    ASSERT_EQ(w.error, "");
    EXPECT_TRUE(w.ended);
    // 0xE0 and 0xC0 are the stream ids of the first video and the first audio stream in a program
    // stream.
    EXPECT_EQ(w.streams[0xE0].payload, fedVideo);
    EXPECT_EQ(w.streams[0xC0].payload, fedAudio);
    // One time per input sample: the further packets of a big picture must not repeat it.
    ASSERT_EQ(w.streams[0xE0].pts.size(), 50u);
    ASSERT_EQ(w.streams[0xC0].pts.size(), 50u);
    // 40 ms frames and 48 ms audio samples, 10 ms apart at the start.
    EXPECT_EQ(w.streams[0xE0].pts[49].second - w.streams[0xE0].pts[0].second, 49u * 3600);
    // 900 ticks are the 10 ms between the two starts.
    EXPECT_EQ(w.streams[0xC0].pts[0].second - w.streams[0xE0].pts[0].second, 900u);
    EXPECT_EQ(w.streams[0xC0].pts[49].second - w.streams[0xC0].pts[0].second, 49u * 4320);
    // The samples keep the input times; the slices of a big frame after the
    // first carry none.
    EXPECT_EQ(sink->samples.front().timeResult, S_OK);
    EXPECT_TRUE(sink->samples.front().discontinuity);
    size_t untimed = 0;
    for (const auto& r : sink->samples)
        untimed += r.timeResult != S_OK;
    // That makes six samples without a time.
    EXPECT_EQ(untimed, 5u * 1 + 1); // five 300 KB frames give a second slice each, and the end code
}

// Each kind of damage has its own byte count, so the total at the end shows whether one was missed
// or counted twice.
TEST_F(PsMuxerChain, DamagedInputIsSkippedAndCounted)
{
    ConnectAll();
    ASSERT_EQ(graph->RunAll(), S_OK);
    // Before any time, then garbage before the first sequence header.
    ASSERT_EQ(Send(video, VideoSample(1000, true), false, 0), S_OK);
    // A run of this value holds no 00 00 01, so no start code can be found before the real
    // picture.
    std::vector<uint8_t> garbled(5000, 0x47);
    std::vector<uint8_t> v = VideoSample(2000, true, 1);
    garbled.insert(garbled.end(), v.begin(), v.end());
    ASSERT_EQ(Send(video, garbled, true, 1000000), S_OK);
    // Audio: a truncated frame and random bytes, then frames.
    std::vector<uint8_t> a = {0xFF, 0xFD, 0xA4, 0x00, 1, 2, 3};
    std::vector<uint8_t> frames = AudioFrames(3);
    a.insert(a.end(), frames.begin(), frames.end());
    ASSERT_EQ(Send(audio, a, true, 1000000), S_OK);
    // Must be accepted without adding to the dropped samples, of which exactly one is expected
    // below.
    ASSERT_EQ(Send(video, {}, true, 1400000), S_OK); // empty
    video->EndOfStream();
    audio->EndOfStream();

    std::vector<uint8_t> out = Output();
    Walk w = WalkProgramStream(out.data(), out.size());
    ASSERT_EQ(w.error, "");
    // Only the picture after the garbage comes through; the untimed sample sent first is gone
    // altogether.
    EXPECT_EQ(w.streams[0xE0].payload, v);
    EXPECT_EQ(w.streams[0xC0].payload, frames);
    // The interface pointer is cast by way of CBaseFilter, the base class that implements it, to
    // reach the muxer's own class.
    tvx::ps::PsWriterStats st = static_cast<CZorirPsMuxer*>(static_cast<CBaseFilter*>(mux))->Stats();
    EXPECT_EQ(st.droppedSamples, 1u);
    // The untimed picture, the garbage before the sequence header and the broken start of the
    // audio.
    EXPECT_EQ(st.droppedBytes, 1000u + 5000u + 7u);
}

// The video pin stays unconnected and must not be waited for: the end of the audio alone ends the
// output.
TEST_F(PsMuxerChain, OneStreamAloneMakesAProgramToo)
{
    ASSERT_EQ(audio->Connect(PinNamed(mux, L"Input Audio")), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinNamed(mux, L"Output"), sink->InputPin(), nullptr), S_OK);
    ASSERT_EQ(graph->RunAll(), S_OK);
    std::vector<uint8_t> a = AudioFrames(10);
    ASSERT_EQ(Send(audio, a, true, 0), S_OK);
    ASSERT_EQ(audio->EndOfStream(), S_OK);
    EXPECT_EQ(sink->endOfStreams, 1);
    std::vector<uint8_t> out = Output();
    Walk w = WalkProgramStream(out.data(), out.size());
    ASSERT_EQ(w.error, "");
    EXPECT_EQ(w.streams.size(), 1u);
    EXPECT_EQ(w.streams[0xC0].payload, a);
}

// A UYVY source of 8 x 4 pictures.
CMediaType UyvyType(int w, int h)
{
    // The format block is filled in because the scale filter takes width and height from it when
    // it grabs. UYVY has two bytes a pixel, so 8 by 4 makes 64 bytes.
    CMediaType mt = TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_UYVY);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = w;
    vih->bmiHeader.biHeight = h;
    vih->bmiHeader.biBitCount = 16;
    vih->bmiHeader.biCompression = MAKEFOURCC('U', 'Y', 'V', 'Y');
    vih->bmiHeader.biSizeImage = DWORD(w * h * 2);
    mt.SetSampleSize(ULONG(w * h * 2));
    return mt;
}

// Takes the grab through its four outcomes in turn: served, already used up, cancelled, and
// completed with a picture that is too short.
TEST_F(RecordingChain, ScaleFilterPassesVideoAndGrabsOneFrame)
{
    IBaseFilter* scale = Add(CTvixScaleFilter::CreateInstance, L"Telvix Scale");
    CTestSource* src = Source(UyvyType(8, 4), L"video");
    auto* sink = new CTestSink;
    graph->AddFilter(sink, L"sink");
    ASSERT_EQ(src->Connect(PinNamed(scale, L"In")), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinNamed(scale, L"Out"), sink->InputPin(), nullptr), S_OK);
    ITvixScaleSettings* s = Query<ITvixScaleSettings>(scale, IID_ITvixScaleSettings);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->SetPreScale(0), S_OK);
    EXPECT_EQ(s->SetBypass(1), S_OK);
    auto* impl = static_cast<CTvixScaleFilter*>(static_cast<CTransInPlaceFilter*>(scale));
    EXPECT_EQ(impl->PreScale(), 0);
    EXPECT_EQ(impl->Bypass(), 1);
    ASSERT_EQ(graph->RunAll(), S_OK);

    std::vector<uint8_t> frame(64);
    // The values run from 0 to 189 without a repeat, so a shifted or swapped copy cannot match.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 3);
    // Filled with a value that differs from the frame's first byte, so an untouched buffer fails
    // the comparison.
    std::vector<BYTE> buffer(TVX_SNAPSHOT_GRAB_BUFFER_BYTES, 0xCC);
    DWORD size = 0, done = 0;
    ASSERT_EQ(s->GrabFrame(&size, buffer.data(), &done), S_OK);
    ASSERT_EQ(Send(src, frame, true, 0), S_OK);
    EXPECT_EQ(done, TVX_SNAPSHOT_DONE_UYVY);
    // The width is in the high word and the height in the low one: 8 and 4 give 524,292.
    EXPECT_EQ(size, DWORD(8 << 16 | 4));
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.begin()));
    // One shot: the next frame leaves the buffer alone.
    done = 0;
    // A second copy would put 0x11 in the buffer's first byte, where the grabbed frame has 0.
    std::vector<uint8_t> other(64, 0x11);
    ASSERT_EQ(Send(src, other, true, 400000), S_OK);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(buffer[0], frame[0]);
    // Cancelled before a frame: nothing happens.
    ASSERT_EQ(s->GrabFrame(&size, buffer.data(), &done), S_OK);
    ASSERT_EQ(s->CancelGrab(), S_OK);
    ASSERT_EQ(Send(src, other, true, 800000), S_OK);
    EXPECT_EQ(done, 0u);
    // A short frame completes with size 0.
    ASSERT_EQ(s->GrabFrame(&size, buffer.data(), &done), S_OK);
    // Ten bytes where the format calls for 64. The done flag is raised even so, and the size tells
    // the caller that there is no picture.
    ASSERT_EQ(Send(src, std::vector<uint8_t>(10, 1), true, 1200000), S_OK);
    EXPECT_EQ(done, TVX_SNAPSHOT_DONE_UYVY);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(s->GrabFrame(&size, nullptr, &done), E_POINTER);
    s->Release();

    // All four frames sent arrive, the short one too: a grab, whatever its outcome, does not hold
    // a sample back.
    ASSERT_EQ(sink->samples.size(), 4u);
    EXPECT_EQ(sink->samples[0].data, frame); // passed through unchanged
}

} // namespace
