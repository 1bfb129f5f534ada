// The virtual device filter in the headless harness (under Wine): loading,
// streaming, seeking, the resume position, quality messages, the
// demultiplexer pins it creates, and its COM server.
#include "VirtualDeviceFilter.h"
#include "VDevMediaTypes.h"
#include "DsHarness.h"
#include "StreamTools.h"

#include <bdaiface.h>
#include <bdatypes.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tvx::vdev;
using namespace vdevtest;

namespace {

// Converts UTF-8 to UTF-16. With length -1 the count includes the closing zero, so the string gets
// n - 1 characters, and the second call writes that zero over the string's own terminator. An
// empty input gives n = 1 and an empty string.
std::wstring Wide(const std::string& s)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
    return w;
}

// Gives a full path in the current directory without creating anything. The tests that write there
// delete the file at their end.
std::wstring WorkFile(const wchar_t* name)
{
    wchar_t dir[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, dir);
    return std::wstring(dir) + L"\\" + name;
}

// An empty vector still creates the file, which the empty-file case of the load test needs. A
// short write counts as a failure. The handle is opened without sharing, so it has to be closed
// before the filter can open the file.
bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    bool ok = bytes.empty() ||
              (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size());
    CloseHandle(h);
    return ok;
}

// Polls because samples arrive on the filter's streaming thread. The condition is asked once more
// after the last sleep, so one that came true during it still counts. The limit adds up the sleeps
// rather than real time, so the wait can last longer than ms.
bool WaitFor(const std::function<bool()>& done, DWORD ms = 10000)
{
    for (DWORD t = 0; t < ms; t += 5) {
        if (done())
            return true;
        Sleep(5);
    }
    return done();
}

// Has to run before the connection that is to see the value. A failed ASSERT_EQ leaves only this
// helper: the calling test goes on with the failure recorded.
void SetPinMirror(DWORD value)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Telvix\\Common\\VirtualDevice", 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"PinMirror", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

void ClearSettings()
{
    // The key may not exist yet, so the result is ignored.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Telvix\\Common\\VirtualDevice");
}

// The filter, held through its IBaseFilter, and the pin.
struct Device {
    Device()
    {
        HRESULT hr = S_OK;
        impl = static_cast<CVirtualDeviceFilter*>(CVirtualDeviceFilter::CreateInstance(nullptr, &hr));
        EXPECT_EQ(hr, S_OK);
        // This query takes the reference that the destructor gives back. impl and stream are plain
        // pointers into the same object and hold no reference of their own, so they are good only
        // while the filter lives.
        impl->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        stream = static_cast<CVirtualDeviceStream*>(impl->GetPin(0));
    }
    ~Device()
    {
        if (filter)
            filter->Release();
    }
    HRESULT Load(const std::wstring& path) { return impl->Load(path.c_str(), nullptr); }
    CVirtualDeviceFilter* impl = nullptr;
    IBaseFilter* filter = nullptr;
    CVirtualDeviceStream* stream = nullptr;
};

// The device connected to a recording sink in a harness graph.
struct Streaming : ::testing::Test {
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ClearSettings();
        // Taken before the graph, the device and the sink exist, so that TearDown can tell whether
        // each base class object made by the test is gone again.
        baseline = CBaseObject::ObjectsActive();
        graph = new CTestGraph;
        // TearDown gives this reference back and expects it to be the last one.
        graph->NonDelegatingAddRef();
        dev = new Device;
        sink = new CTestSink;
        graph->AddFilter(dev->filter, L"Virtual Device Capture");
        graph->AddFilter(sink, L"sink");
    }
    // The order matters: streaming stops before the filters leave the graph, and the device's own
    // reference goes after the graph has let go of its filters. The sink is not deleted here; if
    // it or anything else were still held, the object count would not return to the baseline.
    void TearDown() override
    {
        graph->StopAll();
        graph->RemoveAll();
        delete dev;
        EXPECT_EQ(graph->NonDelegatingRelease(), 0u);
        EXPECT_EQ(CBaseObject::ObjectsActive(), baseline);
        CoUninitialize();
    }
    // Keeps the file's bytes in memory, so that tests can compare each sample with the place it
    // should come from. A stream that is missing or empty fails here, before the filter sees it.
    void LoadAndConnect(const std::string& name)
    {
        path = StreamPath(name);
        file = ReadBytes(path);
        ASSERT_FALSE(file.empty()) << path;
        ASSERT_EQ(dev->Load(Wide(path)), S_OK);
        ASSERT_EQ(graph->ConnectDirect(dev->stream, sink->InputPin(), nullptr), S_OK);
    }
    // The sink's list grows on the streaming thread while the test reads it, so this and the next
    // two helpers take the sink's lock.
    size_t Received()
    {
        CAutoLock l(&sink->lock);
        return sink->samples.size();
    }
    // Returns a copy, so the caller can compare it after the lock is gone. An index not yet
    // received makes at() throw.
    CTestSink::Received Sample(size_t i)
    {
        CAutoLock l(&sink->lock);
        return sink->samples.at(i);
    }
    int EndOfStreams()
    {
        CAutoLock l(&sink->lock);
        return sink->endOfStreams;
    }
    std::vector<uint8_t> FileAt(int64_t at, size_t n)
    {
        // Cuts the length to what is left, so that a short last block can be compared too. The
        // position must not lie beyond the file: the subtraction is unsigned and would wrap to a
        // huge count.
        n = std::min<size_t>(n, file.size() - static_cast<size_t>(at));
        return std::vector<uint8_t>(file.begin() + at, file.begin() + at + n);
    }
    HRESULT Seek(LONGLONG t, DWORD flags = AM_SEEKING_AbsolutePositioning)
    {
        // Leaves the stop position alone. The filter gets the address of the local t, so the
        // caller's value cannot change.
        return dev->impl->SetPositions(&t, flags, nullptr, AM_SEEKING_NoPositioning);
    }

    long baseline = 0;
    CTestGraph* graph = nullptr;
    Device* dev = nullptr;
    CTestSink* sink = nullptr;
    std::string path;
    std::vector<uint8_t> file;
};

TEST_F(Streaming, ReadsTheWholeFileInBlocksOfPacketsStampedOneMillisecondApart)
{
    LoadAndConnect("basic188");
    CMediaType mt;
    ASSERT_EQ(dev->stream->ConnectionMediaType(&mt), S_OK);
    EXPECT_TRUE(IsEqualGUID(mt.majortype, MEDIATYPE_Stream));
    EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_MPEG2_TRANSPORT));
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(dev->stream->Allocator()->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cBuffers, 2);
    EXPECT_EQ(props.cbBuffer, 65536);

    ASSERT_EQ(graph->RunAll(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return EndOfStreams() == 1; }));
    // 174 packets of 188 bytes, the most whole packets that fit in 32768 bytes.
    const size_t B = 32712;
    // Rounds up so that a short last block counts: 70000 bytes would be three blocks, the last of
    // 4576 bytes.
    ASSERT_EQ(Received(), (file.size() + B - 1) / B);
    std::vector<uint8_t> all;
    for (size_t i = 0; i < Received(); ++i) {
        CTestSink::Received s = Sample(i);
        ASSERT_EQ(s.data.size(), i + 1 < Received() ? B : file.size() - i * B);
        // Times are in units of 100 ns, so 10000 is one millisecond. Sample 2 runs from 20000 to
        // 30000; a short last block gets the same span as a full one.
        EXPECT_EQ(s.start, static_cast<REFERENCE_TIME>(i) * 10000);
        EXPECT_EQ(s.stop, static_cast<REFERENCE_TIME>(i + 1) * 10000);
        EXPECT_FALSE(s.discontinuity);
        all.insert(all.end(), s.data.begin(), s.data.end());
    }
    // The joined blocks must equal the file, which shows that nothing was lost, repeated or
    // reordered between them.
    EXPECT_TRUE(all == file);
    LONGLONG pos = -1, now = -1, duration = -1;
    EXPECT_EQ(dev->impl->GetPosition(&pos), S_OK);
    // With all bytes read, the byte position is the file size, and the current time that goes with
    // it must be exactly the duration.
    EXPECT_EQ(pos, static_cast<LONGLONG>(file.size()));
    dev->impl->GetDuration(&duration);
    dev->impl->GetCurrentPosition(&now);
    EXPECT_EQ(now, duration);
}

TEST_F(Streaming, SeeksBetweenSamplesAndMarksTheJump)
{
    LoadAndConnect("basic192");
    TsScanResult scan;
    {
        MemorySource src(file.data(), file.size());
        // The scan of the copy in memory names the reference PID and its first time stamp. Seek
        // goals are then picked from the PES starts of that PID, and the filter's duration must
        // equal the scan's.
        scan = ScanTransportStream(src);
    }
    std::vector<PesAt> pes = PesStarts(file, scan.Reference()->pid);
    LONGLONG D = 0;
    dev->impl->GetDuration(&D);
    ASSERT_EQ(D, scan.duration);

    // The sink takes one sample and then refuses: the stream waits between
    // two samples, as it does when a renderer holds it.
    sink->receiveResult = S_FALSE;
    ASSERT_EQ(graph->RunAll(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Received() == 1; }));

    // 170 packets of 192 bytes.
    const int64_t B = 32640;
    // The expected positions use prefix 4, since a 192-byte unit starts four bytes ahead of its
    // sync byte. The start, and a time before it, go to byte 0. Two seconds before the end still
    // leaves a PES one second past the target, which the check for -1 in the loop confirms.
    struct Case {
        const char* what;
        LONGLONG target;
        DWORD flags;
        int64_t position;
    } cases[] = {
        {"middle", D / 2, AM_SEEKING_AbsolutePositioning, ExpectedSeek(pes, scan.Reference()->firstPts, D / 2, 4)},
        {"start", 0, AM_SEEKING_AbsolutePositioning, 0},
        {"near the end", D - 2 * kOneSecond, AM_SEEKING_AbsolutePositioning,
         ExpectedSeek(pes, scan.Reference()->firstPts, D - 2 * kOneSecond, 4)},
        {"before the start", -kOneSecond, AM_SEEKING_AbsolutePositioning, 0},
    };
    // Counts the samples already checked. It starts at 1 for the one that arrived before the first
    // seek.
    size_t seen = 1;
    int flushes = 0;
    REFERENCE_TIME last = 0;
    for (const Case& c : cases) {
        ASSERT_GT(c.position, -1) << c.what;
        ASSERT_EQ(Seek(c.target, c.flags), S_OK) << c.what;
        ++flushes;
        ASSERT_TRUE(WaitFor([&] { return Received() > seen; })) << c.what;
        // The run command of the seek may let one more sample through
        // before the sink's refusal holds the stream again.
        Sleep(100);
        size_t now = Received();
        // The sample waited for and one more are allowed. A third would mean that the refusal no
        // longer holds the stream.
        ASSERT_LE(now, seen + 2) << c.what;
        for (size_t i = seen; i < now; ++i) {
            CTestSink::Received s = Sample(i);
            // Only the first sample after a seek carries the mark; the one that may follow
            // continues it in the file.
            EXPECT_EQ(s.discontinuity, i == seen) << c.what << " " << i;
            // Times go on from where they were (samples the flush dropped
            // used theirs up): the demultiplexer times its output from the
            // stream.
            EXPECT_GT(s.start, last) << c.what;
            last = s.start;
            EXPECT_TRUE(s.data == FileAt(c.position + static_cast<int64_t>(i - seen) * B, B)) << c.what << " " << i;
        }
        LONGLONG pos = -1;
        dev->impl->GetPosition(&pos);
        // The position moves on by whole blocks from the seek goal, but the last block can be
        // short, so the sum is capped at the file size.
        EXPECT_EQ(pos, std::min<int64_t>(c.position + static_cast<int64_t>(now - seen) * B, file.size())) << c.what;
        seen = now;
    }
    {
        CAutoLock l(&sink->lock);
        // Each seek in the loop must flush exactly once, with each begin matched by an end.
        EXPECT_EQ(sink->beginFlushes, flushes);
        EXPECT_EQ(sink->endFlushes, flushes);
    }
    // From the current time.
    LONGLONG pos = 0;
    dev->impl->GetPosition(&pos);
    // Worked out before the seek, because the seek changes the position it starts from. The
    // current time is position x duration / size: a quarter into a 60 s file it is 15 s, so one
    // second on asks for 16 s, and the search then aims at 17 s.
    const int64_t relative =
        ExpectedSeek(pes, scan.Reference()->firstPts, MulDiv64(pos, D, file.size()) + kOneSecond, 4);
    ASSERT_EQ(Seek(kOneSecond, AM_SEEKING_RelativePositioning), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Received() > seen; }));
    EXPECT_TRUE(Sample(seen).discontinuity);
    EXPECT_TRUE(Sample(seen).data == FileAt(relative, B));
    // Lets a possible extra sample arrive before counting, or it would be mistaken below for the
    // effect of a call that must do nothing.
    Sleep(100);
    seen = Received();

    // Refused: beyond the duration; nothing asked.
    EXPECT_EQ(Seek(D + 1), E_INVALIDARG);
    LONGLONG t = D / 2;
    // No positioning flag, or no time given, is a successful call that moves nothing. The count
    // taken after the short wait shows that no seek was started.
    EXPECT_EQ(dev->impl->SetPositions(&t, AM_SEEKING_NoPositioning, nullptr, 0), S_OK);
    EXPECT_EQ(dev->impl->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    Sleep(50);
    EXPECT_EQ(Received(), seen);

    // A seek to the end ends the stream (an end sent into the flush is sent
    // again when streaming goes on).
    sink->receiveResult = S_OK;
    ASSERT_EQ(Seek(D), S_OK);
    // At least one rather than exactly one, since the end of the stream can reach the sink twice.
    ASSERT_TRUE(WaitFor([&] { return EndOfStreams() >= 1; }));
}

TEST_F(Streaming, ResumesWhereTheFilePositionSays)
{
    LoadAndConnect("basic204");
    const int64_t B = 32640;
    // The refusal holds the stream after its first sample, so the read position stands at exactly
    // one block, here 160 packets of 204 bytes.
    sink->receiveResult = S_FALSE;
    ASSERT_EQ(graph->RunAll(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Received() == 1; }));
    graph->StopAll();
    LONGLONG pos = -1;
    ASSERT_EQ(dev->impl->GetPosition(&pos), S_OK);
    EXPECT_EQ(pos, B);
    EXPECT_EQ(dev->impl->GetPosition(nullptr), E_POINTER);

    // The playback graph re-seeks the source to its read position before it
    // connects onwards: the next start reads on from there, every time.
    ASSERT_EQ(dev->impl->SetPosition(pos), S_OK);
    EXPECT_EQ(dev->stream->StartPosition(), B);
    // At or beyond the end, or negative: ignored.
    for (LONGLONG bad : {static_cast<LONGLONG>(file.size()), static_cast<LONGLONG>(file.size()) + 1000, -1ll}) {
        // A bad value is no error to the caller: the call succeeds and the start position set
        // before stays in force.
        ASSERT_EQ(dev->impl->SetPosition(bad), S_OK);
        EXPECT_EQ(dev->stream->StartPosition(), B);
    }
    for (int run = 0; run < 2; ++run) {
        // Without this the count would go on from the earlier run, and sample 0 would be the old
        // one.
        sink->Clear();
        ASSERT_EQ(graph->RunAll(), S_OK);
        ASSERT_TRUE(WaitFor([&] { return Received() == 1; }));
        CTestSink::Received s = Sample(0);
        EXPECT_TRUE(s.data == FileAt(B, B)) << run;
        EXPECT_EQ(s.start, 0) << "the running time starts again with the thread";
        graph->StopAll();
    }
}

TEST_F(Streaming, QualityMessagesSetTheStepAndAddLateness)
{
    LoadAndConnect("basic188");
    // The proportion is in thousandths, and the step is multiplied by 1000 / proportion: 500 turns
    // a step of 1 ms into 2.
    Quality q{Famine, 500, 0, 0};
    EXPECT_EQ(dev->stream->Notify(dev->filter, q), S_OK);
    EXPECT_EQ(dev->stream->TimeStep(), 2);
    q.Proportion = 1; // step x 1000: bounded
    dev->stream->Notify(dev->filter, q);
    EXPECT_EQ(dev->stream->TimeStep(), 1000);
    // Works on the bounded step, not on the 2000 that the last message would have given: 1000 x
    // 1000 / 100000 = 10.
    q.Proportion = 100000;
    dev->stream->Notify(dev->filter, q);
    EXPECT_EQ(dev->stream->TimeStep(), 10);
    // A proportion of 0 cannot be divided by; the step goes to its upper bound. The lateness is
    // added to the running time, which is still 0 here because no thread has run.
    q.Proportion = 0;
    q.Late = 12345;
    dev->stream->Notify(dev->filter, q);
    EXPECT_EQ(dev->stream->TimeStep(), 1000);
    EXPECT_EQ(dev->stream->RunningTime(), 12345);
    // A new thread starts over at 1 ms from 0.
    ASSERT_EQ(graph->RunAll(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Received() >= 2; }));
    // With the step of 1000 ms or the lateness carried over, sample 1 would start far later than
    // 10000.
    EXPECT_EQ(Sample(1).start, 10000);
}

TEST(VDevLoad, RefusesWhatIsNoTransportStreamAndKeepsWideNames)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::vector<uint8_t> ts = ReadBytes(StreamPath("basic192"));
    ASSERT_FALSE(ts.empty());
    std::vector<uint8_t> garbage(200000);
    // Computed instead of random, so each run tests the same bytes.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>((i * 7919) >> 3);
    std::vector<uint8_t> nulls;
    for (int i = 0; i < 500; ++i) {
        // A null packet: PID 0x1FFF with payload only. 500 of them have a clear framing but no
        // time stamps, so the file loads and has no duration.
        uint8_t p[188] = {0x47, 0x1F, 0xFF, 0x10};
        nulls.insert(nulls.end(), p, p + 188);
    }
    // 1000 bytes hold five 192-byte packets and 40 bytes more, which is too little to be accepted.
    // Half of the stream is enough to load and to give a duration.
    struct Case {
        const wchar_t* name;
        std::vector<uint8_t> bytes;
        HRESULT result;
        bool duration;
    } cases[] = {
        {L"vdev-empty.ts", {}, VFW_E_INVALID_FILE_FORMAT, false},
        {L"vdev-cut.ts", std::vector<uint8_t>(ts.begin(), ts.begin() + 1000), VFW_E_INVALID_FILE_FORMAT, false},
        {L"vdev-garbage.ts", garbage, VFW_E_INVALID_FILE_FORMAT, false},
        {L"vdev-nulls.ts", nulls, S_OK, false},
        {L"vdev-half.ts", std::vector<uint8_t>(ts.begin(), ts.begin() + ts.size() / 2 + 101), S_OK, true},
        // Not ASCII, not in the ANSI code page either.
        {L"Aufnahme \u00dcberblick \u6620\u50cf \u03ba\u03b1\u03bd\u03ac\u03bb\u03b9.ts", ts, S_OK, true},
    };
    for (const Case& c : cases) {
        std::wstring path = WorkFile(c.name);
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        // A new device for each file, so that nothing from the previous load can answer for this
        // one.
        Device dev;
        EXPECT_EQ(dev.Load(path), c.result);
        // Starts at -1, so that a duration of 0 and a value never written both count as no
        // duration.
        LONGLONG d = -1;
        dev.impl->GetDuration(&d);
        EXPECT_EQ(d > 0, c.duration);
        LPOLESTR name = nullptr;
        AM_MEDIA_TYPE mt{};
        // Succeeds even after a refused load; the null name is what tells that no file is loaded.
        ASSERT_EQ(dev.impl->GetCurFile(&name, &mt), S_OK);
        if (SUCCEEDED(c.result)) {
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(std::wstring(name), path);
            EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_MPEG2_TRANSPORT));
            // The format block and the name belong to the caller. CoTaskMemFree accepts null, so
            // the refused cases need no branch of their own.
            FreeMediaType(mt);
        } else {
            EXPECT_EQ(name, nullptr);
        }
        CoTaskMemFree(name);
        DeleteFileW(path.c_str());
    }
    Device dev;
    EXPECT_EQ(dev.impl->Load(nullptr, nullptr), E_POINTER);
    // A file that cannot be opened gives E_FAIL, unlike one that opens but holds no transport
    // stream.
    EXPECT_EQ(dev.Load(WorkFile(L"vdev-missing.ts")), E_FAIL);
    // A type given to Load is the one GetCurFile hands back.
    std::wstring path = WorkFile(L"vdev-typed.ts");
    ASSERT_TRUE(WriteBytes(path, ts));
    CMediaType given(&MEDIATYPE_Stream);
    given.SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
    ASSERT_EQ(dev.impl->Load(path.c_str(), &given), S_OK);
    AM_MEDIA_TYPE mt{};
    LPOLESTR name = nullptr;
    ASSERT_EQ(dev.impl->GetCurFile(&name, &mt), S_OK);
    EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_MPEG2_PROGRAM));
    // The given type does not replace the look at the file: the packet size is still found, and
    // the block is 170 x 192 bytes.
    EXPECT_EQ(dev.impl->PacketSize(), 192);
    EXPECT_EQ(dev.impl->BlockSize(), 32640);
    FreeMediaType(mt);
    CoTaskMemFree(name);
    DeleteFileW(path.c_str());
    CoUninitialize();
}

TEST(VDevSeeking, AnswersItsCapabilitiesFormatsAndRate)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        // The inner block lets go of the device before COM is closed on this thread.
        Device dev;
        IMediaSeeking* s = dev.impl;
        DWORD caps = 0;
        ASSERT_EQ(s->GetCapabilities(&caps), S_OK);
        EXPECT_EQ(caps, 0x37u);
        // Asking for nothing or for the exact set gives S_OK. Asking for a part of the set gives
        // S_FALSE, just as a mix of present and absent ones does, and E_FAIL means that none of
        // those asked for is there.
        struct Check {
            DWORD caps;
            HRESULT result;
        } checks[] = {{0, S_OK},
                      {0x37, S_OK},
                      {AM_SEEKING_CanSeekAbsolute, S_FALSE},
                      {AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanPlayBackwards, S_FALSE},
                      {AM_SEEKING_CanPlayBackwards, E_FAIL}};
        // Taken by value, because the call gets a writable pointer to the flags.
        for (Check c : checks)
            EXPECT_EQ(s->CheckCapabilities(&c.caps), c.result) << c.caps;
        EXPECT_EQ(s->CheckCapabilities(nullptr), E_POINTER);
        EXPECT_EQ(s->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
        EXPECT_EQ(s->IsFormatSupported(&TIME_FORMAT_FRAME), S_FALSE);
        EXPECT_EQ(s->IsUsingTimeFormat(&TIME_FORMAT_BYTE), S_FALSE);
        EXPECT_EQ(s->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
        // A refused format must leave the one in use unchanged, which is read back below.
        EXPECT_EQ(s->SetTimeFormat(&TIME_FORMAT_BYTE), E_INVALIDARG);
        GUID f = GUID_NULL;
        s->GetTimeFormat(&f);
        EXPECT_TRUE(IsEqualGUID(f, TIME_FORMAT_MEDIA_TIME));
        double rate = 0;
        // Zero and negative rates are refused; a positive one is kept and read back as it was
        // given.
        EXPECT_EQ(s->SetRate(0), E_INVALIDARG);
        EXPECT_EQ(s->SetRate(-1), E_INVALIDARG);
        EXPECT_EQ(s->SetRate(2.5), S_OK);
        s->GetRate(&rate);
        EXPECT_EQ(rate, 2.5);
        // Start at -1, so that the zeros checked below must have been written by the call. No file
        // is loaded, so there is no range to report.
        LONGLONG a = -1, b = -1;
        s->GetAvailable(&a, &b);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
        EXPECT_EQ(s->ConvertTimeFormat(&a, nullptr, 0, nullptr), E_NOTIMPL);
        // Unconnected: no seek, and no S_OK that does nothing.
        LONGLONG t = 0;
        EXPECT_EQ(s->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, 0), VFW_E_NOT_CONNECTED);
    }
    CoUninitialize();
}

TEST_F(Streaming, RefusesSeeksByTimeWithoutADuration)
{
    std::vector<uint8_t> nulls;
    for (int i = 0; i < 500; ++i) {
        uint8_t p[188] = {0x47, 0x1F, 0xFF, 0x10};
        nulls.insert(nulls.end(), p, p + 188);
    }
    std::wstring p = WorkFile(L"vdev-untimed.ts");
    ASSERT_TRUE(WriteBytes(p, nulls));
    ASSERT_EQ(dev->Load(p), S_OK);
    ASSERT_EQ(graph->ConnectDirect(dev->stream, sink->InputPin(), nullptr), S_OK);
    EXPECT_EQ(Seek(kOneSecond), E_FAIL);
    EXPECT_EQ(Seek(0), S_OK); // the start needs no time stamps
    // The graph is not running, so there is no thread to carry out the seek. It has to stay
    // pending until one starts.
    EXPECT_EQ(dev->stream->SeekState(), CVirtualDeviceStream::kSeekPending);
    graph->StopAll();
    graph->RemoveAll();
    DeleteFileW(p.c_str());
}

TEST_F(Streaming, SparseSixGigabyteFileSeeksAndReportsItsPosition)
{
    // Four seconds at the start and four at the end of a 6 GiB file spanning
    // 30 minutes; the hole between them takes no disk.
    std::vector<uint8_t> head = ReadBytes(StreamPath("basic188"));
    ASSERT_FALSE(head.empty());
    std::vector<uint8_t> tail = head;
    // 1796 seconds, 29:56, in ticks of 90 kHz. With the four seconds of the tail itself this makes
    // the 30 minutes.
    const int64_t tailTicks = 1796 * 90000ll;
    ShiftTimestamps(tail, tailTicks);
    const uint64_t S = 6ull << 30;
    // Rounded down to a multiple of 188, so that the tail's packets continue the grid of the
    // head's. The file therefore ends up to 187 bytes short of 6 GiB.
    const uint64_t tailAt = (S - tail.size()) / 188 * 188;
    std::wstring p = WorkFile(L"vdev-sparse.ts");
    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    DWORD ignored = 0;
    // Comes before the writes, so that the skipped range is never allotted. The result is ignored:
    // where sparse files are not supported, the file only takes more disk.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    WriteFile(h, head.data(), static_cast<DWORD>(head.size()), &done, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(tailAt);
    // Moving beyond the end is allowed; the write that follows extends the file to there.
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    WriteFile(h, tail.data(), static_cast<DWORD>(tail.size()), &done, nullptr);
    CloseHandle(h);

    ASSERT_EQ(dev->Load(p), S_OK);
    ASSERT_EQ(graph->ConnectDirect(dev->stream, sink->InputPin(), nullptr), S_OK);
    const TsScanResult& scan = dev->impl->Scan();
    const int64_t first = scan.Reference()->firstPts;
    LONGLONG D = 0;
    dev->impl->GetDuration(&D);
    MemorySource headSrc(head.data(), head.size());
    // The tail is the head moved by tailTicks, so the whole must last that shift plus the head's
    // own duration.
    EXPECT_EQ(D, TicksToRefTime(tailTicks) + ScanTransportStream(headSrc).duration);

    // 29:57: T x S passes 2^64 by far.
    std::vector<PesAt> pes = PesStarts(tail, 0x100);
    const LONGLONG target = TicksToRefTime(tailTicks) + kOneSecond;
    // PesStarts gives offsets within the tail, so the tail's place in the file is added. The times
    // are measured from the head's first PTS, and the goal is the first PES at 29:58 or later. The
    // prefix is 0 for 188-byte packets.
    const int64_t expected = ExpectedSeek(pes, first, target, 0) + static_cast<int64_t>(tailAt);
    // Asked while the graph is stopped and carried out once it runs, so the very first sample must
    // already come from the goal.
    ASSERT_EQ(Seek(target), S_OK);
    // Set before the run, so that the stream stops after one block and the position checked below
    // stands still.
    sink->receiveResult = S_FALSE;
    ASSERT_EQ(graph->RunAll(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Received() == 1; }, 60000));
    CTestSink::Received s = Sample(0);
    EXPECT_TRUE(s.discontinuity);
    // Compares the first packet only. Taking tailAt off again turns the file position back into an
    // offset within the tail.
    EXPECT_TRUE(std::vector<uint8_t>(s.data.begin(), s.data.begin() + 188) ==
                std::vector<uint8_t>(tail.begin() + (expected - tailAt), tail.begin() + (expected - tailAt) + 188));
    LONGLONG pos = 0, now = 0, stop = 0;
    dev->impl->GetPosition(&pos);
    EXPECT_EQ(pos, expected + 32712);
    ASSERT_EQ(dev->impl->GetPositions(&now, &stop), S_OK);
    EXPECT_EQ(stop, D);
    // pos x D / S, near 29:58 (a 64-bit product would have wrapped to junk).
    const double size = static_cast<double>(dev->impl->FileSize());
    // The expected time is computed in floating point, so two units of 100 ns are allowed for
    // rounding.
    EXPECT_NEAR(static_cast<double>(now), static_cast<double>(pos) * static_cast<double>(D) / size, 2.0);
    EXPECT_GT(now, target);
    EXPECT_LE(now, D);
    graph->StopAll();
    graph->RemoveAll();
    DeleteFileW(p.c_str());
}

// A demultiplexer of our own: records the pins made and the PIDs mapped.
class CFakeDemux;
// Keeps the media type the pin was created with and the PIDs in the order they were mapped. The
// count of calls tells six calls of one PID from one call with six.
class CFakeDemuxOutput : public CBaseOutputPin, public IMPEG2PIDMap {
public:
    CFakeDemuxOutput(CBaseFilter* f, CCritSec* lock, const wchar_t* name, const CMediaType& mt)
        : CBaseOutputPin(L"fake demux output", f, lock, nullptr, name), type(mt)
    {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // The base class does not know this interface, so it is answered here and the rest is
        // passed on.
        if (IsEqualIID(riid, IID_IMPEG2PIDMap))
            return GetInterface(static_cast<IMPEG2PIDMap*>(this), ppv);
        return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP MapPID(ULONG n, ULONG* pids, MEDIA_SAMPLE_CONTENT content) override
    {
        for (ULONG i = 0; i < n; ++i)
            mapped.push_back({pids[i], content});
        ++calls;
        return S_OK;
    }
    STDMETHODIMP UnmapPID(ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumPIDMap(IEnumPIDMap**) override { return E_NOTIMPL; }
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return S_OK; }
    CMediaType type;
    std::vector<std::pair<ULONG, MEDIA_SAMPLE_CONTENT>> mapped;
    int calls = 0;
};

// Accepts any media type, so whether a connection succeeds is up to the device's pin.
class CFakeDemuxInput : public CBaseInputPin {
public:
    CFakeDemuxInput(CBaseFilter* f, CCritSec* lock) : CBaseInputPin(L"fake demux input", f, lock, nullptr, L"In") {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
};

// Owns its pins. Pin 0 is the input and the outputs follow from 1 in the order they were created,
// which is the order the tests compare.
class CFakeDemux : public CBaseFilter, public IMpeg2Demultiplexer {
public:
    // offersInterface false: the same class id without the interface.
    explicit CFakeDemux(bool offersInterface = true)
        : CBaseFilter(L"fake demux", nullptr, &m_lock, vdev::kClsidMpeg2Demultiplexer), m_offers(offersInterface)
    {
        m_input = new CFakeDemuxInput(this, &m_lock);
    }
    ~CFakeDemux() override
    {
        delete m_input;
        // In the base classes a pin passes its reference counting to its filter, so it has no life
        // of its own and is freed here.
        for (auto* p : outputs)
            delete p;
    }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // Without the offer the query falls through to the base class, which does not know the
        // interface, while the class id still names a demultiplexer.
        if (m_offers && IsEqualIID(riid, IID_IMpeg2Demultiplexer))
            return GetInterface(static_cast<IMpeg2Demultiplexer*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP CreateOutputPin(AM_MEDIA_TYPE* mt, LPWSTR name, IPin** pin) override
    {
        // Pin names are unique: a second request for the same name fails and adds no pin.
        for (auto* p : outputs)
            if (p->Name() == std::wstring(name))
                return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
        auto* p = new CFakeDemuxOutput(this, &m_lock, name, CMediaType(*mt));
        outputs.push_back(p);
        *pin = p;
        // The reference handed to the caller, who has to release it. Pin and filter share one
        // count, so a forgotten release would keep the whole filter alive.
        p->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetOutputPinMediaType(LPWSTR, AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteOutputPin(LPWSTR) override { return E_NOTIMPL; }
    int GetPinCount() override { return 1 + static_cast<int>(outputs.size()); }
    CBasePin* GetPin(int n) override
    {
        if (n == 0)
            return m_input;
        return n > 0 && n <= static_cast<int>(outputs.size()) ? outputs[n - 1] : nullptr;
    }
    CBasePin* Input() { return m_input; }
    std::vector<CFakeDemuxOutput*> outputs;

private:
    CCritSec m_lock;
    CFakeDemuxInput* m_input;
    bool m_offers;
};

struct DemuxConnection : ::testing::Test {
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Cleared here and again in TearDown, so that a PinMirror value neither reaches these
        // tests from outside nor stays behind for others.
        ClearSettings();
        graph = new CTestGraph;
        graph->NonDelegatingAddRef();
    }
    void TearDown() override
    {
        graph->StopAll();
        graph->RemoveAll();
        EXPECT_EQ(graph->NonDelegatingRelease(), 0u);
        ClearSettings();
        CoUninitialize();
    }
    // A mirror value of 2 writes no setting and so tests the default; other values are stored
    // before the device is made. The local device gives up its reference on return, and from then
    // on the graph holds both filters. The demultiplexer handed back through out is therefore
    // usable only until RemoveAll.
    std::vector<std::wstring> ConnectToDemux(DWORD mirror, CFakeDemux** out = nullptr)
    {
        if (mirror != 2)
            SetPinMirror(mirror);
        Device dev;
        auto* demux = new CFakeDemux;
        graph->AddFilter(dev.filter, L"Virtual Device Capture");
        graph->AddFilter(demux, L"MPEG-II Demux");
        EXPECT_EQ(graph->ConnectDirect(dev.stream, demux->Input(), nullptr), S_OK);
        std::vector<std::wstring> names;
        // The device creates the pins while it connects, so the list is complete when
        // ConnectDirect returns.
        for (auto* p : demux->outputs)
            names.push_back(p->Name());
        if (out)
            *out = demux;
        return names;
    }
    CTestGraph* graph = nullptr;
};

TEST_F(DemuxConnection, CreatesTheDemultiplexerPinsWithTheirTypesAndPsiPids)
{
    CFakeDemux* demux = nullptr;
    std::vector<std::wstring> names = ConnectToDemux(2, &demux); // no setting: PinMirror 0
    ASSERT_EQ(names, (std::vector<std::wstring>{L"Audio", L"Video", L"1", L"Teletext"}));
    const CMediaType& audio = demux->outputs[0]->type;
    EXPECT_TRUE(IsEqualGUID(audio.subtype, vdev::kSubMpeg2Audio));
    // 18 bytes of WAVEFORMATEX and the 22 extra bytes that cbSize announces.
    ASSERT_EQ(audio.cbFormat, 40u);
    auto* w = reinterpret_cast<const WAVEFORMATEX*>(audio.pbFormat);
    EXPECT_EQ(w->wFormatTag, 0x50);
    EXPECT_EQ(w->nSamplesPerSec, 48000u);
    EXPECT_EQ(w->nBlockAlign, 768);
    EXPECT_EQ(w->cbSize, 22);
    const CMediaType& video = demux->outputs[1]->type;
    EXPECT_TRUE(IsEqualGUID(video.formattype, vdev::kFormatMpeg2Video));
    ASSERT_EQ(video.cbFormat, 216u);
    // Bytes 132 and 135 are the first and last of the four-byte start code. The header runs from
    // there to byte 215, the last of the 216.
    EXPECT_EQ(video.pbFormat[132], 0x00);
    EXPECT_EQ(video.pbFormat[135], 0xB3); // the sequence header after the MPEG-2 video info
    EXPECT_EQ(video.pbFormat[132 + 75], 0x21);
    EXPECT_EQ(video.pbFormat[215], 0x00);
    for (auto* p : demux->outputs) {
        EXPECT_TRUE(p->type.bFixedSizeSamples);
        EXPECT_FALSE(p->type.bTemporalCompression);
        EXPECT_EQ(p->type.lSampleSize, 65536u);
    }
    CFakeDemuxOutput* psi = demux->outputs[2];
    EXPECT_TRUE(IsEqualGUID(psi->type.subtype, vdev::kSubDvbSi));
    EXPECT_EQ(psi->calls, 6); // one PID a call
    std::vector<ULONG> pids;
    for (auto& m : psi->mapped) {
        pids.push_back(m.first);
        EXPECT_EQ(m.second, MEDIA_MPEG2_PSI);
    }
    EXPECT_EQ(pids, (std::vector<ULONG>{0x00, 0x10, 0x11, 0x12, 0x13, 0x14}));
    // Only the pin named 1 gets PIDs on connecting; audio, video and teletext are left without
    // any.
    for (int i : {0, 1, 3})
        EXPECT_TRUE(demux->outputs[i]->mapped.empty());
}

TEST_F(DemuxConnection, PinMirrorAddsTheSecondAudioAndVideoPins)
{
    EXPECT_EQ(ConnectToDemux(1),
              (std::vector<std::wstring>{L"Audio", L"Audio1", L"Video", L"Video1", L"1", L"Teletext"}));
    // Takes the first device and demultiplexer out, so that the second connection starts with an
    // empty graph. An explicit 0 must then give the same pins as no setting at all.
    graph->StopAll();
    graph->RemoveAll();
    EXPECT_EQ(ConnectToDemux(0), (std::vector<std::wstring>{L"Audio", L"Video", L"1", L"Teletext"}));
}

TEST_F(DemuxConnection, RefusesToPassByTheGraphsDemultiplexer)
{
    Device dev;
    auto* other = new CFakeDemux(false); // the demultiplexer's class id only
    auto* sink = new CTestSink;
    graph->AddFilter(dev.filter, L"Virtual Device Capture");
    graph->AddFilter(sink, L"sink");
    // Shows that the sink is accepted while the graph has no demultiplexer, so the refusal below
    // can only come from the filter added in between.
    EXPECT_EQ(graph->ConnectDirect(dev.stream, sink->InputPin(), nullptr), S_OK);
    // Each pin holds its own half of the connection, so both ends have to be disconnected before
    // the next try.
    dev.stream->Disconnect();
    sink->InputPin()->Disconnect();
    graph->AddFilter(other, L"MPEG-II Demux");
    // The added filter does not offer the demultiplexer interface, so its class id alone must be
    // enough for the refusal.
    EXPECT_EQ(graph->ConnectDirect(dev.stream, sink->InputPin(), nullptr), E_INVALIDARG);
    EXPECT_FALSE(dev.stream->IsConnected());
}

// The filter category as the system device enumerator lists it.
bool ListedAsFilter(const wchar_t* friendlyName, REFCLSID clsid)
{
    ICreateDevEnum* devices = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devices))))
        return false;
    IEnumMoniker* list = nullptr;
    bool found = false;
    // An empty category gives S_FALSE and no list, which SUCCEEDED would let through, so the
    // result is compared with S_OK.
    if (devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &list, 0) == S_OK) {
        IMoniker* m = nullptr;
        // found is tested first, so no further moniker is fetched after a match and each one
        // fetched is released in the loop.
        while (!found && list->Next(1, &m, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
                VARIANT name, id;
                VariantInit(&name);
                VariantInit(&id);
                CLSID got = GUID_NULL;
                // The name must match exactly. The class id is stored as text and is parsed before
                // comparing, so its letter case does not matter.
                if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) &&
                    SUCCEEDED(bag->Read(L"CLSID", &id, nullptr)) && name.vt == VT_BSTR && id.vt == VT_BSTR &&
                    SUCCEEDED(CLSIDFromString(id.bstrVal, &got)))
                    found = wcscmp(name.bstrVal, friendlyName) == 0 && IsEqualCLSID(got, clsid);
                // Frees the strings that were read. VariantInit makes this valid as well for a
                // value whose read failed or was not reached.
                VariantClear(&name);
                VariantClear(&id);
                bag->Release();
            }
            m->Release();
        }
        list->Release();
    }
    devices->Release();
    return found;
}

TEST(VDevServer, RegistersItsFilterAndCreatesItByClassId)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HMODULE dll = LoadLibraryW(L"TvixVDev.ax");
    ASSERT_NE(dll, nullptr);
    typedef HRESULT(STDAPICALLTYPE * Entry)();
    // GetProcAddress returns a general function pointer; the step through void* turns it into the
    // entry's real type without a warning about unlike function types.
    auto reg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
    auto unreg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, "DllUnregisterServer")));
    ASSERT_TRUE(reg && unreg);
    // Has to come first, since CoCreateInstance finds the DLL through the registry.
    ASSERT_EQ(reg(), S_OK);
    IBaseFilter* f = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TvixVirtualDevice, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&f)),
              S_OK);
    for (REFIID iid : {IID_IFileSourceFilter, IID_IMediaSeeking, IID_ITvixFilePosition}) {
        // Starts as null, so that only a query that succeeded is released.
        IUnknown* u = nullptr;
        EXPECT_EQ(f->QueryInterface(iid, reinterpret_cast<void**>(&u)), S_OK);
        if (u)
            u->Release();
    }
    IPin* pin = nullptr;
    ASSERT_EQ(f->FindPin(L"MPEG2 Transport", &pin), S_OK);
    pin->Release();
    EXPECT_TRUE(ListedAsFilter(L"Telvix Virtual Device Filter", CLSID_TvixVirtualDevice));
    // The references from the interface queries and from FindPin have all been given back, so this
    // must be the last one; any other count means that something still holds the filter.
    EXPECT_EQ(f->Release(), 0u);
    EXPECT_EQ(unreg(), S_OK);
    // The DLL is still loaded in this process, but the class is looked up in the registry, so
    // creating it must fail once the entry is gone.
    EXPECT_EQ(CoCreateInstance(CLSID_TvixVirtualDevice, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&f)),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
}

} // namespace
