// A sink over a store in memory that keeps what the parser announces: for
// the native tests, the fuzzer and the stream oracle.
#pragma once
#include <string>
#include <vector>

#include "TeletextSink.h"

namespace tvx::ttx {

class TeletextMemorySink : public TeletextSink {
public:
    // A whole store of 34,816,000 bytes, zeroed.
    TeletextMemorySink();
    void StoreRows(const TeletextRowRecord* rows, const int64_t* indexes, int count) override;
    void ClearRecords(int64_t first, int count) override;
    void PageComplete(int page) override { pages.push_back(page); }
    void SubtitlePage(const TeletextTextPage& page) override { subtitles.push_back(page); }
    void Trace(const char* line) override { traces.push_back(line); }
    int MappedPid() override { return mappedPid; }
    void PidChanged() override { ++pidChanges; }

    TeletextRowRecord Record(int64_t index) const;
    // The 40 codes of a stored row, as a string.
    std::string Text(int64_t index) const;

    std::vector<unsigned char> memory;
    TeletextStoreView view;
    std::vector<int> pages;
    std::vector<TeletextTextPage> subtitles;
    std::vector<std::string> traces;
    int mappedPid = -1;
    int pidChanges = 0;
    int writes = 0;
};

} // namespace tvx::ttx
