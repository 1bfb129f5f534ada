// The teletext page store as two users open it: one mapping of the full
// size, shared records, a mutex that another thread waits for within its
// bound and that counts as taken when its holder died; a smaller mapping
// made by someone else is used only as far as it goes.
#include "TeletextStoreMapping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Unique(const char* what)
{
    return std::string("TvxTestStore ") + what + " " + std::to_string(GetCurrentProcessId());
}

struct Names {
    std::string map = Unique("map"), mutex = Unique("mutex");
};

DWORD WINAPI TryLock(void* arg)
{
    return static_cast<CTeletextStoreMapping*>(arg)->Lock(50) ? 1 : 0;
}

DWORD WINAPI LockAndDie(void* arg)
{
    static_cast<CTeletextStoreMapping*>(arg)->Lock(50);
    return 0; // ends holding the mutex
}

DWORD RunThread(LPTHREAD_START_ROUTINE fn, CTeletextStoreMapping* store)
{
    HANDLE t = CreateThread(nullptr, 0, fn, store, 0, nullptr);
    WaitForSingleObject(t, 10000);
    DWORD code = 99;
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    return code;
}

TEST(TeletextStoreMapping, TwoUsersShareRecordsAndTheMutex)
{
    Names n;
    CTeletextStoreMapping a(n.map.c_str(), n.mutex.c_str()), b(n.map.c_str(), n.mutex.c_str());
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    EXPECT_EQ(a.View().Count(), kTeletextRecordCount);
    TeletextRowRecord r{};
    r.present = 1;
    r.page = 0x8FF;
    ASSERT_TRUE(a.View().Put(kTeletextRecordCount - 1, r));
    TeletextRowRecord back{};
    ASSERT_TRUE(b.View().Get(kTeletextRecordCount - 1, &back));
    EXPECT_EQ(back.page, 0x8FF);
    EXPECT_FALSE(b.View().Put(kTeletextRecordCount, r));

    ASSERT_TRUE(a.Lock());
    EXPECT_EQ(RunThread(TryLock, &b), 0u) << "held by the other user";
    a.Unlock();
    EXPECT_EQ(RunThread(TryLock, &b), 1u);
    // A holder that died leaves the mutex abandoned: the next user takes it.
    EXPECT_EQ(RunThread(LockAndDie, &b), 0u);
    EXPECT_TRUE(a.Lock(1000));
    a.Unlock();
}

TEST(TeletextStoreMapping, ASmallerMappingIsUsedAsFarAsItGoes)
{
    Names n;
    HANDLE small = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, n.map.c_str());
    ASSERT_NE(small, nullptr);
    CTeletextStoreMapping store(n.map.c_str(), n.mutex.c_str());
    ASSERT_TRUE(store.Open());
    EXPECT_EQ(store.View().Count(), 4096u / kTeletextRecordBytes);
    TeletextRowRecord r{};
    EXPECT_FALSE(store.View().Put(6400, r));
    store.Close();
    EXPECT_FALSE(store.IsOpen());
    CloseHandle(small);
}

} // namespace
