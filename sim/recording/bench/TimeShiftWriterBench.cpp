// The time-shift writer fed as fast as it takes: the dump filter stand-in in
// ring mode with its index in the time-shift block, fed program-stream packs
// as the muxer delivers them (a 6 Mbit/s service: 25 pictures a second, a
// sequence header every 12th, and MPEG audio), the samples made beforehand.
// The figure: the stream's seconds written per second, that is the write rate
// over the stream's bit rate. Run by graph/hybrid/bench/run_bench.sh; prints a
// RESULT line.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "DsHarness.h"
#include "DumpFilter.h"
#include "FilterTestSupport.h"
#include "RecordingTestSupport.h"

using namespace tvx::rec::test;

namespace {

double NowMs()
{
    static LARGE_INTEGER frequency = {};
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

int EnvInt(const char* name, int fallback)
{
    const char* v = getenv(name);
    return v && *v ? atoi(v) : fallback;
}

} // namespace

TEST(TimeShiftWriterBench, RingFedAsFastAsItTakes)
{
    const int seconds = EnvInt("TELVIX_BENCH_SECONDS", 600); // of stream
    const int ringMiB = EnvInt("TELVIX_BENCH_RING_MIB", 256);
    const long baseline = CBaseObject::ObjectsActive();

    // One minute of packs, fed again and again with the times moving on.
    tvx::ps::ProgramStreamWriter w;
    const int video = w.AddStream(tvx::ps::EsKind::Video), audio = w.AddStream(tvx::ps::EsKind::Audio);
    std::vector<std::vector<uint8_t>> minute;
    uint64_t minuteBytes = 0;
    const std::vector<uint8_t> sound = AudioFrames(2);
    for (int i = 0; i < 1500; ++i) {
        const std::vector<uint8_t> picture = VideoSample(i % 12 == 0 ? 60000 : 26000, i % 12 == 0, uint8_t(i));
        std::vector<uint8_t> packs;
        w.Write(video, picture.data(), picture.size(), true, int64_t(i) * 3600, packs);
        w.Write(audio, sound.data(), sound.size(), true, int64_t(i) * 3600, packs);
        minuteBytes += packs.size();
        minute.push_back(std::move(packs));
    }
    const double bitRate = double(minuteBytes) * 8 / 60.0;

    CTestGraph* graph = new CTestGraph;
    graph->NonDelegatingAddRef();
    HRESULT hr = S_OK;
    CUnknown* obj = CTvixDumpFilter::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    IBaseFilter* filter = nullptr;
    obj->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    auto* dump = static_cast<CTvixDumpFilter*>(obj);
    IFileSinkFilter* sink = Query<IFileSinkFilter>(filter, IID_IFileSinkFilter);
    ITvixDumpFilter* settings = Query<ITvixDumpFilter>(filter, IID_ITvixDumpFilter);
    graph->AddFilter(filter, L"Telvix Dump Filter");
    auto* source = new CTestSource({TypeOf(MEDIATYPE_Stream, TVX_MEDIASUBTYPE_MPEG2_PROGRAM)}, 4, 1 << 18);
    graph->AddFilter(source, L"source");
    ASSERT_EQ(source->Connect(dump->GetPin(0)), S_OK);

    ScratchFolder folder;
    const std::wstring path = folder.File(L"pvr.tmp");
    const LONGLONG ring = LONGLONG(ringMiB) << 20;
    const int ringSeconds = int(double(ring) * 8 / bitRate);
    {
        PvrBlock block(uint32_t(ringSeconds * 2));
        ASSERT_NE(block.view, nullptr);
        ASSERT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
        ASSERT_EQ(settings->SetRingMode(1), S_OK);
        ASSERT_EQ(settings->SetRingSize(ring), S_OK);
        ASSERT_EQ(settings->SetIndexing(1), S_OK);
        ASSERT_EQ(settings->SetRingSeconds(ringSeconds), S_OK);
        ASSERT_EQ(graph->RunAll(), S_OK);

        uint64_t written = 0;
        const double start = NowMs();
        for (int m = 0; m * 60 < seconds; ++m) {
            for (size_t i = 0; i < minute.size(); ++i) {
                const REFERENCE_TIME at = (REFERENCE_TIME(m) * 1500 + REFERENCE_TIME(i)) * 400000;
                ASSERT_EQ(source->SendBytes(minute[i].data(), long(minute[i].size()), at, at + 400000), S_OK);
                written += minute[i].size();
            }
        }
        const double ms = NowMs() - start;
        graph->StopAll();
        const TelvixPvrHeader* h = block.Header();
        EXPECT_GE(h->nLastIndex, 0);
        LONGLONG size = 0;
        settings->GetCurrentSize(&size);
        const double rate = double(written) * 8 / (ms / 1000.0);
        printf("stream %.2f Mbit/s, ring %d MiB (%d s), %.0f s of stream (%.1f MiB) written in %.0f ms\n",
               bitRate / 1e6, ringMiB, ringSeconds, double(written) * 8 / bitRate, double(written) / 1048576.0, ms);
        printf("index: first %d last %d; dropped %llu\n", h->nFirstIndex, h->nLastIndex,
               static_cast<unsigned long long>(dump->Dropped()));
        printf("RESULT stream_mbps=%.2f write_mbps=%.1f ratio=%.1f\n", bitRate / 1e6, rate / 1e6, rate / bitRate);
        EXPECT_EQ(dump->Dropped(), 0u);
    }
    sink->Release();
    settings->Release();
    filter->Release();
    graph->RemoveAll();
    EXPECT_EQ(graph->NonDelegatingRelease(), 0u);
    EXPECT_EQ(CBaseObject::ObjectsActive(), baseline);
}
