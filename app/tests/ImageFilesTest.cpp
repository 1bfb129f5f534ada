/*
 * Builds small BMP files in memory, writes them to temporary paths and checks what the loader, the
 * row flip, the red-blue swap and the palette count make of them. Several bad files are copies of
 * one good 3 x 2 file with a single header field changed, so a wrong acceptance points at that
 * field.
 */
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include "BmpTestFiles.h"
#include "tests/TempFiles.h"

using namespace tvx;
using namespace tvx_test;

TEST(ImageFiles, ThreeByTwoBmpBecomesTopDownRgbWithoutPadding)
{
    const std::string path = TempPath("three-by-two.bmp");
    WriteBytes(path, MakeBmp24(3, 2, ThreeByTwo()));
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    ASSERT_TRUE(LoadBmpAsRgb(path.c_str(), rgb, width, height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    const std::vector<Rgb> expected = ThreeByTwo();
    // A row of three pixels takes 9 bytes but 12 in the file; 3 * 2 * 3 = 18 bytes here mean that
    // the padding is gone.
    ASSERT_EQ(rgb.size(), expected.size() * 3);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rgb[i * 3 + 0], expected[i].r) << i;
        EXPECT_EQ(rgb[i * 3 + 1], expected[i].g) << i;
        EXPECT_EQ(rgb[i * 3 + 2], expected[i].b) << i;
    }
}

// Files that are not what the graphs write give no pixels, and nothing is
// read past the end of what the file holds.
TEST(ImageFiles, BadFilesGiveNoPixels)
{
    std::vector<uint8_t> good = MakeBmp24(3, 2, ThreeByTwo());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!'}});
    cases.push_back({"header-only", std::vector<uint8_t>(good.begin(), good.begin() + 14)});
    cases.push_back({"cut-in-bits", std::vector<uint8_t>(good.begin(), good.end() - 8)});
    {
        std::vector<uint8_t> b = good; // bits offset past the end
        b[10] = 0xF0;
        b[11] = 0x7F;
        cases.push_back({"offset-outside", b});
    }
    {
        std::vector<uint8_t> b = good; // claims more rows than it holds
        // Byte 22 is the low byte of the height: 100 rows of 12 bytes need 1200 bytes, and the
        // file has 24.
        b[22] = 100;
        cases.push_back({"tall", b});
    }
    {
        std::vector<uint8_t> b = good; // top-down layout
        // FE FF FF FF is -2 as a little-endian number; a negative height marks rows stored top
        // first.
        b[22] = 0xFE;
        b[23] = b[24] = b[25] = 0xFF;
        cases.push_back({"top-down", b});
    }
    {
        std::vector<uint8_t> b = good; // 32 bits per pixel
        // Three 32-bit pixels fill 12 bytes, just like a padded 24-bit row, so the data size still
        // fits and the bit count alone must cause the refusal.
        b[28] = 32;
        cases.push_back({"32-bit", b});
    }
    cases.push_back({"8-bit", MakeBmp8(4, 4)});
    for (const Case& c : cases) {
        const std::string path = TempPath(std::string(c.name) + ".bmp");
        WriteBytes(path, c.bytes);
        std::vector<uint8_t> rgb;
        int width = -1, height = -1;
        EXPECT_FALSE(LoadBmpAsRgb(path.c_str(), rgb, width, height)) << c.name;
        EXPECT_TRUE(rgb.empty()) << c.name;
    }
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    EXPECT_FALSE(LoadBmpAsRgb(TempPath("missing.bmp").c_str(), rgb, width, height));
}

TEST(ImageFiles, FlipAndSwap)
{
    // Odd and even row counts: the middle row of an odd count stays.
    for (int rows : {1, 2, 3, 4}) {
        std::vector<uint8_t> buffer;
        for (int r = 0; r < rows; ++r)
            buffer.insert(buffer.end(), {static_cast<uint8_t>(r), 0xAA});
        // A row is its number and a filler byte, 2 bytes long; three rows 0, 1, 2 become 2, 1, 0.
        ASSERT_TRUE(FlipImageRows(buffer.data(), 2, rows));
        for (int r = 0; r < rows; ++r)
            EXPECT_EQ(buffer[r * 2], rows - 1 - r) << rows;
    }
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(SwapRedBlue(pixels.data(), 2, 2));
    EXPECT_EQ(pixels, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
    EXPECT_FALSE(FlipImageRows(nullptr, 3, 2));
    EXPECT_FALSE(SwapRedBlue(nullptr, 3, 2));
}

TEST(ImageFiles, PaletteOfAnEightBitFileWithoutColourCount)
{
    const std::string path = TempPath("grey8.bmp");
    WriteBytes(path, MakeBmp8(4, 4));
    BmpFile bmp;
    ASSERT_TRUE(ReadBmpFile(path.c_str(), bmp));
    EXPECT_EQ(bmp.PaletteColours(), 256u);
    WriteBytes(path, MakeBmp24(3, 2, ThreeByTwo()));
    // The same object is read into again, so the 256 colours of the first file must not survive.
    ASSERT_TRUE(ReadBmpFile(path.c_str(), bmp));
    EXPECT_EQ(bmp.PaletteColours(), 0u);
}
