// The decoding loop on streams made by ffmpeg (and the field-picture
// writer), compared with libmpeg2's own decode, and the time-stamp rules.
#include "Mpeg2Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "CpuFeatures.h"
#include "OutputConvert.h"
#include "PictureRoutines.h"
#include "StreamFiles.h"

extern "C" {
#include <inttypes.h>
#include "mpeg2.h"
}

namespace {
using namespace tvxdec;

struct Captured {
    int64_t start, stop;
    uint32_t flags;
    int width, height;
    Bytes y, u, v; // picture region only
};

struct CaptureSink : IPictureSink {
    int mode = 1;
    long failNext = 0;
    int sequences = 0;
    std::vector<Captured> pictures;
    int DeinterlaceMode() override { return mode; }
    void OnSequence() override { ++sequences; }
    long DeliverPicture(const DecodedPicture& p) override
    {
        if (failNext) {
            const long hr = failNext;
            failNext = 0;
            return hr;
        }
        Captured c{p.start, p.stop, p.flags, p.width, p.height, {}, {}, {}};
        for (int r = 0; r < p.height; ++r)
            c.y.insert(c.y.end(), p.y + r * p.stride, p.y + r * p.stride + p.width);
        for (int r = 0; r < p.height / 2; ++r) {
            c.u.insert(c.u.end(), p.u + r * (p.stride / 2), p.u + r * (p.stride / 2) + p.width / 2);
            c.v.insert(c.v.end(), p.v + r * (p.stride / 2), p.v + r * (p.stride / 2) + p.width / 2);
        }
        pictures.push_back(std::move(c));
        return 0;
    }
};

// Reference frame cropped to the picture size.
Captured Crop(const RefFrame& f, int w, int h)
{
    Captured c{0, 0, 0, w, h, {}, {}, {}};
    for (int r = 0; r < h; ++r)
        c.y.insert(c.y.end(), &f.y[r * f.width], &f.y[r * f.width] + w);
    for (int r = 0; r < h / 2; ++r) {
        c.u.insert(c.u.end(), &f.u[r * f.width / 2], &f.u[r * f.width / 2] + w / 2);
        c.v.insert(c.v.end(), &f.v[r * f.width / 2], &f.v[r * f.width / 2] + w / 2);
    }
    return c;
}

std::vector<Bytes> Samples(const std::string& name, const std::string& container)
{
    const Bytes file = ReadFileBytes(StreamPath(name + "." + container));
    if (container == "ps")
        return SplitPacks(file);
    if (container == "ts")
        return TransportPes(file, 0x100);
    return SplitChunks(file);
}

// Feeds samples; every sample carries a time when `stampAll`, else only the first.
void Feed(CMpeg2Engine& engine, const std::vector<Bytes>& samples, VideoSubtype type, bool stampAll = false)
{
    int64_t t = 0;
    for (size_t i = 0; i < samples.size(); ++i, t += 400000) {
        InputSample s{samples[i].data(), samples[i].size(), i == 0 || stampAll, t, false};
        ASSERT_EQ(0, engine.Decode(s, type));
    }
}

struct StreamCase {
    const char* name;
    const char* container;
    VideoSubtype type;
    int width, height;
};

void DecodeAndCompare(const StreamCase& c)
{
    const std::vector<RefFrame> ref = ReadReference(StreamPath(std::string(c.name) + ".ref"));
    ASSERT_FALSE(ref.empty()) << "no reference decode for " << c.name;
    const std::vector<Bytes> samples = Samples(c.name, c.container);
    ASSERT_FALSE(samples.empty());
    CaptureSink sink;
    CMpeg2Engine engine(&sink);
    ASSERT_TRUE(engine.Create());
    engine.Reset(nullptr, 0);
    Feed(engine, samples, c.type);
    ASSERT_EQ(ref.size(), sink.pictures.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        const Captured& got = sink.pictures[i];
        ASSERT_EQ(c.width, got.width);
        ASSERT_EQ(c.height, got.height);
        const Captured want = Crop(ref[i], c.width, c.height);
        ASSERT_TRUE(want.y == got.y && want.u == got.u && want.v == got.v) << "frame " << i;
    }
}

class DecodeStreams : public testing::TestWithParam<StreamCase> {};
// libmpeg2's MMX code without its SSE2 IDCT (its plain C IDCT rounds
// otherwise and matches no SIMD decode). The acceleration is chosen once per
// process, before the first decoder; each case runs in a process of its own.
class MmxDecodeStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(DecodeStreams, PlanesEqualLibmpeg2sOwnDecode)
{
    DecodeAndCompare(GetParam());
}

TEST_P(MmxDecodeStreams, PlanesEqualLibmpeg2sOwnDecode)
{
    const uint32_t mmx = MPEG2_ACCEL_X86_MMX | MPEG2_ACCEL_X86_MMXEXT;
    if ((CpuFeatureFlags & (CPU_MMX | CPU_MMXEXT)) != (CPU_MMX | CPU_MMXEXT))
        GTEST_SKIP() << "no MMX extensions";
    CMpeg2Engine::ForceAcceleration(mmx);
    if (CMpeg2Engine::Acceleration() != mmx)
        GTEST_SKIP() << "acceleration chosen earlier in this process";
    DecodeAndCompare(GetParam());
}

TEST(EngineAcceleration, Sse2WhereTheProcessorHasIt)
{
    if (!(CpuFeatureFlags & CPU_SSE2))
        GTEST_SKIP() << "no SSE2";
    EXPECT_TRUE(CMpeg2Engine::Acceleration() & MPEG2_ACCEL_X86_SSE2);
    EXPECT_STREQ("Use SSE2\n", CMpeg2Engine::AccelerationTrace());
}

const StreamCase kStreams[] = {StreamCase{"m1_352p", "es", VideoSubtype::Mpeg1Payload, 352, 288},
                               StreamCase{"m1_352p", "ps", VideoSubtype::Mpeg1Packet, 352, 288},
                               StreamCase{"m2_720i", "es", VideoSubtype::Mpeg2Video, 720, 576},
                               StreamCase{"m2_720i", "ps", VideoSubtype::Mpeg2Video, 720, 576},
                               StreamCase{"m2_720i", "ts", VideoSubtype::Mpeg2Video, 720, 576},
                               StreamCase{"m2_704p", "ps", VideoSubtype::Mpeg2Video, 704, 480},
                               StreamCase{"m2_704p", "ts", VideoSubtype::Mpeg2Video, 704, 480},
                               StreamCase{"m2_702p", "es", VideoSubtype::Mpeg2Video, 702, 576},
                               StreamCase{"m2_1920i", "ts", VideoSubtype::Mpeg2Video, 1920, 1080},
                               StreamCase{"m2_fields", "es", VideoSubtype::Mpeg2Video, 720, 576}};
std::string CaseName(const testing::TestParamInfo<StreamCase>& i)
{
    return std::string(i.param.name) + "_" + i.param.container;
}
INSTANTIATE_TEST_SUITE_P(Streams, DecodeStreams, testing::ValuesIn(kStreams), CaseName);
INSTANTIATE_TEST_SUITE_P(Streams, MmxDecodeStreams, testing::ValuesIn(kStreams), CaseName);

struct Decoded {
    CaptureSink sink;
    CMpeg2Engine engine{&sink};
    explicit Decoded(int mode)
    {
        sink.mode = mode;
        EXPECT_TRUE(engine.Create());
        engine.Reset(nullptr, 0);
    }
};

TEST(EngineTiming, FirstPictureTakesTheStampAndTheRestArePredicted)
{
    for (auto [name, period] :
         {std::pair<const char*, int64_t>{"m2_720i", 400000}, {"m2_704p", 333666}, {"m2_fields", 400000}}) {
        Decoded d(1);
        Feed(d.engine, Samples(name, "es"), VideoSubtype::Mpeg2Video);
        EXPECT_EQ(period, d.engine.FramePeriod());
        ASSERT_FALSE(d.sink.pictures.empty());
        for (size_t i = 0; i < d.sink.pictures.size(); ++i) {
            // Field pairs advance by a whole period as well.
            EXPECT_EQ(int64_t(i) * period, d.sink.pictures[i].start) << name << " picture " << i;
            EXPECT_EQ(int64_t(i + 1) * period, d.sink.pictures[i].stop) << name << " picture " << i;
        }
    }
}

TEST(EngineTiming, StampGoesToTheFirstPictureParsedInItsSample)
{
    // One sample per picture start: every coded picture gets its own stamp, so
    // display times follow the coded order's stamps through the reordering.
    const Bytes es = ReadFileBytes(StreamPath("m2_704p.es"));
    std::vector<size_t> cuts = {0};
    for (size_t i = 4; i + 4 <= es.size(); ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && (es[i + 3] == 0x00 || es[i + 3] == 0xB3)) {
            if (es[i + 3] == 0x00 && i >= 4 && cuts.back() + 64 < i)
                cuts.push_back(i);
        }
    Decoded d(1);
    std::vector<int64_t> stamps;
    for (size_t k = 0; k < cuts.size(); ++k) {
        const size_t end = k + 1 < cuts.size() ? cuts[k + 1] : es.size();
        const int64_t t = 1000000 + int64_t(k) * 10; // distinct, easy to tell apart
        // Every other sample is split in two: its second half holds slices only,
        // and the stamp it carries must stay unused.
        const size_t mid = cuts[k] + (end - cuts[k]) * 3 / 4;
        InputSample a{&es[cuts[k]], mid - cuts[k], true, t, false};
        InputSample b{&es[mid], end - mid, true, 5, false};
        ASSERT_EQ(0, d.engine.Decode(a, VideoSubtype::Mpeg2Video));
        ASSERT_EQ(0, d.engine.Decode(b, VideoSubtype::Mpeg2Video));
        stamps.push_back(t);
    }
    ASSERT_GE(d.sink.pictures.size(), 4u);
    for (const Captured& p : d.sink.pictures) {
        EXPECT_NE(5, p.start);
        EXPECT_TRUE(std::find(stamps.begin(), stamps.end(), p.start) != stamps.end()) << p.start;
    }
}

TEST(EngineTiming, NothingBeforeTheFirstStampNorAfterADiscontinuityUntilAnIPicture)
{
    const std::vector<Bytes> samples = Samples("m2_720i", "es");
    Decoded d(1);
    // Unstamped samples after a reset deliver nothing.
    for (size_t i = 0; i < samples.size() / 4; ++i) {
        InputSample s{samples[i].data(), samples[i].size(), false, 0, false};
        d.engine.Decode(s, VideoSubtype::Mpeg2Video);
    }
    EXPECT_TRUE(d.sink.pictures.empty());
    // A stamped discontinuity in the first GOP: the first delivered picture is
    // the second GOP's I picture.
    bool first = true;
    for (size_t i = samples.size() / 4; i < samples.size(); ++i) {
        InputSample s{samples[i].data(), samples[i].size(), true, int64_t(i) * 400000, first};
        d.engine.Decode(s, VideoSubtype::Mpeg2Video);
        first = false;
    }
    ASSERT_FALSE(d.sink.pictures.empty());
    EXPECT_EQ(uint32_t(PIC_FLAG_CODING_TYPE_I), d.sink.pictures[0].flags & PIC_MASK_CODING_TYPE);
    EXPECT_LT(d.sink.pictures.size(), 10u);
}

// A seek back into the middle of the first GOP after the second GOP's I
// picture was decoded (and is still held back by libmpeg2): nothing of the
// stream before the break is shown, nor the pictures decoded against its
// references, until the next I picture; from there on every picture is
// libmpeg2's own clean decode. The break comes as a marked sample or from
// the filter (a flush, a black frame).
TEST(EngineBreaks, NothingFromBeforeTheBreakNorDecodedAgainstItUntilTheNextIPicture)
{
    const std::vector<CodedPicture> coded = SplitPictures(ReadFileBytes(StreamPath("m2_720i.es")));
    const std::vector<RefFrame> ref = ReadReference(StreamPath("m2_720i.ref"));
    // Twelve coded pictures, ten of which the clean decode shows.
    ASSERT_EQ(12u, coded.size());
    ASSERT_EQ(10u, ref.size());
    // The second GOP's I picture, in coded order and in display order (GOPs of 6).
    size_t secondI = 0;
    for (size_t k = 1; k < coded.size() && !secondI; ++k)
        if (coded[k].codingType == 1)
            secondI = k;
    ASSERT_GT(secondI, 1u);
    ASSERT_EQ(2, coded[1].codingType);
    const size_t secondIShown = 6;
    for (bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked sample" : "break from the filter");
        Decoded d(1);
        int64_t t = 0;
        for (size_t k = 0; k <= secondI; ++k, t += 400000) {
            InputSample s{coded[k].data.data(), coded[k].data.size(), true, t, false};
            ASSERT_EQ(0, d.engine.Decode(s, VideoSubtype::Mpeg2Video));
        }
        const size_t before = d.sink.pictures.size();
        ASSERT_GT(before, 0u);
        if (!marked)
            d.engine.BreakStream();
        for (size_t k = 1; k < coded.size(); ++k, t += 400000) {
            InputSample s{coded[k].data.data(), coded[k].data.size(), true, t, marked && k == 1};
            ASSERT_EQ(0, d.engine.Decode(s, VideoSubtype::Mpeg2Video));
        }
        ASSERT_EQ(before + ref.size() - secondIShown, d.sink.pictures.size());
        EXPECT_EQ(uint32_t(PIC_FLAG_CODING_TYPE_I), d.sink.pictures[before].flags & PIC_MASK_CODING_TYPE);
        for (size_t i = before; i < d.sink.pictures.size(); ++i) {
            const Captured& got = d.sink.pictures[i];
            const Captured want = Crop(ref[secondIShown + i - before], 720, 576);
            ASSERT_TRUE(want.y == got.y && want.u == got.u && want.v == got.v) << "picture " << i - before;
        }
    }
}

TEST(EngineModes, ModeZeroCopiesProgressiveAndBlendsInterlaced)
{
    for (auto [name, w, h, progressive] :
         {std::tuple<const char*, int, int, bool>{"m2_704p", 704, 480, true}, {"m2_720i", 720, 576, false}}) {
        const std::vector<RefFrame> ref = ReadReference(StreamPath(std::string(name) + ".ref"));
        Decoded d(0);
        Feed(d.engine, Samples(name, "es"), VideoSubtype::Mpeg2Video);
        ASSERT_EQ(ref.size(), d.sink.pictures.size());
        Captured want = Crop(ref[1], w, h);
        if (!progressive) {
            Bytes blended(want.y.size());
            BlendDeinterlacePlane(blended.data(), want.y.data(), nullptr, w, h, w);
            want.y = blended;
        }
        EXPECT_TRUE(want.y == d.sink.pictures[1].y) << name;
    }
}

TEST(EngineModes, LineDoublingDeliversEachFieldForHalfAPeriod)
{
    // 720i is top field first, 1920i bottom field first.
    for (auto [name, w, h, topFirst] :
         {std::tuple<const char*, int, int, bool>{"m2_720i", 720, 576, true}, {"m2_1920i", 1920, 1080, false}}) {
        const std::vector<RefFrame> ref = ReadReference(StreamPath(std::string(name) + ".ref"));
        Decoded d(3);
        Feed(d.engine, Samples(name, "es"), VideoSubtype::Mpeg2Video);
        ASSERT_EQ(2 * ref.size(), d.sink.pictures.size()) << name;
        for (size_t i = 0; i < d.sink.pictures.size(); ++i) {
            EXPECT_EQ(int64_t(i) * 200000, d.sink.pictures[i].start) << name << " " << i;
            EXPECT_EQ(int64_t(i + 1) * 200000, d.sink.pictures[i].stop) << name << " " << i;
        }
        const Captured full = Crop(ref[2], w, h);
        for (int half = 0; half < 2; ++half) {
            const Captured& p = d.sink.pictures[4 + half];
            const int field = (half == 0) == topFirst ? 0 : 1;
            for (int r = field; r < h; r += 2)
                ASSERT_TRUE(std::equal(&p.y[r * w], &p.y[r * w] + w, &full.y[r * w])) << name << " own row " << r;
            for (int r = 1 + field; r + 1 < h; r += 2)
                for (int x = 0; x < w; x += 37)
                    ASSERT_EQ((full.y[(r - 1) * w + x] + full.y[(r + 1) * w + x]) / 2, p.y[r * w + x])
                        << name << " interpolated row " << r;
        }
    }
}

// A sink that converts to YUY2 as the filter does, taking libmpeg2's
// buffers or the engine's working planes, and, with `strips`, writing B
// pictures strip by strip while they decode.
struct Yuy2Sink : IPictureSink {
    int mode = 0;
    bool direct = false;
    bool strips = false;
    bool dropStrips = false; // the sink abandons each strip picture
    int blended = 0;
    int written = 0, incomplete = 0;
    std::vector<Bytes> frames;
    std::vector<int64_t> starts;
    CStripYuy2Writer writer;
    Bytes pending;
    int DeinterlaceMode() override { return mode; }
    bool TakesDecoderBuffers(bool) override { return direct; }
    long DeliverPicture(const DecodedPicture& p) override
    {
        // Rows the conversion leaves alone keep a pattern, on both paths.
        Bytes out(size_t(p.width) * p.height * 2, 0xA5);
        OutputTarget t{out.data(), out.size(), OutputKind::YUY2, p.width, p.height, 16};
        EXPECT_TRUE(ConvertPicture({p.y, p.u, p.v, p.stride, p.width, p.height}, t, p.fieldWise, p.blend));
        blended += p.blend;
        frames.push_back(std::move(out));
        starts.push_back(p.start);
        return 0;
    }
    bool WritesStripPictures() override { return strips; }
    CStripYuy2Writer* BeginStripPicture(int width, int height, ptrdiff_t stride, int codedRows, bool blend,
                                        bool fieldWise) override
    {
        pending.assign(size_t(width) * height * 2, 0xA5);
        OutputTarget t{pending.data(), pending.size(), OutputKind::YUY2, width, height, 16};
        if (!BeginStripConversion(writer, t, width, height, stride, codedRows, fieldWise, blend))
            return nullptr;
        if (dropStrips)
            writer.Abandon();
        return &writer;
    }
    long EndStripPicture(const DecodedPicture* p) override
    {
        if (!writer.Active())
            return 0;
        const bool complete = writer.Finish();
        if (p) {
            incomplete += !complete;
            ++written;
            frames.push_back(pending);
            starts.push_back(p->start);
        }
        return 0;
    }
};

TEST(EngineModes, PicturesFromLibmpeg2sBuffersConvertAsTheWorkingPlanesDo)
{
    for (auto [name, mode, blends] : {std::tuple<const char*, int, bool>{"m2_720i", 0, true},
                                      {"m2_720i", 1, false},
                                      {"m2_704p", 0, false},
                                      {"m2_fields", 4, false}}) {
        SCOPED_TRACE(testing::Message() << name << " mode " << mode);
        Yuy2Sink planes, direct;
        direct.direct = true;
        for (Yuy2Sink* sink : {&planes, &direct}) {
            sink->mode = mode;
            CMpeg2Engine engine(sink);
            ASSERT_TRUE(engine.Create());
            engine.Reset(nullptr, 0);
            Feed(engine, Samples(name, "es"), VideoSubtype::Mpeg2Video);
        }
        ASSERT_FALSE(planes.frames.empty());
        EXPECT_EQ(0, planes.blended);
        EXPECT_EQ(blends ? int(direct.frames.size()) : 0, direct.blended);
        EXPECT_TRUE(planes.frames == direct.frames);
    }
}

// B frame pictures written strip by strip while libmpeg2 decodes them into
// its one strip, the other pictures from libmpeg2's own frames: the bytes and
// times of the whole-picture path, in every mode the strips take (field
// doubling takes none), on frame and field pictures, sizes whose last strip
// is cut (1080 of 1088 rows) or whose width is not a multiple of 16, MPEG-1,
// packets split anywhere, and a size change.
TEST(EngineStrips, StripPicturesEqualTheWholePictureConversion)
{
    struct Case {
        const char* name;
        const char* container;
        VideoSubtype type;
        bool bFrames; // has B frame pictures the strips take
    };
    const Case cases[] = {
        {"m2_720i", "es", VideoSubtype::Mpeg2Video, true},  {"m2_720i", "ts", VideoSubtype::Mpeg2Video, true},
        {"m2_704p", "ps", VideoSubtype::Mpeg2Video, true},  {"m2_702p", "es", VideoSubtype::Mpeg2Video, true},
        {"m2_1920i", "ts", VideoSubtype::Mpeg2Video, true}, {"m2_fields", "es", VideoSubtype::Mpeg2Video, false},
        {"m1_352p", "ps", VideoSubtype::Mpeg1Packet, true}, {"m2_change", "es", VideoSubtype::Mpeg2Video, true}};
    for (const Case& c : cases)
        for (int mode : {0, 1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << c.name << "." << c.container << " mode " << mode);
            Yuy2Sink whole, strips;
            whole.direct = strips.direct = true;
            strips.strips = true;
            for (Yuy2Sink* sink : {&whole, &strips}) {
                sink->mode = mode;
                CMpeg2Engine engine(sink);
                ASSERT_TRUE(engine.Create());
                engine.Reset(nullptr, 0);
                Feed(engine, Samples(c.name, c.container), c.type);
            }
            ASSERT_FALSE(whole.frames.empty());
            EXPECT_EQ(0, whole.written);
            EXPECT_EQ(mode != 3 && c.bFrames, strips.written > 0);
            EXPECT_EQ(0, strips.incomplete);
            EXPECT_TRUE(whole.starts == strips.starts);
            ASSERT_EQ(whole.frames.size(), strips.frames.size());
            for (size_t i = 0; i < whole.frames.size(); ++i)
                ASSERT_TRUE(whole.frames[i] == strips.frames[i]) << "picture " << i;
        }
}

TEST(EngineStrips, AbandonedStripPicturesAreNotDeliveredAndTheRestStayExact)
{
    Yuy2Sink whole, strips;
    whole.direct = strips.direct = strips.strips = strips.dropStrips = true;
    for (Yuy2Sink* sink : {&whole, &strips}) {
        CMpeg2Engine engine(sink);
        ASSERT_TRUE(engine.Create());
        engine.Reset(nullptr, 0);
        Feed(engine, Samples("m2_720i", "es"), VideoSubtype::Mpeg2Video);
    }
    ASSERT_EQ(0, strips.written);
    // The I and P pictures, in their order and times.
    for (size_t i = 0, j = 0; i < whole.frames.size() && j < strips.frames.size(); ++i)
        if (whole.starts[i] == strips.starts[j]) {
            EXPECT_TRUE(whole.frames[i] == strips.frames[j]) << "picture " << i;
            ++j;
        }
    EXPECT_GT(strips.frames.size(), 0u);
    EXPECT_LT(strips.frames.size(), whole.frames.size());
}

TEST(EngineErrors, DeliveryErrorEndsTheSampleAndDecodingGoesOn)
{
    const std::vector<Bytes> samples = Samples("m2_720i", "es");
    const std::vector<RefFrame> ref = ReadReference(StreamPath("m2_720i.ref"));
    Decoded d(1);
    d.sink.failNext = -2147467259L; // E_FAIL
    long first = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        InputSample s{samples[i].data(), samples[i].size(), i == 0, 0, false};
        const long hr = d.engine.Decode(s, VideoSubtype::Mpeg2Video);
        if (hr != 0 && first == 0)
            first = hr;
    }
    EXPECT_EQ(-2147467259L, first);
    ASSERT_EQ(ref.size() - 1, d.sink.pictures.size());
    EXPECT_TRUE(Crop(ref.back(), 720, 576).y == d.sink.pictures.back().y);
}

TEST(EngineErrors, SequenceHeaderFromTheFormatPrimesTheDecoder)
{
    // The stream without its first sequence header decodes when the header
    // comes from the media type, as a demultiplexer's format block gives it.
    const Bytes es = ReadFileBytes(StreamPath("m2_704p.es"));
    size_t gop = 0;
    for (size_t i = 4; i + 4 <= es.size() && !gop; ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0xB8)
            gop = i;
    ASSERT_GT(gop, 0u);
    Decoded d(1);
    d.engine.Reset(es.data(), gop);
    InputSample s{es.data() + gop, es.size() - gop, true, 0, false};
    EXPECT_EQ(0, d.engine.Decode(s, VideoSubtype::Mpeg2Video));
    EXPECT_EQ(ReadReference(StreamPath("m2_704p.ref")).size(), d.sink.pictures.size());
}

// 720x576 interlaced straight into 704x480 progressive, with no end code
// between: libmpeg2 alone would change size inside a running sequence, so
// the decoder is re-created at the second header and the pictures held
// back from the first sequence still come out.
class SequenceChanges : public testing::Test {
protected:
    void ExpectReference(const std::vector<Bytes>& samples)
    {
        const std::vector<RefFrame> ref = ReadReference(StreamPath("m2_change.ref"));
        ASSERT_EQ(18u, ref.size()); // 12 + 6: the first sequence's last two come out
        Decoded d(1);
        Feed(d.engine, samples, VideoSubtype::Mpeg2Video);
        ASSERT_EQ(ref.size(), d.sink.pictures.size());
        for (size_t i = 0; i < ref.size(); ++i) {
            const Captured& got = d.sink.pictures[i];
            ASSERT_EQ(ref[i].width, got.width) << i;
            ASSERT_EQ(ref[i].height, got.height) << i;
            const Captured want = Crop(ref[i], got.width, got.height);
            ASSERT_TRUE(want.y == got.y && want.u == got.u && want.v == got.v) << "frame " << i;
        }
        EXPECT_EQ(d.sink.pictures[11].stop, d.sink.pictures[12].start);
    }
    const Bytes first_ = ReadFileBytes(StreamPath("m2_720i.es"));
    const Bytes second_ = ReadFileBytes(StreamPath("m2_704p.es"));
};

TEST_F(SequenceChanges, NewSizeRestartsTheDecoderWherePacketsAndStartCodesAreCut)
{
    Bytes es = first_;
    es.insert(es.end(), second_.begin(), second_.end());
    ExpectReference(SplitChunks(es));
    // Every start code, the second sequence header included, split by samples
    // (after a first one that holds the stamped picture).
    std::vector<Bytes> small = {Bytes(es.begin(), es.begin() + 1000)};
    for (size_t pos = 1000; pos < es.size(); pos += 5)
        small.emplace_back(es.begin() + pos, es.begin() + std::min(es.size(), pos + 5));
    ExpectReference(small);
}

TEST_F(SequenceChanges, OutOfRangeSequenceIsDroppedWithItsPictures)
{
    // A 354x1 sequence with a picture of its own between the two streams.
    const Bytes bogus = {0, 0, 1,    0xB3, 0x16, 0x20, 0x01, 0x13, 0xFF, 0xFF, 0xE0, 0x18, 0, 0, 1, 0xB8, 0,
                         8, 0, 0x40, 0,    0,    1,    0,    0,    0x0F, 0xFF, 0xF8, 0,    0, 1, 1, 0x22, 0x11};
    Bytes es = first_;
    es.insert(es.end(), bogus.begin(), bogus.end());
    es.insert(es.end(), second_.begin(), second_.end());
    ExpectReference(SplitChunks(es));
}

} // namespace
