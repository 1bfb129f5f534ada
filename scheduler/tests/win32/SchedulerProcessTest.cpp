// TelvixScheduler.exe itself: one instance per logon.
#include <windows.h>

#include <gtest/gtest.h>

#include "SchedulerTestSupport.h"
#include "ScheduleStore.h"
#include "SchedulerResource.h"
#include "TvxWindows.h"

using namespace tvx_test;

namespace {
struct Process {
    PROCESS_INFORMATION pi = {};
    bool Start(const std::string& exe)
    {
        std::string cmd = "\"" + exe + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        return CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != FALSE;
    }
    bool Ends(DWORD ms, DWORD* code) const
    {
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0)
            return false;
        GetExitCodeProcess(pi.hProcess, code);
        return true;
    }
    ~Process()
    {
        if (!pi.hProcess)
            return;
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
};

HWND WaitForSchedulerWindow(DWORD ms)
{
    const ULONGLONG end = GetTickCount64() + ms;
    do {
        if (HWND w = FindWindowA(TVX_CLASS_SCHEDULER, nullptr))
            return w;
        Sleep(50);
    } while (GetTickCount64() < end);
    return nullptr;
}
} // namespace

TEST(SchedulerProcess, SecondStartLeavesTheFirstAndEndsWithoutAWindow)
{
    const std::string bin = BinFolder();
    const std::string exe = bin.substr(0, bin.find_last_of('\\')) + "\\TelvixScheduler\\TelvixScheduler.exe";
    const std::string log = bin + "\\scheduler-process.log";
    DeleteFileA(log.c_str());
    DeleteFileA((exe.substr(0, exe.find_last_of('\\')) + "\\scheduleDTV.bin").c_str());
    SetEnvironmentVariableA("TELVIX_SCHEDULER_LOG", log.c_str());
    ASSERT_EQ(FindWindowA(TVX_CLASS_SCHEDULER, nullptr), nullptr);
    Process first, second;
    ASSERT_TRUE(first.Start(exe));
    HWND wnd = WaitForSchedulerWindow(30000);
    ASSERT_TRUE(wnd);
    ASSERT_TRUE(second.Start(exe));
    DWORD code = 99;
    ASSERT_TRUE(second.Ends(30000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(FindWindowA(TVX_CLASS_SCHEDULER, nullptr), wnd);
    EXPECT_EQ(WaitForSingleObject(first.pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Where it lives, for the TV program.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, tvx::kSchedulerKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    char path[MAX_PATH] = {};
    DWORD size = sizeof(path);
    EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(lstrcmpiA(path, exe.c_str()), 0) << path;
    // Exit with an empty list asks nothing.
    PostMessageA(wnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    ASSERT_TRUE(first.Ends(30000, &code));
    const std::string text = ReadText(log);
    EXPECT_EQ(text.find("start\n"), 0u) << text;
    EXPECT_NE(text.find("second start\n"), std::string::npos) << text;
    EXPECT_NE(text.find("exit\n"), std::string::npos) << text;
    SetEnvironmentVariableA("TELVIX_SCHEDULER_LOG", nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, tvx::kSchedulerKey);
}
