// The encoders behind the encoding stand-ins: pictures (MPEG-2 or WMV
// through libavcodec) and sound (MPEG-1 Layer II or WMA through libavcodec,
// Layer III through LAME), each fed raw input and answering whole
// compressed units with their times. Test components: only sim/ links the
// libraries.
//
// Raw pictures arrive packed (UYVY, YUY2) or as bottom-up RGB24 at any size
// and are scaled (nearest neighbour) to the encoder's size; sound arrives as
// 16-bit PCM at any rate and channel count and is resampled (linear) and
// remixed to the encoder's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecParameters;

namespace tvx::enc {

// 100 ns units, as DirectShow times.
typedef int64_t RefTime;

struct Packet {
    std::vector<uint8_t> data;
    RefTime start = 0, stop = 0;
    bool key = false;
};

enum class PixelLayout {
    UYVY,
    YUY2,
    RGB24 // bottom-up rows
};

struct RawPicture {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int width = 0, height = 0; // height > 0
    long stride = 0;           // bytes per row
    PixelLayout layout = PixelLayout::UYVY;
};

// The bytes a picture of that kind and size needs: rows padded to 4 bytes.
size_t RawPictureBytes(PixelLayout layout, int width, int height, long* stride = nullptr);

enum class VideoCodec {
    Mpeg2,
    Wmv2
};

struct VideoParams {
    VideoCodec codec = VideoCodec::Mpeg2;
    int width = 720, height = 576;
    int rateNum = 25, rateDen = 1; // frames per second
    int gop = 12;
    bool constantRate = true;
    int64_t bitRate = 6000000;        // average
    int64_t minRate = 0, maxRate = 0; // variable rate: the range (0: none)
};

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    bool Open(const VideoParams& params);
    bool IsOpen() const;
    void Close();
    const VideoParams& Params() const { return m_params; }
    // Extra data of the codec (WMV's sequence header), after Open.
    std::vector<uint8_t> ExtraData() const;
    // The codec's description for a container (after Open).
    bool CodecParameters(AVCodecParameters* out) const;

    // One picture at `start`: false when it is refused (too small for its
    // size, no codec). A picture whose frame slot is not later than the last
    // one's is dropped (counted) and answers true.
    bool Encode(const RawPicture& pic, RefTime start, std::vector<Packet>& out);
    // The pictures the codec still holds.
    void Flush(std::vector<Packet>& out);
    uint64_t Dropped() const { return m_dropped; }
    uint64_t Encoded() const { return m_encoded; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    VideoParams m_params;
    uint64_t m_dropped = 0, m_encoded = 0;
};

enum class AudioCodec {
    Mp2,
    Mp3,
    Wma2
};

struct AudioParams {
    AudioCodec codec = AudioCodec::Mp2;
    int sampleRate = 48000;
    int channels = 2;
    int bitRate = 192000;
};

// Layer II bit rates (bit/s) by MPEG-1 header index 1-14; 0 for others.
int Mpeg1LayerBitRate(int layer, int index);

class AudioEncoder {
public:
    AudioEncoder();
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    bool Open(const AudioParams& params);
    bool IsOpen() const;
    void Close();
    const AudioParams& Params() const { return m_params; }
    std::vector<uint8_t> ExtraData() const;
    bool CodecParameters(AVCodecParameters* out) const; // libavcodec's codecs only
    // Samples per frame of the codec, after Open.
    int FrameSamples() const;

    // Interleaved 16-bit samples at `rate` with `channels`, starting at
    // `start`. A gap in the times starts the output clock over at the new
    // time; samples before the clock are cut.
    bool Encode(const int16_t* samples, size_t frames, int rate, int channels, RefTime start, std::vector<Packet>& out);
    void Flush(std::vector<Packet>& out);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    AudioParams m_params;
};

} // namespace tvx::enc
