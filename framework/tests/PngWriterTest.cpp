// The test pictures must open in ordinary viewers: the encoder's output is
// checked against zlib's decoder and CRC (natively, where zlib exists) and
// for its chunk layout everywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PngWriter.h"

#if defined(TVX_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace {

// Takes an encoded PNG apart and checks it piece by piece. Chunks walks the bytes after the
// signature, reading big-endian numbers with BE32, and records each stored CRC beside one computed
// anew. Gradient makes a source picture with padded rows, from which the main test builds the
// scanlines it expects. With zlib the image data is unpacked and compared with them; without it, a
// minimum size and the Adler-32 checksum are checked.
uint32_t BE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> body;
    uint32_t crc;
    uint32_t crcOver; // CRC computed over type and body
};

std::vector<Chunk> Chunks(const std::vector<uint8_t>& png)
{
    std::vector<Chunk> out;
    size_t pos = 8;
    // Twelve bytes are the least a chunk takes: length, type and CRC at four each, with an empty
    // body.
    while (pos + 12 <= png.size()) {
        uint32_t len = BE32(&png[pos]);
        // A length that runs past the end stops the walk, and the caller notices by the number of
        // chunks.
        if (pos + 12 + len > png.size())
            break;
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        c.body.assign(png.begin() + pos + 8, png.begin() + pos + 8 + len);
        c.crc = BE32(&png[pos + 8 + len]);
        // The CRC covers the type and the body but not the length field, hence the start at pos +
        // 4 and the four extra bytes.
        c.crcOver = tvx::Crc32(&png[pos + 4], len + 4);
        out.push_back(c);
        pos += 12 + len;
    }
    return out;
}

std::vector<uint8_t> Gradient(int w, int h, size_t stride)
{
    // The filler stays in the padding of each row, so padding that leaked into the output would
    // differ from the expected scanlines.
    std::vector<uint8_t> rgb(stride * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[y * stride + x * 3];
            p[0] = uint8_t(x * 7);
            p[1] = uint8_t(y * 13);
            p[2] = uint8_t(x ^ y);
        }
    return rgb;
}

} // namespace

TEST(PngWriter, KnownChecksums)
{
    const uint8_t text[] = "123456789";
    EXPECT_EQ(tvx::Crc32(text, 9), 0xCBF43926u);
    EXPECT_EQ(tvx::Adler32(reinterpret_cast<const uint8_t*>("Wikipedia"), 9), 0x11E60398u);
}

TEST(PngWriter, ChunksAndScanlinesOfAnImageLargerThanOneBlock)
{
    // 300 x 90 RGB: 81,090 raw bytes, two stored blocks; rows padded in memory.
    const int w = 300, h = 90;
    const size_t stride = w * 3 + 5;
    std::vector<uint8_t> rgb = Gradient(w, h, stride);
    std::vector<uint8_t> png = tvx::EncodePng(w, h, rgb.data(), stride);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    std::vector<Chunk> chunks = Chunks(png);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    for (const Chunk& c : chunks)
        EXPECT_EQ(c.crc, c.crcOver) << c.type;
    ASSERT_EQ(chunks[0].body.size(), 13u);
    EXPECT_EQ(BE32(&chunks[0].body[0]), uint32_t(w));
    EXPECT_EQ(BE32(&chunks[0].body[4]), uint32_t(h));
    EXPECT_EQ(chunks[0].body[8], 8);
    // Colour type 2 is plain RGB, and the 8 before it is the bits per channel.
    EXPECT_EQ(chunks[0].body[9], 2);

    std::vector<uint8_t> expected;
    for (int y = 0; y < h; ++y) {
        // Each scanline starts with its filter type, 0 for none. With 900 bytes of pixels that
        // makes 901 a row and 81,090 for 90 rows.
        expected.push_back(0);
        expected.insert(expected.end(), rgb.begin() + y * stride, rgb.begin() + y * stride + w * 3);
    }
#if defined(TVX_HAVE_ZLIB)
    std::vector<uint8_t> raw(expected.size() + 16);
    // Passed in as the room available and set to the length actually unpacked.
    uLongf rawLen = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawLen, chunks[1].body.data(), chunks[1].body.size()), Z_OK);
    raw.resize(rawLen);
    EXPECT_EQ(raw, expected);
    // The type of the first chunk is at 12, after the signature and the length; 17 bytes are the
    // type plus the 13 of the body.
    EXPECT_EQ(crc32(0, png.data() + 12, 17), chunks[0].crc);
#else
    const std::vector<uint8_t>& z = chunks[1].body;
    // A zlib stream adds at least a two-byte header and a four-byte checksum, which is taken over
    // the unpacked data.
    ASSERT_GE(z.size(), expected.size() + 6);
    EXPECT_EQ(BE32(&z[z.size() - 4]), tvx::Adler32(expected.data(), expected.size()));
#endif
}

TEST(PngWriter, RefusesImagesItCannotDescribe)
{
    uint8_t pixel[3] = {1, 2, 3};
    EXPECT_TRUE(tvx::EncodePng(0, 1, pixel, 3).empty());
    EXPECT_TRUE(tvx::EncodePng(1, -1, pixel, 3).empty());
    EXPECT_TRUE(tvx::EncodePng(2, 1, pixel, 3).empty()); // stride shorter than a row
    EXPECT_TRUE(tvx::EncodePng(1, 1, nullptr, 3).empty());
    // The same pixel with good arguments is accepted, so the refusals above come from the one
    // argument changed in each.
    EXPECT_FALSE(tvx::EncodePng(1, 1, pixel, 3).empty());
}
