#include "DefaultTables.h"

#include <gtest/gtest.h>

#include "tests/TempFiles.h"

// The shipped tables are the tool's output: a change of the tables' source
// must be followed by running the tool.
TEST(DefaultTables, ShippedFilesMatchTheirSource)
{
    std::vector<uint8_t> sat, dvbt;
    tvx::BuildDefaultSatelliteFile(sat);
    tvx::BuildDefaultDVBTFile(dvbt);
    EXPECT_EQ(tvx_test::ReadBytes(TVX_SOURCE_DIR "/rc/satedit.bin"), sat);
    EXPECT_EQ(tvx_test::ReadBytes(TVX_SOURCE_DIR "/table/DVBTTable.bin"), dvbt);
}
