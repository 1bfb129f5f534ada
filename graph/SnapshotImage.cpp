/*
 * Turns a grabbed frame into bitmap rows and wraps such rows in a file. PackSnapshotRows and
 * BlackSnapshotRows both produce the row layout that BuildBitmapFile demands, and WriteBitmapFile
 * puts its result on disk.
 */
#include "SnapshotImage.h"

#include <cstdio>
#include <cstring>

#include "ColorConvert.h"

namespace {

// Low byte first, as the bitmap headers require, whatever the byte order of the machine.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    Put16(v, at, x & 0xFFFF);
    Put16(v, at + 2, x >> 16);
}

bool SizeInRange(int width, int height)
{
    return width > 0 && height > 0 && width <= SNAPSHOT_MAX_WIDTH && height <= SNAPSHOT_MAX_HEIGHT;
}

} // namespace

bool PackSnapshotRows(const uint8_t* grab, size_t grabBytes, uint32_t sizeWord, uint32_t done,
                      std::vector<uint8_t>& out, int& width, int& height)
{
    // For example 0x02D00240 gives 720 x 576.
    const int w = static_cast<int>(sizeWord >> 16);
    const int h = static_cast<int>(sizeWord & 0xFFFF);
    if (!grab || !done || !SizeInRange(w, h))
        return false;
    const size_t pixels = static_cast<size_t>(w) * h;
    const bool rgb = done == SNAPSHOT_DONE_RGB24;
    if (grabBytes < pixels * (rgb ? 3 : 2))
        return false;
    std::vector<uint8_t> top(pixels * 3);
    if (rgb)
        std::memcpy(top.data(), grab, top.size());
    else
        UYVYToRGB24(grab, top.data(), w, h);
    // Rows are padded to a multiple of 4: a width of 722 has 2166 picture bytes and a stride of
    // 2168. The zero fill supplies the padding.
    const size_t stride = BitmapRowBytes(w);
    const size_t row = static_cast<size_t>(w) * 3;
    out.assign(stride * h, 0);
    // Flips the picture: row 0 of the grab lands in the last row of the output.
    for (int r = 0; r < h; ++r)
        std::memcpy(&out[stride * (h - 1 - r)], &top[row * r], row);
    width = w;
    height = h;
    return true;
}

std::vector<uint8_t> BlackSnapshotRows(int width, int height)
{
    return std::vector<uint8_t>(BitmapRowBytes(width) * (height > 0 ? height : 0), 0);
}

std::vector<uint8_t> BuildBitmapFile(const BITMAP_FILE_REQUEST& request)
{
    std::vector<uint8_t> file;
    // The range check comes first, so the byte count is never computed from a negative size.
    if (!SizeInRange(request.nWidth, request.nHeight) || !request.pPixels ||
        request.nBytes != BitmapRowBytes(request.nWidth) * request.nHeight)
        return file;
    const uint32_t offBits = 14 + 40;
    file.assign(offBits, 0);
    file[0] = 'B';
    file[1] = 'M';
    // A 640 x 480 picture has 1920 x 480 = 921600 pixel bytes, so 921654 is stored here.
    Put32(file, 2, static_cast<uint32_t>(offBits + request.nBytes));
    Put32(file, 10, offBits);
    Put32(file, 14, 40);
    Put32(file, 18, static_cast<uint32_t>(request.nWidth));
    // A positive height declares the rows as bottom-up.
    Put32(file, 22, static_cast<uint32_t>(request.nHeight));
    Put16(file, 26, 1);
    Put16(file, 28, 24);
    Put32(file, 34, static_cast<uint32_t>(request.nBytes));
    file.insert(file.end(), request.pPixels, request.pPixels + request.nBytes);
    return file;
}

int WriteBitmapFile(const BITMAP_FILE_REQUEST& request)
{
    if (!request.pszPath || !request.pszPath[0])
        return 0;
    const std::vector<uint8_t> file = BuildBitmapFile(request);
    if (file.empty())
        return 0;
    FILE* out = std::fopen(request.pszPath, "wb");
    if (!out)
        return 0;
    const bool ok = std::fwrite(file.data(), file.size(), 1, out) == 1;
    // fclose runs even after a failed write, and its own result counts because buffered data may
    // reach the disk only then. The file is closed before it is removed.
    if (std::fclose(out) != 0 || !ok) {
        std::remove(request.pszPath);
        return 0;
    }
    return 1;
}
