// The run of the ASF writer stand-in: encoders opened from the profile,
// the file written through libavformat's ASF muxer over the writer's own
// file handle (the muxer goes back to finish the header).
#include <algorithm>
#include <cstring>

#include "AsfWriter.h"
#include "MpegEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using tvx::enc::Packet;

namespace {
// One tick of REFERENCE_TIME, 100 ns. Write rescales packet times from this base to that of the
// output stream.
constexpr AVRational kRef = {1, 10000000};
}

STDMETHODIMP CAsfWriter::Pause()
{
    // The output is opened only when leaving the stopped state, so pausing a running graph does
    // not start the file over. Locks go in the order filter, video, audio, mux; taking them in
    // another order could deadlock with a streaming thread.
    CAutoLock lock(&m_filterLock);
    if (m_State == State_Stopped) {
        CAutoLock v(&m_videoLock);
        CAutoLock a(&m_audioLock);
        CAutoLock m(&m_muxLock);
        // Runs before the base class changes the state: on failure the filter stays stopped and
        // whatever was half built is released.
        if (!OpenOutput()) {
            CloseOutput();
            return E_FAIL;
        }
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CAsfWriter::Stop()
{
    CAutoLock lock(&m_filterLock);
    HRESULT hr = CBaseFilter::Stop();
    // Taking both stream locks waits for an Encode in progress. Finish then writes the trailer if
    // the graph was stopped before its inputs ended, and does nothing if that was already done.
    CAutoLock v(&m_videoLock);
    CAutoLock a(&m_audioLock);
    Finish();
    CAutoLock m(&m_muxLock);
    CloseOutput();
    return hr;
}

int CAsfWriter::WritePacket(void* opaque, uint8_t* buf, int size)
{
    auto* self = static_cast<CAsfWriter*>(opaque);
    DWORD put = 0;
    // A short write counts as an I/O error too, so a full disk reaches the muxer as a failure.
    if (size < 0 || !WriteFile(self->m_file, buf, DWORD(size), &put, nullptr) || put != DWORD(size))
        return AVERROR(EIO);
    return size;
}

int64_t CAsfWriter::SeekPacket(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CAsfWriter*>(opaque);
    LARGE_INTEGER to, now;
    // A size query must leave the file position alone, so it is answered before any seek.
    if (whence == AVSEEK_SIZE) {
        LARGE_INTEGER size;
        return GetFileSizeEx(self->m_file, &size) ? size.QuadPart : -1;
    }
    to.QuadPart = offset;
    // The mask strips libavformat's extra flag bits, such as AVSEEK_FORCE, from the plain SEEK_
    // values.
    const DWORD method = (whence & 3) == SEEK_CUR ? FILE_CURRENT : (whence & 3) == SEEK_END ? FILE_END : FILE_BEGIN;
    return SetFilePointerEx(self->m_file, to, &now, method) ? now.QuadPart : -1;
}

bool CAsfWriter::OpenOutput()
{
    // The caller holds the stream and mux locks. A false return may leave a context, encoder or
    // file open, which the caller releases with CloseOutput.
    CloseOutput();
    m_recording = m_ended = false;
    m_lastVideo = -1;
    if (m_name.empty() || (!m_pVideo->IsConnected() && !m_pAudio->IsConnected()))
        return false;
    if (avformat_alloc_output_context2(&m_format, nullptr, "asf", nullptr) < 0 || !m_format)
        return false;
    m_videoStream = m_audioStream = -1;
    if (m_profile.video && m_pVideo->IsConnected()) {
        tvx::enc::VideoParams vp;
        vp.codec = tvx::enc::VideoCodec::Wmv2;
        vp.width = m_profile.width;
        vp.height = m_profile.height;
        vp.rateNum = m_profile.rateNum;
        vp.rateDen = m_profile.rateDen;
        // 25/1 gives 125 frames and 30000/1001 gives 149. A rate under one frame in 5 s would give
        // 0, hence the floor of 1.
        vp.gop = std::max(1, 5 * m_profile.rateNum / m_profile.rateDen); // a key frame every 5 s
        vp.bitRate = m_profile.videoBitRate;
        AVStream* st = avformat_new_stream(m_format, nullptr);
        // The encoder has to be open before its parameters are copied, because the stream header
        // carries the extradata it makes on opening.
        if (!m_videoEnc.Open(vp) || !st || !m_videoEnc.CodecParameters(st->codecpar))
            return false;
        st->time_base = AVRational{1, 1000};
        m_videoStream = st->index;
    }
    if (m_profile.audio && m_pAudio->IsConnected()) {
        tvx::enc::AudioParams ap;
        ap.codec = tvx::enc::AudioCodec::Wma2;
        ap.sampleRate = m_profile.sampleRate;
        ap.channels = m_profile.channels;
        ap.bitRate = m_profile.audioBitRate;
        AVStream* st = avformat_new_stream(m_format, nullptr);
        if (!m_audioEnc.Open(ap) || !st || !m_audioEnc.CodecParameters(st->codecpar))
            return false;
        st->time_base = AVRational{1, 1000};
        m_audioStream = st->index;
    }
    // Created after both encoders have accepted their settings, so a refused profile leaves an
    // existing file of that name untouched.
    m_file = CreateFileW(m_name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE)
        return false;
    const int bufSize = 65536;
    // Has to come from av_malloc: libavformat may free or replace this buffer itself.
    auto* buf = static_cast<uint8_t*>(av_malloc(bufSize));
    if (!buf)
        return false;
    m_format->pb = avio_alloc_context(buf, bufSize, 1, this, nullptr, WritePacket, SeekPacket);
    if (!m_format->pb) {
        av_free(buf);
        return false;
    }
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_write_header(m_format, nullptr) < 0)
        return false;
    m_recording = true;
    return true;
}

void CAsfWriter::CloseOutput()
{
    if (m_format) {
        if (m_format->pb) {
            // Freed through pb, not through the pointer first allocated, as libavformat may have
            // swapped the buffer. Nothing is flushed here, so Finish must come first for a
            // complete file.
            av_freep(&m_format->pb->buffer);
            avio_context_free(&m_format->pb);
        }
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    m_recording = false;
}

HRESULT CAsfWriter::Encode(CAsfInputPin* pin, IMediaSample* sample)
{
    const bool video = pin == m_pVideo;
    // Each input has its own lock, so audio and video can encode at once. It is held through
    // Write, which keeps a stream's packets in order and keeps Finish from flushing the encoder in
    // between.
    CAutoLock lock(video ? &m_videoLock : &m_audioLock);
    {
        CAutoLock m(&m_muxLock);
        if (!m_recording || m_ended)
            return S_OK;
    }
    CMediaType mt = pin->CurrentMediaType();
    AM_MEDIA_TYPE* changed = nullptr;
    // A type attached to the sample overrides the connection's type for this sample. The returned
    // structure belongs to the caller, so it is copied and deleted.
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        mt = *changed;
        DeleteMediaType(changed);
    }
    REFERENCE_TIME start = 0, stop = 0;
    BYTE* data = nullptr;
    const long size = sample->GetActualDataLength();
    if (FAILED(sample->GetTime(&start, &stop)) || FAILED(sample->GetPointer(&data)) || !data || size <= 0 ||
        size > sample->GetSize())
        return S_OK; // untimed or empty: dropped
    std::vector<Packet> packets;
    if (video) {
        const CZorirMpegEncoder::Picture p = CZorirMpegEncoder::PictureOf(mt);
        if (!p.valid)
            return S_OK;
        tvx::enc::RawPicture pic;
        pic.data = data;
        pic.size = size_t(size);
        // The picture may differ in size from the profile; the encoder scales it.
        pic.width = p.width;
        pic.height = p.height;
        pic.stride = p.stride;
        pic.layout = p.layout;
        m_videoEnc.Encode(pic, start, packets);
        return Write(m_videoStream, packets);
    }
    const CZorirMpegEncoder::Pcm p = CZorirMpegEncoder::PcmOf(mt);
    if (!p.valid)
        return S_OK;
    // The length becomes frames of 16-bit samples: 4096 bytes of stereo make 1024. A trailing
    // partial frame is left out.
    m_audioEnc.Encode(reinterpret_cast<const int16_t*>(data), size_t(size) / (2 * size_t(p.channels)), p.rate,
                      p.channels, start, packets);
    return Write(m_audioStream, packets);
}

HRESULT CAsfWriter::Write(int stream, const std::vector<Packet>& packets)
{
    CAutoLock m(&m_muxLock);
    // A stream that was not opened has index -1, so Finish can pass both streams without checking.
    if (!m_format || stream < 0)
        return S_OK;
    AVStream* st = m_format->streams[stream];
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    for (const Packet& p : packets) {
        if (av_new_packet(pkt, int(p.data.size())) < 0) {
            hr = E_OUTOFMEMORY;
            break;
        }
        memcpy(pkt->data, p.data.data(), p.data.size());
        // ASF counts from its preroll: times before zero are cut.
        const int64_t pts = av_rescale_q(std::max<REFERENCE_TIME>(p.start, 0), kRef, st->time_base);
        // The encoder makes no B-frames, so decode and presentation times agree. With a base of
        // 1/1000, a start of 400000 becomes 40.
        pkt->pts = pkt->dts = pts;
        pkt->duration = av_rescale_q(p.stop - p.start, kRef, st->time_base);
        pkt->stream_index = stream;
        pkt->flags = p.key ? AV_PKT_FLAG_KEY : 0;
        // Takes over the packet's data and leaves it blank for the next round. The muxer may hold
        // it back to interleave the streams by time.
        if (av_interleaved_write_frame(m_format, pkt) < 0) {
            av_packet_unref(pkt);
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
            hr = E_FAIL;
            break;
        }
    }
    av_packet_free(&pkt);
    return hr;
}

HRESULT CAsfWriter::InputEnded(CAsfInputPin* pin)
{
    {
        CAutoLock m(&m_muxLock);
        pin->m_ended = true;
        // An unconnected pin never ends, so it is not waited for. The mux lock is released before
        // the stream locks are taken, as Encode takes them in the opposite order.
        for (CAsfInputPin* p : {m_pVideo, m_pAudio})
            if (p->IsConnected() && !p->Ended())
                return S_OK;
    }
    CAutoLock v(&m_videoLock);
    CAutoLock a(&m_audioLock);
    HRESULT hr = Finish();
    NotifyEvent(EC_COMPLETE, S_OK, 0);
    return hr;
}

// Runs under the video and audio locks.
HRESULT CAsfWriter::Finish()
{
    {
        CAutoLock m(&m_muxLock);
        if (!m_recording || m_ended)
            return S_OK;
    }
    std::vector<Packet> video, audio;
    m_videoEnc.Flush(video);
    m_audioEnc.Flush(audio);
    Write(m_videoStream, video);
    Write(m_audioStream, audio);
    CAutoLock m(&m_muxLock);
    // Set before the trailer is tried, so a failed attempt is not repeated by a later Stop.
    m_ended = true;
    if (av_write_trailer(m_format) < 0)
        return E_FAIL;
    avio_flush(m_format->pb);
    return S_OK;
}
