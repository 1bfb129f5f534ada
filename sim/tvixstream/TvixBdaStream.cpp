/*
 * Cuts incoming transport data into whole 188-byte packets and copies them to every connected
 * output pin. Process feeds each sample to m_framer, whose callback appends finished packets to
 * m_packets, and that buffer then goes to each output's DeliverPackets. Process and
 * DeliverEndOfStream clear the buffer before they use the framer, so it holds the packets of one
 * call. m_pinsLock guards the output list, which grows as outputs get connected, and Stop takes
 * m_receiveLock before it resets the framer.
 */
#include "TvixBdaStream.h"
#include "PinList.h"
#include "SimMediaTypes.h"
#include "StreamInputPin.h"
#include "TvixOutsideInterfaces.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// 65,612 bytes, the smallest multiple of 188 above 64 KiB, so a full buffer ends on a packet
// boundary.
constexpr long kBufferBytes = 188 * 349;
constexpr long kBuffers = 8;

// Input and output pins share this test. GUID_NULL lets through a peer that names the stream major
// type but no subtype.
bool IsTransportType(const CMediaType* mt)
{
    const GUID& sub = *mt->Subtype();
    return IsEqualGUID(*mt->Type(), MEDIATYPE_Stream) &&
           (IsEqualGUID(sub, MEDIASUBTYPE_MPEG2_TRANSPORT) || IsEqualGUID(sub, kTvxSubtypeBdaTransport) ||
            IsEqualGUID(sub, GUID_NULL));
}

const AMOVIESETUP_MEDIATYPE kTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT}};
// The last flag of each entry, bMany, is TRUE for the output because EnsureFreeOutput can add more
// of them. The pin count in g_TvixBdaStreamSetup must match this array.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, TRUE, &CLSID_NULL, nullptr, 1, kTypes}};
} // namespace

// MERIT_DO_NOT_USE keeps automatic graph building from picking this filter, so a graph has to add
// it explicitly.
const AMOVIESETUP_FILTER g_TvixBdaStreamSetup = {&CLSID_TvixBdaStream, L"Telvix BDA Stream", MERIT_DO_NOT_USE, 2,
                                                 kPins};

class CBdaStreamInputPin : public CStreamInputPin<CTvixBdaStream> {
public:
    CBdaStreamInputPin(CTvixBdaStream* f, HRESULT* hr)
        : CStreamInputPin(L"stream input", f, f->FilterLockPtr(), hr, L"Input", IsTransportType)
    {}
};

CBdaStreamOutputPin::CBdaStreamOutputPin(CTvixBdaStream* filter, HRESULT* hr, const wchar_t* name)
    : CBaseOutputPin(L"stream output", filter, filter->FilterLockPtr(), hr, name), m_stream(filter)
{}

// The id equals the pin name, which CBaseFilter::FindPin compares against. The string is a copy
// that the caller frees with CoTaskMemFree.
STDMETHODIMP CBdaStreamOutputPin::QueryId(LPWSTR* id)
{
    return AMGetWideString(Name(), id);
}

HRESULT CBdaStreamOutputPin::CheckMediaType(const CMediaType* mt)
{
    return IsTransportType(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBdaStreamOutputPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Stream);
    mt->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
    mt->SetSampleSize(kBufferBytes);
    return S_OK;
}

HRESULT CBdaStreamOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // The request arrives with the downstream pin's wishes, which are raised to these minimums but
    // not lowered.
    request->cBuffers = std::max(request->cBuffers, kBuffers);
    request->cbBuffer = std::max(request->cbBuffer, kBufferBytes);
    request->cbAlign = std::max(request->cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may grant less than was asked. That is accepted as long as one packet fits in a
    // buffer.
    return actual.cbBuffer >= 188 ? S_OK : E_FAIL;
}

HRESULT CBdaStreamOutputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
    // The base class has already recorded the peer here, so EnsureFreeOutput counts this pin as
    // taken.
    if (SUCCEEDED(hr))
        m_stream->EnsureFreeOutput();
    return hr;
}

HRESULT CBdaStreamOutputPin::Active()
{
    // Set before the base class commits the allocator, so the first delivery after a start carries
    // the mark.
    m_nextDiscontinuity = true;
    return CBaseOutputPin::Active();
}

HRESULT CBdaStreamOutputPin::DeliverPackets(const BYTE* data, size_t size, bool discontinuity,
                                            const REFERENCE_TIME* start)
{
    // The pending mark is used up by this call even if the delivery fails.
    bool mark = discontinuity || m_nextDiscontinuity;
    m_nextDiscontinuity = false;
    return DeliverInBuffers(this, data, size, 188, start, mark, true, true);
}

CUnknown* CTvixBdaStream::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    auto* f = new (std::nothrow) CTvixBdaStream(outer, hr);
    if (!f)
        *hr = E_OUTOFMEMORY;
    return f;
}

CTvixBdaStream::CTvixBdaStream(IUnknown* outer, HRESULT* hr)
    : CBaseFilter(L"Telvix BDA Stream", outer, &m_filterLock, CLSID_TvixBdaStream, hr),
      m_framer([this](const uint8_t* p) { m_packets.insert(m_packets.end(), p, p + 188); })
{
    m_input = new (std::nothrow) CBdaStreamInputPin(this, hr);
    // Both names exist from the start; later ones come from EnsureFreeOutput. A failed allocation
    // shows up below as a list shorter than two.
    for (const wchar_t* name : {L"Output", L"Output2"}) {
        auto* pin = new (std::nothrow) CBdaStreamOutputPin(this, hr, name);
        if (pin)
            m_outputs.push_back(pin);
    }
    if ((!m_input || m_outputs.size() != 2) && hr)
        *hr = E_OUTOFMEMORY;
}

// Pins pass their reference counts on to the filter, so no pin is still referenced when the filter
// deletes them here.
CTvixBdaStream::~CTvixBdaStream()
{
    delete m_input;
    for (CBdaStreamOutputPin* p : m_outputs)
        delete p;
}

const AMOVIESETUP_FILTER* CTvixBdaStream::GetSetupData()
{
    return &g_TvixBdaStreamSetup;
}

int CTvixBdaStream::GetPinCount()
{
    return PinListCount(&m_pinsLock, m_outputs);
}

CBasePin* CTvixBdaStream::GetPin(int n)
{
    return PinListAt(&m_pinsLock, m_input, m_outputs, n);
}

// Returns a copy so that m_pinsLock is not held during downstream calls, which can block. The
// pointers stay valid because pins are deleted only in the destructor.
std::vector<CBdaStreamOutputPin*> CTvixBdaStream::Outputs()
{
    CAutoLock lock(&m_pinsLock);
    return m_outputs;
}

void CTvixBdaStream::EnsureFreeOutput()
{
    CAutoLock lock(&m_pinsLock);
    for (CBdaStreamOutputPin* p : m_outputs)
        if (!p->IsConnected())
            return;
    wchar_t name[32];
    // Outputs are not removed while the filter lives, so size + 1 is an unused number: with two
    // connected outputs the new one is "Output3".
    swprintf(name, 32, L"Output%u", static_cast<unsigned>(m_outputs.size() + 1));
    HRESULT hr = S_OK;
    auto* pin = new (std::nothrow) CBdaStreamOutputPin(this, &hr, name);
    if (!pin)
        return;
    m_outputs.push_back(pin);
    // Makes open pin enumerators report that they are out of date, so the graph finds the new pin.
    IncrementPinVersion();
}

HRESULT CTvixBdaStream::Process(IMediaSample* sample)
{
    BYTE* p = nullptr;
    if (FAILED(sample->GetPointer(&p)) || !p)
        return E_POINTER;
    bool discontinuity = sample->IsDiscontinuity() == S_OK;
    // Bytes held from before the gap must not be joined with those after it into one packet.
    if (discontinuity)
        m_framer.Reset();
    REFERENCE_TIME start = 0, stop = 0;
    // A sample with a start but no stop time also counts as timed, since GetTime then returns a
    // success code.
    bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    m_packets.clear();
    m_framer.Feed(p, static_cast<size_t>(std::max(0L, sample->GetActualDataLength())));
    if (m_packets.empty())
        return S_OK;
    // Results are ignored, so an output that fails does not keep the packets from the others.
    for (CBdaStreamOutputPin* out : Outputs())
        if (out->IsConnected())
            out->DeliverPackets(m_packets.data(), m_packets.size(), discontinuity, timed ? &start : nullptr);
    return S_OK;
}

HRESULT CTvixBdaStream::DeliverEndOfStream()
{
    m_packets.clear();
    // Packets the framer still held go out before each output gets its end of stream.
    m_framer.Flush();
    for (CBdaStreamOutputPin* out : Outputs()) {
        if (!out->IsConnected())
            continue;
        if (!m_packets.empty())
            out->DeliverPackets(m_packets.data(), m_packets.size(), false, nullptr);
        out->DeliverEndOfStream();
    }
    return S_OK;
}

HRESULT CTvixBdaStream::DeliverBeginFlush()
{
    for (CBdaStreamOutputPin* out : Outputs())
        if (out->IsConnected())
            out->DeliverBeginFlush();
    return S_OK;
}

HRESULT CTvixBdaStream::DeliverEndFlush()
{
    // Drops partial data from before the flush before downstream is told that new data may follow.
    m_framer.Reset();
    for (CBdaStreamOutputPin* out : Outputs())
        if (out->IsConnected())
            out->DeliverEndFlush();
    return S_OK;
}

HRESULT CTvixBdaStream::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    for (CBdaStreamOutputPin* out : Outputs())
        if (out->IsConnected())
            out->DeliverNewSegment(start, stop, rate);
    return S_OK;
}

STDMETHODIMP CTvixBdaStream::Stop()
{
    // The base class goes first: it deactivates the pins, which releases a thread waiting for an
    // output buffer. Waiting for m_receiveLock before that could deadlock.
    HRESULT hr = CBaseFilter::Stop();
    CAutoLock lock(&m_receiveLock);
    m_framer.Reset();
    return hr;
}
