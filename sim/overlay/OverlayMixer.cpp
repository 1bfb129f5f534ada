/*
 * Scales uncompressed RGB or packed YUV pictures into the frame agreed at connection, passes them
 * downstream and paints them over the owner's window. Connecting checks the types and stores both
 * layouts in m_in and m_out, which Transform copies for each picture. Pause fetches the window
 * interfaces of the next filter and Stop drops them; m_csGeometry guards these, the layouts and
 * the colour key. For each sample, Receive runs the base class, which calls Transform and
 * delivers, and then draws the kept m_frame again if the renderer shrank it.
 */
#include "OverlayMixer.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "TvxOutsideIds.h"

namespace {
// The null subtype registers the filter for video of whatever subtype; the real choice is made in
// CheckInputType.
const AMOVIESETUP_MEDIATYPE kTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
// The two entries differ in their names and in the second flag, which marks the output pin.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes}};

// Bounds width and height alike. The largest frame is 4096 * 4096 * 4 = 67108864 bytes, so the
// frame sizes computed below fit a LONG.
constexpr LONG kMaxSide = 4096;

// The layout of an uncompressed RGB or packed YUV type we can scale, or false.
bool GeometryOf(const CMediaType& mt, SimOverlayGeometry* g)
{
    if (!IsEqualGUID(*mt.Type(), MEDIATYPE_Video))
        return false;
    const GUID& s = *mt.Subtype();
    // Whatever is not YUY2 or UYVY counts as RGB for the moment; the next check refuses it unless
    // it is one of the four RGB subtypes.
    const WORD yuv = IsEqualGUID(s, MEDIASUBTYPE_YUY2)   ? SIM_OVERLAY_YUY2
                     : IsEqualGUID(s, MEDIASUBTYPE_UYVY) ? SIM_OVERLAY_UYVY
                                                         : SIM_OVERLAY_RGB;
    if (yuv == SIM_OVERLAY_RGB && !IsEqualGUID(s, MEDIASUBTYPE_RGB32) && !IsEqualGUID(s, MEDIASUBTYPE_RGB24) &&
        !IsEqualGUID(s, MEDIASUBTYPE_RGB565) && !IsEqualGUID(s, MEDIASUBTYPE_RGB555))
        return false;
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&mt);
    // A negative height is valid and means that the top row comes first, so its absolute value is
    // what is bounded.
    if (!bih || bih->biWidth <= 0 || bih->biWidth > kMaxSide || bih->biHeight == 0 ||
        std::abs(bih->biHeight) > kMaxSide || (bih->biBitCount != 16 && bih->biBitCount != 24 && bih->biBitCount != 32))
        return false;
    if (yuv != SIM_OVERLAY_RGB && bih->biBitCount != 16)
        return false;
    g->width = bih->biWidth;
    // YUV rows run top first whatever the sign.
    g->height = yuv != SIM_OVERLAY_RGB ? -std::abs(bih->biHeight) : bih->biHeight;
    g->bits = bih->biBitCount;
    g->yuv = yuv;
    return true;
}

// Keeps one allocator of its own for the pin's whole life, because a change of picture size in
// mid-stream is announced through that allocator's next buffer.
class CSimOverlayInputPin : public CTransformInputPin {
public:
    CSimOverlayInputPin(CTransformFilter* filter, HRESULT* hr)
        : CTransformInputPin(L"overlay input", filter, hr, L"Input")
    {}
    ~CSimOverlayInputPin() override
    {
        if (m_pOwnAllocator)
            m_pOwnAllocator->Release();
    }
    // Makes the allocator on the first call and hands out the same one afterwards.
    // ReceiveConnection relies on this when it compares pointers to see whether the peer uses it.
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override
    {
        if (!allocator)
            return E_POINTER;
        CAutoLock lock(m_pLock);
        if (!m_pOwnAllocator) {
            HRESULT hr = S_OK;
            m_pAllocatorImpl = new (std::nothrow) CMemAllocator(L"overlay input allocator", nullptr, &hr);
            if (!m_pAllocatorImpl)
                return E_OUTOFMEMORY;
            // The new object starts with a count of zero, so this query takes the pin's own
            // reference, which the destructor releases. The caller gets a second one below.
            m_pAllocatorImpl->NonDelegatingQueryInterface(IID_IMemAllocator,
                                                          reinterpret_cast<void**>(&m_pOwnAllocator));
        }
        *allocator = m_pOwnAllocator;
        m_pOwnAllocator->AddRef();
        return S_OK;
    }
    // A first connection, or one made while stopped, goes straight to the base class. Only a new
    // type on a connected, running or paused pin takes the path below.
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override
    {
        if (!IsConnected() || IsStopped())
            return CTransformInputPin::ReceiveConnection(connector, mt);
        // A new size in mid-stream: taken when the peer writes into our own
        // buffers, whose next one tells it the type (and so its row length).
        CAutoLock lock(m_pLock);
        // With another allocator in use the new type could not be passed back on a buffer, so the
        // peer is told to stop first.
        if (!m_pOwnAllocator || m_pAllocator != m_pOwnAllocator)
            return VFW_E_NOT_STOPPED;
        const HRESULT hr = CTransformInputPin::ReceiveConnection(connector, mt);
        // Done only after the base class has accepted the type, so a refused one is not announced
        // to the peer.
        if (hr == S_OK)
            m_pAllocatorImpl->SetNextSampleType(mt);
        return hr;
    }

private:
    CMemAllocator* m_pAllocatorImpl = nullptr; // owned through m_pOwnAllocator
    IMemAllocator* m_pOwnAllocator = nullptr;
};

} // namespace

// Never picked by intelligent connection: the graph code adds it by class.
const AMOVIESETUP_FILTER g_SimOverlayMixerSetup = {&TVX_CLSID_OverlayMixer, L"Overlay Mixer", MERIT_DO_NOT_USE, 2,
                                                   kPins};

// The object is returned with a count of zero, and the caller takes the first reference. If memory
// runs out the result is null, with the reason in hr.
CUnknown* CSimOverlayMixer::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CSimOverlayMixer(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CSimOverlayMixer::CSimOverlayMixer(IUnknown* outer, HRESULT* hr)
    : CTransformFilter(L"Overlay Mixer", outer, TVX_CLSID_OverlayMixer)
{
    if (hr)
        *hr = S_OK;
}

const AMOVIESETUP_FILTER* CSimOverlayMixer::GetSetupData()
{
    return &g_SimOverlayMixerSetup;
}

// The mixer's pin interface is answered by the filter object itself, and GetInterface adds the
// caller's reference.
STDMETHODIMP CSimOverlayMixer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, TVX_IID_IMixerPinConfig))
        return GetInterface(static_cast<IMixerPinConfig*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Covers a filter destroyed after Pause without a Stop, which would have released these.
CSimOverlayMixer::~CSimOverlayMixer()
{
    if (m_pWindow)
        m_pWindow->Release();
    if (m_pBasicVideo)
        m_pBasicVideo->Release();
}

// Looks up the window interfaces of whichever filter is connected downstream now. A next filter
// that has only one of them, or neither, leaves null, and the users of these pointers check for
// that.
STDMETHODIMP CSimOverlayMixer::Pause()
{
    const HRESULT hr = CTransformFilter::Pause();
    IPin* peer = m_pOutput ? m_pOutput->GetConnected() : nullptr;
    PIN_INFO info = {};
    IVideoWindow* window = nullptr;
    IBasicVideo* basic = nullptr;
    if (peer && peer->QueryPinInfo(&info) == S_OK && info.pFilter) {
        if (info.pFilter->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)) != S_OK)
            window = nullptr;
        if (info.pFilter->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)) != S_OK)
            basic = nullptr;
        // QueryPinInfo returned the filter with a reference added; the interfaces fetched above
        // hold their own.
        info.pFilter->Release();
    }
    // The other filter is queried before the lock is taken. Pause is also reached from the running
    // state, with no Stop between, so references from an earlier call are released before they are
    // replaced.
    CAutoLock lock(&m_csGeometry);
    if (m_pWindow)
        m_pWindow->Release();
    m_pWindow = window;
    if (m_pBasicVideo)
        m_pBasicVideo->Release();
    m_pBasicVideo = basic;
    return hr;
}

// A stopped mixer holds no reference to the next filter. A Transform or Receive still at work has
// added its own to what it uses.
STDMETHODIMP CSimOverlayMixer::Stop()
{
    const HRESULT hr = CTransformFilter::Stop();
    CAutoLock lock(&m_csGeometry);
    if (m_pWindow)
        m_pWindow->Release();
    m_pWindow = nullptr;
    if (m_pBasicVideo)
        m_pBasicVideo->Release();
    m_pBasicVideo = nullptr;
    return hr;
}

// Positions run from 0 to 10000 across the output, so this reports a stream that covers all of it.
STDMETHODIMP CSimOverlayMixer::GetRelativePosition(DWORD* l, DWORD* t, DWORD* r, DWORD* b)
{
    if (!l || !t || !r || !b)
        return E_POINTER;
    *l = *t = 0, *r = *b = 10000;
    return S_OK;
}

STDMETHODIMP CSimOverlayMixer::GetZOrder(DWORD* z)
{
    if (!z)
        return E_POINTER;
    *z = 0;
    return S_OK;
}

// Only the low colour is kept, so a range is reduced to one colour. The painter is not told here
// but in GetColorKey.
STDMETHODIMP CSimOverlayMixer::SetColorKey(COLORKEY* key)
{
    if (!key)
        return E_POINTER;
    CAutoLock lock(&m_csGeometry);
    m_key = key->LowColorValue;
    return S_OK;
}

// Either pointer may be null, but not both. The key is copied under the lock, and the call also
// hands it to the painter, so it does more than read.
STDMETHODIMP CSimOverlayMixer::GetColorKey(COLORKEY* key, DWORD* color)
{
    if (!key && !color)
        return E_POINTER;
    COLORREF k;
    {
        CAutoLock lock(&m_csGeometry);
        k = m_key;
    }
    if (key) {
        key->KeyType = CK_RGB;
        key->PaletteIndex = 0;
        key->LowColorValue = key->HighColorValue = k;
    }
    if (color)
        *color = k;
    // Someone will paint with it: the frames go where it shows.
    m_painter.SetKey(k);
    return S_OK;
}

STDMETHODIMP CSimOverlayMixer::GetBlendingParameter(DWORD* value)
{
    if (!value)
        return E_POINTER;
    *value = 255;
    return S_OK;
}

STDMETHODIMP CSimOverlayMixer::GetAspectRatioMode(int* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = 0;
    return S_OK;
}

STDMETHODIMP CSimOverlayMixer::GetStreamTransparent(BOOL* on)
{
    if (!on)
        return E_POINTER;
    *on = FALSE;
    return S_OK;
}

CTransformInputPin* CSimOverlayMixer::CreateInputPin(HRESULT* hr)
{
    return new (std::nothrow) CSimOverlayInputPin(this, hr);
}

HRESULT CSimOverlayMixer::CheckInputType(const CMediaType* mt)
{
    SimOverlayGeometry g;
    return mt && GeometryOf(*mt, &g) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Sizes are not compared, because Transform scales. YUV input goes only to RGB32, and RGB keeps
// its subtype and depth: RGB24 at 640x480 into RGB24 at 800x600 passes, RGB24 into RGB32 does not.
HRESULT CSimOverlayMixer::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    SimOverlayGeometry a, b;
    if (!in || !out || !GeometryOf(*in, &a) || !GeometryOf(*out, &b))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (a.yuv != SIM_OVERLAY_RGB)
        return IsEqualGUID(*out->Subtype(), MEDIASUBTYPE_RGB32) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    return IsEqualGUID(*in->Subtype(), *out->Subtype()) && a.bits == b.bits ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Offers exactly one type, at position 0, and only once the input is connected, since it is
// derived from the input's type. RGB input is offered unchanged.
HRESULT CSimOverlayMixer::GetMediaType(int position, CMediaType* mt)
{
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    // The frame of the connection: later pictures are scaled into it.
    const CMediaType& input = m_pInput->CurrentMediaType();
    SimOverlayGeometry g;
    if (!GeometryOf(input, &g))
        return E_UNEXPECTED;
    if (g.yuv == SIM_OVERLAY_RGB) {
        *mt = input;
        return S_OK;
    }
    // A YUV picture goes out as 32-bit RGB of its size, bottom row first.
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih)
        return E_OUTOFMEMORY;
    // The frame time is read only where the format block is a VIDEOINFOHEADER of full length.
    if (IsEqualGUID(*input.FormatType(), FORMAT_VideoInfo) && input.FormatLength() >= sizeof(VIDEOINFOHEADER))
        vih->AvgTimePerFrame = reinterpret_cast<const VIDEOINFOHEADER*>(input.Format())->AvgTimePerFrame;
    // GeometryOf gives YUV a negative height; the positive one here means bottom row first. A
    // 720x576 picture has rows of 2880 bytes and a size of 1658880.
    const SimOverlayGeometry out{g.width, std::abs(g.height), 32};
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = out.width;
    vih->bmiHeader.biHeight = out.height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 32;
    vih->bmiHeader.biCompression = BI_RGB;
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(SimOverlayRowBytes(out) * out.height);
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&MEDIASUBTYPE_RGB32);
    mt->SetFormatType(&FORMAT_VideoInfo);
    mt->SetSampleSize(vih->bmiHeader.biSizeImage);
    mt->SetTemporalCompression(false);
    return S_OK;
}

// Raises the request to at least two buffers, a whole output frame in each and an alignment of 1,
// and leaves larger wishes alone.
HRESULT CSimOverlayMixer::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    SimOverlayGeometry g;
    if (!m_pOutput || !GeometryOf(m_pOutput->CurrentMediaType(), &g))
        return E_UNEXPECTED;
    ALLOCATOR_PROPERTIES want = *request;
    want.cBuffers = want.cBuffers < 2 ? 2 : want.cBuffers;
    const LONG size = static_cast<LONG>(SimOverlayRowBytes(g) * std::abs(g.height));
    want.cbBuffer = want.cbBuffer < size ? size : want.cbBuffer;
    want.cbAlign = want.cbAlign < 1 ? 1 : want.cbAlign;
    ALLOCATOR_PROPERTIES got{};
    const HRESULT hr = allocator->SetProperties(&want, &got);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still give less than was asked, so the size it settled on is
    // checked as well.
    return got.cbBuffer < size ? E_FAIL : S_OK;
}

// The layout is stored under the lock because Transform copies it on the streaming thread. A new
// input type takes effect with the next picture copied, while m_out stays and the picture is
// scaled into it.
HRESULT CSimOverlayMixer::SetMediaType(PIN_DIRECTION dir, const CMediaType* mt)
{
    SimOverlayGeometry g;
    if (!mt || !GeometryOf(*mt, &g))
        return S_OK;
    CAutoLock lock(&m_csGeometry);
    (dir == PINDIR_INPUT ? m_in : m_out) = g;
    return S_OK;
}

HRESULT CSimOverlayMixer::Transform(IMediaSample* in, IMediaSample* out)
{
    SimOverlayGeometry from, to;
    IVideoWindow* window = nullptr;
    {
        // Both layouts are taken together, and the added reference keeps the window interface
        // alive if Pause or Stop releases the filter's own meanwhile.
        CAutoLock lock(&m_csGeometry);
        from = m_in, to = m_out;
        window = m_pWindow;
        if (window)
            window->AddRef();
    }
    // The owner is asked for with each picture, so a change during playback is followed, and
    // outside the lock, so a slow answer does not block the other methods.
    if (window) {
        OAHWND owner = 0;
        if (window->get_Owner(&owner) == S_OK)
            m_painter.SetOwner(reinterpret_cast<HWND>(owner));
        window->Release();
    }
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    const LONG length = in->GetActualDataLength();
    if (FAILED(in->GetPointer(&src)) || FAILED(out->GetPointer(&dst)) || length <= 0 ||
        !SimOverlayScale(src, static_cast<size_t>(length), from, dst, static_cast<size_t>(out->GetSize()), to))
        return S_FALSE; // a picture that does not match its type is dropped
    const size_t size = SimOverlayRowBytes(to) * std::abs(to.height);
    out->SetActualDataLength(static_cast<LONG>(size));
    // Receive draws after the sample has been delivered, when its buffer may no longer be ours to
    // read, so the pixels are kept here.
    m_frame.assign(dst, dst + size);
    m_painter.Paint(dst, size, to);
    return S_OK;
}

// Draws part of an RGB frame into a rectangle of the device context. It refuses a frame shorter
// than its layout needs, since StretchDIBits takes no buffer length and would read past the end.
bool SimOverlayRedraw(HDC dc, const BYTE* frame, size_t size, const SimOverlayGeometry& g, const RECT& source,
                      const RECT& destination)
{
    if (!dc || !frame || g.yuv != SIM_OVERLAY_RGB || g.width <= 0 || g.height == 0 ||
        SimOverlayRowBytes(g) * std::abs(g.height) > size)
        return false;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = g.width;
    bi.bmiHeader.biHeight = g.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = g.bits;
    bi.bmiHeader.biCompression = BI_RGB;
    // This mode drops surplus rows and columns, where the default one combines their pixels. The
    // old mode is put back below; zero means that setting it failed, so there is nothing to
    // restore.
    const int mode = SetStretchBltMode(dc, COLORONCOLOR);
    const int rows =
        StretchDIBits(dc, destination.left, destination.top, destination.right - destination.left,
                      destination.bottom - destination.top, source.left, source.top, source.right - source.left,
                      source.bottom - source.top, frame, &bi, DIB_RGB_COLORS, SRCCOPY);
    if (mode)
        SetStretchBltMode(dc, mode);
    // Zero rows and the error value, which is -1 as an int, both count as failure.
    return rows > 0;
}

// The renderer has taken the frame; where it shrinks it, the frame is drawn
// again without merged pixels, as an overlay would scale it.
HRESULT CSimOverlayMixer::Receive(IMediaSample* sample)
{
    const HRESULT hr = CTransformFilter::Receive(sample);
    // An empty m_frame means that no picture has been converted yet.
    if (hr != S_OK || m_frame.empty())
        return hr;
    IVideoWindow* window = nullptr;
    IBasicVideo* basic = nullptr;
    SimOverlayGeometry to;
    {
        CAutoLock lock(&m_csGeometry);
        to = m_out;
        if ((window = m_pWindow) != nullptr)
            window->AddRef();
        if ((basic = m_pBasicVideo) != nullptr)
            basic->AddRef();
    }
    long sl = 0, st = 0, sw = 0, sh = 0, dl = 0, dt = 0, dw = 0, dh = 0;
    OAHWND owner = 0;
    // The positions are asked for only if both interfaces exist and the window has an owner. One
    // smaller side is enough for a redraw: 720x576 shown at 800x400 is drawn again, at 1440x1152
    // it is not.
    const bool placed = window && basic && window->get_Owner(&owner) == S_OK && owner &&
                        basic->GetSourcePosition(&sl, &st, &sw, &sh) == S_OK &&
                        basic->GetDestinationPosition(&dl, &dt, &dw, &dh) == S_OK;
    if (window)
        window->Release();
    if (basic)
        basic->Release();
    // A stretch merges nothing: the renderer's own drawing stands.
    if (!placed || (dw >= sw && dh >= sh))
        return hr;
    // The renderer's window is its owner's child, as for the painter.
    HWND video = GetWindow(reinterpret_cast<HWND>(owner), GW_CHILD);
    if (!video)
        return hr;
    if (HDC dc = GetDC(video)) {
        // The renderer reports left, top, width and height, while RECT holds edges: left 10 and
        // width 360 give right 370.
        const RECT source = {sl, st, sl + sw, st + sh}, destination = {dl, dt, dl + dw, dt + dh};
        SimOverlayRedraw(dc, m_frame.data(), m_frame.size(), to, source, destination);
        ReleaseDC(video, dc);
    }
    // The result is the delivery's own; a failed redraw does not stop the stream.
    return hr;
}
