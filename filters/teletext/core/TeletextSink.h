// Where the teletext parser's results go: the page store, the page-complete
// announcement, the subtitle text page, the trace, and the demultiplexer's
// PID mapping. The filter implements it over the shared store, its windows
// and the decoder; tests and the fuzzer over memory.
#pragma once
#include <cstdint>

#include "TeletextStore.h"
#include "TeletextTextPage.h"

namespace tvx::ttx {

class TeletextSink {
public:
    virtual ~TeletextSink() = default;
    // The received rows of one page, written together (one store lock for
    // them); indexes are inside the store.
    virtual void StoreRows(const TeletextRowRecord* rows, const int64_t* indexes, int count) = 0;
    // Zeroes count records from first (erase page).
    virtual void ClearRecords(int64_t first, int count) = 0;
    // Row 23 of a normal page arrived.
    virtual void PageComplete(int page) = 0;
    // A packet of a subtitle page arrived: the page as it stands.
    virtual void SubtitlePage(const TeletextTextPage& page) = 0;
    // One trace line (without the prefix).
    virtual void Trace(const char* line) = 0;
    // The PID the upstream pin maps to us, -1 when it has no mapping.
    virtual int MappedPid() = 0;
    // The mapped PID changed from an earlier one.
    virtual void PidChanged() = 0;
};

// StoreRows and ClearRecords on a view of the store (no lock): what every
// sink does once it holds the store.
void WriteRowsToView(TeletextStoreView& view, const TeletextRowRecord* rows, const int64_t* indexes, int count);

} // namespace tvx::ttx
