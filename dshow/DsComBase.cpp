/*
 * Implements reference counting, aggregation and class-factory creation for COM objects, plus
 * lookup of the containing module. The non-delegating methods work on an object's own count, while
 * its owner is the outer unknown or, without one, the object itself. The factory builds an object
 * through its template and lets that count decide whether it survives.
 */
#include "DsComBase.h"

std::atomic<long> CBaseObject::s_objects{0};
std::atomic<long> CBaseObject::s_locks{0};

CUnknown::CUnknown(const wchar_t* name, IUnknown* outer)
    : CBaseObject(name), m_owner(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)))
{}

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // The cast works because INonDelegatingUnknown lays out its three methods in IUnknown's order,
    // so AddRef through this pointer lands in NonDelegatingAddRef.
    if (IsEqualIID(riid, IID_IUnknown))
        return GetInterface(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef()
{
    return ++m_ref;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease()
{
    LONG n = --m_ref;
    if (n == 0) {
        // A destructor that hands itself out again must not delete twice.
        m_ref = 1;
        delete this;
        return 0;
    }
    return n > 0 ? static_cast<ULONG>(n) : 0;
}

HRESULT GetInterface(IUnknown* unk, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = unk;
    unk->AddRef();
    return S_OK;
}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory))
        return GetInterface(static_cast<IClassFactory*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef()
{
    return ++m_ref;
}

STDMETHODIMP_(ULONG) CClassFactory::Release()
{
    LONG n = --m_ref;
    if (n == 0)
        delete this;
    return n;
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // An aggregated object can only hand its inner unknown to the outer one.
    if (outer && !IsEqualIID(riid, IID_IUnknown))
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* obj = m_template->CreateInstance(outer, &hr);
    if (!obj)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // A temporary reference guards the object during the query. Success takes the count 1, 2, then
    // 1 after the release; a failed constructor or query goes from 1 to 0, which deletes the
    // object.
    obj->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = obj->NonDelegatingQueryInterface(riid, ppv);
    obj->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock)
{
    CBaseObject::LockServer(lock != FALSE);
    return S_OK;
}

HMODULE TvxModuleHandle()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&TvxModuleHandle), &module);
    return module;
}

bool TvxModulePath(wchar_t* path, DWORD chars)
{
    DWORD n = GetModuleFileNameW(TvxModuleHandle(), path, chars);
    // A truncated path makes the call return the full buffer size, so n == chars is a failure as
    // well as 0.
    return n > 0 && n < chars;
}
