// One magazine's page in progress: a header starts it, rows 1-23 fill it,
// and every packet rewrites its received rows into the store. A subtitle
// page (C6) goes to a shared store area and, as text, to the decoder; a
// normal page is announced when its row 23 arrives.
#pragma once
#include <cstdint>

#include "TeletextSink.h"

namespace tvx::ttx {

inline constexpr int kLastStoredRow = 23;

class TeletextPageAssembler {
public:
    TeletextPageAssembler() { Reset(); }
    void Reset();
    // n: packet number 0-31; data: its 40 bytes after the address (parity
    // bits still in the codes); time: milliseconds of the PES.
    void AddPacket(int n, const uint8_t* data, int magazine, int64_t time, TeletextSink& sink);

    bool InProgress() const { return m_inProgress; }
    int Page() const { return m_page; }
    int Subcode() const { return m_subcode; }
    int NationalOption() const { return m_nationalOption; }
    bool Subtitle() const { return m_control[2]; }
    bool Erase() const { return m_control[0]; }
    int64_t StartTime() const { return m_startTime; }

private:
    bool Header(const uint8_t* data, int magazine, int64_t time, TeletextSink& sink);
    void WriteRows(TeletextSink& sink);
    void SendSubtitlePage(TeletextSink& sink);
    // The visible span of a subtitle row, as codes (attributes as spaces),
    // NUL-padded to 40; the columns first..last are returned (-1 when blank).
    void SubtitleSpan(int row, char out[40], int* first, int* last) const;

    bool m_inProgress = false;
    int m_nationalOption = 0;
    int m_page = 0;
    int m_subcode = 0;
    bool m_received[25] = {};
    uint8_t m_rows[25][40] = {};
    int64_t m_startTime = 0;
    int64_t m_stopTime = 0;
    // C4 erase, C5 newsflash, C6 subtitle, C7 suppress header, C8 update,
    // C9 interrupted sequence, C10 inhibit display, C11 magazine serial.
    bool m_control[8] = {};
};

} // namespace tvx::ttx
