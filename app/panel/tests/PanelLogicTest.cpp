// The standard tables and the digital tuning request.
#include <gtest/gtest.h>

#include <cstring>

#include "DigitalTuning.h"
#include "VideoStandards.h"

using tvx::ChannelRecord;
using tvx::ServiceDetailRecord;

TEST(VideoStandardsTest, TableBitsAndNames)
{
    struct Row {
        const char* name;
        int32_t bit;
    } rows[] = {{"NTSC_M", 0x1},   {"PAL_B", 0x10},       {"PAL_M", 0x200},
                {"PAL_60", 0x800}, {"SECAM_L1", 0x80000}, {"PAL_N_COMBO", 0x100000}};
    for (const Row& r : rows) {
        EXPECT_EQ(VideoStandardBit(r.name), r.bit) << r.name;
        EXPECT_STREQ(VideoStandardName(r.bit), r.name);
    }
    EXPECT_EQ(VideoStandardBit("PAL_X"), 0);
    EXPECT_EQ(VideoStandardName(0x8), nullptr);
    // Every row a distinct single bit.
    int32_t all = 0;
    for (const VideoStandardRow& r : g_VideoStandards) {
        EXPECT_EQ(r.bit & (r.bit - 1), 0) << r.name;
        EXPECT_EQ(all & r.bit, 0) << r.name;
        all |= r.bit;
    }
}

TEST(VideoStandardsTest, FrameRateAndOfferedStandard)
{
    for (const char* n : {"NTSC_M", "NTSC_M_J", "NTSC_433", "PAL_M"})
        EXPECT_TRUE(IsThirtyFrameStandard(n)) << n;
    for (const char* n : {"PAL_B", "PAL_60", "SECAM_L", ""})
        EXPECT_FALSE(IsThirtyFrameStandard(n)) << n;
    EXPECT_FALSE(IsThirtyFrameStandard(nullptr));
    EXPECT_EQ(PickOfferedStandard(0x10 | 0x20, "PAL_D"), 0x20);
    // Not offered, unknown or no format: NTSC_M.
    EXPECT_EQ(PickOfferedStandard(0x10, "PAL_D"), 0x1);
    EXPECT_EQ(PickOfferedStandard(0xFFFFFF, "PAL_Z"), 0x1);
    EXPECT_EQ(PickOfferedStandard(0xFFFFFF, nullptr), 0x1);
}

TEST(VideoStandardsTest, CountryChoicesSearchOnlyTheirCount)
{
    EXPECT_EQ(StandardSelectIndex(48, 0x2000), 2);  // SECAM_D, third of three
    EXPECT_EQ(StandardSelectIndex(40, 0x1000), -1); // SECAM_B is beyond the count of 2
    EXPECT_EQ(StandardSelectIndex(40, 0x10), 1);
    EXPECT_EQ(StandardSelectIndex(7, 0x1000), 3);
    EXPECT_EQ(StandardSelectIndex(44, 0x100), -1); // no row
    EXPECT_EQ(StandardSelectIndex(852, 0x8), -1);  // no such standard
}

TEST(DigitalTuningTest, RequestFromTheRecordsInTheSystemsUnit)
{
    ChannelRecord ch = {};
    ServiceDetailRecord sv = {};
    ch.Frequency = 506000;
    sv.BandWidth = 8, sv.SID = 0x101, sv.VideoPID = 0x100, sv.AudioPID = 1;
    sv.AudioPIDTable[0] = 0x101, sv.AudioPIDTable[1] = 0x102;
    int32_t out[5] = {};
    int index = -1;
    ASSERT_TRUE(DtvChannelCommand(ch, sv, 1, 0, out, &index));
    EXPECT_EQ(out[0], 506000000);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 0x101);
    EXPECT_EQ(out[3], 0x100);
    EXPECT_EQ(out[4], 0x102);
    EXPECT_EQ(index, 1);
    // Satellite managers take the table's kHz as they are.
    ch.Frequency = 11778000;
    ASSERT_TRUE(DtvChannelCommand(ch, sv, kSystemSatellite, 0, out));
    EXPECT_EQ(out[0], 11778000);
    // A satellite frequency sent to a terrestrial graph would overflow Hz: refused.
    EXPECT_FALSE(DtvChannelCommand(ch, sv, 1, 0, out));
    // Unused records and frequencies a request cannot hold are refused.
    for (int32_t f : {0, -5, 2147484}) {
        ch.Frequency = f;
        EXPECT_FALSE(DtvChannelCommand(ch, sv, 1, 0, out)) << f;
    }
    for (int32_t f : {0, -5})
        EXPECT_EQ(TuningFrequency(f, kSystemSatellite), 0) << f;
    EXPECT_EQ(TuningFrequency(2147483, 1), 2147483000);
    ch.Frequency = 506000;
    sv.SID = 0;
    EXPECT_FALSE(DtvChannelCommand(ch, sv, 1, 0, out));
}

TEST(DigitalTuningTest, AudioPidFallsBackToTheAudioModeThenTheFirst)
{
    ServiceDetailRecord sv = {};
    sv.AudioPIDTable[0] = 0x201, sv.AudioPIDTable[2] = 0x203;
    struct Case {
        int32_t selected;
        int fallback;
        int32_t pid;
        int index;
    } cases[] = {
        {2, 0, 0x203, 2},     // the selected PID
        {1, 2, 0x203, 2},     // selected PID 0: the audio mode's
        {1, 5, 0x201, 0},     // that one 0 too: the first
        {8, 2, 0x203, 2},     // an index outside 0-7 counts as none
        {-1, 9, 0x201, 0},    // and so does an audio mode outside it
        {0x1FF, 1, 0x201, 0}, // a PID stored where the index belongs
    };
    for (const Case& c : cases) {
        sv.AudioPID = c.selected;
        int index = -1;
        EXPECT_EQ(ChooseAudioPid(sv, c.fallback, &index), c.pid) << c.selected << " " << c.fallback;
        EXPECT_EQ(index, c.index) << c.selected << " " << c.fallback;
    }
}
