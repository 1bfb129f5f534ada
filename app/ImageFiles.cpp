/*
 * Reads BMP files and turns 24-bit ones into packed pixels for the JPEG writer. ReadBmpFile loads
 * everything behind the file header into BmpFile::Body, and the accessors pick fields from it by
 * offset. PackBmpPixels checks the layout and drops the row padding; LoadBmpAsRgb then flips the
 * rows and swaps the colour bytes in place. The file's own size and offset fields are checked
 * against the bytes really there before pixels are copied.
 */
#include "ImageFiles.h"

#include <cstdio>
#include <cstring>

namespace tvx {

namespace {
constexpr uint16_t kBmpType = 0x4D42; // "BM"
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
// Larger snapshots than this are not pictures any card gives.
constexpr int32_t kMaxSide = 16384;

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Closes the file on every return path of ReadBmpFile.
struct FileCloser {
    FILE* f;
    ~FileCloser()
    {
        if (f)
            std::fclose(f);
    }
};
} // namespace

uint32_t BmpFile::HeaderSize() const
{
    return Body.size() >= 4 ? Le32(&Body[0]) : 0;
}
int32_t BmpFile::Width() const
{
    return Body.size() >= 8 ? static_cast<int32_t>(Le32(&Body[4])) : 0;
}
// A negative value marks a top-down picture.
int32_t BmpFile::Height() const
{
    return Body.size() >= 12 ? static_cast<int32_t>(Le32(&Body[8])) : 0;
}
uint16_t BmpFile::BitCount() const
{
    return Body.size() >= 16 ? Le16(&Body[14]) : 0;
}
uint32_t BmpFile::Compression() const
{
    return Body.size() >= 20 ? Le32(&Body[16]) : 0;
}
uint32_t BmpFile::ColoursUsed() const
{
    return Body.size() >= 36 ? Le32(&Body[32]) : 0;
}
uint32_t BmpFile::PaletteColours() const
{
    const uint16_t bits = BitCount();
    if (bits == 0 || bits > 8)
        return 0;
    // A 4-bit file that gives 0 colours used has a full table of 16.
    return ColoursUsed() ? ColoursUsed() : (1u << bits);
}
// Body starts behind the 14-byte file header, so a BitsOffset of 54 is index 40 in Body.
const uint8_t* BmpFile::Bits() const
{
    if (BitsOffset < kFileHeaderSize || BitsOffset - kFileHeaderSize > Body.size())
        return nullptr;
    return Body.data() + (BitsOffset - kFileHeaderSize);
}
size_t BmpFile::BitsSize() const
{
    return Bits() ? Body.size() - (BitsOffset - kFileHeaderSize) : 0;
}

bool ReadBmpFile(const char* path, BmpFile& bmp)
{
    // Clears old contents first, so a failed read leaves an empty BmpFile.
    bmp = BmpFile();
    if (!path)
        return false;
    FileCloser file{std::fopen(path, "rb")};
    if (!file.f)
        return false;
    uint8_t header[kFileHeaderSize];
    if (std::fread(header, 1, sizeof header, file.f) != sizeof header || Le16(header) != kBmpType)
        return false;
    const uint32_t fileSize = Le32(header + 2);
    if (fileSize < kFileHeaderSize + kInfoHeaderSize)
        return false;
    // The size comes from the file: read at most what is there, and take a
    // file that ends early as cut.
    if (std::fseek(file.f, 0, SEEK_END) != 0)
        return false;
    // A file longer than its header says is accepted; the extra bytes are not read.
    const long actual = std::ftell(file.f);
    if (actual < 0 || static_cast<unsigned long>(actual) < fileSize ||
        std::fseek(file.f, static_cast<long>(kFileHeaderSize), SEEK_SET) != 0)
        return false;
    bmp.Body.resize(fileSize - kFileHeaderSize);
    if (std::fread(bmp.Body.data(), 1, bmp.Body.size(), file.f) != bmp.Body.size()) {
        bmp.Body.clear();
        return false;
    }
    bmp.FileSize = fileSize;
    bmp.BitsOffset = Le32(header + 10);
    return true;
}

// Top-down files are refused here because their height is negative. On failure pixels is empty and
// both sizes are 0.
bool PackBmpPixels(const BmpFile& bmp, std::vector<uint8_t>& pixels, int& width, int& height)
{
    pixels.clear();
    width = height = 0;
    if (bmp.HeaderSize() < kInfoHeaderSize || bmp.BitCount() != 24 || bmp.Compression() != 0)
        return false;
    const int32_t w = bmp.Width(), h = bmp.Height();
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return false;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, so the stride is 16.
    const size_t stride = ((static_cast<size_t>(w) * 3 + 3) / 4) * 4;
    const size_t packedRow = static_cast<size_t>(w) * 3;
    const uint8_t* bits = bmp.Bits();
    // The last row needs only its pixels, not its padding.
    if (!bits || bmp.BitsSize() < stride * (static_cast<size_t>(h) - 1) + packedRow)
        return false;
    pixels.resize(packedRow * static_cast<size_t>(h));
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(&pixels[packedRow * r], bits + stride * r, packedRow);
    width = w;
    height = h;
    return true;
}

bool FlipImageRows(uint8_t* buffer, size_t rowBytes, int rows)
{
    if (!buffer)
        return false;
    if (rows <= 1 || rowBytes == 0)
        return true;
    std::vector<uint8_t> row(rowBytes);
    // With an odd number of rows the middle one stays in place: 5 rows need 2 exchanges.
    for (int i = 0; i < rows / 2; ++i) {
        uint8_t* top = buffer + rowBytes * i;
        uint8_t* bottom = buffer + rowBytes * (rows - 1 - i);
        std::memcpy(row.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, row.data(), rowBytes);
    }
    return true;
}

// Expects packed rows; padding between rows would put the later pixels out of step.
bool SwapRedBlue(uint8_t* buffer, int pixelsPerRow, int rows)
{
    if (!buffer)
        return false;
    if (pixelsPerRow <= 0 || rows <= 0)
        return true;
    const size_t count = static_cast<size_t>(pixelsPerRow) * static_cast<size_t>(rows);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = buffer + i * 3;
        const uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
    return true;
}

// BMP stores rows bottom-up and pixels as blue, green, red, so both are reversed. width and height
// are set by PackBmpPixels before the flip uses them.
bool LoadBmpAsRgb(const char* path, std::vector<uint8_t>& rgb, int& width, int& height)
{
    BmpFile bmp;
    if (!ReadBmpFile(path, bmp) || !PackBmpPixels(bmp, rgb, width, height))
        return false;
    FlipImageRows(rgb.data(), static_cast<size_t>(width) * 3, height);
    SwapRedBlue(rgb.data(), width, height);
    return true;
}

} // namespace tvx
