#include "GraphComponent.h"

#include <bdaiface.h>
#include <bdatypes.h>
#include <ks.h>
#include <ksmedia.h>
#include <olectl.h>
#include <cwchar>
#include <vector>

namespace {

constexpr int FILTER_NAME_CHARS = 512;
constexpr int PIN_NAME_CHARS = 260;
constexpr ULONG MAX_UNMAPPED_PIDS = 20;

// {814B9800-1C88-11D1-BAD9-00609744111A}
constexpr CLSID CLSID_VBISurfaceAllocator = {0x814B9800, 0x1C88, 0x11D1, {0xBA, 0xD9, 0x00, 0x60, 0x97, 0x44, 0x11, 0x1A}};
// {07DAD660-22F1-11D1-A9F4-00C04FBBDE8F}
constexpr CLSID CATEGORY_VBICodec = {0x07DAD660, 0x22F1, 0x11D1, {0xA9, 0xF4, 0x00, 0xC0, 0x4F, 0xBB, 0xDE, 0x8F}};

// Narrow text in the ANSI code page to wide, cut to the buffer; false for no
// text.
bool ToWide(const char* text, wchar_t* out, int cch)
{
    if (!text || !out || cch <= 0)
        return false;
    out[0] = L'\0';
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
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, cch, nullptr, nullptr) == 0)
        out[cch - 1] = '\0';
}

// Every pin of a filter, referenced; empty when the enumeration fails.
HRESULT CollectPins(IBaseFilter* filter, std::vector<IPin*>& pins)
{
    IEnumPins* pinEnum = nullptr;
    HRESULT hr = filter->EnumPins(&pinEnum);
    if (hr != S_OK || !pinEnum)
        return FAILED(hr) ? hr : E_FAIL;
    IPin* pin = nullptr;
    while (pinEnum->Next(1, &pin, nullptr) == S_OK)
        pins.push_back(pin);
    pinEnum->Release();
    return S_OK;
}

void ReleasePins(std::vector<IPin*>& pins)
{
    for (IPin* pin : pins)
        pin->Release();
    pins.clear();
}

bool PinDirectionIs(IPin* pin, PIN_DIRECTION dir)
{
    PIN_DIRECTION actual;
    return pin->QueryDirection(&actual) == S_OK && actual == dir;
}

// Only a pin that says so is unconnected; no pin or another error counts as
// connected.
bool PinIsFree(IPin* pin)
{
    if (!pin)
        return false;
    IPin* other = nullptr;
    const HRESULT hr = pin->ConnectedTo(&other);
    if (other)
        other->Release();
    return hr == VFW_E_NOT_CONNECTED;
}

// The first pin of the direction that the test accepts, referenced; the
// index counts every pin enumerated before it (-1 when none is found).
template <class Accept>
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION dir, int* index, Accept accept)
{
    if (index)
        *index = -1;
    std::vector<IPin*> pins;
    if (!filter || CollectPins(filter, pins) != S_OK)
        return nullptr;
    IPin* found = nullptr;
    for (size_t i = 0; i < pins.size() && !found; ++i) {
        if (!PinDirectionIs(pins[i], dir) || !accept(pins[i]))
            continue;
        found = pins[i];
        found->AddRef();
        if (index)
            *index = static_cast<int>(i);
    }
    ReleasePins(pins);
    return found;
}

// The filter name a graph knows the filter by; empty when unreadable.
void GraphNameOf(IBaseFilter* filter, wchar_t* out)
{
    out[0] = L'\0';
    FILTER_INFO info = {};
    if (filter && filter->QueryFilterInfo(&info) == S_OK) {
        wcsncpy(out, info.achName, MAX_FILTER_NAME - 1);
        out[MAX_FILTER_NAME - 1] = L'\0';
        if (info.pGraph)
            info.pGraph->Release();
    }
}

bool PinNameIs(IPin* pin, const wchar_t* name)
{
    PIN_INFO info = {};
    if (pin->QueryPinInfo(&info) != S_OK)
        return false;
    if (info.pFilter)
        info.pFilter->Release();
    return wcscmp(info.achName, name) == 0;
}

bool OffersMajorType(IPin* pin, const GUID& majorType)
{
    IEnumMediaTypes* types = nullptr;
    if (pin->EnumMediaTypes(&types) != S_OK || !types)
        return false;
    bool found = false;
    AM_MEDIA_TYPE* type = nullptr;
    while (!found && types->Next(1, &type, nullptr) == S_OK) {
        found = type->majortype == majorType;
        DeleteMediaType(type);
    }
    types->Release();
    return found;
}

}  // namespace

CGraphComponent::CGraphComponent(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder)
    : m_pBuilder(pBuilder), m_pGraph(pGraph), m_bHasGraph(pGraph ? 1 : 0)
{
}

CGraphComponent::~CGraphComponent()
{
    // The manager owns the graph objects and outlives its components.
    m_pBuilder = nullptr;
    m_pGraph = nullptr;
    m_bHasGraph = 0;
}

int CGraphComponent::Connect(CGraphComponent*) { return 0; }
int CGraphComponent::Disconnect() { return 1; }
int CGraphComponent::Command(int32_t, void*) { return 0; }
int32_t CGraphComponent::GetStatus() { return m_nStatus; }

int CGraphComponent::AddFilter(IBaseFilter* pFilter, const char* pszName)
{
    if (!m_pGraph || !pFilter)
        return 0;
    wchar_t name[FILTER_NAME_CHARS];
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

IBaseFilter* CGraphComponent::AddFilterFromMoniker(IMoniker* pMoniker)
{
    if (!m_pGraph || !pMoniker)
        return nullptr;
    wchar_t name[FILTER_NAME_CHARS] = L"";
    IPropertyBag* bag = nullptr;
    if (pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)) == S_OK && bag) {
        VARIANT value;
        VariantInit(&value);
        if (bag->Read(L"FriendlyName", &value, nullptr) == S_OK && value.vt == VT_BSTR && value.bstrVal) {
            wcsncpy(name, value.bstrVal, FILTER_NAME_CHARS - 1);
            name[FILTER_NAME_CHARS - 1] = L'\0';
        }
        VariantClear(&value);
        bag->Release();
    }
    IBaseFilter* filter = nullptr;
    if (pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)) != S_OK || !filter)
        return nullptr;
    const HRESULT hr = m_pGraph->AddFilter(filter, name);
    if (hr != S_OK) {
        if (SUCCEEDED(hr))
            m_pGraph->RemoveFilter(filter);
        filter->Release();
        return nullptr;
    }
    return filter;
}

int CGraphComponent::CreateFilter(REFCLSID clsid, IBaseFilter** ppSlot, const char* pszName)
{
    if (!m_pGraph || !ppSlot || *ppSlot)
        return 0;
    if (!CreateFilterInstance(clsid, ppSlot))
        return 0;
    if (!AddFilter(*ppSlot, pszName)) {
        ComRelease(ppSlot);
        return 0;
    }
    return 1;
}

int CGraphComponent::CreateFilterInstance(REFCLSID clsid, IBaseFilter** ppSlot)
{
    if (!ppSlot || *ppSlot)
        return 0;
    if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(ppSlot)) != S_OK) {
        *ppSlot = nullptr;
        return 0;
    }
    return *ppSlot ? 1 : 0;
}

IBaseFilter* CGraphComponent::GetDownstreamFilter(IBaseFilter* pFilter)
{
    if (!pFilter)
        return nullptr;
    std::vector<IPin*> pins;
    if (CollectPins(pFilter, pins) != S_OK)
        return nullptr;
    IBaseFilter* downstream = nullptr;
    for (IPin* pin : pins) {
        IPin* other = nullptr;
        if (pin->ConnectedTo(&other) != S_OK || !other)
            continue;
        if (PinDirectionIs(other, PINDIR_INPUT)) {
            PIN_INFO info = {};
            if (other->QueryPinInfo(&info) == S_OK)
                downstream = info.pFilter;
            other->Release();
            break;
        }
        other->Release();
    }
    ReleasePins(pins);
    return downstream;
}

int CGraphComponent::RemoveFilter(IBaseFilter* pFilter)
{
    if (!m_pGraph || !pFilter)
        return 0;
    return m_pGraph->RemoveFilter(pFilter) == S_OK ? 1 : 0;
}

int CGraphComponent::IsFilterInGraph(IBaseFilter* pFilter)
{
    if (!pFilter)
        return -1;
    FILTER_INFO info = {};
    if (pFilter->QueryFilterInfo(&info) != S_OK)
        return -1;
    if (!info.pGraph)
        return 0;
    info.pGraph->Release();
    return 1;
}

HRESULT CGraphComponent::FindFilterByClsid(REFCLSID clsid, IBaseFilter** ppFilter)
{
    if (!ppFilter)
        return E_FAIL;
    *ppFilter = nullptr;
    if (!m_pGraph)
        return E_FAIL;
    IEnumFilters* filters = nullptr;
    if (m_pGraph->EnumFilters(&filters) != S_OK || !filters)
        return E_FAIL;
    HRESULT hr = VFW_E_NOT_FOUND;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        CLSID id;
        if (filter->GetClassID(&id) == S_OK && IsEqualCLSID(id, clsid)) {
            *ppFilter = filter;
            hr = S_OK;
            break;
        }
        filter->Release();
    }
    filters->Release();
    return hr;
}

IPin* CGraphComponent::FindPin(IBaseFilter* pFilter, BOOL bInput, const char* pszName, int* pIndex)
{
    wchar_t name[PIN_NAME_CHARS];
    if (pszName && !ToWide(pszName, name, PIN_NAME_CHARS)) {
        if (pIndex)
            *pIndex = -1;
        return nullptr;
    }
    return FirstPin(pFilter, bInput ? PINDIR_INPUT : PINDIR_OUTPUT, pIndex,
                    [&](IPin* pin) { return !pszName || PinNameIs(pin, name); });
}

IPin* CGraphComponent::FindFreePin(IBaseFilter* pFilter, BOOL bInput, char* pszName, int cchName, int* pIndex)
{
    IPin* found = FirstPin(pFilter, bInput ? PINDIR_INPUT : PINDIR_OUTPUT, pIndex, PinIsFree);
    PIN_INFO info = {};
    if (found && pszName && found->QueryPinInfo(&info) == S_OK) {
        ToNarrow(info.achName, pszName, cchName);
        if (info.pFilter)
            info.pFilter->Release();
    }
    return found;
}

int CGraphComponent::ConnectFilters(const GC_CONNECT_PINS* pArgs)
{
    if (!m_pGraph || !pArgs || !pArgs->pOutFilter || !pArgs->pInFilter)
        return 0;
    IPin* out = FindPin(pArgs->pOutFilter, FALSE, pArgs->pszOutPin, nullptr);
    IPin* in = FindPin(pArgs->pInFilter, TRUE, pArgs->pszInPin, nullptr);
    const int result = out && in && m_pGraph->Connect(out, in) == S_OK ? 1 : 0;
    ReleaseInterface(&out);
    ReleaseInterface(&in);
    return result;
}

int CGraphComponent::ConnectFiltersByMediaType(const GC_CONNECT_BY_TYPE* pArgs)
{
    if (!m_pGraph || !pArgs || !pArgs->pOutFilter || !pArgs->pInFilter || !pArgs->pMajorType)
        return 0;
    IPin* out = FindFreePinByMajorType(pArgs->pOutFilter, PINDIR_OUTPUT, *pArgs->pMajorType, pArgs->bAnyOut);
    IPin* in = FindFreePinByMajorType(pArgs->pInFilter, PINDIR_INPUT, *pArgs->pMajorType, pArgs->bAnyIn);
    const int result = out && in && m_pGraph->Connect(out, in) == S_OK ? 1 : 0;
    ReleaseInterface(&out);
    ReleaseInterface(&in);
    return result;
}

int CGraphComponent::ConnectFreePins(IBaseFilter* pOutFilter, IBaseFilter* pInFilter)
{
    if (!m_pGraph)
        return 0;
    IPin* out = FindFreePin(pOutFilter, FALSE, nullptr, 0, nullptr);
    IPin* in = FindFreePin(pInFilter, TRUE, nullptr, 0, nullptr);
    const int result = out && in && m_pGraph->Connect(out, in) == S_OK ? 1 : 0;
    ReleaseInterface(&out);
    ReleaseInterface(&in);
    return result;
}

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
    IPin* pin = FindPin(pFilter, FALSE, pszPin, nullptr);
    if (!pin)
        return 0;
    const int result = m_pGraph->Render(pin) == S_OK ? 1 : 0;
    pin->Release();
    return result;
}

int CGraphComponent::GetFreePinName(IBaseFilter* pFilter, BOOL bInput, char* pszName, int cchName)
{
    if (!pszName || cchName <= 0)
        return 0;
    IPin* pin = FindFreePin(pFilter, bInput, pszName, cchName, nullptr);
    if (!pin)
        return 0;
    pin->Release();
    return 1;
}

void CGraphComponent::DisconnectFilter(IBaseFilter* pFilter)
{
    if (!m_pGraph || !pFilter)
        return;
    std::vector<IPin*> pins;
    if (CollectPins(pFilter, pins) != S_OK)
        return;
    for (IPin* pin : pins) {
        IPin* other = nullptr;
        if (pin->ConnectedTo(&other) == S_OK && other) {
            m_pGraph->Disconnect(other);
            m_pGraph->Disconnect(pin);
            other->Release();
        }
    }
    ReleasePins(pins);
}

HRESULT CGraphComponent::TakeDownstream(IBaseFilter* pFilter, const char* pszPin, Takedown mode, const wchar_t* pszKept)
{
    if (!m_pGraph || !pFilter)
        return E_POINTER;
    wchar_t pinName[PIN_NAME_CHARS];
    const bool byName = pszPin != nullptr && ToWide(pszPin, pinName, PIN_NAME_CHARS);
    // Pins are collected first: taking links apart may change a filter's pins.
    std::vector<IPin*> pins;
    const HRESULT hr = CollectPins(pFilter, pins);
    if (hr != S_OK)
        return hr;
    for (IPin* pin : pins) {
        if (byName && !PinNameIs(pin, pinName))
            continue;
        IPin* other = nullptr;
        if (pin->ConnectedTo(&other) != S_OK || !other)
            continue;
        if (!PinDirectionIs(other, PINDIR_INPUT)) {  // upstream links stay
            other->Release();
            continue;
        }
        PIN_INFO info = {};
        IBaseFilter* downstream = other->QueryPinInfo(&info) == S_OK ? info.pFilter : nullptr;
        bool kept = false;
        if (downstream && mode == Takedown::RemoveExcept && pszKept && pszKept[0]) {
            wchar_t name[MAX_FILTER_NAME];
            GraphNameOf(downstream, name);
            kept = wcscmp(name, pszKept) == 0;
        }
        if (downstream && !kept)
            TakeDownstream(downstream, nullptr, mode, pszKept);
        m_pGraph->Disconnect(other);
        m_pGraph->Disconnect(pin);
        if (downstream && !kept && mode != Takedown::Disconnect)
            m_pGraph->RemoveFilter(downstream);
        ReleaseInterface(&downstream);
        other->Release();
    }
    ReleasePins(pins);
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

int CGraphComponent::RemoveDownstreamExcept(IBaseFilter* pFilter, IBaseFilter* pKept)
{
    wchar_t kept[MAX_FILTER_NAME];
    GraphNameOf(pKept, kept);
    TakeDownstream(pFilter, nullptr, Takedown::RemoveExcept, kept);
    return 1;
}

int CGraphComponent::FindDevice(const GC_DEVICE_QUERY* pQuery, const wchar_t* pszProperty)
{
    if (!pQuery || !pQuery->pCategory || !pQuery->ppFilter || !pQuery->pszText)
        return 0;
    ICreateDevEnum* devices = nullptr;
    if (CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                         reinterpret_cast<void**>(&devices)) != S_OK)
        return 0;
    IEnumMoniker* monikers = nullptr;
    int found = 0;
    if (devices->CreateClassEnumerator(*pQuery->pCategory, &monikers, 0) == S_OK && monikers) {
        IMoniker* moniker = nullptr;
        while (!found && monikers->Next(1, &moniker, nullptr) == S_OK) {
            bool match = false;
            if (pszProperty) {
                IPropertyBag* bag = nullptr;
                if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)) == S_OK &&
                    bag) {
                    VARIANT value;
                    VariantInit(&value);
                    if (bag->Read(pszProperty, &value, nullptr) == S_OK && value.vt == VT_BSTR && value.bstrVal)
                        match = wcsstr(value.bstrVal, pQuery->pszText) != nullptr;
                    VariantClear(&value);
                    bag->Release();
                }
            } else {
                LPOLESTR display = nullptr;
                if (moniker->GetDisplayName(nullptr, nullptr, &display) == S_OK && display) {
                    match = wcsstr(display, pQuery->pszText) != nullptr;
                    CoTaskMemFree(display);
                }
            }
            IBaseFilter* filter = nullptr;
            if (match && moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)) == S_OK &&
                filter) {
                *pQuery->ppFilter = filter;
                found = 1;
            }
            moniker->Release();
        }
        monikers->Release();
    }
    devices->Release();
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

int CGraphComponent::AddClosedCaptionDecoder(IBaseFilter* pCapture, IBaseFilter** ppDecoder)
{
    if (!m_pBuilder || !m_pGraph || !pCapture || !ppDecoder)
        return 0;
    IBaseFilter* decoder = nullptr;
    const GC_DEVICE_QUERY query = {&CATEGORY_VBICodec, &decoder, L"CC"};
    if (!FindDeviceFilter(&query))
        return 0;
    if (!AddFilter(decoder, "CC Decoder")) {
        decoder->Release();
        return 0;
    }
    *ppDecoder = decoder;

    IPin* vbi = nullptr;
    if (m_pBuilder->FindPin(pCapture, PINDIR_OUTPUT, &PIN_CATEGORY_VBI, nullptr, FALSE, 0, &vbi) != S_OK || !vbi)
        return 1;
    IBaseFilter* allocator = nullptr;
    if (CreateFilter(CLSID_VBISurfaceAllocator, &allocator, "VBI Surface Allocator")) {
        IPin* in = FindPin(allocator, TRUE, nullptr, nullptr);
        if (!in || m_pGraph->Connect(vbi, in) != S_OK)
            RemoveFilter(allocator);
        ReleaseInterface(&in);
        allocator->Release();  // the graph keeps a connected allocator
    }
    vbi->Release();
    return 1;
}

int CGraphComponent::UnmapAllPids(IPin* pPin)
{
    if (!pPin)
        return 1;
    IMPEG2PIDMap* map = nullptr;
    if (pPin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)) != S_OK || !map)
        return 1;
    IEnumPIDMap* mapped = nullptr;
    if (map->EnumPIDMap(&mapped) == S_OK && mapped) {
        PID_MAP entries[MAX_UNMAPPED_PIDS];
        ULONG pids[MAX_UNMAPPED_PIDS];
        ULONG count = 0;
        if (SUCCEEDED(mapped->Next(MAX_UNMAPPED_PIDS, entries, &count)) && count > 0) {
            if (count > MAX_UNMAPPED_PIDS)
                count = MAX_UNMAPPED_PIDS;
            for (ULONG i = 0; i < count; ++i)
                pids[i] = entries[i].ulPID;
            map->UnmapPID(count, pids);
        }
        mapped->Release();
    }
    map->Release();
    return 1;
}

int CGraphComponent::ShowPropertyPages(IBaseFilter* pFilter, HWND hOwner, BOOL bShow)
{
    if (!pFilter)
        return 0;
    ISpecifyPropertyPages* pages = nullptr;
    if (pFilter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)) != S_OK || !pages)
        return 0;
    CAUUID ids = {0, nullptr};
    int result = 0;
    if (pages->GetPages(&ids) == S_OK && ids.cElems > 0) {
        result = 1;
        if (bShow) {
            IUnknown* object = pFilter;
            result = OleCreatePropertyFrame(hOwner, 0, 0, L"", 1, &object, ids.cElems, ids.pElems, 0, 0, nullptr) == S_OK
                         ? 1
                         : 0;
        }
    }
    CoTaskMemFree(ids.pElems);
    pages->Release();
    return result;
}

IPin* FindFreePinByMajorType(IBaseFilter* pFilter, PIN_DIRECTION dir, const GUID& majorType, BOOL bAny)
{
    return FirstPin(pFilter, dir, nullptr,
                    [&](IPin* pin) { return PinIsFree(pin) && (bAny || OffersMajorType(pin, majorType)); });
}
