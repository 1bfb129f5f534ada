// The "Zorir MPEG Encoder" stand-in registered into the test prefix,
// created by class id and run in Wine's filter graph the way the analog
// recorders run it: generated pictures and a tone in, the settings pushed
// as the recorders push them, and every file read by ffprobe (codec,
// picture size, frame rate, bit rate, duration) and one picture decoded by
// ffmpeg and compared with its source; in the DirectBurn mode the disc
// image of the burn muxer's engine read with isoinfo.
#include <initguid.h>

#include <windows.h>

#include <gtest/gtest.h>

#include "AvEncoders.h"
#include "EncoderProxyInterfaces.h"
#include "EncoderTestSupport.h"
#include "MpegEncoder.h"
#include "RegisteredLibraries.h"
#include "TvixRecorderInterfaces.h"
#include "ZorirEncoderInterfaces.h"

using namespace tvx::enc::test;
using tvx::rec::test::FileExists;
using tvx::rec::test::ScratchFolder;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new tvx::rec::test::RegisteredLibraries(
    {L"TelvixSimEncoders.dll", L"TelvixSimRecording.dll", L"TelvixSimBurn.dll"}));

LONG g_splitAsks = 0;
int WINAPI GrantSplit(void*)
{
    InterlockedIncrement(&g_splitAsks);
    return 1;
}

struct Settings {
    int format = 0, tvSystem = 1;
    int bitRate = 4000000;
    bool vbr = false;
    int width = 0, height = 0; // 0: the format's
    int gop = 0;               // 0: the format's
    int layer = 2, bitRateIndex = 10, rateCode = 4;
    int splitMB = 0;
    int frameRateCode = 0; // 0: the TV system's
};

struct MpegEncoderGraph : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_ZorirMpegEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&encoder)),
                  S_OK);
        ASSERT_EQ(graph->AddFilter(encoder, L"Zorir MPEG Encoder"), S_OK);
    }
    void TearDown() override
    {
        if (control) {
            control->Stop();
            control->Release();
        }
        for (IUnknown* u : held)
            u->Release();
        if (encoder)
            encoder->Release();
        if (graph) {
            EXPECT_EQ(graph->Release(), 0u);
        }
    }
    CTestSource* AddSource(const CMediaType& mt, const wchar_t* name, const wchar_t* pin)
    {
        auto* s = new CTestSource({mt}, 4, 1 << 20);
        s->AddRef();
        held.push_back(static_cast<IBaseFilter*>(s));
        EXPECT_EQ(graph->AddFilter(s, name), S_OK);
        EXPECT_EQ(graph->ConnectDirect(s->OutputPin(), PinNamed(encoder, pin), &mt), S_OK);
        return s;
    }
    // As the recorders apply them: defaults read, fields written, written back.
    void Apply(const Settings& s)
    {
        IZorirVideoSettings* v = Query<IZorirVideoSettings>(encoder, IID_IZorirVideoSettings);
        IZorirAudioSettings* a = Query<IZorirAudioSettings>(encoder, IID_IZorirAudioSettings);
        IZorirAudioRate* r = Query<IZorirAudioRate>(encoder, IID_IZorirAudioRate);
        IZorirSystemSettings* sys = Query<IZorirSystemSettings>(encoder, IID_IZorirSystemSettings);
        ASSERT_TRUE(v && a && r && sys);
        ZorirVideoBlock vb{};
        ASSERT_EQ(v->GetVideoBlock(s.format, s.tvSystem, &vb), S_OK);
        if (s.width) {
            vb.nWidth = s.width;
            vb.nHeight = s.height;
        }
        if (s.gop)
            vb.nGop = s.gop;
        if (s.frameRateCode) {
            vb.nFrameRateCode = s.frameRateCode;
            vb.dFrameRate = s.frameRateCode == 2 ? 24.0 : 30.0;
        }
        if (s.vbr) {
            uint32_t lo = 0, hi = 0, def = 0;
            ASSERT_EQ(v->GetBitRateRange(s.format, &lo, &hi, &def), S_OK);
            vb.bConstantRate = 0;
            vb.bVariableRate = 1;
            vb.dBitRate = vb.dBitRate2 = double((uint32_t(s.bitRate) + lo) >> 1);
            vb.dMinBitRate = lo;
            vb.dMaxBitRate = s.bitRate;
        } else {
            vb.bConstantRate = 1;
            vb.bVariableRate = 0;
            vb.dBitRate = vb.dBitRate2 = vb.dMinBitRate = vb.dMaxBitRate = s.bitRate;
        }
        ASSERT_EQ(v->SetVideoBlock(&vb), S_OK);
        ZorirAudioBlock ab{};
        ASSERT_EQ(a->GetAudioBlock(s.format, &ab), S_OK);
        ab.nLayer = s.layer;
        ab.nBitRateIndex = s.bitRateIndex;
        ASSERT_EQ(a->SetAudioBlock(&ab), S_OK);
        ASSERT_EQ(r->SetItem(1, s.rateCode), S_OK);
        ZorirSystemBlock sb{};
        ASSERT_EQ(sys->GetSystemBlock(4, &sb), S_OK);
        sb.nSplitSizeMB = s.splitMB;
        ASSERT_EQ(sys->SetSystemBlock(&sb), S_OK);
        v->Release();
        a->Release();
        r->Release();
        sys->Release();
    }
    void Output(int mode, const std::wstring& path)
    {
        IZorirOutput* out = Query<IZorirOutput>(encoder, IID_IZorirOutput);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->SetMode(mode), S_OK);
        if (!path.empty()) {
            const std::string narrow(path.begin(), path.end());
            ASSERT_EQ(out->SetOutputFile(narrow.c_str()), S_OK);
        }
        out->Release();
    }
    void RunAndWait(Feeder& feed, double seconds)
    {
        control = Query<IMediaControl>(graph, IID_IMediaControl);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        ASSERT_EQ(feed.Run(seconds), S_OK);
        IMediaEvent* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
        long code = 0;
        EXPECT_EQ(events->WaitForCompletion(30000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        events->Release();
        control->Stop();
    }
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IBaseFilter* encoder = nullptr;
    std::vector<IUnknown*> held;
    ScratchFolder folder;
};

struct Case {
    const char* name;
    Settings s;
    int srcWidth, srcHeight, rateNum, rateDen, pcmRate;
    int width, height;
    double fps;
    const char* audioCodec;
    int sampleRate;
};

// Each case: the settings the recorders push, what ffprobe must find.
const Case kCases[] = {
    {"full PAL, constant rate, Layer II", {0, 1, 5000000, false}, 720, 576, 25, 1, 48000, 720, 576, 25.0, "mp2", 48000},
    {"half NTSC, variable rate, Layer III 44.1 kHz",
     {1, 0, 3000000, true, 0, 0, 0, 3, 9, 2},
     720,
     480,
     30000,
     1001,
     48000,
     352,
     480,
     29.97,
     "mp3",
     44100},
    {"small PAL format scaled from a full picture",
     {3, 1, 1150000, false},
     720,
     576,
     25,
     1,
     44100,
     352,
     288,
     25.0,
     "mp2",
     48000},
    {"size from the settings, 24 frames",
     {0, 1, 4000000, false, 640, 480, 6, 2, 10, 4, 0, 2},
     720,
     576,
     24,
     1,
     48000,
     640,
     480,
     24.0,
     "mp2",
     48000},
};

TEST_F(MpegEncoderGraph, WritesTheFileItselfWithTheSettingsPushed)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        graph = nullptr, control = nullptr, encoder = nullptr, held.clear();
        SetUp();
        Apply(c.s);
        const std::wstring path = folder.File(L"rec.mpg");
        Output(2, path);
        Feeder feed;
        feed.video =
            AddSource(VideoType(c.srcWidth, c.srcHeight, MEDIASUBTYPE_UYVY, 10000000LL * c.rateDen / c.rateNum),
                      L"Video", L"Input Video");
        feed.audio = AddSource(PcmType(c.pcmRate, 2), L"Audio", L"Input Audio");
        feed.width = c.srcWidth, feed.height = c.srcHeight;
        feed.rateNum = c.rateNum, feed.rateDen = c.rateDen;
        feed.sampleRate = c.pcmRate;
        RunAndWait(feed, 2.0);

        MediaInfo m = ProbeMedia(path, folder.Path());
        ASSERT_TRUE(m.ran);
        EXPECT_EQ(m.format, "mpeg") << m.raw;
        const MediaInfo::Stream* v = m.Find("video");
        const MediaInfo::Stream* a = m.Find("audio");
        ASSERT_TRUE(v && a) << m.raw;
        EXPECT_EQ(v->codec, "mpeg2video");
        EXPECT_EQ(v->width, c.width);
        EXPECT_EQ(v->height, c.height);
        EXPECT_NEAR(v->frameRate, c.fps, 0.01);
        EXPECT_EQ(a->codec, c.audioCodec);
        EXPECT_EQ(a->sampleRate, c.sampleRate);
        EXPECT_NEAR(m.duration, 2.0, 0.15) << m.raw;
        // The whole file's rate: the video rate and the sound's, within a
        // quarter (two seconds leave the rate control little room); a
        // variable rate stays below the range's top.
        const double audioRate = tvx::enc::Mpeg1LayerBitRate(c.s.layer, c.s.bitRateIndex);
        EXPECT_EQ(a->bitRate, audioRate);
        if (c.s.vbr) {
            EXPECT_LT(m.bitRate, (c.s.bitRate + audioRate) * 1.1) << m.raw;
            EXPECT_GT(m.bitRate, audioRate) << m.raw;
        } else {
            const double expected = c.s.bitRate + audioRate;
            EXPECT_NEAR(m.bitRate, expected, expected * 0.25) << m.raw;
            EXPECT_NEAR(v->bitRate, c.s.bitRate, 400) << m.raw; // the sequence header's, in 400 bit/s
        }
        const double psnr = LumaPsnr(path, folder.Path(), c.width, c.height, c.srcWidth, c.srcHeight, 0);
        EXPECT_GT(psnr, 28.0);
    }
}

} // namespace

namespace {

// Mode 1: the stream goes on through "Output" into the dump filter, which
// writes it (the time-shift path).
TEST_F(MpegEncoderGraph, HandsTheStreamOnToTheDumpFilter)
{
    Apply(Settings{});
    Output(1, L"");
    IBaseFilter* dump = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TvixDumpFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&dump)),
              S_OK);
    held.push_back(dump);
    ASSERT_EQ(graph->AddFilter(dump, L"Telvix Dump Filter"), S_OK);
    Feeder feed;
    feed.video = AddSource(VideoType(720, 576), L"Video", L"Input Video");
    feed.audio = AddSource(PcmType(48000, 2), L"Audio", L"Input Audio");
    ASSERT_EQ(graph->ConnectDirect(PinNamed(encoder, L"Output"), PinNamed(dump, L"In"), nullptr), S_OK);
    const std::wstring path = folder.File(L"pvr.mpg");
    IFileSinkFilter* sink = Query<IFileSinkFilter>(dump, IID_IFileSinkFilter);
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
    sink->Release();
    RunAndWait(feed, 1.5);
    MediaInfo m = ProbeMedia(path, folder.Path());
    const MediaInfo::Stream* v = m.Find("video");
    ASSERT_TRUE(v && m.Find("audio")) << m.raw;
    EXPECT_EQ(v->codec, "mpeg2video");
    EXPECT_EQ(v->height, 576);
    EXPECT_NEAR(m.duration, 1.5, 0.15) << m.raw;
}

// Parameter 17 and audio-rate item 2 pause, 18 and item 3 resume, as the
// recorders send them: the second paused is left out without a gap.
TEST_F(MpegEncoderGraph, PauseAndResumeLeaveThePausedStretchOut)
{
    Apply(Settings{});
    const std::wstring path = folder.File(L"paused.mpg");
    Output(2, path);
    Feeder feed;
    feed.video = AddSource(VideoType(720, 576), L"Video", L"Input Video");
    feed.audio = AddSource(PcmType(48000, 2), L"Audio", L"Input Audio");
    IZorirParameters* params = Query<IZorirParameters>(encoder, IID_IZorirParameters);
    IZorirAudioRate* rate = Query<IZorirAudioRate>(encoder, IID_IZorirAudioRate);
    ASSERT_TRUE(params && rate);
    feed.hook = [&](int second) {
        if (second == 1) {
            params->SetParameter(17, 0);
            rate->SetItem(2, 0);
        } else if (second == 2) {
            params->SetParameter(18, 0);
            rate->SetItem(3, 0);
        }
    };
    RunAndWait(feed, 3.0);
    params->Release();
    rate->Release();
    MediaInfo m = ProbeMedia(path, folder.Path());
    ASSERT_TRUE(m.Find("video") && m.Find("audio")) << m.raw;
    EXPECT_NEAR(m.duration, 2.0, 0.15) << m.raw;
    // No jump in the times: ffmpeg counts every picture of the two seconds.
    std::string count;
    ASSERT_TRUE(RunUnix("/usr/bin/ffprobe -v error -count_frames -select_streams v -show_entries "
                        "stream=nb_read_frames -of csv=p=0 '" +
                            UnixPath(path) + "'",
                        folder.Path(), count));
    EXPECT_NEAR(atoi(count.c_str()), 50, 2) << count;
}

// A split size of 1 MB: the file is cut at group starts once the callback
// grants it; each part reads on its own and together they hold it all.
TEST_F(MpegEncoderGraph, SplitsIntoFilesThatEachRead)
{
    Settings s;
    s.bitRate = 8000000;
    s.splitMB = 1;
    Apply(s);
    const std::wstring path = folder.File(L"split.mpg");
    Output(2, path);
    IZorirOutput* out = Query<IZorirOutput>(encoder, IID_IZorirOutput);
    ASSERT_EQ(out->SetSplitCallback(GrantSplit), S_OK);
    out->Release();
    g_splitAsks = 0;
    Feeder feed;
    feed.video = AddSource(VideoType(720, 576), L"Video", L"Input Video");
    feed.audio = AddSource(PcmType(48000, 2), L"Audio", L"Input Audio");
    RunAndWait(feed, 3.0);
    std::vector<std::wstring> parts = {path};
    for (int i = 1; i < 10; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"split%03d.mpg", i);
        if (!FileExists(folder.File(name)))
            break;
        parts.push_back(folder.File(name));
    }
    ASSERT_GE(parts.size(), 2u);
    EXPECT_EQ(g_splitAsks, LONG(parts.size() - 1));
    double total = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        MediaInfo m = ProbeMedia(parts[i], folder.Path());
        const MediaInfo::Stream* v = m.Find("video");
        ASSERT_TRUE(v && m.Find("audio")) << m.raw;
        EXPECT_EQ(v->width, 720);
        // Cut at group starts: every part but the last holds whole groups
        // (12 pictures, 0.48 s).
        EXPECT_GT(m.duration, i + 1 < parts.size() ? 0.4 : 0.0) << m.raw;
        total += m.duration;
    }
    EXPECT_NEAR(total, 3.0, 0.1 * double(parts.size()) + 0.1);
}

// Left in a graph without inputs (a viewing graph after a recording), the
// encoder that writes its file itself runs without touching that file.
TEST_F(MpegEncoderGraph, WithoutInputsLeavesItsFileAlone)
{
    const std::wstring path = folder.File(L"kept.mpg");
    const std::string narrow(path.begin(), path.end());
    FILE* f = fopen(narrow.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("the last recording", f);
    fclose(f);
    Output(2, path);
    ASSERT_EQ(encoder->Pause(), S_OK);
    EXPECT_EQ(encoder->Stop(), S_OK);
    f = fopen(narrow.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char text[32] = {};
    fread(text, 1, sizeof text - 1, f);
    fclose(f);
    EXPECT_STREQ(text, "the last recording");
}

// Types the encoder cannot take are refused at connection; an odd width
// connects and encodes.
TEST_F(MpegEncoderGraph, RefusesWrongTypesAndTakesOddWidths)
{
    CMediaType mpeg;
    mpeg.SetType(&MEDIATYPE_Video);
    mpeg.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    CMediaType rgb32 = VideoType(720, 576, MEDIASUBTYPE_RGB32);
    CMediaType pcm8 = PcmType(48000, 2);
    reinterpret_cast<WAVEFORMATEX*>(pcm8.Format())->wBitsPerSample = 8;
    for (CMediaType* mt : {&mpeg, &rgb32}) {
        auto* s = new CTestSource({*mt}, 2, 1 << 20);
        s->AddRef();
        held.push_back(static_cast<IBaseFilter*>(s));
        ASSERT_EQ(graph->AddFilter(s, nullptr), S_OK);
        EXPECT_NE(graph->ConnectDirect(s->OutputPin(), PinNamed(encoder, L"Input Video"), mt), S_OK);
    }
    auto* a = new CTestSource({pcm8}, 2, 1 << 16);
    a->AddRef();
    held.push_back(static_cast<IBaseFilter*>(a));
    ASSERT_EQ(graph->AddFilter(a, nullptr), S_OK);
    EXPECT_NE(graph->ConnectDirect(a->OutputPin(), PinNamed(encoder, L"Input Audio"), &pcm8), S_OK);

    Apply(Settings{});
    const std::wstring path = folder.File(L"odd.mpg");
    Output(2, path);
    Feeder feed;
    feed.video = AddSource(VideoType(721, 575), L"Video", L"Input Video");
    feed.width = 721, feed.height = 575;
    RunAndWait(feed, 1.0);
    MediaInfo m = ProbeMedia(path, folder.Path());
    const MediaInfo::Stream* v = m.Find("video");
    ASSERT_NE(v, nullptr) << m.raw;
    EXPECT_EQ(v->width, 720); // the settings' size: the picture is scaled
    EXPECT_EQ(v->height, 576);
    EXPECT_GT(LumaPsnr(path, folder.Path(), 720, 576, 721, 575, 0), 26.0);
}

} // namespace

namespace {

// Bad input on a running encoder (an instance of the stand-in itself, to
// read its counters): samples without times and pictures too short for
// their type are dropped and counted; a change to another picture size is
// scaled; a change to a type it cannot read is refused. The recording goes
// on and reads.
TEST_F(MpegEncoderGraph, BadSamplesAreDroppedAndCounted)
{
    ASSERT_EQ(graph->RemoveFilter(encoder), S_OK);
    encoder->Release();
    HRESULT hr = S_OK;
    CZorirMpegEncoder* own = static_cast<CZorirMpegEncoder*>(CZorirMpegEncoder::CreateInstance(nullptr, &hr));
    ASSERT_TRUE(own && SUCCEEDED(hr));
    own->NonDelegatingAddRef();
    encoder = static_cast<IBaseFilter*>(own);
    ASSERT_EQ(graph->AddFilter(encoder, L"Zorir MPEG Encoder"), S_OK);
    Apply(Settings{});
    const std::wstring path = folder.File(L"bad.mpg");
    Output(2, path);
    CMediaType full = VideoType(720, 576), small = VideoType(352, 288), rgb32 = VideoType(720, 576, MEDIASUBTYPE_RGB32);
    CTestSource* video = AddSource(full, L"Video", L"Input Video");
    control = Query<IMediaControl>(graph, IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    auto frame = [&](int n, bool timed, int width, int height, size_t size, const AM_MEDIA_TYPE* type) {
        CTestSource::Sample s;
        s.data = Picture(width, height, n);
        s.data.resize(size ? size : s.data.size());
        s.timed = timed;
        s.start = n * 400000LL;
        s.stop = s.start + 400000;
        s.newType = type;
        return video->Send(s);
    };
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(frame(n, true, 720, 576, 0, nullptr), S_OK);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(frame(5, false, 720, 576, 0, nullptr), S_OK); // untimed
    EXPECT_EQ(frame(5, true, 720, 576, 100, nullptr), S_OK);    // short
    EXPECT_EQ(frame(6, true, 720, 576, 100, nullptr), S_OK);
    EXPECT_EQ(frame(7, true, 352, 288, 0, &small), S_OK); // another size: scaled
    for (int n = 8; n < 15; ++n)
        EXPECT_EQ(frame(n, true, 352, 288, 0, nullptr), S_OK);
    EXPECT_EQ(frame(15, true, 720, 576, 0, &full), S_OK);
    for (int n = 16; n < 25; ++n)
        EXPECT_EQ(frame(n, true, 720, 576, 0, nullptr), S_OK);
    EXPECT_EQ(frame(25, true, 720, 576, 0, &rgb32), VFW_E_INVALIDMEDIATYPE);
    control->Stop(); // the file is finished whole without an end of stream
    const CZorirMpegEncoder::Counters c = own->GetCounters();
    EXPECT_EQ(c.untimed, 3u);
    EXPECT_EQ(c.refused, 2u);
    EXPECT_EQ(c.pictures, 23u);
    MediaInfo m = ProbeMedia(path, folder.Path());
    const MediaInfo::Stream* v = m.Find("video");
    ASSERT_NE(v, nullptr) << m.raw;
    EXPECT_EQ(v->codec, "mpeg2video");
    EXPECT_EQ(v->width, 720);
    EXPECT_NEAR(m.duration, 1.0, 0.1) << m.raw; // 25 picture times, the dropped ones included
}

} // namespace

namespace {

// Mode 8, set up as the recorders' burn write does it: the DirectBurn
// muxer (in the graph, unconnected) opens its disc for writing, its burn
// value goes to the encoder's output; the recording lands on the disc,
// which closes around it. Without an open write session the encoder does
// not start.
TEST_F(MpegEncoderGraph, FeedsTheDirectBurnMuxersDisc)
{
    const std::wstring drives = folder.File(L"drives.txt");
    const char kDrives[] = "Zentavo DVD-R | 0x4000020 | 3 | blank | 2295104 | 2048\n";
    HANDLE f = CreateFileW(drives.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, kDrives, DWORD(strlen(kDrives)), &n, nullptr);
    CloseHandle(f);
    SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DRIVES", drives.c_str());
    SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DIR", folder.Path().c_str());
    IBaseFilter* muxer = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ZorirMpegMuxer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&muxer)),
              S_OK);
    held.push_back(muxer);
    SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DRIVES", nullptr);
    SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DIR", nullptr);
    ASSERT_EQ(graph->AddFilter(muxer, TVX_ZORIR_BURN_MUXER_NAME), S_OK);
    IZorirMuxSettings4* settings = Query<IZorirMuxSettings4>(muxer, IID_IZorirMuxSettings4);
    IZorirMuxerFilter* muxerFilter = Query<IZorirMuxerFilter>(muxer, IID_IZorirMuxerFilter);
    IZorirOutput* output = Query<IZorirOutput>(encoder, IID_IZorirOutput);
    ASSERT_TRUE(settings && muxerFilter && output);
    held.push_back(settings);
    held.push_back(muxerFilter);
    held.push_back(output);
    ASSERT_EQ(settings->SetBurnMode(TVX_BURN_MODE_DVD), S_OK);
    ASSERT_EQ(settings->SelectDrive(0), S_OK);

    Apply(Settings{});
    Output(8, L"");
    Feeder feed;
    feed.video = AddSource(VideoType(720, 576), L"Video", L"Input Video");
    feed.audio = AddSource(PcmType(48000, 2), L"Audio", L"Input Audio");
    // An encoder of its own, out of a graph, in mode 8 with a value that
    // names no open session: it does not start.
    auto startsWith = [](int burnValue) {
        IBaseFilter* lone = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_ZorirMpegEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&lone)),
                  S_OK);
        if (!lone)
            return E_FAIL;
        IZorirOutput* out = Query<IZorirOutput>(lone, IID_IZorirOutput);
        EXPECT_EQ(out->SetMode(8), S_OK);
        EXPECT_EQ(out->SetBurnValue(burnValue), S_OK);
        out->Release();
        const HRESULT hr = lone->Pause();
        lone->Stop();
        lone->Release();
        return hr;
    };
    EXPECT_EQ(startsWith(0), VFW_E_NO_SINK);
    EXPECT_EQ(startsWith(12345), VFW_E_NO_SINK); // no write yet

    ASSERT_EQ(settings->WriteTrack(2, "C:\\", nullptr), S_OK);
    int prepared = 0, value = 0;
    ASSERT_EQ(settings->PrepareWrite(0, &prepared), S_OK);
    ASSERT_EQ(muxerFilter->GetBurnValue(&value), S_OK);
    ASSERT_GT(value, 0);
    ASSERT_EQ(output->SetBurnValue(value), S_OK);
    RunAndWait(feed, 2.0);
    char label[64] = "REC 0101_2000";
    ASSERT_EQ(settings->FinishDisc(0x00100000, label, nullptr), S_OK);

    const std::wstring disc = folder.File(L"disc0.iso"), extracted = folder.File(L"record.mpg");
    std::string info;
    ASSERT_TRUE(RunUnix("/usr/bin/isoinfo -i '" + UnixPath(disc) + "' -x '/RECORD.MPG;1' > '" + UnixPath(extracted) +
                            "'; /usr/bin/isoinfo -l -i '" + UnixPath(disc) + "'",
                        folder.Path(), info));
    EXPECT_NE(info.find("RECORD.MPG;1"), std::string::npos) << info;
    MediaInfo m = ProbeMedia(extracted, folder.Path());
    EXPECT_EQ(m.format, "mpeg") << m.raw;
    const MediaInfo::Stream* v = m.Find("video");
    const MediaInfo::Stream* a = m.Find("audio");
    ASSERT_TRUE(v && a) << m.raw;
    EXPECT_EQ(v->codec, "mpeg2video");
    EXPECT_EQ(v->width, 720);
    EXPECT_EQ(v->height, 576);
    EXPECT_EQ(a->codec, "mp2");
    EXPECT_NEAR(m.duration, 2.0, 0.15) << m.raw;
    EXPECT_GT(LumaPsnr(extracted, folder.Path(), 720, 576, 720, 576, 0), 28.0);

    // The closed session's value takes nothing more.
    EXPECT_EQ(startsWith(value), VFW_E_NO_SINK);
}

} // namespace
