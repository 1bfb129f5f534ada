// The time-shift block of this process's side: the shared memory of
// PvrBlock.h with its event and mutex, typed access to the header and the
// entry ring. The recorder creates it (creator mode) for each time-shift
// set-up and hands it to the playback graph; opener mode attaches to a
// block that exists already.
//
// The object never fails outright: without a view every accessor reports 0
// and the entry lookup answers the blank entry. Readers of the indexes,
// entries and current position hold the mutex (GetMutex) while they read.
#pragma once
#include <windows.h>

#include <cstdint>

#include "PvrBlock.h"
#include "SharedMemory.h"

class CPvrSharedMemory : public CSharedMemory {
public:
    enum Mode {
        OPENER = 0,
        CREATOR = 1
    };

    // Event and mutex names may be null: the object then has none. A creator
    // given N = 0 makes a 512-byte block with no entry table.
    CPvrSharedMemory(int mode, const char* mappingName, const char* eventName, const char* mutexName, int32_t entries);
    // Closes the event, the mutex and the mapping; the block's contents stay.
    ~CPvrSharedMemory() override;

    // Entry `index` when it is in the table, else the blank entry (time and
    // position 0).
    const TelvixPvrEntry* GetEntry(int32_t index) const;
    uint64_t GetCurrentPosition() const;
    int32_t GetFirstIndex() const;
    int32_t GetLastIndex() const;

    // 1 when written (there is a view), else 0.
    int SetCommand(int32_t command);
    int SetSeekPosition(uint32_t low, uint32_t high);
    int SetSeekValue(int32_t value);
    // Sets the event when the object has one.
    void Signal();
    HANDLE GetMutex() const { return m_hMutex; }
    HANDLE GetEvent() const { return m_hEvent; }

    int GetMode() const { return m_nMode; }
    int32_t GetEntryCount() const { return m_nEntries; }
    const TelvixPvrHeader* GetHeader() const { return static_cast<const TelvixPvrHeader*>(m_pView); }

private:
    void BuildCreator(const char* mappingName, const char* eventName, const char* mutexName, int32_t entries);
    void BuildOpener(const char* mappingName, const char* eventName, const char* mutexName, int32_t entries);
    // Entry table over this process's own view: at most as many entries as
    // the view reaches.
    void SetTable(int32_t entries);
    volatile TelvixPvrHeader* Header() const { return static_cast<volatile TelvixPvrHeader*>(m_pView); }

    HANDLE m_hEvent = nullptr;
    HANDLE m_hMutex = nullptr;
    int32_t m_nEntries = 0;
    TelvixPvrEntry* m_pEntries = nullptr;
    TelvixPvrEntry m_Blank = {};
    int m_nMode = OPENER;
};
