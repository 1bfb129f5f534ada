/*
 * Builds Wine's Video Renderer as an aggregated inner object and answers the VMR-9 calls around
 * it. The constructor creates the renderer, and NonDelegatingQueryInterface decides which
 * interfaces this class serves and which come from the inner object. Stream count and preferences
 * are only kept under m_lock and read back; nothing here applies them to the picture.
 */
#include "SimVmr9.h"

#include <new>

#include "TvxOutsideIds.h"

CUnknown* CSimVmr9::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CSimVmr9(outer, hr);
    // The constructor reports through hr, so a failed renderer creation deletes the new object and
    // returns null with that code.
    if (!f) {
        *hr = E_OUTOFMEMORY;
    } else if (FAILED(*hr)) {
        delete f;
        f = nullptr;
    }
    return f;
}

CSimVmr9::CSimVmr9(IUnknown* outer, HRESULT* hr) : CUnknown(L"VMR9 stand-in", outer)
{
    // The inner object is controlled by our owner: every interface it hands
    // out counts on the outer object.
    *hr = CoCreateInstance(TVX_CLSID_VideoRenderer, GetOwner(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                           reinterpret_cast<void**>(&m_inner));
    if (FAILED(*hr))
        m_inner = nullptr;
}

CSimVmr9::~CSimVmr9()
{
    if (m_inner)
        m_inner->Release();
}

STDMETHODIMP CSimVmr9::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // The filter interfaces must be ours: the renderer's IBaseFilter would hand the graph its own
    // pin and bypass m_pin.
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == TVX_IID_IVMRFilterConfig9)
        return GetInterface(static_cast<IVMRFilterConfig9*>(this), ppv);
    if (riid == TVX_IID_IVMRMixerBitmap9)
        return GetInterface(static_cast<IVMRMixerBitmap9*>(this), ppv);
    if (riid == IID_IUnknown || !m_inner)
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    return m_inner->QueryInterface(riid, ppv);
}

STDMETHODIMP CSimVmr9::SetNumberOfStreams(DWORD count)
{
    // Zero is refused, so a stored 0 can only mean that no count was set.
    if (count < 1 || count > 16)
        return E_INVALIDARG;
    CAutoLock lock(&m_lock);
    m_streams = count;
    return S_OK;
}

STDMETHODIMP CSimVmr9::GetNumberOfStreams(DWORD* count)
{
    if (!count)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    *count = m_streams;
    // Before the first successful SetNumberOfStreams, *count is written as 0 and the result is the
    // mixer mode error.
    return m_streams ? S_OK : VFW_E_VMR_NOT_IN_MIXER_MODE;
}

STDMETHODIMP CSimVmr9::SetRenderingPrefs(DWORD prefs)
{
    CAutoLock lock(&m_lock);
    m_prefs = prefs;
    return S_OK;
}

STDMETHODIMP CSimVmr9::GetRenderingPrefs(DWORD* prefs)
{
    if (!prefs)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    *prefs = m_prefs;
    return S_OK;
}

STDMETHODIMP CSimVmr9::SetRenderingMode(DWORD mode)
{
    // Only the windowed mode: the picture goes through the Video Renderer's
    // own window.
    return mode == VMR9Mode_Windowed ? S_OK : E_NOTIMPL;
}

STDMETHODIMP CSimVmr9::GetRenderingMode(DWORD* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = VMR9Mode_Windowed;
    return S_OK;
}
