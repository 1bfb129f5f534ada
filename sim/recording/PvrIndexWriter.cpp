/*
 * Maintains the time-index ring in shared memory for a recording in progress. Open must succeed
 * first: it attaches to the existing mapping and mutex and settles how many slots may be used.
 * OnSample then does its reckoning on private members and takes the mutex only when an entry or
 * the first index has to change. The indexes in the block are written from those members and not
 * read back.
 */
#include "PvrIndexWriter.h"

#include <algorithm>

#include "PvrBlock.h"

namespace {
// The mapping's own size: a view's region is rounded up to whole pages.
uint64_t SectionSize(HANDLE mapping, uint64_t fallback)
{
    struct BasicInformation {
        void* base;
        ULONG attributes;
        LARGE_INTEGER size;
    } info{};
    typedef LONG(NTAPI * QuerySection)(HANDLE, int, void*, SIZE_T, SIZE_T*);
    auto query = reinterpret_cast<QuerySection>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySection")));
    if (!query || query(mapping, 0, &info, sizeof info, nullptr) < 0 || info.size.QuadPart <= 0)
        return fallback;
    return std::min<uint64_t>(uint64_t(info.size.QuadPart), fallback);
}
} // namespace

bool CPvrIndexWriter::Open(uint32_t entries)
{
    Close();
    m_mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE | SECTION_QUERY, FALSE, TVX_PVR_BLOCK_NAME);
    m_mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, TVX_PVR_MUTEX_NAME);
    if (!m_mapping || !m_mutex) {
        Close();
        return false;
    }
    m_view = MapViewOfFile(m_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    MEMORY_BASIC_INFORMATION mbi{};
    if (!m_view || !VirtualQuery(m_view, &mbi, sizeof mbi)) {
        Close();
        return false;
    }
    const uint64_t capacity = TvxPvrEntryCapacity(SectionSize(m_mapping, mbi.RegionSize));
    // Zero asks for all the room there is; 600 asked of a block with room for 338 gives 338.
    m_entries = uint32_t(std::min<uint64_t>(entries ? entries : capacity, capacity));
    m_absolute.assign(m_entries, 0);
    m_count = 0;
    m_first = m_last = 0;
    m_haveTime = false;
    return true;
}

void CPvrIndexWriter::Close()
{
    if (m_view)
        UnmapViewOfFile(m_view);
    if (m_mapping)
        CloseHandle(m_mapping);
    if (m_mutex)
        CloseHandle(m_mutex);
    m_view = nullptr;
    m_mapping = m_mutex = nullptr;
    m_entries = 0;
}

void CPvrIndexWriter::OnSample(bool timed, int64_t timeMs, int64_t position, uint32_t lap, uint64_t total, size_t size,
                               int64_t ringBytes)
{
    if (!m_view || !m_entries)
        return;
    // With samples 40 ms apart, entries land at 0, 520 and 1040 ms, the first samples at or past
    // each half second.
    const bool add = timed && (!m_haveTime || timeMs >= m_lastTime + 500);
    if (!add && !m_count)
        return;
    uint32_t i = m_last;
    if (add) {
        m_haveTime = true;
        m_lastTime = timeMs;
        i = m_count ? (m_last + 1) % m_entries : 0;
        m_absolute[i] = total;
        ++m_count;
        if (m_count > m_entries && i == m_first)
            m_first = (m_first + 1) % m_entries; // the slot of the oldest entry is reused
    }
    // Entries whose bytes this sample writes over are no longer readable.
    const uint64_t end = total + size;
    // A sample of 1,000 bytes after 350,000 in a 300,000-byte ring leaves byte 51,000 as the
    // oldest still readable.
    const uint64_t oldest = ringBytes > 0 && end > uint64_t(ringBytes) ? end - uint64_t(ringBytes) : 0;
    uint32_t first = m_first;
    // Stopping at i keeps the newest entry in the index whatever its age.
    while (first != i && m_absolute[first] < oldest)
        first = (first + 1) % m_entries;
    // Nothing in the block would change, so the mutex is left alone.
    if (!add && first == m_first)
        return;

    const DWORD w = WaitForSingleObject(m_mutex, INFINITE);
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) // abandoned: ours all the same
        return;
    auto* h = static_cast<TelvixPvrHeader*>(m_view);
    if (add) {
        TelvixPvrEntry& e = TvxPvrEntries(m_view)[i];
        e.nTimeMs = int32_t(timeMs);
        e.nPosLow = uint32_t(uint64_t(position));
        e.nPosHigh = uint32_t(uint64_t(position) >> 32);
        e.nValue = int32_t(lap);
        h->nLastIndex = int32_t(i);
    }
    h->nFirstIndex = int32_t(first);
    ReleaseMutex(m_mutex);
    m_first = first;
    m_last = i;
}
