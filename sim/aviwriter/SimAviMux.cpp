/*
 * Joins picture and sound streams into one AVI byte stream. Pause builds a fresh AviLayout from
 * the connected inputs, then each sample passes from an input's Receive to Chunk, which has the
 * layout place it and the output deliver it at that offset. When the last connected input ends, or
 * at Stop, Finish adds the index and replaces the header, once per run. m_muxLock guards the
 * layout and the run flags, m_filterLock the pins and settings; where both are held, m_filterLock
 * is taken first.
 */
#include "SimAviMux.h"

#include <dvdmedia.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "DsComPtr.h"

using tvx::avi::AviLayout;
using tvx::avi::StreamFormat;

namespace {

// The BITMAPINFOHEADER of a picture type and the frame time before it.
const BITMAPINFOHEADER* PictureHeader(const CMediaType& mt, REFERENCE_TIME* frameTime, size_t* bytes)
{
    // Offset of the BITMAPINFOHEADER within the format block, which differs between the two
    // layouts.
    size_t at = 0;
    if (IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo))
        at = offsetof(VIDEOINFOHEADER, bmiHeader);
    else if (IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo2))
        at = offsetof(VIDEOINFOHEADER2, bmiHeader);
    else
        return nullptr;
    // The length is checked before any field of the header is read.
    if (!mt.Format() || mt.FormatLength() < at + sizeof(BITMAPINFOHEADER))
        return nullptr;
    const auto* head = reinterpret_cast<const BITMAPINFOHEADER*>(mt.Format() + at);
    // biSize may cover more than the basic header but must stay inside the block. A negative
    // height, meaning a top-down picture, is let through; a negative width is not.
    if (head->biSize < sizeof(BITMAPINFOHEADER) || head->biSize > mt.FormatLength() - at || head->biWidth <= 0 ||
        head->biHeight == 0)
        return nullptr;
    // Both layouts keep the frame time at the same place.
    static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == offsetof(VIDEOINFOHEADER2, AvgTimePerFrame));
    memcpy(frameTime, mt.Format() + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), sizeof *frameTime);
    *bytes = mt.FormatLength() - at;
    return head;
}

// Returns a pointer into the media type's own format block, valid only as long as that block, and
// sets the count of bytes worth copying. A zero block size or byte rate is refused because they
// become the stream's scale and rate, which AddStream wants above zero.
const WAVEFORMATEX* SoundFormat(const CMediaType& mt, size_t* bytes)
{
    if (!IsEqualGUID(*mt.FormatType(), FORMAT_WaveFormatEx) || !mt.Format() || mt.FormatLength() < 16)
        return nullptr;
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
    if (wf->nBlockAlign == 0 || wf->nAvgBytesPerSec == 0 || wf->nChannels == 0)
        return nullptr;
    // A block may stop after the 16 bytes before cbSize, so cbSize is read only when the block is
    // long enough to hold it. Its claim is then cut to the real length: 18 bytes with a cbSize of
    // 22 give 18, not 40.
    size_t n = 16;
    if (mt.FormatLength() >= sizeof(WAVEFORMATEX))
        n = std::min<size_t>(mt.FormatLength(), sizeof(WAVEFORMATEX) + wf->cbSize);
    *bytes = n;
    return wf;
}

// Turns a media type into the layout's stream description, or answers false. Both CheckMediaType
// and Pause use it, so a type accepted at connection is read the same way when the run starts.
bool StreamOf(const CMediaType& mt, StreamFormat* out)
{
    size_t bytes = 0;
    if (IsEqualGUID(*mt.Type(), MEDIATYPE_Video)) {
        REFERENCE_TIME frame = 0;
        const BITMAPINFOHEADER* head = PictureHeader(mt, &frame, &bytes);
        if (!head)
            return false;
        out->video = true;
        const auto* p = reinterpret_cast<const uint8_t*>(head);
        out->format.assign(p, p + bytes);
        // Sets the four little-endian bytes of biSize to 40; bytes after the basic header stay in
        // the format as extra data.
        out->format[0] = uint8_t(sizeof(BITMAPINFOHEADER)); // biSize: what the header holds, not the extras
        out->format[1] = out->format[2] = out->format[3] = 0;
        out->handler = head->biCompression;
        out->width = head->biWidth;
        out->height = head->biHeight;
        // The frame time counts 100 ns units, so 400000 over 10000000 is 25 pictures a second. A
        // time that is missing or does not fit 32 bits falls back to 25.
        if (frame > 0 && frame < 0xFFFFFFFFll) {
            out->scale = uint32_t(frame);
            out->rate = 10000000;
        } else {
            out->scale = 1;
            out->rate = 25;
        }
        return true;
    }
    if (IsEqualGUID(*mt.Type(), MEDIATYPE_Audio)) {
        const WAVEFORMATEX* wf = SoundFormat(mt, &bytes);
        if (!wf)
            return false;
        const auto* p = reinterpret_cast<const uint8_t*>(wf);
        out->format.assign(p, p + bytes);
        // Rate over scale gives blocks per second: 192000 bytes a second in blocks of 4 make
        // 48000.
        out->scale = wf->nBlockAlign;
        out->rate = wf->nAvgBytesPerSec;
        out->sampleSize = wf->nBlockAlign;
        return true;
    }
    return false;
}

} // namespace

// ----------------------------------------------------------------- input pins

CSimAviMuxInput::CSimAviMuxInput(CSimAviMux* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name)
    : CBaseInputPin(L"AVI Mux input", filter, lock, hr, name), m_pMux(filter)
{}

// Pause hands out stream numbers only when leaving the stopped state, so an input connected later
// would have none for that run.
HRESULT CSimAviMuxInput::CheckConnect(IPin* pin)
{
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    return CBaseInputPin::CheckConnect(pin);
}

HRESULT CSimAviMuxInput::CheckMediaType(const CMediaType* mt)
{
    StreamFormat f;
    return mt && StreamOf(*mt, &f) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Taking this input may use up the last free one, so another is offered once the base class has
// agreed to the connection.
HRESULT CSimAviMuxInput::CompleteConnect(IPin* pin)
{
    HRESULT hr = CBaseInputPin::CompleteConnect(pin);
    if (SUCCEEDED(hr))
        m_pMux->AddFreeInput();
    return hr;
}

HRESULT CSimAviMuxInput::Active()
{
    // The flag is left over from the previous run's end; if it stayed set, InputEnded would close
    // the new file too early.
    m_ended = false;
    return CBaseInputPin::Active();
}

STDMETHODIMP CSimAviMuxInput::Receive(IMediaSample* sample)
{
    // Any answer but S_OK, including the success code S_FALSE, means the sample must not be
    // written, so it goes straight back to the sender.
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_pMux->Chunk(this, sample);
}

STDMETHODIMP CSimAviMuxInput::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    // S_FALSE comes while the pin is flushing: the end is then swallowed with S_OK and the input
    // does not count as ended.
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    m_ended = true;
    return m_pMux->InputEnded();
}

// ----------------------------------------------------------------- output pin

CSimAviMuxOutput::CSimAviMuxOutput(CSimAviMux* filter, CCritSec* lock, HRESULT* hr)
    : CBaseOutputPin(L"AVI Mux output", filter, lock, hr, L"AVI Out")
{}

HRESULT CSimAviMuxOutput::CheckMediaType(const CMediaType* mt)
{
    if (!mt)
        return E_POINTER;
    // GUID_NULL is accepted as well, for a downstream pin that leaves the subtype open.
    return IsEqualGUID(*mt->Type(), MEDIATYPE_Stream) &&
                   (IsEqualGUID(*mt->Subtype(), MEDIASUBTYPE_Avi) || IsEqualGUID(*mt->Subtype(), GUID_NULL))
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSimAviMuxOutput::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Stream);
    mt->SetSubtype(&MEDIASUBTYPE_Avi);
    mt->SetVariableSize();
    return S_OK;
}

HRESULT CSimAviMuxOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // These are lower limits: a larger request from downstream is kept.
    request->cBuffers = std::max<long>(request->cBuffers, 4);
    request->cbBuffer = std::max<long>(request->cbBuffer, CSimAviMux::kBufferBytes);
    request->cbAlign = std::max<long>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // The allocator may grant smaller buffers than asked for, which is fine because DeliverAt cuts
    // by each buffer's real size; only buffers without room are refused.
    return actual.cbBuffer <= 0 ? E_FAIL : S_OK;
}

// Splits the data over as many samples as it needs. With buffers of 262144 bytes, 600000 bytes go
// out as 262144, 262144 and 75712. Anything but S_OK from downstream ends the loop, so the rest of
// the data is not sent.
HRESULT CSimAviMuxOutput::DeliverAt(int64_t offset, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        IMediaSample* out = nullptr;
        HRESULT hr = GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* p = nullptr;
        out->GetPointer(&p);
        // A negative buffer size is raised to 0 before the cast, which would otherwise turn it
        // into a huge number. A piece of 0 is then an error, since the loop would never end.
        const size_t piece = std::min(size - done, size_t(std::max<long>(out->GetSize(), 0)));
        if (!p || piece == 0) {
            out->Release();
            return E_FAIL;
        }
        memcpy(p, data + done, piece);
        out->SetActualDataLength(long(piece));
        // The times are byte positions, not clock times, and the stop is the position just after
        // the piece.
        REFERENCE_TIME start = offset + int64_t(done), stop = start + int64_t(piece);
        out->SetTime(&start, &stop);
        out->SetSyncPoint(TRUE);
        hr = Deliver(out);
        out->Release();
        if (hr != S_OK)
            return hr;
        done += piece;
    }
    return S_OK;
}

// --------------------------------------------------------------------- filter

CUnknown* CSimAviMux::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CSimAviMux(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CSimAviMux::CSimAviMux(IUnknown* outer, HRESULT* hr) : CBaseFilter(L"AVI Mux", outer, &m_filterLock, CLSID_AviDest, hr)
{
    m_output.reset(new (std::nothrow) CSimAviMuxOutput(this, &m_filterLock, hr));
    if (!m_output && hr)
        *hr = E_OUTOFMEMORY;
    // Gives the new filter its first input; later ones come from CompleteConnect.
    AddFreeInput();
}

CSimAviMux::~CSimAviMux() = default;

STDMETHODIMP CSimAviMux::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IConfigInterleaving))
        return GetInterface(static_cast<IConfigInterleaving*>(this), ppv);
    if (IsEqualIID(riid, IID_IConfigAviMux))
        return GetInterface(static_cast<IConfigAviMux*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CSimAviMux::GetPinCount()
{
    CAutoLock lock(&m_filterLock);
    return int(m_inputs.size()) + 1;
}

CBasePin* CSimAviMux::GetPin(int n)
{
    CAutoLock lock(&m_filterLock);
    if (n >= 0 && n < int(m_inputs.size()))
        return m_inputs[size_t(n)].get();
    // The output comes after the inputs, so its number moves up whenever an input is added: with
    // two inputs it is 2.
    return n == int(m_inputs.size()) ? m_output.get() : nullptr;
}

// Adds an input only if all present ones are connected and the limit of eight is not reached.
// Failing to create one is not reported; the filter goes on with the inputs it has.
void CSimAviMux::AddFreeInput()
{
    CAutoLock lock(&m_filterLock);
    if (int(m_inputs.size()) >= AviLayout::kMaxStreams)
        return;
    for (const auto& pin : m_inputs)
        if (!pin->IsConnected())
            return;
    wchar_t name[16];
    swprintf(name, 16, L"Input %02d", int(m_inputs.size()) + 1);
    HRESULT hr = S_OK;
    std::unique_ptr<CSimAviMuxInput> pin(new (std::nothrow) CSimAviMuxInput(this, &m_filterLock, &hr, name));
    if (!pin || FAILED(hr))
        return;
    m_inputs.push_back(std::move(pin));
    // Lets pin enumerators notice that the list has changed.
    IncrementPinVersion();
}

STDMETHODIMP CSimAviMux::Pause()
{
    CAutoLock lock(&m_filterLock);
    // Only a start from the stopped state begins a new file; pausing a running graph keeps the
    // layout and its chunks. This comes before the base class's Pause, which activates the pins,
    // so the layout is ready when samples arrive.
    if (m_State == State_Stopped) {
        CAutoLock mux(&m_muxLock);
        m_layout.reset(new (std::nothrow) AviLayout);
        if (!m_layout)
            return E_OUTOFMEMORY;
        for (const auto& pin : m_inputs) {
            // An input that is unconnected, or that AddStream refuses, keeps -1, and Chunk turns
            // its samples away with S_FALSE.
            pin->m_stream = -1;
            StreamFormat f;
            if (pin->IsConnected() && StreamOf(pin->CurrentMediaType(), &f))
                pin->m_stream = m_layout->AddStream(f);
        }
        m_headerSent = m_failed = false;
        m_finished = false;
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CSimAviMux::Stop()
{
    CAutoLock lock(&m_filterLock);
    // Read before the base class stops the filter and changes m_State.
    const bool wasActive = m_State != State_Stopped;
    HRESULT hr = CBaseFilter::Stop();
    if (wasActive) {
        CAutoLock mux(&m_muxLock);
        // Runs after the pins are inactive, hence false: samples can no longer carry the index. If
        // all inputs had already ended, this does nothing.
        Finish(false);
    }
    return hr;
}

// Writes one sample as one chunk. The lock is held through delivery, so chunks from inputs on
// different threads reach the output whole and in the order of their offsets.
HRESULT CSimAviMux::Chunk(CSimAviMuxInput* pin, IMediaSample* sample)
{
    BYTE* data = nullptr;
    const long size = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || !data || size < 0 || size > sample->GetSize())
        return E_INVALIDARG;
    CAutoLock mux(&m_muxLock);
    if (!m_layout || m_finished || pin->m_stream < 0 || !m_output->IsConnected())
        return S_FALSE;
    if (m_failed)
        return S_FALSE;
    HRESULT hr = S_OK;
    if (!m_headerSent) {
        // This first header has no chunk counts yet and holds the place for the final one. The
        // flag is set only after delivery, so a failure is tried again with the next sample.
        const std::vector<uint8_t> header = m_layout->Header();
        hr = m_output->DeliverAt(0, header.data(), header.size());
        if (FAILED(hr))
            return hr;
        m_headerSent = true;
    }
    // Chunk header, data and one spare byte for padding. For 5 data bytes all 14 are sent; for 6,
    // the buffer has 15 and 14 are sent.
    std::vector<uint8_t> chunk(8 + size_t(size) + 1);
    uint32_t pad = 0;
    const int64_t at =
        m_layout->AddChunk(pin->m_stream, uint32_t(size), sample->IsSyncPoint() == S_OK, chunk.data(), &pad);
    if (at < 0) {
        // The file is full: the run ends here, reported once.
        m_failed = true;
        // m_failed makes later samples of every input end early, so the event goes out once per
        // run. Finish can still close the file, as AddChunk kept room for the index.
        NotifyEvent(EC_ERRORABORT, STG_E_MEDIUMFULL, 0);
        return S_FALSE;
    }
    memcpy(chunk.data() + 8, data, size_t(size));
    chunk[8 + size_t(size)] = 0;
    return m_output->DeliverAt(at, chunk.data(), 8 + size_t(size) + pad);
}

// Called for each input that ends; only the call that finds all connected inputs ended goes on.
// The filter lock is released before the mux lock is taken, so the two are not held together here.
HRESULT CSimAviMux::InputEnded()
{
    {
        CAutoLock lock(&m_filterLock);
        for (const auto& pin : m_inputs)
            if (pin->IsConnected() && !pin->m_ended)
                return S_OK;
    }
    {
        CAutoLock mux(&m_muxLock);
        Finish(true);
    }
    // The end goes downstream after Finish, because the index and header may themselves be sent as
    // samples.
    return m_output->DeliverEndOfStream();
}

// The caller holds m_muxLock. `running` tells whether samples can still be delivered.
void CSimAviMux::Finish(bool running)
{
    if (!m_layout || m_finished)
        return;
    // Set before anything is written, so a second call, such as Stop after the inputs have ended,
    // does nothing.
    m_finished = true;
    if (!m_output->IsConnected())
        return;
    const std::vector<uint8_t> index = m_layout->Index();
    const std::vector<uint8_t> header = m_layout->Header();
    TvxComPtr<IStream> stream;
    // IStream is preferred because it also works after Stop. The index goes to the end of the
    // chunks, and the header, whose size never changes, exactly covers the first one.
    if (stream.QueryFrom(m_output->GetConnected(), IID_IStream) == S_OK && stream) {
        LARGE_INTEGER at;
        at.QuadPart = int64_t(m_layout->End());
        ULONG done = 0;
        if (stream->Seek(at, STREAM_SEEK_SET, nullptr) == S_OK)
            stream->Write(index.data(), ULONG(index.size()), &done);
        at.QuadPart = 0;
        if (stream->Seek(at, STREAM_SEEK_SET, nullptr) == S_OK)
            stream->Write(header.data(), ULONG(header.size()), &done);
        stream->Commit(STGC_DEFAULT);
    } else if (running) {
        m_output->DeliverAt(int64_t(m_layout->End()), index.data(), index.size());
        m_output->DeliverAt(0, header.data(), header.size());
    }
}

// ------------------------------------------------------------------- settings

STDMETHODIMP CSimAviMux::put_Mode(InterleavingMode mode)
{
    if (mode < INTERLEAVE_NONE || mode > INTERLEAVE_NONE_BUFFERED)
        return E_INVALIDARG;
    CAutoLock lock(&m_filterLock);
    m_mode = mode;
    return S_OK;
}

STDMETHODIMP CSimAviMux::get_Mode(InterleavingMode* mode)
{
    if (!mode)
        return E_POINTER;
    CAutoLock lock(&m_filterLock);
    *mode = m_mode;
    return S_OK;
}

STDMETHODIMP CSimAviMux::put_Interleaving(const REFERENCE_TIME* interleave, const REFERENCE_TIME* preroll)
{
    // Both values are checked before either is stored, so a refused call changes nothing. A null
    // pointer leaves that setting as it is.
    if ((interleave && *interleave < 0) || (preroll && *preroll < 0))
        return E_INVALIDARG;
    CAutoLock lock(&m_filterLock);
    if (interleave)
        m_interleave = *interleave;
    if (preroll)
        m_preroll = *preroll;
    return S_OK;
}

STDMETHODIMP CSimAviMux::get_Interleaving(REFERENCE_TIME* interleave, REFERENCE_TIME* preroll)
{
    if (!interleave || !preroll)
        return E_POINTER;
    CAutoLock lock(&m_filterLock);
    *interleave = m_interleave;
    *preroll = m_preroll;
    return S_OK;
}

STDMETHODIMP CSimAviMux::SetMasterStream(LONG stream)
{
    // Accepts -1, the initial value, and 0 to 7, whether or not such an input is connected.
    if (stream < -1 || stream >= AviLayout::kMaxStreams)
        return E_INVALIDARG;
    CAutoLock lock(&m_filterLock);
    m_master = stream;
    return S_OK;
}

STDMETHODIMP CSimAviMux::GetMasterStream(LONG* stream)
{
    if (!stream)
        return E_POINTER;
    CAutoLock lock(&m_filterLock);
    *stream = m_master;
    return S_OK;
}

STDMETHODIMP CSimAviMux::SetOutputCompatibilityIndex(BOOL on)
{
    CAutoLock lock(&m_filterLock);
    // Only stored and given back: Finish writes the 'idx1' index whatever the value.
    m_compatibilityIndex = on;
    return S_OK;
}

STDMETHODIMP CSimAviMux::GetOutputCompatibilityIndex(BOOL* on)
{
    if (!on)
        return E_POINTER;
    CAutoLock lock(&m_filterLock);
    *on = m_compatibilityIndex;
    return S_OK;
}
