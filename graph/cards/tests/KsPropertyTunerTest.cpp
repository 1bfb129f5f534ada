// The tuner chip's operations through the simulated TV tuner's property set,
// and the frequency-table tuner over it.
#include <limits>

#include "CardTestSupport.h"
#include "FreqTableTuner.h"
#include "KsPropertyTuner.h"
#include "SimAnalogTestSupport.h"

namespace {

class KsPropertyTunerTest : public SimAnalogTest {};

bool ShowsStation(const SimGrabbed& g, unsigned station)
{
    return g.stripOk && g.strip.kind == SIM_SOURCE_TUNER && g.strip.station == station &&
           g.strip.state == SIM_PICTURE_CLEAN;
}

int WaitForLock(CTunerChip& chip)
{
    int status = kTuneStatusNoLock;
    for (int i = 0; i < 50 && status == kTuneStatusNoLock; ++i, Sleep(20))
        status = chip.GetTuneStatus();
    return status;
}

TEST_F(KsPropertyTunerTest, TunesThroughThePropertySet)
{
    Install("hybrid 1\n");
    BuildFrontEnd(L"Hybrid");
    Grab(L"Capture", MEDIATYPE_Video, MEDIASUBTYPE_UYVY, &video);
    Run();
    const std::string table = WriteTempFile("tuner.tsf", BuildTunerTable(TestModules()));

    CKsPropertyTuner ks(tuner, TVX_STD_PAL_B);
    EXPECT_EQ(ks.GetTuneStatus(), kTuneStatusNoLock) << "before Init";
    EXPECT_EQ(ks.Init("/nonexistent/tuner.tsf"), 0);
    ASSERT_EQ(ks.Init(table.c_str()), 1);
    ASSERT_EQ(ks.SetFrequency(203.25), 1);
    EXPECT_TRUE(video.WaitFor(
        [](const SimGrabbed& g) { return g.stripOk && g.strip.kind == SIM_SOURCE_TUNER && g.strip.station == 3; }));
    EXPECT_EQ(WaitForLock(ks), kTuneStatusCentred);
    // Outside the tuner's range.
    EXPECT_EQ(ks.SetFrequencyHz(1), 0);
    EXPECT_EQ(ks.SetFrequencyHz(2000000000), 0);
    EXPECT_EQ(ks.SetFrequency(std::numeric_limits<double>::quiet_NaN()), 0);
    // One AFC step above the station reads 1 (the table tuner steps down).
    ASSERT_EQ(ks.SetFrequencyHz(175250000 + 62500), 1);
    EXPECT_EQ(WaitForLock(ks), 1);

    // The table tuner over it: the channel moves though the lock comes later.
    CFreqTableTuner channels(&ks);
    ChannelFreqList plan;
    plan.count = 2;
    plan.lowest = 1;
    plan.mhz = {175.25, 189.25};
    ASSERT_EQ(channels.LoadTable(WriteTempFile("1.ccf", BuildChannelFreqFile(plan, plan)).c_str()), 1);
    channels.SetChannel(2);
    EXPECT_EQ(channels.m_nChannel, 2);
    EXPECT_TRUE(video.WaitFor([](const SimGrabbed& g) { return ShowsStation(g, 2); }));

    // No filter.
    CKsPropertyTuner none(nullptr, TVX_STD_PAL_B);
    EXPECT_EQ(none.Init(table.c_str()), 0);
    EXPECT_EQ(none.SetFrequency(175.25), 0);
    EXPECT_EQ(none.GetTuneStatus(), kTuneStatusNoLock);
}

} // namespace
