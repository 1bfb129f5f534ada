// MPEG-2 section CRC (polynomial 0x04C11DB7, MSB first, initial value ~0, no
// final xor). A section whose CRC field is included checks to 0.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tvx::ts {

uint32_t Crc32Mpeg(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu);

} // namespace tvx::ts
