// CGraphComponent: the common base of the capture, encoder/recorder and
// renderer components of a graph manager, and the filter-graph helpers that
// are the only code of the program touching pins directly.
#pragma once
#include <windows.h>
#include <dshow.h>
#include <cstdint>

#include "GraphHelpers.h"

// Component kinds.
enum : int32_t {
    GC_KIND_NONE = 0,
    GC_KIND_CAPTURE = 1000,
    GC_KIND_ENCODER = 1001,
    GC_KIND_RENDERER = 1002,
};

// Operating-system id a component assumes until it reads the real one.
constexpr int32_t GC_DEFAULT_OS_ID = 23;

// Arguments of CGraphComponent::ConnectFilters.
struct GC_CONNECT_PINS {
    IBaseFilter* pOutFilter;
    const char* pszOutPin; // none: the first output pin
    IBaseFilter* pInFilter;
    const char* pszInPin; // none: the first input pin
};

// Arguments of CGraphComponent::ConnectFiltersByMediaType.
struct GC_CONNECT_BY_TYPE {
    IBaseFilter* pOutFilter;
    IBaseFilter* pInFilter;
    const GUID* pMajorType;
    BOOL bAnyOut; // accept any free output pin
    BOOL bAnyIn;  // accept any free input pin
};

// Arguments of CGraphComponent::FindDeviceFilter and FindDeviceFilterByPath.
struct GC_DEVICE_QUERY {
    const CLSID* pCategory;
    IBaseFilter** ppFilter;
    const wchar_t* pszText;
};

class CGraphComponent {
public:
    CGraphComponent(IGraphBuilder* pGraph, ICaptureGraphBuilder2* pBuilder);
    CGraphComponent(const CGraphComponent&) = delete;
    CGraphComponent& operator=(const CGraphComponent&) = delete;

    // Virtual operations, in the order every component keeps. The subclass's
    // destructor removes and releases its filters.
    virtual ~CGraphComponent();
    // Connects this component's outputs into the given downstream component
    // (the way is chosen by its kind); 1 on success.
    virtual int Connect(CGraphComponent* pNext);
    // Takes this component's downstream links apart; 1 on success.
    virtual int Disconnect();
    // The component's share of the command space; 0 for other codes.
    virtual int Command(int32_t nCode, void* pArg);
    virtual int32_t GetStatus();

    // Filters.
    IBaseFilter* AddFilterFromMoniker(IMoniker* pMoniker);
    int AddFilter(IBaseFilter* pFilter, const char* pszName);
    int CreateFilter(REFCLSID clsid, IBaseFilter** ppSlot, const char* pszName);
    int CreateFilterInstance(REFCLSID clsid, IBaseFilter** ppSlot);
    // The same into a holder: 0 when it already holds a filter.
    int CreateFilter(REFCLSID clsid, TvxComPtr<IBaseFilter>& slot, const char* pszName)
    {
        return slot ? 0 : CreateFilter(clsid, slot.Put(), pszName);
    }
    int CreateFilterInstance(REFCLSID clsid, TvxComPtr<IBaseFilter>& slot)
    {
        return slot ? 0 : CreateFilterInstance(clsid, slot.Put());
    }
    IBaseFilter* GetDownstreamFilter(IBaseFilter* pFilter);
    int RemoveFilter(IBaseFilter* pFilter);
    int IsFilterInGraph(IBaseFilter* pFilter);
    HRESULT FindFilterByClsid(REFCLSID clsid, IBaseFilter** ppFilter);

    // Pins.
    IPin* FindPin(IBaseFilter* pFilter, BOOL bInput, const char* pszName, int* pIndex);
    IPin* FindFreePin(IBaseFilter* pFilter, BOOL bInput, char* pszName, int cchName, int* pIndex);
    int ConnectFilters(const GC_CONNECT_PINS* pArgs);
    int ConnectFiltersByMediaType(const GC_CONNECT_BY_TYPE* pArgs);
    int ConnectFreePins(IBaseFilter* pOutFilter, IBaseFilter* pInFilter);
    int IsPinConnected(IPin* pPin);
    int RenderStream(const GUID* pCategory, const GUID* pMediaType, IUnknown* pSource, IBaseFilter* pIntermediate,
                     IBaseFilter* pSink);
    int RenderPin(IBaseFilter* pFilter, const char* pszPin);
    int GetFreePinName(IBaseFilter* pFilter, BOOL bInput, char* pszName, int cchName);

    // Taking chains apart.
    void DisconnectFilter(IBaseFilter* pFilter);
    void DisconnectDownstream(IBaseFilter* pFilter);
    HRESULT DisconnectPinDownstream(IBaseFilter* pFilter, const char* pszPin);
    void RemoveDownstream(IBaseFilter* pFilter);
    int RemoveDownstreamExcept(IBaseFilter* pFilter, IBaseFilter* pKept);

    // Devices.
    int FindDeviceFilter(const GC_DEVICE_QUERY* pQuery);
    int FindDeviceFilterByPath(const GC_DEVICE_QUERY* pQuery);
    int AddClosedCaptionDecoder(IBaseFilter* pCapture, IBaseFilter** ppDecoder);
    // Unmaps every PID the demultiplexer pin has mapped; 1.
    static int UnmapAllPids(IPin* pPin);
    // Shows the filter's property pages in the owner window, or with bShow 0
    // only tells whether it has any; 0 without a filter.
    int ShowPropertyPages(IBaseFilter* pFilter, HWND hOwner, BOOL bShow);

    int32_t m_nKind = GC_KIND_NONE;
    ICaptureGraphBuilder2* m_pBuilder = nullptr; // the manager's, not owned
    IGraphBuilder* m_pGraph = nullptr;           // the manager's, not owned
    int32_t m_nStatus = 0;
    int32_t m_bHasGraph = 0;
    int32_t m_nOSVersion = GC_DEFAULT_OS_ID;
    int32_t m_nParam = 0;

private:
    enum class Takedown {
        Disconnect,
        Remove,
        RemoveExcept
    };
    HRESULT TakeDownstream(IBaseFilter* pFilter, const char* pszPin, Takedown mode, const wchar_t* pszKept);
    int FindDevice(const GC_DEVICE_QUERY* pQuery, const wchar_t* pszProperty);
};

// The first unconnected pin of the direction that offers the major type (any
// unconnected pin with bAny); referenced, or null.
IPin* FindFreePinByMajorType(IBaseFilter* pFilter, PIN_DIRECTION dir, const GUID& majorType, BOOL bAny);

// Argument of GMC_SET_CLOSED_CAPTIONS for a capture: the renderer the
// captions go to and whether they are on.
struct HAC_CAPTION_REQUEST {
    CGraphComponent* pRenderer;
    int32_t bOn;
};
