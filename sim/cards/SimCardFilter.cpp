// The filter every simulated card device creates. For now it has no pins:
// it takes its FriendlyName and device path from the moniker's property bag,
// as a capture driver's proxy does, and answers with that name.
#include <windows.h>
#include <ocidl.h>

#include <string>

#include "DsFilter.h"
#include "DsRegister.h"
#include "SimCards.h"

namespace {

class CSimCardFilter : public CBaseFilter, public IPersistPropertyBag {
public:
    CSimCardFilter(IUnknown* outer, HRESULT* hr)
        : CBaseFilter(L"simulated card filter", outer, &m_lock, CLSID_TvxSimCardFilter, hr)
    {}
    DECLARE_IUNKNOWN

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IPersistPropertyBag))
            return GetInterface(static_cast<IPersistPropertyBag*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }

    STDMETHODIMP GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }

    // IPersistPropertyBag
    STDMETHODIMP InitNew() override { return S_OK; }
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override
    {
        if (!bag)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        std::wstring name, path;
        if (!ReadString(bag, L"FriendlyName", &name))
            return E_FAIL;
        ReadString(bag, L"DevicePath", &path);
        // A filter in a graph keeps the name the graph gave it.
        if (!m_pGraph)
            m_name = name;
        m_devicePath = path;
        return S_OK;
    }
    STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

private:
    static bool ReadString(IPropertyBag* bag, const wchar_t* property, std::wstring* out)
    {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        const bool ok = bag->Read(property, &value, nullptr) == S_OK && value.vt == VT_BSTR && value.bstrVal;
        if (ok)
            *out = value.bstrVal;
        VariantClear(&value);
        return ok;
    }

    CCritSec m_lock;
    std::wstring m_devicePath;
};

CUnknown* CreateSimCardFilter(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) CSimCardFilter(outer, hr);
    if (!filter)
        *hr = E_OUTOFMEMORY;
    return filter;
}

} // namespace

CFactoryTemplate g_Templates[] = {
    {L"Telvix Simulated Card Filter", &CLSID_TvxSimCardFilter, CreateSimCardFilter, nullptr, nullptr},
};
int g_cTemplates = 1;

// Only the class: the devices are registered by the card set, not here.
STDAPI DllRegisterServer()
{
    return TvxRegisterClass(CLSID_TvxSimCardFilter, g_Templates[0].m_Name, true);
}

STDAPI DllUnregisterServer()
{
    return TvxRegisterClass(CLSID_TvxSimCardFilter, g_Templates[0].m_Name, false);
}
