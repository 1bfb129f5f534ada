// Snapshot image files: the 24-bit BMP files the graphs write turned into
// JPEG files or GDI bitmaps. The BMP reading and the pixel operations are
// platform-free; the JPEG writer and the bitmap loader are in
// ImageFilesWin32.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx {

// A BMP file read whole: its 14-byte file header's fields and everything
// after that header (the info header, the colour table and the bits).
struct BmpFile {
    uint32_t FileSize = 0;
    uint32_t BitsOffset = 0;
    std::vector<uint8_t> Body;

    // Info-header fields (zero when the body is too short to hold them).
    uint32_t HeaderSize() const;
    int32_t Width() const;
    int32_t Height() const;
    uint16_t BitCount() const;
    uint32_t Compression() const;
    uint32_t ColoursUsed() const;
    // Colour-table entries of a file of 8 bits per pixel or fewer: biClrUsed,
    // or 2 to the bit count when that is 0; 0 for deeper files.
    uint32_t PaletteColours() const;
    // The pixel bits inside Body (BitsOffset counts from the file's start),
    // null when the offset lies outside the file.
    const uint8_t* Bits() const;
    size_t BitsSize() const;
};

// Reads a BMP file: false when it cannot be opened, is not "BM", or is
// shorter than its header says.
bool ReadBmpFile(const char* path, BmpFile& bmp);

// Copies the pixels of a 24-bit uncompressed bottom-up BMP into a packed
// buffer (width x height x 3 bytes, rows in file order, row padding
// dropped). False for any other layout or when the bits run past the file.
bool PackBmpPixels(const BmpFile& bmp, std::vector<uint8_t>& pixels, int& width, int& height);

// Exchanges row i with row rows-1-i. False when buffer is null.
bool FlipImageRows(uint8_t* buffer, size_t rowBytes, int rows);
// Exchanges byte 0 and byte 2 of every 3-byte pixel. False when buffer is null.
bool SwapRedBlue(uint8_t* buffer, int pixelsPerRow, int rows);

// Reads a BMP file into top-down red-green-blue pixels, ready for the
// JPEG writer. False when the file is not a readable 24-bit BMP.
bool LoadBmpAsRgb(const char* path, std::vector<uint8_t>& rgb, int& width, int& height);

} // namespace tvx
