// What the subtitle decoders of the "SubPicture" pin produce and draw: colour
// table entries and runs in the layout the bitmap index file stores them in,
// display items, and the picture planes they are drawn into. Platform-free.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvxsub {

// Open stop time of an entry.
constexpr int64_t kOpenTime = INT64_MAX;

// One colour table entry (28 bytes, also in the bitmap index file).
struct ClutEntry {
    int32_t id = 0;
    int32_t flag2 = 0, flag4 = 0, flag8 = 0, fullRange = 0;
    uint16_t y = 0, cr = 0, cb = 0, opacity = 0; // 0..255; opacity = 255 - T
};
static_assert(sizeof(ClutEntry) == 28, "index file layout");

// One horizontal run of one colour (16 bytes, also in the index file).
struct Run {
    uint8_t colour = 0;
    uint8_t pad0[3] = {0, 0, 0};
    int32_t x = 0;
    int32_t y = 0;
    int16_t length = 0;
    uint8_t pad1[2] = {0, 0};
};
static_assert(sizeof(Run) == 16, "index file layout");

constexpr int kTableEntries = 256;

// One object placed in a region placed on the page, decoded into runs at
// picture coordinates. `table` is indexed by pixel code (the entry id).
struct DisplayItem {
    int32_t pageState = 0; // first item of a display set only
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0; // the region's
    int32_t clutCount = 0;         // entries of `table` in use (4, 16 or 256)
    std::array<ClutEntry, kTableEntries> table{};
    std::vector<Run> top, bottom;
};

// 4:2:0 planes of the picture being delivered (chroma stride is half).
struct Planes {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    ptrdiff_t stride = 0;
    int width = 0, height = 0;
};

// Blends a plane byte towards a colour: p - ((p - c) * opacity >> 8).
inline uint8_t BlendByte(uint8_t p, int c, int opacity)
{
    return opacity >= 255 ? uint8_t(c) : uint8_t(p - (((p - c) * opacity) >> 8));
}

// Draws display items (DVB and index entries). The latch keeps a second
// mode-change set of one composition from drawing.
void DrawItems(const std::vector<DisplayItem>& items, const Planes& planes, bool* modeLatch);

} // namespace tvxsub
