// The DVB-T, DVB-S and ATSC network providers: ITuner (IScanningTuner) with
// one output pin to the tuner filter. A tune request is turned into the
// tuner's control-node settings (frequency filter, LNB, demodulator) between
// StartChanges and CommitChanges, as the system's providers drive a BDA tuner.
#include "SimBdaObjects.h"

#include <bdaiface.h>

#include "SimCom.h"
#include "SimLinkPin.h"
#include "SimTuning.h"
#include "TvxBdaIds.h"

namespace {

// The BDA cards' "RefuseTune" setting plays a provider that refuses every
// tune request.
bool RefusesTuneRequests()
{
    // A missing value, or one that is not a REG_DWORD, makes RegGetValueW fail and so means "do
    // not refuse". The registry is read on every call, so a changed setting applies to the next
    // tune request.
    DWORD value = 0, size = sizeof(value);
    return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Telvix\\Simulation\\BDA", L"RefuseTune", RRF_RT_REG_DWORD,
                        nullptr, &value, &size) == ERROR_SUCCESS &&
           value != 0;
}

// What one tune request asks of the tuner.
struct TuneValues {
    // -1 stands for "not given" throughout. The Read functions overwrite only what their source
    // supplies, and ProgramTuner decides for each value whether an unset one is skipped, sent as 0
    // or passed on as -1.
    long frequency = -1; // kHz
    long bandwidth = -1; // MHz
    long polarisation = -1;
    long symbolRate = -1;
    long modulation = -1;
    long innerFec = -1, innerFecRate = -1, outerFec = -1;
    long lowOscillator = -1, highOscillator = -1, lnbSwitch = -1;
    long inversion = -1;
};

// Centre frequency (kHz) of a North American broadcast channel; 0 when the
// number is none.
long AtscChannelFrequency(long channel)
{
    // Channels are 6 MHz apart, but the bands are not contiguous, so each has its own base:
    // channel 4 gives 57000 + 6000 * 2 = 69000, while channel 5 starts afresh at 79000. Channel 14
    // gives 473000 and channel 69 gives 803000.
    if (channel >= 2 && channel <= 4)
        return 57000 + 6000 * (channel - 2);
    if (channel >= 5 && channel <= 6)
        return 79000 + 6000 * (channel - 5);
    if (channel >= 7 && channel <= 13)
        return 177000 + 6000 * (channel - 7);
    if (channel >= 14 && channel <= 69)
        return 473000 + 6000 * (channel - 14);
    return 0;
}

// Collects the transmission values. The enum getters go through a local variable and are copied
// only on success, so a failing getter leaves the -1 in place.
void ReadLocator(ILocator* loc, TuneValues* v)
{
    loc->get_CarrierFrequency(&v->frequency);
    loc->get_SymbolRate(&v->symbolRate);
    ModulationType mod;
    if (SUCCEEDED(loc->get_Modulation(&mod)))
        v->modulation = mod;
    FECMethod fec;
    if (SUCCEEDED(loc->get_InnerFEC(&fec)))
        v->innerFec = fec;
    if (SUCCEEDED(loc->get_OuterFEC(&fec)))
        v->outerFec = fec;
    BinaryConvolutionCodeRate rate;
    if (SUCCEEDED(loc->get_InnerFECRate(&rate)))
        v->innerFecRate = rate;
    // The kind of locator shows in which interface it answers to; for the others the query yields
    // null and their fields stay unset.
    if (auto* t = Query<IDVBTLocator>(loc)) {
        t->get_Bandwidth(&v->bandwidth);
        t->Release();
    }
    if (auto* s = Query<IDVBSLocator>(loc)) {
        Polarisation pol;
        if (SUCCEEDED(s->get_SignalPolarisation(&pol)))
            v->polarisation = pol;
        s->Release();
    }
    if (auto* a = Query<IATSCLocator>(loc)) {
        LONG channel = -1;
        a->get_PhysicalChannel(&channel);
        // An explicit carrier frequency wins; the channel number is only a substitute. With no
        // frequency and channel 7 the result is 177000 kHz; a channel outside the table gives 0,
        // which ProgramTuner also sends as 0.
        if (v->frequency < 0 && channel > 0)
            v->frequency = AtscChannelFrequency(channel);
        a->Release();
    }
}

// LNB data belongs to the tuning space, not to the locator. A space without IDVBSTuningSpace
// leaves all four values at -1.
void ReadLnb(ITuningSpace* space, TuneValues* v)
{
    if (auto* s = Query<IDVBSTuningSpace>(space)) {
        s->get_LowOscillator(&v->lowOscillator);
        s->get_HighOscillator(&v->highOscillator);
        s->get_LNBSwitch(&v->lnbSwitch);
        SpectralInversion inv;
        if (SUCCEEDED(s->get_SpectralInversion(&inv)))
            v->inversion = inv;
        s->Release();
    }
}

// Maps "not given" (-1) to 0 for node properties that are unsigned; a plain cast would turn -1
// into 4294967295.
ULONG Positive(long value)
{
    return value > 0 ? static_cast<ULONG>(value) : 0;
}

// Hands the values to the tuner's nodes; the tune happens at CommitChanges.
HRESULT ProgramTuner(IBaseFilter* tuner, const TuneValues& v)
{
    auto* topology = Query<IBDA_Topology>(tuner);
    if (!topology)
        return E_NOINTERFACE;
    auto* control = Query<IBDA_DeviceControl>(tuner);
    // Opens the transaction that CheckChanges and CommitChanges close below. A tuner without
    // IBDA_DeviceControl still gets its node settings, only without a commit.
    if (control)
        control->StartChanges();
    HRESULT hr = S_OK;
    IUnknown* node = nullptr;
    // Node 0 between pin types 0 and 1 carries the frequency filter and, on satellite tuners, the
    // LNB settings. The frequency filter is mandatory: without it hr turns into a failure, which
    // skips both the demodulator and the commit.
    if (SUCCEEDED(topology->GetControlNode(0, 1, 0, &node)) && node) {
        if (auto* ff = Query<IBDA_FrequencyFilter>(node)) {
            // The frequency is held in kHz, so the multiplier of 1000 makes it Hz: 506000 stands
            // for 506 MHz.
            ff->put_FrequencyMultiplier(1000);
            ff->put_Frequency(v.frequency > 0 ? static_cast<ULONG>(v.frequency) : 0);
            // Bandwidth and polarity are left untouched when unset, unlike the frequency, which is
            // written as 0.
            if (v.bandwidth > 0)
                ff->put_Bandwidth(static_cast<ULONG>(v.bandwidth));
            if (v.polarisation > 0)
                ff->put_Polarity(static_cast<Polarisation>(v.polarisation));
            ff->Release();
        } else {
            hr = E_NOINTERFACE;
        }
        // Optional: a node without LNB control is no error.
        if (auto* lnb = Query<IBDA_LNBInfo>(node)) {
            lnb->put_LocalOscilatorFrequencyLowBand(Positive(v.lowOscillator));
            lnb->put_LocalOscilatorFrequencyHighBand(Positive(v.highOscillator));
            lnb->put_HighLowSwitchFrequency(Positive(v.lnbSwitch));
            lnb->Release();
        }
        node->Release();
    } else {
        hr = E_FAIL;
    }
    node = nullptr;
    // Node 1 is the demodulator. Neither a missing node nor a missing interface changes hr, so
    // such a tuner is still committed.
    if (SUCCEEDED(hr) && SUCCEEDED(topology->GetControlNode(0, 1, 1, &node)) && node) {
        if (auto* demod = Query<IBDA_DigitalDemodulator>(node)) {
            // The demodulator's setters take pointers, hence the locals. An unset symbol rate goes
            // out as 0, whereas unset enum values go out as -1, the "not set" value of the BDA
            // enums.
            ULONG rate = Positive(v.symbolRate);
            demod->put_SymbolRate(&rate);
            auto mod = static_cast<ModulationType>(v.modulation);
            demod->put_ModulationType(&mod);
            auto fec = static_cast<FECMethod>(v.innerFec);
            demod->put_InnerFECMethod(&fec);
            auto fecRate = static_cast<BinaryConvolutionCodeRate>(v.innerFecRate);
            demod->put_InnerFECRate(&fecRate);
            auto outer = static_cast<FECMethod>(v.outerFec);
            demod->put_OuterFECMethod(&outer);
            auto inv = static_cast<SpectralInversion>(v.inversion);
            demod->put_SpectralInversion(&inv);
            demod->Release();
        }
        node->Release();
    }
    if (control) {
        // Each step runs only if everything before it succeeded, so the caller gets the first
        // failure and a rejected set of values is not committed.
        if (SUCCEEDED(hr))
            hr = control->CheckChanges();
        if (SUCCEEDED(hr))
            hr = control->CommitChanges();
        control->Release();
    }
    topology->Release();
    return hr;
}

// One class plays all three providers; the class id given at construction tells them apart and is
// also the network type that put_TuningSpace insists on. A tune request is held first and then
// applied through Apply, either at once or when the output pin gets connected.
class CSimNetworkProvider : public CBaseFilter, public IScanningTuner {
public:
    CSimNetworkProvider(REFCLSID clsid, HRESULT* hr)
        : CBaseFilter(L"network provider", nullptr, &m_lock, clsid, hr),
          m_out(this, &m_lock, hr, L"Antenna Out", PINDIR_OUTPUT, TVX_KSDATAFORMAT_TYPE_BDA_ANTENNA, GUID_NULL,
                GUID_NULL)
    {
        // A request given before the tuner was connected takes effect now.
        m_out.OnConnect([this] {
            // The result of Apply is dropped here, so a tune that fails at this point does not
            // undo the connection.
            if (m_request)
                Apply();
        });
    }
    ~CSimNetworkProvider() override
    {
        SafeRelease(m_space);
        SafeRelease(m_request);
    }
    DECLARE_IUNKNOWN

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // ITuner is the base of IScanningTuner, so one pointer serves both.
        if (IsEqualIID(riid, __uuidof(ITuner)) || IsEqualIID(riid, __uuidof(IScanningTuner)))
            return GetInterface(static_cast<IScanningTuner*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_out : nullptr; }

    // ITuner
    STDMETHODIMP get_TuningSpace(ITuningSpace** space) override
    {
        CAutoLock lock(&m_lock);
        return GiveRef(m_space, space);
    }
    // Takes only a space of this provider's network type.
    STDMETHODIMP put_TuningSpace(ITuningSpace* space) override
    {
        CAutoLock lock(&m_lock);
        if (space) {
            GUID type = GUID_NULL;
            // The network type of a space must equal this filter's own class id, so a DVB-S space
            // is turned down by the DVB-T provider.
            if (FAILED(space->get__NetworkType(&type)) || !IsEqualGUID(type, m_clsid))
                return E_INVALIDARG;
        }
        // A null space passes the check above and clears the held one; put_TuneRequest then fails
        // until another is installed.
        Hold(m_space, space);
        return S_OK;
    }
    STDMETHODIMP EnumTuningSpaces(IEnumTuningSpaces** e) override
    {
        if (e)
            *e = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP get_TuneRequest(ITuneRequest** request) override
    {
        CAutoLock lock(&m_lock);
        return GiveRef(m_request, request);
    }
    STDMETHODIMP put_TuneRequest(ITuneRequest* request) override
    {
        if (!request)
            return E_POINTER;
        if (RefusesTuneRequests())
            return E_FAIL;
        CAutoLock lock(&m_lock);
        if (!m_space)
            return E_FAIL; // no tuning space installed
        ILocator* loc = nullptr;
        // Only tests that the request has a locator; Apply fetches it again when the values are
        // needed.
        if (FAILED(request->get_Locator(&loc)) || !loc) {
            SafeRelease(loc);
            return E_INVALIDARG;
        }
        loc->Release();
        // Held before it is applied, so the request stays readable through get_TuneRequest even if
        // Apply fails, and a later connection tries it again.
        Hold(m_request, request);
        // Without a tuner S_OK only means "accepted"; the OnConnect callback does the tuning
        // later.
        return m_out.IsConnected() ? Apply() : S_OK;
    }
    STDMETHODIMP Validate(ITuneRequest* request) override { return request ? S_OK : E_POINTER; }
    STDMETHODIMP get_PreferredComponentTypes(IComponentTypes** types) override
    {
        if (types)
            *types = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP put_PreferredComponentTypes(IComponentTypes*) override { return E_NOTIMPL; }
    STDMETHODIMP get_SignalStrength(LONG* strength) override
    {
        if (!strength)
            return E_POINTER;
        *strength = 0;
        CAutoLock lock(&m_lock);
        // The strength is asked of the tuner's node 0, the one ProgramTuner sets the frequency on.
        // Where the tuner, the node or its statistics are absent, the caller gets 0 with S_OK.
        IBaseFilter* tuner = m_out.PeerFilter();
        auto* topology = Query<IBDA_Topology>(tuner);
        IUnknown* node = nullptr;
        if (topology && SUCCEEDED(topology->GetControlNode(0, 1, 0, &node)) && node) {
            if (auto* stats = Query<IBDA_SignalStatistics>(node)) {
                stats->get_SignalStrength(strength);
                stats->Release();
            }
            node->Release();
        }
        SafeRelease(topology);
        SafeRelease(tuner);
        return S_OK;
    }
    STDMETHODIMP TriggerSignalEvents(LONG) override { return S_OK; }
    // IScanningTuner: the graphs do not scan through the provider.
    STDMETHODIMP SeekUp() override { return E_NOTIMPL; }
    STDMETHODIMP SeekDown() override { return E_NOTIMPL; }
    STDMETHODIMP ScanUp(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP ScanDown(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP AutoProgram() override { return E_NOTIMPL; }

private:
    // Called with the lock held and a request present.
    HRESULT Apply()
    {
        // Starts from all values unset on each call, so nothing of an earlier request carries
        // over.
        TuneValues v;
        ILocator* loc = nullptr;
        if (SUCCEEDED(m_request->get_Locator(&loc)) && loc) {
            ReadLocator(loc, &v);
            loc->Release();
        }
        ITuningSpace* space = nullptr;
        // The request's own tuning space takes precedence over the provider's. The extra AddRef on
        // the fallback balances the Release below, which is the same for both sources.
        if (FAILED(m_request->get_TuningSpace(&space)) || !space) {
            SafeRelease(space);
            space = m_space;
            space->AddRef();
        }
        ReadLnb(space, &v);
        space->Release();
        // PeerFilter hands over a reference, which is released once the tuner is programmed.
        IBaseFilter* tuner = m_out.PeerFilter();
        if (!tuner)
            return E_FAIL;
        HRESULT hr = ProgramTuner(tuner, v);
        tuner->Release();
        return hr;
    }

    // Guards the held space and request and serves as the lock of both the filter and its pin.
    CCritSec m_lock;
    CSimLinkPin m_out;
    ITuningSpace* m_space = nullptr;   // counted
    ITuneRequest* m_request = nullptr; // counted
};

} // namespace

// The three factories differ only in the class id. Their first parameter, the outer object, is
// ignored, so aggregation is not supported.
CUnknown* CreateSimDvbtProvider(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimNetworkProvider>(hr, TVX_CLSID_DVBTNetworkProvider, hr);
}
CUnknown* CreateSimDvbsProvider(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimNetworkProvider>(hr, TVX_CLSID_DVBSNetworkProvider, hr);
}
CUnknown* CreateSimAtscProvider(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimNetworkProvider>(hr, TVX_CLSID_ATSCNetworkProvider, hr);
}
