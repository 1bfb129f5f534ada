/*
 * Passes video samples downstream, in place or through a copy, and on the way serves one-shot
 * frame grabs, noise reduction and band blanking. CheckInputType vets the type, StartStreaming
 * derives the sizes that Receive and the kernels work with, and Receive takes either a plain path
 * or a noise path, with Transform doing the grab and DeliverOut the sending. The noise path keeps
 * two counted samples because m_ctx holds raw pointers into their buffers. The grab request, the
 * sample times and the mixer pointer each have their own critical section.
 */
#include "SnapShotFilter.h"

#include <commctrl.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "FrameOps.h"
#include "SnapCpuFeatures.h"

using namespace tvxsnap;

namespace {

// The settings every snapshot filter reads once: HKCU "Software\Telvix\Common".
DWORD ReadCommonSetting(const wchar_t* name, DWORD fallback)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Telvix\\Common", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return fallback;
    DWORD value = 0, type = 0, size = sizeof value;
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : fallback;
}

// The video sizes the filter offers, and the copy GetVideoSizes publishes.
const int kVideoSizes[18] = {0,
                             (160 << 16) | 120,
                             (176 << 16) | 144,
                             (320 << 16) | 240,
                             (352 << 16) | 240,
                             (352 << 16) | 288,
                             (352 << 16) | 480,
                             (352 << 16) | 576,
                             (360 << 16) | 240,
                             (360 << 16) | 288,
                             (384 << 16) | 288,
                             (480 << 16) | 480,
                             (480 << 16) | 576,
                             (640 << 16) | 240,
                             (640 << 16) | 480,
                             (720 << 16) | 288,
                             (720 << 16) | 480,
                             (720 << 16) | 576};
// Guards the two variables below, which the filters of a process share. Until a connected filter
// publishes the table they describe one entry of 0. Sizes are packed as width << 16 | height, so
// 720 x 576 is 0x02D00240.
std::mutex g_sizesLock;
int g_publishedSizes[18] = {};
int g_publishedCount = 1;

// The picture header of a VIDEOINFOHEADER or VIDEOINFOHEADER2 block; null for
// any other block or one too short for its kind.
const BITMAPINFOHEADER* PictureHeader(const AM_MEDIA_TYPE& mt)
{
    if (!mt.pbFormat)
        return nullptr;
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
    return nullptr;
}

int FormatOf(const GUID& subtype)
{
    if (IsEqualGUID(subtype, MEDIASUBTYPE_UYVY))
        return kFormatUyvy;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2))
        return kFormatYuy2;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24))
        return kFormatRgb24;
    return -1;
}

// Largest picture the kernels take (half height at most 2048).
constexpr LONG kMaxSide = 4096;

// Replaces a counted reference. The new sample is referenced before the old one is released, so
// putting the sample a slot already holds cannot drop its last reference.
void Put(IMediaSample*& slot, IMediaSample* sample)
{
    if (sample)
        sample->AddRef();
    if (slot)
        slot->Release();
    slot = sample;
}

} // namespace

CUnknown* CSnapShotFilter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CSnapShotFilter(outer, hr);
    if (!f && hr)
        *hr = E_OUTOFMEMORY;
    return f;
}

CSnapShotFilter::CSnapShotFilter(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter(L"Telvix SnapShot", outer, TVX_CLSID_TvixSnapShot, hr, true)
{
    const DWORD diff = ReadCommonSetting(L"Diff", 0x03000100);
    const DWORD trim = ReadCommonSetting(L"Trim", 0x00080008);
    // The high word of Diff, times 256, is the limit SettleHolds compares with: the default
    // 0x03000100 gives 0x300 << 8 = 196608.
    m_settleThreshold = (diff >> 16) << 8;
    m_trimX = int((trim >> 16) & 0xFE);
    m_trimY = int(trim & 0xFFFE);
    m_bandLines = m_trimY.load();
    m_features = GetCpuFeatures();
    m_ctx.features = m_features;
    InitCommonControls();
}

CSnapShotFilter::~CSnapShotFilter()
{
    if (m_outputAllocator)
        m_outputAllocator->Release();
    if (m_privateAllocator)
        m_privateAllocator->Release();
    ReleaseHistory();
    SetMixer(nullptr);
}

STDMETHODIMP CSnapShotFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (IsEqualIID(riid, TVX_IID_ITvixSnapShot))
        return GetInterface(static_cast<ITvixSnapShot*>(this), ppv);
    if (IsEqualIID(riid, TVX_IID_ITvixSnapShotTrim))
        return GetInterface(static_cast<ITvixSnapShotTrim*>(this), ppv);
    if (IsEqualIID(riid, TVX_IID_IMixerPinConfig))
        return GetInterface(static_cast<IMixerPinConfig*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

CTransformInputPin* CSnapShotFilter::CreateInputPin(HRESULT* hr)
{
    return new (std::nothrow) CSnapShotInputPin(this, hr);
}

CTransformOutputPin* CSnapShotFilter::CreateOutputPin(HRESULT* hr)
{
    return new (std::nothrow) CSnapShotOutputPin(this, hr);
}

HRESULT CSnapShotFilter::CheckInputType(const CMediaType* mt)
{
    const int format = FormatOf(mt->subtype);
    // A refused subtype leaves 0 here rather than -1. A checked type need not end up connected, so
    // StartStreaming sets the index again from the current type.
    m_formatIndex = format < 0 ? 0 : format;
    if (format < 0)
        return E_FAIL;
    // The sizes of every frame come from this block: only the two video
    // headers, with a picture the kernels can take.
    const BITMAPINFOHEADER* bi = PictureHeader(*mt);
    if (!bi)
        return E_FAIL;
    // A negative height marks a top-down picture, so the limits apply to its magnitude.
    const LONG h = bi->biHeight < 0 ? -bi->biHeight : bi->biHeight;
    if (bi->biWidth <= 0 || bi->biWidth > kMaxSide || h == 0 || h > kMaxSide)
        return E_FAIL;
    if (bi->biBitCount != (format == kFormatRgb24 ? 24 : 16))
        return E_FAIL;
    return S_OK;
}

// Scales the trim, given in lines of a 480-line picture, to this height and rounds up. With a trim
// of 8, 576 lines give (4608 + 479) / 480 = 10, and 480 lines give 8. The result is kept within 0
// .. height, so a negative trim means no band.
int CSnapShotFilter::ComputeBandLines(int height) const
{
    const long long band = (static_cast<long long>(height) * m_trimY + 479) / 480;
    return int(std::max(0LL, std::min<long long>(band, height)));
}

HRESULT CSnapShotFilter::StartStreaming()
{
    SetLastTimes(0, 0);
    m_settleCounter = 0;
    m_ctx.current = m_ctx.previous = m_ctx.output = nullptr;
    m_ctx.reset = 0;
    const CMediaType& mt = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* bi = PictureHeader(mt);
    if (!bi || FormatOf(mt.subtype) < 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    m_formatIndex = FormatOf(mt.subtype);
    m_bytesPerLine = bi->biBitCount * bi->biWidth / 8;
    m_width = bi->biWidth;
    m_biHeight = bi->biHeight;
    m_height = bi->biHeight < 0 ? -bi->biHeight : bi->biHeight;
    m_ctx.bytesPerLine = m_bytesPerLine;
    m_ctx.width = m_width;
    m_ctx.height = m_height;
    m_ctx.halfHeight = std::min(m_height / 2, 2048);
    // Output rows as the input's: 2 x width for 4:2:2, the RGB24 rows whole.
    m_ctx.outputRowStep = m_bytesPerLine;
    m_ctx.formatIndex = m_formatIndex;
    m_historyCount = 0;
    ReleaseHistory();
    m_bandLines = ComputeBandLines(m_height);
    return S_OK;
}

HRESULT CSnapShotFilter::StopStreaming()
{
    // Held frames would keep the upstream's buffers after the stop.
    ReleaseHistory();
    m_ctx.current = m_ctx.previous = m_ctx.output = nullptr;
    return S_OK;
}

// Drops both counted samples. m_ctx.current and m_ctx.previous point into such buffers without a
// reference, which is why StartStreaming and StopStreaming also null them.
void CSnapShotFilter::ReleaseHistory()
{
    Put(m_previous, nullptr);
    Put(m_older, nullptr);
}

void CSnapShotFilter::SetLastTimes(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    CAutoLock lock(&m_csTimes);
    m_lastStart = start;
    m_lastStop = stop;
}

// Gets an output buffer for the sample and, when withPicture is set, fills it at the pitch the
// downstream asked for. The noise path passes false and writes the picture itself. The caller owns
// the returned reference; null means no buffer or no readable data.
IMediaSample* CSnapShotFilter::Copy(IMediaSample* sample, bool withPicture)
{
    // An input type change goes on; otherwise a type the downstream attached
    // to its buffer stays, and tells the line pitch it wants.
    const bool typeChange = (m_pInput->SampleProps()->dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0;
    IMediaSample* out = nullptr;
    if (FAILED(InitializeOutputSample(sample, &out, typeChange)))
        return nullptr;
    // A buffer the downstream handed out with a video type of its own tells
    // the line pitch it wants.
    AM_MEDIA_TYPE* type = nullptr;
    if (out->GetMediaType(&type) == S_OK && type) {
        if (const BITMAPINFOHEADER* bi = PictureHeader(*type)) {
            const LONG w = bi->biWidth < 0 ? -bi->biWidth : bi->biWidth;
            if (w > 0 && w <= kMaxSide)
                m_outputLineWidth = int(w);
        }
        DeleteMediaType(type);
    }
    m_bSampleSkipped = false;
    if (!withPicture)
        return out;

    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    sample->GetPointer(&src);
    out->GetPointer(&dst);
    const LONG length = sample->GetActualDataLength();
    const size_t outSize = size_t(std::max(0L, out->GetSize()));
    if (!src || !dst || length < 0) {
        out->Release();
        return nullptr;
    }
    const size_t row = size_t(RowBytes(m_formatIndex, m_width));
    const bool picture = m_width > 0 && m_height > 0 && size_t(length) >= FrameBytes();
    // Drawn into the received buffer before the copy. Receive has already called Transform, so a
    // grabbed picture does not carry this band.
    if (picture && m_blankBand && m_noiseMode == 0)
        DrawMiddleBand(src, size_t(length), row, m_height);
    if (picture && m_outputLineWidth != 0 && m_outputLineWidth != m_width) {
        // RGB24 rows are rounded up to four bytes: a line width of 722 gives 2166 + 3 = 2169, / 4
        // * 4 = 2168. The 4:2:2 formats take two bytes a pixel, 1444.
        const size_t pitch =
            m_formatIndex == kFormatRgb24 ? (size_t(3) * m_outputLineWidth + 3) / 4 * 4 : size_t(2) * m_outputLineWidth;
        out->SetActualDataLength(LONG(CopyRows(dst, outSize, pitch, src, size_t(length), row, row, m_height)));
    } else {
        const size_t n = std::min(size_t(length), outSize);
        std::memcpy(dst, src, n);
        out->SetActualDataLength(LONG(n));
    }
    return out;
}

// Returns true while a frame should be held back. A frame passes once its difference is within the
// threshold and the test before it found a nonzero one. Each test uses up one count, which bounds
// the wait. Held frames are not stored, so successive ones are compared with the same picture.
bool CSnapShotFilter::SettleHolds(const BYTE* data)
{
    // Difference against the last stored frame over the rows 16 .. height - 17.
    DWORD diff = 0;
    const KernelChoice k = ChoiceFor(m_features);
    // For 576 lines this compares rows 16 to 559. Below 33 lines no row qualifies, the difference
    // stays 0 and frames are held until the count runs out.
    if (m_ctx.current)
        for (int r = 16; r <= m_height - 17; ++r)
            diff += FrameDifference(data + size_t(r) * m_bytesPerLine, m_ctx.current + size_t(r) * m_bytesPerLine,
                                    m_bytesPerLine, k.variant);
    const bool settled = diff <= m_settleThreshold && m_lastDifference != 0;
    m_lastDifference = diff;
    --m_settleCounter;
    return !settled;
}

// Sends the sample on according to the result of Transform. S_FALSE means the sample is dropped
// while the upstream still gets S_OK; other codes go back unchanged. The caller keeps its own
// reference to out.
HRESULT CSnapShotFilter::DeliverOut(IMediaSample* out, HRESULT hr)
{
    if (hr == S_OK) {
        if (m_bSampleSkipped)
            out->SetDiscontinuity(TRUE);
        hr = m_pOutput->Deliver(out);
        m_bSampleSkipped = false;
    } else if (hr == S_FALSE) {
        SkipSample();
        hr = S_OK;
    }
    return hr;
}

// Handles one incoming sample. Other streams pass straight through. The plain path grabs, copies
// if needed and delivers; the noise path first primes two frames of history, may hold frames in
// the settle gate and then runs the kernels. A primed or held frame returns S_OK without being
// delivered, so the upstream keeps sending.
HRESULT CSnapShotFilter::Receive(IMediaSample* sample)
{
    AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    if (props->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->Deliver(sample);
    REFERENCE_TIME start = 0, stop = 0;
    if (sample->GetTime(&start, &stop) == S_OK)
        SetLastTimes(start, stop);
    else
        SetLastTimes(0, 0);

    const bool copying = UsingDifferentAllocators();
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    // The kernels work by the format's sizes and not by the sample's length, so a shorter buffer
    // must not reach them.
    const bool whole = data && m_width > 0 && m_height > 0 && length >= 0 && size_t(length) >= FrameBytes();

    IMediaSample* out = nullptr;
    HRESULT hr = S_OK;
    if (m_noiseMode == 0 || !whole) {
        // Plain path; also a sample shorter than its format, which reaches no
        // kernel, grab or band.
        // The grab of a short frame completes with size 0 without reading it.
        hr = Transform(sample);
        if (copying) {
            out = Copy(sample, true);
            if (!out)
                return E_UNEXPECTED;
        } else {
            out = sample;
            out->AddRef();
        }
        hr = DeliverOut(out, hr);
        out->Release();
        return hr;
    }

    // Settle gate; frames that re-prime the history keep the count.
    if (m_settleArmed != 0 && m_settleCounter > 0 && m_historyCount >= 2 && m_settleThreshold != 0) {
        if (SettleHolds(data))
            return S_OK;
    } else if (m_historyCount >= 2) {
        m_settleCounter = 0;
        m_lastDifference = 0;
    }
    // The order matters: the held frame moves to m_older before the new one takes its slot.
    // m_ctx.current, soon to become previous, points into that older buffer and stays valid
    // through its reference.
    Put(m_older, m_previous);
    Put(m_previous, sample);
    // SetSettleFrames can push the count below zero, so more than two frames may be swallowed
    // here: from -1 it takes three.
    if (m_historyCount < 2) {
        ++m_historyCount;
        m_ctx.previous = m_ctx.current;
        m_ctx.current = data;
        m_ctx.reset = 1;
        return S_OK;
    }

    if (copying) {
        out = Copy(sample, false);
        if (!out)
            return E_UNEXPECTED;
    } else {
        out = sample;
        out->AddRef();
    }
    // One copy of the parameters serves the whole frame, so a SetNoiseFilter call on another
    // thread cannot change them between the two passes.
    const NoiseParameters params = GlobalNoiseParameters().Snapshot();
    const KernelChoice k = ChoiceFor(m_features);
    auto temporalAndField = [&] {
        if (params.adaptiveMode == 1)
            TemporalDenoise(m_ctx, params, k);
        else if (params.adaptiveMode == 2)
            AdaptiveDenoiseShared(m_ctx, params, k);
        // While adaptiveMode is 0 the flag stays set, so the first temporal pass after the mode is
        // switched on finds it.
        m_ctx.reset = params.adaptiveMode != 0 ? 0 : 1;
        FieldFilterPass(m_ctx, params.motionThreshold, k);
    };
    BYTE* outData = nullptr;
    out->GetPointer(&outData);
    const size_t outSize = size_t(std::max(0L, out->GetSize()));
    const size_t row = size_t(m_bytesPerLine);
    size_t outPitch = row;
    // Worked out after Copy, which may just have changed m_outputLineWidth from a type on the
    // buffer.
    const bool pitchChange = out != sample && m_outputLineWidth != 0 && m_outputLineWidth != m_width;
    // The kernels write rows of the input's length, so they go straight into the output only when
    // it is a separate buffer of the same pitch with room for a whole frame.
    if (pitchChange || out == sample || outSize < FrameBytes() || !outData) {
        // In the received buffer, then rows into the output at its pitch.
        m_ctx.previous = m_ctx.current;
        m_ctx.current = m_ctx.output = data;
        temporalAndField();
        // The grab comes after the kernels and before the trim band is filled, so it takes the
        // processed picture.
        hr = Transform(sample);
        if (out != sample && outData) {
            if (pitchChange)
                outPitch = m_formatIndex == kFormatRgb24 ? (size_t(3) * m_outputLineWidth + 3) / 4 * 4
                                                         : size_t(2) * m_outputLineWidth;
            out->SetActualDataLength(LONG(CopyRows(outData, outSize, outPitch, data, size_t(length), row,
                                                   size_t(RowBytes(m_formatIndex, m_width)), m_height)));
        }
    } else {
        m_ctx.output = outData;
        // The old current must move to previous before it is overwritten, or both would name the
        // new frame.
        m_ctx.previous = m_ctx.current;
        m_ctx.current = data;
        temporalAndField();
        // Rows FieldFilterPass leaves (the last of an odd height) come from the
        // processed frame.
        if (2 * m_ctx.halfHeight < m_height)
            std::memcpy(outData + size_t(2 * m_ctx.halfHeight) * row, data + size_t(2 * m_ctx.halfHeight) * row,
                        size_t(m_height - 2 * m_ctx.halfHeight) * row);
        out->SetActualDataLength(LONG(FrameBytes()));
        hr = Transform(out);
    }
    if (m_bandLines > 0 && outData)
        FillTrimBand(outData, std::min(outSize, size_t(std::max(0L, out->GetActualDataLength()))), m_formatIndex,
                     outPitch, m_height, m_bandLines);
    hr = DeliverOut(out, hr);
    out->Release();
    return hr;
}

// Serves a pending GrabFrame request and clears it, so one request takes one picture. The flag is
// first read without the lock to keep frames with no request cheap.
HRESULT CSnapShotFilter::Transform(IMediaSample* sample)
{
    if (!m_grabArmed.load(std::memory_order_acquire))
        return S_OK;
    CAutoLock lock(&m_csGrab);
    // Read again under the lock, because CancelGrab may have withdrawn the request and its buffer
    // since the first look.
    if (!m_grabArmed.load(std::memory_order_relaxed))
        return S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    const GrabResult r = GrabFrameInto(data, size_t(std::max(0L, length)), m_formatIndex, m_width, m_height,
                                       m_biHeight > 0, m_bandLines, m_grabBuffer);
    if (m_grabSize)
        *m_grabSize = r.size;
    m_grabArmed.store(false, std::memory_order_relaxed);
    // The picture and the size before the done flag.
    if (m_grabDone)
        InterlockedExchange(reinterpret_cast<volatile LONG*>(m_grabDone), LONG(r.done));
    m_grabSize = nullptr;
    m_grabBuffer = nullptr;
    m_grabDone = nullptr;
    return S_OK;
}

// Answers in two calls: with values null it writes the entry count, otherwise it copies that many
// ints and leaves count alone. The caller's array must have room for them; 18 ints cover both
// possible counts. A published table stays after a disconnect.
STDMETHODIMP CSnapShotFilter::GetVideoSizes(int* count, int* values)
{
    if (!count)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(g_sizesLock);
    if (m_pInput && m_pInput->IsConnected()) {
        std::memcpy(g_publishedSizes, kVideoSizes, sizeof kVideoSizes);
        g_publishedCount = 18;
    }
    if (!values)
        *count = g_publishedCount;
    else
        std::memcpy(values, g_publishedSizes, size_t(g_publishedCount) * sizeof(int));
    return S_OK;
}

STDMETHODIMP CSnapShotFilter::GetMode(int* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = m_modeWord;
    return S_OK;
}

// While the stored mode is 0 any mode is accepted, otherwise only the same one.
STDMETHODIMP CSnapShotFilter::CheckMode(int mode)
{
    return m_modeWord != 0 && m_modeWord != mode ? E_FAIL : S_OK;
}

// Records where the next picture goes and returns at once; Transform fills the buffer on a later
// frame. The pointers must stay valid until the done flag is written or CancelGrab returns, and a
// second call replaces a request still pending. The release store makes the pointers visible to
// the thread that sees the flag.
STDMETHODIMP CSnapShotFilter::GrabFrame(DWORD* sizeOut, BYTE* buffer, DWORD* doneFlag)
{
    CAutoLock lock(&m_csGrab);
    m_grabSize = sizeOut;
    m_grabBuffer = buffer;
    m_grabDone = doneFlag;
    m_grabArmed.store(true, std::memory_order_release);
    return S_OK;
}

STDMETHODIMP CSnapShotFilter::CancelGrab()
{
    // Waits for a copy in progress: the caller frees the buffer next.
    CAutoLock lock(&m_csGrab);
    m_grabArmed.store(false, std::memory_order_release);
    m_grabSize = nullptr;
    m_grabBuffer = nullptr;
    m_grabDone = nullptr;
    return S_OK;
}

STDMETHODIMP CSnapShotFilter::SetBlankBand(int on)
{
    m_blankBand = on;
    return S_OK;
}

// One group of fields is taken per call: bits 8-15 first, then 24-31, then the rest. 0x00003200
// sets adaptThreshold to 50 and 0x05000000 sets motionThreshold to 5, both switching the noise
// path on. 0x00400021 sets noise mode 1, adaptiveMode 2 and level 64; 0 switches the noise path
// off and keeps the level.
STDMETHODIMP CSnapShotFilter::SetNoiseFilter(DWORD w)
{
    SharedNoiseParameters& p = GlobalNoiseParameters();
    if (w & 0xFF00) {
        m_noiseMode = 1;
        p.adaptThreshold = int((w >> 8) & 0xFF);
    } else if (w & 0xFF000000) {
        m_noiseMode = 1;
        p.motionThreshold = int(w >> 24);
    } else {
        m_noiseMode = int(w & 0xF);
        p.adaptiveMode = int((w >> 4) & 0xF);
        if (w & 0xFF0000)
            p.level = int((w >> 16) & 0xFF);
    }
    return S_OK;
}

// Arms or disarms the settle gate. A positive count given while a wait is running only updates
// m_settleArmed and does not restart it.
STDMETHODIMP CSnapShotFilter::SetSettleFrames(int count)
{
    m_settleArmed = count;
    if (count <= 0) {
        m_settleCounter = 0;
    } else if (m_settleCounter <= 0) {
        // At least two, because the first test sees a last difference of 0 and cannot release a
        // frame.
        m_settleCounter = std::max(count, 2);
        m_lastDifference = 0;
        // Forces the history to be primed anew: from 2 the count drops to -1, so three frames are
        // stored undelivered before the first test.
        m_historyCount -= 3;
    }
    return S_OK;
}

// Odd values move one step towards zero, 7 to 6 and -3 to -2. The band is rescaled at once for the
// current height; before the first start that height is 0 and so is the band.
STDMETHODIMP CSnapShotFilter::SetTrim(int x, int y)
{
    m_trimX = x - x % 2;
    m_trimY = y - y % 2;
    m_bandLines = ComputeBandLines(m_height);
    return S_OK;
}

STDMETHODIMP CSnapShotFilter::GetLastSampleTimes(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (!start || !stop)
        return E_POINTER;
    CAutoLock lock(&m_csTimes);
    *start = m_lastStart;
    *stop = m_lastStop;
    return S_OK;
}

void CSnapShotFilter::SetMixer(IMixerPinConfig* mixer)
{
    CAutoLock lock(&m_csMixer);
    if (mixer)
        mixer->AddRef();
    if (m_mixer)
        m_mixer->Release();
    m_mixer = mixer;
}

// The reference is taken under the lock, so SetMixer on another thread cannot free the object
// while the caller uses it.
IMixerPinConfig* CSnapShotFilter::Mixer()
{
    CAutoLock lock(&m_csMixer);
    if (m_mixer)
        m_mixer->AddRef();
    return m_mixer;
}

// Each forwarder takes a counted mixer, fails with E_FAIL when none is set, makes the call and
// releases. The lock is not held during the call, so a slow downstream does not block SetMixer.
#define TVX_FORWARD_MIXER(call)                                                                                        \
    IMixerPinConfig* mixer = Mixer();                                                                                  \
    if (!mixer)                                                                                                        \
        return E_FAIL;                                                                                                 \
    const HRESULT hr = mixer->call;                                                                                    \
    mixer->Release();                                                                                                  \
    return hr

STDMETHODIMP CSnapShotFilter::SetRelativePosition(DWORD l, DWORD t, DWORD r, DWORD b)
{
    TVX_FORWARD_MIXER(SetRelativePosition(l, t, r, b));
}
STDMETHODIMP CSnapShotFilter::GetRelativePosition(DWORD* l, DWORD* t, DWORD* r, DWORD* b)
{
    TVX_FORWARD_MIXER(GetRelativePosition(l, t, r, b));
}
STDMETHODIMP CSnapShotFilter::SetZOrder(DWORD z)
{
    TVX_FORWARD_MIXER(SetZOrder(z));
}
STDMETHODIMP CSnapShotFilter::GetZOrder(DWORD* z)
{
    TVX_FORWARD_MIXER(GetZOrder(z));
}
STDMETHODIMP CSnapShotFilter::SetColorKey(COLORKEY* key)
{
    TVX_FORWARD_MIXER(SetColorKey(key));
}
STDMETHODIMP CSnapShotFilter::GetColorKey(COLORKEY* key, DWORD* color)
{
    TVX_FORWARD_MIXER(GetColorKey(key, color));
}
STDMETHODIMP CSnapShotFilter::SetBlendingParameter(DWORD v)
{
    TVX_FORWARD_MIXER(SetBlendingParameter(v));
}
STDMETHODIMP CSnapShotFilter::GetBlendingParameter(DWORD* v)
{
    TVX_FORWARD_MIXER(GetBlendingParameter(v));
}
STDMETHODIMP CSnapShotFilter::SetAspectRatioMode(int mode)
{
    TVX_FORWARD_MIXER(SetAspectRatioMode(mode));
}
STDMETHODIMP CSnapShotFilter::GetAspectRatioMode(int* mode)
{
    TVX_FORWARD_MIXER(GetAspectRatioMode(mode));
}
STDMETHODIMP CSnapShotFilter::SetStreamTransparent(BOOL on)
{
    TVX_FORWARD_MIXER(SetStreamTransparent(on));
}
STDMETHODIMP CSnapShotFilter::GetStreamTransparent(BOOL* on)
{
    TVX_FORWARD_MIXER(GetStreamTransparent(on));
}
#undef TVX_FORWARD_MIXER

// By COM convention the caller frees pElems with CoTaskMemFree, which is why the array comes from
// CoTaskMemAlloc.
STDMETHODIMP CSnapShotFilter::GetPages(CAUUID* pages)
{
    if (!pages)
        return E_POINTER;
    pages->cElems = 1;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->pElems[0] = TVX_CLSID_TvixSnapShotPage;
    return S_OK;
}

// Creates the allocator on the first call with create set and keeps it. The result is borrowed,
// and is null when none exists or creation failed.
IMemAllocator* CSnapShotFilter::PrivateAllocator(bool create)
{
    if (!m_privateAllocator && create) {
        HRESULT hr = S_OK;
        auto* a = new (std::nothrow) CMemAllocator(L"snapshot private allocator", nullptr, &hr);
        // A new object starts with no references; the query adds the single one that
        // m_privateAllocator owns.
        if (a && SUCCEEDED(hr))
            a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_privateAllocator));
        else
            delete a;
    }
    return m_privateAllocator;
}

void CSnapShotFilter::ReleasePrivateAllocator()
{
    if (m_privateAllocator)
        m_privateAllocator->Release();
    m_privateAllocator = nullptr;
}

// Referencing the new allocator first keeps it alive when the same one is set twice.
void CSnapShotFilter::SetOutputAllocator(IMemAllocator* a)
{
    if (a)
        a->AddRef();
    if (m_outputAllocator)
        m_outputAllocator->Release();
    m_outputAllocator = a;
}
