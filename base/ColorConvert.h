// Pixel conversion of the snapshot paths.
#pragma once
#include <cstdint>

// UYVY (U Y0 V Y1 per two pixels) to 24-bit BGR, pixel for pixel, with the
// integer BT.601 coefficients of the snapshot code. Returns the end of the
// written destination. An odd pixel count leaves the last pixel unwritten.
uint8_t* UYVYToRGB24(const uint8_t* src, uint8_t* dst, int width, int height);
