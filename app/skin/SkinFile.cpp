/*
 * Decodes a little-endian skin image into panels, items, regions and bitmaps. LoadSkinFile opens
 * the path, ReadSkinFile pulls the whole file into one buffer, and ReadSkinData passes that to
 * CSkinReader, which walks the panels and their items with a single Cursor. Region and BMP
 * payloads are checked and copied by FromRegionData and FromBmp, so the buffer can be freed once
 * parsing ends. A framing error stops the reading, while an unusable region or picture only leaves
 * its item without one. Later lookups return pointers still owned by the skin.
 */
#include "SkinFile.h"

#include <cstring>
#include <new>

namespace {

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters:
// 0x34 0x12 gives 0x1234. The caller must have checked that the bytes exist.
uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p)
{
    // Each byte is widened to unsigned first; shifting a byte of 0x80 or more by 24 as a plain int
    // would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
int32_t Le32s(const uint8_t* p)
{
    return static_cast<int32_t>(Le32(p));
}

// Region data header: size, type, rectangle count, buffer size, bounds.
constexpr size_t kRegionHeader = 32;
constexpr uint32_t kRegionRectangles = 1;

// Images larger than this are not skin images; the bound keeps every size
// computation far from overflow.
constexpr int32_t kMaxImageSide = 16384;

// BMP compression codes that FromBmp accepts; run-length coded images are refused.
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;

// Bounds-checked cursor over the file image.
struct Cursor {
    // p is the next unread byte and left the bytes from there to the end. Take compares before it
    // moves p, so p never passes the end, and a failed Take changes nothing.
    const uint8_t* p;
    size_t left;
    bool Take(size_t n, const uint8_t*& out)
    {
        if (n > left)
            return false;
        out = p;
        p += n;
        left -= n;
        return true;
    }
};

// Counts the zero bits below the mask's lowest set bit: 0x03E0 gives 5. An empty mask gives 0;
// without that test the loop would never end.
int MaskShift(uint32_t mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Scales a masked channel to 8 bits.
uint32_t Channel(uint32_t pixel, uint32_t mask)
{
    if (!mask)
        return 0;
    // Rounded to nearest: with a 5-bit mask max is 31, so 16 becomes (16 * 255 + 15) / 31 = 132
    // and 31 becomes 255. The 64-bit type keeps v * 255 from overflowing with a wide mask, and max
    // is not 0 because the mask is not.
    uint64_t v = (pixel & mask) >> MaskShift(mask);
    uint64_t max = mask >> MaskShift(mask);
    return static_cast<uint32_t>((v * 255 + max / 2) / max);
}

} // namespace

std::unique_ptr<CSkinRegion> CSkinRegion::FromRegionData(const uint8_t* data, size_t size)
{
    if (!data || size < kRegionHeader)
        return nullptr;
    if (Le32(data) != kRegionHeader || Le32(data + 4) != kRegionRectangles)
        return nullptr;
    uint32_t count = Le32(data + 8);
    // Dividing the space left, rather than multiplying the count, cannot overflow: a payload of 64
    // bytes has room for (64 - 32) / 16 = 2 rectangles. The size check above keeps the subtraction
    // from wrapping.
    if (count > (size - kRegionHeader) / 16)
        return nullptr;
    std::unique_ptr<CSkinRegion> region(new CSkinRegion);
    // The raw bytes serve CreateSkinRegion, the decoded rectangles serve Contains. Bytes after the
    // last rectangle are kept too.
    region->m_Data.assign(data, data + size);
    region->m_Rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = data + kRegionHeader + 16 * static_cast<size_t>(i);
        region->m_Rects.push_back({Le32s(r), Le32s(r + 4), Le32s(r + 8), Le32s(r + 12)});
    }
    return region;
}

// Right and bottom edges are outside: a rectangle from 0 to 10 holds x = 9 but not x = 10. The
// bounds in the header are not consulted.
bool CSkinRegion::Contains(int x, int y) const
{
    for (const SkinRect& r : m_Rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

std::unique_ptr<CSkinBitmap> CSkinBitmap::FromBmp(const uint8_t* data, size_t size)
{
    if (!data || size < 2 || data[0] != 'B' || data[1] != 'M')
        return nullptr;
    // The 14-byte file header and the smallest information header must be there before any of
    // their fields is read.
    if (size < 14 + 40)
        return nullptr;
    const uint8_t* info = data + 14;
    uint32_t infoSize = Le32(info);
    // Information headers of 40 bytes and the longer V4 and V5 forms.
    if (infoSize < 40 || infoSize > size - 14)
        return nullptr;
    // A negative height marks rows stored from the top down. Bounding it on both sides also makes
    // the later negation harmless.
    int32_t width = Le32s(info + 4), height = Le32s(info + 8);
    int planes = Le16(info + 12), bits = Le16(info + 14);
    uint32_t compression = Le32(info + 16), used = Le32(info + 32);
    if (planes != 1 || width <= 0 || width > kMaxImageSide || height == 0 || height < -kMaxImageSide ||
        height > kMaxImageSide)
        return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    if (compression != kBiRgb && !(compression == kBiBitfields && (bits == 16 || bits == 32)))
        return nullptr;

    std::unique_ptr<CSkinBitmap> bmp(new CSkinBitmap);
    size_t offset = 14 + infoSize;
    if (compression == kBiBitfields) {
        // The masks follow a 40-byte header; the longer headers hold them.
        if (infoSize == 40) {
            if (size - offset < 12)
                return nullptr;
            offset += 12;
        }
        for (int i = 0; i < 3; ++i)
            bmp->m_Mask[i] = Le32(info + 40 + 4 * i);
    } else if (bits == 16) {
        // Without masks in the file, 16-bit pixels are five bits each of red, green and blue, with
        // the top bit unused.
        bmp->m_Mask[0] = 0x7C00;
        bmp->m_Mask[1] = 0x03E0;
        bmp->m_Mask[2] = 0x001F;
    } else if (bits == 32) {
        bmp->m_Mask[0] = 0xFF0000;
        bmp->m_Mask[1] = 0xFF00;
        bmp->m_Mask[2] = 0xFF;
    }
    // A count of 0 means a full table for images of up to 8 bits, so 4 bits give 16 entries. Above
    // 8 bits a table is optional: it is stepped over, but m_nPaletteSize stays 0 and no logical
    // palette is built from it.
    uint32_t table = used;
    if (bits <= 8) {
        uint32_t full = 1u << bits;
        if (used > full)
            return nullptr;
        if (used == 0)
            table = full;
        bmp->m_nPaletteSize = static_cast<int>(table);
    } else if (used > 256) {
        return nullptr;
    }
    if (table > (size - offset) / 4)
        return nullptr;
    bmp->m_nTableOffset = offset;
    bmp->m_nTableSize = static_cast<int>(table);
    // From here offset is the first byte after headers, masks and colour table; pixels that claim
    // to begin earlier are refused below.
    offset += 4 * static_cast<size_t>(table);

    size_t pixels = Le32(data + 10);
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, 16 bytes. With the side limit, stride * rows is at most 65536 * 16384, which fits
    // even a 32-bit size_t.
    size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    size_t rows = static_cast<size_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    if (pixels < offset || pixels > size || stride * rows > size - pixels)
        return nullptr;

    bmp->m_File.assign(data, data + size);
    bmp->m_nWidth = width;
    bmp->m_nHeight = static_cast<int>(rows);
    bmp->m_nBitCount = bits;
    bmp->m_bTopDown = height < 0;
    // Covers header, masks and colour table together, so that CreateSkinBitmap can copy them as
    // one BITMAPINFO.
    bmp->m_nInfoSize = offset - 14;
    bmp->m_nPixelOffset = pixels;
    bmp->m_nStride = stride;
    return bmp;
}

uint32_t CSkinBitmap::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return 0;
    // Bottom-up images store the last row first: with a height of 10, y = 0 is stored row 9.
    size_t row = m_bTopDown ? static_cast<size_t>(y) : static_cast<size_t>(m_nHeight - 1 - y);
    const uint8_t* p = m_File.data() + m_nPixelOffset + row * m_nStride;
    if (m_nBitCount <= 8) {
        size_t bit = static_cast<size_t>(x) * m_nBitCount;
        // Pixels are packed from the high bits down. With 4 bits and x = 3, bit is 12, so byte 1
        // is shifted by 8 - 4 - 4 = 0 and its low half is the index.
        unsigned index = (p[bit / 8] >> (8 - m_nBitCount - bit % 8)) & ((1u << m_nBitCount) - 1);
        // A table may be shorter than the indexes can reach; such a pixel reads as black instead
        // of taking bytes from beyond the table.
        if (static_cast<int>(index) >= m_nTableSize)
            return 0;
        const uint8_t* q = m_File.data() + m_nTableOffset + 4 * index;
        return (q[2] << 16) | (q[1] << 8) | q[0];
    }
    if (m_nBitCount == 24) {
        const uint8_t* q = p + 3 * static_cast<size_t>(x);
        return (q[2] << 16) | (q[1] << 8) | q[0];
    }
    // Both depths go through the masks, which FromBmp fills from the file or with defaults.
    uint32_t v = m_nBitCount == 16 ? Le16(p + 2 * static_cast<size_t>(x)) : Le32(p + 4 * static_cast<size_t>(x));
    return (Channel(v, m_Mask[0]) << 16) | (Channel(v, m_Mask[1]) << 8) | Channel(v, m_Mask[2]);
}

const CSkinItem* CSkinPanel::GetItem(int i) const
{
    // The index is tested while still signed; a negative one turned into size_t would become huge.
    return i >= 0 && i < GetItemCount() ? m_Items[static_cast<size_t>(i)].get() : nullptr;
}

const CSkinPanel* CSkinFile::GetPanel(int i) const
{
    return i >= 0 && i < GetPanelCount() ? m_Panels[static_cast<size_t>(i)].get() : nullptr;
}

const CSkinPanel* CSkinFile::FindPanel(int id) const
{
    for (const auto& panel : m_Panels)
        if (panel->GetId() == id)
            return panel.get();
    return nullptr;
}

// The friend that fills the private fields of items, panels and the file. ReadItem and ReadPanel
// return null on a framing error, and each caller passes the failure up, since the start of the
// next item is then unknown.
class CSkinReader {
public:
    // One item: length, type, parameter (types 0, 1, 3), payload.
    static std::unique_ptr<CSkinItem> ReadItem(Cursor& in)
    {
        const uint8_t* p;
        if (!in.Take(4, p))
            return nullptr;
        // The length counts the type byte, the parameter byte if there is one, and the payload,
        // but not itself. A values item of length 10 has 1 + 1 + 8 bytes, room for two values.
        uint32_t length = Le32(p);
        if (length < 1 || length > in.left)
            return nullptr;
        if (!in.Take(1, p))
            return nullptr;
        std::unique_ptr<CSkinItem> item(new CSkinItem);
        // Type and parameter are signed bytes, so 0xFF is -1.
        item->m_nType = static_cast<int8_t>(*p);
        size_t remaining = length - 1;
        bool hasParam =
            item->m_nType == SKIN_ITEM_REGION || item->m_nType == SKIN_ITEM_BITMAP || item->m_nType == SKIN_ITEM_VALUES;
        if (hasParam) {
            if (remaining < 1 || !in.Take(1, p))
                return nullptr;
            item->m_nParam = static_cast<int8_t>(*p);
            --remaining;
        }
        const uint8_t* payload;
        // The whole rest of the item is consumed whatever its content, which leaves the cursor at
        // the next item even when the payload is refused or its type is unknown.
        if (!in.Take(remaining, payload))
            return nullptr;
        switch (item->m_nType) {
        case SKIN_ITEM_REGION: item->m_pRegion = CSkinRegion::FromRegionData(payload, remaining); break;
        case SKIN_ITEM_BITMAP: item->m_pBitmap = CSkinBitmap::FromBmp(payload, remaining); break;
        case SKIN_ITEM_VALUES: {
            // P values are announced; a short payload gives only those it holds.
            size_t count = item->m_nParam > 0 ? static_cast<size_t>(item->m_nParam) : 0;
            if (count > remaining / 4)
                count = remaining / 4;
            item->m_Values.resize(count);
            for (size_t i = 0; i < count; ++i)
                item->m_Values[i] = Le32(payload + 4 * i);
            break;
        }
        // An item of another type stays in the panel without content, so item indexes match the
        // file.
        default: break;
        }
        return item;
    }

    static std::unique_ptr<CSkinPanel> ReadPanel(Cursor& in)
    {
        const uint8_t* p;
        if (!in.Take(4, p))
            return nullptr;
        std::unique_ptr<CSkinPanel> panel(new CSkinPanel);
        // Ids are signed 16-bit numbers, so 0xFFFF in the file is found as -1. A negative item
        // count gives an empty panel.
        panel->m_nId = static_cast<int16_t>(Le16(p));
        int count = static_cast<int16_t>(Le16(p + 2));
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<CSkinItem> item = ReadItem(in);
            if (!item)
                return nullptr;
            panel->m_Items.push_back(std::move(item));
        }
        return panel;
    }

    static int Read(CSkinFile& skin, const uint8_t* data, size_t size)
    {
        // The header is the four magic bytes and a 16-bit panel count, six bytes in all. A count
        // of 0 or less succeeds with no panels, and bytes after the last panel are ignored.
        if (!data || size < 6 || memcmp(data, "CTIF", 4) != 0)
            return 0;
        Cursor in{data + 6, size - 6};
        int count = static_cast<int16_t>(Le16(data + 4));
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<CSkinPanel> panel = ReadPanel(in);
            if (!panel)
                return 0;
            skin.m_Panels.push_back(std::move(panel));
        }
        return 1;
    }
};

int ReadSkinData(CSkinFile& skin, const uint8_t* data, size_t size)
{
    return CSkinReader::Read(skin, data, size);
}

int ReadSkinFile(CSkinFile& skin, FILE* file)
{
    if (!file || fseek(file, 0, SEEK_END) != 0)
        return 0;
    long length = ftell(file);
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0)
        return 0;
    // The extra byte keeps the array from being empty for an empty file, which the parser then
    // refuses as too short. The nothrow form turns lack of memory into the 0 result instead of an
    // exception.
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
    if (!data)
        return 0;
    size_t got = fread(data.get(), 1, static_cast<size_t>(length), file);
    if (got != static_cast<size_t>(length))
        return 0;
    return ReadSkinData(skin, data.get(), got);
}

std::unique_ptr<CSkinFile> LoadSkinFile(const char* path)
{
    std::unique_ptr<CSkinFile> skin(new CSkinFile);
    // A null path counts as a missing file. The reader's result is not looked at, so panels read
    // before a break in the data remain in the returned skin.
    if (FILE* f = path ? fopen(path, "rb") : nullptr) {
        ReadSkinFile(*skin, f);
        fclose(f);
    }
    return skin;
}
