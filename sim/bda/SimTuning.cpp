#include "SimTuning.h"

#include <memory>
#include <vector>

#include "SimCom.h"
#include "TvxBdaIds.h"

long SimProps::Num(const std::string& key, long fallback) const
{
    auto it = nums.find(key);
    return it == nums.end() ? fallback : it->second;
}

std::wstring SimProps::Text(const std::string& key) const
{
    auto it = texts.find(key);
    return it == texts.end() ? std::wstring() : it->second;
}

namespace {

// Automation is not offered: the graphs call the interfaces directly.
#define TVX_NO_DISPATCH                                                                                                \
    STDMETHODIMP GetTypeInfoCount(UINT* n) override                                                                    \
    {                                                                                                                  \
        if (n)                                                                                                         \
            *n = 0;                                                                                                    \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override                                                    \
    {                                                                                                                  \
        if (info)                                                                                                      \
            *info = nullptr;                                                                                           \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override                                        \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }                                                                                                                  \
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override                 \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }

// Typed access to the values of one object, under its lock.
class CPropHolder {
protected:
    template <class T> HRESULT GetN(const char* key, T* out, long fallback = -1)
    {
        if (!out)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        *out = static_cast<T>(m_props.Num(key, fallback));
        return S_OK;
    }
    HRESULT PutN(const char* key, long value)
    {
        CAutoLock lock(&m_lock);
        m_props.nums[key] = value;
        return S_OK;
    }
    HRESULT GetS(const char* key, BSTR* out)
    {
        if (!out)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        *out = SysAllocString(m_props.Text(key).c_str());
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT PutS(const char* key, BSTR value)
    {
        CAutoLock lock(&m_lock);
        m_props.texts[key] = value ? value : L"";
        return S_OK;
    }
    SimProps Props()
    {
        CAutoLock lock(&m_lock);
        return m_props;
    }
    HRESULT CopyProps(SimProps* out)
    {
        if (!out)
            return E_POINTER;
        *out = Props();
        return S_OK;
    }

    CCritSec m_lock;
    SimProps m_props;
};

std::wstring GuidText(REFGUID guid)
{
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

HRESULT TextToGuid(const std::wstring& text, GUID* out)
{
    return text.empty() ? E_FAIL : CLSIDFromString(const_cast<LPOLESTR>(text.c_str()), out);
}

#define TVX_NUM(Name, Type, key, fallback)                                                                             \
    STDMETHODIMP get_##Name(Type* v) override                                                                          \
    {                                                                                                                  \
        return GetN(key, v, fallback);                                                                                 \
    }                                                                                                                  \
    STDMETHODIMP put_##Name(Type v) override                                                                           \
    {                                                                                                                  \
        return PutN(key, static_cast<long>(v));                                                                        \
    }

// ---------------------------------------------------------------------------
// Locators: one class, three kinds.

enum class Kind {
    Terrestrial,
    Satellite,
    Atsc
};

class CSimLocator : public CUnknown,
                    public IDVBTLocator,
                    public IDVBSLocator,
                    public IATSCLocator,
                    public ITvxSimProps,
                    private CPropHolder {
public:
    CSimLocator(Kind kind, const SimProps* props) : CUnknown(L"locator", nullptr), m_kind(kind)
    {
        if (props)
            m_props = *props;
        m_props.clsid = kind == Kind::Terrestrial ? TVX_CLSID_DVBTLocator
                        : kind == Kind::Satellite ? TVX_CLSID_DVBSLocator
                                                  : TVX_CLSID_ATSCLocator;
    }
    DECLARE_IUNKNOWN

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, __uuidof(ILocator)) || IsEqualIID(riid, __uuidof(IDigitalLocator)) ||
            IsEqualIID(riid, IID_IDispatch))
            return GetInterface(Primary(), ppv);
        if (m_kind == Kind::Terrestrial && IsEqualIID(riid, __uuidof(IDVBTLocator)))
            return GetInterface(static_cast<IDVBTLocator*>(this), ppv);
        if (m_kind == Kind::Satellite && IsEqualIID(riid, __uuidof(IDVBSLocator)))
            return GetInterface(static_cast<IDVBSLocator*>(this), ppv);
        if (m_kind == Kind::Atsc && IsEqualIID(riid, __uuidof(IATSCLocator)))
            return GetInterface(static_cast<IATSCLocator*>(this), ppv);
        if (IsEqualIID(riid, __uuidof(ITvxSimProps)))
            return GetInterface(static_cast<ITvxSimProps*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    ILocator* Primary()
    {
        switch (m_kind) {
        case Kind::Terrestrial: return static_cast<IDVBTLocator*>(this);
        case Kind::Satellite: return static_cast<IDVBSLocator*>(this);
        default: return static_cast<IATSCLocator*>(this);
        }
    }

    TVX_NO_DISPATCH
    // ILocator
    TVX_NUM(CarrierFrequency, LONG, "CarrierFrequency", -1)
    TVX_NUM(InnerFEC, FECMethod, "InnerFEC", -1)
    TVX_NUM(InnerFECRate, BinaryConvolutionCodeRate, "InnerFECRate", -1)
    TVX_NUM(OuterFEC, FECMethod, "OuterFEC", -1)
    TVX_NUM(OuterFECRate, BinaryConvolutionCodeRate, "OuterFECRate", -1)
    TVX_NUM(Modulation, ModulationType, "Modulation", -1)
    TVX_NUM(SymbolRate, LONG, "SymbolRate", -1)
    STDMETHODIMP Clone(ILocator** out) override
    {
        if (!out)
            return E_POINTER;
        SimProps props = Props();
        return SimCreateLocator(props, out);
    }
    // IDVBTLocator
    TVX_NUM(Bandwidth, LONG, "Bandwidth", -1)
    TVX_NUM(LPInnerFEC, FECMethod, "LPInnerFEC", -1)
    TVX_NUM(LPInnerFECRate, BinaryConvolutionCodeRate, "LPInnerFECRate", -1)
    TVX_NUM(HAlpha, HierarchyAlpha, "HAlpha", -1)
    TVX_NUM(Guard, GuardInterval, "Guard", -1)
    TVX_NUM(Mode, TransmissionMode, "Mode", -1)
    TVX_NUM(OtherFrequencyInUse, VARIANT_BOOL, "OtherFrequencyInUse", 0)
    // IDVBSLocator
    TVX_NUM(SignalPolarisation, Polarisation, "SignalPolarisation", -1)
    TVX_NUM(WestPosition, VARIANT_BOOL, "WestPosition", 0)
    TVX_NUM(OrbitalPosition, LONG, "OrbitalPosition", -1)
    TVX_NUM(Azimuth, LONG, "Azimuth", -1)
    TVX_NUM(Elevation, LONG, "Elevation", -1)
    // IATSCLocator
    TVX_NUM(PhysicalChannel, LONG, "PhysicalChannel", -1)
    TVX_NUM(TSID, LONG, "TSID", -1)
    // ITvxSimProps
    STDMETHODIMP GetProps(SimProps* props) override { return CopyProps(props); }
    STDMETHODIMP GetLocatorProps(SimProps*) override { return S_FALSE; }

private:
    Kind m_kind;
};

Kind LocatorKind(REFCLSID clsid)
{
    if (IsEqualGUID(clsid, TVX_CLSID_DVBSLocator))
        return Kind::Satellite;
    if (IsEqualGUID(clsid, TVX_CLSID_ATSCLocator))
        return Kind::Atsc;
    return Kind::Terrestrial;
}

// The values of any locator of ours; false for a foreign one.
bool LocatorProps(IUnknown* locator, SimProps* props)
{
    ITvxSimProps* sim = Query<ITvxSimProps>(locator);
    if (!sim)
        return false;
    const bool ok = sim->GetProps(props) == S_OK;
    sim->Release();
    return ok;
}

// ---------------------------------------------------------------------------
// Tune requests: DVB (IDVBTuneRequest) or ATSC (IATSCChannelTuneRequest).

class CSimTuneRequest : public CUnknown, public IDVBTuneRequest, public IATSCChannelTuneRequest, private CPropHolder {
public:
    CSimTuneRequest(bool atsc, ITuningSpace* space) : CUnknown(L"tune request", nullptr), m_atsc(atsc), m_space(space)
    {
        if (m_space)
            m_space->AddRef();
    }
    ~CSimTuneRequest() override
    {
        if (m_space)
            m_space->Release();
        if (m_locator)
            m_locator->Release();
    }
    DECLARE_IUNKNOWN

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, __uuidof(ITuneRequest)) || IsEqualIID(riid, IID_IDispatch))
            return GetInterface(Primary(), ppv);
        if (!m_atsc && IsEqualIID(riid, __uuidof(IDVBTuneRequest)))
            return GetInterface(static_cast<IDVBTuneRequest*>(this), ppv);
        if (m_atsc &&
            (IsEqualIID(riid, __uuidof(IATSCChannelTuneRequest)) || IsEqualIID(riid, __uuidof(IChannelTuneRequest))))
            return GetInterface(static_cast<IATSCChannelTuneRequest*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    ITuneRequest* Primary()
    {
        return m_atsc ? static_cast<ITuneRequest*>(static_cast<IATSCChannelTuneRequest*>(this))
                      : static_cast<ITuneRequest*>(static_cast<IDVBTuneRequest*>(this));
    }

    TVX_NO_DISPATCH
    // ITuneRequest
    STDMETHODIMP get_TuningSpace(ITuningSpace** space) override
    {
        CAutoLock lock(&m_lock);
        return GiveRef(m_space, space);
    }
    STDMETHODIMP get_Components(IComponents** components) override
    {
        if (components)
            *components = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP Clone(ITuneRequest** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        CAutoLock lock(&m_lock);
        auto* copy = new (std::nothrow) CSimTuneRequest(m_atsc, m_space);
        if (!copy)
            return E_OUTOFMEMORY;
        copy->m_props = m_props;
        if (m_locator && FAILED(m_locator->Clone(&copy->m_locator)))
            copy->m_locator = nullptr;
        return copy->NonDelegatingQueryInterface(__uuidof(ITuneRequest), reinterpret_cast<void**>(out));
    }
    STDMETHODIMP get_Locator(ILocator** locator) override
    {
        CAutoLock lock(&m_lock);
        return GiveRef(m_locator, locator);
    }
    STDMETHODIMP put_Locator(ILocator* locator) override
    {
        CAutoLock lock(&m_lock);
        Hold(m_locator, locator);
        return S_OK;
    }
    // IDVBTuneRequest
    TVX_NUM(ONID, LONG, "ONID", -1)
    TVX_NUM(TSID, LONG, "TSID", -1)
    TVX_NUM(SID, LONG, "SID", -1)
    // IATSCChannelTuneRequest
    TVX_NUM(Channel, LONG, "Channel", -1)
    TVX_NUM(MinorChannel, LONG, "MinorChannel", -1)

private:
    bool m_atsc;
    ITuningSpace* m_space;         // counted
    ILocator* m_locator = nullptr; // counted
};

// ---------------------------------------------------------------------------
// Tuning spaces: DVB (IDVBTuningSpace2), DVB-S (IDVBSTuningSpace), ATSC
// (IATSCTuningSpace).

class CSimTuningSpace : public CUnknown,
                        public IDVBSTuningSpace,
                        public IATSCTuningSpace,
                        public ITvxSimProps,
                        private CPropHolder {
public:
    CSimTuningSpace(REFCLSID clsid, const SimProps* props) : CUnknown(L"tuning space", nullptr)
    {
        if (props)
            m_props = *props;
        m_props.clsid = clsid;
        m_kind = IsEqualGUID(clsid, TVX_CLSID_DVBSTuningSpace)   ? Kind::Satellite
                 : IsEqualGUID(clsid, TVX_CLSID_ATSCTuningSpace) ? Kind::Atsc
                                                                 : Kind::Terrestrial;
    }
    ~CSimTuningSpace() override
    {
        if (m_locator)
            m_locator->Release();
    }
    DECLARE_IUNKNOWN

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, __uuidof(ITuningSpace)) || IsEqualIID(riid, IID_IDispatch))
            return GetInterface(Primary(), ppv);
        if (m_kind != Kind::Atsc &&
            (IsEqualIID(riid, __uuidof(IDVBTuningSpace)) || IsEqualIID(riid, __uuidof(IDVBTuningSpace2))))
            return GetInterface(static_cast<IDVBSTuningSpace*>(this), ppv);
        if (m_kind == Kind::Satellite && IsEqualIID(riid, __uuidof(IDVBSTuningSpace)))
            return GetInterface(static_cast<IDVBSTuningSpace*>(this), ppv);
        if (m_kind == Kind::Atsc &&
            (IsEqualIID(riid, __uuidof(IATSCTuningSpace)) || IsEqualIID(riid, __uuidof(IAnalogTVTuningSpace))))
            return GetInterface(static_cast<IATSCTuningSpace*>(this), ppv);
        if (IsEqualIID(riid, __uuidof(ITvxSimProps)))
            return GetInterface(static_cast<ITvxSimProps*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    ITuningSpace* Primary()
    {
        return m_kind == Kind::Atsc ? static_cast<ITuningSpace*>(static_cast<IATSCTuningSpace*>(this))
                                    : static_cast<ITuningSpace*>(static_cast<IDVBSTuningSpace*>(this));
    }
    // Adopts a locator made from stored values.
    void SetLocator(ILocator* locator) { put_DefaultLocator(locator); }

    TVX_NO_DISPATCH
    // ITuningSpace
    STDMETHODIMP get_UniqueName(BSTR* name) override { return GetS("UniqueName", name); }
    STDMETHODIMP put_UniqueName(BSTR name) override { return PutS("UniqueName", name); }
    STDMETHODIMP get_FriendlyName(BSTR* name) override { return GetS("FriendlyName", name); }
    STDMETHODIMP put_FriendlyName(BSTR name) override { return PutS("FriendlyName", name); }
    STDMETHODIMP get_CLSID(BSTR* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = SysAllocString(GuidText(m_props.clsid).c_str());
        return *clsid ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP get_NetworkType(BSTR* type) override { return GetS("NetworkType", type); }
    STDMETHODIMP put_NetworkType(BSTR type) override
    {
        GUID guid;
        if (!type || FAILED(TextToGuid(type, &guid)))
            return E_INVALIDARG;
        return put__NetworkType(guid);
    }
    STDMETHODIMP get__NetworkType(GUID* type) override
    {
        if (!type)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        if (FAILED(TextToGuid(m_props.Text("NetworkType"), type)))
            *type = GUID_NULL;
        return S_OK;
    }
    STDMETHODIMP put__NetworkType(REFCLSID type) override
    {
        CAutoLock lock(&m_lock);
        m_props.texts["NetworkType"] = GuidText(type);
        return S_OK;
    }
    STDMETHODIMP CreateTuneRequest(ITuneRequest** request) override
    {
        if (!request)
            return E_POINTER;
        auto* tr = new (std::nothrow) CSimTuneRequest(m_kind == Kind::Atsc, Primary());
        if (!tr)
            return E_OUTOFMEMORY;
        return tr->NonDelegatingQueryInterface(__uuidof(ITuneRequest), reinterpret_cast<void**>(request));
    }
    STDMETHODIMP EnumCategoryGUIDs(IEnumGUID** e) override
    {
        if (e)
            *e = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP EnumDeviceMonikers(IEnumMoniker** e) override
    {
        if (e)
            *e = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP get_DefaultPreferredComponentTypes(IComponentTypes** types) override
    {
        if (types)
            *types = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP put_DefaultPreferredComponentTypes(IComponentTypes*) override { return E_NOTIMPL; }
    STDMETHODIMP get_FrequencyMapping(BSTR* mapping) override { return GetS("FrequencyMapping", mapping); }
    STDMETHODIMP put_FrequencyMapping(BSTR mapping) override { return PutS("FrequencyMapping", mapping); }
    STDMETHODIMP get_DefaultLocator(ILocator** locator) override
    {
        CAutoLock lock(&m_lock);
        return GiveRef(m_locator, locator);
    }
    STDMETHODIMP put_DefaultLocator(ILocator* locator) override
    {
        CAutoLock lock(&m_lock);
        Hold(m_locator, locator);
        return S_OK;
    }
    STDMETHODIMP Clone(ITuningSpace** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        SimProps props = Props(), locator;
        ILocator* held = nullptr;
        get_DefaultLocator(&held);
        const bool hasLocator = held && LocatorProps(held, &locator);
        if (held)
            held->Release();
        return SimCreateTuningSpace(props, hasLocator ? &locator : nullptr, out);
    }
    // IDVBTuningSpace, IDVBTuningSpace2
    TVX_NUM(SystemType, DVBSystemType, "SystemType", -1)
    TVX_NUM(NetworkID, LONG, "NetworkID", -1)
    // IDVBSTuningSpace
    TVX_NUM(LowOscillator, LONG, "LowOscillator", -1)
    TVX_NUM(HighOscillator, LONG, "HighOscillator", -1)
    TVX_NUM(LNBSwitch, LONG, "LNBSwitch", -1)
    TVX_NUM(SpectralInversion, SpectralInversion, "SpectralInversion", -1)
    STDMETHODIMP get_InputRange(BSTR* range) override { return GetS("InputRange", range); }
    STDMETHODIMP put_InputRange(BSTR range) override { return PutS("InputRange", range); }
    // IAnalogTVTuningSpace, IATSCTuningSpace
    TVX_NUM(MinChannel, LONG, "MinChannel", -1)
    TVX_NUM(MaxChannel, LONG, "MaxChannel", -1)
    TVX_NUM(InputType, TunerInputType, "InputType", 0)
    TVX_NUM(CountryCode, LONG, "CountryCode", 0)
    TVX_NUM(MinMinorChannel, LONG, "MinMinorChannel", -1)
    TVX_NUM(MaxMinorChannel, LONG, "MaxMinorChannel", -1)
    TVX_NUM(MinPhysicalChannel, LONG, "MinPhysicalChannel", -1)
    TVX_NUM(MaxPhysicalChannel, LONG, "MaxPhysicalChannel", -1)
    // ITvxSimProps
    STDMETHODIMP GetProps(SimProps* props) override { return CopyProps(props); }
    STDMETHODIMP GetLocatorProps(SimProps* props) override
    {
        ILocator* held = nullptr;
        get_DefaultLocator(&held);
        const bool ok = held && LocatorProps(held, props);
        if (held)
            held->Release();
        return ok ? S_OK : S_FALSE;
    }

private:
    Kind m_kind;
    ILocator* m_locator = nullptr; // counted
};

// ---------------------------------------------------------------------------
// The container and its registry store.

// Serialises the container between processes (the store is shared).
class CStoreLock {
public:
    CStoreLock() : m_mutex(CreateMutexW(nullptr, FALSE, L"TelvixSimTuningSpaces"))
    {
        if (m_mutex)
            WaitForSingleObject(m_mutex, 5000);
    }
    ~CStoreLock()
    {
        if (m_mutex) {
            ReleaseMutex(m_mutex);
            CloseHandle(m_mutex);
        }
    }
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;

private:
    HANDLE m_mutex;
};

struct StoredSpace {
    long id = 0;
    SimProps space;
    SimProps locator;
    bool hasLocator = false;
};

void WriteProps(HKEY key, const wchar_t* prefix, const SimProps& props)
{
    const std::wstring p(prefix);
    const std::wstring clsid = GuidText(props.clsid);
    RegSetValueExW(key, (p + L"Class").c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                   static_cast<DWORD>((clsid.size() + 1) * sizeof(wchar_t)));
    for (const auto& n : props.nums) {
        const DWORD value = static_cast<DWORD>(n.second);
        const std::wstring name = p + L"n." + std::wstring(n.first.begin(), n.first.end());
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    for (const auto& t : props.texts) {
        const std::wstring name = p + L"s." + std::wstring(t.first.begin(), t.first.end());
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(t.second.c_str()),
                       static_cast<DWORD>((t.second.size() + 1) * sizeof(wchar_t)));
    }
}

// Reads the values whose names start with prefix; false when it has no class.
bool ReadProps(HKEY key, const std::wstring& prefix, SimProps* props)
{
    bool hasClass = false;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        BYTE data[1024];
        DWORD nameChars = 256, type = 0, size = sizeof data - sizeof(wchar_t);
        if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        std::wstring n(name);
        if (n.compare(0, prefix.size(), prefix) != 0)
            continue;
        n = n.substr(prefix.size());
        data[size] = 0;
        data[size + 1] = 0;
        const std::wstring text = type == REG_SZ ? std::wstring(reinterpret_cast<const wchar_t*>(data)) : L"";
        if (n == L"Class" && type == REG_SZ) {
            hasClass = SUCCEEDED(TextToGuid(text, &props->clsid));
        } else if (n.size() > 2 && n.compare(0, 2, L"n.") == 0 && type == REG_DWORD && size == 4) {
            DWORD v;
            memcpy(&v, data, 4);
            props->nums[std::string(n.begin() + 2, n.end())] = static_cast<long>(v);
        } else if (n.size() > 2 && n.compare(0, 2, L"s.") == 0 && type == REG_SZ) {
            props->texts[std::string(n.begin() + 2, n.end())] = text;
        }
    }
    return hasClass;
}

std::vector<StoredSpace> LoadStore()
{
    std::vector<StoredSpace> spaces;
    HKEY root;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, TVX_SIM_TUNING_SPACES_KEY, 0, KEY_READ, &root) != ERROR_SUCCESS)
        return spaces;
    for (DWORD i = 0;; ++i) {
        wchar_t name[64];
        DWORD chars = 64;
        if (RegEnumKeyExW(root, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const long id = wcstol(name, nullptr, 10);
        HKEY key;
        if (id <= 0 || RegOpenKeyExW(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        StoredSpace s;
        s.id = id;
        if (ReadProps(key, L"", &s.space)) {
            s.hasLocator = ReadProps(key, L"Locator.", &s.locator);
            spaces.push_back(s);
        }
        RegCloseKey(key);
    }
    RegCloseKey(root);
    // Ids in order, as the container lists them.
    for (size_t a = 0; a < spaces.size(); ++a)
        for (size_t b = a + 1; b < spaces.size(); ++b)
            if (spaces[b].id < spaces[a].id)
                std::swap(spaces[a], spaces[b]);
    return spaces;
}

HRESULT SaveStored(const StoredSpace& s)
{
    const std::wstring path = std::wstring(TVX_SIM_TUNING_SPACES_KEY) + L"\\" + std::to_wstring(s.id);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    HKEY key;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    WriteProps(key, L"", s.space);
    if (s.hasLocator)
        WriteProps(key, L"Locator.", s.locator);
    RegCloseKey(key);
    return S_OK;
}

HRESULT DeleteStored(long id)
{
    const std::wstring path = std::wstring(TVX_SIM_TUNING_SPACES_KEY) + L"\\" + std::to_wstring(id);
    const LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

// The values of a tuning space handed to the container; only ours qualify.
bool SpaceProps(ITuningSpace* space, StoredSpace* s)
{
    ITvxSimProps* sim = Query<ITvxSimProps>(space);
    if (!sim)
        return false;
    const bool ok = sim->GetProps(&s->space) == S_OK;
    s->hasLocator = ok && sim->GetLocatorProps(&s->locator) == S_OK;
    sim->Release();
    return ok;
}

HRESULT MakeSpace(const StoredSpace& s, ITuningSpace** out)
{
    return SimCreateTuningSpace(s.space, s.hasLocator ? &s.locator : nullptr, out);
}

class CSimEnumTuningSpaces : public CUnknown, public IEnumTuningSpaces {
public:
    CSimEnumTuningSpaces(std::vector<StoredSpace> spaces, size_t pos = 0)
        : CUnknown(L"tuning space enumerator", nullptr), m_spaces(std::move(spaces)), m_pos(pos)
    {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, __uuidof(IEnumTuningSpaces)))
            return GetInterface(static_cast<IEnumTuningSpaces*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP Next(ULONG count, ITuningSpace** spaces, ULONG* fetched) override
    {
        if (!spaces || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && m_pos < m_spaces.size()) {
            if (FAILED(MakeSpace(m_spaces[m_pos], &spaces[n])))
                break;
            ++n;
            ++m_pos;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        const size_t left = m_spaces.size() - m_pos;
        m_pos += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_pos = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumTuningSpaces** out) override
    {
        if (!out)
            return E_POINTER;
        auto* copy = new (std::nothrow) CSimEnumTuningSpaces(m_spaces, m_pos);
        if (!copy)
            return E_OUTOFMEMORY;
        return copy->NonDelegatingQueryInterface(__uuidof(IEnumTuningSpaces), reinterpret_cast<void**>(out));
    }

private:
    std::vector<StoredSpace> m_spaces;
    size_t m_pos;
};

class CSimTuningSpaceContainer : public CUnknown, public ITuningSpaceContainer {
public:
    CSimTuningSpaceContainer() : CUnknown(L"tuning space container", nullptr) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, __uuidof(ITuningSpaceContainer)) || IsEqualIID(riid, IID_IDispatch))
            return GetInterface(static_cast<ITuningSpaceContainer*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    TVX_NO_DISPATCH

    STDMETHODIMP get_Count(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        CStoreLock lock;
        *count = static_cast<LONG>(LoadStore().size());
        return S_OK;
    }
    STDMETHODIMP get__NewEnum(IEnumVARIANT** e) override
    {
        if (e)
            *e = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP get_Item(VARIANT index, ITuningSpace** space) override
    {
        if (!space)
            return E_POINTER;
        *space = nullptr;
        CStoreLock lock;
        const StoredSpace* s = nullptr;
        std::vector<StoredSpace> all = LoadStore();
        if (!Find(all, index, &s))
            return E_INVALIDARG;
        return MakeSpace(*s, space);
    }
    STDMETHODIMP put_Item(VARIANT index, ITuningSpace* space) override
    {
        CStoreLock lock;
        std::vector<StoredSpace> all = LoadStore();
        const StoredSpace* old = nullptr;
        if (!Find(all, index, &old))
            return E_INVALIDARG;
        StoredSpace s;
        if (!SpaceProps(space, &s))
            return E_INVALIDARG;
        s.id = old->id;
        return SaveStored(s);
    }
    STDMETHODIMP TuningSpacesForCLSID(BSTR, ITuningSpaces** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP _TuningSpacesForCLSID(REFCLSID, ITuningSpaces** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TuningSpacesForName(BSTR, ITuningSpaces** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindID(ITuningSpace* space, LONG* id) override
    {
        if (!id)
            return E_POINTER;
        *id = 0;
        StoredSpace s;
        if (!SpaceProps(space, &s))
            return E_INVALIDARG;
        CStoreLock lock;
        for (const StoredSpace& stored : LoadStore())
            if (stored.space.Text("UniqueName") == s.space.Text("UniqueName")) {
                *id = stored.id;
                return S_OK;
            }
        return E_INVALIDARG;
    }
    // Adds a copy under a free id: the one asked for in *newIndex when it is
    // free, else the next. A unique name that is already there is refused.
    STDMETHODIMP Add(ITuningSpace* space, VARIANT* newIndex) override
    {
        StoredSpace s;
        if (!SpaceProps(space, &s))
            return E_INVALIDARG;
        if (s.space.Text("UniqueName").empty())
            return E_INVALIDARG;
        CStoreLock lock;
        std::vector<StoredSpace> all = LoadStore();
        long next = 1;
        bool askedFree = newIndex && newIndex->vt == VT_I4 && newIndex->lVal > 0;
        for (const StoredSpace& stored : all) {
            if (stored.space.Text("UniqueName") == s.space.Text("UniqueName"))
                return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
            if (stored.id >= next)
                next = stored.id + 1;
            if (askedFree && stored.id == newIndex->lVal)
                askedFree = false;
        }
        s.id = askedFree ? newIndex->lVal : next;
        HRESULT hr = SaveStored(s);
        if (SUCCEEDED(hr) && newIndex) {
            VariantClear(newIndex);
            newIndex->vt = VT_I4;
            newIndex->lVal = s.id;
        }
        return hr;
    }
    STDMETHODIMP get_EnumTuningSpaces(IEnumTuningSpaces** e) override
    {
        if (!e)
            return E_POINTER;
        CStoreLock lock;
        auto* en = new (std::nothrow) CSimEnumTuningSpaces(LoadStore());
        if (!en)
            return E_OUTOFMEMORY;
        return en->NonDelegatingQueryInterface(__uuidof(IEnumTuningSpaces), reinterpret_cast<void**>(e));
    }
    STDMETHODIMP Remove(VARIANT index) override
    {
        CStoreLock lock;
        std::vector<StoredSpace> all = LoadStore();
        const StoredSpace* s = nullptr;
        if (!Find(all, index, &s))
            return E_INVALIDARG;
        return DeleteStored(s->id);
    }
    STDMETHODIMP get_MaxCount(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_maxCount;
        return S_OK;
    }
    STDMETHODIMP put_MaxCount(LONG count) override
    {
        if (count < 0)
            return E_INVALIDARG;
        m_maxCount = count;
        return S_OK;
    }

private:
    // An index is an id (integer) or a unique name (text).
    static bool Find(const std::vector<StoredSpace>& all, const VARIANT& index, const StoredSpace** out)
    {
        VARIANT v;
        VariantInit(&v);
        bool found = false;
        if (index.vt == VT_BSTR) {
            for (const StoredSpace& s : all)
                if (index.bstrVal && s.space.Text("UniqueName") == index.bstrVal) {
                    *out = &s;
                    found = true;
                    break;
                }
        } else if (SUCCEEDED(VariantChangeType(&v, const_cast<VARIANT*>(&index), 0, VT_I4))) {
            for (const StoredSpace& s : all)
                if (s.id == v.lVal) {
                    *out = &s;
                    found = true;
                    break;
                }
        }
        VariantClear(&v);
        return found;
    }

    LONG m_maxCount = 1000;
};

} // namespace

HRESULT SimCreateLocator(const SimProps& props, ILocator** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* loc = new (std::nothrow) CSimLocator(LocatorKind(props.clsid), &props);
    if (!loc)
        return E_OUTOFMEMORY;
    return loc->NonDelegatingQueryInterface(__uuidof(ILocator), reinterpret_cast<void**>(out));
}

HRESULT SimCreateTuningSpace(const SimProps& props, const SimProps* locator, ITuningSpace** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* space = new (std::nothrow) CSimTuningSpace(props.clsid, &props);
    if (!space)
        return E_OUTOFMEMORY;
    if (locator) {
        ILocator* loc = nullptr;
        if (SUCCEEDED(SimCreateLocator(*locator, &loc))) {
            space->SetLocator(loc);
            loc->Release();
        }
    }
    return space->NonDelegatingQueryInterface(__uuidof(ITuningSpace), reinterpret_cast<void**>(out));
}

CUnknown* CreateSimDvbTuningSpace(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimTuningSpace>(hr, TVX_CLSID_DVBTuningSpace, nullptr);
}
CUnknown* CreateSimDvbsTuningSpace(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimTuningSpace>(hr, TVX_CLSID_DVBSTuningSpace, nullptr);
}
CUnknown* CreateSimAtscTuningSpace(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimTuningSpace>(hr, TVX_CLSID_ATSCTuningSpace, nullptr);
}
CUnknown* CreateSimDvbtLocator(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimLocator>(hr, Kind::Terrestrial, nullptr);
}
CUnknown* CreateSimDvbsLocator(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimLocator>(hr, Kind::Satellite, nullptr);
}
CUnknown* CreateSimAtscLocator(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimLocator>(hr, Kind::Atsc, nullptr);
}
CUnknown* CreateSimTuningSpaceContainer(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimTuningSpaceContainer>(hr);
}
