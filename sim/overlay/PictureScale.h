// Nearest-neighbour picture scaling of the renderer stand-ins (the Overlay
// Mixer's and the VMR-9's): RGB into RGB of the same pixel size, or the
// analog cards' packed YUV into RGB. Platform-free but for the Windows types.
#pragma once
#include <windows.h>

#include <cstddef>

// The byte order of a packed 4:2:2 YUV picture; RGB pictures have none.
enum SimOverlayYuv : WORD {
    SIM_OVERLAY_RGB = 0,
    SIM_OVERLAY_YUY2 = 1, // Y0 U Y1 V
    SIM_OVERLAY_UYVY = 2, // U Y0 V Y1
};

// A picture's layout: width, rows (negative when top row first), bits per
// pixel, and its YUV order (a YUV picture's rows always run top first).
struct SimOverlayGeometry {
    LONG width = 0, height = 0;
    WORD bits = 0;
    WORD yuv = SIM_OVERLAY_RGB;
    size_t stride = 0; // bytes from row to row; 0: the DWORD-aligned width
};

// Bytes from row to row.
size_t SimOverlayRowBytes(const SimOverlayGeometry& g);

// Nearest-neighbour scaling of one picture into another of the same pixel
// format, or of a YUV picture (the card's overlay formats) into a 24- or
// 32-bit RGB frame; false when a buffer is too small for its geometry or
// the formats do not go together (a stride shorter than a row's pixels
// included).
bool SimOverlayScale(const BYTE* src, size_t srcSize, const SimOverlayGeometry& from, BYTE* dst, size_t dstSize,
                     const SimOverlayGeometry& to);
