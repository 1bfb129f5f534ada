// Reader of Windows Media profile text (.prx: XML, UTF-16 or 8-bit): the
// profile's name and description, the streams with their kind, number,
// names, bit rate and buffer window, their media subtype and, for video,
// picture size, source rectangle and frame time, for audio the wave format;
// what the ASF writer stand-in and the profile manager stand-in need.
// Platform free. Anything malformed (no profile element, a stream without a
// kind or a size, values out of range, a stream number used twice,
// unbalanced elements, more than 16 streams) gives no profile.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::prx {

struct PrxStream {
    bool video = false;
    int number = 0; // 1-127: as written, else its place in the profile
    std::string name, connection;
    uint32_t bitRate = 0;
    uint32_t bufferWindow = 3000; // ms; 0xFFFFFFFF (-1) for the default
    // Data1 of the subtype when it has the {xxxxxxxx-0000-0010-8000-
    // 00AA00389B71} form of a four-character code or format tag, else 0.
    uint32_t subtype = 0;
    // Video.
    int width = 0, height = 0;
    int64_t frameTime = 0;                 // 100 ns units per picture
    uint32_t videoBitRate = 0;             // the header's, else the stream's
    int sourceRight = 0, sourceBottom = 0; // the source rectangle, else the picture
    int bitCount = 24;
    // Audio.
    int channels = 0, sampleRate = 0;
    int formatTag = 0x161;
    uint32_t avgBytesPerSec = 0; // else bit rate / 8
    int blockAlign = 0, bitsPerSample = 16;
};

struct PrxProfile {
    std::string name, description;
    std::vector<PrxStream> streams;
};

// data: the file's bytes (a UTF-16 byte-order mark, or UTF-16 text without
// one, is recognised). False and no profile for malformed text.
bool ReadPrx(const uint8_t* data, size_t size, PrxProfile& out);

} // namespace tvx::prx
