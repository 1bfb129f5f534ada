// The widened power interface: wake timers and keeping the PC awake, logged
// and never carried out under the tests.
#include "PowerControl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {
// The process id keeps test runs at the same time apart. A file left under this name is deleted
// first because the log is opened for appending, and old lines would spoil the comparison.
std::string TempLog(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string path = std::string(dir) + name + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileA(path.c_str());
    return path;
}
std::string ReadAll(const std::string& path)
{
    // Text mode turns CR LF into a plain line feed, so the expected strings use "\n".
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
FILETIME UtcIn(LONGLONG ms)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER u;
    u.LowPart = now.dwLowDateTime;
    u.HighPart = now.dwHighDateTime;
    // FILETIME counts in units of 100 ns, 10000 to the millisecond: 1500 ms adds 15,000,000.
    u.QuadPart += ms * 10000;
    return FILETIME{u.LowPart, u.HighPart};
}
} // namespace

TEST(PowerControlWakeTimer, LoggedTimerSignalsAtItsMoment)
{
    const std::string path = TempLog("tvx-wake-");
    CLoggingPowerControl log(path.c_str());
    const FILETIME when = UtcIn(1500);
    const ULONGLONG started = GetTickCount64();
    HANDLE timer = log.SetWakeTimer(when);
    ASSERT_NE(timer, nullptr);
    // A wait of zero only asks for the state: the timer must not be signalled yet.
    EXPECT_EQ(WaitForSingleObject(timer, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_EQ(WaitForSingleObject(timer, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    const ULONGLONG elapsed = GetTickCount64() - started;
    EXPECT_GE(elapsed, 1400u); // not before its moment (tick granularity aside)
    CloseHandle(timer);

    FILETIME local;
    SYSTEMTIME t;
    // The expected text takes the same conversion to local time as the logger, so the test holds
    // in any time zone.
    FileTimeToLocalFileTime(&when, &local);
    FileTimeToSystemTime(&local, &t);
    char expected[64];
    snprintf(expected, sizeof(expected), "waketimer %04u-%02u-%02u %02u:%02u:%02u\n", t.wYear, t.wMonth, t.wDay,
             t.wHour, t.wMinute, t.wSecond);
    EXPECT_EQ(ReadAll(path), expected);
    DeleteFileA(path.c_str());
}

TEST(PowerControlWakeTimer, KeepAwakeLogsChangesOnly)
{
    const std::string path = TempLog("tvx-awake-");
    CLoggingPowerControl log(path.c_str());
    // Five calls make three lines, because a repeated state is not logged.
    log.KeepAwake(TRUE);
    log.KeepAwake(TRUE);
    log.KeepAwake(FALSE);
    log.KeepAwake(FALSE);
    log.KeepAwake(TRUE);
    EXPECT_EQ(ReadAll(path), "keepawake on\nkeepawake off\nkeepawake on\n");
    DeleteFileA(path.c_str());
}
