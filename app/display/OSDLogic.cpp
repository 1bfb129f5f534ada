/*
 * Works out the display's geometry and decodes its raw data, as functions over integers,
 * rectangles and byte buffers. COSDWnd uses them to place its window, size the overlay bitmap and
 * turn a point into a page number: TeletextCellAt gives the column and row, then
 * TeletextHitTestRow reads the digits around that column. CTeletextPageList is the one part that
 * keeps state between calls, a sorted list without duplicates that page stepping relies on.
 */
#include "OSDLogic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

DisplayRect OSDPlacement(int mode, const DisplayRect& v, int xp, int yp, int hp)
{
    const int w = v.Width(), h = v.Height();
    DisplayRect r;
    switch (mode) {
    case OSD_MODE_TEXT: {
        // The width is what the offset leaves, so the box ends at the video's right edge. With w =
        // 800 and xp = 10, dx is 80 and the box is 720 wide.
        const int dx = w * xp / 100;
        r.left = v.left + dx;
        r.top = v.top + h * yp / 100;
        r.right = r.left + (w - dx);
        r.bottom = r.top + h * hp / 100;
        break;
    }
    case OSD_MODE_LEVEL:
    case OSD_MODE_SHUTDOWN:
        r.left = v.left + w / 20;
        r.top = v.top + 15 * h / 20;
        r.right = r.left + 18 * w / 20;
        r.bottom = r.top + h / 5;
        break;
    case OSD_MODE_ZOOM_MAP: {
        // The map is an eighth of the video's height at 4:3, so h = 600 gives 100 x 75.
        // ShowZoomMap repeats this formula to scale the inner rectangle, so both must change
        // together.
        const int mh = h / 8;
        r.left = v.left + w / 20;
        r.top = v.top + h / 20;
        r.right = r.left + mh * 4 / 3;
        r.bottom = r.top + mh;
        break;
    }
    case OSD_MODE_BANNER:
        r.left = v.left + w / 20;
        r.top = v.top + h / 20;
        r.right = r.left + w / 2;
        r.bottom = r.top + h / 4;
        break;
    default: r = v; break;
    }
    return r;
}

bool OSDLevelCellFilled(int cell, int value, int range)
{
    // Cross-multiplying avoids a rounded division, and 64 bits keep the products from overflowing.
    // For value 50 of range 100, cell 14 gives 1400 < 1500 and is filled, cell 15 gives 1500 <
    // 1500 and is not, so 15 cells light up.
    return static_cast<long long>(cell) * range < static_cast<long long>(value) * kOSDLevelCells;
}

DisplayRect OSDLevelCellRect(int cell, const DisplayRect& bar)
{
    DisplayRect r;
    r.left = bar.left + cell * bar.Width() / kOSDLevelCells;
    r.right = r.left + bar.Width() / 40;
    r.top = bar.top;
    r.bottom = bar.bottom;
    return r;
}

bool OSDOverlayBitmapSize(int osdWidth, int osdHeight, int nativeHeight, int videoHeight, int* w, int* h)
{
    if (osdWidth <= 0 || osdHeight <= 0 || nativeHeight <= 0 || videoHeight <= 0)
        return false;
    // The width follows from the already rounded height, which keeps the OSD's proportions. An OSD
    // of 400 x 60 over a video 960 high with native height 480 gives H = 30 and W = 200.
    const long long H = static_cast<long long>(osdHeight) * nativeHeight / videoHeight;
    const long long W = static_cast<long long>(osdWidth) * H / osdHeight;
    if (H <= 0 || W <= 0 || H > 16384 || W > 16384)
        return false;
    *w = static_cast<int>(W);
    *h = static_cast<int>(H);
    return true;
}

DisplayRect OSDZoomMapArea(const DisplayRect& s, const DisplayRect& z, int mw, int mh)
{
    DisplayRect r;
    if (s.Width() <= 0 || s.Height() <= 0)
        return r;
    const long long sw = s.Width(), sh = s.Height();
    // Offsets are taken from the source's corner, so the map starts at 0. With a source from 0 to
    // 720, a zoom from 180 to 540 and mw = 100, the edges land at 25 and 75.
    r.left = static_cast<int>((z.left - s.left) * mw / sw);
    r.right = static_cast<int>((z.right - s.left) * mw / sw);
    r.top = static_cast<int>((z.top - s.top) * mh / sh);
    r.bottom = static_cast<int>((z.bottom - s.top) * mh / sh);
    return r;
}

namespace {

template <class T> T ReadAt(const unsigned char* p, size_t offset)
{
    T v;
    std::memcpy(&v, p + offset, sizeof(v));
    return v;
}

} // namespace

OSDEvent ReadOSDEvent(const unsigned char* record)
{
    OSDEvent e;
    if (!record || ReadAt<uint16_t>(record, 0) == 0)
        return e;
    // Set before the time is checked, so an event with an impossible time still comes back with
    // its name and duration.
    e.present = true;
    const int minute = ReadAt<int32_t>(record, 8), hour = ReadAt<int32_t>(record, 12);
    const int day = ReadAt<int32_t>(record, 16), month = ReadAt<int32_t>(record, 20);
    const int year = ReadAt<int32_t>(record, 24);
    e.duration = ReadAt<uint16_t>(record, 40);
    for (size_t off = 48; off + 2 <= kOSDEventRecordBytes; off += 2) {
        const uint16_t ch = ReadAt<uint16_t>(record, off);
        if (!ch)
            break;
        e.name.push_back(static_cast<wchar_t>(ch));
    }
    // The guide comes from the air: a time the calendar does not have shows none.
    if (minute < 0 || minute > 59 || hour < 0 || hour > 23 || day < 1 || day > 31 || month < 1 || month > 12 ||
        year < 1970 || year > 2100)
        return e;
    // The duration counts as minutes and the end wraps at midnight: 23:30 plus 45 is 1455, which
    // becomes 15 and prints as 00:15.
    const int end = (hour * 60 + minute + e.duration) % (24 * 60);
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%02d:%02d - %02d:%02d", hour, minute, end / 60, end % 60);
    e.timeText = buf;
    return e;
}

bool CTeletextPageList::Add(unsigned page)
{
    if (page >= static_cast<unsigned>(kTeletextPageCount) || Contains(page))
        return false;
    m_pages.push_back(page);
    // First, Next and Prev take the vector's order as page order, so it is sorted again after each
    // insertion.
    std::sort(m_pages.begin(), m_pages.end());
    return true;
}

bool CTeletextPageList::Contains(unsigned page) const
{
    return std::find(m_pages.begin(), m_pages.end(), page) != m_pages.end();
}

unsigned CTeletextPageList::Next(unsigned current) const
{
    if (m_pages.empty())
        return 0;
    auto it = std::find(m_pages.begin(), m_pages.end(), current);
    if (it == m_pages.end() || it + 1 == m_pages.end())
        return m_pages.front();
    return *(it + 1);
}

unsigned CTeletextPageList::Prev(unsigned current) const
{
    if (m_pages.empty())
        return 0;
    auto it = std::find(m_pages.begin(), m_pages.end(), current);
    if (it == m_pages.end())
        return m_pages.front();
    if (it == m_pages.begin())
        return m_pages.back();
    return *(it - 1);
}

uint32_t TeletextAttributeColour(int index)
{
    static const uint32_t colours[8] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    // The mask keeps the index inside the table. A COLORREF holds red in its low byte, so entry 1
    // is red and entry 4 is blue.
    return colours[index & 7];
}

uint32_t TeletextInitialColour(int32_t index, uint32_t fallback)
{
    // The parser's table: 0 black, then the display's palette of eight.
    static const uint32_t table[9] = {0x000000, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                      0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    return index >= 0 && index < 9 ? table[index] : fallback;
}

void TeletextRowCells(const char text[kTeletextRowChars], TeletextCell cells[kTeletextRowChars])
{
    uint32_t fore = 0xFFFFFF, back = 0x000000;
    bool mosaic = false;
    for (int c = 0; c < kTeletextRowChars; ++c) {
        const unsigned char b = static_cast<unsigned char>(text[c]);
        TeletextCell& cell = cells[c];
        bool attribute = true;
        if (b <= 0x07) {
            fore = TeletextAttributeColour(b);
            mosaic = false;
        } else if (b >= 0x0B && b <= 0x0F) {
            mosaic = false;
        } else if (b >= 0x10 && b <= 0x17) {
            fore = TeletextAttributeColour(b - 0x10);
            mosaic = true;
        } else if (b == 0x1D) {
            // The new background takes the current text colour, which itself stays the same: after
            // 0x01 0x1D both are red until another colour code follows.
            back = fore;
        } else {
            attribute = false;
        }
        if (attribute) {
            cell = {0xDF, back, back, true};
            continue;
        }
        unsigned char ch = b;
        // 0x40-0x5F stay letters even in mosaic mode. 0x35 becomes 0x95, and 0x7F becomes 0xDF,
        // the byte that background cells use.
        if (mosaic && ((b >= 0x20 && b <= 0x3F) || (b >= 0x60 && b <= 0x7F)))
            ch = static_cast<unsigned char>(b + 0x60);
        cell = {ch, fore, back, false};
    }
}

bool TeletextCentreHeader(char text[kTeletextRowChars])
{
    int first = -1, last = -1;
    for (int c = 0; c < kTeletextRowChars; ++c) {
        const unsigned char b = static_cast<unsigned char>(text[c]);
        if (b >= 0x30 && b <= 0x7F) {
            if (first < 0)
                first = c;
            last = c;
        }
    }
    if (first < 0)
        return false;
    // With first = 8 and last = 31 this gives (40 - 23) / 2 = 8 spaces. The copy below starts at
    // column 0, so blanks already in front of the text are kept and add to the shift.
    const int n = (kTeletextRowChars - (last - first)) / 2;
    char out[kTeletextRowChars];
    int k = 0;
    for (; k < n && k < kTeletextRowChars - 1; ++k)
        out[k] = ' ';
    // The row's bytes up to its first zero, bounded by the 40 it has.
    for (int c = 0; c < kTeletextRowChars && text[c] && k < kTeletextRowChars - 1; ++c)
        out[k++] = text[c];
    out[k++] = 0;
    std::memcpy(text, out, k);
    return true;
}

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

int TeletextHitTestRow(const char text[kTeletextRowChars], int col)
{
    if (col < 0 || col >= kTeletextRowChars)
        return -1;
    // The five-character window is clamped to start at columns 0 to 35, so that b[4] stays inside
    // the row. For digits in columns 10 to 12, col 12 matches the first pattern, col 11 the second
    // and col 10 the third.
    const int start = std::min(std::max(col - 2, 0), kTeletextRowChars - 5);
    const char* b = text + start;
    const char* d = nullptr;
    if (IsDigit(b[0]) && IsDigit(b[1]) && IsDigit(b[2]) && !IsDigit(b[3]))
        d = b;
    else if (!IsDigit(b[0]) && IsDigit(b[1]) && IsDigit(b[2]) && IsDigit(b[3]) && !IsDigit(b[4]))
        d = b + 1;
    else if (!IsDigit(b[1]) && IsDigit(b[2]) && IsDigit(b[3]) && IsDigit(b[4]))
        d = b + 2;
    if (!d)
        return -1;
    return (d[0] - '0') * 256 + (d[1] - '0') * 16 + (d[2] - '0');
}

bool TeletextCellAt(const DisplayRect& area, int x, int y, int* col, int* row)
{
    // An empty area is refused before its size serves as a divisor. The right and bottom edges
    // count as outside.
    if (area.IsEmpty() || x < area.left || x >= area.right || y < area.top || y >= area.bottom)
        return false;
    *col = std::min((x - area.left) * kTeletextRowChars / area.Width(), kTeletextRowChars - 1);
    *row = std::min((y - area.top) * 24 / area.Height(), 23);
    return true;
}

const char* TeletextFontFace(int32_t option)
{
    switch (option) {
    case 1: return "WST_Fren";
    case 2: return "WST_Swed";
    case 3: return "WST_Czec";
    case 4: return "WST_Germ";
    case 5: return "WST_Span";
    case 6: return "WST_Ital";
    default: return "WST_Engl";
    }
}
