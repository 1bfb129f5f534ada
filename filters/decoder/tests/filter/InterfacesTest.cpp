// The decoder's private interfaces as callers use them (by method number,
// through TvixDec.h), the grab service, statistics and suspension, and the
// "Video" pin's rate-change properties.
#include "DecoderChain.h"

#include <mmsystem.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "PictureAdjust.h"
#include "PictureRoutines.h"
#include "VideoDecoderPins.h"

namespace {
using namespace tvxguid;
using namespace decodertest;

// Method n of an interface (counted from 1 after IUnknown's three), called
// through its table as the graph code's calls land.
template <class R, class... A> R CallMethod(void* itf, int n, A... args)
{
    using Fn = R(STDMETHODCALLTYPE*)(void*, A...);
    // An interface pointer points at the address of its method table. Slots 0 to 2 hold
    // QueryInterface, AddRef and Release, so method 1 is slot 3 and method 8 is slot 10. Nothing
    // checks the cast: R and A must match the method exactly, which is why callers spell them out.
    // A bare nullptr, for example, would otherwise be deduced as nullptr_t and not as int*.
    void** table = *static_cast<void***>(itf);
    return reinterpret_cast<Fn>(table[2 + n])(itf, args...);
}

// The stream in chunks, ended by a sequence end code so that libmpeg2
// gives out its last pictures and the next run starts clean.
std::vector<Bytes> WholeStream(const char* name)
{
    std::vector<Bytes> chunks = SplitChunks(ReadFileBytes(StreamPath(name)));
    chunks.push_back({0x00, 0x00, 0x01, 0xB7});
    return chunks;
}

// Reads the count and leaves it as it was: the value Release returns is the one from before the
// AddRef.
ULONG RefCount(IUnknown* u)
{
    u->AddRef();
    return u->Release();
}

// The COM identity rules, checked per interface: one IUnknown pointer and one shared count for the
// whole object. An interface with a count of its own would let the filter be destroyed while that
// interface is still held.
TEST_F(DecoderChain, EveryInterfaceIsTheFilterAndCountsOnIt)
{
    const IID* iids[] = {&TVX_IID_ITvixDecSettings,
                         &IID_ISpecifyPropertyPages,
                         &TVX_IID_ITvixSnapShot,
                         &TVX_IID_ITvixSubtitleSelect,
                         &TVX_IID_ITvixDecStatus,
                         &TVX_IID_ITvixDecValue,
                         &TVX_IID_ITvixSubtitleIndex,
                         &IID_IPersistStream,
                         &TVX_IID_ITvixDecOption,
                         &TVX_IID_ITvixTeletextSubtitle,
                         &IID_IBaseFilter,
                         &IID_IMediaFilter,
                         &IID_IPersist};
    IUnknown* self = nullptr;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)));
    // The count taken here already includes the reference held by self. It is the base for the
    // loop, in which each round must give back the three references it takes.
    const ULONG start = RefCount(self);
    for (const IID* iid : iids) {
        IUnknown* itf = nullptr;
        ASSERT_EQ(S_OK, filter->QueryInterface(*iid, reinterpret_cast<void**>(&itf)));
        // If start is 3, this must read 4 while itf is held. A separate count in the interface
        // would leave it at 3.
        EXPECT_EQ(start + 1, RefCount(self));
        IUnknown* back = nullptr;
        ASSERT_EQ(S_OK, itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)));
        // COM compares objects by their IUnknown pointer, so asking through any interface must
        // lead back to the same address.
        EXPECT_EQ(self, back);
        IBaseFilter* base = nullptr;
        ASSERT_EQ(S_OK, itf->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base)));
        EXPECT_EQ(filter, base);
        base->Release();
        back->Release();
        itf->Release();
    }
    // A reference lost or released twice in the loop would show here as a count off by at least
    // one.
    EXPECT_EQ(start, RefCount(self));
    self->Release();

    ISpecifyPropertyPages* pages = Query<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
    EXPECT_EQ(E_POINTER, pages->GetPages(nullptr));
    CAUUID ids{};
    ASSERT_EQ(S_OK, pages->GetPages(&ids));
    ASSERT_EQ(1u, ids.cElems);
    EXPECT_TRUE(IsEqualGUID(TVX_CLSID_TvixDecSettingsPage, ids.pElems[0]));
    // The page allocates the array with the COM task allocator and the caller owns it, so it has
    // to be freed here.
    CoTaskMemFree(ids.pElems);
    pages->Release();

    IPersistStream* persist = Query<IPersistStream>(IID_IPersistStream);
    CLSID clsid{};
    EXPECT_EQ(S_OK, persist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualGUID(TVX_CLSID_TvixVideoDecoder, clsid));
    ULARGE_INTEGER size{};
    EXPECT_EQ(S_OK, persist->GetSizeMax(&size));
    // A size of 0 together with S_FALSE from IsDirty means that the filter has nothing to store in
    // a saved graph.
    EXPECT_EQ(0u, size.QuadPart);
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    persist->Release();
}

// Calls go by slot number so that a method moved, added or removed in the middle of an interface
// fails here, even where calls by name would still compile.
TEST_F(DecoderChain, MethodsByNumberAsTheGraphCallsThem)
{
    ITvixDecSettings* settings = Query<ITvixDecSettings>(TVX_IID_ITvixDecSettings);
    // Defaults, then each setter against its getter.
    EXPECT_EQ(0, (CallMethod<int>(settings, 2)));
    EXPECT_EQ(0.0, (CallMethod<double>(settings, 8)));
    EXPECT_EQ(1.0, (CallMethod<double>(settings, 9)));
    EXPECT_EQ(0.0, (CallMethod<double>(settings, 10)));
    EXPECT_EQ(1.0, (CallMethod<double>(settings, 11)));
    EXPECT_EQ(0.0, (CallMethod<double>(settings, 12)));
    EXPECT_EQ(1, (CallMethod<BYTE>(settings, 14)));
    EXPECT_EQ(1, (CallMethod<BYTE>(settings, 16)));
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, int>(settings, 1, -7)));
    EXPECT_EQ(-7, (CallMethod<int>(settings, 2))); // the value itself, not a result code
    // Each row pairs a setter's number with its getter's, five slots further on. The values are
    // exact in binary, so they can be compared with EXPECT_EQ without a tolerance.
    const struct {
        int set, get;
        double value;
    } doubles[] = {{3, 8, -12.5}, {4, 9, 1.75}, {5, 10, 45.0}, {6, 11, 0.25}, {7, 12, 3.5}};
    for (const auto& d : doubles) {
        EXPECT_EQ(S_OK, (CallMethod<HRESULT, double>(settings, d.set, d.value))) << d.set;
        EXPECT_EQ(d.value, (CallMethod<double>(settings, d.get))) << d.get;
    }
    // Of 0x100 only the low byte 0x00 is kept, so a nonzero argument reads back as 0.
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, int>(settings, 13, 0x100))); // stored as a byte
    EXPECT_EQ(0, (CallMethod<BYTE>(settings, 14)));
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, int>(settings, 15, 0)));
    EXPECT_EQ(0, (CallMethod<BYTE>(settings, 16)));
    settings->Release();

    // All eight methods of the grab interface answer; only the grab is served.
    ITvixSnapShot* snap = Query<ITvixSnapShot>(TVX_IID_ITvixSnapShot);
    // The 5s are there to be overwritten: these methods fail, yet they must still clear their
    // outputs for a caller that ignores the result.
    int count = 5, value = 5, mode = 5;
    EXPECT_EQ(E_FAIL, (CallMethod<HRESULT, int*, int*>(snap, 1, &count, &value)));
    EXPECT_EQ(0, count);
    EXPECT_EQ(0, value);
    EXPECT_EQ(E_FAIL, (CallMethod<HRESULT, int*>(snap, 2, &mode)));
    EXPECT_EQ(0, mode);
    EXPECT_EQ(E_FAIL, (CallMethod<HRESULT, int>(snap, 3, 0)));
    EXPECT_EQ(E_FAIL, (CallMethod<HRESULT, int>(snap, 6, 1)));
    EXPECT_EQ(E_FAIL, (CallMethod<HRESULT, DWORD>(snap, 7, 0x11)));
    EXPECT_EQ(E_FAIL, (CallMethod<HRESULT, int>(snap, 8, 5)));
    // Succeeds although no grab has been requested in this test, so a caller may cancel without
    // knowing whether one is pending.
    EXPECT_EQ(S_OK, (CallMethod<HRESULT>(snap, 5)));
    snap->Release();

    ITvixSubtitleSelect* select = Query<ITvixSubtitleSelect>(TVX_IID_ITvixSubtitleSelect);
    // The base class's GetPin adds no reference, so this pointer is not released. The pin is read
    // directly to see what the interface calls have stored in it.
    auto* sub = static_cast<CSubPictureInputPin*>(decoder->GetPin(2));
    // The order of arguments is PCR PID, then subtitle PID. Swapped values would show because the
    // two differ.
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, int, int>(select, 1, 0x100, 0x200)));
    EXPECT_EQ(0x100, sub->PcrPid());
    EXPECT_EQ(0x200, sub->SubtitlePid());
    // Here the two arguments are flags that say which PID to clear, in the same order. FALSE, TRUE
    // drops the subtitle PID and keeps 0x100; the next call drops the other.
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, BOOL, BOOL>(select, 2, FALSE, TRUE)));
    EXPECT_EQ(0x100, sub->PcrPid());
    EXPECT_EQ(0, sub->SubtitlePid());
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, BOOL, BOOL>(select, 2, TRUE, FALSE)));
    EXPECT_EQ(0, sub->PcrPid());
    select->Release();

    ITvixDecStatus* status = Query<ITvixDecStatus>(TVX_IID_ITvixDecStatus);
    // The state has more values than the BOOL passed in: -1 until something is known, 2 after TRUE
    // and 0 after FALSE. The value 1 comes from a black frame delivered while the state is still
    // -1.
    EXPECT_EQ(-1, decoder->SignalState());
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, BOOL>(status, 4, TRUE)));
    EXPECT_EQ(2, decoder->SignalState());
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, BOOL>(status, 4, FALSE)));
    EXPECT_EQ(0, decoder->SignalState());
    EXPECT_EQ(E_POINTER, (CallMethod<HRESULT, int*>(status, 2, nullptr)));
    EXPECT_EQ(E_POINTER, (CallMethod<HRESULT, DWORD*>(status, 3, nullptr)));
    status->Release();

    ITvixDecValue* shown = Query<ITvixDecValue>(TVX_IID_ITvixDecValue);
    EXPECT_EQ(1, decoder->SubtitlesShown());
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, int>(shown, 1, 0)));
    EXPECT_EQ(0, decoder->SubtitlesShown());
    shown->Release();

    ITvixSubtitleIndex* index = Query<ITvixSubtitleIndex>(TVX_IID_ITvixSubtitleIndex);
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, int>(index, 1, 1)));
    EXPECT_TRUE(decoder->IndexEnabled());
    // Only the part after the last dot is cut: news.2026.ts keeps its .2026, and a name without a
    // dot is left whole.
    const struct {
        const char* path;
        const char* base;
    } names[] = {{"C:\\rec\\news.2026.ts", "C:\\rec\\news.2026"}, {"C:\\rec\\plain", "C:\\rec\\plain"}};
    for (const auto& n : names) {
        EXPECT_EQ(S_OK, (CallMethod<HRESULT, const char*>(index, 2, n.path)));
        EXPECT_EQ(n.base, decoder->IndexBaseName());
    }
    // Starts at 9 so that the 0 checked below must have been written by the call.
    int state = 9;
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, int*>(index, 3, &state)));
    EXPECT_EQ(0, state);
    index->Release();

    ITvixTeletextSubtitle* text = Query<ITvixTeletextSubtitle>(TVX_IID_ITvixTeletextSubtitle);
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, int>(text, 2, 22)));
    EXPECT_EQ(22, decoder->FontSize());
    TvixTextPage page{};
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, const TvixTextPage*>(text, 1, nullptr)));
    // With every byte of the row set to x, strlen on the stored copy can stop only at a terminator
    // added on the way in. It stops after 39 characters.
    std::memset(page.rows[20], 'x', sizeof page.rows[20]); // no terminator of its own
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, const TvixTextPage*>(text, 1, &page)));
    TvixTextPage stored{};
    ASSERT_TRUE(decoder->CopyTextPage(&stored));
    EXPECT_EQ(39u, std::strlen(stored.rows[20]));
    // The other rows are still zero from the initialiser, so clearing this one leaves the page
    // with no text at all.
    std::memset(page.rows[20], 0, sizeof page.rows[20]);
    EXPECT_EQ(S_OK, (CallMethod<HRESULT, const TvixTextPage*>(text, 1, &page)));
    EXPECT_FALSE(decoder->CopyTextPage(&stored)); // an empty page removes the shown one
    text->Release();
}

// The I420 planes libmpeg2 decoded, adjusted by the tables of these settings.
Bytes AdjustedI420(const RefFrame& f, const CPictureAdjust& adjust)
{
    // Apply works in place, so it gets a copy and the reference stays as decoded. The planes are
    // then joined in the order Y, U, V, which is the byte layout of an I420 sample.
    RefFrame a = f;
    adjust.Apply(a.y.data(), a.u.data(), a.v.data(), f.width, f.height);
    Bytes out = a.y;
    out.insert(out.end(), a.u.begin(), a.u.end());
    out.insert(out.end(), a.v.begin(), a.v.end());
    return out;
}

// The expected pictures come from the same table class applied to reference planes, so this checks
// that the decoder passes on each setting and applies it once, not that the tables themselves are
// right.
TEST_F(DecoderChain, PictureSettingsChangeThePicturesAsTheirTablesGive)
{
    Connect(Mpeg2Type(MediaVideo, 704, 480), SubI420);
    ITvixDecSettings* settings = Query<ITvixDecSettings>(TVX_IID_ITvixDecSettings);
    CPictureAdjust adjust;
    // Every value goes to both the filter and the local tables. Changing one side alone makes
    // every comparison below fail.
    settings->SetBrightness(20), adjust.SetBrightness(20);
    settings->SetContrast(1.25), adjust.SetContrast(1.25);
    settings->SetHue(30), adjust.SetHue(30);
    settings->SetSaturation(0.75), adjust.SetSaturation(0.75);
    ASSERT_EQ(S_OK, graph->PauseAll());
    SendAll(SplitChunks(ReadFileBytes(StreamPath("m2_704p.es"))));
    const std::vector<RefFrame> ref = ReadReference(StreamPath("m2_704p.ref"));
    // The counts must agree first, since the loop indexes the samples by reference frame.
    ASSERT_EQ(ref.size(), sink->samples.size());
    for (size_t i = 0; i < ref.size(); ++i)
        ASSERT_TRUE(AdjustedI420(ref[i], adjust) == sink->samples[i].data) << "frame " << i;

    // Without the planar option the planar outputs are refused.
    CMediaType i420;
    ASSERT_EQ(S_OK, decoder->GetMediaType(4, &i420));
    ASSERT_TRUE(IsEqualGUID(SubI420, i420.subtype));
    CMediaType yuy2;
    ASSERT_EQ(S_OK, decoder->GetMediaType(0, &yuy2));
    EXPECT_EQ(S_OK, decoder->CheckTransform(&source->types[0], &i420));
    // The option takes effect on the next check, with no reconnection. YUY2 is packed, so it stays
    // accepted.
    settings->SetBoolOption2(0);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, decoder->CheckTransform(&source->types[0], &i420));
    EXPECT_EQ(S_OK, decoder->CheckTransform(&source->types[0], &yuy2));
    settings->Release();
}

// RGB24 rows, top first, as the grab routine converts these planes.
Bytes GrabbedRows(const RefFrame& f, int w, int h, bool fields)
{
    // Three bytes a pixel and no padding between rows. For 704 x 480 a row is 2112 bytes and the
    // picture 1013760. The source stride passed below is the picture width, because the reference
    // planes have no padding either.
    Bytes out(size_t(w) * 3 * h);
    const bool ok = fields
                        ? Planar420ToRgbFields(w, h, out.data(), w * 3, 24, f.y.data(), f.u.data(), f.v.data(), f.width)
                        : Planar420ToRgb(w, h, out.data(), w * 3, 24, f.y.data(), f.u.data(), f.v.data(), f.width);
    EXPECT_TRUE(ok);
    return out;
}

// A grab is a request: GrabFrame returns at once, and the next picture that is decoded fills in
// the outputs. Hence each case asks first, then sends the stream, then looks at the results.
TEST_F(DecoderChain, GrabTakesTheNextPictureAsRgbRows)
{
    Connect(Mpeg2Type(MediaVideo, 704, 480), SubYuy2);
    ITvixSnapShot* snap = Query<ITvixSnapShot>(TVX_IID_ITvixSnapShot);
    ITvixDecSettings* settings = Query<ITvixDecSettings>(TVX_IID_ITvixDecSettings);
    const std::vector<RefFrame> ref = ReadReference(StreamPath("m2_704p.ref"));
    const std::vector<Bytes> es = WholeStream("m2_704p.es");
    ASSERT_EQ(S_OK, graph->PauseAll());
    // The 0xEE filling shows where writing stopped: the byte just after the picture must still
    // hold it.
    std::vector<BYTE> buffer(TVX_SNAPSHOT_GRAB_BUFFER_BYTES, 0xEE);
    // Mode 4 must use the field conversion and mode 1 the plain one. The end code in the stream
    // flushes each pass, so the second pass starts again with picture 0.
    for (int mode : {1, 4}) {
        settings->SetOptionValue(mode);
        DWORD size = 0, done = 0;
        // The decoder keeps the addresses of size, buffer and done and writes to them during
        // SendAll. They have to stay alive until the grab is served or cancelled.
        ASSERT_EQ(S_OK, snap->GrabFrame(&size, buffer.data(), &done));
        SendAll(es);
        EXPECT_EQ(129u, done) << mode;
        // The width is in the high word and the height in the low word: 704 x 480 gives
        // 0x02C001E0.
        EXPECT_EQ(DWORD(704 << 16 | 480), size) << mode;
        // The first picture of the stream, converted from the same planes.
        const Bytes want = GrabbedRows(ref[0], 704, 480, mode == 4);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), buffer.begin())) << mode;
        EXPECT_EQ(0xEE, buffer[want.size()]) << "past the picture";
    }
    // A null buffer still gets the size and the done flag; one grab per request.
    DWORD size = 0, done = 0;
    ASSERT_EQ(S_OK, snap->GrabFrame(&size, nullptr, &done));
    SendAll(es);
    EXPECT_EQ(129u, done);
    EXPECT_EQ(DWORD(704 << 16 | 480), size);
    // Both are cleared before the stream is sent again without a new request, so a second serving
    // of the old one would show in done.
    size = 0, done = 0;
    SendAll(es);
    EXPECT_EQ(0u, done);
    // A cancelled grab is never served.
    ASSERT_EQ(S_OK, snap->GrabFrame(&size, buffer.data(), &done));
    ASSERT_EQ(S_OK, snap->CancelGrab());
    SendAll(es);
    EXPECT_EQ(0u, done);
    settings->Release();
    snap->Release();
}

// A race between the streaming thread and a caller that reuses its buffer as soon as CancelGrab
// returns. CancelGrab must therefore wait for a copy already under way, besides dropping the
// request.
TEST_F(DecoderChain, AfterCancelGrabTheBufferIsNeverWritten)
{
    Connect(Mpeg2Type(MediaVideo, 704, 480), SubYuy2);
    // The stream runs many times over and the samples are not compared here, so their bytes are
    // not kept.
    sink->keepBytes = 0;
    ITvixSnapShot* snap = Query<ITvixSnapShot>(TVX_IID_ITvixSnapShot);
    const std::vector<Bytes> es = WholeStream("m2_704p.es");
    ASSERT_EQ(S_OK, graph->PauseAll());
    constexpr size_t kPicture = 704 * 3 * 480;
    std::vector<BYTE> buffer(TVX_SNAPSHOT_GRAB_BUFFER_BYTES);
    std::atomic<bool> finished{false};
    int overwritten = 0, served = 0;
    // The grabs run on a second thread while this one streams. Both counters are written only by
    // that thread and read after the join, so they need no atomics.
    std::thread caller([&] {
        for (int k = 0; k < 150; ++k) {
            // These live for one round only. A write after CancelGrab would land in dead stack
            // space as well as in the buffer.
            DWORD size = 0, done = 0;
            snap->GrabFrame(&size, buffer.data(), &done);
            // Waits of 0, 1 and 2 ms in turn move the cancel to different points: before a
            // picture, during the copy and after it.
            Sleep(k % 3);
            snap->CancelGrab();
            // Read after the cancel, when the decoder may no longer write to it. The comparison
            // adds 1 for a served grab and 0 for a cancelled one.
            served += done == 129;
            std::memset(buffer.data(), 0x5A, kPicture);
            // Gives a late copy time to show itself before the pattern is checked.
            Sleep(1);
            // A step of 61 checks 16620 bytes in place of a million. As 61 is not a multiple of 3,
            // the checks fall on all three colour bytes, and they still reach the last byte of the
            // picture.
            for (size_t i = 0; i < kPicture; i += 61)
                if (buffer[i] != 0x5A) {
                    ++overwritten;
                    break;
                }
        }
        finished = true;
    });
    // The flag is looked at between whole passes, so the stream always ends with its end code and
    // pictures keep coming for as long as the caller needs them.
    while (!finished)
        for (const Bytes& chunk : es)
            source->SendBytes(chunk.data(), long(chunk.size()), 0, 1);
    caller.join();
    EXPECT_EQ(0, overwritten) << "of 150 grabs, " << served << " served";
    // Without a single served grab, zero overwrites would prove nothing.
    EXPECT_GT(served, 0) << "no grab met a picture: the race was not run";
    snap->Release();
}

TEST_F(DecoderChain, StatisticsBlackFrameSizesAndSuspension)
{
    Connect(Mpeg2Type(MediaVideo, 704, 480), SubYuy2);
    ITvixDecStatus* status = Query<ITvixDecStatus>(TVX_IID_ITvixDecStatus);
    ITvixDecOption* option = Query<ITvixDecOption>(TVX_IID_ITvixDecOption);
    const std::vector<Bytes> es = WholeStream("m2_704p.es");
    // Taken before the graph starts, so the time measured from here is at least as long as the
    // decoder's own. The number of frames due is then an upper bound, and the percentage worked
    // out from it a lower one.
    const DWORD t0 = timeGetTime();
    ASSERT_EQ(S_OK, graph->PauseAll());
    SendAll(es);
    const size_t frames = sink->samples.size();
    ASSERT_GE(frames, ReadReference(StreamPath("m2_704p.ref")).size());
    DWORD percent = 0;
    ASSERT_EQ(S_OK, status->GetFrameRatePercent(&percent));
    // No more pictures can have been due than the time since the start allows.
    const int64_t due = std::max<int64_t>(1, int64_t(timeGetTime() - t0) * 10000 / 333667);
    // One millisecond is 10000 units of 100 ns and a frame lasts 333667 of them. After 1000 ms, 29
    // frames are due, so 10 delivered frames require at least 34 percent. Decoding faster than
    // real time is capped at 100.
    EXPECT_GE(percent, DWORD(std::min<int64_t>(100, int64_t(frames) * 100 / due)));
    EXPECT_LE(percent, 100u);
    int delivered = 0;
    EXPECT_EQ(S_OK, status->GetDeliveredFrames(&delivered));
    EXPECT_EQ(int(frames), delivered);
    // Reading the counter also resets it, so a second read with no picture in between gives 0.
    EXPECT_EQ(S_OK, status->GetDeliveredFrames(&delivered));
    EXPECT_EQ(0, delivered);

    // 704 wide pictures make a 640 x 240 black frame (announced; this sink
    // keeps its buffers), which restarts the window.
    ASSERT_EQ(S_OK, status->DeliverBlackFrame());
    ASSERT_EQ(frames + 1, sink->samples.size());
    EXPECT_EQ(240, decoder->FormatHeight());
    EXPECT_EQ(1, decoder->SignalState()); // a state still unknown becomes 1
    // The count of frames went back to zero with the window, and the black frame adds nothing to
    // it.
    ASSERT_EQ(S_OK, status->GetFrameRatePercent(&percent));
    EXPECT_EQ(0u, percent);
    EXPECT_EQ(S_OK, status->GetDeliveredFrames(&delivered));
    EXPECT_EQ(0, delivered); // the black frame is not counted

    // Suspended, samples are dropped; then decoding goes on.
    sink->Clear();
    EXPECT_EQ(S_OK, option->SetOption(TRUE));
    SendAll(es);
    EXPECT_TRUE(sink->samples.empty());
    EXPECT_EQ(S_OK, option->SetOption(FALSE));
    SendAll(es);
    // The same number as in the first pass: the dropped data has left nothing behind that adds or
    // loses a picture.
    EXPECT_EQ(frames, sink->samples.size());
    option->Release();
    status->Release();
}

// ---- rate change ----------------------------------------------------------------

TEST_F(DecoderChain, RateChangePropertiesAnswerAsTheirTable)
{
    IKsPropertySet* ks = nullptr;
    ASSERT_EQ(S_OK, PinOf(filter, 0)->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&ks)));
    constexpr HRESULT kUnsupported = HRESULT(0x80070490);
    // In the support column, 1 is get, 2 is set and 3 is both. It tells what a property is
    // declared for, not whether a call succeeds now: property 1 reports 3, yet its Set fails while
    // CorrectTS is off, and property 7 reports get but has no value to give.
    const struct {
        DWORD id;
        HRESULT set, get;
        DWORD support;
    } table[] = {{1, kUnsupported, kUnsupported, 3}, {3, kUnsupported, S_OK, 1},         {5, S_OK, kUnsupported, 2},
                 {6, kUnsupported, S_OK, 1},         {7, kUnsupported, kUnsupported, 1}, {8, S_OK, kUnsupported, 2},
                 {2, kUnsupported, kUnsupported, 0}, {9, kUnsupported, kUnsupported, 0}};
    for (const auto& row : table) {
        BYTE block[16] = {}; // zero: version 0, CorrectTS off, rate 0
        EXPECT_EQ(row.set, ks->Set(PropSetRateChange, row.id, nullptr, 0, block, sizeof block)) << row.id;
        // The rows share one pin, so their order matters. Row 8 sends a zero block and so leaves
        // CorrectTS off for the checks after the loop.
        DWORD got = 0;
        EXPECT_EQ(row.get, ks->Get(PropSetRateChange, row.id, nullptr, 0, block, sizeof block, &got)) << row.id;
        DWORD support = 0;
        EXPECT_EQ(row.support ? S_OK : kUnsupported, ks->QuerySupported(PropSetRateChange, row.id, &support));
        EXPECT_EQ(row.support, support) << row.id;
    }
    LONG maxRate = 0;
    DWORD got = 0;
    EXPECT_EQ(S_OK, ks->Get(PropSetRateChange, 3, nullptr, 0, &maxRate, sizeof maxRate, &got));
    EXPECT_EQ(80000, maxRate);
    // The last argument returns the bytes written: 4 for a single LONG here, 8 for the pair below.
    EXPECT_EQ(4u, got);
    TvxQueryRate full{};
    EXPECT_EQ(S_OK, ks->Get(PropSetRateChange, 6, nullptr, 0, &full, sizeof full, &got));
    EXPECT_EQ(80000, full.lMaxForwardFullFrame);
    EXPECT_EQ(80000, full.lMaxReverseFullFrame);
    EXPECT_EQ(8u, got);
    // Version 0x0101 is accepted and 0x0102 refused, while the zero version in the table was
    // accepted too.
    WORD version = 0x0102;
    EXPECT_EQ(kUnsupported, ks->Set(PropSetRateChange, 5, nullptr, 0, &version, sizeof version));
    version = 0x0101;
    EXPECT_EQ(S_OK, ks->Set(PropSetRateChange, 5, nullptr, 0, &version, sizeof version));

    // Blocks too short for their property, and other sets.
    EXPECT_EQ(E_INVALIDARG, ks->Set(PropSetRateChange, 8, nullptr, 0, &version, 2));
    // CorrectTS is off here, and a full block would get the unsupported code. E_INVALIDARG shows
    // that the length is checked before that state.
    EXPECT_EQ(E_INVALIDARG, ks->Set(PropSetRateChange, 1, nullptr, 0, &maxRate, sizeof maxRate));
    EXPECT_EQ(E_INVALIDARG, ks->Get(PropSetRateChange, 6, nullptr, 0, &maxRate, sizeof maxRate, &got));
    EXPECT_EQ(E_INVALIDARG, ks->Get(PropSetRateChange, 3, nullptr, 0, &version, sizeof version, &got));
    // A foreign property set gives E_NOTIMPL, which lets a caller tell it from an unknown property
    // of the right set.
    EXPECT_EQ(E_NOTIMPL, ks->Set(IID_IUnknown, 1, nullptr, 0, &maxRate, sizeof maxRate));
    EXPECT_EQ(E_NOTIMPL, ks->QuerySupported(IID_IUnknown, 1, &got));
    ks->Release();

    // The sub-picture input answers the rate-change set as "Video" does.
    ASSERT_EQ(S_OK, PinOf(filter, 2)->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&ks)));
    EXPECT_EQ(S_OK, ks->QuerySupported(PropSetRateChange, 1, &got));
    EXPECT_EQ(DWORD(KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET), got);
    EXPECT_EQ(E_NOTIMPL, ks->QuerySupported(IID_IUnknown, 1, &got));
    ks->Release();
}

// The same stream is sent twice, first at normal rate and then at the changed one, and the times
// are compared picture by picture.
TEST_F(DecoderChain, CorrectTsAndRateStretchTimesFromTheBase)
{
    Connect(Mpeg2Type(MediaVideo, 704, 480), SubYuy2);
    IKsPropertySet* ks = nullptr;
    ASSERT_EQ(S_OK, PinOf(filter, 0)->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&ks)));
    const std::vector<Bytes> es = WholeStream("m2_704p.es");
    ASSERT_EQ(S_OK, graph->PauseAll());
    SendAll(es);
    // A copy, not a reference, because the sink's list is emptied two lines below.
    const auto normal = sink->samples;
    ASSERT_GE(normal.size(), 4u);
    sink->Clear();

    TvxSimpleRateChange change{0, 20000};
    // A rate change is refused until CorrectTS has been switched on, so property 8 has to be set
    // before property 1.
    EXPECT_EQ(HRESULT(0x80070490), ks->Set(PropSetRateChange, 1, nullptr, 0, &change, sizeof change));
    LONG on = 1;
    ASSERT_EQ(S_OK, ks->Set(PropSetRateChange, 8, nullptr, 0, &on, sizeof on));
    ASSERT_EQ(S_OK, ks->Set(PropSetRateChange, 1, nullptr, 0, &change, sizeof change));
    // The stream again from time 0: the first picture is the base.
    SendAll(es);
    ASSERT_EQ(normal.size(), sink->samples.size());
    const REFERENCE_TIME base = normal[0].start;
    for (size_t i = 0; i < normal.size(); ++i) {
        // A rate of 20000 doubles the distance from the base. A picture that started 333667 after
        // it now starts 667334 after it, while the first keeps its time. Stops move the same way,
        // so each picture also lasts twice as long.
        EXPECT_EQ(base + (normal[i].start - base) * 2, sink->samples[i].start) << i;
        EXPECT_EQ(base + (normal[i].stop - base) * 2, sink->samples[i].stop) << i;
    }
    ks->Release();
}

// The hook ahead of Receive: S_FALSE ends the call, an error is returned, S_OK
// goes on to the transform pin's checks.
struct HookedPin : CKsPropertyInputPin {
    HookedPin(CTransformFilter* f, HRESULT* hr) : CKsPropertyInputPin(L"hooked", f, hr, L"hooked") {}
    HRESULT PreReceive(IMediaSample*) override { return hook; }
    // The test sets this before each Receive to choose the answer the hook gives.
    HRESULT hook = S_OK;
};

TEST_F(DecoderChain, PreReceiveHookDecidesFirst)
{
    CMemAllocator* allocator = new CMemAllocator(L"hook test", nullptr, nullptr);
    // Base class objects start with a count of 0, so this takes the first reference. The release
    // at the end brings it back to 0 and deletes the allocator.
    allocator->NonDelegatingAddRef();
    ALLOCATOR_PROPERTIES want{1, 64, 1, 0}, got{};
    ASSERT_EQ(S_OK, allocator->SetProperties(&want, &got));
    // The allocator hands out buffers only once it is committed, and its size and count must be
    // set before that.
    ASSERT_EQ(S_OK, allocator->Commit());
    IMediaSample* sample = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    HRESULT hr = S_OK;
    {
        HookedPin pin(decoder, &hr);
        pin.hook = S_FALSE;
        // The hook's S_FALSE becomes S_OK for the caller. Passed on as it is, it would tell the
        // upstream filter to stop sending.
        EXPECT_EQ(S_OK, pin.Receive(sample));
        pin.hook = E_ABORT;
        EXPECT_EQ(E_ABORT, pin.Receive(sample));
        pin.hook = S_OK;
        EXPECT_NE(S_OK, pin.Receive(sample)); // unconnected: the base refuses it
    }
    // The sub-picture pin takes every sample in its hook.
    IMemInputPin* sub = nullptr;
    ASSERT_EQ(S_OK, PinOf(filter, 2)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&sub)));
    EXPECT_EQ(S_OK, sub->Receive(sample));
    sub->Release();
    // The sample returns its buffer to the allocator on release, so it has to go before the
    // allocator does.
    sample->Release();
    allocator->Decommit();
    allocator->NonDelegatingRelease();
}

} // namespace
