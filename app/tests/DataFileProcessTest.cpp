// TelvixDTV.exe and its data files: killed in the middle of its exit save,
// started on damaged files. The program runs from a folder of its own; a
// save can be held still through TELVIX_TEST_SAVE_PAUSE (SafeFile.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ChannelDatabase.h"
#include "ContextTestSupport.h"
#include "ProcessDebugger.h"
#include "SafeFile.h"
#include "tests/TempFiles.h"

using tvx_test::ReadBytes;
using tvx_test::WriteBytes;

namespace {
namespace fs = std::filesystem;
const DWORD kRunTimeoutMs = 60000;

std::string BinFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string exe(path, n);
    return exe.substr(0, exe.find_last_of('\\'));
}

tvx::FoundServiceRecord Service(int i)
{
    tvx::FoundServiceRecord s{};
    s.Frequency = 474000 + i * 8000;
    s.BandWidth = 8;
    s.SID = 100 + i;
    s.VideoPID = 200 + i;
    s.AudioPIDs[0] = 300 + i;
    snprintf(s.ServiceName, sizeof(s.ServiceName), "Service %d", i);
    return s;
}

// A channel list as a user's scan leaves it, and its two file images.
struct Populated {
    std::vector<uint8_t> channels, properties;
};
Populated PopulatedFiles(const std::string& folder)
{
    tvx::CChannelDatabase db;
    db.LoadChannelDatabase(folder + "\\none.bin"); // a fresh, numbered database
    db.LoadChannelProperties(folder + "\\none.bin");
    for (int i = 1; i <= 40; ++i) {
        const tvx::FoundServiceRecord s = Service(i);
        db.InsertDigitalService(&s, -1);
    }
    for (int i = 0; i < 100; ++i) {
        tvx::ChannelRecord& r = db.Channels(tvx::TUNER_CABLE)[i];
        r.Enable = 1;
        r.Frequency = 48250 + i * 7000;
        snprintf(r.Name, sizeof(r.Name), "Cable %d", i);
        db.Properties(tvx::TUNER_CABLE)[i].PictureOffsets[0] = i;
    }
    const std::string c = folder + "\\populated-channel.bin", p = folder + "\\populated-chnprop.bin";
    db.SaveChannelDatabase(c, p);
    Populated files{ReadBytes(c), ReadBytes(p)};
    DeleteFileA(c.c_str());
    DeleteFileA(p.c_str());
    return files;
}

int DigitalChannelsIn(const std::string& channelFile)
{
    tvx::CChannelDatabase db;
    if (db.LoadChannelDatabase(channelFile) != tvx::ChannelFileLoad::Loaded)
        return -1;
    return db.GetDigitalChannelCount();
}

std::vector<std::string> NamesIn(const std::string& folder, const std::string& part)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.find(part) != std::string::npos)
            names.push_back(name);
    }
    return names;
}

// The program in "<temp>\telvix data test\TelvixDTV" with the shipped data
// files (skin included) beside it.
class DataFileProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WipeTelvixKeys();
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        root = std::string(dir) + "telvix data test";
        program = root + "\\TelvixDTV";
        rc = program + "\\rc";
        std::error_code ignored;
        fs::remove_all(root, ignored);
        ResetFolder();
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("TELVIX_TEST_SAVE_PAUSE", nullptr);
        WipeTelvixKeys();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Fresh data files; the program itself is copied once. Wine may still
    // hold the image of a program that just ended, and a start from a file
    // replaced under it can fail.
    void ResetFolder()
    {
        const std::string exe = program + "\\TelvixDTV.exe";
        std::error_code ignored;
        for (const std::string& d : {root, program})
            if (fs::is_directory(d, ignored))
                for (const auto& e : fs::directory_iterator(d, ignored))
                    if (e.path().string() != program && e.path().string() != exe)
                        fs::remove_all(e.path(), ignored);
        for (const std::string& d : {root, program, rc, program + "\\table"})
            CreateDirectoryA(d.c_str(), nullptr);
        const std::string bin = BinFolder();
        if (GetFileAttributesA(exe.c_str()) == INVALID_FILE_ATTRIBUTES) {
            ASSERT_TRUE(CopyFileA((bin + "\\TelvixDTV.exe").c_str(), exe.c_str(), TRUE));
        }
        for (const char* f : {"rc\\string.bin", "rc\\satedit.bin", "rc\\skin.bin", "table\\DVBTTable.bin"})
            ASSERT_TRUE(CopyFileA((bin + "\\" + f).c_str(), (program + "\\" + f).c_str(), FALSE)) << f;
    }

    // Starts the program; with a pause, returns once the save stands still.
    HANDLE Start()
    {
        const std::string exe = program + "\\TelvixDTV.exe";
        std::string cmd = "\"" + exe + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            ADD_FAILURE() << "TelvixDTV.exe did not start: error " << GetLastError();
            return nullptr;
        }
        CloseHandle(pi.hThread);
        return pi.hProcess;
    }
    // Runs the program to its end: its exit code, or -1 when it did not end.
    long Run()
    {
        HANDLE p = Start();
        if (!p)
            return -2;
        long result = -1;
        const ULONGLONG end = GetTickCount64() + kRunTimeoutMs;
        DWORD w = WAIT_TIMEOUT;
        // Closed as the user does once its main window is up.
        while (w == WAIT_TIMEOUT && GetTickCount64() < end) {
            apptest::CloseMainWindow(GetProcessId(p));
            w = WaitForSingleObject(p, 100);
        }
        if (w == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(p, &code);
            result = static_cast<long>(code);
        } else {
            TerminateProcess(p, 1);
        }
        CloseHandle(p);
        return result;
    }

    std::string root, program, rc;
};
} // namespace

TEST_F(DataFileProcessTest, KilledDuringItsExitSaveTheNextStartHasEveryChannel)
{
    const Populated files = PopulatedFiles(root);
    ASSERT_EQ(files.channels.size(), tvx::kChannelFileSize);
    ASSERT_EQ(files.properties.size(), tvx::kChannelPropertyFileSize);
    // Held in the middle of channel.bin, and in chnprop.bin after channel.bin
    // was saved: then killed, as a power-off or the task manager would.
    for (const char* pause : {"channel.bin|1000000", "chnprop.bin|400000", "channel.bin|0"}) {
        SCOPED_TRACE(pause);
        ResetFolder();
        WriteBytes(rc + "\\channel.bin", files.channels);
        WriteBytes(rc + "\\chnprop.bin", files.properties);
        const std::string eventName = "tvx-save-paused-" + std::to_string(GetCurrentProcessId());
        HANDLE paused = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
        ASSERT_NE(paused, nullptr);
        SetEnvironmentVariableA("TELVIX_TEST_SAVE_PAUSE", (std::string(pause) + "|" + eventName).c_str());
        HANDLE p = Start();
        SetEnvironmentVariableA("TELVIX_TEST_SAVE_PAUSE", nullptr);
        ASSERT_NE(p, nullptr);
        HANDLE both[2] = {paused, p};
        DWORD w = WAIT_TIMEOUT;
        const ULONGLONG end = GetTickCount64() + kRunTimeoutMs;
        while (w == WAIT_TIMEOUT && GetTickCount64() < end) {
            apptest::CloseMainWindow(GetProcessId(p));
            w = WaitForMultipleObjects(2, both, FALSE, 100);
        }
        TerminateProcess(p, 9);
        WaitForSingleObject(p, kRunTimeoutMs);
        CloseHandle(p);
        CloseHandle(paused);
        ASSERT_EQ(w, WAIT_OBJECT_0) << "the save did not reach its pause";
        EXPECT_EQ(NamesIn(rc, ".saving-").size(), 1u) << "killed with its temporary file open";

        EXPECT_EQ(ReadBytes(rc + "\\channel.bin"), files.channels);
        EXPECT_EQ(ReadBytes(rc + "\\chnprop.bin"), files.properties);
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(DigitalChannelsIn(rc + "\\channel.bin"), 40);
        EXPECT_EQ(ReadBytes(rc + "\\channel.bin"), files.channels);
        EXPECT_EQ(ReadBytes(rc + "\\chnprop.bin"), files.properties);
        EXPECT_TRUE(NamesIn(rc, ".saving-").empty()) << "the next save removed the leftover";
        EXPECT_TRUE(NamesIn(rc, ".damaged-").empty());
    }
}

TEST_F(DataFileProcessTest, ChannelFileOneByteShortIsKeptBesideTheNewOne)
{
    const Populated files = PopulatedFiles(root);
    const std::vector<uint8_t> shortFile(files.channels.begin(), files.channels.end() - 1);
    WriteBytes(rc + "\\channel.bin", shortFile);
    ASSERT_EQ(Run(), 0);
    const std::vector<std::string> kept = tvx::DamagedCopiesOf(rc + "\\channel.bin");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadBytes(kept[0]), shortFile);
    // The run had an empty list, as before; it is what the new file holds.
    EXPECT_EQ(DigitalChannelsIn(rc + "\\channel.bin"), 0);
    // A second run finds a sound file and keeps nothing more.
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(tvx::DamagedCopiesOf(rc + "\\channel.bin").size(), 1u);
}

// Each data file replaced by damaged ones: the program neither crashes nor
// loses the damaged file. The files it writes keep a copy of a file they
// could not load; the files it only reads stay as they are.
class DamagedDataFile : public DataFileProcessTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedDataFile, StartsWithDefaultsAndKeepsTheFile)
{
    const std::string name = GetParam();
    const bool written = name == "channel.bin" || name == "chnprop.bin";
    const std::string relative = name == "DVBTTable.bin" ? "\\table\\" + name : "\\rc\\" + name;
    const Populated files = PopulatedFiles(root);
    const std::vector<uint8_t> sound = name == "channel.bin"   ? files.channels
                                       : name == "chnprop.bin" ? files.properties
                                                               : ReadBytes(program + relative);
    ASSERT_FALSE(sound.empty());
    std::mt19937 random(7);
    auto randomBytes = [&](size_t n) {
        std::vector<uint8_t> b(n);
        for (auto& x : b)
            x = static_cast<uint8_t>(random());
        return b;
    };
    std::vector<uint8_t> big = sound;
    const std::vector<uint8_t> tail = randomBytes((3u << 20) - std::min<size_t>(sound.size(), 3u << 20));
    big.insert(big.end(), tail.begin(), tail.end());
    std::vector<uint8_t> flipped = sound;
    for (size_t i = 0; i < flipped.size(); i += flipped.size() / 16 + 1)
        flipped[i] ^= 0xFF;
    const struct {
        const char* kind;
        std::vector<uint8_t> bytes;
        bool loadable; // the loader takes it (right length): nothing to keep aside
    } cases[] = {
        {"empty", {}, false},
        {"random", randomBytes(4099), false},
        {"one byte short", std::vector<uint8_t>(sound.begin(), sound.end() - 1), false},
        {"3 MB", big, false},
        {"bytes flipped", flipped, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(name + ", " + c.kind);
        ResetFolder();
        WriteBytes(program + relative, c.bytes);
        ASSERT_EQ(Run(), 0) << "no crash";
        const std::string path = program + relative;
        const std::vector<std::string> kept = tvx::DamagedCopiesOf(path);
        if (written && !c.loadable) {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(ReadBytes(kept[0]), c.bytes);
        } else {
            EXPECT_TRUE(kept.empty());
        }
        if (!written) {
            EXPECT_EQ(ReadBytes(path), c.bytes) << "a file the program only reads is left alone";
        }
        // Defaults: an empty channel list, default channel settings.
        const std::vector<uint8_t> channels = ReadBytes(rc + "\\channel.bin");
        EXPECT_EQ(channels.size(), tvx::kChannelFileSize);
        if (name == "channel.bin" && !c.loadable) {
            EXPECT_EQ(DigitalChannelsIn(rc + "\\channel.bin"), 0);
        }
        const std::vector<uint8_t> properties = ReadBytes(rc + "\\chnprop.bin");
        ASSERT_EQ(properties.size(), tvx::kChannelPropertyFileSize);
        if (name == "chnprop.bin" && !c.loadable) {
            tvx::CChannelDatabase defaults;
            defaults.LoadChannelPropertiesBytes(nullptr, 0);
            EXPECT_EQ(memcmp(properties.data(), defaults.Properties(0), properties.size()), 0);
        }
        EXPECT_TRUE(NamesIn(program + (name == "DVBTTable.bin" ? "\\table" : "\\rc"), ".saving-").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(EachFile, DamagedDataFile,
                         ::testing::Values("channel.bin", "chnprop.bin", "string.bin", "satedit.bin", "DVBTTable.bin",
                                           "skin.bin"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             n.erase(n.find('.'));
                             return n;
                         });
