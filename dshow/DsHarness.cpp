/*
 * Provides a miniature DirectShow graph with a source and a sink filter for driving other filters
 * and observing what they do. The source copies bytes, times and flags into a sample from its
 * pin's allocator and delivers it; the sink pin copies what arrives into records on its filter.
 * Both pins keep a pointer back to their filter, whose public fields switch behaviour such as
 * allocator choice, type acceptance and return codes. The graph owns a reference to its filters,
 * relays connections and logs events. Filters are added and connected first, then paused or run so
 * the allocator is committed before samples are sent.
 */
#include "DsHarness.h"
#include "DsMixerPinConfig.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Enumerates a snapshot of the filter list: filters added to or removed from the graph later do
// not change it, and its references keep the listed filters alive.
class CFilterList : public IEnumFilters, public CBaseObject {
public:
    explicit CFilterList(const std::vector<IBaseFilter*>& filters, size_t position = 0)
        : CBaseObject(L"filter enumerator"), m_filters(filters), m_position(position)
    {
        // The vector copies bare pointers, so this object needs references of its own, given back
        // in the destructor.
        for (IBaseFilter* f : m_filters)
            f->AddRef();
    }
    ~CFilterList() override
    {
        for (IBaseFilter* f : m_filters)
            f->Release();
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumFilters))
            return GetInterface(static_cast<IEnumFilters*>(this), ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_ref; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local because m_ref may not be read once the object has
        // deleted itself.
        LONG n = --m_ref;
        if (n == 0)
            delete this;
        return n;
    }
    STDMETHODIMP Next(ULONG n, IBaseFilter** out, ULONG* fetched) override
    {
        if (!out)
            return E_POINTER;
        ULONG got = 0;
        // Hands out filters until the request is met or the list ends. With 3 filters, position 2
        // and n = 2, one filter is returned, fetched is 1 and the result is S_FALSE.
        while (got < n && m_position < m_filters.size()) {
            out[got] = m_filters[m_position++];
            // This reference belongs to the caller, who must release it.
            out[got++]->AddRef();
        }
        if (fetched)
            *fetched = got;
        return got == n ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG n) override
    {
        // Moves first and clamps afterwards. With 3 filters at position 1, Skip(2) lands on 3 and
        // returns S_OK, while Skip(3) reaches 4, is pulled back to 3 and returns S_FALSE.
        m_position += n;
        if (m_position <= m_filters.size())
            return S_OK;
        m_position = m_filters.size();
        return S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    // The clone continues from the current position and takes its own references, so either
    // enumerator can be released first.
    STDMETHODIMP Clone(IEnumFilters** e) override
    {
        if (!e)
            return E_POINTER;
        *e = new (std::nothrow) CFilterList(m_filters, m_position);
        return *e ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::vector<IBaseFilter*> m_filters;
    size_t m_position;
    std::atomic<LONG> m_ref{1};
};

// Output pin whose offered types, buffer sizes and allocator choice are read from the source
// filter at call time, so a test can change them before connecting.
class CTestSourcePin : public CBaseOutputPin, public IAMBufferNegotiation {
public:
    CTestSourcePin(CTestSource* filter, CCritSec* lock, HRESULT* hr)
        : CBaseOutputPin(L"test source pin", filter, lock, hr, L"Output"), m_source(filter)
    {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // With the flag off the query falls through to the base class, so a peer sees a pin
        // without this interface.
        if (IsEqualIID(riid, IID_IAMBufferNegotiation) && m_source->offerBufferNegotiation)
            return GetInterface(static_cast<IAMBufferNegotiation*>(this), ppv);
        return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props) override
    {
        if (!props)
            return E_POINTER;
        // Suggestions are recorded for inspection; DecideBufferSize does not consult them.
        m_source->bufferSuggestions.push_back(*props);
        return S_OK;
    }
    STDMETHODIMP GetAllocatorProperties(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }

    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position >= static_cast<int>(m_source->types.size()))
            return VFW_S_NO_MORE_ITEMS;
        *mt = m_source->types[position];
        return S_OK;
    }
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        // An empty list accepts any type. Otherwise a type passes if it equals a listed one or
        // fits a listed type that is partially specified.
        if (m_source->types.empty())
            return S_OK;
        for (const CMediaType& t : m_source->types)
            if (t == *mt || (t.IsPartiallySpecified() && mt->MatchesPartial(&t)))
                return S_OK;
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        // Raises the request to the source's minimums and never lowers it. A request for 8 buffers
        // of 1000 bytes against minimums of 4 and 4096 becomes 8 buffers of 4096.
        ALLOCATOR_PROPERTIES want = *request, got{};
        if (want.cBuffers < m_source->buffers)
            want.cBuffers = m_source->buffers;
        if (want.cbBuffer < m_source->bufferSize)
            want.cbBuffer = m_source->bufferSize;
        // A request that is still all zero, as when the input pin states no requirements, must not
        // reach the allocator with an alignment of 0.
        if (want.cbAlign < 1)
            want.cbAlign = 1;
        HRESULT hr = allocator->SetProperties(&want, &got);
        if (FAILED(hr))
            return hr;
        // Just the buffer size is verified; an allocator that grants fewer buffers than wanted is
        // still accepted.
        return got.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
    }
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override
    {
        // The base negotiation runs unless a test forces a choice. useOwnAllocator selects an
        // allocator made by this pin; readOnly alone keeps the input pin's allocator but announces
        // its buffers as read-only.
        if (!m_source->useOwnAllocator && !m_source->readOnly)
            return CBaseOutputPin::DecideAllocator(pin, allocator);
        ALLOCATOR_PROPERTIES request{};
        // The result is ignored because a pin may have no requirements; the zeroed request then
        // stands and DecideBufferSize fills in the minimums.
        pin->GetAllocatorRequirements(&request);
        HRESULT hr = m_source->useOwnAllocator ? InitAllocator(allocator) : pin->GetAllocator(allocator);
        if (SUCCEEDED(hr))
            hr = DecideBufferSize(*allocator, &request);
        if (SUCCEEDED(hr))
            hr = pin->NotifyAllocator(*allocator, m_source->readOnly);
        // On failure the reference is dropped and the pointer cleared, so the caller is not left
        // with an allocator that was never agreed.
        if (FAILED(hr) && *allocator) {
            (*allocator)->Release();
            *allocator = nullptr;
        }
        return hr;
    }
    STDMETHODIMP Notify(IBaseFilter*, Quality q) override
    {
        // Quality messages end here: they are stored for the test and reported as handled.
        m_source->qualities.push_back(q);
        return S_OK;
    }

private:
    // Not counted. The source deletes this pin in its destructor, so the pointer stays valid for
    // the pin's lifetime.
    CTestSource* m_source;
};

// {6A1D3C52-29B0-4F3B-9E46-1C5B0D7E8A01}: class id of the harness filters.
const CLSID CLSID_TvxHarness = {0x6a1d3c52, 0x29b0, 0x4f3b, {0x9e, 0x46, 0x1c, 0x5b, 0x0d, 0x7e, 0x8a, 0x01}};

} // namespace

// Input pin that records samples, stream control and mixer calls on the sink filter. The base
// class still does the state checks and allocator bookkeeping; the overrides add the records and
// the refusals a test asks for.
class CTestSinkPin : public CBaseInputPin, public IMixerPinConfig {
public:
    CTestSinkPin(CTestSink* filter, CCritSec* lock, HRESULT* hr)
        : CBaseInputPin(L"test sink pin", filter, lock, hr, L"Input"), m_sink(filter)
    {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // As with the source pin, the interface is hidden unless the flag is set, which lets a
        // test cover a peer with no mixer support.
        if (IsEqualIID(riid, TVX_IID_IMixerPinConfig) && m_sink->offerMixerConfig)
            return GetInterface(static_cast<IMixerPinConfig*>(this), ppv);
        return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
    }
    // IMixerPinConfig: each call recorded with its arguments.
    HRESULT Record(const char* format, ...)
    {
        char text[160];
        va_list args;
        va_start(args, format);
        // Text longer than 159 characters is cut, leaving room for the terminator. Formatting
        // finishes before the lock is taken.
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        CAutoLock lock(&m_sink->lock);
        m_sink->mixerCalls.emplace_back(text);
        return S_OK;
    }
    STDMETHODIMP SetRelativePosition(DWORD l, DWORD t, DWORD r, DWORD b) override
    {
        return Record("SetRelativePosition(%lu,%lu,%lu,%lu)", l, t, r, b);
    }
    // The getters answer with mixerValue in place of any value set earlier. With mixerValue at 7,
    // all four edges come back as 7, which shows whether a caller forwards results unchanged.
    STDMETHODIMP GetRelativePosition(DWORD* l, DWORD* t, DWORD* r, DWORD* b) override
    {
        *l = *t = *r = *b = m_sink->mixerValue;
        return Record("GetRelativePosition");
    }
    STDMETHODIMP SetZOrder(DWORD z) override { return Record("SetZOrder(%lu)", z); }
    STDMETHODIMP GetZOrder(DWORD* z) override
    {
        *z = m_sink->mixerValue;
        return Record("GetZOrder");
    }
    STDMETHODIMP SetColorKey(COLORKEY* key) override
    {
        // The record holds just the low colour value. A null key is logged as 0 and so looks the
        // same as a key whose low value is 0.
        return Record("SetColorKey(%lu)", key ? static_cast<unsigned long>(key->LowColorValue) : 0ul);
    }
    STDMETHODIMP GetColorKey(COLORKEY* key, DWORD* color) override
    {
        if (key)
            key->LowColorValue = m_sink->mixerValue;
        if (color)
            *color = m_sink->mixerValue;
        return Record("GetColorKey");
    }
    STDMETHODIMP SetBlendingParameter(DWORD v) override { return Record("SetBlendingParameter(%lu)", v); }
    STDMETHODIMP GetBlendingParameter(DWORD* v) override
    {
        *v = m_sink->mixerValue;
        return Record("GetBlendingParameter");
    }
    STDMETHODIMP SetAspectRatioMode(int mode) override { return Record("SetAspectRatioMode(%d)", mode); }
    STDMETHODIMP GetAspectRatioMode(int* mode) override
    {
        *mode = static_cast<int>(m_sink->mixerValue);
        return Record("GetAspectRatioMode");
    }
    STDMETHODIMP SetStreamTransparent(BOOL on) override { return Record("SetStreamTransparent(%d)", on); }
    STDMETHODIMP GetStreamTransparent(BOOL* on) override
    {
        *on = static_cast<BOOL>(m_sink->mixerValue);
        return Record("GetStreamTransparent");
    }

    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        // Without a predicate the sink takes any type.
        return !m_sink->m_accept || m_sink->m_accept(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override
    {
        if (!allocator)
            return E_POINTER;
        // Offers the sink's own allocator, even after another has been agreed. The query adds the
        // reference that the caller must release.
        return m_sink->m_allocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
    }
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override
    {
        // Plays a peer that insists on its own allocator. A source set to useOwnAllocator then
        // gets E_FAIL here, and its DecideAllocator fails.
        if (m_sink->refuseForeignAllocators && !IsOwn(allocator))
            return E_FAIL;
        return CBaseInputPin::NotifyAllocator(allocator, readOnly);
    }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override
    {
        if (!props)
            return E_POINTER;
        const ALLOCATOR_PROPERTIES& r = m_sink->requirements;
        // Four zeros mean that the test set no requirements; props is left untouched in that case.
        if (!r.cBuffers && !r.cbBuffer && !r.cbAlign && !r.cbPrefix)
            return E_NOTIMPL;
        *props = r;
        return S_OK;
    }
    STDMETHODIMP Receive(IMediaSample* sample) override
    {
        // The base class checks the state first. Anything but S_OK, including the success code
        // S_FALSE given while flushing, returns before the sample is recorded.
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        CTestSink::Received r{};
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        LONG length = sample->GetActualDataLength();
        // Keeps at most keepBytes of the payload to limit memory. A 1000-byte sample with
        // keepBytes at 16 stores 16 bytes, and the full length is not recorded.
        if (data && length > 0)
            r.data.assign(data, data + (static_cast<size_t>(length) < m_sink->keepBytes ? length : m_sink->keepBytes));
        // The result code is stored with the times, because it tells a sample without times, or
        // with a start but no stop, from a fully timed one.
        r.timeResult = sample->GetTime(&r.start, &r.stop);
        // These queries answer no with S_FALSE, which is a success code, so they must be compared
        // with S_OK rather than tested with SUCCEEDED.
        r.discontinuity = sample->IsDiscontinuity() == S_OK;
        r.syncPoint = sample->IsSyncPoint() == S_OK;
        r.preroll = sample->IsPreroll() == S_OK;
        AM_MEDIA_TYPE* mt = nullptr;
        r.typeChanged = sample->GetMediaType(&mt) == S_OK && mt;
        // A type on a sample signals a format change. It becomes the pin's current type as well as
        // part of the record, and the returned structure is freed last because the record is
        // copied from it.
        if (mt) {
            r.type = *mt;
            SetMediaType(&r.type);
            DeleteMediaType(mt);
        }
        // The payload has already been copied, so the lock covers little more than the append.
        CAutoLock lock(&m_sink->lock);
        m_sink->samples.push_back(std::move(r));
        // The sample is recorded whatever this value is, so a test can make the sink fail or end
        // the stream and still see what arrived.
        return m_sink->receiveResult;
    }
    STDMETHODIMP EndOfStream() override
    {
        // Counts the call without using the base class or sending an event to the graph, so this
        // sink does not add an EC_COMPLETE to the graph's log.
        CAutoLock lock(&m_sink->lock);
        ++m_sink->endOfStreams;
        return S_OK;
    }
    STDMETHODIMP BeginFlush() override
    {
        // The base call comes first and outside the record lock, so that lock is not held while
        // the pin changes its flushing state.
        CBaseInputPin::BeginFlush();
        CAutoLock lock(&m_sink->lock);
        ++m_sink->beginFlushes;
        return S_OK;
    }
    STDMETHODIMP EndFlush() override
    {
        CBaseInputPin::EndFlush();
        CAutoLock lock(&m_sink->lock);
        ++m_sink->endFlushes;
        return S_OK;
    }
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override
    {
        CBaseInputPin::NewSegment(start, stop, rate);
        CAutoLock lock(&m_sink->lock);
        m_sink->segments.push_back({start, stop, rate});
        return S_OK;
    }
    // Compares IMemAllocator pointers, hence the cast to that interface. A null allocator is never
    // the sink's own.
    bool IsOwn(IMemAllocator* allocator) const { return allocator == static_cast<IMemAllocator*>(m_sink->m_allocator); }

private:
    CTestSink* m_sink;
};

CTestGraph::CTestGraph() : CUnknown(L"test graph", nullptr) {}

CTestGraph::~CTestGraph()
{
    // Filters hold the graph without counting it, so they must be told to leave before it is
    // destroyed.
    RemoveAll();
}

STDMETHODIMP CTestGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IFilterGraph))
        return GetInterface(static_cast<IFilterGraph*>(this), ppv);
    // Filters reach Notify through this interface to report their events.
    if (IsEqualIID(riid, IID_IMediaEventSink))
        return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CTestGraph::AddFilter(IBaseFilter* filter, LPCWSTR name)
{
    if (!filter)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    // Joining comes before listing, so a filter that refuses never appears in the graph. A null
    // name is treated as an empty one.
    HRESULT hr = filter->JoinFilterGraph(this, name ? name : L"");
    if (FAILED(hr))
        return hr;
    filter->AddRef();
    m_filters.push_back(filter);
    // m_names runs parallel to m_filters: the same index in both describes one filter, so they
    // must grow and shrink together.
    m_names.emplace_back(name ? name : L"");
    return S_OK;
}

STDMETHODIMP CTestGraph::RemoveFilter(IBaseFilter* filter)
{
    CAutoLock lock(&m_lock);
    for (size_t i = 0; i < m_filters.size(); ++i) {
        if (m_filters[i] != filter)
            continue;
        // The filter forgets the graph while the graph's reference still keeps it alive; the
        // Release below may destroy it.
        filter->JoinFilterGraph(nullptr, nullptr);
        m_filters.erase(m_filters.begin() + i);
        m_names.erase(m_names.begin() + i);
        filter->Release();
        return S_OK;
    }
    return VFW_E_NOT_FOUND;
}

void CTestGraph::RemoveAll()
{
    // The lock must be recursive, as CCritSec is, because RemoveFilter takes it again below.
    CAutoLock lock(&m_lock);
    // Pins hold their peers: disconnect before letting the filters go.
    for (IBaseFilter* f : m_filters) {
        IEnumPins* pins = nullptr;
        // A filter that cannot list its pins is skipped here but still removed by the loop below.
        if (FAILED(f->EnumPins(&pins)))
            continue;
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            // Disconnect clears one end of a connection. The other end is cleared when its own
            // filter is visited, so a peer outside this graph keeps its side.
            pin->Disconnect();
            pin->Release();
        }
        pins->Release();
    }
    while (!m_filters.empty())
        RemoveFilter(m_filters.back());
}

STDMETHODIMP CTestGraph::EnumFilters(IEnumFilters** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    *ppEnum = new (std::nothrow) CFilterList(m_filters);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CTestGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter)
{
    if (!name || !filter)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    // Duplicate names are allowed by AddFilter; the filter added first wins.
    for (size_t i = 0; i < m_filters.size(); ++i)
        if (m_names[i] == name)
            return GetInterface(m_filters[i], reinterpret_cast<void**>(filter));
    *filter = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CTestGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt)
{
    if (!out || !in)
        return E_POINTER;
    // The output pin leads the negotiation, so the arguments must be given in that order.
    return out->Connect(in, mt);
}

// Reconnects immediately, on the calling thread, with the media type already in use. If the new
// connection fails, both pins stay disconnected and the error is returned.
STDMETHODIMP CTestGraph::Reconnect(IPin* pin)
{
    if (!pin)
        return E_POINTER;
    // ConnectedTo returns a counted pointer, which keeps the peer alive while both ends are
    // disconnected.
    IPin* peer = nullptr;
    if (FAILED(pin->ConnectedTo(&peer)))
        return VFW_E_NOT_CONNECTED;
    PIN_DIRECTION dir;
    pin->QueryDirection(&dir);
    AM_MEDIA_TYPE mt{};
    // The type has to be read before disconnecting, since a disconnected pin has none to give.
    HRESULT hr = pin->ConnectionMediaType(&mt);
    if (SUCCEEDED(hr)) {
        // Counts attempts, so a reconnection that then fails is included.
        ++reconnects;
        pin->Disconnect();
        peer->Disconnect();
        // Whichever pin was passed in, Connect is called on the output side.
        hr = dir == PINDIR_OUTPUT ? pin->Connect(peer, &mt) : peer->Connect(pin, &mt);
        // Frees the format block that the type points to; the structure itself is on the stack.
        FreeMediaType(mt);
    }
    peer->Release();
    return hr;
}

STDMETHODIMP CTestGraph::Disconnect(IPin* pin)
{
    return pin ? pin->Disconnect() : E_POINTER;
}

STDMETHODIMP CTestGraph::Notify(long code, LONG_PTR param1, LONG_PTR param2)
{
    // Filters may report events from their streaming threads, so the append is guarded.
    CAutoLock lock(&m_lock);
    events.push_back({code, param1, param2});
    return S_OK;
}

int CTestGraph::CountEvents(long code) const
{
    int n = 0;
    for (const Event& e : events)
        n += e.code == code;
    return n;
}

HRESULT CTestGraph::PauseAll()
{
    // Goes from the last filter added to the first. When a source is added before its sink, the
    // sink is ready before the source starts. A failure ends the loop and leaves the filters
    // already paused as they are.
    for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it) {
        HRESULT hr = (*it)->Pause();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CTestGraph::RunAll(REFERENCE_TIME start)
{
    // The same start time goes to the filters so that their stream times agree.
    for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it) {
        HRESULT hr = (*it)->Run(start);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CTestGraph::StopAll()
{
    HRESULT result = S_OK;
    for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it) {
        HRESULT hr = (*it)->Stop();
        // Unlike PauseAll, this carries on after a failure so the remaining filters are still
        // stopped, and it returns the first error met.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

CTestSource::CTestSource(std::vector<CMediaType> offered, long buffersWanted, long size)
    : CBaseFilter(L"test source", nullptr, &m_lock, CLSID_TvxHarness), buffers(buffersWanted), bufferSize(size),
      types(std::move(offered))
{
    HRESULT hr = S_OK;
    m_pin = new CTestSourcePin(this, &m_lock, &hr);
}

CTestSource::~CTestSource()
{
    // Pins have no count of their own, so the filter deletes its pin directly.
    delete m_pin;
}

CBasePin* CTestSource::GetPin(int n)
{
    return n == 0 ? m_pin : nullptr;
}

HRESULT CTestSource::Connect(IPin* input, const AM_MEDIA_TYPE* mt)
{
    return m_pin->Connect(input, mt);
}

HRESULT CTestSource::Send(const Sample& s)
{
    IMediaSample* sample = nullptr;
    // Needs a connected pin with a committed allocator, and may wait until a buffer is free.
    HRESULT hr = m_pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    // Data that does not fit is refused whole: 5000 bytes for a 4096-byte buffer delivers nothing.
    // The release returns the buffer to the allocator.
    if (static_cast<LONG>(s.data.size()) > sample->GetSize()) {
        sample->Release();
        return VFW_E_BUFFER_OVERFLOW;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!s.data.empty())
        memcpy(data, s.data.data(), s.data.size());
    sample->SetActualDataLength(static_cast<LONG>(s.data.size()));
    REFERENCE_TIME start = s.start, stop = s.stop;
    // Null pointers clear the times a reused sample could still carry. A timed sample without a
    // valid stop passes the start alone; an untimed one passes neither, whatever stopValid says.
    sample->SetTime(s.timed ? &start : nullptr, s.timed && s.stopValid ? &stop : nullptr);
    LONGLONG mediaStart = s.mediaStart, mediaStop = s.mediaStop;
    sample->SetMediaTime(s.mediaTimed ? &mediaStart : nullptr, s.mediaTimed ? &mediaStop : nullptr);
    sample->SetDiscontinuity(s.discontinuity);
    sample->SetSyncPoint(s.syncPoint);
    sample->SetPreroll(s.preroll);
    if (s.newType)
        sample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(s.newType));
    hr = m_pin->Deliver(sample);
    // Gives up the source's reference whether or not delivery succeeded; a receiver that keeps the
    // sample needs its own.
    sample->Release();
    return hr;
}

HRESULT CTestSource::SendBytes(const void* data, long length, REFERENCE_TIME start, REFERENCE_TIME stop,
                               bool discontinuity)
{
    Sample s;
    // data must point to at least length bytes, and length must not be negative.
    s.data.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + length);
    s.timed = true;
    s.start = start;
    s.stop = stop;
    s.discontinuity = discontinuity;
    return Send(s);
}

HRESULT CTestSource::EndOfStream()
{
    return m_pin->DeliverEndOfStream();
}
// Pair this with EndFlush; in between, a downstream pin that follows the base class turns samples
// away.
HRESULT CTestSource::BeginFlush()
{
    return m_pin->DeliverBeginFlush();
}
HRESULT CTestSource::EndFlush()
{
    return m_pin->DeliverEndFlush();
}
HRESULT CTestSource::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return m_pin->DeliverNewSegment(start, stop, rate);
}

// Two locks are in use: m_filterLock guards filter state, while lock guards the recorded results,
// so recording does not contend with a state change.
CTestSink::CTestSink(std::function<bool(const CMediaType&)> accept)
    : CBaseFilter(L"test sink", nullptr, &m_filterLock, CLSID_TvxHarness), m_accept(std::move(accept))
{
    HRESULT hr = S_OK;
    m_pin = new CTestSinkPin(this, &m_filterLock, &hr);
    m_allocator = new CMemAllocator(L"test sink allocator", nullptr, &hr);
    // The sink's own reference, matched in the destructor. Without it, a peer releasing the last
    // outside reference would destroy the allocator while the sink still points to it.
    m_allocator->NonDelegatingAddRef();
}

CTestSink::~CTestSink()
{
    // The pin goes first because its methods use m_allocator.
    delete m_pin;
    m_allocator->NonDelegatingRelease();
}

CBasePin* CTestSink::GetPin(int n)
{
    return n == 0 ? m_pin : nullptr;
}

bool CTestSink::UsesOwnAllocator() const
{
    // The cast holds because the constructor creates no other pin type. The answer is false while
    // no allocator has been agreed.
    return static_cast<CTestSinkPin*>(m_pin)->IsOwn(m_pin->Allocator());
}

// Sends the message straight to the connected output pin, bypassing any sink set on the input pin.
// With a CTestSource upstream it ends up in qualities.
HRESULT CTestSink::SendQuality(const Quality& q)
{
    IPin* peer = m_pin->GetConnected();
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    IQualityControl* qc = nullptr;
    HRESULT hr = peer->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&qc));
    if (FAILED(hr))
        return hr;
    hr = qc->Notify(static_cast<IBaseFilter*>(this), q);
    qc->Release();
    return hr;
}

void CTestSink::Clear()
{
    CAutoLock l(&lock);
    // mixerCalls is not cleared, so mixer records carry over from one phase of a test to the next.
    samples.clear();
    segments.clear();
    endOfStreams = beginFlushes = endFlushes = 0;
}

// Builds a complete uncompressed type. Both dimensions should be positive, since the image size is
// their product: 320 by 240 gives 320 * 240 * 4 = 307200 bytes. Rows need no padding because a
// pixel is 4 bytes.
CMediaType Rgb32VideoType(LONG width, LONG height)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB32);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    // The fields not set below, such as the source and target rectangles and the compression, rely
    // on being zero.
    std::memset(v, 0, sizeof(*v));
    // In units of 100 ns this is 40 ms a frame, or 25 frames a second.
    v->AvgTimePerFrame = 400000;
    v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v->bmiHeader.biWidth = width;
    v->bmiHeader.biHeight = height;
    v->bmiHeader.biPlanes = 1;
    v->bmiHeader.biBitCount = 32;
    v->bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 4);
    mt.SetSampleSize(static_cast<ULONG>(width * height * 4));
    return mt;
}

// The returned pin is counted and the caller must release it; null means that there was no filter,
// no enumerator or no pin of that direction.
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION dir)
{
    IEnumPins* e = nullptr;
    if (!filter || filter->EnumPins(&e) != S_OK)
        return nullptr;
    IPin* p = nullptr;
    while (e->Next(1, &p, nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (p->QueryDirection(&d) == S_OK && d == dir)
            break;
        p->Release();
        // Cleared so that reaching the end of the list returns null rather than a pin already
        // released.
        p = nullptr;
    }
    e->Release();
    return p;
}
