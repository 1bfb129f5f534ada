// Seeking and position through a filter: every call goes to the pin upstream
// of the given input pin.
#pragma once
#include "DsComBase.h"
#include <control.h>

// Both interfaces find their peer through m_pin, and the object stores no position, rate or time
// format of its own. A value set here is therefore held, and later read back, by the peer; after a
// reconnection the new peer's values are the ones reported.
class CPosPassThru : public CUnknown, public IMediaSeeking, public IMediaPosition {
public:
    // pin: our input pin whose upstream peer answers (not counted).
    CPosPassThru(const wchar_t* name, IUnknown* outer, HRESULT* hr, IPin* pin);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* caps) override;
    STDMETHODIMP CheckCapabilities(DWORD* caps) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    // The flags are handed on unread, so their meaning and validity are the peer's business.
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

    // IDispatch (no type information) and IMediaPosition
    STDMETHODIMP GetTypeInfoCount(UINT* n) override;
    // This method and the next two return E_NOTIMPL and leave their output arguments untouched.
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
    // From here on calls are forwarded again, and give VFW_E_NOT_CONNECTED or E_NOTIMPL when no
    // peer interface can be had.
    STDMETHODIMP get_Duration(REFTIME* length) override;
    STDMETHODIMP put_CurrentPosition(REFTIME time) override;
    STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
    STDMETHODIMP get_StopTime(REFTIME* time) override;
    STDMETHODIMP put_StopTime(REFTIME time) override;
    STDMETHODIMP get_PrerollTime(REFTIME* time) override;
    STDMETHODIMP put_PrerollTime(REFTIME time) override;
    STDMETHODIMP put_Rate(double rate) override;
    STDMETHODIMP get_Rate(double* rate) override;
    STDMETHODIMP CanSeekForward(LONG* can) override;
    STDMETHODIMP CanSeekBackward(LONG* can) override;

protected:
    // The upstream peer's interface with a reference, or an error.
    HRESULT GetPeerSeeking(IMediaSeeking** seeking);
    // As with GetPeerSeeking, the caller releases the result exactly once, and only after success.
    HRESULT GetPeerPosition(IMediaPosition** position);

private:
    // Without a reference held, the pin must live for as long as this object can still be called.
    // It is set in the constructor and not changed afterwards.
    IPin* m_pin;
};
