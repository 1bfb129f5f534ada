/*
 * Answers seeking and position calls on a filter by passing them to whatever its input pin is
 * connected to upstream. Each forwarding method looks up the connected pin, asks it for the
 * matching interface, makes the same call there, drops the reference and returns the peer's
 * result. No peer is kept between calls, so a reconnected pin is picked up by the next call and a
 * disconnected one gives VFW_E_NOT_CONNECTED. The IDispatch methods are the exception: they answer
 * locally and offer no type information.
 */
#include "DsPosPassThru.h"

CPosPassThru::CPosPassThru(const wchar_t* name, IUnknown* outer, HRESULT* hr, IPin* pin)
    : CUnknown(name, outer), m_pin(pin)
{
    // *hr is written only on failure, so the caller must set it to a success code first. With a
    // null pin the object still gets built, and PeerInterface calls through the pin unchecked, so
    // *hr has to be tested before a forwarding method is used.
    if (hr && !pin)
        *hr = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    // IMediaPosition derives from IDispatch, so one pointer serves both IIDs.
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IDispatch))
        return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

namespace {
// Gets interface iid from the pin connected to the given one. On S_OK *out holds a reference the
// caller must release; on failure it is null.
template <class I> HRESULT PeerInterface(IPin* pin, REFIID iid, I** out)
{
    *out = nullptr;
    IPin* peer = nullptr;
    HRESULT hr = pin->ConnectedTo(&peer);
    // A success code with a null peer also counts as not connected, which keeps the QueryInterface
    // below from going through null.
    if (FAILED(hr) || !peer)
        return VFW_E_NOT_CONNECTED;
    hr = peer->QueryInterface(iid, reinterpret_cast<void**>(out));
    // ConnectedTo handed over a counted pin. It can go now, because a successful QueryInterface
    // took its own reference for *out.
    peer->Release();
    // Whatever code the peer failed with becomes E_NOTIMPL, so callers see just two failures: not
    // connected, or interface not offered.
    if (FAILED(hr)) {
        *out = nullptr;
        return E_NOTIMPL;
    }
    return S_OK;
}
} // namespace

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** seeking)
{
    return PeerInterface(m_pin, IID_IMediaSeeking, seeking);
}
HRESULT CPosPassThru::GetPeerPosition(IMediaPosition** position)
{
    return PeerInterface(m_pin, IID_IMediaPosition, position);
}

// Complete body of a seeking method. It declares peer and hr and ends in a return, so it fits once
// per function, nothing useful can follow it, and no parameter may be called peer or hr. Commas
// between the call's arguments don't split the macro argument, as they sit inside the call's own
// parentheses. Success codes such as S_FALSE come back unchanged.
#define TVX_SEEK_FORWARD(call)                                                                                         \
    IMediaSeeking* peer = nullptr;                                                                                     \
    HRESULT hr = GetPeerSeeking(&peer);                                                                                \
    if (FAILED(hr))                                                                                                    \
        return hr;                                                                                                     \
    hr = peer->call;                                                                                                   \
    peer->Release();                                                                                                   \
    return hr;

// The same body over IMediaPosition. Times here are REFTIME, seconds as a double, while the
// seeking methods use the peer's time format: 1.5 seconds is 15000000 in 100-nanosecond units.
// Neither macro converts between the two.
#define TVX_POSITION_FORWARD(call)                                                                                     \
    IMediaPosition* peer = nullptr;                                                                                    \
    HRESULT hr = GetPeerPosition(&peer);                                                                               \
    if (FAILED(hr))                                                                                                    \
        return hr;                                                                                                     \
    hr = peer->call;                                                                                                   \
    peer->Release();                                                                                                   \
    return hr;

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* caps){
    TVX_SEEK_FORWARD(GetCapabilities(caps))} STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* caps){
    TVX_SEEK_FORWARD(CheckCapabilities(caps))} STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* format){
    TVX_SEEK_FORWARD(IsFormatSupported(format))} STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* format){
    TVX_SEEK_FORWARD(QueryPreferredFormat(format))} STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* format){
    TVX_SEEK_FORWARD(GetTimeFormat(format))} STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* format){
    TVX_SEEK_FORWARD(IsUsingTimeFormat(format))} STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* format){
    TVX_SEEK_FORWARD(SetTimeFormat(format))} STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* duration){
    TVX_SEEK_FORWARD(GetDuration(duration))} STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* stop){
    TVX_SEEK_FORWARD(GetStopPosition(stop))} STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* current){
    TVX_SEEK_FORWARD(GetCurrentPosition(current))} STDMETHODIMP
    CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                    const GUID* sourceFormat){
        TVX_SEEK_FORWARD(ConvertTimeFormat(target, targetFormat, source, sourceFormat))} STDMETHODIMP
    CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags){
        // The pointers themselves are passed on, so whatever the peer writes back lands directly
        // in the caller's variables.
        TVX_SEEK_FORWARD(SetPositions(current, currentFlags, stop, stopFlags))} STDMETHODIMP
    CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop){
        TVX_SEEK_FORWARD(GetPositions(current, stop))} STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* earliest,
                                                                                               LONGLONG* latest){
        TVX_SEEK_FORWARD(GetAvailable(earliest, latest))} STDMETHODIMP CPosPassThru::SetRate(double rate){
        TVX_SEEK_FORWARD(SetRate(rate))} STDMETHODIMP CPosPassThru::GetRate(double* rate){
        TVX_SEEK_FORWARD(GetRate(rate))} STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* preroll){
        TVX_SEEK_FORWARD(GetPreroll(preroll))}

STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* n)
{
    if (!n)
        return E_POINTER;
    *n = 0;
    // Zero agrees with GetTypeInfo, which has nothing to hand out.
    return S_OK;
}
STDMETHODIMP CPosPassThru::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}
STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}
// Late-bound calls end here although the object answers to IID_IDispatch; the position methods are
// reached through the IMediaPosition vtable.
STDMETHODIMP CPosPassThru::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return E_NOTIMPL;
}
STDMETHODIMP CPosPassThru::get_Duration(REFTIME* length){
    TVX_POSITION_FORWARD(get_Duration(length))} STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME time){
    TVX_POSITION_FORWARD(put_CurrentPosition(time))} STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* time){
    TVX_POSITION_FORWARD(get_CurrentPosition(time))} STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* time){
    TVX_POSITION_FORWARD(get_StopTime(time))} STDMETHODIMP CPosPassThru::put_StopTime(REFTIME time){
    TVX_POSITION_FORWARD(put_StopTime(time))} STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* time){
    TVX_POSITION_FORWARD(get_PrerollTime(time))} STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME time){
    TVX_POSITION_FORWARD(put_PrerollTime(time))} STDMETHODIMP CPosPassThru::put_Rate(double rate){
    TVX_POSITION_FORWARD(put_Rate(rate))} STDMETHODIMP CPosPassThru::get_Rate(double* rate){
    TVX_POSITION_FORWARD(get_Rate(rate))} STDMETHODIMP CPosPassThru::CanSeekForward(LONG* can){
    TVX_POSITION_FORWARD(CanSeekForward(can))} STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* can)
{
    TVX_POSITION_FORWARD(CanSeekBackward(can))
}
