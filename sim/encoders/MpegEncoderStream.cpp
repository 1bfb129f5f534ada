// The run of the MPEG encoder stand-in: encoders opened from the blocks as
// written, samples encoded as they arrive, the compressed units multiplexed
// into one program stream and handed on, or written to the file and its
// split successors.
#include <algorithm>
#include <cstring>

#include "MpegEncoder.h"
#include "SimBurnWrite.h"
#include "ZorirEncoderSettings.h"

using tvx::enc::Packet;

namespace {
// Converts 100 ns units to the 90 kHz clock: 90000 / 10000000 is 9 / 1000. Negative results round
// down as positive ones do, so the step between neighbouring stamps stays even across zero: 333667
// gives 3003, and -1 gives -1 where plain division would give 0.
int64_t To90k(REFERENCE_TIME t)
{
    int64_t v = t * 9;
    return v >= 0 ? v / 1000 : -((-v + 999) / 1000);
}
} // namespace

// Only the step out of Stopped begins a recording; pausing a running graph leaves the current one
// going. When StartRecording fails, the base class is not called and the filter stays stopped.
STDMETHODIMP CZorirMpegEncoder::Pause()
{
    CAutoLock lock(&m_filterLock);
    if (m_State == State_Stopped) {
        HRESULT hr = StartRecording();
        if (FAILED(hr))
            return hr;
    }
    return CBaseFilter::Pause();
}

// The base class stops first, then the encoder locks are taken in the order used throughout:
// filter, video, audio, mux. Finish does nothing when InputEnded has already ended the stream, so
// the end is not written twice.
STDMETHODIMP CZorirMpegEncoder::Stop()
{
    CAutoLock lock(&m_filterLock);
    HRESULT hr = CBaseFilter::Stop();
    // Stopped without an end of stream: what the encoders hold still goes
    // into the recording, and the file is closed whole.
    CAutoLock v(&m_videoLock);
    CAutoLock a(&m_audioLock);
    Finish();
    CAutoLock m(&m_muxLock);
    CloseFile();
    // Cleared only after Finish, which returns at once when this is false and would lose what the
    // encoders still hold.
    m_recording = false;
    return hr;
}

// Works from one consistent copy of the settings, so a change to the blocks during the recording
// has no effect on the open encoders. The split size and the split callback are not copied here;
// Emit and Multiplex read them as they go.
HRESULT CZorirMpegEncoder::StartRecording()
{
    ZorirVideoBlock vb;
    ZorirAudioBlock ab;
    int rateCode, mode, burnValue;
    std::string path;
    {
        CAutoLock lock(&m_settingsLock);
        vb = m_videoBlock;
        ab = m_audioBlock;
        rateCode = m_rateItems[1];
        mode = m_mode;
        path = m_path;
        burnValue = m_burnValue;
    }
    // DirectBurn: the engine of the session named by the burn value takes
    // the program stream; it must be writing now.
    TvxSimBurnWriteFn burnWrite = nullptr;
    // A call with no data and a size of 0 asks the session whether it can take data. It is made
    // before anything is reset or opened, so a refusal leaves the members as they were.
    if (mode == 8) {
        HMODULE burn = GetModuleHandleW(TVX_SIM_BURN_LIBRARY);
        burnWrite =
            burn
                ? reinterpret_cast<TvxSimBurnWriteFn>(reinterpret_cast<void*>(GetProcAddress(burn, TVX_SIM_BURN_WRITE)))
                : nullptr;
        if (!burnWrite || burnWrite(burnValue, nullptr, 0) != S_OK)
            return VFW_E_NO_SINK;
    }
    // Encoding threads hold their own encoder lock and then take the mux lock. Taking the mux lock
    // first here could deadlock with them.
    CAutoLock v(&m_videoLock);
    CAutoLock a(&m_audioLock);
    CAutoLock m(&m_muxLock);
    m_counters = Counters();
    m_video.Close();
    m_audio.Close();
    // Only a connected input gets an encoder. EncodeVideo and EncodeAudio drop samples while
    // theirs is not open.
    if (m_pVideo->IsConnected()) {
        tvx::enc::VideoParams vp;
        m_picture = PictureOf(m_pVideo->CurrentMediaType());
        if (!tvx::enc::ZorirVideoParams(vb, vp) || !m_video.Open(vp))
            return E_FAIL;
    }
    if (m_pAudio->IsConnected()) {
        tvx::enc::AudioParams ap;
        m_pcm = PcmOf(m_pAudio->CurrentMediaType());
        if (!tvx::enc::ZorirAudioParams(ab, rateCode, ap) || !m_audio.Open(ap))
            return E_FAIL;
    }
    // A fresh writer numbers its streams from scratch, so the stream numbers must be fetched again
    // for each recording. An unconnected input keeps -1.
    m_writer = tvx::ps::ProgramStreamWriter();
    m_videoStream = m_pVideo->IsConnected() ? m_writer.AddStream(tvx::ps::EsKind::Video) : -1;
    m_audioStream = m_pAudio->IsConnected() ? m_writer.AddStream(tvx::ps::EsKind::Audio) : -1;
    m_ended = false;
    m_discontinuity = true;
    m_paused = m_resumeDue = m_haveLatest = false;
    m_cut = m_latest = m_pauseAt = 0;
    m_fileIndex = 0;
    m_splitDue = false;
    CloseFile();
    // Left in a viewing graph without inputs, the encoder writes nothing: its
    // file, the last recording's first piece, stays as it is.
    if (mode == 2 && (m_pVideo->IsConnected() || m_pAudio->IsConnected())) {
        if (path.empty() || !OpenFile(path))
            return E_FAIL;
    }
    // Null except in mode 8. Emit relies on this to choose between the file, the session and the
    // output pin.
    m_burnWrite = burnWrite;
    m_burnSession = burnValue;
    // Set last, so a start that failed part way does not turn the recording on.
    m_recording = true;
    return S_OK;
}

// Takes paused stretches out of the time line. With m_pauseAt at 50000000 and the first sample
// after the resume starting at 80000000, m_cut grows by 30000000 and the sample maps to 50000000.
// Both inputs share m_cut, so sound and picture shift together, and further pauses add to it.
// False tells the caller to drop the sample.
bool CZorirMpegEncoder::MapTime(REFERENCE_TIME start, REFERENCE_TIME stop, REFERENCE_TIME& mapped)
{
    CAutoLock lock(&m_muxLock);
    if (m_paused) {
        if (stop > m_latest)
            m_latest = stop;
        return false;
    }
    if (m_resumeDue) {
        // The first sample after the resume closes the gap.
        m_resumeDue = false;
        if (start > m_pauseAt)
            m_cut += start - m_pauseAt;
    }
    // The flag lets the first sample set m_latest even when its stop time is not above the initial
    // 0.
    if (!m_haveLatest || stop > m_latest) {
        m_latest = stop;
        m_haveLatest = true;
    }
    mapped = start - m_cut;
    return true;
}

// A type change mid-stream is taken when it is a format we read.
template <class Format>
bool CZorirMpegEncoder::ReadSample(IMediaSample* sample, Format& format, Format (*parse)(const CMediaType&),
                                   BYTE*& data, long& size, REFERENCE_TIME& start, REFERENCE_TIME& stop)
{
    // GetMediaType answers S_OK only for a sample that carries a new type, and the caller owns
    // that allocation. It is copied and freed before parsing, so no return below can leak it.
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        CMediaType mt(*changed);
        DeleteMediaType(changed);
        Format p = parse(mt);
        CAutoLock m(&m_muxLock);
        // Later samples of the unreadable type carry no type themselves. Clearing valid makes the
        // check below refuse them until a readable type arrives.
        if (!p.valid) {
            format.valid = false;
            ++m_counters.refused;
            return false;
        }
        format = p;
    }
    data = nullptr;
    size = sample->GetActualDataLength();
    // Success includes a sample with a start but no stop time; the callers repair a stop that is
    // not after the start.
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    CAutoLock m(&m_muxLock);
    if (!timed) {
        ++m_counters.untimed;
        return false;
    }
    if (!format.valid || FAILED(sample->GetPointer(&data)) || !data || size <= 0 || size > sample->GetSize()) {
        ++m_counters.refused;
        return false;
    }
    return true;
}

// A sample that cannot be used is dropped with S_OK, so the upstream filter keeps sending. Other
// results come from Multiplex and tell it that the output failed or refused data.
HRESULT CZorirMpegEncoder::EncodeVideo(IMediaSample* sample)
{
    CAutoLock lock(&m_videoLock);
    if (!m_recording || !m_video.IsOpen())
        return S_OK;
    BYTE* data = nullptr;
    long size = 0;
    REFERENCE_TIME start = 0, stop = 0;
    if (!ReadSample(sample, m_picture, &PictureOf, data, size, start, stop))
        return S_OK;
    if (stop <= start)
        stop = start + 1;
    REFERENCE_TIME mapped = 0;
    if (!MapTime(start, stop, mapped))
        return S_OK;
    tvx::enc::RawPicture pic;
    pic.data = data;
    pic.size = size_t(size);
    pic.width = m_picture.width;
    pic.height = m_picture.height;
    pic.stride = m_picture.stride;
    pic.layout = m_picture.layout;
    std::vector<Packet> packets;
    if (!m_video.Encode(pic, mapped, packets)) {
        CAutoLock m(&m_muxLock);
        ++m_counters.refused; // too short for its picture
        return S_OK;
    }
    {
        // The counters are shared with the audio thread, so they are touched under the mux lock
        // and not just the video lock.
        CAutoLock m(&m_muxLock);
        m_counters.pictures = m_video.Encoded();
    }
    return Multiplex(true, packets);
}

HRESULT CZorirMpegEncoder::EncodeAudio(IMediaSample* sample)
{
    CAutoLock lock(&m_audioLock);
    if (!m_recording || !m_audio.IsOpen())
        return S_OK;
    BYTE* data = nullptr;
    long size = 0;
    REFERENCE_TIME start = 0, stop = 0;
    if (!ReadSample(sample, m_pcm, &PcmOf, data, size, start, stop))
        return S_OK;
    // One frame is a 16-bit value per channel: 4096 bytes of stereo make 1024 frames. Bytes of an
    // incomplete last frame are ignored.
    const size_t frames = size_t(size) / (2 * size_t(m_pcm.channels));
    // Without a usable stop time the length gives it: 1024 frames at 48000 Hz last 213333 units.
    if (stop <= start)
        stop = start + REFERENCE_TIME(frames) * 10000000 / m_pcm.rate;
    REFERENCE_TIME mapped = 0;
    // The frame count is tested first, so an empty sample cannot use up the pending resume in
    // MapTime.
    if (!frames || !MapTime(start, stop, mapped))
        return S_OK;
    std::vector<Packet> packets;
    if (!m_audio.Encode(reinterpret_cast<const int16_t*>(data), frames, m_pcm.rate, m_pcm.channels, mapped, packets))
        return S_OK;
    return Multiplex(false, packets);
}

// The mux lock is held throughout because both encoder threads share m_writer and the scratch
// buffer m_out. Packets arriving after the end of the stream are dropped.
HRESULT CZorirMpegEncoder::Multiplex(bool video, const std::vector<Packet>& packets)
{
    CAutoLock lock(&m_muxLock);
    if (m_ended)
        return S_OK;
    const int stream = video ? m_videoStream : m_audioStream;
    for (const Packet& p : packets) {
        // A group start after the split size: the next file begins here.
        if (video && p.key && m_splitDue && m_file != INVALID_HANDLE_VALUE) {
            ZorirSplitCallback cb;
            {
                CAutoLock s(&m_settingsLock);
                cb = m_splitCallback;
            }
            // With no callback, or a nonzero answer, the file is split. On zero the same file goes
            // on; its size is still over the limit, so the next write sets m_splitDue again and
            // the callback is asked at the next key picture.
            if (!cb || cb(nullptr)) {
                m_out.clear();
                // The end of the stream has to reach the old file before it closes, and the writer
                // restarts only once the new file is open.
                m_writer.End(m_out);
                Emit(m_out.data(), m_out.size(), false, 0, false);
                CloseFile();
                if (!OpenFile(SplitName(++m_fileIndex)))
                    return E_FAIL;
                m_writer.Reset();
            }
            // Cleared after the closing Emit, which sees the old file over its limit and sets the
            // flag again. Clearing it earlier would split the new file at its first following key
            // picture.
            m_splitDue = false;
        }
        m_out.clear();
        m_writer.Write(stream, p.data.data(), p.data.size(), true, To90k(p.start), m_out);
        if (!m_out.empty()) {
            HRESULT hr = Emit(m_out.data(), m_out.size(), true, p.start, false);
            // Any result but S_OK stops the loop, including a success code such as S_FALSE from
            // downstream; the remaining packets are dropped.
            if (hr != S_OK)
                return hr;
        }
    }
    return S_OK;
}

// Output goes to the open file if there is one, else to the burn session, else to the output pin.
// Called with the mux lock held.
HRESULT CZorirMpegEncoder::Emit(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start, bool)
{
    // An empty write must not reach the burn function, where it would count as the question asked
    // in StartRecording.
    if (!size)
        return S_OK;
    if (m_file != INVALID_HANDLE_VALUE) {
        DWORD put = 0;
        if (!WriteFile(m_file, data, DWORD(size), &put, nullptr) || put != size) {
            NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(GetLastError()), 0);
            CloseFile();
            return E_FAIL;
        }
        m_fileBytes += size;
        m_counters.bytes += size;
        uint32_t splitMB;
        {
            CAutoLock s(&m_settingsLock);
            splitMB = uint32_t(std::max(0, m_systemBlock.nSplitSizeMB));
        }
        // Only marks the split; Multiplex carries it out at the next key picture, so files run
        // somewhat past the limit. The 64-bit product matters from 4096 MB on, which is 4294967296
        // bytes and would wrap to 0 in 32 bits.
        if (splitMB && m_fileBytes >= uint64_t(splitMB) * 1024 * 1024)
            m_splitDue = true;
        return S_OK;
    }
    if (m_burnWrite) {
        // A session closed under the recording ends it, as a failed write.
        const HRESULT hr = m_burnWrite(m_burnSession, data, DWORD(size));
        if (hr != S_OK) {
            NotifyEvent(EC_ERRORABORT, hr, 0);
            m_burnWrite = nullptr;
            return E_FAIL;
        }
        m_counters.bytes += size;
        return S_OK;
    }
    return Deliver(data, size, timed, start);
}

HRESULT CZorirMpegEncoder::Deliver(const uint8_t* data, size_t size, bool timed, REFERENCE_TIME start)
{
    if (!m_pOutput->IsConnected())
        return S_OK;
    // Only the first piece carries the time stamp, since the start belongs to the first byte of
    // the whole block.
    for (size_t at = 0; at < size; at += kMaxOutput) {
        const size_t n = std::min(kMaxOutput, size - at);
        const HRESULT hr = m_pOutput->DeliverPacks(data + at, n, timed && at == 0, start, m_discontinuity);
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

HRESULT CZorirMpegEncoder::InputEnded(CEncoderInputPin* pin)
{
    {
        // The mux lock is released at the end of this block, before the video lock is taken, to
        // keep the lock order.
        CAutoLock m(&m_muxLock);
        pin->m_ended = true;
        for (CEncoderInputPin* p : {m_pVideo, m_pAudio})
            if (p->IsConnected() && !p->Ended())
                return S_OK;
    }
    CAutoLock v(&m_videoLock);
    CAutoLock a(&m_audioLock);
    HRESULT hr = Finish();
    CAutoLock m(&m_muxLock);
    CloseFile();
    // With a filter downstream, that one reports completion once the end of stream reaches it.
    // Without one this filter ends the graph's stream and has to report it itself.
    if (m_pOutput->IsConnected())
        return m_pOutput->DeliverEndOfStream();
    NotifyEvent(EC_COMPLETE, S_OK, 0);
    return hr;
}

// Runs under the video and audio locks.
HRESULT CZorirMpegEncoder::Finish()
{
    if (!m_recording)
        return S_OK;
    {
        CAutoLock m(&m_muxLock);
        if (m_ended)
            return S_OK;
    }
    // The flushed packets go through Multiplex before m_ended is set, because Multiplex discards
    // everything afterwards. A failed flush still ends the stream, and its result is what the
    // caller gets.
    std::vector<Packet> video, audio;
    m_video.Flush(video);
    m_audio.Flush(audio);
    HRESULT hr = Multiplex(true, video);
    if (SUCCEEDED(hr))
        hr = Multiplex(false, audio);
    CAutoLock m(&m_muxLock);
    m_ended = true;
    m_out.clear();
    m_writer.End(m_out);
    Emit(m_out.data(), m_out.size(), false, 0, false);
    return hr;
}

bool CZorirMpegEncoder::OpenFile(const std::string& path)
{
    CloseFile();
    // An existing file of that name is emptied. Others may read the file while it is written, but
    // not write to it.
    m_file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (m_file == INVALID_HANDLE_VALUE)
        return false;
    m_fileBytes = 0;
    ++m_counters.files;
    return true;
}

void CZorirMpegEncoder::CloseFile()
{
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
}

// Puts the number before the extension: show.mpg with index 1 becomes show001.mpg. Three digits
// are a minimum, so index 1000 gives show1000.mpg.
std::string CZorirMpegEncoder::SplitName(int index) const
{
    std::string base;
    {
        CAutoLock s(const_cast<CCritSec*>(&m_settingsLock));
        base = m_path;
    }
    const size_t slash = base.find_last_of("\\/");
    size_t dot = base.rfind('.');
    // A dot before the last slash belongs to a folder name. For a.b\show the number goes at the
    // very end, giving a.b\show001.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = base.size();
    char suffix[16];
    snprintf(suffix, sizeof suffix, "%03d", index);
    return base.substr(0, dot) + suffix + base.substr(dot);
}
