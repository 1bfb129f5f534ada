/*
 * Lends out reusable media samples whose buffers are cut from one memory block. SetProperties
 * fixes count, size and alignment, Commit builds the samples, GetBuffer lends one, and its last
 * Release returns it to the free list through ReleaseBuffer. Each lent sample holds a reference on
 * the allocator's owner, so the pool outlives its samples. Decommit frees the block at once or,
 * with samples still out, leaves that to the last one coming back. One lock guards the lists and
 * the commit state, while the samples' own setters take none.
 */
#include "DsAllocator.h"
#include <cstdlib>
#include <cstring>

CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size)
    : m_allocator(allocator), m_buffer(buffer), m_size(size)
{}

CMediaSample::~CMediaSample()
{
    DeleteMediaType(m_mt);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // IMediaSample2 extends IMediaSample, which extends IUnknown, so one pointer answers all
    // three.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample) || IsEqualIID(riid, IID_IMediaSample2))
        return GetInterface(static_cast<IMediaSample2*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef()
{
    return ++m_ref;
}

STDMETHODIMP_(ULONG) CMediaSample::Release()
{
    // The count is kept in a local because the sample may be gone after ReleaseBuffer, and the
    // return value must not touch it.
    LONG n = --m_ref;
    if (n == 0)
        m_allocator->ReleaseBuffer(this); // may delete this sample
    return n > 0 ? n : 0;
}

// Runs each time a sample is lent, so that times, flags and a media type from its last use do not
// reach the next user.
void CMediaSample::ResetProperties()
{
    m_flags = 0;
    m_typeSpecificFlags = 0;
    m_streamId = AM_STREAM_MEDIA;
    m_actual = m_size; // a filled buffer unless the producer says less
    m_start = m_end = 0;
    m_mediaStart = m_mediaEnd = 0;
    DeleteMediaType(m_mt);
    m_mt = nullptr;
}

namespace {
// Media times have no flag in the public sample flags, so their validity shares m_flags under this
// bit and is masked wherever flags go out or come in.
constexpr DWORD kMediaTimeValid = 0x80000000; // private bit, never handed out
constexpr DWORD kPublicFlags = ~kMediaTimeValid;
} // namespace

STDMETHODIMP CMediaSample::GetPointer(BYTE** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = m_buffer;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize()
{
    return m_size;
}

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    // The missing time is reported before the pointers are checked, so a caller with null pointers
    // gets that answer first.
    if (!(m_flags & AM_SAMPLE_TIMEVALID))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    if (!start || !end)
        return E_POINTER;
    *start = m_start;
    if (m_flags & AM_SAMPLE_STOPVALID) {
        *end = m_end;
        return S_OK;
    }
    *end = m_start + 1;
    // With only a start set, the end is reported as one unit later and this success code tells the
    // caller that it is made up.
    return VFW_S_NO_STOP_TIME;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    // Both flags fall first: a null start clears the times, and an end without a start is ignored.
    m_flags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    if (start) {
        m_start = *start;
        m_flags |= AM_SAMPLE_TIMEVALID;
        if (end) {
            m_end = *end;
            m_flags |= AM_SAMPLE_STOPVALID;
        }
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint()
{
    return (m_flags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL sync)
{
    m_flags = sync ? (m_flags | AM_SAMPLE_SPLICEPOINT) : (m_flags & ~AM_SAMPLE_SPLICEPOINT);
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll()
{
    return (m_flags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetPreroll(BOOL preroll)
{
    m_flags = preroll ? (m_flags | AM_SAMPLE_PREROLL) : (m_flags & ~AM_SAMPLE_PREROLL);
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength()
{
    return m_actual;
}

STDMETHODIMP CMediaSample::SetActualDataLength(LONG len)
{
    // 0 and the full buffer size are both allowed; a refused length leaves the old one in place.
    if (len < 0 || len > m_size)
        return VFW_E_BUFFER_OVERFLOW;
    m_actual = len;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** mt)
{
    if (!mt)
        return E_POINTER;
    *mt = nullptr;
    // S_FALSE with a null type means that the format has not changed since the sample before.
    if (!(m_flags & AM_SAMPLE_TYPECHANGED) || !m_mt)
        return S_FALSE;
    *mt = CreateMediaType(m_mt);
    // The caller gets a copy of its own and has to free it.
    return *mt ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* mt)
{
    DeleteMediaType(m_mt);
    m_mt = nullptr;
    m_flags &= ~AM_SAMPLE_TYPECHANGED;
    if (!mt)
        return S_OK;
    m_mt = CreateMediaType(mt);
    if (!m_mt)
        return E_OUTOFMEMORY;
    // Set only once the copy exists, so the flag never announces a type that could not be
    // allocated.
    m_flags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity()
{
    return (m_flags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL discontinuity)
{
    m_flags = discontinuity ? (m_flags | AM_SAMPLE_DATADISCONTINUITY) : (m_flags & ~AM_SAMPLE_DATADISCONTINUITY);
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end)
{
    if (!(m_flags & kMediaTimeValid))
        return VFW_E_MEDIA_TIME_NOT_SET;
    if (!start || !end)
        return E_POINTER;
    *start = m_mediaStart;
    *end = m_mediaEnd;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end)
{
    if (!start) {
        m_flags &= ~kMediaTimeValid;
        return S_OK;
    }
    // Checked before anything is stored, so a start without an end leaves the old media times as
    // they were.
    if (!end)
        return E_POINTER;
    m_mediaStart = *start;
    m_mediaEnd = *end;
    m_flags |= kMediaTimeValid;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetProperties(DWORD size, BYTE* props)
{
    if (!props)
        return E_POINTER;
    AM_SAMPLE2_PROPERTIES p{};
    // A shorter caller buffer gets a prefix of the structure, and cbData tells how much of it is
    // filled.
    p.cbData = size < sizeof(p) ? size : sizeof(p);
    p.dwTypeSpecificFlags = m_typeSpecificFlags;
    p.dwSampleFlags = m_flags & kPublicFlags;
    p.lActual = m_actual;
    p.tStart = m_start;
    p.tStop = m_end;
    p.dwStreamId = m_streamId;
    // This is the sample's own pointer, not a copy as in GetMediaType, so the caller must not free
    // it.
    p.pMediaType = (m_flags & AM_SAMPLE_TYPECHANGED) ? m_mt : nullptr;
    p.pbBuffer = m_buffer;
    p.cbBuffer = m_size;
    memcpy(props, &p, p.cbData);
    return S_OK;
}

STDMETHODIMP CMediaSample::SetProperties(DWORD size, const BYTE* props)
{
    if (!props)
        return E_POINTER;
    if (size > sizeof(AM_SAMPLE2_PROPERTIES))
        return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES p{};
    memcpy(&p, props, size);
    // The length field itself must have arrived before its value can be used below.
    if (size < offsetof(AM_SAMPLE2_PROPERTIES, cbData) + sizeof(p.cbData))
        return E_INVALIDARG;
    // Callers pass a prefix of a full structure: the smaller length counts.
    const size_t n = p.cbData < size ? p.cbData : size;
    // A field counts only if it lies wholly within the given length. With n = 8 the fields at
    // offsets 0 and 4 of four bytes each are covered, and the one starting at 8 is not.
    auto covers = [n](size_t offset, size_t len) { return n >= offset + len; };
    // The buffer's address and size belong to the allocator: a caller may repeat them but not
    // change them. These checks and the length check come before the first write, so a refusal
    // leaves the sample untouched.
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer), sizeof(p.pbBuffer)) && p.pbBuffer != m_buffer)
        return E_INVALIDARG;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, cbBuffer), sizeof(p.cbBuffer)) && p.cbBuffer != m_size)
        return E_INVALIDARG;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, lActual), sizeof(p.lActual)) && (p.lActual < 0 || p.lActual > m_size))
        return VFW_E_BUFFER_OVERFLOW;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags), sizeof(DWORD)))
        m_typeSpecificFlags = p.dwTypeSpecificFlags;
    // The private bit and the type-changed bit keep their present values. The latter must agree
    // with m_mt, so only SetMediaType changes it.
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags), sizeof(DWORD)))
        m_flags = (m_flags & kMediaTimeValid) | (p.dwSampleFlags & kPublicFlags & ~AM_SAMPLE_TYPECHANGED) |
                  (m_flags & AM_SAMPLE_TYPECHANGED);
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, lActual), sizeof(p.lActual)))
        m_actual = p.lActual;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, tStart), sizeof(p.tStart)))
        m_start = p.tStart;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, tStop), sizeof(p.tStop)))
        m_end = p.tStop;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), sizeof(p.dwStreamId)))
        m_streamId = p.dwStreamId;
    if (covers(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType), sizeof(p.pMediaType))) {
        if (p.dwSampleFlags & AM_SAMPLE_TYPECHANGED)
            return SetMediaType(p.pMediaType);
        SetMediaType(nullptr);
    }
    return S_OK;
}

CMemAllocator::CMemAllocator(const wchar_t* name, IUnknown* outer, HRESULT* hr) : CUnknown(name, outer)
{
    if (hr)
        *hr = S_OK;
}

CMemAllocator::~CMemAllocator()
{
    CAutoLock lock(&m_lock);
    FreeBuffers();
}

CUnknown* CMemAllocator::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* a = new (std::nothrow) CMemAllocator(L"memory allocator", outer, hr);
    // When the allocation fails the constructor has not run, so the error has to be stored here.
    if (!a && hr)
        *hr = E_OUTOFMEMORY;
    return a;
}

STDMETHODIMP CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IMemAllocator))
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (!request || !actual)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    if (m_committed)
        return VFW_E_ALREADY_COMMITTED;
    // Samples still out after a decommit use the old block, so its layout may not change yet.
    if (m_free.size() != m_all.size())
        return VFW_E_BUFFERS_OUTSTANDING;
    LONG align = request->cbAlign;
    // A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8 and
    // is refused.
    if (align <= 0 || (align & (align - 1)) != 0)
        return VFW_E_BADALIGN;
    if (request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    // A request for no buffers still gets one, and the caller reads the values in force from
    // actual.
    m_props.cBuffers = request->cBuffers > 0 ? request->cBuffers : 1;
    m_props.cbBuffer = request->cbBuffer;
    m_props.cbAlign = align;
    m_props.cbPrefix = request->cbPrefix;
    m_propsSet = true;
    *actual = m_props;
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props)
{
    if (!props)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    *props = m_props;
    return S_OK;
}

STDMETHODIMP CMemAllocator::Commit()
{
    CAutoLock lock(&m_lock);
    if (m_committed)
        return S_OK;
    if (!m_propsSet)
        return VFW_E_SIZENOTSET;
    // The old block still fits m_props, because SetProperties refuses changes while samples are
    // out.
    if (m_decommitPending) {
        // Buffers still out from before: take them up again.
        m_decommitPending = false;
        m_committed = true;
        return S_OK;
    }
    const size_t align = static_cast<size_t>(m_props.cbAlign);
    // Rounds prefix plus data up to the alignment: prefix 4, data 100 and alignment 16 give 119 /
    // 16 * 16 = 112.
    const size_t stride = (static_cast<size_t>(m_props.cbPrefix) + m_props.cbBuffer + align - 1) / align * align;
    // The extra alignment and prefix leave room to move the first buffer. Three buffers of the
    // example take 336 + 16 + 4 = 356 bytes.
    const size_t total = stride * m_props.cBuffers + align + m_props.cbPrefix;
    m_memory = static_cast<BYTE*>(malloc(total ? total : 1));
    if (!m_memory)
        return E_OUTOFMEMORY;
    // The data (after the prefix) of every buffer starts aligned.
    uintptr_t first = reinterpret_cast<uintptr_t>(m_memory) + m_props.cbPrefix;
    // With the block at 1000 and prefix 4, 1004 becomes 1008. The next data starts at 1120, and
    // its prefix at 1116 lies behind the first data's end at 1108.
    first = (first + align - 1) / align * align;
    for (LONG i = 0; i < m_props.cBuffers; ++i) {
        auto* data = reinterpret_cast<BYTE*>(first + stride * i);
        auto* s = new (std::nothrow) CMediaSample(this, data, m_props.cbBuffer);
        if (!s) {
            // Samples built so far are deleted with the block, so a failed Commit leaves nothing
            // behind and can be tried again.
            FreeBuffers();
            return E_OUTOFMEMORY;
        }
        m_all.push_back(s);
        m_free.push_back(s);
    }
    m_committed = true;
    m_freeEvent.Set();
    return S_OK;
}

STDMETHODIMP CMemAllocator::Decommit()
{
    CAutoLock lock(&m_lock);
    if (!m_committed)
        return S_OK;
    // Cleared even with samples out, so GetBuffer refuses from now on while the lent buffers stay
    // valid.
    m_committed = false;
    if (m_free.size() == m_all.size())
        FreeBuffers();
    else
        m_decommitPending = true;
    m_freeEvent.Set(); // waiters in GetBuffer see the decommit
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    for (;;) {
        {
            CAutoLock lock(&m_lock);
            if (!m_committed)
                return VFW_E_NOT_COMMITTED;
            if (!m_free.empty()) {
                // The sample returned last is lent first.
                CMediaSample* s = m_free.back();
                m_free.pop_back();
                s->ResetProperties();
                // Must follow the reset, which would clear the times again; null times leave the
                // sample without any.
                s->SetTime(start, end);
                if (m_hasNextType) {
                    s->SetMediaType(&m_nextType);
                    // The type goes out with one sample only.
                    m_hasNextType = false;
                }
                // Set directly because a free sample has a count of 0 and nobody else holds it.
                s->m_ref = 1;
                GetOwner()->AddRef(); // dropped when the sample comes back
                *sample = s;
                return S_OK;
            }
            if (flags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            // Reset under the lock: a release after it sets the event again,
            // so no wake-up is lost between here and the wait.
            ++m_nWaiters;
            m_freeEvent.Reset();
        }
        // Waits without the lock, or ReleaseBuffer could not return a sample.
        m_freeEvent.Wait();
        CAutoLock lock(&m_lock);
        // Another thread may have taken the buffer, or a decommit may have come, so the loop
        // checks everything again.
        --m_nWaiters;
    }
}

STDMETHODIMP CMemAllocator::ReleaseBuffer(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    {
        CAutoLock lock(&m_lock);
        auto* s = static_cast<CMediaSample*>(sample);
        // Dropped now and not at the next use, so that an idle sample holds no format memory.
        DeleteMediaType(s->m_mt);
        s->m_mt = nullptr;
        m_free.push_back(s);
        // The last sample of a pending decommit frees the whole pool, itself included; it must not
        // be touched afterwards.
        if (m_decommitPending && m_free.size() == m_all.size()) {
            m_decommitPending = false;
            FreeBuffers();
        }
        // Event calls are dear under Wine: signal only when someone waits.
        if (m_nWaiters > 0)
            m_freeEvent.Set();
    }
    // Pairs with the AddRef in GetBuffer. It stays outside the lock because it may drop the last
    // reference, and the lock is destroyed with the allocator.
    GetOwner()->Release();
    return S_OK;
}

// Callers hold the lock and make sure that no sample is out, since every sample and the memory
// behind it go.
void CMemAllocator::FreeBuffers()
{
    for (CMediaSample* s : m_all)
        delete s;
    m_all.clear();
    m_free.clear();
    free(m_memory);
    m_memory = nullptr;
}

// Marks the next sample from GetBuffer as a format change. A second call before that replaces the
// first, and null withdraws it.
void CMemAllocator::SetNextSampleType(const AM_MEDIA_TYPE* mt)
{
    CAutoLock lock(&m_lock);
    m_hasNextType = mt != nullptr;
    if (mt)
        m_nextType = *mt;
}

long CMemAllocator::Outstanding() const
{
    CAutoLock lock(&m_lock);
    // m_all also lists the free samples: 8 in all with 5 free means 3 are out. Those still out
    // after a decommit count too.
    return static_cast<long>(m_all.size() - m_free.size());
}

bool CMemAllocator::IsCommitted() const
{
    CAutoLock lock(&m_lock);
    // False while a decommit waits for samples, although the block still exists then.
    return m_committed;
}
