/*
 * Passes samples through a filter whose input and output carry one media type and, where possible,
 * one allocator. Each pin answers questions about types by asking the peer connected on the other
 * side, so either side may connect first. Allocator negotiation on both pins decides whether
 * buffers are shared, and Receive reads the outcome by comparing the two pins' allocators. Equal
 * allocators mean the incoming sample is transformed itself; different ones mean it is copied into
 * an output buffer first.
 */
#include "DsTransInPlace.h"
#include <cstring>

CTransInPlaceInputPin::CTransInPlaceInputPin(const wchar_t* objectName, CTransInPlaceFilter* filter, HRESULT* hr,
                                             const wchar_t* pinName)
    : CTransformInputPin(objectName, filter, hr, pinName), m_pTIPFilter(filter)
{}

STDMETHODIMP CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    CBasePin* out = m_pTIPFilter->OutputPin();
    if (!out || !out->IsConnected()) {
        *ppEnum = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    // The downstream peer's types are listed, since whatever arrives here also leaves through the
    // output.
    return out->GetConnected()->EnumMediaTypes(ppEnum);
}

HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* mt)
{
    HRESULT hr = m_pTIPFilter->CheckInputType(mt);
    // S_FALSE is a success code, so it is turned into a real failure before it reaches the caller.
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    CBasePin* out = m_pTIPFilter->OutputPin();
    // Downstream must take the type as well, because the output will carry the same one.
    if (out && out->IsConnected())
        return out->GetConnected()->QueryAccept(mt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

STDMETHODIMP CTransInPlaceInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    CBaseOutputPin* out = m_pTIPFilter->OutputPin();
    // Offer the downstream's allocator, so samples can pass untouched.
    if (out && out->IsConnected() && out->InputPin()) {
        HRESULT hr = out->InputPin()->GetAllocator(allocator);
        if (SUCCEEDED(hr))
            return hr;
    }
    return CBaseInputPin::GetAllocator(allocator);
}

// Expects a connected output with an input pin behind it. It tries the output's present allocator,
// then the downstream's, then a new one; on success the caller owns one reference to the result.
HRESULT CTransInPlaceInputPin::OutputAllocatorLike(IMemAllocator* offered, IMemAllocator** result)
{
    CBaseOutputPin* out = m_pTIPFilter->OutputPin();
    IMemAllocator* alloc = out->Allocator();
    // Copying needs a second pool of buffers, so the offered allocator itself is no candidate here
    // or in the next step.
    if (alloc == offered)
        alloc = nullptr;
    if (alloc) {
        alloc->AddRef();
    } else if (FAILED(out->InputPin()->GetAllocator(&alloc)) || alloc == offered) {
        if (alloc)
            alloc->Release();
        alloc = nullptr;
        HRESULT hr = out->InitAllocator(&alloc);
        if (FAILED(hr))
            return hr;
    }
    ALLOCATOR_PROPERTIES want{}, got{};
    HRESULT hr = offered->GetProperties(&want);
    if (SUCCEEDED(hr))
        hr = alloc->SetProperties(&want, &got);
    // The allocator may grant less than was asked. If 4 buffers of 1000 bytes are offered and only
    // 3 are granted, this one is refused.
    if (SUCCEEDED(hr) && (got.cBuffers < want.cBuffers || got.cbBuffer < want.cbBuffer || got.cbAlign < want.cbAlign))
        hr = E_FAIL;
    if (FAILED(hr)) {
        alloc->Release();
        return hr;
    }
    *result = alloc;
    return S_OK;
}

STDMETHODIMP CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    CBaseOutputPin* out = m_pTIPFilter->OutputPin();
    // With no output connected there is nobody to share with yet; the output pin's DecideAllocator
    // takes up the question when it connects.
    if (!out || !out->IsConnected() || !out->InputPin())
        return CBaseInputPin::NotifyAllocator(allocator, readOnly);

    // Starts as a failure so that, when sharing is ruled out below, control falls into the copying
    // branch.
    HRESULT hr = E_FAIL;
    if (!(readOnly && m_pTIPFilter->ModifiesData())) {
        // Share: the downstream gets the very buffers we receive.
        hr = out->InputPin()->NotifyAllocator(allocator, readOnly);
        if (SUCCEEDED(hr))
            out->SetAllocator(allocator);
    }
    if (FAILED(hr)) {
        // Copy: our output takes buffers of its own.
        IMemAllocator* own = nullptr;
        hr = OutputAllocatorLike(allocator, &own);
        if (FAILED(hr))
            return hr;
        // These buffers are filled by our own copy, so they are announced as writable even if the
        // upstream's are read-only.
        hr = out->InputPin()->NotifyAllocator(own, FALSE);
        if (SUCCEEDED(hr))
            out->SetAllocator(own);
        // Gives back the reference from OutputAllocatorLike, whether or not the downstream agreed.
        own->Release();
        if (FAILED(hr))
            return hr;
    }
    // The input takes the allocator only after the output side is settled, so a failure there
    // leaves the base class untouched.
    return CBaseInputPin::NotifyAllocator(allocator, readOnly);
}

STDMETHODIMP CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
{
    CBaseOutputPin* out = m_pTIPFilter->OutputPin();
    if (out && out->IsConnected() && out->InputPin())
        return out->InputPin()->GetAllocatorRequirements(props);
    return E_NOTIMPL;
}

CTransInPlaceOutputPin::CTransInPlaceOutputPin(const wchar_t* objectName, CTransInPlaceFilter* filter, HRESULT* hr,
                                               const wchar_t* pinName)
    : CTransformOutputPin(objectName, filter, hr, pinName), m_pTIPFilter(filter)
{}

STDMETHODIMP CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    CBasePin* in = m_pTIPFilter->InputPin();
    if (!in || !in->IsConnected()) {
        *ppEnum = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    // The mirror of the input pin: the upstream peer's types are offered.
    return in->GetConnected()->EnumMediaTypes(ppEnum);
}

HRESULT CTransInPlaceOutputPin::CheckConnect(IPin* pin)
{
    // The output may connect first; the input then follows its type.
    HRESULT hr = m_pTIPFilter->CheckConnect(PINDIR_OUTPUT, pin);
    return FAILED(hr) ? hr : CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* mt)
{
    CBasePin* in = m_pTIPFilter->InputPin();
    // Without an input connection only the filter's own check applies.
    if (!in || !in->IsConnected())
        return m_pTIPFilter->CheckInputType(mt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    if (m_pTIPFilter->CheckTransform(&in->CurrentMediaType(), mt) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (*mt == in->CurrentMediaType())
        return S_OK;
    // A type other than the current input type is possible only if the upstream would switch to
    // it, because CompleteConnect then reconnects the input with it.
    return in->GetConnected()->QueryAccept(mt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator)
{
    if (!pin || !allocator)
        return E_POINTER;
    CTransformInputPin* in = m_pTIPFilter->InputPin();
    IMemAllocator* upstream = in && in->IsConnected() ? in->Allocator() : nullptr;
    // The upstream allocator is reused unless it is read-only and the filter changes data, and
    // only if the downstream accepts it. Otherwise the base class chooses.
    if (upstream && !(in->IsReadOnly() && m_pTIPFilter->ModifiesData()) &&
        SUCCEEDED(pin->NotifyAllocator(upstream, in->IsReadOnly()))) {
        *allocator = upstream;
        // The caller receives its own reference.
        upstream->AddRef();
        return S_OK;
    }
    return CTransformOutputPin::DecideAllocator(pin, allocator);
}

CTransInPlaceFilter::CTransInPlaceFilter(const wchar_t* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr,
                                         bool modifiesData)
    : CTransformFilter(name, outer, clsid), m_bModifiesData(modifiesData)
{
    if (hr)
        *hr = S_OK;
}

CTransformInputPin* CTransInPlaceFilter::CreateInputPin(HRESULT* hr)
{
    return new (std::nothrow) CTransInPlaceInputPin(L"in-place input", this, hr, L"Input");
}

CTransformOutputPin* CTransInPlaceFilter::CreateOutputPin(HRESULT* hr)
{
    return new (std::nothrow) CTransInPlaceOutputPin(L"in-place output", this, hr, L"Output");
}

// Takes the larger of the request and the upstream's value for each of count, size and alignment.
// A request for 1 buffer of 500 bytes with an upstream of 4 buffers of 300 asks for 4 of 500.
HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    ALLOCATOR_PROPERTIES want = *request;
    IMemAllocator* upstream = m_pInput && m_pInput->IsConnected() ? m_pInput->Allocator() : nullptr;
    if (upstream) {
        // Copying: the same buffers as upstream's.
        ALLOCATOR_PROPERTIES up{};
        if (SUCCEEDED(upstream->GetProperties(&up))) {
            if (up.cBuffers > want.cBuffers)
                want.cBuffers = up.cBuffers;
            if (up.cbBuffer > want.cbBuffer)
                want.cbBuffer = up.cbBuffer;
            if (up.cbAlign > want.cbAlign)
                want.cbAlign = up.cbAlign;
        }
    }
    // Zero is no usable count, size or alignment, so each is raised to at least 1.
    if (want.cBuffers < 1)
        want.cBuffers = 1;
    if (want.cbBuffer < 1)
        want.cbBuffer = 1;
    if (want.cbAlign < 1)
        want.cbAlign = 1;
    ALLOCATOR_PROPERTIES got{};
    HRESULT hr = allocator->SetProperties(&want, &got);
    if (FAILED(hr))
        return hr;
    return got.cBuffers < want.cBuffers || got.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION dir, IPin*)
{
    // Both sides carry one type and, when they can, one allocator: a side
    // that connected earlier is connected again to agree with the new one.
    if (dir == PINDIR_OUTPUT && m_pInput && m_pInput->IsConnected())
        return ReconnectPin(m_pInput, &m_pOutput->CurrentMediaType());
    // Here a reconnection is needed only for a differing type, since the input pin's
    // NotifyAllocator already carries a new allocator downstream. A newly connected output has no
    // such path, so the input is reconnected even if the types agree.
    if (dir == PINDIR_INPUT && m_pOutput && m_pOutput->IsConnected() && !TypesMatch())
        return ReconnectPin(m_pOutput, &m_pInput->CurrentMediaType());
    return S_OK;
}

// Compares identity, not properties: two allocators of equal sizes still count as different. False
// while either pin is missing.
bool CTransInPlaceFilter::UsingDifferentAllocators() const
{
    return m_pInput && m_pOutput && m_pInput->Allocator() != m_pOutput->Allocator();
}

bool CTransInPlaceFilter::TypesMatch() const
{
    return m_pInput && m_pOutput && m_pInput->CurrentMediaType() == m_pOutput->CurrentMediaType();
}

// The caller must release the returned sample.
IMediaSample* CTransInPlaceFilter::Copy(IMediaSample* source)
{
    IMediaSample* out = nullptr;
    if (FAILED(InitializeOutputSample(source, &out, true)))
        return nullptr;
    LONG length = source->GetActualDataLength();
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    // The length check comes before the copy because the output buffer may be smaller than the
    // data in the source.
    if (length > out->GetSize() || FAILED(source->GetPointer(&src)) || FAILED(out->GetPointer(&dst))) {
        out->Release();
        return nullptr;
    }
    memcpy(dst, src, length);
    out->SetActualDataLength(length);
    return out;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample)
{
    AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    // Samples of other streams are not media data, so they go on without being transformed or
    // copied.
    if (props->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->Deliver(sample);
    IMediaSample* out = sample;
    if (UsingDifferentAllocators()) {
        out = Copy(sample);
        if (!out)
            return E_UNEXPECTED;
    } else {
        // Matches the reference that Copy returns, so the single Release at the end fits both
        // paths.
        out->AddRef();
    }
    HRESULT hr = Transform(out);
    if (hr == S_OK) {
        // The mark goes on the first sample delivered after a gap; the flag is then cleared
        // whatever Deliver returns.
        if (m_bSampleSkipped)
            out->SetDiscontinuity(TRUE);
        hr = m_pOutput->Deliver(out);
        m_bSampleSkipped = false;
    } else if (hr == S_FALSE) {
        SkipSample();
        // A skipped frame is reported upstream as S_OK, because S_FALSE from Receive would tell
        // the sender to stop. Errors from Transform are passed back unchanged.
        hr = S_OK;
    }
    out->Release();
    return hr;
}
