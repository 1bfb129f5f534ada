// The teletext page store shared by the teletext parser filter, which fills
// it, and the main program's on-screen display, which draws pages from it:
// the page-file-backed mapping "szName" of 512,000 row records of 68 bytes,
// and the mutex "szName Mutex" beside it that every write of a page's rows,
// every page copy and every reset takes.
//
// A row's text holds the 40 teletext character codes with the parity bit
// removed (0x20-0x7F characters, 0x00-0x1F spacing attributes, mosaics as
// their codes); a subtitle row holds its visible span only, NUL-padded. The
// national subset (TeletextNational.h) is applied where text leaves
// teletext, never in the store.
//
// Platform-free: the layout, the record index rules and a bounds-checked
// view of the records. The Windows object that opens the mapping and the
// mutex is win32/TeletextStoreMapping.h.
#pragma once
#include <cstddef>
#include <cstdint>

#define TVX_TELETEXT_STORE_NAME  "szName"
#define TVX_TELETEXT_STORE_MUTEX "szName Mutex"

inline constexpr uint32_t kTeletextRecordBytes = 68;
inline constexpr uint32_t kTeletextRecordCount = 512000;
inline constexpr uint32_t kTeletextStoreBytes = kTeletextRecordBytes * kTeletextRecordCount; // 34,816,000
inline constexpr int kTeletextRowsPerPage = 25;
inline constexpr int kTeletextPageCount = kTeletextRecordCount / kTeletextRowsPerPage; // 20,480
// Rows of every subtitle page of every magazine share one area.
inline constexpr uint32_t kTeletextSubtitleRecord = 4096;
inline constexpr int kTeletextRowChars = 40;
// Colour indices the parser writes: the display's table runs 0 black to 8 white.
inline constexpr int32_t kTeletextForegroundWhite = 8;
inline constexpr int32_t kTeletextBackgroundGrey = 1;

#pragma pack(push, 1)
struct TeletextRowRecord {
    int32_t present;          //  0: 1 (a cleared store holds 0)
    int32_t page;             //  4: magazine << 8 | tens << 4 | units
    int32_t subcode;          //  8: S4 << 12 | S3 << 8 | S2 << 4 | S1
    int32_t nationalOption;   // 12: 0-7, C12 + 2 C13 + 4 C14 of the header
    int32_t row;              // 16: 0-23
    int32_t foregroundColour; // 20: initial text colour index
    int32_t backgroundColour; // 24: initial background colour index
    char text[40];            // 28: character codes (see above)
};
#pragma pack(pop)

static_assert(sizeof(TeletextRowRecord) == kTeletextRecordBytes, "a row record is 68 bytes");
static_assert(offsetof(TeletextRowRecord, nationalOption) == 12, "national option at 12");
static_assert(offsetof(TeletextRowRecord, row) == 16, "row at 16");
static_assert(offsetof(TeletextRowRecord, foregroundColour) == 20, "foreground at 20");
static_assert(offsetof(TeletextRowRecord, backgroundColour) == 24, "background at 24");
static_assert(offsetof(TeletextRowRecord, text) == 28, "text at 28");
static_assert(kTeletextStoreBytes == 34816000, "the store is 34,816,000 bytes");

// Record index of a row: page x 25 + row for a normal page, 4096 + row for a
// subtitle page; -1 for a page or row outside the store.
int64_t TeletextRecordIndex(int page, int row, bool subtitle);
// First record of a normal page (its row 0); -1 outside the store.
int64_t TeletextPageRecord(int page);

// The records of a mapped store (or of any block of memory of that layout);
// every access is checked against the block's size.
class TeletextStoreView {
public:
    TeletextStoreView() = default;
    TeletextStoreView(void* base, size_t bytes);
    bool IsOpen() const { return m_base != nullptr; }
    uint32_t Count() const { return m_count; }
    // false when the index lies outside the block.
    bool Put(int64_t index, const TeletextRowRecord& record);
    bool Get(int64_t index, TeletextRowRecord* record) const;
    // Zeroes count records from first (clipped to the block).
    void Clear(int64_t first, int64_t count);
    // The 25 rows of a page; rows outside the block read as zero.
    void CopyPage(int page, TeletextRowRecord rows[kTeletextRowsPerPage]) const;

private:
    unsigned char* m_base = nullptr;
    uint32_t m_count = 0;
};
