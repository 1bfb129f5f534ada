#include <initguid.h>

#include <windows.h>
#include <bdaiface.h>
#include <ks.h>
#include <ocidl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SimBdaCards.h"
#include "SimCom.h"
#include "SimLinkPin.h"
#include "SimMuxTable.h"
#include "TvxBdaIds.h"
#include "TvxDShow.h"
#include "TvxPropertySets.h"

namespace {

constexpr size_t kPacketsPerSample = 348; // about 64 KB, as BDA receivers hand out
constexpr DWORD kIdleWaitMs = 20;

uint64_t NowMs()
{
    return GetTickCount64();
}

std::wstring ReadText(const wchar_t* name)
{
    wchar_t value[1024] = {};
    DWORD size = sizeof value - sizeof(wchar_t), type = 0;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, TVX_SIM_BDA_SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return L"";
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::wstring(value) : L"";
}

bool ReadDword(const wchar_t* name, DWORD* out)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, TVX_SIM_BDA_SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = sizeof *out, type = 0;
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD;
}

std::string Narrow(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    if (!s.empty())
        s.pop_back();
    return s;
}

std::string Hex(const void* data, ULONG size)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    const auto* p = static_cast<const uint8_t*>(data);
    for (ULONG i = 0; p && i < size; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::string GuidText(REFGUID g)
{
    wchar_t text[40];
    StringFromGUID2(g, text, 40);
    return Narrow(text);
}

// The table the settings name; an empty one when none is set or it does not
// read (the reason goes to the record).
std::shared_ptr<const SimMuxTable> LoadTable(std::string* problem)
{
    auto table = std::make_shared<SimMuxTable>();
    const std::string path = Narrow(ReadText(L"MuxTable"));
    if (path.empty()) {
        *problem = "no multiplex table set";
    } else if (!LoadSimMuxTable(path, table.get(), problem)) {
        table = std::make_shared<SimMuxTable>();
    }
    DWORD delay;
    if (ReadDword(L"LockDelay", &delay))
        table->lockDelayMs = delay;
    return table;
}

class CSimBdaCardFilter;

// A control node of the front end; it lives inside its filter and shares its
// reference count.
class CControlNode : public IBDA_FrequencyFilter,
                     public IBDA_SignalStatistics,
                     public IBDA_LNBInfo,
                     public IBDA_DigitalDemodulator {
public:
    CControlNode(CSimBdaCardFilter* filter, ULONG type) : m_filter(filter), m_type(type) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IBDA_FrequencyFilter
    STDMETHODIMP put_Autotune(ULONG) override { return S_OK; }
    STDMETHODIMP get_Autotune(ULONG* v) override { return Out(v, 0UL); }
    STDMETHODIMP put_Frequency(ULONG f) override;
    STDMETHODIMP get_Frequency(ULONG* f) override;
    STDMETHODIMP put_Polarity(Polarisation p) override;
    STDMETHODIMP get_Polarity(Polarisation* p) override;
    STDMETHODIMP put_Range(ULONG) override { return S_OK; }
    STDMETHODIMP get_Range(ULONG* v) override { return Out(v, 0UL); }
    STDMETHODIMP put_Bandwidth(ULONG b) override;
    STDMETHODIMP get_Bandwidth(ULONG* b) override;
    STDMETHODIMP put_FrequencyMultiplier(ULONG m) override;
    STDMETHODIMP get_FrequencyMultiplier(ULONG* m) override;
    // IBDA_SignalStatistics
    STDMETHODIMP put_SignalStrength(LONG v) override;
    STDMETHODIMP get_SignalStrength(LONG* v) override;
    STDMETHODIMP put_SignalQuality(LONG v) override;
    STDMETHODIMP get_SignalQuality(LONG* v) override;
    STDMETHODIMP put_SignalPresent(BOOLEAN v) override;
    STDMETHODIMP get_SignalPresent(BOOLEAN* v) override;
    STDMETHODIMP put_SignalLocked(BOOLEAN v) override;
    STDMETHODIMP get_SignalLocked(BOOLEAN* v) override;
    STDMETHODIMP put_SampleTime(LONG) override { return S_OK; }
    STDMETHODIMP get_SampleTime(LONG* v) override { return Out(v, 100L); }
    // IBDA_LNBInfo
    STDMETHODIMP put_LocalOscilatorFrequencyLowBand(ULONG v) override;
    STDMETHODIMP get_LocalOscilatorFrequencyLowBand(ULONG* v) override;
    STDMETHODIMP put_LocalOscilatorFrequencyHighBand(ULONG v) override;
    STDMETHODIMP get_LocalOscilatorFrequencyHighBand(ULONG* v) override;
    STDMETHODIMP put_HighLowSwitchFrequency(ULONG v) override;
    STDMETHODIMP get_HighLowSwitchFrequency(ULONG* v) override;
    // IBDA_DigitalDemodulator: kept for the record, not needed for a lock
    // beyond the symbol rate.
    STDMETHODIMP put_ModulationType(ModulationType* v) override { return Keep(v, &m_modulation); }
    STDMETHODIMP get_ModulationType(ModulationType* v) override { return Give(v, m_modulation); }
    STDMETHODIMP put_InnerFECMethod(FECMethod* v) override { return Keep(v, &m_innerFec); }
    STDMETHODIMP get_InnerFECMethod(FECMethod* v) override { return Give(v, m_innerFec); }
    STDMETHODIMP put_InnerFECRate(BinaryConvolutionCodeRate* v) override { return Keep(v, &m_innerRate); }
    STDMETHODIMP get_InnerFECRate(BinaryConvolutionCodeRate* v) override { return Give(v, m_innerRate); }
    STDMETHODIMP put_OuterFECMethod(FECMethod* v) override { return Keep(v, &m_outerFec); }
    STDMETHODIMP get_OuterFECMethod(FECMethod* v) override { return Give(v, m_outerFec); }
    STDMETHODIMP put_OuterFECRate(BinaryConvolutionCodeRate* v) override { return Keep(v, &m_outerRate); }
    STDMETHODIMP get_OuterFECRate(BinaryConvolutionCodeRate* v) override { return Give(v, m_outerRate); }
    STDMETHODIMP put_SymbolRate(ULONG* v) override;
    STDMETHODIMP get_SymbolRate(ULONG* v) override;
    STDMETHODIMP put_SpectralInversion(SpectralInversion* v) override { return Keep(v, &m_inversion); }
    STDMETHODIMP get_SpectralInversion(SpectralInversion* v) override { return Give(v, m_inversion); }

private:
    LONG SignalValue(int which);
    template <class T> static HRESULT Out(T* p, T v)
    {
        if (!p)
            return E_POINTER;
        *p = v;
        return S_OK;
    }
    template <class T> static HRESULT Keep(T* in, T* field)
    {
        if (!in)
            return E_POINTER;
        *field = *in;
        return S_OK;
    }
    template <class T> static HRESULT Give(T* out, T field) { return Out(out, field); }

    CSimBdaCardFilter* m_filter;
    ULONG m_type;
    ModulationType m_modulation = BDA_MOD_NOT_SET;
    FECMethod m_innerFec = BDA_FEC_METHOD_NOT_SET, m_outerFec = BDA_FEC_METHOD_NOT_SET;
    BinaryConvolutionCodeRate m_innerRate = BDA_BCC_RATE_NOT_SET, m_outerRate = BDA_BCC_RATE_NOT_SET;
    SpectralInversion m_inversion = BDA_SPECTRAL_INVERSION_NOT_SET;
};

class CTsStream;

class CSimBdaCardFilter : public CSource,
                          public IPersistPropertyBag,
                          public IKsPropertySet,
                          public IBDA_Topology,
                          public IBDA_DeviceControl,
                          public ITvxSimCallRecord,
                          public ITvxSimFrontEnd {
public:
    CSimBdaCardFilter(bool receiver, HRESULT* hr);
    ~CSimBdaCardFilter() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // A live source: a paused graph gets no data and does not wait for any.
    STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override
    {
        HRESULT hr = CSource::GetState(timeoutMs, state);
        return m_receiver && SUCCEEDED(hr) && *state == State_Paused ? VFW_S_CANT_CUE : hr;
    }

    // IPersist / IPersistPropertyBag
    STDMETHODIMP GetClassID(CLSID* clsid) override { return CSource::GetClassID(clsid); }
    STDMETHODIMP InitNew() override { return S_OK; }
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
    STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // IKsPropertySet
    STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // IBDA_Topology
    STDMETHODIMP GetNodeTypes(ULONG* count, ULONG max, ULONG types[]) override;
    STDMETHODIMP GetNodeDescriptors(ULONG*, ULONG, BDANODE_DESCRIPTOR[]) override { return E_NOTIMPL; }
    STDMETHODIMP GetNodeInterfaces(ULONG type, ULONG* count, ULONG max, GUID interfaces[]) override;
    STDMETHODIMP GetPinTypes(ULONG* count, ULONG max, ULONG types[]) override;
    STDMETHODIMP GetTemplateConnections(ULONG*, ULONG, BDA_TEMPLATE_CONNECTION[]) override { return E_NOTIMPL; }
    STDMETHODIMP CreatePin(ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP DeletePin(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetMediaType(ULONG, AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP SetMedium(ULONG, REGPINMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP CreateTopology(ULONG, ULONG) override { return S_OK; }
    STDMETHODIMP GetControlNode(ULONG in, ULONG out, ULONG type, IUnknown** node) override;

    // IBDA_DeviceControl
    STDMETHODIMP StartChanges() override;
    STDMETHODIMP CheckChanges() override { return S_OK; }
    STDMETHODIMP CommitChanges() override;
    STDMETHODIMP GetChangeState(ULONG* state) override
    {
        if (!state)
            return E_POINTER;
        *state = 0;
        return S_OK;
    }

    // ITvxSimCallRecord
    STDMETHODIMP GetRecord(char** text) override;
    STDMETHODIMP ClearRecord() override;
    // ITvxSimFrontEnd
    STDMETHODIMP ReadSignal(TvxSimSignal* signal) override;

    // For the nodes and the stream.
    bool HasFrontEnd() const { return !m_receiver || m_combined; }
    bool Satellite() const { return m_system == SimSystem::Satellite; }
    SimTuning& Pending() { return m_pending; }
    CCritSec* FrontEndLock() { return &m_feLock; }
    ULONG& Multiplier() { return m_multiplier; }
    void Record(const std::string& line);
    // The signal as the node reports it, with the values forced through the
    // statistics' put methods.
    SimFrontEnd::Signal NodeSignal();
    void Force(int which, LONG value)
    {
        CAutoLock lock(&m_feLock);
        m_forced[which] = true;
        m_forcedValue[which] = value;
    }
    bool Forced(int which, LONG* value)
    {
        if (!m_forced[which])
            return false;
        *value = m_forcedValue[which];
        return true;
    }
    // The upstream tuner's signal (or our own when we are the tuner).
    bool UpstreamSignal(TvxSimSignal* signal);

private:
    void MakePins();
    void Tune(const SimTuning& tuning);
    HRESULT VendorSet(const uint8_t* block, DWORD size);

    bool m_receiver;
    bool m_combined = false;
    bool m_dvbtCommands = false;
    SimSystem m_system = SimSystem::Terrestrial;
    std::wstring m_friendlyName, m_devicePath;

    CSimLinkPin* m_in = nullptr;
    CSimLinkPin* m_linkOut = nullptr;
    CTsStream* m_ts = nullptr;

    CCritSec m_feLock; // front end, record, properties
    SimFrontEnd m_fe{SimSystem::Terrestrial};
    std::shared_ptr<const SimMuxTable> m_table;
    SimTuning m_pending;
    ULONG m_multiplier = 1000;
    bool m_forced[4] = {}; // strength, quality, present, locked
    LONG m_forcedValue[4] = {};
    CControlNode m_tunerNode{this, 0};
    CControlNode m_demodNode{this, 1};
    TvxVendorCmdBlock m_vendorReply{};
    uint8_t m_i2c[256][256] = {}; // the DVB-T command set's registers
    std::string m_record;
};

// ---------------------------------------------------------------------------
// The receiver's transport-stream output.

class CTsStream : public CSourceStream {
public:
    CTsStream(CSimBdaCardFilter* filter, HRESULT* hr)
        : CSourceStream(L"transport stream", hr, filter, L"MPEG2 Transport"), m_card(filter)
    {}

    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Stream);
        mt->SetSubtype(&TVX_KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT);
        mt->SetFormatType(&FORMAT_None);
        mt->SetVariableSize();
        return S_OK;
    }
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        return mt && IsEqualGUID(mt->majortype, MEDIATYPE_Stream) &&
                       IsEqualGUID(mt->subtype, TVX_KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        if (request->cBuffers < 8)
            request->cBuffers = 8;
        const long size = static_cast<long>(kPacketsPerSample * 188);
        if (request->cbBuffer < size)
            request->cbBuffer = size;
        if (request->cbAlign < 1)
            request->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual;
        HRESULT hr = allocator->SetProperties(request, &actual);
        if (FAILED(hr))
            return hr;
        return actual.cbBuffer >= 188 ? S_OK : E_FAIL;
    }
    HRESULT FillBuffer(IMediaSample*) override { return E_UNEXPECTED; } // the loop below delivers

protected:
    HRESULT DoBufferProcessingLoop() override
    {
        DWORD command;
        bool delivering = false, discontinuity = true;
        ULONGLONG generation = 0;
        do {
            while (!CheckRequest(&command)) {
                TvxSimSignal signal{};
                const bool running = m_card->State() == State_Running;
                if (!running || !m_card->UpstreamSignal(&signal) || !signal.locked) {
                    delivering = false;
                    WaitForSingleObject(GetRequestHandle(), kIdleWaitMs);
                    continue;
                }
                const uint64_t now = NowMs();
                if (!delivering || signal.generation != generation) {
                    const bool newMultiplex = signal.generation != generation || !m_source.PacketCount();
                    generation = signal.generation;
                    if (m_source.Path() != signal.file || !m_source.PacketCount()) {
                        std::string problem;
                        if (!m_source.Load(signal.file, &problem)) {
                            if (m_failed != signal.file)
                                m_card->Record("Stream " + problem);
                            m_failed = signal.file;
                            WaitForSingleObject(GetRequestHandle(), kIdleWaitMs);
                            continue;
                        }
                    }
                    if (newMultiplex) {
                        m_source.Start(now);
                        discontinuity = true;
                    } else {
                        m_source.Resync(now); // live: what was missed while stopped is gone
                    }
                    delivering = true;
                }
                const uint64_t wait = m_source.WaitMs(now);
                if (wait > 0) {
                    WaitForSingleObject(GetRequestHandle(), static_cast<DWORD>(std::min<uint64_t>(wait, kIdleWaitMs)));
                    continue;
                }
                IMediaSample* sample = nullptr;
                if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
                    WaitForSingleObject(GetRequestHandle(), 10);
                    continue;
                }
                BYTE* data = nullptr;
                sample->GetPointer(&data);
                const size_t room = static_cast<size_t>(sample->GetSize()) / 188;
                const size_t n = m_source.Take(now, data, room);
                sample->SetActualDataLength(static_cast<long>(n * 188));
                sample->SetTime(nullptr, nullptr);
                sample->SetDiscontinuity(discontinuity || m_source.Wrapped() ? TRUE : FALSE);
                sample->SetSyncPoint(TRUE);
                m_source.ClearWrapped();
                discontinuity = false;
                HRESULT hr = n ? Deliver(sample) : S_OK;
                sample->Release();
                if (hr != S_OK)
                    return S_OK;
            }
            if (command == CMD_RUN || command == CMD_PAUSE)
                Reply(S_OK);
            else if (command != CMD_STOP)
                Reply(static_cast<DWORD>(E_UNEXPECTED));
        } while (command != CMD_STOP);
        return S_FALSE;
    }

private:
    CSimBdaCardFilter* m_card;
    SimTsSource m_source;
    std::string m_failed;
};

// ---------------------------------------------------------------------------

CSimBdaCardFilter::CSimBdaCardFilter(bool receiver, HRESULT* hr)
    : CSource(receiver ? L"BDA receiver" : L"BDA tuner", nullptr,
              receiver ? CLSID_TvxSimBdaReceiver : CLSID_TvxSimBdaTuner, hr),
      m_receiver(receiver)
{
    m_pending.bandwidthMHz = 8;
    m_vendorReply.length = 0;
}

CSimBdaCardFilter::~CSimBdaCardFilter()
{
    delete m_ts; // removes itself from the stream list
    delete m_in;
    delete m_linkOut;
}

STDMETHODIMP CSimBdaCardFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IPersistPropertyBag))
        return GetInterface(static_cast<IPersistPropertyBag*>(this), ppv);
    if (IsEqualIID(riid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (IsEqualIID(riid, __uuidof(ITvxSimCallRecord)))
        return GetInterface(static_cast<ITvxSimCallRecord*>(this), ppv);
    if (HasFrontEnd()) {
        if (IsEqualIID(riid, __uuidof(IBDA_Topology)))
            return GetInterface(static_cast<IBDA_Topology*>(this), ppv);
        if (IsEqualIID(riid, __uuidof(IBDA_DeviceControl)))
            return GetInterface(static_cast<IBDA_DeviceControl*>(this), ppv);
        if (IsEqualIID(riid, __uuidof(ITvxSimFrontEnd)))
            return GetInterface(static_cast<ITvxSimFrontEnd*>(this), ppv);
    }
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

// Pins are made at first use: whether a receiver is its own tuner is known
// only once the moniker's names are loaded.
void CSimBdaCardFilter::MakePins()
{
    if (m_in)
        return;
    HRESULT hr = S_OK;
    if (HasFrontEnd())
        m_in = new CSimLinkPin(this, StateLock(), &hr, L"Antenna In", PINDIR_INPUT, TVX_KSDATAFORMAT_TYPE_BDA_ANTENNA,
                               GUID_NULL, GUID_NULL);
    else
        m_in = new CSimLinkPin(this, StateLock(), &hr, L"Input", PINDIR_INPUT, MEDIATYPE_Stream,
                               TVX_KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT, TVX_FORMAT_SimBdaLink);
    if (m_receiver)
        m_ts = new CTsStream(this, &hr);
    else
        m_linkOut = new CSimLinkPin(this, StateLock(), &hr, L"MPEG2 Transport", PINDIR_OUTPUT, MEDIATYPE_Stream,
                                    TVX_KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT, TVX_FORMAT_SimBdaLink);
}

int CSimBdaCardFilter::GetPinCount()
{
    CAutoLock lock(StateLock());
    MakePins();
    return 2;
}

CBasePin* CSimBdaCardFilter::GetPin(int n)
{
    CAutoLock lock(StateLock());
    MakePins();
    if (n == 0)
        return m_in;
    if (n == 1)
        return m_receiver ? static_cast<CBasePin*>(m_ts) : m_linkOut;
    return nullptr;
}

STDMETHODIMP CSimBdaCardFilter::Load(IPropertyBag* bag, IErrorLog*)
{
    if (!bag)
        return E_POINTER;
    auto read = [bag](const wchar_t* name, std::wstring* out) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        const bool ok = bag->Read(name, &v, nullptr) == S_OK && v.vt == VT_BSTR && v.bstrVal;
        if (ok)
            *out = v.bstrVal;
        VariantClear(&v);
        return ok;
    };
    CAutoLock lock(StateLock());
    if (m_in)
        return E_UNEXPECTED; // the pins are made already
    if (!read(L"FriendlyName", &m_friendlyName))
        return E_FAIL;
    read(L"DevicePath", &m_devicePath);
    if (!m_pGraph)
        m_name = m_friendlyName;
    if (const SimBdaFamily* family = FindSimBdaFamily(Narrow(m_friendlyName))) {
        m_system = family->system;
        m_combined = m_receiver && !family->tuner;
        m_dvbtCommands = m_receiver && family->dvbtCommands;
    }
    CAutoLock fe(&m_feLock);
    m_fe = SimFrontEnd(m_system);
    m_pending = SimTuning();
    m_pending.bandwidthMHz = m_system == SimSystem::Atsc ? 6 : m_system == SimSystem::Terrestrial ? 8 : 0;
    return S_OK;
}

void CSimBdaCardFilter::Record(const std::string& line)
{
    CAutoLock lock(&m_feLock);
    m_record += line + "\n";
    const std::wstring log = ReadText(L"CallLog");
    if (log.empty())
        return;
    if (FILE* f = _wfopen(log.c_str(), L"ab")) {
        fprintf(f, "%s: %s\n", Narrow(m_friendlyName.empty() ? FilterName() : m_friendlyName).c_str(), line.c_str());
        fclose(f);
    }
}

STDMETHODIMP CSimBdaCardFilter::GetRecord(char** text)
{
    if (!text)
        return E_POINTER;
    CAutoLock lock(&m_feLock);
    *text = static_cast<char*>(CoTaskMemAlloc(m_record.size() + 1));
    if (!*text)
        return E_OUTOFMEMORY;
    memcpy(*text, m_record.c_str(), m_record.size() + 1);
    return S_OK;
}

STDMETHODIMP CSimBdaCardFilter::ClearRecord()
{
    CAutoLock lock(&m_feLock);
    m_record.clear();
    return S_OK;
}

void CSimBdaCardFilter::Tune(const SimTuning& tuning)
{
    std::string problem;
    m_table = LoadTable(&problem);
    m_fe.SetTable(m_table);
    m_fe.Tune(tuning, NowMs());
    for (int i = 0; i < 4; ++i)
        m_forced[i] = false;
    const SimFrontEnd::Signal s = m_fe.Read(NowMs());
    char line[256];
    snprintf(line, sizeof line, "Tune %lu kHz bw %lu pol %ld sr %lu lo %lu/%lu/%lu port %u -> ",
             static_cast<unsigned long>(tuning.frequencyKHz), static_cast<unsigned long>(tuning.bandwidthMHz),
             tuning.polarisation, static_cast<unsigned long>(tuning.symbolRate),
             static_cast<unsigned long>(tuning.lowOscillatorKHz), static_cast<unsigned long>(tuning.highOscillatorKHz),
             static_cast<unsigned long>(tuning.switchKHz), m_fe.Port());
    Record(line + (s.entry ? "line " + std::to_string(s.entry->line)
                           : "none" + (problem.empty() ? "" : " (" + problem + ")")));
}

STDMETHODIMP CSimBdaCardFilter::StartChanges()
{
    CAutoLock lock(&m_feLock);
    SimTuning keep = m_fe.Tuned();
    if (keep.frequencyKHz == 0)
        keep.bandwidthMHz = m_pending.bandwidthMHz;
    m_pending = keep;
    return S_OK;
}

STDMETHODIMP CSimBdaCardFilter::CommitChanges()
{
    CAutoLock lock(&m_feLock);
    Tune(m_pending);
    return S_OK;
}

SimFrontEnd::Signal CSimBdaCardFilter::NodeSignal()
{
    CAutoLock lock(&m_feLock);
    return m_fe.Read(NowMs());
}

STDMETHODIMP CSimBdaCardFilter::ReadSignal(TvxSimSignal* signal)
{
    if (!signal)
        return E_POINTER;
    CAutoLock lock(&m_feLock);
    const SimFrontEnd::Signal s = m_fe.Read(NowMs());
    *signal = TvxSimSignal{};
    signal->generation = s.generation;
    signal->present = s.present;
    signal->locked = s.locked;
    signal->strength = s.strength;
    signal->quality = s.quality;
    if (s.entry)
        snprintf(signal->file, sizeof signal->file, "%s", s.entry->file.c_str());
    return S_OK;
}

bool CSimBdaCardFilter::UpstreamSignal(TvxSimSignal* signal)
{
    if (HasFrontEnd())
        return ReadSignal(signal) == S_OK;
    IBaseFilter* tuner = m_in ? m_in->PeerFilter() : nullptr;
    auto* fe = Query<ITvxSimFrontEnd>(tuner);
    const bool ok = fe && fe->ReadSignal(signal) == S_OK;
    if (fe)
        fe->Release();
    if (tuner)
        tuner->Release();
    return ok;
}

// --- topology

STDMETHODIMP CSimBdaCardFilter::GetNodeTypes(ULONG* count, ULONG max, ULONG types[])
{
    if (!count)
        return E_POINTER;
    *count = 2;
    for (ULONG i = 0; i < 2 && i < max && types; ++i)
        types[i] = i;
    return S_OK;
}

STDMETHODIMP CSimBdaCardFilter::GetNodeInterfaces(ULONG type, ULONG* count, ULONG max, GUID interfaces[])
{
    if (!count)
        return E_POINTER;
    std::vector<GUID> list;
    if (type == 0) {
        list.push_back(__uuidof(IBDA_FrequencyFilter));
        list.push_back(__uuidof(IBDA_SignalStatistics));
        if (Satellite())
            list.push_back(__uuidof(IBDA_LNBInfo));
    } else if (type == 1) {
        list.push_back(__uuidof(IBDA_DigitalDemodulator));
        list.push_back(__uuidof(IBDA_SignalStatistics));
    } else {
        return E_INVALIDARG;
    }
    *count = static_cast<ULONG>(list.size());
    for (ULONG i = 0; i < list.size() && i < max && interfaces; ++i)
        interfaces[i] = list[i];
    return S_OK;
}

STDMETHODIMP CSimBdaCardFilter::GetPinTypes(ULONG* count, ULONG max, ULONG types[])
{
    if (!count)
        return E_POINTER;
    *count = 2;
    for (ULONG i = 0; i < 2 && i < max && types; ++i)
        types[i] = i;
    return S_OK;
}

STDMETHODIMP CSimBdaCardFilter::GetControlNode(ULONG in, ULONG out, ULONG type, IUnknown** node)
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    if (in != 0 || out != 1 || type > 1)
        return E_INVALIDARG;
    CControlNode* n = type == 0 ? &m_tunerNode : &m_demodNode;
    *node = static_cast<IBDA_SignalStatistics*>(n);
    (*node)->AddRef();
    return S_OK;
}

// --- property sets

HRESULT CSimBdaCardFilter::VendorSet(const uint8_t* block, DWORD size)
{
    if (!block || size < sizeof(TvxVendorCmdBlock))
        return E_INVALIDARG;
    TvxVendorCmdBlock request;
    memcpy(&request, block, sizeof request);
    TvxVendorCmdBlock reply{};
    memcpy(reply.set, &PROPSETID_TVX_VENDOR_CMD, sizeof reply.set);
    const uint32_t length = std::min<uint32_t>(request.length, sizeof request.data);
    auto is = [&](const uint8_t* cmd, uint32_t n) { return length == n && memcmp(request.data, cmd, n) == 0; };
    if (is(kTvxVendorStatusQuery, sizeof kTvxVendorStatusQuery)) {
        DWORD notReady = 0;
        ReadDword(L"NotReady", &notReady);
        reply.data[0] = notReady ? 0 : kTvxVendorReadyBit;
        reply.length = 1;
    } else if (is(kTvxVendorIrCodeQuery, sizeof kTvxVendorIrCodeQuery) ||
               is(kTvxVendorButtonQuery, sizeof kTvxVendorButtonQuery)) {
        reply.length = 1; // no key, button up
    }
    m_vendorReply = reply;
    return S_OK;
}

STDMETHODIMP CSimBdaCardFilter::Set(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen)
{
    CAutoLock lock(&m_feLock);
    HRESULT hr = E_PROP_SET_UNSUPPORTED;
    const auto* d = static_cast<const uint8_t*>(data);
    const auto* in = static_cast<const uint8_t*>(inst);
    if (IsEqualGUID(set, TVX_KSPROPSETID_BdaFrequencyFilter) && HasFrontEnd()) {
        uint32_t v = 0;
        if (!d || dataLen < 4) {
            hr = E_INVALIDARG;
        } else {
            memcpy(&v, d, 4);
            hr = S_OK;
            SimTuning t = m_fe.Tuned();
            if (id == TVX_KSPROPERTY_BDA_RF_TUNER_BANDWIDTH) {
                // Takes effect at once: a tuned multiplex of another
                // bandwidth is lost.
                m_pending.bandwidthMHz = v;
                t.bandwidthMHz = v;
                if (t.frequencyKHz)
                    m_fe.Tune(t, NowMs());
            } else if (id == TVX_KSPROPERTY_BDA_RF_TUNER_FREQUENCY) {
                m_pending.frequencyKHz = v;
            } else if (id == TVX_KSPROPERTY_BDA_RF_TUNER_POLARITY) {
                m_pending.polarisation = static_cast<long>(v);
            } else {
                hr = E_PROP_ID_UNSUPPORTED;
            }
        }
    } else if (IsEqualGUID(set, PROPSETID_TVX_VENDOR_CMD)) {
        hr = id != 0 ? E_PROP_ID_UNSUPPORTED : VendorSet(d ? d : in, d ? dataLen : instLen);
    } else if (IsEqualGUID(set, PROPSETID_TVX_DISEQC) && HasFrontEnd() && Satellite()) {
        if (id != 0) {
            hr = E_PROP_ID_UNSUPPORTED;
        } else if (!in || instLen < 4 || !d || dataLen < 4) {
            hr = E_INVALIDARG;
        } else {
            uint32_t command, value;
            memcpy(&command, in, 4);
            memcpy(&value, d, 4);
            const bool known = command != TVX_DISEQC_PROBE && m_fe.Diseqc(command, value, NowMs());
            hr = known ? S_OK : E_INVALIDARG;
            Record("DiSEqC " + std::to_string(command) + " " + std::to_string(value) + " port " +
                   std::to_string(m_fe.Port()));
        }
    } else if (IsEqualGUID(set, PROPSETID_TVX_DVBT_CMD) && m_dvbtCommands) {
        if (id != 0) {
            hr = E_PROP_ID_UNSUPPORTED;
        } else if (!d || dataLen < sizeof(TvxDvbtCmdBlock)) {
            hr = E_INVALIDARG;
        } else {
            TvxDvbtCmdBlock b;
            memcpy(&b, d, sizeof b);
            const uint32_t n = std::min<uint32_t>(b.dataLength, sizeof b.data);
            const uint8_t reg = b.subLength ? b.sub[std::min<uint32_t>(b.subLength, sizeof b.sub) - 1] : 0;
            for (uint32_t i = 0; i < n; ++i)
                m_i2c[b.address][static_cast<uint8_t>(reg + i)] = b.data[i];
            hr = S_OK;
        }
    }
    Record("Set " + GuidText(set) + " " + std::to_string(id) + " inst=" + Hex(inst, instLen) +
           " data=" + Hex(data, dataLen) + " -> " + [hr] {
               char t[16];
               snprintf(t, sizeof t, "0x%08lX", static_cast<unsigned long>(hr));
               return std::string(t);
           }());
    return hr;
}

STDMETHODIMP CSimBdaCardFilter::Get(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen,
                                    DWORD* returned)
{
    CAutoLock lock(&m_feLock);
    HRESULT hr = E_PROP_SET_UNSUPPORTED;
    DWORD written = 0;
    auto* d = static_cast<uint8_t*>(data);
    if (IsEqualGUID(set, TVX_KSPROPSETID_BdaFrequencyFilter) && HasFrontEnd()) {
        const SimTuning& t = m_fe.Tuned();
        uint32_t v = 0;
        hr = S_OK;
        if (id == TVX_KSPROPERTY_BDA_RF_TUNER_BANDWIDTH)
            v = m_pending.bandwidthMHz;
        else if (id == TVX_KSPROPERTY_BDA_RF_TUNER_FREQUENCY)
            v = t.frequencyKHz;
        else if (id == TVX_KSPROPERTY_BDA_RF_TUNER_POLARITY)
            v = static_cast<uint32_t>(t.polarisation);
        else
            hr = E_PROP_ID_UNSUPPORTED;
        if (hr == S_OK) {
            if (!d || dataLen < 4) {
                hr = E_INVALIDARG;
            } else {
                memcpy(d, &v, 4);
                written = 4;
            }
        }
    } else if (IsEqualGUID(set, PROPSETID_TVX_VENDOR_CMD)) {
        if (id != 0) {
            hr = E_PROP_ID_UNSUPPORTED;
        } else if (!d || dataLen < sizeof m_vendorReply) {
            hr = E_INVALIDARG;
        } else {
            memcpy(d, &m_vendorReply, sizeof m_vendorReply);
            written = sizeof m_vendorReply;
            hr = S_OK;
        }
    } else if (IsEqualGUID(set, PROPSETID_TVX_DVBT_CMD) && m_dvbtCommands) {
        if (id != 0) {
            hr = E_PROP_ID_UNSUPPORTED;
        } else if (!d || dataLen < sizeof(TvxDvbtCmdBlock)) {
            hr = E_INVALIDARG;
        } else {
            TvxDvbtCmdBlock b;
            memcpy(&b, d, sizeof b);
            const uint32_t n = std::min<uint32_t>(b.dataLength, sizeof b.data);
            const uint8_t reg = b.subLength ? b.sub[std::min<uint32_t>(b.subLength, sizeof b.sub) - 1] : 0;
            for (uint32_t i = 0; i < n; ++i)
                b.data[i] = m_i2c[b.address][static_cast<uint8_t>(reg + i)];
            memcpy(d, &b, sizeof b);
            written = sizeof b;
            hr = S_OK;
        }
    } else if (IsEqualGUID(set, PROPSETID_TVX_DISEQC) && HasFrontEnd() && Satellite()) {
        hr = E_PROP_ID_UNSUPPORTED; // commands only
    }
    if (returned)
        *returned = written;
    Record("Get " + GuidText(set) + " " + std::to_string(id) + " inst=" + Hex(inst, instLen) +
           " data=" + Hex(data, written) + " -> " + [hr] {
               char t[16];
               snprintf(t, sizeof t, "0x%08lX", static_cast<unsigned long>(hr));
               return std::string(t);
           }());
    return hr;
}

STDMETHODIMP CSimBdaCardFilter::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (!support)
        return E_POINTER;
    *support = 0;
    const DWORD both = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    if (IsEqualGUID(set, TVX_KSPROPSETID_BdaFrequencyFilter) && HasFrontEnd()) {
        if (id != TVX_KSPROPERTY_BDA_RF_TUNER_FREQUENCY && id != TVX_KSPROPERTY_BDA_RF_TUNER_POLARITY &&
            id != TVX_KSPROPERTY_BDA_RF_TUNER_BANDWIDTH)
            return E_PROP_ID_UNSUPPORTED;
        *support = both;
    } else if (IsEqualGUID(set, PROPSETID_TVX_VENDOR_CMD) ||
               (IsEqualGUID(set, PROPSETID_TVX_DVBT_CMD) && m_dvbtCommands)) {
        if (id != 0)
            return E_PROP_ID_UNSUPPORTED;
        *support = both;
    } else if (IsEqualGUID(set, PROPSETID_TVX_DISEQC) && HasFrontEnd() && Satellite()) {
        if (id != 0)
            return E_PROP_ID_UNSUPPORTED;
        *support = KSPROPERTY_SUPPORT_SET;
    } else {
        return E_PROP_SET_UNSUPPORTED;
    }
    return S_OK;
}

// --- control nodes

STDMETHODIMP CControlNode::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IBDA_SignalStatistics)))
        *ppv = static_cast<IBDA_SignalStatistics*>(this);
    else if (m_type == 0 && IsEqualIID(riid, __uuidof(IBDA_FrequencyFilter)))
        *ppv = static_cast<IBDA_FrequencyFilter*>(this);
    else if (m_type == 0 && m_filter->Satellite() && IsEqualIID(riid, __uuidof(IBDA_LNBInfo)))
        *ppv = static_cast<IBDA_LNBInfo*>(this);
    else if (m_type == 1 && IsEqualIID(riid, __uuidof(IBDA_DigitalDemodulator)))
        *ppv = static_cast<IBDA_DigitalDemodulator*>(this);
    if (!*ppv)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CControlNode::AddRef()
{
    return m_filter->AddRef();
}
STDMETHODIMP_(ULONG) CControlNode::Release()
{
    return m_filter->Release();
}

#define TVX_NODE_PUT(field, value)                                                                                     \
    {                                                                                                                  \
        CAutoLock lock(m_filter->FrontEndLock());                                                                      \
        m_filter->Pending().field = (value);                                                                           \
        return S_OK;                                                                                                   \
    }
#define TVX_NODE_GET(out, value)                                                                                       \
    {                                                                                                                  \
        if (!(out))                                                                                                    \
            return E_POINTER;                                                                                          \
        CAutoLock lock(m_filter->FrontEndLock());                                                                      \
        *(out) = (value);                                                                                              \
        return S_OK;                                                                                                   \
    }

STDMETHODIMP CControlNode::put_Frequency(ULONG f)
{
    CAutoLock lock(m_filter->FrontEndLock());
    m_filter->Pending().frequencyKHz = static_cast<uint32_t>(static_cast<uint64_t>(f) * m_filter->Multiplier() / 1000);
    return S_OK;
}
STDMETHODIMP CControlNode::get_Frequency(ULONG* f)
    TVX_NODE_GET(f, m_filter->Pending().frequencyKHz * 1000 / std::max<ULONG>(1, m_filter->Multiplier()))
        STDMETHODIMP CControlNode::put_Polarity(Polarisation p)
            TVX_NODE_PUT(polarisation, static_cast<long>(p)) STDMETHODIMP CControlNode::get_Polarity(Polarisation* p)
                TVX_NODE_GET(p, static_cast<Polarisation>(m_filter->Pending().polarisation)) STDMETHODIMP
    CControlNode::put_Bandwidth(ULONG b)
        TVX_NODE_PUT(bandwidthMHz, static_cast<uint32_t>(b)) STDMETHODIMP CControlNode::get_Bandwidth(ULONG* b)
            TVX_NODE_GET(b,
                         m_filter->Pending().bandwidthMHz) STDMETHODIMP CControlNode::put_FrequencyMultiplier(ULONG m)
{
    if (m == 0)
        return E_INVALIDARG;
    CAutoLock lock(m_filter->FrontEndLock());
    m_filter->Multiplier() = m;
    return S_OK;
}
STDMETHODIMP CControlNode::get_FrequencyMultiplier(ULONG* m)
    TVX_NODE_GET(m, m_filter->Multiplier()) STDMETHODIMP CControlNode::put_LocalOscilatorFrequencyLowBand(ULONG v)
        TVX_NODE_PUT(lowOscillatorKHz,
                     static_cast<uint32_t>(v)) STDMETHODIMP CControlNode::get_LocalOscilatorFrequencyLowBand(ULONG* v)
            TVX_NODE_GET(v, m_filter->Pending().lowOscillatorKHz) STDMETHODIMP
    CControlNode::put_LocalOscilatorFrequencyHighBand(ULONG v)
        TVX_NODE_PUT(highOscillatorKHz,
                     static_cast<uint32_t>(v)) STDMETHODIMP CControlNode::get_LocalOscilatorFrequencyHighBand(ULONG* v)
            TVX_NODE_GET(v, m_filter->Pending().highOscillatorKHz) STDMETHODIMP
    CControlNode::put_HighLowSwitchFrequency(ULONG v)
        TVX_NODE_PUT(switchKHz,
                     static_cast<uint32_t>(v)) STDMETHODIMP CControlNode::get_HighLowSwitchFrequency(ULONG* v)
            TVX_NODE_GET(v, m_filter->Pending().switchKHz) STDMETHODIMP CControlNode::put_SymbolRate(ULONG* v)
{
    if (!v)
        return E_POINTER;
    TVX_NODE_PUT(symbolRate, static_cast<uint32_t>(*v))
}
STDMETHODIMP CControlNode::get_SymbolRate(ULONG* v) TVX_NODE_GET(v, m_filter->Pending().symbolRate)

    // Statistics: the front end's, unless a value was forced through a put
    // method (for tests of odd figures); a new tune drops the forced values.
    STDMETHODIMP CControlNode::put_SignalStrength(LONG v)
{
    m_filter->Force(0, v);
    return S_OK;
}
STDMETHODIMP CControlNode::put_SignalQuality(LONG v)
{
    m_filter->Force(1, v);
    return S_OK;
}
STDMETHODIMP CControlNode::put_SignalPresent(BOOLEAN v)
{
    m_filter->Force(2, v);
    return S_OK;
}
STDMETHODIMP CControlNode::put_SignalLocked(BOOLEAN v)
{
    m_filter->Force(3, v);
    return S_OK;
}
// Which: 0 strength, 1 quality, 2 present, 3 locked.
LONG CControlNode::SignalValue(int which)
{
    const SimFrontEnd::Signal s = m_filter->NodeSignal();
    CAutoLock lock(m_filter->FrontEndLock());
    LONG v;
    if (m_filter->Forced(which, &v))
        return v;
    return which == 0 ? s.strength : which == 1 ? s.quality : which == 2 ? s.present : s.locked;
}
STDMETHODIMP CControlNode::get_SignalStrength(LONG* v)
{
    return Out(v, SignalValue(0));
}
STDMETHODIMP CControlNode::get_SignalQuality(LONG* v)
{
    return Out(v, SignalValue(1));
}
STDMETHODIMP CControlNode::get_SignalPresent(BOOLEAN* v)
{
    return Out(v, static_cast<BOOLEAN>(SignalValue(2) != 0));
}
STDMETHODIMP CControlNode::get_SignalLocked(BOOLEAN* v)
{
    return Out(v, static_cast<BOOLEAN>(SignalValue(3) != 0));
}

} // namespace

CUnknown* CreateSimBdaTuner(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimBdaCardFilter>(hr, false, hr);
}

CUnknown* CreateSimBdaReceiver(IUnknown*, HRESULT* hr)
{
    return NewObject<CSimBdaCardFilter>(hr, true, hr);
}
