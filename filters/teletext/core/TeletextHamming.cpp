#include "TeletextHamming.h"

#include <array>

namespace tvx::ttx {
namespace {

constexpr int Bit(unsigned b, int n)
{
    return (b >> n) & 1;
}

// Bits from the lowest: P1 D1 P2 D2 P3 D3 P4 D4; every parity test is odd.
constexpr uint8_t Decode(unsigned b)
{
    const int p1 = Bit(b, 0), d1 = Bit(b, 1), p2 = Bit(b, 2), d2 = Bit(b, 3);
    const int p3 = Bit(b, 4), d3 = Bit(b, 5), p4 = Bit(b, 6), d4 = Bit(b, 7);
    const int a = p1 ^ d1 ^ d3 ^ d4;
    const int bb = p2 ^ d1 ^ d2 ^ d4;
    const int c = p3 ^ d1 ^ d2 ^ d3;
    const int d = p1 ^ d1 ^ p2 ^ d2 ^ p3 ^ d3 ^ p4 ^ d4;
    int data = d1 | d2 << 1 | d3 << 2 | d4 << 3;
    if (a && bb && c)
        return static_cast<uint8_t>(d ? (data | 0x80) : data); // exact, or P4 in error
    if (d)
        return 0xFF; // two errors
    // One error: the failing tests name the bit (A B C as a 3-bit syndrome).
    const int syndrome = (!a) | (!bb) << 1 | (!c) << 2;
    switch (syndrome) {
    case 7: data ^= 1; break; // D1 in all three
    case 6: data ^= 2; break; // D2 in B and C
    case 5: data ^= 4; break; // D3 in A and C
    case 3: data ^= 8; break; // D4 in A and B
    default: break;           // a parity bit
    }
    return static_cast<uint8_t>(data);
}

constexpr std::array<uint8_t, 256> MakeHamming()
{
    std::array<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = Decode(b);
    return t;
}

constexpr std::array<uint8_t, 256> MakeReverse()
{
    std::array<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (int i = 0; i < 8; ++i)
            r |= ((b >> i) & 1) << (7 - i);
        t[b] = static_cast<uint8_t>(r);
    }
    return t;
}

} // namespace

const std::array<uint8_t, 256> kHamming84Table = MakeHamming();
const std::array<uint8_t, 256> kBitReverseTable = MakeReverse();

} // namespace tvx::ttx
