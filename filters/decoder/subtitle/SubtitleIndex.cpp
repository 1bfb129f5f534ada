/*
 * Stores decoded subtitles beside a recording and loads them again, in two files with a common
 * base name. The .tsb text file has a header line and then one line per display set with its times
 * and a file position; the .tst file holds the binary record at that position. The writer builds a
 * record, notes where it will begin and writes line and record together. The loader goes through
 * the lines, fetches and checks each record, and skips those that do not fit. Builder and parser
 * share one record layout and must be changed together.
 */
#include "SubtitleIndex.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#ifdef _WIN32
#include <share.h>
#endif

namespace tvxsub {

const char kIndexHeader[] = "# TelvixDTV Subtitle index file, v1 (do not modify this line!)";

namespace {

// The header without its number, so the loader can find the text first and read the version after
// it.
constexpr char kHeaderPrefix[] = "# TelvixDTV Subtitle index file, v";
// Loaded times start and stop this much earlier than written.
constexpr int64_t kLoadAdvanceMs = 1500;

FILE* OpenShared(const std::string& name, const char* mode)
{
#ifdef _WIN32
    // Other openers may read the file meanwhile but not write to it.
    return _fsopen(name.c_str(), mode, _SH_DENYWR);
#else
    return std::fopen(name.c_str(), mode);
#endif
}

void Put32(std::vector<uint8_t>* out, uint32_t v)
{
    // Lowest byte first whatever the host, matching Get32.
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string FormatTime(int64_t ms)
{
    const char* sign = ms < 0 ? "-" : "";
    // Negated as unsigned, since the most negative value has no positive counterpart.
    const uint64_t a = ms < 0 ? uint64_t(0) - uint64_t(ms) : uint64_t(ms);
    char text[64];
    // Milliseconds are the fourth field: 3723004 becomes 01:02:03:004, and -1500 becomes
    // -00:00:01:500.
    std::snprintf(text, sizeof text, "%s%02" PRIu64 ":%02d:%02d:%03d", sign, a / 3600000, int(a / 60000 % 60),
                  int(a / 1000 % 60), int(a % 1000));
    return text;
}

// "[+|-]h:m:s:ms" at p; its value in milliseconds, false when it does not read.
bool ReadTime(const char* p, int64_t* ms)
{
    while (*p == ' ')
        ++p;
    int64_t sign = 1;
    if (*p == '-' || *p == '+')
        sign = *p++ == '-' ? -1 : 1;
    long long h, m, s, f;
    if (std::sscanf(p, "%lld:%lld:%lld:%lld", &h, &m, &s, &f) != 4)
        return false;
    // The limits keep the sum below far inside 64 bits. Minutes and seconds may exceed 59:
    // 0:0:90:0 reads as 90000.
    if (h < 0 || m < 0 || s < 0 || f < 0 || h > 100000000LL || m > 100000 || s > 100000 || f > 100000)
        return false;
    *ms = sign * (f + 1000 * s + 60000 * m + 3600000 * h);
    return true;
}

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return s.substr(a, b - a);
}

bool ReadLine(FILE* f, std::string* line)
{
    line->clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            return true;
        // Characters beyond 4096 are read but dropped, so the next call still starts at a new
        // line.
        if (line->size() < 4096)
            line->push_back(char(c));
    }
    // A last line without a line break still counts; a blank line returned true above, so false
    // means the end of the file.
    return !line->empty();
}

} // namespace

// Times are written relative to baseMs, so they come out negative for a set that starts before it.
std::string FormatIndexLine(int64_t startMs, int64_t stopMs, int64_t baseMs, uint32_t filepos)
{
    char pos[16];
    std::snprintf(pos, sizeof pos, "%08x", unsigned(filepos));
    return "timestamp: " + FormatTime(startMs - baseMs) + ", " + FormatTime(stopMs - baseMs) + ", filepos: " + pos;
}

// A record is the item count and its total size in bytes, then the items: their own size in 32-bit
// words, six numbers, the colour table, two run counts and the runs. False leaves `out` empty.
bool BuildIndexRecord(const std::vector<DisplayItem>& items, std::vector<uint8_t>* out)
{
    out->clear();
    // The 8 bytes are the count and size ahead of the items.
    size_t total = 8;
    for (const DisplayItem& item : items)
        total += kIndexItemHeadBytes + sizeof(Run) * (item.top.size() + item.bottom.size());
    if (total > kIndexRecordBytes)
        return false;
    out->reserve(total);
    Put32(out, uint32_t(items.size()));
    Put32(out, uint32_t(total));
    for (const DisplayItem& item : items) {
        const size_t bytes = kIndexItemHeadBytes + sizeof(Run) * (item.top.size() + item.bottom.size());
        Put32(out, uint32_t(bytes / 4));
        for (int32_t v : {item.pageState, item.x, item.y, item.width, item.height, item.clutCount})
            Put32(out, uint32_t(v));
        // Table and runs are copied as they lie in memory, so a change to ClutEntry or Run changes
        // the file format.
        const uint8_t* t = reinterpret_cast<const uint8_t*>(item.table.data());
        out->insert(out->end(), t, t + sizeof(ClutEntry) * kTableEntries);
        // Entries past the count are written as zero.
        for (size_t i = size_t(std::max(item.clutCount, 0)); i < size_t(kTableEntries); ++i)
            std::memset(out->data() + out->size() - sizeof(ClutEntry) * (kTableEntries - i), 0, sizeof(ClutEntry));
        Put32(out, uint32_t(item.top.size()));
        Put32(out, uint32_t(item.bottom.size()));
        for (const auto* runs : {&item.top, &item.bottom}) {
            if (runs->empty())
                continue;
            const uint8_t* r = reinterpret_cast<const uint8_t*>(runs->data());
            out->insert(out->end(), r, r + sizeof(Run) * runs->size());
        }
    }
    return true;
}

// On false, items already read may remain in `items`; the loader discards them with the entry.
bool ParseIndexRecord(const uint8_t* rec, size_t length, std::vector<DisplayItem>* items)
{
    items->clear();
    if (length < 8)
        return false;
    const uint32_t count = Get32(rec), size = Get32(rec + 4);
    // The size is tested first so that size - 8 cannot wrap; the count must then fit at the
    // smallest possible item size.
    if (size < 8 || size > length || count > (size - 8) / kIndexItemHeadBytes)
        return false;
    size_t at = 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < kIndexItemHeadBytes)
            return false;
        const uint8_t* p = rec + at;
        // Computed in 64 bits, as four times a 32-bit word count can overflow.
        const uint64_t bytes = uint64_t(Get32(p)) * 4;
        // The run counts follow the table, which begins at byte 28.
        const uint64_t top = Get32(p + 7196), bottom = Get32(p + 7200);
        // The stored size must match the run counts exactly and fit the rest of the record, which
        // bounds the resizes below before they allocate.
        if (bytes > size - at || bytes != kIndexItemHeadBytes + sizeof(Run) * (top + bottom))
            return false;
        DisplayItem item;
        item.pageState = int32_t(Get32(p + 4));
        item.x = int32_t(Get32(p + 8));
        item.y = int32_t(Get32(p + 12));
        item.width = int32_t(Get32(p + 16));
        item.height = int32_t(Get32(p + 20));
        item.clutCount = int32_t(Get32(p + 24));
        std::memcpy(item.table.data(), p + 28, sizeof(ClutEntry) * kTableEntries);
        item.top.resize(size_t(top));
        item.bottom.resize(size_t(bottom));
        if (top)
            std::memcpy(item.top.data(), p + kIndexItemHeadBytes, sizeof(Run) * size_t(top));
        if (bottom)
            std::memcpy(item.bottom.data(), p + kIndexItemHeadBytes + sizeof(Run) * size_t(top),
                        sizeof(Run) * size_t(bottom));
        items->push_back(std::move(item));
        at += size_t(bytes);
    }
    return true;
}

// Reads what FormatIndexLine writes: "timestamp: 00:00:10:000, 00:00:12:500, filepos: 00001c40"
// gives start 8500, stop 11000 and position 7232. `out` is filled only when all three parts were
// read.
bool ParseIndexLine(const char* line, IndexLine* out)
{
    const char* t = std::strstr(line, "timestamp:");
    if (!t)
        return false;
    t += std::strlen("timestamp:");
    int64_t start, stop;
    if (!ReadTime(t, &start))
        return false;
    const char* comma = std::strchr(t, ',');
    if (!comma)
        return false;
    ++comma;
    while (*comma == ' ' || *comma == ',')
        ++comma;
    if (!ReadTime(comma, &stop))
        return false;
    const char* f = std::strstr(comma, "filepos:");
    unsigned pos;
    if (!f || std::sscanf(f + std::strlen("filepos:"), "%x", &pos) != 1)
        return false;
    out->start = start - kLoadAdvanceMs;
    out->stop = stop - kLoadAdvanceMs;
    out->filepos = pos;
    return true;
}

bool CutExtension(const std::string& path, std::string* base)
{
    const size_t dot = path.rfind('.');
    const size_t sep = path.find_last_of("\\/");
    // A dot before the last separator belongs to a directory: rec/show.ts gives rec/show, but
    // rec.old/show has no extension to cut.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return false;
    *base = path.substr(0, dot);
    return true;
}

void CSubtitleIndexWriter::Open(const std::string& base)
{
    if (base.empty() || base.size() > kIndexBaseChars)
        return;
    // Each file is opened only if it is not open yet, so a repeated call leaves a running index
    // alone and retries one that failed. Existing contents are discarded.
    if (!m_bitmap)
        m_bitmap = std::fopen((base + ".tst").c_str(), "w+b");
    if (!m_text) {
        m_text = OpenShared(base + ".tsb", "wb");
        if (m_text)
            std::fprintf(m_text, "%s\r\n\r\n", kIndexHeader);
    }
}

bool CSubtitleIndexWriter::Write(int64_t startMs, int64_t stopMs, int64_t baseMs, const std::vector<DisplayItem>& items)
{
    if (!IsOpen() || !BuildIndexRecord(items, &m_record))
        return false;
    // Taken before the record is written: this is where it will begin, and the text line must name
    // that position.
    const long pos = std::ftell(m_bitmap);
    if (pos < 0)
        return false;
    const std::string line = FormatIndexLine(startMs, stopMs, baseMs, uint32_t(pos));
    std::fprintf(m_text, "%s\r\n", line.c_str());
    // Both files are flushed on every call, so finished sets can be read while the writer stays
    // open.
    std::fflush(m_text);
    const bool ok = std::fwrite(m_record.data(), 1, m_record.size(), m_bitmap) == m_record.size();
    std::fflush(m_bitmap);
    return ok;
}

void CSubtitleIndexWriter::Close()
{
    if (m_text)
        std::fclose(m_text);
    if (m_bitmap)
        std::fclose(m_bitmap);
    // Cleared so that a second Close does nothing and Open starts new files.
    m_text = m_bitmap = nullptr;
}

// Returns 1 once the header line is accepted, even if no entry could be read, and 0 when a file
// cannot be opened, the text is empty or the version does not fit.
int LoadSubtitleIndex(const std::string& base, std::vector<IndexEntry>* entries,
                      const std::function<void(const char*, int)>& trace)
{
    entries->clear();
    if (base.empty() || base.size() > kIndexBaseChars)
        return 0;
    std::unique_ptr<FILE, int (*)(FILE*)> text(OpenShared(base + ".tsb", "rb"), &std::fclose);
    if (!text)
        return 0;
    std::unique_ptr<FILE, int (*)(FILE*)> bitmap(std::fopen((base + ".tst").c_str(), "rb"), &std::fclose);
    if (!bitmap)
        return 0;
    std::fseek(bitmap.get(), 0, SEEK_END);
    const long fileSize = std::ftell(bitmap.get());
    std::string line;
    bool first = true;
    std::vector<uint8_t> record;
    while (ReadLine(text.get(), &line)) {
        line = Trim(line);
        if (first) {
            first = false;
            // Searched for anywhere in the line, so bytes ahead of the prefix do not matter.
            const char* v = std::strstr(line.c_str(), kHeaderPrefix);
            int version = -1;
            // Versions 0 and 1 are accepted; a line without the prefix is reported as -1.
            if (!v || std::sscanf(v + std::strlen(kHeaderPrefix), "%d", &version) != 1 || version > 1 || version < 0) {
                if (trace)
                    trace("Wrong subtitle file version %d!\n", version);
                entries->clear();
                return 0;
            }
            continue;
        }
        IndexEntry entry;
        if (line.empty() || !ParseIndexLine(line.c_str(), &entry.line))
            continue;
        // Each record is read at the position its line names.
        uint8_t head[8];
        const long at = long(entry.line.filepos);
        // The 8-byte head must lie inside the file. Where long has 32 bits, a position from
        // 0x80000000 turns negative and is skipped here.
        if (fileSize < 0 || at < 0 || at > fileSize - 8 || std::fseek(bitmap.get(), at, SEEK_SET) != 0 ||
            std::fread(head, 1, 8, bitmap.get()) != 8)
            continue;
        const uint32_t size = Get32(head + 4);
        // Checked before the buffer is sized: the record must stay within the writer's limit and
        // end inside the file.
        if (size < 8 || size > kIndexRecordBytes || size > uint64_t(fileSize - at))
            continue;
        record.resize(size);
        std::memcpy(record.data(), head, 8);
        // The file position is already behind the head, so only the remaining size - 8 bytes are
        // read.
        if (std::fread(record.data() + 8, 1, size - 8, bitmap.get()) != size - 8 ||
            !ParseIndexRecord(record.data(), record.size(), &entry.items))
            continue;
        // Closes the newest overlapping entry at the new start, by the same rule as
        // CSubtitleEntries::AddDvbSet.
        for (auto it = entries->rbegin(); it != entries->rend(); ++it)
            if (it->line.stop == kOpenTime || it->line.stop > entry.line.start) {
                it->line.stop = entry.line.start;
                break;
            }
        entries->push_back(std::move(entry));
    }
    // `first` is still set only if no line could be read at all.
    return first ? 0 : 1;
}

} // namespace tvxsub
