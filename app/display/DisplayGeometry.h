// Geometry of the main display window that needs no window system: the
// picture area of a maximised window by picture and monitor aspect, the
// overscan trim of the renderer's destination, and the WM_SIZING rule that
// keeps the client area at the picture's aspect.
//
// Platform-free.
#pragma once

struct DisplayRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const DisplayRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// The picture area inside a maximised window's client rectangle: "DisplayAspect"
// 0 4:3, 1 16:9, 2 16:10 (3 or anything else: the whole client); "MonitorRatio"
// 1 4:3, 2 5:4, 3 16:9, 4 5:3, others square pixels. Centred.
DisplayRect AspectVideoArea(const DisplayRect& client, int displayAspect, int monitorRatio);

// The renderer's destination enlarged by the overscan trim: x made even,
// y a multiple of 4; dest is {left, top, width, height}.
struct VideoTrim {
    int x = 0, y = 0;
    int dest[4] = {};
};
VideoTrim ComputeVideoTrim(int width, int height, int trimPermille);

// The bottom edge of a dragged window rectangle: top + (width - frameH) x
// ratio + frameV for "DisplayAspect" 0, 1, 2; the unchanged bottom for others.
int AspectSizingBottom(const DisplayRect& dragged, int frameH, int frameV, int displayAspect);
