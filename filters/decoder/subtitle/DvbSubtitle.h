// DVB subtitles (EN 300 743) of the "SubPicture" pin: the segments of a
// complete subtitle PES into a bounded page store, and each finished display
// set into display items with their runs. Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "SubtitleTypes.h"

namespace tvxsub {

// The store's bounds: an addition beyond one is ignored.
constexpr size_t kMaxPages = 50;
constexpr size_t kMaxRegions = 50;
constexpr size_t kMaxObjects = 50;
constexpr size_t kMaxCluts = 50;
constexpr size_t kMaxPlacements = 128;
constexpr size_t kMaxClutEntries = 256;
constexpr size_t kMaxCharacterCodes = 1024;

struct RegionPlacement {
    int id = 0, x = 0, y = 0;
};
struct ObjectPlacement {
    int id = 0, type = 0, provider = 0, x = 0, y = 0, fg = 0, bg = 0;
};
struct Region {
    int id = 0, version = -1, fill = 0, width = 0, height = 0, level = 0, depth = 0, clutId = 0;
    int bg8 = 0, bg4 = 0, bg2 = 0;
    std::vector<ObjectPlacement> objects;
};
struct Object {
    int id = 0, version = -1, method = 0, nonModifying = 0;
    std::vector<uint8_t> top, bottom;
    std::vector<uint16_t> chars;
};
struct Clut {
    int id = 0, version = -1;
    std::vector<ClutEntry> entries;
};
struct Page {
    int id = 0, timeout = 0, version = 0, state = 0;
    std::vector<RegionPlacement> placements;
    std::vector<Region> regions;
    std::vector<Object> objects;
    std::vector<Clut> cluts;
};

// One finished display set.
struct DisplaySet {
    int pageId = 0;
    int64_t start = 0, stop = 0; // milliseconds on the subtitle clock
    std::vector<DisplayItem> items;
};

// The default colour tables of EN 300 743 (2-, 4- and 8-bit) in Y, Cr, Cb.
const std::array<ClutEntry, kTableEntries>& DefaultTable(int bits);

class CDvbSubtitleDecoder {
public:
    using Trace = std::function<void(const char* text, int value)>;
    using SetSink = std::function<void(DisplaySet&& set)>;

    void SetTrace(Trace trace) { m_trace = std::move(trace); }
    void Clear() { m_pages.clear(); }
    const std::vector<Page>& Pages() const { return m_pages; }

    // One complete PES (`length` assembled bytes): 1 for a DVB subtitle or a
    // teletext PES, 0 otherwise. `clockMs` is the subtitle clock, `lateMs` how
    // long a set behind it is shown; finished sets go to `sink`. A damaged
    // segment ends the PES; what came before it stays.
    int ParseSubtitlePes(const uint8_t* pes, size_t length, int64_t clockMs, int64_t lateMs, const SetSink& sink);

    // Whether the PES is teletext (data identifier 0x10 to 0x1F).
    static bool IsTeletextPes(const uint8_t* pes, size_t length);

private:
    Page* FindPage(int id);
    void PageComposition(const uint8_t* s, size_t n, int pageId);
    void RegionComposition(Page& page, const uint8_t* s, size_t n);
    void ClutDefinition(Page& page, const uint8_t* s, size_t n);
    void ObjectData(Page& page, const uint8_t* s, size_t n);
    void EndOfDisplaySet(Page& page, int64_t ptsMs, bool hasPts, int64_t clockMs, int64_t lateMs, const SetSink& sink);
    void TraceLine(const char* text, int value = 0)
    {
        if (m_trace)
            m_trace(text, value);
    }

    std::vector<Page> m_pages;
    Trace m_trace;
};

// Decodes one object's field data into runs inside the region box
// (left, top, right, bottom exclusive) starting at (x, y); `table` is the
// region's depth. Exposed for the tests.
void DecodeObjectRuns(const Object& object, int x, int y, int depth, int left, int top, int right, int bottom,
                      std::vector<Run>* topRuns, std::vector<Run>* bottomRuns,
                      const std::function<void(const char*, int)>& trace);

} // namespace tvxsub
