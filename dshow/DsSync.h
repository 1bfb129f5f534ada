// Locks and events of the filter base: thin RAII wrappers over Win32.
#pragma once
#include <windows.h>

// The lock is recursive: a thread that holds it may take it again, and must leave it as many times
// as it entered.
class CCritSec {
public:
    CCritSec() { InitializeCriticalSection(&m_cs); }
    ~CCritSec() { DeleteCriticalSection(&m_cs); }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;
    void Lock() { EnterCriticalSection(&m_cs); }
    void Unlock() { LeaveCriticalSection(&m_cs); }
    // Debug aid: true when the calling thread holds the lock.
    bool IsOwnedByMe() const
    {
        // Despite its type, OwningThread holds a thread id, hence the cast.
        return m_cs.OwningThread == reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
    }

private:
    CRITICAL_SECTION m_cs;
};

// Keeps only the pointer, so the lock must not be null and must outlive this object.
class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : m_lock(lock) { m_lock->Lock(); }
    ~CAutoLock() { m_lock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* m_lock;
};

// Starts unsignalled. With manualReset false, a successful Wait or Check also clears the event;
// with true it stays set until Reset.
class CAMEvent {
public:
    explicit CAMEvent(bool manualReset = false) { m_h = CreateEventW(nullptr, manualReset, FALSE, nullptr); }
    ~CAMEvent()
    {
        if (m_h)
            CloseHandle(m_h);
    }
    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;
    operator HANDLE() const { return m_h; }
    void Set() { SetEvent(m_h); }
    void Reset() { ResetEvent(m_h); }
    bool Wait(DWORD timeout = INFINITE) { return WaitForSingleObject(m_h, timeout) == WAIT_OBJECT_0; }
    bool Check() { return Wait(0); }

private:
    HANDLE m_h;
};
