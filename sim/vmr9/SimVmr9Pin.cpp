/*
 * Puts a pin and an allocator in front of the Video Renderer's so that the picture size can change
 * while the graph runs. A new size arrives in ReceiveConnection, which records the layouts and
 * leaves the inner connection alone. The allocator's GetBuffer then marks the next buffer with the
 * new type, and Receive scales pictures of that size back into the connected layout. The pin's
 * m_lock guards this size state, and both objects count on the filter's owner. Forwarded calls
 * fetch the inner pin or filter anew each time.
 */
#include <cstdlib>
#include <new>

#include "SimVmr9.h"
#include "TvxOutsideIds.h"

namespace {

// A reference taken for one call.
template <class T> struct Held {
    T* p = nullptr;
    Held() = default;
    // Takes over the caller's reference without adding one; the destructor gives it back.
    explicit Held(T* q) : p(q) {}
    // A copy would release the same reference twice.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

constexpr LONG kMaxSide = 16384;

// Reads the size and depth of an uncompressed picture type. A null type, a depth other than 16, 24
// or 32 bits, or a side that is zero or too large gives false and leaves *l as it was. The sign of
// the height is kept, since it tells the row order. The stride stays 0 until Receive finds longer
// rows in a buffer.
bool LayoutOf(const AM_MEDIA_TYPE* mt, SimOverlayGeometry* l)
{
    const BITMAPINFOHEADER* bih = mt ? GetBitmapInfoHeader(mt) : nullptr;
    if (!bih || (bih->biBitCount != 16 && bih->biBitCount != 24 && bih->biBitCount != 32) || bih->biWidth <= 0 ||
        bih->biWidth > kMaxSide || bih->biHeight == 0 || std::abs(bih->biHeight) > kMaxSide)
        return false;
    l->width = bih->biWidth;
    l->height = bih->biHeight;
    l->bits = bih->biBitCount;
    l->stride = 0;
    return true;
}

size_t PictureBytes(const SimOverlayGeometry& g)
{
    // A top-down picture has a negative height, so the row count is its absolute value.
    return SimOverlayRowBytes(g) * static_cast<size_t>(std::abs(g.height));
}

// One pin, ours.
class CSimVmr9EnumPins : public IEnumPins {
public:
    // The position m_at is 0 before the pin and 1 after it. The reference on the pin counts on the
    // filter's owner, so the filter outlives its enumerators.
    CSimVmr9EnumPins(IPin* pin, ULONG at) : m_pin(pin), m_at(at) { m_pin->AddRef(); }
    virtual ~CSimVmr9EnumPins() { m_pin->Release(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumPins) {
            *ppv = static_cast<IEnumPins*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG n = InterlockedDecrement(&m_refs);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override
    {
        if (!pins)
            return E_POINTER;
        ULONG n = 0;
        // Each pin handed out carries its own reference. Next(3) at the start gives one pin, sets
        // *fetched to 1 and returns S_FALSE, as fewer came than were asked for.
        if (count > 0 && m_at == 0) {
            pins[0] = m_pin;
            m_pin->AddRef();
            n = 1, m_at = 1;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        // From the start, Skip(1) moves to the end with S_OK, while Skip(2) moves there too but
        // returns S_FALSE.
        const ULONG left = 1 - m_at;
        m_at = count >= left ? 1 : m_at + count;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_at = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumPins** out) override
    {
        // The copy starts at the current position, not at the beginning.
        if (!out)
            return E_POINTER;
        *out = new (std::nothrow) CSimVmr9EnumPins(m_pin, m_at);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    LONG m_refs = 1;
    IPin* m_pin;
    ULONG m_at;
};

} // namespace

// --- the filter's IBaseFilter -------------------------------------------------

IBaseFilter* CSimVmr9::InnerFilter() const
{
    IBaseFilter* f = nullptr;
    // Asks the inner unknown, not this filter: our own IBaseFilter would come back otherwise, and
    // the forwarding calls would call themselves without end.
    if (m_inner)
        m_inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f));
    return f;
}

// Takes the first pin the renderer enumerates as its input pin. The caller must release it; null
// means there is no renderer or no pin.
IPin* CSimVmr9::InnerPin() const
{
    Held<IBaseFilter> f(InnerFilter());
    IEnumPins* e = nullptr;
    if (!f || f->EnumPins(&e) != S_OK)
        return nullptr;
    IPin* p = nullptr;
    if (e->Next(1, &p, nullptr) != S_OK)
        p = nullptr;
    e->Release();
    return p;
}

// Answered here, because forwarding would report the Video Renderer's class id.
STDMETHODIMP CSimVmr9::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = TVX_CLSID_VMR9;
    return S_OK;
}

// Body of a method that passes the call to the Video Renderer. The reference is held until the
// call has returned, and without a renderer the result is E_UNEXPECTED.
#define TVX_FORWARD_FILTER(call)                                                                                       \
    {                                                                                                                  \
        Held<IBaseFilter> f(InnerFilter());                                                                            \
        return f ? f->call : E_UNEXPECTED;                                                                             \
    }

STDMETHODIMP CSimVmr9::Stop() TVX_FORWARD_FILTER(Stop()) STDMETHODIMP CSimVmr9::Pause()
    TVX_FORWARD_FILTER(Pause()) STDMETHODIMP CSimVmr9::Run(REFERENCE_TIME start)
        TVX_FORWARD_FILTER(Run(start)) STDMETHODIMP CSimVmr9::GetState(DWORD ms, FILTER_STATE* state)
            TVX_FORWARD_FILTER(GetState(ms, state)) STDMETHODIMP CSimVmr9::SetSyncSource(IReferenceClock* clock)
                TVX_FORWARD_FILTER(SetSyncSource(clock)) STDMETHODIMP CSimVmr9::GetSyncSource(IReferenceClock** clock)
                    TVX_FORWARD_FILTER(GetSyncSource(clock)) STDMETHODIMP CSimVmr9::QueryFilterInfo(FILTER_INFO* info)
                        TVX_FORWARD_FILTER(QueryFilterInfo(info)) STDMETHODIMP
    CSimVmr9::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
        TVX_FORWARD_FILTER(JoinFilterGraph(graph, name)) STDMETHODIMP CSimVmr9::QueryVendorInfo(LPWSTR* info)
            TVX_FORWARD_FILTER(QueryVendorInfo(info))

#undef TVX_FORWARD_FILTER

                STDMETHODIMP CSimVmr9::EnumPins(IEnumPins** pins)
{
    if (!pins)
        return E_POINTER;
    *pins = new (std::nothrow) CSimVmr9EnumPins(&m_pin, 0);
    return *pins ? S_OK : E_OUTOFMEMORY;
}

// The renderer only judges whether the id exists. Its pin is released and ours returned in its
// place, so a caller that searches by id cannot get around the size handling.
STDMETHODIMP CSimVmr9::FindPin(LPCWSTR id, IPin** pin)
{
    if (!pin)
        return E_POINTER;
    *pin = nullptr;
    Held<IBaseFilter> f(InnerFilter());
    IPin* found = nullptr;
    if (!f || f->FindPin(id, &found) != S_OK || !found)
        return VFW_E_NOT_FOUND;
    found->Release();
    *pin = &m_pin;
    m_pin.AddRef();
    return S_OK;
}

// --- the pin ------------------------------------------------------------------

STDMETHODIMP CSimVmr9Pin::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *ppv = static_cast<IPin*>(this);
    } else if (riid == IID_IMemInputPin) {
        *ppv = static_cast<IMemInputPin*>(this);
    } else {
        // Interfaces other than these come straight from the renderer's pin, and calls made on
        // them do not pass through this class.
        Held<IPin> in(Inner());
        return in ? in->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CSimVmr9Pin::AddRef()
{
    // The pin is a member of the filter and has no lifetime of its own, so its references keep the
    // whole filter alive, or the outer object when the filter is aggregated.
    return m_filter->GetOwner()->AddRef();
}

STDMETHODIMP_(ULONG) CSimVmr9Pin::Release()
{
    return m_filter->GetOwner()->Release();
}

IPin* CSimVmr9Pin::Inner() const
{
    return m_filter->InnerPin();
}

// Returns a counted interface that the caller must release, or null when the pin or its
// IMemInputPin cannot be had.
IMemInputPin* CSimVmr9Pin::InnerMem() const
{
    Held<IPin> in(Inner());
    IMemInputPin* mem = nullptr;
    if (!in || FAILED(in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem))))
        return nullptr;
    return mem;
}

#define TVX_FORWARD_PIN(call)                                                                                          \
    {                                                                                                                  \
        Held<IPin> in(Inner());                                                                                        \
        return in ? in->call : E_UNEXPECTED;                                                                           \
    }

STDMETHODIMP CSimVmr9Pin::Connect(IPin* pin, const AM_MEDIA_TYPE* mt)
    TVX_FORWARD_PIN(Connect(pin, mt)) STDMETHODIMP CSimVmr9Pin::ConnectedTo(IPin** pin)
        TVX_FORWARD_PIN(ConnectedTo(pin)) STDMETHODIMP CSimVmr9Pin::QueryDirection(PIN_DIRECTION* dir)
            TVX_FORWARD_PIN(QueryDirection(dir)) STDMETHODIMP CSimVmr9Pin::QueryId(LPWSTR* id)
                TVX_FORWARD_PIN(QueryId(id)) STDMETHODIMP CSimVmr9Pin::EnumMediaTypes(IEnumMediaTypes** types)
                    TVX_FORWARD_PIN(EnumMediaTypes(types)) STDMETHODIMP
    CSimVmr9Pin::QueryInternalConnections(IPin** pins, ULONG* count)
        TVX_FORWARD_PIN(QueryInternalConnections(pins, count)) STDMETHODIMP CSimVmr9Pin::EndOfStream()
            TVX_FORWARD_PIN(EndOfStream()) STDMETHODIMP CSimVmr9Pin::BeginFlush()
                TVX_FORWARD_PIN(BeginFlush()) STDMETHODIMP CSimVmr9Pin::EndFlush()
                    TVX_FORWARD_PIN(EndFlush()) STDMETHODIMP CSimVmr9Pin::NewSegment(REFERENCE_TIME start,
                                                                                     REFERENCE_TIME stop, double rate)
                        TVX_FORWARD_PIN(NewSegment(start, stop, rate))

#undef TVX_FORWARD_PIN

    // A new size of the connected kind (same subtype and pixel size) while the
    // renderer runs or pauses.
    bool CSimVmr9Pin::Accepts(const AM_MEDIA_TYPE* mt)
{
    Held<IPin> in(Inner());
    IPin* peer = nullptr;
    // The peer is fetched only to learn that there is a connection, then released at once.
    if (!in || !mt || in->ConnectedTo(&peer) != S_OK)
        return false;
    peer->Release();
    Held<IBaseFilter> f(m_filter->InnerFilter());
    FILTER_STATE state = State_Stopped;
    // While stopped, a type is left to the renderer's own pin and its normal connection rules.
    if (!f || FAILED(f->GetState(0, &state)) || state == State_Stopped)
        return false;
    AM_MEDIA_TYPE connected = {};
    if (in->ConnectionMediaType(&connected) != S_OK)
        return false;
    SimOverlayGeometry was, now;
    // With 720x576 at 16 bits connected, 704x576 at 16 bits and the same subtype passes, but 32
    // bits does not, since scaling keeps the pixel size. An unchanged size passes too, which is
    // how a return to the connected size gets in.
    const bool ok = mt->majortype == connected.majortype && mt->subtype == connected.subtype &&
                    LayoutOf(&connected, &was) && LayoutOf(mt, &now) && was.bits == now.bits;
    // The layouts hold plain numbers, so the format block can go before the result is used.
    FreeMediaType(connected);
    return ok;
}

// Handles both a first connection and a size change. What Accepts refuses goes to the renderer as
// a normal connection; what it accepts is only recorded here, and the renderer goes on with its
// old type.
STDMETHODIMP CSimVmr9Pin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt)
{
    if (!connector || !mt)
        return E_POINTER;
    if (!Accepts(mt)) {
        Held<IPin> in(Inner());
        return in ? in->ReceiveConnection(connector, mt) : E_UNEXPECTED;
    }
    Held<IPin> in(Inner());
    AM_MEDIA_TYPE connected = {};
    if (!in || in->ConnectionMediaType(&connected) != S_OK)
        return E_UNEXPECTED;
    CAutoLock lock(&m_lock);
    // Read from the renderer at each change, as its type remains the target of the scaling however
    // often the sender changes size.
    LayoutOf(&connected, &m_connected);
    FreeMediaType(connected);
    m_type = *mt;
    LayoutOf(mt, &m_current);
    // Back at the connected size the pictures pass as they come.
    m_resized = m_current.width != m_connected.width || m_current.height != m_connected.height;
    // Set even on a return to the connected size, because the sender must still learn from a
    // buffer that the layout changed.
    m_pending = true;
    return S_OK;
}

// Uses the same test as ReceiveConnection, so a size approved here is one that the later call will
// take.
STDMETHODIMP CSimVmr9Pin::QueryAccept(const AM_MEDIA_TYPE* mt)
{
    if (Accepts(mt))
        return S_OK;
    Held<IPin> in(Inner());
    return in ? in->QueryAccept(mt) : E_UNEXPECTED;
}

STDMETHODIMP CSimVmr9Pin::Disconnect()
{
    {
        // The size state goes first, so that the next connection starts without scaling or a
        // waiting type. The lock ends before the renderer is called.
        CAutoLock lock(&m_lock);
        m_resized = m_pending = false;
        m_type.InitMediaType();
    }
    Held<IPin> in(Inner());
    return in ? in->Disconnect() : E_UNEXPECTED;
}

STDMETHODIMP CSimVmr9Pin::ConnectionMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    {
        CAutoLock lock(&m_lock);
        // While a changed size is in force, the sender is told that size; the renderer's pin would
        // still name the connected one.
        if (m_resized)
            return CopyMediaType(mt, &m_type);
    }
    Held<IPin> in(Inner());
    return in ? in->ConnectionMediaType(mt) : E_UNEXPECTED;
}

STDMETHODIMP CSimVmr9Pin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    Held<IPin> in(Inner());
    const HRESULT hr = in ? in->QueryPinInfo(info) : E_UNEXPECTED;
    if (FAILED(hr))
        return hr;
    // The filter the graph knows is ours.
    if (info->pFilter)
        info->pFilter->Release();
    // The renderer's filter reference was released above, so the one put in its place needs its
    // own count for the caller to release.
    info->pFilter = m_filter;
    m_filter->GetOwner()->AddRef();
    return hr;
}

bool CSimVmr9Pin::TakePendingType(CMediaType* mt)
{
    CAutoLock lock(&m_lock);
    if (!m_pending)
        return false;
    // Cleared under the lock together with the read, so that one size change marks one buffer.
    m_pending = false;
    *mt = m_type;
    return true;
}

STDMETHODIMP CSimVmr9Pin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    *allocator = nullptr;
    Held<IMemInputPin> mem(InnerMem());
    if (!mem)
        return E_UNEXPECTED;
    IMemAllocator* inner = nullptr;
    const HRESULT hr = mem->GetAllocator(&inner);
    if (FAILED(hr))
        return hr;
    *allocator = new (std::nothrow) CSimVmr9Allocator(inner, m_filter);
    // The wrapper took its own reference, so this one is given back; if the wrapper could not be
    // made, this also lets the allocator go.
    inner->Release();
    return *allocator ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CSimVmr9Pin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    Held<IMemInputPin> mem(InnerMem());
    if (!mem)
        return E_UNEXPECTED;
    // Ours goes on as the Video Renderer's own.
    CSimVmr9Allocator* ours = nullptr;
    // The IID_NULL query adds no reference, so there is nothing to release afterwards. The
    // renderer then gets the allocator it handed out itself, not the wrapper.
    if (allocator && allocator->QueryInterface(IID_NULL, reinterpret_cast<void**>(&ours)) == S_OK && ours)
        return mem->NotifyAllocator(ours->Inner(), readOnly);
    return mem->NotifyAllocator(allocator, readOnly);
}

STDMETHODIMP CSimVmr9Pin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
{
    Held<IMemInputPin> mem(InnerMem());
    if (!mem)
        return E_UNEXPECTED;
    return mem->GetAllocatorRequirements(props);
}

// Passes a sample to the renderer, scaled in place first when the sender's size differs from the
// connected one. A picture that cannot be used is dropped with S_OK, so that the sender goes on
// streaming.
STDMETHODIMP CSimVmr9Pin::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    Held<IMemInputPin> mem(InnerMem());
    if (!mem)
        return E_UNEXPECTED;
    {
        // Held through the scaling, since the layouts and m_copy are shared with calls that change
        // the size. It ends before the renderer's Receive, so a wait there does not hold up those
        // calls.
        CAutoLock lock(&m_lock);
        AM_MEDIA_TYPE* carried = nullptr;
        if (sample->GetMediaType(&carried) == S_OK && carried) {
            // A type on the sample is ours to read: the Video Renderer keeps
            // the connected one.
            SimOverlayGeometry l;
            // Outside a size change the carried type is just removed. During one it replaces the
            // recorded type, unless LayoutOf cannot read it; then the last known layout stays.
            if (m_resized && LayoutOf(carried, &l)) {
                m_type = *carried;
                m_current = l;
            }
            DeleteMediaType(carried);
            sample->SetMediaType(nullptr);
        }
        if (m_resized) {
            BYTE* data = nullptr;
            const long length = sample->GetActualDataLength();
            const size_t size = static_cast<size_t>(sample->GetSize());
            if (FAILED(sample->GetPointer(&data)) || !data || length <= 0)
                return S_OK;
            // The rows as the sender laid them out: a sender that read the
            // layout off the buffer size has rows longer than the picture.
            SimOverlayGeometry from = m_current;
            // A picture of 704x576 at 16 bits needs 1408 bytes a row. A length of 829440 over 576
            // rows gives 1440, which divides evenly and is large enough, so 1440 becomes the
            // stride. If either test fails, the stride stays 0.
            const size_t rows = static_cast<size_t>(std::abs(from.height));
            if (rows && static_cast<size_t>(length) % rows == 0 &&
                static_cast<size_t>(length) / rows >= SimOverlayRowBytes(from))
                from.stride = static_cast<size_t>(length) / rows;
            // The scaled picture is written back into the same buffer, so the source must be
            // copied out first or it would be overwritten while being read. As a member, m_copy
            // can reuse its memory from picture to picture.
            m_copy.assign(data, data + length);
            // The target is bounded by the buffer's full size, not by the data length, because the
            // connected picture may be larger than the one sent.
            if (!SimOverlayScale(m_copy.data(), m_copy.size(), from, data, size, m_connected))
                return S_OK; // a picture that does not hold its size is dropped
            // The sample still carries the sent picture's length; the renderer expects that of the
            // connected layout.
            sample->SetActualDataLength(static_cast<long>(PictureBytes(m_connected)));
        }
    }
    return mem->Receive(sample);
}

STDMETHODIMP CSimVmr9Pin::ReceiveMultiple(IMediaSample** samples, long count, long* done)
{
    if (!samples || !done)
        return E_POINTER;
    *done = 0;
    HRESULT hr = S_OK;
    // Stops at the first result other than S_OK, S_FALSE included, and returns it. If the third of
    // five samples fails, *done is 2 and the last two are not tried.
    for (long i = 0; i < count && hr == S_OK; ++i) {
        hr = Receive(samples[i]);
        if (hr == S_OK)
            ++*done;
    }
    return hr;
}

STDMETHODIMP CSimVmr9Pin::ReceiveCanBlock()
{
    // S_OK tells the sender that Receive may block; S_FALSE would promise that it does not.
    return S_OK;
}

// --- the allocator --------------------------------------------------------------

CSimVmr9Allocator::CSimVmr9Allocator(IMemAllocator* inner, CSimVmr9* filter) : m_inner(inner), m_filter(filter)
{
    // Both references last as long as the wrapper. GetBuffer reaches the pin through the filter,
    // so the filter must not go first.
    m_inner->AddRef();
    m_filter->GetOwner()->AddRef();
}

CSimVmr9Allocator::~CSimVmr9Allocator()
{
    m_inner->Release();
    m_filter->GetOwner()->Release();
}

STDMETHODIMP CSimVmr9Allocator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // The pointer is stored as the class itself, which is what NotifyAllocator reads it back as.
    if (riid == IID_NULL) {
        // How the pin knows its own allocator: no reference is taken.
        *ppv = this;
        return S_OK;
    }
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
        *ppv = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CSimVmr9Allocator::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) CSimVmr9Allocator::Release()
{
    const LONG n = InterlockedDecrement(&m_refs);
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

STDMETHODIMP CSimVmr9Allocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    return m_inner->SetProperties(request, actual);
}

STDMETHODIMP CSimVmr9Allocator::GetProperties(ALLOCATOR_PROPERTIES* props)
{
    return m_inner->GetProperties(props);
}

STDMETHODIMP CSimVmr9Allocator::Commit()
{
    return m_inner->Commit();
}

STDMETHODIMP CSimVmr9Allocator::Decommit()
{
    return m_inner->Decommit();
}

STDMETHODIMP CSimVmr9Allocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          DWORD flags)
{
    const HRESULT hr = m_inner->GetBuffer(sample, start, end, flags);
    CMediaType next;
    // The order of the tests matters: the waiting type is taken only once a buffer is there. A
    // failed GetBuffer leaves it waiting for the next buffer, so the size change is not lost.
    if (SUCCEEDED(hr) && sample && *sample && m_filter->Pin().TakePendingType(&next))
        (*sample)->SetMediaType(&next);
    return hr;
}

STDMETHODIMP CSimVmr9Allocator::ReleaseBuffer(IMediaSample* sample)
{
    return m_inner->ReleaseBuffer(sample);
}
