// The card's front-end pins (with their mediums) and its crossbar: the
// connectors, the routing, and what reaches each output.
#include "SimCardFilter.h"

#include <cstring>

// --- front-end pins

CSimAnalogPin::CSimAnalogPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* name, PIN_DIRECTION dir,
                             const GUID& major, const GUID& medium, ULONG mediumId, const GUID& category)
    : CSimLinkPin(filter, lock, hr, name, dir, major, GUID_NULL, GUID_NULL), m_category(category)
{
    // This identity is what KsQueryMediums hands out and CheckConnect matches against. Two pins
    // can join when both Set and Id agree; Flags is left out of that comparison.
    m_medium.Set = medium;
    m_medium.Id = mediumId;
    m_medium.Flags = 0;
}

// Adds the two kernel-streaming interfaces and passes other IDs to CSimLinkPin. A peer's
// CheckConnect finds this pin's mediums through the IKsPin answer.
STDMETHODIMP CSimAnalogPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IKsPin))
        return GetInterface(static_cast<IKsPin*>(this), ppv);
    if (IsEqualIID(riid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CSimLinkPin::NonDelegatingQueryInterface(riid, ppv);
}

// Returns one allocated block, a header followed by a single medium. The caller owns it and frees
// it with CoTaskMemFree, as CheckConnect does.
STDMETHODIMP CSimAnalogPin::KsQueryMediums(PKSMULTIPLE_ITEM* list)
{
    if (!list)
        return E_POINTER;
    // Size covers header and payload together: 8 bytes of header and 24 of medium make 32.
    const ULONG size = sizeof(KSMULTIPLE_ITEM) + sizeof(KSPIN_MEDIUM);
    auto* items = static_cast<KSMULTIPLE_ITEM*>(CoTaskMemAlloc(size));
    if (!items)
        return E_OUTOFMEMORY;
    items->Size = size;
    items->Count = 1;
    // items + 1 is the address just past the header, where readers of a KSMULTIPLE_ITEM expect the
    // first element.
    memcpy(items + 1, &m_medium, sizeof m_medium);
    *list = items;
    return S_OK;
}

// Any of the three pointers may be null, and those fields are then skipped. The interface is
// returned zeroed, so only the direction and the medium carry information.
STDMETHODIMP CSimAnalogPin::KsGetCurrentCommunication(KSPIN_COMMUNICATION* communication, KSPIN_INTERFACE* iface,
                                                      KSPIN_MEDIUM* medium)
{
    if (communication)
        *communication = m_dir == PINDIR_OUTPUT ? KSPIN_COMMUNICATION_SOURCE : KSPIN_COMMUNICATION_SINK;
    if (iface)
        memset(iface, 0, sizeof *iface);
    if (medium)
        *medium = m_medium;
    return S_OK;
}

// A kernel connection joins pins of one medium only.
HRESULT CSimAnalogPin::CheckConnect(IPin* pin)
{
    // The base class's own checks come first, so its error code is kept when it refuses the peer.
    HRESULT hr = CSimLinkPin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    // A peer without IKsPin has no medium to compare and is refused.
    IKsPin* ks = nullptr;
    if (FAILED(pin->QueryInterface(IID_IKsPin, reinterpret_cast<void**>(&ks))) || !ks)
        return VFW_E_NO_TRANSPORT;
    PKSMULTIPLE_ITEM items = nullptr;
    hr = ks->KsQueryMediums(&items);
    // The medium list is separately allocated memory, so the interface can be released before the
    // list is read.
    ks->Release();
    bool same = false;
    if (SUCCEEDED(hr) && items) {
        const auto* mediums = reinterpret_cast<const KSPIN_MEDIUM*>(items + 1);
        // One shared medium is enough, and the loop stops at the first match. An empty list leaves
        // same false, which refuses the connection.
        for (ULONG i = 0; i < items->Count && !same; ++i)
            same = IsEqualGUID(mediums[i].Set, m_medium.Set) && mediums[i].Id == m_medium.Id;
        CoTaskMemFree(items);
    }
    return same ? S_OK : VFW_E_NO_TRANSPORT;
}

STDMETHODIMP CSimAnalogPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataLen, DWORD* returned)
{
    return SimPinCategoryGet(m_category, set, id, data, dataLen, returned);
}

// A pin without a category denies the whole property set, whatever the set and id, which agrees
// with what Get answers for it.
STDMETHODIMP CSimAnalogPin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (IsEqualGUID(m_category, GUID_NULL))
        return E_PROP_SET_UNSUPPORTED;
    return SimPinCategorySupported(set, id, support);
}

// The checks run from set to id to buffer, so the error tells a caller how far the request was
// understood. A 15-byte buffer fails because a GUID needs 16; returned is optional and is written
// only on success.
HRESULT SimPinCategoryGet(const GUID& category, REFGUID set, DWORD id, LPVOID data, DWORD dataLen, DWORD* returned)
{
    if (!IsEqualGUID(set, AMPROPSETID_Pin) || IsEqualGUID(category, GUID_NULL))
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (!data || dataLen < sizeof(GUID))
        return E_UNEXPECTED;
    memcpy(data, &category, sizeof category);
    if (returned)
        *returned = sizeof category;
    return S_OK;
}

HRESULT SimPinCategorySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (!support)
        return E_POINTER;
    if (!IsEqualGUID(set, AMPROPSETID_Pin))
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

// --- the crossbar

namespace {

const wchar_t* ConnectorName(long type)
{
    switch (type) {
    case PhysConn_Video_Tuner: return L"Video Tuner";
    case PhysConn_Video_Composite: return L"Video Composite";
    case PhysConn_Video_SVideo: return L"Video SVideo";
    case PhysConn_Video_YRYBY: return L"Video YRYBY";
    case PhysConn_Audio_Tuner: return L"Audio Tuner";
    case PhysConn_Audio_Line: return L"Audio Line";
    default: return L"Unknown";
    }
}

} // namespace

// Inputs: tuner, composite, S-Video (the 4417x and the M630 have component
// video, the M630 a second composite), then tuner audio and line audio;
// outputs: the video decoder and the audio decoder.
void CSimCardFilter::MakeCrossbarPins()
{
    // Order matters here: a position in this vector becomes the crossbar input index that routing,
    // related pins and pin names use.
    std::vector<long> video = {PhysConn_Video_Tuner, PhysConn_Video_Composite, PhysConn_Video_SVideo};
    const std::string family = m_card.family ? m_card.family->keyword : "";
    if (family == "4417x" || family == "m630")
        video.push_back(PhysConn_Video_YRYBY);
    if (family == "m630")
        video.push_back(PhysConn_Video_Composite);
    // The first audio input follows the last video input, so the video count is its index: 3 on a
    // basic card, 4 on the 4417x, 5 on the M630.
    const long audioTuner = static_cast<long>(video.size());
    m_xbarIn.clear();
    for (long type : video) {
        // Related inputs pair picture with sound: the tuner goes with tuner audio, and the other
        // video inputs share line audio right after it.
        const long related = type == PhysConn_Video_Tuner ? audioTuner : audioTuner + 1;
        m_xbarIn.push_back({type, related, L""});
    }
    // In the other direction one index must stand for several, so line audio names input 1, the
    // first composite.
    m_xbarIn.push_back({PhysConn_Audio_Tuner, 0, L""});
    m_xbarIn.push_back({PhysConn_Audio_Line, 1, L""});
    // The index prefix keeps names distinct where a type repeats: the M630 has "1: Video Composite
    // In" and "4: Video Composite In".
    for (size_t i = 0; i < m_xbarIn.size(); ++i)
        m_xbarIn[i].name = std::to_wstring(i) + L": " + ConnectorName(m_xbarIn[i].type) + L" In";
    m_xbarOut = {{PhysConn_Video_VideoDecoder, 1, L"0: Video Decoder Out"},
                 {PhysConn_Audio_AudioDecoder, 0, L"1: Audio Decoder Out"}};
    // Entry n holds the input feeding output n, or -1 for none. The start state shows the tuner
    // with its own sound.
    m_routed = {0, audioTuner};
}

STDMETHODIMP CSimCardFilter::get_PinCounts(long* outputs, long* inputs)
{
    if (!outputs || !inputs)
        return E_POINTER;
    CAutoLock lock(StateLock());
    MakePins();
    *outputs = static_cast<long>(m_xbarOut.size());
    *inputs = static_cast<long>(m_xbarIn.size());
    return S_OK;
}

// S_FALSE means both indexes are valid but the kinds differ. It is a success code, so callers must
// compare with S_OK rather than use SUCCEEDED.
STDMETHODIMP CSimCardFilter::CanRoute(long output, long input)
{
    CAutoLock lock(StateLock());
    MakePins();
    if (output < 0 || output >= static_cast<long>(m_xbarOut.size()) || input < -1 ||
        input >= static_cast<long>(m_xbarIn.size()))
        return E_INVALIDARG;
    // Input -1 stands for disconnecting the output, which is possible for video and audio alike.
    if (input == -1)
        return S_OK;
    // The video connector constants lie below PhysConn_Audio_Tuner, so one comparison sorts a
    // connector into video or audio.
    const bool videoOut = m_xbarOut[output].type < PhysConn_Audio_Tuner;
    const bool videoIn = m_xbarIn[input].type < PhysConn_Audio_Tuner;
    return videoOut == videoIn ? S_OK : S_FALSE;
}

// Changes the table only when CanRoute answers S_OK, but records refused attempts too. On a basic
// card, output 0 with input 3 mixes video and audio: the record reads "Route 0 3 -> refused", the
// old route stays, and S_FALSE is turned into E_FAIL.
STDMETHODIMP CSimCardFilter::Route(long output, long input)
{
    const HRESULT can = CanRoute(output, input);
    CAutoLock lock(StateLock());
    if (can == S_OK)
        m_routed[static_cast<size_t>(output)] = input;
    Record("Route " + std::to_string(output) + " " + std::to_string(input) + (can == S_OK ? " -> ok" : " -> refused"));
    return can == S_OK ? S_OK : can == S_FALSE ? E_FAIL : can;
}

// The result can be -1 after Route has disconnected the output.
STDMETHODIMP CSimCardFilter::get_IsRoutedTo(long output, long* input)
{
    if (!input)
        return E_POINTER;
    CAutoLock lock(StateLock());
    MakePins();
    if (output < 0 || output >= static_cast<long>(m_xbarOut.size()))
        return E_INVALIDARG;
    *input = m_routed[static_cast<size_t>(output)];
    return S_OK;
}

// The related index refers to the same side as the pin asked about: inputs relate to inputs,
// outputs to outputs.
STDMETHODIMP CSimCardFilter::get_CrossbarPinInfo(BOOL isInput, long index, long* related, long* type)
{
    if (!related || !type)
        return E_POINTER;
    CAutoLock lock(StateLock());
    MakePins();
    const std::vector<XbarPin>& pins = isInput ? m_xbarIn : m_xbarOut;
    if (index < 0 || index >= static_cast<long>(pins.size()))
        return E_INVALIDARG;
    *related = pins[static_cast<size_t>(index)].related;
    *type = pins[static_cast<size_t>(index)].type;
    return S_OK;
}

// The connector an input carries: the tuner, a line source, or what an
// upstream crossbar routes to the output our input is connected to.
long CSimCardFilter::InputKindFromPin(long index)
{
    // Entry i of m_linkPins must be the pin of crossbar input i, and the caller must have checked
    // the index.
    const long type = m_xbarIn[static_cast<size_t>(index)].type;
    CBasePin* pin = m_linkPins[static_cast<size_t>(index)].get();
    // GetConnected adds no reference, so peer is not released here, unlike the filter pointer that
    // QueryPinInfo returns.
    if (IPin* peer = pin->GetConnected()) {
        PIN_INFO info{};
        if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) {
            ITvxSimAnalogSource* upstream = nullptr;
            LONG kind = SIM_SOURCE_NONE;
            bool chained = false;
            if (SUCCEEDED(
                    info.pFilter->QueryInterface(__uuidof(ITvxSimAnalogSource), reinterpret_cast<void**>(&upstream)))) {
                // Our input is one of its outputs: its position among them.
                IEnumPins* pins = nullptr;
                // Only output pins are counted, since SourceAt expects an output number. With pins
                // enumerated as in, in, out, out and the peer last, output becomes 1; it stays -1
                // if the peer is not found.
                LONG output = -1, n = 0;
                if (SUCCEEDED(info.pFilter->EnumPins(&pins))) {
                    IPin* p = nullptr;
                    while (pins->Next(1, &p, nullptr) == S_OK) {
                        PIN_DIRECTION dir;
                        p->QueryDirection(&dir);
                        if (dir == PINDIR_OUTPUT) {
                            if (p == peer)
                                output = n;
                            ++n;
                        }
                        p->Release();
                    }
                    pins->Release();
                }
                // When the upstream filter cannot answer, chained stays false and the connector
                // type below decides. A successful answer is used even if it is SIM_SOURCE_NONE.
                chained = output >= 0 && SUCCEEDED(upstream->SourceAt(output, &kind));
                upstream->Release();
            }
            info.pFilter->Release();
            if (chained)
                return kind;
        }
    }
    // Without an upstream answer the connector itself names the source. Component video counts as
    // S-Video, and line audio has no kind of its own; SourceAt settles that case from the video
    // route.
    switch (type) {
    case PhysConn_Video_Tuner:
    case PhysConn_Audio_Tuner: return SIM_SOURCE_TUNER;
    case PhysConn_Video_Composite: return SIM_SOURCE_COMPOSITE;
    case PhysConn_Video_SVideo:
    case PhysConn_Video_YRYBY: return SIM_SOURCE_SVIDEO;
    default: return SIM_SOURCE_NONE;
    }
}

STDMETHODIMP CSimCardFilter::SourceAt(LONG output, LONG* kind)
{
    if (!kind)
        return E_POINTER;
    CAutoLock lock(StateLock());
    MakePins();
    if (output < 0 || output >= static_cast<LONG>(m_xbarOut.size()))
        return E_INVALIDARG;
    const long input = m_routed[static_cast<size_t>(output)];
    if (input < 0) {
        *kind = SIM_SOURCE_NONE;
        return S_OK;
    }
    // Line audio is the sound of the line source the video output shows.
    if (m_xbarIn[static_cast<size_t>(input)].type == PhysConn_Audio_Line) {
        // With video on composite, line audio reports composite. With video on the tuner or
        // disconnected it reports none, because the line input does not carry the tuner's sound.
        const long video = m_routed[0];
        const long v = video >= 0 ? InputKindFromPin(video) : static_cast<long>(SIM_SOURCE_NONE);
        *kind = v == SIM_SOURCE_COMPOSITE || v == SIM_SOURCE_SVIDEO ? v : static_cast<long>(SIM_SOURCE_NONE);
        return S_OK;
    }
    *kind = InputKindFromPin(input);
    return S_OK;
}
