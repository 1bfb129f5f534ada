// Decode-and-convert speed of the decoder against libmpeg2 alone, in one
// process on one thread:
//   tvixdec_bench CLIP.m2v [repeats]
// Prints frames per second for libmpeg2's bare parse loop, the decoding
// loop with YUY2 conversion in deinterlace modes 0 (blend on interlaced
// input) and 1 (copy), B pictures written strip by strip as the filter
// writes them, in Windows builds the whole filter between the
// harness source and sink (YUY2 out, mode 0), and the overhead ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

extern "C" {
#include <inttypes.h>
#include "mpeg2.h"
}

#include "Mpeg2Engine.h"
#include "OutputConvert.h"
#include "PictureRoutines.h"
#include "StreamFiles.h"

#ifdef TVIXDEC_BENCH_FILTER
#include "DsHarness.h"
#include "filter/FilterPins.h"

#include <dvdmedia.h>

#include "TvixDecGuids.h"
#include "VideoDecoderFilter.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

int BareLibmpeg2(const Bytes& es)
{
    mpeg2dec_t* dec = mpeg2_init();
    const mpeg2_info_t* info = mpeg2_info(dec);
    mpeg2_buffer(dec, const_cast<uint8_t*>(es.data()), const_cast<uint8_t*>(es.data()) + es.size());
    int frames = 0;
    for (;;) {
        const mpeg2_state_t s = static_cast<mpeg2_state_t>(tvxdec::Mpeg2Parse(dec));
        if (s == STATE_BUFFER)
            break;
        if ((s == STATE_SLICE || s == STATE_END || s == STATE_INVALID_END) && info->display_fbuf)
            ++frames;
    }
    mpeg2_close(dec);
    return frames;
}

// As the filter with YUY2 out: pictures straight from libmpeg2's buffers, B
// pictures written strip by strip.
struct Yuy2Sink : tvxdec::IPictureSink {
    int mode = 0;
    int frames = 0;
    std::vector<uint8_t> out;
    CStripYuy2Writer writer;
    int DeinterlaceMode() override { return mode; }
    bool TakesDecoderBuffers(bool) override { return true; }
    long DeliverPicture(const tvxdec::DecodedPicture& p) override
    {
        out.resize(size_t(p.width) * p.height * 2);
        OutputTarget t{out.data(), out.size(), OutputKind::YUY2, p.width, p.height, 16};
        ConvertPicture({p.y, p.u, p.v, p.stride, p.width, p.height}, t, p.fieldWise, p.blend);
        ++frames;
        return 0;
    }
    bool WritesStripPictures() override { return true; }
    CStripYuy2Writer* BeginStripPicture(int width, int height, ptrdiff_t stride, int codedRows, bool blend,
                                        bool fieldWise) override
    {
        out.resize(size_t(width) * height * 2);
        OutputTarget t{out.data(), out.size(), OutputKind::YUY2, width, height, 16};
        return BeginStripConversion(writer, t, width, height, stride, codedRows, fieldWise, blend) ? &writer : nullptr;
    }
    long EndStripPicture(const tvxdec::DecodedPicture* p) override
    {
        const bool active = writer.Active();
        writer.Finish();
        frames += p && active ? 1 : 0;
        return 0;
    }
};

// Samples as a demultiplexer delivers them, one coded picture each (the
// first with the sequence header): offsets where each starts.
std::vector<size_t> PictureCuts(const Bytes& es)
{
    std::vector<size_t> cuts = {0};
    for (size_t i = 4; i + 4 <= es.size(); ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0 && i > cuts.back() + 64)
            cuts.push_back(i);
    cuts.push_back(es.size());
    return cuts;
}

int ThroughDecoder(const Bytes& es, int mode)
{
    Yuy2Sink sink;
    sink.mode = mode;
    tvxdec::CMpeg2Engine engine(&sink);
    engine.Create();
    engine.Reset(nullptr, 0);
    const std::vector<size_t> cuts = PictureCuts(es);
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        tvxdec::InputSample s{es.data() + cuts[k], cuts[k + 1] - cuts[k], k == 0, 0, false};
        engine.Decode(s, VideoSubtype::Mpeg2Video);
    }
    return sink.frames;
}

#ifdef TVIXDEC_BENCH_FILTER
// The filter as a graph runs it: source, decoder and sink joined in the
// harness, samples pushed on this thread, YUY2 written into the sink's buffers.
class FilterChain {
public:
    explicit FilterChain(const Bytes& es)
    {
        CoInitialize(nullptr);
        m_graph = new CTestGraph;
        m_graph->NonDelegatingAddRef();
        HRESULT hr = S_OK;
        m_decoder = static_cast<CVideoDecoderFilter*>(CVideoDecoderFilter::CreateInstance(nullptr, &hr));
        m_decoder->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&m_filter));
        CMediaType input;
        input.SetType(&tvxguid::MediaVideo);
        input.SetSubtype(&tvxguid::SubMpeg2Video);
        input.SetFormatType(&tvxguid::FormatMpeg2Video);
        BYTE* block = input.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2) + 20);
        VIDEOINFOHEADER2* v = reinterpret_cast<VIDEOINFOHEADER2*>(block);
        v->AvgTimePerFrame = 400000;
        v->dwPictAspectRatioX = 4, v->dwPictAspectRatioY = 3;
        v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        v->bmiHeader.biWidth = 720, v->bmiHeader.biHeight = 576;
        m_source = new CTestSource({input}, 4, 1 << 20);
        m_sink = new CTestSink([](const CMediaType& mt) {
            return IsEqualGUID(mt.subtype, tvxguid::SubYuy2) && IsEqualGUID(mt.formattype, tvxguid::FormatVideoInfo);
        });
        m_sink->keepBytes = 0;
        m_graph->AddFilter(m_source, L"source");
        m_graph->AddFilter(m_filter, L"decoder");
        m_graph->AddFilter(m_sink, L"sink");
        m_ok = SUCCEEDED(hr) && m_source->Connect(PinOf(m_filter, 0)) == S_OK &&
               m_graph->ConnectDirect(PinOf(m_filter, 1), m_sink->InputPin(), nullptr) == S_OK;
        const std::vector<size_t> cuts = PictureCuts(es);
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            CTestSource::Sample s;
            s.data.assign(es.begin() + cuts[k], es.begin() + cuts[k + 1]);
            s.timed = k == 0;
            s.stop = 1;
            m_samples.push_back(std::move(s));
        }
    }
    ~FilterChain()
    {
        m_graph->StopAll();
        m_filter->Release();
        m_graph->RemoveAll();
        m_graph->NonDelegatingRelease();
        CoUninitialize();
    }
    bool Ok() const { return m_ok; }
    int Run()
    {
        m_graph->StopAll();
        m_sink->Clear();
        m_graph->PauseAll();
        for (const CTestSource::Sample& s : m_samples)
            m_source->Send(s);
        return int(m_sink->samples.size());
    }

private:
    CTestGraph* m_graph = nullptr;
    CVideoDecoderFilter* m_decoder = nullptr;
    IBaseFilter* m_filter = nullptr;
    CTestSource* m_source = nullptr;
    CTestSink* m_sink = nullptr;
    std::vector<CTestSource::Sample> m_samples;
    bool m_ok = false;
};
#endif

// CPU time of this thread: the machine may be shared, and a busy one
// stretches wall-clock times far more than the thread's own.
double ThreadSeconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) * 1e-7;
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
#endif
}

struct Measure {
    const char* name;
    std::function<int()> run;
    int frames = 0;
    double bestFps = 0, bestWallFps = 0;
};

// Round after round of every measure in turn, so that a change in the
// machine's load falls on all of them; the best of each is kept.
void RunRounds(std::vector<Measure>& measures, int rounds)
{
    for (int r = 0; r < rounds; ++r)
        for (Measure& m : measures) {
            const double cpu = ThreadSeconds();
            const auto wall = Clock::now();
            m.frames = m.run();
            const double cpuFps = m.frames / std::max(1e-6, ThreadSeconds() - cpu);
            const double wallFps = m.frames / Seconds(wall, Clock::now());
            m.bestFps = std::max(m.bestFps, cpuFps);
            m.bestWallFps = std::max(m.bestWallFps, wallFps);
        }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tvixdec_bench CLIP.m2v [repeats]\n");
        return 2;
    }
    const Bytes es = ReadFileBytes(argv[1]);
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    if (es.empty()) {
        std::fprintf(stderr, "tvixdec_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    std::printf("libmpeg2 acceleration mask 0x%x\n", unsigned(tvxdec::CMpeg2Engine::Acceleration()));
    std::vector<Measure> measures = {
        {"libmpeg2 alone", [&] { return BareLibmpeg2(es); }},
        {"decoder + YUY2, mode 0", [&] { return ThroughDecoder(es, 0); }},
        {"decoder + YUY2, mode 1", [&] { return ThroughDecoder(es, 1); }},
    };
#ifdef TVIXDEC_BENCH_FILTER
    FilterChain chain(es);
    if (!chain.Ok()) {
        std::fprintf(stderr, "tvixdec_bench: the filter chain does not connect\n");
        return 1;
    }
    measures.push_back({"filter + YUY2, mode 0", [&] { return chain.Run(); }});
#endif
    RunRounds(measures, repeats);
    const double bare = measures[0].bestFps;
    std::printf("%-26s %6s %12s %12s %9s\n", "", "frames", "fps (cpu)", "fps (wall)", "overhead");
    for (const Measure& m : measures)
        std::printf("%-26s %6d %12.1f %12.1f %8.1f%%\n", m.name, m.frames, m.bestFps, m.bestWallFps,
                    (bare / m.bestFps - 1) * 100);
#ifdef TVIXDEC_BENCH_FILTER
    // The harness allocators set and reset an event per buffer handed back
    // and out: a round trip to the server under Wine, a few per picture.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const int calls = 20000;
    const auto a = Clock::now();
    for (int i = 0; i < calls / 2; ++i)
        SetEvent(event), ResetEvent(event);
    std::printf("event set or reset (wall)  %.2f us each\n", Seconds(a, Clock::now()) * 1e6 / calls);
    CloseHandle(event);
#endif
    std::printf("RESULT bare=%.1f mode0=%.1f mode1=%.1f", bare, measures[1].bestFps, measures[2].bestFps);
    if (measures.size() > 3)
        std::printf(" filter=%.1f", measures[3].bestFps);
    std::printf("\n");
    return 0;
}
