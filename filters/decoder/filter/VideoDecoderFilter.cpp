/*
 * Turns compressed MPEG video samples into uncompressed pictures on a DirectShow output pin.
 * Receive feeds each media sample to the engine; decoded pictures go out whole through
 * DeliverPicture, or in strips between BeginStripPicture and EndStripPicture. Both ways pass
 * PrepareOutput, which settles the output size and fetches a buffer, and then StampOutput, which
 * sets the times. Two geometries steer this: m_format is what the stream has, m_announced what the
 * peer was last told. m_csDecoder guards the streaming state, while settings, text and index have
 * locks of their own, taken inside it where both are needed.
 */
#include "VideoDecoderFilter.h"

#include <dvdmedia.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <numeric>

#include "CpuFeatures.h"
#include "DebugTrace.h"
#include "OutputConvert.h"
#include "TvixDecGuids.h"

using namespace tvxguid;

// Takes a printf format, so text from elsewhere must go through "%s", as StartStreaming does; a
// percent sign in it would otherwise be read as a conversion.
void VdTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TvxDebugTraceV("VD: ", format, args);
    va_end(args);
}

namespace {

bool Is(const GUID& a, const GUID& b)
{
    return IsEqualGUID(a, b) != FALSE;
}

// Layouts of the MPEG format blocks, up to their sequence headers.
constexpr size_t kMpeg1SeqOffset = sizeof(VIDEOINFOHEADER) + 8;   // start time code, length
constexpr size_t kMpeg2SeqOffset = sizeof(VIDEOINFOHEADER2) + 20; // + profile, level, flags

// The sequence header a format block carries (none when absent or cut).
bool SequenceHeaderOf(const AM_MEDIA_TYPE& mt, const BYTE** data, DWORD* length)
{
    size_t offset;
    if (Is(mt.formattype, FormatMpegVideo))
        offset = kMpeg1SeqOffset;
    else if (Is(mt.formattype, FormatMpeg2Video))
        offset = kMpeg2SeqOffset;
    else
        return false;
    if (!mt.pbFormat || mt.cbFormat < offset)
        return false;
    DWORD declared;
    // The length field ends right where the MPEG-1 header starts, hence 4. In the MPEG-2 block
    // profile, level and flags come between, 12 bytes more, hence 16. The copy avoids an unaligned
    // read.
    std::memcpy(&declared, mt.pbFormat + offset - (Is(mt.formattype, FormatMpegVideo) ? 4 : 16), 4);
    // The subtraction cannot wrap, because cbFormat was found to be at least `offset` above.
    if (declared == 0 || declared > mt.cbFormat - offset)
        return false;
    *data = mt.pbFormat + offset;
    *length = declared;
    return true;
}

const double kPelAspect[16] = {1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935, 0.9157,
                               0.9815, 1.0255, 1.0695, 1.095,  1.1575, 1.2015, 1.0,    1.0};

struct OutputEntry {
    const GUID* subtype;
    WORD planes, bits;
    DWORD compression;
};
// The order is the order of preference in GetMediaType. The five RGB rows, 4 to 8, are offered
// there a second time with bit masks, so a row added or moved here also changes the constants 9, 5
// and 27 in that method.
const OutputEntry kOutputs[] = {{&SubYuy2, 1, 16, MAKEFOURCC('Y', 'U', 'Y', '2')},
                                {&SubYv12, 3, 12, MAKEFOURCC('Y', 'V', '1', '2')},
                                {&SubI420, 3, 12, MAKEFOURCC('I', '4', '2', '0')},
                                {&SubIyuv, 3, 12, MAKEFOURCC('I', 'Y', 'U', 'V')},
                                {&SubArgb32, 1, 32, BI_RGB},
                                {&SubRgb32, 1, 32, BI_RGB},
                                {&SubRgb24, 1, 24, BI_RGB},
                                {&SubRgb565, 1, 16, BI_RGB},
                                {&SubRgb555, 1, 16, BI_RGB}};

// Masks are in the order red, green, blue, as BI_BITFIELDS wants them. The last branch serves the
// 24-bit and 32-bit subtypes.
void MasksFor(const GUID& subtype, DWORD masks[3])
{
    if (Is(subtype, SubRgb565)) {
        masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
    } else if (Is(subtype, SubRgb555)) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
}

// Gives GUID_NULL for a null pin or a failed query, so callers can compare the result without
// checking for a connection first.
GUID ClassOfPin(IPin* pin)
{
    GUID clsid = GUID_NULL;
    PIN_INFO info{};
    if (pin && SUCCEEDED(pin->QueryPinInfo(&info)) && info.pFilter) {
        info.pFilter->GetClassID(&clsid);
        // QueryPinInfo hands out a counted reference to the filter; without this release the
        // neighbour would be kept alive.
        info.pFilter->Release();
    }
    return clsid;
}

} // namespace

// Starts from the bitmap header and lets a sequence header in the format block override size and
// aspect. On false `*out` is untouched, so callers see either a whole geometry or their old one.
bool GetFormatGeometry(const AM_MEDIA_TYPE& mt, FormatGeometry* out)
{
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&mt);
    if (!bih)
        return false;
    FormatGeometry g;
    g.width = bih->biWidth;
    g.height = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
    const bool two = Is(mt.formattype, FormatVideoInfo2) || Is(mt.formattype, FormatMpeg2Video);
    if (two) {
        const VIDEOINFOHEADER2* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
        g.aspectX = vih->dwPictAspectRatioX;
        g.aspectY = vih->dwPictAspectRatioY;
    } else {
        // The aspect ratio travels in the pels-per-metre fields, crosswise to how GetMediaType
        // writes them. For 720x480 at 4:3 it writes X = 720 * 3 = 2160 and Y = 480 * 4 = 1920;
        // here that gives 1920 * 720 to 2160 * 480, which reduces to 4:3.
        g.aspectX = DWORD(bih->biYPelsPerMeter) * DWORD(g.width);
        g.aspectY = DWORD(bih->biXPelsPerMeter) * DWORD(g.height);
    }
    const BYTE* seq = nullptr;
    DWORD seqLength = 0;
    // Bytes 4 to 7 are read below, after the four bytes of the start code, so at least eight are
    // needed.
    if (SequenceHeaderOf(mt, &seq, &seqLength) && seqLength > 7) {
        // Width and height are 12 bits each and share the middle byte: 2D 01 E0 gives 0x2D0 = 720
        // and 0x1E0 = 480.
        g.width = (seq[4] << 4) | (seq[5] >> 4);
        g.height = ((seq[5] & 0x0F) << 8) | seq[6];
        if (Is(mt.formattype, FormatMpegVideo)) {
            const double r = kPelAspect[seq[7] >> 4];
            g.aspectX = DWORD(g.width / r + 0.5);
            g.aspectY = DWORD(g.height);
        } else {
            const BYTE code = seq[7];
            g.aspectX = DWORD(g.width), g.aspectY = DWORD(g.height);
            // The high half of the byte is the aspect code, the low half the frame rate code, so
            // 32 to 79 means codes 2 to 4. 0x34, for example, gives 16:9. Other codes keep the
            // picture size itself as the ratio, that is square pixels.
            if (code >= 32 && code <= 79) {
                switch (code >> 4) {
                case 2: g.aspectX = 4, g.aspectY = 3; break;
                case 3: g.aspectX = 16, g.aspectY = 9; break;
                case 4: g.aspectX = 221, g.aspectY = 100; break;
                }
            }
        }
    }
    // Reduced terms matter because geometries are compared field by field: 720:540 and 4:3 would
    // otherwise count as a change. With both terms 0 the divisor is 0 and the division is skipped.
    const DWORD d = std::gcd(g.aspectX, g.aspectY);
    if (d > 1)
        g.aspectX /= d, g.aspectY /= d;
    *out = g;
    return true;
}

// ---- filter -----------------------------------------------------------------

CUnknown* CVideoDecoderFilter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    CVideoDecoderFilter* f = new (std::nothrow) CVideoDecoderFilter(outer, hr);
    if (!f) {
        *hr = E_OUTOFMEMORY;
    } else if (FAILED(*hr)) {
        // The constructor reports failure through `hr`, not by throwing, so a half-built object
        // arrives here and must be deleted.
        delete f;
        f = nullptr;
    }
    return f;
}

CVideoDecoderFilter::CVideoDecoderFilter(IUnknown* outer, HRESULT* hr)
    : CTransformFilter(L"Telvix Video Decoder", outer, CLSID_TvixVideoDecoder), CPersistStream(outer, hr),
      m_engine(this)
{
    HRESULT local = S_OK;
    if (!hr)
        hr = &local;
    *hr = S_OK;
    // Pins in their fixed order; the base owns the first two.
    if (!CTransformFilter::GetPin(0) || !CTransformFilter::GetPin(1)) {
        *hr = E_OUTOFMEMORY;
        return;
    }
    // The base has built its two pins by now, through CreateInputPin and CreateOutputPin. These
    // two belong to this class, which deletes them in its destructor.
    m_subPicture = new (std::nothrow) CSubPictureInputPin(this, hr);
    m_closedCaption = m_subPicture ? new (std::nothrow) CClosedCaptionOutputPin(this, &m_csFilter, hr) : nullptr;
    if (!m_subPicture || !m_closedCaption)
        *hr = E_OUTOFMEMORY;
    ProbeDisplayAdapter();
}

CVideoDecoderFilter::~CVideoDecoderFilter()
{
    delete m_subPicture;
    delete m_closedCaption;
}

CTransformInputPin* CVideoDecoderFilter::CreateInputPin(HRESULT* hr)
{
    return new (std::nothrow) CVideoDecoderInputPin(this, hr);
}

CTransformOutputPin* CVideoDecoderFilter::CreateOutputPin(HRESULT* hr)
{
    return new (std::nothrow) CVideoDecoderOutputPin(this, hr);
}

// The index is the pin's place in enumeration, and the null after 3 marks its end.
CBasePin* CVideoDecoderFilter::GetPin(int n)
{
    switch (n) {
    case 0:
    case 1: return CTransformFilter::GetPin(n);
    case 2: return m_subPicture;
    case 3: return m_closedCaption;
    default: return nullptr;
    }
}

void CVideoDecoderFilter::ProbeDisplayAdapter()
{
    DISPLAY_DEVICEA dev{};
    dev.cb = sizeof dev;
    if (!EnumDisplayDevicesA(nullptr, 0, &dev, 0))
        return;
    char name[sizeof dev.DeviceString];
    std::memcpy(name, dev.DeviceString, sizeof name);
    // Forces an end to the string, so that the lower-casing and the searches stay inside the copy.
    name[sizeof name - 1] = 0;
    CharLowerA(name);
    // The first match wins, so order counts: "ati" is also part of "corporation" and must stay
    // last, or an adapter named after another maker's corporation would get id 1. With no match
    // m_adapterClass keeps its value.
    static const struct {
        const char* word;
        int id;
    } kAdapters[] = {{"nvidia", 2}, {"intel", 3}, {"trident", 6}, {"via", 5}, {"s3", 7}, {"sis", 4}, {"ati", 1}};
    for (const auto& a : kAdapters)
        if (std::strstr(name, a.word)) {
            m_adapterClass = a.id;
            return;
        }
}

// Compares major type and subtype as a pair; the format block is not looked at here.
HRESULT CVideoDecoderFilter::CheckInputType(const CMediaType* mt)
{
    static const struct {
        const GUID* major;
        const GUID* sub;
    } kInputs[] = {{&MediaDvdEncryptedPack, &SubMpeg2Video},
                   {&MediaMpeg2Pack, &SubMpeg2Video},
                   {&MediaMpeg2Pes, &SubMpeg2Video},
                   {&MediaVideo, &SubMpeg2Video},
                   {&MediaVideo, &SubMpeg1Packet},
                   {&MediaVideo, &SubMpeg1Payload},
                   {&MediaVideo, &SubMpeg2Data},
                   {&MediaMpeg2Sections, &SubMpeg2Data}};
    for (const auto& t : kInputs)
        if (Is(mt->majortype, *t.major) && Is(mt->subtype, *t.sub))
            return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

GUID CVideoDecoderFilter::DownstreamClass() const
{
    return m_pOutput ? ClassOfPin(m_pOutput->GetConnected()) : GUID_NULL;
}
GUID CVideoDecoderFilter::UpstreamClass() const
{
    return m_pInput ? ClassOfPin(m_pInput->GetConnected()) : GUID_NULL;
}
bool CVideoDecoderFilter::DownstreamIs(const GUID& clsid) const
{
    return Is(DownstreamClass(), clsid);
}

HRESULT CVideoDecoderFilter::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    if (CheckInputType(in) != S_OK || !Is(out->majortype, MediaVideo))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(out);
    if (!bih)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The plain Video Renderer gets RGB only: a type with a FOURCC as its compression, such as
    // YUY2, is refused while it is the peer.
    if (DownstreamIs(ClsidVideoRenderer) && bih->biCompression != BI_RGB && bih->biCompression != BI_BITFIELDS)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const GUID& s = out->subtype;
    const bool planar = Is(s, SubYv12) || Is(s, SubI420) || Is(s, SubIyuv);
    const bool always = Is(s, SubYuy2) || Is(s, SubArgb32) || Is(s, SubRgb32) || Is(s, SubRgb24) || Is(s, SubRgb565);
    if (always)
        return S_OK;
    // Class 3 is what ProbeDisplayAdapter sets for "intel". Planar output is refused there, and
    // everywhere when the option is off.
    if (planar && m_adapterClass != 3 && m_boolOption2)
        return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVideoDecoderFilter::GetMediaType(int position, CMediaType* mt)
{
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    const bool dvd = Is(UpstreamClass(), ClsidDvdNavigator);
    // Each layout has two positions: even ones use VIDEOINFOHEADER2, odd ones VIDEOINFOHEADER.
    // Behind the DVD navigator doubling the position keeps to the even ones, leaving 14 types
    // instead of 28.
    const int p = dvd ? position * 2 : position;
    if (p > 27)
        return VFW_S_NO_MORE_ITEMS;
    const int index = p / 2;
    // Indexes 9 to 13 map back to rows 4 to 8, this time with bit masks. Position 19 gives index
    // 9, row 4, ARGB32 with BI_BITFIELDS in a VIDEOINFOHEADER.
    const OutputEntry& e = kOutputs[index < 9 ? index : index - 5];
    const bool bitfields = index >= 9;
    const bool info1 = (p & 1) != 0;

    const CMediaType& input = m_pInput->CurrentMediaType();
    DWORD bitRate = 0, errorRate = 0;
    REFERENCE_TIME avg = 0;
    if (input.pbFormat && input.cbFormat >= sizeof(VIDEOINFOHEADER) &&
        (Is(input.formattype, FormatVideoInfo) || Is(input.formattype, FormatMpegVideo) ||
         Is(input.formattype, FormatVideoInfo2) || Is(input.formattype, FormatMpeg2Video))) {
        // dwBitRate, dwBitErrorRate and AvgTimePerFrame sit at the same offsets
        // in both header kinds.
        const VIDEOINFOHEADER* v = reinterpret_cast<const VIDEOINFOHEADER*>(input.pbFormat);
        bitRate = v->dwBitRate, errorRate = v->dwBitErrorRate, avg = v->AvgTimePerFrame;
    }

    const ULONG header = info1 ? sizeof(VIDEOINFOHEADER) : sizeof(VIDEOINFOHEADER2);
    // The 12 extra bytes hold the three colour masks, which must directly follow the bitmap
    // header.
    BYTE* block = mt->AllocFormatBuffer(header + (bitfields ? 12 : 0));
    if (!block)
        return E_OUTOFMEMORY;
    BITMAPINFOHEADER* bih;
    if (info1) {
        VIDEOINFOHEADER* v = reinterpret_cast<VIDEOINFOHEADER*>(block);
        v->dwBitRate = bitRate, v->dwBitErrorRate = errorRate, v->AvgTimePerFrame = avg;
        bih = &v->bmiHeader;
        bih->biXPelsPerMeter = LONG(m_format.width * m_format.aspectY);
        bih->biYPelsPerMeter = LONG(m_format.height * m_format.aspectX);
    } else {
        VIDEOINFOHEADER2* v = reinterpret_cast<VIDEOINFOHEADER2*>(block);
        v->dwBitRate = bitRate, v->dwBitErrorRate = errorRate, v->AvgTimePerFrame = avg;
        v->dwPictAspectRatioX = m_format.aspectX;
        v->dwPictAspectRatioY = m_format.aspectY;
        bih = &v->bmiHeader;
    }
    bih->biSize = sizeof(BITMAPINFOHEADER);
    bih->biWidth = m_format.width;
    bih->biHeight = m_format.height;
    bih->biPlanes = e.planes;
    bih->biBitCount = e.bits;
    bih->biCompression = bitfields ? BI_BITFIELDS : e.compression;
    // Bits per pixel covers all planes: 720x480 needs 691200 bytes at 16 bits and 518400 at 12.
    // DecideBufferSize asks for buffers of this size.
    bih->biSizeImage = DWORD(m_format.height) * e.bits * DWORD(m_format.width) / 8;
    if (bitfields) {
        DWORD masks[3];
        MasksFor(*e.subtype, masks);
        std::memcpy(block + header, masks, sizeof masks);
    }
    mt->SetType(&MediaVideo);
    mt->SetSubtype(e.subtype);
    mt->SetFormatType(info1 ? &FormatVideoInfo : &FormatVideoInfo2);
    mt->SetSampleSize(bih->biSizeImage);
    mt->SetTemporalCompression(false);
    return S_OK;
}

HRESULT CVideoDecoderFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&m_pOutput->CurrentMediaType());
    if (!bih)
        return E_UNEXPECTED;
    // One buffer is enough to ask for, but then any output sample still held makes the next
    // GetDeliveryBuffer wait. Each path must let go of its sample before fetching another.
    request->cBuffers = 1;
    request->cbBuffer = LONG(bih->biSizeImage);
    request->cbAlign = 1;
    request->cbPrefix = 0;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less than was asked, so the actual values decide.
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer)
        return E_FAIL;
    return S_OK;
}

HRESULT CVideoDecoderFilter::SetMediaType(PIN_DIRECTION dir, const CMediaType* mt)
{
    if (dir == PINDIR_INPUT) {
        m_format = FormatGeometry();
        GetFormatGeometry(*mt, &m_format);
        if (Is(mt->subtype, SubMpeg1Packet))
            m_inputKind = VideoSubtype::Mpeg1Packet;
        else if (Is(mt->subtype, SubMpeg1Payload))
            m_inputKind = VideoSubtype::Mpeg1Payload;
        else if (Is(mt->subtype, SubMpeg2Video))
            m_inputKind = VideoSubtype::Mpeg2Video;
        else
            m_inputKind = VideoSubtype::Other;
    } else {
        // An output type counts as announced just when it matches the stream's geometry. Otherwise
        // m_announced stays as it was, and AnnounceFormat can find the difference at the next
        // picture.
        FormatGeometry g;
        if (GetFormatGeometry(*mt, &g) && g.width == m_format.width && g.height == m_format.height &&
            g.aspectX == m_format.aspectX && g.aspectY == m_format.aspectY)
            m_announced = g;
    }
    return S_OK;
}

// Behind the DVD navigator the output connects to the Overlay Mixer, VMR-7 or VMR-9 and to nothing
// else. Other connections are not restricted here.
HRESULT CVideoDecoderFilter::CheckConnect(PIN_DIRECTION dir, IPin* pin)
{
    if (dir != PINDIR_OUTPUT || !Is(UpstreamClass(), ClsidDvdNavigator))
        return S_OK;
    const GUID peer = ClassOfPin(pin);
    if (Is(peer, ClsidOverlayMixer) || Is(peer, ClsidVmr7) || Is(peer, ClsidVmr9))
        return S_OK;
    return E_FAIL;
}

void CVideoDecoderFilter::ResetDecoder(const CMediaType& input)
{
    const BYTE* seq = nullptr;
    DWORD length = 0;
    if (input.pbFormat && input.cbFormat >= sizeof(VIDEOINFOHEADER) &&
        (Is(input.formattype, FormatMpegVideo) || Is(input.formattype, FormatMpeg2Video) ||
         Is(input.formattype, FormatVideoInfo) || Is(input.formattype, FormatVideoInfo2)))
        m_engine.SetAvgTimePerFrame(reinterpret_cast<const VIDEOINFOHEADER*>(input.pbFormat)->AvgTimePerFrame);
    // No usable header in the block is no error: the engine is then reset with null and length 0.
    if (!SequenceHeaderOf(input, &seq, &length))
        seq = nullptr, length = 0;
    m_engine.Reset(seq, length);
    // Keeps Receive from breaking the stream right after this reset on account of an earlier black
    // frame.
    m_blackFrameSent = false;
}

HRESULT CVideoDecoderFilter::StartStreaming()
{
    CAutoLock lock(&m_csDecoder);
    m_suspended = false;
    {
        CAutoLock text(&m_csText);
        m_textPage.reset();
        m_textRedraw = false;
    }
    // The engine must exist before it is given a geometry and reset below.
    if (!m_engine.Create())
        return E_OUTOFMEMORY;
    if (const char* accel = tvxdec::CMpeg2Engine::AccelerationTrace())
        VdTrace("%s", accel);
    m_engine.SetGeometry(640, 240, 640);
    ResetDecoder(m_pInput->CurrentMediaType());
    m_delivered = m_windowCount = 0;
    m_windowStart = timeGetTime();
    // Lets AnnounceFormat rely on m_announced from the connection, so an unchanged size causes no
    // reconnection at the first picture.
    m_formatAnnounced = true;
    m_blackFrameSent = false;
    m_flushed = false;
    m_haveLastPicture = false;
    m_subPicture->ResetStream();
    // The state is copied so that the text lock is free again before files are read. StopStreaming
    // sets it back to 0, so the next start looks for the files anew.
    int state;
    {
        CAutoLock text(&m_csText);
        state = m_indexState;
    }
    if (!state)
        LoadSubtitleIndexFiles();
    return S_OK;
}

HRESULT CVideoDecoderFilter::StopStreaming()
{
    CAutoLock lock(&m_csDecoder);
    {
        CAutoLock text(&m_csText);
        m_textPage.reset();
        m_indexState = 0;
    }
    {
        CAutoLock index(&m_csIndex);
        m_indexWriter.Close();
        m_indexEnabled = false;
    }
    m_subPicture->StopStream();
    m_textRenderer.Release();
    // The kept picture holds plane pointers, so it is given up before the engine is destroyed.
    m_haveLastPicture = false;
    m_engine.Destroy();
    DropStripSample();
    m_delivered = m_windowCount = 0;
    return S_OK;
}

int CVideoDecoderFilter::DeinterlaceMode()
{
    CAutoLock lock(&m_csSettings);
    return m_optionValue;
}

void CVideoDecoderFilter::AdjustPicture(uint8_t* y, uint8_t* u, uint8_t* v, ptrdiff_t stride, int height)
{
    CAutoLock lock(&m_csSettings);
    m_adjust.Apply(y, u, v, stride, height);
}

// Reads and clears in one step under the decoder lock, so that no frame is counted twice or lost.
// It therefore waits while Receive is at work. m_windowCount is a separate count and stays.
int CVideoDecoderFilter::TakeDeliveredFrames()
{
    CAutoLock lock(&m_csDecoder);
    const int n = m_delivered;
    m_delivered = 0;
    return n;
}

HRESULT CVideoDecoderFilter::Receive(IMediaSample* sample)
{
    CAutoLock lock(&m_csDecoder);
    AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    // Samples of another stream id are not video data and pass downstream unchanged.
    if (props->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->Deliver(sample);
    // Samples are swallowed with success while suspended, so the upstream filter keeps delivering.
    if (m_suspended)
        return S_OK;
    AM_MEDIA_TYPE* type = nullptr;
    // S_OK means that the type changes with this sample. The copy is taken before the original is
    // freed; the pin gets the type first, then the engine starts again from its header, all before
    // the sample's data is decoded.
    if (sample->GetMediaType(&type) == S_OK && type) {
        CMediaType mt(*type);
        DeleteMediaType(type);
        m_pInput->SetMediaType(&mt);
        ResetDecoder(mt);
    }
    // EndFlush sets this flag without holding m_csDecoder. The exchange reads and clears it at
    // once, so one flush breaks the stream once and a flush arriving meanwhile is kept for the
    // next sample.
    const bool flushed = m_flushed.exchange(false);
    if (m_blackFrameSent || flushed) {
        m_engine.BreakStream();
        m_blackFrameSent = false;
    }
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    const long length = sample->GetActualDataLength();
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    // A negative length is passed on as 0, since a plain cast to size_t would turn it into a huge
    // one.
    tvxdec::InputSample in{data, length > 0 ? size_t(length) : 0, timed, start, sample->IsDiscontinuity() == S_OK};
    return HRESULT(m_engine.Decode(in, m_inputKind));
}

// Tells the peer of a new size or aspect by reconnecting while running. On failure m_announced is
// left alone, so the next picture tries again.
HRESULT CVideoDecoderFilter::AnnounceFormat(int width, int height)
{
    if (DownstreamIs(ClsidVideoRenderer))
        return S_OK;
    if (width != m_format.width || height != m_format.height) {
        m_format.width = width;
        m_format.height = height;
    }
    // The usual way out: nothing has changed since the last announcement. DeliverBlackFrame clears
    // the flag to force one.
    if (m_formatAnnounced && m_announced.width == m_format.width && m_announced.height == m_format.height &&
        m_announced.aspectX == m_format.aspectX && m_announced.aspectY == m_format.aspectY)
        return S_OK;
    m_formatAnnounced = true;
    CMediaType mt = m_pOutput->CurrentMediaType();
    BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&mt);
    if (!bih)
        return E_UNEXPECTED;
    const RECT rc = {0, 0, width, height};
    if (Is(mt.formattype, FormatVideoInfo)) {
        VIDEOINFOHEADER* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
        v->rcSource = v->rcTarget = rc;
        bih->biXPelsPerMeter = LONG(m_format.aspectY * width);
        bih->biYPelsPerMeter = LONG(m_format.aspectX * height);
    } else if (Is(mt.formattype, FormatVideoInfo2)) {
        VIDEOINFOHEADER2* v = reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat);
        v->rcSource = v->rcTarget = rc;
        v->dwPictAspectRatioX = m_format.aspectX;
        v->dwPictAspectRatioY = m_format.aspectY;
    }
    bih->biWidth = width;
    bih->biHeight = height;
    bih->biSizeImage = DWORD(bih->biBitCount) * height * width / 8;
    IPin* peer = m_pOutput->GetConnected();
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    // The answer is not used; ReceiveConnection below decides.
    peer->QueryAccept(&mt);
    HRESULT hr = peer->ReceiveConnection(m_pOutput, &mt);
    if (hr == VFW_E_NOT_STOPPED) {
        // A renderer that cannot reconnect while it runs keeps its size: pictures
        // that fit go into its buffers as they are, and the size is not asked for
        // again on every picture.
        m_announced = m_format;
        return S_OK;
    }
    if (FAILED(hr))
        return hr;
    m_pOutput->SetMediaType(&mt);
    // A fresh buffer is fetched just to see its layout: the peer may attach a type of its own to
    // it, typically with a wider line.
    IMediaSample* probe = nullptr;
    if (SUCCEEDED(m_pOutput->GetDeliveryBuffer(&probe, nullptr, nullptr, 0)) && probe) {
        AM_MEDIA_TYPE* carried = nullptr;
        if (probe->GetMediaType(&carried) == S_OK && carried) {
            CMediaType adopted(*carried);
            DeleteMediaType(carried);
            m_pOutput->SetMediaType(&adopted);
        } else if (bih->biHeight != 0 && bih->biBitCount != 0) {
            CMediaType current = m_pOutput->CurrentMediaType();
            if (BITMAPINFOHEADER* b = GetBitmapInfoHeader(&current)) {
                // With no type attached, the line width follows from the buffer size: 737280 bytes
                // for 480 lines at 16 bits are 1536 bytes a line, so 768 pixels, even when the
                // picture is 720 wide.
                b->biWidth = LONG(probe->GetSize() / std::abs(b->biHeight) * 8 / b->biBitCount);
                m_pOutput->SetMediaType(&current);
            }
        }
        // Released undelivered, so that PrepareOutput can get a buffer afterwards.
        probe->Release();
    }
    m_announced = m_format;
    // Height goes in the high word and width in the low one: 720x480 is 0x01E002D0.
    NotifyEvent(EC_VIDEO_SIZE_CHANGED, LONG_PTR((height << 16) | width), 0);
    return S_OK;
}

// The converter for an output type, by its compression (or its subtype when
// the compression is none of ours).
OutputKind CVideoDecoderFilter::OutputKindOf(const CMediaType& mt)
{
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&mt);
    DWORD c = bih ? bih->biCompression : BI_RGB;
    if (c != BI_RGB && c != BI_BITFIELDS && c != MAKEFOURCC('Y', 'V', '1', '2') &&
        c != MAKEFOURCC('I', '4', '2', '0') && c != MAKEFOURCC('I', 'Y', 'U', 'V') &&
        c != MAKEFOURCC('Y', 'U', 'Y', '2'))
        c = Is(mt.subtype, SubYuy2) ? MAKEFOURCC('Y', 'U', 'Y', '2') : MAKEFOURCC('I', '4', '2', '0');
    if (c == BI_RGB || c == BI_BITFIELDS)
        return OutputKind::RGB;
    if (c == MAKEFOURCC('Y', 'U', 'Y', '2'))
        return OutputKind::YUY2;
    if (c == MAKEFOURCC('Y', 'V', '1', '2'))
        return OutputKind::YV12;
    // I420 and IYUV are two names for one plane order, so they share a converter; YV12 has its
    // chroma planes swapped.
    return OutputKind::I420;
}

// S_FALSE means that the converter refused this target; DeliverPicture then drops the picture
// without stopping the stream.
HRESULT CVideoDecoderFilter::ConvertInto(IMediaSample* sample, const tvxdec::DecodedPicture& pic)
{
    const CMediaType& mt = m_pOutput->CurrentMediaType();
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&mt);
    BYTE* buffer = nullptr;
    if (!bih || FAILED(sample->GetPointer(&buffer)))
        return E_UNEXPECTED;
    OutputTarget t{buffer, size_t(sample->GetSize()), OutputKindOf(mt), bih->biWidth, bih->biHeight, bih->biBitCount};
    const PlanarPicture planes{pic.y, pic.u, pic.v, pic.stride, pic.width, pic.height};
    if (!ConvertPicture(planes, t, pic.fieldWise, pic.blend))
        return S_FALSE;
    // Planar kinds take half as much again for chroma: pitch 720 and 480 lines give 518400 bytes.
    // For the others the factor is 2 / 2, just pitch times lines. The buffer size caps the result.
    sample->SetActualDataLength(
        LONG(std::min<size_t>(t.size, size_t(OutputPitch(t)) * std::abs(t.biHeight) *
                                          (t.kind == OutputKind::YV12 || t.kind == OutputKind::I420 ? 3 : 2) / 2)));
    return S_OK;
}

// Whether a picture may go to the output without passing through the working planes. Each test
// below names something that still needs them.
bool CVideoDecoderFilter::TakesDecoderBuffers(bool blend)
{
    // A grab converts the working planes, deinterlaced and adjusted.
    if (m_grabArmed.load(std::memory_order_acquire))
        return false;
    {
        CAutoLock lock(&m_csSettings);
        if (m_adjust.LumaActive() || m_adjust.ChromaActive())
            return false;
    }
    // A DVD highlight shows the last picture again: it must stay in the
    // working planes.
    if (m_subPicture->IsConnected() && m_subPicture->IsDvd())
        return false;
    return !blend || OutputKindOf(m_pOutput->CurrentMediaType()) == OutputKind::YUY2;
}

// Returns S_OK with a sample, S_FALSE when the picture must be dropped, or a failure. `*out` is
// set on S_OK alone; on the other paths the local pointer gives the buffer back.
HRESULT CVideoDecoderFilter::PrepareOutput(int width, int height, TvxComPtr<IMediaSample>* out)
{
    HRESULT hr = AnnounceFormat(width, height);
    if (FAILED(hr))
        return hr;
    TvxComPtr<IMediaSample> sample;
    hr = m_pOutput->GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    // Any buffer can bring a new type. It must be adopted before the pin's type is read again,
    // because the converters take line width and depth from there.
    AM_MEDIA_TYPE* carried = nullptr;
    if (sample->GetMediaType(&carried) == S_OK && carried) {
        CMediaType adopted(*carried);
        DeleteMediaType(carried);
        m_pOutput->SetMediaType(&adopted);
    }
    // The plain Video Renderer is never told of a new size: a picture larger
    // than its format would not fit its buffers.
    FormatGeometry current;
    if (GetFormatGeometry(m_pOutput->CurrentMediaType(), &current) &&
        (width > current.width || height > current.height))
        return S_FALSE;
    *out = std::move(sample);
    return S_OK;
}

void CVideoDecoderFilter::StampOutput(IMediaSample* out, REFERENCE_TIME pictureStart, REFERENCE_TIME pictureStop)
{
    // Observe comes before Map, so that a rate change is known for the very picture it starts
    // with. The cast holds because CreateInputPin makes no other class.
    m_rate.Observe(static_cast<CVideoDecoderInputPin*>(m_pInput)->Rate(), pictureStart);
    REFERENCE_TIME start = m_rate.Map(pictureStart), stop = m_rate.Map(pictureStop);
    out->SetTime(&start, &stop);
    out->SetMediaTime(nullptr, nullptr);
    out->SetDiscontinuity(DownstreamIs(ClsidOverlayMixer));
    out->SetSyncPoint(tvxdec::IsSyncPoint(stop, timeGetTime()));
}

HRESULT CVideoDecoderFilter::DeliverOutput(IMediaSample* out)
{
    ++m_delivered;
    ++m_windowCount;
    return m_pOutput->Deliver(out);
}

long CVideoDecoderFilter::DeliverPicture(const tvxdec::DecodedPicture& pic)
{
    // A strip sample left from an unfinished picture would hold a buffer, and with a single one
    // GetDeliveryBuffer would block.
    DropStripSample();
    TvxComPtr<IMediaSample> out;
    HRESULT hr = PrepareOutput(pic.width, pic.height, &out);
    if (hr != S_OK)
        return SUCCEEDED(hr) ? S_OK : hr;
    // The picture is kept as it came, before any overlay, so that showing it again can draw a
    // different one.
    m_lastPicture = pic;
    m_haveLastPicture = true;
    tvxdec::DecodedPicture drawn;
    const tvxdec::DecodedPicture& shown = OverlayPlanes(pic, &drawn) ? drawn : pic;
    StampOutput(out, pic.start, pic.stop);
    hr = ConvertInto(out, shown);
    if (hr != S_OK) // the picture does not fit this buffer: drop it
        return SUCCEEDED(hr) ? S_OK : hr;
    // This text is copied into the finished RGB buffer, after conversion, so it is in neither the
    // kept picture nor the grab below.
    if (m_textForRgb) {
        BYTE* buffer = nullptr;
        const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&m_pOutput->CurrentMediaType());
        if (bih && SUCCEEDED(out->GetPointer(&buffer)))
            tvxsub::CopyTextBoxRgb(m_textBitmap, m_textBox, buffer, size_t(out->GetSize()), bih->biWidth, bih->biHeight,
                                   bih->biBitCount);
    }
    ServeGrab(shown);
    return DeliverOutput(out);
}

bool CVideoDecoderFilter::StripsAllowed()
{
    if (!m_pOutput || !m_pOutput->IsConnected() || OutputKindOf(m_pOutput->CurrentMediaType()) != OutputKind::YUY2)
        return false;
    if (!TakesDecoderBuffers(true))
        return false;
    // A subtitle could be due when the picture ends: it needs the planes.
    if (!m_subtitlesShown)
        return true;
    if (m_subPicture->IsConnected() || m_subPicture->IndexLoaded())
        return false;
    CAutoLock text(&m_csText);
    return !m_textPage;
}

void CVideoDecoderFilter::DropStripSample()
{
    // The writer's target is the sample's buffer, so it has to stop before the sample is released.
    m_stripWriter.Abandon();
    m_stripSample.Reset();
}

// Null sends the caller back to whole pictures. On success the writer and its sample stay here
// until EndStripPicture, or until DropStripSample gives them up.
CStripYuy2Writer* CVideoDecoderFilter::BeginStripPicture(int width, int height, ptrdiff_t stride, int codedRows,
                                                         bool blend, bool fieldWise)
{
    DropStripSample();
    if (!StripsAllowed())
        return nullptr;
    TvxComPtr<IMediaSample> out;
    if (PrepareOutput(width, height, &out) != S_OK)
        return nullptr; // the picture comes whole and meets the same refusal
    const CMediaType& mt = m_pOutput->CurrentMediaType();
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&mt);
    BYTE* buffer = nullptr;
    if (!bih || FAILED(out->GetPointer(&buffer)))
        return nullptr;
    const OutputTarget t{buffer,       size_t(out->GetSize()), OutputKindOf(mt),
                         bih->biWidth, bih->biHeight,          bih->biBitCount};
    if (!BeginStripConversion(m_stripWriter, t, width, height, stride, codedRows, fieldWise, blend))
        return nullptr;
    out->SetActualDataLength(LONG(std::min<size_t>(t.size, size_t(OutputPitch(t)) * std::abs(t.biHeight))));
    m_stripSample = std::move(out);
    return &m_stripWriter;
}

long CVideoDecoderFilter::EndStripPicture(const tvxdec::DecodedPicture* pic)
{
    // Taken out of the member first, so that each return below releases the buffer.
    TvxComPtr<IMediaSample> out = std::move(m_stripSample);
    if (!out || !m_stripWriter.Active())
        return S_OK;
    // Finished even when there is no picture to deliver, because the buffer goes away on return.
    m_stripWriter.Finish();
    if (!pic)
        return S_OK;
    // As the whole picture would: no planes to show again, subtitle expiry.
    m_haveLastPicture = false;
    m_textForRgb = false;
    // With null planes Compose draws nothing and just lets old entries expire.
    if (m_subPicture->IsConnected() || m_subPicture->IndexLoaded())
        m_subPicture->Compose(pic->start, m_segmentStart, nullptr, false, false);
    StampOutput(out, pic->start, pic->stop);
    return DeliverOutput(out);
}

STDMETHODIMP CVideoDecoderFilter::DeliverBlackFrame()
{
    CAutoLock lock(&m_csDecoder);
    DropStripSample();
    m_windowCount = 0;
    m_windowStart = timeGetTime();
    if (!m_pOutput || !m_pOutput->IsConnected() || DownstreamIs(ClsidVideoRenderer))
        return S_OK;
    int w = m_engine.Width(), h = m_engine.Height();
    // Without a usable engine size 720x240 is taken; a width of 704 becomes 640x240.
    if (w < 1 || h < 1)
        w = 720, h = 240;
    else if (w == 704)
        w = 640, h = 240;
    // The stride is the width rounded up to a multiple of 16: 720 stays 720, 360 becomes 368.
    if (!m_engine.SetGeometry(w, h, (w + 15) & ~15))
        return E_OUTOFMEMORY;
    HRESULT hr = AnnounceFormat(w, h);
    if (FAILED(hr))
        return hr;
    const ptrdiff_t stride = m_engine.Stride();
    // Luma 16 with chroma 128 is black in video range. Chroma has half the rows, rounded up for an
    // odd height.
    std::memset(m_engine.PlaneY(), 16, size_t(stride) * h);
    std::memset(m_engine.PlaneU(), 128, size_t(stride / 2) * ((h + 1) / 2));
    std::memset(m_engine.PlaneV(), 128, size_t(stride / 2) * ((h + 1) / 2));
    IMediaSample* out = nullptr;
    hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (SUCCEEDED(hr)) {
        // The frame is stamped with the current stream time and lasts one 100 ns unit, so it is
        // due at once.
        CRefTime now;
        StreamTime(now);
        REFERENCE_TIME start = m_rate.Map(now), stop = m_rate.Map(now + 1);
        out->SetTime(&start, &stop);
        out->SetMediaTime(nullptr, nullptr);
        out->SetDiscontinuity(TRUE);
        out->SetSyncPoint(TRUE);
        const tvxdec::DecodedPicture black{
            m_engine.PlaneY(), m_engine.PlaneU(), m_engine.PlaneV(), stride, w, h, start, stop, 0, false, false};
        if (ConvertInto(out, black) == S_OK)
            m_pOutput->Deliver(out);
        out->Release();
    }
    // The next picture must announce its format again, and Receive breaks the stream before
    // decoding on.
    m_formatAnnounced = false;
    m_blackFrameSent = true;
    if (m_signalState == -1)
        m_signalState = 1;
    return S_OK;
}

HRESULT CVideoDecoderFilter::EndOfStream()
{
    // Waits for a sample still being decoded, so that its pictures go out before the end of the
    // stream.
    CAutoLock lock(&m_csDecoder);
    if (m_closedCaption->IsConnected())
        m_closedCaption->DeliverEndOfStream();
    return CTransformFilter::EndOfStream();
}

// Takes no m_csDecoder on purpose: Receive may hold it while blocked downstream, and this flush is
// what frees it. Waiting here would deadlock.
HRESULT CVideoDecoderFilter::BeginFlush()
{
    if (m_closedCaption->IsConnected())
        m_closedCaption->DeliverBeginFlush();
    return CTransformFilter::BeginFlush();
}

HRESULT CVideoDecoderFilter::EndFlush()
{
    // Just leaves a note; the engine itself is touched later by Receive, under the decoder lock.
    m_flushed = true;
    if (m_closedCaption->IsConnected())
        m_closedCaption->DeliverEndFlush();
    return CTransformFilter::EndFlush();
}

HRESULT CVideoDecoderFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CAutoLock lock(&m_csDecoder);
    // Kept for the subtitle pin, which needs the segment's start while an index plays.
    m_segmentStart = start;
    if (m_closedCaption->IsConnected())
        m_closedCaption->DeliverNewSegment(start, stop, rate);
    return CTransformFilter::NewSegment(start, stop, rate);
}
