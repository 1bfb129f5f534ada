// The sub windows' channel steps on the main multiplex and their recording's
// values and names.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SubWindowChannels.h"
#include "SubWindowRecording.h"

using namespace tvx;

namespace {

// The rows here pin which table positions a sub window may step to, and where a step lands when
// the current position is between candidates, at an end or -1.
TEST(SubWindowChannelRules, CandidatesShareTheFrequencyAndStepUnsigned)
{
    // The trailing parentheses zero every record, so positions not set below stay disabled.
    std::unique_ptr<ChannelRecord[]> table(new ChannelRecord[kChannelsPerTable]());
    for (int p : {3, 12, 15, 20, 30}) {
        table[p].Enable = 1;
        table[p].Frequency = p == 30 ? 490000 : 474000;
    }
    // Position 20 shares the frequency but is locked, which alone keeps it out of the lists below.
    table[20].Lock = 1;
    table[0].Enable = 1, table[0].Frequency = 474000; // position 0 is never a candidate
    EXPECT_EQ(SameMultiplexChannels(table.get(), 3, 3, false), (std::vector<int>{12, 15}));
    // Position 3 supplies the frequency and is itself left out. Position 12, the one in use, is
    // dropped too unless the last argument is true, as in the next check.
    EXPECT_EQ(SameMultiplexChannels(table.get(), 3, 12, false), (std::vector<int>{15}));
    EXPECT_EQ(SameMultiplexChannels(table.get(), 3, 12, true), (std::vector<int>{12, 15}));
    EXPECT_TRUE(SameMultiplexChannels(table.get(), 2000, 3, false).empty());
    EXPECT_TRUE(SameMultiplexChannels(table.get(), -1, 3, false).empty());

    // Up takes the first candidate above the start and wraps, so 15 gives 12. Down takes the
    // nearest below but does not wrap: 12 stays 12. Compared unsigned, -1 lies above every
    // candidate, so Down from it gives 15 and Up wraps to 12.
    const std::vector<int> c = {12, 15};
    struct Row {
        int from;
        bool up;
        int answer;
    } rows[] = {{10, true, 12}, {15, true, 12},  {20, false, 15}, {12, false, 12},
                {-1, true, 12}, {-1, false, 15}, {13, true, 15},  {14, false, 12}};
    for (const Row& r : rows)
        EXPECT_EQ(StepCandidate(c, r.from, r.up), r.answer) << r.from << " " << r.up;
    EXPECT_EQ(StepCandidate({}, 5, true), -1);
}

TEST(SubWindowChannelRules, RotationNeverHandsOutChannelZero)
{
    // Three sub-channel windows on the services 0, 1 and 2 of a played file
    // with these three alone: Up gives 2, 1 (kept) and 1.
    const std::vector<RotationWindow> three = {{5, 0}, {5, 1}, {5, 2}};
    // Up walks from the last window to the first: window 2 takes 1 from window 1, and window 0
    // takes 2 from the last. Window 1 would receive channel 0, so no post is made for it.
    auto posts = RotateSubChannels(three, true, 3);
    std::vector<std::pair<int, int>> got;
    for (const RotationPost& p : posts)
        got.emplace_back(p.window, p.channel);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{2, 1}, {0, 2}}));
    // Down hands each the next one's channel, the last the lowest.
    got.clear();
    for (const RotationPost& p : RotateSubChannels({{5, 4}, {5, 7}, {5, 9}}, false, -1))
        got.emplace_back(p.window, p.channel);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 7}, {1, 9}, {2, 4}}));
    // Other kinds and windows without a channel take no part.
    got.clear();
    for (const RotationPost& p : RotateSubChannels({{3, 4}, {5, -1}, {5, 9}}, true, -1))
        got.emplace_back(p.window, p.channel);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{2, 9}})); // its own: slot 1 is empty
    got.clear();
    // The order of the posts is checked as well: Up lists window 1 before window 0, while Down
    // above starts at window 0.
    for (const RotationPost& p : RotateSubChannels({{5, 4}, {5, 9}}, true, -1))
        got.emplace_back(p.window, p.channel);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 4}, {0, 9}}));
    EXPECT_TRUE(RotateSubChannels({}, true, 3).empty());
}

TEST(SubWindowRecordingRules, ValuesFromTheSettings)
{
    // This one settings object is changed step by step to the end of the test, so each later check
    // also depends on the values left by earlier ones.
    SubRecordSettings s;
    s.audioBitrate = 224, s.performance = 3, s.recFormat = 1, s.quality = 4, s.videoBitrate = 6400;
    s.recResX = 352, s.recResY = 288, s.audioFreq = 44100, s.splitSw = 1, s.split = 650;
    SubRecordPlan p = PlanSubWindowRecording(s);
    EXPECT_EQ(p.software, 1);
    EXPECT_EQ(p.hardware, 0);
    EXPECT_EQ(p.level, 24);
    EXPECT_EQ(p.format, 1);
    EXPECT_EQ(p.audioIndex, 11);
    EXPECT_EQ(p.videoBitrate, 6400000);
    // The width sits in the upper 16 bits and the height in the lower 16.
    EXPECT_EQ(p.size, (352 << 16) | 288);
    EXPECT_EQ(p.split, 650);
    EXPECT_EQ(p.previewSizeOn, 1);
    EXPECT_FLOAT_EQ(p.frameRate, 29.97f);
    // A rate of 200 gets the same index as 224, while 7 comes back unchanged as 7.
    for (auto [rate, index] : {std::pair{224, 11}, {7, 7}, {200, 11}, {32, 1}}) {
        s.audioBitrate = rate;
        EXPECT_EQ(PlanSubWindowRecording(s).audioIndex, index) << rate;
    }
    // Quality sets the frame rate as well as the format: in these rows 1 to 6 give 29.97 and 9 to
    // 13 give 25. Rows with recFormat 1 yield formats 0 and 1, those with recFormat 2 yield 2 to
    // 4.
    struct Quality {
        int recFormat, quality, format;
        float rate;
    } qualities[] = {{2, 1, 4, 29.97f}, {2, 5, 3, 29.97f}, {2, 10, 3, 25.0f}, {2, 13, 4, 25.0f},
                     {2, 6, 2, 29.97f}, {1, 9, 1, 25.0f},  {1, 3, 0, 29.97f}};
    for (const Quality& q : qualities) {
        s.recFormat = q.recFormat, s.quality = q.quality;
        p = PlanSubWindowRecording(s);
        EXPECT_EQ(p.format, q.format) << q.quality;
        EXPECT_FLOAT_EQ(p.frameRate, q.rate) << q.quality;
    }
    // With quality 0 the rate comes from elsewhere: a frameRate of 0 falls back to 25, and for a
    // broadcast graph the TV standard decides.
    s.quality = 0, s.frameRate = 0;
    EXPECT_FLOAT_EQ(PlanSubWindowRecording(s).frameRate, 25.0f);
    s.broadcastGraph = true, s.format = "NTSC_M";
    EXPECT_FLOAT_EQ(PlanSubWindowRecording(s).frameRate, 29.97f);
    s.format = "PAL_B";
    EXPECT_FLOAT_EQ(PlanSubWindowRecording(s).frameRate, 25.0f);
    s.recFormat = 2;
    // With recFormat 2 the level is 8 plus 4 for each performance step from 0 to 3; the
    // out-of-range 7 gets 12, the level of step 1. Under recFormat 1, step 3 gave 24 instead of
    // 20.
    for (auto [perf, level] : {std::pair{0, 8}, {1, 12}, {2, 16}, {3, 20}, {7, 12}}) {
        s.performance = perf;
        EXPECT_EQ(PlanSubWindowRecording(s).level, level) << perf;
    }
    // The encoder choice.
    s.customCodec = 1, s.analogConnector = true;
    // A custom codec on an analog connector selects neither encoder.
    p = PlanSubWindowRecording(s);
    EXPECT_EQ(p.software + p.hardware, 0);
    s.analogConnector = false, s.hardwareEncoder = true, s.encMode = 21;
    p = PlanSubWindowRecording(s);
    EXPECT_EQ(p.hardware, 1);
    EXPECT_EQ(p.software, 0);
    // The hardware flag is still set, yet mode 20 selects the software encoder where 21 chose
    // hardware.
    s.encMode = 20;
    EXPECT_EQ(PlanSubWindowRecording(s).software, 1);
}

TEST(SubWindowRecordingRules, NamesOfTheStartAndTheSource)
{
    RecordClock start;
    start.year = 2026, start.month = 12, start.day = 15, start.hour = 1, start.minute = 2, start.second = 3;
    start.milliseconds = 45;
    // Month and day, hour and minute, then second and milliseconds: 3 and 45 become 0345. The year
    // is not part of the name.
    EXPECT_EQ(SubRecordTempName(start), "pvr1215_0102_0345.tmp");
    EXPECT_EQ(SubRecordPrefix(true, 7, 0x80000), "CH007_");
    EXPECT_EQ(SubRecordPrefix(false, 7, 0x100000), "COMP_");
    EXPECT_EQ(SubRecordPrefix(false, 7, 0x180000), "SVIDEO_");
    EXPECT_EQ(SubRecordPrefix(false, 7, 0x280000), "YRYBY_");
    EXPECT_EQ(SubRecordPrefix(false, 7, 0), "");
    std::set<std::string> existing;
    // The set is captured by reference, so refilling it below changes the answers without a new
    // lambda.
    auto taken = [&](const std::string& n) { return existing.count(n) != 0; };
    auto names = SubRecordFinalNames("CH007_", start, ".mpg", taken);
    // The assertion ends the test here if the list is too short, before the indexing below could
    // read past it.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "CH007_1215_0102.mpg");
    EXPECT_EQ(names[1], "CH007_1215_0102_0345.mpg");
    EXPECT_EQ(names[2], "CH007_1215_0102_0345_2.mpg");
    existing = {"CH007_1215_0102.mpg"};
    names = SubRecordFinalNames("CH007_", start, ".mpg", taken);
    EXPECT_EQ(names.front(), "CH007_1215_0102_0345.mpg");
    // The taken minute name is left out; nine remain, which fits the name with seconds plus the
    // suffixes _2 to _9.
    EXPECT_EQ(names.size(), 9u);
}

} // namespace
