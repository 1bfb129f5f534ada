/*
 * Connects pins, moves samples across the connection and takes it down again. The connecting pin
 * settles a media type in AgreeMediaType; AttemptConnection then runs its own checks, the peer's
 * ReceiveConnection and CompleteConnect, where an output pin chooses the allocator together with
 * the input pin. While streaming, Deliver hands samples to the peer's Receive, and quality
 * messages go back through PassNotify. Connecting and disconnecting hold m_pLock, while Deliver
 * and Receive take no lock here. BreakConnect cleans up after a connection and after a failed try,
 * so overrides must cope with one that is half made.
 */
#include "DsFilter.h"
#include <cstring>
#include <cwchar>

namespace {
// Holds a media type handed out by an enumerator until the scope ends.
struct EnumeratedType {
    AM_MEDIA_TYPE* mt = nullptr;
    ~EnumeratedType() { DeleteMediaType(mt); }
};
} // namespace

CBasePin::CBasePin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* pinName,
                   PIN_DIRECTION dir)
    : CUnknown(objectName, nullptr), m_pinName(pinName ? pinName : L""), m_pFilter(filter), m_pLock(lock), m_dir(dir)
{
    if (hr && (!filter || !lock))
        *hr = E_POINTER;
}

CBasePin::~CBasePin()
{
    if (m_Connected)
        m_Connected->Release();
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IPin))
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (IsEqualIID(riid, IID_IQualityControl))
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin keeps no count of its own: a reference to it counts on the filter, so a peer that holds
// only the pin keeps the whole filter alive.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef()
{
    return m_pFilter->AddRef();
}
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease()
{
    return m_pFilter->Release();
}

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt)
{
    if (!receivePin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    CMediaType partial;
    if (mt)
        partial = *mt;
    return AgreeMediaType(receivePin, mt ? &partial : nullptr);
}

// A complete type gets one try. With wildcards or no type at all, both pins' lists are gone
// through, and mt only filters the candidates.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* mt)
{
    if (mt && !mt->IsPartiallySpecified())
        return AttemptConnection(receivePin, mt);
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        // With m_bTryMyTypesFirst true, pass 0 gives true == true, this pin's list, and pass 1 the
        // peer's; with false, pass 0 takes the peer's and pass 1 this pin's.
        bool mine = (pass == 0) == m_bTryMyTypesFirst;
        IEnumMediaTypes* types = nullptr;
        HRESULT hr = mine ? EnumMediaTypes(&types) : receivePin->EnumMediaTypes(&types);
        if (FAILED(hr) || !types)
            continue;
        hr = TryMediaTypes(receivePin, mt, types);
        types->Release();
        if (SUCCEEDED(hr))
            return S_OK;
        // A specific failure tells more than "nothing fitted".
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES && hr != VFW_E_TYPE_NOT_ACCEPTED && hr != E_FAIL)
            failure = hr;
    }
    return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types)
{
    types->Reset();
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        // Made anew for each candidate, so its type is freed on the skip, the failure and the
        // return alike.
        EnumeratedType t;
        ULONG got = 0;
        if (types->Next(1, &t.mt, &got) != S_OK || got != 1)
            break;
        CMediaType candidate(*t.mt);
        if (partial && !candidate.MatchesPartial(partial))
            continue;
        HRESULT hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr))
            return S_OK;
        // A plain refusal says nothing new; another code, such as VFW_E_NO_TRANSPORT from an
        // output pin's CheckConnect, is kept for the caller, and the last one wins.
        if (hr != VFW_E_TYPE_NOT_ACCEPTED && hr != E_FAIL)
            failure = hr;
    }
    return failure;
}

// Makes one try with one type; after a failure the pin is unconnected again. m_Connected is set
// before SetMediaType and ReceiveConnection, so overrides and calls back from the peer already
// find the connection.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* mt)
{
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(mt);
    if (hr == S_OK) {
        m_Connected = receivePin;
        m_Connected->AddRef();
        hr = SetMediaType(mt);
        if (SUCCEEDED(hr)) {
            hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), mt);
            if (SUCCEEDED(hr)) {
                // The peer has finished its side by now, so an output pin can agree the allocator
                // with it.
                hr = CompleteConnect(receivePin);
                if (SUCCEEDED(hr))
                    return S_OK;
                // The peer took the connection and would go on holding it, so it is told to let
                // go.
                receivePin->Disconnect();
            }
        }
        m_Connected->Release();
        m_Connected = nullptr;
    } else if (SUCCEEDED(hr)) {
        // CheckMediaType may refuse with S_FALSE, which a caller testing SUCCEEDED would take for
        // a connection.
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    }
    // m_Connected is already null here, while DisconnectInternal calls BreakConnect with the peer
    // still set; an override must work both ways.
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt)
{
    if (!connector || !mt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    CMediaType type(*mt);
    if (m_Connected) {
        // The peer changes the format of a live connection: accepted when
        // the new type is acceptable, as renderers do.
        if (m_Connected != connector)
            return VFW_E_ALREADY_CONNECTED;
        HRESULT hr = CheckMediaType(&type);
        if (hr != S_OK)
            return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
        // Only the type changes: the peer and its reference stay, CompleteConnect does not run
        // again, and the filter need not be stopped.
        return SetMediaType(&type);
    }
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(&type);
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = connector;
    m_Connected->AddRef();
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr))
        hr = CompleteConnect(connector);
    if (SUCCEEDED(hr))
        return S_OK;
    // The type may stay behind in m_mt, but ConnectionMediaType does not show it while m_Connected
    // is null.
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

// Undoes this end only; the peer needs a Disconnect of its own. BreakConnect runs first so that
// overrides can still reach the peer, and its failure does not keep the reference from being
// released.
HRESULT CBasePin::DisconnectInternal()
{
    if (!m_Connected)
        return S_FALSE;
    HRESULT hr = BreakConnect();
    m_Connected->Release();
    m_Connected = nullptr;
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin)
{
    if (!pin)
        return E_POINTER;
    // No filter lock: streaming threads ask this (position queries from a
    // renderer at end of stream) while the filter lock waits for them. The
    // peer changes only while stopped.
    *pin = m_Connected;
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // Zeroed, so a caller that frees the type anyway finds no stray pointers.
        memset(mt, 0, sizeof(*mt));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(mt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    // The caller owns this reference to the filter and must release it.
    info->pFilter = m_pFilter;
    m_pFilter->AddRef();
    // wcsncpy does not terminate a name that fills the space, so a long one is cut to MAX_PIN_NAME
    // - 1 characters and closed by hand.
    wcsncpy(info->achName, m_pinName.c_str(), MAX_PIN_NAME - 1);
    info->achName[MAX_PIN_NAME - 1] = 0;
    info->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* dir)
{
    if (!dir)
        return E_POINTER;
    *dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id)
{
    return AMGetWideString(m_pinName.c_str(), id);
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    CMediaType type(*mt);
    HRESULT hr = CheckMediaType(&type);
    // A refusal is an answer and not an error, so failures become S_FALSE; callers must compare
    // with S_OK and not use SUCCEEDED.
    return FAILED(hr) ? S_FALSE : hr;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumMediaTypes(this);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*)
{
    // By the IPin contract this answer means that each input pin feeds each output pin.
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream()
{
    return S_OK;
}

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    // Only records the segment; passing it downstream is left to the derived pin or filter.
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* sink)
{
    CAutoLock lock(m_pLock);
    // Not counted: the sink must outlive its use in PassNotify or be taken back with a null.
    m_pQSink = sink;
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin)
{
    PIN_DIRECTION other;
    HRESULT hr = pin->QueryDirection(&other);
    if (FAILED(hr))
        return hr;
    return other == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* mt)
{
    return m_mt.Set(*mt);
}
HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}
HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}
HRESULT CBasePin::GetMediaType(int, CMediaType*)
{
    return E_UNEXPECTED;
}

CBaseInputPin::CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                             const wchar_t* pinName)
    : CBasePin(objectName, filter, lock, hr, pinName, PINDIR_INPUT)
{}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator)
        m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IMemInputPin))
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_pAllocator) {
        HRESULT hr = S_OK;
        auto* a = new (std::nothrow) CMemAllocator(L"input pin allocator", nullptr, &hr);
        if (!a)
            return E_OUTOFMEMORY;
        // This takes the reference that m_pAllocator keeps; the AddRef below is the caller's.
        // Later calls get the same allocator until the connection breaks or NotifyAllocator
        // replaces it.
        a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
    }
    *allocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Counted before the old one is released: when both are the allocator that GetAllocator gave
    // out, releasing first could drop its last reference.
    allocator->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = allocator;
    m_bReadOnly = readOnly != FALSE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

// The order decides the answer: a sample that comes during a flush gets S_FALSE, a quiet stop,
// even when the filter is stopped or an error is pending.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (m_bFlushing)
        return S_FALSE;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (m_bRunTimeError)
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

// Makes the common checks on an incoming sample and leaves its properties in m_SampleProps. A
// derived pin calls this first and goes on with the data only on S_OK.
STDMETHODIMP CBaseInputPin::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    IMediaSample2* sample2 = nullptr;
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
        hr = sample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
        sample2->Release();
        if (FAILED(hr))
            return hr;
    } else {
        AM_SAMPLE2_PROPERTIES& p = m_SampleProps;
        p = AM_SAMPLE2_PROPERTIES{};
        p.cbData = sizeof(p);
        hr = sample->GetTime(&p.tStart, &p.tStop);
        if (SUCCEEDED(hr)) {
            p.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
            // GetTime can succeed with a start time alone (VFW_S_NO_STOP_TIME), so the stop time
            // is valid only on S_OK.
            if (hr == S_OK)
                p.dwSampleFlags |= AM_SAMPLE_STOPVALID;
        }
        if (sample->IsSyncPoint() == S_OK)
            p.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        if (sample->IsPreroll() == S_OK)
            p.dwSampleFlags |= AM_SAMPLE_PREROLL;
        if (sample->IsDiscontinuity() == S_OK)
            p.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        AM_MEDIA_TYPE* mt = nullptr;
        if (sample->GetMediaType(&mt) == S_OK && mt) {
            // Copied into a member, because m_SampleProps goes on pointing at the type after this
            // call.
            m_sampleType = *mt;
            DeleteMediaType(mt);
            p.pMediaType = &m_sampleType;
            p.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
        }
        sample->GetPointer(&p.pbBuffer);
        p.lActual = sample->GetActualDataLength();
        p.cbBuffer = sample->GetSize();
        p.dwStreamId = AM_STREAM_MEDIA;
    }
    if ((m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && m_SampleProps.pMediaType) {
        // The new type is only tested here; m_mt keeps the old one until SetMediaType is called.
        CMediaType changed(*m_SampleProps.pMediaType);
        if (CheckMediaType(&changed) != S_OK) {
            // A format we cannot take ends the stream (downstream hears the
            // end first, while the pin still streams) and the graph hears why.
            EndOfStream();
            // From now on CheckStreaming refuses samples with VFW_E_RUNTIME_ERROR, until EndFlush
            // or Inactive clears the flag.
            m_bRunTimeError = true;
            m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    return S_OK;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long n, long* processed)
{
    if (!samples || !processed)
        return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < n) {
        hr = Receive(samples[*processed]);
        // Only samples taken with S_OK count: if the second of 3 answers S_FALSE, processed stays
        // 1 and S_FALSE is returned.
        if (hr != S_OK)
            break;
        ++*processed;
    }
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock()
{
    return S_OK;
}

STDMETHODIMP CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    // From here CheckStreaming turns samples away. The flush is not passed on downstream; a filter
    // with outputs has to do that itself.
    m_bFlushing = true;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = false;
    m_bRunTimeError = false;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::Notify(IBaseFilter*, Quality)
{
    return E_NOTIMPL;
}

// Sends a quality message upstream: to the sink from SetSink if there is one, else to the
// connected output pin.
HRESULT CBaseInputPin::PassNotify(Quality& q)
{
    if (m_pQSink)
        return m_pQSink->Notify(static_cast<IBaseFilter*>(m_pFilter), q);
    IPin* peer = m_Connected;
    if (!peer)
        return VFW_E_NOT_FOUND;
    IQualityControl* qc = nullptr;
    if (FAILED(peer->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&qc))))
        return VFW_E_NOT_FOUND;
    HRESULT hr = qc->Notify(static_cast<IBaseFilter*>(m_pFilter), q);
    qc->Release();
    return hr;
}

HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator) {
        // The other pin may hold the allocator too, so the release alone would not free its
        // buffers.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    // Being stopped in the middle of a flush or after an error must not block the next start.
    m_bRunTimeError = false;
    m_bFlushing = false;
    if (m_pAllocator)
        m_pAllocator->Decommit();
    return S_OK;
}

CBaseOutputPin::CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                               const wchar_t* pinName)
    : CBasePin(objectName, filter, lock, hr, pinName, PINDIR_OUTPUT)
{}

CBaseOutputPin::~CBaseOutputPin()
{
    if (m_pAllocator)
        m_pAllocator->Release();
    if (m_pInputPin)
        m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    // An interface left from an earlier try is released first, as the query would overwrite the
    // pointer and leak it.
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    if (FAILED(pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin)))) {
        m_pInputPin = nullptr;
        return VFW_E_NO_TRANSPORT;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    IMemAllocator* allocator = nullptr;
    HRESULT hr = DecideAllocator(m_pInputPin, &allocator);
    if (SUCCEEDED(hr)) {
        SetAllocator(allocator);
        allocator->Release();
    }
    return hr;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

void CBaseOutputPin::SetAllocator(IMemAllocator* allocator)
{
    if (allocator)
        allocator->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = allocator;
}

// Tries the input pin's allocator first, then one of our own. Each must pass DecideBufferSize
// before NotifyAllocator offers it to the input pin; if both fail, the second error is returned.
// On success the caller owns one reference to the allocator.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator)
{
    if (!pin || !allocator)
        return E_POINTER;
    *allocator = nullptr;
    ALLOCATOR_PROPERTIES request{};
    // An input pin without wishes answers E_NOTIMPL and leaves the request zero. An alignment of 0
    // is not usable, so it becomes 1.
    pin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0)
        request.cbAlign = 1;
    HRESULT hr = pin->GetAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &request);
        if (SUCCEEDED(hr))
            hr = pin->NotifyAllocator(*allocator, FALSE);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    hr = InitAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &request);
        if (SUCCEEDED(hr))
            hr = pin->NotifyAllocator(*allocator, FALSE);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator)
{
    HRESULT hr = S_OK;
    auto* a = new (std::nothrow) CMemAllocator(L"output pin allocator", nullptr, &hr);
    if (!a)
        return E_OUTOFMEMORY;
    return a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags)
{
    if (!m_pAllocator)
        return E_NOINTERFACE;
    return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    if (!m_pInputPin)
        return VFW_E_NOT_CONNECTED;
    // S_FALSE from Receive asks the sender to stop, so callers must test for S_OK and not just for
    // failure.
    return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    // End of stream, flushes and segments go to the peer's IPin, samples to its IMemInputPin.
    IPin* peer = m_Connected;
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    IPin* peer = m_Connected;
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    IPin* peer = m_Connected;
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    IPin* peer = m_Connected;
    return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::Active()
{
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    // GetDeliveryBuffer gets no buffers from the allocator until it is committed.
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    m_bRunTimeError = false;
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    // Makes a GetBuffer call that waits for a free buffer return with an error, so that a
    // streaming thread can end.
    return m_pAllocator->Decommit();
}
