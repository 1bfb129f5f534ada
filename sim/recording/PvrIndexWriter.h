// The dump filter's side of the time-shift block "TelvixPvrFunc": while the
// ring is written it opens the block and its mutex (the main program makes
// them after handing the ring's settings over), puts an entry in the block's
// ring of entries every half second (time in ms, ring position of a sample
// start, the ring's lap as value) and keeps the first and last index on the
// oldest entry whose bytes are still in the ring and on the newest. Entries,
// indexes and nothing else are written, all under the mutex; entry 0 is taken
// from this process's own view and no write goes past the mapping.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

class CPvrIndexWriter {
public:
    ~CPvrIndexWriter() { Close(); }

    // entries: the count the block was made with (2 a second); fewer when
    // the mapping holds fewer. False when the block or mutex is missing.
    bool Open(uint32_t entries);
    void Close();
    bool IsOpen() const { return m_view != nullptr; }
    uint32_t Entries() const { return m_entries; }

    // A sample of `size` bytes starts at ring position `position` (lap
    // `lap`), `total` bytes written before it, at `timeMs` (timed: false
    // when it has no time on the chosen clock). Adds an entry when half a
    // second has passed since the last one (or there is none), and moves the
    // first index past entries whose bytes the sample writes over.
    void OnSample(bool timed, int64_t timeMs, int64_t position, uint32_t lap, uint64_t total, size_t size,
                  int64_t ringBytes);

private:
    HANDLE m_mapping = nullptr, m_mutex = nullptr;
    void* m_view = nullptr;
    uint32_t m_entries = 0;
    std::vector<uint64_t> m_absolute; // bytes written before each entry's sample
    uint64_t m_count = 0;
    uint32_t m_first = 0, m_last = 0;
    bool m_haveTime = false;
    int64_t m_lastTime = 0;
};
