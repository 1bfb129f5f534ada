// A pin of a kernel-level BDA connection: network provider to tuner, tuner
// to receiver. Nothing flows through it as samples (the front end talks
// through its control interfaces), so it needs no allocator; it offers and
// accepts one media type.
#pragma once
#include "TvxDShow.h"
#include <functional>

class CSimLinkPin : public CBasePin {
public:
    CSimLinkPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name, PIN_DIRECTION dir,
                const GUID& major, const GUID& subtype, const GUID& format);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP EndOfStream() override { return S_OK; }

    HRESULT CompleteConnect(IPin* receivePin) override;
    // The filter at the other end, with a reference; null when unconnected.
    IBaseFilter* PeerFilter() const;
    // Called (under the filter's lock) once a connection is made.
    void OnConnect(std::function<void()> fn) { m_onConnect = std::move(fn); }

private:
    std::function<void()> m_onConnect;
    GUID m_major, m_subtype, m_format;
};

// The private format of the tuner-to-receiver connection, so that a tuner
// never takes another filter's transport stream and the other way round.
// {5C3B6F2A-8E41-4D7C-9A0B-3F1E2D4C5B70}
inline const GUID TVX_FORMAT_SimBdaLink = {
    0x5C3B6F2A, 0x8E41, 0x4D7C, {0x9A, 0x0B, 0x3F, 0x1E, 0x2D, 0x4C, 0x5B, 0x70}};
