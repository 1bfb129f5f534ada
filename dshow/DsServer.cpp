// DllGetClassObject and DllCanUnloadNow over the server's g_Templates. Kept
// apart so that programs that link the filter base without being a server
// need no template table.
#include "DsRegister.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
        return E_NOINTERFACE;
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& t = g_Templates[i];
        if (!t.IsClassID(clsid))
            continue;
        auto* factory = new (std::nothrow) CClassFactory(&t);
        if (!factory)
            return E_OUTOFMEMORY;
        factory->AddRef();
        HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow()
{
    return CBaseObject::ObjectsActive() == 0 && CBaseObject::ServerLocks() == 0 ? S_OK : S_FALSE;
}

HRESULT TvxRegisterServer(bool reg)
{
    return TvxRegisterTemplates(g_Templates, g_cTemplates, reg);
}
