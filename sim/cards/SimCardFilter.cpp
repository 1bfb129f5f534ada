// The simulated card filter's core: the role from the device path, the
// pins of each role, interface answers by role, the call record, and the
// library's class registration.
#include "SimCardFilter.h"

#include <cstdio>

#include "DsRegister.h"
#include "SimFilterSupport.h"
#include "TvxVampInterfaces.h"

CUnknown* CreateSimCardFilter(IUnknown* outer, HRESULT* hr);
CUnknown* CreateSimVampEnum(IUnknown* outer, HRESULT* hr);
void SimMakeCaptureStreams(CSimCardFilter* filter, HRESULT* hr);

namespace {

// The match is exact and case-sensitive. Both crossbar references share one role, and Load sets
// m_inputCrossbar to tell them apart. A reference not listed here gives the plain role, which gets
// no pins from MakePins and no role-specific interface.
SimFilterRole RoleOf(const std::string& reference)
{
    if (reference == "global")
        return SIM_ROLE_CAPTURE;
    if (reference == "crossbar" || reference == "crossbar2")
        return SIM_ROLE_CROSSBAR;
    if (reference == "tvaudio")
        return SIM_ROLE_TVAUDIO;
    if (reference == "tvtuner")
        return SIM_ROLE_TUNER;
    if (reference == "audio")
        return SIM_ROLE_AUDIO_CAPTURE;
    return SIM_ROLE_PLAIN;
}

} // namespace

CSimCardFilter::CSimCardFilter(HRESULT* hr) : CSource(L"simulated card filter", nullptr, CLSID_TvxSimCardFilter, hr)
{
    m_procAmp[VideoProcAmp_Brightness] = 128;
    m_procAmp[VideoProcAmp_Contrast] = 128;
    m_procAmp[VideoProcAmp_Saturation] = 128;
    m_procAmp[VideoProcAmp_Sharpness] = 0;
}

// Streams are deleted in this body, while m_shared and the locks still exist. Taking the last one
// each time works because its destructor shortens the list, which ends the loop.
CSimCardFilter::~CSimCardFilter()
{
    // The streams remove themselves from the stream list.
    while (!m_paStreams.empty())
        delete m_paStreams.back();
    m_linkPins.clear();
    m_lastPins.clear();
}

STDMETHODIMP CSimCardFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IPersistPropertyBag))
        return GetInterface(static_cast<IPersistPropertyBag*>(this), ppv);
    if (IsEqualIID(riid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (IsEqualIID(riid, __uuidof(ITvxSimCallRecord)))
        return GetInterface(static_cast<ITvxSimCallRecord*>(this), ppv);
    // The class implements the interfaces of every role, so this switch is what keeps a tuner from
    // answering as a crossbar. Until Load has parsed a path the role is plain and these queries go
    // to the base class.
    switch (m_role) {
    case SIM_ROLE_TUNER:
        if (IsEqualIID(riid, IID_IAMTVTuner) || IsEqualIID(riid, IID_IAMTuner))
            return GetInterface(static_cast<IAMTVTuner*>(this), ppv);
        break;
    case SIM_ROLE_TVAUDIO:
        if (IsEqualIID(riid, IID_IAMTVAudio))
            return GetInterface(static_cast<IAMTVAudio*>(this), ppv);
        break;
    case SIM_ROLE_CROSSBAR:
        if (IsEqualIID(riid, IID_IAMCrossbar))
            return GetInterface(static_cast<IAMCrossbar*>(this), ppv);
        if (IsEqualIID(riid, __uuidof(ITvxSimAnalogSource)))
            return GetInterface(static_cast<ITvxSimAnalogSource*>(this), ppv);
        break;
    case SIM_ROLE_CAPTURE:
        if (IsEqualIID(riid, IID_IAMVideoProcAmp))
            return GetInterface(static_cast<IAMVideoProcAmp*>(this), ppv);
        if (IsEqualIID(riid, IID_IAMAnalogVideoDecoder))
            return GetInterface(static_cast<IAMAnalogVideoDecoder*>(this), ppv);
        if (IsEqualIID(riid, IID_IAMAudioInputMixer) && m_card.family && m_card.family->bus == SIM_BUS_USB)
            return GetInterface(static_cast<IAMAudioInputMixer*>(this), ppv);
        break;
    case SIM_ROLE_AUDIO_CAPTURE:
        if (IsEqualIID(riid, IID_IAMAudioInputMixer))
            return GetInterface(static_cast<IAMAudioInputMixer*>(this), ppv);
        break;
    default: break;
    }
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSimCardFilter::GetState(DWORD timeoutMs, FILTER_STATE* state)
{
    // VFW_S_CANT_CUE is a success code that tells the graph a paused filter will deliver no
    // sample, so pausing does not wait for one. It replaces any successful answer in the paused
    // state; failures and other states pass unchanged.
    const HRESULT hr = CSource::GetState(timeoutMs, state);
    const bool streams = m_role == SIM_ROLE_CAPTURE || m_role == SIM_ROLE_AUDIO_CAPTURE;
    return streams && SUCCEEDED(hr) && *state == State_Paused ? VFW_S_CANT_CUE : hr;
}

STDMETHODIMP CSimCardFilter::Load(IPropertyBag* bag, IErrorLog*)
{
    if (!bag)
        return E_POINTER;
    CAutoLock lock(StateLock());
    // GetPinCount and GetPin make the pins too, so Load must come before either. A Load that fails
    // for want of a FriendlyName stops before MakePins and can be tried again.
    if (m_pinsMade)
        return E_UNEXPECTED; // the pins are made already
    std::wstring name, path;
    if (!SimBagString(bag, L"FriendlyName", &name))
        return E_FAIL;
    SimBagString(bag, L"DevicePath", &path);
    // A filter in a graph keeps the name the graph gave it.
    if (!m_pGraph)
        m_name = name;
    m_friendlyName = name;
    m_devicePath = path;
    if (SimCardFromDevicePath(SimNarrow(path), &m_card)) {
        m_role = RoleOf(m_card.reference);
        m_inputCrossbar = m_card.reference == "crossbar2";
        std::string error;
        // A bus that cannot be opened goes into the record, and Load still succeeds.
        // m_friendlyName is set above, so the log line carries the device's name.
        if (!m_shared.Open(m_card, &error))
            Record("Bus " + error);
    }
    // Made now: a pin enumerator taken later must not see the pins change.
    MakePins();
    return S_OK;
}

// Pins are made once the moniker's names are loaded (the role comes from
// them), or at first use by a filter created without a moniker.
void CSimCardFilter::MakePins()
{
    if (m_pinsMade)
        return;
    // Set before any pin is built, so a call that comes back here meanwhile returns at once
    // instead of making a second set.
    m_pinsMade = true;
    HRESULT hr = S_OK;
    // All filters of one card derive the same GUID from its key, and the medium ids below pair
    // their pins: tuner audio goes to "TVAudio In", "TVAudio Out" to the crossbar's audio tuner
    // input, and the crossbar's outputs to the capture's inputs.
    const GUID set = SimCardMediumSet(m_card.key);
    auto link = [&](const wchar_t* name, PIN_DIRECTION dir, const GUID& major, ULONG medium, const GUID& category) {
        m_linkPins.emplace_back(new CSimAnalogPin(this, StateLock(), &hr, name, dir, major, set, medium, category));
    };
    switch (m_role) {
    case SIM_ROLE_TUNER:
        link(L"Analog Video", PINDIR_OUTPUT, MEDIATYPE_AnalogVideo, SIM_MEDIUM_TUNER_VIDEO, GUID_NULL);
        link(L"Analog Audio", PINDIR_OUTPUT, MEDIATYPE_AnalogAudio, SIM_MEDIUM_TUNER_AUDIO, GUID_NULL);
        break;
    case SIM_ROLE_TVAUDIO:
        link(L"TVAudio In", PINDIR_INPUT, MEDIATYPE_AnalogAudio, SIM_MEDIUM_TUNER_AUDIO, GUID_NULL);
        link(L"TVAudio Out", PINDIR_OUTPUT, MEDIATYPE_AnalogAudio, SIM_MEDIUM_TVAUDIO_OUT, GUID_NULL);
        break;
    case SIM_ROLE_CROSSBAR:
        MakeCrossbarPins();
        for (size_t i = 0; i < m_xbarIn.size(); ++i) {
            const long type = m_xbarIn[i].type;
            const bool video = type < PhysConn_Audio_Tuner;
            // The first composite and line inputs take an input crossbar.
            ULONG medium = (m_inputCrossbar ? 200 : 100) + static_cast<ULONG>(i);
            // Other connectors keep 100 plus their index, or 200 plus it on the input crossbar:
            // input 3 gets 103 or 203. The composite case applies at index 1, the line case at any
            // index.
            if (type == PhysConn_Video_Tuner)
                medium = SIM_MEDIUM_TUNER_VIDEO;
            else if (type == PhysConn_Audio_Tuner)
                medium = SIM_MEDIUM_TVAUDIO_OUT;
            else if (!m_inputCrossbar && type == PhysConn_Video_Composite && i == 1)
                medium = SIM_MEDIUM_XBAR_COMPOSITE;
            else if (!m_inputCrossbar && type == PhysConn_Audio_Line)
                medium = SIM_MEDIUM_XBAR_LINE;
            link(m_xbarIn[i].name.c_str(), PINDIR_INPUT, video ? MEDIATYPE_AnalogVideo : MEDIATYPE_AnalogAudio, medium,
                 GUID_NULL);
        }
        // An input crossbar puts out the composite and line mediums that the main crossbar takes
        // as inputs above, which chains the two; the main one feeds the capture.
        link(m_xbarOut[0].name.c_str(), PINDIR_OUTPUT, MEDIATYPE_AnalogVideo,
             m_inputCrossbar ? SIM_MEDIUM_XBAR_COMPOSITE : SIM_MEDIUM_DECODER_VIDEO, GUID_NULL);
        link(m_xbarOut[1].name.c_str(), PINDIR_OUTPUT, MEDIATYPE_AnalogAudio,
             m_inputCrossbar ? SIM_MEDIUM_XBAR_LINE : SIM_MEDIUM_DECODER_AUDIO, GUID_NULL);
        break;
    case SIM_ROLE_CAPTURE:
        link(L"Analog Video In", PINDIR_INPUT, MEDIATYPE_AnalogVideo, SIM_MEDIUM_DECODER_VIDEO,
             PIN_CATEGORY_ANALOGVIDEOIN);
        link(L"Analog Audio In", PINDIR_INPUT, MEDIATYPE_AnalogAudio, SIM_MEDIUM_DECODER_AUDIO, GUID_NULL);
        SimMakeCaptureStreams(this, &hr);
        break;
    case SIM_ROLE_AUDIO_CAPTURE: SimMakeCaptureStreams(this, &hr); break;
    default: break;
    }
}

int CSimCardFilter::GetPinCount()
{
    CAutoLock lock(StateLock());
    MakePins();
    return static_cast<int>(m_linkPins.size() + m_paStreams.size() + m_lastPins.size());
}

// n runs over the link pins, then the streams, then the last pins, less the size of each list
// passed. With 2 link pins and 5 streams, 6 becomes stream 4 and 7 becomes last pin 0. A negative
// n is refused first, since the cast would turn it into a huge index. The pointer carries no new
// reference.
CBasePin* CSimCardFilter::GetPin(int n)
{
    CAutoLock lock(StateLock());
    MakePins();
    if (n < 0)
        return nullptr;
    if (static_cast<size_t>(n) < m_linkPins.size())
        return m_linkPins[static_cast<size_t>(n)].get();
    n -= static_cast<int>(m_linkPins.size());
    if (static_cast<size_t>(n) < m_paStreams.size())
        return m_paStreams[static_cast<size_t>(n)];
    n -= static_cast<int>(m_paStreams.size());
    return static_cast<size_t>(n) < m_lastPins.size() ? m_lastPins[static_cast<size_t>(n)].get() : nullptr;
}

void CSimCardFilter::Record(const std::string& line)
{
    // Load calls this with the state lock held, so the order is state lock, then m_propLock; code
    // holding m_propLock must not go for the state lock.
    CAutoLock lock(&m_propLock);
    m_record += line + "\n";
    SimLogCall(SimCardSetting(L"CallLog"), m_friendlyName.empty() ? FilterName() : m_friendlyName, line);
}

STDMETHODIMP CSimCardFilter::GetRecord(char** text)
{
    CAutoLock lock(&m_propLock);
    return SimCopyRecord(m_record, text);
}

STDMETHODIMP CSimCardFilter::ClearRecord()
{
    CAutoLock lock(&m_propLock);
    m_record.clear();
    return S_OK;
}

CUnknown* CreateSimCardFilter(IUnknown*, HRESULT* hr)
{
    auto* filter = new (std::nothrow) CSimCardFilter(hr);
    if (!filter)
        *hr = E_OUTOFMEMORY;
    return filter;
}

// The base-class library finds a class by searching this table for its CLSID, over g_cTemplates
// rows. A new row needs that count raised, and the registration functions below take rows 0 and 1
// by position.
CFactoryTemplate g_Templates[] = {
    {L"Telvix Simulated Card Filter", &CLSID_TvxSimCardFilter, CreateSimCardFilter, nullptr, nullptr},
    {L"VampDeviceEnum Class", &CLSID_TvxVampDeviceEnum, CreateSimVampEnum, nullptr, nullptr},
};
int g_cTemplates = 2;

// Only the classes: the devices are registered by the card set, not here.
STDAPI DllRegisterServer()
{
    const HRESULT hr = TvxRegisterClass(CLSID_TvxSimCardFilter, g_Templates[0].m_Name, true);
    return SUCCEEDED(hr) ? TvxRegisterClass(CLSID_TvxVampDeviceEnum, g_Templates[1].m_Name, true) : hr;
}

STDAPI DllUnregisterServer()
{
    // This result is dropped, so a failure here does not keep the filter class from being removed.
    TvxRegisterClass(CLSID_TvxVampDeviceEnum, g_Templates[1].m_Name, false);
    return TvxRegisterClass(CLSID_TvxSimCardFilter, g_Templates[0].m_Name, false);
}
