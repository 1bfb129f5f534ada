/*
 * Splits an MPEG-2 transport or program stream, arriving in media samples, onto output pins that
 * callers create and map. Process feeds the input to one of two parsing cores; their callbacks,
 * OnData and OnPsData, find the pin by its number and either deliver a unit at once or collect
 * packets until a flush. Mapping calls edit the per-pin lists immediately but reach the cores
 * through a queue that the streaming thread drains around each chunk. A listed pin is not freed
 * before the filter, so pointers copied out of the pin list stay usable after the map lock is
 * released.
 */
#include "Mpeg2Demux.h"
#include "PinList.h"
#include "MapEnum.h"
#include "StreamInputPin.h"

#include <dvdmedia.h>
#include <mmreg.h>
#include <algorithm>
#include <cstring>
#include <iterator>

using tvx::ts::MapContent;

namespace {

// The PSI PIDs pin "1" carries from the start: PAT, NIT, SDT/BAT, EIT, RST, TDT/TOT.
const uint16_t kPsiPids[] = {0x00, 0x10, 0x11, 0x12, 0x13, 0x14};
constexpr long kBufferBytes = 188 * 349; // 65,612: a whole number of packets
constexpr long kBuffers = 16;
constexpr size_t kFeedChunk = 64 * 1024; // queued mapping changes apply between chunks

CMediaType SectionsType(const GUID& subtype)
{
    CMediaType mt;
    mt.SetType(&kTvxMediaTypeMpeg2Sections);
    mt.SetSubtype(&subtype);
    mt.SetSampleSize(kBufferBytes);
    mt.SetFormatType(&GUID_NULL);
    return mt;
}

// If the format block cannot be allocated, the type is still returned, with major type and subtype
// set but no picture details. AvgTimePerFrame is in 100 ns units, so 400000 is 40 ms, or 25 frames
// a second.
CMediaType VideoType()
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    mt.SetFormatType(&FORMAT_MPEG2Video);
    mt.SetSampleSize(65536);
    auto* vi = reinterpret_cast<MPEG2VIDEOINFO*>(mt.AllocFormatBuffer(sizeof(MPEG2VIDEOINFO)));
    if (vi) {
        VIDEOINFOHEADER2& h = vi->hdr;
        h.rcSource = {0, 0, 720, 576};
        h.dwBitRate = 6000000;
        h.AvgTimePerFrame = 400000;
        h.dwPictAspectRatioX = 4;
        h.dwPictAspectRatioY = 3;
        h.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        h.bmiHeader.biWidth = 720;
        h.bmiHeader.biHeight = 576;
        vi->dwProfile = 4; // main profile
        vi->dwLevel = 8;   // main level
    }
    return mt;
}

// The wave fields must agree with each other: 192000 bits a second / 8 gives nAvgBytesPerSec
// 24000, and a Layer II frame of 144 * 192000 / 48000 gives nBlockAlign 576. cbSize counts just
// the bytes that follow the WAVEFORMATEX part.
CMediaType AudioType()
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_AUDIO);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetSampleSize(65536);
    auto* wf = reinterpret_cast<MPEG1WAVEFORMAT*>(mt.AllocFormatBuffer(sizeof(MPEG1WAVEFORMAT)));
    if (wf) {
        wf->wfx.wFormatTag = WAVE_FORMAT_MPEG;
        wf->wfx.nChannels = 2;
        wf->wfx.nSamplesPerSec = 48000;
        wf->wfx.nAvgBytesPerSec = 24000;
        wf->wfx.nBlockAlign = 576;
        wf->wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
        wf->fwHeadLayer = ACM_MPEG_LAYER2;
        wf->dwHeadBitrate = 192000;
        wf->fwHeadMode = ACM_MPEG_STEREO;
        wf->wHeadEmphasis = 1;
        wf->fwHeadFlags = ACM_MPEG_ID_MPEG1;
    }
    return mt;
}

// A null subtype counts as transport, so a source that does not name its stream format can still
// connect.
bool IsTransportSubtype(const GUID& g)
{
    return IsEqualGUID(g, MEDIASUBTYPE_MPEG2_TRANSPORT) || IsEqualGUID(g, kTvxSubtypeBdaTransport) ||
           IsEqualGUID(g, GUID_NULL);
}

const AMOVIESETUP_MEDIATYPE kInputTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT},
                                             {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM}};
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {{&MEDIATYPE_NULL, &MEDIASUBTYPE_NULL}};
// The four flags are rendered, output, zero and many. The output entry sets the last three because
// the filter may have no output pins at all or any number of them.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"MPEG-2 Stream"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kInputTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, nullptr, 1, kOutputTypes}};
} // namespace

// MERIT_DO_NOT_USE keeps automatic graph building from picking this filter; it has to be added
// explicitly.
const AMOVIESETUP_FILTER g_Mpeg2DemuxSetup = {&CLSID_MPEG2Demultiplexer, L"MPEG-2 Demultiplexer", MERIT_DO_NOT_USE, 2,
                                              kPins};

// ---------------------------------------------------------------------------
// Input pin.

static bool AcceptsStream(const CMediaType* mt)
{
    return IsEqualGUID(*mt->Type(), MEDIATYPE_Stream) &&
           (IsTransportSubtype(*mt->Subtype()) || IsEqualGUID(*mt->Subtype(), MEDIASUBTYPE_MPEG2_PROGRAM));
}

class CDemuxInputPin : public CStreamInputPin<CMpeg2Demux> {
public:
    CDemuxInputPin(CMpeg2Demux* demux, CCritSec* lock, HRESULT* hr)
        : CStreamInputPin(L"demux input", demux, lock, hr, L"MPEG-2 Stream", AcceptsStream)
    {}
    // The base class goes first, so m_mt holds the agreed type and a failed connection creates no
    // default pins.
    HRESULT CompleteConnect(IPin* receivePin) override
    {
        HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
        return SUCCEEDED(hr) ? m_owner->OnInputConnected(m_mt) : hr;
    }
};

// ---------------------------------------------------------------------------
// Output pins.

CDemuxOutputPin::CDemuxOutputPin(CMpeg2Demux* demux, HRESULT* hr, const wchar_t* name, const CMediaType& mt, int output)
    : CQueuedOutputPin(L"demux output", demux, demux->FilterLockPtr(), hr, name), m_demux(demux), m_output(output)
{
    // m_mt is preset here because GetMediaType offers it and CheckMediaType compares against it
    // before any connection exists.
    m_mt = mt;
}

STDMETHODIMP CDemuxOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IMPEG2PIDMap))
        return GetInterface(static_cast<IMPEG2PIDMap*>(this), ppv);
    if (IsEqualIID(riid, IID_IMPEG2StreamIdMap))
        return GetInterface(static_cast<IMPEG2StreamIdMap*>(this), ppv);
    return CQueuedOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// The whole list is checked before the first PID is mapped, so one bad entry leaves the mappings
// as they were. The cast to unsigned also turns a negative content value into a large one, which
// the same test rejects. The cast to MapContent relies on both enums using the same numbers, as
// does the reverse cast in PidMappings.
STDMETHODIMP CDemuxOutputPin::MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content)
{
    if (count && !pids)
        return E_POINTER;
    if (static_cast<unsigned>(content) > MEDIA_TRANSPORT_PAYLOAD)
        return E_INVALIDARG;
    for (ULONG i = 0; i < count; ++i)
        if (pids[i] > 0x1FFF)
            return E_INVALIDARG;
    for (ULONG i = 0; i < count; ++i)
        m_demux->Map(this, static_cast<uint16_t>(pids[i]), static_cast<MapContent>(content));
    return S_OK;
}

STDMETHODIMP CDemuxOutputPin::UnmapPID(ULONG count, ULONG* pids)
{
    if (count && !pids)
        return E_POINTER;
    for (ULONG i = 0; i < count; ++i)
        if (pids[i] > 0x1FFF)
            return E_INVALIDARG;
    for (ULONG i = 0; i < count; ++i)
        m_demux->Unmap(this, static_cast<uint16_t>(pids[i]));
    return S_OK;
}

// The enumerator is built from a copy of the list taken under the map lock, not from the live
// list.
STDMETHODIMP CDemuxOutputPin::EnumPIDMap(IEnumPIDMap** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CEnumMap<IEnumPIDMap, PID_MAP>(m_demux->PidMappings(this), IID_IEnumPIDMap);
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CDemuxOutputPin::MapStreamId(ULONG streamId, DWORD content, ULONG substreamFilter, int dataOffset)
{
    if (streamId < 0xBC || streamId > 0xFF)
        return E_INVALIDARG;
    if (content != MPEG2_PROGRAM_ELEMENTARY_STREAM && content != MPEG2_PROGRAM_PES_STREAM)
        return E_INVALIDARG;
    if (dataOffset < 0 || dataOffset > 255)
        return E_INVALIDARG;
    tvx::ps::StreamMapping m;
    m.output = m_output;
    m.streamId = static_cast<uint8_t>(streamId);
    m.content =
        content == MPEG2_PROGRAM_PES_STREAM ? tvx::ps::PsContent::PesStream : tvx::ps::PsContent::ElementaryStream;
    // Both 0 and SUBSTREAM_FILTER_VAL_NONE switch the filter off, while 0x80, for example, selects
    // substream 0x80. StreamMappings reports either "off" value as SUBSTREAM_FILTER_VAL_NONE, so a
    // 0 passed in does not read back as 0.
    m.filterSubstream = substreamFilter != 0 && substreamFilter != SUBSTREAM_FILTER_VAL_NONE;
    m.substream = static_cast<uint8_t>(substreamFilter);
    m.dataOffset = dataOffset;
    return m_demux->MapStream(this, m);
}

// Ids above 0xFF cannot be mapped, so they are skipped and the rest of the list is still handled;
// UnmapPID, in contrast, rejects the whole call for an out-of-range value.
STDMETHODIMP CDemuxOutputPin::UnmapStreamId(ULONG count, ULONG* streamIds)
{
    if (count && !streamIds)
        return E_POINTER;
    for (ULONG i = 0; i < count; ++i)
        if (streamIds[i] <= 0xFF)
            m_demux->UnmapStream(this, static_cast<uint8_t>(streamIds[i]));
    return S_OK;
}

STDMETHODIMP CDemuxOutputPin::EnumStreamIdMap(IEnumStreamIdMap** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow)
        CEnumMap<IEnumStreamIdMap, STREAM_ID_MAP>(m_demux->StreamMappings(this), IID_IEnumStreamIdMap);
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CDemuxOutputPin::QueryId(LPWSTR* id)
{
    return AMGetWideString(Name(), id);
}

// The format block is not compared, so a peer may settle on another picture size or bit rate
// within the same major type and subtype.
HRESULT CDemuxOutputPin::CheckMediaType(const CMediaType* mt)
{
    return IsEqualGUID(*mt->Type(), *m_mt.Type()) && IsEqualGUID(*mt->Subtype(), *m_mt.Subtype())
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CDemuxOutputPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *mt = m_mt;
    return S_OK;
}

// The peer's request can raise the numbers but not lower them below 16 buffers of 65,612 bytes.
// What the allocator grants may still be smaller; it is accepted as long as one buffer holds a
// single 188-byte packet, and Append works from the granted size.
HRESULT CDemuxOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = std::max(request->cBuffers, kBuffers);
    request->cbBuffer = std::max(request->cbBuffer, kBufferBytes);
    request->cbAlign = std::max(request->cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer >= 188 && actual.cBuffers >= 1 ? S_OK : E_FAIL;
}

// Clearing before the base class starts the pin keeps packets left from the previous run out of
// the new one. It also covers pins that were unconnected during a flush, which DeliverEndFlush
// passes over.
HRESULT CDemuxOutputPin::Active()
{
    ResetStream();
    return CQueuedOutputPin::Active();
}

void CDemuxOutputPin::ResetStream()
{
    m_pending.clear();
    m_pendingDiscontinuity = false;
    m_nextDiscontinuity = true;
}

// The pending start-of-stream mark is used up by this unit even if its delivery fails. m_direct is
// set just for the duration of the call, so the next unit goes through the queue again unless it
// asks otherwise.
HRESULT CDemuxOutputPin::DeliverUnit(const BYTE* data, size_t size, bool timed, REFERENCE_TIME t, bool discontinuity,
                                     bool syncPoint, bool direct)
{
    bool mark = discontinuity || m_nextDiscontinuity;
    m_nextDiscontinuity = false;
    m_direct = direct;
    const HRESULT hr = DeliverInBuffers(this, data, size, 1, timed ? &t : nullptr, mark, syncPoint, false);
    m_direct = false;
    return hr;
}

// Adds a piece to the pending buffer, sending out what is there first if the piece would not fit.
// With 65,612-byte buffers, 349 packets of 188 bytes fill it exactly; the 350th would make 65,800,
// so the 349 leave first. Payload pieces of 184 bytes stop at 356 (65,504 bytes), since one more
// would make 65,688. Any result other than S_OK from that flush is returned and the new piece is
// not stored.
HRESULT CDemuxOutputPin::Append(const BYTE* data, size_t size, bool discontinuity)
{
    ALLOCATOR_PROPERTIES props{};
    if (!m_pAllocator || FAILED(m_pAllocator->GetProperties(&props)) || props.cbBuffer <= 0)
        return VFW_E_NO_ALLOCATOR;
    // Whole packets to a buffer: downstream walks samples in packet steps.
    size_t limit = static_cast<size_t>(props.cbBuffer) / 188 * 188;
    if (!limit)
        limit = static_cast<size_t>(props.cbBuffer);
    if (m_pending.size() + size > limit) {
        HRESULT hr = FlushPending();
        if (hr != S_OK)
            return hr;
    }
    if (m_pending.empty())
        m_pendingDiscontinuity = false;
    // The mark is sticky: one discontinuity anywhere in the collected packets marks the sample
    // that carries them.
    m_pendingDiscontinuity = m_pendingDiscontinuity || discontinuity;
    m_pending.insert(m_pending.end(), data, data + size);
    return S_OK;
}

// The buffer is emptied whatever the delivery returned, so a peer that refuses data does not make
// it grow or get the same packets twice.
HRESULT CDemuxOutputPin::FlushPending()
{
    if (m_pending.empty())
        return S_OK;
    // Packets go to parsers and recorders, which never cue: straight out,
    // in step with the stream as it comes in.
    HRESULT hr = DeliverUnit(m_pending.data(), m_pending.size(), false, 0, m_pendingDiscontinuity, true, true);
    m_pending.clear();
    m_pendingDiscontinuity = false;
    return hr;
}

// ---------------------------------------------------------------------------
// The filter.

CUnknown* CMpeg2Demux::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CMpeg2Demux(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

// Both cores get callbacks bound to this object, which is how parsed data comes back in from Feed
// and Flush.
CMpeg2Demux::CMpeg2Demux(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(L"MPEG-2 demultiplexer", outer, &m_filterLock, CLSID_MPEG2Demultiplexer, hr),
      m_ts([this](const tvx::ts::DemuxData& d) { OnData(d); }), m_ps([this](const tvx::ps::PsData& d) { OnPsData(d); })
{
    m_input = new (std::nothrow) CDemuxInputPin(this, &m_filterLock, hr);
    if (!m_input && hr)
        *hr = E_OUTOFMEMORY;
}

// Deleted pins are freed here too, as DeleteOutputPin just moves them to m_deleted.
CMpeg2Demux::~CMpeg2Demux()
{
    delete m_input;
    for (CDemuxOutputPin* p : m_outputs)
        delete p;
    for (CDemuxOutputPin* p : m_deleted)
        delete p;
}

STDMETHODIMP CMpeg2Demux::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IMpeg2Demultiplexer))
        return GetInterface(static_cast<IMpeg2Demultiplexer*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CMpeg2Demux::GetSetupData()
{
    return &g_Mpeg2DemuxSetup;
}

int CMpeg2Demux::GetPinCount()
{
    return PinListCount(&m_mapLock, m_outputs);
}

CBasePin* CMpeg2Demux::GetPin(int n)
{
    return PinListAt(&m_mapLock, m_input, m_outputs, n);
}

CDemuxOutputPin* CMpeg2Demux::FindOutput(const wchar_t* name)
{
    CAutoLock lock(&m_mapLock);
    for (CDemuxOutputPin* p : m_outputs)
        if (wcscmp(p->Name(), name) == 0)
            return p;
    return nullptr;
}

CDemuxOutputPin* CMpeg2Demux::OutputById(int id)
{
    CAutoLock lock(&m_mapLock);
    for (CDemuxOutputPin* p : m_outputs)
        if (p->OutputId() == id)
            return p;
    return nullptr;
}

// The filter lock is held from the name check to the insertion, so two callers cannot both find a
// name free and add it. Names are compared case-sensitively, and the input pin's name is reserved
// as well because pin ids are names.
STDMETHODIMP CMpeg2Demux::CreateOutputPin(AM_MEDIA_TYPE* mt, LPWSTR name, IPin** pin)
{
    if (!mt || !name)
        return E_POINTER;
    if (pin)
        *pin = nullptr;
    if (!*name)
        return E_INVALIDARG;
    CAutoLock lock(&m_filterLock);
    if (FindOutput(name) || wcscmp(name, m_input->Name()) == 0)
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    // Numbers are handed out once and not reused, even when the pin then fails to construct. Data
    // or queued operations for a removed pin therefore cannot land on a newer one.
    int id;
    {
        CAutoLock m(&m_mapLock);
        id = m_nextOutput++;
    }
    HRESULT hr = S_OK;
    auto* p = new (std::nothrow) CDemuxOutputPin(this, &hr, name, CMediaType(*mt), id);
    if (!p)
        return E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete p;
        return hr;
    }
    {
        CAutoLock m(&m_mapLock);
        m_outputs.push_back(p);
    }
    // Raising the version tells pin enumerators already in use that the list has changed.
    IncrementPinVersion();
    if (pin) {
        *pin = p;
        p->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CMpeg2Demux::SetOutputPinMediaType(LPWSTR name, AM_MEDIA_TYPE* mt)
{
    if (!name || !mt)
        return E_POINTER;
    CAutoLock lock(&m_filterLock);
    CDemuxOutputPin* p = FindOutput(name);
    if (!p)
        return VFW_E_NOT_FOUND;
    if (p->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    // The new type is what the pin offers from now on; the type version makes media type
    // enumerators obtained earlier go stale.
    p->SetType(CMediaType(*mt));
    p->IncrementTypeVersion();
    return S_OK;
}

// Removes the pin from view in one step under the map lock: unmap operations are queued for the
// cores, both mapping lists are dropped and the pin moves to m_deleted. The unmaps are built from
// the lists, so they have to be queued before the lists are erased.
STDMETHODIMP CMpeg2Demux::DeleteOutputPin(LPWSTR name)
{
    if (!name)
        return E_POINTER;
    CAutoLock lock(&m_filterLock);
    CDemuxOutputPin* p = FindOutput(name);
    if (!p)
        return VFW_E_NOT_FOUND;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (IPin* peer = p->GetConnected()) {
        // Disconnecting releases the pin's reference on its peer, so an extra one keeps the peer
        // alive until both sides are done.
        peer->AddRef();
        peer->Disconnect();
        p->Disconnect();
        peer->Release();
    }
    {
        CAutoLock m(&m_mapLock);
        for (const auto& [pid, content] : m_pidMaps[p->OutputId()])
            m_queue.push_back({Op::UnmapPid, p->OutputId(), pid, content, {}});
        m_pidMaps.erase(p->OutputId());
        for (const auto& sm : m_streamMaps[p->OutputId()])
            m_queue.push_back({Op::UnmapStream, p->OutputId(), 0, MapContent::TransportPacket, sm});
        m_streamMaps.erase(p->OutputId());
        m_outputs.erase(std::find(m_outputs.begin(), m_outputs.end(), p));
        m_deleted.push_back(p);
    }
    IncrementPinVersion();
    return S_OK;
}

// Goes through the public CreateOutputPin and MapPID, so these pins follow the same checks as a
// caller's own. A name already taken is left alone, with its type and mappings untouched.
void CMpeg2Demux::AddDefaultPins()
{
    struct Default {
        const wchar_t* name;
        CMediaType type;
        bool psi;
    };
    const Default defaults[] = {{L"1", SectionsType(kTvxSubtypeDvbSi), true},
                                {L"2", VideoType(), false},
                                {L"3", AudioType(), false},
                                {L"4", SectionsType(MEDIASUBTYPE_None), false},
                                {L"5", SectionsType(MEDIASUBTYPE_None), false}};
    for (const Default& d : defaults) {
        if (FindOutput(d.name))
            continue;
        IPin* pin = nullptr;
        CMediaType type(d.type);
        if (FAILED(CreateOutputPin(&type, const_cast<LPWSTR>(d.name), &pin)))
            continue;
        if (d.psi) {
            ULONG pids[std::size(kPsiPids)];
            std::copy(std::begin(kPsiPids), std::end(kPsiPids), pids);
            static_cast<CDemuxOutputPin*>(pin)->MapPID(static_cast<ULONG>(std::size(pids)), pids, MEDIA_MPEG2_PSI);
        }
        // This drops the reference CreateOutputPin handed out; the pin itself stays in m_outputs.
        pin->Release();
    }
}

HRESULT CMpeg2Demux::OnInputConnected(const CMediaType& mt)
{
    // Decides which core Process feeds. Any accepted subtype other than the program one, a null
    // one included, is parsed as transport.
    m_programStream = IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_MPEG2_PROGRAM);
    if (!m_programStream && !m_defaultsMade)
        AddDefaultPins();
    m_defaultsMade = true;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Mappings. The cores belong to the streaming thread; other threads queue.

HRESULT CMpeg2Demux::Map(CDemuxOutputPin* pin, uint16_t pid, MapContent content)
{
    CAutoLock lock(&m_mapLock);
    auto& list = m_pidMaps[pin->OutputId()];
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.first == pid; });
    if (it != list.end())
        it->second = content;
    else
        list.emplace_back(pid, content);
    m_queue.push_back({Op::MapPid, pin->OutputId(), pid, content, {}});
    if (OnStreamingThread())
        ApplyQueuedOps();
    return S_OK;
}

HRESULT CMpeg2Demux::Unmap(CDemuxOutputPin* pin, uint16_t pid)
{
    CAutoLock lock(&m_mapLock);
    auto& list = m_pidMaps[pin->OutputId()];
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.first == pid; });
    if (it == list.end())
        return S_OK;
    list.erase(it);
    // The content given here is filler: ApplyQueuedOps does not read it for an unmap.
    m_queue.push_back({Op::UnmapPid, pin->OutputId(), pid, MapContent::TransportPacket, {}});
    if (OnStreamingThread())
        ApplyQueuedOps();
    return S_OK;
}

std::vector<PID_MAP> CMpeg2Demux::PidMappings(const CDemuxOutputPin* pin)
{
    CAutoLock lock(&m_mapLock);
    std::vector<PID_MAP> out;
    for (const auto& [pid, content] : m_pidMaps[pin->OutputId()])
        out.push_back({pid, static_cast<MEDIA_SAMPLE_CONTENT>(content)});
    return out;
}

// The list keeps one entry for a stream id on a pin. Mapping 0xBD with substream 0x80 and then
// with 0x81 leaves just the 0x81 entry listed.
HRESULT CMpeg2Demux::MapStream(CDemuxOutputPin* pin, const tvx::ps::StreamMapping& sm)
{
    CAutoLock lock(&m_mapLock);
    auto& list = m_streamMaps[pin->OutputId()];
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const tvx::ps::StreamMapping& m) { return m.streamId == sm.streamId; }),
               list.end());
    list.push_back(sm);
    m_queue.push_back({Op::MapStream, pin->OutputId(), 0, MapContent::TransportPacket, sm});
    if (OnStreamingThread())
        ApplyQueuedOps();
    return S_OK;
}

HRESULT CMpeg2Demux::UnmapStream(CDemuxOutputPin* pin, uint8_t streamId)
{
    CAutoLock lock(&m_mapLock);
    auto& list = m_streamMaps[pin->OutputId()];
    auto it =
        std::find_if(list.begin(), list.end(), [&](const tvx::ps::StreamMapping& m) { return m.streamId == streamId; });
    if (it == list.end())
        return S_OK;
    // The operation copies the entry, so it must be queued before erase makes the iterator
    // invalid.
    m_queue.push_back({Op::UnmapStream, pin->OutputId(), 0, MapContent::TransportPacket, *it});
    list.erase(it);
    if (OnStreamingThread())
        ApplyQueuedOps();
    return S_OK;
}

std::vector<STREAM_ID_MAP> CMpeg2Demux::StreamMappings(const CDemuxOutputPin* pin)
{
    CAutoLock lock(&m_mapLock);
    std::vector<STREAM_ID_MAP> out;
    for (const tvx::ps::StreamMapping& m : m_streamMaps[pin->OutputId()]) {
        STREAM_ID_MAP e{};
        e.stream_id = m.streamId;
        e.dwMediaSampleContent =
            m.content == tvx::ps::PsContent::PesStream ? MPEG2_PROGRAM_PES_STREAM : MPEG2_PROGRAM_ELEMENTARY_STREAM;
        e.ulSubstreamFilterValue = m.filterSubstream ? m.substream : SUBSTREAM_FILTER_VAL_NONE;
        e.iDataOffset = m.dataOffset;
        out.push_back(e);
    }
    return out;
}

// Takes the queued changes into the cores. With the receive lock held: the
// cores are touched by one thread at a time. Inside a delivery the demuxer
// itself defers them to the end of the packet being handed out.
void CMpeg2Demux::ApplyQueuedOps()
{
    std::vector<Op> ops;
    {
        CAutoLock lock(&m_mapLock);
        // The swap takes the whole queue at once; operations queued during the loop wait for the
        // next call. Order matters: a map followed by an unmap of the same PID must end unmapped.
        ops.swap(m_queue);
    }
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::MapPid: m_ts.Map(op.output, op.pid, op.content); break;
        case Op::UnmapPid: m_ts.Unmap(op.output, op.pid); break;
        case Op::MapStream: m_ps.Map(op.stream); break;
        case Op::UnmapStream: m_ps.Unmap(op.output, op.stream.streamId); break;
        }
    }
}

// ---------------------------------------------------------------------------
// Streaming.

HRESULT CMpeg2Demux::Process(IMediaSample* sample)
{
    BYTE* p = nullptr;
    if (FAILED(sample->GetPointer(&p)) || !p)
        return E_POINTER;
    long len = sample->GetActualDataLength();
    // While this is set, mapping calls made from a peer's Receive on this thread are recognised
    // and applied directly instead of waiting for the next chunk.
    m_streamThread = GetCurrentThreadId();
    ApplyQueuedOps();
    if (sample->IsDiscontinuity() == S_OK) {
        // A break upstream: partial units start over. Times run on (a seek
        // comes with a flush, which starts them over too).
        m_ts.Reset(true);
        m_ps.Reset();
    }
    for (long off = 0; off < len;) {
        size_t n = std::min(kFeedChunk, static_cast<size_t>(len - off));
        if (m_programStream)
            m_ps.Feed(p + off, n);
        else
            m_ts.Feed(p + off, n);
        off += static_cast<long>(n);
        ApplyQueuedOps();
    }
    // Collected packets leave with the input sample they came in, so a slow stream does not hold
    // them back until a buffer is full.
    FlushAllPending();
    m_streamThread = 0;
    return S_OK;
}

// Called by the transport core while it parses. Data for a removed or unconnected pin is dropped
// without being counted.
void CMpeg2Demux::OnData(const tvx::ts::DemuxData& d)
{
    CDemuxOutputPin* pin = OutputById(d.output);
    if (!pin || !pin->IsConnected())
        return;
    HRESULT hr = S_OK;
    switch (d.content) {
    case MapContent::ElementaryStream:
        // A new mapping counts as a break here because the data may belong to another service; the
        // start of a PES packet is the sync point.
        hr = pin->DeliverUnit(d.data, d.size, d.hasTime, d.time, d.discontinuity || d.newMapping, d.unitStart);
        break;
    case MapContent::Psi:
        // Sections go to table parsers, which map PIDs from inside their
        // Receive: on this thread that takes effect after this packet.
        hr = pin->DeliverUnit(d.data, d.size, false, 0, d.discontinuity, true, true);
        break;
    case MapContent::TransportPacket:
    case MapContent::TransportPayload: hr = pin->Append(d.data, d.size, d.discontinuity); break;
    }
    // This counts pieces handed over by the core, not samples sent: a packet that Append merely
    // stores counts as well. Anything but S_OK, S_FALSE included, is a failure.
    ++m_deliveries;
    if (hr != S_OK)
        ++m_deliverFailures;
}

void CMpeg2Demux::OnPsData(const tvx::ps::PsData& d)
{
    CDemuxOutputPin* pin = OutputById(d.output);
    if (!pin || !pin->IsConnected())
        return;
    HRESULT hr = pin->DeliverUnit(d.data, d.size, d.hasTime, d.time, d.discontinuity, true);
    ++m_deliveries;
    if (hr != S_OK)
        ++m_deliverFailures;
}

// The list is copied so that the map lock is free while peers run; they may map PIDs or take locks
// of their own. A failure here raises the failure count without a matching delivery.
void CMpeg2Demux::FlushAllPending()
{
    std::vector<CDemuxOutputPin*> pins;
    {
        CAutoLock lock(&m_mapLock);
        pins = m_outputs;
    }
    for (CDemuxOutputPin* p : pins)
        if (p->IsConnected() && p->FlushPending() != S_OK)
            ++m_deliverFailures;
}

template <class Fn> static void ForConnected(const std::vector<CDemuxOutputPin*>& pins, Fn fn)
{
    for (CDemuxOutputPin* p : pins)
        if (p->IsConnected())
            fn(p);
}

// The order matters: the transport core first releases what it still holds, which can add packets
// to the pins, then the pins are flushed, and end of stream goes last so that no data follows it.
HRESULT CMpeg2Demux::DeliverEndOfStream()
{
    m_streamThread = GetCurrentThreadId();
    ApplyQueuedOps();
    if (!m_programStream)
        m_ts.Flush();
    FlushAllPending();
    m_streamThread = 0;
    std::vector<CDemuxOutputPin*> pins;
    {
        CAutoLock lock(&m_mapLock);
        pins = m_outputs;
    }
    ForConnected(pins, [](CDemuxOutputPin* p) { p->DeliverEndOfStream(); });
    return S_OK;
}

// Only passes the call on. A flush can begin while a delivery is still blocked downstream, so
// clearing parser and pin state is left to DeliverEndFlush.
HRESULT CMpeg2Demux::DeliverBeginFlush()
{
    std::vector<CDemuxOutputPin*> pins;
    {
        CAutoLock lock(&m_mapLock);
        pins = m_outputs;
    }
    ForConnected(pins, [](CDemuxOutputPin* p) { p->DeliverBeginFlush(); });
    return S_OK;
}

HRESULT CMpeg2Demux::DeliverEndFlush()
{
    // Cores and pins are cleared before the peers hear that the flush has ended, so bytes from
    // before it cannot surface afterwards. Reset without an argument also starts the times over,
    // unlike the call in Process.
    m_ts.Reset();
    m_ps.Reset();
    std::vector<CDemuxOutputPin*> pins;
    {
        CAutoLock lock(&m_mapLock);
        pins = m_outputs;
    }
    ForConnected(pins, [](CDemuxOutputPin* p) {
        p->ResetStream();
        p->DeliverEndFlush();
    });
    return S_OK;
}

HRESULT CMpeg2Demux::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    std::vector<CDemuxOutputPin*> pins;
    {
        CAutoLock lock(&m_mapLock);
        pins = m_outputs;
    }
    ForConnected(pins, [&](CDemuxOutputPin* p) { p->DeliverNewSegment(start, stop, rate); });
    return S_OK;
}

STDMETHODIMP CMpeg2Demux::Stop()
{
    HRESULT hr = CBaseFilter::Stop();
    // Wait for a delivery in progress, then start the next run clean.
    CAutoLock lock(&m_receiveLock);
    m_ts.Reset();
    m_ps.Reset();
    return hr;
}

STDMETHODIMP CMpeg2Demux::Pause()
{
    return CBaseFilter::Pause();
}

CMpeg2Demux::Counters CMpeg2Demux::GetCounters()
{
    // The receive lock keeps the figures consistent with each other, at the price of waiting for
    // an input sample in progress.
    CAutoLock lock(&m_receiveLock);
    Counters c;
    c.ts = m_ts.GetStats();
    c.deliveries = m_deliveries;
    c.deliverFailures = m_deliverFailures;
    return c;
}

bool CMpeg2Demux::WaitForDeliveries(DWORD ms)
{
    std::vector<CDemuxOutputPin*> pins;
    {
        CAutoLock lock(&m_mapLock);
        pins = m_outputs;
    }
    const ULONGLONG start = GetTickCount64();
    // The pins share one time budget. With ms = 500, if the first pin takes 300 the next may wait
    // 200. Once the budget is spent, the remaining pins are still checked with a wait of 0, and
    // the first that is not empty ends the call with false.
    for (CDemuxOutputPin* p : pins) {
        const ULONGLONG spent = GetTickCount64() - start;
        const DWORD left = ms == INFINITE ? INFINITE : (spent >= ms ? 0 : DWORD(ms - spent));
        if (!p->WaitQueueEmpty(left))
            return false;
    }
    return true;
}
