/*
 * Turns the simulated card's current picture and tone into live DirectShow streams: video, line-21
 * byte pairs, raw VBI and PCM sound. One worker loop paces them all by asking the derived stream
 * for Interval(), fetching a buffer, stamping it and letting Produce() fill it before delivery.
 * The media type and buffer size agreed at connection must come first, since Interval() and
 * Produce() for video and sound work from them. What is rendered comes from the owning filter's
 * CurrentPicture(), read afresh for each sample, so a change of reception shows up without a
 * restart. Frame rate and offered formats follow the reception table's standard.
 */
#include "SimCardStreams.h"

#include <dvdmedia.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMinWidth = 80, kMinHeight = 60, kMaxWidth = 720, kMaxHeight = 576;
constexpr int kGranularityX = 8, kGranularityY = 2;
// Times are in 100 ns units, so these limits run from 333667 (about 29.97 frames a second) to
// 10000000 (one frame a second).
constexpr REFERENCE_TIME kMinFrameTime = 333667, kMaxFrameTime = 10000000;
constexpr unsigned kAudioRate = 48000;
constexpr REFERENCE_TIME kAudioInterval = 200000; // 20 ms a sample

bool IsOurVideo(const GUID& subtype)
{
    return IsEqualGUID(subtype, MEDIASUBTYPE_YUY2) || IsEqualGUID(subtype, MEDIASUBTYPE_UYVY);
}

} // namespace

// Gives the length of one frame in 100 ns units: 333667 for 525-line standards, 400000 (25 frames
// a second) for the others.
REFERENCE_TIME SimFrameTime(uint32_t standard)
{
    return SimStandardIs525(standard) ? 333667 : 400000;
}

// --- the live loop

CSimLiveStream::CSimLiveStream(CSimCardFilter* filter, HRESULT* hr, const wchar_t* name, const GUID& category)
    : CSourceStream(L"simulated capture stream", hr, filter, name), m_card(filter), m_category(category)
{}

// Interfaces added by a stream are answered here and the rest go to the base class. Each derived
// override must end by calling its parent, or the interfaces added lower down stop being found.
STDMETHODIMP CSimLiveStream::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

// The answer comes from the category given at construction, which is how graph-building code tells
// capture, preview, caption and VBI pins apart. The instance data is ignored.
STDMETHODIMP CSimLiveStream::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataLen, DWORD* returned)
{
    return SimPinCategoryGet(m_category, set, id, data, dataLen, returned);
}

STDMETHODIMP CSimLiveStream::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    return SimPinCategorySupported(set, id, support);
}

// Samples are due at the run's start plus their index times the interval;
// a stream that falls behind drops what it missed, as live sources do.
HRESULT CSimLiveStream::DoBufferProcessingLoop()
{
    DWORD command;
    bool running = false;
    // startMs and first form the pacing origin: sample number first was due at startMs. index
    // counts on across pauses and late restarts within one call, and begins at 0 again when the
    // loop is entered anew.
    uint64_t startMs = 0, index = 0, first = 0;
    do {
        // CheckRequest only peeks at a pending command. It stays pending, and the request handle
        // stays signalled, until Reply is called.
        while (!CheckRequest(&command)) {
            // The worker also lives while the filter is paused, but nothing is delivered then.
            // Waiting on the request handle instead of sleeping lets a stop command end the wait
            // at once. Clearing running makes the next run take a new origin, so paused time does
            // not count as lateness.
            if (m_card->State() != State_Running) {
                running = false;
                WaitForSingleObject(GetRequestHandle(), 20);
                continue;
            }
            // 10000 units are 1 ms, the resolution of the tick arithmetic below. The floor keeps a
            // tiny or zero interval from making every sample due at the same moment.
            const REFERENCE_TIME interval = std::max<REFERENCE_TIME>(Interval(), 10000);
            const uint64_t now = GetTickCount64();
            if (!running) {
                running = true;
                startMs = now;
                first = index;
            }
            // Multiplying before dividing keeps rounding errors from adding up: at 333667 units
            // the third sample after the origin is due at 1001001 / 10000 = 100 ms, not 3 x 33 =
            // 99.
            uint64_t dueMs = startMs + static_cast<uint64_t>((index - first) * interval / 10000);
            // The stream may run late by four intervals, 133 ms at 333667 units, and catches up by
            // sending samples without waiting. Beyond that the origin moves to now.
            if (now > dueMs + 4 * interval / 10000) {
                // Behind: start counting again from now.
                startMs = now;
                // index itself does not jump, so the content goes on from the next number after a
                // gap. Making first equal to it also marks this sample as a discontinuity below.
                first = index;
                dueMs = now;
            }
            if (dueMs > now) {
                // The wait is cut to 50 ms so that a long interval, up to a second for video, does
                // not delay noticing that the filter has left the running state.
                WaitForSingleObject(GetRequestHandle(), static_cast<DWORD>(std::min<uint64_t>(dueMs - now, 50)));
                continue;
            }
            IMediaSample* sample = nullptr;
            // This fails, for example, once the allocator is decommitted during a stop. index is
            // left alone, so the same sample is tried again after a short wait unless a command
            // arrives.
            if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
                WaitForSingleObject(GetRequestHandle(), 10);
                continue;
            }
            CRefTime streamTime;
            REFERENCE_TIME start = static_cast<REFERENCE_TIME>(index - first) * interval;
            // With a reference clock the stamp is the actual stream time at this moment. Without
            // one StreamTime fails, and the stamp stays the sample's nominal offset from the
            // pacing origin.
            if (SUCCEEDED(m_card->StreamTime(streamTime)))
                start = streamTime;
            REFERENCE_TIME stop = start + interval;
            sample->SetTime(&start, &stop);
            sample->SetSyncPoint(TRUE);
            sample->SetDiscontinuity(index == first ? TRUE : FALSE);
            const bool filled = Produce(sample, index);
            // The number is used up even when Produce fails, so one sample that cannot be filled
            // is skipped and the pacing carries on.
            ++index;
            HRESULT hr = filled ? Deliver(sample) : S_OK;
            sample->Release();
            // Anything but S_OK means that downstream refuses more data, S_FALSE included. Leaving
            // the loop returns the worker to the base class's thread procedure, which waits for
            // the next command.
            if (hr != S_OK)
                return S_OK;
        }
        // A stop is deliberately left without a reply: the base class's thread procedure fetches
        // the still pending command after this loop returns and answers it. Replying here as well
        // would consume it.
        if (command == CMD_RUN || command == CMD_PAUSE)
            Reply(S_OK);
        else if (command != CMD_STOP)
            Reply(static_cast<DWORD>(E_UNEXPECTED));
    } while (command != CMD_STOP);
    return S_FALSE;
}

// --- video

CSimVideoStream::CSimVideoStream(CSimCardFilter* filter, HRESULT* hr, const wchar_t* name, const GUID& category)
    : CSimLiveStream(filter, hr, name, category)
{}

STDMETHODIMP CSimVideoStream::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IAMStreamConfig))
        return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return CSimLiveStream::NonDelegatingQueryInterface(riid, ppv);
}

// Builds a packed 4:2:2 type at two bytes a pixel, so 720 x 480 gives 691200 bytes. If the format
// block cannot be allocated, the type is left without one, and CheckMediaType rejects it.
void CSimVideoStream::MakeType(const GUID& subtype, int width, int height, REFERENCE_TIME frameTime,
                               CMediaType* mt) const
{
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&subtype);
    mt->SetFormatType(&FORMAT_VideoInfo);
    mt->SetTemporalCompression(FALSE);
    const long image = width * height * 2;
    mt->SetSampleSize(image);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih)
        return;
    memset(vih, 0, sizeof *vih);
    vih->AvgTimePerFrame = frameTime;
    // Computed in double because the product, about 5.5e13 for a 720 x 480 frame, does not fit 32
    // bits. The result there is about 165.7 million bits a second.
    vih->dwBitRate = static_cast<DWORD>(static_cast<double>(image) * 8 * 10000000.0 / frameTime);
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 16;
    // For these subtypes the first field of the GUID is the FOURCC code itself.
    vih->bmiHeader.biCompression = subtype.Data1;
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(image);
}

// Once SetFormat has stored a format it is the only one offered. Before that there are two, YUY2
// then UYVY, at full size for the standard in use. The order matters, since GetFormat reports
// position 0 on an unconnected pin.
HRESULT CSimVideoStream::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    CAutoLock lock(m_pLock);
    if (m_formatSet) {
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *mt = m_format;
        return S_OK;
    }
    if (position > 1)
        return VFW_S_NO_MORE_ITEMS;
    const std::shared_ptr<const SimReception> reception = SimCurrentReception();
    const bool is525 = SimStandardIs525(reception->standard);
    MakeType(position == 0 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_UYVY, kMaxWidth, is525 ? 480 : kMaxHeight,
             SimFrameTime(reception->standard), mt);
    return S_OK;
}

// Judges a type by the fixed limits above, not by the stored format or the current standard. A
// width of 704 passes and 700 does not, as it is no multiple of 8. The lower height limit also
// shuts out negative heights. Zero for image size or frame time means unspecified and is accepted;
// SetFormat and Interval() fill in the frame time.
HRESULT CSimVideoStream::CheckMediaType(const CMediaType* mt)
{
    if (!mt || !IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !IsOurVideo(mt->subtype) ||
        !IsEqualGUID(mt->formattype, FORMAT_VideoInfo) || !mt->pbFormat || mt->cbFormat < sizeof(VIDEOINFOHEADER))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    const long w = vih->bmiHeader.biWidth, h = vih->bmiHeader.biHeight;
    if (w < kMinWidth || w > kMaxWidth || w % kGranularityX || h < kMinHeight || h > kMaxHeight || h % kGranularityY)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (vih->bmiHeader.biSizeImage && vih->bmiHeader.biSizeImage < static_cast<DWORD>(w * h * 2))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (vih->AvgTimePerFrame && (vih->AvgTimePerFrame < kMinFrameTime || vih->AvgTimePerFrame > kMaxFrameTime))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// The base-class connection sequence runs CheckMediaType first, which is what makes reading
// pbFormat as a VIDEOINFOHEADER valid here. The log tells capture from preview by the first letter
// of the pin's name, so renaming a pin can change the recorded text.
HRESULT CSimVideoStream::SetMediaType(const CMediaType* mt)
{
    const HRESULT hr = CSimLiveStream::SetMediaType(mt);
    if (SUCCEEDED(hr))
        m_card->Record("Connect " + std::string(Name()[0] == L'C' ? "Capture " : "Preview ") +
                       (IsEqualGUID(mt->subtype, MEDIASUBTYPE_UYVY) ? "UYVY " : "YUY2 ") +
                       std::to_string(reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader.biWidth) + "x" +
                       std::to_string(reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader.biHeight));
    return hr;
}

// Runs after the type is agreed, because the size comes from m_mt. The downstream pin's larger
// wishes are kept, and an allocator that grants less than one full image fails the connection.
HRESULT CSimVideoStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat);
    if (!vih)
        return E_UNEXPECTED;
    const long image = vih->bmiHeader.biWidth * std::abs(vih->bmiHeader.biHeight) * 2;
    request->cBuffers = std::max(request->cBuffers, 4L);
    request->cbBuffer = std::max(request->cbBuffer, image);
    request->cbAlign = std::max(request->cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer >= image ? S_OK : E_FAIL;
}

STDMETHODIMP CSimVideoStream::SetFormat(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    // A deep copy, so the corrections below do not touch the caller's structure. vih points into
    // this copy and stays valid for the log line after m_format has taken its own.
    CMediaType mt(*pmt);
    if (CheckMediaType(&mt) != S_OK)
        return VFW_E_INVALIDMEDIATYPE;
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    if (!vih->AvgTimePerFrame)
        vih->AvgTimePerFrame = SimFrameTime(SimCurrentReception()->standard);
    // The caller's image size is replaced, since CheckMediaType lets zero or a larger value
    // through: 320 x 240 always becomes 153600.
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(vih->bmiHeader.biWidth * vih->bmiHeader.biHeight * 2);
    {
        CAutoLock lock(m_pLock);
        // A connected pin can change format only while stopped; an unconnected one can at any
        // time. The format is stored before the reconnection below, so GetMediaType already offers
        // only this one while the pins negotiate.
        if (!IsStopped() && IsConnected())
            return VFW_E_NOT_STOPPED;
        m_format = mt;
        m_formatSet = true;
    }
    m_card->Record("SetFormat " + std::to_string(vih->bmiHeader.biWidth) + "x" +
                   std::to_string(vih->bmiHeader.biHeight) + " " + std::to_string(vih->AvgTimePerFrame));
    // A connected pin takes the new format through a reconnection.
    if (IsConnected())
        return m_card->ReconnectPin(this, &m_format);
    return S_OK;
}

// Reports the agreed type when connected, else the first one GetMediaType would offer. That call
// takes the same lock again, which a critical section allows on one thread. The caller owns the
// returned type and must free it.
STDMETHODIMP CSimVideoStream::GetFormat(AM_MEDIA_TYPE** out)
{
    if (!out)
        return E_POINTER;
    CMediaType mt;
    {
        CAutoLock lock(m_pLock);
        if (IsConnected())
            mt = m_mt;
        else if (GetMediaType(0, &mt) != S_OK)
            return E_FAIL;
    }
    *out = CreateMediaType(&mt);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The count must match the indexes GetStreamCaps accepts, and size tells the caller how large a
// buffer to pass there.
STDMETHODIMP CSimVideoStream::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    *count = 2;
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

// Index 0 is YUY2 and 1 is UYVY, as in GetMediaType, but a format stored by SetFormat does not
// narrow this list. The ranges come from the same constants that CheckMediaType enforces, so what
// is advertised is also accepted.
STDMETHODIMP CSimVideoStream::GetStreamCaps(int index, AM_MEDIA_TYPE** out, BYTE* capsBytes)
{
    if (!out || !capsBytes)
        return E_POINTER;
    if (index < 0 || index > 1)
        return S_FALSE;
    const std::shared_ptr<const SimReception> reception = SimCurrentReception();
    const bool is525 = SimStandardIs525(reception->standard);
    CMediaType mt;
    MakeType(index == 0 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_UYVY, kMaxWidth, is525 ? 480 : kMaxHeight,
             SimFrameTime(reception->standard), &mt);
    VIDEO_STREAM_CONFIG_CAPS caps{};
    caps.guid = FORMAT_VideoInfo;
    caps.VideoStandard = kSimAllStandards;
    // The input size follows the standard, while the output limit below stays at 576 lines for
    // every standard, as CheckMediaType does not look at the standard either.
    caps.InputSize = {kMaxWidth, is525 ? 480 : kMaxHeight};
    caps.MinCroppingSize = {kMinWidth, kMinHeight};
    caps.MaxCroppingSize = caps.InputSize;
    caps.CropGranularityX = kGranularityX;
    caps.CropGranularityY = kGranularityY;
    caps.CropAlignX = 2;
    caps.CropAlignY = 2;
    caps.MinOutputSize = {kMinWidth, kMinHeight};
    caps.MaxOutputSize = {kMaxWidth, kMaxHeight};
    caps.OutputGranularityX = kGranularityX;
    caps.OutputGranularityY = kGranularityY;
    caps.StretchTapsX = caps.StretchTapsY = 1;
    caps.ShrinkTapsX = caps.ShrinkTapsY = 1;
    caps.MinFrameInterval = kMinFrameTime;
    caps.MaxFrameInterval = kMaxFrameTime;
    // One smallest frame a second at 16 bits a pixel, 76800. The upper figure, 720 x 576 x 16 x 30
    // = 199065600, still fits a LONG.
    caps.MinBitsPerSecond = kMinWidth * kMinHeight * 16;
    caps.MaxBitsPerSecond = static_cast<LONG>(kMaxWidth * kMaxHeight * 16 * 30);
    memcpy(capsBytes, &caps, sizeof caps);
    *out = CreateMediaType(&mt);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// An agreed type may carry a frame time of zero. The standard's own rate then applies, read on
// each call so that it follows the reception table.
REFERENCE_TIME CSimVideoStream::Interval()
{
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat);
    return vih && vih->AvgTimePerFrame ? vih->AvgTimePerFrame : SimFrameTime(SimCurrentReception()->standard);
}

// Renders straight into the sample with rows of w * 2 bytes and no padding. The size check must
// come before rendering, as the renderer is given no buffer length. A false result makes the loop
// drop the frame.
bool CSimVideoStream::Produce(IMediaSample* sample, uint64_t index)
{
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.pbFormat);
    BYTE* data = nullptr;
    if (!vih || FAILED(sample->GetPointer(&data)))
        return false;
    const int w = vih->bmiHeader.biWidth, h = std::abs(vih->bmiHeader.biHeight);
    const bool uyvy = IsEqualGUID(m_mt.subtype, MEDIASUBTYPE_UYVY);
    const size_t size = static_cast<size_t>(w) * h * 2;
    if (static_cast<size_t>(sample->GetSize()) < size)
        return false;
    const SimPictureSourceInfo info = m_card->CurrentPicture();
    if (!RenderSimFrame(data, static_cast<size_t>(w) * 2, w, h, uyvy ? SIM_PIXEL_UYVY : SIM_PIXEL_YUY2,
                        static_cast<uint32_t>(index), info.picture))
        return false;
    // Works in place on the finished pixels, so it has to follow the rendering and needs to know
    // the byte order.
    m_card->ApplyProcAmp(data, static_cast<size_t>(w) * 2, w, h, uyvy);
    // The buffer may be larger than the image, so the real length has to be set.
    sample->SetActualDataLength(static_cast<long>(size));
    return true;
}

// --- line-21 byte pairs

CSimCaptionStream::CSimCaptionStream(CSimCardFilter* filter, HRESULT* hr, const wchar_t* name)
    : CSimLiveStream(filter, hr, name, PIN_CATEGORY_CC)
{}

HRESULT CSimCaptionStream::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_AUXLine21Data);
    mt->SetSubtype(&MEDIASUBTYPE_Line21_BytePair);
    mt->SetFormatType(&FORMAT_None);
    mt->SetSampleSize(2);
    return S_OK;
}

HRESULT CSimCaptionStream::CheckMediaType(const CMediaType* mt)
{
    return mt && IsEqualGUID(mt->majortype, MEDIATYPE_AUXLine21Data) &&
                   IsEqualGUID(mt->subtype, MEDIASUBTYPE_Line21_BytePair)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

// Takes whatever size the allocator grants; Produce checks for the two bytes itself.
HRESULT CSimCaptionStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = std::max(request->cBuffers, 8L);
    request->cbBuffer = std::max(request->cbBuffer, 2L);
    request->cbAlign = std::max(request->cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
}

REFERENCE_TIME CSimCaptionStream::Interval()
{
    return SimFrameTime(SimCurrentReception()->standard);
}

bool CSimCaptionStream::Produce(IMediaSample* sample, uint64_t index)
{
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || sample->GetSize() < 2)
        return false;
    const SimPictureSourceInfo info = m_card->CurrentPicture();
    if (info.picture.state == SIM_PICTURE_NO_SIGNAL) {
        data[0] = data[1] = 0x80; // null pairs
    } else {
        SimCaptionPair(info.picture.caption, index, data);
    }
    sample->SetActualDataLength(2);
    return true;
}

// --- raw VBI

CSimVbiStream::CSimVbiStream(CSimCardFilter* filter, HRESULT* hr) : CSimLiveStream(filter, hr, L"VBI", PIN_CATEGORY_VBI)
{}

HRESULT CSimVbiStream::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&KSDATAFORMAT_TYPE_VBI);
    mt->SetSubtype(&KSDATAFORMAT_SUBTYPE_RAW8);
    mt->SetFormatType(&KSDATAFORMAT_SPECIFIER_VBI);
    // Two fields of 8-bit samples, one byte each. DecideBufferSize and Produce repeat this
    // product, so the three must change together.
    const DWORD size = kSimVbiSamplesPerLine * kSimVbiLinesPerField * 2;
    mt->SetSampleSize(size);
    auto* vbi = reinterpret_cast<KS_VBIINFOHEADER*>(mt->AllocFormatBuffer(sizeof(KS_VBIINFOHEADER)));
    if (!vbi)
        return E_OUTOFMEMORY;
    memset(vbi, 0, sizeof *vbi);
    const uint32_t standard = SimCurrentReception()->standard;
    vbi->StartLine = kSimVbiStartLine;
    // EndLine is inclusive, hence the minus one.
    vbi->EndLine = kSimVbiStartLine + kSimVbiLinesPerField - 1;
    vbi->SamplingFrequency = 28636360;
    vbi->VideoStandard = standard;
    vbi->SamplesPerLine = kSimVbiSamplesPerLine;
    vbi->StrideInBytes = kSimVbiSamplesPerLine;
    vbi->BufferSize = size;
    return S_OK;
}

// A null format type is accepted as well, and the contents of a format block are not examined, so
// Produce relies on the fixed layout and never reads m_mt.
HRESULT CSimVbiStream::CheckMediaType(const CMediaType* mt)
{
    if (!mt || !IsEqualGUID(mt->majortype, KSDATAFORMAT_TYPE_VBI) ||
        !IsEqualGUID(mt->subtype, KSDATAFORMAT_SUBTYPE_RAW8))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!IsEqualGUID(mt->formattype, KSDATAFORMAT_SPECIFIER_VBI) && !IsEqualGUID(mt->formattype, GUID_NULL))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CSimVbiStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = std::max(request->cBuffers, 4L);
    request->cbBuffer =
        std::max(request->cbBuffer, static_cast<long>(kSimVbiSamplesPerLine * kSimVbiLinesPerField * 2));
    request->cbAlign = std::max(request->cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
}

REFERENCE_TIME CSimVbiStream::Interval()
{
    return SimFrameTime(SimCurrentReception()->standard);
}

bool CSimVbiStream::Produce(IMediaSample* sample, uint64_t index)
{
    BYTE* data = nullptr;
    const long size = kSimVbiSamplesPerLine * kSimVbiLinesPerField * 2;
    if (FAILED(sample->GetPointer(&data)) || sample->GetSize() < size)
        return false;
    // The whole buffer is filled first because allocator buffers are reused: without this, an
    // earlier caption would remain when the signal is lost.
    memset(data, 16, static_cast<size_t>(size));
    const SimPictureSourceInfo info = m_card->CurrentPicture();
    if (info.picture.state != SIM_PICTURE_NO_SIGNAL) {
        uint8_t pair[2];
        SimCaptionPair(info.picture.caption, index, pair);
        SimWriteVbiLine21(data + (21 - kSimVbiStartLine) * kSimVbiSamplesPerLine, pair);
    }
    sample->SetActualDataLength(size);
    return true;
}

// --- sound

CSimAudioStream::CSimAudioStream(CSimCardFilter* filter, HRESULT* hr, const wchar_t* name)
    : CSimLiveStream(filter, hr, name, PIN_CATEGORY_CAPTURE)
{}

STDMETHODIMP CSimAudioStream::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IAMBufferNegotiation))
        return GetInterface(static_cast<IAMBufferNegotiation*>(this), ppv);
    return CSimLiveStream::NonDelegatingQueryInterface(riid, ppv);
}

// Offers a single format, 48 kHz stereo at 16 bits. A frame is therefore 4 bytes and a second
// 192000, the figures the buffer arithmetic below is built on.
HRESULT CSimAudioStream::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetSampleSize(4);
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!wf)
        return E_OUTOFMEMORY;
    wf->wFormatTag = WAVE_FORMAT_PCM;
    wf->nChannels = 2;
    wf->nSamplesPerSec = kAudioRate;
    wf->wBitsPerSample = 16;
    wf->nBlockAlign = 4;
    wf->nAvgBytesPerSec = kAudioRate * 4;
    wf->cbSize = 0;
    return S_OK;
}

HRESULT CSimAudioStream::CheckMediaType(const CMediaType* mt)
{
    if (!mt || !IsEqualGUID(mt->majortype, MEDIATYPE_Audio) || !IsEqualGUID(mt->subtype, MEDIASUBTYPE_PCM) ||
        !IsEqualGUID(mt->formattype, FORMAT_WaveFormatEx) || !mt->pbFormat || mt->cbFormat < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
    return wf->nChannels == 2 && wf->nSamplesPerSec == kAudioRate && wf->wBitsPerSample == 16 ? S_OK
                                                                                              : VFW_E_TYPE_NOT_ACCEPTED;
}

// Each positive field suggested earlier wins over the downstream pin's request; zero or negative
// counts as no preference. The default chunk is 192000 x 200000 / 10000000 = 3840 bytes, or 20 ms.
HRESULT CSimAudioStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    const long chunk = static_cast<long>(kAudioRate * 4 * kAudioInterval / 10000000);
    request->cBuffers = m_suggested.cBuffers > 0 ? m_suggested.cBuffers : std::max(request->cBuffers, 8L);
    request->cbBuffer = m_suggested.cbBuffer > 0 ? m_suggested.cbBuffer : std::max(request->cbBuffer, chunk);
    request->cbAlign = m_suggested.cbAlign > 0 ? m_suggested.cbAlign : std::max(request->cbAlign, 4L);
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // Rounded down to whole 4-byte frames, so 1001 granted bytes count as 1000. Interval() paces
    // the stream by this value.
    m_bufferBytes = actual.cbBuffer / 4 * 4;
    return m_bufferBytes >= 4 ? S_OK : E_FAIL;
}

// Must be called before the pin connects, because the suggestion is only read in DecideBufferSize.
STDMETHODIMP CSimAudioStream::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props)
{
    if (!props)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    m_suggested = *props;
    m_card->Record("SuggestAllocatorProperties " + std::to_string(props->cBuffers) + " " +
                   std::to_string(props->cbBuffer) + " " + std::to_string(props->cbAlign) + " " +
                   std::to_string(props->cbPrefix));
    return S_OK;
}

STDMETHODIMP CSimAudioStream::GetAllocatorProperties(ALLOCATOR_PROPERTIES* props)
{
    if (!props)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetProperties(props);
}

// A sample holds the sound of its interval, or what fits the buffer.
REFERENCE_TIME CSimAudioStream::Interval()
{
    // A buffer of 1920 bytes holds 480 frames and gives 100000 units, 10 ms. One of 7680 bytes
    // would last 40 ms but is capped at 20, leaving part of it unused.
    const long bytes = m_bufferBytes ? m_bufferBytes : static_cast<long>(kAudioRate * 4 * kAudioInterval / 10000000);
    const REFERENCE_TIME t = static_cast<REFERENCE_TIME>(bytes / 4) * 10000000 / kAudioRate;
    return std::min(t, kAudioInterval);
}

bool CSimAudioStream::Produce(IMediaSample* sample, uint64_t)
{
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)))
        return false;
    // Both conversions truncate, so the count never exceeds the negotiated buffer: 1000 bytes
    // become 52083 units and then 249 frames. A buffer of a single frame ends up at zero and is
    // refused below.
    const size_t frames = static_cast<size_t>(Interval() * kAudioRate / 10000000);
    if (frames == 0 || static_cast<size_t>(sample->GetSize()) < frames * 4)
        return false;
    const SimPictureSourceInfo info = m_card->CurrentPicture();
    // The position in the tone comes from m_samples rather than the loop's index, since the number
    // of frames in a sample depends on the buffer. It advances only after rendering, so a skipped
    // sample leaves no jump in the tone's position.
    RenderSimTone(reinterpret_cast<int16_t*>(data), frames, m_samples, kAudioRate, info.tone);
    m_samples += frames;
    sample->SetActualDataLength(static_cast<long>(frames * 4));
    return true;
}
