// The VMR-9 stand-in's picture resampling: a picture of one size drawn into
// the buffer layout the renderer connected with (nearest neighbour, DWORD
// aligned rows; a negative height is a top-down picture). Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>

struct SimVmr9Layout {
    int width = 0, height = 0; // height < 0: top row first
    int bytesPerPixel = 4;
    size_t stride = 0; // bytes from row to row; 0: the DWORD-aligned width
};

// Bytes from row to row and of the whole picture; 0 for a layout that is
// not one (a stride shorter than a row's pixels included).
size_t SimVmr9RowBytes(const SimVmr9Layout& l);
size_t SimVmr9PictureBytes(const SimVmr9Layout& l);

// Draws src (srcSize bytes in layout from) into dst (dstSize bytes in layout
// to). Both pixel sizes must match. False, with dst untouched, when a size
// does not hold the layout.
bool SimVmr9Resample(const uint8_t* src, size_t srcSize, const SimVmr9Layout& from, uint8_t* dst, size_t dstSize,
                     const SimVmr9Layout& to);
