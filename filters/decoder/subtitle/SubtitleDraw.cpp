// Drawing display items into the picture: each run clipped to the picture,
// luma on every row of the run, chroma on its even rows.
#include <algorithm>

#include "SubtitleTypes.h"

namespace tvxsub {
namespace {

void DrawRun(const Planes& p, const ClutEntry& c, int x, int row, int length)
{
    // A colour with luma 0 counts as transparent whatever its opacity.
    if (c.opacity == 0 || c.y == 0 || row < 0 || row >= p.height)
        return;
    int x0 = std::max(x, 0), x1 = std::min(x + length, p.width);
    if (x1 <= x0)
        return;
    uint8_t* y = p.y + row * p.stride;
    for (int i = x0; i < x1; ++i)
        y[i] = BlendByte(y[i], c.y, c.opacity);
    if (row & 1)
        return;
    const ptrdiff_t cs = p.stride / 2;
    uint8_t* u = p.u + (row / 2) * cs;
    uint8_t* v = p.v + (row / 2) * cs;
    // Only samples whose even luma column lies in the run: x0 = 3, x1 = 6 gives sample 2 alone, so
    // adjoining runs do not blend a sample twice.
    const int c0 = (x0 + 1) / 2, c1 = std::min((x1 + 1) / 2, (p.width + 1) / 2);
    for (int i = c0; i < c1; ++i) {
        u[i] = BlendByte(u[i], c.cb, c.opacity);
        v[i] = BlendByte(v[i], c.cr, c.opacity);
    }
}

} // namespace

// modeLatch belongs to the caller and carries over between calls, so one latch can cover several
// item lists of the same picture.
void DrawItems(const std::vector<DisplayItem>& items, const Planes& planes, bool* modeLatch)
{
    if (!planes.y || !planes.u || !planes.v)
        return;
    for (const DisplayItem& item : items) {
        if (item.pageState == 2) {
            // The first item of page state 2 sets the latch; the next one ends this list,
            // including the items after it.
            if (*modeLatch)
                return;
            *modeLatch = true;
        }
        if (item.top.empty())
            continue;
        // Without bottom field data each top run is drawn on the following row as well, which
        // fills the other field's lines.
        const bool doubled = item.bottom.empty();
        for (const Run& r : item.top) {
            const ClutEntry& c = item.table[r.colour];
            DrawRun(planes, c, r.x, r.y, r.length);
            if (doubled)
                DrawRun(planes, c, r.x, r.y + 1, r.length);
        }
        for (const Run& r : item.bottom)
            DrawRun(planes, item.table[r.colour], r.x, r.y, r.length);
    }
}

} // namespace tvxsub
