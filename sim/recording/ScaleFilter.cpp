/*
 * Passes video samples on untouched and copies one frame out when a caller has asked for it.
 * GrabFrame stores the caller's pointers under m_csGrab and arms a flag; Transform tests the flag
 * on every sample and serves the request; CancelGrab withdraws it under the same lock. The
 * caller's memory must stay valid until the done flag is set or CancelGrab has returned.
 */
#include "ScaleFilter.h"

#include <algorithm>
#include <new>

#include "FrameOps.h"
#include "NoiseKernels.h"
#include "TvixSnapShot.h"

namespace {
const AMOVIESETUP_MEDIATYPE kTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes},
    {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes}};

// Gives -1 for other subtypes, which still pass through but make a pending grab complete without a
// copy.
int FormatOf(const GUID& subtype)
{
    if (IsEqualGUID(subtype, MEDIASUBTYPE_UYVY))
        return tvxsnap::kFormatUyvy;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2))
        return tvxsnap::kFormatYuy2;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24))
        return tvxsnap::kFormatRgb24;
    return -1;
}
constexpr LONG kMaxSide = 4096;
} // namespace

// This merit keeps the filter out of automatic graph building, so it has to be added explicitly.
const AMOVIESETUP_FILTER g_TvixScaleFilterSetup = {&CLSID_TvixScaleFilter, L"Telvix Scale", MERIT_DO_NOT_USE, 2, kPins};

CUnknown* CTvixScaleFilter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CTvixScaleFilter(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CTvixScaleFilter::CTvixScaleFilter(IUnknown* outer, HRESULT* hr)
    : CTvixScaleFilter(L"Telvix Scale", outer, CLSID_TvixScaleFilter, hr)
{}

CTvixScaleFilter::CTvixScaleFilter(const wchar_t* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr)
    : CTransInPlaceFilter(name, outer, clsid, hr, false)
{}

STDMETHODIMP CTvixScaleFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_ITvixScaleSettings))
        return GetInterface(static_cast<ITvixScaleSettings*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CTvixScaleFilter::GetSetupData()
{
    return &g_TvixScaleFilterSetup;
}

// The format block is not looked at here, which is why Transform checks the bitmap header itself.
HRESULT CTvixScaleFilter::CheckInputType(const CMediaType* mt)
{
    return mt && IsEqualGUID(*mt->Type(), MEDIATYPE_Video) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTvixScaleFilter::Transform(IMediaSample* sample)
{
    // Without a pending grab a sample costs one atomic load and no lock.
    if (!m_grabArmed.load(std::memory_order_acquire))
        return S_OK;
    CAutoLock lock(&m_csGrab);
    // CancelGrab may have run between the first test and taking the lock, so the flag is tested
    // again.
    if (!m_grabArmed.load(std::memory_order_relaxed))
        return S_OK;
    const CMediaType& mt = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* bi = GetBitmapInfoHeader(&mt);
    const int format = FormatOf(*mt.Subtype());
    tvxsnap::GrabResult r;
    // Set before the checks, so a refused picture also raises the done flag and the caller does
    // not wait on.
    r.done = format == tvxsnap::kFormatRgb24 ? TVX_SNAPSHOT_DONE_RGB24 : TVX_SNAPSHOT_DONE_UYVY;
    BYTE* data = nullptr;
    const LONG length = sample->GetActualDataLength();
    if (format >= 0 && bi && bi->biWidth > 0 && bi->biWidth <= kMaxSide && bi->biHeight != 0 &&
        std::abs(bi->biHeight) <= kMaxSide && SUCCEEDED(sample->GetPointer(&data)) && data && length > 0 &&
        length <= sample->GetSize()) {
        const int h = std::abs(int(bi->biHeight));
        // h has lost the sign of biHeight, so the row order goes along as a separate flag.
        r = tvxsnap::GrabFrameInto(data, size_t(length), format, bi->biWidth, h, bi->biHeight > 0, 0, m_grabBuffer);
    }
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

STDMETHODIMP CTvixScaleFilter::SetPreScale(int value)
{
    m_preScale = value;
    return S_OK;
}

STDMETHODIMP CTvixScaleFilter::SetBypass(int value)
{
    m_bypass = value;
    return S_OK;
}

// sizeOut may be null. A second call before a frame has come replaces the pending request.
STDMETHODIMP CTvixScaleFilter::GrabFrame(DWORD* sizeOut, BYTE* buffer, DWORD* doneFlag)
{
    if (!buffer || !doneFlag)
        return E_POINTER;
    CAutoLock lock(&m_csGrab);
    m_grabSize = sizeOut;
    m_grabBuffer = buffer;
    m_grabDone = doneFlag;
    m_grabArmed.store(true, std::memory_order_release);
    return S_OK;
}

STDMETHODIMP CTvixScaleFilter::CancelGrab()
{
    // Waits for a copy in progress, so the buffer is no longer touched once this returns.
    CAutoLock lock(&m_csGrab);
    m_grabArmed.store(false, std::memory_order_relaxed);
    m_grabSize = nullptr;
    m_grabBuffer = nullptr;
    m_grabDone = nullptr;
    return S_OK;
}
