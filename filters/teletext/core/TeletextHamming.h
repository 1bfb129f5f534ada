// Hamming 8/4 of teletext packet addresses and page headers, and the bit
// reversal of DVB teletext data fields (each byte carried with its first
// transmitted bit most significant).
#pragma once
#include <array>
#include <cstdint>

namespace tvx::ttx {

// Decoding table: the value (0-15) of a byte, exact codewords marked with
// 0x80, single-bit errors corrected (no mark), 0xFF for a byte that cannot
// be decoded (two bits in error).
extern const std::array<uint8_t, 256> kHamming84Table;
extern const std::array<uint8_t, 256> kBitReverseTable;

// The nibble of a byte, -1 when it cannot be decoded.
inline int Hamming84(uint8_t b)
{
    const uint8_t v = kHamming84Table[b];
    return v == 0xFF ? -1 : (v & 0x0F);
}

} // namespace tvx::ttx
