/*
 * Turns page and row numbers into record indices and copies whole records to and from a block of
 * memory the caller supplies. A bad page or row becomes index -1, which Put and Get refuse, so an
 * index can be passed on unchecked. The view takes no lock and does not free the block.
 */
#include "TeletextStore.h"

#include <cstring>

int64_t TeletextRecordIndex(int page, int row, bool subtitle)
{
    if (row < 0 || row >= kTeletextRowsPerPage)
        return -1;
    // Decided before the page is checked, so the page plays no part: row 5 is record 4101 for any
    // page.
    if (subtitle)
        return kTeletextSubtitleRecord + row;
    if (page < 0 || page >= kTeletextPageCount)
        return -1;
    return int64_t(page) * kTeletextRowsPerPage + row;
}

int64_t TeletextPageRecord(int page)
{
    return TeletextRecordIndex(page, 0, false);
}

// A partial record at the end is not counted: 150 bytes hold 2 records.
TeletextStoreView::TeletextStoreView(void* base, size_t bytes)
    : m_base(static_cast<unsigned char*>(base)),
      m_count(static_cast<uint32_t>(
          (bytes / kTeletextRecordBytes) > kTeletextRecordCount ? kTeletextRecordCount : bytes / kTeletextRecordBytes))
{
    if (!m_base)
        m_count = 0;
}

bool TeletextStoreView::Put(int64_t index, const TeletextRowRecord& record)
{
    if (!m_base || index < 0 || index >= m_count)
        return false;
    std::memcpy(m_base + index * kTeletextRecordBytes, &record, kTeletextRecordBytes);
    return true;
}

bool TeletextStoreView::Get(int64_t index, TeletextRowRecord* record) const
{
    if (!m_base || !record || index < 0 || index >= m_count)
        return false;
    std::memcpy(record, m_base + index * kTeletextRecordBytes, kTeletextRecordBytes);
    return true;
}

void TeletextStoreView::Clear(int64_t first, int64_t count)
{
    if (!m_base || count <= 0)
        return;
    // Taken before first is raised to 0, so first -2 with count 5 clears records 0 to 2.
    int64_t end = first + count;
    if (first < 0)
        first = 0;
    if (end > m_count)
        end = m_count;
    if (first < end)
        std::memset(m_base + first * kTeletextRecordBytes, 0, size_t(end - first) * kTeletextRecordBytes);
}

void TeletextStoreView::CopyPage(int page, TeletextRowRecord rows[kTeletextRowsPerPage]) const
{
    // A -1 here needs its own test below, since -1 + r is a valid index from r = 1 on.
    const int64_t first = TeletextPageRecord(page);
    for (int r = 0; r < kTeletextRowsPerPage; ++r)
        if (first < 0 || !Get(first + r, &rows[r]))
            std::memset(&rows[r], 0, sizeof(rows[r]));
}
