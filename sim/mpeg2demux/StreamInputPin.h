// Input pin of the stand-ins that take a stream and pass stream control on:
// samples go to the owner's Process under its receive lock, end of stream,
// flushes and new segments to its Deliver* calls.
#pragma once
#include "TvxDShow.h"

template <class Owner>
class CStreamInputPin : public CBaseInputPin {
public:
    using Accept = bool (*)(const CMediaType* mt);
    CStreamInputPin(const wchar_t* objectName, Owner* owner, CCritSec* lock, HRESULT* hr, const wchar_t* name,
                    Accept accept)
        : CBaseInputPin(objectName, owner, lock, hr, name), m_owner(owner), m_accept(accept) {}

    HRESULT CheckMediaType(const CMediaType* mt) override { return m_accept(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }
    STDMETHODIMP QueryId(LPWSTR* id) override { return AMGetWideString(Name(), id); }
    STDMETHODIMP Receive(IMediaSample* sample) override {
        CAutoLock lock(m_owner->ReceiveLock());
        HRESULT hr = CBaseInputPin::Receive(sample);
        return hr == S_OK ? m_owner->Process(sample) : hr;
    }
    STDMETHODIMP EndOfStream() override {
        CAutoLock lock(m_owner->ReceiveLock());
        return IsFlushing() ? S_FALSE : m_owner->DeliverEndOfStream();
    }
    STDMETHODIMP BeginFlush() override {
        CBaseInputPin::BeginFlush();
        return m_owner->DeliverBeginFlush();
    }
    STDMETHODIMP EndFlush() override {
        CAutoLock lock(m_owner->ReceiveLock());
        m_owner->DeliverEndFlush();
        return CBaseInputPin::EndFlush();
    }
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        CBasePin::NewSegment(start, stop, rate);
        return m_owner->DeliverNewSegment(start, stop, rate);
    }

protected:
    Owner* m_owner;
    Accept m_accept;
};
