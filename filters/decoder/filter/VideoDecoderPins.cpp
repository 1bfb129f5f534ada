/*
 * Handles what passes through the decoder's pins besides plain video samples: property calls,
 * media type checks and closed captions. Rate changes come in through Set on the video input, are
 * stored under m_csRate and are read back through Rate(). TVX_RATE_CorrectTS has to switch
 * correction on before a rate change is accepted. Captions take their own path: DeliverUserData
 * packs one block of user data into a sample and sends it straight downstream, using the buffer
 * size agreed in DecideBufferSize.
 */
#include "VideoDecoderPins.h"

#include <cstring>

#include "CaptionPacket.h"
#include "TvixDecGuids.h"
#include "VideoDecoderFilter.h"

using namespace tvxguid;

namespace {
bool Is(const GUID& a, const GUID& b)
{
    return IsEqualGUID(a, b) != FALSE;
}

// Property not offered by the rate-change set (ERROR_NOT_FOUND as a result).
constexpr HRESULT kPropIdUnsupported = HRESULT(0x80070490);
// Largest full-frame rate offered, in 1/10000 units.
constexpr LONG kMaxFullFrameRate = 80000;
} // namespace

// ---- the property-set input pin ---------------------------------------------

CKsPropertyInputPin::CKsPropertyInputPin(const wchar_t* objectName, CTransformFilter* filter, HRESULT* hr,
                                         const wchar_t* pinName)
    : CTransformInputPin(objectName, filter, hr, pinName)
{}

STDMETHODIMP CKsPropertyInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // The property interface is answered here and everything else goes to the base pin, so callers
    // can discover Set, Get and QuerySupported.
    if (IsEqualIID(riid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CTransformInputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CKsPropertyInputPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = PreReceive(sample);
    // S_FALSE from a DirectShow Receive tells the upstream filter to stop sending, so a sample the
    // hook has dealt with is reported as S_OK to keep the stream running.
    if (hr == S_FALSE)
        return S_OK;
    if (FAILED(hr))
        return hr;
    return CTransformInputPin::Receive(sample);
}

// ---- "Video" ------------------------------------------------------------------

CVideoDecoderInputPin::CVideoDecoderInputPin(CVideoDecoderFilter* filter, HRESULT* hr)
    : CKsPropertyInputPin(L"Video", filter, hr, L"Video")
{}

LONG CVideoDecoderInputPin::Rate()
{
    // Set writes the rate under this same lock, possibly on another thread.
    CAutoLock lock(&m_csRate);
    return m_rate;
}

STDMETHODIMP CVideoDecoderInputPin::Set(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD bytes)
{
    // A foreign property set gives E_NOTIMPL, while an unknown id within this set gives
    // kPropIdUnsupported, so a caller can tell the two apart.
    if (!Is(set, PropSetRateChange))
        return E_NOTIMPL;
    switch (id) {
    case TVX_RATE_SimpleRateChange: {
        if (!data)
            return E_POINTER;
        // Only the bytes up to the end of Rate are required: 8 for StartTime plus 4 for Rate makes
        // 12, although alignment pads the structure to 16. Callers passing the unpadded block are
        // therefore accepted.
        if (bytes < offsetof(TvxSimpleRateChange, Rate) + sizeof(LONG))
            return E_INVALIDARG;
        CAutoLock lock(&m_csRate);
        // With correction off the change is refused and the stored rate stays as it was.
        if (!m_correctTS)
            return kPropIdUnsupported;
        TvxSimpleRateChange change{};
        // Copying just the checked 12 bytes avoids reading past a short block, and memcpy puts no
        // alignment demand on the caller's pointer.
        std::memcpy(&change, data, offsetof(TvxSimpleRateChange, Rate) + sizeof(LONG));
        m_rateStart = change.StartTime;
        m_rate = change.Rate;
        return S_OK;
    }
    case TVX_RATE_UseRateVersion: {
        if (!data)
            return E_POINTER;
        if (bytes < sizeof(WORD))
            return E_INVALIDARG;
        WORD version;
        std::memcpy(&version, data, sizeof version);
        // Versions up to 0x0101 are accepted and 0x0102 onwards refused; the number itself is not
        // stored.
        return version < 0x0102 ? S_OK : kPropIdUnsupported;
    }
    case TVX_RATE_CorrectTS: {
        if (!data)
            return E_POINTER;
        if (bytes < sizeof(LONG))
            return E_INVALIDARG;
        CAutoLock lock(&m_csRate);
        std::memcpy(&m_correctTS, data, sizeof(LONG));
        return S_OK;
    }
    case TVX_RATE_MaxFullDataRate:
    case TVX_RATE_QueryFullFrameRate:
    case TVX_RATE_QueryLastRateSegPTS:
    default: return kPropIdUnsupported;
    }
}

STDMETHODIMP CVideoDecoderInputPin::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD bytes, DWORD* returned)
{
    if (!Is(set, PropSetRateChange))
        return E_NOTIMPL;
    switch (id) {
    case TVX_RATE_MaxFullDataRate: {
        if (!data)
            return E_POINTER;
        if (bytes < sizeof(LONG))
            return E_INVALIDARG;
        // 80000 in units of 1/10000 is eight times normal speed.
        const LONG rate = kMaxFullFrameRate;
        std::memcpy(data, &rate, sizeof rate);
        if (returned)
            *returned = sizeof rate;
        return S_OK;
    }
    case TVX_RATE_QueryFullFrameRate: {
        if (!data)
            return E_POINTER;
        if (bytes < sizeof(TvxQueryRate))
            return E_INVALIDARG;
        // The same limit is reported for forward and reverse.
        const TvxQueryRate rate = {kMaxFullFrameRate, kMaxFullFrameRate};
        std::memcpy(data, &rate, sizeof rate);
        if (returned)
            *returned = sizeof rate;
        return S_OK;
    }
    default: return kPropIdUnsupported;
    }
}

STDMETHODIMP CVideoDecoderInputPin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (!Is(set, PropSetRateChange))
        return E_NOTIMPL;
    DWORD s;
    switch (id) {
    case TVX_RATE_SimpleRateChange: s = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET; break;
    case TVX_RATE_MaxFullDataRate:
    case TVX_RATE_QueryFullFrameRate:
    case TVX_RATE_QueryLastRateSegPTS: s = KSPROPERTY_SUPPORT_GET; break;
    case TVX_RATE_UseRateVersion:
    case TVX_RATE_CorrectTS: s = KSPROPERTY_SUPPORT_SET; break;
    default: return kPropIdUnsupported;
    }
    // The id is judged before the pointer, so an unknown id with a null pointer still returns
    // kPropIdUnsupported.
    if (!support)
        return E_POINTER;
    *support = s;
    return S_OK;
}

// ---- "Output" -----------------------------------------------------------------

CVideoDecoderOutputPin::CVideoDecoderOutputPin(CVideoDecoderFilter* filter, HRESULT* hr)
    : CTransformOutputPin(L"Output", filter, hr, L"Output"), m_decoder(filter)
{}

HRESULT CVideoDecoderOutputPin::CheckMediaType(const CMediaType* mt)
{
    const GUID& f = mt->formattype;
    if (!Is(f, FormatVideoInfo) && !Is(f, FormatVideoInfo2) && !Is(f, FormatMpegVideo) && !Is(f, FormatMpeg2Video))
        return VFW_E_TYPE_NOT_ACCEPTED;
    FormatGeometry g;
    // The type must describe a picture of exactly the height the decoder reports; a format block
    // whose geometry can't be read is refused too.
    if (!GetFormatGeometry(*mt, &g) || g.height != m_decoder->FormatHeight())
        return VFW_E_TYPE_NOT_ACCEPTED;
    return CTransformOutputPin::CheckMediaType(mt);
}

// ---- "~CC" --------------------------------------------------------------------

CClosedCaptionOutputPin::CClosedCaptionOutputPin(CVideoDecoderFilter* filter, CCritSec* lock, HRESULT* hr)
    : CBaseOutputPin(L"~CC", filter, lock, hr, L"~CC")
{}

HRESULT CClosedCaptionOutputPin::CheckMediaType(const CMediaType* mt)
{
    return Is(mt->majortype, MediaLine21) && Is(mt->subtype, SubLine21Gop) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CClosedCaptionOutputPin::GetMediaType(int position, CMediaType* mt)
{
    // Exactly one type is offered: position 0 yields it, 1 ends the enumeration and -1 is an
    // error.
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MediaLine21);
    mt->SetSubtype(&SubLine21Gop);
    mt->SetFormatType(&FormatNone);
    return S_OK;
}

HRESULT CClosedCaptionOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = 1;
    request->cbBuffer = LONG(kCaptionBufferBytes);
    request->cbAlign = 1;
    request->cbPrefix = 0;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed yet grant less than requested, and DeliverUserData relies on a full
    // kCaptionBufferBytes.
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer)
        return E_FAIL;
    return S_OK;
}

void CClosedCaptionOutputPin::DeliverUserData(const uint8_t* data, size_t length)
{
    if (!IsConnected() || !IsCaptionUserData(data, length))
        return;
    // Oversized data is dropped before a sample is taken; a length of exactly kCaptionBufferBytes
    // - 4 still passes.
    if (length > kCaptionBufferBytes - 4) {
        VdTrace("Caption user data of %d bytes does not fit a sample\n", int(length));
        return;
    }
    IMediaSample* sample = nullptr;
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample)
        return;
    BYTE* buffer = nullptr;
    // Zero stands for nothing to send, either because the sample gave no pointer or because no
    // packet was built.
    const size_t n = SUCCEEDED(sample->GetPointer(&buffer))
                         ? BuildCaptionPacket(data, length, buffer, size_t(sample->GetSize()))
                         : 0;
    if (n) {
        // The sample holds a whole buffer, so the used length must be set for the receiver to know
        // where the packet ends. Null times mark it as carrying no time stamp.
        sample->SetActualDataLength(LONG(n));
        sample->SetTime(nullptr, nullptr);
        Deliver(sample);
    }
    // Runs whether or not the sample was delivered; without it the buffer would never return to
    // the allocator and later calls could wait for it forever.
    sample->Release();
}
