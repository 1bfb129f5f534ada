// The main display window's mouse rules that need no window system: the
// right-drag selection that zooms, panning the zoomed area, the source
// rectangle a zoom asks of the renderer, and the channel-surf mosaic's cells
// and stepping.
//
// Platform-free.
#pragma once

#include "DisplayGeometry.h"

struct DisplayPoint {
    int x = 0, y = 0;
};

// The rectangle between two points, normalised.
DisplayRect RectBetween(DisplayPoint a, DisplayPoint b);

// A right-drag from anchor to release zooms when the selection, clipped to
// the video rectangle, is wider and higher than 30 pixels; zoom gets it.
bool SelectionZoom(DisplayPoint anchor, DisplayPoint release, const DisplayRect& video, DisplayRect* zoom);

// Moves the zoom rectangle by (dx, dy) when it then lies strictly inside the
// video rectangle; false (zoom unchanged) otherwise.
bool PanZoom(DisplayRect* zoom, int dx, int dy, const DisplayRect& video);

// What ApplyZoom asks of the renderer: the zoom rectangle (client
// coordinates) in the native picture of w x h, through the destination
// enlarged by the overscan trim. False when the picture or the destination
// has no size.
struct ZoomSource {
    int left = 0, top = 0, width = 0, height = 0;
};
bool ZoomSourceRect(const DisplayRect& zoom, const DisplayRect& video, int trimX, int trimY, int w, int h,
                    ZoomSource* out);

// The mosaic by "SurfWnd": 16 or 12 cells, 0 for any other value.
int SurfCellCount(int surfWnd);
// The cell after index (-1 when the value shows no cells).
int SurfNextIndex(int index, int surfWnd);
// Cell i (0 to 15, or 0 to 12 with 12 = the centre) inside the video area;
// halfBorder offsets the cells of the 12-cell layout. Empty when i is not a
// cell of the layout.
DisplayRect SurfCellRect(int i, int surfWnd, const DisplayRect& area, int halfBorder);
// How long after a step its snapshot is taken (milliseconds).
int SurfSnapshotDelay(int surfWnd, bool digital);
