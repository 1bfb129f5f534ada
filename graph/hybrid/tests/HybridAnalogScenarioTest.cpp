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
#include "FreqTableTuner.h"
#include "GraphCommands.h"
#include "GuiTest.h"
#include "HybridAnalogCapture.h"
#include "HybridDigitalCapture.h"
#include "HybridEncoder.h"
#include "HybridGraphManager.h"
#include "LastError.h"
#include "OSVersion.h"
#include "RecorderComponent.h"
#include "RecorderTarget.h"
#include "SimAnalogSignal.h"
#include "SimBdaCards.h"
#include "SimBdaInstall.h"
#include "SimCardShared.h"
#include "SimAviWriterClasses.h"
#include "SimCards.h"
#include "TestStreams.h"
#include "TvxOutsideIds.h"
#include "VideoRendererComponent.h"

namespace {

const wchar_t kHybridName[] = L"Zentavo Hybrid A+DVB-T Capture";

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

// The real recorder when the test asks for it; else none, so that the
// picture cases need no recording filters.
class TestManager : public CHybridGraphManager {
public:
    bool withRecorder = false;

protected:
    CRecorderTarget* CreateRecorder() override
    {
        return withRecorder ? CHybridGraphManager::CreateRecorder() : nullptr;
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

// Two cards of one model: the second card's analog graph is wired to its
// own tuner, crossbar and TV audio (their paths carry its instance key, the
// hardware id is the first card's too), so its inputs route and its
// stations show.
TEST_F(HybridScenario, SecondCardOfOneModelTakesItsOwnFrontEnd)
{
    Install("hybrid 1\nhybrid 2\n");
    std::vector<CDeviceEntry*> cards;
    for (int i = 0; devices && i < devices->GetCount(); ++i)
        if (wcscmp(devices->GetAt(i)->m_szFriendlyName, kHybridName) == 0)
            cards.push_back(devices->GetAt(i));
    ASSERT_EQ(cards.size(), 2u);
    manager = new TestManager;
    ASSERT_EQ(manager->Open(cards[1]), 1) << std::hex << g_LastError.GetError();
    int32_t analog = GM_STATUS_HAS_ANALOG;
    ASSERT_EQ(manager->Command(GMC_SELECT_CAPTURE_KIND, &analog), 1);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1) << std::hex << g_LastError.GetError();
    ASSERT_EQ(manager->Run(), 1);
    EXPECT_EQ(manager->GetStatus() & (HAC_STATUS_TUNER | HAC_STATUS_CROSSBAR), HAC_STATUS_TUNER | HAC_STATUS_CROSSBAR);
    int32_t connector = GM_CONNECTOR_TUNER;
    ASSERT_EQ(manager->Command(GMC_SELECT_VIDEO_CONNECTOR, &connector), 1);
    GM_CAPABILITIES caps = {};
    manager->GetCapabilities(&caps);
    EXPECT_EQ((caps.nCaps1 & GM_CAPS_CONNECTOR_MASK) >> GM_CAPS_CONNECTOR_SHIFT, GM_CONNECTOR_TUNER)
        << std::hex << caps.nCaps1;
    long antenna = 1, max = 0;
    manager->Command(GMC_SET_INPUT_TYPE, &antenna);
    ASSERT_EQ(manager->Command(GMC_GET_MAX_CHANNEL, &max), 1);
    ASSERT_EQ(Tune(5), 1);
    EXPECT_TRUE(Shows(SIM_SOURCE_TUNER, 1)) << last.kind << " " << last.station;
    connector = GM_CONNECTOR_COMPOSITE;
    ASSERT_EQ(manager->Command(GMC_SELECT_VIDEO_CONNECTOR, &connector), 1);
    EXPECT_TRUE(Shows(SIM_SOURCE_COMPOSITE, 0)) << last.kind << " " << last.station;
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

// The table tuner over a shipped channel table and the shipped tuner file:
// a station one AFC step above the plan is pulled in, one on the plan
// stays, a channel with no station tunes but shows none. Then the chip's
// status for frequencies around a station (2 centred, 1 and 3 on either
// side, 5 with nothing there), and the tuner filter again once the table
// tuner is off.
TEST_F(HybridScenario, TableTunerAfcAndChipStatusCases)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring reception =
        std::wstring(temp) + L"tvx_hybrid_reception" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    {
        std::ofstream out(reception.c_str());
        out << "lock-delay 0\n"
            << "standard PAL_B\n"
            << "station 175312500 PAL_B stereo \"Sim One\"\n"
            << "station 189250000 PAL_B mono \"Sim Two\"\n"
            << "plan 0 antenna 2 48250000 55250000 62250000 175250000 182250000 189250000 196250000 203250000\n"
            << "plan 0 cable 2 48250000 55250000 62250000 175250000 182250000 189250000 196250000 203250000\n";
    }
    ASSERT_TRUE(SimCardSetSetting(L"Reception", reception));
    struct ReceptionGone {
        std::wstring path;
        ~ReceptionGone()
        {
            SimCardDeleteSetting(L"Reception");
            DeleteFileW(path.c_str());
        }
    } gone{reception};
    Install("hybrid 1\n");
    OpenAnalog();
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1) << std::hex << g_LastError.GetError();
    ASSERT_EQ(manager->Run(), 1);
    long antenna = 1;
    manager->Command(GMC_SET_INPUT_TYPE, &antenna);

    long max = 0;
    ASSERT_EQ(manager->Command(GMC_GET_MAX_CHANNEL, &max), 1);
    int32_t country = 49;
    ASSERT_EQ(manager->Command(GMC_LOCATE_CHANNEL_TABLE, &country), 1);
    EXPECT_NE(strstr(manager->m_szChannelTablePath, "table\\49.ccf"), nullptr) << manager->m_szChannelTablePath;
    EXPECT_NE(strstr(manager->m_szTunerSettingsPath, "tuner.tsf"), nullptr) << manager->m_szTunerSettingsPath;
    CChannelFreqFile table;
    ASSERT_TRUE(table.Load(manager->m_szChannelTablePath));
    ASSERT_GE(table.List(0).mhz.size(), 9u);
    ASSERT_DOUBLE_EQ(table.List(0).mhz[4], 175.25); // channel 5
    ASSERT_DOUBLE_EQ(table.List(0).mhz[6], 189.25); // channel 7

    int32_t on = 1;
    ASSERT_EQ(manager->Command(GMC_USE_TABLE_TUNER, &on), 1);
    ASSERT_NE(manager->m_pTableTuner, nullptr);
    const struct {
        long channel;
        int frequencyHz;
        unsigned station; // 0: none
    } tunes[] = {
        {5, 175312500, 1}, // one AFC step up from the table's 175.25 MHz
        {7, 189250000, 2}, // on the table's frequency: no correction
        {9, 203250000, 0}, // nothing received: tuned, no station
        {5, 175312500, 1},
    };
    for (const auto& t : tunes) {
        SCOPED_TRACE(t.channel);
        EXPECT_EQ(Tune(t.channel), 1);
        EXPECT_EQ(manager->m_pTableTuner->m_nFrequencyHz, t.frequencyHz);
        EXPECT_EQ(manager->m_nChannel, t.channel);
        if (t.station) {
            EXPECT_TRUE(Shows(SIM_SOURCE_TUNER, t.station)) << last.kind << " " << last.station;
        }
    }

    const struct {
        int32_t frequencyHz, status;
    } chips[] = {
        {175312500, 2}, {175250000, 3}, {175375000, 1}, {189250000, 2}, {203250000, 5},
    };
    for (const auto& c : chips) {
        SCOPED_TRACE(c.frequencyHz);
        int32_t arg[2] = {12, c.frequencyHz};
        EXPECT_EQ(manager->Command(GMC_TUNE_CHIP, arg), 1);
        EXPECT_EQ(arg[0], c.status);
        EXPECT_EQ(manager->m_nChannel, 12);
    }
    EXPECT_EQ(manager->Command(GMC_TUNE_CHIP, nullptr), 0);

    // Off again: the tuner filter's own plan, which finds the station within
    // its catch range.
    int32_t off = 0;
    ASSERT_EQ(manager->Command(GMC_USE_TABLE_TUNER, &off), 1);
    EXPECT_EQ(manager->m_pTableTuner, nullptr);
    EXPECT_EQ(Tune(7), 1);
    EXPECT_TRUE(Shows(SIM_SOURCE_TUNER, 2)) << last.kind << " " << last.station;
}

// The four sound paths of the card's own "Audio" pin, each built over what
// the one before left: which filters stand and how they are linked.
TEST_F(HybridScenario, SoundPathsPerKind)
{
    Install("hybrid 1\n");
    OpenAnalog();
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1) << std::hex << g_LastError.GetError();
    int32_t available = 0;
    ASSERT_EQ(manager->Command(GMC_GET_AUDIO_PREVIEW, &available), 1);
    ASSERT_EQ(available, 1);
    int32_t on = 1;
    ASSERT_EQ(manager->Command(GMC_SET_AUDIO_PREVIEW, &on), 1);
    auto* capture = dynamic_cast<CHybridAnalogCapture*>(manager->m_pCapture);
    ASSERT_NE(capture, nullptr);
    // The peer filter's name of a pin, "" when free.
    const auto peer = [&](IBaseFilter* filter, const wchar_t* pin) -> std::wstring {
        TvxComPtr<IPin> p, other;
        if (!filter || filter->FindPin(pin, p.Put()) != S_OK || !p || p->ConnectedTo(other.Put()) != S_OK || !other)
            return L"";
        PIN_INFO info{};
        other->QueryPinInfo(&info);
        FILTER_INFO f{};
        if (info.pFilter) {
            info.pFilter->QueryFilterInfo(&f);
            info.pFilter->Release();
        }
        if (f.pGraph)
            f.pGraph->Release();
        return f.achName;
    };
    // The preview switch builds the buffered path: the card's sound reaches
    // the renderer through the audio buffer.
    EXPECT_EQ(peer(capture->m_pAnalogCaptureFilter, L"Audio"), L"AudioBuffer");
    EXPECT_EQ(peer(capture->m_pbfAudioBuffer, L"Output"), L"DirectSound Device");
    ASSERT_EQ(manager->Run(), 1);
    Sleep(300);
    manager->Stop();

    const struct {
        int32_t kind;
        bool buffer, tee, renderer;
        const wchar_t* audioPinPeer;
    } cases[] = {
        {HAC_SOUND_PREVIEW, true, false, true, L"AudioBuffer"},  {HAC_SOUND_RECORD, false, true, true, L"Smart Tee"},
        {HAC_SOUND_TIMESHIFT, false, true, false, L"Smart Tee"}, {HAC_SOUND_NONE, false, false, false, L""},
        {HAC_SOUND_PREVIEW, true, false, true, L"AudioBuffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(capture->BuildAudioBufferPath(c.kind), 1) << std::hex << g_LastError.GetError();
        EXPECT_EQ(capture->m_pbfAudioBuffer != nullptr, c.buffer);
        EXPECT_EQ(capture->m_pbfAudioTee != nullptr, c.tee);
        EXPECT_EQ(capture->m_pbfAudioRenderer != nullptr, c.renderer);
        EXPECT_EQ(peer(capture->m_pAnalogCaptureFilter, L"Audio"), c.audioPinPeer);
        if (c.buffer) {
            EXPECT_EQ(peer(capture->m_pbfAudioBuffer, L"Output"), L"DirectSound Device");
        }
        if (c.tee) {
            // The tee's "Capture" pin is left for the recorder.
            EXPECT_EQ(peer(capture->m_pbfAudioTee, L"Capture"), L"");
            EXPECT_EQ(peer(capture->m_pbfAudioTee, L"Preview"), c.renderer ? L"DirectSound Device" : L"");
        }
    }
    ASSERT_EQ(manager->Run(), 1);
    manager->Stop();
    // The separate audio capture's paths: on systems of the Vista family
    // (Wine's too) they need that filter; on others they do nothing.
    ASSERT_EQ(capture->m_pbfAudioCapture, nullptr);
    const int32_t os = capture->m_nOSVersion;
    capture->m_nOSVersion = OSV_VISTA;
    EXPECT_EQ(capture->BuildAudioCapturePath(HAC_SOUND_PREVIEW), 0);
    capture->m_nOSVersion = OSV_WINXP;
    EXPECT_EQ(capture->BuildAudioCapturePath(HAC_SOUND_RECORD), 1);
    EXPECT_EQ(capture->m_pbfAudioRenderer, nullptr);
    EXPECT_EQ(capture->m_pbfAudioTee, nullptr);
    capture->m_nOSVersion = os;
}

// The graph's events (164): each poll takes what is queued and frees it;
// the card's signal event goes on to the capture, whose answer is the
// poll's (the analog capture has no use for it, the DVB-T capture counts a
// retune). Nothing queued answers 0.
TEST_F(HybridScenario, PollTakesTheGraphEvents)
{
    Install("hybrid 1\n");
    OpenAnalog();
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1) << std::hex << g_LastError.GetError();
    ASSERT_EQ(manager->Run(), 1);
    const auto drain = [&] {
        for (int i = 0; i < 100 && manager->Command(GMC_POLL_GRAPH_EVENTS, nullptr); ++i) {}
    };
    const auto post = [&](long code) {
        TvxComPtr<IMediaEventSink> sink;
        ASSERT_EQ(sink.QueryFrom(manager->m_pGraph, IID_IMediaEventSink), S_OK);
        ASSERT_EQ(sink->Notify(code, 0, 0), S_OK);
    };
    const auto queued = [&] {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (manager->m_pEvents->GetEvent(&code, &p1, &p2, 0) != S_OK)
            return false;
        manager->m_pEvents->FreeEventParams(code, p1, p2);
        return true;
    };
    ASSERT_NE(manager->m_pEvents, nullptr);
    drain();
    EXPECT_EQ(manager->Command(GMC_POLL_GRAPH_EVENTS, nullptr), 0);
    const long kSignal = 0x8078;
    for (long code : {long(EC_USER + 7), kSignal}) {
        SCOPED_TRACE(code);
        post(code);
        EXPECT_EQ(manager->Command(GMC_POLL_GRAPH_EVENTS, nullptr), 0);
        EXPECT_FALSE(queued());
    }

    int32_t digital = GM_STATUS_HAS_DIGITAL;
    ASSERT_EQ(manager->Command(GMC_SELECT_CAPTURE_KIND, &digital), 1);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1) << std::hex << g_LastError.GetError();
    auto* dvbt = dynamic_cast<CHybridDigitalCapture*>(manager->m_pCapture);
    ASSERT_NE(dvbt, nullptr);
    drain();
    const uint16_t tunes = dvbt->m_nTuneCount;
    post(EC_USER + 7);
    post(kSignal);
    EXPECT_EQ(manager->Command(GMC_POLL_GRAPH_EVENTS, nullptr), 1);
    EXPECT_EQ(dvbt->m_nTuneCount, uint16_t(tunes + 1));
    EXPECT_EQ(manager->Command(GMC_POLL_GRAPH_EVENTS, nullptr), 0);
    EXPECT_EQ(dvbt->m_nTuneCount, uint16_t(tunes + 1));
}

// ffprobe's lines name the codecs and types of each stream.
bool HasStream(const tvx::rec::test::Probe& probe, const char* type, const char* codec)
{
    for (const auto& stream : probe.streams)
        if (stream.type == type && (!codec || stream.codec == codec))
            return true;
    return false;
}

// What a user does to record and time-shift: record in "AVI Stream" form
// (the AVI Mux and File Writer, pictures and sound) and time-shift through
// the MPEG encoder into the dump filter's ring, with the real recorder.
// Wine's own AVI Mux and File Writer fault as soon as they meet, so the
// program uses the stand-ins of the same class ids.
TEST_F(HybridScenario, RecordAndTimeshiftReachTheRecorder)
{
    CSimAviWriterClasses aviWriter;
    ASSERT_EQ(aviWriter.Register(), S_OK);
    Install("hybrid 1\n");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = temp;
    const std::wstring avi = folder + L"tvx_hybrid_record.avi";
    DeleteFileW(avi.c_str());
    manager = new TestManager;
    manager->withRecorder = true;
    CDeviceEntry* entry = Entry(kHybridName);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(manager->Open(entry), 1);
    ASSERT_NE(dynamic_cast<CHybridEncoder*>(manager->m_pEncoder), nullptr);
    int32_t analog = GM_STATUS_HAS_ANALOG;
    ASSERT_EQ(manager->Command(GMC_SELECT_CAPTURE_KIND, &analog), 1);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1);
    // The card's own sound, through the audio buffer in preview and the
    // sound Smart Tee into the recorder.
    int32_t sound = 1;
    ASSERT_EQ(manager->Command(GMC_SET_AUDIO_PREVIEW, &sound), 1);

    CDShowDeviceList* videoEncoders = nullptr;
    ASSERT_EQ(manager->Command(GMC_REC_GET_VIDEO_ENCODERS, &videoEncoders), 1);
    ASSERT_NE(videoEncoders, nullptr);
    CDeviceEntry* aviStream = nullptr;
    for (int i = 0; i < videoEncoders->GetCount(); ++i)
        if (wcscmp(videoEncoders->GetAt(i)->m_szFriendlyName, TVX_REC_AVI_STREAM_NAME) == 0)
            aviStream = videoEncoders->GetAt(i);
    ASSERT_NE(aviStream, nullptr);
    ASSERT_EQ(manager->Command(GMC_REC_SELECT_VIDEO_ENCODER, aviStream), 1) << std::hex << g_LastError.GetError();
    int32_t off = 0;
    ASSERT_EQ(manager->Command(GMC_SET_DIRECT_BURN, &off), 1);
    std::string path(avi.begin(), avi.end());
    ASSERT_EQ(manager->Command(GMC_REC_SET_FILE_NAME, &path[0]), 1) << std::hex << g_LastError.GetError();
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_RECORD), 1) << std::hex << g_LastError.GetError();
    EXPECT_TRUE(manager->m_DumpWatcher.IsRunning());
    ASSERT_EQ(manager->Run(), 1);
    Sleep(2000);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1);
    EXPECT_FALSE(manager->m_DumpWatcher.IsRunning());
    tvx::rec::test::Probe probe = tvx::rec::test::RunFfprobe(avi, folder);
    ASSERT_TRUE(probe.ran) << probe.raw;
    EXPECT_EQ(probe.formatName, "avi") << probe.raw;
    EXPECT_TRUE(HasStream(probe, "video", "rawvideo")) << probe.raw;
    EXPECT_TRUE(HasStream(probe, "audio", nullptr)) << probe.raw;
    EXPECT_GT(probe.duration, 0.5) << probe.raw;
    DeleteFileW(avi.c_str());

    // Time-shift: the MPEG encoder's "Input Video" and the dump filter's ring.
    const std::wstring mpg = folder + L"tvx_hybrid_timeshift.mpg";
    DeleteFileW(mpg.c_str());
    int32_t on = 1;
    ASSERT_EQ(manager->Command(GMC_SET_DIRECT_BURN, &on), 1) << std::hex << g_LastError.GetError();
    path.assign(mpg.begin(), mpg.end());
    ASSERT_EQ(manager->Command(GMC_REC_SET_FILE_NAME, &path[0]), 1);
    int32_t minutes = 1;
    ASSERT_EQ(manager->Command(GMC_REC_PREPARE_SINK, &minutes), 1);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_TIMESHIFT), 1) << std::hex << g_LastError.GetError();
    EXPECT_TRUE(manager->m_DumpWatcher.IsRunning());
    EXPECT_EQ(manager->m_pRenderer, nullptr);
    ASSERT_EQ(manager->Run(), 1);
    Sleep(2000);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 1) << std::hex << g_LastError.GetError();
    probe = tvx::rec::test::RunFfprobe(mpg, folder);
    ASSERT_TRUE(probe.ran) << probe.raw;
    EXPECT_TRUE(HasStream(probe, "video", "mpeg2video")) << probe.raw;
    DeleteFileW(mpg.c_str());
}

} // namespace
