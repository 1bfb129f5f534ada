// The test filter library registered into the test Wine prefix, created by
// class id and run in Wine's own filter graph; plus what Wine offers.
#include "DsHarness.h"
#include <initguid.h>
#include "TestFilters.h"
#include "TvxOutsideIds.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace {

// Runs the test filters inside Wine's filter graph and checks the library's COM registration,
// streaming and property page. A global environment registers the library before the tests start,
// so they can create the filters by class id, and unregisters it when they are done. In the graph
// tests a fixture adds source and transform, the test adds a renderer, connects the pins from
// upstream to downstream, runs the graph and then reads the filters' counters through
// ITvxTestFilter. The fixture's teardown compares final reference counts with zero, so a leaked
// reference fails the test. The other tests walk device categories through monikers, drive the
// property page by hand and print which system objects the platform can create.
typedef HRESULT(STDAPICALLTYPE* ServerCall)();

// Loads the library and registers it for the whole test program; the
// registration is undone (and checked undone) at the end.
class Server : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Puts the main thread in the multithreaded apartment; TearDown balances it with
        // CoUninitialize after its last COM call.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        module = LoadLibraryW(L"tvx_dshow_testfilters.dll");
        // A fatal failure in an environment's SetUp keeps googletest from running the tests, so
        // they do not start against an unregistered library.
        ASSERT_NE(module, nullptr);
        ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
        IUnknown* unk = nullptr;
        // The library is still loaded here, so this shows that the registry entry is gone: COM has
        // to look up the class id and must not find it.
        EXPECT_EQ(CoCreateInstance(CLSID_TvxTestInvert, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&unk)),
                  REGDB_E_CLASSNOTREG);
        CoUninitialize();
    }
    // Calls a parameterless export by name. A missing export gives E_NOTIMPL, which fails the
    // callers' comparison with S_OK instead of jumping through a null pointer.
    HRESULT Call(const char* name)
    {
        // The cast goes through void* because some compilers warn about a direct cast between
        // unlike function pointer types.
        auto fn = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        return fn ? fn() : E_NOTIMPL;
    }
    HMODULE module = nullptr;
};
// Runs during static initialization, since an environment has to be added before RUN_ALL_TESTS.
// Googletest owns and deletes the object; this pointer is borrowed so that tests can reach Call.
Server* g_server = static_cast<Server*>(::testing::AddGlobalTestEnvironment(new Server));

// Returns a reference the caller must release, or null after recording a non-fatal failure.
// Callers that cannot go on without the object assert on the pointer themselves.
template <class T> T* Create(REFCLSID clsid, REFIID iid)
{
    T* p = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&p));
    EXPECT_EQ(hr, S_OK);
    return SUCCEEDED(hr) ? p : nullptr;
}

// The quiet counterpart of Create: a missing interface gives null and no test failure, which suits
// optional interfaces. A non-null result carries its own reference.
template <class T> T* Query(IUnknown* unk, REFIID iid)
{
    T* p = nullptr;
    return SUCCEEDED(unk->QueryInterface(iid, reinterpret_cast<void**>(&p))) ? p : nullptr;
}

// Joins the first output pin of one filter to the first input pin of the other. The null media
// type leaves the choice of format to the two pins. Both pin references are dropped whatever the
// result, or the counts checked in TearDown would not reach zero.
HRESULT Connect(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to)
{
    IPin* out = FirstPin(from, PINDIR_OUTPUT);
    IPin* in = FirstPin(to, PINDIR_INPUT);
    HRESULT hr = out && in ? graph->ConnectDirect(out, in, nullptr) : E_FAIL;
    if (out)
        out->Release();
    if (in)
        in->Release();
    return hr;
}

// Takes a snapshot of the filter's counters. Without the interface it stays zeroed, so
// expectations of a non-zero count fail rather than read garbage.
TvxTestStats Stats(IBaseFilter* f)
{
    TvxTestStats s{};
    ITvxTestFilter* t = Query<ITvxTestFilter>(f, IID_ITvxTestFilter);
    if (t) {
        t->GetStats(&s);
        t->Release();
    }
    return s;
}

// The ASSERT leaves this helper, not the calling test, so the test goes on after a failure here.
void SetValue(IBaseFilter* f, LONG key, LONG value)
{
    ITvxTestFilter* t = Query<ITvxTestFilter>(f, IID_ITvxTestFilter);
    ASSERT_NE(t, nullptr);
    t->SetValue(key, value);
    t->Release();
}

// Our source and transform in a graph of Wine's, towards one of its
// renderers. Every reference is counted back at the end: our filters are
// gone and the library could unload.
struct WineGraph : ::testing::Test {
    void SetUp() override
    {
        graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
        source = Create<IBaseFilter>(CLSID_TvxTestSource, IID_IBaseFilter);
        invert = Create<IBaseFilter>(CLSID_TvxTestInvert, IID_IBaseFilter);
        // Googletest still calls TearDown when this fails, which is why the pointers there are
        // tested for null.
        ASSERT_TRUE(graph && source && invert);
        ASSERT_EQ(graph->AddFilter(source, L"Source"), S_OK);
        ASSERT_EQ(graph->AddFilter(invert, L"Invert"), S_OK);
        // Both interfaces belong to the graph object and hold references on it, so they must be
        // released before the graph's own count can be expected to be zero.
        control = Query<IMediaControl>(graph, IID_IMediaControl);
        events = Query<IMediaEvent>(graph, IID_IMediaEvent);
    }
    // Kept out of SetUp because the tests differ in their renderer. It has to run before the
    // connection to the renderer is made.
    void AddRenderer(REFCLSID clsid)
    {
        renderer = Create<IBaseFilter>(clsid, IID_IBaseFilter);
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(graph->AddFilter(renderer, L"Renderer"), S_OK);
    }
    void TearDown() override
    {
        if (control) {
            // Stopping comes first, so that streaming has ended before the references to the
            // filters are given up.
            control->Stop();
            control->Release();
        }
        if (events)
            events->Release();
        // The graph still holds the renderer at this point, so its count is not checked against
        // zero like those of our own filters.
        if (renderer)
            renderer->Release();
        // Our references are the last ones once the graph is gone.
        if (graph) {
            EXPECT_EQ(graph->Release(), 0u);
        }
        // The stamp is null except in the in-place test. A count above zero means that the graph,
        // a pin or a test kept a reference.
        for (IBaseFilter* f : {stamp, source, invert}) {
            if (f) {
                EXPECT_EQ(f->Release(), 0u);
            }
        }
        // S_OK here means the library counts no live object, which also covers objects the fixture
        // holds no pointer to.
        EXPECT_EQ(g_server->Call("DllCanUnloadNow"), S_OK);
    }
    // Waits up to ms milliseconds and returns the event code that ended the run. The code starts
    // at 0, which is not EC_COMPLETE, so a timeout shows up in the caller's comparison.
    long WaitComplete(long ms)
    {
        long code = 0;
        events->WaitForCompletion(ms, &code);
        // Wine leaves the completion queued: take it (and the rest) out, so
        // that the next wait waits for the next run.
        long ev;
        LONG_PTR p1, p2;
        // The zero timeout ends the loop as soon as the queue is empty. Event parameters can own
        // memory, so each event taken out is handed to FreeEventParams.
        while (events->GetEvent(&ev, &p1, &p2, 0) == S_OK)
            events->FreeEventParams(ev, p1, p2);
        return code;
    }
    // GetState may wait up to a second for a pending transition. The start value -1 matches no
    // FILTER_STATE, so a call that sets nothing fails the comparison.
    FILTER_STATE State()
    {
        OAFilterState s = -1;
        control->GetState(1000, &s);
        return static_cast<FILTER_STATE>(s);
    }
    IGraphBuilder* graph = nullptr;
    IBaseFilter *source = nullptr, *invert = nullptr, *stamp = nullptr, *renderer = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
};

// Holds for one complete run with the source's default frame count. The counters add up over runs,
// so call it before a second run starts.
void ExpectTenFramesThrough(IBaseFilter* source, IBaseFilter* invert)
{
    TvxTestStats in = Stats(invert);
    EXPECT_EQ(Stats(source).samples, 10);
    EXPECT_EQ(in.samples, 10);
    EXPECT_EQ(in.timed, 10);
    EXPECT_EQ(in.firstStart, 0);
    // The frames are numbered 0 to 9, so the last one starts after nine frame times and stops
    // after ten.
    EXPECT_EQ(in.lastStart, 9 * kTestFrameTime);
    EXPECT_EQ(in.lastStop, 10 * kTestFrameTime);
    // One discontinuity for ten frames: the start of the stream is marked, and no gap follows.
    EXPECT_EQ(in.discontinuities, 1);
    EXPECT_EQ(in.deliverFailures, 0);
    EXPECT_EQ(in.endOfStreams, 1);
}

TEST_F(WineGraph, RunsToTheNullRendererAndEndsWithItsCompletion)
{
    AddRenderer(TVX_CLSID_NullRenderer);
    // Upstream is connected first, because the transform's output cannot be connected before its
    // input.
    ASSERT_EQ(Connect(graph, source, invert), S_OK);
    ASSERT_EQ(Connect(graph, invert, renderer), S_OK);
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    EXPECT_EQ(WaitComplete(10000), EC_COMPLETE);
    ExpectTenFramesThrough(source, invert);
    // Completion does not stop the graph. It stays in the running state until Pause or Stop is
    // called.
    EXPECT_EQ(State(), State_Running);

    // Pause and stop, then a second run streams again from the start.
    EXPECT_HRESULT_SUCCEEDED(control->Pause());
    EXPECT_EQ(State(), State_Paused);
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(State(), State_Stopped);
    EXPECT_EQ(Stats(invert).stopStreaming, 1);
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    // Wine's renderer reports the completion of the run before at once, so
    // wait for our own end of stream.
    for (int i = 0; i < 1000 && Stats(invert).endOfStreams < 2; ++i)
        Sleep(10);
    EXPECT_EQ(Stats(invert).endOfStreams, 2);
    // The counters are not reset between runs: 10 frames from each of the two runs make 20.
    EXPECT_EQ(Stats(invert).samples, 20);
    EXPECT_EQ(Stats(invert).deliverFailures, 0);
    EXPECT_EQ(Stats(invert).startStreaming, 2);
}

TEST_F(WineGraph, RunsToVmr9OnTheDisplayAtTheSamplesTimes)
{
    // The same chain as with the null renderer, but ending in a renderer that needs a display, so
    // this test depends on one being there.
    AddRenderer(CLSID_VideoMixingRenderer9);
    ASSERT_EQ(Connect(graph, source, invert), S_OK);
    ASSERT_EQ(Connect(graph, invert, renderer), S_OK);
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    EXPECT_EQ(WaitComplete(10000), EC_COMPLETE);
    // Every frame reached the renderer with its own times; how the renderer
    // paces them is Wine's, not measured here.
    ExpectTenFramesThrough(source, invert);
}

TEST_F(WineGraph, PausesRunsAndFlushesWhileStreaming)
{
    AddRenderer(TVX_CLSID_NullRenderer);
    // With a thousand frames the source is still streaming when the graph is paused and flushed;
    // the default of ten could be over by then. It is set before the graph is first paused.
    SetValue(source, TVX_FRAMES, 1000);
    ASSERT_EQ(Connect(graph, source, invert), S_OK);
    ASSERT_EQ(Connect(graph, invert, renderer), S_OK);
    ASSERT_HRESULT_SUCCEEDED(control->Pause());
    EXPECT_EQ(State(), State_Paused);
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    // Waits up to five seconds for the first sample, so that the flush below falls into a live
    // stream.
    for (int i = 0; i < 500 && Stats(invert).samples == 0; ++i)
        Sleep(10);
    LONG before = Stats(invert).samples;
    EXPECT_GT(before, 0);

    ITvxTestFilter* t = Query<ITvxTestFilter>(source, IID_ITvxTestFilter);
    EXPECT_EQ(t->Flush(), S_OK);
    t->Release();
    // The counters are read from the transform, not the source, so they prove that the flush and
    // the new segment travelled downstream before Flush returned.
    TvxTestStats s = Stats(invert);
    EXPECT_EQ(s.beginFlushes, 1);
    EXPECT_EQ(s.endFlushes, 1);
    EXPECT_EQ(s.segments, 1);
    for (int i = 0; i < 500 && Stats(invert).samples <= before; ++i)
        Sleep(10);
    EXPECT_GT(Stats(invert).samples, before); // Wine's renderer streams on

    EXPECT_HRESULT_SUCCEEDED(control->Pause());
    EXPECT_EQ(State(), State_Paused);
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(State(), State_Stopped);
    EXPECT_EQ(Stats(invert).stopStreaming, 1);
}

TEST_F(WineGraph, RefusesAWrongMediaTypeAtConnection)
{
    AddRenderer(TVX_CLSID_NullRenderer);
    SetValue(source, TVX_SUBTYPE, 1); // YUY2, which the transform does not take
    HRESULT hr = Connect(graph, source, invert);
    // Either code is a proper refusal: one says that no offered type was accepted, the other that
    // a particular type was turned down.
    EXPECT_TRUE(hr == VFW_E_NO_ACCEPTABLE_TYPES || hr == VFW_E_TYPE_NOT_ACCEPTED) << std::hex << hr;
    IPin* out = FirstPin(source, PINDIR_OUTPUT);
    IPin* peer = nullptr;
    // A refused connection must leave the output pin free. No peer is handed out then, so there is
    // nothing to release for it.
    EXPECT_EQ(out->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    out->Release();
}

TEST_F(WineGraph, InPlaceFilterReconnectsThroughWinesGraph)
{
    // Stored in the fixture's member so that TearDown releases it and checks its count together
    // with the others.
    stamp = Create<IBaseFilter>(CLSID_TvxTestStamp, IID_IBaseFilter);
    ASSERT_NE(stamp, nullptr);
    ASSERT_EQ(graph->AddFilter(stamp, L"Stamp"), S_OK);
    AddRenderer(TVX_CLSID_NullRenderer);
    ASSERT_EQ(Connect(graph, source, stamp), S_OK);
    ASSERT_EQ(Connect(graph, stamp, invert), S_OK);
    // The chain is now source, stamp, invert, renderer. Ten samples are expected in the stamp and
    // in the invert, so neither connection may lose or repeat a frame.
    ASSERT_EQ(Connect(graph, invert, renderer), S_OK);
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    EXPECT_EQ(WaitComplete(10000), EC_COMPLETE);
    EXPECT_EQ(Stats(stamp).samples, 10);
    ExpectTenFramesThrough(source, invert);
}

TEST(ServerClasses, AreCreatedByClassIdAndReleasedToZero)
{
    const CLSID* classes[] = {&CLSID_TvxTestSource, &CLSID_TvxTestInvert, &CLSID_TvxTestStamp, &CLSID_TvxTestPage};
    for (const CLSID* clsid : classes) {
        IUnknown* unk = Create<IUnknown>(*clsid, IID_IUnknown);
        ASSERT_NE(unk, nullptr);
        IPersist* persist = Query<IPersist>(unk, IID_IPersist);
        // The class id is checked just for classes that offer IPersist; for the others, creation
        // and the final release are the whole test.
        if (persist) {
            CLSID got;
            persist->GetClassID(&got);
            EXPECT_TRUE(IsEqualCLSID(got, *clsid));
            persist->Release();
        }
        // Create returned the one reference and Query's was given back, so this release must
        // destroy the object.
        EXPECT_EQ(unk->Release(), 0u);
    }
    EXPECT_EQ(g_server->Call("DllCanUnloadNow"), S_OK);
    // A class the library does not have.
    IClassFactory* factory = nullptr;
    EXPECT_EQ(CoGetClassObject(TVX_CLSID_NullRenderer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)) == S_OK,
              true); // Wine's own server answers this one
    if (factory)
        factory->Release();
}

// What one moniker tells about a registered device. A property that cannot be read leaves its
// member empty or zeroed.
struct Device {
    std::wstring name, display;
    CLSID clsid{};
};

// Lists the devices registered in a category. An empty result can mean an empty category or a
// failed enumerator.
std::vector<Device> Devices(REFCLSID category)
{
    std::vector<Device> list;
    ICreateDevEnum* devices = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
    IEnumMoniker* monikers = nullptr;
    // Compared with S_OK rather than tested with SUCCEEDED, because an empty category returns
    // S_FALSE, a success code, with a null enumerator.
    if (!devices || devices->CreateClassEnumerator(category, &monikers, 0) != S_OK) {
        if (devices)
            devices->Release();
        return list;
    }
    IMoniker* m = nullptr;
    while (monikers->Next(1, &m, nullptr) == S_OK) {
        Device d;
        IPropertyBag* bag = nullptr;
        if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
            VARIANT v;
            VariantInit(&v);
            if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)))
                d.name = v.bstrVal;
            // Frees the string and sets the variant back to empty, so that the next Read starts
            // from a clean one.
            VariantClear(&v);
            if (SUCCEEDED(bag->Read(L"CLSID", &v, nullptr)))
                CLSIDFromString(v.bstrVal, &d.clsid);
            VariantClear(&v);
            bag->Release();
        }
        LPOLESTR display = nullptr;
        if (SUCCEEDED(m->GetDisplayName(nullptr, nullptr, &display))) {
            d.display = display;
            // The moniker allocates the display name with the COM task allocator, and the caller
            // has to free it.
            CoTaskMemFree(display);
        }
        list.push_back(d);
        m->Release();
    }
    monikers->Release();
    devices->Release();
    return list;
}

TEST(ServerRegistration, ListsTheFiltersAndTheDeviceWithItsPath)
{
    bool filterFound = false;
    for (const Device& d : Devices(CLSID_LegacyAmFilterCategory))
        if (d.name == L"Telvix Test Invert")
            filterFound = IsEqualCLSID(d.clsid, CLSID_TvxTestInvert);
    EXPECT_TRUE(filterFound);

    const Device* capture = nullptr;
    // The list is kept in a named variable because capture points into it and is used until the
    // end of the test.
    std::vector<Device> inputs = Devices(CLSID_VideoInputDeviceCategory);
    for (const Device& d : inputs)
        if (d.name == L"Telvix Test Capture")
            capture = &d;
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(IsEqualCLSID(capture->clsid, CLSID_TvxTestCapture));
    EXPECT_NE(capture->display.find(L"@device:sw:"), std::wstring::npos) << capture->display;
    EXPECT_NE(capture->display.find(L"ven_1131&dev_7133"), std::wstring::npos) << capture->display;
    wchar_t expected[400];
    TvxDeviceDisplayName(CLSID_VideoInputDeviceCategory,
                         L"pci#ven_1131&dev_7133&subsys_00000000&rev_d1#4&1f7dbc9f&0&08f0#"
                         L"{65e8773d-8f56-11d0-a3b9-00a0c9223196}",
                         expected, 400);
    // Upper and lower case are treated alike, so a different spelling of the hex digits in ids or
    // path does not fail the test.
    EXPECT_EQ(_wcsicmp(capture->display.c_str(), expected), 0) << capture->display;

    // The moniker makes the filter.
    IBindCtx* ctx = nullptr;
    CreateBindCtx(0, &ctx);
    IMoniker* m = nullptr;
    ULONG eaten = 0;
    // Goes the way an application does with a saved device name: text back to a moniker, then the
    // moniker to a filter.
    ASSERT_EQ(MkParseDisplayName(ctx, capture->display.c_str(), &eaten, &m), S_OK);
    IBaseFilter* f = nullptr;
    EXPECT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)), S_OK);
    if (f) {
        EXPECT_EQ(f->Release(), 0u);
    }
    m->Release();
    ctx->Release();
}

// A minimal site that lives on the test's stack, so Release counts down but does not delete. The
// test uses the count to see whether the page gave back its reference.
class PageSite : public IPropertyPageSite {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++ref; }
    STDMETHODIMP_(ULONG) Release() override { return --ref; }
    STDMETHODIMP OnStatusChange(DWORD flags) override
    {
        // Flags are collected with OR, so a later notification cannot hide that the page once
        // reported itself dirty.
        status |= flags;
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
    // Starts at 1 for the test's own hold on the object and must be 1 again once the page has let
    // go.
    LONG ref = 1;
    DWORD status = 0;
};

TEST(ServerPropertyPage, ShowsItsDialogAndAppliesToTheFilter)
{
    IBaseFilter* filter = Create<IBaseFilter>(CLSID_TvxTestStamp, IID_IBaseFilter);
    IPropertyPage* page = Create<IPropertyPage>(CLSID_TvxTestPage, IID_IPropertyPage);
    ASSERT_TRUE(filter && page);
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_STREQ(info.pszTitle, L"Test Settings");
    EXPECT_GT(info.size.cx, 0);
    // The page allocates the title for its caller, so it is freed here, after the comparison that
    // reads it.
    CoTaskMemFree(info.pszTitle);

    RECT r{0, 0, info.size.cx, info.size.cy};
    // Created without WS_VISIBLE, so nothing appears on the screen. The page just needs a real
    // window as the parent of its dialog.
    HWND parent = CreateWindowExW(0, L"STATIC", L"page host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(page->Activate(parent, &r, FALSE), E_UNEXPECTED); // no object yet
    PageSite site;
    ASSERT_EQ(page->SetPageSite(&site), S_OK);
    IUnknown* object = filter;
    // The page takes an array of objects; this one has a single element. Objects must be set
    // before Activate, as the refused call above shows.
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    ASSERT_EQ(page->Activate(parent, &r, FALSE), S_OK);
    // Filling the dialog with the filter's values during activation must not count as a change by
    // the user.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);

    // The parent has no other children, so its first child window is the page's dialog.
    HWND dialog = FindWindowExW(parent, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextW(dialog, IDC_TVX_TEST_EDIT, L"3"); // the edit tells the page: dirty
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_TRUE(site.status & PROPPAGESTATUS_DIRTY);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);

    EXPECT_EQ(page->Deactivate(), S_OK);
    // Passing no objects and then a null site makes the page drop its references. Without these
    // calls the counts checked below would stay too high.
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
    EXPECT_EQ(site.ref, 1);
    DestroyWindow(parent);
    EXPECT_EQ(page->Release(), 0u);
    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(g_server->Call("DllCanUnloadNow"), S_OK);
}

} // namespace

namespace {

// What Wine gives of the system objects the suite uses (printed, so that the
// platform notes can be checked again), and the ones this base relies on.
struct SystemObject {
    const char* name;
    GUID clsid;
    // True makes the test fail when the object cannot be created; false just prints the result.
    bool needed;
};

const SystemObject kSystemObjects[] = {
    {"Filter Graph", {0xe436ebb3, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}}, true},
    {"Capture Graph Builder 2", {0xbf87b6e1, 0x8c27, 0x11d0, {0xb3, 0xf0, 0x00, 0xaa, 0x00, 0x37, 0x61, 0xc5}}, true},
    {"System Device Enumerator", {0x62be5d10, 0x60eb, 0x11d0, {0xbd, 0x3b, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}}, true},
    {"Filter Mapper 2", {0xcda42200, 0xbd88, 0x11d0, {0xbd, 0x4e, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}}, true},
    {"Memory Allocator", {0x1e651cc0, 0xb199, 0x11d0, {0x82, 0x12, 0x00, 0xc0, 0x4f, 0xc3, 0x2c, 0x45}}, true},
    {"Null Renderer", {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}}, true},
    {"Video Mixing Renderer 9", {0x51b4abf3, 0x748f, 0x4e3b, {0xa2, 0x76, 0xc8, 0x28, 0x33, 0x0e, 0x92, 0x6a}}, true},
    {"Video Mixing Renderer 7", {0xb87beb7b, 0x8d29, 0x423f, {0xae, 0x4d, 0x65, 0x82, 0xc1, 0x01, 0x75, 0xac}}, false},
    {"Video Renderer", {0x70e102b0, 0x5556, 0x11ce, {0x97, 0xc0, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}}, false},
    {"Overlay Mixer", {0xcd8743a1, 0x3736, 0x11d0, {0x9e, 0x69, 0x00, 0xc0, 0x4f, 0xd7, 0xc1, 0x5b}}, false},
    {"DirectSound Renderer", {0x79376820, 0x07d0, 0x11cf, {0xa2, 0x4d, 0x00, 0x20, 0xaf, 0xd7, 0x97, 0x67}}, false},
    {"Smart Tee", {0xcc58e280, 0x8aa1, 0x11d1, {0xb3, 0xf1, 0x00, 0xaa, 0x00, 0x37, 0x61, 0xc5}}, false},
    {"Infinite Pin Tee", {0xf8388a40, 0xd5bb, 0x11d0, {0xbe, 0x5a, 0x00, 0x80, 0xc7, 0x06, 0x56, 0x8e}}, false},
    {"AVI Mux", {0xe2510970, 0xf137, 0x11ce, {0x8b, 0x67, 0x00, 0xaa, 0x00, 0xa3, 0xf1, 0xa6}}, false},
    {"File Writer", {0x8596e5f0, 0x0da5, 0x11d0, {0xbd, 0x21, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}}, false},
    {"Sample Grabber", {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}}, false},
    {"AVI Decompressor", {0xcf49d4e0, 0x1115, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}}, false},
    {"Color Space Converter", {0x1643e180, 0x90f5, 0x11ce, {0x97, 0xd5, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}}, false},
    {"MPEG-1 Splitter", {0x336475d0, 0x942a, 0x11ce, {0xa8, 0x70, 0x00, 0xaa, 0x00, 0x2f, 0xea, 0xb5}}, false},
    {"MPEG-2 Demultiplexer", {0xafb6c280, 0x2c41, 0x11d3, {0x8a, 0x60, 0x00, 0x00, 0xf8, 0x1e, 0x0e, 0x4a}}, false},
    {"Line 21 Decoder", {0x6e8d4a20, 0x310c, 0x11d0, {0xb7, 0x9a, 0x00, 0xaa, 0x00, 0x37, 0x67, 0xa7}}, false},
    {"DVD Navigator", {0x9b8c4620, 0x2c1a, 0x11d0, {0x84, 0x93, 0x00, 0xa0, 0x24, 0x38, 0xad, 0x48}}, false},
    {"WM ASF Writer", {0x7c23220e, 0x55bb, 0x11d3, {0x8b, 0x16, 0x00, 0xc0, 0x4f, 0xb6, 0xbd, 0x3d}}, false},
    {"System Tuning Spaces", {0xd02aac50, 0x027e, 0x11d3, {0x9d, 0x8e, 0x00, 0xc0, 0x4f, 0x72, 0xd9, 0x80}}, false},
    {"DVB-T Network Provider", {0x216c62df, 0x6d7f, 0x4e9a, {0x85, 0x71, 0x05, 0xf1, 0x4e, 0xdb, 0x76, 0x6a}}, false},
    {"DVB-S Network Provider", {0xfa4b375a, 0x45b4, 0x4d45, {0x84, 0x40, 0x26, 0x39, 0x57, 0xb1, 0x16, 0x23}}, false},
    {"ATSC Network Provider", {0x0dad2fdd, 0x5fd7, 0x11d3, {0x8f, 0x50, 0x00, 0xc0, 0x4f, 0x79, 0x71, 0xe2}}, false},
    {"Transport Information Filter",
     {0xfc772ab0, 0x0c7f, 0x11d3, {0x8f, 0xf2, 0x00, 0xa0, 0xc9, 0x22, 0x4c, 0xf4}},
     false},
};

TEST(WinePlatform, GivesTheObjectsThisBaseRunsOn)
{
    // Creation without a graph or any connection is enough here: the question is whether the class
    // exists, not whether it works.
    for (const SystemObject& o : kSystemObjects) {
        IUnknown* unk = nullptr;
        HRESULT hr =
            CoCreateInstance(o.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unk));
        printf("%-30s %s (0x%08lx)\n", o.name, SUCCEEDED(hr) ? "created" : "missing", static_cast<unsigned long>(hr));
        if (unk)
            unk->Release();
        if (o.needed) {
            // The name is added to the message because one test body covers the whole table.
            EXPECT_HRESULT_SUCCEEDED(hr) << o.name;
        }
    }
    // Categories the stand-in devices fill: empty until something registers.
    const struct {
        const char* name;
        GUID category;
    } categories[] = {
        {"video capture sources", CLSID_VideoInputDeviceCategory},
        {"audio capture sources", {0x33d9a762, 0x90c8, 0x11d0, {0xbd, 0x43, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}}},
        {"BDA receiver components", {0xfd0a5af4, 0xb41d, 0x11d2, {0x9c, 0x95, 0x00, 0xc0, 0x4f, 0x79, 0x71, 0xe0}}},
        {"BDA network tuners", {0x71985f48, 0x1ca1, 0x11d3, {0x9c, 0xc8, 0x00, 0xc0, 0x4f, 0x79, 0x71, 0xe0}}},
        {"crossbars", {0xa799a801, 0xa46d, 0x11d0, {0xa1, 0x8c, 0x00, 0xa0, 0x24, 0x01, 0xdc, 0xd4}}},
        {"TV tuners", {0xa799a800, 0xa46d, 0x11d0, {0xa1, 0x8c, 0x00, 0xa0, 0x24, 0x01, 0xdc, 0xd4}}},
    };
    // The device counts are printed and not checked, since they depend on what is registered in
    // the prefix at the time.
    for (const auto& c : categories) {
        std::vector<Device> list = Devices(c.category);
        printf("%-30s %u device(s)\n", c.name, static_cast<unsigned>(list.size()));
        for (const Device& d : list)
            printf("    %ls  %ls\n", d.name.c_str(), d.display.c_str());
    }
}

} // namespace
