// Two programs write the schedule file in turns while the other reads, as
// TelvixDTV and the scheduler do: every read must see one whole file.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ScheduleChurn.h"

namespace {
// The folder comes without a closing backslash, so callers add their own.
std::string BinFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string exe(path, n);
    return exe.substr(0, exe.find_last_of('\\'));
}

// Returns the process handle, which the caller must close, or null when the program does not
// start.
HANDLE StartWriter(const std::string& file, int writer, int rounds)
{
    const std::string exe = BinFolder() + "\\schedule_file_churn.exe";
    // The program's own path comes first as argv[0], which makes up the four arguments the writer
    // checks for. The quotes hold paths with spaces together.
    std::string cmd = "\"" + exe + "\" \"" + file + "\" " + std::to_string(writer) + " " + std::to_string(rounds);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}
} // namespace

TEST(ScheduleFileSharing, TwoWritersAndAReaderNeverSeeATornFile)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string file = std::string(temp) + "tvx-sharing-" + std::to_string(GetCurrentProcessId()) + ".bin";
    // The file exists before the writers start, so the reader's first load already finds a whole
    // list.
    tvx::ScheduleList first = tvx_test::ChurnList(0, 0);
    ASSERT_TRUE(tvx::SaveScheduleFile(file, first, 0, 5).Written);

    const int kRounds = 150;
    // Writers 1 and 2 start with lists of different lengths: in round 0, 1 + 13 % 9 = 5 and 1 + 26
    // % 9 = 9 records.
    HANDLE writers[2] = {StartWriter(file, 1, kRounds), StartWriter(file, 2, kRounds)};
    ASSERT_NE(writers[0], nullptr);
    ASSERT_NE(writers[1], nullptr);
    int reads = 0, torn = 0;
    std::string firstTorn;
    // A timeout of zero polls, so reading goes on until both writers have ended.
    while (WaitForMultipleObjects(2, writers, TRUE, 0) == WAIT_TIMEOUT) {
        tvx::ScheduleList back;
        std::string why;
        ++reads;
        // A load that fails counts as torn too, and then why is empty.
        if (!tvx::LoadScheduleFile(file, back) || !tvx_test::IsWholeChurnList(back, &why)) {
            if (torn++ == 0)
                firstTorn = why;
        }
    }
    for (HANDLE w : writers) {
        DWORD code = 99;
        GetExitCodeProcess(w, &code);
        EXPECT_EQ(code, 0u) << "a writer saw a torn read or could not save";
        CloseHandle(w);
    }
    // Without a single read, a torn count of zero would prove nothing.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads; the first: " << firstTorn;
    DeleteFileA(file.c_str());
}
