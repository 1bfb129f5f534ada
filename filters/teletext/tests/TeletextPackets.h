// Builds teletext input for the tests: Hamming-coded packet addresses and
// headers, odd-parity rows, EBU units in a private-stream-1 PES, and the
// transport packets that carry it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::ttx::test {

uint8_t Ham(int nibble);
uint8_t Parity(int code);

struct Header {
    int page = 0x100; // magazine << 8 | tens << 4 | units (magazine 8 as 0 or 8)
    int subcode = 0;
    bool erase = false, subtitle = false;
    int national = 0; // C12 + 2 C13 + 4 C14
    std::string text = "Header";
};

// 42 bytes: address and the 40 data bytes, in transmission order.
std::vector<uint8_t> HeaderPacket(const Header& h);
std::vector<uint8_t> RowPacket(int magazine, int row, const std::vector<uint8_t>& codes); // codes padded with spaces
std::vector<uint8_t> RowPacket(int magazine, int row, const std::string& text);

// A data unit (id 0x02, or 0x03 for subtitles) carrying a packet.
std::vector<uint8_t> Unit(const std::vector<uint8_t>& packet42, uint8_t id = 0x02);
// A PES: header with a PTS (or none when pts < 0), the data identifier and
// the units, stuffed to fill whole transport packets.
std::vector<uint8_t> Pes(const std::vector<std::vector<uint8_t>>& units, int64_t pts = -1, uint8_t streamId = 0xBD,
                         uint8_t dataIdentifier = 0x10, bool stuff = true);

// Transport packets of a PES on a PID; cc runs on from *cc.
std::vector<uint8_t> Packets(const std::vector<uint8_t>& pes, int pid, int* cc);

} // namespace tvx::ttx::test
