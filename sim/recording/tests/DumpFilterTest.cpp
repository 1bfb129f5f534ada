// The dump filter stand-in in the harness: records and their split pieces,
// the ring and its index in the time-shift block, a full disk, and the types
// it takes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "DsHarness.h"
#include "FilterTestSupport.h"
#include "DumpFilter.h"
#include "RecordingTestSupport.h"

using namespace tvx::rec::test;

namespace {

// Puts one dump filter in a fresh graph for each test. filter, sink and settings hold references
// that TearDown releases; dump is a plain pointer to the same object and is good only while those
// references live.
struct DumpChain : ::testing::Test {
    void SetUp() override
    {
        // Taken before anything is created, so that TearDown can tell a leaked object by the
        // count.
        baseline = CBaseObject::ObjectsActive();
        graph = new CTestGraph;
        graph->NonDelegatingAddRef();
        HRESULT hr = S_OK;
        CUnknown* obj = CTvixDumpFilter::CreateInstance(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        // A new object starts with no references; this query takes the first one, and the filter
        // lives on it.
        obj->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        dump = static_cast<CTvixDumpFilter*>(obj);
        sink = Query<IFileSinkFilter>(filter, IID_IFileSinkFilter);
        settings = Query<ITvixDumpFilter>(filter, IID_ITvixDumpFilter);
        graph->AddFilter(filter, L"Telvix Dump Filter");
    }
    void TearDown() override
    {
        // Streaming has to end before the interfaces are given back.
        graph->StopAll();
        sink->Release();
        settings->Release();
        filter->Release();
        // The source is not released by the fixture itself; it is left to the graph, so this must
        // come before the object count is compared.
        graph->RemoveAll();
        EXPECT_EQ(graph->NonDelegatingRelease(), 0u);
        EXPECT_EQ(CBaseObject::ObjectsActive(), baseline);
        // The variable belongs to the whole process and would make the next test's writes fail
        // too.
        SetEnvironmentVariableW(L"TELVIX_SIM_DUMP_FAIL_AFTER", nullptr);
    }
    // Makes the source on the first call and only changes its type after that, so one test can try
    // many types on the same pair of pins.
    HRESULT Connect(const CMediaType& mt)
    {
        if (!source) {
            source = new CTestSource({mt}, 4, 1 << 20);
            graph->AddFilter(source, L"source");
        }
        source->types = {mt};
        return source->Connect(dump->GetPin(0));
    }
    HRESULT Send(const std::vector<uint8_t>& data, bool timed = false, REFERENCE_TIME start = 0)
    {
        CTestSource::Sample s;
        s.data = data;
        s.timed = timed;
        s.start = start;
        // The shortest span there is, 100 ns; these tests depend on start times only.
        s.stop = start + 1;
        return source->Send(s);
    }
    long baseline = 0;
    CTestGraph* graph = nullptr;
    CTestSource* source = nullptr;
    IBaseFilter* filter = nullptr;
    CTvixDumpFilter* dump = nullptr;
    IFileSinkFilter* sink = nullptr;
    ITvixDumpFilter* settings = nullptr;
    ScratchFolder folder;
};

// Runs through accepted and refused types on one filter. Major type alone does not decide: MPEG
// audio is taken and PCM is not, though both are audio.
TEST_F(DumpChain, TakesCompressedStreamsOnly)
{
    struct Case {
        GUID major, sub;
        bool taken;
    };
    const Case cases[] = {
        {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, true},
        {MEDIATYPE_Stream, TVX_MEDIASUBTYPE_MPEG2_PROGRAM, true},
        {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, true},
        {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload, true},
        {MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, true},
        {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, false},
        {MEDIATYPE_Video, MEDIASUBTYPE_YUY2, false},
        {MEDIATYPE_Text, GUID_NULL, false},
    };
    for (const Case& c : cases) {
        HRESULT hr = Connect(TypeOf(c.major, c.sub));
        EXPECT_EQ(SUCCEEDED(hr), c.taken) << std::hex << c.sub.Data1;
        // Disconnect frees only the pin it is given, so both ends are named; otherwise the next
        // case would meet a pin still in use.
        if (SUCCEEDED(hr))
            graph->Disconnect(source->OutputPin()), graph->Disconnect(dump->GetPin(0));
    }
}

// Twelve samples of 3,000 bytes against a limit of 10,000 make four pieces of 9,000, since a
// sample is not cut in two. A forced change of file then adds a fifth piece of 100 bytes.
TEST_F(DumpChain, RecordsEverySampleAndSplitsIntoNumberedPieces)
{
    ASSERT_EQ(Connect(TypeOf(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT)), S_OK);
    const std::wstring path = folder.File(L"pvr.tmp");
    ASSERT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
    LPOLESTR name = nullptr;
    ASSERT_EQ(sink->GetCurFile(&name, nullptr), S_OK);
    EXPECT_EQ(std::wstring(name), path);
    // GetCurFile hands over a string from the COM allocator, which the caller frees.
    CoTaskMemFree(name);
    ASSERT_EQ(settings->SetSplitSize(10000), S_OK); // above 4096: bytes
    ASSERT_EQ(graph->RunAll(), S_OK);
    std::vector<uint8_t> all;
    for (int i = 0; i < 12; ++i) {
        // Each sample has its own fill value, so a lost, doubled or swapped sample shows up in the
        // joined bytes.
        std::vector<uint8_t> s(3000, uint8_t(i + 1));
        ASSERT_EQ(Send(s), S_OK);
        all.insert(all.end(), s.begin(), s.end());
    }
    LONGLONG size = 0;
    // The size is that of the piece being written, not of the whole recording, which is 36,000
    // bytes by now.
    ASSERT_EQ(settings->GetCurrentSize(&size), S_OK);
    EXPECT_EQ(size, 9000); // three samples a piece: a fourth would pass 10,000
    // The poller's call: the next sample goes to a new piece at once.
    ASSERT_EQ(settings->ContinueInNewFile(), S_OK);
    std::vector<uint8_t> last(100, 0xEE);
    ASSERT_EQ(Send(last), S_OK);
    all.insert(all.end(), last.begin(), last.end());
    graph->StopAll();

    std::vector<uint8_t> joined;
    // The first piece keeps the name as given; later ones get a three-digit number before the
    // extension.
    const wchar_t* pieces[] = {L"pvr.tmp", L"pvr001.tmp", L"pvr002.tmp", L"pvr003.tmp", L"pvr004.tmp"};
    const size_t sizes[] = {9000, 9000, 9000, 9000, 100};
    for (size_t i = 0; i < 5; ++i) {
        std::vector<uint8_t> b = ReadFileBytes(folder.File(pieces[i]));
        EXPECT_EQ(b.size(), sizes[i]) << i;
        joined.insert(joined.end(), b.begin(), b.end());
    }
    // Stopping must not leave another, empty piece behind.
    EXPECT_FALSE(FileExists(folder.File(L"pvr005.tmp")));
    EXPECT_EQ(joined, all);
    // Megabytes below 4097.
    ASSERT_EQ(settings->SetSplitSize(0), S_OK);
    EXPECT_EQ(settings->ContinueInNewFile(), VFW_E_WRONG_STATE); // not writing
}

// Writes a known stream several times round a small ring, then follows the index from first to
// last and checks each entry against both the stream and the file.
TEST_F(DumpChain, RingKeepsItsSizeAndIndexesPackStartsTwiceASecond)
{
    const uint32_t seconds = 30;
    // The block has to exist before the graph runs, because the filter opens it and does not make
    // it. Two entries a second for 30 s give 60 slots.
    PvrBlock block(seconds * 2);
    ASSERT_NE(block.view, nullptr);
    ASSERT_EQ(Connect(TypeOf(MEDIATYPE_Stream, TVX_MEDIASUBTYPE_MPEG2_PROGRAM)), S_OK);
    const std::wstring path = folder.File(L"pvr.tmp");
    ASSERT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
    // The samples come to about 2.25 MB, so this ring is written round some seven times.
    const LONGLONG ring = 300000;
    ASSERT_EQ(settings->SetRingMode(1), S_OK);
    ASSERT_EQ(settings->SetRingSize(ring), S_OK);
    ASSERT_EQ(settings->SetIndexing(1), S_OK);
    ASSERT_EQ(settings->SetRingSeconds(int(seconds)), S_OK);
    ASSERT_EQ(graph->RunAll(), S_OK);

    // 20 s of packs as the muxer delivers them: a sample per 40 ms frame.
    tvx::ps::ProgramStreamWriter w;
    int v = w.AddStream(tvx::ps::EsKind::Video);
    std::vector<uint8_t> all;
    std::vector<uint64_t> starts; // where each sample starts in the whole stream
    for (int i = 0; i < 500; ++i) {
        std::vector<uint8_t> es = VideoSample(3000 + (i % 7) * 500, i % 12 == 0, uint8_t(i));
        std::vector<uint8_t> packs;
        // 3,600 ticks of the 90 kHz clock are 40 ms, the same step as the 400,000 units of 100 ns
        // given to Send.
        w.Write(v, es.data(), es.size(), true, int64_t(i) * 3600, packs);
        // Noted before the packs are appended, so it is the offset of the sample's first byte.
        starts.push_back(all.size());
        all.insert(all.end(), packs.begin(), packs.end());
        ASSERT_EQ(Send(packs, true, REFERENCE_TIME(i) * 400000), S_OK);
    }
    graph->StopAll();

    std::vector<uint8_t> file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), size_t(ring));
    ASSERT_GT(all.size(), size_t(ring) * 3); // wrapped a few times
    // Only the last ring-length of the stream survives, with stream byte i at file offset i modulo
    // the ring size. Checking every 997th byte is enough to catch a misplaced stretch.
    for (size_t i = all.size() - size_t(ring); i < all.size(); i += 997)
        ASSERT_EQ(file[i % size_t(ring)], all[i]) << i;

    // Entries: 500 ms apart, at pack starts, the newest at the last index.
    TelvixPvrHeader* h = block.Header();
    // The writer fills in entries and indexes only, so this field has to come through the run
    // unchanged.
    EXPECT_EQ(h->nEntryBase, 0xDEADBEEFu);
    const uint32_t n = seconds * 2;
    ASSERT_GE(h->nLastIndex, 0);
    ASSERT_LT(uint32_t(h->nLastIndex), n);
    // 40 ms frames put the entries 520 ms apart: 39 in 20 s, and the 60-slot
    // ring has not wrapped.
    EXPECT_EQ(h->nLastIndex, 38);
    const uint64_t oldest = all.size() - uint64_t(ring);
    uint32_t i = uint32_t(h->nFirstIndex);
    int walked = 0;
    for (;; i = (i + 1) % n, ++walked) {
        const TelvixPvrEntry& e = block.Entry(i);
        const uint64_t pos = TvxPvrJoin(e.nPosLow, e.nPosHigh);
        ASSERT_LT(pos, uint64_t(ring));
        // The lap turns a ring position back into a stream offset: lap 2 and position 50,000 give
        // 650,000.
        const uint64_t absolute = uint64_t(e.nValue) * uint64_t(ring) + pos;
        EXPECT_GE(absolute, oldest) << "entry " << i << " points at overwritten bytes";
        // Exactly one match means that the entry points at the start of a sample and not into the
        // middle of one.
        EXPECT_EQ(std::count(starts.begin(), starts.end(), absolute), 1) << "entry " << i;
        EXPECT_EQ(file[pos], 0);
        // A pack starts with 00 00 01 BA. The modulo is needed because those four bytes may run
        // over the end of the ring.
        EXPECT_EQ(file[(pos + 3) % ring], 0xBA);
        EXPECT_EQ(e.nTimeMs % 40, 0);
        if (i != uint32_t(h->nFirstIndex)) {
            // Adding n first keeps the unsigned index from going below zero: slot 0 has slot 59
            // before it.
            const TelvixPvrEntry& prev = block.Entry((i + n - 1) % n);
            EXPECT_EQ(e.nTimeMs - prev.nTimeMs, 520);
        }
        // Tested after the checks, so the newest entry is checked as well before the walk ends.
        if (i == uint32_t(h->nLastIndex))
            break;
    }
    EXPECT_GT(walked, 3);
    // Entry 38 times 520 ms.
    EXPECT_EQ(block.Entry(uint32_t(h->nLastIndex)).nTimeMs, 19760);
    // Entries whose bytes were written over are left behind the first index.
    EXPECT_GT(h->nFirstIndex, 0);
}

// Here the entry slots wrap but the bytes do not: 80,000 bytes go into a ring of 1 MiB. The first
// index can therefore move only because the oldest slot is reused.
TEST_F(DumpChain, IndexStaysInsideABlockSmallerThanTheRingAsks)
{
    // 338 entries fill two pages but for 8 bytes; the ring asks for 600.
    const uint32_t entries = (8192 - TVX_PVR_HEADER_SIZE) / TVX_PVR_ENTRY_SIZE;
    PvrBlock block(entries);
    ASSERT_EQ(Connect(TypeOf(MEDIATYPE_Stream, TVX_MEDIASUBTYPE_MPEG2_PROGRAM)), S_OK);
    ASSERT_EQ(sink->SetFileName(folder.File(L"pvr.tmp").c_str(), nullptr), S_OK);
    settings->SetRingMode(1);
    settings->SetRingSize(1 << 20);
    settings->SetIndexing(1);
    // 300 s at two entries a second is where the 600 come from.
    settings->SetRingSeconds(300);
    ASSERT_EQ(graph->RunAll(), S_OK);
    // 400 entries' worth: the entries wrap inside the block.
    for (int i = 0; i < 800; ++i)
        ASSERT_EQ(Send(std::vector<uint8_t>(100, 1), true, REFERENCE_TIME(i) * 2500000), S_OK);
    graph->StopAll();
    TelvixPvrHeader* h = block.Header();
    // Samples are 250 ms apart, so every second one makes an entry, 400 in all. 400 modulo 338 is
    // 62: the newest sits in slot 61 and the oldest in slot 62.
    EXPECT_EQ(h->nLastIndex, int32_t(400 % entries - 1));
    EXPECT_EQ(h->nFirstIndex, int32_t(400 % entries)); // the oldest entry left
    // The 400th entry, 399 steps of 500 ms after the first.
    EXPECT_EQ(block.Entry(uint32_t(h->nLastIndex)).nTimeMs, 199500);
    // An entry written one slot too far would begin in these spare bytes at the end of the page.
    for (size_t b = block.bytes; b < 8192; ++b) {
        ASSERT_EQ(block.view[b], 0) << b;
    }
}

// Writing is made to fail after 5,000 bytes. Four samples of 1,200 fit; the fifth would reach
// 6,000 and is cut after 200 bytes.
TEST_F(DumpChain, FullDiskSetsTheErrorOnceAndDropsTheRest)
{
    // A manual-reset event stays set until ResetEvent, so a wait of zero can look at it without
    // clearing it.
    HANDLE error = CreateEventA(nullptr, TRUE, FALSE, TVX_DUMP_ERROR_EVENT_NAME);
    ASSERT_NE(error, nullptr);
    SetEnvironmentVariableW(L"TELVIX_SIM_DUMP_FAIL_AFTER", L"5000");
    ASSERT_EQ(Connect(TypeOf(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT)), S_OK);
    const std::wstring path = folder.File(L"full.ts");
    ASSERT_EQ(sink->SetFileName(path.c_str(), nullptr), S_OK);
    ASSERT_EQ(graph->RunAll(), S_OK);
    std::vector<uint8_t> all;
    for (int i = 0; i < 5; ++i) {
        std::vector<uint8_t> s(1200, uint8_t(i + 1));
        ASSERT_EQ(Send(s), S_OK); // the live picture goes on
        all.insert(all.end(), s.begin(), s.end());
        if (i == 4) {
            EXPECT_EQ(WaitForSingleObject(error, 0), WAIT_OBJECT_0);
            ResetEvent(error);
        } else {
            EXPECT_EQ(WaitForSingleObject(error, 0), WAIT_TIMEOUT) << i;
        }
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Send(std::vector<uint8_t>(100, 9)), S_OK);
    }
    EXPECT_EQ(WaitForSingleObject(error, 0), WAIT_TIMEOUT); // once
    // Only the three samples sent after the failure count; the fifth, written in part, does not.
    EXPECT_EQ(dump->Dropped(), 3u);
    FILTER_STATE state;
    filter->GetState(0, &state);
    EXPECT_EQ(state, State_Running);
    graph->StopAll();
    std::vector<uint8_t> file = ReadFileBytes(path);
    // The file keeps the bytes that went in before the failure, including the start of the fifth
    // sample.
    all.resize(5000);
    EXPECT_EQ(file, all);
    CloseHandle(error);
}

TEST_F(DumpChain, NoFileNameFailsAtTheFirstSampleAsAWriteError)
{
    HANDLE error = CreateEventA(nullptr, TRUE, FALSE, TVX_DUMP_ERROR_EVENT_NAME);
    ASSERT_EQ(Connect(TypeOf(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT)), S_OK);
    // Nothing here creates the subfolder, so the file cannot be opened. SetFileName accepts the
    // path all the same, as it does not open the file.
    ASSERT_EQ(sink->SetFileName(folder.File(L"missing\\pvr.tmp").c_str(), nullptr), S_OK);
    ASSERT_EQ(graph->RunAll(), S_OK);
    // The error is already signalled when RunAll returns, before a sample has been sent.
    EXPECT_EQ(WaitForSingleObject(error, 0), WAIT_OBJECT_0);
    EXPECT_EQ(Send(std::vector<uint8_t>(10, 1)), S_OK);
    EXPECT_EQ(sink->SetFileName(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(sink->SetFileName(L"", nullptr), E_INVALIDARG);
    CloseHandle(error);
}

} // namespace
