/*
 * Builds a DirectShow graph around a simulated analog card and lets a test wait for what the card
 * delivers. SetUp makes the graph and state folder; BuildFrontEnd must then bind the card's
 * filters before Grab can tap a capture pin, and Run starts the flow. From then on the graph calls
 * BufferCB, which stores the results of each buffer under a lock, and WaitFor wakes on every
 * buffer to test them. TearDown stops the graph before it releases anything, then removes the
 * settings and the folder.
 */
#include "SimAnalogTestSupport.h"

#include <chrono>
#include <cstring>

namespace {

void DeleteFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // This also passes over the "." and ".." entries. Subfolders are not entered, and
            // RemoveDirectoryW only removes an empty folder.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(h, &found));
        // The search handle is closed first, since an open one can keep the folder from being
        // removed.
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

STDMETHODIMP SimGrabbed::BufferCB(double, BYTE* buffer, long length)
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++buffers;
    bytes = length;
    // The fields audio, width, height and format, filled in by Grab, decide how the bytes are
    // read. Sound is taken as 16-bit stereo, 4 bytes a frame, and only the left channel is
    // measured. Peak and crossings start afresh with each buffer, while buffers keeps counting.
    if (audio) {
        const auto* s = reinterpret_cast<const int16_t*>(buffer);
        const long frames = length / 4;
        peak = 0;
        crossings = 0;
        for (long i = 0; i < frames; ++i) {
            // Widened to int before abs, so that -32768 gives 32768.
            peak = std::max(peak, std::abs(static_cast<int>(s[i * 2])));
            if (i > 0 && (s[i * 2] < 0) != (s[(i - 1) * 2] < 0))
                ++crossings;
        }
    } else if (length >= width * height * 2) {
        SimStripInfo info;
        // A frame without a readable strip clears stripOk but leaves the last good strip in place,
        // so checks must look at stripOk first. A buffer too short for a frame changes neither,
        // yet is still counted.
        stripOk = DecodeSimStrip(buffer, static_cast<size_t>(width) * 2, width, height, format, &info);
        if (stripOk)
            strip = info;
        last.assign(buffer, buffer + width * height * 2);
    }
    m_changed.notify_all();
    return S_OK;
}

bool SimGrabbed::WaitFor(const std::function<bool(const SimGrabbed&)>& check, DWORD ms)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The check runs with m_lock held and so sees the results of one buffer together; it must not
    // call WaitFor itself, as the mutex is not recursive. It is tried before the first wait, so a
    // condition already met returns at once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return check(*this); });
}

bool SimCardObjectsGone()
{
    // GetModuleHandleW neither loads the DLL nor adds a reference, so asking does not change the
    // answer.
    HMODULE dll = GetModuleHandleW(L"TelvixSimCard.dll");
    if (!dll)
        return true;
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    auto canUnload = reinterpret_cast<CanUnload>(GetProcAddress(dll, "DllCanUnloadNow"));
    // A DLL without the export counts as still having objects.
    return canUnload && canUnload() == S_OK;
}

// Compares whole pin names, case included. The pin comes back with a reference that the caller
// must release; null means no filter or no such pin.
IPin* SimPinNamed(IBaseFilter* filter, const wchar_t* name)
{
    IEnumPins* pins = nullptr;
    IPin* found = nullptr;
    if (!filter || FAILED(filter->EnumPins(&pins)))
        return nullptr;
    IPin* pin = nullptr;
    while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_INFO info{};
        if (SUCCEEDED(pin->QueryPinInfo(&info))) {
            // QueryPinInfo adds a reference to the owning filter, which would leak if it were not
            // dropped here.
            if (info.pFilter)
                info.pFilter->Release();
            if (wcscmp(info.achName, name) == 0) {
                found = pin;
                // Skips the Release below, so the enumerator's reference passes to the caller; the
                // loop then ends because found is set.
                continue;
            }
        }
        pin->Release();
    }
    pins->Release();
    return found;
}

void SimAnalogTest::SetUp()
{
    SimCardsTest::SetUp();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the name is simply appended. The process
    // id keeps test processes running side by side out of each other's state.
    stateFolder = std::wstring(temp) + L"TelvixSimCardsTest" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(stateFolder.c_str(), nullptr);
    ASSERT_TRUE(SimCardSetSetting(L"BusState", stateFolder));
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
}

void SimAnalogTest::TearDown()
{
    if (graph) {
        if (IMediaControl* control = SimQuery<IMediaControl>(graph, IID_IMediaControl)) {
            control->Stop();
            control->Release();
        }
    }
    // Filters added to the graph stay alive after this, because the graph holds its own references
    // until it is released below.
    for (IUnknown* u : held)
        u->Release();
    held.clear();
    // Some of these are null when a test never built the front end or failed halfway through.
    for (IBaseFilter* f : {tuner, tvAudio, crossbar, capture})
        if (f)
            f->Release();
    if (graph)
        graph->Release();
    SimCardDeleteSetting(L"BusState");
    // The fixture never sets this one itself; deleting it keeps a value set by one test from
    // reaching the next.
    SimCardDeleteSetting(L"Reception");
    DeleteFolder(stateFolder);
    SimCardsTest::TearDown();
}

IBaseFilter* SimAnalogTest::Bind(SimCategory category, const wchar_t* text, int nth)
{
    ICreateDevEnum* devices = nullptr;
    IBaseFilter* filter = nullptr;
    if (CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                         reinterpret_cast<void**>(&devices)) != S_OK)
        return nullptr;
    IEnumMoniker* monikers = nullptr;
    // For an empty category the call succeeds with S_FALSE and gives no enumerator, so only S_OK
    // will do.
    if (devices->CreateClassEnumerator(SimCategoryClsid(category), &monikers, 0) == S_OK) {
        IMoniker* moniker = nullptr;
        while (!filter && monikers->Next(1, &moniker, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)) == S_OK) {
                VARIANT value;
                VariantInit(&value);
                // The order of the conditions matters: nth drops only for names that contain the
                // text. With nth = 1 the first match lowers it to 0 and the second is bound. If
                // that binding fails, nth is already negative and no later device is tried.
                if (bag->Read(L"FriendlyName", &value, nullptr) == S_OK && wcsstr(value.bstrVal, text) && nth-- == 0)
                    moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
                VariantClear(&value);
                bag->Release();
            }
            moniker->Release();
        }
        monikers->Release();
    }
    devices->Release();
    return filter;
}

void SimAnalogTest::BuildFrontEnd(const wchar_t* prefix, int nth)
{
    const std::wstring p = prefix;
    // The filters go straight into the members, so TearDown releases those that were bound even if
    // the ASSERT below fails.
    tuner = Bind(SIM_CAT_TV_TUNER, p.c_str(), nth);
    tvAudio = Bind(SIM_CAT_TV_AUDIO, p.c_str(), nth);
    crossbar = Bind(SIM_CAT_CROSSBAR, p.c_str(), nth);
    capture = Bind(SIM_CAT_VIDEO_INPUT, p.c_str(), nth);
    ASSERT_TRUE(tuner && tvAudio && crossbar && capture);
    ASSERT_EQ(graph->AddFilter(tuner, L"Tuner"), S_OK);
    ASSERT_EQ(graph->AddFilter(tvAudio, L"TV Audio"), S_OK);
    ASSERT_EQ(graph->AddFilter(crossbar, L"Crossbar"), S_OK);
    ASSERT_EQ(graph->AddFilter(capture, L"Capture"), S_OK);
    long outputs = 0, inputs = 0;
    IAMCrossbar* xbar = SimQuery<IAMCrossbar>(crossbar, IID_IAMCrossbar);
    ASSERT_NE(xbar, nullptr);
    xbar->get_PinCounts(&outputs, &inputs);
    xbar->Release();
    // The pin name starts with its index, and the audio tuner input is the second from the end:
    // with 7 inputs it is "5: Audio Tuner In".
    const std::wstring audioTunerIn = std::to_wstring(inputs - 2) + L": Audio Tuner In";
    const struct {
        IBaseFilter* from;
        const wchar_t* out;
        IBaseFilter* to;
        const wchar_t* in;
    } links[] = {
        {tuner, L"Analog Video", crossbar, L"0: Video Tuner In"},
        {tuner, L"Analog Audio", tvAudio, L"TVAudio In"},
        {tvAudio, L"TVAudio Out", crossbar, audioTunerIn.c_str()},
        {crossbar, L"0: Video Decoder Out", capture, L"Analog Video In"},
        {crossbar, L"1: Audio Decoder Out", capture, L"Analog Audio In"},
    };
    for (const auto& l : links) {
        IPin* out = SimPinNamed(l.from, l.out);
        IPin* in = SimPinNamed(l.to, l.in);
        ASSERT_TRUE(out && in) << l.in;
        // ConnectDirect puts no filter in between, so each pair of pins must agree by itself.
        EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK) << l.in;
        out->Release();
        in->Release();
    }
}

void SimAnalogTest::Grab(const wchar_t* pin, const GUID& major, const GUID& subtype, SimGrabbed* grabbed)
{
    IBaseFilter* grabber = nullptr;
    IBaseFilter* renderer = nullptr;
    ASSERT_EQ(CoCreateInstance(kSimClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&grabber)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(kSimClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&renderer)),
              S_OK);
    held.push_back(grabber);
    held.push_back(renderer);
    ISampleGrabber* grab = SimQuery<ISampleGrabber>(grabber, IID_ISampleGrabber);
    ASSERT_NE(grab, nullptr);
    AM_MEDIA_TYPE mt{};
    mt.majortype = major;
    mt.subtype = subtype;
    // Must come before the pins are connected. Only the major type and subtype are set, so picture
    // size and other format details stay open.
    grab->SetMediaType(&mt);
    grab->SetBufferSamples(FALSE);
    // The 1 selects BufferCB instead of SampleCB. The callback's AddRef and Release count nothing,
    // so grabbed must outlive the streaming.
    grab->SetCallback(grabbed, 1);
    const std::wstring name = std::wstring(L"Grabber ") + pin;
    ASSERT_EQ(graph->AddFilter(grabber, name.c_str()), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer, (std::wstring(L"Renderer ") + pin).c_str()), S_OK);
    IPin* out = SimPinNamed(capture, pin);
    IPin* in = SimPinNamed(grabber, L"Input");
    IPin* grabOut = SimPinNamed(grabber, L"Output");
    IPin* rendererIn = SimPinNamed(renderer, L"In");
    ASSERT_TRUE(out && in && grabOut && rendererIn);
    ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(grabOut, rendererIn, nullptr), S_OK);
    AM_MEDIA_TYPE connected{};
    // The size is read from the finished connection, because the type requested above did not name
    // one. BufferCB needs it before the graph runs.
    ASSERT_EQ(grab->GetConnectedMediaType(&connected), S_OK);
    if (IsEqualGUID(connected.formattype, FORMAT_VideoInfo) && connected.pbFormat) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat);
        grabbed->width = vih->bmiHeader.biWidth;
        grabbed->height = vih->bmiHeader.biHeight;
        grabbed->format = IsEqualGUID(connected.subtype, MEDIASUBTYPE_UYVY) ? SIM_PIXEL_UYVY : SIM_PIXEL_YUY2;
    }
    grabbed->audio = IsEqualGUID(connected.majortype, MEDIATYPE_Audio);
    // Only the format block is freed, as the struct itself is on the stack; CoTaskMemFree accepts
    // null.
    CoTaskMemFree(connected.pbFormat);
    if (connected.pUnk)
        connected.pUnk->Release();
    for (IPin* p : {out, in, grabOut, rendererIn})
        p->Release();
    grab->Release();
}

void SimAnalogTest::Run()
{
    IMediaControl* control = SimQuery<IMediaControl>(graph, IID_IMediaControl);
    ASSERT_NE(control, nullptr);
    // Run may return S_FALSE while filters are still changing state, which counts as success. Data
    // may not have arrived yet, so tests go on to WaitFor.
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    control->Release();
}
