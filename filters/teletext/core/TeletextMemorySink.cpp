/*
 * Writes rows into a store held in a vector, and reads them back for checks.
 */
#include "TeletextMemorySink.h"

#include <cstring>

namespace tvx::ttx {

// The view points into the vector's buffer, so memory must be built before view and must not be
// resized afterwards.
TeletextMemorySink::TeletextMemorySink() : memory(kTeletextStoreBytes, 0), view(memory.data(), memory.size()) {}

void TeletextMemorySink::StoreRows(const TeletextRowRecord* rows, const int64_t* indexes, int count)
{
    ++writes;
    WriteRowsToView(view, rows, indexes, count);
}

void TeletextMemorySink::ClearRecords(int64_t first, int count)
{
    view.Clear(first, count);
}

TeletextRowRecord TeletextMemorySink::Record(int64_t index) const
{
    // An index the view refuses gives a record of zeros.
    TeletextRowRecord r;
    if (!view.Get(index, &r))
        std::memset(&r, 0, sizeof(r));
    return r;
}

std::string TeletextMemorySink::Text(int64_t index) const
{
    const TeletextRowRecord r = Record(index);
    return std::string(r.text, r.text + 40);
}

} // namespace tvx::ttx
