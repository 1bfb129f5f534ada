// The hybrid card's DVB-T chain under Wine as the capture tests and the
// recorder tests build it: the simulated BDA platform, card filters and
// digital stand-ins registered for the program, and a fixture with a graph,
// a capture component and its helpers. The multiplex table lists 474 MHz
// (basic188) and 522 MHz (bdamux2); 600 MHz carries nothing. Included by
// one source file of each test program.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GraphCommands.h"
#include "GuiTest.h"
#include "HybridDigitalCapture.h"
#include "LastError.h"
#include "SimBdaCards.h"
#include "SimBdaInstall.h"
#include "TeletextStoreMapping.h"
#include "TestStreams.h"
#include "VideoRendererComponent.h"
#include "TvxOutsideIds.h"

namespace {

using tvx::ts::test::Manifest;
using tvx::ts::test::ReadManifest;

// Prefix::SetUp registers the simulated devices under these two names and NewCapture writes the
// same names into the capture component, so both sides must keep using these constants.
const char kReceiverName[] = "Zentavo Hybrid A+DVB-T Digital Capture";
const char kTunerName[] = "Zentavo Hybrid A+DVB-T DVBT Tuner";
// Both paths carry the same device instance part and differ in the interface class GUID and the
// name after it, so receiver and tuner appear as two functions of one card.
const char kReceiverPath[] = "\\\\?\\pci#ven_1131&dev_7134&subsys_c9004a7e&rev_01#4&2b3e0b00&0&50F0#{fd0a5af4-b41d-"
                             "11d2-9c95-00c04f7971e0}\\bdacapture";
const char kTunerPath[] = "\\\\?\\pci#ven_1131&dev_7134&subsys_c9004a7e&rev_01#4&2b3e0b00&0&50F0#{71985f48-1ca1-11d3-"
                          "9cc8-00c04f7971e0}\\bdatuner";

// Wine maps drive Z: to the Unix root by default, so "/data/a.ts" becomes "Z:/data/a.ts". An empty
// path or one without a leading slash comes back unchanged.
std::string WinPath(const std::string& path)
{
    return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}

using tvx::guitest::CallServer;
HRESULT RegisterServer(const char* file)
{
    return CallServer(file, "DllRegisterServer");
}

// The servers this program registers for itself; the BDA libraries stay, as
// the simulated-card tests share them.
const char* const kOwnServers[] = {"TelvixSimPsiParser.dll",
                                   "TelvixSimMpeg2Demux.dll",
                                   "TelvixSimBdaStream.dll",
                                   "TelvixSimAudioDecoder.dll",
                                   "TvixDec.ax",
                                   "TelvixTeletext.ax"};

// Spaces of the system container with the hybrid card's unique name.
[[maybe_unused]] int CountHybridSpaces()
{
    // A result of -1 means the container could not be created, which keeps that failure apart from
    // a true count of zero.
    ITuningSpaceContainer* container = nullptr;
    if (CoCreateInstance(TVX_CLSID_SystemTuningSpaces, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITuningSpaceContainer),
                         reinterpret_cast<void**>(&container)) != S_OK)
        return -1;
    IEnumTuningSpaces* spaces = nullptr;
    int n = 0;
    if (container->get_EnumTuningSpaces(&spaces) == S_OK) {
        ITuningSpace* space = nullptr;
        // Next returns S_OK only while it delivers the one space asked for, so S_FALSE at the end
        // of the list stops the loop. Each space is released inside the loop.
        while (spaces->Next(1, &space, nullptr) == S_OK) {
            BSTR name = nullptr;
            if (space->get_UniqueName(&name) == S_OK && name && wcscmp(name, TVX_DVBT_TUNING_SPACE_NAME) == 0)
                ++n;
            // SysFreeString accepts null, so this also holds when get_UniqueName gave no name.
            SysFreeString(name);
            space->Release();
        }
        spaces->Release();
    }
    container->Release();
    return n;
}

[[maybe_unused]] void RemoveHybridSpaces()
{
    ITuningSpaceContainer* container = nullptr;
    if (CoCreateInstance(TVX_CLSID_SystemTuningSpaces, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITuningSpaceContainer),
                         reinterpret_cast<void**>(&container)) != S_OK)
        return;
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_BSTR;
    index.bstrVal = SysAllocString(TVX_DVBT_TUNING_SPACE_NAME);
    // Remove is repeated until it no longer succeeds, so duplicates with the same unique name go
    // too and a container without one ends the loop at once.
    while (container->Remove(index) == S_OK) {}
    VariantClear(&index);
    container->Release();
}

// GoogleTest runs SetUp once before the tests and TearDown once after them, so registrations and
// the multiplex table are shared by the whole program. A fatal failure in SetUp keeps the tests
// from running.
class Prefix : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The thread enters a single-threaded apartment before any server is registered;
        // CoUninitialize in TearDown balances it as the last step.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        std::string error;
        ASSERT_TRUE(SimBdaRegisterLibraries(&error)) << error;
        for (const char* file : kOwnServers)
            ASSERT_EQ(RegisterServer(file), S_OK) << file;
        ASSERT_TRUE(SimBdaRegisterDevice(SIM_BDA_RECEIVER, kReceiverName, kReceiverPath, &error)) << error;
        ASSERT_TRUE(SimBdaRegisterDevice(SIM_BDA_TUNER, kTunerName, kTunerPath, &error)) << error;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        table = std::string(temp) + "tvx_hybrid_mux.txt";
        std::ofstream out(table);
        // Frequencies here are in kHz while SetChannel takes Hz: the 474000 row is the one that
        // SetService reaches with its default of 474000000.
        out << "lockdelay 100\n"
            << "dvbt 474000 8 " << WinPath(tvx::ts::test::StreamPath("basic188")) << " 80\n"
            << "dvbt 522000 8 " << WinPath(tvx::ts::test::StreamPath("bdamux2")) << " 130/55\n";
        // Closing flushes the rows to disk before the MuxTable setting points at the file.
        out.close();
        ASSERT_TRUE(SimBdaSetText(L"MuxTable", std::wstring(table.begin(), table.end())));
        // Clearing both settings keeps leftovers from an earlier run out of these tests.
        SimBdaDeleteSetting(L"LockDelay");
        SimBdaDeleteSetting(L"NotReady");
    }
    // The checks are EXPECT, not ASSERT, so one failed step does not keep the remaining cleanup
    // from running. The setting goes before the file it names.
    void TearDown() override
    {
        std::string error;
        EXPECT_TRUE(SimBdaRemoveDevices(&error)) << error;
        SimBdaDeleteSetting(L"MuxTable");
        DeleteFileA(table.c_str());
        for (const char* file : kOwnServers)
            EXPECT_EQ(CallServer(file, "DllUnregisterServer"), S_OK) << file;
        CoUninitialize();
    }
    // Full path of the multiplex table, kept so that TearDown can delete the file.
    std::string table;
};
// Each test file that includes this registers Prefix itself, so that its
// suite keeps a program of its own (see tvx_add_test).

class HybridDigital : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                   reinterpret_cast<void**>(&builder)),
                  S_OK);
        builder->SetFiltergraph(graph);
        capture = NewCapture();
        // Clearing the shared error object here means that a code printed by Build or Preview does
        // not stem from an earlier test.
        g_LastError.Clear();
        // This manifest describes the stream served at 474 MHz, which is why SetService defaults
        // to that frequency.
        manifest = ReadManifest("basic188");
    }
    // The graph is stopped first, then the components built on it are deleted, and only then are
    // builder and graph released. It also runs after a failed SetUp, so every pointer may still be
    // null here.
    void TearDown() override
    {
        Stop();
        delete capture;
        delete renderer;
        if (builder)
            builder->Release();
        if (graph)
            graph->Release();
    }
    // The caller owns the result. SetUp stores it in the capture field, which TearDown deletes; a
    // test that makes another must delete it itself.
    CHybridDigitalCapture* NewCapture()
    {
        auto* c = new CHybridDigitalCapture(graph, builder);
        std::snprintf(c->m_szDigitalCaptureName, MAX_PATH, "%s", kReceiverName);
        std::snprintf(c->m_szDVBTTunerName, MAX_PATH, "%s", kTunerName);
        return c;
    }
    // A failed ASSERT leaves only this helper, not the calling test, so a test that cannot go on
    // without a graph has to check HasFatalFailure. The same holds for Preview and
    // WaitForServices.
    void Build() { ASSERT_EQ(capture->Command(GMC_BUILD_GRAPH, nullptr), 1) << std::hex << g_LastError.GetError(); }
    // Preview: the renderer chain with the VMR first, connected and running.
    void Preview()
    {
        // Call this at most once per test, since TearDown deletes only the renderer held in the
        // field.
        renderer = new CVideoRendererComponent(graph, builder);
        int vmrFirst = 1;
        ASSERT_EQ(renderer->Command(GMC_SET_RENDERER_ORDER, &vmrFirst), 1);
        ASSERT_EQ(capture->Connect(renderer), 1) << std::hex << g_LastError.GetError();
        IMediaControl* control = nullptr;
        ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
        // Run may return S_FALSE while filters are still changing state, so any success code is
        // accepted rather than S_OK alone.
        EXPECT_TRUE(SUCCEEDED(control->Run()));
        control->Release();
    }
    void Stop()
    {
        IMediaControl* control = nullptr;
        if (graph && graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)) == S_OK) {
            control->Stop();
            control->Release();
        }
    }
    int SetChannel(int hz, int sid, int video, int audio)
    {
        int32_t channel[5] = {hz, 8, sid, video, audio};
        return capture->Command(GMC_SET_DTV_CHANNEL, channel);
    }
    // Only the first audio PID is used, and a service without audio passes 0. The command's result
    // is returned unchecked, so the test decides what to expect.
    int SetService(const Manifest::Service& s, int hz = 474000000)
    {
        return SetChannel(hz, s.sid, s.video, s.audio.empty() ? 0 : s.audio[0]);
    }
    // The simulated tuner's "Tune ..." lines so far.
    std::vector<std::string> Tunes() { return RecordLines("Tune "); }
    // Lines of the simulated tuner's (or another card filter's) call record
    // that start with `prefix`.
    std::vector<std::string> RecordLines(const std::string& prefix, IBaseFilter* filter = nullptr)
    {
        std::vector<std::string> lines;
        ITvxSimCallRecord* record = nullptr;
        // Without an explicit filter the capture's tuner is read. If that is null too, or the
        // filter keeps no call record, the result is an empty list, the same as for a record
        // without matching lines.
        if (!filter)
            filter = capture->m_pbfBDA_DVBT_Tuner;
        if (!filter || filter->QueryInterface(__uuidof(ITvxSimCallRecord), reinterpret_cast<void**>(&record)) != S_OK)
            return lines;
        char* text = nullptr;
        if (record->GetRecord(&text) == S_OK && text) {
            std::string all = text;
            // The record text belongs to the caller, so it is freed once copied.
            CoTaskMemFree(text);
            size_t start = 0;
            // Only text ended by a newline counts as a line. With prefix "Tune ", the record "Tune
            // a\nRun\nTune b" yields just "Tune a": "Run" does not match and the unfinished last
            // piece is never examined.
            for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
                if (all.compare(start, prefix.size(), prefix) == 0)
                    lines.push_back(all.substr(start, end - start));
        }
        record->Release();
        return lines;
    }
    // Returns the graph name of the filter connected to the given pin, or an empty string if the
    // pin is missing, unconnected or cannot be queried.
    std::string Downstream(IBaseFilter* filter, const wchar_t* pin)
    {
        IPin* out = nullptr;
        IPin* other = nullptr;
        PIN_INFO info = {};
        FILTER_INFO finfo = {};
        std::string name;
        // The chain stops at the first failing step. The pointers and structures start out zeroed,
        // so the releases below free exactly what was obtained; QueryPinInfo and QueryFilterInfo
        // each hand over a reference with pFilter and pGraph.
        if (filter->FindPin(pin, &out) == S_OK && out->ConnectedTo(&other) == S_OK &&
            other->QueryPinInfo(&info) == S_OK && info.pFilter->QueryFilterInfo(&finfo) == S_OK) {
            char narrow[256];
            WideCharToMultiByte(CP_ACP, 0, finfo.achName, -1, narrow, sizeof(narrow), nullptr, nullptr);
            name = narrow;
        }
        if (finfo.pGraph)
            finfo.pGraph->Release();
        if (info.pFilter)
            info.pFilter->Release();
        if (other)
            other->Release();
        if (out)
            out->Release();
        return name;
    }
    // Unlike Downstream, this leaves the choice of output pin to the capture component's own
    // GetDownstreamFilter and releases the filter it returns.
    std::string FirstDownstream(IBaseFilter* filter)
    {
        IBaseFilter* next = capture->GetDownstreamFilter(filter);
        FILTER_INFO info = {};
        std::string name;
        if (next && next->QueryFilterInfo(&info) == S_OK) {
            char narrow[256];
            WideCharToMultiByte(CP_ACP, 0, info.achName, -1, narrow, sizeof(narrow), nullptr, nullptr);
            name = narrow;
            if (info.pGraph)
                info.pGraph->Release();
        }
        if (next)
            next->Release();
        return name;
    }
    bool HasPin(IBaseFilter* filter, const wchar_t* name)
    {
        IPin* pin = nullptr;
        // FindPin matches the pin's identifier, which may differ from its display name.
        const bool found = filter->FindPin(name, &pin) == S_OK;
        if (pin)
            pin->Release();
        return found;
    }
    // The tables are in once the parser has the service and network names.
    void WaitForServices()
    {
        void* status = nullptr;
        EXPECT_EQ(capture->Command(GMC_GET_SIGNAL_OBJECT, &status), 1);
        EXPECT_NE(status, nullptr);
        ITvixPsiStatus* psi = nullptr;
        // The parser filter is used without a null check, so the graph must have been built before
        // this is called.
        ASSERT_EQ(capture->m_pbfPsiParser->QueryInterface(IID_ITvixPsiStatus, reinterpret_cast<void**>(&psi)), S_OK);
        int bits = 0;
        // Polls up to 100 times at 50 ms, about five seconds. Comparing with the full mask makes
        // one table alone insufficient: with only the SDT bit set, the loop goes on.
        for (int i = 0;
             i < 100 && (bits & (TVX_PSI_HAVE_SDT | TVX_PSI_HAVE_NIT)) != (TVX_PSI_HAVE_SDT | TVX_PSI_HAVE_NIT); ++i) {
            Sleep(50);
            psi->GetStatus(&bits);
        }
        psi->Release();
        // Tells a timeout from success, as the loop can end either way.
        EXPECT_EQ(bits & (TVX_PSI_HAVE_SDT | TVX_PSI_HAVE_NIT), TVX_PSI_HAVE_SDT | TVX_PSI_HAVE_NIT);
    }

    IGraphBuilder* graph = nullptr;
    ICaptureGraphBuilder2* builder = nullptr;
    // The hybrid card's capture, or another one on the same base.
    CDigitalCaptureBase* capture = nullptr;
    // Null until Preview creates it; tests without a preview leave it so, and deleting null is
    // harmless.
    CVideoRendererComponent* renderer = nullptr;
    Manifest manifest;
};

} // namespace
