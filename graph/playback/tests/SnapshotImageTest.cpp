// Snapshot rows and bitmap files, platform-free.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SnapshotImage.h"

namespace {

// Packs the width into the upper 16 bits and the height into the lower 16: 720 x 576 becomes
// 0x02D00240.
uint32_t SizeWord(int w, int h)
{
    return static_cast<uint32_t>(w) << 16 | static_cast<uint32_t>(h);
}

// Bitmap fields are little-endian. The last byte is widened before its shift, since a value of
// 0x80 or more would not fit a signed int.
uint32_t Read32(const std::vector<uint8_t>& v, size_t at)
{
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

TEST(SnapshotRows, Uyvy720x576BecomesPadded24BitRows)
{
    std::vector<uint8_t> grab(SNAPSHOT_GRAB_BYTES, 0x80);
    std::vector<uint8_t> rows;
    int w = 0, h = 0;
    ASSERT_TRUE(PackSnapshotRows(grab.data(), grab.size(), SizeWord(720, 576), 1, rows, w, h));
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 576);
    // 720 * 3 = 2160 is already a multiple of four, so these rows carry no extra bytes.
    EXPECT_EQ(BitmapRowBytes(720), 2160u);
    EXPECT_EQ(rows.size(), 2160u * 576);
}

// A 24-bit grab has rows of 3 x width bytes: they are copied as they are,
// bottom-up, each padded to four bytes.
TEST(SnapshotRows, Rgb24RowsAreCopiedBottomUpAndPadded)
{
    const int w = 3, h = 2; // 9 bytes a row, padded to 12
    std::vector<uint8_t> grab(w * h * 3);
    // The bytes are numbered 1 to 18, so the top row is 1 to 9 and the bottom row 10 to 18, and a
    // swapped or shifted row is noticed.
    for (size_t i = 0; i < grab.size(); ++i)
        grab[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> rows;
    int ow = 0, oh = 0;
    ASSERT_TRUE(PackSnapshotRows(grab.data(), grab.size(), SizeWord(w, h), SNAPSHOT_DONE_RGB24, rows, ow, oh));
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(std::memcmp(&rows[0], &grab[9], 9), 0); // last picture row first
    EXPECT_EQ(std::memcmp(&rows[12], &grab[0], 9), 0);
    // Bytes 9 to 11 and 21 to 23 are the padding. Their combined value is 0 only if all six are.
    EXPECT_EQ(rows[9] | rows[10] | rows[11] | rows[21] | rows[22] | rows[23], 0);
}

TEST(SnapshotRows, SizesOutOfRangeOrShortGrabsAreRefused)
{
    std::vector<uint8_t> grab(SNAPSHOT_GRAB_BYTES, 0);
    // The outputs start with recognisable values, so the checks further down can show that a
    // refused call leaves them untouched.
    std::vector<uint8_t> rows(5, 9);
    int w = -1, h = -1;
    // One pixel beyond the largest width (1928) and height (1088), then a zero in either place and
    // in both.
    const uint32_t sizes[] = {SizeWord(1929, 100), SizeWord(100, 1089), SizeWord(0, 100), SizeWord(100, 0), 0};
    for (uint32_t size : sizes)
        EXPECT_FALSE(PackSnapshotRows(grab.data(), grab.size(), size, 1, rows, w, h)) << std::hex << size;
    EXPECT_FALSE(PackSnapshotRows(grab.data(), grab.size(), SizeWord(64, 64), 0, rows, w, h)); // not done
    // Fewer bytes than the frame: the largest RGB frame fits, one byte less does not.
    const size_t full = 1928u * 1088u * 3u;
    EXPECT_FALSE(PackSnapshotRows(grab.data(), full - 1, SizeWord(1928, 1088), 129, rows, w, h));
    // This format takes two bytes a pixel: 100 x 100 needs 20000 bytes and is offered 19999.
    EXPECT_FALSE(PackSnapshotRows(grab.data(), 100 * 100 * 2 - 1, SizeWord(100, 100), 1, rows, w, h));
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_EQ(w, -1);
    EXPECT_TRUE(PackSnapshotRows(grab.data(), full, SizeWord(1928, 1088), 129, rows, w, h));
}

TEST(BitmapFile, HeadersAndPixels)
{
    const std::vector<uint8_t> rows = BlackSnapshotRows(640, 480);
    ASSERT_EQ(rows.size(), 921600u);
    const std::vector<uint8_t> file = BuildBitmapFile({"x", 640, 480, rows.data(), rows.size()});
    ASSERT_EQ(file.size(), 54u + 921600u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // Offsets as the BMP format lays them down: file size at 2, start of the pixels at 10, size of
    // the info header at 14, width at 18, height at 22 and bits per pixel at 28.
    EXPECT_EQ(Read32(file, 2), file.size());
    EXPECT_EQ(Read32(file, 10), 54u);
    EXPECT_EQ(Read32(file, 14), 40u);
    EXPECT_EQ(Read32(file, 18), 640u);
    EXPECT_EQ(Read32(file, 22), 480u);
    EXPECT_EQ(file[28], 24);
    // A byte count that does not match the size is refused.
    EXPECT_TRUE(BuildBitmapFile({"x", 640, 480, rows.data(), rows.size() - 1}).empty());
    EXPECT_TRUE(BuildBitmapFile({"x", 2000, 480, rows.data(), rows.size()}).empty());
}

TEST(BitmapFile, WrittenOrNothingLeft)
{
    const std::string path = ::testing::TempDir() + "tvx_snapshot_image.bmp";
    const std::vector<uint8_t> rows = BlackSnapshotRows(4, 4);
    ASSERT_EQ(WriteBitmapFile({path.c_str(), 4, 4, rows.data(), rows.size()}), 1);
    FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::fseek(in, 0, SEEK_END);
    // Four pixels make 12 bytes a row without padding, and four rows make 48, after 54 bytes of
    // headers.
    EXPECT_EQ(std::ftell(in), 54 + 48);
    std::fclose(in);
    // The good file is removed first, so that the failed open below proves the refused write
    // created nothing.
    std::remove(path.c_str());
    EXPECT_EQ(WriteBitmapFile({path.c_str(), 4, 4, rows.data(), 3}), 0);
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
    EXPECT_EQ(WriteBitmapFile({"", 4, 4, rows.data(), rows.size()}), 0);
}

} // namespace
