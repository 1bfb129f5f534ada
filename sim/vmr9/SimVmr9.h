// Stand-in of the system's VMR-9 for the test prefix: Wine's own VMR-9
// presents every frame through OpenGL and leaves a child window unpainted
// (Wine 8 copies each GL frame onto the DC's X drawable, which a child
// window's DC does not have), so a picture shown in a window of the
// program's own reads as nothing.
// This one is Wine's Video Renderer, which paints child windows through
// GDI, aggregated under the VMR-9's class id: its IVideoWindow and
// IBasicVideo are the Video Renderer's. It adds the VMR-9's configuration
// (windowed mode only, the stream count kept) and its mixer bitmap, which
// answers E_NOTIMPL as Wine's VMR-9 does. It is never registered: a test
// points the VMR-9's class id at it for its own run.
// Its input pin stands in front of the Video Renderer's: like a VMR-9, it takes a
// new picture size while the graph runs (the decoder announces the stream's
// size after it started at a default one), which the Video Renderer refuses;
// pictures of the new size are drawn into the connected layout.
#pragma once
#include <d3d9.h>
#include <vmr9.h>

#include <vector>

#include "PictureScale.h"
#include "TvxDShow.h"

class CSimVmr9;

// The VMR-9's allocator as the decoder sees it: the Video Renderer's, with
// the first buffer after a size change carrying the new type (the decoder
// takes the buffer layout from it).
class CSimVmr9Allocator : public IMemAllocator {
public:
    CSimVmr9Allocator(IMemAllocator* inner, CSimVmr9* filter);
    virtual ~CSimVmr9Allocator();
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;
    IMemAllocator* Inner() const { return m_inner; }

private:
    LONG m_refs = 1;
    IMemAllocator* m_inner; // counted
    CSimVmr9* m_filter;     // counted
};

class CSimVmr9Pin : public IPin, public IMemInputPin {
public:
    explicit CSimVmr9Pin(CSimVmr9* filter) : m_filter(filter) {}
    // IUnknown: the filter's count
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IPin
    STDMETHODIMP Connect(IPin* pin, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* done) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // The new type for the next buffer handed out, once (null: none).
    bool TakePendingType(CMediaType* mt);

private:
    IPin* Inner() const;            // counted
    IMemInputPin* InnerMem() const; // counted
    bool Accepts(const AM_MEDIA_TYPE* mt);
    CSimVmr9* m_filter;
    CCritSec m_lock;
    bool m_resized = false, m_pending = false;
    CMediaType m_type; // the size in force since the change
    SimOverlayGeometry m_connected, m_current;
    std::vector<uint8_t> m_copy;
};

class CSimVmr9 : public CUnknown, public IBaseFilter, public IVMRFilterConfig9, public IVMRMixerBitmap9 {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    CSimVmr9(IUnknown* outer, HRESULT* hr);
    ~CSimVmr9() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IBaseFilter: the Video Renderer's, but for the pin in front of its own
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD ms, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

    // The Video Renderer's filter and input pin, counted.
    IBaseFilter* InnerFilter() const;
    IPin* InnerPin() const;
    CSimVmr9Pin& Pin() { return m_pin; }

    // IVMRFilterConfig9
    STDMETHODIMP SetImageCompositor(IVMRImageCompositor9*) override { return E_NOTIMPL; }
    STDMETHODIMP SetNumberOfStreams(DWORD count) override;
    STDMETHODIMP GetNumberOfStreams(DWORD* count) override;
    STDMETHODIMP SetRenderingPrefs(DWORD prefs) override;
    STDMETHODIMP GetRenderingPrefs(DWORD* prefs) override;
    STDMETHODIMP SetRenderingMode(DWORD mode) override;
    STDMETHODIMP GetRenderingMode(DWORD* mode) override;

    // IVMRMixerBitmap9
    STDMETHODIMP SetAlphaBitmap(const VMR9AlphaBitmap*) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateAlphaBitmapParameters(const VMR9AlphaBitmap*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAlphaBitmapParameters(VMR9AlphaBitmap*) override { return E_NOTIMPL; }

private:
    IUnknown* m_inner = nullptr; // the Video Renderer's own unknown
    CSimVmr9Pin m_pin{this};
    CCritSec m_lock;
    DWORD m_streams = 0, m_prefs = 0;
};
