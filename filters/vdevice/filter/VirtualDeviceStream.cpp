/*
 * Pushes a transport stream file block by block into the graph and carries out seeks on the
 * streaming thread. On connecting to a demultiplexer it creates that filter's output pins. A new
 * thread arms the start position, the start of the buffer loop applies it, and FillBuffer and
 * Deliver then run in turn for each sample. A seek call only stores a target: FillBuffer turns it
 * into a read position, and Deliver sets it pending again if a flush dropped the first sample
 * after it. The streaming state is shared under m_pinLock, while the connection methods that lock
 * use the filter's lock.
 */
#include "VirtualDeviceFilter.h"

#include "VDevMediaTypes.h"
#include "VDevSettings.h"

#include <bdaiface.h>
#include <bdatypes.h>

#include <algorithm>

using namespace tvx::vdev;

namespace {

constexpr LONG kBufferSize = 65536;
const ULONG kPsiPids[] = {0x00, 0x10, 0x11, 0x12, 0x13, 0x14};

struct DemuxPinSpec {
    const wchar_t* name;
    vdev::DemuxPin kind;
    bool mirror; // only with PinMirror
    bool psi;    // the PSI PIDs are mapped on it
};
// Without PinMirror the rows give four pins, with it six: Audio1 and Video1 are added.
const DemuxPinSpec kDemuxPins[] = {
    {L"Audio", vdev::DemuxPin::Audio, false, false}, {L"Audio1", vdev::DemuxPin::Audio, true, false},
    {L"Video", vdev::DemuxPin::Video, false, false}, {L"Video1", vdev::DemuxPin::Video, true, false},
    {L"1", vdev::DemuxPin::Sections, false, true},   {L"Teletext", vdev::DemuxPin::Teletext, false, false},
};

bool GraphHasFilter(IFilterGraph* graph, REFCLSID clsid)
{
    if (!graph)
        return false;
    IEnumFilters* filters = nullptr;
    if (FAILED(graph->EnumFilters(&filters)) || !filters)
        return false;
    bool found = false;
    IBaseFilter* f = nullptr;
    // Next hands out a reference with each filter, so the release at the end of the body also runs
    // for the match that ends the loop.
    while (!found && filters->Next(1, &f, nullptr) == S_OK) {
        CLSID id;
        if (SUCCEEDED(f->GetClassID(&id)) && IsEqualCLSID(id, clsid))
            found = true;
        f->Release();
    }
    filters->Release();
    return found;
}

} // namespace

CVirtualDeviceStream::CVirtualDeviceStream(HRESULT* hr, CVirtualDeviceFilter* filter)
    : CSourceStream(L"Virtual Device Stream", hr, filter, L"MPEG2 Transport"), m_pFilterVD(filter)
{
    // Our one type first: a demultiplexer's input also takes others.
    m_bTryMyTypesFirst = true;
}

CVirtualDeviceStream::~CVirtualDeviceStream() = default;

HRESULT CVirtualDeviceStream::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    // The end of the list is answered before the pointer is checked, so a position past the first
    // needs no valid mt.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!mt)
        return E_POINTER;
    vdev::TransportStreamType(mt);
    return S_OK;
}

HRESULT CVirtualDeviceStream::CheckMediaType(const CMediaType* mt)
{
    return mt ? S_OK : E_POINTER;
}

HRESULT CVirtualDeviceStream::SetMediaType(const CMediaType* mt)
{
    CAutoLock lock(m_pFilterVD->FilterLockVD());
    CSourceStream::SetMediaType(mt);
    return S_OK;
}

HRESULT CVirtualDeviceStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request)
        return E_POINTER;
    CAutoLock lock(m_pFilterVD->FilterLockVD());
    request->cBuffers = 2;
    request->cbBuffer = kBufferSize;
    // An alignment already requested by the peer is kept; only a missing one becomes 1.
    if (request->cbAlign <= 0)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less than was asked, so the connection fails on the
    // actual size.
    return actual.cbBuffer < kBufferSize ? E_FAIL : S_OK;
}

// Works pin by pin: a pin that cannot be created is skipped and the others are still tried. No
// failure is reported, so CompleteConnect goes on either way.
void CVirtualDeviceStream::CreateDemuxPins(IBaseFilter* filter)
{
    IMpeg2Demultiplexer* demux = nullptr;
    if (FAILED(filter->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&demux))))
        return;
    for (const DemuxPinSpec& spec : kDemuxPins) {
        if (spec.mirror && !m_pFilterVD->PinMirror())
            continue;
        CMediaType mt;
        vdev::DemuxPinType(spec.kind, &mt);
        IPin* pin = nullptr;
        if (FAILED(demux->CreateOutputPin(&mt, const_cast<LPWSTR>(spec.name), &pin)) || !pin)
            continue;
        if (spec.psi) {
            IMPEG2PIDMap* map = nullptr;
            if (SUCCEEDED(pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)))) {
                for (ULONG pid : kPsiPids)
                    map->MapPID(1, &pid, MEDIA_MPEG2_PSI);
                map->Release();
            }
        }
        pin->Release();
    }
    demux->Release();
}

HRESULT CVirtualDeviceStream::CompleteConnect(IPin* receivePin)
{
    if (!receivePin)
        return E_POINTER;
    CAutoLock lock(m_pFilterVD->FilterLockVD());
    PIN_INFO info{};
    // QueryPinInfo adds a reference to pFilter, which each way out below has to release.
    IBaseFilter* peer = SUCCEEDED(receivePin->QueryPinInfo(&info)) ? info.pFilter : nullptr;
    IMpeg2Demultiplexer* demux = nullptr;
    bool isDemux = peer && SUCCEEDED(peer->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&demux)));
    // The interface only answers whether the peer is a demultiplexer; CreateDemuxPins queries its
    // own.
    if (demux)
        demux->Release();
    if (isDemux) {
        CreateDemuxPins(peer);
    } else if (GraphHasFilter(m_pFilterVD->GetFilterGraph(), vdev::kClsidMpeg2Demultiplexer)) {
        // The stream goes to the demultiplexer of the graph, not past it.
        if (peer)
            peer->Release();
        return E_INVALIDARG;
    }
    if (peer)
        peer->Release();
    return CSourceStream::CompleteConnect(receivePin);
}

// Adapts the time each sample spans to the renderer's report, where a proportion of 1000 means no
// change. A step of 4 ms becomes 8 at 500 and 2 at 2000. The result stays within 1 to 1000 ms,
// since a step of 0 could never grow again by multiplication.
STDMETHODIMP CVirtualDeviceStream::Notify(IBaseFilter*, Quality q)
{
    CAutoLock lock(&m_pinLock);
    if (q.Proportion <= 0) {
        m_stepMs = 1000;
    } else {
        LONGLONG step = static_cast<LONGLONG>(m_stepMs) * 1000 / q.Proportion;
        m_stepMs = static_cast<LONG>(std::min<LONGLONG>(1000, std::max<LONGLONG>(1, step)));
    }
    // Lateness moves the clock of the coming samples ahead, so their time stamps catch up.
    if (q.Late > 0)
        m_running += q.Late;
    return S_OK;
}

void CVirtualDeviceStream::SetStartPosition(LONGLONG position)
{
    CAutoLock lock(&m_pinLock);
    // A position outside the file is ignored and the earlier one stays in force.
    if (position >= 0 && position < m_pFilterVD->FileSize())
        m_start = position;
}

LONGLONG CVirtualDeviceStream::StartPosition()
{
    CAutoLock lock(&m_pinLock);
    return m_start;
}

void CVirtualDeviceStream::SetSeekTarget(REFERENCE_TIME target)
{
    CAutoLock lock(&m_pinLock);
    // A second target set before the next FillBuffer replaces the first.
    m_target = target;
    m_state = kSeekPending;
}

int CVirtualDeviceStream::SeekState()
{
    CAutoLock lock(&m_pinLock);
    return m_state;
}

LONG CVirtualDeviceStream::TimeStep()
{
    CAutoLock lock(&m_pinLock);
    return m_stepMs;
}

REFERENCE_TIME CVirtualDeviceStream::RunningTime()
{
    CAutoLock lock(&m_pinLock);
    return m_running;
}

HRESULT CVirtualDeviceStream::OnThreadCreate()
{
    CAutoLock lock(&m_pinLock);
    m_running = 0;
    m_stepMs = 1;
    m_startPending = true;
    return S_OK;
}

HRESULT CVirtualDeviceStream::OnThreadStartPlay()
{
    // The buffer loop starts again after each pause and run command (a seek
    // sends both); only a new thread starts from the start position.
    CAutoLock lock(&m_pinLock);
    if (m_startPending) {
        m_pFilterVD->SetReadPosition(m_start);
        m_startPending = false;
    }
    return S_OK;
}

HRESULT CVirtualDeviceStream::FillBuffer(IMediaSample* sample)
{
    CAutoLock lock(&m_pinLock);
    m_fillEdges = m_flushEdges;
    bool jumped = false;
    if (m_state == kSeekPending) {
        // The file's start needs no search, so this works without a known duration; a later target
        // is dropped when there is none.
        if (m_target <= 0) {
            m_pFilterVD->SetReadPosition(0);
            jumped = true;
        } else if (m_pFilterVD->Duration() > 0) {
            bool haveBuffer = true;
            try {
                m_work.resize(static_cast<size_t>(m_pFilterVD->BlockSize()));
            } catch (const std::bad_alloc&) {
                // Without memory for the search the seek is given up and reading goes on where it
                // was.
                haveBuffer = false;
            }
            if (haveBuffer) {
                SeekPosition s = m_pFilterVD->Search(m_target, m_work);
                if (s.outcome == SeekOutcome::Failed) {
                    vdev::Trace("Seek fail\n");
                } else {
                    m_pFilterVD->SetReadPosition(s.position);
                    jumped = true;
                }
            }
        }
    }
    // Cleared whatever the outcome, so a failed search is not repeated for each sample. m_target
    // keeps its value, which lets Deliver renew the seek by the state alone.
    m_state = kNormal;

    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return E_POINTER;
    // The sample may hold more than a block; reading one block at most keeps to the scan's block
    // size.
    size_t want = static_cast<size_t>(std::min<LONG>(sample->GetSize(), m_pFilterVD->BlockSize()));
    size_t got = m_pFilterVD->ReadBlock(data, want);
    if (got == 0)
        return S_FALSE; // end of the file: end of stream downstream
    sample->SetActualDataLength(static_cast<LONG>(got));
    REFERENCE_TIME start = m_running;
    // Reference time counts 100 ns units, 10000 to the millisecond: at a step of 1 the samples run
    // 0 to 10000, 10000 to 20000 and so on.
    m_running += static_cast<REFERENCE_TIME>(m_stepMs) * 10000;
    REFERENCE_TIME stop = m_running;
    sample->SetTime(&start, &stop);
    sample->SetDiscontinuity(jumped ? TRUE : FALSE);
    // Marks the sample for Deliver, which compares the pointer to recognise the first one after a
    // jump.
    m_seekSample = jumped ? sample : nullptr;
    return S_OK;
}

HRESULT CVirtualDeviceStream::Deliver(IMediaSample* sample)
{
    // The flush count is taken before and after delivery, because a flush can begin while the base
    // class is blocked downstream. An odd count means that a flush is on.
    unsigned filled, before = m_flushEdges;
    {
        CAutoLock lock(&m_pinLock);
        filled = m_fillEdges;
    }
    // A sample filled while a seek's flush was on, or before it, holds data
    // from before the seek: it is not delivered.
    bool stale = (filled & 1) || filled != before;
    // Any result other than S_OK ends the base class's buffer loop, so a stale sample also stops
    // the loop until the next command.
    HRESULT hr = stale ? S_FALSE : CSourceStream::Deliver(sample);
    unsigned after = m_flushEdges;
    CAutoLock lock(&m_pinLock);
    // The first sample after a seek, dropped for the seek's own flush: search
    // again when streaming goes on, or the seek would be lost.
    bool flushed = stale || (after & 1) || before != after;
    // A refusal without a flush does not renew the seek, and a newer seek already pending is left
    // as it is.
    if (hr != S_OK && flushed && sample == m_seekSample && m_state == kNormal)
        m_state = kSeekPending;
    m_seekSample = nullptr;
    return hr;
}
