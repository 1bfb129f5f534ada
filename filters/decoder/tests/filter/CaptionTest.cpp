// "~CC": the caption user data of each group of pictures of a stream made
// with captions (make_caption_stream.py, read back by ffmpeg's caption
// decoder at build time), delivered to a line-21 sink; the video is the same
// with or without it.
#include "DecoderChain.h"

#include <string>

#include "PictureRoutines.h"

namespace {
using namespace tvxguid;
using namespace decodertest;

// The user data right after each GOP header (empty when there is none).
std::vector<Bytes> GopUserData(const Bytes& es)
{
    // Each GOP header adds one entry before its user data is looked for, so a group without any
    // keeps its place as an empty entry.
    std::vector<Bytes> out;
    // Four bytes must be in range, not three, because the callers read the code value at i + 3
    // right after a match.
    auto startCode = [&](size_t i) { return i + 3 < es.size() && es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1; };
    for (size_t i = 0; i + 12 < es.size(); ++i) {
        if (!startCode(i) || es[i + 3] != 0xB8)
            continue;
        out.emplace_back();
        // A GOP header is its 4-byte start code and 4 bytes of time code and flags, so what
        // follows begins at i + 8. The loop bound of i + 12 keeps that next start code inside the
        // stream.
        size_t p = i + 8;
        if (!startCode(p) || es[p + 3] != 0xB2)
            continue;
        size_t end = p + 4;
        // User data has no length field and runs to the next start code. If none follows, the last
        // bytes of the stream belong to it.
        while (end < es.size() && !startCode(end))
            ++end;
        out.back().assign(es.begin() + p + 4, es.begin() + end);
    }
    return out;
}

std::vector<Bytes> YuyvFrames(const std::vector<RefFrame>& ref, int w, int h)
{
    // Expected pictures are packed with the decoder's own converter. The check inside is EXPECT,
    // as gtest's ASSERT cannot be used in a function that returns a value.
    std::vector<Bytes> out;
    for (const RefFrame& f : ref) {
        Bytes yuy2(size_t(w) * 2 * h);
        EXPECT_TRUE(Planar420ToYuy2(w, h, yuy2.data(), w * 2, f.y.data(), f.u.data(), f.v.data(), f.width));
        out.push_back(yuy2);
    }
    return out;
}

TEST_F(DecoderChain, CaptionPinDeliversEachGroupsCaptionData)
{
    // The file's temporary buffer lives until the end of this declaration, long enough for the
    // string to copy from its pointer.
    const std::string srt(reinterpret_cast<const char*>(ReadFileBytes(StreamPath("m2_cc.srt")).data()),
                          ReadFileBytes(StreamPath("m2_cc.srt")).size());
    ASSERT_NE(std::string::npos, srt.find("HELLO")) << "the test stream carries no captions";
    ASSERT_NE(std::string::npos, srt.find("WORLD"));
    const Bytes es = ReadFileBytes(StreamPath("m2_cc.es"));
    std::vector<Bytes> want;
    size_t shortOnes = 0;
    for (const Bytes& u : GopUserData(es)) {
        // A sample is expected when more than four bytes follow the start code, and it has that
        // start code put back in front: 5 bytes of user data make a sample of 9. Groups with four
        // bytes or fewer deliver nothing.
        if (u.size() > 4) {
            Bytes packet = {0x00, 0x00, 0x01, 0xB2};
            packet.insert(packet.end(), u.begin(), u.end());
            want.push_back(packet);
        } else if (u.size() == 4) {
            ++shortOnes;
        }
    }
    // These two floors keep the test from passing on a stream that lacks one of the cases.
    ASSERT_GE(want.size(), 8u);
    ASSERT_GE(shortOnes, 1u);

    Connect(Mpeg2Type(MediaVideo, 352, 288), SubYuy2);
    // Connect has to come first, since it is what adds the decoder to the graph.
    ConnectCaptions();
    IPin* cc = PinOf(filter, 3);
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(S_OK, cc->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualGUID(MediaLine21, mt.majortype));
    EXPECT_TRUE(IsEqualGUID(SubLine21Gop, mt.subtype));
    EXPECT_TRUE(IsEqualGUID(FormatNone, mt.formattype));
    EXPECT_EQ(0u, mt.cbFormat);
    FreeMediaType(mt);
    ALLOCATOR_PROPERTIES props{};
    auto* ccPin = static_cast<CBaseOutputPin*>(decoder->GetPin(3));
    ASSERT_EQ(S_OK, ccPin->Allocator()->GetProperties(&props));
    EXPECT_EQ(1, props.cBuffers);
    EXPECT_EQ(2048, props.cbBuffer);

    ASSERT_EQ(S_OK, graph->PauseAll());
    SendAll(SplitChunks(es));
    // The sizes are asserted before the loop indexes both lists; a sample for a short group would
    // show up here as a surplus.
    ASSERT_EQ(want.size(), captions->samples.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(want[i] == captions->samples[i].data) << "group " << i;
        // Caption samples carry no time stamps, so a sink has to go by their order.
        EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, captions->samples[i].timeResult);
    }
    const std::vector<Bytes> frames = YuyvFrames(ReadReference(StreamPath("m2_cc.ref")), 352, 288);
    // The pictures are counted before EndOfStream is sent, so the reference holds what the decoder
    // shows without that signal.
    ASSERT_EQ(frames.size(), sink->samples.size());
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(frames[i] == sink->samples[i].data) << "frame " << i;

    // Stream control reaches "~CC" too.
    ASSERT_EQ(S_OK, source->NewSegment(0, 100, 1.0));
    ASSERT_EQ(S_OK, source->BeginFlush());
    ASSERT_EQ(S_OK, source->EndFlush());
    ASSERT_EQ(S_OK, source->EndOfStream());
    EXPECT_EQ(1u, captions->segments.size());
    EXPECT_EQ(1, captions->beginFlushes);
    EXPECT_EQ(1, captions->endFlushes);
    EXPECT_EQ(1, captions->endOfStreams);
    EXPECT_EQ(1, sink->endOfStreams);
}

TEST_F(DecoderChain, WithoutACaptionSinkTheVideoIsTheSame)
{
    // Pin 3 stays unconnected here. The stream and the reference are those of the caption test, so
    // a difference can come only from the caption path.
    Connect(Mpeg2Type(MediaVideo, 352, 288), SubYuy2);
    ASSERT_EQ(S_OK, graph->PauseAll());
    SendAll(SplitChunks(ReadFileBytes(StreamPath("m2_cc.es"))));
    const std::vector<Bytes> frames = YuyvFrames(ReadReference(StreamPath("m2_cc.ref")), 352, 288);
    ASSERT_EQ(frames.size(), sink->samples.size());
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(frames[i] == sink->samples[i].data) << "frame " << i;
    ASSERT_EQ(S_OK, source->EndOfStream());
    EXPECT_EQ(1, sink->endOfStreams);
}

TEST_F(DecoderChain, CaptionPinOffersOneLine21Type)
{
    CBasePin* cc = decoder->GetPin(3);
    CMediaType mt;
    ASSERT_EQ(S_OK, cc->GetMediaType(0, &mt));
    EXPECT_EQ(S_OK, cc->CheckMediaType(&mt));
    EXPECT_TRUE(IsEqualGUID(FormatNone, mt.formattype));
    CMediaType none;
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, cc->GetMediaType(1, &none));
    EXPECT_EQ(E_INVALIDARG, cc->GetMediaType(-1, &none));
    mt.SetSubtype(&SubMpeg2Video);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, cc->CheckMediaType(&mt));
    // The subtype is put back before the major type is changed, so that each refusal has a single
    // cause.
    mt.SetSubtype(&SubLine21Gop);
    mt.SetType(&MediaVideo);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, cc->CheckMediaType(&mt));
}

} // namespace
