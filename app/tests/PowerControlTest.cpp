/*
 * Puts a logging power control in place, sends it suspend, hibernate and power-off requests and
 * compares the log file line by line.
 */
#include "PowerControl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

TEST(PowerControl, LoggingImplementationRecordsRequests)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string path = std::string(dir) + "telvix-power-test.log";
    // A log left by an earlier run would upset the comparison of the whole file.
    DeleteFileA(path.c_str());
    CLoggingPowerControl log(path.c_str());
    SetPowerControl(&log);
    EXPECT_TRUE(GetPowerControl()->Suspend(FALSE));
    EXPECT_TRUE(GetPowerControl()->Suspend(TRUE));
    EXPECT_TRUE(GetPowerControl()->PowerOff());
    SetPowerControl(nullptr);
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "suspend\nhibernate\npoweroff\n");
    // The stream is closed first, since an open file may refuse deletion on Windows.
    in.close();
    DeleteFileA(path.c_str());
    // Without an override the test environment never gets the system's one.
    ASSERT_NE(GetEnvironmentVariableA("TELVIX_TEST_POWER_LOG", dir, MAX_PATH), 0u)
        << "the test runner must set TELVIX_TEST_POWER_LOG";
    EXPECT_NE(dynamic_cast<CLoggingPowerControl*>(GetPowerControl()), nullptr);
}
