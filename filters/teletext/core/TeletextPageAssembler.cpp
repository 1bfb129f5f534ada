/*
 * Builds the page of one magazine and passes it on as packets arrive. A header packet sets the
 * page number, flags and time and blanks the row buffer; row packets are dropped until a header
 * has been decoded. m_rows keeps the raw codes with their parity bit, which is masked off on the
 * way out, and m_received decides which rows go out. Each accepted packet sends all rows received
 * so far to the store, not just the new one.
 */
#include "TeletextPageAssembler.h"

#include <cstdio>
#include <cstring>

#include "TeletextHamming.h"
#include "TeletextNational.h"

namespace tvx::ttx {

void TeletextPageAssembler::Reset()
{
    m_inProgress = false;
    m_nationalOption = 0;
    m_page = 0;
    m_subcode = 0;
    m_startTime = 0;
    m_stopTime = 0;
    std::memset(m_control, 0, sizeof(m_control));
    std::memset(m_received, 0, sizeof(m_received));
    std::memset(m_rows, ' ', sizeof(m_rows));
}

bool TeletextPageAssembler::Header(const uint8_t* data, int magazine, int64_t time, TeletextSink& sink)
{
    // All eight bytes are decoded before the page fields change, so a damaged header leaves no
    // mixture of old and new values.
    int h[8];
    for (int i = 0; i < 8; ++i) {
        h[i] = Hamming84(data[i]);
        if (h[i] < 0) {
            // The rows that follow belong to a page we cannot name.
            m_inProgress = false;
            return false;
        }
    }
    // The page number reads as hex digits: magazine 8 with h[1] = 8 and h[0] = 8 gives 0x888.
    m_page = magazine << 8 | h[1] << 4 | h[0];
    // The subcode has digits of 4, 3, 4 and 2 bits; the spare high bits of h[3] and h[5] are
    // control flags. Nibbles 4, 3, 2, 1 give 0x1234.
    m_subcode = h[2] | (h[3] & 7) << 4 | h[4] << 8 | (h[5] & 3) << 12;
    m_nationalOption = (h[7] >> 1) & 7;
    m_startTime = time;
    m_stopTime = 0;
    m_inProgress = true;
    m_control[0] = (h[3] >> 3) & 1;
    m_control[1] = (h[5] >> 2) & 1;
    m_control[2] = (h[5] >> 3) & 1;
    for (int i = 0; i < 4; ++i)
        m_control[3 + i] = (h[6] >> i) & 1;
    m_control[7] = h[7] & 1;
    // A repeated header of the same page also starts with no rows, but rows already in the store
    // stay there unless the erase flag is set.
    std::memset(m_received, 0, sizeof(m_received));
    std::memset(m_rows, ' ', sizeof(m_rows));
    // Subtitle() reads m_control[2], so this must follow the flag assignments. AddPacket writes
    // the new row 0 after the clearing.
    if (m_control[0]) {
        // Erase page: nothing of an earlier transmission stays in the store.
        const int64_t first = TeletextRecordIndex(m_page, 0, Subtitle());
        if (first >= 0)
            sink.ClearRecords(first, kTeletextRowsPerPage);
    }
    return true;
}

void TeletextPageAssembler::AddPacket(int n, const uint8_t* data, int magazine, int64_t time, TeletextSink& sink)
{
    if (n == 0 && !Header(data, magazine, time, sink))
        return;
    if (!m_inProgress)
        return;
    // Packets 24 to 31 fill no row, yet they still cause the received rows to be written again
    // below.
    if (n <= kLastStoredRow) {
        m_received[n] = true;
        // The first 8 header bytes are the coded fields read by Header; the other 32 fill columns
        // 0 to 31, and columns 32 to 39 stay spaces.
        if (n == 0)
            std::memcpy(m_rows[0], data + 8, 32);
        else
            std::memcpy(m_rows[n], data, 40);
    }
    // The rows go to the sink before the page is announced, so a reader told of the page can look
    // for row 23 in the store.
    WriteRows(sink);
    if (Subtitle())
        SendSubtitlePage(sink);
    else if (n == kLastStoredRow)
        sink.PageComplete(m_page);
}

// Finds the first and last code above 0x20 and moves that span to the start of out. Codes 0x0B
// 0x0B 'H' 'i' 0x0A followed by spaces give "Hi" with first = 2 and last = 3. A span of all 40
// columns leaves no terminating NUL.
void TeletextPageAssembler::SubtitleSpan(int row, char out[40], int* first, int* last) const
{
    const uint8_t* codes = m_rows[row];
    int f = -1, l = -1;
    for (int c = 0; c < 40; ++c) {
        const uint8_t v = codes[c] & 0x7F;
        if (f < 0 && v > 0x20)
            f = c;
        if (v > 0x20)
            l = c;
    }
    std::memset(out, 0, 40);
    if (f >= 0)
        for (int c = f; c <= l; ++c) {
            const uint8_t v = codes[c] & 0x7F;
            out[c - f] = static_cast<char>(v < 0x20 ? ' ' : v);
        }
    *first = f;
    *last = l;
}

void TeletextPageAssembler::WriteRows(TeletextSink& sink)
{
    TeletextRowRecord records[25];
    int64_t indexes[25];
    int count = 0;
    for (int r = 0; r < 25; ++r) {
        // A row not received yet is left out, so the store keeps what it holds for it.
        if (!m_received[r])
            continue;
        const int64_t index = TeletextRecordIndex(m_page, r, Subtitle());
        // This check keeps the promise of StoreRows that indexes are inside the store. count does
        // not advance for a refused row, so the two arrays stay paired without gaps.
        if (index < 0 || index >= kTeletextRecordCount) {
            char line[32];
            std::snprintf(line, sizeof(line), "Overflow %d\n", static_cast<int>(index));
            sink.Trace(line);
            continue;
        }
        TeletextRowRecord& rec = records[count];
        rec.present = 1;
        rec.page = m_page;
        rec.subcode = m_subcode;
        rec.nationalOption = m_nationalOption;
        rec.row = r;
        rec.foregroundColour = kTeletextForegroundWhite;
        rec.backgroundColour = kTeletextBackgroundGrey;
        // A subtitle row is stored without its leading columns and with attributes as spaces; a
        // normal row keeps its columns and control codes.
        if (Subtitle()) {
            int first, last;
            SubtitleSpan(r, rec.text, &first, &last);
        } else {
            for (int c = 0; c < 40; ++c)
                rec.text[c] = static_cast<char>(m_rows[r][c] & 0x7F);
        }
        indexes[count++] = index;
    }
    if (count)
        sink.StoreRows(records, indexes, count);
}

void TeletextPageAssembler::SendSubtitlePage(TeletextSink& sink)
{
    TeletextTextPage page;
    std::memset(&page, 0, sizeof(page));
    page.startMs = m_startTime;
    // No stop time is sent: the start stands for it.
    page.stopMs = m_stopTime ? m_stopTime : m_startTime;
    for (int r = 0; r < kTeletextTextPageRows; ++r) {
        if (!m_received[r])
            continue;
        uint8_t codes[40];
        for (int c = 0; c < 40; ++c)
            codes[c] = m_rows[r][c] & 0x7F;
        unsigned char mapped[40];
        // The whole row is mapped, so that the columns from SubtitleSpan index mapped as well as
        // codes.
        TeletextRowToWindows1252(m_nationalOption, codes, 40, mapped);
        int first, last;
        char span[40];
        SubtitleSpan(r, span, &first, &last);
        if (first < 0)
            continue;
        int len = last - first + 1;
        // A span of all 40 columns loses its last character here.
        if (len > 39)
            len = 39;
        for (int i = 0; i < len; ++i) {
            // Attributes are recognised by the raw code, not by the mapped character.
            const uint8_t v = codes[first + i];
            page.rows[r][i] = static_cast<char>(v < 0x20 ? ' ' : mapped[first + i]);
        }
    }
    sink.SubtitlePage(page);
}

} // namespace tvx::ttx
