/*
 * Moves media samples from one input pin to one output pin, with a derived filter doing the
 * conversion in Transform. The pins hold little logic: they add connection and state checks, then
 * hand connection, type, sample and stream-control calls to the filter, which sends results out
 * through the output pin. The filter lock guards pin creation, state changes and flushes, and the
 * receive lock guards samples and end of stream; where both are held, the filter lock is taken
 * first. The input has to be connected before the output, whose types are checked against it.
 */
#include "DsTransform.h"
#include <cwchar>

CTransformInputPin::CTransformInputPin(const wchar_t* objectName, CTransformFilter* filter, HRESULT* hr,
                                       const wchar_t* pinName)
    : CBaseInputPin(objectName, filter, filter->FilterLock(), hr, pinName), m_pTransformFilter(filter)
{}

STDMETHODIMP CTransformInputPin::QueryId(LPWSTR* id)
{
    return AMGetWideString(L"In", id);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
    return FAILED(hr) ? hr : CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    // The hook's result is ignored, so the pin's own disconnect runs whatever the filter returns.
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin);
    return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* mt)
{
    HRESULT hr = m_pTransformFilter->CheckInputType(mt);
    // Only S_OK accepts the type. S_FALSE is a success code, so it is turned into
    // VFW_E_TYPE_NOT_ACCEPTED; otherwise a caller testing with FAILED would take the type as good.
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    CTransformOutputPin* out = m_pTransformFilter->OutputPin();
    // With the output already connected, a new input type must also convert to the type in use
    // there.
    if (out && out->IsConnected())
        return m_pTransformFilter->CheckTransform(mt, &out->CurrentMediaType());
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt)
{
    HRESULT hr = CBaseInputPin::SetMediaType(mt);
    return FAILED(hr) ? hr : m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

// Without a connected output there is nowhere to send data, so the answer is VFW_E_NOT_CONNECTED
// before the base makes its own checks. EndOfStream depends on this.
HRESULT CTransformInputPin::CheckStreaming()
{
    CTransformOutputPin* out = m_pTransformFilter->OutputPin();
    if (!out || !out->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseInputPin::CheckStreaming();
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* sample)
{
    // Held for the whole sample, so Stop cannot reach StopStreaming while Transform is at work.
    // Code called from here must not take the filter lock: Stop may hold that one while it waits
    // for this one.
    CAutoLock lock(m_pTransformFilter->ReceiveLock());
    HRESULT hr = CBaseInputPin::Receive(sample);
    // S_FALSE from the base goes back to upstream as it is; in DirectShow it tells the sender to
    // stop. Only S_OK lets the sample reach the filter.
    if (hr == S_OK)
        hr = m_pTransformFilter->Receive(sample);
    return hr;
}

STDMETHODIMP CTransformInputPin::EndOfStream()
{
    // The receive lock puts the end of stream behind a sample still in progress, so it cannot
    // overtake data.
    CAutoLock lock(m_pTransformFilter->ReceiveLock());
    HRESULT hr = CheckStreaming();
    return hr == S_OK ? m_pTransformFilter->EndOfStream() : hr;
}

STDMETHODIMP CTransformInputPin::BeginFlush()
{
    // This is the filter lock handed to the base constructor, not the receive lock. A streaming
    // thread can hold the receive lock while blocked downstream, and the flush is what frees it,
    // so waiting for that lock here would hang.
    CAutoLock lock(m_pLock);
    CTransformOutputPin* out = m_pTransformFilter->OutputPin();
    if (!IsConnected() || !out || !out->IsConnected())
        return VFW_E_NOT_CONNECTED;
    HRESULT hr = CBaseInputPin::BeginFlush();
    return FAILED(hr) ? hr : m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    CTransformOutputPin* out = m_pTransformFilter->OutputPin();
    if (!IsConnected() || !out || !out->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The reverse order of BeginFlush: downstream leaves the flush first and this pin last, so no
    // new sample is let through while downstream is still flushing.
    HRESULT hr = m_pTransformFilter->EndFlush();
    return FAILED(hr) ? hr : CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return m_pTransformFilter->NewSegment(start, stop, rate);
}

CTransformOutputPin::CTransformOutputPin(const wchar_t* objectName, CTransformFilter* filter, HRESULT* hr,
                                         const wchar_t* pinName)
    : CBaseOutputPin(objectName, filter, filter->FilterLock(), hr, pinName), m_pTransformFilter(filter)
{}

CTransformOutputPin::~CTransformOutputPin()
{
    // Gives back the one reference stored by NonDelegatingQueryInterface; the pointer is null if
    // nobody asked for seeking or position.
    if (m_pPosition)
        m_pPosition->Release();
}

STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // Both interfaces come from one pass-through object tied to the input pin. It is built on the
    // first request and kept for later ones.
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) {
        if (!m_pPosition) {
            HRESULT hr = S_OK;
            auto* pass = new (std::nothrow)
                CPosPassThru(L"transform position", static_cast<IPin*>(this), &hr, m_pTransformFilter->InputPin());
            if (!pass)
                return E_OUTOFMEMORY;
            // No reference has been taken yet, so a half-built object is deleted directly, and
            // m_pPosition stays null for another try.
            if (FAILED(hr)) {
                delete pass;
                return hr;
            }
            // The pass-through is aggregated with this pin as its outer object. Its non-delegating
            // IUnknown counts on the object itself, so holding it does not keep the pin alive in a
            // circle.
            pass->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_pPosition));
        }
        return m_pPosition->QueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CTransformOutputPin::QueryId(LPWSTR* id)
{
    return AMGetWideString(L"Out", id);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin)
{
    // Output types are judged against the input type, so the output cannot connect first.
    CTransformInputPin* in = m_pTransformFilter->InputPin();
    if (!in || !in->IsConnected())
        return E_UNEXPECTED;
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
    return FAILED(hr) ? hr : CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin);
    return FAILED(hr) ? hr : CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return m_pTransformFilter->DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mt)
{
    CTransformInputPin* in = m_pTransformFilter->InputPin();
    if (!in || !in->IsConnected())
        return E_INVALIDARG;
    return m_pTransformFilter->CheckTransform(&in->CurrentMediaType(), mt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* mt)
{
    HRESULT hr = CBaseOutputPin::SetMediaType(mt);
    return FAILED(hr) ? hr : m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, mt);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* mt)
{
    // VFW_S_NO_MORE_ITEMS is a success code: with the input unconnected, an enumeration finds an
    // empty list, not an error.
    CTransformInputPin* in = m_pTransformFilter->InputPin();
    if (!in || !in->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    return m_pTransformFilter->GetMediaType(position, mt);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter*, Quality q)
{
    HRESULT hr = m_pTransformFilter->AlterQuality(q);
    if (hr != S_FALSE)
        return hr;
    CTransformInputPin* in = m_pTransformFilter->InputPin();
    return in ? in->PassNotify(q) : VFW_E_NOT_FOUND;
}

CTransformFilter::CTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(name, outer, &m_csFilter, clsid)
{}

CTransformFilter::~CTransformFilter()
{
    // The filter owns both pins; the pointers are null if GetPin never ran, and deleting null does
    // nothing.
    delete m_pInput;
    delete m_pOutput;
}

CTransformInputPin* CTransformFilter::CreateInputPin(HRESULT* hr)
{
    return new (std::nothrow) CTransformInputPin(L"transform input", this, hr, L"Input");
}

CTransformOutputPin* CTransformFilter::CreateOutputPin(HRESULT* hr)
{
    return new (std::nothrow) CTransformOutputPin(L"transform output", this, hr, L"Output");
}

CBasePin* CTransformFilter::GetPin(int n)
{
    // Pins are made as a pair: when the lock is released, both pointers are set or both are null.
    // Stop and Pause rely on this when they test only m_pInput for null before using m_pOutput.
    CAutoLock lock(&m_csFilter);
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = CreateInputPin(&hr);
        // A constructor can report failure through hr and still leave an object, so the pointer
        // and hr are both tested.
        if (!m_pInput || FAILED(hr)) {
            delete m_pInput;
            m_pInput = nullptr;
            return nullptr;
        }
        m_pOutput = CreateOutputPin(&hr);
        if (!m_pOutput || FAILED(hr)) {
            delete m_pOutput;
            m_pOutput = nullptr;
            // The input goes too, so the next call starts over. If it stayed, the test on m_pInput
            // would skip creation and the output would remain null.
            delete m_pInput;
            m_pInput = nullptr;
            return nullptr;
        }
    }
    if (n == 0)
        return m_pInput;
    if (n == 1)
        return m_pOutput;
    return nullptr;
}

STDMETHODIMP CTransformFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    CBasePin* p = nullptr;
    // These ids match what the pins return from QueryId, not their names Input and Output. GetPin
    // creates the pins if needed, so a lookup works before any enumeration.
    if (wcscmp(id, L"In") == 0)
        p = GetPin(0);
    else if (wcscmp(id, L"Out") == 0)
        p = GetPin(1);
    if (p)
        return GetInterface(static_cast<IPin*>(p), reinterpret_cast<void**>(pin));
    return CBaseFilter::FindPin(id, pin);
}

STDMETHODIMP CTransformFilter::Stop()
{
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped)
        return S_OK;
    // Pause calls StartStreaming only with both sides connected, so here just the state and the
    // end-of-stream flag need resetting.
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = false;
        return S_OK;
    }
    // Decommitting both allocators first wakes a streaming thread that waits
    // for a buffer (upstream's, or ours inside Receive); then the receive
    // lock waits for a sample in progress to finish.
    m_pInput->Inactive();
    m_pOutput->Inactive();
    CAutoLock receive(&m_csReceive);
    // On failure m_State keeps its old value, so another Stop comes through here again and does
    // not return early.
    HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr)) {
        m_State = State_Stopped;
        m_bEOSDelivered = false;
    }
    return hr;
}

STDMETHODIMP CTransformFilter::Pause()
{
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Paused)
        return S_OK;
    HRESULT hr = S_OK;
    if (!m_pInput || !m_pInput->IsConnected()) {
        // Nothing will ever come in: tell downstream at once.
        if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            // Stop clears the flag, so Pause, Run, Pause without a Stop between them sends one end
            // of stream, not two.
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = true;
        }
    } else if (m_pOutput->IsConnected() && m_State == State_Stopped) {
        // Reached only when leaving the stopped state; going from running to paused does not start
        // streaming a second time.
        CAutoLock receive(&m_csReceive);
        hr = StartStreaming();
    }
    if (SUCCEEDED(hr))
        hr = CBaseFilter::Pause();
    // Cleared whether coming from stopped or running, so the first skipped frame afterwards
    // notifies the graph again.
    m_bSampleSkipped = false;
    m_bQualityChanged = false;
    return hr;
}

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*)
{
    // Not pure virtual, so a filter that replaces Receive need not supply it. With the default
    // Receive and no override, each media sample ends in E_UNEXPECTED.
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION dir, IPin*)
{
    // A new input type can invalidate the output connection.
    if (dir == PINDIR_INPUT && m_pOutput && m_pOutput->IsConnected() &&
        CheckTransform(&m_pInput->CurrentMediaType(), &m_pOutput->CurrentMediaType()) != S_OK)
        return ReconnectPin(m_pOutput, nullptr);
    return S_OK;
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* in, IMediaSample** out, bool withType)
{
    AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    if (!(props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT))
        flags |= AM_GBF_NOTASYNCPOINT;
    // A stop time counts only together with a start time. A sample with just a start asks for its
    // buffer with the address of tStart and a null stop.
    bool timed = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
    bool stopped = (props->dwSampleFlags & AM_SAMPLE_STOPVALID) != 0;
    IMediaSample* sample = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&sample, timed ? &props->tStart : nullptr,
                                              timed && stopped ? &props->tStop : nullptr, flags);
    if (FAILED(hr))
        return hr;
    IMediaSample2* sample2 = nullptr;
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
        // Times, flags and stream id. A type change goes on only where both
        // sides carry one format; a type the downstream allocator attached
        // to this buffer stays.
        AM_SAMPLE2_PROPERTIES copy = *props;
        // SetProperties takes the first cbData bytes of the structure. Ending at pbBuffer leaves
        // out the buffer pointer and size, which belong to the output buffer.
        copy.cbData = offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer);
        if (!withType) {
            copy.dwSampleFlags &= ~AM_SAMPLE_TYPECHANGED;
            // Ending at pMediaType leaves out the type as well. lActual still lies inside the
            // copied part, so it gets the output buffer's own length; the input's length need not
            // fit this buffer.
            copy.cbData = offsetof(AM_SAMPLE2_PROPERTIES, pMediaType);
            copy.lActual = sample->GetActualDataLength();
        }
        hr = sample2->SetProperties(copy.cbData, reinterpret_cast<const BYTE*>(&copy));
        sample2->Release();
        if (FAILED(hr)) {
            sample->Release();
            return hr;
        }
    } else {
        // A sample without IMediaSample2 gets the times and main flags through separate calls.
        if (timed)
            sample->SetTime(&props->tStart, stopped ? &props->tStop : nullptr);
        sample->SetSyncPoint((props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0);
        sample->SetDiscontinuity((props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0);
        sample->SetPreroll((props->dwSampleFlags & AM_SAMPLE_PREROLL) != 0);
        if (withType && (props->dwSampleFlags & AM_SAMPLE_TYPECHANGED))
            sample->SetMediaType(props->pMediaType);
    }
    // Must come after the copy above, which would replace this mark with the input's own
    // discontinuity flag.
    if (m_bSampleSkipped)
        sample->SetDiscontinuity(TRUE);
    LONGLONG mediaStart, mediaEnd;
    if (in->GetMediaTime(&mediaStart, &mediaEnd) == S_OK)
        sample->SetMediaTime(&mediaStart, &mediaEnd);
    *out = sample;
    return S_OK;
}

void CTransformFilter::SkipSample()
{
    m_bSampleSkipped = true;
    if (!m_bQualityChanged) {
        NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
        m_bQualityChanged = true;
    }
}

HRESULT CTransformFilter::Receive(IMediaSample* sample)
{
    AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    // Samples of other streams carry no media data to convert, so they go downstream unchanged.
    if (props->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->Deliver(sample);
    IMediaSample* out = nullptr;
    HRESULT hr = InitializeOutputSample(sample, &out);
    if (FAILED(hr))
        return hr;
    // S_OK delivers the output. S_FALSE drops it but still reports S_OK, so upstream keeps
    // sending. A failure goes back to upstream with nothing delivered.
    hr = Transform(sample, out);
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(out);
        // The discontinuity mark went onto this sample in InitializeOutputSample, so the next one
        // starts without it.
        m_bSampleSkipped = false;
    } else if (hr == S_FALSE) {
        SkipSample();
        hr = S_OK;
    }
    // Drops the reference from GetDeliveryBuffer on all three outcomes; a downstream filter that
    // keeps the sample holds its own.
    out->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream()
{
    // No output pin exists before GetPin has run. There is nobody to tell then, so the call
    // succeeds; the three methods below follow the same rule.
    return m_pOutput ? m_pOutput->DeliverEndOfStream() : S_OK;
}
HRESULT CTransformFilter::BeginFlush()
{
    return m_pOutput ? m_pOutput->DeliverBeginFlush() : S_OK;
}
HRESULT CTransformFilter::EndFlush()
{
    return m_pOutput ? m_pOutput->DeliverEndFlush() : S_OK;
}
HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return m_pOutput ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}
