// The "SubPicture" pin in the harness: its media types and property set, a
// DVB subtitle stream drawn into the decoded pictures under the shown value
// and byte option 1, DVD units with their palette and highlight, and output
// types that get the overlay at their own layout.
#include "DecoderChain.h"
#include "SubPicturePin.h"
#include "PngWriter.h"
#include "SubtitleStreams.h"

using namespace decodertest;
using namespace subtest;

namespace {

// Subtitle data and a video stream are fed into one decoder, and the pictures that reach the sink
// are checked for the overlay. SubPictureChain sends the subtitle before the video, so the box is
// known when the first picture is decoded. TextChain decodes one stream twice with a text page
// stored in between, and compares the two deliveries. The graph is paused before data is sent, and
// the settings under test are made before the pictures they should affect. The planar DVB and DVD
// checks compare luma with stored reference frames; the text checks measure only the edges of the
// box, so they do not depend on glyph shapes.
constexpr int kPcrPid = 0x100, kSubPid = 0x200;
constexpr int kW = 704, kH = 480;
// The subtitle box: rows 400 to 403, columns 100 to 299, default white.
constexpr int kBoxX = 100, kBoxY = 400, kBoxW = 200, kBoxH = 4;

Bytes DvbSubtitleSample()
{
    // One field of the object: two lines, each a run of 200 pixels in colour 1. The same bytes
    // serve as top and bottom field below, so the two fields interleave to the four rows of kBoxH.
    Bytes top = String2({{1, kBoxW}});
    Append(&top, EndOfLine());
    Append(&top, String2({{1, kBoxW}}));
    Bytes s = PageComposition(1, 10, 0, 1, {{1, kBoxX, kBoxY}});
    // The region is larger than the object placed at its origin. ExpectBox wants the picture
    // unchanged outside the object's 200 x 4 pixels, so the rest of the region must stay
    // transparent.
    Append(&s, RegionComposition(1, 1, 0, 300, 10, 1, 3, {{5, 0, 0}}));
    Append(&s, ObjectData(1, 5, 0, top, top));
    Append(&s, EndOfDisplaySet(1));
    int cc = 0;
    // The first PCR and the subtitle's PTS are both 1000 ms (1000 * 90 ticks of the 90 kHz clock),
    // so the subtitle starts at time 0 relative to the first PCR. IndexWrittenWhileDecoding relies
    // on this.
    Bytes ts = PcrPacket(kPcrPid, 1000);
    Append(&ts, Packetise(SubtitlePes(s, 1000 * 90), kSubPid, &cc));
    Append(&ts, PcrPacket(kPcrPid, 1500));
    return ts;
}

// Leaves the format block empty, so a pin given this type can judge it by major type and subtype
// alone.
CMediaType TypeOf(const GUID& major, const GUID& sub)
{
    CMediaType mt;
    mt.SetType(&major);
    mt.SetSubtype(&sub);
    mt.SetFormatType(&FormatNone);
    return mt;
}

bool InBox(int x, int y)
{
    // Half-open ranges: columns 100 to 299 and rows 400 to 403 are inside, column 300 and row 404
    // are not.
    return x >= kBoxX && x < kBoxX + kBoxW && y >= kBoxY && y < kBoxY + kBoxH;
}

// Adds a second source for the subtitle pin to the video chain. The helpers return void because
// gtest's ASSERT macros need that; results are left in members such as sink->samples.
struct SubPictureChain : DecoderChain {
    CTestSource* subs = nullptr;
    void ConnectSubtitles(const CMediaType& mt)
    {
        subs = new CTestSource({mt}, 4, 1 << 16);
        graph->AddFilter(subs, L"subtitles");
        // Pin 2 is the subtitle input. It is connected directly, so the type passed in is the one
        // under test.
        ASSERT_EQ(S_OK, subs->Connect(PinOf(filter, 2)));
    }
    // Decodes the progressive stream with the DVB subtitle sent first; the
    // frames as the sink got them.
    void RunDvb(const GUID& outSubtype, int shown, int option1)
    {
        Connect(Mpeg2Type(MediaMpeg2Pes, kW, kH), outSubtype);
        ConnectSubtitles(TypeOf(MediaStream, SubMpeg2Transport));
        // The query hands over a reference, which is released as soon as the PIDs are selected;
        // the selection has to outlast it.
        ITvixSubtitleSelect* select = Query<ITvixSubtitleSelect>(TVX_IID_ITvixSubtitleSelect);
        select->SelectSubtitle(kPcrPid, kSubPid);
        select->Release();
        decoder->SetValue(shown);
        decoder->SetBoolOption1(option1);
        // Pausing commits the allocators, without which the sources could get no buffers to send.
        ASSERT_EQ(S_OK, graph->PauseAll());
        const Bytes ts = DvbSubtitleSample();
        // The subtitle goes in first and is complete before any video arrives. Sent later, it
        // would miss the first pictures and ExpectBox would fail on them.
        ASSERT_EQ(S_OK, subs->SendBytes(ts.data(), long(ts.size()), 0, 1));
        SendAll(PesOf("m2_704p.ts"));
    }
};

TEST_F(SubPictureChain, MediaTypesAndDvdProperties)
{
    auto* pin = static_cast<CSubPictureInputPin*>(decoder->GetPin(2));
    // The pairs show that neither GUID decides alone: SubDvdSubpicture is refused under
    // MediaVideo, and SubNone is accepted under MediaMpeg2Sections but refused under MediaStream.
    const struct {
        const GUID *major, *sub;
        bool ok;
    } types[] = {
        {&MediaDvdEncryptedPack, &SubDvdSubpicture, true}, {&MediaMpeg2Pack, &SubDvdSubpicture, true},
        {&MediaMpeg2Pes, &SubDvdSubpicture, true},         {&MediaMpeg2Sections, &SubNone, true},
        {&MediaStream, &SubBdaMpeg2Transport, true},       {&MediaStream, &SubMpeg2Transport, true},
        {&MediaVideo, &SubDvdSubpicture, false},           {&MediaStream, &SubNone, false},
        {&MediaMpeg2Sections, &SubMpeg2Data, false},
    };
    for (const auto& t : types) {
        const CMediaType mt = TypeOf(*t.major, *t.sub);
        EXPECT_EQ(t.ok ? S_OK : VFW_E_TYPE_NOT_ACCEPTED, pin->CheckMediaType(&mt));
    }
    // QueryId returns a string from the COM task allocator, which the caller has to free with
    // CoTaskMemFree.
    LPWSTR id = nullptr;
    ASSERT_EQ(S_OK, pin->QueryId(&id));
    EXPECT_STREQ(L"In", id);
    CoTaskMemFree(id);
    IKsPropertySet* ks = nullptr;
    ASSERT_EQ(S_OK, pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&ks)));
    DWORD support = 0;
    // Properties 0 to 2 can be set but not read, so the support word must be exactly the SET flag,
    // without GET.
    for (DWORD p = 0; p < 3; ++p) {
        EXPECT_EQ(S_OK, ks->QuerySupported(PropSetDvdSubPic, p, &support));
        EXPECT_EQ(DWORD(KSPROPERTY_SUPPORT_SET), support);
    }
    // Property 3 is the first id past the supported ones and must give this exact code, not a
    // general failure.
    EXPECT_EQ(HRESULT(0x80070490), ks->QuerySupported(PropSetDvdSubPic, 3, &support));
    // Sixteen entries of four bytes. The buffer stays this long in the refused calls below, so
    // those refusals rest on the length argument alone: 63 is one byte short of the palette.
    BYTE palette[64] = {};
    EXPECT_EQ(S_OK, ks->Set(PropSetDvdSubPic, 0, nullptr, 0, palette, sizeof palette));
    EXPECT_EQ(E_INVALIDARG, ks->Set(PropSetDvdSubPic, 0, nullptr, 0, palette, 63)) << "short blocks are refused";
    EXPECT_EQ(E_INVALIDARG, ks->Set(PropSetDvdSubPic, 1, nullptr, 0, palette, 23));
    EXPECT_EQ(E_INVALIDARG, ks->Set(PropSetDvdSubPic, 2, nullptr, 0, palette, 3));
    // A null block with an accepted length gives E_POINTER, which keeps a missing block apart from
    // a short one.
    EXPECT_EQ(E_POINTER, ks->Set(PropSetDvdSubPic, 2, nullptr, 0, nullptr, 4));
    ks->Release();
}

// The frames are libmpeg2's decode with the box in white where it is drawn.
void ExpectBox(const std::vector<CTestSink::Received>& got, bool drawn)
{
    const std::vector<RefFrame> ref = ReadReference(StreamPath("m2_704p.ref"));
    // Frames are paired by index below, so a lost or extra delivery must end the check here.
    ASSERT_EQ(ref.size(), got.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        const Bytes& d = got[i].data;
        // Planar 4:2:0 takes 704 * 480 * 3 / 2 = 506880 bytes. A longer buffer is accepted; a
        // shorter one would make the reads below run past its end.
        ASSERT_GE(d.size(), size_t(kW) * kH * 3 / 2);
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Only luma is compared. The reference is addressed by its own width, which may
                // differ from the picture width used for the delivered buffer.
                const int want = drawn && InBox(x, y) ? 235 : ref[i].y[size_t(y) * ref[i].width + x];
                // Wrong pixels are counted, so a misplaced box gives one failure per frame with
                // its size instead of thousands of messages.
                wrong += d[size_t(y) * kW + x] != want;
            }
        EXPECT_EQ(0, wrong) << "frame " << i;
    }
}

TEST_F(SubPictureChain, DvbSubtitleDrawnIntoEveryPicture)
{
    // Both switches are on here. The next two tests turn off one at a time with the same subtitle
    // sent, and each must be enough to hide the box.
    RunDvb(SubI420, 1, 1);
    ExpectBox(sink->samples, true);
}

TEST_F(SubPictureChain, HiddenBySetValueZero)
{
    RunDvb(SubI420, 0, 1);
    ExpectBox(sink->samples, false);
}

TEST_F(SubPictureChain, HiddenByByteOptionOne)
{
    RunDvb(SubI420, 1, 0);
    ExpectBox(sink->samples, false);
}

TEST_F(SubPictureChain, BottomUpRgbGetsTheBoxAtItsRows)
{
    RunDvb(SubRgb32, 1, 1);
    ASSERT_FALSE(sink->samples.empty());
    const Bytes& d = sink->samples[0].data;
    // At four bytes per pixel a row is 2816 bytes, already a multiple of four, so there is no
    // padding and px can step by kW * 4.
    ASSERT_EQ(size_t(kW) * kH * 4, d.size());
    // Rows run upwards in memory: picture row r is buffer row kH - 1 - r.
    auto px = [&](int x, int r) { return d.data() + (size_t(kH - 1 - r) * kW + x) * 4; };
    // The three colour bytes are checked and the fourth is left out. The limit of 250 leaves room
    // for rounding when studio white 235 is scaled to 255.
    for (int c = 0; c < 3; ++c) {
        // The first and last corner pin down the row order: picture rows 400 and 403 are buffer
        // rows 79 and 76. A box drawn without the flip would lie at buffer rows 400 to 403.
        EXPECT_GE(px(kBoxX, kBoxY)[c], 250) << c;
        EXPECT_GE(px(kBoxX + kBoxW - 1, kBoxY + kBoxH - 1)[c], 250) << c;
    }
}

} // namespace

namespace {

TvixTextPage TextPage(std::initializer_list<std::pair<int, const char*>> rows)
{
    // The page starts zeroed, so rows not listed are empty. Copying at most one byte less than the
    // row size keeps the closing zero of a long text.
    TvixTextPage page{};
    for (auto [r, text] : rows)
        std::strncpy(page.rows[r], text, sizeof page.rows[r] - 1);
    return page;
}

// Picture rows and columns where two deliveries of the same picture differ.
struct Changed {
    // All four stay -1 when the pictures are equal; callers test top < 0 for that.
    int top = -1, bottom = -1, left = -1, right = -1; // inclusive
};

Changed Difference(const Bytes& a, const Bytes& b, OutputKind kind, int w, int h, int biHeight, int bitCount)
{
    Changed c;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            bool differs = false;
            if (kind == OutputKind::RGB) {
                // RGB rows are padded to four bytes: 704 pixels at 24 bits are 16896 bits, which
                // gives 528 words or 2112 bytes.
                const size_t pitch = ((size_t(w) * bitCount + 31) / 32) * 4;
                // A positive biHeight means that the bottom row comes first in memory. Converting
                // here lets the callers reason in picture rows for every output type.
                const size_t row = biHeight > 0 ? size_t(h - 1 - r) : size_t(r);
                const size_t at = row * pitch + size_t(x) * size_t(bitCount / 8);
                differs = std::memcmp(&a[at], &b[at], size_t(bitCount / 8)) != 0;
            } else if (kind == OutputKind::YUY2) {
                // Luma sits at the even bytes. Chroma is shared by two pixels, so comparing it
                // could move the left or right edge by one pixel.
                differs = a[(size_t(r) * w + x) * 2] != b[(size_t(r) * w + x) * 2];
            } else {
                // I420 and YV12 both begin with the luma plane and differ only in the order of the
                // chroma planes, which are not read.
                differs = a[size_t(r) * w + x] != b[size_t(r) * w + x];
            }
            if (!differs)
                continue;
            // Rows are visited from the top, so the first hit fixes top and the latest one is
            // bottom. Columns restart on each row and need the minimum and maximum.
            if (c.top < 0)
                c.top = r;
            c.bottom = r;
            c.left = c.left < 0 ? x : std::min(c.left, x);
            c.right = std::max(c.right, x);
        }
    return c;
}

// The delivery of the second pass that shows the picture of sample 1: the
// one that differs from it in the fewest rows.
Changed SecondPassDifference(const std::vector<CTestSink::Received>& got, size_t first, OutputKind kind, int biHeight,
                             int bits)
{
    Changed best;
    // One more than the largest possible count, so even a difference over the full height replaces
    // the initial value.
    int bestRows = kH + 1;
    for (size_t j = first; j < got.size(); ++j) {
        // Difference reads both buffers by the same geometry, so deliveries of another size cannot
        // be compared.
        if (got[j].data.size() != got[1].data.size())
            continue;
        // Another picture of the stream differs in moving content as well as in the box, while the
        // same picture differs in the box alone. An identical delivery counts 0 rows and wins with
        // top at -1, which the tests report as a missing box.
        const Changed c = Difference(got[1].data, got[j].data, kind, kW, kH, biHeight, bits);
        const int rows = c.top < 0 ? 0 : c.bottom + 1 - c.top;
        if (rows < bestRows)
            best = c, bestRows = rows;
    }
    return best;
}

// The first pass is decoded without a page and serves as the reference, so no stored frames or
// known glyphs are needed.
struct TextChain : SubPictureChain {
    // The stream twice: the second time with `page` stored.
    void Run(const GUID& outSubtype, const TvixTextPage& page)
    {
        Connect(Mpeg2Type(MediaMpeg2Pes, kW, kH), outSubtype);
        ASSERT_EQ(S_OK, graph->PauseAll());
        SendAll(PesOf("m2_704p.ts"));
        // Taken before the page is stored: deliveries from this index on are the candidates for
        // showing the box.
        first = sink->samples.size();
        decoder->SetTextPage(&page);
        SendAll(PesOf("m2_704p.ts"));
    }
    size_t first = 0;
};

TEST_F(TextChain, RowsThreeAndTwentyStackAboveTwoEmptyLines)
{
    Run(SubI420, TextPage({{0, "header row is not drawn"}, {3, "Hello"}, {20, "World"}}));
    // Makes sure that sample 1, the reference picture, exists and that there are at least two
    // later deliveries to search.
    ASSERT_GE(sink->samples.size(), first + 2);
    const Changed c = SecondPassDifference(sink->samples, first, OutputKind::I420, -kH, 8);
    ASSERT_GE(c.top, 0) << "no box";
    // With a line height of 16, two lines fill rows 416 to 447 and 32 rows remain below, equal to
    // the box height. A drawn header would make the box three lines high and break this equality.
    const int boxHeight = c.bottom + 1 - c.top;
    EXPECT_EQ(0, boxHeight % 2);
    EXPECT_EQ(kH - (c.bottom + 1), boxHeight) << "two lines, two empty line heights below";
    EXPECT_NEAR(kW - 1 - c.right, c.left, 1) << "centred";
}

TEST_F(TextChain, EmptyPageRemovesTheBox)
{
    Connect(Mpeg2Type(MediaMpeg2Pes, kW, kH), SubI420);
    ASSERT_EQ(S_OK, graph->PauseAll());
    // Both pages are set before any video is sent, so no picture may show the first one and the
    // whole stream must match the reference.
    const TvixTextPage page = TextPage({{5, "Gone soon"}});
    decoder->SetTextPage(&page);
    const TvixTextPage empty{};
    decoder->SetTextPage(&empty);
    SendAll(PesOf("m2_704p.ts"));
    ExpectBox(sink->samples, false);
}

TEST_F(TextChain, EveryOutputTypeGetsTheBoxInsideThePicture)
{
    const struct {
        const GUID* sub;
        OutputKind kind;
        int bits;
    } outputs[] = {{&SubI420, OutputKind::I420, 8},  {&SubYv12, OutputKind::YV12, 8},
                   {&SubYuy2, OutputKind::YUY2, 16}, {&SubRgb32, OutputKind::RGB, 32},
                   {&SubRgb24, OutputKind::RGB, 24}, {&SubRgb565, OutputKind::RGB, 16}};
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.bits);
        // A chain is connected for one output type only, so the fixture is torn down and built
        // again for each. The pairing leaves a live fixture for gtest's own TearDown at the end.
        TearDown();
        SetUp();
        Run(*o.sub, TextPage({{1, "One line of text"}}));
        ASSERT_GE(sink->samples.size(), first + 2);
        // The agreed output type tells by the sign of biHeight whether RGB rows run upwards, which
        // Difference needs.
        const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&decoder->GetPin(1)->CurrentMediaType());
        ASSERT_TRUE(bih);
        const Changed c = SecondPassDifference(sink->samples, first, o.kind, bih->biHeight, o.bits);
        ASSERT_GE(c.top, 0) << "no box";
        const int lineHeight = c.bottom + 1 - c.top;
        // One line this time: with a height of 16 it fills rows 432 to 447, and the 32 rows below
        // are twice that.
        EXPECT_EQ(2 * lineHeight, kH - (c.bottom + 1)) << "picture rows, whatever the memory order";
        EXPECT_NEAR(kW - 1 - c.right, c.left, 1);
    }
}

} // namespace

namespace {

// An I420 picture as a PNG in bin/screenshots (BT.601, studio range).
void SaveI420Png(const char* name, const Bytes& d, int w, int h)
{
    // The result is ignored because the directory may already exist; a real failure shows when the
    // PNG cannot be written.
    CreateDirectoryA("screenshots", nullptr);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    // For 704 x 480 the U plane starts at byte 337920 and the V plane at 422400, each a quarter of
    // the luma size.
    const uint8_t* u = d.data() + size_t(w) * h;
    const uint8_t* v = u + size_t(w / 2) * (h / 2);
    auto clip = [](int x) { return uint8_t(x < 0 ? 0 : x > 255 ? 255 : x); };
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            // Fixed point with 8 fraction bits: 298 / 256 stretches 16..235 to 0..255. White gives
            // 219 * 298 + 128 = 65390, and shifted by 8 that is 255.
            const int Y = (d[size_t(r) * w + x] - 16) * 298;
            const int U = u[size_t(r / 2) * (w / 2) + x / 2] - 128, V = v[size_t(r / 2) * (w / 2) + x / 2] - 128;
            uint8_t* p = &rgb[(size_t(r) * w + x) * 3];
            p[0] = clip((Y + 409 * V + 128) >> 8);
            p[1] = clip((Y - 100 * U - 208 * V + 128) >> 8);
            p[2] = clip((Y + 516 * U + 128) >> 8);
        }
    EXPECT_TRUE(
        tvx::WritePngFile((std::string("screenshots\\") + name + ".png").c_str(), w, h, rgb.data(), size_t(w) * 3));
}

// A DVD unit in a PES with its substream byte: rows 300 to 303, columns 100
// to 299 in the pattern colour, stopped 1.024 s after its start.
Bytes DvdPesSample()
{
    NibbleWriter w;
    for (int i = 0; i < 2; ++i)
        w.Line({{0, 1}});
    // The stop delay of 90 counts units of 1024 ticks at 90 kHz: 90 * 1024 / 90000 = 1.024 s. The
    // pattern colour is the high digit of 0xDC, entry 13, which the test fills in the palette.
    const Bytes unit = DvdUnit(w.bytes, w.bytes, {100, 300, 299, 303}, 0xFE, 0xDC, 0xFF, 0xFF, false, 90);
    // The length counts what follows it: three header bytes, the substream byte 0x20 and the unit,
    // hence size + 4. The flags announce no PTS, so the packet itself carries no time.
    Bytes pes = {0, 0, 1, 0xBD, uint8_t((unit.size() + 4) >> 8), uint8_t(unit.size() + 4), 0x81, 0x00, 0x00, 0x20};
    Append(&pes, unit);
    return pes;
}

TEST_F(SubPictureChain, DvdUnitWithItsPaletteUntilItsStop)
{
    Connect(Mpeg2Type(MediaMpeg2Pes, kW, kH), SubI420);
    ConnectSubtitles(TypeOf(MediaMpeg2Pes, SubDvdSubpicture));
    IKsPropertySet* ks = nullptr;
    ASSERT_EQ(S_OK, PinOf(filter, 2)->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&ks)));
    BYTE palette[64] = {};
    // Byte 1 of an entry is its luma, 210 here, the value the expected blend below uses. Bytes 2
    // and 3 are chroma, which only the screenshot shows.
    palette[13 * 4 + 1] = 210, palette[13 * 4 + 2] = 240, palette[13 * 4 + 3] = 90; // pattern: a warm red
    ASSERT_EQ(S_OK, ks->Set(PropSetDvdSubPic, 0, nullptr, 0, palette, sizeof palette));
    ks->Release();
    ASSERT_EQ(S_OK, graph->PauseAll());
    const Bytes pes = DvdPesSample();
    ASSERT_EQ(S_OK, subs->SendBytes(pes.data(), long(pes.size()), 0, 1));
    SendAll(PesOf("m2_704p.ts"));
    const std::vector<RefFrame> ref = ReadReference(StreamPath("m2_704p.ref"));
    ASSERT_EQ(ref.size(), sink->samples.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        // The stop time of 1.024 s in units of 100 ns. Frames starting at or after it must be
        // plain again.
        const bool due = sink->samples[i].start < 10240000;
        const Bytes& d = sink->samples[i].data;
        int wrong = 0;
        // The window reaches four pixels beyond the box on each side, so a box drawn too large or
        // slightly off is caught too.
        for (int y = 296; y < 308; ++y)
            for (int x = 96; x < 304; ++x) {
                const int y0 = ref[i].y[size_t(y) * ref[i].width + x];
                const bool in = x >= 100 && x < 300 && y >= 300 && y < 304;
                // Full contrast still weighs 15/16: for a picture luma of 50, (-160 * 15) >> 4 is
                // -150 and the result is 200, not 210.
                wrong += d[size_t(y) * kW + x] != (due && in ? y0 - (((y0 - 210) * 15) >> 4) : y0);
            }
        EXPECT_EQ(0, wrong) << "frame " << i << (due ? " (shown)" : " (stopped)");
    }
    SaveI420Png("tvixdec_dvd_subpicture", sink->samples[0].data, kW, kH);
}

TEST_F(SubPictureChain, ScreenshotsOfDvbAndTextSubtitles)
{
    RunDvb(SubI420, 1, 1);
    ASSERT_FALSE(sink->samples.empty());
    SaveI420Png("tvixdec_dvb_subtitle", sink->samples[0].data, kW, kH);
}

TEST_F(TextChain, Screenshot)
{
    Run(SubI420, TextPage({{3, "Telvix text subtitle"}, {20, "rows 3 and 20"}}));
    ASSERT_GT(sink->samples.size(), first + 1);
    // The last delivery comes from the second pass, when the page was already stored.
    SaveI420Png("tvixdec_text_subtitle", sink->samples.back().data, kW, kH);
}

} // namespace

namespace {

TEST_F(SubPictureChain, IndexWrittenWhileDecoding)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string base = std::string(dir) + "tvx_index_live";
    // Files left by an earlier run could satisfy the checks below or add entries. They may be
    // missing, so the results are ignored.
    DeleteFileA((base + ".tsb").c_str());
    DeleteFileA((base + ".tst").c_str());
    // The name is given with its .ts ending but the index is loaded by the bare base, so the
    // decoder has to drop the ending.
    EXPECT_EQ(S_OK, decoder->SetIndexBaseName((base + ".ts").c_str()));
    EXPECT_EQ(S_OK, decoder->EnableIndex(1));
    RunDvb(SubI420, 1, 1);
    // The index is read back only after the stop, which has to end the writing.
    graph->StopAll();
    EXPECT_FALSE(decoder->IndexEnabled()) << "stopping switches writing off";
    std::vector<tvxsub::IndexEntry> entries;
    ASSERT_EQ(1, tvxsub::LoadSubtitleIndex(base, &entries, nullptr));
    ASSERT_EQ(1u, entries.size());
    // The subtitle begins at the first PCR, so its relative time is 0, and loading takes off 1500
    // ms. The stop lies 10 s after the start: 10000 - 1500 = 8500.
    EXPECT_EQ(-1500, entries[0].line.start) << "relative to the first PCR, 1.5 s earlier";
    EXPECT_EQ(10000 - 1500, entries[0].line.stop);
    ASSERT_EQ(1u, entries[0].items.size());
    // Each field keeps its two lines, as built in DvbSubtitleSample.
    EXPECT_EQ(2u, entries[0].items[0].top.size());
    EXPECT_EQ(2u, entries[0].items[0].bottom.size());
    EXPECT_EQ(235, entries[0].items[0].table[1].y) << "the default table is written with the item";
    // A base name too long for the files is refused.
    const std::string longName(300, 'a');
    EXPECT_EQ(E_INVALIDARG, decoder->SetIndexBaseName(longName.c_str()));
}

} // namespace
