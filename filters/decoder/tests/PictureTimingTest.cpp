#include "PictureTiming.h"

#include <gtest/gtest.h>

namespace {
using namespace tvxdec;

TEST(PictureTiming, PicturesTakeTheirStampOrThePrediction)
{
    const int64_t period = 400000; // 25 Hz
    EXPECT_EQ(400000, FramePeriodFrom27MHz(1080000, 333));
    EXPECT_EQ(333666, FramePeriodFrom27MHz(900900, 0)); // 29.97 Hz
    EXPECT_EQ(417083, FramePeriodFrom27MHz(0, 417083)); // no period: the format's

    PictureTimes t = TimePicture(true, 1000, 5, 2, period, false);
    EXPECT_EQ(1000, t.start);
    EXPECT_EQ(1000 + period, t.next);
    t = TimePicture(false, 0, t.next, 3, period, false); // repeat-first-field: 1.5 periods
    EXPECT_EQ(1000 + period, t.start);
    EXPECT_EQ(1000 + 2 * period + period / 2, t.next);
    t = TimePicture(false, 0, 0, 1, period, true); // a field pair: one field each
    EXPECT_EQ(period, t.next);
    EXPECT_EQ(period / 2, HalfPoint(t));
    // From the reset time the prediction stays negative.
    t = TimePicture(false, 0, kNoTime, 2, period, false);
    EXPECT_LT(t.start, 0);
    EXPECT_LT(t.next, 0);
}

TEST(PictureTiming, RateChangesStretchAboutTheirBase)
{
    RateMap rate;
    rate.Observe(10000, 5000);
    EXPECT_EQ(0, rate.base);
    EXPECT_EQ(7000, rate.Map(7000));
    rate.Observe(20000, 1000000);
    EXPECT_EQ(1000000, rate.base);
    EXPECT_EQ(1000000 + 2 * 400000, rate.Map(1400000));
    rate.Observe(20000, 9000000); // same rate: the base stays
    EXPECT_EQ(1000000, rate.base);
}

TEST(PictureTiming, SyncPointComparesHundredNanosecondUnits)
{
    EXPECT_TRUE(IsSyncPoint(10000, 1));
    EXPECT_FALSE(IsSyncPoint(9999, 1));
    // 50 s of stream time against a tick of 60 s: passed.
    EXPECT_FALSE(IsSyncPoint(500000000, 60000));
    EXPECT_TRUE(IsSyncPoint(700000000, 60000));
}

TEST(PictureTiming, FrameRatePercent)
{
    EXPECT_EQ(100u, FrameRatePercent(25, 1000, 400000));
    EXPECT_EQ(50u, FrameRatePercent(25, 2000, 400000));
    EXPECT_EQ(100u, FrameRatePercent(90, 1000, 400000)); // capped
    EXPECT_EQ(0u, FrameRatePercent(3, 1000, 0));         // period 0 divides by 27
    EXPECT_EQ(100u, FrameRatePercent(1, 0, 400000));     // nothing expected yet counts as 1
}

} // namespace
