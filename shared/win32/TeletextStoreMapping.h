// The teletext page store as a process opens it: the page-file-backed
// mapping "szName" (created at 34,816,000 bytes by whichever side comes
// first, never cleared by opening) and the mutex "szName Mutex" that guards
// each write of a page's rows, each page copy and the reset. Waits are
// bounded; a mutex left abandoned by a crashed holder counts as taken.
#pragma once
#include <windows.h>

#include "TeletextStore.h"

class CTeletextStoreMapping {
public:
    // Other names only for tests that must not meet the real store.
    explicit CTeletextStoreMapping(const char* name = TVX_TELETEXT_STORE_NAME,
                                   const char* mutexName = TVX_TELETEXT_STORE_MUTEX)
        : m_name(name), m_mutexName(mutexName)
    {}
    ~CTeletextStoreMapping() { Close(); }
    CTeletextStoreMapping(const CTeletextStoreMapping&) = delete;
    CTeletextStoreMapping& operator=(const CTeletextStoreMapping&) = delete;

    // Opens or creates both; false (and nothing open) on failure.
    bool Open();
    void Close();
    bool IsOpen() const { return m_view.IsOpen(); }
    // The records (only as many as the mapping really holds).
    TeletextStoreView& View() { return m_view; }

    // Takes the mutex within timeoutMs; false when it could not.
    bool Lock(DWORD timeoutMs = kDefaultWaitMs);
    void Unlock();
    static constexpr DWORD kDefaultWaitMs = 2000;

private:
    const char* m_name;
    const char* m_mutexName;
    HANDLE m_mapping = nullptr;
    HANDLE m_mutex = nullptr;
    void* m_base = nullptr;
    TeletextStoreView m_view;
};

// Holds the store's mutex for a scope; Held() tells whether it was taken.
class CTeletextStoreLock {
public:
    explicit CTeletextStoreLock(CTeletextStoreMapping& store, DWORD timeoutMs = CTeletextStoreMapping::kDefaultWaitMs)
        : m_store(store), m_held(store.Lock(timeoutMs))
    {}
    ~CTeletextStoreLock()
    {
        if (m_held)
            m_store.Unlock();
    }
    bool Held() const { return m_held; }

private:
    CTeletextStoreMapping& m_store;
    bool m_held;
};
