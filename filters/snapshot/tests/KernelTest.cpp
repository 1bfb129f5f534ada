// The kernels: every variant against the plain code on random frames of odd
// sizes in every format, and the rules' own cases on small fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "NoiseKernels.h"
#include "SnapCpuFeatures.h"

namespace {
using namespace tvxsnap;
using Bytes = std::vector<uint8_t>;

const char* Name(Variant v)
{
    switch (v) {
    case Variant::Plain: return "plain";
    case Variant::Mmx: return "mmx";
    case Variant::Prefetch: return "prefetch";
    case Variant::IntegerSse: return "integer-sse";
    }
    return "?";
}

// The variants this machine runs, each with the plain law it must equal.
std::vector<KernelChoice> SimdChoices()
{
    // The second field is fullSums. Integer SSE adds up a block's differences in full, while the
    // sums of the other two stop at 255, so each has to be compared with plain code under the same
    // law.
    std::vector<KernelChoice> out;
    for (Variant v : {Variant::Mmx, Variant::Prefetch, Variant::IntegerSse})
        if (VariantAvailable(v))
            out.push_back({v, v == Variant::IntegerSse});
    return out;
}

// A frame pair whose blocks range from still (small noise) to moving, with
// bytes near both ends of the range.
struct FramePair {
    Bytes current, previous;
};
FramePair RandomPair(int bytes, std::mt19937& rng)
{
    // The kind is drawn once per 8-byte block: 0 to 2 add noise of up to 6 either way, 3 is
    // unrelated bytes, 4 raises every fourth byte by 40, and 5 repeats a previous block of
    // alternating 3 and 250. A last block shorter than 8 is filled only to the end of the frame.
    FramePair f;
    f.previous.resize(bytes);
    f.current.resize(bytes);
    std::uniform_int_distribution<int> any(0, 255), kind(0, 5), noise(-6, 6);
    for (int i = 0; i < bytes; i += 8) {
        const int k = kind(rng);
        for (int j = i; j < bytes && j < i + 8; ++j) {
            const int p = k == 5 ? (j & 1 ? 250 : 3) : any(rng);
            int c = k <= 2 ? p + noise(rng) : k == 3 ? any(rng) : p;
            if (k == 4 && (j & 3) == 0)
                c = p + 40;
            f.previous[j] = uint8_t(p);
            // Clamped before the cast, which would otherwise wrap: 250 + 40 = 290 becomes 255 and
            // not 34.
            f.current[j] = uint8_t(c < 0 ? 0 : c > 255 ? 255 : c);
        }
    }
    return f;
}

struct Geometry {
    int format, width, height;
    // Bytes in one row, without padding: three per RGB24 pixel, two for the other formats.
    int Bytes() const { return format == kFormatRgb24 ? 3 * width : 2 * width; }
};
// The row lengths are 74, 202, 1440, 1446, 135, 66, 8 and 6 bytes. Just two of them are multiples
// of 8, and the last is shorter than a block, so the code for the rest of a row runs as well.
const Geometry kGeometries[] = {{kFormatUyvy, 37, 9},  {kFormatYuy2, 101, 14}, {kFormatUyvy, 720, 12},
                                {kFormatYuy2, 723, 7}, {kFormatRgb24, 45, 10}, {kFormatRgb24, 22, 5},
                                {kFormatUyvy, 4, 3},   {kFormatUyvy, 3, 2}};

NoiseContext Context(const Geometry& g, uint8_t* c, uint8_t* p, uint8_t* o)
{
    // Rows lie directly behind one another in all the buffers. halfHeight rounds down, so a height
    // of 9 gives 4. The denoise tests pass no output buffer because those passes change `current`
    // itself.
    NoiseContext ctx;
    ctx.current = c;
    ctx.previous = p;
    ctx.output = o;
    ctx.bytesPerLine = g.Bytes();
    ctx.width = g.width;
    ctx.height = g.height;
    ctx.halfHeight = g.height / 2;
    ctx.outputRowStep = g.Bytes();
    ctx.formatIndex = g.format;
    return ctx;
}

TEST(CpuFeatureWord, FromTheProcessorLeaves)
{
    // The expected words are sums of bits: 0x1 for CPUID, 0x2 once leaf 1 is there, 0x4 once
    // extended leaves above 0x80000000 are. With the same three extended bits set, the Intel row
    // keeps only 0x80 of what they give, while the AMD row also has 0x100 and 0x200.
    struct Case {
        const char* what;
        bool cpuid;
        unsigned maxLeaf;
        const char* vendor;
        unsigned eax1, edx1, maxExt, edxExt;
        uint32_t word;
    } cases[] = {
        {"no CPUID", false, 0, "", 0, 0, 0, 0, 0},
        {"leaf 0 only", true, 0, "GenuineIntel", 0, 0, 0, 0, 0x1},
        {"leaf 0 only, extended leaves not read", true, 0, "AuthenticAMD", 0x5a2, 1u << 23, 0x80000004u, 1u << 31, 0x1},
        {"MMX, TSC, CMOV, MTRR", true, 1, "GenuineIntel", 0x633, (1u << 23) | (1u << 4) | (1u << 15) | (1u << 12), 0, 0,
         0x1 | 0x2 | 0x20 | 0x10 | 0x40 | 0x1000},
        {"SSE and SSE2", true, 2, "GenuineIntel", 0x6f6, (1u << 25) | (1u << 26), 0x80000004u, 0,
         0x1 | 0x2 | 0x4 | 0x2600 | 0x4000},
        {"Athlon: 3DNow!, extensions, MMX extensions, signature", true, 1, "AuthenticAMD", 0x5a2, 1u << 23, 0x80000004u,
         (1u << 31) | (1u << 30) | (1u << 22), 0x1 | 0x2 | 0x4 | 0x20 | 0x80 | 0x100 | 0x200 | 0x800},
        {"AMD signature outside 0x588-0x5FF", true, 1, "AuthenticAMD", 0x587, 0, 0x80000001u, 0, 0x1 | 0x2 | 0x4},
        {"AMD bits ignored for another vendor", true, 1, "GenuineIntel", 0x5a2, 0, 0x80000001u,
         (1u << 31) | (1u << 30) | (1u << 22), 0x1 | 0x2 | 0x4 | 0x80},
        {"no extended leaves above 0x80000000", true, 1, "AuthenticAMD", 0x5a2, 0, 0x80000000u, 1u << 31, 0x1 | 0x2},
    };
    for (const Case& c : cases) {
        CpuidLeaves l;
        l.cpuid = c.cpuid;
        l.maxLeaf = c.maxLeaf;
        // A twelve-character vendor name fills the twelve bytes, and strncpy then writes no
        // terminator.
        std::strncpy(l.vendor, c.vendor, 12);
        l.leaf1Eax = c.eax1;
        l.leaf1Edx = c.edx1;
        l.maxExtended = c.maxExt;
        l.ext1Edx = c.edxExt;
        EXPECT_EQ(c.word, FeatureWordFrom(l)) << c.what;
    }
    // The real processor's word is unknown beforehand, so only the CPUID bit is required. The
    // printed line tells which variant the dispatcher picks on the machine that ran the tests.
    const uint32_t here = GetCpuFeatures();
    EXPECT_TRUE(here & kCpuCpuid);
    printf("feature word of this processor: 0x%x (%s)\n", unsigned(here), Name(ChoiceFor(here).variant));
}

TEST(KernelChoice, FollowsTheFeatureWord)
{
    // The bits are tried in order of preference: with all three set integer SSE wins, without
    // 0x2000 prefetch wins over MMX, and with none the plain code is left. 0x200 alone is also
    // enough for full sums.
    EXPECT_EQ(Variant::IntegerSse, ChoiceFor(0x2000 | 0x80 | 0x20).variant);
    EXPECT_TRUE(ChoiceFor(0x200).fullSums);
    EXPECT_EQ(Variant::Prefetch, ChoiceFor(0x80 | 0x20).variant);
    EXPECT_FALSE(ChoiceFor(0x80 | 0x20).fullSums);
    EXPECT_EQ(Variant::Mmx, ChoiceFor(0x20).variant);
    EXPECT_EQ(Variant::Plain, ChoiceFor(0).variant);
}

TEST(KernelVariants, TemporalDenoiseEqualsThePlainCode)
{
    const auto choices = SimdChoices();
    // With an empty list the loops below would compare nothing and the test would pass.
    ASSERT_FALSE(choices.empty()) << "no SIMD variant runs here";
    // A fixed seed gives the same frames on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    for (const Geometry& g : kGeometries)
        for (int level : {1, 2, 3, 70, 212, 250}) {
            const FramePair f = RandomPair(g.Bytes() * g.height, rng);
            NoiseParameters p;
            p.level = level;
            for (const KernelChoice& k : choices) {
                // The pass overwrites the current frame, so each run gets its own copy. Both read
                // one previous frame, and the last check proves that neither wrote to it.
                Bytes want = f.current, got = f.current, prev = f.previous;
                TemporalDenoise(Context(g, want.data(), prev.data(), nullptr), p, {Variant::Plain, k.fullSums});
                TemporalDenoise(Context(g, got.data(), prev.data(), nullptr), p, k);
                ASSERT_EQ(want, got) << Name(k.variant) << " width " << g.width << " level " << level;
                ASSERT_EQ(f.previous, prev);
            }
        }
}

TEST(KernelVariants, AdaptiveDenoiseEqualsThePlainCodeOverAClip)
{
    const auto choices = SimdChoices();
    ASSERT_FALSE(choices.empty());
    std::mt19937 rng(11);
    for (const Geometry& g : kGeometries)
        for (const KernelChoice& k : choices) {
            // Each side keeps its own state over all six frames, so a deviation in the map or the
            // estimate can also surface in a later frame.
            AdaptiveState plain, simd;
            NoiseParameters p;
            p.level = 40;
            FramePair f = RandomPair(g.Bytes() * g.height, rng);
            for (int frame = 0; frame < 6; ++frame) {
                Bytes want = f.current, got = f.current;
                NoiseContext a = Context(g, want.data(), f.previous.data(), nullptr);
                NoiseContext b = Context(g, got.data(), f.previous.data(), nullptr);
                // Only the first frame resets; the later ones build on the state left by the frame
                // before.
                a.reset = b.reset = frame == 0;
                // The plain side uses full sums whichever variant it is compared with, so the
                // adaptive pass must give the same bytes under either setting of that flag.
                AdaptiveDenoise(a, p, {Variant::Plain, true}, plain);
                AdaptiveDenoise(b, p, k, simd);
                ASSERT_EQ(want, got) << Name(k.variant) << " width " << g.width << " frame " << frame;
                ASSERT_EQ(0, std::memcmp(plain.Map(), simd.Map(), size_t(g.Bytes()) * g.height));
                // The doubles are compared without a tolerance: the variants must lead to
                // identical estimates, not merely close ones.
                ASSERT_EQ(plain.estimate.noisePosition, simd.estimate.noisePosition);
                ASSERT_EQ(plain.estimate.confidence, simd.estimate.confidence);
                // The denoised frame becomes the next previous frame, as in a running stream,
                // while the next current frame is drawn afresh.
                f.previous = want;
                f.current = RandomPair(g.Bytes() * g.height, rng).current;
            }
        }
}

TEST(KernelVariants, FieldFilterPassEqualsThePlainCodeInPlaceAndApart)
{
    const auto choices = SimdChoices();
    ASSERT_FALSE(choices.empty());
    std::mt19937 rng(5);
    for (const Geometry& g : kGeometries)
        for (int t : {0, 15, 200})
            for (bool inPlace : {false, true})
                for (const KernelChoice& k : choices) {
                    const FramePair f = RandomPair(g.Bytes() * g.height, rng);
                    // The output starts as 0x55 on both sides, so a byte that one variant writes
                    // and the other leaves alone is found. In place, the result is in the current
                    // frame and the separate output must stay 0x55.
                    Bytes wantC = f.current, gotC = f.current, wantO(f.current.size(), 0x55), gotO = wantO;
                    // The cast only fits the context's pointer type. `f` is const, so the pass
                    // must not write to the previous frame.
                    FieldFilterPass(Context(g, wantC.data(), const_cast<uint8_t*>(f.previous.data()),
                                            inPlace ? wantC.data() : wantO.data()),
                                    t, {Variant::Plain, true});
                    FieldFilterPass(Context(g, gotC.data(), const_cast<uint8_t*>(f.previous.data()),
                                            inPlace ? gotC.data() : gotO.data()),
                                    t, k);
                    ASSERT_EQ(wantC, gotC) << Name(k.variant) << " width " << g.width << " t " << t;
                    ASSERT_EQ(wantO, gotO) << Name(k.variant) << " width " << g.width << " t " << t;
                }
}

TEST(KernelVariants, FrameDifferenceEqualsThePlainCode)
{
    std::mt19937 rng(3);
    // 8 and 1440 are whole blocks; 2163 leaves 3 bytes over and 77 leaves 5.
    for (int bytes : {8, 1440, 2163, 77}) {
        const FramePair f = RandomPair(bytes, rng);
        const uint32_t want = FrameDifference(f.current.data(), f.previous.data(), bytes, Variant::Plain);
        for (const KernelChoice& k : SimdChoices())
            EXPECT_EQ(want, FrameDifference(f.current.data(), f.previous.data(), bytes, k.variant)) << Name(k.variant);
    }
    // One block: even differences 10, 20, 30, 40 and odd ones 100, 0, 0, 0:
    // (100 + 400) >> 12 + (900 + 1600) >> 12 + (10000 >> 12) = 0 + 0 + 2.
    uint8_t a[8] = {10, 100, 20, 0, 30, 0, 40, 0}, b[8] = {};
    EXPECT_EQ(2u, FrameDifference(a, b, 8, Variant::Plain));
    // Bytes past the last whole block do not count.
    uint8_t c[12] = {}, d[12] = {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(0u, FrameDifference(c, d, 12, Variant::Plain));
}

// The rules' cases, on the plain code and on every variant.
std::vector<KernelChoice> AllChoices(bool fullSums)
{
    // The plain code is in the list on any machine, so the rule tests below check something even
    // where no SIMD variant runs. Variants with the other sum law are left out because their
    // expected bytes may differ.
    std::vector<KernelChoice> out = {{Variant::Plain, fullSums}};
    for (const KernelChoice& k : SimdChoices())
        if (k.fullSums == fullSums)
            out.push_back(k);
    return out;
}

Bytes OneBlock(std::initializer_list<int> v)
{
    return Bytes(v.begin(), v.end());
}

TEST(TemporalDenoiseRules, StillMovingAndSmallBlocks)
{
    NoiseParameters p; // level 70: R = 936
    const Geometry g{kFormatUyvy, 4, 1};
    for (bool full : {false, true})
        for (const KernelChoice& k : AllChoices(full)) {
            // Identical frames: nothing moves.
            Bytes c = OneBlock({9, 9, 9, 9, 200, 200, 200, 200}), prev = c;
            TemporalDenoise(Context(g, c.data(), prev.data(), nullptr), p, k);
            EXPECT_EQ(prev, c) << Name(k.variant);
            // S = 85: S x R = 79,560 >= 78,643, full gain, the current bytes.
            c = OneBlock({100, 100, 100, 100, 100, 100, 100, 15});
            prev = Bytes(8, 100);
            Bytes want = c;
            TemporalDenoise(Context(g, c.data(), prev.data(), nullptr), p, k);
            EXPECT_EQ(want, c) << Name(k.variant);
            // S = 8: G = 7,488, each byte moves by at least 1 toward the current.
            c = OneBlock({101, 99, 101, 99, 101, 99, 101, 99});
            // A difference of 1 gives floor(7,488 / 65,536) = 0, so it is the minimum step that
            // carries each byte to its current value.
            TemporalDenoise(Context(g, c.data(), prev.data(), nullptr), p, k);
            EXPECT_EQ(OneBlock({101, 99, 101, 99, 101, 99, 101, 99}), c) << Name(k.variant);
            // S = 64 (8 each): G = 59,904, step floor(8 x 59904 / 65536) = 7.
            c = OneBlock({108, 92, 108, 92, 108, 92, 108, 92});
            // The step is rounded down by its size and not by its sign: 7.3 becomes 7 in both
            // directions, giving 107 and 93.
            TemporalDenoise(Context(g, c.data(), prev.data(), nullptr), p, k);
            EXPECT_EQ(OneBlock({107, 93, 107, 93, 107, 93, 107, 93}), c) << Name(k.variant);
        }
}

TEST(TemporalDenoiseRules, BlockSumLawsAtLevel250)
{
    NoiseParameters p;
    p.level = 250; // R = 262
    const Geometry g{kFormatUyvy, 4, 1};
    // S = 304 (38 each): saturated at 255 -> 66,810 -> G = 65,534, step 37;
    // the full sum gives 79,648 -> full gain.
    for (bool full : {false, true})
        for (const KernelChoice& k : AllChoices(full)) {
            // All eight bytes differ by the same 38, so the result has one value throughout, and
            // 137 or 138 tells which law was used.
            Bytes c(8, 138), prev(8, 100);
            TemporalDenoise(Context(g, c.data(), prev.data(), nullptr), p, k);
            EXPECT_EQ(Bytes(8, full ? 138 : 137), c) << Name(k.variant);
        }
}

TEST(TemporalDenoiseRules, LevelsOneAndTwoKeepTheirWholeReciprocal)
{
    // The reciprocal is 65,536 divided by the level, rounded down: 65,536 / 70 = 936.2 gives 936
    // and 65,536 / 250 = 262.1 gives 262.
    EXPECT_EQ(65536u, LevelReciprocal(1));
    EXPECT_EQ(32768u, LevelReciprocal(2));
    EXPECT_EQ(936u, LevelReciprocal(70));
    EXPECT_EQ(262u, LevelReciprocal(250));
    const Geometry g{kFormatUyvy, 4, 1};
    for (bool full : {false, true})
        for (const KernelChoice& k : AllChoices(full)) {
            // Level 1, S = 2: M = 131,072, full gain; a 16-bit factor would have
            // read 0 and moved each byte by 1 only.
            NoiseParameters p;
            p.level = 1;
            Bytes c = OneBlock({101, 100, 100, 100, 100, 100, 100, 99}), prev(8, 100);
            Bytes want = c;
            TemporalDenoise(Context(g, c.data(), prev.data(), nullptr), p, k);
            EXPECT_EQ(want, c) << Name(k.variant);
            // Level 2, S = 3: M = 98,304, full gain too.
            p.level = 2;
            // A single byte differs, by 3, so full gain gives 103 where the minimum step would
            // stop at 101.
            c = OneBlock({103, 100, 100, 100, 100, 100, 100, 100});
            want = c;
            TemporalDenoise(Context(g, c.data(), prev.data(), nullptr), p, k);
            EXPECT_EQ(want, c) << Name(k.variant);
        }
}

TEST(FieldFilterRules, ClampCasesAndSaturatedChroma)
{
    // (100 + 2 x 100 + 200) / 4 = 125 is held to 100 + 15 = 115, and chroma adds its 2 after that
    // limit, giving 117. In the third case (10 + 2 x 250 + 10) / 4 = 130 passes unchanged.
    EXPECT_EQ(115, ClampFilterByte(100, 100, 200, 15, false));
    EXPECT_EQ(117, ClampFilterByte(100, 100, 200, 15, true));
    EXPECT_EQ(130, ClampFilterByte(10, 250, 10, 15, false));
    // Chroma at the top: 255 stays 255 and nothing is carried into the luma.
    EXPECT_EQ(255, ClampFilterByte(254, 254, 254, 15, true));
    // The average rounds down: 127 / 2 = 63.5 gives 63.
    EXPECT_EQ(63, AverageByte(63, 64));

    // Three rows of one block: every variant gives the same bytes, chroma
    // saturated in its own byte for UYVY (even) and YUY2 (odd), none for RGB24.
    for (int format : {kFormatUyvy, kFormatYuy2, kFormatRgb24}) {
        // The widths give rows of 24 bytes for RGB24 and 8 for the others, whole blocks in each
        // case, so no trailing group takes part.
        const Geometry g{format, format == kFormatRgb24 ? 8 : 4, 3};
        const int b = g.Bytes();
        Bytes prev(size_t(b) * 3, 0), cur(size_t(b) * 3, 254);
        for (const KernelChoice& k : AllChoices(true)) {
            Bytes out(cur.size(), 0x11);
            NoiseContext ctx = Context(g, cur.data(), prev.data(), out.data());
            ctx.halfHeight = 1; // two output rows: both from P
            FieldFilterPass(ctx, 15, k);
            // The previous frame is all 0 and the current one all 254, so zeros in the output can
            // only be rows taken from the previous frame.
            EXPECT_EQ(Bytes(size_t(2) * b, 0), Bytes(out.begin(), out.begin() + 2 * b));
            EXPECT_EQ(Bytes(b, 0x11), Bytes(out.begin() + 2 * b, out.end())) << "odd height: last row untouched";
            ctx.halfHeight = 2;
            Bytes cur4(size_t(b) * 4, 254), prev4(size_t(b) * 4, 0), out4(cur4.size(), 0);
            ctx.current = cur4.data();
            ctx.previous = prev4.data();
            ctx.output = out4.data();
            ctx.height = 4;
            FieldFilterPass(ctx, 15, k);
            // Row 1 is an inner row here. The mean of 254s is 254, and the 2 added to chroma would
            // make 256 and stops at 255. A carry out of a chroma byte would show as 255 in the
            // luma byte next to it.
            for (int i = 0; i < b; ++i) {
                const bool chroma = format == kFormatUyvy ? i % 2 == 0 : format == kFormatYuy2 ? i % 2 == 1 : false;
                ASSERT_EQ(chroma ? 255 : 254, out4[size_t(b) + i])
                    << Name(k.variant) << " format " << format << " byte " << i;
            }
        }
    }
}

TEST(FieldFilterRules, TrailingGroupSkipsTheClamp)
{
    // B = 12: one block, then a group of 4 with a / 4 + b / 2 + c / 4.
    const Geometry g{kFormatUyvy, 6, 4};
    const int b = g.Bytes();
    Bytes cur(size_t(b) * 4), prev(size_t(b) * 4, 0);
    // Row 1 is 250 and the others are 10, the same across the whole width, so the block and the
    // trailing group work on equal values.
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < b; ++i)
            cur[size_t(r) * b + i] = r == 1 ? 250 : 10;
    for (const KernelChoice& k : AllChoices(true)) {
        Bytes out(cur.size(), 0);
        FieldFilterPass(Context(g, cur.data(), prev.data(), out.data()), 15, k);
        // Row 2 from rows 1, 2, 3 = 250, 10, 10: v = (250 + 20 + 10) / 4 = 70
        // lies within [0, 255] -> 70 (+2 on chroma).
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(i % 2 == 0 ? 72 : 70, out[size_t(2) * b + i]) << Name(k.variant);
        // The group: 250 / 4 + 10 / 2 + 10 / 4 = 62 + 5 + 2 = 69 (+2 on chroma).
        for (int i = 8; i < 12; ++i)
            EXPECT_EQ(i % 2 == 0 ? 71 : 69, out[size_t(2) * b + i]) << Name(k.variant);
    }
}

TEST(AdaptiveDenoiseRules, HistogramCountsClippedBlocksInTheLastBin)
{
    const Geometry g{kFormatUyvy, 16, 6}; // B = 32: blocks 0..2 of rows 1..3
    const int b = g.Bytes();
    // The copy is taken before the two bytes change, so only those two blocks differ from the
    // previous frame.
    Bytes cur(size_t(b) * g.height, 128), prev = cur;
    cur[size_t(b) + 2] = 20;      // block (1, 0): a byte of 32 or less
    cur[size_t(2) * b + 8] = 240; // block (2, 1)
    AdaptiveState state;
    NoiseContext ctx = Context(g, cur.data(), prev.data(), nullptr);
    ctx.reset = 1;
    AdaptiveDenoise(ctx, NoiseParameters(), {Variant::Plain, true}, state);
    // Smoothed afterwards: the median of bins 1022, 1023 and beyond keeps the
    // last bin as it was (bin 1023 is never smoothed).
    EXPECT_EQ(2u, state.Histogram()[1023]);
}

TEST(AdaptiveDenoiseRules, StillFramesStayAndTheMapIsReallocatedForANewSize)
{
    // One state serves both sizes: the first frame has 32 x 8 = 256 bytes, the second 48 x 10 =
    // 480, so the map of the first is too small for the second. The test sets no reset between
    // them.
    AdaptiveState state;
    for (const Geometry& g : {Geometry{kFormatUyvy, 16, 8}, Geometry{kFormatYuy2, 24, 10}}) {
        Bytes cur(size_t(g.Bytes()) * g.height, 77), prev = cur;
        NoiseContext ctx = Context(g, cur.data(), prev.data(), nullptr);
        AdaptiveDenoise(ctx, NoiseParameters(), {Variant::Plain, true}, state);
        EXPECT_EQ(prev, cur);
        ASSERT_NE(nullptr, state.Map());
    }
}

TEST(AdaptiveDenoiseRules, InstancesSharingTheStateDoNotOverlap)
{
    // Two streaming threads with different sizes: a reallocation under the
    // other's pass would be a use after free (the sanitizers see it).
    auto run = [](int width, int height, unsigned seed) {
        // Each thread has its own generator and its own frames, so the adaptive state is what the
        // two calls share.
        std::mt19937 rng(seed);
        const Geometry g{kFormatUyvy, width, height};
        for (int i = 0; i < 30; ++i) {
            FramePair f = RandomPair(g.Bytes() * g.height, rng);
            AdaptiveDenoiseShared(Context(g, f.current.data(), f.previous.data(), nullptr), NoiseParameters(),
                                  ChoiceFor(GetCpuFeatures()));
        }
    };
    // The frames have 128 x 40 = 5,120 and 192 x 30 = 5,760 bytes, so whenever the threads
    // alternate the shared state meets a new size.
    std::thread a(run, 64, 40, 1), b(run, 96, 30, 2);
    a.join();
    b.join();
    // Read only after both threads have ended. It shows that a map was left behind; overlapping
    // use would have to show up during the runs.
    WithSharedAdaptiveState([](AdaptiveState& s) { EXPECT_NE(nullptr, s.Map()); });
}

TEST(AdaptiveThresholdsRules, DefaultsFromTheStartingEstimate)
{
    const AdaptiveThresholds t = ComputeThresholds(NoiseEstimate(), NoiseParameters());
    EXPECT_EQ(6522, t.k1);
    EXPECT_EQ(20674, t.k2);
    // noise 100, knee 75: V = sqrt(1.25) x 25 = 27.95; X = 0.08 x 70 x V.
    EXPECT_EQ(100, t.qi);
    EXPECT_GT(t.r1, t.r2);
    EXPECT_LE(t.cap, 32767);
    NoiseParameters p;
    p.spreadPercent = 0;
    // With no spread the cap goes to its upper limit of 32,767.
    EXPECT_EQ(32767, ComputeThresholds(NoiseEstimate(), p).cap);
    // A wild estimate stays inside the int range.
    NoiseEstimate wild;
    // Converting a double outside the int range is undefined in C++, so values this large have to
    // be limited before the conversion and not after it.
    wild.noisePosition = 1e300;
    wild.kneePosition = -1e300;
    const AdaptiveThresholds w = ComputeThresholds(wild, NoiseParameters());
    EXPECT_EQ(32767, w.cap);
}

} // namespace
