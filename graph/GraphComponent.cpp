/*
 * Gives graph parts their common tools: adding and removing filters, finding pins and devices,
 * linking pins and taking chains of filters apart. Much of this rests on two helpers: CollectPins
 * takes a referenced snapshot of a filter's pins, and FirstPin picks from it by direction and a
 * test. Methods that add, link or render accept only S_OK from DirectShow, so other success codes
 * count as failure. Pins and filters handed back carry a reference that the caller must release.
 */
#include "GraphComponent.h"

#include <bdaiface.h>
#include <bdatypes.h>
#include <ks.h>
#include <ksmedia.h>
#include <olectl.h>
#include <cwchar>
#include <vector>

#include "DsComPtr.h"
#include "TvxOutsideIds.h"

namespace {

constexpr int FILTER_NAME_CHARS = 512;
constexpr int PIN_NAME_CHARS = 260;
// Batch size for reading and unmapping PIDs, not a limit on how many UnmapAllPids removes.
constexpr ULONG MAX_UNMAPPED_PIDS = 20;

// Narrow text in the ANSI code page to wide, cut to the buffer; false for no
// text.
bool ToWide(const char* text, wchar_t* out, int cch)
{
    if (!text || !out || cch <= 0)
        return false;
    out[0] = L'\0';
    // The length -1 includes the terminator, so even an empty text converts to one character and
    // does not look like the 0 that signals failure.
    int len = MultiByteToWideChar(CP_ACP, 0, text, -1, out, cch);
    if (len == 0) {
        // Too long for the buffer: take what fits.
        len = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (len <= 0)
            return false;
        std::vector<wchar_t> full(static_cast<size_t>(len));
        MultiByteToWideChar(CP_ACP, 0, text, -1, full.data(), len);
        wcsncpy(out, full.data(), static_cast<size_t>(cch) - 1);
        out[cch - 1] = L'\0';
    }
    return true;
}

void ToNarrow(const wchar_t* text, char* out, int cch)
{
    if (!out || cch <= 0)
        return;
    out[0] = '\0';
    // A failed conversion, for instance of a name too long for the buffer, gives 0; the last byte
    // is then zeroed so that the buffer still ends as a string.
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, cch, nullptr, nullptr) == 0)
        out[cch - 1] = '\0';
}

using PinList = std::vector<TvxComPtr<IPin>>;

// Every pin of a filter, referenced; empty when the enumeration fails.
HRESULT CollectPins(IBaseFilter* filter, PinList& pins)
{
    TvxComPtr<IEnumPins> pinEnum;
    HRESULT hr = filter->EnumPins(pinEnum.Put());
    // Success codes other than S_OK and a null enumerator become E_FAIL, so callers can test for
    // S_OK alone.
    if (hr != S_OK || !pinEnum)
        return FAILED(hr) ? hr : E_FAIL;
    IPin* pin = nullptr;
    while (pinEnum->Next(1, &pin, nullptr) == S_OK)
        pins.push_back(TvxComPtr<IPin>::Adopt(pin));
    return S_OK;
}

bool PinDirectionIs(IPin* pin, PIN_DIRECTION dir)
{
    PIN_DIRECTION actual;
    // A pin whose direction cannot be read matches neither direction, and actual is not looked at
    // unless the query filled it.
    return pin->QueryDirection(&actual) == S_OK && actual == dir;
}

// Only a pin that says so is unconnected; no pin or another error counts as
// connected.
bool PinIsFree(IPin* pin)
{
    if (!pin)
        return false;
    TvxComPtr<IPin> other;
    const HRESULT hr = pin->ConnectedTo(other.Put());
    return hr == VFW_E_NOT_CONNECTED;
}

// The first pin of the direction that the test accepts, referenced; the
// index counts every pin enumerated before it (-1 when none is found).
template <class Accept> IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION dir, int* index, Accept accept)
{
    if (index)
        *index = -1;
    PinList pins;
    if (!filter || CollectPins(filter, pins) != S_OK)
        return nullptr;
    // The index counts pins of both directions: with two inputs listed before one output, a search
    // for an output gives index 2.
    for (size_t i = 0; i < pins.size(); ++i) {
        if (!PinDirectionIs(pins[i], dir) || !accept(pins[i]))
            continue;
        if (index)
            *index = static_cast<int>(i);
        // Detach passes this pin's reference to the caller, while the other pins are released with
        // the vector.
        return pins[i].Detach();
    }
    return nullptr;
}

// The filter name a graph knows the filter by; empty when unreadable.
void GraphNameOf(IBaseFilter* filter, wchar_t* out)
{
    out[0] = L'\0';
    FILTER_INFO info = {};
    if (filter && filter->QueryFilterInfo(&info) == S_OK) {
        // QueryFilterInfo adds a reference to the graph; without adopting it here, each name
        // lookup would leak one.
        const auto graph = TvxComPtr<IFilterGraph>::Adopt(info.pGraph);
        wcsncpy(out, info.achName, MAX_FILTER_NAME - 1);
        out[MAX_FILTER_NAME - 1] = L'\0';
    }
}

// Exact, case-sensitive comparison; a pin whose info cannot be read matches no name.
bool PinNameIs(IPin* pin, const wchar_t* name)
{
    PIN_INFO info = {};
    if (pin->QueryPinInfo(&info) != S_OK)
        return false;
    const auto owner = TvxComPtr<IBaseFilter>::Adopt(info.pFilter);
    return wcscmp(info.achName, name) == 0;
}

bool OffersMajorType(IPin* pin, const GUID& majorType)
{
    TvxComPtr<IEnumMediaTypes> types;
    if (pin->EnumMediaTypes(types.Put()) != S_OK || !types)
        return false;
    bool found = false;
    AM_MEDIA_TYPE* type = nullptr;
    while (!found && types->Next(1, &type, nullptr) == S_OK) {
        found = type->majortype == majorType;
        // Each enumerated type is freed, the matching one included, because the enumerator
        // allocates it for the caller.
        DeleteMediaType(type);
    }
    return found;
}

} // namespace

CGraphComponent::CGraphComponent(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : m_pBuilder(pBuilder), m_pGraph(pGraph), m_bHasGraph(pGraph ? 1 : 0)
{}

CGraphComponent::~CGraphComponent()
{
    // The manager owns the graph objects and outlives its components.
    m_pBuilder = nullptr;
    m_pGraph = nullptr;
    m_bHasGraph = 0;
}

// The base class makes no links itself: connecting reports 0, disconnecting has nothing to undo
// and reports 1, and commands are answered with 0.
int CGraphComponent::Connect(CGraphComponent*)
{
    return 0;
}
int CGraphComponent::Disconnect()
{
    return 1;
}
int CGraphComponent::Command(int32_t, void*)
{
    return 0;
}
int32_t CGraphComponent::GetStatus()
{
    return m_nStatus;
}

int CGraphComponent::AddFilter(IBaseFilter* pFilter, const char* pszName)
{
    if (!m_pGraph || !pFilter)
        return 0;
    wchar_t name[FILTER_NAME_CHARS];
    // A null name is passed on as an empty one instead of failing the call.
    if (!ToWide(pszName ? pszName : "", name, FILTER_NAME_CHARS))
        return 0;
    const HRESULT hr = m_pGraph->AddFilter(pFilter, name);
    if (hr == S_OK)
        return 1;
    // Accepted under a changed name: one name is never present twice.
    if (SUCCEEDED(hr))
        m_pGraph->RemoveFilter(pFilter);
    return 0;
}

// Creates the device's filter and adds it under its FriendlyName, or under an empty name if that
// property cannot be read. The caller owns the returned reference, which is separate from the one
// the graph holds.
IBaseFilter* CGraphComponent::AddFilterFromMoniker(IMoniker* pMoniker)
{
    if (!m_pGraph || !pMoniker)
        return nullptr;
    wchar_t name[FILTER_NAME_CHARS] = L"";
    TvxComPtr<IPropertyBag> bag;
    if (pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()) == S_OK && bag) {
        VARIANT value;
        VariantInit(&value);
        if (bag->Read(L"FriendlyName", &value, nullptr) == S_OK && value.vt == VT_BSTR && value.bstrVal) {
            wcsncpy(name, value.bstrVal, FILTER_NAME_CHARS - 1);
            name[FILTER_NAME_CHARS - 1] = L'\0';
        }
        // Cleared whatever type Read delivered, since a string value owns memory that would
        // otherwise leak.
        VariantClear(&value);
    }
    TvxComPtr<IBaseFilter> filter;
    if (pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()) != S_OK || !filter)
        return nullptr;
    const HRESULT hr = m_pGraph->AddFilter(filter, name);
    // The same rule as in AddFilter: a second device with a FriendlyName already in the graph is
    // accepted under a changed name, then taken out again and reported as null.
    if (hr != S_OK) {
        if (SUCCEEDED(hr))
            m_pGraph->RemoveFilter(filter);
        return nullptr;
    }
    return filter.Detach();
}

int CGraphComponent::CreateFilter(REFCLSID clsid, IBaseFilter** ppSlot, const char* pszName)
{
    // The slot must be empty, so that a filter already held there is not overwritten and its
    // reference lost.
    if (!m_pGraph || !ppSlot || *ppSlot)
        return 0;
    TvxComPtr<IBaseFilter> filter;
    if (!CreateFilterInstance(clsid, filter.Put()))
        return 0;
    // The slot is filled only after the graph has accepted the filter; on failure the local
    // pointer drops the new instance and the slot stays null.
    if (!AddFilter(filter, pszName))
        return 0;
    *ppSlot = filter.Detach();
    return 1;
}

// Creates an in-process filter without adding it to a graph, so it works without m_pGraph. The
// slot is null again after a failed creation.
int CGraphComponent::CreateFilterInstance(REFCLSID clsid, IBaseFilter** ppSlot)
{
    if (!ppSlot || *ppSlot)
        return 0;
    if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(ppSlot)) !=
        S_OK) {
        *ppSlot = nullptr;
        return 0;
    }
    return *ppSlot ? 1 : 0;
}

IBaseFilter* CGraphComponent::GetDownstreamFilter(IBaseFilter* pFilter)
{
    if (!pFilter)
        return nullptr;
    PinList pins;
    if (CollectPins(pFilter, pins) != S_OK)
        return nullptr;
    for (const auto& pin : pins) {
        TvxComPtr<IPin> other;
        if (pin->ConnectedTo(other.Put()) != S_OK || !other)
            continue;
        // A peer that is an input pin means this pin is an output, so the peer's filter lies
        // downstream. Only the first such link is followed.
        if (PinDirectionIs(other, PINDIR_INPUT)) {
            PIN_INFO info = {};
            // The filter reference from QueryPinInfo goes straight to the caller, who must release
            // it.
            return other->QueryPinInfo(&info) == S_OK ? info.pFilter : nullptr;
        }
    }
    return nullptr;
}

// Gives up the graph's hold on the filter only; a reference the caller keeps stays valid.
int CGraphComponent::RemoveFilter(IBaseFilter* pFilter)
{
    if (!m_pGraph || !pFilter)
        return 0;
    return m_pGraph->RemoveFilter(pFilter) == S_OK ? 1 : 0;
}

// Gives 1 for a filter joined to a graph, 0 for one outside, and -1 for a null filter or a failed
// query. The graph is not compared with m_pGraph, and -1 is non-zero too, so test for 1
// explicitly.
int CGraphComponent::IsFilterInGraph(IBaseFilter* pFilter)
{
    if (!pFilter)
        return -1;
    FILTER_INFO info = {};
    if (pFilter->QueryFilterInfo(&info) != S_OK)
        return -1;
    const auto graph = TvxComPtr<IFilterGraph>::Adopt(info.pGraph);
    return graph ? 1 : 0;
}

// Returns the first match in the graph's enumeration order with a reference for the caller. E_FAIL
// means the search could not run, VFW_E_NOT_FOUND that it ran without a match; the out pointer is
// null in both cases once it has been checked.
HRESULT CGraphComponent::FindFilterByClsid(REFCLSID clsid, IBaseFilter** ppFilter)
{
    if (!ppFilter)
        return E_FAIL;
    *ppFilter = nullptr;
    if (!m_pGraph)
        return E_FAIL;
    TvxComPtr<IEnumFilters> filters;
    if (m_pGraph->EnumFilters(filters.Put()) != S_OK || !filters)
        return E_FAIL;
    TvxComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
        CLSID id;
        if (filter->GetClassID(&id) == S_OK && IsEqualCLSID(id, clsid)) {
            *ppFilter = filter.Detach();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

IPin* CGraphComponent::FindPin(IBaseFilter* pFilter, BOOL bInput, const char* pszName, int* pIndex)
{
    wchar_t name[PIN_NAME_CHARS];
    if (pszName && !ToWide(pszName, name, PIN_NAME_CHARS)) {
        if (pIndex)
            *pIndex = -1;
        return nullptr;
    }
    // Without a name the first pin of the direction is taken, whether it is connected or not.
    return FirstPin(pFilter, bInput ? PINDIR_INPUT : PINDIR_OUTPUT, pIndex,
                    [&](IPin* pin) { return !pszName || PinNameIs(pin, name); });
}

// Returns the first unconnected pin and, if asked, its name. The name buffer is left untouched
// when no pin is found or its info cannot be read, so callers should set it beforehand.
IPin* CGraphComponent::FindFreePin(IBaseFilter* pFilter, BOOL bInput, char* pszName, int cchName, int* pIndex)
{
    IPin* found = FirstPin(pFilter, bInput ? PINDIR_INPUT : PINDIR_OUTPUT, pIndex, PinIsFree);
    PIN_INFO info = {};
    if (found && pszName && found->QueryPinInfo(&info) == S_OK) {
        const auto owner = TvxComPtr<IBaseFilter>::Adopt(info.pFilter);
        ToNarrow(info.achName, pszName, cchName);
    }
    return found;
}

int CGraphComponent::ConnectFilters(const GC_CONNECT_PINS* pArgs)
{
    if (!m_pGraph || !pArgs || !pArgs->pOutFilter || !pArgs->pInFilter)
        return 0;
    const auto out = TvxComPtr<IPin>::Adopt(FindPin(pArgs->pOutFilter, FALSE, pArgs->pszOutPin, nullptr));
    const auto in = TvxComPtr<IPin>::Adopt(FindPin(pArgs->pInFilter, TRUE, pArgs->pszInPin, nullptr));
    // IGraphBuilder::Connect may insert further filters between the two pins, so success does not
    // mean that they are linked directly.
    return out && in && m_pGraph->Connect(out, in) == S_OK ? 1 : 0;
}

// Both pins must be free, and each must offer the major type unless its own any flag is set; the
// flags relax the two sides separately.
int CGraphComponent::ConnectFiltersByMediaType(const GC_CONNECT_BY_TYPE* pArgs)
{
    if (!m_pGraph || !pArgs || !pArgs->pOutFilter || !pArgs->pInFilter || !pArgs->pMajorType)
        return 0;
    const auto out = TvxComPtr<IPin>::Adopt(
        FindFreePinByMajorType(pArgs->pOutFilter, PINDIR_OUTPUT, *pArgs->pMajorType, pArgs->bAnyOut));
    const auto in = TvxComPtr<IPin>::Adopt(
        FindFreePinByMajorType(pArgs->pInFilter, PINDIR_INPUT, *pArgs->pMajorType, pArgs->bAnyIn));
    return out && in && m_pGraph->Connect(out, in) == S_OK ? 1 : 0;
}

int CGraphComponent::ConnectFreePins(IBaseFilter* pOutFilter, IBaseFilter* pInFilter)
{
    if (!m_pGraph)
        return 0;
    // Null filters need no test here, because FirstPin finds no pin for them.
    const auto out = TvxComPtr<IPin>::Adopt(FindFreePin(pOutFilter, FALSE, nullptr, 0, nullptr));
    const auto in = TvxComPtr<IPin>::Adopt(FindFreePin(pInFilter, TRUE, nullptr, 0, nullptr));
    return out && in && m_pGraph->Connect(out, in) == S_OK ? 1 : 0;
}

// A null pin, or a query failing with another error than "not connected", is reported as
// connected, because PinIsFree accepts only that one answer.
int CGraphComponent::IsPinConnected(IPin* pPin)
{
    return PinIsFree(pPin) ? 0 : 1;
}

int CGraphComponent::RenderStream(const GUID* pCategory, const GUID* pMediaType, IUnknown* pSource,
                                  IBaseFilter* pIntermediate, IBaseFilter* pSink)
{
    if (!m_pBuilder)
        return 0;
    return m_pBuilder->RenderStream(pCategory, pMediaType, pSource, pIntermediate, pSink) == S_OK ? 1 : 0;
}

int CGraphComponent::RenderPin(IBaseFilter* pFilter, const char* pszPin)
{
    if (!m_pGraph)
        return 0;
    const auto pin = TvxComPtr<IPin>::Adopt(FindPin(pFilter, FALSE, pszPin, nullptr));
    if (!pin)
        return 0;
    // A partial render is a success code other than S_OK and therefore gives 0, although the graph
    // may have gained filters.
    return m_pGraph->Render(pin) == S_OK ? 1 : 0;
}

int CGraphComponent::GetFreePinName(IBaseFilter* pFilter, BOOL bInput, char* pszName, int cchName)
{
    if (!pszName || cchName <= 0)
        return 0;
    const auto pin = TvxComPtr<IPin>::Adopt(FindFreePin(pFilter, bInput, pszName, cchName, nullptr));
    return pin ? 1 : 0;
}

void CGraphComponent::DisconnectFilter(IBaseFilter* pFilter)
{
    if (!m_pGraph || !pFilter)
        return;
    PinList pins;
    if (CollectPins(pFilter, pins) != S_OK)
        return;
    // Cuts upstream and downstream links alike but only this filter's own; the neighbours stay in
    // the graph with their other links.
    for (const auto& pin : pins) {
        TvxComPtr<IPin> other;
        if (pin->ConnectedTo(other.Put()) == S_OK && other) {
            // Disconnect on the graph breaks one end only, so it is called for both pins of a
            // link.
            m_pGraph->Disconnect(other);
            m_pGraph->Disconnect(pin);
        }
    }
}

// Takes apart what hangs behind a filter, depth first; pszPin limits only the first level, as the
// recursion passes null. For A to B to K to D with K kept, RemoveExcept called on A cuts B from K
// and A from B and removes B, while K stays in the graph still linked to D. A itself is not
// removed in any mode.
HRESULT CGraphComponent::TakeDownstream(IBaseFilter* pFilter, const char* pszPin, Takedown mode, const wchar_t* pszKept)
{
    if (!m_pGraph || !pFilter)
        return E_POINTER;
    wchar_t pinName[PIN_NAME_CHARS];
    const bool byName = pszPin != nullptr && ToWide(pszPin, pinName, PIN_NAME_CHARS);
    // Pins are collected first: taking links apart may change a filter's pins.
    PinList pins;
    const HRESULT hr = CollectPins(pFilter, pins);
    if (hr != S_OK)
        return hr;
    for (const auto& pin : pins) {
        if (byName && !PinNameIs(pin, pinName))
            continue;
        TvxComPtr<IPin> other;
        if (pin->ConnectedTo(other.Put()) != S_OK || !other)
            continue;
        if (!PinDirectionIs(other, PINDIR_INPUT)) // upstream links stay
            continue;
        PIN_INFO info = {};
        const auto downstream =
            TvxComPtr<IBaseFilter>::Adopt(other->QueryPinInfo(&info) == S_OK ? info.pFilter : nullptr);
        bool kept = false;
        if (downstream && mode == Takedown::RemoveExcept && pszKept && pszKept[0]) {
            wchar_t name[MAX_FILTER_NAME];
            GraphNameOf(downstream, name);
            kept = wcscmp(name, pszKept) == 0;
        }
        // Runs before the link here is cut: a filter may drop its output pins when its input is
        // disconnected, and the filters behind it could then no longer be reached.
        if (downstream && !kept)
            TakeDownstream(downstream, nullptr, mode, pszKept);
        m_pGraph->Disconnect(other);
        m_pGraph->Disconnect(pin);
        // In Disconnect mode the filters stay in the graph unlinked, ready to be connected again.
        if (downstream && !kept && mode != Takedown::Disconnect)
            m_pGraph->RemoveFilter(downstream);
    }
    return S_OK;
}

void CGraphComponent::DisconnectDownstream(IBaseFilter* pFilter)
{
    TakeDownstream(pFilter, nullptr, Takedown::Disconnect, nullptr);
}

HRESULT CGraphComponent::DisconnectPinDownstream(IBaseFilter* pFilter, const char* pszPin)
{
    const HRESULT hr = TakeDownstream(pFilter, pszPin, Takedown::Disconnect, nullptr);
    return hr == S_OK ? 0 : hr;
}

void CGraphComponent::RemoveDownstream(IBaseFilter* pFilter)
{
    TakeDownstream(pFilter, nullptr, Takedown::Remove, nullptr);
}

// The kept filter is recognised by its name in the graph, not by its pointer. A null or unreadable
// one gives an empty name, and then nothing is spared.
int CGraphComponent::RemoveDownstreamExcept(IBaseFilter* pFilter, IBaseFilter* pKept)
{
    wchar_t kept[MAX_FILTER_NAME];
    GraphNameOf(pKept, kept);
    TakeDownstream(pFilter, nullptr, Takedown::RemoveExcept, kept);
    return 1;
}

// Binds the first device of a category whose text contains pszText, matched case-sensitively: a
// property if one is named, the moniker's display name otherwise. The filter is not added to the
// graph, and the caller's slot is not written unless a device is found.
int CGraphComponent::FindDevice(const GC_DEVICE_QUERY* pQuery, const wchar_t* pszProperty)
{
    if (!pQuery || !pQuery->pCategory || !pQuery->ppFilter || !pQuery->pszText)
        return 0;
    TvxComPtr<ICreateDevEnum> devices;
    if (devices.CreateInstance(CLSID_SystemDeviceEnum, IID_ICreateDevEnum) != S_OK)
        return 0;
    TvxComPtr<IEnumMoniker> monikers;
    int found = 0;
    // An empty category gives S_FALSE and no enumerator, which is why success is tested as S_OK
    // and not with SUCCEEDED.
    if (devices->CreateClassEnumerator(*pQuery->pCategory, monikers.Put(), 0) == S_OK && monikers) {
        TvxComPtr<IMoniker> moniker;
        while (!found && monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
            bool match = false;
            if (pszProperty) {
                TvxComPtr<IPropertyBag> bag;
                if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()) == S_OK && bag) {
                    VARIANT value;
                    VariantInit(&value);
                    if (bag->Read(pszProperty, &value, nullptr) == S_OK && value.vt == VT_BSTR && value.bstrVal)
                        match = wcsstr(value.bstrVal, pQuery->pszText) != nullptr;
                    VariantClear(&value);
                }
            } else {
                LPOLESTR display = nullptr;
                if (moniker->GetDisplayName(nullptr, nullptr, &display) == S_OK && display) {
                    match = wcsstr(display, pQuery->pszText) != nullptr;
                    CoTaskMemFree(display);
                }
            }
            TvxComPtr<IBaseFilter> filter;
            // A device that matches but cannot be bound does not end the search; the next match
            // gets its turn.
            if (match && moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()) == S_OK && filter) {
                *pQuery->ppFilter = filter.Detach();
                found = 1;
            }
        }
    }
    return found;
}

int CGraphComponent::FindDeviceFilter(const GC_DEVICE_QUERY* pQuery)
{
    return FindDevice(pQuery, L"FriendlyName");
}

int CGraphComponent::FindDeviceFilterByPath(const GC_DEVICE_QUERY* pQuery)
{
    return FindDevice(pQuery, nullptr);
}

// Adds the first VBI codec with "CC" in its name and, where the capture filter has a VBI output,
// links a surface allocator to that pin. The result tells only whether the decoder was added: a
// missing VBI pin or a failed allocator still gives 1. The decoder is not linked here.
int CGraphComponent::AddClosedCaptionDecoder(IBaseFilter* pCapture, IBaseFilter** ppDecoder)
{
    if (!m_pBuilder || !m_pGraph || !pCapture || !ppDecoder)
        return 0;
    TvxComPtr<IBaseFilter> decoder;
    const GC_DEVICE_QUERY query = {&TVX_CATEGORY_VBICodec, decoder.Put(), L"CC"};
    if (!FindDeviceFilter(&query))
        return 0;
    if (!AddFilter(decoder, "CC Decoder"))
        return 0;
    *ppDecoder = decoder.Detach();

    TvxComPtr<IPin> vbi;
    if (m_pBuilder->FindPin(pCapture, PINDIR_OUTPUT, &PIN_CATEGORY_VBI, nullptr, FALSE, 0, vbi.Put()) != S_OK || !vbi)
        return 1;
    // The graph keeps a connected allocator; this reference ends here.
    TvxComPtr<IBaseFilter> allocator;
    if (CreateFilter(TVX_CLSID_VBISurfaceAllocator, allocator.Put(), "VBI Surface Allocator")) {
        const auto in = TvxComPtr<IPin>::Adopt(FindPin(allocator, TRUE, nullptr, nullptr));
        // An allocator that could not be linked is taken out again, so that no unused filter
        // remains in the graph.
        if (!in || m_pGraph->Connect(vbi, in) != S_OK)
            RemoveFilter(allocator);
    }
    return 1;
}

// Returns 1 in every case; a null pin or one without a PID map simply has nothing to unmap.
int CGraphComponent::UnmapAllPids(IPin* pPin)
{
    if (!pPin)
        return 1;
    TvxComPtr<IMPEG2PIDMap> map;
    if (map.QueryFrom(pPin, IID_IMPEG2PIDMap) != S_OK || !map)
        return 1;
    // Every mapped PID is read first (a pin maps at most the 0x2000 PIDs
    // there are), then unmapped a batch at a time.
    TvxComPtr<IEnumPIDMap> mapped;
    std::vector<ULONG> pids;
    if (map->EnumPIDMap(mapped.Put()) == S_OK && mapped) {
        PID_MAP entries[MAX_UNMAPPED_PIDS];
        ULONG count = 0;
        // The last, shorter batch may come with S_FALSE, so SUCCEEDED and a count above 0 decide.
        // The size test ends the loop even if the enumerator keeps delivering entries.
        while (pids.size() < 0x2000 && SUCCEEDED(mapped->Next(MAX_UNMAPPED_PIDS, entries, &count)) && count > 0) {
            // Keeps the copy inside entries even if the reported count is larger than the batch.
            if (count > MAX_UNMAPPED_PIDS)
                count = MAX_UNMAPPED_PIDS;
            for (ULONG i = 0; i < count; ++i)
                pids.push_back(entries[i].ulPID);
            // Reset so that a Next call that leaves count unwritten ends the loop instead of
            // adding the old entries again.
            count = 0;
        }
    }
    for (size_t at = 0; at < pids.size(); at += MAX_UNMAPPED_PIDS) {
        // With 45 PIDs the calls get 20, 20 and 5.
        const size_t n = pids.size() - at < MAX_UNMAPPED_PIDS ? pids.size() - at : MAX_UNMAPPED_PIDS;
        map->UnmapPID(static_cast<ULONG>(n), &pids[at]);
    }
    return 1;
}

// With bShow false this only tells whether the filter has property pages; with bShow true it opens
// them in a modal frame and returns after the user closes it.
int CGraphComponent::ShowPropertyPages(IBaseFilter* pFilter, HWND hOwner, BOOL bShow)
{
    if (!pFilter)
        return 0;
    TvxComPtr<ISpecifyPropertyPages> pages;
    if (pages.QueryFrom(pFilter, IID_ISpecifyPropertyPages) != S_OK || !pages)
        return 0;
    CAUUID ids = {0, nullptr};
    int result = 0;
    if (pages->GetPages(&ids) == S_OK && ids.cElems > 0) {
        result = 1;
        if (bShow) {
            IUnknown* object = pFilter;
            result =
                OleCreatePropertyFrame(hOwner, 0, 0, L"", 1, &object, ids.cElems, ids.pElems, 0, 0, nullptr) == S_OK
                    ? 1
                    : 0;
        }
    }
    // GetPages allocates the id array for the caller, so it is freed on both the probing and the
    // showing path.
    CoTaskMemFree(ids.pElems);
    return result;
}

IPin* FindFreePinByMajorType(IBaseFilter* pFilter, PIN_DIRECTION dir, const GUID& majorType, BOOL bAny)
{
    // With bAny set the media types are not enumerated at all, and any free pin of the direction
    // will do.
    return FirstPin(pFilter, dir, nullptr,
                    [&](IPin* pin) { return PinIsFree(pin) && (bAny || OffersMajorType(pin, majorType)); });
}
