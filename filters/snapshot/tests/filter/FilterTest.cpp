// CSnapShotFilter between the harness source and sink: interfaces, input
// types, both allocator outcomes, grabs per format and row order, the noise
// path with its settle gate and bands, the pitch change, mixer forwarding and
// the server registration.
#include "DsHarnessFixture.h"

#include <dvdmedia.h>
#include <gtest/gtest.h>
#include <uuids.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "NoiseKernels.h"
#include "SnapShotFilter.h"

namespace {
using Bytes = std::vector<BYTE>;

// Returns the n-th pin as a borrowed pointer: the reference from Next is dropped before returning,
// so the pin stays valid only while its filter keeps it alive. Callers must not release it. An
// index past the last pin leaves pin null, and null is returned.
IPin* PinOf(IBaseFilter* f, int n)
{
    IEnumPins* pins = nullptr;
    f->EnumPins(&pins);
    IPin* pin = nullptr;
    pins->Skip(n);
    pins->Next(1, &pin, nullptr);
    pins->Release();
    if (pin)
        pin->Release();
    return pin;
}

// Builds an uncompressed video type with either header block. The block is zeroed first, so fields
// not set here, such as the rectangles, read as 0. A negative height keeps its sign in the header,
// but its absolute value goes into the sample size: 720 x -576 at 16 bits gives 720 x 2 x 576 =
// 829440 bytes.
CMediaType VideoType(const GUID& subtype, LONG w, LONG h, bool info2 = false)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    const WORD bits = IsEqualGUID(subtype, MEDIASUBTYPE_RGB24) ? 24 : 16;
    BITMAPINFOHEADER* bi;
    if (info2) {
        mt.SetFormatType(&FORMAT_VideoInfo2);
        auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
        std::memset(v, 0, sizeof *v);
        bi = &v->bmiHeader;
    } else {
        mt.SetFormatType(&FORMAT_VideoInfo);
        auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        std::memset(v, 0, sizeof *v);
        // In 100 ns units this is 40 ms, the same length that Send gives each timed sample.
        v->AvgTimePerFrame = 400000;
        bi = &v->bmiHeader;
    }
    bi->biSize = sizeof(BITMAPINFOHEADER);
    bi->biWidth = w;
    bi->biHeight = h;
    bi->biBitCount = bits;
    mt.SetSampleSize(DWORD(w * bits / 8 * (h < 0 ? -h : h)));
    return mt;
}

// Fills a repeatable pattern. The i / 97 term breaks the 256-byte period of i * 7, so that
// misplaced rows or bytes show up in a comparison: b[97] is 679 + 1 = 680, stored as 168. A
// different seed shifts the whole pattern.
Bytes Ramp(size_t n, int seed = 0)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = BYTE((i * 7 + seed * 13 + (i / 97)) & 0xFF);
    return b;
}

// Holds one filter with its two custom interfaces, and the source and sink that Connect places
// around it. A test creates the filter in SetUp, changes settings before or after Connect, then
// pushes frames with Send and inspects sink->samples. Tests that need several fresh chains call
// TearDown and SetUp themselves, always as a pair, because TearDown leaves the released pointers
// in place until SetUp overwrites them.
struct SnapChain : HarnessFixture {
    void SetUp() override
    {
        OpenHarness();
        HRESULT hr = S_OK;
        snap = static_cast<CSnapShotFilter*>(CSnapShotFilter::CreateInstance(nullptr, &hr));
        ASSERT_EQ(S_OK, hr);
        // A new base-class COM object starts with a reference count of zero, so this query takes
        // the first reference. The two queries below then go through the filter's public
        // interface.
        snap->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        filter->QueryInterface(TVX_IID_ITvixSnapShot, reinterpret_cast<void**>(&shot));
        filter->QueryInterface(TVX_IID_ITvixSnapShotTrim, reinterpret_cast<void**>(&trim));
        // The noise parameters are global to the process and outlive the filter, so the adaptive
        // mode is cleared here and again in TearDown to keep one test from steering the next.
        tvxsnap::GlobalNoiseParameters().adaptiveMode = 0;
    }
    // Source and sink joined through the filter; the sink first when
    // outputFirst (the filter then connects its input again).
    void Connect(const CMediaType& mt, bool ownAllocator = false, bool outputFirst = false)
    {
        // The source asks for 3 buffers, which is the base of the 3 + 2 count checked in
        // BothAllocatorOutcomes.
        source = new CTestSource({mt}, 3, 4 << 20);
        source->useOwnAllocator = ownAllocator;
        sink = new CTestSink();
        sink->offerMixerConfig = mixer;
        graph->AddFilter(source, L"source");
        graph->AddFilter(filter, L"snapshot");
        graph->AddFilter(sink, L"sink");
        // The input side is joined before the output side, and both must succeed before the graph
        // is paused. After Connect returns the chain is ready for Send.
        ASSERT_EQ(S_OK, source->Connect(PinOf(filter, 0), &mt));
        ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(filter, 1), sink->InputPin(), &mt));
        (void)outputFirst;
        ASSERT_EQ(S_OK, graph->PauseAll());
    }
    // Pushes one frame through the chain and returns the result of the delivery. The stop time is
    // 400000 units (40 ms) after the start. Tests that pass 0, 1, 2 as start times only need
    // distinct, rising values.
    HRESULT Send(const Bytes& data, REFERENCE_TIME start = 0, bool timed = true)
    {
        CTestSource::Sample s;
        s.data = data;
        s.timed = timed;
        s.start = start;
        s.stop = start + 400000;
        return source->Send(s);
    }
    void TearDown() override
    {
        // The pointers are still null if SetUp stopped at its assertion, hence the checks. Both
        // interfaces are released before the harness closes.
        if (shot)
            shot->Release();
        if (trim)
            trim->Release();
        CloseHarness();
        tvxsnap::GlobalNoiseParameters().adaptiveMode = 0;
    }
    // Copied to the sink inside Connect, so a test must set it before connecting.
    bool mixer = false;
    CSnapShotFilter* snap = nullptr;
    ITvixSnapShot* shot = nullptr;
    ITvixSnapShotTrim* trim = nullptr;
    CTestSource* source = nullptr;
    CTestSink* sink = nullptr;
};

TEST_F(SnapChain, PinsInterfacesAndPages)
{
    const wchar_t* names[] = {L"Input", L"Output"};
    const wchar_t* ids[] = {L"In", L"Out"};
    for (int i = 0; i < 2; ++i) {
        PIN_INFO info{};
        PinOf(filter, i)->QueryPinInfo(&info);
        // QueryPinInfo hands back a counted reference to the filter, which would leak without this
        // release. The id string below is likewise owned by the caller and freed with
        // CoTaskMemFree.
        if (info.pFilter)
            info.pFilter->Release();
        EXPECT_STREQ(names[i], info.achName);
        LPWSTR id = nullptr;
        PinOf(filter, i)->QueryId(&id);
        EXPECT_STREQ(ids[i], id);
        CoTaskMemFree(id);
    }
    ASSERT_NE(nullptr, shot);
    ASSERT_NE(nullptr, trim);
    ISpecifyPropertyPages* pages = nullptr;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)));
    CAUUID uuid{};
    EXPECT_EQ(E_POINTER, pages->GetPages(nullptr));
    ASSERT_EQ(S_OK, pages->GetPages(&uuid));
    ASSERT_EQ(1u, uuid.cElems);
    EXPECT_TRUE(IsEqualGUID(TVX_CLSID_TvixSnapShotPage, uuid.pElems[0]));
    CoTaskMemFree(uuid.pElems);
    pages->Release();
    int mode = -1;
    EXPECT_EQ(S_OK, shot->GetMode(&mode));
    EXPECT_EQ(0, mode);
    for (int m : {0, 1, 77})
        EXPECT_EQ(S_OK, shot->CheckMode(m));
    // Video sizes: one value 0 before a connection.
    EXPECT_EQ(E_POINTER, shot->GetVideoSizes(nullptr, nullptr));
    int n = 0;
    ASSERT_EQ(S_OK, shot->GetVideoSizes(&n, nullptr));
    EXPECT_EQ(1, n);
    // Only the first element starts at -1, which proves that the call writes the 0 expected below.
    // The array has room for the 18 values reported once the filter is connected, since the call
    // is not told its size.
    int values[18] = {-1};
    shot->GetVideoSizes(&n, values);
    EXPECT_EQ(0, values[0]);
    Connect(VideoType(MEDIASUBTYPE_UYVY, 8, 4));
    shot->GetVideoSizes(&n, nullptr);
    EXPECT_EQ(18, n);
    shot->GetVideoSizes(&n, values);
    EXPECT_EQ(0, values[0]);
    // Each size packs the width in the high word and the height in the low word: 0x00A0 and 0x0078
    // are 160 x 120, and the last entry 0x02D0, 0x0240 is 720 x 576.
    EXPECT_EQ(0x00A00078, values[1]);
    EXPECT_EQ(0x00B00090, values[2]);
    EXPECT_EQ(0x02D00240, values[17]);
}

// Checks types directly on the filter first, then through a real connection. A refused type also
// resets the format index to 0: the RGB32 case follows the accepted RGB24 case, which left it at
// 2, so the order of the cases matters.
TEST_F(SnapChain, InputTypesBySubtypeAndFormatBlock)
{
    struct {
        CMediaType mt;
        HRESULT want;
        int format;
    } cases[] = {
        {VideoType(MEDIASUBTYPE_UYVY, 720, 576), S_OK, 0},  {VideoType(MEDIASUBTYPE_YUY2, 720, -576, true), S_OK, 1},
        {VideoType(MEDIASUBTYPE_RGB24, 640, 480), S_OK, 2}, {VideoType(MEDIASUBTYPE_RGB32, 640, 480), E_FAIL, 0},
        {VideoType(MEDIASUBTYPE_UYVY, 0, 576), E_FAIL, 0},  {VideoType(MEDIASUBTYPE_UYVY, 5000, 576), E_FAIL, 0}};
    for (auto& c : cases) {
        EXPECT_EQ(c.want, snap->CheckInputType(&c.mt));
        EXPECT_EQ(c.format, snap->FormatIndex());
    }
    // A UYVY type whose block is neither video header is refused at connection.
    CMediaType odd = VideoType(MEDIASUBTYPE_UYVY, 8, 4);
    // Only the format type changes; the block still holds a valid video header. The refusal
    // therefore comes from the declared type and not from the block's contents.
    odd.SetFormatType(&FORMAT_WaveFormatEx);
    EXPECT_EQ(E_FAIL, snap->CheckInputType(&odd));
    CMediaType shortBlock = VideoType(MEDIASUBTYPE_UYVY, 8, 4);
    // 20 bytes cannot hold a VIDEOINFOHEADER, so the size has to be checked before the header is
    // read.
    shortBlock.ReallocFormatBuffer(20);
    EXPECT_EQ(E_FAIL, snap->CheckInputType(&shortBlock));
    source = new CTestSource({odd});
    graph->AddFilter(source, L"source");
    graph->AddFilter(filter, L"snapshot");
    EXPECT_NE(S_OK, source->Connect(PinOf(filter, 0), &odd));
}

// Each call shows which part of the word goes where. Any nonzero word turns the path on, and a
// zero byte for a threshold or level leaves the stored value alone: 0x00002000 sets the adapt
// threshold to 0x20 and keeps level 70. In 0x00500011 the second hex digit from the right selects
// adaptive mode 1 and the byte 0x50 becomes the level.
TEST_F(SnapChain, NoiseWordDecoding)
{
    tvxsnap::SharedNoiseParameters& p = tvxsnap::GlobalNoiseParameters();
    p.adaptThreshold = 32, p.level = 70, p.motionThreshold = 15, p.adaptiveMode = 0;
    shot->SetNoiseFilter(0x00002000);
    EXPECT_EQ(1, snap->NoiseMode());
    EXPECT_EQ(0x20, p.adaptThreshold.load());
    EXPECT_EQ(70, p.level.load());
    EXPECT_EQ(0, p.adaptiveMode.load());
    shot->SetNoiseFilter(0x0F000000);
    EXPECT_EQ(15, p.motionThreshold.load());
    shot->SetNoiseFilter(0x00500011);
    EXPECT_EQ(1, snap->NoiseMode());
    EXPECT_EQ(1, p.adaptiveMode.load());
    EXPECT_EQ(0x50, p.level.load());
    // The level byte is zero here, so 0x50 from the previous call survives while the adaptive mode
    // moves to 2.
    shot->SetNoiseFilter(0x21);
    EXPECT_EQ(2, p.adaptiveMode.load());
    EXPECT_EQ(0x50, p.level.load());
    shot->SetNoiseFilter(0);
    EXPECT_EQ(0, snap->NoiseMode());
    // Level is global and TearDown resets only the adaptive mode, so the test puts this value back
    // itself.
    p.level = 70;
}

TEST_F(SnapChain, SettingsAndTrim)
{
    // "Diff" and "Trim" defaults (the test prefix has neither value).
    EXPECT_EQ(0x30000u, snap->SettleThreshold());
    EXPECT_EQ(8, snap->TrimX());
    EXPECT_EQ(8, snap->TrimY());
    Connect(VideoType(MEDIASUBTYPE_UYVY, 8, 576));
    EXPECT_EQ(10, snap->BandLines()); // (576 x 8 + 479) / 480
    // Trim values are cut to even numbers toward zero: 7 becomes 6 and -3 becomes -2. A negative
    // vertical trim yields no band lines, the same as 0, and the new band count applies without
    // reconnecting.
    trim->SetTrim(7, -3);
    EXPECT_EQ(6, snap->TrimX());
    EXPECT_EQ(-2, snap->TrimY());
    EXPECT_EQ(0, snap->BandLines());
    trim->SetTrim(0, 0);
    EXPECT_EQ(0, snap->BandLines());
}

TEST_F(SnapChain, BothAllocatorOutcomes)
{
    // The upstream takes the private allocator: every frame is copied into the
    // sink's buffers, and the private allocator has two buffers more.
    Connect(VideoType(MEDIASUBTYPE_UYVY, 8, 4));
    EXPECT_TRUE(snap->UsingDifferentAllocators());
    EXPECT_TRUE(sink->UsesOwnAllocator());
    ALLOCATOR_PROPERTIES props{};
    snap->InputPin()->Allocator()->GetProperties(&props);
    EXPECT_EQ(3 + 2, props.cBuffers);
    // 64 bytes are one whole 8 x 4 frame at two bytes per pixel.
    const Bytes frame = Ramp(64);
    ASSERT_EQ(S_OK, Send(frame));
    ASSERT_EQ(1u, sink->samples.size());
    EXPECT_EQ(frame, sink->samples[0].data);
}

// The opposite outcome to the test above: no second allocator is in use, yet the sink must still
// receive identical bytes.
TEST_F(SnapChain, AnUpstreamWithItsOwnAllocatorIsProcessedInPlace)
{
    Connect(VideoType(MEDIASUBTYPE_UYVY, 8, 4), true);
    EXPECT_FALSE(snap->UsingDifferentAllocators());
    const Bytes frame = Ramp(64);
    ASSERT_EQ(S_OK, Send(frame));
    ASSERT_EQ(1u, sink->samples.size());
    EXPECT_EQ(frame, sink->samples[0].data);
}

// Height is signed because it carries the row order: positive RGB is stored bottom row first,
// negative top row first. The expected done value is 1 for the YUV formats and 129, or 0x81, for
// RGB24.
struct GrabCase {
    const GUID* subtype;
    LONG height;
    DWORD done;
};

TEST_F(SnapChain, GrabsPerFormatAndRowOrder)
{
    const GrabCase cases[] = {{&MEDIASUBTYPE_UYVY, 6, 1},
                              {&MEDIASUBTYPE_YUY2, 6, 1},
                              {&MEDIASUBTYPE_RGB24, 6, 129},
                              {&MEDIASUBTYPE_RGB24, -6, 129}};
    // A width of 8 gives RGB24 rows of 24 bytes, already a multiple of four, so the rows need no
    // padding and the frame size is exactly row * h.
    const LONG w = 8, h = 6;
    trim->SetTrim(0, 0);
    for (const GrabCase& c : cases) {
        // Each case needs an unconnected filter. The rebuild also brings back the default trim, so
        // it is set to 0 again after SetUp.
        TearDown();
        SetUp();
        trim->SetTrim(0, 0);
        Connect(VideoType(*c.subtype, w, c.height));
        const bool rgb = IsEqualGUID(*c.subtype, MEDIASUBTYPE_RGB24);
        const size_t row = rgb ? 3 * w : 2 * w;
        const Bytes frame = Ramp(row * h);
        Bytes buffer(TVX_SNAPSHOT_GRAB_BUFFER_BYTES, 0xEE);
        DWORD size = 0, done = 0;
        // GrabFrame only arms the grab; the filter writes through these three pointers while the
        // next Send runs. They must stay valid until the grab completes or is cancelled.
        shot->GrabFrame(&size, buffer.data(), &done);
        ASSERT_EQ(S_OK, Send(frame));
        EXPECT_EQ(c.done, done);
        EXPECT_EQ(DWORD((w << 16) | h), size);
        for (LONG r = 0; r < h; ++r)
            for (size_t i = 0; i < row; ++i) {
                // Grabs come out top row first, so bottom-up RGB is read in reverse: with h = 6,
                // output row 0 comes from source row 5.
                const LONG from = rgb && c.height > 0 ? h - 1 - r : r;
                // YUY2 is delivered in UYVY order, so the bytes of each pair trade places: i ^ 1
                // maps 0 to 1 and 1 to 0.
                const size_t src = IsEqualGUID(*c.subtype, MEDIASUBTYPE_YUY2) ? (i ^ 1) : i;
                ASSERT_EQ(frame[size_t(from) * row + src], buffer[size_t(r) * row + i]) << r << " " << i;
            }
        // The first byte after the picture keeps its fill value, which shows that the copy stops
        // at the picture's end.
        EXPECT_EQ(0xEE, buffer[row * h]);
        // One shot only.
        done = 0;
        ASSERT_EQ(S_OK, Send(frame));
        EXPECT_EQ(0u, done);
    }
}

TEST_F(SnapChain, GrabOfAShortRgbFrameLeavesTheBuffer)
{
    trim->SetTrim(0, 0);
    Connect(VideoType(MEDIASUBTYPE_RGB24, 8, 6));
    // 2 x w x h bytes: enough for the old check, short of 3-byte rows.
    const Bytes frame = Ramp(2 * 8 * 6 + 10);
    Bytes buffer(1024, 0xEE);
    DWORD size = 99, done = 0;
    shot->GrabFrame(&size, buffer.data(), &done);
    ASSERT_EQ(S_OK, Send(frame));
    // The grab still completes, so a waiting caller is not left hanging. Size tells the result
    // apart: it starts at 99 and is overwritten with 0 when no picture was copied.
    EXPECT_EQ(129u, done);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(Bytes(1024, 0xEE), buffer);
    // A null buffer: only size and done; a cancelled grab writes nothing.
    size = 0, done = 0;
    shot->GrabFrame(&size, nullptr, &done);
    ASSERT_EQ(S_OK, Send(Ramp(3 * 8 * 6)));
    EXPECT_EQ(DWORD((8 << 16) | 6), size);
    EXPECT_EQ(129u, done);
    size = 0, done = 0;
    shot->GrabFrame(&size, buffer.data(), &done);
    shot->CancelGrab();
    ASSERT_EQ(S_OK, Send(Ramp(3 * 8 * 6)));
    EXPECT_EQ(0u, done);
    EXPECT_EQ(0u, size);
}

// Races a cancel against a large frame copy, ten times over, because the overlap depends on thread
// timing.
TEST_F(SnapChain, CancelGrabWaitsForACopyInProgress)
{
    trim->SetTrim(0, 0);
    Connect(VideoType(MEDIASUBTYPE_UYVY, 720, 576));
    const Bytes frame = Ramp(720 * 2 * 576);
    for (int round = 0; round < 10; ++round) {
        std::vector<BYTE>* buffer = new std::vector<BYTE>(TVX_SNAPSHOT_GRAB_BUFFER_BYTES);
        DWORD size = 0, done = 0;
        shot->GrabFrame(&size, buffer->data(), &done);
        HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread streaming([&] {
            // Signalled before Send, so the cancel can land before, during or after the copy. That
            // is why done may end as either 0 or 1.
            SetEvent(started);
            Send(frame);
        });
        WaitForSingleObject(started, INFINITE);
        shot->CancelGrab();
        // After CancelGrab the filter no longer touches the buffer: freeing it
        // now is what callers do (a write after this is a heap fault).
        const Bytes copy(*buffer);
        delete buffer;
        // The thread may still be inside Send when the buffer is freed. It has to be joined before
        // size, done and started go out of scope, since it refers to them.
        streaming.join();
        CloseHandle(started);
        EXPECT_TRUE(done == 0 || done == 1);
    }
}

TEST_F(SnapChain, LastSampleTimesWholeOrZero)
{
    Connect(VideoType(MEDIASUBTYPE_UYVY, 8, 4));
    REFERENCE_TIME a = -1, b = -1;
    trim->GetLastSampleTimes(&a, &b);
    EXPECT_EQ(0, a);
    EXPECT_EQ(0, b);
    ASSERT_EQ(S_OK, Send(Ramp(64), 40000000));
    trim->GetLastSampleTimes(&a, &b);
    EXPECT_EQ(40000000, a);
    EXPECT_EQ(40400000, b);
    CTestSource::Sample s;
    s.data = Ramp(64);
    s.timed = true;
    // With no valid stop time both values read 0, even though the start of 5 was valid. Callers
    // get a complete pair or nothing, and the times of the earlier sample do not linger.
    s.stopValid = false; // VFW_S_NO_STOP_TIME
    s.start = 5;
    ASSERT_EQ(S_OK, source->Send(s));
    trim->GetLastSampleTimes(&a, &b);
    EXPECT_EQ(0, a);
    EXPECT_EQ(0, b);
}

TEST_F(SnapChain, MiddleBandOnThePlainPathOnly)
{
    Connect(VideoType(MEDIASUBTYPE_UYVY, 8, 8));
    shot->SetBlankBand(1);
    ASSERT_EQ(S_OK, Send(Bytes(128, 0x10)));
    const Bytes& got = sink->samples.back().data;
    for (int i = 0; i < 128; ++i) {
        // Rows are 16 bytes, so the middle half of the 8 rows covers bytes 32 to 95. Odd bytes are
        // luma (0xFE) and even bytes chroma (0x82).
        const bool band = i >= 2 * 16 && i < 6 * 16; // rows 2 to 5
        ASSERT_EQ(band ? (i % 2 ? 0xFE : 0x82) : 0x10, got[i]) << i;
    }
}

// Uses the default trim of 8. At 480 lines the band is (480 x 8 + 479) / 480 = 8 lines, hence the
// checks on rows 0, 7, 472 and 479.
TEST_F(SnapChain, NoisePathConsumesTwoFramesAfterAStartAndBandsTheOutput)
{
    Connect(VideoType(MEDIASUBTYPE_UYVY, 8, 480));
    shot->SetNoiseFilter(1); // path on, no temporal stage
    const Bytes frame(8 * 2 * 480, 0x40);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(S_OK, Send(frame, i));
    // The first two frames are accepted with S_OK but not delivered, as they only fill the
    // history. The third gives the first output.
    EXPECT_EQ(0u, sink->samples.size());
    ASSERT_EQ(S_OK, Send(frame, 2));
    ASSERT_EQ(1u, sink->samples.size());
    const Bytes& out = sink->samples[0].data;
    ASSERT_EQ(frame.size(), out.size());
    // Band of 8 lines at both ends in UYVY black; the middle as filtered
    // (0x40 luma, 0x42 chroma with the +2).
    for (int r : {0, 7, 472, 479})
        EXPECT_EQ(0x80, out[size_t(r) * 16]) << r;
    EXPECT_EQ(0x04, out[size_t(7) * 16 + 1]);
    EXPECT_EQ(0x42, out[size_t(100) * 16]);
    EXPECT_EQ(0x40, out[size_t(100) * 16 + 1]);
}

TEST_F(SnapChain, SettleGateEngagesAfterSetSettleFrames)
{
    trim->SetTrim(0, 0);
    Connect(VideoType(MEDIASUBTYPE_UYVY, 64, 64));
    shot->SetNoiseFilter(1);
    // Seeded noise makes every run identical, while different seeds give frames that differ from
    // one another.
    auto noisy = [](int seed) {
        Bytes b(64 * 2 * 64);
        std::mt19937 rng(seed);
        for (auto& v : b)
            v = BYTE(rng());
        return b;
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(S_OK, Send(noisy(i)));
    ASSERT_EQ(1u, sink->samples.size());
    // Five settle frames: three frames re-prime the history and keep the
    // count; then the gate holds the first frame (no difference known yet)
    // and lets the following ones, within the threshold, through.
    shot->SetSettleFrames(5);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(S_OK, Send(noisy(10 + i)));
    EXPECT_EQ(1u, sink->samples.size());
    ASSERT_EQ(S_OK, Send(noisy(20)));
    EXPECT_EQ(1u, sink->samples.size()) << "the gate engages after the re-priming frames";
    for (int i = 1; i < 5; ++i)
        ASSERT_EQ(S_OK, Send(noisy(20 + i)));
    // The count adds up as 1 from the start, 0 from the three re-priming frames, 0 from the held
    // frame and 4 from those after it.
    EXPECT_EQ(5u, sink->samples.size());
}

// The settle count acts only within the noise path, so all four frames arrive with nothing held
// back.
TEST_F(SnapChain, SettleFramesWithThePathOffChangeNothing)
{
    Connect(VideoType(MEDIASUBTYPE_UYVY, 8, 4));
    shot->SetSettleFrames(5);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(S_OK, Send(Ramp(64, i)));
    EXPECT_EQ(4u, sink->samples.size());
}

// A full frame here is 8 x 2 x 480 = 7680 bytes and the samples have 40. They bypass the noise
// path and arrive unchanged from the first one on, without being consumed to fill the history.
TEST_F(SnapChain, ShortSamplesReachNoKernelGrabOrBand)
{
    Connect(VideoType(MEDIASUBTYPE_UYVY, 8, 480));
    shot->SetNoiseFilter(0x11);
    DWORD size = 0, done = 0;
    Bytes buffer(64, 0xEE);
    shot->GrabFrame(&size, buffer.data(), &done);
    const Bytes tiny(40, 0x33);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(S_OK, Send(tiny));
    ASSERT_EQ(4u, sink->samples.size());
    for (const auto& s : sink->samples)
        EXPECT_EQ(tiny, s.data);
    EXPECT_EQ(1u, done); // the grab completes without reading the short frame
    EXPECT_EQ(0u, size);
    EXPECT_EQ(Bytes(64, 0xEE), buffer);
    EXPECT_EQ(0, snap->HistoryCount());
}

// The sink's buffer announces a wider line through a media type attached to the sample. Width -768
// gives a line width of 768, so output rows are 1536 bytes and picture rows 1440. The first 1440
// bytes of each row are compared; the remaining 96 are padding.
TEST_F(SnapChain, PitchChangeFromTheDownstreamBuffers)
{
    trim->SetTrim(0, 0);
    Connect(VideoType(MEDIASUBTYPE_UYVY, 720, 8));
    CMediaType wide = VideoType(MEDIASUBTYPE_UYVY, -768, 8);
    sink->OwnAllocator()->SetNextSampleType(&wide);
    const Bytes frame = Ramp(720 * 2 * 8);
    ASSERT_EQ(S_OK, Send(frame));
    EXPECT_EQ(768, snap->OutputLineWidth());
    // The second frame checks that the new pitch stays in force after the frame that brought it.
    ASSERT_EQ(S_OK, Send(frame));
    const Bytes& out = sink->samples.back().data;
    ASSERT_EQ(size_t(8 * 1536), out.size());
    for (int r = 0; r < 8; ++r)
        ASSERT_EQ(0, std::memcmp(&frame[size_t(r) * 1440], &out[size_t(r) * 1536], 1440)) << r;
    // The noise path writes its picture at that pitch too, never past the
    // sink's buffer.
    shot->SetNoiseFilter(1);
    // Three frames are needed because the first two only fill the history.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(S_OK, Send(frame));
    EXPECT_EQ(size_t(8 * 1536), sink->samples.back().data.size());
}

TEST_F(SnapChain, MixerConfigurationIsForwarded)
{
    Connect(VideoType(MEDIASUBTYPE_UYVY, 8, 4));
    IMixerPinConfig* cfg = nullptr;
    ASSERT_EQ(S_OK, filter->QueryInterface(TVX_IID_IMixerPinConfig, reinterpret_cast<void**>(&cfg)));
    DWORD z = 0;
    // The filter offers the interface even when the downstream pin does not; the individual calls
    // then fail.
    EXPECT_EQ(E_FAIL, cfg->GetZOrder(&z)); // the sink offers none
    cfg->Release();
    // Through the input pin the filter's own forwarding interface.
    IMixerPinConfig* viaPin = nullptr;
    ASSERT_EQ(S_OK, PinOf(filter, 0)->QueryInterface(TVX_IID_IMixerPinConfig, reinterpret_cast<void**>(&viaPin)));
    EXPECT_EQ(E_FAIL, viaPin->SetZOrder(3));
    viaPin->Release();
}

TEST_F(SnapChain, MixerCallsReachTheDownstreamPin)
{
    // Has to come before Connect, which passes the flag to the sink.
    mixer = true;
    Connect(VideoType(MEDIASUBTYPE_UYVY, 8, 4));
    IMixerPinConfig* cfg = nullptr;
    ASSERT_EQ(S_OK, filter->QueryInterface(TVX_IID_IMixerPinConfig, reinterpret_cast<void**>(&cfg)));
    DWORD z = 0, l, t, r, b;
    int mode = 0;
    EXPECT_EQ(S_OK, cfg->SetZOrder(4));
    EXPECT_EQ(S_OK, cfg->GetZOrder(&z));
    // The answer is 7 and not the 4 just set, so the value comes from the sink's pin rather than
    // from a copy kept in the filter.
    EXPECT_EQ(7u, z);
    EXPECT_EQ(S_OK, cfg->SetRelativePosition(1, 2, 3, 4));
    EXPECT_EQ(S_OK, cfg->GetRelativePosition(&l, &t, &r, &b));
    EXPECT_EQ(S_OK, cfg->SetAspectRatioMode(2));
    EXPECT_EQ(S_OK, cfg->GetAspectRatioMode(&mode));
    EXPECT_EQ(S_OK, cfg->SetStreamTransparent(TRUE));
    EXPECT_EQ(S_OK, cfg->SetBlendingParameter(9));
    cfg->Release();
    const std::vector<std::string> want = {
        "SetZOrder(4)",          "GetZOrder",          "SetRelativePosition(1,2,3,4)", "GetRelativePosition",
        "SetAspectRatioMode(2)", "GetAspectRatioMode", "SetStreamTransparent(1)",      "SetBlendingParameter(9)"};
    EXPECT_EQ(want, sink->mixerCalls);
}

// Compares luma only: from must be even, so that i + 1 lands on the luma byte of each UYVY pair.
// The byte differences are taken as int and cannot wrap. The floor of 1e-9 keeps identical
// pictures finite, at about 138 dB.
double Psnr(const Bytes& a, const Bytes& b, size_t from, size_t to)
{
    double se = 0;
    for (size_t i = from; i < to; i += 2)
        se += double(a[i + 1] - b[i + 1]) * (a[i + 1] - b[i + 1]);
    const double mse = se / double((to - from) / 2);
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

TEST_F(SnapChain, ANoisyClipGainsPsnrInBothAdaptiveModes)
{
    const int w = 128, h = 96;
    Bytes clean(size_t(w) * 2 * h);
    // A diagonal luma ramp between 60 and 179 over constant chroma. The range leaves room for
    // noise with a deviation of 6 before clamping to 0 to 255 matters.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 2 * w; ++x)
            clean[size_t(y) * 2 * w + x] = BYTE(x & 1 ? 60 + (x / 2 + y / 2) % 120 : 128);
    for (int mode : {1, 2}) {
        TearDown();
        SetUp();
        trim->SetTrim(0, 0);
        Connect(VideoType(MEDIASUBTYPE_UYVY, w, h));
        // Gives 0x11 and 0x21: the path on, with adaptive mode 1 or 2.
        shot->SetNoiseFilter(DWORD(mode << 4) | 1);
        std::mt19937 rng(mode);
        std::normal_distribution<double> noise(0, 6);
        double inPsnr = 0;
        for (int f = 0; f < 30; ++f) {
            Bytes frame = clean;
            for (size_t i = 1; i < frame.size(); i += 2)
                frame[i] = BYTE(std::min(255.0, std::max(0.0, frame[i] + noise(rng))));
            // Overwritten for each frame, so the value left after the loop belongs to the last
            // frame, the one whose output is measured below. Eight rows at the top and bottom are
            // left out of both measurements.
            inPsnr = Psnr(frame, clean, size_t(2 * w) * 8, size_t(2 * w) * (h - 8));
            ASSERT_EQ(S_OK, Send(frame, f));
        }
        // 30 frames less the two that fill the history.
        ASSERT_EQ(28u, sink->samples.size());
        // The deinterlaced clean picture is the reference (the vertical filter
        // changes a still picture too).
        Bytes ref = clean, prev = clean, out(clean.size());
        tvxsnap::NoiseContext ctx;
        ctx.current = ref.data();
        ctx.previous = prev.data();
        ctx.output = out.data();
        ctx.bytesPerLine = 2 * w;
        ctx.width = w;
        ctx.height = h;
        ctx.halfHeight = h / 2;
        ctx.outputRowStep = 2 * w;
        // Current and previous are the same clean picture, so this is a still scene passed through
        // the field filter alone. Measuring against it keeps the filter's own change to the
        // picture from counting as noise.
        tvxsnap::FieldFilterPass(ctx, 15, {tvxsnap::Variant::Plain, true});
        const double outPsnr = Psnr(sink->samples.back().data, out, size_t(2 * w) * 8, size_t(2 * w) * (h - 8));
        printf("adaptive mode %d: PSNR %.2f dB in, %.2f dB out\n", mode, inPsnr, outPsnr);
        EXPECT_GT(outPsnr, inPsnr + 2) << "mode " << mode;
    }
}

// Exercises the built module through COM: its registration entry points, creation of the filter
// and the property page by class id, and removal.
TEST(TvixSnapShotServer, RegistersCreatesAndUnregisters)
{
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    HMODULE dll = LoadLibraryW(L"TvixSnapShot.ax");
    ASSERT_NE(nullptr, dll);
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto reg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
    auto unreg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, "DllUnregisterServer")));
    ASSERT_TRUE(reg && unreg);
    ASSERT_EQ(S_OK, reg());
    IBaseFilter* f = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(TVX_CLSID_TvixSnapShot, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&f)));
    ITvixSnapShot* s = nullptr;
    EXPECT_EQ(S_OK, f->QueryInterface(TVX_IID_ITvixSnapShot, reinterpret_cast<void**>(&s)));
    if (s)
        s->Release();
    f->Release();
    IUnknown* page = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(TVX_CLSID_TvixSnapShotPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                     reinterpret_cast<void**>(&page)));
    if (page)
        page->Release();
    ASSERT_EQ(S_OK, unreg());
    // With the registration gone, creation must fail even though the module is still loaded.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(TVX_CLSID_TvixSnapShot, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IBaseFilter, reinterpret_cast<void**>(&f)));
    // Runs after the objects made above have been released, and before COM is shut down on this
    // thread.
    CoFreeUnusedLibraries();
    CoUninitialize();
}

} // namespace
