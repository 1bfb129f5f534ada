/*
 * Turns RGB rows into a PNG in memory and writes it to a file. EncodePng packs the rows into a
 * zlib stream of stored blocks, and PutChunk wraps that stream and the header fields with lengths
 * and CRCs. WritePngFile opens its file only after encoding has succeeded.
 */
#include "PngWriter.h"

#include <cstdio>

namespace tvx {

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc)
{
    static uint32_t table[256];
    // The static initialiser fills the table once, on the first call, even when threads race to
    // it.
    static const bool ready = [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            // Holds the effect of eight bit steps on one byte value; for n = 128 seven shifts
            // leave 1 and the eighth gives 0xEDB88320.
            table[n] = c;
        }
        return true;
    }();
    (void)ready;
    // Inverting on entry undoes the inversion on exit, so passing an earlier result as crc
    // continues over the next piece of data.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t Adler32(const uint8_t* data, size_t size)
{
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < size; ++i) {
        // Reducing at each byte keeps both sums below 65521, so they fit 16 bits. The single byte
        // 97 gives a = b = 98, so 0x00620062.
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

static void PutBE32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

static void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body)
{
    PutBE32(out, static_cast<uint32_t>(body.size()));
    // The CRC covers type and body but not the length, so its start is marked after the length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBE32(out, Crc32(out.data() + start, out.size() - start));
}

std::vector<uint8_t> EncodePng(int width, int height, const uint8_t* rgb, size_t stride)
{
    std::vector<uint8_t> png;
    // Keep a row and the whole raw image well inside 32-bit sizes.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || !rgb || stride < static_cast<size_t>(width) * 3)
        return png;

    // Raw scanlines: filter byte 0, then the row's pixels.
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const uint8_t* row = rgb + stride * static_cast<size_t>(y);
        raw.insert(raw.end(), row, row + rowBytes);
    }

    // zlib stream of stored blocks of at most 65535 bytes.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        // A 200 x 200 image has 200 * 601 = 120200 raw bytes, giving blocks of 65535 and 54665.
        size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        // The block length is low byte first, followed by its complement, unlike the big-endian
        // PNG fields.
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // The checksum is of the raw scanlines, not of the block headers around them.
    PutBE32(z, Adler32(raw.data(), raw.size()));

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.assign(signature, signature + 8);
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, static_cast<uint32_t>(width));
    PutBE32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8 bits, truecolour, deflate, no filter, no interlace
    PutChunk(png, "IHDR", ihdr);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", {});
    return png;
}

bool WritePngFile(const char* path, int width, int height, const uint8_t* rgb, size_t stride)
{
    std::vector<uint8_t> png = EncodePng(width, height, rgb, stride);
    if (png.empty() || !path)
        return false;
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose stands first so that it runs even after a short write; flushing buffered data can
    // also fail here.
    ok = (fclose(f) == 0) && ok;
    return ok;
}

} // namespace tvx
