/*
 * Implements the base filter's state changes, clock, graph membership and pin lookup, with the
 * enumerators for pins and media types. Stop, Pause and Run take the filter lock and pass the
 * change to connected pins before recording the new state. Each enumerator holds a reference on
 * its filter or pin and remembers a version number; once the owner's version moves on, Next, Skip
 * and Clone refuse until Reset. Events and reconnections go through the graph pointers that
 * JoinFilterGraph stores.
 */
#include "DsFilter.h"
#include "DsRegister.h"
#include <cstring>
#include <cwchar>

// Copies text into task memory that the caller frees with CoTaskMemFree. The size includes the
// terminator: "In" takes (2 + 1) * 2 = 6 bytes.
HRESULT AMGetWideString(const wchar_t* text, LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out)
        return E_OUTOFMEMORY;
    memcpy(*out, text, bytes);
    return S_OK;
}

CBaseFilter::CBaseFilter(const wchar_t* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid, HRESULT* hr)
    : CUnknown(name, outer), m_clsid(clsid), m_pLock(lock)
{
    // hr is written only on failure, so an error already stored there by a derived constructor's
    // caller is kept.
    if (hr && !lock)
        *hr = E_POINTER;
}

CBaseFilter::~CBaseFilter()
{
    // The clock is the one counted pointer here; the graph and sink are held without references
    // and must not be released.
    if (m_pClock)
        m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves
    // all three ids.
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist))
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMovieSetup))
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

// Deactivates the connected pins. A failing pin does not end the loop: the rest still get their
// call, the first error is returned, and the state becomes Stopped regardless.
STDMETHODIMP CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        for (int i = 0, n = GetPinCount(); i < n; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
    }
    m_State = State_Stopped;
    return result;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Pins are activated only when coming from Stopped; going from Running to Paused just changes
    // the state. If a pin fails, the method returns before the state is updated.
    if (m_State == State_Stopped) {
        for (int i = 0, n = GetPinCount(); i < n; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start)
{
    CAutoLock lock(m_pLock);
    // Stored before any pin is started, since StreamTime subtracts it from the clock.
    m_tStart = start;
    if (m_State == State_Stopped) {
        // A stopped filter passes through Pause so that its pins are active before they run. Pause
        // takes m_pLock again on this thread, so the lock has to be re-entrant.
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (m_State != State_Running) {
        for (int i = 0, n = GetPinCount(); i < n; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Run(start);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// Ignores the timeout and reports the current state at once, because the transitions above finish
// before they return.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    CAutoLock lock(m_pLock);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot drop its last reference in between.
    if (clock)
        clock->AddRef();
    if (m_pClock)
        m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *clock = m_pClock;
    if (m_pClock)
        m_pClock->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumPins(this);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Pins are matched by exact, case-sensitive name. GetInterface adds the reference that the
    // caller must release.
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
        CBasePin* p = GetPin(i);
        if (p && wcscmp(p->Name(), id) == 0)
            return GetInterface(static_cast<IPin*>(p), reinterpret_cast<void**>(pin));
    }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return E_POINTER;
    wcsncpy(info->achName, m_name.c_str(), MAX_FILTER_NAME - 1);
    // wcsncpy leaves no terminator when the name fills the space, so the last element is set by
    // hand.
    info->achName[MAX_FILTER_NAME - 1] = 0;
    info->pGraph = m_pGraph;
    // The caller receives a counted graph pointer and has to release it, although the filter's own
    // copy is uncounted.
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    CAutoLock lock(m_pLock);
    m_pGraph = graph;
    m_pSink = nullptr;
    if (graph) {
        // Kept without a reference: the graph holds ours.
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&m_pSink))))
            m_pSink->Release();
        else
            m_pSink = nullptr;
    }
    m_name = name ? name : L"";
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*)
{
    return E_NOTIMPL;
}

// Returns S_FALSE, not an error, when the filter supplies no setup data. Unregister does the same
// and differs only in the final flag.
STDMETHODIMP CBaseFilter::Register()
{
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (!setup)
        return S_FALSE;
    return TvxRegisterFilter(*setup, nullptr, true);
}

STDMETHODIMP CBaseFilter::Unregister()
{
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (!setup)
        return S_FALSE;
    return TvxRegisterFilter(*setup, nullptr, false);
}

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* sink = m_pSink;
    if (!sink)
        return E_NOTIMPL;
    // For EC_COMPLETE the caller's param2 is replaced with this filter's IBaseFilter pointer,
    // which identifies the sender to the graph.
    if (code == EC_COMPLETE)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(code, param1, param2);
}

HRESULT CBaseFilter::StreamTime(CRefTime& t)
{
    CAutoLock lock(m_pLock);
    if (!m_pClock)
        return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr))
        return hr;
    // Stream time is the clock reading less the start time given to Run. In 100 ns units, a clock
    // at 50,000,000 with a start of 30,000,000 gives 20,000,000, or two seconds.
    t = now - m_tStart;
    return S_OK;
}

HRESULT CBaseFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* mt)
{
    if (!m_pGraph)
        return VFW_E_NOT_IN_GRAPH;
    IFilterGraph2* graph2 = nullptr;
    // ReconnectEx is preferred because it can carry the media type; the fallback Reconnect has no
    // parameter for it, so mt is dropped there.
    if (SUCCEEDED(m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2)))) {
        HRESULT hr = graph2->ReconnectEx(pin, mt);
        graph2->Release();
        return hr;
    }
    return m_pGraph->Reconnect(pin);
}

CEnumPins::CEnumPins(CBaseFilter* filter, int position)
    : CBaseObject(L"pin enumerator"), m_filter(filter), m_position(position), m_version(filter->GetPinVersion())
{
    m_filter->AddRef();
}

CEnumPins::~CEnumPins()
{
    m_filter->Release();
}

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumPins))
        return GetInterface(static_cast<IEnumPins*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef()
{
    return ++m_ref;
}

STDMETHODIMP_(ULONG) CEnumPins::Release()
{
    LONG n = --m_ref;
    if (n == 0)
        delete this;
    return n;
}

STDMETHODIMP CEnumPins::Next(ULONG n, IPin** pins, ULONG* fetched)
{
    if (!pins)
        return E_POINTER;
    // Without fetched the caller could not learn of a partial result, so it may be omitted only
    // for a single item.
    if (n != 1 && !fetched)
        return E_POINTER;
    if (m_version != m_filter->GetPinVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG got = 0;
    int count = m_filter->GetPinCount();
    // Null pins are passed over without counting towards n. With three pins, two calls for 2
    // return 2 with S_OK, then 1 with S_FALSE. Each returned pin carries a reference for the
    // caller.
    while (got < n && m_position < count) {
        CBasePin* pin = m_filter->GetPin(m_position++);
        if (!pin)
            continue;
        pins[got] = pin;
        pin->AddRef();
        ++got;
    }
    if (fetched)
        *fetched = got;
    return got == n ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG n)
{
    if (m_version != m_filter->GetPinVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    int count = m_filter->GetPinCount();
    // Skipping past the end parks the position there: with 3 pins at position 2, Skip(2) would
    // reach 4, so it stops at 3 and returns S_FALSE.
    if (m_position + static_cast<int>(n) > count) {
        m_position = count;
        return S_FALSE;
    }
    m_position += static_cast<int>(n);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset()
{
    // Adopting the current version is what makes an out-of-sync enumerator usable again, and the
    // position restarts because old indexes may no longer fit.
    m_version = m_filter->GetPinVersion();
    m_position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    // The clone's constructor records the current version, so without this check a stale position
    // would pass as an up-to-date one.
    if (m_version != m_filter->GetPinVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* e = new (std::nothrow) CEnumPins(m_filter, m_position);
    *ppEnum = e;
    return e ? S_OK : E_OUTOFMEMORY;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, int position)
    : CBaseObject(L"media type enumerator"), m_pin(pin), m_position(position), m_version(pin->GetMediaTypeVersion())
{
    m_pin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes()
{
    m_pin->Release();
}

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumMediaTypes))
        return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef()
{
    return ++m_ref;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release()
{
    LONG n = --m_ref;
    if (n == 0)
        delete this;
    return n;
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG n, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    if (!types)
        return E_POINTER;
    if (n != 1 && !fetched)
        return E_POINTER;
    if (m_version != m_pin->GetMediaTypeVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG got = 0;
    while (got < n) {
        CMediaType mt;
        // There is no count of types to ask for; the list ends at the first result other than
        // S_OK, which includes success codes that mean no more items.
        if (m_pin->GetMediaType(m_position, &mt) != S_OK)
            break;
        ++m_position;
        // mt dies at the end of each pass, so the caller gets an allocated copy that it must free.
        // A failed allocation ends the loop, and the shorter count yields S_FALSE.
        types[got] = CreateMediaType(&mt);
        if (!types[got])
            break;
        ++got;
    }
    if (fetched)
        *fetched = got;
    return got == n ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG n)
{
    if (m_version != m_pin->GetMediaTypeVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    // Steps one type at a time because the end shows only when GetMediaType stops returning S_OK.
    // On S_FALSE the position stays at that end.
    while (n > 0) {
        CMediaType mt;
        if (m_pin->GetMediaType(m_position, &mt) != S_OK)
            return S_FALSE;
        ++m_position;
        --n;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    m_version = m_pin->GetMediaTypeVersion();
    m_position = 0;
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    if (m_version != m_pin->GetMediaTypeVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* e = new (std::nothrow) CEnumMediaTypes(m_pin, m_position);
    *ppEnum = e;
    return e ? S_OK : E_OUTOFMEMORY;
}
