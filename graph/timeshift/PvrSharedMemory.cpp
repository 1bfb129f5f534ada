#include "PvrSharedMemory.h"

#include <cstring>

CPvrSharedMemory::CPvrSharedMemory(int mode, const char* mappingName, const char* eventName, const char* mutexName,
                                   int32_t entries)
    : m_nMode(mode == CREATOR ? CREATOR : OPENER)
{
    if (entries < 0)
        return;
    if (m_nMode == CREATOR)
        BuildCreator(mappingName, eventName, mutexName, entries);
    else
        BuildOpener(mappingName, eventName, mutexName, entries);
}

CPvrSharedMemory::~CPvrSharedMemory()
{
    if (m_hEvent)
        CloseHandle(m_hEvent);
    if (m_hMutex)
        CloseHandle(m_hMutex);
    m_hEvent = nullptr;
    m_hMutex = nullptr;
    m_nEntries = 0;
    m_pEntries = nullptr;
}

void CPvrSharedMemory::SetTable(int32_t entries)
{
    const uint64_t capacity = TvxPvrEntryCapacity(GetViewSize());
    m_nEntries = uint64_t(entries) < capacity ? entries : int32_t(capacity);
    m_pEntries = m_nEntries > 0 ? TvxPvrEntries(m_pView) : nullptr;
}

void CPvrSharedMemory::BuildCreator(const char* mappingName, const char* eventName, const char* mutexName,
                                    int32_t entries)
{
    const uint64_t bytes = TvxPvrBlockSize(uint32_t(entries));
    // An existing mapping smaller than asked leaves the object empty.
    if (!Create(mappingName, bytes))
        return;

    // Event and mutex first: a filter may still hold an existing block, so
    // it is cleared only while holding the mutex.
    if (eventName)
        m_hEvent = CreateEventA(nullptr, TRUE, FALSE, eventName);
    if (mutexName)
        m_hMutex = CreateMutexA(nullptr, FALSE, mutexName);

    const bool locked = m_hMutex && WaitForSingleObject(m_hMutex, INFINITE) != WAIT_FAILED;
    std::memset(m_pView, 0, size_t(bytes));
    if (entries > 0) {
        // Kept for the outside filters; only meaningful in this process, and
        // only its low 32 bits on 64-bit builds. Nobody reads entries
        // through it.
        Header()->nEntryBase = uint32_t(reinterpret_cast<uintptr_t>(TvxPvrEntries(m_pView)));
    }
    if (locked)
        ReleaseMutex(m_hMutex);
    if (entries > 0)
        SetTable(entries);
}

void CPvrSharedMemory::BuildOpener(const char* mappingName, const char* eventName, const char* mutexName,
                                   int32_t entries)
{
    if (!Open(mappingName))
        return;
    if (eventName)
        m_hEvent = OpenEventA(EVENT_ALL_ACCESS, FALSE, eventName);
    if (mutexName)
        m_hMutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, mutexName);
    // A non-zero base says the creator made an entry table; the table itself
    // is taken from this process's view.
    if (entries > 0 && GetViewSize() >= TVX_PVR_HEADER_SIZE && Header()->nEntryBase != 0)
        SetTable(entries);
}

const TelvixPvrEntry* CPvrSharedMemory::GetEntry(int32_t index) const
{
    if (m_pEntries && index >= 0 && index < m_nEntries)
        return m_pEntries + index;
    return &m_Blank;
}

uint64_t CPvrSharedMemory::GetCurrentPosition() const
{
    if (!m_pView)
        return 0;
    return TvxPvrJoin(Header()->nCurPosLow, Header()->nCurPosHigh);
}

int32_t CPvrSharedMemory::GetFirstIndex() const
{
    return m_pView ? Header()->nFirstIndex : 0;
}

int32_t CPvrSharedMemory::GetLastIndex() const
{
    return m_pView ? Header()->nLastIndex : 0;
}

int CPvrSharedMemory::SetCommand(int32_t command)
{
    if (!m_pView)
        return 0;
    // One aligned word, written without the mutex: the outside filters read
    // it when the event is set.
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&Header()->nCommand), command);
    return 1;
}

int CPvrSharedMemory::SetSeekPosition(uint32_t low, uint32_t high)
{
    if (!m_pView)
        return 0;
    Header()->nSeekPosLow = low;
    Header()->nSeekPosHigh = high;
    return 1;
}

int CPvrSharedMemory::SetSeekValue(int32_t value)
{
    if (!m_pView)
        return 0;
    Header()->nSeekValue = value;
    return 1;
}

void CPvrSharedMemory::Signal()
{
    if (m_hEvent)
        SetEvent(m_hEvent);
}
