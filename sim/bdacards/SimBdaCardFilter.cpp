/*
 * Plays a BDA tuner or receiver for a DirectShow graph, with a table lookup standing in for radio
 * reception. Load takes the card's names from the moniker's property bag and settles the broadcast
 * system and whether a receiver is its own tuner; the pins are made after that, at first use.
 * Tuning values gather in m_pending, CommitChanges passes them to Tune, and Tune reloads the
 * multiplex table and hands both to the front end, whose readings the nodes and the stream then
 * ask for. StateLock guards the pins and Load, while m_feLock guards the front end, the pending
 * tuning and the call record.
 */
#include <initguid.h>

#include "SimBdaCardFilter.h"
#include "SimBdaTsStream.h"

namespace simbda {

uint64_t NowMs()
{
    // The front end gets its time from this one clock for both Tune and Read, so the two can be
    // compared. The 64-bit count does not wrap after 49.7 days as the 32-bit one does.
    return GetTickCount64();
}

std::wstring ReadText(const wchar_t* name)
{
    return SimReadSetting(TVX_SIM_BDA_SETTINGS_KEY, name);
}

bool ReadDword(const wchar_t* name, DWORD* out)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, TVX_SIM_BDA_SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = sizeof *out, type = 0;
    // The size passed in limits the write to four bytes, so a longer value fails with
    // ERROR_MORE_DATA. A value that is not a REG_DWORD counts as not set, even if the read itself
    // worked.
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD;
}

// The table the settings name; an empty one when none is set or it does not
// read (the reason goes to the record).
std::shared_ptr<const SimMuxTable> LoadTable(std::string* problem)
{
    // Each call builds a new table, so one handed out earlier is not altered under its holder.
    auto table = std::make_shared<SimMuxTable>();
    const std::string path = SimNarrow(ReadText(L"MuxTable"));
    if (path.empty()) {
        *problem = "no multiplex table set";
    } else if (!LoadSimMuxTable(path, table.get(), problem)) {
        // Drops whatever a failed load had already put in, so callers see a whole table or an
        // empty one.
        table = std::make_shared<SimMuxTable>();
    }
    DWORD delay;
    // Applied last, so the setting wins over a delay from the table and also holds for the empty
    // table.
    if (ReadDword(L"LockDelay", &delay))
        table->lockDelayMs = delay;
    return table;
}

// ---------------------------------------------------------------------------

CSimBdaCardFilter::CSimBdaCardFilter(bool receiver, HRESULT* hr)
    : CSource(receiver ? L"BDA receiver" : L"BDA tuner", nullptr,
              receiver ? CLSID_TvxSimBdaReceiver : CLSID_TvxSimBdaTuner, hr),
      m_receiver(receiver)
{
    // Fits the terrestrial default of m_system until Load picks the value for the card's real
    // system.
    m_pending.bandwidthMHz = 8;
    m_vendorReply.length = 0;
}

CSimBdaCardFilter::~CSimBdaCardFilter()
{
    // These pointers may be null, which delete accepts: no pin exists if none was asked for, and
    // MakePins makes either m_ts or m_linkOut, not both.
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
    // A receiver with a separate tuner hides these three, though the class implements them. Load
    // sets m_combined, so a combined receiver offers them only after Load.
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
    // m_in stands for both pins, and Load tests it too. Callers hold StateLock, so two threads
    // cannot both make the pins.
    if (m_in)
        return;
    HRESULT hr = S_OK;
    // The receiver's input has the same major type, subtype and format as the tuner's output
    // below, which is what lets the two filters connect. Change them together.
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
    // Pin 0 is the input and pin 1 the output, the numbers GetControlNode expects. The cast gives
    // both arms of the conditional a common type.
    if (n == 1)
        return m_receiver ? static_cast<CBasePin*>(m_ts) : m_linkOut;
    return nullptr;
}

STDMETHODIMP CSimBdaCardFilter::Load(IPropertyBag* bag, IErrorLog*)
{
    if (!bag)
        return E_POINTER;
    CAutoLock lock(StateLock());
    if (m_in)
        return E_UNEXPECTED; // the pins are made already
    if (!SimBagString(bag, L"FriendlyName", &m_friendlyName))
        return E_FAIL;
    // Optional, unlike the friendly name: the path serves only to find the card's bus.
    SimBagString(bag, L"DevicePath", &m_devicePath);
    if (!m_pGraph)
        m_name = m_friendlyName;
    // An unknown name is no error. It leaves the three values as they were, which on a new filter
    // means terrestrial, not combined and without DVB-T commands.
    if (const SimBdaFamily* family = FindSimBdaFamily(SimNarrow(m_friendlyName))) {
        m_system = family->system;
        m_combined = m_receiver && !family->tuner;
        m_dvbtCommands = m_receiver && family->dvbtCommands;
    }
    SimCardIdentity card;
    std::string error;
    // A bus that does not open is recorded but does not fail Load; DvbtCommand then answers
    // E_FAIL.
    if (m_dvbtCommands && SimCardFromDevicePath(SimNarrow(m_devicePath), &card) && !m_bus.Open(card, &error))
        Record("Bus " + error);
    // StateLock is already held here, so the order is StateLock first and m_feLock second. Taking
    // them the other way round elsewhere could deadlock.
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
    // The setting is read for each line, so a change to it takes effect without reloading the
    // filter.
    SimLogCall(ReadText(L"CallLog"), m_friendlyName.empty() ? FilterName() : m_friendlyName, line);
}

STDMETHODIMP CSimBdaCardFilter::GetRecord(char** text)
{
    CAutoLock lock(&m_feLock);
    return SimCopyRecord(m_record, text);
}

STDMETHODIMP CSimBdaCardFilter::ClearRecord()
{
    CAutoLock lock(&m_feLock);
    m_record.clear();
    return S_OK;
}

// Runs under m_feLock, which CommitChanges takes. The table is read again for each tune, so an
// edited table or setting counts from the next commit.
void CSimBdaCardFilter::Tune(const SimTuning& tuning)
{
    std::string problem;
    m_table = LoadTable(&problem);
    m_fe.SetTable(m_table);
    m_fe.Tune(tuning, NowMs());
    // Values forced through the statistics belong to the old tuning; kept, they would hide the new
    // signal.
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
    // Starts again from what is tuned now, so values put but not committed are dropped. Before the
    // first tune (frequency 0) the pending bandwidth is kept, or the 8 MHz default of a
    // terrestrial card would be lost.
    SimTuning keep = m_fe.Tuned();
    if (keep.frequencyKHz == 0)
        keep.bandwidthMHz = m_pending.bandwidthMHz;
    m_pending = keep;
    return S_OK;
}

STDMETHODIMP CSimBdaCardFilter::CommitChanges()
{
    CAutoLock lock(&m_feLock);
    // A tuning that matches nothing still returns S_OK; the caller learns of it from the signal.
    // m_pending stays, so a second commit tunes the same again.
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
    // Comes straight from the front end, so values forced through the statistics do not show here.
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
    // Without pins or a connected tuner that offers ITvxSimFrontEnd the result is false. The
    // references to the peer and its interface are both released before returning.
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
    // The count is the full number whatever max is, so a caller can ask for the size first. With
    // max 1, types[0] becomes 0 and the count is still 2.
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
    // CControlNode inherits IUnknown along four paths, so the conversion must name one of them.
    // The caller owns the added reference.
    CControlNode* n = type == 0 ? &m_tunerNode : &m_demodNode;
    *node = static_cast<IBDA_SignalStatistics*>(n);
    (*node)->AddRef();
    return S_OK;
}

} // namespace simbda

CUnknown* CreateSimBdaTuner(IUnknown*, HRESULT* hr)
{
    // The outer unknown is ignored, so aggregation is not supported. The flag picks the role:
    // false for the tuner, true for the receiver below.
    return NewObject<simbda::CSimBdaCardFilter>(hr, false, hr);
}

CUnknown* CreateSimBdaReceiver(IUnknown*, HRESULT* hr)
{
    return NewObject<simbda::CSimBdaCardFilter>(hr, true, hr);
}
