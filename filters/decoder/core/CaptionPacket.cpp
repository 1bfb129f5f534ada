/*
 * Recognises caption user data by its four-byte prefix and copies it behind a start code, leaving
 * the output untouched on refusal.
 */
#include "CaptionPacket.h"

#include <cstring>

bool IsCaptionUserData(const uint8_t* data, size_t length)
{
    return data && length > 4 && data[0] == 0x43 && data[1] == 0x43 && data[2] == 0x01 && data[3] == 0xF8;
}

size_t BuildCaptionPacket(const uint8_t* data, size_t length, uint8_t* out, size_t capacity)
{
    // Testing capacity < 4 first keeps the unsigned capacity - 4 from wrapping.
    if (!IsCaptionUserData(data, length) || !out || capacity < 4 || length > capacity - 4)
        return 0;
    static const uint8_t kUserDataStart[4] = {0x00, 0x00, 0x01, 0xB2};
    std::memcpy(out, kUserDataStart, 4);
    std::memcpy(out + 4, data, length);
    return length + 4;
}
