/*
 * Computes rectangles for the display window in integers, with the products in 64 bits so that
 * large sizes don't overflow. The functions share no state, and an aspect code without a ratio
 * gives the input back unchanged.
 */
#include "DisplayGeometry.h"

namespace {

bool PictureAspect(int displayAspect, int* pw, int* ph)
{
    switch (displayAspect) {
    case 0: *pw = 4, *ph = 3; return true;
    case 1: *pw = 16, *ph = 9; return true;
    case 2: *pw = 16, *ph = 10; return true;
    default: return false;
    }
}

} // namespace

DisplayRect AspectVideoArea(const DisplayRect& client, int displayAspect, int monitorRatio)
{
    int pw = 0, ph = 0;
    if (!PictureAspect(displayAspect, &pw, &ph))
        return client;
    const long long W = client.Width(), H = client.Height();
    long long mw = W, mh = H;
    switch (monitorRatio) {
    case 1: mw = 4, mh = 3; break;
    case 2: mw = 5, mh = 4; break;
    case 3: mw = 16, mh = 9; break;
    case 4: mw = 5, mh = 3; break;
    default: break;
    }
    // Cross-multiplied to compare without fractions. A 1280x1024 client, 5:4 monitor and 16:9
    // picture give a = 45, b = 64, so the height becomes 45 * 1024 / 64 = 720 with 152 pixels left
    // free above and below.
    const long long a = mw * ph, b = mh * pw;
    long long w = W, h = H;
    if (a > b && a != 0)
        w = b * W / a;
    else if (a < b && b != 0)
        h = a * H / b;
    DisplayRect area = client;
    const int dx = static_cast<int>((W - w) / 2), dy = static_cast<int>((H - h) / 2);
    area.left += dx;
    area.right -= dx;
    area.top += dy;
    area.bottom -= dy;
    return area;
}

VideoTrim ComputeVideoTrim(int width, int height, int trimPermille)
{
    VideoTrim t;
    // For 720x576 at 25 permille x is 18 and y is 14, masked to 12, so dest is {-18, -12, 756,
    // 600}.
    t.x = static_cast<int>((static_cast<long long>(width) * trimPermille) / 1000) & ~1;
    t.y = static_cast<int>((static_cast<long long>(height) * trimPermille) / 1000) & ~3;
    t.dest[0] = -t.x;
    t.dest[1] = -t.y;
    t.dest[2] = width + 2 * t.x;
    t.dest[3] = height + 2 * t.y;
    return t;
}

int AspectSizingBottom(const DisplayRect& dragged, int frameH, int frameV, int displayAspect)
{
    int num = 0, den = 0;
    switch (displayAspect) {
    case 0: num = 3, den = 4; break;
    case 1: num = 9, den = 16; break;
    case 2: num = 10, den = 16; break;
    default: return dragged.bottom;
    }
    // Only the client part follows the ratio: width 656 with frameH 16 gives 640 * 9 / 16 = 360,
    // plus frameV.
    return dragged.top + static_cast<int>(static_cast<long long>(dragged.Width() - frameH) * num / den) + frameV;
}
