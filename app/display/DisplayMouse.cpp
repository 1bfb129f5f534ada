/*
 * Turns mouse drags into zoom rectangles and lays out the channel-surf mosaic, by calculation
 * alone. A drag becomes a zoom through SelectionZoom, PanZoom shifts it, and ZoomSourceRect
 * converts it to picture coordinates. The zoom functions write their result only on success, so a
 * refused action leaves the caller's rectangle as it was.
 */
#include "DisplayMouse.h"

#include <algorithm>
#include <cstdint>

DisplayRect RectBetween(DisplayPoint a, DisplayPoint b)
{
    DisplayRect r;
    r.left = std::min(a.x, b.x), r.right = std::max(a.x, b.x);
    r.top = std::min(a.y, b.y), r.bottom = std::max(a.y, b.y);
    return r;
}

bool SelectionZoom(DisplayPoint anchor, DisplayPoint release, const DisplayRect& video, DisplayRect* zoom)
{
    DisplayRect r = RectBetween(anchor, release);
    r.left = std::max(r.left, video.left), r.top = std::max(r.top, video.top);
    r.right = std::min(r.right, video.right), r.bottom = std::min(r.bottom, video.bottom);
    // A drag wholly outside the video has a negative size after clipping and is refused by this
    // test too.
    if (r.Width() <= 30 || r.Height() <= 30)
        return false;
    *zoom = r;
    return true;
}

bool PanZoom(DisplayRect* zoom, int dx, int dy, const DisplayRect& video)
{
    DisplayRect moved = *zoom;
    moved.left += dx, moved.right += dx, moved.top += dy, moved.bottom += dy;
    // A move is taken whole or not at all, and touching an edge counts as outside: with the video
    // at 0 and the zoom at 5, dx -4 passes and -5 fails.
    if (moved.left <= video.left || moved.top <= video.top || moved.right >= video.right ||
        moved.bottom >= video.bottom)
        return false;
    *zoom = moved;
    return true;
}

bool ZoomSourceRect(const DisplayRect& zoom, const DisplayRect& video, int trimX, int trimY, int w, int h,
                    ZoomSource* out)
{
    if (w <= 0 || h <= 0)
        return false;
    const int64_t D = static_cast<int64_t>(video.Width()) + 2 * static_cast<int64_t>(trimX);
    const int64_t E = static_cast<int64_t>(video.Height()) + 2 * static_cast<int64_t>(trimY);
    if (D <= 0 || E <= 0)
        return false;
    // Into the coordinates of the enlarged destination.
    const int64_t left = zoom.left + trimX - video.left, top = zoom.top + trimY - video.top;
    const int64_t right = zoom.right + trimX - video.left, bottom = zoom.bottom + trimY - video.top;
    // Negative values have to go before the unsigned casts below, where they would turn into huge
    // numbers.
    if (left < 0 || top < 0 || right < left || bottom < top)
        return false;
    const uint64_t uw = static_cast<uint64_t>(w), uh = static_cast<uint64_t>(h);
    // With a video 800 wide, trimX 20 and a picture 720 wide, D is 840; a zoom edge at 190 becomes
    // 210 and maps to 720 * 210 / 840 = 180.
    out->left = static_cast<int>(uw * static_cast<uint64_t>(left) / static_cast<uint64_t>(D));
    out->top = static_cast<int>(uh * static_cast<uint64_t>(top) / static_cast<uint64_t>(E));
    out->width = static_cast<int>(uw * static_cast<uint64_t>(right - left) / static_cast<uint64_t>(D));
    out->height = static_cast<int>(uh * static_cast<uint64_t>(bottom - top) / static_cast<uint64_t>(E));
    return true;
}

int SurfCellCount(int surfWnd)
{
    return surfWnd == 16 || surfWnd == 12 ? surfWnd : 0;
}

int SurfNextIndex(int index, int surfWnd)
{
    const int n = SurfCellCount(surfWnd);
    if (n == 0)
        return -1;
    // Wraps from 15 or 11 back to 0, so stepping never lands on the centre cell 12.
    return index < 0 ? 0 : (index + 1) % n;
}

DisplayRect SurfCellRect(int i, int surfWnd, const DisplayRect& area, int halfBorder)
{
    // Both layouts use a 4 by 4 grid; pixels left over by the division stay uncovered at the right
    // and bottom.
    const int g = area.Width() / 4, f = area.Height() / 4;
    int col = 0, row = 0, o = 0;
    DisplayRect r;
    if (surfWnd == 16 && i >= 0 && i < 16) {
        col = i % 4, row = i / 4;
    } else if (surfWnd == 12 && i >= 0 && i < 12) {
        // Clockwise round the border from the top left.
        static const int kCol[12] = {0, 1, 2, 3, 3, 3, 3, 2, 1, 0, 0, 0};
        static const int kRow[12] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 2, 1};
        // Only this layout is offset. In an 800x600 area cell 5 is column 3, row 2, at (600, 300)
        // plus halfBorder.
        col = kCol[i], row = kRow[i], o = halfBorder;
    } else if (surfWnd == 12 && i == 12) {
        // The centre takes the place of the grid's four middle cells, which the border path leaves
        // free.
        r.left = area.left + g + halfBorder, r.top = area.top + f + halfBorder;
        r.right = r.left + 2 * g, r.bottom = r.top + 2 * f;
        return r;
    } else {
        return r;
    }
    r.left = area.left + g * col + o, r.top = area.top + f * row + o;
    r.right = r.left + g, r.bottom = r.top + f;
    return r;
}

int SurfSnapshotDelay(int surfWnd, bool digital)
{
    // Values other than 12, even those without cells, get the longer delays.
    if (surfWnd == 12)
        return digital ? 480 : 180;
    return digital ? 500 : 200;
}
