/*
 * Feeds short texts to the reception parser and checks the SimReception it fills, the lookups by
 * channel and by frequency, and the full message for each refused line. Each case parses into a
 * fresh object, so no result carries over. The last test tries the number and word helpers on
 * their own.
 */
#include <gtest/gtest.h>

#include "SimReception.h"
#include "SimTextFile.h"

namespace {

// The plans list frequencies from a first channel on: "antenna 5" puts 175250000 on channel 5 and
// 182250000 on channel 6. The second station also covers a list of audio modes and a comment after
// the quoted caption.
const char kTable[] = "# two stations, a plan, two line sources\n"
                      "lock-delay 250\n"
                      "standard SECAM_D\n"
                      "station 175250000 PAL_B stereo \"Sim One\"\n"
                      "station 182250000 SECAM_D mono,lang-a,lang-b \"Sim Two\"  # second\n"
                      "plan 0 antenna 5 175250000 182250000\n"
                      "plan 49 cable 1 182250000\n"
                      "composite PAL_B \"Camera\"\n"
                      "svideo NTSC_M \"DVD Player\"\n";

TEST(SimReception, ReadsStationsPlansAndSources)
{
    SimReception r;
    std::string error;
    ASSERT_TRUE(ParseSimReception(kTable, &r, &error)) << error;
    EXPECT_EQ(r.lockDelayMs, 250u);
    EXPECT_EQ(r.standard, SIM_STD_SECAM_D);
    ASSERT_EQ(r.stations.size(), 2u);
    EXPECT_EQ(r.stations[1].frequencyHz, 182250000u);
    EXPECT_EQ(r.stations[1].audioModes, SIM_AUDIO_MONO | SIM_AUDIO_LANG_A | SIM_AUDIO_LANG_B);
    EXPECT_EQ(r.stations[1].caption, "Sim Two");
    // Stations are numbered from 1, so index 1 holds number 2.
    EXPECT_EQ(r.stations[1].number, 2u);
    ASSERT_NE(r.Source(SIM_SOURCE_SVIDEO), nullptr);
    EXPECT_EQ(r.Source(SIM_SOURCE_SVIDEO)->standard, SIM_STD_NTSC_M);
    EXPECT_EQ(r.Source(SIM_SOURCE_SVIDEO)->caption, "DVD Player");

    // Plans: the country's own, else country 0's; channels outside give 0.
    EXPECT_EQ(r.ChannelFrequency(44, SIM_INPUT_ANTENNA, 6), 182250000u);
    // Country 44 has no plan and falls back to country 0's, which covers channels 5 and 6; 4 and 7
    // lie just outside.
    EXPECT_EQ(r.ChannelFrequency(44, SIM_INPUT_ANTENNA, 4), 0u);
    EXPECT_EQ(r.ChannelFrequency(44, SIM_INPUT_ANTENNA, 7), 0u);
    EXPECT_EQ(r.ChannelFrequency(49, SIM_INPUT_CABLE, 1), 182250000u);
    // Country 0 has no cable plan, and country 49's is not borrowed.
    EXPECT_EQ(r.ChannelFrequency(44, SIM_INPUT_CABLE, 1), 0u);
}

TEST(SimReception, AfcStepsAroundAStation)
{
    SimReception r;
    ASSERT_TRUE(ParseSimReception(kTable, &r, nullptr));
    // The sign of the offset picks the step: 62500 above the station gives 1, 62500 below gives 3.
    // At 31250 it still counts as centred, at 125000 the lock is gone.
    struct {
        int64_t offsetHz;
        int afc;
    } const cases[] = {
        {0, kSimAfcCentred}, {25000, kSimAfcCentred}, {-31250, kSimAfcCentred}, {62500, 1}, {-62500, 3},
        {90000, 1},          {125000, kSimAfcNoLock}, {-200000, kSimAfcNoLock},
    };
    for (const auto& c : cases) {
        int afc = -1;
        const SimStation* s = r.Find(static_cast<uint32_t>(175250000 + c.offsetHz), &afc);
        EXPECT_EQ(afc, c.afc) << c.offsetHz;
        // A station is returned exactly when there is a lock.
        EXPECT_EQ(s != nullptr, c.afc != kSimAfcNoLock) << c.offsetHz;
    }
}

TEST(SimReception, RefusesBadLinesNamingThem)
{
    struct {
        const char* text;
        const char* message;
    } const cases[] = {
        {"station 1 PAL_B mono \"A\"\nstaton 2\n", "line 2: unknown word staton"},
        {"station 175250000 PAL_X mono \"A\"\n", "line 1: unknown standard PAL_X"},
        {"station 175250000 PAL_B loud \"A\"\n", "line 1: bad audio modes loud"},
        {"station 175250000 PAL_B mono \"A\n", "line 1: unterminated quote"},
        {"station 175250000 PAL_B mono\n", "line 1: too few words for station"},
        {"station 0 PAL_B mono \"A\"\n", "line 1: bad frequency"},
        {"station 99999999999 PAL_B mono \"A\"\n", "line 1: bad frequency"},
        {"lock-delay 5 6\n", "line 1: extra words after lock-delay"},
        {"\n\nplan 0 air 1 1000\n", "line 3: unknown input air"},
        {"plan 0 cable 1 1000\nplan 0 cable 2 2000\n", "line 2: a second plan for country 0 cable"},
        {"composite PAL_B \"A\"\ncomposite PAL_B \"B\"\n", "line 2: a second composite source"},
    };
    for (const auto& c : cases) {
        SimReception r;
        std::string error;
        EXPECT_FALSE(ParseSimReception(c.text, &r, &error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(SimTextFile, NumbersAndWords)
{
    uint64_t v = 0;
    EXPECT_TRUE(ParseSimNumber("0x1F", 255, &v));
    EXPECT_EQ(v, 31u);
    EXPECT_FALSE(ParseSimNumber("256", 255, &v));
    EXPECT_FALSE(ParseSimNumber("0x", 255, &v));
    EXPECT_FALSE(ParseSimNumber("-1", 255, &v));
    // This is 2 to the power 64, one more than the type holds; it must be refused, not wrap round
    // to 0.
    EXPECT_FALSE(ParseSimNumber("18446744073709551616", UINT64_MAX, &v));
    // The result is in thousandths, so 38.9 becomes 38900. A fourth decimal is refused, not
    // rounded, and a point needs a digit after it.
    EXPECT_TRUE(ParseSimMilli("38.9", 1000000, &v));
    EXPECT_EQ(v, 38900u);
    EXPECT_FALSE(ParseSimMilli("38.", 1000000, &v));
    EXPECT_FALSE(ParseSimMilli("1.2345", 1000000, &v));
    std::vector<std::string> w;
    // A closing quote ends the word even with no space behind it, so d is a word of its own, and #
    // drops the rest.
    ASSERT_TRUE(SplitSimWords("a  \"b c\"d # e", &w));
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[1], "b c");
    EXPECT_EQ(w[2], "d");
}

} // namespace
