// Reader of Windows Media profile text (.prx: XML, UTF-16 or 8-bit): the
// streams with their kind, bit rate and, for video, picture size and frame
// time, for audio channels and sample rate; what the ASF writer stand-in
// and a profile manager stand-in need. Platform free. Anything malformed
// (no profile element, a stream without a kind or a size, values out of
// range, unbalanced elements, more than 16 streams) gives no profile.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::prx {

struct PrxStream {
    bool video = false;
    uint32_t bitRate = 0;
    int width = 0, height = 0;        // video
    int64_t frameTime = 0;            // 100 ns units per picture (video)
    int channels = 0, sampleRate = 0; // audio
};

struct PrxProfile {
    std::string name;
    std::vector<PrxStream> streams;
};

// data: the file's bytes (a UTF-16 byte-order mark, or UTF-16 text without
// one, is recognised). False and no profile for malformed text.
bool ReadPrx(const uint8_t* data, size_t size, PrxProfile& out);

} // namespace tvx::prx
