// The snapshot conversions under Wine: BMP files to JPEG through libjpeg,
// read back with the same library, and BMP files into GDI bitmaps.
#include "ImageFilesWin32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "BmpTestFiles.h"
#include "Gdi.h"
#include "tests/TempFiles.h"

using namespace tvx_test;

namespace {

struct Box {
    std::string text, caption;
};
// Messages raised by the code under test, in the order they came.
std::vector<Box> g_boxes;
// Takes the place of the message box and answers IDOK at once, so a reported failure does not hold
// up the run waiting for a click.
int RecordBox(HWND, const char* text, const char* caption, UINT)
{
    g_boxes.push_back({text, caption});
    return IDOK;
}

// Decodes a JPEG file into RGB pixels; false when it is not one.
bool DecodeJpeg(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    jpeg_decompress_struct info = {};
    jpeg_error_mgr error = {};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    // Has to stand between reading the header, which sets a default colour space, and starting the
    // decompression, which works out the output from it.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is read after jpeg_start_decompress, which settles it; rgb is then sized for
    // rows without padding.
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    // libjpeg advances output_scanline with each row it delivers, so the counter both places the
    // row in rgb and ends the loop.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + static_cast<size_t>(info.output_scanline) * width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    // The decompressor reads from f, so the file is closed after the decompressor is finished and
    // destroyed.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return true;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Installs the recorder with an empty g_boxes before each test and takes it out afterwards, so a
// test can count the boxes as the result of its own calls.
class ImageFilesWin32 : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_boxes.clear();
        SetImageMessageBox(&RecordBox);
    }
    void TearDown() override { SetImageMessageBox(nullptr); }
};

} // namespace

// Rows padded from 9 to 12 bytes, stored bottom-up, blue first: the JPEG is
// 3 x 2 with the picture's top row on top and red still red. (A picture
// this small shares its colour samples between both rows, so the rows are
// told apart by brightness and the colour by a red picture.)
TEST_F(ImageFilesWin32, ThreeByTwoBmpBecomesAThreeByTwoJpeg)
{
    struct Case {
        const char* name;
        std::vector<Rgb> pixels;
    };
    const Rgb white{255, 255, 255}, black{0, 0, 0}, red{255, 0, 0};
    const Case cases[] = {
        {"rows", {white, white, white, black, black, black}},
        {"red", {red, red, red, red, red, red}},
    };
    for (const Case& c : cases) {
        const std::string bmp = TempPath(std::string(c.name) + ".bmp"), jpg = TempPath(std::string(c.name) + ".jpg");
        WriteBytes(bmp, MakeBmp24(3, 2, c.pixels));
        SaveBmpFileAsJpeg(bmp.c_str(), jpg.c_str(), 95);
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        ASSERT_TRUE(DecodeJpeg(jpg, rgb, width, height)) << c.name;
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 2);
        ASSERT_EQ(rgb.size(), 18u);
        for (size_t i = 0; i < 6; ++i) {
            const int r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
            SCOPED_TRACE(std::string(c.name) + " pixel " + std::to_string(i) + ": " + std::to_string(r) + "," +
                         std::to_string(g) + "," + std::to_string(b));
            // JPEG loses detail, so the limits are loose: red needs r above 200 with g and b below
            // 60, white a sum above 600 of 765, black a sum below 150. White also has r == 255,
            // which is why g is tested first to tell red from it.
            if (c.pixels[i].r == 255 && c.pixels[i].g == 0) {
                EXPECT_GT(r, 200);
                EXPECT_LT(b, 60);
                EXPECT_LT(g, 60);
            } else if (c.pixels[i].r == 255) {
                EXPECT_GT(r + g + b, 600);
            } else {
                EXPECT_LT(r + g + b, 150);
            }
        }
    }
    EXPECT_TRUE(g_boxes.empty());
}

// Not a BMP, or cut short: no JPEG and no message.
TEST_F(ImageFilesWin32, BadBmpGivesNoJpegAndNoMessage)
{
    std::vector<uint8_t> cut = MakeBmp24(3, 2, ThreeByTwo());
    // The two padded rows take 24 bytes; dropping 10 leaves the headers and the first row whole
    // and the second row 2 bytes long.
    cut.resize(cut.size() - 10);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> files = {
        {"text.bmp", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 't', 'm', 'a', 'p', '!', '!', '!', '!'}},
        {"cut.bmp", cut},
        {"empty.bmp", {}},
    };
    for (const auto& f : files) {
        const std::string bmp = TempPath(f.first), jpg = TempPath(std::string(f.first) + ".jpg");
        WriteBytes(bmp, f.second);
        SaveBmpFileAsJpeg(bmp.c_str(), jpg.c_str(), 75);
        // The result is judged by the output file: a refused picture must not even leave an empty
        // JPEG behind.
        EXPECT_FALSE(Exists(jpg)) << f.first;
    }
    SaveBmpFileAsJpeg(TempPath("absent.bmp").c_str(), TempPath("absent.jpg").c_str(), 75);
    EXPECT_FALSE(Exists(TempPath("absent.jpg")));
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ImageFilesWin32, JpegInAMissingFolderIsReported)
{
    // The folder is not created, so opening the output fails although the pixels and the size are
    // good.
    const std::string jpg = TempPath("no such folder") + "\\shot.jpg";
    const uint8_t pixels[3 * 2 * 3] = {};
    EXPECT_FALSE(WriteJpegFile(jpg.c_str(), pixels, 3, 2, TRUE, 75));
    ASSERT_EQ(g_boxes.size(), 1u);
    // The whole text is compared, with the full path in it and the line end after it.
    EXPECT_EQ(g_boxes[0].text, "JpegFile :\nCan't open " + jpg + "\n");
    EXPECT_FALSE(Exists(jpg));
    // Nothing to write is refused without a message.
    EXPECT_FALSE(WriteJpegFile(TempPath("none.jpg").c_str(), nullptr, 3, 2, TRUE, 75));
    EXPECT_FALSE(WriteJpegFile(TempPath("none.jpg").c_str(), pixels, 0, 2, TRUE, 75));
    // Still the one box from the failed open above; the two refusals added none.
    EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(ImageFilesWin32, BmpFilesLoadIntoBitmaps)
{
    const std::string grey = TempPath("grey8.bmp"), colour = TempPath("colour.bmp");
    // An 8-bit picture with a palette and a 24-bit one without go through the same loader.
    WriteBytes(grey, MakeBmp8(4, 4));
    WriteBytes(colour, MakeBmp24(3, 2, ThreeByTwo()));
    for (const std::string& path : {grey, colour}) {
        CBitmap bitmap;
        ASSERT_TRUE(LoadBitmapFile(path.c_str(), bitmap)) << path;
        BITMAP info = {};
        ASSERT_TRUE(bitmap.GetBitmap(&info));
        EXPECT_EQ(info.bmWidth, path == grey ? 4 : 3);
        EXPECT_EQ(info.bmHeight, path == grey ? 4 : 2);
    }
    // The colour picture keeps its colours: top-left red.
    CBitmap bitmap;
    ASSERT_TRUE(LoadBitmapFile(colour.c_str(), bitmap));
    HDC dc = CreateCompatibleDC(nullptr);
    // GetPixel needs the bitmap selected into a DC. The old object is selected back before the DC
    // is deleted, because GDI does not delete a bitmap that is still selected.
    HGDIOBJ old = SelectObject(dc, bitmap.GetSafeHandle());
    // The file stores its bottom row first and blue before red, so a red pixel at 0, 0 shows that
    // both orders were handled.
    const COLORREF topLeft = GetPixel(dc, 0, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(GetRValue(topLeft), 255);
    EXPECT_EQ(GetBValue(topLeft), 0);

    std::vector<uint8_t> cut = MakeBmp8(4, 4);
    // The pixels are 4 rows of 4 bytes; without the last 8 bytes two rows remain.
    cut.resize(cut.size() - 8);
    WriteBytes(TempPath("cut8.bmp"), cut);
    CBitmap none;
    EXPECT_FALSE(LoadBitmapFile(TempPath("cut8.bmp").c_str(), none));
    EXPECT_EQ(none.GetSafeHandle(), nullptr);
    EXPECT_FALSE(LoadBitmapFile(TempPath("absent.bmp").c_str(), none));
}
