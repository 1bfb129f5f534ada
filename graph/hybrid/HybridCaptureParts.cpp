// What both hybrid captures share: the snapshot (one frame grabbed through
// a filter's ITvixSnapShot, written as a 24-bit bitmap) and the PCI path
// rule that finds the card's other filters.
#include <cstdio>
#include <cstring>
#include <vector>

#include "ColorConvert.h"
#include "HybridCaptureParts.h"
#include "OSVersion.h"

namespace {

// Sizes above these limits are refused before any pixel is copied, so a nonsense size word from
// the filter can't drive the copy past the buffer.
constexpr int kSnapshotMaxWidth = 1928;
constexpr int kSnapshotMaxHeight = 1088;
// The wait is polled: 3000 / 100 gives at most 30 sleeps.
constexpr int kGrabWaitMs = 3000;
constexpr int kGrabPollMs = 100;

// Writes a 24-bit bottom-up bitmap from top-down rows of width x 3 bytes.
bool WriteBitmapRows(const char* path, const uint8_t* rows, int width, int height)
{
    // Rows are padded to a multiple of four bytes: a width of 5 has 15 bytes of pixels and a
    // stride of 16.
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(stride) * height;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + info.biSizeImage;
    FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    bool ok = std::fwrite(&file, sizeof(file), 1, out) == 1 && std::fwrite(&info, sizeof(info), 1, out) == 1;
    std::vector<uint8_t> line(static_cast<size_t>(stride), 0);
    // Rows go out last first, because a positive biHeight means the bottom row is stored first.
    for (int y = height - 1; ok && y >= 0; --y) {
        std::memcpy(line.data(), rows + static_cast<size_t>(y) * width * 3, static_cast<size_t>(width) * 3);
        ok = std::fwrite(line.data(), line.size(), 1, out) == 1;
    }
    return std::fclose(out) == 0 && ok;
}

} // namespace

namespace hybrid {

int GrabSnapshot(ITvixSnapShot* snap, const char* pszPath)
{
    if (!pszPath || !pszPath[0])
        return 0;
    std::vector<uint8_t> buffer(TVX_SNAPSHOT_GRAB_BUFFER_BYTES, 0);
    DWORD size = 0;
    // The filter sets this while the thread sleeps; volatile makes the loop read it afresh on each
    // pass.
    volatile DWORD done = 0;
    if (snap && snap->GrabFrame(&size, buffer.data(), const_cast<DWORD*>(&done)) == S_OK) {
        for (int waited = 0; !done && waited < kGrabWaitMs; waited += kGrabPollMs)
            Sleep(kGrabPollMs);
    }
    if (snap) {
        // The filter forgets the buffer before it goes.
        snap->CancelGrab();
    }
    // Width is in the high word and height in the low one: 0x02D00240 is 720 x 576.
    const int width = static_cast<int>(size >> 16), height = static_cast<int>(size & 0xFFFF);
    if (done && width > 0 && height > 0 && width <= kSnapshotMaxWidth && height <= kSnapshotMaxHeight) {
        std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 3);
        if (done == TVX_SNAPSHOT_DONE_RGB24)
            std::memcpy(rows.data(), buffer.data(), rows.size());
        else
            UYVYToRGB24(buffer.data(), rows.data(), width, height);
        return WriteBitmapRows(pszPath, rows.data(), width, height) ? 1 : 0;
    }
    // Without a usable frame a black picture is still written, but the result stays 0.
    std::vector<uint8_t> black(640 * 480 * 3, 0);
    WriteBitmapRows(pszPath, black.data(), 640, 480);
    return 0;
}

bool PciInstancePart(const wchar_t* pszDevicePath, int nOSVersion, char* pszOut, size_t cch)
{
    if (!pszOut || cch == 0)
        return false;
    // Cleared first, so each later refusal leaves an empty string.
    pszOut[0] = '\0';
    if (!pszDevicePath || (nOSVersion != OSV_WIN2000 && nOSVersion != OSV_WINXP && nOSVersion != OSV_VISTA))
        return false;
    char path[1024];
    Narrow(pszDevicePath, path, sizeof(path));
    if (!std::strstr(path, "ven_1131"))
        return false;
    // The result is the text between the first two '#' signs: pci#ven_1131&x#4&1a#rest gives
    // ven_1131&x, 10 characters, which needs cch of at least 11.
    const char* first = std::strchr(path, '#');
    const char* second = first ? std::strchr(first + 1, '#') : nullptr;
    if (!second)
        return false;
    const size_t len = static_cast<size_t>(second - first - 1);
    if (len >= cch)
        return false;
    std::memcpy(pszOut, first + 1, len);
    pszOut[len] = '\0';
    return true;
}

} // namespace hybrid
