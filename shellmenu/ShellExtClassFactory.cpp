/*
 * Hands out CShellExt objects to COM. The factory counts itself with the module while it exists,
 * and LockServer adds or removes a lock on the same module.
 */
#include "ShellExtClassFactory.h"

#include <new>

#include "ShellExt.h"
#include "TelvixDTVMenu.h"

CShellExtClassFactory::CShellExtClassFactory()
{
    ModuleObjectCreated();
}

CShellExtClassFactory::~CShellExtClassFactory()
{
    ModuleObjectDestroyed();
}

STDMETHODIMP CShellExtClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CShellExtClassFactory::AddRef()
{
    return ++m_cRef;
}

STDMETHODIMP_(ULONG) CShellExtClassFactory::Release()
{
    // Copied first, because m_cRef no longer exists after the delete.
    const ULONG n = --m_cRef;
    if (n == 0)
        delete this;
    return n;
}

STDMETHODIMP CShellExtClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* ext = new (std::nothrow) CShellExt;
    if (!ext)
        return E_OUTOFMEMORY;
    // This temporary reference guards the object during the query. On success the count goes 1, 2,
    // 1 and the caller owns the last one; on failure Release takes it from 1 to 0 and deletes the
    // object.
    ext->AddRef();
    const HRESULT hr = ext->QueryInterface(riid, ppv);
    ext->Release();
    return hr;
}

STDMETHODIMP CShellExtClassFactory::LockServer(BOOL lock)
{
    ModuleLock(lock != FALSE);
    return S_OK;
}
