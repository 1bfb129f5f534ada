// Fixtures of the graph tests: COM set-up, a test manager and a test
// renderer component over Wine's filter graph, and recording stand-ins for
// the capture-card interfaces that no Wine filter offers.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <windows.h>
#include <dshow.h>
#include <ks.h>
#include <ksmedia.h>
#include <qedit.h>

#include "GraphComponent.h"
#include "GraphManager.h"

// One COM apartment per test.
class ComTest : public ::testing::Test {
protected:
    // SUCCEEDED also lets S_FALSE through, which means COM was already initialised on this thread;
    // that call needs its matching CoUninitialize just the same.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    // Runs after the test body, so COM objects have to be released inside the body or in an
    // earlier step of a derived TearDown.
    void TearDown() override { CoUninitialize(); }
};

// What the stand-ins were asked, in order, and which calls should fail.
struct CallLog {
    std::vector<std::string> calls;
    // Holds bare method keys such as "put_Mode" or "ks.Set"; an entry with arguments would match
    // nothing.
    std::set<std::string> failing;
    // The call is noted before the result is chosen, so a failing call is in the log too. With
    // "put_Mode" in failing, put_Mode(1) is logged and answers E_FAIL, and goes on failing until
    // the entry is removed.
    HRESULT Record(const std::string& call, const char* method)
    {
        calls.push_back(call);
        return failing.count(method) ? E_FAIL : S_OK;
    }
};

#define TVX_FAKE_IUNKNOWN(...)                                                                                         \
    ULONG refs = 1;                                                                                                    \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override                                                      \
    {                                                                                                                  \
        if (!ppv)                                                                                                      \
            return E_POINTER;                                                                                          \
        *ppv = Find(riid);                                                                                             \
        if (!*ppv)                                                                                                     \
            return E_NOINTERFACE;                                                                                      \
        AddRef();                                                                                                      \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    STDMETHODIMP_(ULONG) AddRef() override                                                                             \
    {                                                                                                                  \
        return ++refs;                                                                                                 \
    }                                                                                                                  \
    STDMETHODIMP_(ULONG) Release() override                                                                            \
    {                                                                                                                  \
        const ULONG left = --refs;                                                                                     \
        if (left == 0)                                                                                                 \
            delete this;                                                                                               \
        return left;                                                                                                   \
    }

// A TV tuner that also offers the tuner property set when asked to.
class FakeTuner : public IAMTVTuner, public IKsPropertySet {
public:
    // The log is held by reference and must outlive the object. With offerProperties false, a
    // query for IKsPropertySet gives E_NOINTERFACE, as with a tuner that lacks the property set.
    explicit FakeTuner(CallLog& log, bool offerProperties = true) : m_log(log), m_bProps(offerProperties) {}
    // Both base interfaces derive from IUnknown; this single set of methods overrides both, so
    // they share one count.
    TVX_FAKE_IUNKNOWN()
    void* Find(REFIID riid)
    {
        // IUnknown has to go through one chosen base: a direct conversion would be ambiguous, and
        // COM identity requires the same IUnknown pointer every time.
        if (riid == IID_IUnknown || riid == IID_IAMTuner || riid == IID_IAMTVTuner)
            return static_cast<IAMTVTuner*>(this);
        // The second base lies at another address inside the object. The cast adjusts the pointer,
        // which would otherwise lead to the wrong method table once passed on as void*.
        if (riid == IID_IKsPropertySet && m_bProps)
            return static_cast<IKsPropertySet*>(this);
        return nullptr;
    }
    // Logged but not remembered: get_Channel goes on answering channel 7 with both subchannels at
    // -1.
    STDMETHODIMP put_Channel(LONG c, LONG v, LONG a) override;
    STDMETHODIMP get_Channel(LONG* c, LONG* v, LONG* a) override;
    STDMETHODIMP ChannelMinMax(LONG* mn, LONG* mx) override;
    STDMETHODIMP put_CountryCode(LONG c) override;
    STDMETHODIMP get_CountryCode(LONG* c) override;
    // Methods that answer E_NOTIMPL here leave no entry in the log and do not touch their outputs.
    STDMETHODIMP put_TuningSpace(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_TuningSpace(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Logon(HANDLE) override { return E_NOTIMPL; }
    STDMETHODIMP Logout() override { return E_NOTIMPL; }
    STDMETHODIMP SignalPresent(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Mode(AMTunerModeType m) override;
    STDMETHODIMP get_Mode(AMTunerModeType* m) override;
    STDMETHODIMP GetAvailableModes(LONG* m) override;
    STDMETHODIMP RegisterNotificationCallBack(IAMTunerNotification*, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }
    STDMETHODIMP get_AvailableTVFormats(LONG* s) override;
    // The tuner lists available formats but gives no current one; FakeVideoDecoder answers that
    // question.
    STDMETHODIMP get_TVFormat(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP AutoTune(LONG, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP StoreAutoTune() override { return E_NOTIMPL; }
    STDMETHODIMP get_NumInputConnections(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_InputType(LONG index, TunerInputType type) override;
    STDMETHODIMP get_InputType(LONG index, TunerInputType* type) override;
    // Input selection is refused, so the input that get_ConnectInput reports is changed through
    // m_nConnectInput.
    STDMETHODIMP put_ConnectInput(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_ConnectInput(LONG* index) override;
    STDMETHODIMP get_VideoFrequency(LONG* f) override;
    STDMETHODIMP get_AudioFrequency(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen) override;
    // Properties can be written but not read or probed, so code that asks for support first is
    // told E_NOTIMPL.
    STDMETHODIMP Get(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP QuerySupported(REFGUID, DWORD, DWORD*) override { return E_NOTIMPL; }

    CallLog& m_log;
    bool m_bProps;
    LONG m_nConnectInput = 1;
    // Bytes of the latest property Set, empty before the first one. A test can lay the expected
    // structure over them, after checking the size.
    std::vector<BYTE> m_lastPropertyBlock;
    // Declared here and not in the interfaces, so its table entry follows the COM methods and
    // their layout stays as callers expect.
    virtual ~FakeTuner() = default;
};

// Analog decoder with fixed answers. A format that is put shows up in the log, while get_TVFormat
// goes on reporting PAL B, so tests check a change through the log.
class FakeVideoDecoder : public IAMAnalogVideoDecoder {
public:
    explicit FakeVideoDecoder(CallLog& log) : m_log(log) {}
    TVX_FAKE_IUNKNOWN()
    void* Find(REFIID riid)
    {
        // A single interface base, so it serves for IUnknown as well.
        return riid == IID_IUnknown || riid == IID_IAMAnalogVideoDecoder ? static_cast<IAMAnalogVideoDecoder*>(this)
                                                                         : nullptr;
    }
    STDMETHODIMP get_AvailableTVFormats(LONG* s) override;
    STDMETHODIMP put_TVFormat(LONG s) override;
    STDMETHODIMP get_TVFormat(LONG* s) override;
    STDMETHODIMP get_HorizontalLocked(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_VCRHorizontalLocking(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_VCRHorizontalLocking(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP get_NumberOfLines(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_OutputEnable(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_OutputEnable(LONG*) override { return E_NOTIMPL; }
    CallLog& m_log;
    virtual ~FakeVideoDecoder() = default;
};

// TV audio with different masks for supported modes (0x3) and currently available ones (0x1), so a
// test can tell which of the two was used. The current mode stays 2 whatever is put.
class FakeTVAudio : public IAMTVAudio {
public:
    explicit FakeTVAudio(CallLog& log) : m_log(log) {}
    TVX_FAKE_IUNKNOWN()
    void* Find(REFIID riid)
    {
        return riid == IID_IUnknown || riid == IID_IAMTVAudio ? static_cast<IAMTVAudio*>(this) : nullptr;
    }
    STDMETHODIMP GetHardwareSupportedTVAudioModes(LONG* m) override;
    STDMETHODIMP GetAvailableTVAudioModes(LONG* m) override;
    STDMETHODIMP get_TVAudioMode(LONG* m) override;
    STDMETHODIMP put_TVAudioMode(LONG m) override;
    // Notification is refused, so code under test has to manage without audio change events.
    STDMETHODIMP RegisterNotificationCallBack(IAMTunerNotification*, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }
    CallLog& m_log;
    virtual ~FakeTVAudio() = default;
};

// Picture controls: property i reports the caps flags m_flags[i].
class FakeProcAmp : public IAMVideoProcAmp {
public:
    explicit FakeProcAmp(CallLog& log) : m_log(log) {}
    TVX_FAKE_IUNKNOWN()
    void* Find(REFIID riid)
    {
        return riid == IID_IUnknown || riid == IID_IAMVideoProcAmp ? static_cast<IAMVideoProcAmp*>(this) : nullptr;
    }
    // Range, default and value are computed from p; the capability flags alone come from a field.
    STDMETHODIMP GetRange(LONG p, LONG* mn, LONG* mx, LONG* step, LONG* def, LONG* flags) override;
    STDMETHODIMP Set(LONG p, LONG v, LONG flags) override;
    STDMETHODIMP Get(LONG p, LONG* v, LONG* flags) override;
    CallLog& m_log;
    // One entry per property number, 0 to 9. A test changes an entry to alter the flags that
    // GetRange reports for that property; Get answers flags 2 regardless.
    LONG m_flags[10] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    virtual ~FakeProcAmp() = default;
};

class FakeLine21 : public IAMLine21Decoder {
public:
    explicit FakeLine21(CallLog& log) : m_log(log) {}
    TVX_FAKE_IUNKNOWN()
    void* Find(REFIID riid)
    {
        return riid == IID_IUnknown || riid == IID_IAMLine21Decoder ? static_cast<IAMLine21Decoder*>(this) : nullptr;
    }
    STDMETHODIMP GetDecoderLevel(int*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentService(int*) override { return E_NOTIMPL; }
    STDMETHODIMP SetCurrentService(int) override { return E_NOTIMPL; }
    STDMETHODIMP GetServiceState(int* state) override;
    STDMETHODIMP SetServiceState(int state) override;
    STDMETHODIMP GetOutputFormat(BITMAPINFOHEADER*) override { return E_NOTIMPL; }
    STDMETHODIMP SetOutputFormat(BITMAPINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP GetBackgroundColor(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP SetBackgroundColor(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetRedrawAlways(BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP SetRedrawAlways(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetDrawBackgroundMode(int*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDrawBackgroundMode(int) override { return E_NOTIMPL; }
    CallLog& m_log;
    // Captions start switched off; a test may assign another starting state directly, which leaves
    // no log entry.
    int m_nState = TVX_AM_L21_CCSTATE_Off;
    virtual ~FakeLine21() = default;
};

// The VMR mixer: keeps the last output rectangle; answers m_hrSet.
class FakeVmrMixer : public IVMRMixerControl9 {
public:
    // This one takes no CallLog; the fields below record the calls instead.
    TVX_FAKE_IUNKNOWN()
    void* Find(REFIID riid)
    {
        return riid == IID_IUnknown || riid == IID_IVMRMixerControl9 ? static_cast<IVMRMixerControl9*>(this) : nullptr;
    }
    STDMETHODIMP SetAlpha(DWORD, FLOAT) override { return E_NOTIMPL; }
    STDMETHODIMP GetAlpha(DWORD, FLOAT*) override { return E_NOTIMPL; }
    STDMETHODIMP SetZOrder(DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetZOrder(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP SetOutputRect(DWORD stream, const VMR9NormalizedRect* rect) override
    {
        // Counted and stored before m_hrSet is returned, so a refused call is visible too. The
        // rectangle is copied, which lets a test read it after the caller's own is gone; rect must
        // not be null.
        ++m_nSetCalls;
        m_nStream = stream;
        m_rect = *rect;
        return m_hrSet;
    }
    STDMETHODIMP GetOutputRect(DWORD, VMR9NormalizedRect*) override { return E_NOTIMPL; }
    STDMETHODIMP SetBackgroundClr(COLORREF) override { return E_NOTIMPL; }
    STDMETHODIMP GetBackgroundClr(COLORREF*) override { return E_NOTIMPL; }
    STDMETHODIMP SetMixingPrefs(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetMixingPrefs(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP SetProcAmpControl(DWORD, VMR9ProcAmpControl*) override { return E_NOTIMPL; }
    STDMETHODIMP GetProcAmpControl(DWORD, VMR9ProcAmpControl*) override { return E_NOTIMPL; }
    STDMETHODIMP GetProcAmpControlRange(DWORD, VMR9ProcAmpControlRange*) override { return E_NOTIMPL; }
    HRESULT m_hrSet = S_OK;
    int m_nSetCalls = 0;
    // The starting 99 stands until the first SetOutputRect, so a call for stream 0 can be told
    // from no call.
    DWORD m_nStream = 99;
    VMR9NormalizedRect m_rect = {};
    virtual ~FakeVmrMixer() = default;
};

// Crossbar routes with the given connector types.
class FakeCrossbar : public ICrossbarRouting {
public:
    // The position in the vector is the route number: {1, 3, 2} makes three routes, and route 1
    // has type 3. The class has no reference count of its own, so its creator decides how long it
    // lives.
    explicit FakeCrossbar(std::vector<int> types) : m_types(std::move(types)) {}
    HRESULT GetRouteCount(int* count) override;
    HRESULT GetRouteInputType(int index, int* type) override;
    HRESULT SelectRoute(int index) override;
    HRESULT GetSelectedRoute(int* index) override;
    HRESULT GetRouteInputName(int, char*, int) override { return E_NOTIMPL; }
    // Accepts any number and changes nothing: neither m_nSelected nor m_routed shows the call.
    HRESULT Route(int) override { return S_OK; }
    std::vector<int> m_types;
    // Route 0 counts as selected from the start, even when the vector of types is empty.
    int m_nSelected = 0;
    // Result of SelectRoute for routes that exist; an index out of range gives E_FAIL regardless.
    HRESULT m_hrSelect = S_OK;
    // Indexes passed to SelectRoute in order, repeats included, so a test can see redundant
    // switching that m_nSelected would hide.
    std::vector<int> m_routed;
};

// A filter without pins whose Pause and Run answer what the test sets.
IBaseFilter* CreateStateFilter(HRESULT hrPause, HRESULT hrRun);

// A filter of Wine's, created in process; null when it is not there.
IBaseFilter* CreateWineFilter(REFCLSID clsid);

// Number of filters in a graph.
int CountFilters(IGraphBuilder* graph);

// The renderer side of the test manager: a real renderer filter in the
// manager's graph (VMR-9, or the Null Renderer without a display), handing
// out its window interfaces; counts the fetches it was asked.
class CTestRenderer : public CGraphComponent {
public:
    CTestRenderer(IGraphBuilder* graph, ICaptureGraphBuilder2* builder);
    ~CTestRenderer() override;
    int Command(int32_t nCode, void* pArg) override;

    // Own reference to the filter, null if neither renderer could be created.
    IBaseFilter* m_pbfRenderer = nullptr;
    // This and m_pBasicVideo stay null until first fetched, and then hold a reference until the
    // destructor runs.
    IVideoWindow* m_pVideoWindow = nullptr;
    IBasicVideo* m_pBasicVideo = nullptr;
    std::vector<int32_t> m_fetches;
    // False with the Null Renderer, which makes both window fetches answer 0 without writing to
    // the caller's pointer.
    bool m_bVmr = false;
};

// A manager over the real graph with one renderer component.
class CTestManager : public CGraphManager {
public:
    CTestManager() = default;
    ~CTestManager() override;
    // Answers 1 when a renderer filter exists and 0 without a ready graph; pArg is ignored.
    int Open(void* pArg) override;
    // Stores the mode and reports success without rebuilding anything in the graph.
    int SetGraphMode(int32_t nMode) override;
    int32_t GetStatus() override;
    int Command(int32_t nCode, void* pArg) override;
    // Public doorways to the base class helpers, so a test can drive acquiring and releasing
    // separately from Open.
    int AcquireInterfaces() override { return FetchInterfaces(); }
    void ReleaseInterfaces() override { DropInterfaces(); }

    // The cast treats the address of a CTestRenderer pointer as that of a base pointer. This
    // depends on CGraphComponent being the sole base, at the start of the object; another base
    // placed before it would break the call.
    void DropRenderer() { DestroyComponent(reinterpret_cast<CGraphComponent**>(&m_pRenderer)); }
    // The graph is gone, as when its creation failed.
    void LoseGraph() { ComRelease(&m_pGraph); }

    // Null until Open creates it; tests reach its filter and fetch log through this pointer.
    CTestRenderer* m_pRenderer = nullptr;
};
