// The crash-safe writer, with its fault seam: interrupted saves, full disks,
// read-only targets, kept damaged files. Built natively (rename after fsync)
// and for Windows (ReplaceFileW / MoveFileExW, run under Wine).
#include "SafeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "ChannelFile.h"
#include "DataFile.h"
#include "ScheduleFile.h"
#include "tests/TempFiles.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tvx;
using tvx_test::ReadBytes;
using tvx_test::WriteBytes;

namespace {
namespace fs = std::filesystem;

// The i >> 8 term makes each 256-byte block differ from the one before: byte 0 is seed and byte
// 256 is seed + 1. Without it the pattern would repeat, and a block written twice or in the wrong
// place could go unnoticed.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

// A folder of its own per test, so the listings below see only its files.
class SafeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::path(tvx_test::TempPath("safe")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // The seam keeps a pointer to a SaveFaults that lives in the test's own frame. A failed
        // ASSERT leaves the test before it clears the pointer, so it is done here as well.
        SetSaveFaults(nullptr);
        // A test that stopped early may have left the file read-only, which would keep a later run
        // from writing it.
        MakeWritable(Path("data.bin"));
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Every name in the folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static void MakeReadOnly(const std::string& path)
    {
#ifdef _WIN32
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
#else
        chmod(path.c_str(), 0444);
#endif
    }
    static void MakeWritable(const std::string& path)
    {
#ifdef _WIN32
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
        chmod(path.c_str(), 0644);
#endif
    }
    fs::path dir;
};

#ifdef _WIN32
// The system error each injected fault is expected to report, as the platform's own calls would
// give it.
const int kDiskFull = ERROR_DISK_FULL;
const int kFlushFault = ERROR_WRITE_FAULT;
#else
const int kDiskFull = ENOSPC;
const int kFlushFault = EIO;
#endif
} // namespace

TEST_F(SafeFile, InterruptedAtAnyByteLeavesTheOldFileByteIdentical)
{
    // A new file longer than the old and one shorter: neither may show
    // through the old name before the save is complete.
    const std::string path = Path("data.bin");
    for (size_t newSize : {700u, 100u}) {
        SCOPED_TRACE(newSize);
        const std::vector<uint8_t> old = Pattern(300, 1), next = Pattern(newSize, 90);
        WriteBytes(path, old);
        SaveFaults faults;
        SetSaveFaults(&faults);
        // The last round, k == newSize, stops with all bytes written but the save not finished,
        // which must still leave the old file in place.
        for (size_t k = 0; k <= newSize; ++k) {
            faults.CrashAfterBytes = k;
            const FileSaveResult r = SaveFileSafely(path, next.data(), next.size());
            ASSERT_EQ(r.Failed, SaveStep::Interrupted) << k;
            ASSERT_EQ(ReadBytes(path), old) << "interrupted after " << k << " bytes";
        }
        // UINT64_MAX switches the byte limit off, so the save now gets as far as the step just
        // before the new file takes the old name.
        faults.CrashAfterBytes = UINT64_MAX;
        faults.CrashBeforeReplace = true;
        EXPECT_EQ(SaveFileSafely(path, next.data(), next.size()).Failed, SaveStep::Interrupted);
        EXPECT_EQ(ReadBytes(path), old) << "interrupted after the flush";
        EXPECT_GT(Names().size(), 1u) << "a crash leaves its temporary file";

        // With the faults off the same save has to succeed, in spite of the temporary files left
        // by all the rounds above.
        SetSaveFaults(nullptr);
        const FileSaveResult r = SaveFileSafely(path, next.data(), next.size());
        EXPECT_TRUE(r.Saved) << DescribeSave(r);
        EXPECT_EQ(ReadBytes(path), next);
        // The next save cleared what the interrupted ones left.
        EXPECT_EQ(Names(), std::vector<std::string>{"data.bin"});
    }
}

TEST_F(SafeFile, SaveCreatesOrReplacesAndKeepsTheTargetsAttributes)
{
    const std::string path = Path("data.bin");
    // 70000 bytes are more than one chunk of 65536, so the first save needs more than one write;
    // the second is far shorter and must leave no tail of the first.
    const std::vector<uint8_t> first = Pattern(70000, 3), second = Pattern(10, 4);
    ASSERT_TRUE(SaveFileSafely(path, first.data(), first.size()));
    EXPECT_EQ(ReadBytes(path), first);
#ifdef _WIN32
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SaveFileSafely(path, second.data(), second.size()));
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
#else
    // 0604 is a mode that a newly created file would hardly get by itself, so finding it
    // afterwards shows that it was carried over from the old file.
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(SaveFileSafely(path, second.data(), second.size()));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
#endif
    EXPECT_EQ(ReadBytes(path), second);
    // Null is allowed with length 0 and gives an empty file, not a failure.
    ASSERT_TRUE(SaveFileSafely(path, nullptr, 0));
    EXPECT_TRUE(ReadBytes(path).empty());
    EXPECT_EQ(Names(), std::vector<std::string>{"data.bin"});
}

TEST_F(SafeFile, FailuresAreReportedAndKeepTheOldFile)
{
    const std::string path = Path("data.bin");
    const std::vector<uint8_t> old = Pattern(5000, 7), next = Pattern(200000, 8);
    struct Case {
        const char* name;
        uint64_t fullAfter;
        bool flushFails;
        bool readOnly;
        SaveStep step;
        int error;
    };
    // The new content is 200000 bytes, so a limit of 199999 fails on the very last one. A
    // read-only target is refused without any system error, hence the 0, which the loop does not
    // compare.
    const Case cases[] = {
        {"disk full at once", 0, false, false, SaveStep::Write, kDiskFull},
        {"disk full after a byte", 1, false, false, SaveStep::Write, kDiskFull},
        {"disk full after a chunk", 65536, false, false, SaveStep::Write, kDiskFull},
        {"disk full before the last byte", 199999, false, false, SaveStep::Write, kDiskFull},
        {"flush fails", UINT64_MAX, true, false, SaveStep::Flush, kFlushFault},
        {"read-only target", UINT64_MAX, false, true, SaveStep::Refused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the old content can be written only while the file is writable, and
        // the read-only mark has to be in place before the save.
        MakeWritable(path);
        WriteBytes(path, old);
        if (c.readOnly)
            MakeReadOnly(path);
        SaveFaults faults;
        faults.DiskFullAfterBytes = c.fullAfter;
        faults.FlushFails = c.flushFails;
        SetSaveFaults(&faults);
        const FileSaveResult r = SaveFileSafely(path, next.data(), next.size());
        // Faults belongs to this round of the loop, so the seam must let go of it before the round
        // ends.
        SetSaveFaults(nullptr);
        EXPECT_FALSE(r.Saved);
        EXPECT_EQ(r.Failed, c.step);
        if (c.error) {
            EXPECT_EQ(r.Error, c.error);
        }
        EXPECT_NE(DescribeSave(r), "saved");
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(Names(), std::vector<std::string>{"data.bin"}) << "a failed save removes its temporary file";
    }
    // The temporary file is made next to its target, so a missing folder already fails at that
    // first step. WriteFileBytes reports the same case as a plain false.
    const FileSaveResult r = SaveFileSafely(Path("no such folder/data.bin"), old.data(), old.size());
    EXPECT_EQ(r.Failed, SaveStep::CreateTemp);
    EXPECT_FALSE(WriteFileBytes(Path("no such folder/data.bin"), old.data(), old.size()));
}

TEST_F(SafeFile, DamagedFileIsKeptAsideUnderADatedNameAndOnlyTheNewestFew)
{
    const std::string path = Path("data.bin");
    const std::vector<uint8_t> sound = Pattern(64, 1);
    // The caller decides by size alone what a sound file is. The damaged patterns start at 10
    // bytes and grow by one each round, so they do not match the 64.
    auto isSound = [](uint64_t size) { return size == 64; };
    std::vector<std::vector<uint8_t>> damaged;
    // Two rounds more than are kept, so that the oldest copies have to be dropped twice. All
    // rounds normally fall within a minute or two, which also tries the added number.
    for (int i = 0; i < kKeptDamagedCopies + 2; ++i) {
        SCOPED_TRACE(i);
        damaged.push_back(Pattern(10 + i, static_cast<uint8_t>(50 + i)));
        WriteBytes(path, damaged.back());
        const FileSaveResult r = SaveFileSafely(path, sound.data(), sound.size(), isSound);
        ASSERT_TRUE(r.Saved) << DescribeSave(r);
        ASSERT_FALSE(r.KeptAs.empty());
        EXPECT_EQ(ReadBytes(r.KeptAs), damaged.back());
        EXPECT_EQ(ReadBytes(path), sound);
        // "data.bin.damaged-YYYYMMDD-HHMM", a number added within a minute.
        const std::string name = fs::path(r.KeptAs).filename().string();
        // The prefix takes 17 characters, the date 8 (17 to 24), the dash is at 25 and the time
        // takes 4 more, which makes at least 30.
        ASSERT_GE(name.size(), 30u) << name;
        EXPECT_EQ(name.substr(0, 17), "data.bin.damaged-") << name;
        EXPECT_EQ(name[25], '-') << name;
    }
    const std::vector<std::string> kept = DamagedCopiesOf(path);
    ASSERT_EQ(kept.size(), static_cast<size_t>(kKeptDamagedCopies));
    // The copies are listed oldest first. Two were dropped, so the first one kept is the third
    // that was made.
    for (int i = 0; i < kKeptDamagedCopies; ++i)
        EXPECT_EQ(ReadBytes(kept[i]), damaged[i + 2]) << kept[i];

    // A sound file is simply replaced.
    const FileSaveResult r = SaveFileSafely(path, sound.data(), sound.size(), isSound);
    EXPECT_TRUE(r.Saved);
    EXPECT_TRUE(r.KeptAs.empty());
    EXPECT_EQ(DamagedCopiesOf(path).size(), static_cast<size_t>(kKeptDamagedCopies));
}

TEST_F(SafeFile, CopyJustKeptStaysWhenTheClockWasSetBack)
{
    // Copies dated later than now, as a clock set back leaves them: the copy
    // this save makes is the oldest by name and must still stay.
    const std::string path = Path("data.bin");
    // These already fill the allowance, so the save has to remove one to make room for its own
    // copy.
    for (int i = 1; i <= kKeptDamagedCopies; ++i)
        WriteBytes(Path("data.bin.damaged-29991231-2359-" + std::to_string(i + 1)), Pattern(5, 0));
    const std::vector<uint8_t> damaged = Pattern(10, 60), sound = Pattern(64, 1);
    WriteBytes(path, damaged);
    const FileSaveResult r = SaveFileSafely(path, sound.data(), sound.size(), [](uint64_t size) { return size == 64; });
    ASSERT_TRUE(r.Saved) << DescribeSave(r);
    EXPECT_EQ(ReadBytes(r.KeptAs), damaged) << r.KeptAs;
    // The number of copies is still at its limit, so one of those with the later date went in
    // place of the new one.
    const std::vector<std::string> kept = DamagedCopiesOf(path);
    EXPECT_EQ(kept.size(), static_cast<size_t>(kKeptDamagedCopies));
    EXPECT_NE(std::find(kept.begin(), kept.end(), r.KeptAs), kept.end());
}

TEST_F(SafeFile, SweepTakesOnlyTheWritersOwnNamesOfSavesThatAreGone)
{
    // A process id no process has (ids are far smaller on both systems).
    const std::string gone = "2147483644";
#ifdef _WIN32
    const std::string self = std::to_string(GetCurrentProcessId());
#else
    const std::string self = std::to_string(getpid());
#endif
    // Each name misses the writer's form, "saving-", process id, "-", count, by one detail: no id
    // or an id of 0, a leading zero in either number, no count or a count of 0, letters, an added
    // extension, or an id beyond 32 bits. Such files may belong to the user and must stay.
    const std::vector<std::string> users = {
        "data.bin.saving-notes.txt",
        "data.bin.saving-0-5",
        "data.bin.saving-" + gone,
        "data.bin.saving-" + gone + "-",
        "data.bin.saving-" + gone + "-1.txt",
        "data.bin.saving-0" + gone + "-1",
        "data.bin.saving-" + gone + "-x",
        "data.bin.saving-" + gone + "-0",
        "data.bin.saving-99999999999-1",
        "data.bin.saving--1",
        "data.bin.saving-" + self + "-01",
    };
    // The second name carries this process's own id. That alone does not protect it: no save with
    // that count is running, so it is left over as well.
    const std::vector<std::string> leftovers = {"data.bin.saving-" + gone + "-1",
                                                "data.bin.saving-" + self + "-4000000"};
    for (const std::string& name : users)
        WriteBytes(Path(name), Pattern(3, 0));
    for (const std::string& name : leftovers)
        WriteBytes(Path(name), Pattern(3, 0));
    const std::vector<uint8_t> bytes = Pattern(20, 5);
    // Any ordinary save does the sweep; there is no separate call for it.
    ASSERT_TRUE(SaveFileSafely(Path("data.bin"), bytes.data(), bytes.size()));
    std::vector<std::string> expected = users;
    expected.push_back("data.bin");
    std::sort(expected.begin(), expected.end());
    // The whole folder is compared, so a leftover that stayed and a user's file that went both
    // fail here.
    EXPECT_EQ(Names(), expected);
}

TEST_F(SafeFile, EachDataFileWriterKeepsAFileItCouldNotLoad)
{
    // The channel file is sound only at its exact length; the schedule file
    // when it holds whole records.
    auto tables = std::make_unique<ChannelFileTables>();
    // Loading nothing fails, but it fills the tables with the numbered defaults, which gives the
    // channel cases valid content to save.
    LoadChannelFileBytes(nullptr, 0, *tables);
    ScheduleList schedules(2);
    // The two writers differ in their arguments and in the result field that tells success, so
    // each row wraps its own call.
    struct Case {
        const char* name;
        size_t damagedSize;
        bool kept;
        std::function<bool(const std::string&)> save;
    };
    // The channel file is damaged when it is shorter or longer than its exact length. Half a
    // record too many spoils the schedule file, while 0 bytes count as whole records, so the empty
    // file is replaced without a copy.
    const Case cases[] = {
        {"channel.bin one byte short", kChannelFileSize - 1, true,
         [&](const std::string& p) { return SaveChannelFile(p, *tables).Saved; }},
        {"channel.bin of 3 MB", 3u << 20, true,
         [&](const std::string& p) { return SaveChannelFile(p, *tables).Saved; }},
        {"channel.bin whole", kChannelFileSize, false,
         [&](const std::string& p) { return SaveChannelFile(p, *tables).Saved; }},
        {"schedule file with half a record", kScheduleRecordSize * 3 + 100, true,
         [&](const std::string& p) { return SaveScheduleFile(p, schedules, 0, 5).Written; }},
        {"schedule file of whole records", kScheduleRecordSize * 3, false,
         [&](const std::string& p) { return SaveScheduleFile(p, schedules, 0, 5).Written; }},
        {"empty schedule file", 0, false,
         [&](const std::string& p) { return SaveScheduleFile(p, schedules, 0, 5).Written; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case has its own file name, so the copies counted below are those of this case
        // alone.
        const std::string path = Path("file" + std::to_string(n++) + ".bin");
        const std::vector<uint8_t> before = Pattern(c.damagedSize, 9);
        WriteBytes(path, before);
        ASSERT_TRUE(c.save(path));
        const std::vector<std::string> kept = DamagedCopiesOf(path);
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(ReadBytes(kept[0]), before);
        }
        // Whether or not a copy was kept, the new content must have replaced the old under the
        // real name.
        EXPECT_NE(ReadBytes(path), before);
    }
}

TEST_F(SafeFile, ReadTellsAMissingFileFromOneThatDoesNotRead)
{
    // The buffer starts filled to show that a failed read empties it, so a caller cannot take old
    // bytes for the file's.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_EQ(ReadFileBytes(Path("missing.bin"), out, 100), FileRead::Missing);
    EXPECT_TRUE(out.empty());
    // A folder under the file's name exists but cannot be read as a file, which gives Unreadable
    // on both systems without touching any permissions.
    fs::create_directories(dir / "a folder.bin");
    out = {1};
    EXPECT_EQ(ReadFileBytes(Path("a folder.bin"), out, 100), FileRead::Unreadable);
    EXPECT_TRUE(out.empty());
    // A channel.bin that does not read gives a first run, as a missing one.
    auto tables = std::make_unique<ChannelFileTables>();
    EXPECT_EQ(LoadChannelFile(Path("a folder.bin"), *tables), ChannelFileLoad::Missing);
}

#ifdef _WIN32
TEST_F(SafeFile, ReadWaitsOutAProgramHoldingTheFileForAMoment)
{
    const std::string path = Path("data.bin");
    const std::vector<uint8_t> bytes = Pattern(100, 2);
    WriteBytes(path, bytes);
    // Opened with no sharing: every other open fails with a sharing error.
    auto holdExclusively = [&] {
        return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE held = holdExclusively();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Makes sure that the hold works here: if a second open were let through, the read below would
    // succeed without having to wait.
    ASSERT_EQ(holdExclusively(), INVALID_HANDLE_VALUE);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The file is freed after 150 ms, so the read has to keep trying at least that long.
    std::thread release([held] {
        Sleep(150);
        CloseHandle(held);
    });
    std::vector<uint8_t> out;
    // A plain EXPECT, because leaving the test here with the thread not yet joined would end the
    // whole program.
    EXPECT_EQ(ReadFileBytes(path, out, 1000), FileRead::Ok);
    release.join();
    EXPECT_EQ(out, bytes);

    // Held for good, the read gives up.
    held = holdExclusively();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The same error that was waited out above becomes Unreadable once it lasts, not Missing: the
    // file is there, and a caller must be able to tell the two apart. The bytes of the earlier
    // read are cleared.
    EXPECT_EQ(ReadFileBytes(path, out, 1000), FileRead::Unreadable);
    EXPECT_TRUE(out.empty());
    CloseHandle(held);
}
#endif
