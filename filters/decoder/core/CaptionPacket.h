// Samples of the decoder's closed-caption pin: the user data that follows a
// group-of-pictures header, as DVD-style streams carry line-21 captions in it.
// Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>

// Each caption sample lives in one buffer of this size.
constexpr size_t kCaptionBufferBytes = 2048;

// DVD caption user data: longer than 4 bytes and starting 43 43 01 F8 ("CC").
bool IsCaptionUserData(const uint8_t* data, size_t length);

// Writes 00 00 01 B2 and the user data into out; the sample's length, or 0
// when the data is not caption data or would not fit `capacity`.
size_t BuildCaptionPacket(const uint8_t* data, size_t length, uint8_t* out, size_t capacity);
