/*
 * Passes the recorders' encoder calls on to the muxer's settings interface, which the constructor
 * obtains along with the companion object. Most slots go straight through TVX_FORWARD; some go
 * through OnExtension, which asks the muxer for a further interface for the length of one call.
 * Both answer E_NOINTERFACE when there is no muxer. The proxy itself remembers only whether an
 * output name is set and the last image mode, both stored before the muxer is called, so they
 * reflect the request and not its success. The last Release goes through Destroy, which drops both
 * objects and deletes the proxy.
 */
#include "EncoderProxy.h"

#include <strmif.h>
#include <uuids.h>

#include <new>

HRESULT CreateEncoderProxy(ITvixEncoderConfig** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CEncoderProxy();
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The creating thread must have COM initialized; otherwise both creations fail and both pointers
// stay null.
CEncoderProxy::CEncoderProxy()
{
    // Neither failure is reported: the slots answer E_NOINTERFACE instead.
    CoCreateInstance(CLSID_ZorirBurnCompanion, nullptr, CLSCTX_INPROC_SERVER, IID_IZorirBurnCompanion,
                     reinterpret_cast<void**>(&m_pCompanion));
    CoCreateInstance(CLSID_ZorirMpegMuxer, nullptr, CLSCTX_INPROC_SERVER, IID_IZorirMuxSettings,
                     reinterpret_cast<void**>(&m_pMuxSettings));
}

// One pointer answers all the configuration ids, so each of those interfaces must be callable
// through this one vtable. An IBaseFilter reference is counted by the muxer and does not keep the
// proxy alive.
HRESULT CEncoderProxy::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ITvixEncoderConfig || iid == IID_ITvixEncoderConfig2 ||
        iid == IID_ITvixEncoderConfig3 || iid == IID_ITvixEncoderConfig4 || iid == IID_ITvixEncoderSettings) {
        *out = static_cast<ITvixEncoderConfig*>(this);
        AddRef();
        return S_OK;
    }
    // The caller gets the muxer's own filter, to add to its graph.
    if (iid == IID_IBaseFilter && m_pMuxSettings)
        return m_pMuxSettings->QueryInterface(iid, out);
    // An IBaseFilter query without a muxer also ends here, with *out null.
    return E_NOINTERFACE;
}

ULONG CEncoderProxy::AddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

ULONG CEncoderProxy::Release()
{
    const LONG count = InterlockedDecrement(&m_cRef);
    // The decrement's own result is used, because another thread may change m_cRef before it could
    // be read again.
    if (count != 0)
        return ULONG(count);
    m_cRef = 1; // a reference taken and dropped while tearing down must not free twice
    Destroy(1);
    return 0;
}

// Bit 0 of flags decides whether the object is deleted too. Without it the proxy lives on with
// null pointers, and its forwarding slots answer E_NOINTERFACE. With it the returned address must
// not be dereferenced.
void* CEncoderProxy::Destroy(unsigned int flags)
{
    if (m_pCompanion)
        m_pCompanion->Release();
    if (m_pMuxSettings)
        m_pMuxSettings->Release();
    // Cleared so that a second Destroy does not release them again.
    m_pCompanion = nullptr;
    m_pMuxSettings = nullptr;
    if (flags & 1)
        delete this;
    return this;
}

template <class I, class Call> HRESULT CEncoderProxy::OnExtension(REFIID iid, Call call)
{
    if (!m_pMuxSettings)
        return E_NOINTERFACE;
    I* extension = nullptr;
    if (FAILED(m_pMuxSettings->QueryInterface(iid, reinterpret_cast<void**>(&extension))) || !extension)
        return E_NOINTERFACE;
    // The extension pointer is valid only inside this call; `call` must not keep it without a
    // reference of its own.
    const HRESULT hr = call(extension);
    extension->Release();
    return hr;
}

// Contains the return, so it has to be the last statement of a method; whatever stands before it
// runs even without a muxer.
#define TVX_FORWARD(call) return m_pMuxSettings ? m_pMuxSettings->call : E_NOINTERFACE

HRESULT CEncoderProxy::SetBurnMode(int mode)
{
    TVX_FORWARD(SetBurnMode(mode));
}
HRESULT CEncoderProxy::Call4(INT_PTR a)
{
    TVX_FORWARD(Call4(a));
}
HRESULT CEncoderProxy::GetDiscValue2(int* value)
{
    TVX_FORWARD(GetDiscValue2(value));
}
HRESULT CEncoderProxy::GetDriveCount(int* count)
{
    TVX_FORWARD(GetDriveCount(count));
}
HRESULT CEncoderProxy::GetDriveName(int drive, char** name)
{
    TVX_FORWARD(GetDriveName(drive, name));
}
HRESULT CEncoderProxy::GetDriveCaps(int drive, int* caps)
{
    TVX_FORWARD(GetDriveCaps(drive, caps));
}
HRESULT CEncoderProxy::GetDiscType(int drive, int* type)
{
    TVX_FORWARD(GetDiscType(drive, type));
}
HRESULT CEncoderProxy::SendPair(int value, int* result)
{
    TVX_FORWARD(SendPair(value, result));
}

// Built from two of the proxy's own slots and stricter than either: if both succeed but the count
// is 0, the answer is E_FAIL. With 2 drives it is the result of GetDriveCount.
HRESULT CEncoderProxy::SetModeAndCountDrives(int mode, int* count)
{
    HRESULT hr = SetBurnMode(mode);
    if (FAILED(hr))
        return hr;
    hr = GetDriveCount(count);
    if (FAILED(hr))
        return hr;
    if (!count || *count < 1)
        return E_FAIL;
    return hr;
}

HRESULT CEncoderProxy::SelectDrive(int drive)
{
    TVX_FORWARD(SelectDrive(drive));
}
HRESULT CEncoderProxy::Refresh()
{
    TVX_FORWARD(Refresh());
}
HRESULT CEncoderProxy::Call11(INT_PTR a)
{
    TVX_FORWARD(Call11(a));
}
HRESULT CEncoderProxy::GetDiscInfo(int* record)
{
    TVX_FORWARD(GetDiscInfo(record));
}
HRESULT CEncoderProxy::GetDiscValue1(int* value)
{
    TVX_FORWARD(GetDiscValue1(value));
}
HRESULT CEncoderProxy::SendRecord(void* record)
{
    TVX_FORWARD(SendRecord(record));
}
HRESULT CEncoderProxy::GetTimeLeft(int* seconds)
{
    TVX_FORWARD(GetTimeLeft(seconds));
}
HRESULT CEncoderProxy::GetDiscValue1Mode2(int* value)
{
    TVX_FORWARD(GetDiscValue1Mode2(value));
}

HRESULT CEncoderProxy::QueryRecord(int* value0, int* value1, int* value2)
{
    TVX_FORWARD(QueryRecord(value0, value1, value2));
}

HRESULT CEncoderProxy::SendValue(void* value)
{
    TVX_FORWARD(SendValue(value));
}
HRESULT CEncoderProxy::GetDiscValues(int* value3, int* value4)
{
    TVX_FORWARD(GetDiscValues(value3, value4));
}
HRESULT CEncoderProxy::StartBurn(int zero, IBurnProgressCallback* callback)
{
    TVX_FORWARD(StartBurn(zero, callback));
}
HRESULT CEncoderProxy::Call28(INT_PTR a, INT_PTR b, INT_PTR c)
{
    TVX_FORWARD(Call28(a, b, c));
}
HRESULT CEncoderProxy::Call29(INT_PTR a, INT_PTR b, INT_PTR c)
{
    TVX_FORWARD(Call29(a, b, c));
}
HRESULT CEncoderProxy::Call30(INT_PTR a, INT_PTR b)
{
    TVX_FORWARD(Call30(a, b));
}

HRESULT CEncoderProxy::WriteTrack(int flags, const char* folder, IBurnProgressCallback* callback)
{
    // Cleared even if the write then fails or there is no muxer.
    InterlockedExchange(&m_bOutputName, 0);
    TVX_FORWARD(WriteTrack(flags, folder, callback));
}

HRESULT CEncoderProxy::SetOutput(INT_PTR a, INT_PTR b, INT_PTR c, const char* name, INT_PTR d, INT_PTR e)
{
    // A null name and an empty one both count as no name; "a.mpg" stores 1, and IsOutputNameClear
    // then answers 0.
    InterlockedExchange(&m_bOutputName, name && name[0] ? 1 : 0);
    // The muxer's call takes one argument more than this slot: the companion goes in after the
    // name, and is null if it could not be created.
    TVX_FORWARD(SetOutput(a, b, c, name, m_pCompanion, d, e));
}

HRESULT CEncoderProxy::PrepareWrite(int zero, int* value)
{
    TVX_FORWARD(PrepareWrite(zero, value));
}
HRESULT CEncoderProxy::FinishSession(int zero)
{
    TVX_FORWARD(FinishSession(zero));
}

HRESULT CEncoderProxy::FinishDisc(int flags, char* label, IBurnProgressCallback* callback)
{
    TVX_FORWARD(FinishDisc(flags, label, callback));
}

HRESULT CEncoderProxy::Call32(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d)
{
    TVX_FORWARD(Call32(a, b, c, d));
}

HRESULT CEncoderProxy::QueryValue(int selector, int* value, int size)
{
    TVX_FORWARD(QueryValue(selector, value, size));
}

#undef TVX_FORWARD

// The pointer is lent without AddRef: a caller that keeps it beyond the proxy's life needs its own
// reference. Null without a muxer.
IZorirMuxSettings* CEncoderProxy::GetMuxerSettings()
{
    return m_pMuxSettings;
}

HRESULT CEncoderProxy::Call33(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d)
{
    // Capturing by reference is fine here, since OnExtension runs the lambda before it returns.
    return OnExtension<IZorirMuxSettings2>(IID_IZorirMuxSettings2,
                                           [&](IZorirMuxSettings2* x) { return x->Call33(a, b, c, d); });
}

int CEncoderProxy::IsOutputNameClear()
{
    return m_bOutputName ? 0 : 1;
}

HRESULT CEncoderProxy::Call37(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, INT_PTR e, INT_PTR f)
{
    return OnExtension<IZorirMuxSettings3>(IID_IZorirMuxSettings3,
                                           [&](IZorirMuxSettings3* x) { return x->Call37(a, b, c, d, e, f); });
}

// Without a muxer the stored mode stays as it was. With one it changes even if the call fails:
// mode 2 on a muxer lacking IZorirMuxSettings4 returns E_NOINTERFACE, yet GetImageMode then gives
// 2.
HRESULT CEncoderProxy::SetImageFile(const char* path, int mode)
{
    if (!m_pMuxSettings)
        return E_NOINTERFACE;
    InterlockedExchange(&m_nImageMode, mode);
    return OnExtension<IZorirMuxSettings4>(IID_IZorirMuxSettings4,
                                           [&](IZorirMuxSettings4* x) { return x->SetImageFile(path, mode); });
}

HRESULT CEncoderProxy::Call39(INT_PTR a, int value)
{
    if (!m_pMuxSettings)
        return E_NOINTERFACE;
    // Shares the field with SetImageFile, so GetImageMode reports whichever of the two stored
    // last.
    InterlockedExchange(&m_nImageMode, value);
    return OnExtension<IZorirMuxSettings4>(IID_IZorirMuxSettings4,
                                           [&](IZorirMuxSettings4* x) { return x->Call39(a, value); });
}

HRESULT CEncoderProxy::Call40(INT_PTR a, INT_PTR b)
{
    return OnExtension<IZorirMuxSettings4>(IID_IZorirMuxSettings4,
                                           [&](IZorirMuxSettings4* x) { return x->Call40(a, b); });
}

HRESULT CEncoderProxy::Call41(INT_PTR a)
{
    return OnExtension<IZorirMuxSettings4>(IID_IZorirMuxSettings4, [&](IZorirMuxSettings4* x) { return x->Call41(a); });
}

// Leaves the stored image mode alone, so GetImageMode gives the same value after the commit.
HRESULT CEncoderProxy::CommitImage()
{
    return OnExtension<IZorirMuxSettings4>(IID_IZorirMuxSettings4,
                                           [&](IZorirMuxSettings4* x) { return x->CommitImage(); });
}

// Answers from the proxy's own copy without asking the muxer, -1 until a mode is stored. A null
// value is accepted and still gives S_OK.
HRESULT CEncoderProxy::GetImageMode(int* value)
{
    if (value)
        *value = int(m_nImageMode);
    return S_OK;
}
