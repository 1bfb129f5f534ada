/*
 * Takes MPEG-2 sections from a demultiplexer, keeps the tables they build in m_core, and steers
 * the demultiplexer's PID mappings from them. CPsiInputPin passes each sample to Process, which
 * feeds the core under m_coreLock and notes what has to change upstream. MapWantedPids and
 * ApplyPlan then make those changes under m_applyLock, once m_coreLock is released. SelectService
 * reaches ApplyPlan the same way from the application's side, and the query methods read the core
 * under m_coreLock. Keep the two locks apart: no path here holds both at once.
 */
#include "TvixPsiParser.h"
#include "SimMediaTypes.h"

#include <bdaiface.h>
#include <algorithm>
#include <cstring>

#include "Section.h"

using namespace tvx::ts;

namespace {
const AMOVIESETUP_MEDIATYPE kTypes[] = {{&kTvxMediaTypeMpeg2Sections, &MEDIASUBTYPE_NULL}};
// The first TRUE marks the pin as rendered: the data ends in this filter, which has no output pin.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes}};

// The PIDs the demultiplexer's PSI pin carries from the start.
bool IsBasePid(uint16_t pid)
{
    return pid == 0x00 || pid == 0x10 || pid == 0x11 || pid == 0x12 || pid == 0x13 || pid == 0x14;
}

int64_t LocalUtcOffset()
{
    TIME_ZONE_INFORMATION tz{};
    DWORD id = GetTimeZoneInformation(&tz);
    // Windows defines UTC as local time plus bias, in minutes, so the sign is turned and the
    // result is in seconds. With Bias -60 and DaylightBias -60 in summer, bias is -120 and the
    // result is 7200, two hours ahead of UTC. When the system reports neither standard nor
    // daylight time, Bias counts alone.
    LONG bias = tz.Bias + (id == TIME_ZONE_ID_DAYLIGHT   ? tz.DaylightBias
                           : id == TIME_ZONE_ID_STANDARD ? tz.StandardBias
                                                         : 0);
    return -int64_t(bias) * 60;
}

// The length is passed on, so the text needs no terminator, and an empty string still gives a
// non-null BSTR; null therefore means out of memory. The caller owns the result and frees it with
// SysFreeString.
HRESULT ToBstr(const std::u16string& s, BSTR* out)
{
    *out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()), static_cast<UINT>(s.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}
} // namespace

const AMOVIESETUP_FILTER g_TvixPsiParserSetup = {&CLSID_TvixPsiParser, L"Telvix PSI Parser", MERIT_DO_NOT_USE, 1,
                                                 kPins};

class CPsiInputPin : public CBaseInputPin {
public:
    CPsiInputPin(CTvixPsiParser* f, HRESULT* hr)
        : CBaseInputPin(L"PSI input", f, f->FilterLockPtr(), hr, L"Input"), m_parser(f)
    {}
    HRESULT CheckMediaType(const CMediaType* mt) override
    {
        // Only the major type is compared, so a section type of any subtype connects.
        return IsEqualGUID(*mt->Type(), kTvxMediaTypeMpeg2Sections) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    STDMETHODIMP QueryId(LPWSTR* id) override { return AMGetWideString(Name(), id); }
    STDMETHODIMP Receive(IMediaSample* sample) override
    {
        // Samples and the end of stream take the same lock, so EC_COMPLETE cannot overtake a
        // sample that is still being parsed.
        CAutoLock lock(&m_receiveLock);
        HRESULT hr = CBaseInputPin::Receive(sample);
        // The base class answers S_FALSE during a flush. That is no failure code, yet the sample
        // must not be parsed, hence the test against S_OK rather than FAILED.
        if (hr != S_OK)
            return hr;
        BYTE* p = nullptr;
        if (FAILED(sample->GetPointer(&p)) || !p)
            return E_POINTER;
        return m_parser->Process(p, sample->GetActualDataLength());
    }
    STDMETHODIMP EndOfStream() override
    {
        CAutoLock lock(&m_receiveLock);
        return m_parser->OnEndOfStream();
    }

private:
    // Holds no reference: the filter owns this pin and deletes it in its own destructor.
    CTvixPsiParser* m_parser;
    // Separate from the filter lock handed to the base class, so parsing a sample does not hold up
    // state changes or connection calls that need that lock.
    CCritSec m_receiveLock;
};

CUnknown* CTvixPsiParser::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    // An error the constructor leaves in hr is dealt with by the base classes' factory, which
    // deletes the object again.
    auto* f = new (std::nothrow) CTvixPsiParser(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CTvixPsiParser::CTvixPsiParser(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(L"Telvix PSI Parser", outer, &m_filterLock, CLSID_TvixPsiParser, hr)
{
    m_input = new (std::nothrow) CPsiInputPin(this, hr);
    if (!m_input && hr)
        *hr = E_OUTOFMEMORY;
    m_core.SetUtcOffset(LocalUtcOffset());
}

CTvixPsiParser::~CTvixPsiParser()
{
    delete m_input;
}

STDMETHODIMP CTvixPsiParser::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // Each interface base has its own vtable, so the cast picks the pointer that belongs to the
    // requested id. GetInterface adds the reference the caller must release.
    if (IsEqualIID(riid, IID_ITvixPsiStatus))
        return GetInterface(static_cast<ITvixPsiStatus*>(this), ppv);
    if (IsEqualIID(riid, IID_ITvixPsiTables))
        return GetInterface(static_cast<ITvixPsiTables*>(this), ppv);
    if (IsEqualIID(riid, IID_ITvixPsiEpg))
        return GetInterface(static_cast<ITvixPsiEpg*>(this), ppv);
    if (IsEqualIID(riid, IID_ITvixPsiProgram))
        return GetInterface(static_cast<ITvixPsiProgram*>(this), ppv);
    if (IsEqualIID(riid, IID_IGuideData))
        return GetInterface(static_cast<IGuideData*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CTvixPsiParser::GetPin(int n)
{
    return n == 0 ? m_input : nullptr;
}
const AMOVIESETUP_FILTER* CTvixPsiParser::GetSetupData()
{
    return &g_TvixPsiParserSetup;
}

// ---------------------------------------------------------------------------
// Sections in.

HRESULT CTvixPsiParser::Process(const BYTE* p, long size)
{
    std::optional<PinPlan> plan;
    bool changed = false;
    {
        CAutoLock lock(&m_coreLock);
        size_t n = static_cast<size_t>(std::max(0L, size));
        size_t pos = 0;
        while (pos + 3 <= n && p[pos] != 0xFF) { // 0xFF: stuffing to the end
            const BYTE* s = p + pos;
            // The low 12 bits of bytes 1 and 2 count the bytes after the three-byte start of the
            // section. With 0xB0 and 0x0D they give 13, so the whole section is 16 bytes long.
            size_t len = 3 + ((size_t(s[1] & 0x0F) << 8) | s[2]);
            if (pos + len > n || len > kMaxSectionSize) {
                ++m_dropped;
                // Without a believable length the start of the next section is unknown, so the
                // rest of the sample is given up and counts as one drop.
                break;
            }
            // Advancing before the header and CRC checks lets a section that fails them be skipped
            // alone, with the walk going on at the next one.
            pos += len;
            SectionHeader h;
            if (!ParseSectionHeader(s, len, h) || !SectionCrcOk(s, len)) {
                ++m_dropped;
                continue;
            }
            // 0x1FFF is the null packet PID, which carries no tables, so it can stand for "not
            // known" here.
            uint16_t pid = 0x1FFF;
            if (h.tableId == kTidPat)
                pid = 0x00;
            else if (h.tableId == kTidNitActual || h.tableId == kTidNitOther)
                pid = 0x10;
            else if (h.tableId == kTidSdtActual || h.tableId == kTidSdtOther || h.tableId == 0x4A)
                pid = 0x11;
            else if (h.tableId >= kTidEitPfActual && h.tableId <= kTidEitSchedLast)
                pid = 0x12;
            else if (h.tableId == kTidPmt) {
                // A PMT can be placed only once the PAT has listed its program. One that comes
                // earlier keeps 0x1FFF and is passed over; a later repeat of it is taken when the
                // PAT is known.
                if (auto si = m_core.Db().Service(h.tableIdExt))
                    pid = si->pmtPid;
            }
            // Counted before the PID test, so the taken count includes intact sections that the
            // core is not given.
            ++m_taken;
            if (pid == 0x1FFF)
                continue;
            bool pat = h.tableId == kTidPat;
            // The same PAT is sent over and over. Comparing the change count around AddSection
            // lets only a PAT that altered the database start the mapping work.
            uint32_t before = m_core.Db().ChangeCount();
            // A later plan in the same sample replaces an earlier one, so only the newest reaches
            // the pins.
            if (auto p2 = m_core.AddSection(pid, s, len))
                plan = p2;
            changed = changed || (pat && m_core.Db().ChangeCount() != before);
        }
    }
    // Runs with m_coreLock released, so the query methods do not have to wait for calls into
    // another filter.
    if (changed)
        MapWantedPids();
    if (plan)
        ApplyPlan(*plan);
    return S_OK;
}

HRESULT CTvixPsiParser::OnEndOfStream()
{
    // With no output pin to pass the end of stream to, the filter reports completion to the graph
    // itself, as a renderer does.
    return NotifyEvent(EC_COMPLETE, S_OK, 0);
}

IBaseFilter* CTvixPsiParser::UpstreamFilter()
{
    // GetConnected adds no reference, but QueryPinInfo adds one to info.pFilter. That one passes
    // to the caller, who must release it.
    IPin* up = m_input->GetConnected();
    if (!up)
        return nullptr;
    PIN_INFO info{};
    if (FAILED(up->QueryPinInfo(&info)))
        return nullptr;
    return info.pFilter;
}

void CTvixPsiParser::MapWantedPids()
{
    std::vector<uint16_t> wanted;
    {
        CAutoLock lock(&m_coreLock);
        // Copies the list so that m_coreLock is free again before m_applyLock is taken and the pin
        // is called.
        wanted = m_core.Db().WantedPids();
    }
    CAutoLock apply(&m_applyLock);
    IPin* up = m_input->GetConnected();
    IMPEG2PIDMap* map = nullptr;
    if (!up || FAILED(up->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map))))
        return;
    for (uint16_t pid : wanted) {
        // The pin carries the base PIDs already, and m_mappedPids remembers those added here, so a
        // repeated call maps only what is new.
        if (IsBasePid(pid) || m_mappedPids.count(pid))
            continue;
        ULONG v = pid;
        // Only a successful mapping is remembered; a PID that was refused is tried again the next
        // time a PAT changes the database.
        if (SUCCEEDED(map->MapPID(1, &v, MEDIA_MPEG2_PSI)))
            m_mappedPids.insert(pid);
    }
    map->Release();
}

// Brings each named pin to the plan's PID and leaves a pin that already matches untouched, so a
// repeated plan does not disturb running streams. A PID of 0 means the pin is to carry nothing.
void CTvixPsiParser::ApplyPlan(const PinPlan& plan)
{
    struct Target {
        const wchar_t* name;
        uint16_t pid;
        MEDIA_SAMPLE_CONTENT content;
    };
    const Target targets[] = {
        {L"Video", plan.video, MEDIA_ELEMENTARY_STREAM},      {L"Video1", plan.video, MEDIA_ELEMENTARY_STREAM},
        {L"Audio", plan.audio, MEDIA_ELEMENTARY_STREAM},      {L"Audio1", plan.audio, MEDIA_ELEMENTARY_STREAM},
        {L"Teletext", plan.teletext, MEDIA_TRANSPORT_PACKET}, {L"SubTitle", plan.subtitle, MEDIA_TRANSPORT_PACKET}};
    CAutoLock apply(&m_applyLock);
    // UpstreamFilter returns a reference, which the Release after the loop gives back.
    IBaseFilter* demux = UpstreamFilter();
    if (!demux)
        return;
    for (const Target& t : targets) {
        IPin* pin = nullptr;
        if (FAILED(demux->FindPin(t.name, &pin)) || !pin)
            continue;
        IMPEG2PIDMap* map = nullptr;
        IEnumPIDMap* e = nullptr;
        if (SUCCEEDED(pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map))) &&
            SUCCEEDED(map->EnumPIDMap(&e))) {
            PID_MAP current[32];
            ULONG got = 0;
            e->Next(32, current, &got);
            e->Release();
            // A match is exactly one mapping with the right PID and content type, or none for PID
            // 0. If Audio carries 0x65 and the plan says 0x66, 0x65 is unmapped and 0x66 mapped;
            // if the plan says 0, the pin is only emptied.
            bool same =
                t.pid ? got == 1 && current[0].ulPID == t.pid && current[0].MediaSampleContent == t.content : got == 0;
            if (!same) {
                ULONG pids[32];
                for (ULONG i = 0; i < got; ++i)
                    pids[i] = current[i].ulPID;
                if (got)
                    map->UnmapPID(got, pids);
                ULONG v = t.pid;
                if (t.pid)
                    map->MapPID(1, &v, t.content);
            }
        }
        // Released outside the block above, because the pin may hand out its map interface and
        // still fail to enumerate it.
        if (map)
            map->Release();
        pin->Release();
    }
    demux->Release();
}

// ---------------------------------------------------------------------------
// ITvixPsiStatus, ITvixPsiTables.

STDMETHODIMP CTvixPsiParser::GetStatus(int* status)
{
    if (!status)
        return E_POINTER;
    CAutoLock lock(&m_coreLock);
    *status = static_cast<int>(m_core.Db().StatusBits());
    return S_OK;
}

STDMETHODIMP CTvixPsiParser::GetSectionCounts(unsigned int* taken, unsigned int* dropped)
{
    if (!taken || !dropped)
        return E_POINTER;
    // Both counters are read under one lock, so the pair belongs to the same moment.
    CAutoLock lock(&m_coreLock);
    *taken = m_taken;
    *dropped = m_dropped;
    return S_OK;
}

STDMETHODIMP CTvixPsiParser::GetTransportStreamId(unsigned short* tsid)
{
    if (!tsid)
        return E_POINTER;
    CAutoLock lock(&m_coreLock);
    *tsid = m_core.Db().TransportStreamId();
    return S_OK;
}

STDMETHODIMP CTvixPsiParser::GetOriginalNetworkId(unsigned short* onid)
{
    if (!onid)
        return E_POINTER;
    CAutoLock lock(&m_coreLock);
    *onid = m_core.Db().OriginalNetworkId();
    return S_OK;
}

STDMETHODIMP CTvixPsiParser::GetServiceCount(int* count)
{
    if (!count)
        return E_POINTER;
    CAutoLock lock(&m_coreLock);
    *count = static_cast<int>(m_core.Db().ServiceIds().size());
    return S_OK;
}

STDMETHODIMP CTvixPsiParser::GetNetworkId(unsigned short* nid)
{
    if (!nid)
        return E_POINTER;
    CAutoLock lock(&m_coreLock);
    *nid = m_core.Db().NetworkId();
    return S_OK;
}

// One 16-bit field of a service; E_INVALIDARG (and 0) for a service the
// tables do not list.
#define TVX_SERVICE_FIELD(method, expr)                                                                                \
    STDMETHODIMP CTvixPsiParser::method(unsigned short sid, unsigned short* out)                                       \
    {                                                                                                                  \
        if (!out)                                                                                                      \
            return E_POINTER;                                                                                          \
        *out = 0;                                                                                                      \
        CAutoLock lock(&m_coreLock);                                                                                   \
        auto si = m_core.Db().Service(sid);                                                                            \
        if (!si)                                                                                                       \
            return E_INVALIDARG;                                                                                       \
        *out = static_cast<unsigned short>(expr);                                                                      \
        return S_OK;                                                                                                   \
    }
// The si in each argument is the local variable of the macro's body, looked up from sid under
// m_coreLock, so an argument has meaning only inside the macro.
TVX_SERVICE_FIELD(GetPmtPid, si->pmtPid)
TVX_SERVICE_FIELD(GetPcrPid, si->pcrPid)
TVX_SERVICE_FIELD(GetTeletextPid, si->teletextPid)
TVX_SERVICE_FIELD(GetSubtitlePid, si->subtitlePid)
TVX_SERVICE_FIELD(GetServiceType, si->serviceType)
TVX_SERVICE_FIELD(GetVideoPid, si->videoPid)
#undef TVX_SERVICE_FIELD

STDMETHODIMP CTvixPsiParser::GetSelectedService(unsigned short* sid)
{
    if (!sid)
        return E_POINTER;
    CAutoLock lock(&m_coreLock);
    *sid = m_core.SelectedService();
    return S_OK;
}

STDMETHODIMP CTvixPsiParser::GetProgramCount(unsigned short* count)
{
    if (!count)
        return E_POINTER;
    CAutoLock lock(&m_coreLock);
    *count = static_cast<unsigned short>(m_core.Db().ServiceIds().size());
    return S_OK;
}

STDMETHODIMP CTvixPsiParser::GetProgramNumber(int index, unsigned short* sid)
{
    if (!sid)
        return E_POINTER;
    *sid = 0;
    CAutoLock lock(&m_coreLock);
    // The list is fetched anew on each call, so an index is good only while the services stay the
    // same. A caller walking from 0 to the program count should be ready for E_INVALIDARG if the
    // list shrinks meanwhile.
    std::vector<uint16_t> ids = m_core.Db().ServiceIds();
    if (index < 0 || static_cast<size_t>(index) >= ids.size())
        return E_INVALIDARG;
    *sid = ids[static_cast<size_t>(index)];
    return S_OK;
}

// Shared by the three name getters: which is 0 for the service, 1 for the provider and 2 for the
// network. The caller frees the returned string.
HRESULT CTvixPsiParser::NamedName(unsigned short sid, int which, BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    CAutoLock lock(&m_coreLock);
    // The network name belongs to no single service, so it is answered before the lookup and an
    // unlisted sid is no error.
    if (which == 2)
        return ToBstr(m_core.Db().NetworkName(), name);
    auto si = m_core.Db().Service(sid);
    if (!si)
        return E_INVALIDARG;
    return ToBstr(which == 0 ? si->name : si->provider, name);
}

STDMETHODIMP CTvixPsiParser::GetServiceName(unsigned short sid, BSTR* name)
{
    return NamedName(sid, 0, name);
}
STDMETHODIMP CTvixPsiParser::GetProviderName(unsigned short sid, BSTR* name)
{
    return NamedName(sid, 1, name);
}
STDMETHODIMP CTvixPsiParser::GetNetworkName(unsigned short sid, BSTR* name)
{
    return NamedName(sid, 2, name);
}

STDMETHODIMP CTvixPsiParser::GetAudioPids(unsigned short sid, unsigned short* count, unsigned short pids[8])
{
    if (!count || !pids)
        return E_POINTER;
    *count = 0;
    // All eight slots are cleared first, so those past count read 0, also when the service is not
    // listed.
    std::fill(pids, pids + 8, 0);
    CAutoLock lock(&m_coreLock);
    auto si = m_core.Db().Service(sid);
    if (!si)
        return E_INVALIDARG;
    // The caller's array holds eight; of ten audio PIDs the first eight are returned and count is
    // 8.
    size_t n = std::min<size_t>(si->audioPids.size(), 8);
    std::copy(si->audioPids.begin(), si->audioPids.begin() + n, pids);
    *count = static_cast<unsigned short>(n);
    return S_OK;
}

// Selects in the core first and applies the resulting plan last. A kHz other than 0 also forgets
// the PMT mappings made so far, while 0 keeps them.
STDMETHODIMP CTvixPsiParser::SelectService(int kHz, unsigned short sid, unsigned short videoPid,
                                           unsigned short audioPid)
{
    PinPlan plan;
    {
        CAutoLock lock(&m_coreLock);
        plan = m_core.Select(kHz, sid, videoPid, audioPid);
    }
    if (kHz != 0) {
        // A new multiplex: its PAT tells the PMT PIDs again.
        CAutoLock apply(&m_applyLock);
        IPin* up = m_input->GetConnected();
        IMPEG2PIDMap* map = nullptr;
        if (up && SUCCEEDED(up->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)))) {
            for (uint16_t pid : m_mappedPids) {
                ULONG v = pid;
                map->UnmapPID(1, &v);
            }
            map->Release();
        }
        // MapWantedPids skips what is in this set. If it were kept, a PMT PID such as 0x100 that
        // the new multiplex uses again would stay unmapped after the loop above took it off.
        m_mappedPids.clear();
    }
    ApplyPlan(plan);
    return S_OK;
}

STDMETHODIMP CTvixPsiParser::GetScramblingPid(unsigned short sid, unsigned short* pid)
{
    if (!pid)
        return E_POINTER;
    CAutoLock lock(&m_coreLock);
    *pid = m_core.ScramblingPid(sid);
    return S_OK;
}

// ---------------------------------------------------------------------------
// ITvixPsiEpg, ITvixPsiProgram.

STDMETHODIMP CTvixPsiParser::GetPresentFollowing(unsigned short sid, TvixEpgEventRecord* present,
                                                 TvixEpgEventRecord* following)
{
    // One of the two records may be left out; only a call that asks for neither is refused.
    if (!present && !following)
        return E_POINTER;
    CAutoLock lock(&m_coreLock);
    // The core fills the records as raw bytes, so the layout of TvixEpgEventRecord has to agree
    // with what it writes.
    m_core.PresentFollowing(sid, reinterpret_cast<uint8_t*>(present), reinterpret_cast<uint8_t*>(following));
    return S_OK;
}

STDMETHODIMP CTvixPsiParser::GetEventList(unsigned short sid, unsigned short selector, int* capacity,
                                          TvixEpgEventRecord* first, unsigned short* count)
{
    if (!capacity || !first || !count)
        return E_POINTER;
    *count = 0;
    // The upper limit fits the 16-bit count: 65536 events would be reported as 0. The capacity is
    // only read, and first must have room for that many records.
    if (*capacity <= 0 || *capacity > 0xFFFF)
        return E_INVALIDARG;
    CAutoLock lock(&m_coreLock);
    *count = static_cast<unsigned short>(m_core.EventList(sid, selector, *capacity, reinterpret_cast<uint8_t*>(first)));
    return S_OK;
}

// The value behind this pair of methods is the core's language setting.
STDMETHODIMP CTvixPsiParser::GetValue(int* value)
{
    if (!value)
        return E_POINTER;
    CAutoLock lock(&m_coreLock);
    *value = m_core.Language();
    return S_OK;
}

STDMETHODIMP CTvixPsiParser::SetValue(int value)
{
    CAutoLock lock(&m_coreLock);
    m_core.SetLanguage(value);
    return S_OK;
}

// ---------------------------------------------------------------------------
// IGuideData: queried by the graphs, never called.

STDMETHODIMP CTvixPsiParser::GetServices(IEnumTuneRequests** services)
{
    // The output pointer is cleared in spite of the error, so a caller that ignores the result
    // finds null and not a stray pointer. The other IGuideData methods do the same.
    if (services)
        *services = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CTvixPsiParser::GetServiceProperties(ITuneRequest*, IEnumGuideDataProperties** props)
{
    if (props)
        *props = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CTvixPsiParser::GetGuideProgramIDs(IEnumVARIANT** ids)
{
    if (ids)
        *ids = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CTvixPsiParser::GetProgramProperties(VARIANT, IEnumGuideDataProperties** props)
{
    if (props)
        *props = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CTvixPsiParser::GetScheduleEntryIDs(IEnumVARIANT** ids)
{
    if (ids)
        *ids = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CTvixPsiParser::GetScheduleEntryProperties(VARIANT, IEnumGuideDataProperties** props)
{
    if (props)
        *props = nullptr;
    return E_NOTIMPL;
}
