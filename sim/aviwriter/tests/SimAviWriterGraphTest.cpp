// The AVI Mux and File Writer stand-ins joined in the harness graph: raw
// pictures and PCM sound in, an AVI out that ffprobe reads with both
// streams. The run ends with the inputs' end of stream or, as with a live
// capture, with Stop only, the writer stopping before the multiplexer as
// the filter graph stops them; either way the counts and the index are in.
#include <windows.h>

#include <gtest/gtest.h>

// Before the headers that bring strsafe.h, which renames its string calls.
#include "ProbeSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DsHarness.h"
#include "SimAviMux.h"
#include "SimFileWriter.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr REFERENCE_TIME kFrame = 400000; // 25 per second
// 1920 samples at 48000 per second last 0.04 s, the same as kFrame, so each picture has one sound
// block beside it and both streams end together.
constexpr long kSoundBlock = 1920 * 4;    // 40 ms of 48 kHz stereo 16-bit

CMediaType PictureType()
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_YUY2);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->AvgTimePerFrame = kFrame;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = kWidth;
    vih->bmiHeader.biHeight = kHeight;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 16;
    vih->bmiHeader.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
    // YUY2 takes two bytes per pixel: 64 * 48 * 2 = 6144 bytes, the size that Send passes for each
    // picture.
    vih->bmiHeader.biSizeImage = kWidth * kHeight * 2;
    mt.SetSampleSize(kWidth * kHeight * 2);
    return mt;
}

CMediaType SoundType()
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    wf->wFormatTag = WAVE_FORMAT_PCM;
    wf->nChannels = 2;
    wf->nSamplesPerSec = 48000;
    wf->wBitsPerSample = 16;
    wf->nBlockAlign = 4;
    wf->nAvgBytesPerSec = 192000;
    return mt;
}

template <class T> T* Make(HRESULT* hr)
{
    // CreateInstance hands back an object whose count is still zero. The reference added here is
    // the fixture's own, which TearDown releases.
    auto* f = static_cast<T*>(T::CreateInstance(nullptr, hr));
    if (f)
        f->NonDelegatingAddRef();
    return f;
}

IPin* PinOf(IBaseFilter* f, const wchar_t* name)
{
    IPin* pin = nullptr;
    // FindPin adds a reference to the pin it returns, so each caller releases it.
    return f->FindPin(name, &pin) == S_OK ? pin : nullptr;
}

uint32_t U32(const std::vector<char>& b, size_t at)
{
    // Past the end the result is 0, so a file cut short fails an expectation instead of being read
    // out of bounds. The casts to uint8_t keep a byte such as 0x80 from being sign-extended over
    // the higher ones.
    return at + 4 <= b.size() ? uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                                    uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24
                              : 0;
}

struct AviWriterGraph : ::testing::Test {
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = temp;
        // The process id keeps test programs that run at the same time from sharing a file.
        file = folder + L"tvx_sim_avi" + std::to_wstring(GetCurrentProcessId()) + L".avi";
        graph = new CTestGraph;
        graph->NonDelegatingAddRef();
        HRESULT hr = S_OK;
        mux = Make<CSimAviMux>(&hr);
        writer = Make<CSimFileWriter>(&hr);
        ASSERT_TRUE(mux && writer);
        video = new CTestSource({PictureType()}, 2, kWidth * kHeight * 2);
        audio = new CTestSource({SoundType()}, 2, kSoundBlock);
        video->NonDelegatingAddRef();
        audio->NonDelegatingAddRef();
        // Paused in the other order: the writer first, the sources last.
        ASSERT_EQ(graph->AddFilter(video, L"Video"), S_OK);
        ASSERT_EQ(graph->AddFilter(audio, L"Audio"), S_OK);
        ASSERT_EQ(graph->AddFilter(mux, L"AVI Mux"), S_OK);
        ASSERT_EQ(graph->AddFilter(writer, L"File Writer"), S_OK);
        // The name must be set before the graph is paused, since the writer's Pause fails without
        // one.
        ASSERT_EQ(writer->SetFileName(file.c_str(), nullptr), S_OK);
    }
    void TearDown() override
    {
        graph->RemoveAll();
        // TearDown also runs when an assertion ends SetUp early, so some of these may still be
        // null. The releases come before DeleteFileW because the writer keeps its file open after
        // Stop without sharing deletion.
        for (CBaseFilter* f : std::initializer_list<CBaseFilter*>{video, audio, mux, writer})
            if (f)
                f->NonDelegatingRelease();
        graph->NonDelegatingRelease();
        DeleteFileW(file.c_str());
        CoUninitialize();
    }
    void ConnectOutput()
    {
        IPin* out = PinOf(mux, L"AVI Out");
        IPin* in = PinOf(writer, L"in");
        ASSERT_TRUE(out && in);
        EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
        out->Release();
        in->Release();
    }
    void ConnectInputs()
    {
        for (auto [source, name] : {std::pair{video, L"Input 01"}, std::pair{audio, L"Input 02"}}) {
            IPin* in = PinOf(mux, name);
            ASSERT_NE(in, nullptr) << name; // a free input is added as each one connects
            EXPECT_EQ(source->Connect(in), S_OK);
            in->Release();
        }
    }
    // Frames of pictures and sound, interleaved as a capture sends them.
    void Send(int frames)
    {
        std::vector<BYTE> picture(kWidth * kHeight * 2), sound(kSoundBlock);
        // Frame 3 runs from 1200000 to 1600000. Each frame has its own fill value, pictures
        // starting at 16. A failed assertion leaves this helper only, and the calling test goes
        // on.
        for (int i = 0; i < frames; ++i) {
            memset(picture.data(), 16 + i, picture.size());
            memset(sound.data(), i, sound.size());
            ASSERT_EQ(video->SendBytes(picture.data(), long(picture.size()), i * kFrame, (i + 1) * kFrame), S_OK);
            ASSERT_EQ(audio->SendBytes(sound.data(), kSoundBlock, i * kFrame, (i + 1) * kFrame), S_OK);
        }
    }
    void StopAsTheGraphDoes()
    {
        // The writer stops first, yet the multiplexer can still complete the file: Stop leaves the
        // handle open, and the pin's stream methods do not look at the filter state.
        for (IBaseFilter* f : std::initializer_list<IBaseFilter*>{writer, mux, audio, video})
            EXPECT_EQ(f->Stop(), S_OK);
    }
    void ExpectFile(int frames)
    {
        // The writer still has the file open at this point; its FILE_SHARE_READ is what allows
        // reading it.
        std::ifstream in(file.c_str(), std::ios::binary);
        const std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(b.size(), size_t(tvx::avi::AviLayout::kHeaderBytes));
        EXPECT_EQ(U32(b, 4), b.size() - 8);      // RIFF size: the whole file
        EXPECT_EQ(U32(b, 48), uint32_t(frames)); // main header's frames
        EXPECT_EQ(U32(b, 56), 2u);               // streams
        // The index is the last chunk: 8 bytes of header and 16 per entry, with two entries per
        // frame. For 20 frames it starts 8 + 16 * 40 = 648 bytes before the end.
        const size_t index = b.size() - 8 - 16 * size_t(2 * frames);
        EXPECT_EQ(std::string(&b[index], 4), "idx1");
        const tvx::rec::test::Probe probe = tvx::rec::test::RunFfprobe(file, folder);
        ASSERT_TRUE(probe.ran) << probe.raw;
        EXPECT_EQ(probe.formatName, "avi") << probe.raw;
        EXPECT_TRUE(probe.Has("rawvideo")) << probe.raw;
        EXPECT_TRUE(probe.Has("pcm_s16le")) << probe.raw;
        // 20 frames last 0.8 s; the tolerance is a little over one frame.
        EXPECT_NEAR(probe.duration, frames * 0.04, 0.05) << probe.raw;
    }

    std::wstring folder, file;
    CTestGraph* graph = nullptr;
    CSimAviMux* mux = nullptr;
    CSimFileWriter* writer = nullptr;
    CTestSource* video = nullptr;
    CTestSource* audio = nullptr;
};

TEST_F(AviWriterGraph, InputsFirstAndTheEndOfStream)
{
    ConnectInputs();
    ConnectOutput();
    ASSERT_EQ(graph->PauseAll(), S_OK);
    ASSERT_EQ(graph->RunAll(), S_OK);
    Send(20);
    EXPECT_EQ(video->EndOfStream(), S_OK);
    EXPECT_EQ(graph->CountEvents(EC_COMPLETE), 0); // one input still open
    EXPECT_EQ(audio->EndOfStream(), S_OK);
    // The writer sends this event from its own EndOfStream, so the count shows that the end was
    // passed on once, after the second input.
    EXPECT_EQ(graph->CountEvents(EC_COMPLETE), 1);
    StopAsTheGraphDoes();
    ExpectFile(20);
}

// No end of stream is sent here, so the counts and the index have to be written while the filters
// stop.
TEST_F(AviWriterGraph, OutputFirstAndStopOnly)
{
    ConnectOutput();
    ConnectInputs();
    ASSERT_EQ(graph->PauseAll(), S_OK);
    ASSERT_EQ(graph->RunAll(), S_OK);
    Send(12);
    StopAsTheGraphDoes();
    ExpectFile(12);
    // A second run writes the file anew.
    ASSERT_EQ(graph->PauseAll(), S_OK);
    ASSERT_EQ(graph->RunAll(), S_OK);
    // Fewer frames than in the first run, so bytes left over from the longer file would break the
    // RIFF size and the place of the index.
    Send(5);
    StopAsTheGraphDoes();
    ExpectFile(5);
}

TEST_F(AviWriterGraph, TypesItCannotWriteAreRefused)
{
    IPin* in = PinOf(mux, L"Input 01");
    ASSERT_NE(in, nullptr);
    CMediaType shortFormat = PictureType();
    // Cuts off the last 8 bytes of the bitmap header. This and the next two types each differ from
    // an accepted type in one point, which ties the refusal to that point.
    shortFormat.ReallocFormatBuffer(sizeof(VIDEOINFOHEADER) - 8);
    CMediaType noWidth = PictureType();
    reinterpret_cast<VIDEOINFOHEADER*>(noWidth.Format())->bmiHeader.biWidth = 0;
    CMediaType noBlock = SoundType();
    reinterpret_cast<WAVEFORMATEX*>(noBlock.Format())->nBlockAlign = 0;
    CMediaType stream;
    stream.SetType(&MEDIATYPE_Stream);
    for (const CMediaType* mt : {&shortFormat, &noWidth, &noBlock, &stream})
        EXPECT_EQ(in->QueryAccept(mt), S_FALSE);
    const CMediaType picture = PictureType();
    EXPECT_EQ(in->QueryAccept(&picture), S_OK);
    in->Release();
    // Nothing but a stream goes into the writer.
    IPin* sink = PinOf(writer, L"in");
    ASSERT_NE(sink, nullptr);
    // The writer's CheckMediaType refuses the major type, and QueryAccept reports that refusal as
    // S_FALSE.
    EXPECT_EQ(sink->QueryAccept(&picture), S_FALSE);
    sink->Release();
}

} // namespace
