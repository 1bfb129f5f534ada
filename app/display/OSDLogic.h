// The on-screen display's rules that need no window system: where each mode
// is placed, the level bar's cells, the overlay bitmap's size, the zoom map,
// the programme banner's record, and the teletext side: the received page
// list, the cell model of a row, the header re-centring and the hit test on
// a page number.
//
// Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DisplayGeometry.h"
#include "TeletextStore.h"

// Display modes.
enum : int {
    OSD_MODE_TEXT = 0,
    OSD_MODE_LEVEL = 1,
    OSD_MODE_SELECTION = 2,
    OSD_MODE_ZOOM_MAP = 3,
    OSD_MODE_SHUTDOWN = 4,
    OSD_MODE_TELETEXT = 6,
    OSD_MODE_BANNER = 7,
};

// Where a mode's window goes inside the video area; xp, yp, hp are the text
// position and height in percent of the area.
DisplayRect OSDPlacement(int mode, const DisplayRect& video, int xp, int yp, int hp);

// Level bar: 30 cells; cell i is filled when i x range < value x 30.
inline constexpr int kOSDLevelCells = 30;
bool OSDLevelCellFilled(int cell, int value, int range);
// Cell i of a bar width wide: starts at i x width / 30, width / 40 wide.
DisplayRect OSDLevelCellRect(int cell, const DisplayRect& bar);

// Size of the overlay bitmap: the OSD's height scaled to the video's native
// height. False (and nothing written) for any zero or negative size.
bool OSDOverlayBitmapSize(int osdWidth, int osdHeight, int nativeHeight, int videoHeight, int* w, int* h);

// The zoomed rectangle scaled from the source rectangle into {0, 0, mw, mh};
// empty when the source is empty.
DisplayRect OSDZoomMapArea(const DisplayRect& source, const DisplayRect& zoomed, int mw, int mh);

// Programme-guide event record (1,080 bytes) as the banner reads it.
inline constexpr size_t kOSDEventRecordBytes = 1080;
struct OSDEvent {
    bool present = false;
    std::wstring name;    // bounded by the record
    std::string timeText; // "HH:MM - HH:MM", empty when the date or time is out of range
    int duration = 0;
};
OSDEvent ReadOSDEvent(const unsigned char* record);

// Received teletext pages, ascending; numbers outside the store never enter.
class CTeletextPageList {
public:
    // True when the page was new.
    bool Add(unsigned page);
    void Clear() { m_pages.clear(); }
    bool Empty() const { return m_pages.empty(); }
    bool Contains(unsigned page) const;
    unsigned First() const { return m_pages.empty() ? 0 : m_pages.front(); }
    // The entry after / before current, wrapping; the first entry when
    // current is not in the list. 0 for an empty list.
    unsigned Next(unsigned current) const;
    unsigned Prev(unsigned current) const;
    const std::vector<unsigned>& Pages() const { return m_pages; }

private:
    std::vector<unsigned> m_pages;
};

// The fixed teletext colours of the spacing attributes 0-7 (COLORREF).
uint32_t TeletextAttributeColour(int index);
// A row's initial colour by the parser's table (0 black, 1 grey ... 8 white);
// an index outside it gives fallback.
uint32_t TeletextInitialColour(int32_t index, uint32_t fallback);

// One drawn cell of a page row.
struct TeletextCell {
    unsigned char ch; // byte drawn with the page font (0xDF for a background cell)
    uint32_t colour;  // text colour (for a background cell: the cell's background)
    uint32_t back;    // background colour
    bool background;  // a spacing attribute drawn as a background cell
};
// The 40 cells of a row's codes: attributes 0x00-0x07 alphanumeric colour,
// 0x10-0x17 mosaic colour, 0x0B-0x0F alphanumeric, 0x1D new background;
// mosaic mode maps 0x20-0x3F and 0x60-0x7F to the font's sixels at +0x60.
void TeletextRowCells(const char text[kTeletextRowChars], TeletextCell cells[kTeletextRowChars]);

// Header re-centring: the row's bytes from column 0 behind (40 - (last -
// first visible)) / 2 spaces, at most 39 characters and a terminator; false
// (row unchanged) when no byte lies in 0x30-0x7F.
bool TeletextCentreHeader(char text[kTeletextRowChars]);

// The page number (0x123 for the digits 1 2 3) written around column col of
// a row, or -1.
int TeletextHitTestRow(const char text[kTeletextRowChars], int col);
// The cell under (x, y) of a page shown in area: false outside it.
bool TeletextCellAt(const DisplayRect& area, int x, int y, int* col, int* row);

// The font face of a page by its national option.
const char* TeletextFontFace(int32_t nationalOption);
