/*
 * Implements the tuning objects (locators, tune requests and tuning spaces) as thin COM faces over
 * a SimProps bag of named numbers and texts. The property getters and putters go through
 * CPropHolder, which reads and writes that bag under the object's own lock. A tuning space makes
 * tune requests that keep a reference to it, and both can hold a locator. Copying works through
 * the bag: ITvxSimProps hands out the values, and SimCreateLocator or SimCreateTuningSpace builds
 * a new object from them, choosing the kind by the class id in the bag.
 */
#include "SimTuning.h"

#include <memory>
#include <vector>

#include "SimCom.h"
#include "TvxBdaIds.h"

// Looks the key up without inserting it, so a value that was never put stays absent and the
// caller's fallback applies.
long SimProps::Num(const std::string& key, long fallback) const
{
    auto it = nums.find(key);
    return it == nums.end() ? fallback : it->second;
}

// A missing key and a stored empty text look the same to the caller.
std::wstring SimProps::Text(const std::string& key) const
{
    auto it = texts.find(key);
    return it == texts.end() ? std::wstring() : it->second;
}

namespace {

// Typed access to the values of one object, under its lock.
class CPropHolder {
protected:
    // Numbers of every type are kept as long and cast back here. The fallback is cast as well, so
    // an unset enum reads as -1, the "not set" value of the BDA enums, and the call still returns
    // S_OK.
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
        // Any value is taken, without a range check. Putting -1 makes most properties read like
        // ones never set, as -1 is also their fallback.
        m_props.nums[key] = value;
        return S_OK;
    }
    // The caller owns the returned BSTR and frees it. An unset text gives an empty string with
    // S_OK, not a null pointer.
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
        // A null BSTR is a valid empty string in COM; it is replaced here because a std::wstring
        // cannot be assigned from a null pointer.
        m_props.texts[key] = value ? value : L"";
        return S_OK;
    }
    // Returns a copy, so the caller can work with a consistent set of values after the lock is
    // gone.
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

    // One lock for each object; the derived classes also use it for their held interface pointers.
    CCritSec m_lock;
    SimProps m_props;
};

// Defines a getter and putter pair on one key of the bag. When several base interfaces declare the
// same method, as the three locator interfaces do through ILocator, the one override serves them
// all. A VARIANT_BOOL survives the trip through long: VARIANT_TRUE is stored as -1 and read back
// as -1.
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

// Inherits all three locator interfaces but admits only to the one of its kind, so callers can
// tell the kind by querying, as the network provider does. The properties of the other kinds exist
// in the class but cannot be reached through a queried interface.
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
        // Set after the copy, so the class id always agrees with the kind even if the given values
        // carried another one. Clone and stored values rely on it to find the kind again.
        m_props.clsid = kind == Kind::Terrestrial ? TVX_CLSID_DVBTLocator
                        : kind == Kind::Satellite ? TVX_CLSID_DVBSLocator
                                                  : TVX_CLSID_ATSCLocator;
    }
    DECLARE_IUNKNOWN

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // The common interfaces are answered through the kind's own base. The specific interface
        // derives from these in a single line, so the same pointer fits all of them.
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
    // ILocator is inherited three times, so a direct cast would be ambiguous; each path has to
    // name the interface it goes through.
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
        // The snapshot carries the class id, from which SimCreateLocator gives the copy the same
        // kind. Later changes to either object do not reach the other.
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
    // S_FALSE means "no locator inside"; only a tuning space can have one.
    STDMETHODIMP GetLocatorProps(SimProps*) override { return S_FALSE; }

private:
    Kind m_kind;
};

// An id that is neither the DVB-S nor the ATSC locator counts as terrestrial. The constructor then
// replaces it with the DVB-T id.
Kind LocatorKind(REFCLSID clsid)
{
    if (IsEqualGUID(clsid, TVX_CLSID_DVBSLocator))
        return Kind::Satellite;
    if (IsEqualGUID(clsid, TVX_CLSID_ATSCLocator))
        return Kind::Atsc;
    return Kind::Terrestrial;
}

// ---------------------------------------------------------------------------
// Tune requests: DVB (IDVBTuneRequest) or ATSC (IATSCChannelTuneRequest).

class CSimTuneRequest : public CUnknown, public IDVBTuneRequest, public IATSCChannelTuneRequest, private CPropHolder {
public:
    // The request keeps its tuning space alive. The space holds no reference back, so no cycle
    // arises.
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
        // The common interfaces work for both sorts; the specific ones below are refused to the
        // wrong sort, so a DVB request does not pass for an ATSC one.
        if (IsEqualIID(riid, __uuidof(ITuneRequest)) || IsEqualIID(riid, IID_IDispatch))
            return GetInterface(Primary(), ppv);
        if (!m_atsc && IsEqualIID(riid, __uuidof(IDVBTuneRequest)))
            return GetInterface(static_cast<IDVBTuneRequest*>(this), ppv);
        if (m_atsc &&
            (IsEqualIID(riid, __uuidof(IATSCChannelTuneRequest)) || IsEqualIID(riid, __uuidof(IChannelTuneRequest))))
            return GetInterface(static_cast<IATSCChannelTuneRequest*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    // ITuneRequest is reached through two bases, hence the double cast: first to the chosen
    // interface, then to its base.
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
        // Held over the whole copy, so the values and the locator belong together and put_Locator
        // cannot swap the locator while it is being cloned.
        CAutoLock lock(&m_lock);
        auto* copy = new (std::nothrow) CSimTuneRequest(m_atsc, m_space);
        if (!copy)
            return E_OUTOFMEMORY;
        copy->m_props = m_props;
        // The locator is cloned, while the tuning space is shared with the original. If cloning
        // the locator fails, the copy is still handed out, only without one.
        if (m_locator && FAILED(m_locator->Clone(&copy->m_locator)))
            copy->m_locator = nullptr;
        // A new CUnknown starts with a count of zero; this query gives the caller the one
        // reference.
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
        // Null is accepted and removes the locator; the network provider then refuses the request
        // with E_INVALIDARG.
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
    // Fixed at construction; the class has no way to change it.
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
        // The id passed in wins over the one in the copied values. Unlike a locator, a space keeps
        // an id it does not know and merely behaves as a terrestrial one.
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
        // As with locators, the kind decides which interfaces are admitted to.
        if (IsEqualIID(riid, __uuidof(ITuningSpace)) || IsEqualIID(riid, IID_IDispatch))
            return GetInterface(Primary(), ppv);
        // A terrestrial space answers the general DVB interfaces through the satellite base,
        // because IDVBSTuningSpace derives from them.
        if (m_kind != Kind::Atsc &&
            (IsEqualIID(riid, __uuidof(IDVBTuningSpace)) || IsEqualIID(riid, __uuidof(IDVBTuningSpace2))))
            return GetInterface(static_cast<IDVBSTuningSpace*>(this), ppv);
        // Refused to a terrestrial space, although the class implements it: the network provider
        // reads LNB values from any space that answers this query.
        if (m_kind == Kind::Satellite && IsEqualIID(riid, __uuidof(IDVBSTuningSpace)))
            return GetInterface(static_cast<IDVBSTuningSpace*>(this), ppv);
        if (m_kind == Kind::Atsc &&
            (IsEqualIID(riid, __uuidof(IATSCTuningSpace)) || IsEqualIID(riid, __uuidof(IAnalogTVTuningSpace))))
            return GetInterface(static_cast<IATSCTuningSpace*>(this), ppv);
        if (IsEqualIID(riid, __uuidof(ITvxSimProps)))
            return GetInterface(static_cast<ITvxSimProps*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    // ITuningSpace comes in through both bases, so the cast has to name one; the kind picks the
    // matching branch.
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
        // No lock is taken: the class id is set in the constructor and not changed afterwards.
        if (!clsid)
            return E_POINTER;
        *clsid = SysAllocString(GuidWideText(m_props.clsid).c_str());
        return *clsid ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP get_NetworkType(BSTR* type) override { return GetS("NetworkType", type); }
    STDMETHODIMP put_NetworkType(BSTR type) override
    {
        GUID guid;
        // The text is parsed first and stored again by put__NetworkType, so the bag holds the one
        // spelling that GuidWideText produces and bad text leaves the old value alone.
        if (!type || FAILED(TextToGuid(type, &guid)))
            return E_INVALIDARG;
        return put__NetworkType(guid);
    }
    STDMETHODIMP get__NetworkType(GUID* type) override
    {
        if (!type)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        // Text that does not parse as a GUID is reported as GUID_NULL with S_OK, so callers have
        // to look at the value and not only at the result. A network provider turns such a space
        // down, since GUID_NULL is not its class id.
        if (FAILED(TextToGuid(m_props.Text("NetworkType"), type)))
            *type = GUID_NULL;
        return S_OK;
    }
    STDMETHODIMP put__NetworkType(REFCLSID type) override
    {
        CAutoLock lock(&m_lock);
        m_props.texts["NetworkType"] = GuidWideText(type);
        return S_OK;
    }
    STDMETHODIMP CreateTuneRequest(ITuneRequest** request) override
    {
        if (!request)
            return E_POINTER;
        // The request gets this space as its own, but not the default locator; the caller has to
        // put one before tuning.
        auto* tr = new (std::nothrow) CSimTuneRequest(m_kind == Kind::Atsc, Primary());
        if (!tr)
            return E_OUTOFMEMORY;
        // As the new object's count is zero, the query supplies the caller's reference.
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
        // The caller receives the held locator itself, not a copy, so changes made through it show
        // in this space.
        return GiveRef(m_locator, locator);
    }
    STDMETHODIMP put_DefaultLocator(ILocator* locator) override
    {
        CAutoLock lock(&m_lock);
        // Replaces the previous locator; null leaves the space without one.
        Hold(m_locator, locator);
        return S_OK;
    }
    STDMETHODIMP Clone(ITuningSpace** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Copies the values first and the locator afterwards, each under a lock of its own; the
        // new space is built with no lock held.
        SimProps props = Props(), locator;
        ILocator* held = nullptr;
        get_DefaultLocator(&held);
        // Only a locator that offers ITvxSimProps can be copied by value. With a foreign one, or
        // none, the clone has no default locator.
        const bool hasLocator = held && LocatorProps(held, &locator);
        if (held)
            held->Release();
        // The locator's values become a new object, so the clone does not share its locator with
        // this space.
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
    // Gives the values of the default locator, so a space can be saved or copied together with it.
    // S_FALSE says that there is none or that its values cannot be read.
    STDMETHODIMP GetLocatorProps(SimProps* props) override
    {
        ILocator* held = nullptr;
        // Fetched through the getter so that a reference is held while the locator is read outside
        // this object's lock.
        get_DefaultLocator(&held);
        const bool ok = held && LocatorProps(held, props);
        if (held)
            held->Release();
        return ok ? S_OK : S_FALSE;
    }

private:
    Kind m_kind;
    // Kept apart from the bag, which is why copying a space needs GetLocatorProps or SetLocator
    // besides GetProps.
    ILocator* m_locator = nullptr; // counted
};

} // namespace

// The values of any locator of ours; false for a foreign one.
bool LocatorProps(IUnknown* locator, SimProps* props)
{
    // The query is what recognises our own objects. A tuning space answers it too, so the caller
    // has to pass a locator.
    ITvxSimProps* sim = Query<ITvxSimProps>(locator);
    if (!sim)
        return false;
    const bool ok = sim->GetProps(props) == S_OK;
    sim->Release();
    return ok;
}

// Builds a locator from a bag of values; the class id in the bag picks the kind. Used by Clone and
// for the locator of a restored tuning space.
HRESULT SimCreateLocator(const SimProps& props, ILocator** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* loc = new (std::nothrow) CSimLocator(LocatorKind(props.clsid), &props);
    if (!loc)
        return E_OUTOFMEMORY;
    // Turns the count from zero to one, and that reference is the caller's.
    return loc->NonDelegatingQueryInterface(__uuidof(ILocator), reinterpret_cast<void**>(out));
}

// Builds a space from its values and, if given, those of its default locator. The kind follows
// from the class id in props.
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
        // A locator that cannot be made is not an error: the space is returned without a default
        // locator.
        if (SUCCEEDED(SimCreateLocator(*locator, &loc))) {
            space->SetLocator(loc);
            // The space keeps its own reference, so the one from creation is given up here.
            loc->Release();
        }
    }
    return space->NonDelegatingQueryInterface(__uuidof(ITuningSpace), reinterpret_cast<void**>(out));
}

// The factories pass no values, so a new object holds only its class id and every property reads
// as its fallback. The outer object is ignored.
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
// Locators are created by kind, and the constructor derives the class id from it; the tuning
// spaces above go the other way, from class id to kind.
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
