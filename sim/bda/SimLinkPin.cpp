/*
 * Implements a pin that agrees on a connection by media type alone and tells its owner once the
 * connection stands. The pin offers the type built from its three GUIDs and tests a peer's type
 * against the same three. When the base class has completed the connect, the owner's callback runs
 * and can reach the other filter through PeerFilter.
 */
#include "SimLinkPin.h"

CSimLinkPin::CSimLinkPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name, PIN_DIRECTION dir,
                         const GUID& major, const GUID& subtype, const GUID& format)
    : CBasePin(L"BDA link pin", filter, lock, hr, name, dir), m_major(major), m_subtype(subtype), m_format(format)
{}

HRESULT CSimLinkPin::CheckMediaType(const CMediaType* mt)
{
    if (!mt || !IsEqualGUID(mt->majortype, m_major))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A GUID_NULL subtype or format from the peer counts as a wildcard; the major type must match
    // exactly.
    if (!IsEqualGUID(mt->subtype, m_subtype) && !IsEqualGUID(mt->subtype, GUID_NULL))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!IsEqualGUID(mt->formattype, m_format) && !IsEqualGUID(mt->formattype, GUID_NULL))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CSimLinkPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&m_major);
    mt->SetSubtype(&m_subtype);
    mt->SetFormatType(&m_format);
    return S_OK;
}

IBaseFilter* CSimLinkPin::PeerFilter() const
{
    IPin* peer = GetConnected();
    if (!peer)
        return nullptr;
    PIN_INFO info{};
    if (FAILED(peer->QueryPinInfo(&info)))
        return nullptr;
    return info.pFilter; // QueryPinInfo's reference goes to the caller
}

HRESULT CSimLinkPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = CBasePin::CompleteConnect(receivePin);
    if (SUCCEEDED(hr) && m_onConnect)
        m_onConnect();
    return hr;
}
