// BDA graphs built by hand in Wine's filter graph, as the digital graph code
// builds them: network provider, the card's tuner and receiver found by
// FriendlyName in their device categories, a tuning space from the system
// container, tune requests, and a sink after the receiver.
#include <windows.h>
#include <bdaiface.h>
#include <tuner.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SimBdaCards.h"
#include "SimBdaInstall.h"
#include "SimCardShared.h"
#include "SimCom.h"
#include "TvxBdaIds.h"
#include "TvxDShow.h"
#include "TvxPropertySets.h"

namespace {

// Builds the path of a test stream. An absolute Unix path gets Wine's Z: drive in front, which
// maps the root folder: "/src/ts" and "basic188" give "Z:/src/ts/basic188.ts". A path with a drive
// letter or a relative one is used as it is.
std::string StreamPath(const char* name)
{
    std::string dir = TVX_TESTSTREAM_DIR;
    if (!dir.empty() && dir[0] == '/')
        dir = "Z:" + dir;
    return dir + "/" + name + ".ts";
}

// Reads the whole file in binary mode, so no line-end translation changes a packet byte. A file
// that cannot be opened gives an empty vector, not an error, so a caller has to check for that.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The receiver and the tuner path share the device instance part and differ in the interface
// category GUID and the name after it: two filters of one card.
const char kReceiverPath[] = "\\\\?\\pci#ven_1131&dev_7133&subsys_c9014a7e&rev_01#4&1d3e0b00&0&40F0#{fd0a5af4-b41d-"
                             "11d2-9c95-00c04f7971e0}\\bdacapture";
const char kTunerPath[] = "\\\\?\\pci#ven_1131&dev_7133&subsys_c9014a7e&rev_01#4&1d3e0b00&0&40F0#{71985f48-1ca1-11d3-"
                          "9cc8-00c04f7971e0}\\bdatuner";
const char kSatReceiverPath[] = "\\\\?\\pci#ven_14f1&dev_8802&subsys_d0114a7e&rev_05#4&1d3e0c00&0&48F0#{fd0a5af4-b41d-"
                                "11d2-9c95-00c04f7971e0}\\bdacapture";
// Unlike the terrestrial pair, this tuner sits on another bus path than its receiver, so the two
// have no device instance in common.
const char kSatTunerPath[] =
    "\\\\?\\tvxbus#dvbs_bdatuner#5&2a9c0c00&0&0#{71985f48-1ca1-11d3-9cc8-00c04f7971e0}\\bdatuner";
// The R410's two receivers, halves of one card.
const char kR410Path1[] = "\\\\?\\pci#ven_1131&dev_7162&subsys_c4104a7e&rev_02#4&1d3e0e00&0&50F0#{fd0a5af4-b41d-"
                          "11d2-9c95-00c04f7971e0}\\bdacapture1";
// Differs from kR410Path1 only in the last digit; the instance part has to stay identical for the
// two receivers to count as one card.
const char kR410Path2[] = "\\\\?\\pci#ven_1131&dev_7162&subsys_c4104a7e&rev_02#4&1d3e0e00&0&50F0#{fd0a5af4-b41d-"
                          "11d2-9c95-00c04f7971e0}\\bdacapture2";
// Registered as a receiver only; the tests build its graph without a tuner filter.
const char kQ120Path[] =
    "\\\\?\\usb#vid_4a7e&pid_3120#6&3b1f0d00&0&2#{fd0a5af4-b41d-11d2-9c95-00c04f7971e0}\\bdacapture";

// Runs once around all tests: registers the simulated devices, writes the multiplex table the
// tests tune against and points the cards' bus state at a private folder. A fatal failure in SetUp
// makes gtest skip the tests, but TearDown still runs.
class Prefix : public ::testing::Environment {
public:
    void SetUp() override
    {
        // gtest runs the tests on this same thread, so this one call covers the COM use in all of
        // them; TearDown balances it.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::string error;
        ASSERT_TRUE(SimBdaRegisterLibraries(&error)) << error;
        ASSERT_TRUE(SimBdaRegisterDevice(SIM_BDA_RECEIVER, "Zentavo DVB-T Digital Capture", kReceiverPath, &error))
            << error;
        ASSERT_TRUE(SimBdaRegisterDevice(SIM_BDA_TUNER, "Zentavo DVB-T DVBT Tuner", kTunerPath, &error)) << error;
        ASSERT_TRUE(SimBdaRegisterDevice(SIM_BDA_RECEIVER, "Zentavo DVB-S Digital Capture", kSatReceiverPath, &error));
        ASSERT_TRUE(SimBdaRegisterDevice(SIM_BDA_TUNER, "Zentavo DVB-S DVBS Tuner", kSatTunerPath, &error));
        ASSERT_TRUE(SimBdaRegisterDevice(SIM_BDA_RECEIVER, "Zentavo TV Q120", kQ120Path, &error));
        ASSERT_TRUE(
            SimBdaRegisterDevice(SIM_BDA_RECEIVER, "Telvix Zentavo R410 DVB-T Video Capture 1", kR410Path1, &error));
        ASSERT_TRUE(
            SimBdaRegisterDevice(SIM_BDA_RECEIVER, "Telvix Zentavo R410 DVB-T Video Capture 2", kR410Path2, &error));
        // Devices of the card set with these names bind to the simulation too.
        ASSERT_GE(SimBdaAttachCards(&error), 0) << error;

        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        const std::string path = std::string(temp) + "tvx_sim_bda_mux.txt";
        table.assign(path.begin(), path.end());
        std::ofstream out(path);
        // The tests depend on these numbers. The lock delay of 150 ms leaves a moment after a
        // retune in which the card must read as unlocked. "80" alone gives quality 80 as well,
        // while 130/55 and -3500/75 show that strength and quality are separate and that strength
        // is not held to 0..100. The two dvbs lines share a frequency and differ in polarisation
        // and switch port.
        out << "lockdelay 150\n"
            << "dvbt 474000 8 " << StreamPath("basic188") << " 80\n"
            << "dvbt 522000 8 " << StreamPath("bdamux2") << " 130/55\n"
            << "dvbs 11778000 V 27500 1 " << StreamPath("basic188") << " 70\n"
            << "dvbs 11778000 H 27500 2 " << StreamPath("pidchange") << " -3500/75\n";
        // Closed before the setting names the file, so that the buffered lines are on disk when a
        // card reads the table.
        out.close();
        ASSERT_TRUE(SimBdaSetText(L"MuxTable", table));
        // Both settings must be absent at the start: the property set test first expects a ready
        // card and only then sets NotReady itself.
        SimBdaDeleteSetting(L"LockDelay");
        SimBdaDeleteSetting(L"NotReady");
        // The cards' buses in a folder of this program's own.
        wchar_t wtemp[MAX_PATH];
        GetTempPathW(MAX_PATH, wtemp);
        // The process id in the folder name keeps runs at the same time from sharing bus state.
        busFolder = std::wstring(wtemp) + L"TelvixSimBdaBus" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(busFolder.c_str(), nullptr);
        ASSERT_TRUE(SimCardSetSetting(L"BusState", busFolder));
    }
    void TearDown() override
    {
        std::string error;
        // EXPECT, not ASSERT: a failure here must not skip the rest of the cleanup.
        EXPECT_TRUE(SimBdaRemoveDevices(&error)) << error;
        SimBdaDeleteSetting(L"MuxTable");
        DeleteFileW(table.c_str());
        SimCardDeleteSetting(L"BusState");
        // RemoveDirectoryW only removes an empty folder, so the bus files go first, and the search
        // handle is closed because it would keep the folder open.
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((busFolder + L"\\*.bus").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileW((busFolder + L"\\" + found.cFileName).c_str());
            } while (FindNextFileW(h, &found));
            FindClose(h);
        }
        RemoveDirectoryW(busFolder.c_str());
        CoUninitialize();
    }
    // Set in SetUp and kept because TearDown deletes the same file and folder.
    std::wstring table, busFolder;
};
::testing::Environment* const g_prefix = ::testing::AddGlobalTestEnvironment(new Prefix);

// Also called on pointers that may still be null, such as the property bag after a failed bind or
// the tuner of a graph that has none.
template <class T> void Release(T*& p)
{
    SafeRelease(p);
}

// The first device of the category with this FriendlyName, bound.
IBaseFilter* FindDevice(REFCLSID category, const wchar_t* name, std::wstring* displayName = nullptr)
{
    ICreateDevEnum* devenum = nullptr;
    // Null stands for every kind of failure here: no enumerator, an empty category, no device of
    // that name, or one that does not bind. The caller owns the reference of a filter it gets.
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devenum))))
        return nullptr;
    IEnumMoniker* monikers = nullptr;
    IBaseFilter* filter = nullptr;
    // Compared with S_OK and not tested with SUCCEEDED: for an empty category the call returns
    // S_FALSE and leaves the enumerator null.
    if (devenum->CreateClassEnumerator(category, &monikers, 0) == S_OK) {
        IMoniker* m = nullptr;
        // Ends at the first device that binds. If a device with the right name fails to bind,
        // filter stays null and the search goes on to the next one.
        while (!filter && monikers->Next(1, &m, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            VARIANT v;
            // Initialised on each pass, so that VariantClear below is valid even when the bag
            // could not be opened and nothing was read.
            VariantInit(&v);
            if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) &&
                SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR && !wcscmp(v.bstrVal, name)) {
                m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
                LPOLESTR text = nullptr;
                if (displayName && SUCCEEDED(m->GetDisplayName(nullptr, nullptr, &text))) {
                    *displayName = text;
                    // The moniker allocates the display name with the COM task allocator, and the
                    // caller has to free it.
                    CoTaskMemFree(text);
                }
            }
            VariantClear(&v);
            Release(bag);
            Release(m);
        }
        monikers->Release();
    }
    devenum->Release();
    return filter;
}

// Collects what the receiver delivers.
class CSink : public CBaseFilter {
public:
    // The base class is constructed before m_lock and so gets only its address. The pin comes
    // after both locks in declaration order, so the lock it is given already exists.
    CSink() : CBaseFilter(L"test sink", nullptr, &m_lock, GUID_NULL), m_pin(this) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    struct Chunk {
        std::vector<uint8_t> bytes;
        bool discontinuity;
    };
    // Hands over everything collected so far and leaves the store empty, so Bytes counts from zero
    // again. The swap keeps the lock short: no data is copied while Receive may be waiting.
    std::vector<Chunk> Take()
    {
        CAutoLock lock(&m_data);
        std::vector<Chunk> out;
        out.swap(m_chunks);
        return out;
    }
    // Counts what is waiting without consuming it; WaitBytes polls this.
    size_t Bytes()
    {
        CAutoLock lock(&m_data);
        size_t n = 0;
        for (const Chunk& c : m_chunks)
            n += c.bytes.size();
        return n;
    }

private:
    class CPin : public CBaseInputPin {
    public:
        explicit CPin(CSink* sink) : CBaseInputPin(L"sink pin", sink, &sink->m_lock, nullptr, L"In"), m_sink(sink) {}
        // Only the major type is checked, so a stream of any subtype connects.
        HRESULT CheckMediaType(const CMediaType* mt) override
        {
            return IsEqualGUID(mt->majortype, MEDIATYPE_Stream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        STDMETHODIMP Receive(IMediaSample* sample) override
        {
            // The base class decides first whether the sample may be taken. It returns S_FALSE
            // during a flush and an error when the filter is stopped; both go back to the sender
            // and nothing is stored.
            HRESULT hr = CBaseInputPin::Receive(sample);
            if (hr != S_OK)
                return hr;
            BYTE* p = nullptr;
            sample->GetPointer(&p);
            CAutoLock lock(&m_sink->m_data);
            // The bytes are copied because the buffer returns to its allocator for reuse after
            // this call. IsDiscontinuity answers S_OK for yes and S_FALSE for no, and both are
            // success codes, hence the comparison.
            m_sink->m_chunks.push_back(
                {std::vector<uint8_t>(p, p + sample->GetActualDataLength()), sample->IsDiscontinuity() == S_OK});
            return S_OK;
        }

    private:
        // Not counted: the pin is a member of the sink and lives exactly as long.
        CSink* m_sink;
    };
    // m_lock is the filter state lock that the base classes use. m_data guards only m_chunks,
    // which Receive fills while the test thread calls Take and Bytes.
    CCritSec m_lock, m_data;
    CPin m_pin;
    std::vector<Chunk> m_chunks;
};

// One BDA graph: provider, tuner (none for a card whose receiver tunes),
// receiver, sink.
struct Graph {
    // Each pointer stays null until Build gets that far, so the destructor can clean up a graph
    // that failed halfway.
    IGraphBuilder* graph = nullptr;
    ICaptureGraphBuilder2* builder = nullptr;
    IBaseFilter* provider = nullptr;
    IBaseFilter* tuner = nullptr;
    IBaseFilter* receiver = nullptr;
    CSink* sink = nullptr;
    ITuner* tunerIf = nullptr;
    IBaseFilter* frontEnd = nullptr; // whichever filter has the control nodes (not counted)

    ~Graph()
    {
        // The graph is stopped before any reference goes, so no filter is still streaming while it
        // is taken apart. This also runs when an ASSERT leaves a test early.
        if (graph) {
            IMediaControl* control = Query<IMediaControl>(graph);
            if (control) {
                control->Stop();
                control->Release();
            }
        }
        Release(tunerIf);
        Release(provider);
        Release(tuner);
        Release(receiver);
        if (sink)
            sink->Release();
        Release(builder);
        Release(graph);
    }

    // Creates the filters, adds them to the graph and connects them from the provider to the sink.
    // After a failure the parts made so far stay in the members for the destructor. No tuning
    // space is set here; that is InstallSpace's job, before the first tune.
    HRESULT Build(REFCLSID providerClass, const wchar_t* tunerName, const wchar_t* receiverName)
    {
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      reinterpret_cast<void**>(&graph));
        if (FAILED(hr))
            return hr;
        hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                              reinterpret_cast<void**>(&builder));
        if (FAILED(hr))
            return hr;
        builder->SetFiltergraph(graph);
        hr = CoCreateInstance(providerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&provider));
        if (FAILED(hr))
            return hr;
        graph->AddFilter(provider, L"Network Provider");
        tunerIf = Query<ITuner>(provider);
        if (tunerName) {
            tuner = FindDevice(TVX_KSCATEGORY_BDA_NETWORK_TUNER, tunerName);
            // A device that is not registered under this name ends the build with E_FAIL, before
            // anything is connected.
            if (!tuner)
                return E_FAIL;
            graph->AddFilter(tuner, tunerName);
        }
        receiver = FindDevice(TVX_KSCATEGORY_BDA_RECEIVER_COMPONENT, receiverName);
        if (!receiver)
            return E_FAIL;
        graph->AddFilter(receiver, receiverName);
        sink = new CSink;
        // A new base class filter starts with a reference count of zero. This is the struct's own
        // reference, and it keeps the sink readable independently of the one the graph takes.
        sink->AddRef();
        graph->AddFilter(sink, L"Sink");
        // Borrowed from tuner or receiver, so it must not be released. Stats asks this filter for
        // the control nodes.
        frontEnd = tuner ? tuner : receiver;
        // Connected in the direction of the stream: provider to front end, tuner to receiver if
        // there is a tuner, receiver to sink. The first failure skips the remaining steps and is
        // returned.
        hr = builder->RenderStream(nullptr, nullptr, provider, nullptr, frontEnd);
        if (SUCCEEDED(hr) && tuner)
            hr = builder->RenderStream(nullptr, nullptr, tuner, nullptr, receiver);
        if (SUCCEEDED(hr))
            hr = builder->RenderStream(nullptr, nullptr, receiver, nullptr, sink);
        return hr;
    }

    HRESULT Run()
    {
        IMediaControl* control = Query<IMediaControl>(graph);
        // The result is passed on unchanged. S_FALSE, which means that filters are still changing
        // state, would therefore fail the tests' comparison with S_OK.
        HRESULT hr = control ? control->Run() : E_NOINTERFACE;
        Release(control);
        return hr;
    }

    IBDA_SignalStatistics* Stats()
    {
        IBDA_Topology* topology = Query<IBDA_Topology>(frontEnd);
        IUnknown* node = nullptr;
        IBDA_SignalStatistics* stats = nullptr;
        // Asks for node type 0 between input pin 0 and output pin 1. Any failure on the way gives
        // null; otherwise the caller releases the interface.
        if (topology && SUCCEEDED(topology->GetControlNode(0, 1, 0, &node)))
            stats = Query<IBDA_SignalStatistics>(node);
        Release(node);
        Release(topology);
        return stats;
    }
    bool Locked()
    {
        IBDA_SignalStatistics* stats = Stats();
        // A front end without statistics counts as not locked, so a broken topology shows up as a
        // lock timeout in WaitLocked.
        BOOLEAN locked = FALSE;
        if (stats)
            stats->get_SignalLocked(&locked);
        Release(stats);
        return locked != FALSE;
    }
    bool WaitLocked(DWORD ms)
    {
        // Checks first and then sleeps, so 500 ms means 26 checks, at 0, 20 and so on up to 500.
        // Only the sleeps are counted, so the real wait can be somewhat longer.
        for (DWORD waited = 0; waited <= ms; waited += 20) {
            if (Locked())
                return true;
            Sleep(20);
        }
        return false;
    }
    // Waits for at least n bytes delivered since the last Take.
    bool WaitBytes(size_t n, DWORD ms)
    {
        for (DWORD waited = 0; waited <= ms; waited += 20) {
            if (sink->Bytes() >= n)
                return true;
            Sleep(20);
        }
        return false;
    }
    std::string Record(IBaseFilter* filter)
    {
        // The filter's own log of the calls it received. A filter without the interface, or a
        // failing call, gives an empty string, which then fails the caller's find.
        ITvxSimCallRecord* record = Query<ITvxSimCallRecord>(filter);
        char* text = nullptr;
        std::string s;
        if (record && SUCCEEDED(record->GetRecord(&text))) {
            s = text;
            CoTaskMemFree(text);
        }
        Release(record);
        return s;
    }
};

// The space with this unique name from the system container, created (with
// values from make) when it is missing, cloned and installed on the provider.
HRESULT InstallSpace(Graph& g, const wchar_t* uniqueName, REFCLSID spaceClass, REFCLSID locatorClass,
                     void (*make)(ITuningSpace*))
{
    ITuningSpaceContainer* container = nullptr;
    HRESULT hr = CoCreateInstance(TVX_CLSID_SystemTuningSpaces, nullptr, CLSCTX_INPROC_SERVER,
                                  __uuidof(ITuningSpaceContainer), reinterpret_cast<void**>(&container));
    if (FAILED(hr))
        return hr;
    VARIANT index;
    VariantInit(&index);
    // The container is indexed by unique name here. The string belongs to the variant and is used
    // by both lookups, so it is cleared only after the second.
    index.vt = VT_BSTR;
    index.bstrVal = SysAllocString(uniqueName);
    ITuningSpace* stored = nullptr;
    // A failed lookup is taken to mean that the space is missing. make runs only in that case: a
    // space that is already stored keeps the values it has, and a change to MakeDvbt or MakeDvbs
    // does not reach it.
    if (FAILED(container->get_Item(index, &stored))) {
        ITuningSpace* space = nullptr;
        ILocator* locator = nullptr;
        CoCreateInstance(spaceClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITuningSpace),
                         reinterpret_cast<void**>(&space));
        CoCreateInstance(locatorClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ILocator),
                         reinterpret_cast<void**>(&locator));
        if (space && locator) {
            BSTR name = SysAllocString(uniqueName);
            space->put_UniqueName(name);
            space->put_FriendlyName(name);
            SysFreeString(name);
            // Only the space's default; Submit puts a locator with its own frequency into each
            // request.
            locator->put_CarrierFrequency(593000);
            space->put_DefaultLocator(locator);
            make(space);
            VARIANT added;
            VariantInit(&added);
            container->Add(space, &added);
        }
        Release(locator);
        Release(space);
        // Looked up again so that hr tells whether the space is really there now, whichever of the
        // steps above failed.
        hr = container->get_Item(index, &stored);
    }
    VariantClear(&index);
    container->Release();
    if (FAILED(hr))
        return hr;
    ITuningSpace* clone = nullptr;
    // The provider gets a copy, separate from the stored space that other tests look up.
    hr = stored->Clone(&clone);
    stored->Release();
    if (SUCCEEDED(hr))
        hr = g.tunerIf->put_TuningSpace(clone);
    Release(clone);
    return hr;
}

void MakeDvbt(ITuningSpace* space)
{
    IDVBTuningSpace2* dvb = Query<IDVBTuningSpace2>(space);
    dvb->put_SystemType(DVB_Terrestrial);
    // The network type ties the space to one provider class. The satellite provider answers a
    // space marked like this with E_INVALIDARG.
    dvb->put__NetworkType(TVX_CLSID_DVBTNetworkProvider);
    dvb->Release();
}

void MakeDvbs(ITuningSpace* space)
{
    IDVBSTuningSpace* dvbs = Query<IDVBSTuningSpace>(space);
    dvbs->put_SystemType(DVB_Satellite);
    dvbs->put__NetworkType(TVX_CLSID_DVBSNetworkProvider);
    // Oscillators and switch frequency in kHz. 11778000 lies above the switch at 11700000, so the
    // tests use the high oscillator: 11778000 - 10600000 = 1178000 kHz intermediate frequency. The
    // oscillators equal the table's default dish; the satellite tunes depend on that.
    dvbs->put_LowOscillator(9750000);
    dvbs->put_HighOscillator(10600000);
    dvbs->put_LNBSwitch(11700000);
    dvbs->Release();
}

// A tune request from the installed space with a new locator of the class
// that set fills in, as the digital captures submit it.
template <class Setup> HRESULT Submit(Graph& g, REFCLSID locatorClass, long kHz, Setup set)
{
    ITuningSpace* space = nullptr;
    ITuneRequest* request = nullptr;
    ILocator* locator = nullptr;
    // Each step runs only if the one before succeeded, and the first error is returned. The
    // provider must already hold a space from InstallSpace, because the request is created from
    // it.
    HRESULT hr = g.tunerIf->get_TuningSpace(&space);
    if (SUCCEEDED(hr))
        hr = space->CreateTuneRequest(&request);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(locatorClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ILocator),
                              reinterpret_cast<void**>(&locator));
    if (SUCCEEDED(hr)) {
        // The frequency is set for every system alike; set then adds what only one kind of locator
        // has.
        locator->put_CarrierFrequency(kHz);
        set(locator);
        hr = request->put_Locator(locator);
    }
    if (IDVBTuneRequest* dvb = Query<IDVBTuneRequest>(request)) {
        // -1 leaves service, network and stream ids open, so the request selects by the locator
        // alone.
        dvb->put_SID(-1);
        dvb->put_ONID(-1);
        dvb->put_TSID(-1);
        dvb->Release();
    }
    if (SUCCEEDED(hr))
        hr = g.tunerIf->put_TuneRequest(request);
    Release(locator);
    Release(request);
    Release(space);
    return hr;
}

HRESULT TuneDvbt(Graph& g, long kHz, long bandwidth)
{
    return Submit(g, TVX_CLSID_DVBTLocator, kHz, [bandwidth](ILocator* locator) {
        // Bandwidth, in MHz, exists only on the terrestrial locator interface.
        if (IDVBTLocator* t = Query<IDVBTLocator>(locator)) {
            t->put_Bandwidth(bandwidth);
            t->Release();
        }
    });
}

HRESULT TuneDvbs(Graph& g, long kHz, Polarisation pol, long symbolRate)
{
    return Submit(g, TVX_CLSID_DVBSLocator, kHz, [pol, symbolRate](ILocator* locator) {
        // The symbol rate, in ksymbol/s, is part of the general locator, while the polarisation
        // needs the satellite interface.
        locator->put_SymbolRate(symbolRate);
        if (IDVBSLocator* s = Query<IDVBSLocator>(locator)) {
            s->put_SignalPolarisation(pol);
            s->Release();
        }
    });
}

// True when data, from its first discontinuity on, is the file from its start.
bool StartsWithFile(const std::vector<CSink::Chunk>& chunks, const std::vector<uint8_t>& file, size_t* checked)
{
    // Chunks before the first discontinuity belong to an earlier stream and are skipped. If no
    // chunk is marked, nothing is collected, checked becomes 0 and the result is false.
    size_t i = 0;
    while (i < chunks.size() && !chunks[i].discontinuity)
        ++i;
    std::vector<uint8_t> got;
    for (; i < chunks.size(); ++i)
        got.insert(got.end(), chunks[i].bytes.begin(), chunks[i].bytes.end());
    *checked = std::min(got.size(), file.size());
    // Compares only the length both sides have and reports it in checked, so that the caller can
    // also require a minimum. No data at all is not a match.
    return *checked > 0 && std::equal(got.begin(), got.begin() + *checked, file.begin());
}

TEST(SimBdaGraph, DvbtTunesLocksDeliversAndRetunes)
{
    Graph g;
    ASSERT_EQ(g.Build(TVX_CLSID_DVBTNetworkProvider, L"Zentavo DVB-T DVBT Tuner", L"Zentavo DVB-T Digital Capture"),
              S_OK);
    ASSERT_EQ(InstallSpace(g, L"TvxSimTest_DVBT", TVX_CLSID_DVBTuningSpace, TVX_CLSID_DVBTLocator, MakeDvbt), S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    ASSERT_EQ(TuneDvbt(g, 474000, 8), S_OK);
    ASSERT_TRUE(g.WaitLocked(2000));
    // One interface is kept over all the retunes below, so its values must follow the front end
    // and not the multiplex it was fetched on.
    IBDA_SignalStatistics* stats = g.Stats();
    ASSERT_NE(stats, nullptr);
    LONG strength = 0, quality = 0;
    stats->get_SignalStrength(&strength);
    stats->get_SignalQuality(&quality);
    EXPECT_EQ(strength, 80);
    EXPECT_EQ(quality, 80);

    // The multiplex's file, from its first packet, paced: after a moment
    // some of it has come, not all of it.
    const std::vector<uint8_t> first = ReadFile(StreamPath("basic188"));
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(g.WaitBytes(188 * 1000, 3000));
    std::vector<CSink::Chunk> chunks = g.sink->Take();
    size_t checked = 0;
    EXPECT_TRUE(StartsWithFile(chunks, first, &checked));
    EXPECT_GE(checked, 188u * 1000);
    // The pacing check: a source that sent the file as fast as it could would be past half of it
    // by now.
    EXPECT_LT(checked, first.size() / 2);

    // Another listed multiplex: a new stream, starting with a discontinuity.
    ASSERT_EQ(TuneDvbt(g, 522000, 8), S_OK);
    // Read right after the tune, inside the 150 ms lock delay: a new multiplex must drop the old
    // lock at once.
    EXPECT_FALSE(g.Locked());
    ASSERT_TRUE(g.WaitLocked(2000));
    g.sink->Take(); // what came before the new lock
    stats->get_SignalStrength(&strength);
    stats->get_SignalQuality(&quality);
    EXPECT_EQ(strength, 130);
    EXPECT_EQ(quality, 55);
    ASSERT_TRUE(g.WaitBytes(188 * 500, 3000));
    const std::vector<uint8_t> second = ReadFile(StreamPath("bdamux2"));
    Sleep(100);
    chunks = g.sink->Take();
    // The new stream began before this batch; it goes on from wherever it
    // is in the file: find it there.
    std::vector<uint8_t> got;
    for (const auto& c : chunks)
        got.insert(got.end(), c.bytes.begin(), c.bytes.end());
    ASSERT_GE(got.size(), 188u * 10);
    // Ten packets, 1880 bytes, are searched for at any position, since the first packets of this
    // stream were thrown away above.
    auto at = std::search(second.begin(), second.end(), got.begin(), got.begin() + 188 * 10);
    EXPECT_NE(at, second.end()) << "the data is not the second multiplex's";
    // The same ten packets must be absent from the first file; otherwise the match would not prove
    // that the multiplex changed.
    EXPECT_EQ(std::search(first.begin(), first.end(), got.begin(), got.begin() + 188 * 10), first.end());

    // An unlisted frequency never locks, and nothing more arrives.
    ASSERT_EQ(TuneDvbt(g, 482000, 8), S_OK);
    EXPECT_FALSE(g.WaitLocked(800));
    // Starts as TRUE, so a call that leaves it untouched fails the check.
    BOOLEAN present = TRUE;
    stats->get_SignalPresent(&present);
    EXPECT_FALSE(present);
    stats->get_SignalQuality(&quality);
    EXPECT_EQ(quality, 0);
    // Drops what arrived before and during the tune; from here on the sink has to stay empty.
    g.sink->Take();
    Sleep(200);
    EXPECT_EQ(g.sink->Bytes(), 0u);

    // The listed frequency at the wrong bandwidth does not lock either.
    ASSERT_EQ(TuneDvbt(g, 474000, 7), S_OK);
    EXPECT_FALSE(g.WaitLocked(500));
    stats->Release();
    // A tune that finds nothing is recorded all the same, with the bandwidth that was asked for.
    EXPECT_NE(g.Record(g.tuner).find("Tune 474000 kHz bw 7"), std::string::npos);
}

TEST(SimBdaGraph, CardPropertySetsAnswerAndAreRecorded)
{
    Graph g;
    ASSERT_EQ(g.Build(TVX_CLSID_DVBTNetworkProvider, L"Zentavo DVB-T DVBT Tuner", L"Zentavo DVB-T Digital Capture"),
              S_OK);
    IKsPropertySet* capture = Query<IKsPropertySet>(g.receiver);
    ASSERT_NE(capture, nullptr);
    // The vendor status query of the ready checks: Set the request, Get the reply.
    TvxVendorCmdBlock request{};
    // The block repeats the property set id in its own first 16 bytes, besides the one passed to
    // Set and Get.
    memcpy(request.set, &PROPSETID_TVX_VENDOR_CMD, 16);
    memcpy(request.data, kTvxVendorStatusQuery, sizeof kTvxVendorStatusQuery);
    request.length = 8;
    EXPECT_EQ(capture->Set(PROPSETID_TVX_VENDOR_CMD, 0, &request, 48, &request, 48), S_OK);
    // The request holds only the set id and the reply is a separate, zeroed block, so whatever is
    // found in it was written by the card.
    TvxVendorCmdBlock ask{}, reply{};
    memcpy(ask.set, &PROPSETID_TVX_VENDOR_CMD, 16);
    DWORD returned = 0;
    EXPECT_EQ(capture->Get(PROPSETID_TVX_VENDOR_CMD, 0, &ask, 48, &reply, 48, &returned), S_OK);
    EXPECT_EQ(returned, 48u);
    EXPECT_GT(reply.length, 0u);
    EXPECT_TRUE(reply.data[0] & kTvxVendorReadyBit);
    // A card told to be not ready says so.
    ASSERT_TRUE(SimBdaSetDword(L"NotReady", 1));
    // The reply block still has the ready bit from the first round, so its absence afterwards
    // shows that Get wrote a fresh answer.
    capture->Set(PROPSETID_TVX_VENDOR_CMD, 0, &request, 48, &request, 48);
    capture->Get(PROPSETID_TVX_VENDOR_CMD, 0, &ask, 48, &reply, 48, &returned);
    EXPECT_FALSE(reply.data[0] & kTvxVendorReadyBit);
    // The setting is shared by all the simulated cards and would otherwise stay on for the rest of
    // this test and the tests after it.
    SimBdaDeleteSetting(L"NotReady");
    // DiSEqC belongs to satellite tuners; the receiver has no frequency filter.
    const uint32_t zero[7] = {};
    uint32_t value = 0;
    EXPECT_EQ(capture->Set(PROPSETID_TVX_DISEQC, 0, const_cast<uint32_t*>(zero), 28, &value, 4),
              E_PROP_SET_UNSUPPORTED);
    DWORD support = 0;
    EXPECT_EQ(capture->QuerySupported(TVX_KSPROPSETID_BdaFrequencyFilter, 4, &support), E_PROP_SET_UNSUPPORTED);
    capture->Release();

    // The tuner's bandwidth property, as the DVB-T captures set it.
    IKsPropertySet* tuner = Query<IKsPropertySet>(g.tuner);
    ASSERT_NE(tuner, nullptr);
    // The instance starts with the byte 7, which is what the tuner's record shows further down as
    // inst=07.
    uint8_t instance[24] = {7};
    uint32_t bandwidth = 7;
    EXPECT_EQ(tuner->Set(TVX_KSPROPSETID_BdaFrequencyFilter, TVX_KSPROPERTY_BDA_RF_TUNER_BANDWIDTH, instance, 24,
                         &bandwidth, 4),
              S_OK);
    // Cleared first, so that the 7 must come back from the card.
    bandwidth = 0;
    EXPECT_EQ(tuner->Get(TVX_KSPROPSETID_BdaFrequencyFilter, TVX_KSPROPERTY_BDA_RF_TUNER_BANDWIDTH, instance, 24,
                         &bandwidth, 4, &returned),
              S_OK);
    EXPECT_EQ(bandwidth, 7u);
    tuner->Release();

    // Fetched last, because it has to contain all the calls made above.
    const std::string record = g.Record(g.receiver);
    EXPECT_NE(record.find("Set {85551A18-A51C-4F2D-955F-3F36372ADB5C} 0 inst="), std::string::npos) << record;
    EXPECT_NE(record.find("0000c00500000000010000"), std::string::npos) << record; // the command at byte 24
    // The refused DiSEqC call is in the record too: calls are logged whether or not the filter
    // supports them.
    EXPECT_NE(record.find("Set {0C12BF87-5BC0-4DDA-9D07-21E5C2F3B9AE} 0"), std::string::npos) << record;
    EXPECT_NE(g.Record(g.tuner).find("Set {71985F47-1CA1-11D3-9CC8-00C04F7971E0} 4 inst=07"), std::string::npos);
}

TEST(SimBdaGraph, DvbsTuneGoesThroughTheLnbAndTheDiseqcPort)
{
    Graph g;
    ASSERT_EQ(g.Build(TVX_CLSID_DVBSNetworkProvider, L"Zentavo DVB-S DVBS Tuner", L"Zentavo DVB-S Digital Capture"),
              S_OK);
    ASSERT_EQ(InstallSpace(g, L"TvxSimTest_DVBS", TVX_CLSID_DVBSTuningSpace, TVX_CLSID_DVBSLocator, MakeDvbs), S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    // Vertical on port 1, where the switch starts.
    ASSERT_EQ(TuneDvbs(g, 11778000, BDA_POLARISATION_LINEAR_V, 27500), S_OK);
    ASSERT_TRUE(g.WaitLocked(2000));
    // Horizontal lives behind port 2: nothing until the switch moves.
    ASSERT_EQ(TuneDvbs(g, 11778000, BDA_POLARISATION_LINEAR_H, 27500), S_OK);
    // 500 ms is well over the lock delay, so a missing lock means that no entry matched, not that
    // it was still pending.
    EXPECT_FALSE(g.WaitLocked(500));
    IKsPropertySet* props = Query<IKsPropertySet>(g.tuner);
    ASSERT_NE(props, nullptr);
    for (uint32_t command : {35u, 38u}) { // option A, position B: port 2
        TvxDiseqcInstance inst{};
        inst.command = command;
        uint32_t value = 0;
        EXPECT_EQ(props->Set(PROPSETID_TVX_DISEQC, 0, &inst, sizeof inst, &value, 4), S_OK);
    }
    props->Release();
    // There is no new tune in between: moving the switch alone makes the front end select again,
    // with the horizontal settings it still holds.
    ASSERT_TRUE(g.WaitLocked(2000));
    IBDA_SignalStatistics* stats = g.Stats();
    LONG strength = 0, quality = 0;
    stats->get_SignalStrength(&strength);
    stats->get_SignalQuality(&quality);
    stats->Release();
    // A negative strength passes through unchanged and does not affect the quality, which the
    // table gives separately.
    EXPECT_EQ(strength, -3500);
    EXPECT_EQ(quality, 75);
    ASSERT_TRUE(g.WaitBytes(188 * 200, 3000));
    const std::string record = g.Record(g.tuner);
    // The two commands are recorded one by one; after 38 the port is 2, the one in the table's
    // horizontal line.
    EXPECT_NE(record.find("DiSEqC 38 0 port 2"), std::string::npos) << record;
    // pol 1 is linear horizontal, bw 0 means that no bandwidth was given, and the lo values are
    // low oscillator, high oscillator and switch as MakeDvbs set them.
    EXPECT_NE(record.find("Tune 11778000 kHz bw 0 pol 1 sr 27500 lo 9750000/10600000/11700000"), std::string::npos)
        << record;
}

TEST(SimBdaGraph, ReceiverWithoutTunerTunesItself)
{
    Graph g;
    // Without a tuner name the provider connects straight to the receiver, which is then the front
    // end that Locked asks for its nodes.
    ASSERT_EQ(g.Build(TVX_CLSID_DVBTNetworkProvider, nullptr, L"Zentavo TV Q120"), S_OK);
    ASSERT_EQ(InstallSpace(g, L"TvxSimTest_DVBT", TVX_CLSID_DVBTuningSpace, TVX_CLSID_DVBTLocator, MakeDvbt), S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    ASSERT_EQ(TuneDvbt(g, 474000, 8), S_OK);
    ASSERT_TRUE(g.WaitLocked(2000));
    EXPECT_TRUE(g.WaitBytes(188 * 100, 3000));
}

TEST(SimBdaGraph, ProviderRefusesAForeignSpaceAndAReceiverHasNoNodes)
{
    Graph g;
    ASSERT_EQ(g.Build(TVX_CLSID_DVBSNetworkProvider, L"Zentavo DVB-S DVBS Tuner", L"Zentavo DVB-S Digital Capture"),
              S_OK);
    EXPECT_EQ(InstallSpace(g, L"TvxSimTest_DVBT", TVX_CLSID_DVBTuningSpace, TVX_CLSID_DVBTLocator, MakeDvbt),
              E_INVALIDARG);
    // With a separate tuner in the card, only that tuner has the control nodes; the receiver does
    // not offer the interface at all.
    EXPECT_EQ(Query<IBDA_Topology>(g.receiver), nullptr);
}

TEST(SimBdaGraph, InformationAndMpeFiltersAreDevicesWhereGraphsLook)
{
    IBaseFilter* tif = FindDevice(TVX_KSCATEGORY_BDA_TRANSPORT_INFORMATION, TVX_TIF_FRIENDLY_NAME);
    ASSERT_NE(tif, nullptr);
    IEnumPins* pins = nullptr;
    IPin* pin = nullptr;
    tif->EnumPins(&pins);
    ASSERT_EQ(pins->Next(1, &pin, nullptr), S_OK);
    AM_MEDIA_TYPE sections{};
    // Only the major type is filled in, and the pin must accept sections on that alone.
    sections.majortype = TVX_KSDATAFORMAT_TYPE_MPEG2_SECTIONS;
    EXPECT_EQ(pin->QueryAccept(&sections), S_OK);
    pin->Release();
    pins->Release();
    tif->Release();
    std::wstring display;
    IBaseFilter* mpe = FindDevice(TVX_KSCATEGORY_BDA_RECEIVER_COMPONENT, TVX_MPE_FRIENDLY_NAME, &display);
    ASSERT_NE(mpe, nullptr);
    // The display name carries the device instance, so this tells the device apart from another
    // with the same friendly name.
    EXPECT_NE(display.find(TVX_MPE_INSTANCE), std::wstring::npos);
    IPin* in = nullptr;
    IPin* out = nullptr;
    // Looked up by pin id, one pin for each direction; both names have to stay as they are.
    EXPECT_EQ(mpe->FindPin(L"MPE", &in), S_OK);
    EXPECT_EQ(mpe->FindPin(L"IPv4", &out), S_OK);
    Release(in);
    Release(out);
    mpe->Release();
}

// The R410's DVB-T command set reaches the card's bus: both receivers see
// one EEPROM and one clock; blocks too long for their fields are refused.
TEST(SimBdaGraph, R410CommandsReachTheCardsBus)
{
    // No graph is needed: the command set is answered by the bound filter itself.
    IBaseFilter* first =
        FindDevice(TVX_KSCATEGORY_BDA_RECEIVER_COMPONENT, L"Telvix Zentavo R410 DVB-T Video Capture 1");
    IBaseFilter* second =
        FindDevice(TVX_KSCATEGORY_BDA_RECEIVER_COMPONENT, L"Telvix Zentavo R410 DVB-T Video Capture 2");
    ASSERT_TRUE(first && second);
    IKsPropertySet* a = Query<IKsPropertySet>(first);
    IKsPropertySet* b = Query<IKsPropertySet>(second);
    ASSERT_TRUE(a && b);
    TvxDvbtCmdBlock block{};
    // Reads one byte from the device at address 0xA0, with the two sub-address bytes 00 5F
    // selecting the position in it. The same block is request and reply.
    block.address = 0xA0;
    block.sub[0] = 0x00;
    block.sub[1] = 0x5F;
    block.subLength = 2;
    block.dataLength = 1;
    DWORD returned = 0;
    ASSERT_EQ(a->Get(PROPSETID_TVX_DVBT_CMD, 0, &block, sizeof block, &block, sizeof block, &returned), S_OK);
    EXPECT_EQ(block.data[0], 0xCB);
    // A clock register written through one receiver, read through the other.
    TvxDvbtCmdBlock write{};
    write.address = 0xD0;
    write.sub[0] = 0x0B;
    write.subLength = 1;
    // Two bytes written from register 0x0B on: 0x01 goes to 0x0B and 0x02 to 0x0C. Reading 0x0C
    // through the other receiver must therefore give 0x02, which proves both the step to the next
    // register and the shared bus.
    write.data[0] = 0x01;
    write.data[1] = 0x02;
    write.dataLength = 2;
    ASSERT_EQ(a->Set(PROPSETID_TVX_DVBT_CMD, 0, &write, sizeof write, &write, sizeof write), S_OK);
    TvxDvbtCmdBlock read{};
    read.address = 0xD0;
    read.sub[0] = 0x0C;
    read.subLength = 1;
    read.dataLength = 1;
    ASSERT_EQ(b->Get(PROPSETID_TVX_DVBT_CMD, 0, &read, sizeof read, &read, sizeof read, &returned), S_OK);
    EXPECT_EQ(read.data[0], 0x02);
    // Nothing at 0x42; fields beyond the block; a short block.
    read.address = 0x42;
    // E_FAIL means that no device answered at a well-formed request, as opposed to the
    // E_INVALIDARG of a malformed block below.
    EXPECT_EQ(b->Get(PROPSETID_TVX_DVBT_CMD, 0, &read, sizeof read, &read, sizeof read, &returned), E_FAIL);
    // Back to an address that does answer, so that the length is the only reason left for a
    // refusal.
    read.address = 0xD0;
    read.dataLength = 13;
    EXPECT_EQ(b->Get(PROPSETID_TVX_DVBT_CMD, 0, &read, sizeof read, &read, sizeof read, &returned), E_INVALIDARG);
    // The data length is made valid again, so that the sub-address length of 12 alone causes the
    // refusal.
    read.dataLength = 1;
    read.subLength = 12;
    EXPECT_EQ(b->Set(PROPSETID_TVX_DVBT_CMD, 0, &read, sizeof read, &read, sizeof read), E_INVALIDARG);
    EXPECT_EQ(b->Get(PROPSETID_TVX_DVBT_CMD, 0, &read, sizeof read, &read, sizeof read - 1, &returned), E_INVALIDARG);
    for (IUnknown* u : std::initializer_list<IUnknown*>{a, b, first, second})
        u->Release();
}

} // namespace
