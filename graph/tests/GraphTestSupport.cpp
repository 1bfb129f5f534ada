#include "GraphTestSupport.h"

#include <cstring>

namespace {
// The text these overloads build is what a test compares with CallLog::calls, so it has no spaces:
// put_Channel with 7, -1 and -1 becomes "put_Channel(7,-1,-1)".
std::string Args(const char* name, long a)
{
    return std::string(name) + "(" + std::to_string(a) + ")";
}
std::string Args(const char* name, long a, long b)
{
    return std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}
std::string Args(const char* name, long a, long b, long c)
{
    return std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")";
}
} // namespace

HRESULT FakeTuner::put_Channel(LONG c, LONG v, LONG a)
{
    // The full text goes into the log, while the bare name is the key looked up in
    // CallLog::failing. A test can thus make the method fail whatever its arguments are.
    return m_log.Record(Args("put_Channel", c, v, a), "put_Channel");
}
// As in the other logged getters, the outputs are written before Record picks the result, so they
// hold these values even when the call answers E_FAIL. The pointers must not be null.
HRESULT FakeTuner::get_Channel(LONG* c, LONG* v, LONG* a)
{
    *c = 7;
    *v = -1;
    *a = -1;
    return m_log.Record("get_Channel", "get_Channel");
}
HRESULT FakeTuner::ChannelMinMax(LONG* mn, LONG* mx)
{
    *mn = 2;
    *mx = 99;
    return m_log.Record("ChannelMinMax", "ChannelMinMax");
}
HRESULT FakeTuner::put_CountryCode(LONG c)
{
    return m_log.Record(Args("put_CountryCode", c), "put_CountryCode");
}
HRESULT FakeTuner::get_CountryCode(LONG* c)
{
    *c = 49;
    return m_log.Record("get_CountryCode", "get_CountryCode");
}
HRESULT FakeTuner::put_Mode(AMTunerModeType m)
{
    // The enum converts to long, so the log shows the mode as a number, not as its name.
    return m_log.Record(Args("put_Mode", m), "put_Mode");
}
HRESULT FakeTuner::get_Mode(AMTunerModeType* m)
{
    *m = AMTUNER_MODE_TV;
    return m_log.Record("get_Mode", "get_Mode");
}
HRESULT FakeTuner::GetAvailableModes(LONG* m)
{
    *m = 0x11;
    return m_log.Record("GetAvailableModes", "GetAvailableModes");
}
HRESULT FakeTuner::get_AvailableTVFormats(LONG* s)
{
    *s = 0x10;
    // FakeVideoDecoder has a method of the same name. The prefix keeps the two apart in a shared
    // log and lets a test fail one without the other.
    return m_log.Record("tuner.get_AvailableTVFormats", "tuner.get_AvailableTVFormats");
}
HRESULT FakeTuner::put_InputType(LONG index, TunerInputType type)
{
    return m_log.Record(Args("put_InputType", index, type), "put_InputType");
}
HRESULT FakeTuner::get_InputType(LONG index, TunerInputType* type)
{
    *type = TunerInputAntenna;
    return m_log.Record(Args("get_InputType", index), "get_InputType");
}
HRESULT FakeTuner::get_ConnectInput(LONG* index)
{
    *index = m_nConnectInput;
    return m_log.Record("get_ConnectInput", "get_ConnectInput");
}
HRESULT FakeTuner::get_VideoFrequency(LONG* f)
{
    *f = 175250000;
    return m_log.Record("get_VideoFrequency", "get_VideoFrequency");
}
HRESULT FakeTuner::Set(REFGUID set, DWORD id, LPVOID inst, DWORD instLen, LPVOID data, DWORD dataLen)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // The block is copied before the result is chosen, so a test can examine it after a failing
    // call too. It replaces the block of the previous call, and a dataLen of 0 leaves it empty.
    m_lastPropertyBlock.assign(bytes, bytes + dataLen);
    const bool tunerSet = set == PROPSETID_TUNER;
    // The set is folded into the name: id 2 with an instLen of 8 on the tuner set logs
    // "ks.Set(tuner)(2,8)". The failure key is "ks.Set" for either set. The contents of inst are
    // not logged, just the length.
    return m_log.Record(
        Args(tunerSet ? "ks.Set(tuner)" : "ks.Set(other)", static_cast<long>(id), static_cast<long>(instLen)),
        "ks.Set");
}

HRESULT FakeVideoDecoder::get_AvailableTVFormats(LONG* s)
{
    *s = 0x31;
    // The mask differs from the tuner's 0x10, so the value itself shows which interface answered.
    return m_log.Record("decoder.get_AvailableTVFormats", "decoder.get_AvailableTVFormats");
}
HRESULT FakeVideoDecoder::put_TVFormat(LONG s)
{
    return m_log.Record(Args("put_TVFormat", s), "put_TVFormat");
}
HRESULT FakeVideoDecoder::get_TVFormat(LONG* s)
{
    *s = AnalogVideo_PAL_B;
    return m_log.Record("get_TVFormat", "get_TVFormat");
}

HRESULT FakeTVAudio::GetHardwareSupportedTVAudioModes(LONG* m)
{
    *m = 0x3;
    return m_log.Record("GetHardwareSupportedTVAudioModes", "GetHardwareSupportedTVAudioModes");
}
HRESULT FakeTVAudio::GetAvailableTVAudioModes(LONG* m)
{
    *m = 0x1;
    return m_log.Record("GetAvailableTVAudioModes", "GetAvailableTVAudioModes");
}
HRESULT FakeTVAudio::get_TVAudioMode(LONG* m)
{
    *m = 2;
    return m_log.Record("get_TVAudioMode", "get_TVAudioMode");
}
HRESULT FakeTVAudio::put_TVAudioMode(LONG m)
{
    return m_log.Record(Args("put_TVAudioMode", m), "put_TVAudioMode");
}

// Limits and default depend on the property, so mixed-up properties or outputs show: p = 3 gives
// -3, 103, step 1 and default 53. p indexes m_flags unchecked and must be 0 to 9.
HRESULT FakeProcAmp::GetRange(LONG p, LONG* mn, LONG* mx, LONG* step, LONG* def, LONG* flags)
{
    *mn = -p;
    *mx = 100 + p;
    *step = 1;
    *def = 50 + p;
    *flags = m_flags[p];
    return m_log.Record(Args("GetRange", p), "GetRange");
}
HRESULT FakeProcAmp::Set(LONG p, LONG v, LONG flags)
{
    // The prefix separates this from the property-set call, which logs under "ks.Set".
    return m_log.Record(Args("procamp.Set", p, v, flags), "procamp.Set");
}
// The value is made from the property number, 1003 for p = 3, and does not reflect an earlier Set.
HRESULT FakeProcAmp::Get(LONG p, LONG* v, LONG* flags)
{
    *v = 1000 + p;
    *flags = 2;
    return m_log.Record(Args("procamp.Get", p), "procamp.Get");
}

HRESULT FakeLine21::GetServiceState(int* state)
{
    *state = m_nState;
    return m_log.Record("GetServiceState", "GetServiceState");
}
HRESULT FakeLine21::SetServiceState(int state)
{
    // Stored before Record picks the result, so GetServiceState reports the new state even after a
    // call that was told to fail.
    m_nState = state;
    return m_log.Record(Args("SetServiceState", state), "SetServiceState");
}

HRESULT FakeCrossbar::GetRouteCount(int* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<int>(m_types.size());
    return S_OK;
}
HRESULT FakeCrossbar::GetRouteInputType(int index, int* type)
{
    // With three routes, indexes 0 to 2 pass, while -1 and 3 give E_FAIL and leave *type
    // untouched. Testing for negatives here keeps the cast to size_t below from wrapping.
    if (index < 0 || index >= static_cast<int>(m_types.size()))
        return E_FAIL;
    *type = m_types[static_cast<size_t>(index)];
    return S_OK;
}
HRESULT FakeCrossbar::SelectRoute(int index)
{
    if (index < 0 || index >= static_cast<int>(m_types.size()))
        return E_FAIL;
    // Notes each attempt on an existing route, including those that m_hrSelect then refuses;
    // out-of-range indexes have already returned and leave no trace.
    m_routed.push_back(index);
    // The selection moves on S_OK exactly. Another success code such as S_FALSE is returned but
    // keeps the old route.
    if (m_hrSelect == S_OK)
        m_nSelected = index;
    return m_hrSelect;
}
HRESULT FakeCrossbar::GetSelectedRoute(int* index)
{
    if (!index)
        return E_POINTER;
    *index = m_nSelected;
    return S_OK;
}

namespace {

// Enumerator over nothing, which lets a graph walk the pins of StateFilter and find none.
class EmptyPins : public IEnumPins {
public:
    virtual ~EmptyPins() = default;
    TVX_FAKE_IUNKNOWN()
    void* Find(REFIID riid) { return riid == IID_IUnknown || riid == IID_IEnumPins ? this : nullptr; }
    STDMETHODIMP Next(ULONG, IPin**, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        // S_FALSE means fewer pins than requested, which ends a caller's loop at its first step.
        return S_FALSE;
    }
    STDMETHODIMP Skip(ULONG) override { return S_FALSE; }
    STDMETHODIMP Reset() override { return S_OK; }
    // There is no position to copy, so a new object is an exact clone. Its initial reference
    // belongs to the caller.
    STDMETHODIMP Clone(IEnumPins** out) override
    {
        *out = new EmptyPins;
        return S_OK;
    }
};

// {6F3D7E1A-2B4C-4D5E-8F90-A1B2C3D4E5F6}
constexpr CLSID CLSID_StateFilter = {0x6F3D7E1A, 0x2B4C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};

// Minimal filter that tracks its state and takes its Pause and Run results from the constructor,
// so a test can make a graph's state change fail at a chosen step.
class StateFilter : public IBaseFilter {
public:
    StateFilter(HRESULT hrPause, HRESULT hrRun) : m_hrPause(hrPause), m_hrRun(hrRun) {}
    virtual ~StateFilter() = default;
    TVX_FAKE_IUNKNOWN()
    void* Find(REFIID riid)
    {
        // The four interfaces form one inheritance chain, so the same pointer serves them all
        // without a cast.
        return riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter
                   ? this
                   : nullptr;
    }
    STDMETHODIMP GetClassID(CLSID* id) override
    {
        *id = CLSID_StateFilter;
        return S_OK;
    }
    STDMETHODIMP Stop() override
    {
        m_state = State_Stopped;
        return S_OK;
    }
    STDMETHODIMP Pause() override
    {
        // SUCCEEDED also accepts S_FALSE, so a pause reported as still in progress moves the
        // state; a failure code leaves it as it was.
        if (SUCCEEDED(m_hrPause))
            m_state = State_Paused;
        return m_hrPause;
    }
    STDMETHODIMP Run(REFERENCE_TIME) override
    {
        if (SUCCEEDED(m_hrRun))
            m_state = State_Running;
        return m_hrRun;
    }
    // Answers at once and ignores the timeout, as state changes here complete inside Stop, Pause
    // and Run.
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override
    {
        *state = m_state;
        return S_OK;
    }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override
    {
        *clock = nullptr;
        return S_OK;
    }
    STDMETHODIMP EnumPins(IEnumPins** pins) override
    {
        *pins = new EmptyPins;
        return S_OK;
    }
    STDMETHODIMP FindPin(LPCWSTR, IPin** pin) override
    {
        *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override
    {
        wcsncpy(info->achName, m_name, MAX_FILTER_NAME);
        info->pGraph = m_pGraph;
        // The caller of QueryFilterInfo must release pGraph, so it needs a reference of its own,
        // although the filter itself holds none.
        if (m_pGraph)
            m_pGraph->AddRef();
        return S_OK;
    }
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override
    {
        m_pGraph = graph; // not referenced, as the graph expects
        // Copying one character less than the array holds leaves its zero-initialised last element
        // alone, so m_name stays terminated even for an overlong name. QueryFilterInfo relies on
        // that. A null name becomes empty.
        wcsncpy(m_name, name ? name : L"", MAX_FILTER_NAME - 1);
        return S_OK;
    }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    HRESULT m_hrPause;
    HRESULT m_hrRun;
    FILTER_STATE m_state = State_Stopped;
    IFilterGraph* m_pGraph = nullptr;
    wchar_t m_name[MAX_FILTER_NAME] = {};
};

} // namespace

IBaseFilter* CreateStateFilter(HRESULT hrPause, HRESULT hrRun)
{
    // The count starts at 1, and that reference passes to the caller, who must release it.
    return new StateFilter(hrPause, hrRun);
}

IBaseFilter* CreateWineFilter(REFCLSID clsid)
{
    IBaseFilter* filter = nullptr;
    if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter)) !=
        S_OK)
        return nullptr;
    return filter;
}

int CountFilters(IGraphBuilder* graph)
{
    IEnumFilters* filters = nullptr;
    // The -1 tells a failed enumeration from an empty graph, which gives 0.
    if (graph->EnumFilters(&filters) != S_OK)
        return -1;
    int count = 0;
    IBaseFilter* filter = nullptr;
    // The fetched count may be null because one filter is requested at a time. Next adds a
    // reference to each filter it returns, hence the Release in the loop.
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        ++count;
        filter->Release();
    }
    filters->Release();
    return count;
}

CTestRenderer::CTestRenderer(IGraphBuilder* graph, ICaptureGraphBuilder2* builder) : CGraphComponent(graph, builder)
{
    m_nKind = GC_KIND_RENDERER;
    // Which renderer was obtained is remembered because Command offers window interfaces for the
    // VMR-9 only. If neither filter can be created, m_pbfRenderer stays null and
    // CTestManager::Open reports 0.
    m_bVmr = CreateFilter(CLSID_VideoMixingRenderer9, &m_pbfRenderer, "VMR9 Renderer") != 0;
    if (!m_bVmr)
        CreateFilter(CLSID_NullRenderer, &m_pbfRenderer, "Null Renderer");
}

CTestRenderer::~CTestRenderer()
{
    // The interfaces belong to the filter, so they go first. The filter then leaves the graph
    // while its pointer is still valid, and the component's own reference goes last.
    ComRelease(&m_pVideoWindow);
    ComRelease(&m_pBasicVideo);
    if (m_pbfRenderer)
        RemoveFilter(m_pbfRenderer);
    ComRelease(&m_pbfRenderer);
}

int CTestRenderer::Command(int32_t nCode, void* pArg)
{
    // Logged before any check, so unanswered and unknown codes appear in m_fetches as well.
    m_fetches.push_back(nCode);
    switch (nCode) {
    case GMC_FETCH_VIDEO_WINDOW:
    case GMC_FETCH_BASIC_VIDEO: {
        if (!pArg || !m_bVmr)
            return 0;
        const bool window = nCode == GMC_FETCH_VIDEO_WINDOW;
        void** held = window ? reinterpret_cast<void**>(&m_pVideoWindow) : reinterpret_cast<void**>(&m_pBasicVideo);
        // Queried on the first fetch and cached; later fetches return the same pointer. It is
        // handed out without an extra reference, so the component remains its owner.
        if (!*held && m_pbfRenderer->QueryInterface(window ? IID_IVideoWindow : IID_IBasicVideo, held) != S_OK)
            *held = nullptr;
        *static_cast<void**>(pArg) = *held;
        // The bit reaches callers through CTestManager::GetStatus, which merges in the renderer's
        // status.
        if (*held)
            m_nStatus |= window ? GM_STATUS_VIDEO_WINDOW : GM_STATUS_BASIC_VIDEO;
        return *held ? 1 : 0;
    }
    case GMC_HAS_RENDERER: return 1;
    default: return 0;
    }
}

// Playback stops before the renderer's filter is taken away, and the renderer goes while the base
// class and its graph still exist.
CTestManager::~CTestManager()
{
    CGraphManager::Stop();
    DropRenderer();
}

int CTestManager::Open(void*)
{
    if (!m_pGraph || !m_bGraphReady)
        return 0;
    // A repeated Open keeps the existing component, even one that got no filter, and then answers
    // 0 again.
    if (!m_pRenderer)
        m_pRenderer = new CTestRenderer(m_pGraph, m_pBuilder);
    return m_pRenderer->m_pbfRenderer ? 1 : 0;
}

int CTestManager::SetGraphMode(int32_t nMode)
{
    m_nMode = nMode;
    return 1;
}

int32_t CTestManager::GetStatus()
{
    // Of the manager's own bits just the interfaces-ready one survives; the rest is rebuilt from
    // the renderer on each call, so its bits vanish once there is no renderer.
    m_nStatus = (m_nStatus & GM_STATUS_INTERFACES_READY) | (m_pRenderer ? m_pRenderer->GetStatus() : 0);
    return m_nStatus;
}

int CTestManager::Command(int32_t nCode, void* pArg)
{
    switch (nCode) {
    case GMC_FETCH_VIDEO_WINDOW:
    case GMC_FETCH_BASIC_VIDEO:
    case GMC_FETCH_MIXER_PIN_CONFIG:
    case GMC_FETCH_VMR_MIXER:
    case GMC_FETCH_LINE21_DECODER:
    case GMC_HAS_RENDERER: return PassToComponent(m_pRenderer, nCode, pArg);
    default: return CGraphManager::Command(nCode, pArg);
    }
}
