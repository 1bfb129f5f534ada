// Headless harness: drive one filter sample by sample, without a graph
// manager or a window.
//
//   CTestGraph    IFilterGraph + IMediaEventSink: holds the filters, joins
//                 them, records their events, connects and reconnects pins
//   CTestSource   a filter with one output pin that sends what the test says
//                 (data, times, discontinuities, type changes, end of stream,
//                 flushes, segments) and records quality messages
//   CTestSink     a filter with one input pin and an allocator of its own
//                 that records everything it receives
//   Rgb32VideoType  a bottom-up 32-bit RGB picture type of a size
//   FirstPin      a filter's first pin of a direction
//
// All three are COM objects; create them with new and hold them with
// AddRef/Release like any filter (they start with a count of 0).
#pragma once
#include "DsFilter.h"
#include <functional>
#include <string>
#include <vector>

class CTestGraph : public CUnknown, public IFilterGraph, public IMediaEventSink {
public:
    CTestGraph();
    ~CTestGraph() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* filter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
    STDMETHODIMP FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    STDMETHODIMP ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP Reconnect(IPin* pin) override;
    STDMETHODIMP Disconnect(IPin* pin) override;
    STDMETHODIMP SetDefaultSyncSource() override { return S_OK; }
    STDMETHODIMP Notify(long code, LONG_PTR param1, LONG_PTR param2) override;

    // Every filter in order (Pause/Run upstream last, Stop upstream first is
    // not needed here: the harness filters never block).
    HRESULT PauseAll();
    HRESULT RunAll(REFERENCE_TIME start = 0);
    HRESULT StopAll();
    void RemoveAll();

    struct Event {
        long code;
        LONG_PTR param1, param2;
    };
    std::vector<Event> events;
    int CountEvents(long code) const;
    int reconnects = 0;

private:
    std::vector<IBaseFilter*> m_filters; // counted
    std::vector<std::wstring> m_names;
    CCritSec m_lock;
};

class CTestSource : public CBaseFilter {
public:
    // The pin offers these types in order; Connect without a type agrees one.
    explicit CTestSource(std::vector<CMediaType> types = {}, long buffers = 2, long bufferSize = 65536);
    ~CTestSource() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    struct Sample {
        std::vector<BYTE> data;
        bool timed = false;
        REFERENCE_TIME start = 0, stop = 0;
        bool stopValid = true;
        bool discontinuity = false;
        bool syncPoint = true;
        bool preroll = false;
        bool mediaTimed = false;
        LONGLONG mediaStart = 0, mediaStop = 0;
        const AM_MEDIA_TYPE* newType = nullptr; // a type change carried by this sample
    };
    HRESULT Connect(IPin* input, const AM_MEDIA_TYPE* mt = nullptr);
    HRESULT Send(const Sample& s);
    HRESULT SendBytes(const void* data, long length, REFERENCE_TIME start, REFERENCE_TIME stop,
                      bool discontinuity = false);
    HRESULT EndOfStream();
    HRESULT BeginFlush();
    HRESULT EndFlush();
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    CBaseOutputPin* OutputPin() const { return m_pin; }

    // Quality messages that reached this source from downstream.
    std::vector<Quality> qualities;
    // Buffer requirements the pin asks for.
    long buffers, bufferSize;
    // Insist on an allocator of our own (instead of the input pin's), and
    // hand it over read-only.
    bool useOwnAllocator = false;
    bool readOnly = false;
    std::vector<CMediaType> types;
    // The pin answers IAMBufferNegotiation and records every suggestion.
    bool offerBufferNegotiation = false;
    std::vector<ALLOCATOR_PROPERTIES> bufferSuggestions;

private:
    CCritSec m_lock;
    CBaseOutputPin* m_pin;
};

class CTestSink : public CBaseFilter {
public:
    // accept: the types the pin takes (null: all).
    explicit CTestSink(std::function<bool(const CMediaType&)> accept = nullptr);
    ~CTestSink() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    struct Received {
        std::vector<BYTE> data;
        HRESULT timeResult; // of GetTime
        REFERENCE_TIME start, stop;
        bool discontinuity, syncPoint, preroll;
        bool typeChanged;
        CMediaType type;
    };
    std::vector<Received> samples;
    int endOfStreams = 0, beginFlushes = 0, endFlushes = 0;
    struct Segment {
        REFERENCE_TIME start, stop;
        double rate;
    };
    std::vector<Segment> segments;

    // What the pin's IMemInputPin asks for and does.
    ALLOCATOR_PROPERTIES requirements{0, 0, 0, 0}; // GetAllocatorRequirements (zero: E_NOTIMPL)
    bool refuseForeignAllocators = false;          // NotifyAllocator takes only our own
    HRESULT receiveResult = S_OK;                  // what Receive answers after recording
    size_t keepBytes = static_cast<size_t>(-1);    // bytes of each sample kept in the record
    // The pin answers IMixerPinConfig (as an overlay mixer's input does) and
    // records each call as "Name(arguments)"; the getters answer mixerValue.
    bool offerMixerConfig = false;
    std::vector<std::string> mixerCalls;
    DWORD mixerValue = 7;
    // Our own allocator; the next buffer it hands out carries this type.
    CMemAllocator* OwnAllocator() const { return m_allocator; }
    bool UsesOwnAllocator() const;
    CBaseInputPin* InputPin() const { return m_pin; }
    // Sends a quality message upstream, as a renderer does.
    HRESULT SendQuality(const Quality& q);
    void Clear();

    CCritSec lock; // guards the records against the streaming thread

private:
    friend class CTestSinkPin;
    CCritSec m_filterLock;
    CBaseInputPin* m_pin;
    CMemAllocator* m_allocator; // counted
    std::function<bool(const CMediaType&)> m_accept;
};

// A bottom-up 32-bit RGB picture of width x height, 25 pictures a second.
CMediaType Rgb32VideoType(LONG width, LONG height);

// The filter's first pin of that direction, counted; null when it has none.
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION dir);
