// Input pin of the stand-ins that take a stream and pass stream control on:
// samples go to the owner's Process under its receive lock, end of stream,
// flushes and new segments to its Deliver* calls.
#pragma once
#include "TvxDShow.h"
#include <cstring>

template <class Owner> class CStreamInputPin : public CBaseInputPin {
public:
    using Accept = bool (*)(const CMediaType* mt);
    CStreamInputPin(const wchar_t* objectName, Owner* owner, CCritSec* lock, HRESULT* hr, const wchar_t* name,
                    Accept accept)
        : CBaseInputPin(objectName, owner, lock, hr, name), m_owner(owner), m_accept(accept)
    {}

    HRESULT CheckMediaType(const CMediaType* mt) override { return m_accept(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }
    STDMETHODIMP QueryId(LPWSTR* id) override { return AMGetWideString(Name(), id); }
    STDMETHODIMP Receive(IMediaSample* sample) override
    {
        CAutoLock lock(m_owner->ReceiveLock());
        HRESULT hr = CBaseInputPin::Receive(sample);
        return hr == S_OK ? m_owner->Process(sample) : hr;
    }
    STDMETHODIMP EndOfStream() override
    {
        CAutoLock lock(m_owner->ReceiveLock());
        return IsFlushing() ? S_FALSE : m_owner->DeliverEndOfStream();
    }
    STDMETHODIMP BeginFlush() override
    {
        CBaseInputPin::BeginFlush();
        return m_owner->DeliverBeginFlush();
    }
    STDMETHODIMP EndFlush() override
    {
        CAutoLock lock(m_owner->ReceiveLock());
        m_owner->DeliverEndFlush();
        return CBaseInputPin::EndFlush();
    }
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override
    {
        CBasePin::NewSegment(start, stop, rate);
        return m_owner->DeliverNewSegment(start, stop, rate);
    }

protected:
    Owner* m_owner;
    Accept m_accept;
};

// Sends `size` bytes downstream through as many buffers as it takes, each
// holding a whole number of `unit`-byte units. The first buffer gets the
// start time (stop = start + 1) and the discontinuity flag; sync points go
// on the first buffer, or on all of them with `syncAll`.
inline HRESULT DeliverInBuffers(CBaseOutputPin* pin, const BYTE* data, size_t size, size_t unit,
                                const REFERENCE_TIME* start, bool discontinuity, bool sync, bool syncAll)
{
    bool first = true;
    while (size) {
        IMediaSample* s = nullptr;
        HRESULT hr = pin->GetDeliveryBuffer(&s, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* p = nullptr;
        s->GetPointer(&p);
        size_t room = static_cast<size_t>(s->GetSize() > 0 ? s->GetSize() : 0) / unit * unit;
        size_t n = size < room ? size : room;
        if (!n) {
            s->Release();
            return E_FAIL;
        }
        memcpy(p, data, n);
        s->SetActualDataLength(static_cast<long>(n));
        if (first && start) {
            REFERENCE_TIME t = *start, stop = *start + 1;
            s->SetTime(&t, &stop);
        } else {
            s->SetTime(nullptr, nullptr);
        }
        s->SetDiscontinuity(first && discontinuity);
        s->SetSyncPoint(sync && (first || syncAll));
        hr = pin->Deliver(s);
        s->Release();
        if (hr != S_OK)
            return hr;
        data += n;
        size -= n;
        first = false;
    }
    return S_OK;
}
