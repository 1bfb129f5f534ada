// The skin file "\rc\skin.bin": panels of typed items (window regions, BMP
// images, short value arrays), each panel found by a 16-bit window or control
// id. This reader is platform-free: it checks every region and image payload
// and keeps it in a portable form; SkinGdi.h turns those into window-system
// regions and bitmaps when a window takes its skin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// Item types as stored in the file.
enum SkinItemType {
    SKIN_ITEM_REGION = 0,
    SKIN_ITEM_BITMAP = 1,
    SKIN_ITEM_VALUES = 3,
};

// Fixed skin panel ids of the program's windows.
enum SkinWindowId {
    SKIN_ID_MAIN_PANEL = 0,
    SKIN_ID_SPLASH = 13,
    SKIN_ID_DISPLAY_FRAME = 17,
    SKIN_ID_FUNCTION_PANEL = 39,
    SKIN_ID_LCD_PANEL = 58,
};

struct SkinRect {
    int32_t left, top, right, bottom;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

// A region item's payload: Win32 region data (the 32-byte header, then its
// rectangles), kept verbatim once checked, with the rectangles decoded.
class CSkinRegion {
public:
    // Null when the data is not region data or its rectangles do not fit.
    static std::unique_ptr<CSkinRegion> FromRegionData(const uint8_t* data, size_t size);

    const std::vector<uint8_t>& GetData() const { return m_Data; }
    const std::vector<SkinRect>& GetRects() const { return m_Rects; }
    bool Contains(int x, int y) const;

private:
    std::vector<uint8_t> m_Data;
    std::vector<SkinRect> m_Rects;
};

// A bitmap item's payload: a complete BMP file image, checked so that the
// headers, the colour table and every pixel row lie inside it.
class CSkinBitmap {
public:
    // Null when the payload does not begin with "BM" or is not a BMP this
    // program can draw (uncompressed or bit-field, 1 to 32 bits per pixel).
    static std::unique_ptr<CSkinBitmap> FromBmp(const uint8_t* data, size_t size);

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetBitCount() const { return m_nBitCount; }
    // The file image, its information header (at offset 14, with the bit
    // masks and the colour table after it) and its pixels.
    const std::vector<uint8_t>& GetFile() const { return m_File; }
    size_t GetInfoSize() const { return m_nInfoSize; }
    size_t GetPixelOffset() const { return m_nPixelOffset; }
    // Entries of the colour table that build the logical palette (0 above 8 bits).
    int GetPaletteSize() const { return m_nPaletteSize; }
    // Colour at (x, y), top row 0, as 0x00RRGGBB.
    uint32_t GetPixel(int x, int y) const;

private:
    std::vector<uint8_t> m_File;
    int m_nWidth = 0, m_nHeight = 0, m_nBitCount = 0;
    bool m_bTopDown = false;
    size_t m_nInfoSize = 0, m_nPixelOffset = 0, m_nStride = 0;
    size_t m_nTableOffset = 0;
    int m_nTableSize = 0, m_nPaletteSize = 0;
    uint32_t m_Mask[3] = {};
};

class CSkinItem {
public:
    int GetType() const { return m_nType; }
    int GetParam() const { return m_nParam; }
    // Type 0: the region, or null when the payload was not usable.
    const CSkinRegion* GetRegion() const { return m_pRegion.get(); }
    // Type 1: the image, or null (an empty bitmap).
    const CSkinBitmap* GetBitmap() const { return m_pBitmap.get(); }
    // Type 3: the values the payload holds (at most P).
    size_t GetValueCount() const { return m_Values.size(); }
    // Value i, or 0 past the values the item holds.
    uint32_t GetValue(size_t i) const { return i < m_Values.size() ? m_Values[i] : 0; }

private:
    friend class CSkinReader;
    int m_nType = 0;
    int m_nParam = 0;
    std::unique_ptr<CSkinRegion> m_pRegion;
    std::unique_ptr<CSkinBitmap> m_pBitmap;
    std::vector<uint32_t> m_Values;
};

class CSkinPanel {
public:
    int GetId() const { return m_nId; }
    int GetItemCount() const { return static_cast<int>(m_Items.size()); }
    const CSkinItem* GetItem(int i) const;

private:
    friend class CSkinReader;
    int m_nId = 0;
    std::vector<std::unique_ptr<CSkinItem>> m_Items;
};

class CSkinFile {
public:
    int GetPanelCount() const { return static_cast<int>(m_Panels.size()); }
    const CSkinPanel* GetPanel(int i) const;
    // The first panel with this id (later ones with the same id are never used).
    const CSkinPanel* FindPanel(int id) const;
    void RemoveAll() { m_Panels.clear(); }

private:
    friend class CSkinReader;
    std::vector<std::unique_ptr<CSkinPanel>> m_Panels;
};

// Parses a whole skin image held in memory into an empty skin. Returns 1 when
// the data was a complete skin; 0 for a wrong magic (the skin stays empty) or
// when the data ends inside a panel or an item says more than the data holds
// (the panels read completely before that point are kept).
int ReadSkinData(CSkinFile& skin, const uint8_t* data, size_t size);

// Reads the open file whole, in one read, and parses it. 0 when memory for it
// cannot be had, the read comes up short, or ReadSkinData fails.
int ReadSkinFile(CSkinFile& skin, FILE* file);

// A skin in every case: empty when the file is missing, unreadable or not a skin.
std::unique_ptr<CSkinFile> LoadSkinFile(const char* path);
