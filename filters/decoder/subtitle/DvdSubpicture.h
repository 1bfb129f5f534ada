// DVD subpicture units of the "SubPicture" pin: the display control
// sequences of a unit and its run-length pixel data drawn with the DVD's
// 4-bit contrast. Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>

#include "SubtitleTypes.h"

namespace tvxsub {

// The Navigator's button highlight block (24 bytes).
#pragma pack(push, 1)
struct DvdHighlight {
    uint16_t hliss = 0;
    uint16_t reserved = 0;
    uint32_t startPtm = 0, endPtm = 0; // 90 kHz
    uint16_t startX = 0, startY = 0, stopX = 0, stopY = 0;
    uint8_t colCon[4] = {0, 0, 0, 0}; // e2 e1 | p b colours, then the contrasts
};
#pragma pack(pop)
static_assert(sizeof(DvdHighlight) == 24, "property block layout");

constexpr size_t kDvdPaletteBytes = 64;

// What the control sequences of a unit say.
struct DvdUnitInfo {
    bool complete = false;
    bool forced = false; // display flag
    bool stopped = false;
    int64_t stop = kOpenTime; // REFERENCE_TIME
    int left = 0, top = 0, right = 0, bottom = 0;
    uint8_t colour[2] = {0, 0}, contrast[2] = {0, 0};
    int topOffset = 0, bottomOffset = 0;
    int controlOffset = 0;
};

// The unit size in its first two bytes (0 when fewer have arrived).
size_t DvdUnitSize(const uint8_t* unit, size_t length);

// Reads the control sequences; false (nothing to draw) when the unit is
// incomplete or damaged.
bool ParseDvdUnit(const uint8_t* unit, size_t length, int64_t start, DvdUnitInfo* info);

// Draws a parsed unit; the palette is 16 entries of (reserved, Y, V, U).
void DrawDvdUnit(const uint8_t* unit, size_t length, const DvdUnitInfo& info, const uint8_t* palette,
                 const DvdHighlight* highlight, const Planes& planes);

} // namespace tvxsub
