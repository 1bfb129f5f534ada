// The national option subsets of the teletext Latin character set: the 13
// national positions (0x23, 0x24, 0x40, 0x5B-0x60, 0x7B-0x7E) of options 0
// to 7 (C12 + 2 C13 + 4 C14 of the page header: 0 English, 1 French,
// 2 Swedish/Finnish/Hungarian, 3 Czech/Slovak, 4 German, 5 Spanish/
// Portuguese, 6 Italian, 7 English). The display's teletext fonts follow
// the same table; text that leaves teletext (the subtitle page) goes
// through it into Windows-1252, letters Windows-1252 lacks becoming their
// nearest (u for u-ring, < for a left arrow).
//
// Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kTeletextNationalOptions = 8;

// The character of a text cell's code (0x20-0x7F, parity removed) in the
// option's subset, as a Unicode code point; other codes give themselves.
uint16_t TeletextNationalUnicode(int option, uint8_t code);
// The same character as a Windows-1252 byte.
unsigned char TeletextNationalWindows1252(int option, uint8_t code);
// Nearest Windows-1252 byte of a code point of the subsets ('?' for others
// outside Latin-1).
unsigned char TeletextUnicodeToWindows1252(uint16_t ch);

// Walks a row's codes as the display does: spacing attributes 0x00-0x07
// (alphanumeric colour) and 0x10-0x17 (mosaic colour) switch the mode after
// their cell. Text cells (and mosaic-mode blast-through capitals 0x40-0x5F)
// are mapped; mosaic cells and attributes are left as their codes.
// out receives n bytes.
void TeletextRowToWindows1252(int option, const uint8_t* codes, size_t n, unsigned char* out);
// The same walk telling which cells are text (true) or mosaic/attribute.
void TeletextTextCells(const uint8_t* codes, size_t n, bool* isText);
