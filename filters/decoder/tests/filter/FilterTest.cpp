// CVideoDecoderFilter between the harness source and sink: pins, types,
// decoding of test streams into the renderer's format, the black frame and
// the server registration.
#include "DecoderChain.h"

#include <cstring>

#include "PictureRoutines.h"

namespace {
using namespace tvxguid;
using namespace decodertest;

TEST_F(DecoderChain, FourPinsInTheirOrder)
{
    // The tests look pins up by index, so this order is part of what the filter promises. Both
    // inputs answer to the id "In", which is why an id alone cannot tell them apart.
    const wchar_t* names[] = {L"Video", L"Output", L"SubPicture", L"~CC"};
    const wchar_t* ids[] = {L"In", L"Out", L"In", L"~CC"};
    const PIN_DIRECTION dirs[] = {PINDIR_INPUT, PINDIR_OUTPUT, PINDIR_INPUT, PINDIR_OUTPUT};
    EXPECT_EQ(4, decoder->GetPinCount());
    EXPECT_EQ(nullptr, decoder->GetPin(4));
    for (int i = 0; i < 4; ++i) {
        IPin* pin = PinOf(filter, i);
        ASSERT_NE(nullptr, pin);
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo hands out a counted filter pointer; leaving it unreleased would keep the
        // decoder alive past the test.
        if (info.pFilter)
            info.pFilter->Release();
        EXPECT_STREQ(names[i], info.achName);
        EXPECT_EQ(dirs[i], info.dir);
        LPWSTR id = nullptr;
        ASSERT_EQ(S_OK, pin->QueryId(&id));
        EXPECT_STREQ(ids[i], id);
        // QueryId allocates the string with the COM allocator, and the caller frees it.
        CoTaskMemFree(id);
    }
}

TEST_F(DecoderChain, InputTypesAndOfferedOutputTypes)
{
    // Major type and subtype are judged as a pair: SubMpeg1Packet is taken under MediaVideo but
    // refused under MediaMpeg2Pes, though both halves appear in accepted rows.
    struct {
        const GUID* major;
        const GUID* sub;
        bool ok;
    } inputs[] = {{&MediaDvdEncryptedPack, &SubMpeg2Video, true},
                  {&MediaMpeg2Pack, &SubMpeg2Video, true},
                  {&MediaMpeg2Pes, &SubMpeg2Video, true},
                  {&MediaVideo, &SubMpeg2Video, true},
                  {&MediaVideo, &SubMpeg1Packet, true},
                  {&MediaVideo, &SubMpeg1Payload, true},
                  {&MediaVideo, &SubMpeg2Data, true},
                  {&MediaMpeg2Sections, &SubMpeg2Data, true},
                  {&MediaMpeg2Pes, &SubMpeg1Packet, false},
                  {&MediaVideo, &SubYuy2, false}};
    for (const auto& t : inputs) {
        CMediaType mt;
        mt.SetType(t.major);
        mt.SetSubtype(t.sub);
        EXPECT_EQ(t.ok ? S_OK : VFW_E_TYPE_NOT_ACCEPTED, decoder->CheckInputType(&mt));
    }
    CMediaType probe;
    EXPECT_EQ(E_UNEXPECTED, decoder->GetMediaType(0, &probe)); // input not connected

    // A sequence header in the format gives the size and the aspect: 704 x 480, 4:3.
    const Bytes seq = {0, 0, 1, 0xB3, 0x2C, 0x01, 0xE0, 0x24, 0xFF, 0xFF, 0xE0, 0x18};
    // The format block claims 720 x 576, but the sequence header wins: its first 12 bits of size
    // are 0x2C0 = 704, the next 12 are 0x1E0 = 480, and the upper nibble of 0x24 is aspect code 2,
    // meaning 4:3.
    Connect(Mpeg2Type(MediaMpeg2Pes, 720, 576, seq), SubYuy2);
    // Every entry is offered twice, first with a VIDEOINFOHEADER2 and then with a VIDEOINFOHEADER,
    // so position p belongs to entry p / 2 and the 14 entries give 28 positions. The list order is
    // the decoder's order of preference as a renderer sees it.
    const GUID* subtypes[] = {&SubYuy2,   &SubYv12,   &SubI420,   &SubIyuv,  &SubArgb32, &SubRgb32,  &SubRgb24,
                              &SubRgb565, &SubRgb555, &SubArgb32, &SubRgb32, &SubRgb24,  &SubRgb565, &SubRgb555};
    for (int p = 0; p < 28; ++p) {
        CMediaType mt;
        ASSERT_EQ(S_OK, decoder->GetMediaType(p, &mt)) << p;
        EXPECT_TRUE(IsEqualGUID(*subtypes[p / 2], mt.subtype)) << p;
        // From entry 9 on the RGB types come round again, this time with three DWORD colour masks
        // behind the header. Position 18 is thus 112 + 12 = 124 bytes and position 19 is 88 + 12 =
        // 100.
        const bool bitfields = p >= 18;
        EXPECT_EQ((p & 1 ? 88u : 112u) + (bitfields ? 12u : 0u), mt.cbFormat) << p;
        const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&mt);
        EXPECT_EQ(704, bih->biWidth);
        EXPECT_EQ(480, bih->biHeight);
        // For YUY2 this is 480 * 16 * 704 / 8 = 675840 bytes.
        EXPECT_EQ(DWORD(480 * bih->biBitCount * 704 / 8), bih->biSizeImage);
        // Even positions alone are checked for the aspect, as the older header has no fields for
        // it.
        if (!(p & 1)) {
            const VIDEOINFOHEADER2* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
            EXPECT_EQ(4u, v->dwPictAspectRatioX);
            EXPECT_EQ(3u, v->dwPictAspectRatioY);
        }
        // Being offered does not mean being accepted. Both RGB555 entries, 8 and 13, are refused,
        // and the planar entries 1 to 3 are refused when the adapter class is 3.
        const bool accepted = p / 2 != 8 && p / 2 != 13 && (decoder->AdapterClass() != 3 || p / 2 < 1 || p / 2 > 3);
        EXPECT_EQ(accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED, decoder->CheckTransform(&source->types[0], &mt)) << p;
    }
    CMediaType past;
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, decoder->GetMediaType(28, &past));
    EXPECT_EQ(E_INVALIDARG, decoder->GetMediaType(-1, &past));
    // The sub-picture pin refuses types until its path exists.
    CMediaType any = source->types[0];
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, source->OutputPin()->QueryAccept(&any) == S_OK
                                           ? static_cast<CBasePin*>(decoder->GetPin(2))->CheckMediaType(&any)
                                           : VFW_E_TYPE_NOT_ACCEPTED);
}

// Expected YUY2 of a reference frame after the decoder's mode-0 blend.
Bytes BlendedYuy2(const RefFrame& f, int w, int h)
{
    // Buffers and strides follow the reference's own width, which may be larger than w, while the
    // blend covers just w columns. Chroma has half the columns and half the rows.
    Bytes y(size_t(f.width) * h), u(size_t(f.width / 2) * h / 2), v(u.size()), out(size_t(w) * 2 * h);
    BlendDeinterlacePlane(y.data(), f.y.data(), nullptr, w, h, f.width);
    BlendDeinterlacePlane(u.data(), f.u.data(), nullptr, w / 2, h / 2, f.width / 2);
    BlendDeinterlacePlane(v.data(), f.v.data(), nullptr, w / 2, h / 2, f.width / 2);
    EXPECT_TRUE(Planar420ToYuy2(w, h, out.data(), w * 2, y.data(), u.data(), v.data(), f.width));
    return out;
}

TEST_F(DecoderChain, DecodesTransportStreamPesIntoYuy2)
{
    Connect(Mpeg2Type(MediaMpeg2Pes, 720, 576), SubYuy2);
    ASSERT_EQ(S_OK, graph->PauseAll());
    SendAll(PesOf("m2_720i.ts"));
    const std::vector<RefFrame> ref = ReadReference(StreamPath("m2_720i.ref"));
    ASSERT_EQ(ref.size(), sink->samples.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        const auto& s = sink->samples[i];
        ASSERT_EQ(size_t(720 * 576 * 2), s.data.size());
        ASSERT_TRUE(BlendedYuy2(ref[i], 720, 576) == s.data) << "frame " << i;
        EXPECT_EQ(S_OK, s.timeResult);
        // One input time stamp, 0, serves the whole stream: picture 2 must run from 800000 to
        // 1200000 with no gap to its neighbours.
        EXPECT_EQ(REFERENCE_TIME(i) * 400000, s.start);
        EXPECT_EQ(REFERENCE_TIME(i + 1) * 400000, s.stop);
        EXPECT_FALSE(s.discontinuity);
    }
    EXPECT_EQ(int(ref.size()), decoder->TakeDeliveredFrames());
    // Taking the count also clears it, so a second call right after the first finds nothing.
    EXPECT_EQ(0, decoder->TakeDeliveredFrames());
}

// Bytes of the sink allocator's memory right behind each of its buffers: the
// next buffer's prefix, or the block's tail after the last.
constexpr LONG kGuardBytes = 4096;
constexpr BYTE kGuard = 0xA5;

std::vector<IMediaSample*> TakeAll(IMemAllocator* allocator)
{
    std::vector<IMediaSample*> all;
    IMediaSample* s = nullptr;
    // AM_GBF_NOWAIT makes GetBuffer fail once the pool is empty, where it would otherwise block
    // for good. The allocator must be committed, and the caller has to release every sample it
    // gets.
    while (allocator->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT) == S_OK)
        all.push_back(s);
    return all;
}

TEST_F(DecoderChain, NarrowStreamNeverWritesPastItsSamples)
{
    // 702 pixels round up to 704 in the converters; each output sample of the
    // 702-wide format holds exactly its rows, and nothing is written behind it.
    Connect(Mpeg2Type(MediaVideo, 702, 576), SubYuy2);
    // Two buffers of 702 * 2 * 576 = 808704 bytes, with the guard area as prefix. This has to be
    // settled before the graph is paused, since a committed allocator takes no new properties.
    ALLOCATOR_PROPERTIES want{2, 702 * 2 * 576, 1, kGuardBytes}, got{};
    ASSERT_EQ(S_OK, sink->OwnAllocator()->SetProperties(&want, &got));
    // An allocator may grant something other than what was asked; without the full prefix the fill
    // below would run into memory that is not spare.
    ASSERT_EQ(kGuardBytes, got.cbPrefix);
    ASSERT_EQ(S_OK, graph->PauseAll());
    std::vector<IMediaSample*> buffers = TakeAll(sink->OwnAllocator());
    ASSERT_EQ(2u, buffers.size());
    for (IMediaSample* b : buffers) {
        BYTE* p = nullptr;
        ASSERT_EQ(S_OK, b->GetPointer(&p));
        ASSERT_EQ(want.cbBuffer, b->GetSize());
        std::memset(p + b->GetSize(), kGuard, kGuardBytes);
        // The buffers must go back before decoding starts, or the decoder would find the pool
        // empty and wait.
        b->Release();
    }
    std::vector<Bytes> chunks = SplitChunks(ReadFileBytes(StreamPath("m2_702p.es")));
    SendAll(chunks);
    const std::vector<RefFrame> ref = ReadReference(StreamPath("m2_702p.ref"));
    ASSERT_EQ(ref.size(), sink->samples.size());
    // This stream's pictures are expected as plainly converted, without the blend used for the
    // interlaced stream.
    const RefFrame& f = ref[1];
    Bytes want1(702 * 2 * 576);
    ASSERT_TRUE(Planar420ToYuy2(702, 576, want1.data(), 702 * 2, f.y.data(), f.u.data(), f.v.data(), f.width));
    EXPECT_TRUE(want1 == sink->samples[1].data);
    buffers = TakeAll(sink->OwnAllocator());
    // Getting both buffers again shows that neither the decoder nor the sink still holds one, so
    // both guard areas are examined.
    ASSERT_EQ(2u, buffers.size());
    for (IMediaSample* b : buffers) {
        BYTE* p = nullptr;
        b->GetPointer(&p);
        const Bytes behind(p + b->GetSize(), p + b->GetSize() + kGuardBytes);
        EXPECT_TRUE(behind == Bytes(kGuardBytes, kGuard)) << "written past the sample";
        b->Release();
    }
}

// The plain Video Renderer keeps its size: a picture bigger than it is
// dropped (never written cropped into its buffer); pictures that fit go in.
TEST_F(DecoderChain, PlainRendererDropsPicturesBiggerThanItsFormat)
{
    Connect(Mpeg2Type(MediaVideo, 352, 288), SubRgb32, FormatVideoInfo, true);
    ASSERT_EQ(S_OK, graph->PauseAll());
    SendAll(SplitChunks(ReadFileBytes(StreamPath("m2_704p.es"))));
    EXPECT_TRUE(sink->samples.empty()) << sink->samples.size() << " cropped pictures delivered";
    // A dropped picture must not be counted as delivered either.
    EXPECT_EQ(0, decoder->TakeDeliveredFrames());
}

TEST_F(DecoderChain, PlainRendererTakesPicturesThatFitItsFormat)
{
    Connect(Mpeg2Type(MediaVideo, 720, 576), SubRgb32, FormatVideoInfo, true);
    ASSERT_EQ(S_OK, graph->PauseAll());
    SendAll(SplitChunks(ReadFileBytes(StreamPath("m2_704p.es"))));
    const size_t frames = ReadReference(StreamPath("m2_704p.ref")).size();
    // 704 columns fit into 720, so no picture is lost, and every sample keeps the renderer's full
    // size of 720 * 576 * 4 bytes.
    ASSERT_EQ(frames, sink->samples.size());
    for (const auto& s : sink->samples)
        EXPECT_EQ(size_t(720 * 576 * 4), s.data.size());
    EXPECT_EQ(long(frames), long(decoder->TakeDeliveredFrames()));
}

TEST_F(DecoderChain, BlackFrameIsBlackAndWaitsForTheNextIPicture)
{
    Connect(Mpeg2Type(MediaMpeg2Pes, 720, 576), SubYuy2);
    ASSERT_EQ(S_OK, graph->PauseAll());
    std::vector<Bytes> pes = PesOf("m2_720i.ts");
    // Half of the stream puts the decoder in the middle of its work, with pictures already shown,
    // before the black frame is asked for.
    SendAll(std::vector<Bytes>(pes.begin(), pes.begin() + pes.size() / 2));
    const size_t before = sink->samples.size();
    ASSERT_EQ(S_OK, decoder->DeliverBlackFrame());
    ASSERT_EQ(before + 1, sink->samples.size());
    const auto& black = sink->samples.back();
    EXPECT_TRUE(black.discontinuity);
    ASSERT_GE(black.data.size(), 8u);
    // YUY2 alternates luma and chroma bytes. Black is luma 16 with neutral chroma 128; zeros
    // throughout would show as green.
    for (size_t i = 0; i < black.data.size(); i += 2) {
        ASSERT_EQ(16, black.data[i]) << i;
        ASSERT_EQ(128, black.data[i + 1]) << i;
    }
}

// A seek back into the first GOP while libmpeg2 holds the second GOP's I
// picture: after a flush (with the samples after it unmarked, as a source
// may send them), a marked sample or a black frame, the renderer gets
// nothing of the old position and no picture decoded against it, only the
// clean pictures from the next I picture on.
TEST_F(DecoderChain, AfterAFlushADiscontinuityOrABlackFrameOnlyCleanPicturesFromTheNextIPicture)
{
    enum class Break {
        Flush,
        Discontinuity,
        BlackFrame
    };
    const std::vector<CodedPicture> coded = SplitPictures(ReadFileBytes(StreamPath("m2_720i.es")));
    const std::vector<RefFrame> ref = ReadReference(StreamPath("m2_720i.ref"));
    // Twelve coded pictures, ten of which the clean decode shows.
    ASSERT_EQ(12u, coded.size());
    ASSERT_EQ(10u, ref.size());
    const size_t secondI = 4, secondIShown = 6; // GOPs of 6 with two B pictures
    ASSERT_EQ(1, coded[secondI].codingType);
    ASSERT_EQ(2, coded[1].codingType);
    for (Break way : {Break::Flush, Break::Discontinuity, Break::BlackFrame}) {
        SCOPED_TRACE(int(way));
        // gtest runs SetUp and TearDown once per test, so later rounds renew the chain by hand.
        // The first round uses gtest's chain, and gtest takes down the last.
        if (way != Break::Flush) { // a fresh chain for each way
            TearDown();
            SetUp();
        }
        Connect(Mpeg2Type(MediaVideo, 720, 576), SubYuy2);
        ASSERT_EQ(S_OK, graph->PauseAll());
        REFERENCE_TIME t = 0;
        // The result is returned and asserted by the caller, since an ASSERT inside would not
        // compile in a lambda that returns a value.
        auto send = [&](size_t k, bool discontinuity) {
            CTestSource::Sample s;
            s.data = coded[k].data;
            s.timed = true;
            s.start = t;
            s.stop = t + 1;
            s.discontinuity = discontinuity;
            t += 400000;
            return source->Send(s);
        };
        for (size_t k = 0; k <= secondI; ++k) {
            ASSERT_EQ(S_OK, send(k, false));
        }
        ASSERT_FALSE(sink->samples.empty());
        if (way == Break::Flush) {
            ASSERT_EQ(S_OK, source->BeginFlush());
            ASSERT_EQ(S_OK, source->EndFlush());
            EXPECT_EQ(1, sink->endFlushes);
        }
        if (way == Break::BlackFrame) {
            ASSERT_EQ(S_OK, decoder->DeliverBlackFrame());
        }
        // Taken after the break, so that neither the old pictures nor the black frame count among
        // those checked below.
        const size_t before = sink->samples.size();
        for (size_t k = 1; k < coded.size(); ++k) {
            ASSERT_EQ(S_OK, send(k, way == Break::Discontinuity && k == 1));
        }
        // Of the 10 reference pictures the first 6 must be missing, which leaves 4: numbers 6 to
        // 9, compared in that order.
        ASSERT_EQ(before + ref.size() - secondIShown, sink->samples.size());
        for (size_t i = before; i < sink->samples.size(); ++i) {
            ASSERT_TRUE(BlendedYuy2(ref[secondIShown + i - before], 720, 576) == sink->samples[i].data)
                << "picture " << i - before;
        }
    }
}

TEST(TvixDecServer, RegistersCreatesAndUnregisters)
{
    // COM has to be running on this thread before the class can be created, and it is closed again
    // as the last step.
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    HMODULE dll = LoadLibraryW(L"TvixDec.ax");
    ASSERT_NE(nullptr, dll);
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto reg = reinterpret_cast<Entry>(GetProcAddress(dll, "DllRegisterServer"));
    auto unreg = reinterpret_cast<Entry>(GetProcAddress(dll, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);
    ASSERT_EQ(S_OK, reg());
    IBaseFilter* f = nullptr;
    // Creation goes through the registry entries just written, not through the module handle, so
    // it shows that the registration itself works.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TvixVideoDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&f)));
    FILTER_INFO info{};
    f->QueryFilterInfo(&info);
    IEnumPins* pins = nullptr;
    f->EnumPins(&pins);
    // Five slots for four pins: a surplus pin would be seen in n and not cut off.
    IPin* all[5] = {};
    ULONG n = 0;
    pins->Next(5, all, &n);
    EXPECT_EQ(4u, n);
    for (ULONG i = 0; i < n; ++i)
        all[i]->Release();
    pins->Release();
    // The pins and the enumerator are released before the filter they belong to, and everything is
    // released before the library may be unloaded.
    f->Release();
    ASSERT_EQ(S_OK, unreg());
    // The module is still loaded at this point, so the failure has to come from the removed
    // registry entries.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_TvixVideoDecoder, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IBaseFilter, reinterpret_cast<void**>(&f)));
    CoFreeUnusedLibraries();
    CoUninitialize();
}

} // namespace
