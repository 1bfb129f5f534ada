// The snapshot filter's pins: a private allocator upstream so that the two
// frames the noise path holds never take the renderer's buffers, the
// downstream allocator for the output, and the mixer configuration and
// position of the pins behind.
#include "SnapShotFilter.h"

#include <algorithm>

CSnapShotInputPin::CSnapShotInputPin(CSnapShotFilter* filter, HRESULT* hr)
    : CTransInPlaceInputPin(L"snapshot input", filter, hr, L"Input"), m_snap(filter)
{}

STDMETHODIMP CSnapShotInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, TVX_IID_IMixerPinConfig))
        return m_snap->QueryInterface(riid, ppv);
    return CTransInPlaceInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSnapShotInputPin::BreakConnect()
{
    // The private allocator belongs to this connection, so it goes before the base class undoes
    // the rest.
    m_snap->ReleasePrivateAllocator();
    return CTransInPlaceInputPin::BreakConnect();
}

STDMETHODIMP CSnapShotInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    CBaseOutputPin* out = m_snap->OutputPin();
    // Without a connected pin behind there is no allocator to borrow for the output, so the base
    // class supplies an ordinary one and none is recorded for the output.
    if (!out || !out->IsConnected() || !out->InputPin()) {
        m_snap->SetOutputAllocator(nullptr);
        return CBaseInputPin::GetAllocator(allocator);
    }
    // Cleared first, so that a failure in the two requests below does not leave the allocator of
    // an earlier negotiation recorded.
    m_snap->SetOutputAllocator(nullptr);
    IMemAllocator* downstream = nullptr;
    HRESULT hr = out->InputPin()->GetAllocator(&downstream);
    if (FAILED(hr))
        return hr;
    IMemAllocator* own = m_snap->PrivateAllocator(true);
    if (!own) {
        downstream->Release();
        return E_FAIL;
    }
    // The filter and the output pin are both given the downstream allocator before the reference
    // from GetAllocator is released. The upstream receives only the private one.
    m_snap->SetOutputAllocator(downstream);
    out->SetAllocator(downstream);
    downstream->Release();
    own->AddRef();
    *allocator = own;
    return S_OK;
}

namespace {
// Sets `to` up with at least the buffers of `like` (plus `extra` buffers).
HRESULT MatchProperties(IMemAllocator* to, IMemAllocator* like, long extra)
{
    // `want` starts as the properties of `like` and is raised to what `to` already has, so the
    // request does not shrink it. With 4 buffers in `like`, 6 in `to` and an extra of 2, it asks
    // for 8.
    ALLOCATOR_PROPERTIES want{}, have{}, got{};
    HRESULT hr = like->GetProperties(&want);
    if (FAILED(hr))
        return hr;
    if (SUCCEEDED(to->GetProperties(&have))) {
        want.cBuffers = std::max(want.cBuffers, have.cBuffers);
        want.cbBuffer = std::max(want.cbBuffer, have.cbBuffer);
        want.cbAlign = std::max(want.cbAlign, have.cbAlign);
    }
    want.cBuffers += extra;
    if (want.cBuffers < 1)
        want.cBuffers = 1;
    if (want.cbAlign < 1)
        want.cbAlign = 1;
    hr = to->SetProperties(&want, &got);
    if (FAILED(hr))
        return hr;
    // SetProperties may succeed and still grant less than was asked, so the granted values decide.
    return got.cBuffers < want.cBuffers || got.cbBuffer < want.cbBuffer || got.cbAlign < want.cbAlign ? E_FAIL : S_OK;
}
} // namespace

STDMETHODIMP CSnapShotInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    m_bReadOnly = readOnly != FALSE;
    CBaseOutputPin* out = m_snap->OutputPin();
    if (!out || !out->IsConnected() || !out->InputPin())
        return CBaseInputPin::NotifyAllocator(allocator, readOnly);

    HRESULT hr;
    if (readOnly) {
        // The filter writes into its frames: output buffers of its own.
        IMemAllocator* own = out->Allocator();
        // Each branch leaves one reference in `own`, given back at the refusal or after the
        // notification. The pin's present allocator comes first, then the downstream's, then one
        // the pin creates.
        if (own) {
            own->AddRef();
        } else {
            if (FAILED(out->InputPin()->GetAllocator(&own))) {
                own = nullptr;
                hr = out->InitAllocator(&own);
                if (FAILED(hr))
                    return hr;
            }
            out->SetAllocator(own);
        }
        // Read-only input frames cannot share an allocator with output that is written to, so the
        // upstream's choice is refused.
        if (own == allocator) {
            own->Release();
            return E_FAIL;
        }
        // The output buffers take the upstream's properties, so that a whole incoming frame fits
        // into them.
        ALLOCATOR_PROPERTIES want{}, got{};
        hr = allocator->GetProperties(&want);
        if (SUCCEEDED(hr))
            hr = own->SetProperties(&want, &got);
        if (SUCCEEDED(hr) &&
            (got.cBuffers < want.cBuffers || got.cbBuffer < want.cbBuffer || got.cbAlign < want.cbAlign))
            hr = E_FAIL;
        if (SUCCEEDED(hr)) {
            m_snap->SetOutputAllocator(own);
            hr = out->InputPin()->NotifyAllocator(own, FALSE);
        }
        own->Release();
    } else {
        IMemAllocator* notify = allocator;
        // The private allocator is recognised by its pointer; any other allocator is offered
        // downstream as it is.
        if (allocator == m_snap->PrivateAllocator(false)) {
            // Two more buffers for the frames the noise path holds, and output
            // buffers as large as the frames that come in.
            if (m_snap->OutputAllocator()) {
                notify = m_snap->OutputAllocator();
                // Sized before the two extra buffers are added below, so the downstream allocator
                // is not asked for them.
                hr = MatchProperties(notify, allocator, 0);
                if (FAILED(hr))
                    return hr;
            }
            // Passing the allocator as both arguments keeps its size and alignment and adds only
            // to the count: 3 buffers become 5.
            hr = MatchProperties(allocator, allocator, 2);
            if (FAILED(hr))
                return hr;
        }
        hr = out->InputPin()->NotifyAllocator(notify, readOnly);
        if (SUCCEEDED(hr))
            out->SetAllocator(notify);
    }
    if (FAILED(hr))
        return hr;
    // The input takes its allocator only once the pin behind has accepted one, so a refusal there
    // returns before the base class stores anything.
    return CBaseInputPin::NotifyAllocator(allocator, readOnly);
}

CSnapShotPosPassThru::CSnapShotPosPassThru(IUnknown* outer, HRESULT* hr, IPin* inputPin, CSnapShotFilter* filter)
    : CPosPassThru(L"snapshot position pass-through", outer, hr, inputPin), m_snap(filter)
{}

CSnapShotOutputPin::CSnapShotOutputPin(CSnapShotFilter* filter, HRESULT* hr)
    : CTransInPlaceOutputPin(L"snapshot output", filter, hr, L"Output"), m_snap(filter)
{}

STDMETHODIMP CSnapShotOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // One pass-through object serves both interfaces; it is made at the first request and kept in
    // m_pPosition.
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) {
        if (!m_pPosition) {
            HRESULT hr = S_OK;
            auto* pass =
                new (std::nothrow) CSnapShotPosPassThru(static_cast<IPin*>(this), &hr, m_snap->InputPin(), m_snap);
            if (!pass)
                return E_OUTOFMEMORY;
            if (FAILED(hr)) {
                delete pass;
                return hr;
            }
            // The non-delegating query yields the object's own IUnknown. A delegating one would go
            // to the outer pin and leave it holding a reference to itself.
            pass->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_pPosition));
        }
        return m_pPosition->QueryInterface(riid, ppv);
    }
    return CTransInPlaceOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSnapShotOutputPin::CompleteConnect(IPin* receivePin)
{
    IMixerPinConfig* mixer = nullptr;
    if (receivePin)
        receivePin->QueryInterface(TVX_IID_IMixerPinConfig, reinterpret_cast<void**>(&mixer));
    // A receiver without the interface leaves null here, which replaces the mixer of an earlier
    // connection.
    m_snap->SetMixer(mixer);
    if (mixer)
        mixer->Release();
    return CTransInPlaceOutputPin::CompleteConnect(receivePin);
}

HRESULT CSnapShotOutputPin::BreakConnect()
{
    m_snap->SetMixer(nullptr);
    m_snap->SetOutputAllocator(nullptr);
    return CTransInPlaceOutputPin::BreakConnect();
}

HRESULT CSnapShotOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator)
{
    if (!pin || !allocator)
        return E_POINTER;
    // The upstream took the private allocator (the input connected again
    // while this pin connects): the output keeps the downstream's.
    CTransformInputPin* in = m_snap->InputPin();
    IMemAllocator* own = m_snap->OutputAllocator();
    IMemAllocator* priv = m_snap->PrivateAllocator(false);
    // The base class is bypassed only if the input runs on the private allocator, a separate
    // output allocator is recorded and the pin behind accepts it. FALSE tells that pin the samples
    // are not read-only.
    if (in && in->IsConnected() && own && priv && in->Allocator() == priv && own != priv &&
        SUCCEEDED(pin->NotifyAllocator(own, FALSE))) {
        own->AddRef();
        *allocator = own;
        return S_OK;
    }
    return CTransInPlaceOutputPin::DecideAllocator(pin, allocator);
}
