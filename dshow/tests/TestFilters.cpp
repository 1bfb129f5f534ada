/*
 * Runs a small DirectShow chain whose filters can be checked from outside. The source's worker
 * thread fills samples in FillBuffer, the other filters handle them in Transform, and each filter
 * keeps its own CStats, which GetStats copies out. SetValue changes the source or the stamp filter
 * from another thread, even during streaming, and the property page uses that same interface.
 * initguid.h has to precede TestFilters.h, so that DEFINE_GUID there defines the ids in this unit
 * instead of only declaring them.
 */
#include <initguid.h>
#include "TestFilters.h"
#include <cstring>

// YUY2 is described with 16 bits a pixel and its FOURCC, any other subtype as 32-bit BI_RGB. At
// 160 by 120 that is 38400 against 76800 bytes of pixels.
void TestVideoType(CMediaType* mt, const GUID& subtype)
{
    bool yuy2 = IsEqualGUID(subtype, MEDIASUBTYPE_YUY2);
    InitVideoInfoType(mt, subtype, kTestWidth, kTestHeight, yuy2 ? 16 : 32,
                      yuy2 ? MAKEFOURCC('Y', 'U', 'Y', '2') : BI_RGB, kTestFrameTime);
}

namespace {

// Counters shared by the test filters; taken under one lock.
class CStats {
public:
    // Only S_OK from GetTime counts as timed: a sample with a start but no stop gives another
    // success code and leaves the time fields alone.
    void Sample(IMediaSample* s)
    {
        CAutoLock l(&m_lock);
        REFERENCE_TIME start, stop;
        if (s->GetTime(&start, &stop) == S_OK) {
            if (m_s.timed == 0)
                m_s.firstStart = start;
            ++m_s.timed;
            m_s.lastStart = start;
            m_s.lastStop = stop;
        }
        if (s->IsDiscontinuity() == S_OK)
            ++m_s.discontinuities;
        ++m_s.samples;
    }
    // Every result but S_OK counts as a failure, so S_FALSE from downstream, a success code, does
    // too.
    void Delivered(HRESULT hr)
    {
        CAutoLock l(&m_lock);
        m_s.lastDeliver = hr;
        if (hr != S_OK)
            ++m_s.deliverFailures;
    }
    void Count(LONG TvxTestStats::*field)
    {
        CAutoLock l(&m_lock);
        ++(m_s.*field);
    }
    HRESULT Get(TvxTestStats* out)
    {
        if (!out)
            return E_POINTER;
        // Copying the whole struct under the lock gives figures that belong together, even while
        // the streaming thread goes on counting.
        CAutoLock l(&m_lock);
        *out = m_s;
        return S_OK;
    }

private:
    CCritSec m_lock;
    TvxTestStats m_s{};
};

class CTestSourceFilter;

class CTestSourceStream : public CSourceStream {
public:
    CTestSourceStream(HRESULT* hr, CTestSourceFilter* filter);
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadCreate() override;
    STDMETHODIMP Notify(IBaseFilter*, Quality) override;
    HRESULT Flush();

    // These are written by SetValue on the caller's thread and read on the worker thread, so they
    // are atomic.
    std::atomic<LONG> frames{10};
    std::atomic<LONG> subtype{0};
    std::atomic<LONG> frameTime{static_cast<LONG>(kTestFrameTime)};
    CStats stats;

private:
    // Number of the next frame, guarded by m_fillLock. Flush leaves it alone, so numbering runs on
    // afterwards.
    LONG m_next = 0;
    CCritSec m_fillLock;
};

class CTestSourceFilter : public CSource, public ITvxTestFilter {
public:
    CTestSourceFilter(IUnknown* outer, HRESULT* hr) : CSource(L"test push source", outer, CLSID_TvxTestSource, hr)
    {
        m_stream = new (std::nothrow) CTestSourceStream(hr, this);
        if (!m_stream && hr)
            *hr = E_OUTOFMEMORY;
    }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_ITvxTestFilter))
            return GetInterface(static_cast<ITvxTestFilter*>(this), ppv);
        return CSource::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetStats(TvxTestStats* s) override { return m_stream->stats.Get(s); }
    // FillBuffer reads frames and frameTime anew for each frame, so a change acts on the next one.
    // subtype is read only when a media type is asked for, so it has to be set before the pin
    // connects.
    STDMETHODIMP SetValue(LONG key, LONG value) override
    {
        if (key == TVX_FRAMES)
            m_stream->frames = value;
        else if (key == TVX_SUBTYPE)
            m_stream->subtype = value;
        else if (key == TVX_FRAME_TIME)
            m_stream->frameTime = value;
        else
            return E_INVALIDARG;
        return S_OK;
    }
    STDMETHODIMP Flush() override { return m_stream->Flush(); }

private:
    CTestSourceStream* m_stream; // owned by CSource
};

CTestSourceStream::CTestSourceStream(HRESULT* hr, CTestSourceFilter* filter)
    : CSourceStream(L"test push stream", hr, filter, L"Out")
{}

HRESULT CTestSourceStream::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    TestVideoType(mt, subtype ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB32);
    return S_OK;
}

// Only raises what downstream asked for; larger values stay. A request of zeros becomes two
// buffers of biSizeImage bytes with an alignment of 1.
HRESULT CTestSourceStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&m_mt);
    if (!bih)
        return E_UNEXPECTED;
    ALLOCATOR_PROPERTIES want = *request, got{};
    if (want.cBuffers < 2)
        want.cBuffers = 2;
    if (want.cbBuffer < static_cast<LONG>(bih->biSizeImage))
        want.cbBuffer = bih->biSizeImage;
    if (want.cbAlign < 1)
        want.cbAlign = 1;
    HRESULT hr = allocator->SetProperties(&want, &got);
    if (FAILED(hr))
        return hr;
    // SetProperties may succeed and still grant less than was asked, so the granted size decides.
    return got.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
}

// Runs on the worker thread as it starts, so streaming after a stop numbers its frames from 0
// again.
HRESULT CTestSourceStream::OnThreadCreate()
{
    CAutoLock l(&m_fillLock);
    m_next = 0;
    return S_OK;
}

HRESULT CTestSourceStream::FillBuffer(IMediaSample* sample)
{
    CAutoLock l(&m_fillLock);
    // S_FALSE makes CSourceStream send end of stream. With frames at 10, numbers 0 to 9 go out and
    // the next call ends it.
    if (m_next >= frames)
        return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    LONG size = static_cast<LONG>(GetBitmapInfoHeader(&m_mt)->biSizeImage);
    if (size > sample->GetSize())
        return E_UNEXPECTED;
    // Each byte carries the low eight bits of the frame number, so a receiver can tell frames
    // apart: frame 3 is all 0x03, frame 256 is 0x00 again.
    memset(data, m_next & 0xFF, size);
    sample->SetActualDataLength(size);
    // The product is formed in 64 bits; a LONG would overflow at frame 5369 with the default frame
    // time. Frame 3 runs from 1200000 to 1600000.
    REFERENCE_TIME start = m_next * static_cast<REFERENCE_TIME>(frameTime), stop = start + frameTime;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(m_next == 0);
    ++m_next;
    // Has to follow the setters above, because it reads the times and the discontinuity flag back
    // from the sample.
    stats.Sample(sample);
    return S_OK;
}

STDMETHODIMP CTestSourceStream::Notify(IBaseFilter*, Quality)
{
    stats.Count(&TvxTestStats::qualityMessages);
    return S_OK;
}

HRESULT CTestSourceStream::Flush()
{
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    // Between two samples: flush downstream, hold the thread with the pause
    // command, restart the segment and let it run on.
    DeliverBeginFlush();
    // Pause waits for the worker to answer, and the worker may be blocked downstream in Receive,
    // so the begin flush has to come first to release it. Without a worker thread only the
    // downstream calls are made.
    HRESULT hr = ThreadExists() ? Pause() : S_OK;
    DeliverEndFlush();
    DeliverNewSegment(0, MAXLONGLONG, 1.0);
    stats.Count(&TvxTestStats::beginFlushes);
    if (ThreadExists())
        hr = Run();
    return hr;
}

class CTestInvertFilter : public CTransformFilter,
                          public ITvxTestFilter,
                          public ISpecifyPropertyPages,
                          public CPersistStream {
public:
    CTestInvertFilter(IUnknown* outer, HRESULT* hr)
        : CTransformFilter(L"test invert", outer, CLSID_TvxTestInvert), CPersistStream(outer, hr)
    {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_ITvxTestFilter))
            return GetInterface(static_cast<ITvxTestFilter*>(this), ppv);
        if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
            return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
        if (IsEqualIID(riid, IID_IPersistStream))
            return GetInterface(static_cast<IPersistStream*>(this), ppv);
        return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    // GetClassID is inherited from both the filter and the persist stream side; this one override
    // answers for both.
    STDMETHODIMP GetClassID(CLSID* clsid) override { return CTransformFilter::GetClassID(clsid); }

    HRESULT CheckInputType(const CMediaType* mt) override
    {
        const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(mt);
        if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !IsEqualGUID(mt->subtype, MEDIASUBTYPE_RGB32) ||
            !IsEqualGUID(mt->formattype, FORMAT_VideoInfo) || !bih || bih->biBitCount != 32)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override
    {
        if (CheckInputType(out) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const BITMAPINFOHEADER* a = GetBitmapInfoHeader(in);
        const BITMAPINFOHEADER* b = GetBitmapInfoHeader(out);
        return a && b && a->biWidth <= b->biWidth && abs(a->biHeight) == abs(b->biHeight) ? S_OK
                                                                                          : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *mt = m_pInput->CurrentMediaType();
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&m_pOutput->CurrentMediaType());
        if (!bih)
            return E_UNEXPECTED;
        ALLOCATOR_PROPERTIES want = *request, got{};
        if (want.cBuffers < 1)
            want.cBuffers = 1;
        if (want.cbBuffer < static_cast<LONG>(bih->biSizeImage))
            want.cbBuffer = bih->biSizeImage;
        if (want.cbAlign < 1)
            want.cbAlign = 1;
        HRESULT hr = allocator->SetProperties(&want, &got);
        if (FAILED(hr))
            return hr;
        return got.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
    }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override
    {
        m_stats.Sample(in);
        BYTE *src = nullptr, *dst = nullptr;
        in->GetPointer(&src);
        out->GetPointer(&dst);
        LONG n = in->GetActualDataLength();
        // A longer input is cut off here, so the loop never writes past the output buffer.
        if (n > out->GetSize())
            n = out->GetSize();
        for (LONG i = 0; i < n; ++i)
            dst[i] = static_cast<BYTE>(~src[i]);
        out->SetActualDataLength(n);
        return S_OK;
    }
    // The base Receive gets the output buffer, calls Transform and delivers the result, so hr
    // covers downstream's answer as well as errors in this filter.
    HRESULT Receive(IMediaSample* sample) override
    {
        HRESULT hr = CTransformFilter::Receive(sample);
        m_stats.Delivered(hr);
        return hr;
    }
    HRESULT StartStreaming() override
    {
        m_stats.Count(&TvxTestStats::startStreaming);
        return S_OK;
    }
    HRESULT StopStreaming() override
    {
        m_stats.Count(&TvxTestStats::stopStreaming);
        return S_OK;
    }
    // S_FALSE means not handled here: the base output pin passes the message on, and a test source
    // connected directly upstream counts it again in Notify.
    HRESULT AlterQuality(Quality) override
    {
        m_stats.Count(&TvxTestStats::qualityMessages);
        return S_FALSE; // and upstream it goes
    }
    // This method and the three below count first and then call the base, which forwards the
    // event, so the count is already up when downstream sees it.
    HRESULT EndOfStream() override
    {
        m_stats.Count(&TvxTestStats::endOfStreams);
        return CTransformFilter::EndOfStream();
    }
    HRESULT BeginFlush() override
    {
        m_stats.Count(&TvxTestStats::beginFlushes);
        return CTransformFilter::BeginFlush();
    }
    HRESULT EndFlush() override
    {
        m_stats.Count(&TvxTestStats::endFlushes);
        return CTransformFilter::EndFlush();
    }
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override
    {
        m_stats.Count(&TvxTestStats::segments);
        return CTransformFilter::NewSegment(start, stop, rate);
    }

    STDMETHODIMP GetStats(TvxTestStats* s) override { return m_stats.Get(s); }
    STDMETHODIMP SetValue(LONG, LONG) override { return E_INVALIDARG; }
    STDMETHODIMP Flush() override { return E_NOTIMPL; }
    STDMETHODIMP GetPages(CAUUID* pages) override
    {
        if (!pages)
            return E_POINTER;
        pages->cElems = 1;
        // The array has to come from CoTaskMemAlloc, because the caller frees it with
        // CoTaskMemFree.
        pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        if (!pages->pElems)
            return E_OUTOFMEMORY;
        pages->pElems[0] = CLSID_TvxTestPage;
        return S_OK;
    }

private:
    CStats m_stats;
};

// Overwrites the first byte of the sample itself; the final true in the base constructor call
// declares that the data is modified.
class CTestStampFilter : public CTransInPlaceFilter, public ITvxTestFilter {
public:
    CTestStampFilter(IUnknown* outer, HRESULT* hr)
        : CTransInPlaceFilter(L"test stamp", outer, CLSID_TvxTestStamp, hr, true)
    {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_ITvxTestFilter))
            return GetInterface(static_cast<ITvxTestFilter*>(this), ppv);
        return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT CheckInputType(const CMediaType* mt) override
    {
        return IsEqualGUID(mt->majortype, MEDIATYPE_Video) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Transform(IMediaSample* sample) override
    {
        m_stats.Sample(sample);
        // Counting starts at 1 and comes before the skip test, so skipped frames are in the
        // statistics too. With m_skipEvery at 3, frames 3, 6 and 9 of ten return S_FALSE, and the
        // base does not deliver them.
        LONG n = ++m_count;
        if (m_skipEvery > 0 && n % m_skipEvery == 0)
            return S_FALSE;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        if (sample->GetActualDataLength() > 0)
            data[0] = 0xA5;
        return S_OK;
    }
    HRESULT StartStreaming() override
    {
        m_count = 0;
        m_stats.Count(&TvxTestStats::startStreaming);
        return S_OK;
    }
    STDMETHODIMP GetStats(TvxTestStats* s) override { return m_stats.Get(s); }
    STDMETHODIMP SetValue(LONG key, LONG value) override
    {
        if (key != TVX_SKIP_EVERY)
            return E_INVALIDARG;
        m_skipEvery = value;
        return S_OK;
    }
    STDMETHODIMP Flush() override { return E_NOTIMPL; }

    // For the harness tests: which way samples went.
    bool Copies() const { return UsingDifferentAllocators(); }

private:
    CStats m_stats;
    LONG m_count = 0;
    std::atomic<LONG> m_skipEvery{0};
};

// Holds one reference to the filter from OnConnect to OnDisconnect; the destructor releases it if
// the page is still connected then.
class CTestPage : public CBasePropertyPage {
public:
    CTestPage(IUnknown* outer, HRESULT*) : CBasePropertyPage(L"test page", outer, IDD_TVX_TEST_PAGE, IDS_TVX_TEST_TITLE)
    {}
    ~CTestPage() override
    {
        if (m_filter)
            m_filter->Release();
    }
    HRESULT OnConnect(IUnknown* object) override
    {
        if (m_filter)
            return E_UNEXPECTED;
        return object->QueryInterface(IID_ITvxTestFilter, reinterpret_cast<void**>(&m_filter));
    }
    HRESULT OnDisconnect() override
    {
        if (!m_filter)
            return E_UNEXPECTED;
        m_filter->Release();
        m_filter = nullptr;
        return S_OK;
    }
    HRESULT OnActivate() override
    {
        m_filling = true; // our own text is no change of the user's
        // The edit control sends EN_CHANGE from within this call, so m_filling is still true when
        // OnReceiveMessage gets it.
        SetDlgItemInt(m_hwnd, IDC_TVX_TEST_EDIT, 10, FALSE);
        m_filling = false;
        return S_OK;
    }
    HRESULT OnApplyChanges() override
    {
        BOOL ok = FALSE;
        // An empty or non-numeric box leaves ok FALSE, and the filter keeps its setting. On the
        // stamp filter, 10 skips every tenth frame.
        UINT frames = GetDlgItemInt(m_hwnd, IDC_TVX_TEST_EDIT, &ok, FALSE);
        return ok ? m_filter->SetValue(TVX_SKIP_EVERY, static_cast<LONG>(frames)) : E_FAIL;
    }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == IDC_TVX_TEST_EDIT && !m_filling) {
            SetDirty();
            return TRUE;
        }
        return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
    }

private:
    ITvxTestFilter* m_filter = nullptr;
    bool m_filling = false;
};

template <class T> CUnknown* Create(IUnknown* outer, HRESULT* hr)
{
    // A constructor may report failure through hr although obj is not null; the object is still
    // returned, and the base class factory deletes it.
    auto* obj = new (std::nothrow) T(outer, hr);
    if (!obj)
        *hr = E_OUTOFMEMORY;
    return obj;
}

} // namespace

CUnknown* CreateTestSource(IUnknown* outer, HRESULT* hr)
{
    return Create<CTestSourceFilter>(outer, hr);
}
CUnknown* CreateTestInvert(IUnknown* outer, HRESULT* hr)
{
    return Create<CTestInvertFilter>(outer, hr);
}
CUnknown* CreateTestStamp(IUnknown* outer, HRESULT* hr)
{
    return Create<CTestStampFilter>(outer, hr);
}
CUnknown* CreateTestPage(IUnknown* outer, HRESULT* hr)
{
    return Create<CTestPage>(outer, hr);
}
