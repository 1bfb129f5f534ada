/*
 * Turns 7-bit teletext codes into Unicode through a table of 13 replaceable positions per option,
 * then folds the result into one Windows-1252 byte. The two row walks follow the same text/mosaic
 * rules, so a change to the rules in one must be made in the other. Each call starts in text mode
 * and keeps nothing afterwards, so a row has to be passed whole from its first cell.
 */
#include "TeletextNational.h"

namespace {

constexpr uint8_t kPositions[13] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};

// By option; rows in the order of kPositions.
constexpr uint16_t kSubsets[kTeletextNationalOptions][13] = {
    // 0 English
    {0x00A3, 0x0024, 0x0040, 0x2190, 0x00BD, 0x2192, 0x2191, 0x0023, 0x2014, 0x00BC, 0x2016, 0x00BE, 0x00F7},
    // 1 French
    {0x00E9, 0x00EF, 0x00E0, 0x00EB, 0x00EA, 0x00F9, 0x00EE, 0x0023, 0x00E8, 0x00E2, 0x00F4, 0x00FB, 0x00E7},
    // 2 Swedish / Finnish / Hungarian
    {0x0023, 0x00A4, 0x00C9, 0x00C4, 0x00D6, 0x00C5, 0x00DC, 0x005F, 0x00E9, 0x00E4, 0x00F6, 0x00E5, 0x00FC},
    // 3 Czech / Slovak
    {0x0023, 0x016F, 0x010D, 0x0165, 0x017E, 0x00FD, 0x00ED, 0x0159, 0x00E9, 0x00E1, 0x011B, 0x00FA, 0x0161},
    // 4 German
    {0x0023, 0x0024, 0x00A7, 0x00C4, 0x00D6, 0x00DC, 0x005E, 0x005F, 0x00B0, 0x00E4, 0x00F6, 0x00FC, 0x00DF},
    // 5 Spanish / Portuguese
    {0x00E7, 0x0024, 0x00A1, 0x00E1, 0x00E9, 0x00ED, 0x00F3, 0x00FA, 0x00BF, 0x00FC, 0x00F1, 0x00E8, 0x00E0},
    // 6 Italian
    {0x00A3, 0x0024, 0x00E9, 0x00B0, 0x00E7, 0x2192, 0x2191, 0x0023, 0x00F9, 0x00E0, 0x00F2, 0x00E8, 0x00EC},
    // 7 English
    {0x00A3, 0x0024, 0x0040, 0x2190, 0x00BD, 0x2192, 0x2191, 0x0023, 0x2014, 0x00BC, 0x2016, 0x00BE, 0x00F7},
};

int PositionOf(uint8_t code)
{
    for (int i = 0; i < 13; ++i)
        if (kPositions[i] == code)
            return i;
    return -1;
}

} // namespace

uint16_t TeletextNationalUnicode(int option, uint8_t code)
{
    // An option outside the table would index past kSubsets, so it is read as option 0.
    if (option < 0 || option >= kTeletextNationalOptions)
        option = 0;
    const int i = PositionOf(code);
    // Option 4 with 0x5B finds position 3 and gives 0x00C4; 0x41 has no position and returns as
    // 0x41.
    return i < 0 ? code : kSubsets[option][i];
}

unsigned char TeletextUnicodeToWindows1252(uint16_t ch)
{
    // Latin-1 and Windows-1252 differ only in 0x80-0x9F, and no subset holds a code point from
    // that range.
    if (ch < 0x100)
        return static_cast<unsigned char>(ch);
    switch (ch) {
    case 0x2190: return '<';
    case 0x2192: return '>';
    case 0x2191: return '^';
    case 0x2016: return '|';
    case 0x2014:
    case 0x2015: return 0x97; // em dash
    case 0x0160: return 0x8A;
    case 0x0161: return 0x9A;
    case 0x017D: return 0x8E;
    case 0x017E: return 0x9E;
    case 0x016F: return 'u';
    case 0x010D: return 'c';
    case 0x0165: return 't';
    case 0x0159: return 'r';
    case 0x011B: return 'e';
    default: return '?';
    }
}

unsigned char TeletextNationalWindows1252(int option, uint8_t code)
{
    return TeletextUnicodeToWindows1252(TeletextNationalUnicode(option, code));
}

void TeletextTextCells(const uint8_t* codes, size_t n, bool* isText)
{
    bool mosaic = false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = codes[i] & 0x7F;
        if (c < 0x20) {
            isText[i] = false;
            // Set-after: the mode changes from the next cell.
            if (c <= 0x07)
                mosaic = false;
            else if (c >= 0x10 && c <= 0x17)
                mosaic = true;
            continue;
        }
        // The codes 0x11, 0x35, 0x41, 0x02, 0x35 give false, false, true, false, true: 0x41 shows
        // as text even in mosaic mode, and 0x02 ends that mode for the last cell.
        isText[i] = !mosaic || (c >= 0x40 && c <= 0x5F);
    }
}

void TeletextRowToWindows1252(int option, const uint8_t* codes, size_t n, unsigned char* out)
{
    bool mosaic = false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = codes[i] & 0x7F;
        // Attributes 0x08-0x0F and 0x18-0x1F are copied too but leave the mode as it was.
        if (c < 0x20) {
            out[i] = c;
            if (c <= 0x07)
                mosaic = false;
            else if (c >= 0x10 && c <= 0x17)
                mosaic = true;
            continue;
        }
        const bool text = !mosaic || (c >= 0x40 && c <= 0x5F);
        // A mosaic 0x23 must keep its code; mapped as text under option 0 it would become 0xA3.
        out[i] = text ? TeletextNationalWindows1252(option, c) : c;
    }
}
