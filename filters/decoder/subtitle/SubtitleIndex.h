// Subtitle index files beside a recording: the text index ("tsb", one line
// per display set) and the bitmap file ("tst", the display items of each
// set), written while decoding and read back for playback. Platform-free.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "SubtitleTypes.h"

namespace tvxsub {

constexpr size_t kIndexRecordBytes = 4194304;
constexpr size_t kIndexBaseChars = 259;
extern const char kIndexHeader[]; // the first line, without its end

// Fixed part of an item before its runs, in bytes.
constexpr size_t kIndexItemHeadBytes = 7204;

// "timestamp: hh:mm:ss:mmm, hh:mm:ss:mmm, filepos: xxxxxxxx", each time
// relative to `baseMs` with its own sign.
std::string FormatIndexLine(int64_t startMs, int64_t stopMs, int64_t baseMs, uint32_t filepos);

// One bitmap record; false when it would pass the assembly buffer.
bool BuildIndexRecord(const std::vector<DisplayItem>& items, std::vector<uint8_t>* record);
// The items of one record; false when a size or count in it does not fit.
bool ParseIndexRecord(const uint8_t* record, size_t length, std::vector<DisplayItem>* items);

// A parsed index line: times as loaded (1.5 s earlier than written).
struct IndexLine {
    int64_t start = 0, stop = 0;
    uint32_t filepos = 0;
};
bool ParseIndexLine(const char* line, IndexLine* out);

// The base name of a path: cut at its last '.' (after the last separator);
// false when there is none.
bool CutExtension(const std::string& path, std::string* base);

class CSubtitleIndexWriter {
public:
    ~CSubtitleIndexWriter() { Close(); }
    // Opens whichever file is not open yet; a failed open leaves it closed.
    void Open(const std::string& base);
    bool IsOpen() const { return m_text && m_bitmap; }
    // The line and record of one display set; false when nothing was written.
    bool Write(int64_t startMs, int64_t stopMs, int64_t baseMs, const std::vector<DisplayItem>& items);
    void Close();

private:
    FILE* m_text = nullptr;
    FILE* m_bitmap = nullptr;
    std::vector<uint8_t> m_record;
};

struct IndexEntry {
    IndexLine line;
    std::vector<DisplayItem> items;
};

// Loads "base.tsb" and "base.tst": 1 when loaded, 0 when the pair is missing
// or the version is unknown. A damaged record drops its entry only.
int LoadSubtitleIndex(const std::string& base, std::vector<IndexEntry>* entries,
                      const std::function<void(const char*, int)>& trace);

} // namespace tvxsub
