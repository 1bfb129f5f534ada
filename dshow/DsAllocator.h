// System-memory allocator and its media samples. A sample handed out by
// GetBuffer holds a reference on its allocator until it comes back, so an
// allocator never goes away under an outstanding sample.
#pragma once
#include "DsComBase.h"
#include "DsMediaType.h"
#include "DsSync.h"
#include <vector>

class CMemAllocator;

class CMediaSample : public IMediaSample2 {
public:
    CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size);
    virtual ~CMediaSample();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** buffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL sync) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL preroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(LONG len) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** mt) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL discontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* end) override;
    STDMETHODIMP GetProperties(DWORD size, BYTE* props) override;
    STDMETHODIMP SetProperties(DWORD size, const BYTE* props) override;

    // Back to the state of a free buffer (the allocator's hand-out).
    void ResetProperties();

private:
    friend class CMemAllocator;
    CMemAllocator* m_allocator;
    BYTE* m_buffer;
    LONG m_size;
    std::atomic<LONG> m_ref{0};
    DWORD m_flags = 0; // AM_SAMPLE_* bits
    DWORD m_typeSpecificFlags = 0;
    DWORD m_streamId = AM_STREAM_MEDIA;
    LONG m_actual = 0;
    REFERENCE_TIME m_start = 0, m_end = 0;
    LONGLONG m_mediaStart = 0, m_mediaEnd = 0;
    AM_MEDIA_TYPE* m_mt = nullptr;
};

class CMemAllocator : public CUnknown, public IMemAllocator {
public:
    CMemAllocator(const wchar_t* name, IUnknown* outer, HRESULT* hr);
    ~CMemAllocator() override;
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

    // Test and stand-in hooks: the next buffer handed out carries this type
    // (a downstream format change); counts of buffers out.
    void SetNextSampleType(const AM_MEDIA_TYPE* mt);
    long Outstanding() const;
    bool IsCommitted() const;

private:
    void FreeBuffers(); // with m_lock held, no sample outstanding

    mutable CCritSec m_lock;
    CAMEvent m_freeEvent{true}; // set when a waiting GetBuffer should look again
    int m_nWaiters = 0;         // GetBuffer calls waiting for a free sample
    ALLOCATOR_PROPERTIES m_props{0, 0, 1, 0};
    bool m_propsSet = false;
    bool m_committed = false;
    bool m_decommitPending = false;
    std::vector<CMediaSample*> m_all;
    std::vector<CMediaSample*> m_free;
    BYTE* m_memory = nullptr;
    CMediaType m_nextType;
    bool m_hasNextType = false;
};
