/*
 * Turns raw pictures into MPEG-2 video, lets the shared muxer take PCM sound, and writes the
 * finished stream to disk, as three DirectShow filters. In the encoder, a sample passes from the
 * input pin's Receive through Encode to Deliver, which copies each packet into a downstream
 * buffer. The multiplexer only adds PCM hooks to its base class, and the writer appends what it
 * receives. Encoders and the output file are opened in Pause on leaving Stopped, so this must come
 * before the first sample. Each filter pairs its filter lock with a second lock for streaming
 * data; where both are held, the filter lock is taken first.
 */
#include "InterVideo.h"
#include "SinkFileName.h"

#include <dvdmedia.h>
#include <mmreg.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// These lists serve registration only; what a pin really accepts is settled by its CheckMediaType.
// Their lengths are repeated by hand in the pin tables below, so a new entry here needs the count
// there raised too.
const AMOVIESETUP_MEDIATYPE kRawTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY},
                                           {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                                           {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
const AMOVIESETUP_MEDIATYPE kMpegVideo[] = {{&MEDIATYPE_Video, &TVX_MEDIASUBTYPE_MPEG2_VIDEO}};
const AMOVIESETUP_MEDIATYPE kMuxAudio[] = {{&MEDIATYPE_Audio, &TVX_MEDIASUBTYPE_MPEG2_AUDIO},
                                           {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const AMOVIESETUP_MEDIATYPE kStream[] = {{&MEDIATYPE_Stream, &TVX_MEDIASUBTYPE_MPEG2_PROGRAM}};
// The four flags are rendered, output, zero instances allowed and many instances allowed. The
// number before each type list must equal that list's length, because registration reads that many
// entries.
const AMOVIESETUP_PIN kEncoderPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kRawTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kMpegVideo}};
const AMOVIESETUP_PIN kMuxPins[] = {
    {const_cast<LPWSTR>(L"Input Video"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kMpegVideo},
    {const_cast<LPWSTR>(L"Input Audio"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kMuxAudio},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kStream}};
// The first flag is TRUE because this pin is where the stream ends.
const AMOVIESETUP_PIN kWriterPins[] = {
    {const_cast<LPWSTR>(L"In"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kStream}};

// Accepts interleaved 16-bit PCM of 1 to 8 channels at 8 to 192 kHz. On false, rate and channels
// are left as they were.
bool Pcm16(const CMediaType& mt, int& rate, int& channels)
{
    // Two bytes less than WAVEFORMATEX is the 16-byte PCM header without cbSize, which is valid
    // for plain PCM. The length is tested before the cast below reads the block.
    if (!IsEqualGUID(*mt.Type(), MEDIATYPE_Audio) || !IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_PCM) ||
        !IsEqualGUID(*mt.FormatType(), FORMAT_WaveFormatEx) || mt.FormatLength() < sizeof(WAVEFORMATEX) - 2)
        return false;
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
    // The block alignment must be exactly two bytes per channel, 4 for stereo, since EncodePcm
    // works out its frame count from that.
    if (wf->wFormatTag != WAVE_FORMAT_PCM || wf->wBitsPerSample != 16 || wf->nChannels < 1 || wf->nChannels > 8 ||
        wf->nSamplesPerSec < 8000 || wf->nSamplesPerSec > 192000 || wf->nBlockAlign != wf->nChannels * 2)
        return false;
    rate = int(wf->nSamplesPerSec);
    channels = wf->nChannels;
    return true;
}
} // namespace

// MERIT_DO_NOT_USE keeps the graph builder from picking the filter by itself; an application has
// to add it. The 2 must match the length of kEncoderPins.
const AMOVIESETUP_FILTER g_InterVideoEncoderSetup = {&CLSID_InterVideoVideoEncoder, TVX_INTERVIDEO_ENCODER_NAME,
                                                     MERIT_DO_NOT_USE, 2, kEncoderPins};
const AMOVIESETUP_FILTER g_InterVideoMuxSetup = {&CLSID_InterVideoMultiplexer, TVX_INTERVIDEO_MUX_NAME,
                                                 MERIT_DO_NOT_USE, 3, kMuxPins};
const AMOVIESETUP_FILTER g_InterVideoWriterSetup = {&CLSID_InterVideoFileWriter, TVX_INTERVIDEO_WRITER_NAME,
                                                    MERIT_DO_NOT_USE, 1, kWriterPins};
// The entry of null pointers ends the list.
const TvxFilterCategory g_InterVideoEncoderCategory[] = {{&CLSID_VideoCompressorCategory, nullptr, nullptr},
                                                         {nullptr, nullptr, nullptr}};

// ---------------------------------------------------------------- video encoder

CIvEncoderInput::CIvEncoderInput(CInterVideoEncoder* filter, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin(L"IV encoder input", filter, lock, hr, L"Input"), m_pEnc(filter)
{}

// Runs the same test that Pause and the output pin's GetMediaType rely on, so an accepted type
// also yields encoder parameters. The parameters themselves are thrown away here.
HRESULT CIvEncoderInput::CheckMediaType(const CMediaType* mt)
{
    tvx::enc::VideoParams p;
    return mt && m_pEnc->ParamsOf(*mt, p) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The base class checks state and flushing first. Anything but S_OK, such as S_FALSE during a
// flush, goes back to the source and the sample isn't encoded. Encoding and delivery then run on
// the caller's thread.
STDMETHODIMP CIvEncoderInput::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_pEnc->Encode(sample);
}

STDMETHODIMP CIvEncoderInput::EndOfStream()
{
    // S_FALSE means a flush is under way: the end of stream is swallowed and reported as success.
    // Being stopped or in error is passed back.
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    return m_pEnc->Ended();
}

// The base class closes the input before the flush goes downstream. The stream lock is not taken
// here: Encode may hold it while waiting in delivery, and the downstream flush is what lets it
// return.
STDMETHODIMP CIvEncoderInput::BeginFlush()
{
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (m_pEnc->m_pOutput->IsConnected())
        m_pEnc->m_pOutput->DeliverBeginFlush();
    return hr;
}

// Order matters: wait for a running Encode by taking the stream lock, empty the encoder, end the
// flush downstream, and only then reopen the input.
STDMETHODIMP CIvEncoderInput::EndFlush()
{
    {
        CAutoLock lock(&m_pEnc->m_streamLock);
        // Packets drained here belong to the time before the flush, so they are discarded instead
        // of delivered.
        std::vector<tvx::enc::Packet> dropped;
        m_pEnc->m_encoder.Flush(dropped);
        m_pEnc->m_discontinuity = true;
    }
    if (m_pEnc->m_pOutput->IsConnected())
        m_pEnc->m_pOutput->DeliverEndFlush();
    return CBaseInputPin::EndFlush();
}

CIvEncoderOutput::CIvEncoderOutput(CInterVideoEncoder* filter, CCritSec* lock, HRESULT* hr)
    : CBaseOutputPin(L"IV encoder output", filter, lock, hr, L"Output"), m_pEnc(filter)
{}

HRESULT CIvEncoderOutput::CheckMediaType(const CMediaType* mt)
{
    if (!mt)
        return E_POINTER;
    // Only major type and subtype are compared; the format block is not looked at.
    return IsEqualGUID(*mt->Type(), MEDIATYPE_Video) && IsEqualGUID(*mt->Subtype(), TVX_MEDIASUBTYPE_MPEG2_VIDEO)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

// Offers a single type computed from the input's connection, so the input has to be connected
// before the output can propose anything.
HRESULT CIvEncoderOutput::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!m_pEnc->m_pInput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    tvx::enc::VideoParams p;
    if (!m_pEnc->ParamsOf(m_pEnc->m_pInput->CurrentMediaType(), p))
        return E_UNEXPECTED;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&TVX_MEDIASUBTYPE_MPEG2_VIDEO);
    mt->SetFormatType(&FORMAT_VideoInfo2);
    auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    // Frame time in 100 ns units: 25/1 gives 400000 and 30000/1001 gives 333666, rounded down. The
    // LL keeps the product in 64 bits; 10000000 * 1001 would overflow an int.
    v->AvgTimePerFrame = 10000000LL * p.rateDen / p.rateNum;
    v->dwBitRate = DWORD(p.bitRate);
    v->dwPictAspectRatioX = 4;
    v->dwPictAspectRatioY = 3;
    v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v->bmiHeader.biWidth = p.width;
    v->bmiHeader.biHeight = p.height;
    // Compressed pictures differ in size and depend on one another, so the type says both; Deliver
    // marks the key pictures as sync points.
    mt->SetVariableSize();
    mt->SetTemporalCompression(true);
    return S_OK;
}

// Asks for at least 1 MiB per buffer because Deliver fails on a packet that doesn't fit. An
// average picture at 6 Mbit/s and 25 frames per second is about 30,000 bytes, which leaves wide
// room for large key pictures.
HRESULT CIvEncoderOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = std::max<long>(request->cBuffers, 4);
    request->cbBuffer = std::max<long>(request->cbBuffer, 1 << 20);
    request->cbAlign = std::max<long>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less than was asked, so the granted size is checked
    // as well.
    return actual.cbBuffer < (1 << 20) ? E_FAIL : S_OK;
}

CUnknown* CInterVideoEncoder::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CInterVideoEncoder(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CInterVideoEncoder::CInterVideoEncoder(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(TVX_INTERVIDEO_ENCODER_NAME, outer, &m_filterLock, CLSID_InterVideoVideoEncoder, hr)
{
    // Both pins share the filter's lock and report their own failures through hr. If only one can
    // be allocated, the destructor still frees it.
    m_pInput = new (std::nothrow) CIvEncoderInput(this, &m_filterLock, hr);
    m_pOutput = new (std::nothrow) CIvEncoderOutput(this, &m_filterLock, hr);
    if ((!m_pInput || !m_pOutput) && hr)
        *hr = E_OUTOFMEMORY;
}

CInterVideoEncoder::~CInterVideoEncoder()
{
    // Pins pass their reference counting to the filter, so the filter deletes them itself.
    // Deleting a null pointer does nothing.
    delete m_pInput;
    delete m_pOutput;
}

const AMOVIESETUP_FILTER* CInterVideoEncoder::GetSetupData()
{
    return &g_InterVideoEncoderSetup;
}

CBasePin* CInterVideoEncoder::GetPin(int n)
{
    return n == 0 ? static_cast<CBasePin*>(m_pInput) : n == 1 ? static_cast<CBasePin*>(m_pOutput) : nullptr;
}

// The type check, the offered output type and Pause all read the input format through here, which
// keeps the three in agreement.
bool CInterVideoEncoder::ParamsOf(const CMediaType& mt, tvx::enc::VideoParams& p) const
{
    if (!IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo) || mt.FormatLength() < sizeof(VIDEOINFOHEADER))
        return false;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
    const GUID& sub = *mt.Subtype();
    if (!IsEqualGUID(*mt.Type(), MEDIATYPE_Video) ||
        !(IsEqualGUID(sub, MEDIASUBTYPE_UYVY) || IsEqualGUID(sub, MEDIASUBTYPE_YUY2) ||
          IsEqualGUID(sub, MEDIASUBTYPE_RGB24)))
        return false;
    // A negative biHeight marks top-down rows, so its magnitude is what the range check sees.
    const long w = vih->bmiHeader.biWidth,
               h = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    if (w < 16 || h < 16 || w > 1920 || h > 1152)
        return false;
    p.codec = tvx::enc::VideoCodec::Mpeg2;
    // Clears the lowest bit to make the encoded size even: 721 becomes 720. Encode still passes
    // the source's own size, and the encoder scales between the two.
    p.width = int(w) & ~1;
    p.height = int(h) & ~1;
    // MPEG-2's rates: the nearest of 25 and 29.97 by the type's frame time.
    const REFERENCE_TIME frame = vih->AvgTimePerFrame;
    // The limit lies between 333667 (29.97 frames per second) and 400000 (25). Shorter times such
    // as 166667 also become 29.97, while zero or negative ones fall to 25.
    if (frame > 0 && frame < 370000) {
        p.rateNum = 30000;
        p.rateDen = 1001;
    } else {
        p.rateNum = 25;
        p.rateDen = 1;
    }
    p.gop = 12;
    p.constantRate = true;
    p.bitRate = kBitRate;
    return true;
}

STDMETHODIMP CInterVideoEncoder::Pause()
{
    CAutoLock lock(&m_filterLock);
    // Only the step out of Stopped opens the encoder; pausing a running graph keeps it with the
    // pictures it holds. With no input connected the filter pauses without an encoder.
    if (m_State == State_Stopped && m_pInput->IsConnected()) {
        CAutoLock s(&m_streamLock);
        tvx::enc::VideoParams p;
        if (!ParamsOf(m_pInput->CurrentMediaType(), p) || !m_encoder.Open(p))
            return E_FAIL;
        m_discontinuity = true;
    }
    // Comes last: until the base class leaves Stopped, the input pin turns samples away, so none
    // can meet an encoder that isn't open. A failure above leaves the filter stopped.
    return CBaseFilter::Pause();
}

// Holds the stream lock through encoding and delivery, so Pause, EndFlush and Ended wait until the
// sample is finished.
HRESULT CInterVideoEncoder::Encode(IMediaSample* sample)
{
    CAutoLock lock(&m_streamLock);
    REFERENCE_TIME start = 0, stop = 0;
    BYTE* data = nullptr;
    const long size = sample->GetActualDataLength();
    // A sample with a start but no stop time passes, since GetTime then returns a success code and
    // stop isn't used. A length beyond the buffer is treated like an empty sample.
    if (FAILED(sample->GetTime(&start, &stop)) || FAILED(sample->GetPointer(&data)) || !data || size <= 0 ||
        size > sample->GetSize())
        return S_OK; // untimed or empty: dropped
    const CMediaType& mt = m_pInput->CurrentMediaType();
    // This cast relies on ParamsOf having checked the format's kind and length when the pin was
    // connected.
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
    tvx::enc::RawPicture pic;
    pic.data = data;
    pic.size = size_t(size);
    pic.width = vih->bmiHeader.biWidth;
    pic.height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    const GUID& sub = *mt.Subtype();
    pic.layout = IsEqualGUID(sub, MEDIASUBTYPE_UYVY)   ? tvx::enc::PixelLayout::UYVY
                 : IsEqualGUID(sub, MEDIASUBTYPE_YUY2) ? tvx::enc::PixelLayout::YUY2
                                                       : tvx::enc::PixelLayout::RGB24;
    // Also fills in the stride, with rows padded to 4 bytes: RGB24 at width 718 has 2154 bytes of
    // pixels and a stride of 2156. A result of zero drops the picture.
    if (!tvx::enc::RawPictureBytes(pic.layout, pic.width, pic.height, &pic.stride))
        return S_OK;
    std::vector<tvx::enc::Packet> packets;
    // The result is not passed on: a refused picture doesn't stop the source. The list may also be
    // empty because the codec is still holding pictures, and Deliver then returns S_OK.
    m_encoder.Encode(pic, start, packets);
    return Deliver(packets);
}

// Call with the stream lock held, as Encode and Ended do, because m_discontinuity is read and
// cleared here. The first result other than S_OK ends the loop and the remaining packets are lost;
// the result tells the source to stop sending.
HRESULT CInterVideoEncoder::Deliver(const std::vector<tvx::enc::Packet>& packets)
{
    if (!m_pOutput->IsConnected())
        return S_OK;
    for (const tvx::enc::Packet& p : packets) {
        IMediaSample* out = nullptr;
        // Waits until downstream gives back a buffer, and fails once the allocator has been
        // decommitted.
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* dst = nullptr;
        out->GetPointer(&dst);
        if (!dst || long(p.data.size()) > out->GetSize()) {
            // The buffer must be released on this path too, or the allocator would be one short
            // from then on.
            out->Release();
            return E_FAIL;
        }
        memcpy(dst, p.data.data(), p.data.size());
        out->SetActualDataLength(long(p.data.size()));
        REFERENCE_TIME start = p.start, stop = p.stop;
        out->SetTime(&start, &stop);
        out->SetSyncPoint(p.key ? TRUE : FALSE);
        // Marks just the first packet after a start or a flush; the flag is cleared even if the
        // delivery then fails.
        out->SetDiscontinuity(m_discontinuity ? TRUE : FALSE);
        m_discontinuity = false;
        hr = m_pOutput->Deliver(out);
        out->Release();
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

// Packets still held must go out ahead of the end of stream. The result of Deliver is ignored, so
// the end of stream is sent even when the tail is refused.
HRESULT CInterVideoEncoder::Ended()
{
    CAutoLock lock(&m_streamLock);
    std::vector<tvx::enc::Packet> tail;
    m_encoder.Flush(tail);
    Deliver(tail);
    return m_pOutput->IsConnected() ? m_pOutput->DeliverEndOfStream() : S_OK;
}

// ---------------------------------------------------------------- multiplexer

CUnknown* CInterVideoMultiplexer::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CInterVideoMultiplexer(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CInterVideoMultiplexer::CInterVideoMultiplexer(IUnknown* outer, HRESULT* hr)
    : CZorirPsMuxer(TVX_INTERVIDEO_MUX_NAME, outer, CLSID_InterVideoMultiplexer, hr)
{}

const AMOVIESETUP_FILTER* CInterVideoMultiplexer::GetSetupData()
{
    return &g_InterVideoMuxSetup;
}

// Uses the same test as EncodePcm, so a PCM type accepted here is one that can be encoded there.
bool CInterVideoMultiplexer::TakesPcm(const CMediaType& mt)
{
    int rate = 0, channels = 0;
    return Pcm16(mt, rate, channels);
}

STDMETHODIMP CInterVideoMultiplexer::Pause()
{
    {
        CAutoLock lock(&m_filterLock);
        // The encoder is opened whether or not the audio input carries PCM. If that fails, the
        // muxer's own Pause is not reached.
        if (m_State == State_Stopped) {
            CAutoLock p(&m_pcmLock);
            tvx::enc::AudioParams ap; // Layer II, 48 kHz, stereo, 192 kbit/s
            if (!m_audio.Open(ap))
                return E_FAIL;
        }
    }
    return CZorirPsMuxer::Pause();
}

// Appends finished Layer II units to out. Samples that are untimed, empty or of an unreadable type
// are dropped with S_OK, so the stream goes on.
HRESULT CInterVideoMultiplexer::EncodePcm(IMediaSample* sample, std::vector<AudioUnit>& out)
{
    CAutoLock lock(&m_pcmLock);
    int rate = 0, channels = 0;
    if (!Pcm16(m_pAudio->CurrentMediaType(), rate, channels))
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    BYTE* data = nullptr;
    const long size = sample->GetActualDataLength();
    if (FAILED(sample->GetTime(&start, &stop)) || FAILED(sample->GetPointer(&data)) || !data || size <= 0 ||
        size > sample->GetSize())
        return S_OK;
    std::vector<tvx::enc::Packet> packets;
    // Bytes become frames by dividing by two bytes per channel: 4096 bytes of stereo are 1024
    // frames. Bytes that don't fill a whole frame are cut off by the division.
    m_audio.Encode(reinterpret_cast<const int16_t*>(data), size_t(size) / (2 * size_t(channels)), rate, channels, start,
                   packets);
    // The data is moved, not copied, and the packet's stop time is left behind; a unit carries
    // only its start.
    for (tvx::enc::Packet& p : packets)
        out.push_back({std::move(p.data), p.start});
    return S_OK;
}

// Drains the encoder's remaining sound into out, under the same lock as EncodePcm.
void CInterVideoMultiplexer::FlushPcm(std::vector<AudioUnit>& out)
{
    CAutoLock lock(&m_pcmLock);
    std::vector<tvx::enc::Packet> packets;
    m_audio.Flush(packets);
    for (tvx::enc::Packet& p : packets)
        out.push_back({std::move(p.data), p.start});
}

// ---------------------------------------------------------------- file writer

CIvWriterInput::CIvWriterInput(CInterVideoFileWriter* filter, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin(L"IV writer input", filter, lock, hr, L"In"), m_pWriter(filter)
{}

HRESULT CIvWriterInput::CheckMediaType(const CMediaType* mt)
{
    // Any subtype of a byte stream is taken, which is wider than the program stream named at
    // registration.
    return mt && IsEqualGUID(*mt->Type(), MEDIATYPE_Stream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CIvWriterInput::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_pWriter->Write(sample);
}

STDMETHODIMP CIvWriterInput::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    {
        // Data is forced to disk before EC_COMPLETE tells the application that the recording is
        // done. The lock keeps Stop from closing the handle meanwhile; the file itself stays open
        // until Stop.
        CAutoLock lock(&m_pWriter->m_fileLock);
        if (m_pWriter->m_file != INVALID_HANDLE_VALUE)
            FlushFileBuffers(m_pWriter->m_file);
    }
    return m_pWriter->NotifyEvent(EC_COMPLETE, S_OK, 0);
}

CUnknown* CInterVideoFileWriter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CInterVideoFileWriter(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CInterVideoFileWriter::CInterVideoFileWriter(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(TVX_INTERVIDEO_WRITER_NAME, outer, &m_filterLock, CLSID_InterVideoFileWriter, hr)
{
    m_pInput = new (std::nothrow) CIvWriterInput(this, &m_filterLock, hr);
    if (!m_pInput && hr)
        *hr = E_OUTOFMEMORY;
}

CInterVideoFileWriter::~CInterVideoFileWriter()
{
    // Covers a filter released without having been stopped.
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    delete m_pInput;
}

STDMETHODIMP CInterVideoFileWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IFileSinkFilter))
        return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CInterVideoFileWriter::GetSetupData()
{
    return &g_InterVideoWriterSetup;
}

STDMETHODIMP CInterVideoFileWriter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*)
{
    return SetSinkFileName(name, m_filterLock, m_State, m_name);
}

STDMETHODIMP CInterVideoFileWriter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt)
{
    return GetSinkFileName(name, mt, m_filterLock, m_name);
}

// Opens the file only when leaving Stopped, so pausing and resuming continues the same file.
// CREATE_ALWAYS empties an existing file, so running again after a stop starts it over. Without a
// file name Pause fails.
STDMETHODIMP CInterVideoFileWriter::Pause()
{
    CAutoLock lock(&m_filterLock);
    if (m_State == State_Stopped) {
        if (m_name.empty())
            return E_FAIL;
        CAutoLock f(&m_fileLock);
        m_file = CreateFileW(m_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE)
            return HRESULT_FROM_WIN32(GetLastError());
    }
    return CBaseFilter::Pause();
}

// The base class stops first, so the pin refuses new samples before the file closes. A Write
// already past that check either finishes under the file lock or finds the invalid handle and
// returns S_FALSE.
STDMETHODIMP CInterVideoFileWriter::Stop()
{
    CAutoLock lock(&m_filterLock);
    HRESULT hr = CBaseFilter::Stop();
    CAutoLock f(&m_fileLock);
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    return hr;
}

// Appends bytes in order of arrival; sample times play no part.
HRESULT CInterVideoFileWriter::Write(IMediaSample* sample)
{
    BYTE* data = nullptr;
    const long size = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || !data || size <= 0 || size > sample->GetSize())
        return S_OK;
    CAutoLock lock(&m_fileLock);
    if (m_file == INVALID_HANDLE_VALUE)
        return S_FALSE;
    DWORD put = 0;
    // A short write counts as a failure. The application hears of it through EC_ERRORABORT, the
    // upstream filter through E_FAIL.
    if (!WriteFile(m_file, data, DWORD(size), &put, nullptr) || put != DWORD(size)) {
        NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(GetLastError()), 0);
        return E_FAIL;
    }
    return S_OK;
}
