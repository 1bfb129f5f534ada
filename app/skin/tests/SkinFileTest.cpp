/*
 * Builds skin files, BMP images and region data byte by byte in memory and checks what the skin
 * reader makes of them, whole or damaged. Small builders nest: values or raw payloads become
 * items, items become panels, and panels become a file, with counts that can be set apart from the
 * real contents. Damaged input comes from cutting bytes off the end or patching a field of a good
 * image. The reader is expected to return 1 or 0 and to keep the panels read completely before an
 * error, while an item with a bad payload stays in its panel without an object. The last tests go
 * through a real file on disk.
 */
#include "SkinFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as in the rest of the format. Negative numbers come out in two's complement: -5
// is stored as FB FF.
void Put16(Bytes& b, int v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}

// An item as the file stores it; param < -128 means no parameter byte.
Bytes Item(int type, int param, const Bytes& payload)
{
    Bytes b;
    bool hasParam = param >= -128;
    // The length counts the type byte, the parameter byte if present and the payload, but not its
    // own four bytes. Five values give 1 + 1 + 20 = 22.
    Put32(b, static_cast<uint32_t>(1 + hasParam + payload.size()));
    b.push_back(static_cast<uint8_t>(type));
    if (hasParam)
        b.push_back(static_cast<uint8_t>(param));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
constexpr int kNoParam = -1000;

Bytes Values(std::initializer_list<uint32_t> v)
{
    Bytes p;
    for (uint32_t x : v)
        Put32(p, x);
    // The parameter byte of a values item carries the number of values, so it agrees with the
    // payload here. Tests that need a mismatch call Item directly.
    return Item(SKIN_ITEM_VALUES, static_cast<int>(v.size()), p);
}

// The count is written as given and not checked against the items, which lets a test announce a
// negative or wrong number. The overload below passes the true one.
Bytes Panel(int id, int count, std::initializer_list<Bytes> items)
{
    Bytes b;
    Put16(b, id);
    Put16(b, count);
    for (const Bytes& i : items)
        b.insert(b.end(), i.begin(), i.end());
    return b;
}
Bytes Panel(int id, std::initializer_list<Bytes> items)
{
    return Panel(id, static_cast<int>(items.size()), items);
}

Bytes Skin(int count, std::initializer_list<Bytes> panels, const char* magic = "CTIF")
{
    // Only the four characters of the magic are copied, without the string's terminator.
    Bytes b(magic, magic + 4);
    Put16(b, count);
    for (const Bytes& p : panels)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}
Bytes Skin(std::initializer_list<Bytes> panels)
{
    return Skin(static_cast<int>(panels.size()), panels);
}

// Works on its own copy, so the caller's bytes stay whole. The drop must not exceed the size, or
// the subtraction would wrap around.
Bytes Cut(Bytes b, size_t drop)
{
    b.resize(b.size() - drop);
    return b;
}

// A 24-bit BMP file image, bottom-up, of w x h with pixel (x, y) = f(x, y).
Bytes Bmp24(int w, int h, const std::function<uint32_t(int, int)>& f)
{
    // BMP rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and are stored in 12,
    // 5 pixels take 15 and are stored in 16.
    size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    Bytes b{'B', 'M'};
    Put32(b, static_cast<uint32_t>(54 + stride * h));
    Put32(b, 0);
    // The pixels start right after the 14-byte file header and the 40-byte info header.
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, w);
    Put32(b, h);
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(stride * h));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    // A positive height means the bottom row comes first, so y runs downwards while f still sees 0
    // as the top row.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            uint32_t c = f(x, y);
            // Colours are 0xRRGGBB, so the lowest byte, blue, goes first, as BMP stores it.
            b.push_back(c & 0xFF);
            b.push_back((c >> 8) & 0xFF);
            b.push_back((c >> 16) & 0xFF);
        }
        // Adds the zero bytes that fill the row up to its stride, 3 of them for a width of 3.
        b.resize(b.size() + stride - 3 * w);
    }
    return b;
}

Bytes Region(std::initializer_list<SkinRect> rects)
{
    Bytes b;
    // The header is 32 bytes: its own size, the type 1 for rectangles, the count, the byte size of
    // the rectangles and a bounding box. The box is left at zero, and the reader must accept that.
    Put32(b, 32);
    Put32(b, 1);
    Put32(b, static_cast<uint32_t>(rects.size()));
    Put32(b, 16 * rects.size());
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    for (const SkinRect& r : rects) {
        Put32(b, r.left);
        Put32(b, r.top);
        Put32(b, r.right);
        Put32(b, r.bottom);
    }
    return b;
}

int Read(CSkinFile& skin, const Bytes& b)
{
    return ReadSkinData(skin, b.data(), b.size());
}

} // namespace

// Whole-file outcomes: result and how many panels are kept.
TEST(ReadSkinData, FileLevelCases)
{
    Bytes two = Skin({Panel(1, {Values({1})}), Panel(2, {Values({2})})});
    struct Case {
        const char* name;
        Bytes data;
        int result;
        int panels;
    };
    // A panel counts only once all its items are read. In the case with the length past the end,
    // the bytes FF FF FF 7F announce 0x7FFFFFFF bytes while two follow, so its panel is dropped
    // and none is kept. Negative counts act as zero and are no error.
    const Case cases[] = {
        {"magic and no panels", Skin({}), 1, 0},
        {"negative panel count", Skin(-3, {}), 1, 0},
        {"wrong magic", Skin(1, {Panel(1, {})}, "CTIX"), 0, 0},
        {"shorter than the header", Bytes{'C', 'T', 'I', 'F', 1}, 0, 0},
        {"nothing at all", Bytes{}, 0, 0},
        {"two whole panels", two, 1, 2},
        {"last item cut short keeps the whole first panel", Cut(two, 1), 0, 1},
        {"panel header cut", Cut(Skin({Panel(1, {}), Panel(2, {})}), 2), 0, 1},
        {"more panels announced than present", Skin(3, {Panel(1, {})}), 0, 1},
        {"item length past the end", Skin({Panel(1, {Bytes{0xFF, 0xFF, 0xFF, 0x7F, 3, 1}})}), 0, 0},
        {"item length of zero", Skin({Panel(1, {Bytes{0, 0, 0, 0, 3}})}), 0, 0},
        {"typed item without room for its parameter", Skin({Panel(1, {Bytes{1, 0, 0, 0, 3}})}), 0, 0},
        {"negative item count is an empty panel", Skin({Panel(7, -1, {})}), 1, 1},
        {"trailing bytes after the panels",
         [] {
             Bytes b = Skin({Panel(1, {})});
             b.push_back(9);
             return b;
         }(),
         1, 1},
    };
    for (const Case& c : cases) {
        // Each case needs a new skin, otherwise panels kept from an earlier case could be counted
        // again.
        CSkinFile skin;
        EXPECT_EQ(Read(skin, c.data), c.result) << c.name;
        EXPECT_EQ(skin.GetPanelCount(), c.panels) << c.name;
    }
}

TEST(ReadSkinData, FirstPanelOfAnIdWins)
{
    CSkinFile skin;
    // The second panel 4 has two items and other values, so a merge or a replacement would show up
    // in the checks below.
    ASSERT_EQ(Read(skin, Skin({Panel(4, {Values({1})}), Panel(4, {Values({2}), Values({3})}), Panel(-5, {})})), 1);
    ASSERT_NE(skin.FindPanel(4), nullptr);
    EXPECT_EQ(skin.FindPanel(4), skin.GetPanel(0));
    EXPECT_EQ(skin.FindPanel(4)->GetItem(0)->GetValue(0), 1u);
    // Ids are signed 16-bit.
    ASSERT_NE(skin.FindPanel(-5), nullptr);
    // 0xFFFB is the bit pattern that -5 has in the file, but the lookup takes it as 65531 and must
    // not match.
    EXPECT_EQ(skin.FindPanel(0xFFFB), nullptr);
    EXPECT_EQ(skin.FindPanel(99), nullptr);
}

TEST(ReadSkinData, ItemsOfEachType)
{
    // Every pixel gets its own colour, so swapped rows, columns or channels would be noticed.
    // Pixel (2, 1) is 0x102030 * 3 + 1 = 0x306091.
    Bytes bmp = Bmp24(3, 2, [](int x, int y) { return static_cast<uint32_t>(0x102030 * (x + 1) + y); });
    Bytes notBmp = bmp;
    notBmp[0] = 'X';
    Bytes shortValues;
    Put32(shortValues, 11);
    Put32(shortValues, 22);
    // One stray byte after two whole values: 9 bytes hold two values, and the remainder is
    // ignored.
    shortValues.push_back(0xEE);
    CSkinFile skin;
    // The result is 1 in spite of the bad payloads, because each item's length still tells the
    // reader where the next one starts.
    ASSERT_EQ(Read(skin, Skin({Panel(1,
                                     {
                                         Item(2, kNoParam, {1, 2, 3, 4}),   // unknown: four bytes dropped
                                         Values({5, 6, 7, 8, 9}),           // L = 22, five values
                                         Item(SKIN_ITEM_BITMAP, 2, notBmp), // empty bitmap
                                         Item(SKIN_ITEM_BITMAP, -3, bmp),
                                         Item(SKIN_ITEM_VALUES, 5, shortValues), // five announced, two present
                                         Item(SKIN_ITEM_VALUES, -2, {}),         // negative count
                                         Item(SKIN_ITEM_REGION, 1, Region({{0, 0, 4, 2}, {1, 2, 3, 5}})),
                                         Item(SKIN_ITEM_REGION, 0, {1, 2, 3}), // not region data
                                         Item(-7, kNoParam, {}),               // unknown, no payload
                                     })})),
              1);
    const CSkinPanel* p = skin.FindPanel(1);
    // Items that could not be decoded keep their place, so the indexes below match the order in
    // the list above.
    ASSERT_EQ(p->GetItemCount(), 9);

    EXPECT_EQ(p->GetItem(0)->GetType(), 2);
    // The payload's first byte is 1. A parameter of 0 shows that it was not taken for a parameter
    // byte.
    EXPECT_EQ(p->GetItem(0)->GetParam(), 0);

    const CSkinItem* v = p->GetItem(1);
    EXPECT_EQ(v->GetType(), SKIN_ITEM_VALUES);
    EXPECT_EQ(v->GetParam(), 5);
    ASSERT_EQ(v->GetValueCount(), 5u);
    EXPECT_EQ(v->GetValue(0), 5u);
    EXPECT_EQ(v->GetValue(4), 9u);

    EXPECT_EQ(p->GetItem(2)->GetParam(), 2);
    EXPECT_EQ(p->GetItem(2)->GetBitmap(), nullptr);

    const CSkinBitmap* b = p->GetItem(3)->GetBitmap();
    // The parameter is a signed byte: -3 is stored as FD and must not come back as 253.
    EXPECT_EQ(p->GetItem(3)->GetParam(), -3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), 3);
    EXPECT_EQ(b->GetHeight(), 2);
    EXPECT_EQ(b->GetPixel(0, 0), 0x102030u);
    EXPECT_EQ(b->GetPixel(2, 1), 0x306091u);

    EXPECT_EQ(p->GetItem(4)->GetValueCount(), 2u);
    EXPECT_EQ(p->GetItem(4)->GetValue(1), 22u);
    EXPECT_EQ(p->GetItem(4)->GetValue(4), 0u); // past the values: 0, never a read past the array
    EXPECT_EQ(p->GetItem(5)->GetValueCount(), 0u);

    const CSkinRegion* r = p->GetItem(6)->GetRegion();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->GetRects().size(), 2u);
    // The point lies in the second rectangle only, x 1 to 3 and y 2 to 5. Right and bottom edges
    // are exclusive, so (4, 0) is outside the first.
    EXPECT_TRUE(r->Contains(2, 4));
    EXPECT_FALSE(r->Contains(4, 0));
    // The raw data is kept along with the rectangles: 32 bytes of header and 2 * 16 of rectangles.
    EXPECT_EQ(r->GetData().size(), 64u);
    EXPECT_EQ(p->GetItem(7)->GetRegion(), nullptr);
    EXPECT_EQ(p->GetItem(8)->GetType(), -7);
}

TEST(CSkinBitmap, RefusesImagesThatReachPastTheirData)
{
    Bytes good = Bmp24(5, 3, [](int, int) { return 0x123456u; });
    // Overwrites a little-endian field of the given number of bytes in a copy of the good image. A
    // call of at() throws if a test names an offset outside it.
    auto with = [&](size_t at, uint32_t v, int bytes) {
        Bytes b = good;
        for (int i = 0; i < bytes; ++i)
            b.at(at + i) = (v >> (8 * i)) & 0xFF;
        return b;
    };
    struct Case {
        const char* name;
        Bytes data;
        bool ok;
    };
    // Offsets patched here: 10 pixel offset, 14 info header size, 18 width, 22 height, 26 planes,
    // 28 bits per pixel, 30 compression. The huge width needs 0x40000000 * 24 bits a row, which is
    // a multiple of 2^32 and would become 0 in 32-bit arithmetic, so that the image would seem to
    // fit.
    const Case cases[] = {
        {"valid", good, true},
        {"top-down", with(22, static_cast<uint32_t>(-3), 4), true},
        {"last row cut", Cut(good, 1), false},
        {"pixel offset past the end", with(10, 1000, 4), false},
        {"pixel offset inside the header", with(10, 20, 4), false},
        {"width 0", with(18, 0, 4), false},
        {"height 0", with(22, 0, 4), false},
        {"huge width", with(18, 0x40000000, 4), false},
        {"2 bits per pixel", with(28, 2, 2), false},
        {"run-length compressed", with(30, 1, 4), false},
        {"two planes", with(26, 2, 2), false},
        {"short info header", with(14, 12, 4), false},
        {"info header longer than the data", with(14, 4000, 4), false},
        {"only the file header", Bytes(good.begin(), good.begin() + 20), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSkinBitmap::FromBmp(c.data.data(), c.data.size()) != nullptr, c.ok) << c.name;
}

TEST(CSkinBitmap, PaletteAndBitFieldImages)
{
    // 1-bit, 3 x 2, two colours; then 16-bit 5-6-5 bit fields.
    Bytes pal{'B', 'M'};
    Put32(pal, 70);
    Put32(pal, 0);
    // 14 + 40 bytes of headers and two palette entries of 4 bytes make 62. Two padded rows of 4
    // bytes end the file at 70.
    Put32(pal, 62);
    Put32(pal, 40);
    Put32(pal, 3);
    Put32(pal, 2);
    Put16(pal, 1);
    Put16(pal, 1);
    Put32(pal, 0);
    Put32(pal, 8);
    Put32(pal, 0);
    Put32(pal, 0);
    // Zero colours used means the full palette for the bit count, two entries for 1 bit.
    Put32(pal, 0);
    Put32(pal, 0);
    Put32(pal, 0x000000FF);
    Put32(pal, 0x0000FF00); // blue, green (B, G, R, 0)
    // The highest bit is the leftmost pixel. 0xA0 starts with 101 and is the bottom row, 0x40
    // starts with 010 and is the top row, so pixel (0, 0) has index 0, blue.
    Put32(pal, 0xA0);
    Put32(pal, 0x40); // rows bottom first: 101, 010
    auto b = CSkinBitmap::FromBmp(pal.data(), pal.size());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPaletteSize(), 2);
    EXPECT_EQ(b->GetPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(b->GetPixel(1, 0), 0x00FF00u);
    EXPECT_EQ(b->GetPixel(0, 1), 0x00FF00u);

    // A colour table larger than the bit count allows is refused.
    Bytes big = pal;
    // Byte 46 is the low byte of the number of colours used. One bit per pixel can address two.
    big[46] = 3;
    EXPECT_EQ(CSkinBitmap::FromBmp(big.data(), big.size()), nullptr);

    Bytes bf{'B', 'M'};
    Put32(bf, 70);
    Put32(bf, 0);
    // The three masks sit between the 40-byte info header and the pixels: 14 + 40 + 12 = 66.
    Put32(bf, 66);
    Put32(bf, 40);
    Put32(bf, 1);
    Put32(bf, 1);
    Put16(bf, 1);
    Put16(bf, 16);
    // Compression 3 is BI_BITFIELDS, where the masks for red, green and blue follow the header.
    Put32(bf, 3);
    Put32(bf, 4);
    Put32(bf, 0);
    Put32(bf, 0);
    Put32(bf, 0);
    Put32(bf, 0);
    Put32(bf, 0xF800);
    Put32(bf, 0x07E0);
    Put32(bf, 0x001F);
    // Red and blue have all five bits set and green none. Full channels must be scaled up to 0xFF,
    // not just shifted to 0xF8. The next two bytes are padding.
    Put16(bf, 0xF81F);
    Put16(bf, 0);
    auto f = CSkinBitmap::FromBmp(bf.data(), bf.size());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetPixel(0, 0), 0xFF00FFu);
    // Bit fields whose masks are missing from the data.
    Bytes noMasks(bf.begin(), bf.begin() + 60);
    EXPECT_EQ(CSkinBitmap::FromBmp(noMasks.data(), noMasks.size()), nullptr);
}

TEST(CSkinRegion, RefusesDataThatIsNotRegionData)
{
    Bytes good = Region({{0, 0, 2, 2}});
    // Patches one 32-bit header field in a copy: 0 is the header size, 4 the type, 8 the rectangle
    // count. The temporary lives until the end of the full expression, so its data() may be passed
    // straight to the call.
    auto with = [&](size_t at, uint32_t v) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = (v >> (8 * i)) & 0xFF;
        return b;
    };
    EXPECT_NE(CSkinRegion::FromRegionData(good.data(), good.size()), nullptr);
    EXPECT_NE(CSkinRegion::FromRegionData(with(8, 0).data(), 32), nullptr); // no rectangles
    EXPECT_EQ(CSkinRegion::FromRegionData(good.data(), 32), nullptr);       // its rectangle cut off
    EXPECT_EQ(CSkinRegion::FromRegionData(good.data(), 31), nullptr);
    EXPECT_EQ(CSkinRegion::FromRegionData(with(0, 40).data(), good.size()), nullptr);
    EXPECT_EQ(CSkinRegion::FromRegionData(with(4, 2).data(), good.size()), nullptr);
    // A rectangle count whose rectangles would lie past the data.
    EXPECT_EQ(CSkinRegion::FromRegionData(with(8, 2).data(), good.size()), nullptr);
    // 0x10000000 rectangles of 16 bytes are exactly 2^32 bytes, a size that would be 0 in 32 bits
    // and pass a careless comparison.
    EXPECT_EQ(CSkinRegion::FromRegionData(with(8, 0x10000000).data(), good.size()), nullptr);
}

TEST(LoadSkinFile, MissingOrUnreadableFileGivesAnEmptySkin)
{
    // The loader hands out an empty skin instead of a null pointer, so callers can look up panels
    // without checking for a failed load first.
    auto skin = LoadSkinFile("no-such-folder/skin.bin");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetPanelCount(), 0);
    EXPECT_EQ(LoadSkinFile(nullptr)->GetPanelCount(), 0);
    EXPECT_EQ(ReadSkinFile(*skin, nullptr), 0);
}

TEST(LoadSkinFile, ReadsTheWholeFile)
{
    const char* path = "skin_file_test.bin";
    Bytes data = Skin({Panel(3, {Values({42})})});
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    // Closing flushes the buffered bytes to disk; before that the loader could find a shorter
    // file.
    fclose(f);
    auto skin = LoadSkinFile(path);
    // Removed before the checks, because a failing ASSERT leaves the test at once and the file
    // would stay behind.
    remove(path);
    ASSERT_NE(skin->FindPanel(3), nullptr);
    EXPECT_EQ(skin->FindPanel(3)->GetItem(0)->GetValue(0), 42u);
}
