// The audio decoder stand-in in the harness: MPEG audio frames in any cut
// become PCM silence of the right length, timed from the input.
#include "DemuxTestSupport.h"
#include "TvixAudioDecoder.h"

#include <mmreg.h>
#include <algorithm>

using namespace tvx::sim::test;

namespace {

CMediaType MpegAudio(int rate)
{
    CMediaType mt = SimpleType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wf = reinterpret_cast<MPEG1WAVEFORMAT*>(mt.AllocFormatBuffer(sizeof(MPEG1WAVEFORMAT)));
    wf->wfx.wFormatTag = WAVE_FORMAT_MPEG;
    wf->wfx.nChannels = 2;
    wf->wfx.nSamplesPerSec = DWORD(rate);
    // The bytes that MPEG1WAVEFORMAT adds after its WAVEFORMATEX: 40 - 18 = 22.
    wf->wfx.cbSize = 22;
    wf->fwHeadLayer = ACM_MPEG_LAYER2;
    return mt;
}

// Layer II, 48 kHz, 192 kbit/s: 576 bytes, 1152 samples, 24 ms.
std::vector<uint8_t> Frames(int n)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) {
        // The size follows from 144 * 192000 / 48000 = 576. The filler 0x11 cannot be taken for
        // the 0xFF that starts a frame header.
        std::vector<uint8_t> f(576, 0x11);
        f[0] = 0xFF;
        f[1] = 0xFD;
        f[2] = 0xA4;
        f[3] = 0x00;
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// Builds source, decoder and sink and sets the graph running before each test, so a test only has
// to send data and look at what the sink collected.
struct AudioDecoder : HarnessChain {
    void SetUp() override
    {
        HarnessChain::SetUp();
        decoder = Add(CTvixAudioDecoder::CreateInstance, L"Telvix Audio Decoder");
        AddSource(MpegAudio(48000));
        ASSERT_EQ(source->Connect(PinNamed(decoder, L"In")), S_OK);
        sink = AddSink(PinNamed(decoder, L"Out"));
        ASSERT_EQ(graph->RunAll(), S_OK);
    }
    HRESULT Send(const std::vector<uint8_t>& d, size_t from, size_t to, bool timed, REFERENCE_TIME t,
                 bool discontinuity = false)
    {
        CTestSource::Sample s;
        s.data.assign(d.begin() + long(from), d.begin() + long(to));
        s.timed = timed;
        s.start = t;
        // Only a token length; the stop times the test expects come from the number of samples
        // decoded.
        s.stop = t + 1;
        s.discontinuity = discontinuity;
        return source->Send(s);
    }
    IBaseFilter* decoder = nullptr;
    CTestSink* sink = nullptr;
};

TEST_F(AudioDecoder, SilenceWithTheStreamsTiming)
{
    const CMediaType& out = sink->InputPin()->CurrentMediaType();
    ASSERT_TRUE(IsEqualGUID(*out.Subtype(), MEDIASUBTYPE_PCM));
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(out.Format());
    EXPECT_EQ(wf->nSamplesPerSec, 48000u);
    EXPECT_EQ(wf->nChannels, 2);
    EXPECT_EQ(wf->wBitsPerSample, 16);

    std::vector<uint8_t> f = Frames(4);
    ASSERT_EQ(Send(f, 0, 576 + 288, true, 1000000), S_OK);           // one frame and a half
    // Bytes 864 to 1728 complete the second frame and bring the third. The second began in the
    // earlier sample, so the output goes on at 1240000 and the 5000000 given here must not show.
    ASSERT_EQ(Send(f, 576 + 288, 3 * 576, true, 5000000), S_OK);     // its time is the first frame's
    ASSERT_EQ(Send(f, 3 * 576, 4 * 576, true, 9000000, true), S_OK); // a break
    ASSERT_EQ(sink->samples.size(), 3u);
    // 1152 samples at 48 kHz last 24 ms, which is 240000 units of 100 ns.
    const REFERENCE_TIME frame = 240000;
    struct Want {
        size_t bytes;
        REFERENCE_TIME start, stop;
        bool discontinuity;
    };
    // A sample of 16-bit stereo takes 4 bytes, so one frame gives 4608 bytes. The first output is
    // expected to carry the discontinuity mark although its input did not.
    const Want want[] = {{1152 * 4, 1000000, 1000000 + frame, true},
                         {2 * 1152 * 4, 1000000 + frame, 1000000 + 3 * frame, false},
                         {1152 * 4, 9000000, 9000000 + frame, true}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& r = sink->samples[i];
        EXPECT_EQ(r.data.size(), want[i].bytes) << i;
        EXPECT_EQ(r.start, want[i].start) << i;
        EXPECT_EQ(r.stop, want[i].stop) << i;
        EXPECT_EQ(r.discontinuity, want[i].discontinuity) << i;
        EXPECT_EQ(std::count(r.data.begin(), r.data.end(), 0), long(r.data.size()));
    }
}

TEST_F(AudioDecoder, ChannelModeSetting)
{
    ITvixAudioDecoderSettings* s = Query<ITvixAudioDecoderSettings>(decoder, IID_ITvixAudioDecoderSettings);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->SetChannelMode(4), E_INVALIDARG);
    EXPECT_EQ(s->SetChannelMode(2), S_OK);
    // Starts at a value that is not expected back, so a getter that writes nothing fails the test.
    int mode = -1;
    s->GetChannelMode(&mode);
    EXPECT_EQ(mode, 2);
    s->Release();
}

TEST_F(AudioDecoder, RefusesOtherInput)
{
    // Pins can be disconnected only while stopped, and each end has to be told. With both free
    // again, the refusal below is due to the video type and not to an existing connection.
    graph->StopAll();
    source->OutputPin()->Disconnect();
    PinNamed(decoder, L"In")->Disconnect();
    CMediaType video = SimpleType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO);
    EXPECT_NE(source->Connect(PinNamed(decoder, L"In"), &video), S_OK);
}

} // namespace
