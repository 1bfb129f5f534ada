/*
 * Turns raw pictures and 16-bit PCM into timed, compressed packets: video through libavcodec,
 * audio through libavcodec or LAME. Each encoder must be opened first, then fed by Encode, which
 * appends whatever packets are ready, and ended by Flush, which collects the rest and opens the
 * encoder again with the same settings. Pictures are scaled to planar 4:2:0 and placed on a grid
 * of frame slots; audio is remixed, resampled and cut into codec frames on a running sample clock.
 * Times go in and come out in 100 ns units, whatever time base the codec uses.
 */
#include "AvEncoders.h"

#include <algorithm>
#include <cstring>

#include "MpegAudioFrames.h" // LAME output cut into whole frames

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}
#include <lame/lame.h>

namespace tvx::enc {

namespace {

// Units per second of RefTime, that is 100 ns each.
constexpr RefTime kUnits = 10000000;

int Clamp8(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// One source pixel's Y, U, V at (x, y) of a picture.
void ReadPixel(const RawPicture& p, int x, int y, int& Y, int& U, int& V)
{
    if (p.layout == PixelLayout::RGB24) {
        // RGB rows are stored bottom up, so row y is counted from the end of the buffer, and each
        // pixel holds blue, green, red in that order.
        const uint8_t* px = p.data + size_t(p.height - 1 - y) * p.stride + size_t(x) * 3;
        const int b = px[0], g = px[1], r = px[2];
        // Integer BT.601 conversion to video range, with 128 added to round before the shift.
        // White gives (220 * 255 + 128) >> 8 = 219, plus 16 makes 235; black gives 16.
        Y = Clamp8(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        U = Clamp8(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
        V = Clamp8(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        return;
    }
    // Packed 4:2:2: a pair of pixels shares U and V. The last pixel of an
    // odd width has no partner: it takes its own pair's colour.
    const int pair = x & ~1;
    const uint8_t* px = p.data + size_t(y) * p.stride + size_t(pair) * 2;
    const bool second = (x & 1) != 0;
    if (p.layout == PixelLayout::UYVY) {
        U = px[0];
        Y = second ? px[3] : px[1];
        V = px[2];
    } else {
        Y = second ? px[2] : px[0];
        U = px[1];
        V = px[3];
    }
}

// Nearest-neighbour scale of a raw picture into planar 4:2:0.
void ToPlanar(const RawPicture& p, AVFrame* f)
{
    const int w = f->width, h = f->height;
    std::vector<int> xs(w);
    for (int x = 0; x < w; ++x)
        xs[x] = int(int64_t(x) * p.width / w);
    for (int y = 0; y < h; ++y) {
        const int sy = int(int64_t(y) * p.height / h);
        uint8_t* row = f->data[0] + size_t(y) * f->linesize[0];
        // Chroma is taken from the top left pixel of each 2x2 block, not averaged. The even frame
        // size set in Open means that each block is whole.
        const bool chromaRow = (y & 1) == 0;
        uint8_t* urow = f->data[1] + size_t(y / 2) * f->linesize[1];
        uint8_t* vrow = f->data[2] + size_t(y / 2) * f->linesize[2];
        for (int x = 0; x < w; ++x) {
            int Y, U, V;
            ReadPixel(p, xs[x], sy, Y, U, V);
            row[x] = uint8_t(Y);
            if (chromaRow && (x & 1) == 0) {
                urow[x / 2] = uint8_t(U);
                vrow[x / 2] = uint8_t(V);
            }
        }
    }
}

RefTime ToRef(int64_t ts, AVRational tb)
{
    return av_rescale_q(ts, tb, AVRational{1, int(kUnits)});
}

void Drain(AVCodecContext* ctx, AVPacket* pkt, std::vector<Packet>& out)
{
    // Stops when the codec wants more input, has been drained or reports an error; the three are
    // not told apart. The one packet is reused, so its data is copied out and unreferenced each
    // round.
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        Packet p;
        p.data.assign(pkt->data, pkt->data + pkt->size);
        const int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        p.start = ToRef(pts, ctx->time_base);
        // A packet without a duration lasts one tick of the codec's time base. At 25 frames a
        // second, pts 3 runs from 1200000 to 1600000.
        p.stop = ToRef(pts + (pkt->duration > 0 ? pkt->duration : 1), ctx->time_base);
        p.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        out.push_back(std::move(p));
        av_packet_unref(pkt);
    }
}

} // namespace

size_t RawPictureBytes(PixelLayout layout, int width, int height, long* stride)
{
    // Zero means the size is refused, and stride is then left unwritten. The upper limit keeps the
    // products well inside a 32-bit long.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return 0;
    const long bpp = layout == PixelLayout::RGB24 ? 3 : 2;
    // 4:2:2 rows hold whole pixel pairs.
    const long pixels = layout == PixelLayout::RGB24 ? width : (width + 1) & ~1;
    // Rows are padded to four bytes: an RGB24 row of 5 pixels takes 15 bytes and becomes 16, while
    // a 4:2:2 row of 5 counts as 6 pixels and takes 12.
    const long s = (pixels * bpp + 3) & ~3L;
    if (stride)
        *stride = s;
    return size_t(s) * size_t(height);
}

struct VideoEncoder::Impl {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    // Slot of the last picture the codec accepted. The lowest value lets a first picture with a
    // negative time through.
    int64_t lastSlot = INT64_MIN;
    ~Impl()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
};

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::IsOpen() const
{
    return m_impl && m_impl->ctx;
}

void VideoEncoder::Close()
{
    m_impl.reset();
}

bool VideoEncoder::Open(const VideoParams& params)
{
    // Whatever was open is gone even if the new settings are refused. The new state is built aside
    // and moved into m_impl only at the end, so a failure halfway leaves the encoder closed.
    Close();
    if (params.width < 16 || params.height < 16 || params.width > 4096 || params.height > 4096 || params.rateNum <= 0 ||
        params.rateDen <= 0 || params.bitRate <= 0)
        return false;
    m_params = params;
    // 4:2:0 needs even sizes.
    m_params.width &= ~1;
    m_params.height &= ~1;
    m_dropped = m_encoded = 0;
    // This sets libavutil's log level for the whole process, not just for this encoder.
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec =
        avcodec_find_encoder(params.codec == VideoCodec::Mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_WMV2);
    if (!codec)
        return false;
    auto impl = std::make_unique<Impl>();
    impl->ctx = avcodec_alloc_context3(codec);
    impl->frame = av_frame_alloc();
    impl->pkt = av_packet_alloc();
    if (!impl->ctx || !impl->frame || !impl->pkt)
        return false;
    AVCodecContext* c = impl->ctx;
    c->width = m_params.width;
    c->height = m_params.height;
    // One tick is one frame, so a pts is simply a frame slot number.
    c->time_base = AVRational{params.rateDen, params.rateNum};
    c->framerate = AVRational{params.rateNum, params.rateDen};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = std::max(1, params.gop);
    c->max_b_frames = 0; // presentation order is coding order: a PTS suffices
    c->bit_rate = params.bitRate;
    if (params.codec == VideoCodec::Mpeg2) {
        // Half a second of the rate, within the small formats' buffer and
        // the main profile's at main level.
        c->rc_buffer_size = int(std::clamp<int64_t>(params.bitRate / 2, 327680, 1835008));
        if (params.constantRate) {
            c->rc_min_rate = c->rc_max_rate = params.bitRate;
            c->rc_initial_buffer_occupancy = c->rc_buffer_size * 3 / 4;
        } else {
            // The range's top is the peak; the codec keeps no floor.
            c->rc_max_rate = std::max(params.maxRate, params.bitRate);
        }
    }
    // WMV2 setup data has to go to extradata, where the container header picks it up; MPEG-2 keeps
    // its headers in the stream.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER * (params.codec == VideoCodec::Wmv2);
    c->thread_count = 1;
    if (avcodec_open2(c, codec, nullptr) < 0)
        return false;
    impl->frame->format = c->pix_fmt;
    impl->frame->width = c->width;
    impl->frame->height = c->height;
    if (av_frame_get_buffer(impl->frame, 0) < 0)
        return false;
    m_impl = std::move(impl);
    return true;
}

std::vector<uint8_t> VideoEncoder::ExtraData() const
{
    if (!IsOpen() || !m_impl->ctx->extradata)
        return {};
    return std::vector<uint8_t>(m_impl->ctx->extradata, m_impl->ctx->extradata + m_impl->ctx->extradata_size);
}

bool VideoEncoder::CodecParameters(AVCodecParameters* out) const
{
    return IsOpen() && out && avcodec_parameters_from_context(out, m_impl->ctx) >= 0;
}

bool VideoEncoder::Encode(const RawPicture& pic, RefTime start, std::vector<Packet>& out)
{
    if (!IsOpen() || !pic.data || pic.width <= 0 || pic.height <= 0 || pic.stride <= 0)
        return false;
    long need = 0;
    if (RawPictureBytes(pic.layout, pic.width, pic.height, &need) == 0 || pic.stride < need - 3 ||
        pic.size < size_t(pic.stride) * size_t(pic.height - 1) + size_t(need - 3))
        return false;
    AVCodecContext* c = m_impl->ctx;
    // The frame slot of the picture's start, rounded to the nearest.
    const int64_t slot = av_rescale_q_rnd(start, AVRational{1, int(kUnits)}, c->time_base,
                                          AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    // Slots must rise, as the codec needs growing timestamps. At 25 frames a second a slot is
    // 400000 units, so starts of 0, 150000 and 400000 give slots 0, 0 and 1, and the second
    // picture is dropped. That counts as success, not as an error.
    if (slot <= m_impl->lastSlot) {
        ++m_dropped;
        return true;
    }
    // The codec may still hold a reference to the previous picture's buffer; this gives the frame
    // one of its own before it is overwritten.
    if (av_frame_make_writable(m_impl->frame) < 0)
        return false;
    ToPlanar(pic, m_impl->frame);
    m_impl->frame->pts = slot;
    if (avcodec_send_frame(c, m_impl->frame) < 0)
        return false;
    // Recorded only after the codec took the frame, so a refused picture does not use up its slot.
    m_impl->lastSlot = slot;
    ++m_encoded;
    Drain(c, m_impl->pkt, out);
    return true;
}

void VideoEncoder::Flush(std::vector<Packet>& out)
{
    if (!IsOpen())
        return;
    // A null frame tells the codec that no more input follows, so it releases what it still holds.
    avcodec_send_frame(m_impl->ctx, nullptr);
    Drain(m_impl->ctx, m_impl->pkt, out);
    // The codec cannot take more after a drain: open it again for the next run.
    const VideoParams p = m_params;
    // Open zeroes both counters, so they are carried across it. The slot history does start
    // afresh, which lets the next run begin at an earlier time.
    const uint64_t dropped = m_dropped, encoded = m_encoded;
    Open(p);
    m_dropped = dropped;
    m_encoded = encoded;
}

int Mpeg1LayerBitRate(int layer, int index)
{
    static const int kL1[15] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
    static const int kL2[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static const int kL3[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    // Index 0 (free format) and 15 (invalid) have no fixed rate and give 0. A layer other than 1
    // or 3 uses the Layer II table: index 8 gives 128000 there, and index 9 gives 128000 for Layer
    // III.
    if (index < 1 || index > 14)
        return 0;
    const int* t = layer == 1 ? kL1 : layer == 3 ? kL3 : kL2;
    return t[index] * 1000;
}

struct AudioEncoder::Impl {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    lame_t lame = nullptr;
    // lameOut is scratch space for one LAME call; mp3Carry keeps the bytes of a frame whose end
    // has not come out yet.
    std::vector<uint8_t> lameOut, mp3Carry;
    int frameSamples = 1152;
    // Samples at the encoder's rate waiting for a whole frame, interleaved.
    std::vector<int16_t> pending;
    // The output clock: time of the first pending sample.
    bool clocked = false;
    RefTime clock = 0;    // time of sample 0 of the run
    int64_t produced = 0; // samples handed to the codec since clock
    int64_t mp3Out = 0;   // samples in frames answered (LAME)
    // Resampler state: the position in input samples of the next output.
    double phase = 0;
    // Kept so that interpolation can run across the border between two calls.
    std::vector<int16_t> last; // the previous input frame (per channel)
    ~Impl()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        if (lame)
            lame_close(lame);
    }
};

AudioEncoder::AudioEncoder() = default;
AudioEncoder::~AudioEncoder() = default;

bool AudioEncoder::IsOpen() const
{
    // An open encoder has either ctx or lame, never both; the methods tell the two paths apart by
    // which one is set.
    return m_impl && (m_impl->ctx || m_impl->lame);
}

void AudioEncoder::Close()
{
    m_impl.reset();
}

int AudioEncoder::FrameSamples() const
{
    return m_impl ? m_impl->frameSamples : 0;
}

std::vector<uint8_t> AudioEncoder::ExtraData() const
{
    if (!IsOpen() || !m_impl->ctx || !m_impl->ctx->extradata)
        return {};
    return std::vector<uint8_t>(m_impl->ctx->extradata, m_impl->ctx->extradata + m_impl->ctx->extradata_size);
}

bool AudioEncoder::CodecParameters(AVCodecParameters* out) const
{
    // LAME has no codec context, so for MP3 this returns false and ExtraData is empty.
    return IsOpen() && m_impl->ctx && out && avcodec_parameters_from_context(out, m_impl->ctx) >= 0;
}

bool AudioEncoder::Open(const AudioParams& params)
{
    Close();
    if (params.channels < 1 || params.channels > 2 || params.sampleRate < 8000 || params.sampleRate > 48000 ||
        params.bitRate <= 0)
        return false;
    m_params = params;
    auto impl = std::make_unique<Impl>();
    if (params.codec == AudioCodec::Mp3) {
        impl->lame = lame_init();
        if (!impl->lame)
            return false;
        lame_set_in_samplerate(impl->lame, params.sampleRate);
        // Equal input and output rates keep LAME from resampling; Encode has already converted the
        // samples to this rate.
        lame_set_out_samplerate(impl->lame, params.sampleRate);
        lame_set_num_channels(impl->lame, params.channels);
        lame_set_mode(impl->lame, params.channels == 1 ? MONO : JOINT_STEREO);
        lame_set_brate(impl->lame, params.bitRate / 1000);
        // Without the tag LAME puts no information frame at the head, so each frame that comes out
        // stands for sound and can be timed by its samples.
        lame_set_bWriteVbrTag(impl->lame, 0);
        if (lame_init_params(impl->lame) < 0)
            return false;
        impl->frameSamples = lame_get_framesize(impl->lame);
        m_impl = std::move(impl);
        return true;
    }
    const AVCodec* codec = avcodec_find_encoder(params.codec == AudioCodec::Mp2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_WMAV2);
    if (!codec)
        return false;
    impl->ctx = avcodec_alloc_context3(codec);
    impl->frame = av_frame_alloc();
    impl->pkt = av_packet_alloc();
    if (!impl->ctx || !impl->frame || !impl->pkt)
        return false;
    AVCodecContext* c = impl->ctx;
    c->sample_rate = params.sampleRate;
    av_channel_layout_default(&c->ch_layout, params.channels);
    // MP2 takes interleaved 16-bit samples, WMA one plane of floats per channel. Encode fills the
    // frame according to this choice.
    c->sample_fmt = params.codec == AudioCodec::Mp2 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    c->bit_rate = params.bitRate;
    // One tick is one sample, which lets Encode use its running sample count as the pts.
    c->time_base = AVRational{1, params.sampleRate};
    if (avcodec_open2(c, codec, nullptr) < 0)
        return false;
    // The codec sets its frame size on opening, so this can only be read afterwards.
    impl->frameSamples = c->frame_size > 0 ? c->frame_size : 1152;
    impl->frame->format = c->sample_fmt;
    impl->frame->nb_samples = impl->frameSamples;
    av_channel_layout_copy(&impl->frame->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(impl->frame, 0) < 0)
        return false;
    m_impl = std::move(impl);
    return true;
}

bool AudioEncoder::Encode(const int16_t* samples, size_t frames, int rate, int channels, RefTime start,
                          std::vector<Packet>& out)
{
    if (!IsOpen() || !samples || rate < 1000 || rate > 192000 || channels < 1 || channels > 8)
        return false;
    Impl& s = *m_impl;
    const int outCh = m_params.channels, outRate = m_params.sampleRate;
    // Where this input lands on the output clock; a jump of more than a
    // frame (a gap, a resume) starts the clock over.
    const RefTime expected =
        s.clock + s.produced * kUnits / outRate + RefTime(s.pending.size() / outCh) * kUnits / outRate;
    // Small jitter in the timestamps is absorbed and the samples run on without a break. The
    // limits are uneven: one frame ahead, four frames behind. For 1152 samples at 48000 Hz that is
    // 240000 units (24 ms) ahead and 960000 (96 ms) behind.
    if (!s.clocked || start - expected > RefTime(s.frameSamples) * kUnits / outRate ||
        expected - start > RefTime(s.frameSamples) * kUnits / outRate * 4) {
        // Less than a frame of the old run is left out.
        s.clocked = true;
        s.clock = start;
        s.produced = 0;
        s.mp3Out = 0;
        s.mp3Carry.clear();
        s.pending.clear();
        s.phase = 0;
        s.last.clear();
    }
    // Remix to the output channels, then resample linearly.
    std::vector<int16_t> mixed(frames * outCh);
    for (size_t i = 0; i < frames; ++i) {
        const int16_t* in = samples + i * channels;
        if (outCh == channels) {
            memcpy(&mixed[i * outCh], in, sizeof(int16_t) * outCh);
        } else if (outCh == 1) {
            // The sum is an int because several 16-bit channels can exceed 16 bits; the average
            // fits again.
            int sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += in[c];
            mixed[i] = int16_t(sum / channels);
        } else {
            // Stereo output takes the first two channels of a wider input and leaves out the rest;
            // mono is doubled.
            mixed[i * 2] = in[0];
            mixed[i * 2 + 1] = channels > 1 ? in[1] : in[0];
        }
    }
    if (rate == outRate) {
        s.pending.insert(s.pending.end(), mixed.begin(), mixed.end());
    } else {
        // Input frames to advance for each output frame: 22050 to 44100 gives 0.5, 48000 to 44100
        // about 1.088.
        const double step = double(rate) / outRate;
        if (s.last.empty() && frames) {
            // A new run has no previous frame, so the first one stands in for it and nothing fades
            // in from silence.
            s.last.assign(mixed.begin(), mixed.begin() + outCh);
        }
        // phase counts from the previous input frame (index -1).
        while (s.phase < double(frames)) {
            // With step 0.5 and two input frames m0 and m1, phases 0, 0.5, 1 and 1.5 yield last,
            // the middle of last and m0, m0, and the middle of m0 and m1.
            const double pos = s.phase - 1;
            const long i0 = long(pos < 0 ? -1 : pos);
            const double t = pos - i0;
            for (int c = 0; c < outCh; ++c) {
                const int a = i0 < 0 ? s.last[c] : mixed[size_t(i0) * outCh + c];
                const int b = size_t(i0 + 1) < frames ? mixed[size_t(i0 + 1) * outCh + c] : a;
                s.pending.push_back(int16_t(a + (b - a) * t));
            }
            s.phase += step;
        }
        // The remainder carries over, so the output spacing stays even however the input is cut
        // into buffers.
        s.phase -= double(frames);
        if (frames)
            s.last.assign(mixed.end() - outCh, mixed.end());
    }
    // Whole frames to the codec.
    const size_t frameValues = size_t(s.frameSamples) * outCh;
    size_t at = 0;
    for (; s.pending.size() - at >= frameValues; at += frameValues) {
        const int16_t* f = s.pending.data() + at;
        if (s.lame) {
            // LAME's documented worst case for one call: 1.25 times the samples plus 7200 bytes.
            s.lameOut.resize(size_t(1.25 * s.frameSamples + 7200));
            const int n = lame_encode_buffer_interleaved(s.lame, const_cast<short*>(f), s.frameSamples,
                                                         s.lameOut.data(), int(s.lameOut.size()));
            // Zero is normal here: LAME holds back early input, and its output need not end on a
            // frame border.
            if (n > 0) {
                // Whole MPEG frames, each timed by the samples it stands for.
                std::vector<uint8_t>& carry = s.mp3Carry;
                carry.insert(carry.end(), s.lameOut.begin(), s.lameOut.begin() + n);
                size_t used = 0;
                while (carry.size() - used >= 4) {
                    tvx::audio::MpegAudioHeader h;
                    if (!tvx::audio::ParseMpegAudioHeader(carry.data() + used, h)) {
                        // No header at this byte, so the search moves on by one until it finds a
                        // frame start.
                        ++used;
                        continue;
                    }
                    if (carry.size() - used < h.frameBytes)
                        break;
                    Packet p;
                    p.data.assign(carry.begin() + used, carry.begin() + used + h.frameBytes);
                    // Both ends come from the total sample count, so rounding does not add up. At
                    // 44100 Hz three frames of 1152 end at 783673, while three rounded lengths
                    // would give 783672.
                    p.start = s.clock + s.mp3Out * kUnits / outRate;
                    s.mp3Out += h.samples;
                    p.stop = s.clock + s.mp3Out * kUnits / outRate;
                    p.key = true;
                    out.push_back(std::move(p));
                    used += h.frameBytes;
                }
                carry.erase(carry.begin(), carry.begin() + used);
            }
        } else {
            AVFrame* fr = s.frame;
            if (av_frame_make_writable(fr) < 0)
                return false;
            if (s.ctx->sample_fmt == AV_SAMPLE_FMT_S16) {
                memcpy(fr->data[0], f, frameValues * sizeof(int16_t));
            } else {
                for (int c = 0; c < outCh; ++c) {
                    float* dst = reinterpret_cast<float*>(fr->data[c]);
                    // Takes the interleaved samples apart into planes and scales them to the range
                    // -1 to just under 1.
                    for (int i = 0; i < s.frameSamples; ++i)
                        dst[i] = f[size_t(i) * outCh + c] / 32768.0f;
                }
            }
            fr->pts = s.produced;
            if (avcodec_send_frame(s.ctx, fr) < 0)
                return false;
            std::vector<Packet> got;
            Drain(s.ctx, s.pkt, got);
            for (Packet& p : got) {
                // Codec times count samples from the clock's start.
                p.start += s.clock;
                p.stop += s.clock;
                p.key = true;
                out.push_back(std::move(p));
            }
        }
        s.produced += s.frameSamples;
    }
    // What remains is less than one codec frame and waits for the next call.
    s.pending.erase(s.pending.begin(), s.pending.begin() + at);
    return true;
}

void AudioEncoder::Flush(std::vector<Packet>& out)
{
    if (!IsOpen())
        return;
    Impl& s = *m_impl;
    if (s.lame) {
        // The frames LAME still holds, padded out.
        s.lameOut.resize(7200);
        const int n = lame_encode_flush(s.lame, s.lameOut.data(), int(s.lameOut.size()));
        if (n > 0)
            s.mp3Carry.insert(s.mp3Carry.end(), s.lameOut.begin(), s.lameOut.begin() + n);
        size_t used = 0;
        tvx::audio::MpegAudioHeader h;
        while (s.mp3Carry.size() - used >= 4) {
            if (!tvx::audio::ParseMpegAudioHeader(s.mp3Carry.data() + used, h)) {
                ++used;
                continue;
            }
            // An incomplete last frame is not sent.
            if (s.mp3Carry.size() - used < h.frameBytes)
                break;
            Packet p;
            p.data.assign(s.mp3Carry.begin() + long(used), s.mp3Carry.begin() + long(used + h.frameBytes));
            p.start = s.clock + s.mp3Out * kUnits / m_params.sampleRate;
            s.mp3Out += h.samples;
            p.stop = s.clock + s.mp3Out * kUnits / m_params.sampleRate;
            p.key = true;
            out.push_back(std::move(p));
            used += h.frameBytes;
        }
    }
    if (s.ctx) {
        avcodec_send_frame(s.ctx, nullptr);
        std::vector<Packet> got;
        Drain(s.ctx, s.pkt, got);
        for (Packet& p : got) {
            p.start += s.clock;
            p.stop += s.clock;
            out.push_back(std::move(p));
        }
    }
    const AudioParams p = m_params;
    // Neither LAME nor the codec goes on after a flush, so a fresh one is opened. Its clock is
    // unset, and the next Encode call starts it from its own start time.
    Open(p);
}

} // namespace tvx::enc
