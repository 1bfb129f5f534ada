// Any bytes as media samples of the teletext pin: the parser stays inside
// its input and the store, and writes only records it may write.
#include <cstdlib>

#include "TeletextMemorySink.h"
#include "TeletextParser.h"

using namespace tvx::ttx;

namespace {
// Not a subtitle area or a page record: nothing may ever write these.
bool Forbidden(int64_t index)
{
    return index < 0x100 * 25 && (index < kTeletextSubtitleRecord || index >= kTeletextSubtitleRecord + 25);
}

class CheckedSink : public TeletextMemorySink {
public:
    void StoreRows(const TeletextRowRecord* rows, const int64_t* indexes, int count) override
    {
        for (int i = 0; i < count; ++i)
            if (Forbidden(indexes[i]) || rows[i].row < 0 || rows[i].row > 23 || rows[i].nationalOption > 7)
                abort();
        TeletextMemorySink::StoreRows(rows, indexes, count);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CheckedSink* sink = new CheckedSink;
    TeletextParser parser(*sink);
    parser.Start();
    // The first byte picks the mapping: none (learn the PID) or the PID of
    // the first packet.
    sink->mappedPid = size > 3 && (data[0] & 1) ? ((data[2] & 0x1F) << 8 | data[3]) : -1;
    if (size)
        ++data, --size;
    // Samples of varying length, as a demultiplexer hands them out.
    size_t off = 0;
    while (off < size) {
        size_t n = 188 * (1 + data[off] % 8);
        if (n > size - off)
            n = size - off;
        parser.ProcessSample(data + off, n);
        off += n;
    }
    for (const TeletextTextPage& p : sink->subtitles)
        for (const auto& row : p.rows)
            if (row[39] != 0)
                abort();
    sink->subtitles.clear();
    sink->pages.clear();
    sink->traces.clear();
    return 0;
}
