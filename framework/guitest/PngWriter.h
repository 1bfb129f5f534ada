// A small PNG encoder for test pictures: 8-bit RGB, no filtering, the image
// data in stored (uncompressed) deflate blocks. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx {

// rgb: height rows of width * 3 bytes (red, green, blue), rows stride bytes
// apart. Empty result for an empty or too large image.
std::vector<uint8_t> EncodePng(int width, int height, const uint8_t* rgb, size_t stride);
// Writes the PNG to path; false when it could not be written.
bool WritePngFile(const char* path, int width, int height, const uint8_t* rgb, size_t stride);

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t Adler32(const uint8_t* data, size_t size);

} // namespace tvx
