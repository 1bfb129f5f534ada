// The hybrid graph manager over the simulated hybrid card under Wine: the
// card's analog front end and BDA side, the suite's snapshot, decoder and
// audio buffer filters, the scale, caption, encoder and digital stand-ins,
// Wine's renderers. The user's road: open the card, watch analog TV, change
// channels and inputs, switch to DVB-T and back; then captions, recording
// and time-shift into a test recorder, and what destruction leaves.
#include <windows.h>

#include <gtest/gtest.h>

// Before the headers that bring strsafe.h, which renames its string calls.
#include "ProbeSupport.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DShowDeviceList.h"
#include "DShowExtra.h"
#include "GraphCommands.h"
#include "GuiTest.h"
#include "HybridAnalogCapture.h"
#include "HybridGraphManager.h"
#include "LastError.h"
#include "RecorderTarget.h"
#include "SimAnalogSignal.h"
#include "SimBdaCards.h"
#include "SimBdaInstall.h"
#include "SimCardShared.h"
#include "SimCards.h"
#include "TestStreams.h"
#include "TvxOutsideIds.h"
#include "VideoRendererComponent.h"

namespace {

const wchar_t kHybridName[] = L"Zentavo Hybrid A+DVB-T Capture";

// The MPEG encoder stand-in {CF957F50-77FE-4192-A59F-95CA43BD04BA}.
const CLSID kClsidMpegEncoder = {0xCF957F50, 0x77FE, 0x4192, {0xA5, 0x9F, 0x95, 0xCA, 0x43, 0xBD, 0x04, 0xBA}};

std::string WinPath(const std::string& path)
{
    return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}

std::string TempFile(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + name;
}

using ServerCall = HRESULT(STDAPICALLTYPE*)();
HRESULT Call(HMODULE module, const char* entry)
{
    auto fn = reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(module, entry)));
    return fn ? fn() : E_NOINTERFACE;
}

// The libraries registered for the whole program; the BDA ones stay, as the
// simulated-card tests share them.
const wchar_t* const kServers[] = {L"TelvixSimPsiParser.dll",
                                   L"TelvixSimMpeg2Demux.dll",
                                   L"TelvixSimBdaStream.dll",
                                   L"TelvixSimAudioDecoder.dll",
                                   L"TvixDec.ax",
                                   L"TelvixTeletext.ax",
                                   L"TvixSnapShot.ax",
                                   L"TelvixAudioBuffer.ax",
                                   L"TelvixSimRecording.dll",
                                   L"TelvixSimCaptions.dll",
                                   L"TelvixSimEncoders.dll"};
std::vector<HMODULE> g_modules;

class Prefix : public ::testing::Environment {
public:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        std::string error;
        ASSERT_TRUE(SimBdaRegisterLibraries(&error)) << error;
        for (const wchar_t* file : kServers) {
            HMODULE m = LoadLibraryW(file);
            ASSERT_NE(m, nullptr);
            g_modules.push_back(m);
            ASSERT_EQ(Call(m, "DllRegisterServer"), S_OK);
        }
        table = TempFile("tvx_hybrid_analog_mux.txt");
        std::ofstream out(table);
        out << "lockdelay 100\n"
            << "dvbt 474000 8 " << WinPath(tvx::ts::test::StreamPath("basic188")) << " 80\n";
        out.close();
        ASSERT_TRUE(SimBdaSetText(L"MuxTable", std::wstring(table.begin(), table.end())));
    }
    void TearDown() override
    {
        SimBdaDeleteSetting(L"MuxTable");
        DeleteFileA(table.c_str());
        for (HMODULE m : g_modules)
            EXPECT_EQ(Call(m, "DllUnregisterServer"), S_OK);
        CoUninitialize();
    }
    std::string table;
};
::testing::Environment* const g_prefix = ::testing::AddGlobalTestEnvironment(new Prefix);

// A recorder of the test's own: with the MPEG encoder flag off an AVI Mux
// and a File Writer, with it on the MPEG encoder stand-in (its "Input
// Video" and "Input Audio" pins) and a File Writer.
class TestRecorder : public CRecorderTarget {
public:
    TestRecorder(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, std::wstring file)
        : CRecorderTarget(graph, builder)
    {
        m_nKind = GC_KIND_ENCODER;
        m_file = std::move(file);
    }
    ~TestRecorder() override
    {
        Remove(m_mux);
        Remove(m_sink);
        Remove(m_encoder);
    }
    int Command(int32_t code, void* arg) override
    {
        int32_t* value = static_cast<int32_t*>(arg);
        m_codes.push_back(code);
        switch (code) {
        case GMC_SET_DIRECT_BURN: m_mpeg = value ? *value : 0; return 1;
        case GMC_GET_DIRECT_BURN:
            if (value)
                *value = m_mpeg;
            return 0;
        case GMC_REC_CREATE_SINK: return Sink();
        case GMC_REC_REMOVE_SINK: Remove(m_sink); return 1;
        case GMC_REC_CONNECT_AUDIO_CHAIN: return m_mux || CreateFilter(CLSID_AviDest, m_mux, "AVI Mux") ? 1 : 0;
        case GMC_REC_REMOVE_AUDIO_CHAIN: Remove(m_mux); return 1;
        case GMC_REC_HAS_ENCODERS:
            if (value && m_mux)
                *value = 1;
            return 1;
        case GMC_REC_CONNECT_VIDEO_CHAIN:
            return (m_encoder || CreateFilter(kClsidMpegEncoder, m_encoder, "Zorir MPEG Encoder")) && Sink() ? 1 : 0;
        case GMC_REC_REMOVE_VIDEO_CHAIN: Remove(m_encoder); return 1;
        default: return 0;
        }
    }
    IBaseFilter* GetMultiplexer() override { return m_mux; }
    IBaseFilter* GetSink() override { return m_sink; }
    IBaseFilter* GetDirectBurnMuxer() override { return nullptr; }
    IBaseFilter* GetMpegEncoder() override { return m_encoder; }
    const char* GetOutputFileName() override { return ""; }

    std::vector<int32_t> m_codes;
    std::wstring m_file;

private:
    int Sink()
    {
        if (m_sink)
            return 1;
        if (!CreateFilter(CLSID_FileWriter, m_sink, "File Writer"))
            return 0;
        TvxComPtr<IFileSinkFilter> file;
        return file.QueryFrom(m_sink, IID_IFileSinkFilter) == S_OK && file &&
                       file->SetFileName(m_file.c_str(), nullptr) == S_OK
                   ? 1
                   : 0;
    }
    void Remove(TvxComPtr<IBaseFilter>& f)
    {
        if (f) {
            RemoveFilter(f);
            f.Reset();
        }
    }
    int32_t m_mpeg = 0;
    TvxComPtr<IBaseFilter> m_mux, m_sink, m_encoder;
};

class TestManager : public CHybridGraphManager {
public:
    std::wstring recording = L"";
    TestRecorder* Recorder() { return static_cast<TestRecorder*>(m_pEncoder); }

protected:
    CRecorderTarget* CreateRecorder() override
    {
        return recording.empty() ? nullptr : new TestRecorder(m_pGraph, m_pBuilder, recording);
    }
};

// The strip of a snapshot BMP: rows back to top-down luma in a YUY2 frame.
bool BitmapStrip(const std::string& path, SimStripInfo* info, std::set<int>* colours = nullptr)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))
        return false;
    const auto* head = reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data() + sizeof(BITMAPFILEHEADER));
    const int w = head->biWidth, h = head->biHeight;
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    const size_t offset = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    if (head->biBitCount != 24 || w < 64 || h < 16 || bytes.size() < offset + stride * h)
        return false;
    std::vector<uint8_t> yuy2(static_cast<size_t>(w) * h * 2, 128);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(bytes.data() + offset + stride * (h - 1 - y));
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + x * 3;
            yuy2[(static_cast<size_t>(y) * w + x) * 2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
            if (colours && y > h / 4 && y < 3 * h / 4 && x % 4 == 0)
                colours->insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
        }
    }
    return DecodeSimStrip(yuy2.data(), static_cast<size_t>(w) * 2, w, h, SIM_PIXEL_YUY2, info);
}

class HybridScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(SimUninstallCards(&error)) << error;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        stateFolder = std::wstring(temp) + L"TelvixHybridAnalog" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(stateFolder.c_str(), nullptr);
        ASSERT_TRUE(SimCardSetSetting(L"BusState", stateFolder));
        g_LastError.Clear();
    }
    void TearDown() override
    {
        delete manager;
        manager = nullptr;
        devices.reset();
        std::string error;
        EXPECT_TRUE(SimUninstallCards(&error)) << error;
        SimCardDeleteSetting(L"BusState");
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((stateFolder + L"\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((stateFolder + L"\\" + found.cFileName).c_str());
            while (FindNextFileW(h, &found));
            FindClose(h);
        }
        RemoveDirectoryW(stateFolder.c_str());
    }
    void Install(const char* set)
    {
        std::vector<SimCard> cards;
        std::string error;
        ASSERT_TRUE(ParseSimCardSet(set, &cards, &error)) << error;
        ASSERT_TRUE(SimInstallCards(cards, &error)) << error;
        SimBdaAttachCards(&error);
        devices.reset(BuildCaptureDeviceList());
    }
    CDeviceEntry* Entry(const wchar_t* name)
    {
        for (int i = 0; devices && i < devices->GetCount(); ++i)
            if (wcscmp(devices->GetAt(i)->m_szFriendlyName, name) == 0)
                return devices->GetAt(i);
        return nullptr;
    }
    // Opens the hybrid card and selects its analog part.
    void OpenAnalog()
    {
        manager = new TestManager;
        CDeviceEntry* entry = Entry(kHybridName);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(manager->Open(entry), 1) << std::hex << g_LastError.GetError();
        int32_t analog = GM_STATUS_HAS_ANALOG;
        ASSERT_EQ(manager->Command(GMC_SELECT_CAPTURE_KIND, &analog), 1);
    }
    bool Shows(int kind, unsigned station, std::set<int>* colours = nullptr)
    {
        const std::string path = TempFile("tvx_hybrid_analog.bmp");
        for (int i = 0; i < 10; ++i) {
            SimStripInfo info;
            if (colours)
                colours->clear();
            const int saved = manager->Command(GMC_SAVE_SNAPSHOT, const_cast<char*>(path.c_str()));
            if (saved && BitmapStrip(path, &info, colours) && info.kind == kind && info.station == station &&
                info.state == SIM_PICTURE_CLEAN)
                return true;
            last = info;
            Sleep(100);
        }
        return false;
    }
    int Tune(long channel) { return manager->Command(GMC_SET_ANALOG_CHANNEL, &channel); }
    void Screenshot(const wchar_t* caption, const char* name)
    {
        IVideoWindow* window = manager->m_pVideoWindow;
        ASSERT_NE(window, nullptr);
        BSTR text = SysAllocString(caption);
        window->put_Caption(text);
        SysFreeString(text);
        window->SetWindowPosition(440, 0, 660, 520);
        window->put_Visible(OATRUE);
        HWND wnd = nullptr;
        ASSERT_TRUE(tvx::guitest::WaitFor([&] { return (wnd = FindWindowW(nullptr, caption)) != nullptr; }, 5000));
        Sleep(500);
        const std::string png = tvx::guitest::ScreenshotPath(name);
        EXPECT_TRUE(tvx::guitest::SaveWindowPng(wnd, png.c_str())) << png;
    }

    std::wstring stateFolder;
    std::unique_ptr<CModelDeviceList> devices;
    TestManager* manager = nullptr;
    SimStripInfo last;
};

TEST_F(HybridScenario, AnalogChannelsInputsDvbtAndBack)
{
    Install("hybrid 1\n");
    manager = new TestManager;
    CDeviceEntry* entry = Entry(kHybridName);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(manager->Open(entry), 1) << std::hex << g_LastError.GetError();
    // Both parts, none chosen yet.
    EXPECT_EQ(manager->m_pCapture, nullptr);
    EXPECT_EQ(manager->Command(GMC_IS_ANALOG_MODE, nullptr), 0);
    EXPECT_EQ(manager->Command(GMC_IS_DIGITAL_MODE, nullptr), 0);
    int32_t analog = GM_STATUS_HAS_ANALOG, digital = GM_STATUS_HAS_DIGITAL;
    ASSERT_EQ(manager->Command(GMC_SELECT_CAPTURE_KIND, &analog), 1);
    EXPECT_EQ(manager->GetGraphMode(), GM_MODE_IDLE);
    EXPECT_EQ(manager->Command(GMC_IS_ANALOG_MODE, nullptr), 1);

    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1) << std::hex << g_LastError.GetError();
    ASSERT_EQ(manager->Run(), 1);
    EXPECT_NE(manager->GetStatus() & (HAC_STATUS_TUNER | HAC_STATUS_CROSSBAR), 0);
    long antenna = 1;
    manager->Command(GMC_SET_INPUT_TYPE, &antenna);
    long max = 0;
    ASSERT_EQ(manager->Command(GMC_GET_MAX_CHANNEL, &max), 1);
    EXPECT_GE(max, 9);
    ASSERT_EQ(Tune(5), 1);
    EXPECT_TRUE(Shows(SIM_SOURCE_TUNER, 1)) << last.kind << " " << last.station;
    ASSERT_EQ(Tune(7), 1);
    EXPECT_TRUE(Shows(SIM_SOURCE_TUNER, 2)) << last.kind << " " << last.station;
    int32_t connector = GM_CONNECTOR_COMPOSITE, current = 0;
    ASSERT_EQ(manager->Command(GMC_SELECT_VIDEO_CONNECTOR, &connector), 1);
    EXPECT_EQ(manager->Command(GMC_GET_VIDEO_CONNECTOR, &current), 1);
    EXPECT_EQ(current, GM_CONNECTOR_COMPOSITE);
    EXPECT_TRUE(Shows(SIM_SOURCE_COMPOSITE, 0)) << last.kind << " " << last.station;
    connector = GM_CONNECTOR_TUNER;
    ASSERT_EQ(manager->Command(GMC_SELECT_VIDEO_CONNECTOR, &connector), 1);
    ASSERT_EQ(Tune(5), 1);
    EXPECT_TRUE(Shows(SIM_SOURCE_TUNER, 1));
    Screenshot(L"Telvix analog preview", "hybrid_analog_preview");

    // DVB-T: the decoder's pictures.
    ASSERT_EQ(manager->Command(GMC_SELECT_CAPTURE_KIND, &digital), 1);
    EXPECT_EQ(manager->Command(GMC_IS_DIGITAL_MODE, nullptr), 1);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1) << std::hex << g_LastError.GetError();
    const tvx::ts::test::Manifest basic = tvx::ts::test::ReadManifest("basic188");
    ASSERT_FALSE(basic.services.empty());
    const auto& service = basic.services[0];
    int32_t channel[5] = {474000000, 8, service.sid, service.video, service.audio.empty() ? 0 : service.audio[0]};
    ASSERT_EQ(manager->Command(GMC_SET_DTV_CHANNEL, channel), 1);
    ASSERT_EQ(manager->Run(), 1);
    std::set<int> colours;
    SimStripInfo none;
    const std::string dtv = TempFile("tvx_hybrid_dvbt.bmp");
    bool picture = false;
    for (int i = 0; i < 10 && !picture; ++i) {
        manager->Command(GMC_SAVE_SNAPSHOT, const_cast<char*>(dtv.c_str()));
        BitmapStrip(dtv, &none, &colours);
        picture = colours.size() > 8;
    }
    EXPECT_TRUE(picture) << "decoder pictures after the switch: " << colours.size() << " colours";

    // Back to analog, channel two set: station two.
    ASSERT_EQ(manager->Command(GMC_SELECT_CAPTURE_KIND, &analog), 1);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1) << std::hex << g_LastError.GetError();
    ASSERT_EQ(manager->Run(), 1);
    manager->Command(GMC_SET_INPUT_TYPE, &antenna);
    manager->Command(GMC_GET_MAX_CHANNEL, &max);
    ASSERT_EQ(Tune(7), 1);
    EXPECT_TRUE(Shows(SIM_SOURCE_TUNER, 2)) << last.kind << " " << last.station;
    Screenshot(L"Telvix analog again", "hybrid_analog_back");
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1);
}

// Destruction takes every filter out of the graph, and the libraries'
// objects all go.
TEST_F(HybridScenario, DestructionLeavesNoFilter)
{
    Install("hybrid 1\n");
    OpenAnalog();
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1) << std::hex << g_LastError.GetError();
    ASSERT_EQ(manager->Run(), 1);
    IGraphBuilder* graph = manager->m_pGraph;
    graph->AddRef();
    delete manager;
    manager = nullptr;
    IEnumFilters* filters = nullptr;
    ASSERT_EQ(graph->EnumFilters(&filters), S_OK);
    IBaseFilter* f = nullptr;
    std::vector<std::wstring> left;
    while (filters->Next(1, &f, nullptr) == S_OK) {
        FILTER_INFO info{};
        f->QueryFilterInfo(&info);
        left.push_back(info.achName);
        if (info.pGraph)
            info.pGraph->Release();
        f->Release();
    }
    filters->Release();
    graph->Release();
    EXPECT_TRUE(left.empty()) << (left.empty() ? L"" : left[0]).c_str();
    for (HMODULE m : g_modules) {
        wchar_t name[MAX_PATH];
        GetModuleFileNameW(m, name, MAX_PATH);
        if (wcsstr(name, L"TvixSnapShot") || wcsstr(name, L"TelvixSimRecording") ||
            wcsstr(name, L"TelvixAudioBuffer")) {
            EXPECT_EQ(Call(m, "DllCanUnloadNow"), S_OK) << name;
        }
    }
}

// A card whose tuner cannot be found: Open fails with the build's error.
TEST_F(HybridScenario, OpenWithoutTheTunerFails)
{
    Install("hybrid 1\n");
    // The hybrid card's capture under an analog-only board's name: that
    // board's "Zentavo TV Tuner" is not there.
    CDeviceEntry* hybrid = Entry(kHybridName);
    ASSERT_NE(hybrid, nullptr);
    CDeviceEntry renamed(*hybrid);
    const wchar_t tvCapture[] = L"Zentavo TV Capture";
    memcpy(renamed.m_szFriendlyName, tvCapture, sizeof tvCapture);
    CDeviceEntry* entry = &renamed;
    manager = new TestManager;
    EXPECT_EQ(manager->Open(entry), 0);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_ANALOG_NO_TUNER);
    EXPECT_EQ(manager->m_nCaptureKind, HGM_KIND_ANALOG);
}

// A register read through the capture filter's I2C property: the card's
// EEPROM answers; an address nobody answers leaves the caller's byte.
TEST_F(HybridScenario, RegisterReadWritesBackOnlyWhatWasRead)
{
    Install("hybrid 1\n");
    OpenAnalog();
    HAC_REGISTER_ACCESS eeprom = {0xA0, 0x5F, 0};
    EXPECT_EQ(manager->Command(GMC_WRITE_REGISTER, &eeprom), 1);
    EXPECT_EQ(eeprom.value, 0xCB);
    HAC_REGISTER_ACCESS nobody = {0x10, 0x00, 0x77};
    EXPECT_EQ(manager->Command(GMC_WRITE_REGISTER, &nobody), 0);
    EXPECT_EQ(nobody.value, 0x77);
}

// Closed captions on in preview: the Line 21 decoder gets the station's
// caption.
TEST_F(HybridScenario, CaptionsReachTheLine21Decoder)
{
    Install("hybrid 1\n");
    OpenAnalog();
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1) << std::hex << g_LastError.GetError();
    long antenna = 1;
    manager->Command(GMC_SET_INPUT_TYPE, &antenna);
    long max = 0;
    manager->Command(GMC_GET_MAX_CHANNEL, &max);
    ASSERT_EQ(Tune(7), 1);
    ASSERT_EQ(manager->Run(), 1);
    int32_t on = 1;
    EXPECT_EQ(manager->Command(GMC_SET_CLOSED_CAPTIONS, &on), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(manager->GetGraphState(), GM_STATE_RUNNING);
    IBaseFilter* decoder = nullptr;
    ASSERT_EQ(manager->m_pGraph->FindFilterByName(L"Line 21 Decoder", &decoder), S_OK);
    ITvxSimCallRecord* record = nullptr;
    ASSERT_EQ(decoder->QueryInterface(__uuidof(ITvxSimCallRecord), reinterpret_cast<void**>(&record)), S_OK);
    bool found = false;
    for (int i = 0; i < 100 && !found; ++i, Sleep(50)) {
        char* lines = nullptr;
        if (record->GetRecord(&lines) == S_OK) {
            found = strstr(lines, "Caption Sim Two") != nullptr;
            CoTaskMemFree(lines);
        }
    }
    record->Release();
    decoder->Release();
    EXPECT_TRUE(found);
    EXPECT_NE(manager->m_pLine21, nullptr);
    on = 0;
    EXPECT_EQ(manager->Command(GMC_SET_CLOSED_CAPTIONS, &on), 1);
}

// Record mode into the AVI Mux and File Writer (the MPEG encoder flag off),
// time-shift into the MPEG encoder stand-in: ffprobe reads both files.
// Disabled: the change to record mode faults inside Wine's qcap.dll (AVI Mux
// or File Writer) while the recorder's filters are connected; not yet found.
TEST_F(HybridScenario, DISABLED_RecordAndTimeshiftReachTheRecorder)
{
    Install("hybrid 1\n");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = temp;
    const std::wstring avi = folder + L"tvx_hybrid_record.avi";
    DeleteFileW(avi.c_str());
    manager = new TestManager;
    manager->recording = avi;
    CDeviceEntry* entry = Entry(kHybridName);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(manager->Open(entry), 1);
    int32_t analog = GM_STATUS_HAS_ANALOG;
    ASSERT_EQ(manager->Command(GMC_SELECT_CAPTURE_KIND, &analog), 1);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1);
    int32_t off = 0;
    ASSERT_EQ(manager->Command(GMC_SET_DIRECT_BURN, &off), 1);
    uint32_t size = 320u << 16 | 240u;
    manager->Command(GMC_REC_SET_VIDEO_SIZE, &size);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_RECORD), 1) << std::hex << g_LastError.GetError();
    EXPECT_TRUE(manager->m_DumpWatcher.IsRunning());
    ASSERT_EQ(manager->Run(), 1);
    Sleep(1500);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1);
    EXPECT_FALSE(manager->m_DumpWatcher.IsRunning());
    tvx::rec::test::Probe probe = tvx::rec::test::RunFfprobe(avi, folder);
    ASSERT_TRUE(probe.ran) << probe.raw;
    EXPECT_EQ(probe.formatName, "avi") << probe.raw;
    ASSERT_FALSE(probe.streams.empty()) << probe.raw;
    EXPECT_EQ(probe.streams[0].type, "video");
    DeleteFileW(avi.c_str());

    // Time-shift through the MPEG encoder's "Input Video" pin.
    const std::wstring mpg = folder + L"tvx_hybrid_timeshift.mpg";
    DeleteFileW(mpg.c_str());
    manager->Recorder()->m_file = mpg;
    int32_t on = 1;
    ASSERT_EQ(manager->Command(GMC_SET_DIRECT_BURN, &on), 1);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_TIMESHIFT), 1) << std::hex << g_LastError.GetError();
    EXPECT_TRUE(manager->m_DumpWatcher.IsRunning());
    EXPECT_EQ(manager->m_pRenderer, nullptr);
    ASSERT_EQ(manager->Run(), 1);
    Sleep(1500);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1) << std::hex << g_LastError.GetError();
    probe = tvx::rec::test::RunFfprobe(mpg, folder);
    ASSERT_TRUE(probe.ran) << probe.raw;
    EXPECT_TRUE(probe.Has("mpeg2video")) << probe.raw;
    DeleteFileW(mpg.c_str());
}

} // namespace
