/*
 * Reads one DVD subpicture unit and blends its picture into the planes. A unit starts with its
 * size and the offset of its control sequences, and the pixel data of two fields lies between
 * these and the sequences. ParseDvdUnit turns the sequences into a DvdUnitInfo, and DrawDvdUnit
 * takes area, colours and field offsets from it, so both need the same bytes. Drawing does not
 * check the offsets again but relies on the complete flag set by the parse. Nothing is kept
 * between calls.
 */
#include "DvdSubpicture.h"

#include <algorithm>

namespace tvxsub {
namespace {

unsigned Be16(const uint8_t* p)
{
    return unsigned(p[0]) << 8 | p[1];
}

// Nibble `value` (0 background, 1 pattern, 2 emphasis 1, 3 emphasis 2) of a
// pair of bytes sent as e2 e1 | p b.
int Nibble(const uint8_t* pair, int value)
{
    switch (value & 3) {
    case 3: return pair[0] >> 4;
    case 2: return pair[0] & 15;
    case 1: return pair[1] >> 4;
    default: return pair[1] & 15;
    }
}

class NibbleReader {
public:
    NibbleReader(const uint8_t* d, size_t begin, size_t end) : m_d(d), m_pos(begin * 2), m_end(end * 2) {}
    bool Exhausted() const { return m_pos >= m_end; }
    unsigned Next()
    {
        // Past the end it yields zeros, so a cut-off code still completes and ends the line.
        if (m_pos >= m_end)
            return 0;
        const unsigned v = (m_pos & 1) ? m_d[m_pos >> 1] & 15 : m_d[m_pos >> 1] >> 4;
        ++m_pos;
        return v;
    }
    // Positions count nibbles, so rounding up to an even one moves to the next byte: 7 becomes 8,
    // while 8 stays.
    void Align() { m_pos = (m_pos + 1) & ~size_t(1); }

private:
    const uint8_t* m_d;
    size_t m_pos, m_end;
};

struct Pen {
    int y, v, u, k;
};

void Blend(const Planes& p, int row, int x0, int x1, const Pen& pen)
{
    if (pen.k == 0 || x1 <= x0)
        return;
    uint8_t* y = p.y + row * p.stride;
    // k is in sixteenths: luma 100 under pen 200 with k 8 gives 100 - (-800 >> 4) = 150.
    for (int x = x0; x < x1; ++x)
        y[x] = uint8_t(y[x] - (((y[x] - pen.y) * pen.k) >> 4));
    if (row & 1)
        return;
    const ptrdiff_t cs = p.stride / 2;
    uint8_t* u = p.u + (row / 2) * cs;
    uint8_t* v = p.v + (row / 2) * cs;
    // Takes only chroma samples whose even luma column lies in the run, so touching runs never
    // blend one twice: columns 3 to 5 touch sample 2, columns 6 to 8 samples 3 and 4.
    for (int c = (x0 + 1) / 2, e = std::min((x1 + 1) / 2, (p.width + 1) / 2); c < e; ++c) {
        u[c] = uint8_t(u[c] - (((u[c] - pen.u) * pen.k) >> 4));
        v[c] = uint8_t(v[c] - (((v[c] - pen.v) * pen.k) >> 4));
    }
}

} // namespace

size_t DvdUnitSize(const uint8_t* unit, size_t length)
{
    return unit && length >= 2 ? Be16(unit) : 0;
}

// True means only that the whole unit has arrived and its sequences were read; whether it can be
// drawn is info->complete. Bytes beyond the unit's own size are ignored.
bool ParseDvdUnit(const uint8_t* d, size_t length, int64_t start, DvdUnitInfo* info)
{
    *info = DvdUnitInfo();
    const size_t size = DvdUnitSize(d, length);
    if (size < 4 || length < size)
        return false;
    size_t seq = Be16(d + 2);
    info->controlOffset = int(seq);
    bool sawArea = false, sawData = false;
    for (int guard = 0; seq + 4 <= size && guard < 1024; ++guard) {
        const unsigned date = Be16(d + seq);
        const size_t next = Be16(d + seq + 2);
        size_t at = seq + 4;
        bool endParse = false;
        while (at < size) {
            const uint8_t cmd = d[at++];
            // Parameter bytes that follow the command; they must lie inside the unit before any is
            // read.
            const size_t need = cmd == 3 || cmd == 4 ? 2 : cmd == 5 ? 6 : cmd == 6 ? 4 : 0;
            if (at + need > size) {
                endParse = true;
                break;
            }
            if (cmd == 0x00) {
                info->forced = true;
            } else if (cmd == 0x01) {
                info->forced = false;
            } else if (cmd == 0x02) {
                info->stopped = true;
                // The date counts steps of 1024 ticks at 90 kHz, relative to the unit's start: 100
                // gives 1000000 / 90 = 11111, times 1024 = 11377664, about 1.14 s in 100 ns units.
                info->stop = start + ((int64_t(date) * 10000) / 90) * 1024;
            } else if (cmd == 0x03) {
                info->colour[0] = d[at], info->colour[1] = d[at + 1];
            } else if (cmd == 0x04) {
                info->contrast[0] = d[at], info->contrast[1] = d[at + 1];
            } else if (cmd == 0x05) {
                const uint8_t* a = d + at;
                // Four 12-bit coordinates are packed into six bytes, and the inclusive ends become
                // exclusive: 00 02 CF gives left 0 and right 0x2CF + 1 = 720.
                info->left = a[0] << 4 | a[1] >> 4;
                info->right = ((a[1] & 15) << 8 | a[2]) + 1;
                info->top = a[3] << 4 | a[4] >> 4;
                info->bottom = ((a[4] & 15) << 8 | a[5]) + 1;
                sawArea = true;
            } else if (cmd == 0x06) {
                info->topOffset = int(Be16(d + at));
                info->bottomOffset = int(Be16(d + at + 2));
                sawData = true;
            } else if (cmd != 0xFF) {
                break; // unknown command: end of this sequence
            }
            at += need;
            if (cmd == 0xFF)
                break;
        }
        // Links must lead forward; the last sequence of a unit points to itself, which ends the
        // walk.
        if (endParse || next == seq || next < seq || next >= size)
            break;
        seq = next;
    }
    // Pixel data must lie inside the unit, top field before bottom field,
    // both before the control sequences.
    if (sawData && !(info->topOffset >= 4 && info->topOffset <= info->bottomOffset &&
                     info->bottomOffset <= info->controlOffset && size_t(info->controlOffset) <= size))
        sawData = false;
    info->complete = sawArea && sawData;
    return true;
}

void DrawDvdUnit(const uint8_t* d, size_t length, const DvdUnitInfo& info, const uint8_t* palette,
                 const DvdHighlight* hl, const Planes& p)
{
    if (!info.complete || !p.y || !palette)
        return;
    const int left = std::max(info.left, 0), right = std::min(info.right, p.width);
    const int bottom = std::min(info.bottom, p.height);
    if (right <= left || info.top >= bottom)
        return;
    // An empty intersection with the highlight leaves all four at zero, which the row test below
    // takes as no highlight.
    int hx0 = 0, hy0 = 0, hx1 = 0, hy1 = 0;
    if (hl) {
        hx0 = std::max<int>(hl->startX, left), hx1 = std::min<int>(hl->stopX, right);
        hy0 = std::max<int>(hl->startY, info.top), hy1 = std::min<int>(hl->stopY, bottom);
        if (hx1 <= hx0 || hy1 <= hy0)
            hx0 = hx1 = hy0 = hy1 = 0;
    }
    auto pen = [&](const uint8_t* colours, const uint8_t* contrasts, int value) {
        // Palette entries are four bytes with the first unused, so Y, V and U start at index 1.
        const uint8_t* e = palette + 4 * Nibble(colours, value);
        return Pen{e[1], e[2], e[3], Nibble(contrasts, value)};
    };
    // The top field ends where the bottom field begins, and that one ends at the control
    // sequences.
    NibbleReader fields[2] = {NibbleReader(d, size_t(info.topOffset), size_t(info.bottomOffset)),
                              NibbleReader(d, size_t(info.bottomOffset), size_t(info.controlOffset))};
    // Fields alternate by line within the area, not by picture row: an area starting at row 101
    // takes that row from the top field.
    for (int row = info.top, line = 0; row < bottom; ++row, ++line) {
        NibbleReader& r = fields[line & 1];
        if (r.Exhausted())
            break;
        int x = info.left;
        while (x < info.right && !r.Exhausted()) {
            unsigned v = r.Next();
            // A code is one to four nibbles, longer while its value stays small; the low two bits
            // are the pixel value, the rest the length. B is 2 pixels of value 3, 14 is 5 pixels
            // of value 0, and 0002 fills the line with value 2.
            if (v < 4) {
                v = v << 4 | r.Next();
                if (v < 0x10) {
                    v = v << 4 | r.Next();
                    if (v < 0x40)
                        v = v << 4 | r.Next();
                }
            }
            int n = int(v >> 2);
            if (n == 0)
                n = info.right - x; // the rest of the line
            const int value = int(v & 3);
            const int x0 = std::max(x, left), x1 = std::min(x + n, right);
            // Moves on by the unclipped length, so parts outside the picture still count and later
            // runs keep their columns.
            x += n;
            if (row < 0 || x1 <= x0)
                continue;
            const Pen outside = pen(info.colour, info.contrast, value);
            if (row >= hy0 && row < hy1 && hx1 > hx0) {
                const Pen inside = pen(hl->colCon, hl->colCon + 2, value);
                // A run may cross the highlight: columns 10 to 30 with a highlight from 15 to 20
                // become 10-15, 15-20 and 20-30. Blend ignores the spans that come out empty.
                Blend(p, row, x0, std::min(x1, hx0), outside);
                Blend(p, row, std::max(x0, hx0), std::min(x1, hx1), inside);
                Blend(p, row, std::max(x0, hx1), x1, outside);
            } else {
                Blend(p, row, x0, x1, outside);
            }
        }
        // Each line's codes start on a byte boundary, so a leftover nibble is dropped.
        r.Align();
    }
}

} // namespace tvxsub
