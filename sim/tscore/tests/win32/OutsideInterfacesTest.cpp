// The event record that the graph code reads field by field keeps its
// offsets; the interface ids are the ones the graphs query.
#include <initguid.h>

#include <gtest/gtest.h>

#include <cstddef>

#include "TvixOutsideInterfaces.h"

TEST(OutsideInterfaces, EventRecordLayout)
{
    EXPECT_EQ(offsetof(TvixEpgEventRecord, startMinute), 8u);
    EXPECT_EQ(offsetof(TvixEpgEventRecord, startHour), 12u);
    EXPECT_EQ(offsetof(TvixEpgEventRecord, startDay), 16u);
    EXPECT_EQ(offsetof(TvixEpgEventRecord, startMonth), 20u);
    EXPECT_EQ(offsetof(TvixEpgEventRecord, startYear), 24u);
    EXPECT_EQ(offsetof(TvixEpgEventRecord, durationMinutes), 40u);
    EXPECT_EQ(offsetof(TvixEpgEventRecord, name), 48u);
    EXPECT_EQ(offsetof(TvixEpgEventRecord, text), 560u);
    EXPECT_EQ(IID_IGuideData.Data1, 0x61571138u);
    EXPECT_EQ(IID_ITvixPsiTables.Data1, 0xE29BEE3Au);
}
