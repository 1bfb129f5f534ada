// The time-shift block: sizes, creator and opener modes, an existing mapping
// of the name, the blank entry, the accessors without a view, the event, and
// a second process that opens the block and reads what the creator's side
// wrote. The same program is the second process when started with
// "--pvr-reader".
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PvrSharedMemory.h"

namespace {

// Names of one test: unique per process and test, so that parallel runs
// never meet.
struct Names {
    std::string map, event, mutex;
    explicit Names(const char* tag)
    {
        // The process id separates parallel runs and the tag separates tests. Named objects are
        // shared by name, so a repeated name would attach to another test's block.
        const std::string base = "TvxPvrTest-" + std::to_string(GetCurrentProcessId()) + "-" + tag;
        map = base + "-map";
        event = base + "-event";
        mutex = base + "-mutex";
    }
};

// A mapping made by someone else, filled with a pattern.
struct RawMapping {
    HANDLE handle = nullptr;
    uint8_t* view = nullptr;
    RawMapping(const std::string& name, DWORD bytes, uint8_t fill)
    {
        // The tests use this mapping as the one that already exists when a creator asks for the
        // same name. It has to outlive that creator for its bytes to be compared afterwards.
        handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, name.c_str());
        view = static_cast<uint8_t*>(MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (view)
            std::memset(view, fill, bytes);
    }
    ~RawMapping()
    {
        if (view)
            UnmapViewOfFile(view);
        if (handle)
            CloseHandle(handle);
    }
};

// What the outside dump filter writes: entries, indexes, current position.
TelvixPvrEntry EntryFor(int i)
{
    // Entry 5, for example, gets time 3500, low position 0x50007, high position 1 and value
    // 0x5005. Entry 0 has time 1000 and low position 7, so no written entry can pass for the blank
    // one.
    TelvixPvrEntry e = {};
    e.nTimeMs = 1000 + 500 * i;
    e.nPosLow = 0x10000u * uint32_t(i) + 7;
    e.nPosHigh = uint32_t(i & 3);
    e.nValue = 0x5000 + i;
    return e;
}

// Needs a view of at least 72 + 24 * entries bytes and takes no mutex, so callers use it while
// nobody else is reading the block. The two position halves join to 0x389ABCDEF, and the first
// index is 2 so that it differs from a cleared header.
void WriteAsDumpFilter(void* view, int entries)
{
    TelvixPvrEntry* table = TvxPvrEntries(view);
    for (int i = 0; i < entries; ++i)
        table[i] = EntryFor(i);
    auto* header = static_cast<TelvixPvrHeader*>(view);
    header->nCurPosLow = 0x89ABCDEF;
    header->nCurPosHigh = 0x3;
    header->nFirstIndex = 2;
    header->nLastIndex = entries - 1;
}

// A null pointer is not blank. The value field is left out of the comparison, so only time and
// position decide.
bool IsBlank(const TelvixPvrEntry* e)
{
    return e && e->nTimeMs == 0 && e->nPosLow == 0 && e->nPosHigh == 0;
}

// An empty range counts as matching, because the loop then finds nothing that differs.
bool AllBytes(const uint8_t* p, size_t n, uint8_t value)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != value)
            return false;
    return true;
}

std::string ProgramPath()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n);
}

// Runs this program again as the reader and collects what it prints. The reader's own exit codes
// are 0 and 10 to 17, so 1000 (no pipe), 1001 (not started) and 1002 (no exit code obtained) can't
// be mistaken for them.
DWORD RunReader(const std::string& args, std::string* output)
{
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE readPipe = nullptr, writePipe = nullptr;
    if (!CreatePipe(&readPipe, &writePipe, &sa, 0))
        return 1000;
    // The pipe was made inheritable for the child's output. The read end stays private to this
    // process.
    SetHandleInformation(readPipe, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writePipe;
    si.hStdError = writePipe;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    // The arguments are split at spaces, so the names must contain none. The reader finds them as
    // argv[2] to argv[4] and the entry count as argv[5].
    std::string cmd = "\"" + ProgramPath() + "\" --pvr-reader " + args;
    const BOOL started = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // This process must drop its own write end: while it stays open, the read loop below would
    // never see the end of the pipe.
    CloseHandle(writePipe);
    if (!started) {
        CloseHandle(readPipe);
        return 1001;
    }
    char buf[512];
    DWORD got = 0;
    // Reading comes before waiting, because a child that fills the pipe blocks until someone
    // empties it.
    while (ReadFile(readPipe, buf, sizeof(buf), &got, nullptr) && got)
        output->append(buf, got);
    CloseHandle(readPipe);
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1002;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

// The second process: opens the block, checks every entry, the indexes and
// the position under the mutex, then attaches (113) and signals.
int ReaderMain(int argc, char** argv)
{
    // Program name, mode switch, three object names and the entry count make six arguments.
    if (argc < 6)
        return 10;
    const int entries = atoi(argv[5]);
    CPvrSharedMemory block(CPvrSharedMemory::OPENER, argv[2], argv[3], argv[4], entries);
    if (!block.HasView())
        return printf("no view\n"), 11;
    // The count is smaller than asked when the view can't hold the table, and 0 when the creator
    // left no entry base.
    if (block.GetEntryCount() != entries)
        return printf("entry count %d\n", block.GetEntryCount()), 12;
    if (!block.GetMutex() || WaitForSingleObject(block.GetMutex(), INFINITE) != WAIT_OBJECT_0)
        return 13;
    int bad = 0;
    for (int i = 0; i < entries; ++i) {
        const TelvixPvrEntry want = EntryFor(i);
        if (std::memcmp(block.GetEntry(i), &want, sizeof(want)) != 0) {
            printf("entry %d differs\n", i);
            ++bad;
        }
    }
    // 0x389ABCDEF is high word 3 followed by low word 0x89ABCDEF, as WriteAsDumpFilter stored
    // them.
    const bool header = block.GetCurrentPosition() == 0x389ABCDEFull && block.GetFirstIndex() == 2 &&
                        block.GetLastIndex() == entries - 1;
    // Index `entries` is one past the end of the table, the nearest index that must give the blank
    // entry.
    const bool blank = IsBlank(block.GetEntry(entries));
    // Released before the results are judged, so that none of the returns below leaves the process
    // while it owns the mutex.
    ReleaseMutex(block.GetMutex());
    if (bad)
        return 14;
    if (!header)
        return printf("header fields differ\n"), 15;
    if (!blank)
        return 16;
    if (block.SetCommand(TVX_PVR_CMD_ATTACH) != 1)
        return 17;
    // The event follows the command, so whoever wakes on it finds the command already in the
    // header.
    block.Signal();
    return 0;
}

// The sizes follow 72 + 24 * N: one entry gives 96 bytes and 7200 give 72 + 172800 = 172872. N = 0
// is the exception with its fixed 512 bytes.
TEST(PvrSharedMemory, SizesByEntryCount)
{
    struct Case {
        int32_t entries;
        uint64_t bytes;
    };
    const Case cases[] = {{0, 512}, {1, 96}, {7200, 172872}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        // Each case gets a name of its own, so IsCreatedHere is tested against a fresh mapping
        // every time.
        Names names(("size" + std::to_string(c.entries)).c_str());
        CPvrSharedMemory block(CPvrSharedMemory::CREATOR, names.map.c_str(), names.event.c_str(), names.mutex.c_str(),
                               c.entries);
        ASSERT_TRUE(block.HasView());
        EXPECT_TRUE(block.IsCreatedHere());
        EXPECT_EQ(block.GetRequestedSize(), c.bytes);
        // Only a lower bound holds here, since the view is measured in whole pages.
        EXPECT_GE(block.GetViewSize(), c.bytes);
        EXPECT_EQ(block.GetEntryCount(), c.entries);
        const uint32_t base = block.GetHeader()->nEntryBase;
        // A zero base is how openers learn that there is no table, so the block without entries
        // must keep it at 0.
        if (c.entries == 0) {
            EXPECT_EQ(base, 0u);
        } else {
            // The creator's own entry 0, low 32 bits.
            EXPECT_EQ(base, uint32_t(reinterpret_cast<uintptr_t>(block.GetView()) + 72));
            EXPECT_EQ(static_cast<const void*>(block.GetEntry(0)), static_cast<const uint8_t*>(block.GetView()) + 72);
            EXPECT_EQ(static_cast<const void*>(block.GetEntry(c.entries - 1)),
                      static_cast<const uint8_t*>(block.GetView()) + 72 + 24 * (c.entries - 1));
        }
    }
    EXPECT_EQ(TvxPvrBlockSize(3600 * 2), 172872u);
}

// Checks the block across a process boundary in both directions: the child reads entries, indexes
// and position, then its command and event are looked for here. An exit code of 0 means that all
// the reader's checks passed; otherwise its output is shown.
TEST(PvrSharedMemory, SecondProcessReadsEntriesTheCreatorSideWrote)
{
    Names names("cross");
    const int entries = 300;
    CPvrSharedMemory block(CPvrSharedMemory::CREATOR, names.map.c_str(), names.event.c_str(), names.mutex.c_str(),
                           entries);
    ASSERT_TRUE(block.HasView());
    // Written before the child starts, so the mutex isn't needed.
    WriteAsDumpFilter(block.GetView(), entries);

    std::string output;
    const DWORD code =
        RunReader(names.map + " " + names.event + " " + names.mutex + " " + std::to_string(entries), &output);
    EXPECT_EQ(code, 0u) << output;
    EXPECT_EQ(block.GetHeader()->nCommand, TVX_PVR_CMD_ATTACH);
    // A zero timeout is enough, because the child has already exited and the event stays set until
    // someone resets it.
    EXPECT_EQ(WaitForSingleObject(block.GetEvent(), 0), WAIT_OBJECT_0);
}

// The creator needs 172872 bytes but the existing view reaches 4096, so Create closes it again and
// BuildCreator returns before its memset. That is why the pattern must survive whole.
TEST(PvrSharedMemory, ExistingSmallerMappingGivesAnEmptyObject)
{
    Names names("smaller");
    RawMapping other(names.map, 4096, 0xAB);
    ASSERT_NE(other.view, nullptr);
    CPvrSharedMemory block(CPvrSharedMemory::CREATOR, names.map.c_str(), names.event.c_str(), names.mutex.c_str(),
                           7200);
    EXPECT_FALSE(block.HasView());
    EXPECT_EQ(block.GetEntryCount(), 0);
    EXPECT_TRUE(IsBlank(block.GetEntry(0)));
    EXPECT_EQ(block.SetCommand(TVX_PVR_CMD_ATTACH), 0);
    EXPECT_TRUE(AllBytes(other.view, 4096, 0xAB));
}

TEST(PvrSharedMemory, ExistingLargerMappingIsClearedAsAskedOnly)
{
    Names names("larger");
    // 2472 bytes exist, of which the creator with 10 entries asks for 312. Only bytes 0 to 311 may
    // be cleared.
    const DWORD otherBytes = 72 + 24 * 100;
    RawMapping other(names.map, otherBytes, 0xAB);
    ASSERT_NE(other.view, nullptr);
    CPvrSharedMemory block(CPvrSharedMemory::CREATOR, names.map.c_str(), names.event.c_str(), names.mutex.c_str(), 10);
    ASSERT_TRUE(block.HasView());
    EXPECT_FALSE(block.IsCreatedHere());
    EXPECT_EQ(block.GetEntryCount(), 10);
    const size_t cleared = 72 + 24 * 10;
    EXPECT_TRUE(AllBytes(other.view, 64, 0));
    // Bytes 64 to 67 hold the entry base, which the creator writes after clearing. They are
    // therefore left out of the zero checks on both sides.
    EXPECT_NE(*reinterpret_cast<const uint32_t*>(other.view + 64), 0u);
    EXPECT_TRUE(AllBytes(other.view + 68, cleared - 68, 0));
    // Bytes 312 to 2471 lie past the requested size and keep the other owner's pattern.
    EXPECT_TRUE(AllBytes(other.view + cleared, otherBytes - cleared, 0xAB));
}

// Without event and mutex names the block is still built, and it is cleared without a lock. Apart
// from the entry base, all 72 + 24 * 50 = 1272 bytes must read zero.
TEST(PvrSharedMemory, CreatedHereIsClear)
{
    Names names("fresh");
    CPvrSharedMemory block(CPvrSharedMemory::CREATOR, names.map.c_str(), nullptr, nullptr, 50);
    ASSERT_TRUE(block.HasView());
    EXPECT_TRUE(block.IsCreatedHere());
    EXPECT_EQ(block.GetEvent(), nullptr);
    EXPECT_EQ(block.GetMutex(), nullptr);
    const auto* bytes = static_cast<const uint8_t*>(block.GetView());
    EXPECT_TRUE(AllBytes(bytes, 64, 0));
    EXPECT_TRUE(AllBytes(bytes + 68, 72 + 24 * 50 - 68, 0));
}

// A filter that holds the block keeps it as it is until it lets go of the
// mutex.
TEST(PvrSharedMemory, ExistingBlockIsClearedOnlyUnderTheMutex)
{
    Names names("locked");
    RawMapping other(names.map, 4096, 0xAB);
    // Created already owned by this thread. The builder's CreateMutexA then opens this same mutex
    // by name and has to wait for it.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, names.mutex.c_str());
    ASSERT_NE(mutex, nullptr);
    struct Ctx {
        const Names* names;
        CPvrSharedMemory* block;
    } ctx{&names, nullptr};
    // The builder needs a thread of its own: a mutex lets its owning thread in again at once, so
    // building here would not wait at all.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            // The lambda captures nothing so that it can serve as a thread function, and its data
            // comes in through p. This thread reads the block pointer back only after the worker
            // has ended.
            auto* c = static_cast<Ctx*>(p);
            c->block = new CPvrSharedMemory(CPvrSharedMemory::CREATOR, c->names->map.c_str(), c->names->event.c_str(),
                                            c->names->mutex.c_str(), 20);
            return 0;
        },
        &ctx, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The builder waits for the mutex this thread owns.
    EXPECT_EQ(WaitForSingleObject(thread, 300), DWORD(WAIT_TIMEOUT));
    // The builder already has the mapping open by now or is about to, but not one byte may change
    // while the mutex is held.
    EXPECT_TRUE(AllBytes(other.view, 4096, 0xAB));
    ReleaseMutex(mutex);
    EXPECT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    CloseHandle(thread);
    ASSERT_NE(ctx.block, nullptr);
    EXPECT_TRUE(ctx.block->HasView());
    // 20 entries end at byte 552. Bytes 68 to 551 are cleared, and the remaining 3544 keep the
    // pattern.
    EXPECT_TRUE(AllBytes(other.view + 68, 72 + 24 * 20 - 68, 0));
    EXPECT_TRUE(AllBytes(other.view + 72 + 24 * 20, 4096 - (72 + 24 * 20), 0xAB));
    delete ctx.block;
    CloseHandle(mutex);
}

// Tries the first index past the table, negative ones and both ends of the 32-bit range. In a
// block without a table, index 0 is outside as well.
TEST(PvrSharedMemory, LookupOutsideTheTableGivesTheBlankEntry)
{
    Names names("blank");
    CPvrSharedMemory block(CPvrSharedMemory::CREATOR, names.map.c_str(), nullptr, nullptr, 4);
    CPvrSharedMemory empty(CPvrSharedMemory::CREATOR, (names.map + "0").c_str(), nullptr, nullptr, 0);
    ASSERT_TRUE(block.HasView());
    ASSERT_TRUE(empty.HasView());
    WriteAsDumpFilter(block.GetView(), 4);
    for (int32_t index : {4, 5, -1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(IsBlank(block.GetEntry(index)));
        EXPECT_TRUE(IsBlank(empty.GetEntry(index)));
    }
    EXPECT_TRUE(IsBlank(empty.GetEntry(0)));
    // The last valid index still reaches the real entry, so the upper bound isn't one too low.
    EXPECT_EQ(block.GetEntry(3)->nValue, 0x5003);
}

// Two ways to end up without a view: an opener whose mapping nobody created, and a creator without
// a name. Both builders return before making an event or mutex, so Signal has nothing to set and
// must simply return.
TEST(PvrSharedMemory, WithoutAViewEverythingAnswersZero)
{
    Names names("noview");
    CPvrSharedMemory opener(CPvrSharedMemory::OPENER, names.map.c_str(), names.event.c_str(), names.mutex.c_str(), 10);
    CPvrSharedMemory unnamed(CPvrSharedMemory::CREATOR, nullptr, nullptr, nullptr, 10);
    for (CPvrSharedMemory* block : {&opener, &unnamed}) {
        EXPECT_FALSE(block->HasView());
        EXPECT_EQ(block->SetCommand(TVX_PVR_CMD_SEEK), 0);
        EXPECT_EQ(block->SetSeekPosition(1, 2), 0);
        EXPECT_EQ(block->SetSeekValue(3), 0);
        EXPECT_EQ(block->GetCurrentPosition(), 0u);
        EXPECT_EQ(block->GetFirstIndex(), 0);
        EXPECT_EQ(block->GetLastIndex(), 0);
        EXPECT_TRUE(IsBlank(block->GetEntry(0)));
        block->Signal();
    }
}

TEST(PvrSharedMemory, SettersWriteTheirOffsetsAndSignalSetsTheEvent)
{
    Names names("setters");
    CPvrSharedMemory block(CPvrSharedMemory::CREATOR, names.map.c_str(), names.event.c_str(), names.mutex.c_str(), 8);
    ASSERT_TRUE(block.HasView());
    // A second handle, opened by name with just the right to wait, shows that Signal reaches the
    // named event and not merely the object's own handle.
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, names.event.c_str());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_TIMEOUT));

    EXPECT_EQ(block.SetSeekPosition(0x11223344, 0x55), 1);
    EXPECT_EQ(block.SetSeekValue(-7), 1);
    EXPECT_EQ(block.SetCommand(TVX_PVR_CMD_SEEK), 1);
    const auto* bytes = static_cast<const uint8_t*>(block.GetView());
    // Reads a 32-bit word at a byte offset, bypassing the header type, so a moved field would show
    // up here.
    auto word = [&](size_t offset) { return *reinterpret_cast<const int32_t*>(bytes + offset); };
    EXPECT_EQ(word(0), 103);
    EXPECT_EQ(word(32), 0x11223344);
    EXPECT_EQ(word(36), 0x55);
    EXPECT_EQ(word(40), -7);

    block.Signal();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0); // manual reset
    CloseHandle(event);
}

// The opener asks for far more entries than exist, and SetTable cuts the count to what its view
// holds. A 4096-byte view has room for 167: they end at byte 72 + 24 * 167 = 4080, and another
// would need 4104.
TEST(PvrSharedMemory, OpenerTakesItsTableFromItsOwnViewAndNoFurtherThanTheMapping)
{
    Names names("opener");
    CPvrSharedMemory creator(CPvrSharedMemory::CREATOR, names.map.c_str(), names.event.c_str(), names.mutex.c_str(),
                             10);
    ASSERT_TRUE(creator.HasView());
    WriteAsDumpFilter(creator.GetView(), 10);

    CPvrSharedMemory opener(CPvrSharedMemory::OPENER, names.map.c_str(), names.event.c_str(), names.mutex.c_str(),
                            1000000);
    ASSERT_TRUE(opener.HasView());
    EXPECT_FALSE(opener.IsCreatedHere());
    // The same memory is mapped twice in this process at different addresses. An opener that used
    // the stored entry base would point into the creator's view.
    EXPECT_NE(opener.GetView(), creator.GetView());
    EXPECT_NE(opener.GetMutex(), nullptr);
    const int32_t count = opener.GetEntryCount();
    EXPECT_GE(count, 10);
    EXPECT_EQ(uint64_t(count), TvxPvrEntryCapacity(opener.GetViewSize()));
    EXPECT_EQ(opener.GetEntry(9)->nValue, 0x5009);
    EXPECT_EQ(static_cast<const void*>(opener.GetEntry(0)), static_cast<const uint8_t*>(opener.GetView()) + 72);
    EXPECT_EQ(opener.GetEntry(count - 1)->nTimeMs, 0); // the last whole entry of the view, still readable
    EXPECT_EQ(opener.GetCurrentPosition(), 0x389ABCDEFull);

    // A block made without entries has no entry base: no table for openers.
    CPvrSharedMemory headerOnly(CPvrSharedMemory::CREATOR, (names.map + "0").c_str(), nullptr, nullptr, 0);
    // Five entries are asked for, but the base is 0, so the opener never calls SetTable.
    CPvrSharedMemory headerOpener(CPvrSharedMemory::OPENER, (names.map + "0").c_str(), nullptr, nullptr, 5);
    ASSERT_TRUE(headerOpener.HasView());
    EXPECT_EQ(headerOpener.GetEntryCount(), 0);
}

TEST(PvrSharedMemory, DestructorLeavesTheContentsAlone)
{
    Names names("dtor");
    auto* creator =
        new CPvrSharedMemory(CPvrSharedMemory::CREATOR, names.map.c_str(), names.event.c_str(), names.mutex.c_str(), 6);
    ASSERT_TRUE(creator->HasView());
    // Opened before the creator is deleted, because a named mapping disappears once its last
    // handle and view are gone.
    CPvrSharedMemory opener(CPvrSharedMemory::OPENER, names.map.c_str(), names.event.c_str(), names.mutex.c_str(), 6);
    WriteAsDumpFilter(creator->GetView(), 6);
    creator->SetCommand(TVX_PVR_CMD_ATTACH);
    delete creator;
    EXPECT_EQ(opener.GetHeader()->nCommand, TVX_PVR_CMD_ATTACH);
    EXPECT_EQ(opener.GetEntry(5)->nValue, 0x5005);
    EXPECT_EQ(opener.GetLastIndex(), 5);
    // SetCommand leaves the event alone and nobody called Signal, so it is still unset.
    EXPECT_EQ(WaitForSingleObject(opener.GetEvent(), 0), DWORD(WAIT_TIMEOUT));
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before the test framework starts: a child that ran the tests would start further
    // children.
    if (argc >= 2 && std::strcmp(argv[1], "--pvr-reader") == 0)
        return ReaderMain(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
