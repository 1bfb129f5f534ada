// Snapshot pictures, platform-free: a grabbed frame (24-bit rows or UYVY)
// turned into the padded bottom-up rows of a 24-bit bitmap, and the bitmap
// file itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The largest frame a grab takes, and the grab buffer sized for it at four
// bytes a pixel.
constexpr int SNAPSHOT_MAX_WIDTH = 1928;
constexpr int SNAPSHOT_MAX_HEIGHT = 1088;
constexpr size_t SNAPSHOT_GRAB_BYTES = 0x800800;
static_assert(SNAPSHOT_GRAB_BYTES >= size_t(SNAPSHOT_MAX_WIDTH) * SNAPSHOT_MAX_HEIGHT * 4, "a grab fits");

// The picture written when no frame could be taken.
constexpr int SNAPSHOT_BLACK_WIDTH = 640;
constexpr int SNAPSHOT_BLACK_HEIGHT = 480;

// Done flag of a grab whose buffer holds 24-bit rows; any other non-zero
// value means UYVY.
constexpr uint32_t SNAPSHOT_DONE_RGB24 = 129;

// Bytes of one bitmap row of a 24-bit picture: width x 3, padded to 4.
constexpr size_t BitmapRowBytes(int width)
{
    return (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
}

// The bitmap rows of a grab: the size word holds the width in its upper and
// the height in its lower 16 bits. False, with out untouched, for a size of
// 0 or above the largest frame, or a grab of fewer bytes than the frame
// needs (width x height x 3, or x 2 for UYVY).
bool PackSnapshotRows(const uint8_t* grab, size_t grabBytes, uint32_t sizeWord, uint32_t done,
                      std::vector<uint8_t>& out, int& width, int& height);

// Padded bottom-up rows of an all-black picture.
std::vector<uint8_t> BlackSnapshotRows(int width, int height);

struct BITMAP_FILE_REQUEST {
    const char* pszPath;
    int nWidth;
    int nHeight;
    const uint8_t* pPixels; // padded bottom-up 24-bit rows
    size_t nBytes;          // BitmapRowBytes(width) x height
};

// The whole file: "BM" header of 14 bytes, 40-byte information header, the
// pixels. Empty for a size out of range or a byte count that does not match.
std::vector<uint8_t> BuildBitmapFile(const BITMAP_FILE_REQUEST& request);

// Writes a 24-bit bottom-up BMP; 1 on success, 0 with nothing left behind
// for a request BuildBitmapFile refuses or a failed write.
int WriteBitmapFile(const BITMAP_FILE_REQUEST& request);
