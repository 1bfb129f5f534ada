/*
 * Tests the scan for MPEG sequence headers on hand-built bytes. Small builders make a header, an
 * extension and a GOP, and Cat joins them into streams for the screening call, the search for a
 * header and the search for a start code cut by the end. What follows the header decides the
 * verdict: a whole extension or a GOP start code settles it, and until one is seen the answer is
 * NeedMore, up to a lookahead limit. The tests share no state.
 */
#include "SequenceScreen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Header(int w, int h)
{
    // Width and height take 12 bits each and share the middle byte: 720 by 576 is 0x2D0 and 0x240,
    // sent as 2D 02 40. Sizes from 4096 up do not fit here and need the bits of the extension.
    return {0,    0,    1,    0xB3, uint8_t(w >> 4), uint8_t(((w & 15) << 4) | (h >> 8)), uint8_t(h), 0x23,
            0xFF, 0xFF, 0xE0, 0x18};
}
// Sequence extension: main profile, 4:2:0 unless told, size extension bits.
Bytes Extension(bool progressive, int chroma = 1, int widthExt = 0, int heightExt = 0, bool lowDelay = false)
{
    // The two width extension bits straddle two bytes: widthExt 1 leaves the sixth byte alone and
    // sets the top bit of the seventh, which adds 4096 to the width.
    return {0,
            0,
            1,
            0xB5,
            0x14,
            uint8_t(0x80 | (progressive ? 8 : 0) | (chroma << 1) | (widthExt >> 1)),
            uint8_t(((widthExt & 1) << 7) | (heightExt << 5) | 1),
            0x01,
            0x00,
            uint8_t(lowDelay ? 0x80 : 0)};
}
Bytes Gop()
{
    return {0, 0, 1, 0xB8, 0, 8, 0, 0x40};
}
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(SequenceScreen, SizesAndLayoutFromTheHeaderAndItsExtension)
{
    struct Case {
        const char* what;
        Bytes data;
        SequenceVerdict verdict;
        int width, height;
        bool mpeg2, progressive;
    } cases[] = {
        {"MPEG-1", Cat({Header(352, 288), Gop()}), SequenceVerdict::Accept, 352, 288, false, true},
        {"MPEG-2 interlaced", Cat({Header(720, 576), Extension(false), Gop()}), SequenceVerdict::Accept, 720, 576, true,
         false},
        {"HD", Cat({Header(1920, 1080), Extension(true), Gop()}), SequenceVerdict::Accept, 1920, 1080, true, true},
        {"user data before the extension", Cat({Header(704, 480), {0, 0, 1, 0xB2, 'c', 'c'}, Extension(true)}),
         SequenceVerdict::Accept, 704, 480, true, true},
        {"height of 1", Cat({Header(354, 1), Gop()}), SequenceVerdict::Reject, 354, 1, false, true},
        {"zero width", Cat({Header(0, 576), Extension(false)}), SequenceVerdict::Reject, 0, 576, true, false},
        {"too wide", Cat({Header(2048, 1080), Extension(true)}), SequenceVerdict::Reject, 2048, 1080, true, true},
        {"size extension", Cat({Header(720, 576), Extension(false, 1, 1, 0)}), SequenceVerdict::Reject, 720 + 4096, 576,
         true, false},
        {"reserved chroma format", Cat({Header(720, 576), Extension(false, 0)}), SequenceVerdict::Reject, 720, 576,
         true, false},
        {"extension not all there", Cat({Header(720, 576), {0, 0, 1, 0xB5, 0x14}}), SequenceVerdict::NeedMore, 0, 0,
         false, true},
        {"no start code after it", Header(720, 576), SequenceVerdict::NeedMore, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SequenceKey key;
        EXPECT_EQ(c.verdict, ScreenSequenceHeader(c.data.data(), c.data.size(), &key)) << c.what;
        // The sizes and flags in the NeedMore rows are fillers. Rejected rows are still compared,
        // so the key has to be filled in for them as well.
        if (c.verdict == SequenceVerdict::NeedMore)
            continue;
        EXPECT_EQ(c.width, key.width) << c.what;
        EXPECT_EQ(c.height, key.height) << c.what;
        EXPECT_EQ(c.mpeg2, key.mpeg2) << c.what;
        EXPECT_EQ(c.progressive, key.progressive) << c.what;
    }
}

TEST(SequenceScreen, KeysDifferOnEveryFieldThatRestartsTheDecoder)
{
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and would not
    // compile in a lambda that returns the key.
    const auto keyOf = [](const Bytes& b) {
        SequenceKey k;
        EXPECT_EQ(SequenceVerdict::Accept, ScreenSequenceHeader(b.data(), b.size(), &k));
        return k;
    };
    const SequenceKey base = keyOf(Cat({Header(720, 576), Extension(false)}));
    // The GOP after the extension must leave no trace in the key, or the same sequence would
    // compare as a new one.
    EXPECT_EQ(base, keyOf(Cat({Header(720, 576), Extension(false), Gop()})));
    EXPECT_NE(base, keyOf(Cat({Header(720, 480), Extension(false)})));
    EXPECT_NE(base, keyOf(Cat({Header(704, 576), Extension(false)})));
    EXPECT_NE(base, keyOf(Cat({Header(720, 576), Extension(true)})));
    EXPECT_NE(base, keyOf(Cat({Header(720, 576), Extension(false, 2)})));
    EXPECT_NE(base, keyOf(Cat({Header(720, 576), Extension(false, 1, 0, 0, true)})));
    EXPECT_NE(base, keyOf(Cat({Header(720, 576), Gop(), Bytes(6, 0x11)}))); // MPEG-1
}

TEST(SequenceScreen, LongRunWithoutTheNextStartCodeIsRejected)
{
    Bytes b = Header(720, 576);
    // The filler holds no zero byte, so no start code can appear in it and only the length can end
    // the wait.
    b.resize(4 + kSequenceLookahead + 16, 0x55);
    SequenceKey key;
    EXPECT_EQ(SequenceVerdict::NeedMore, ScreenSequenceHeader(b.data(), 4 + kSequenceLookahead - 1, &key));
    EXPECT_EQ(SequenceVerdict::Reject, ScreenSequenceHeader(b.data(), b.size(), &key));
}

TEST(SequenceScreen, FindsHeadersAndTheStartCodesCutByTheEnd)
{
    const Bytes data = Cat({{0x00, 0xB3, 0x01, 0xB3}, Gop(), Header(352, 288), {0, 0, 0, 1, 0xB3, 7}});
    // Four stray bytes with 0xB3 but no 00 00 01 before it, then the 8-byte GOP, put the header at
    // 12.
    const size_t first = 4 + 8;
    EXPECT_EQ(first, FindSequenceHeader(data.data(), data.size(), 0));
    // The run of three zeros begins at 24, and the start code uses the last two of them, hence 25.
    EXPECT_EQ(first + 12 + 1, FindSequenceHeader(data.data(), data.size(), first + 1));
    EXPECT_EQ(data.size(), FindSequenceHeader(data.data(), data.size(), first + 14));
    EXPECT_EQ(3u, FindSequenceHeader(data.data(), 3, 0));

    // The result is where an unfinished 00 00 01 prefix begins, or the size if there is none. Of
    // three zeros only the last two can still open a code, so the answer is 1. Searching 7 0 0 1
    // from 2 sees just 0 1, which is no prefix, so it gives 4.
    struct Tail {
        Bytes data;
        size_t from, start;
    } tails[] = {{{7, 0, 0, 1}, 0, 1}, {{7, 7, 0, 0}, 0, 2}, {{7, 7, 7, 0}, 0, 3}, {{0, 0, 1, 0xB3}, 0, 4},
                 {{0, 0, 0}, 0, 1},    {{7, 0, 0, 1}, 2, 4}, {{1}, 0, 1},          {{}, 0, 0}};
    for (const Tail& t : tails)
        EXPECT_EQ(t.start, PartialStartCodeTail(t.data.data(), t.data.size(), t.from)) << t.data.size();
}

} // namespace
