// The main control panel over simulated cards whose graph managers the
// factory makes as recording fakes, and over a scripted sound card: device
// choice, the command sequences that open and start each card kind, source
// and side switching, the first run, the stored device; the window's skin,
// number pad and language warning; the key mapper notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "AppContext.h"
#include "AudioMixer.h"
#include "CaptureDeviceListWin32.h"
#include "DisplayWnd.h"
#include "FakeGraphs.h"
#include "FakeMixer.h"
#include "GuiTest.h"
#include "LastError.h"
#include "MainControlPanel.h"
#include "PanelDialogs.h"
#include "RegSettings.h"
#include "SimCards.h"
#include "SkinFile.h"
#include "TelvixDTVApp.h"
#include "TvxMessages.h"
#include "TvxWindows.h"

using namespace tvx::guitest;
using namespace tvx;

namespace {

const char kHybrid[] = "Zentavo Hybrid A+DVB-T Capture";
const char kDvbt[] = "Zentavo DVB-T Capture";
const char kDual[] = "Zentavo Dual A+DVB-T Capture";
const char kDualDigital[] = "Zentavo Dual A+DVB-T Digital Capture";
const char kM630[] = "Zentavo M630 Video Capture";
const char kWSeries[] = "Zentavo W series Video Capture";

// The numbers here are the expected values of later tests: Master at 40000 is what the sound card
// must show again after the panel closes, the recording Line-In at 2000 is read back as
// m_nLineInVolume, and "Card A" is the name that ends up in AudioDev. Change one and the matching
// test must change too.
const char kSoundCard[] = R"(
device 1 100 0x0500 Card A
dest speakers 2 Master
  volume 0 65535 40000
  mute 0
source waveout waveout 1 100 2 Wave
  volume 0 65535 30000
  mute 0
source line none 1 100 2 Line-In Monitor
  mute 1
dest wavein 2 Recording
source mic none 1 100 1 Microphone
source line none 1 100 2 Line-In
  volume 0 65535 2000
mux 0 1 0
)";

// Called at both ends of a test, so a run that broke off before its TearDown leaves no settings to
// the next one. The results are ignored because a key that does not exist is a normal case.
void WipeKeys()
{
    for (const char* k : {kMainKey, kCommonKey, kYCSKey, kSchedulerKey, kIPSinkKey})
        RegDeleteTreeA(HKEY_CURRENT_USER, k);
}

// The dialogs the tests script: Select Device picks a device by name.
class CScriptedDialogs : public IPanelDialogs {
public:
    // Does what a user's choice does to the context: name, path and index are stored together
    // before IDOK. When no installed device bears the name in choose, the context stays untouched
    // and the answer is IDCANCEL. The counter also counts cancelled calls.
    INT_PTR SelectDevice(CMainControlPanel& panel, HWND) override
    {
        ++selectDevice;
        CAppContext& c = *panel.m_pContext;
        for (int i = 0; i < c.GetDeviceCount(); ++i) {
            std::string name, path;
            c.GetDeviceInfo(i, &name, &path);
            if (name == choose) {
                c.VideoDev = name, c.DisplayName = path, c.DevIndex = i;
                return IDOK;
            }
        }
        return IDCANCEL;
    }
    INT_PTR Setup(CMainControlPanel&, HWND) override
    {
        ++setup;
        return IDOK;
    }
    INT_PTR About(CMainControlPanel&, HWND) override { return IDOK; }
    INT_PTR DeviceError(CMainControlPanel&, HWND) override
    {
        ++deviceError;
        return IDOK;
    }
    INT_PTR EnterPassword(CMainControlPanel&, HWND) override { return IDCANCEL; }
    std::string choose;
    int selectDevice = 0, setup = 0, deviceError = 0;
};

// An entry ending in '*' matches every entry that begins with the rest.
int Find(const std::vector<std::string>& log, const std::string& entry, size_t from = 0)
{
    // The star is cut off and the rest compared as a beginning: "153*" finds "153 506000000", and
    // "600 *" keeps its space, so an entry "6001 5" would not match. The result is the index in
    // the whole log, not counted from the start position, and -1 when nothing matches.
    const bool prefix = !entry.empty() && entry.back() == '*';
    const std::string head = prefix ? entry.substr(0, entry.size() - 1) : entry;
    for (size_t i = from; i < log.size(); ++i) {
        if (prefix ? log[i].compare(0, head.size(), head) == 0 : log[i] == entry)
            return static_cast<int>(i);
    }
    return -1;
}

// The entries appear in this order (others may stand between them).
::testing::AssertionResult InOrder(const std::vector<std::string>& log, const std::vector<std::string>& entries)
{
    // Each search starts behind the previous match, so an entry listed twice needs two log
    // entries. With the log Stop, Run, Stop and the entries Run, Stop, the first is found at 1,
    // the search goes on from 2 and the second is found at 2.
    size_t from = 0;
    for (const std::string& e : entries) {
        const int at = Find(log, e, from);
        if (at < 0) {
            std::string all;
            for (const std::string& l : log)
                all += "  " + l + "\n";
            return ::testing::AssertionFailure() << "\"" << e << "\" missing (in order) from:\n" << all;
        }
        from = static_cast<size_t>(at) + 1;
    }
    return ::testing::AssertionSuccess();
}

// Plain globals, because the panel's message box hook is a bare function pointer with no place for
// an object. SetUp resets the count but not the two texts, which keep the last warning.
int g_warnings = 0;
std::string g_warningText, g_warningCaption;
// Returns at once in place of a modal box, which would hold the test until somebody clicked it.
int CountWarning(HWND, const char* text, const char* caption, UINT)
{
    ++g_warnings;
    g_warningText = text, g_warningCaption = caption;
    return IDOK;
}

} // namespace

// A test calls Install, Remember, Open and then StartViewing, in that order: Remember looks the
// device up among the installed cards, and Open reads the remembered name and path from the
// context. Tests of the window alone call just Open and get a panel without a device.
class MainControlPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplayAvailable());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        std::string error;
        // Simulated cards left by a run that never reached its TearDown would appear in the device
        // list beside the ones a test installs.
        ASSERT_TRUE(SimUninstallCards(&error)) << error;
        WipeKeys();
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        program = std::string(dir) + "telvix panel test";
        // The root comes first, as CreateDirectoryA makes one level at a time. TearDown goes the
        // other way round, files, subfolders, root, because RemoveDirectoryA removes only empty
        // folders.
        for (const char* d : {"", "\\rc", "\\table"})
            CreateDirectoryA((program + d).c_str(), nullptr);
        // The source paths are relative, so the test must run in the folder that holds rc and
        // table; the skin below is loaded the same way.
        for (const char* f : {"rc\\string.bin", "rc\\satedit.bin", "table\\DVBTTable.bin"})
            ASSERT_TRUE(CopyFileA(f, (program + "\\" + f).c_str(), FALSE)) << f;
        SettingsEnvironment env;
        // The user's folders all point into the temporary program folder, which keeps the tests
        // out of the real documents and pictures.
        env.documentsFolder = env.picturesFolder = env.tempFolder = program;
        env.programFolder = program;
        context = std::make_unique<CAppContext>(env);
        CAppContext& c = *context;
        c.Country = "Germany", c.Format = "PAL_B", c.PreviewSize = 0, c.SourceType = 1, c.VMRMode = 0;
        c.UsePCIAudio = 0, c.AudioMapping = 0, c.CC = 0, c.Quality = 13, c.Mute = 0, c.NumberPad = 0;
        c.WinPanelPosX = 100, c.WinPanelPosY = 600, c.RangeScan = 0, c.NoiseFilter = 3, c.DeinterlaceFilter = 2;
        c.AudioDev.clear();
        c.m_bFirstRun = 0;
        c.ChannelNumber2[TUNER_DIGITAL] = 1;
        c.m_db.Digital()[1].Enable = 1;
        // Channel 1 is the one the digital tests tune. Its frequency reaches the graph multiplied
        // by a thousand: 506000 here is "153 506000000" in the log.
        c.m_db.Digital()[1].Frequency = 506000;
        c.m_db.Services()[1].SID = 0x102, c.m_db.Services()[1].BandWidth = 8;
        c.m_db.Services()[1].VideoPID = 0x200, c.m_db.Services()[1].AudioPID = 0x201;
        skin = LoadSkinFile("rc\\skin.bin");
        ASSERT_TRUE(skin);

        ASSERT_TRUE(mixer.LoadText(kSoundCard, &error)) << error;
        SetMixerApi(&mixer);
        SetPanelDialogs(&dialogs);
        // Kept before the hook is replaced: the pointer is static, so without putting it back in
        // TearDown the counting function would stay in place for later tests of the process.
        savedMessageBox = CMainControlPanel::s_pfnMessageBox;
        CMainControlPanel::s_pfnMessageBox = &CountWarning;
        g_warnings = 0;
        CMainControlPanel::s_dwRemoteSettleMs = 0;
        CGraphFactory::s_dwDestroyWaitMs = 0;
        g_graphLog.clear();
        g_fakeKinds.clear();
        const int32_t inputs = 0x800000 | 0x1000000;
        FakeCardKind hybrid;
        // The hybrid kind carries the status bits and capability flags of both the digital-only
        // and the analog kind. 0x3000 | 0x1B is 0x301B, the value the first test reads back as
        // m_nGraphStatus.
        hybrid.status = 0x3000 | 0x1B;
        hybrid.caps.nCaps0 = 0x100000 | 0x200000 | inputs;
        FakeCardKind dvbt;
        dvbt.status = 0x2000 | 0x01;
        dvbt.caps.nCaps0 = 0x100000;
        // A copy of the finished hybrid kind plus one flag, so a change to the hybrid values above
        // changes this kind as well.
        FakeCardKind dual = hybrid;
        dual.caps.nCaps0 |= 0x40;
        FakeCardKind analog;
        analog.status = 0x1000 | 0x1B;
        analog.caps.nCaps0 = 0x200000 | inputs;
        g_fakeKinds = {{DEVTYPE_HYBRID, hybrid},
                       {DEVTYPE_DVBT, dvbt},
                       {DEVTYPE_DUAL, dual},
                       {DEVTYPE_M630, analog},
                       {DEVTYPE_W_SERIES, analog}};
        // TearDown walks the same map to take the creators out again. A test may change a kind,
        // but an entry removed from the map would leave its creator registered.
        for (const auto& k : g_fakeKinds)
            ASSERT_EQ(CGraphFactory::SetCreator(k.first, &MakeFakeGraph), 1) << k.first;
    }
    void TearDown() override
    {
        // The panel goes first: closing it still writes to the context, puts the mixer's volume
        // back and destroys its graph. Only after that can the count of living fake graphs be 0
        // and the mixer and dialogs be detached.
        panel.reset();
        for (const auto& k : g_fakeKinds)
            CGraphFactory::SetCreator(k.first, nullptr);
        EXPECT_EQ(g_fakeGraphsAlive, 0);
        SetMixerApi(nullptr);
        SetPanelDialogs(nullptr);
        CMainControlPanel::s_pfnMessageBox = savedMessageBox;
        std::string error;
        EXPECT_TRUE(SimUninstallCards(&error)) << error;
        context.reset();
        for (const char* f : {"\\rc\\string.bin", "\\rc\\satedit.bin", "\\rc\\channel.bin", "\\rc\\chnprop.bin",
                              "\\table\\DVBTTable.bin"})
            DeleteFileA((program + f).c_str());
        for (const char* d : {"\\rc", "\\table", ""})
            RemoveDirectoryA((program + d).c_str());
        WipeKeys();
        CoUninitialize();
    }
    // The set is text with one card a line, a kind and a number, such as "dual 3". A failed ASSERT
    // leaves only this helper; the calling test runs on.
    void Install(const char* set)
    {
        std::vector<SimCard> cards;
        std::string error;
        ASSERT_TRUE(ParseSimCardSet(set, &cards, &error)) << error;
        ASSERT_TRUE(SimInstallCards(cards, &error)) << error;
    }
    // The device's path as the context's device list gives it.
    std::string PathOf(const char* name)
    {
        // The path is asked from the device list at run time because the simulated installation
        // decides it. An unknown name or a failed listing gives an empty string, which Remember
        // reports as a failure.
        CGraphFactory factory(4);
        CModelDeviceList* list = nullptr;
        if (!factory.GetCaptureDevices(&list))
            return "";
        std::unique_ptr<CDeviceList> devices(CreateDeviceList(list));
        for (int i = 0; devices && i < devices->GetCount(); ++i) {
            if (devices->Item(i)->strFriendlyName == name)
                return devices->Item(i)->strDevicePath;
        }
        return "";
    }
    // Leaves the context as if an earlier start had stored this device. The card must be installed
    // already, or no path is found.
    void Remember(const char* name)
    {
        context->VideoDev = name;
        context->DisplayName = PathOf(name);
        ASSERT_FALSE(context->DisplayName.empty()) << name;
    }
    void Open()
    {
        // Cleared before the panel is made, because its constructor already opens the device and
        // those calls are what tests check. The assignment builds the new panel before it drops an
        // old one, so a test that opens twice must call panel.reset() first; otherwise two panels
        // live at once and the old one's closing calls land in the new log.
        g_graphLog.clear();
        panel = std::make_unique<CMainControlPanel>(context.get(), nullptr, skin.get());
        ASSERT_NE(panel->m_hWnd, nullptr);
    }

    std::string program;
    // The panel holds plain pointers to the context and the skin. Both are declared before it, and
    // members are destroyed in reverse order, so they outlive it even without TearDown's explicit
    // order.
    std::unique_ptr<CAppContext> context;
    std::unique_ptr<CSkinFile> skin;
    CFakeMixer mixer;
    CScriptedDialogs dialogs;
    std::unique_ptr<CMainControlPanel> panel;
    CMainControlPanel::MessageBoxFn savedMessageBox = nullptr;
};

TEST_F(MainControlPanelTest, HybridCardOnTheDigitalSideOpensAndStartsInOrder)
{
    Install("hybrid 1\n");
    Remember(kHybrid);
    context->TunerType = TUNER_DIGITAL;
    Open();
    ASSERT_TRUE(panel->IsDeviceOpen());
    // Compared as a whole below, not with InOrder: one graph call added, dropped or moved while
    // opening fails this test.
    const std::vector<std::string> build = {"Open 206", "1600", "106 8192", "595", "630 0", "452 2500", "104",
                                            "SetGraphMode 11", "101 \"\"", "148", "147 0", "186 100",
                                            // the record level's gain (the double's low half)
                                            "102 0"};
    EXPECT_EQ(g_graphLog, build);
    EXPECT_EQ(context->SystemType, 1);
    // Two sizes in one number: the high word 0x2D0 is 720 and the low word 0x240 is 576. SetUp
    // left the value at 0, so opening the device filled it in.
    EXPECT_EQ(context->PreviewSize, 0x2D00240);
    EXPECT_EQ(context->AudioDev, "Card A");
    EXPECT_EQ(context->m_nGraphStatus, 0x301B);

    g_graphLog.clear();
    panel->StartViewing();
    // The slot is given out when the panel opens, so the expected first entry has to be built from
    // it.
    const std::string slot = std::to_string(context->m_nDeviceSlot);
    // The channel's picture values go out after its tuning and once more at the end.
    const std::vector<std::string> procamp = {"200",   "220 0", "201",   "221 0", "202",
                                              "222 0", "203",   "223 0", "204",   "224 0"};
    // The 49 in "125 49" and "700 49" is the country code the panel found for "Germany", checked
    // again below as m_nCountryCode.
    std::vector<std::string> view = {"704 " + slot, "1107 7", "152 1",  "127 1",         "125 49", "133 1",    "200",
                                     "201",         "202",    "203",    "204",           "110",    "452 2500", "167 2",
                                     "170 0",       "700 49", "131 16", "Run",           "129 2",  "701 0",    "120",
                                     "121",         "1030 0", "174 1",  "153 506000000", "1624 0"};
    view.insert(view.end(), procamp.begin(), procamp.end());
    // "174 0" closes the bracket that "174 1" opened just before the tuning; the picture values in
    // between are the first of their two rounds.
    view.insert(view.end(), {"174 0", "631 0", "632 0"});
    view.insert(view.end(), procamp.begin(), procamp.end());
    EXPECT_EQ(g_graphLog, view);
    EXPECT_EQ(context->m_nCountryCode, 49);
    EXPECT_EQ(panel->GetPlayState(), PS_LIVE);
}

TEST_F(MainControlPanelTest, EachCardKindGetsItsOwnSequence)
{
    struct Case {
        const char* what;
        const char* set;
        const char* device;
        int kind;
        // The build entries must appear in order while the panel opens and the view entries while
        // viewing starts; the absent ones must not occur in the viewing part at all.
        std::vector<std::string> build, view, absent;
        // The tuner type after opening, which may differ from the one asked for: the digital-only
        // card is opened with TUNER_CABLE and must end on TUNER_DIGITAL.
        int kindAfter;
    } cases[] = {
        {"hybrid, analog side",
         "hybrid 1\n",
         kHybrid,
         TUNER_ANTENNA,
         {"Open 206", "106 4096", "104", "105 720", "SetGraphMode 11"},
         {"133 1", "131 16", "Run", "129 1", "631 3", "632 2"},
         {"167 2", "153 506000000"},
         TUNER_ANTENNA},
        {"digital only",
         "dvbt 2\n",
         kDvbt,
         TUNER_CABLE,
         {"Open 202", "106 8192", "SetGraphMode 11"},
         {"167 2", "Run", "129 2", "153 506000000"},
         {"133 1", "105 720"},
         TUNER_DIGITAL},
        {"two devices",
         "dual 3\n",
         kDual,
         TUNER_CABLE,
         {"Open 204", "106 4096"},
         {"Run", "129 0"},
         {"167 2"},
         TUNER_CABLE},
        {"M630",
         "m630 4\n",
         kM630,
         TUNER_CABLE,
         {"Open 109", "106 4096"},
         {"131 16", "SetGraphMode 66", "Run", "129 0"},
         {"167 2"},
         TUNER_CABLE},
        {"W series",
         "wseries 5\n",
         kWSeries,
         TUNER_CABLE,
         {"Open 107"},
         {"Run", "133 1", "129 0", "701 0"},
         {},
         TUNER_CABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install(c.set);
        Remember(c.device);
        context->TunerType = c.kind;
        // Set anew for each card to something other than the 13 expected below. The context lives
        // through the whole loop, so the value from the previous card would otherwise satisfy the
        // check by itself.
        context->Quality = 100;
        Open();
        ASSERT_TRUE(panel->IsDeviceOpen());
        EXPECT_TRUE(InOrder(g_graphLog, c.build));
        EXPECT_EQ(context->TunerType, c.kindAfter);
        g_graphLog.clear();
        panel->StartViewing();
        EXPECT_TRUE(InOrder(g_graphLog, c.view));
        for (const std::string& a : c.absent)
            EXPECT_EQ(Find(g_graphLog, a), -1) << a;
        // Made a std::string so that the texts are compared and not the addresses of two arrays.
        if (std::string(c.device) == kM630) {
            EXPECT_EQ(context->EncMode, 21);
            EXPECT_EQ(context->RecLockChn, 1);
        }
        // First-use recording values at 25 frames.
        EXPECT_EQ(context->Quality, 13);
        EXPECT_EQ(context->RecResY, 576);
        // The panel must let go of its graph before the card is taken away, and the next turn of
        // the loop has to start with no card installed.
        panel.reset();
        std::string error;
        ASSERT_TRUE(SimUninstallCards(&error)) << error;
    }
}

TEST_F(MainControlPanelTest, RememberedRenamedAndAbsentDevices)
{
    Install("hybrid 1\ndvbt 2\n");
    // Remembered: that device, though another comes first.
    Remember(kDvbt);
    Open();
    EXPECT_TRUE(panel->IsDeviceOpen());
    // Position 0 means this was the very first graph call, so the hybrid card was not opened and
    // given up on the way.
    EXPECT_EQ(Find(g_graphLog, "Open 202"), 0);
    panel.reset();

    // Renamed or gone: the first known device, and the settings follow it.
    context->VideoDev = "Zentavo Old Card Capture";
    context->DisplayName = "@device:pnp:\\\\?\\pci#gone";
    Open();
    EXPECT_TRUE(panel->IsDeviceOpen());
    std::string name, path;
    // The expected name is read from the list and not written out, since the enumeration decides
    // which of the two cards comes first.
    context->GetDeviceInfo(0, &name, &path);
    EXPECT_EQ(context->VideoDev, name);
    EXPECT_EQ(context->DisplayName, path);
    EXPECT_EQ(context->m_bDeviceError, 0);
    panel.reset();

    // No device of the maker at all.
    std::string error;
    ASSERT_TRUE(SimUninstallCards(&error)) << error;
    // Without this an error left by an earlier step would satisfy the check that the failed
    // opening sets one.
    g_LastError.Clear();
    Open();
    EXPECT_FALSE(panel->IsDeviceOpen());
    EXPECT_EQ(context->m_bDeviceError, 1);
    EXPECT_EQ(panel->GetLiveGraph(), nullptr);
    EXPECT_NE(g_LastError.GetError(), 0);
    EXPECT_EQ(panel->m_dwButtonMask, 0x2000u);
}

TEST_F(MainControlPanelTest, FirstRunWaitsForTheScriptedDeviceChoice)
{
    Install("hybrid 1\n");
    // An empty stored device is what makes this a first run: SetUp put m_bFirstRun at 0, and
    // opening the panel must raise it to 1 without making a graph or reporting a device error.
    context->VideoDev.clear();
    context->DisplayName.clear();
    Open();
    EXPECT_FALSE(panel->IsDeviceOpen());
    EXPECT_EQ(context->m_bFirstRun, 1);
    EXPECT_EQ(context->m_bDeviceError, 0);
    EXPECT_TRUE(g_graphLog.empty());

    dialogs.choose = kHybrid;
    panel->SelectDevice();
    EXPECT_EQ(dialogs.selectDevice, 1);
    ASSERT_NE(panel->GetLiveGraph(), nullptr);
    EXPECT_EQ(context->VideoDev, kHybrid);
    EXPECT_TRUE(InOrder(g_graphLog, {"Open 206", "SetGraphMode 11", "Run"}));
    EXPECT_EQ(context->m_bSetupAfterDeviceChoice, 1);
    // The setup sheet follows through the posted message.
    context->ReorderChn = 0;
    // The setup sheet comes by a posted message, so it appears only while messages are pumped.
    // PumpUntil also returns when its time is up, hence the separate check after it.
    PumpUntil([&] { return dialogs.setup == 1; }, 2000);
    EXPECT_EQ(dialogs.setup, 1);
    EXPECT_EQ(context->m_bFirstRun, 0);
}

TEST_F(MainControlPanelTest, SourceCyclingAndSideSwitchOnAHybridCard)
{
    Install("hybrid 1\n");
    Remember(kHybrid);
    context->TunerType = TUNER_DIGITAL;
    // Remembers which analog kind to go back to. The first cycle step therefore lands on
    // TUNER_ANTENNA, and the value must survive the later stay on the digital side.
    context->TunerTypeHigh = TUNER_ANTENNA;
    Open();
    panel->StartViewing();
    // Digital tuner -> analog tuner (the last analog kind).
    g_graphLog.clear();
    panel->CycleSource();
    EXPECT_TRUE(InOrder(g_graphLog, {"604 0", "Stop", "106 4096", "SetGraphMode 11", "Run", "129 1"}));
    EXPECT_EQ(context->TunerType, TUNER_ANTENNA);
    EXPECT_EQ(context->SourceType, 1);
    // Analog tuner -> composite, told by the graph's connector.
    g_graphLog.clear();
    panel->CycleSource();
    EXPECT_TRUE(InOrder(g_graphLog, {"133 2", "631 0", "632 2"}));
    EXPECT_EQ(context->SourceType, 2);
    // The digital tuner from the menu, and a switch to the side in use does nothing.
    g_graphLog.clear();
    panel->OnSelectSource(5005);
    EXPECT_TRUE(InOrder(g_graphLog, {"106 8192", "Run", "153 506000000"}));
    EXPECT_EQ(context->TunerType, TUNER_DIGITAL);
    EXPECT_EQ(context->TunerTypeHigh, TUNER_ANTENNA);
    g_graphLog.clear();
    // 0 means that side was already in use and no graph call was made; 1 means the switch took
    // place.
    EXPECT_EQ(panel->SwitchTunerMode(GM_STATUS_HAS_DIGITAL), 0);
    EXPECT_TRUE(g_graphLog.empty());
    EXPECT_EQ(panel->SwitchTunerMode(GM_STATUS_HAS_ANALOG), 1);
    EXPECT_EQ(context->TunerType, TUNER_ANTENNA);
}

// The analog side whose picture does not connect: the user is told, the
// panel is on the analog tuner and the digital side stays reachable.
TEST_F(MainControlPanelTest, SideSwitchWhosePreviewIsRefusedIsTold)
{
    Install("hybrid 1\n");
    Remember(kHybrid);
    context->TunerType = TUNER_DIGITAL;
    context->TunerTypeHigh = TUNER_ANTENNA;
    Open();
    panel->StartViewing();
    auto* graph = dynamic_cast<CFakeGraph*>(panel->GetLiveGraph());
    ASSERT_NE(graph, nullptr);
    // Set on the living graph after viewing has started, so the first start succeeds and only the
    // switch is refused.
    graph->m_kind.refusePreview = 1;
    g_LastError.SetError(0x10010018);
    panel->OnSelectSource(5001);
    EXPECT_TRUE(InOrder(g_graphLog, {"106 4096", "SetGraphMode 11"}));
    PumpUntil([&] { return dialogs.deviceError == 1; }, 5000);
    EXPECT_EQ(dialogs.deviceError, 1);
    EXPECT_EQ(context->TunerType, TUNER_ANTENNA);
    // Written through the pointer taken before the switch. This relies on the hybrid card keeping
    // one graph for both sides; the two-device card destroys its graph and opens another.
    graph->m_kind.refusePreview = 0;
    g_graphLog.clear();
    panel->OnSelectSource(5005);
    EXPECT_TRUE(InOrder(g_graphLog, {"106 8192", "SetGraphMode 11", "Run"}));
    EXPECT_EQ(context->TunerType, TUNER_DIGITAL);
    // Gives a late second error notice time to arrive; the count must still be 1 after the
    // successful switch back.
    PumpMessages(200);
    EXPECT_EQ(dialogs.deviceError, 1);
}

TEST_F(MainControlPanelTest, TwoDeviceCardMovesToItsSiblingDevice)
{
    Install("dual 3\n");
    Remember(kDual);
    context->TunerType = TUNER_CABLE;
    Open();
    panel->StartViewing();
    g_graphLog.clear();
    panel->OnSelectSource(5005);
    // The old graph has to be stopped and destroyed before the sibling device is opened, and only
    // then do country, mode and start follow on the new graph.
    EXPECT_TRUE(InOrder(g_graphLog,
                        {"Stop", "Destroy 204", "Open 204 secondary", "630 0", "700 49", "152 1", "106 8192", "Run"}));
    EXPECT_EQ(context->VideoDev, kDualDigital);
    EXPECT_EQ(context->DisplayName, PathOf(kDualDigital));
    EXPECT_EQ(context->TunerType, TUNER_DIGITAL);
}

TEST_F(MainControlPanelTest, RecordStartTakesTheScheduleMute)
{
    Install("hybrid 1\n");
    Remember(kHybrid);
    context->TunerType = TUNER_DIGITAL;
    context->Mute = 0;
    CScheduleItem item;
    item.Date = 20261217, item.StartTime = 2015, item.Source = SCHED_SOURCE_DIGITAL, item.Mute = 1;
    // Both schedules ask for mute and differ in source and time, so the cases show that the source
    // decides. StartTime is hour times 100 plus minutes: 2015 is 20:15.
    CScheduleItem component = item;
    component.Source = SCHED_SOURCE_COMPONENT, component.StartTime = 2100;
    context->m_schedules.m_aSchedules = {item, component};
    CTelvixDTVApp app;
    TelvixScheduleBlock block = {};
    app.m_pScheduleBlock = &block;
    struct Case {
        const char* cmdLine;
        int32_t date, time;
        int mute;
    } cases[] = {
        {"-record", 20261217, 2015, 0},  // a digital source is not one that mutes from the list
        {"-record", 20261217, 2100, 1},  // component (6) qualifies
        {"-record ", 20261217, 2100, 0}, // not the exact request
        {"-record", 20261217, 900, 0},   // no such schedule: "Mute" stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cmdLine) + " " + std::to_string(c.time));
        app.m_lpCmdLine = c.cmdLine;
        block.nDate = c.date, block.nStartTime = c.time;
        // Put back for each case, because the component case leaves it at 1 and the next one
        // expects 0.
        context->Mute = 0;
        Open();
        g_graphLog.clear();
        panel->StartViewing();
        EXPECT_EQ(context->Mute, c.mute);
        // The channel change mutes around its tuning; the schedule's mute comes after it.
        EXPECT_GE(Find(g_graphLog, "632 0"), 0);
        // Only a "174 1" behind the tuning entry counts, since the one before it belongs to the
        // channel change. In a case without mute the search from there gives -1, so both sides of
        // the comparison are false and the check holds.
        EXPECT_EQ(Find(g_graphLog, "174 1", Find(g_graphLog, "153*") + 1) >= 0, c.mute == 1);
        panel.reset();
    }
    // The block is declared after the application object and so is destroyed before it; the
    // pointer must not outlast the block.
    app.m_pScheduleBlock = nullptr;
}

TEST_F(MainControlPanelTest, CloseStoresTheDeviceAndPutsTheSoundCardBack)
{
    Install("hybrid 1\n");
    Remember(kHybrid);
    // Unlike the scripted 40000 on purpose: viewing must bring Master to 1234, and closing must
    // bring back 40000 while VolPrev keeps 1234.
    context->VolPrev = 1234;
    context->DevIndex = 9;
    Open();
    panel->StartViewing();
    EXPECT_EQ(mixer.Value(0, "Master", MIXERCONTROL_CONTROLTYPE_VOLUME), 1234);
    SetWindowPos(panel->m_hWnd, nullptr, 222, 333, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    int index = -1;
    for (int i = 0; i < context->GetDeviceCount() && index < 0; ++i) {
        std::string name, path;
        context->GetDeviceInfo(i, &name, &path);
        if (name == kHybrid)
            index = i;
    }
    EXPECT_EQ(panel->GetLiveGraph()->GetDeviceIndex(), index);
    // Made wrong again just before closing, which proves that closing writes the index of the open
    // device.
    context->DevIndex = 9;
    panel.reset();
    EXPECT_EQ(context->DevIndex, index);
    EXPECT_EQ(context->VideoDev, kHybrid);
    EXPECT_EQ(context->DisplayName, PathOf(kHybrid));
    EXPECT_EQ(context->WinPanelPosX, 222);
    EXPECT_EQ(context->WinPanelPosY, 333);
    EXPECT_TRUE(InOrder(g_graphLog, {"1107 7", "Stop", "Destroy 206"}));
    // The sound card as it was before the program, and the user's volume kept.
    EXPECT_EQ(mixer.Value(0, "Master", MIXERCONTROL_CONTROLTYPE_VOLUME), 40000);
    EXPECT_EQ(context->VolPrev, 1234);
    EXPECT_EQ(mixer.OpenHandles(), 0);
}

TEST_F(MainControlPanelTest, MixerLinesAreChosenAndTheLineInRecorded)
{
    Install("hybrid 1\n");
    Remember(kHybrid);
    // kSoundCard has two source lines under each destination, so 100 fits none of them and the
    // panel has to choose by itself.
    context->MxlPrev = context->MxlPlay = context->MxlRec = 100;
    context->AudioDev = "Card A";
    // Must come before Open, which makes the graph from this entry. With the flags cleared, the
    // "186 100" that the first test expects while opening must not appear.
    g_fakeKinds[DEVTYPE_HYBRID].caps.nFlags = 0; // the sound comes through the sound card
    Open();
    ASSERT_NE(panel->m_pMixer, nullptr);
    EXPECT_EQ(context->MxlPrev, 0);
    EXPECT_EQ(context->MxlPlay, 1);
    EXPECT_EQ(context->MxlRec, 1);
    EXPECT_EQ(panel->m_nSavedRecordSource, 1); // the microphone was selected
    EXPECT_EQ(panel->m_pMixer->GetRecordSource(), 1);
    EXPECT_EQ(panel->m_nLineInVolume, 2000);
    EXPECT_EQ(Find(g_graphLog, "186 100"), -1);
}

// --- The window.

TEST_F(MainControlPanelTest, SkinShapesAndTheNumberPad)
{
    Open();
    const RECT wr = panel->GetWindowRect();
    EXPECT_EQ(wr.right - wr.left, 470);
    EXPECT_EQ(wr.bottom - wr.top, 70);
    EXPECT_EQ(panel->GetExStyle() & WS_EX_TOOLWINDOW, static_cast<DWORD>(WS_EX_TOOLWINDOW));
    EXPECT_EQ(panel->GetStyle() & WS_BORDER, 0u);
    char cls[64] = {};
    GetClassNameA(panel->m_hWnd, cls, sizeof(cls));
    EXPECT_STREQ(cls, "Class of Telvix primary Main control panel");
    EXPECT_EQ(FindWindowA(TVX_CLASS_MAIN_PANEL, nullptr), panel->m_hWnd);

    // GetWindowRect gives screen coordinates, so the panel's left edge is taken off; the result
    // does not depend on where the window stands.
    auto padX = [&] {
        const RECT b = panel->m_btnNumberPad.GetWindowRect();
        return b.left - panel->GetWindowRect().left;
    };
    auto regionWidth = [&] {
        // GetWindowRgn copies into a region that must already exist, hence the empty one made
        // first. The copy belongs to the caller and is deleted here.
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        GetWindowRgn(panel->m_hWnd, r);
        RECT box;
        GetRgnBox(r, &box);
        DeleteObject(r);
        return box.right - box.left;
    };
    panel->ShowWindow(SW_SHOWNOACTIVATE);
    PumpMessages(100);
    EXPECT_EQ(context->NumberPad, 0);
    EXPECT_EQ(padX(), 384);
    // The window itself stays 470 wide and only its region is cut to 400 while the pad is closed.
    // The pad button moves by the same 70: 384 closed, 454 open.
    EXPECT_EQ(regionWidth(), 400);
    EXPECT_FALSE(panel->m_btnDigits[5].IsWindowVisible());
    EXPECT_TRUE(SaveWindowPng(panel->m_hWnd, ScreenshotPath("main_panel_compact").c_str()));

    panel->SendMessage(WM_COMMAND, IDC_PANEL_NUMBERPAD, 0);
    PumpMessages(100);
    EXPECT_EQ(context->NumberPad, 1);
    EXPECT_EQ(padX(), 454);
    EXPECT_EQ(regionWidth(), 470);
    for (const CSkinButton& b : panel->m_btnDigits)
        EXPECT_TRUE(b.IsWindowVisible());
    EXPECT_TRUE(panel->m_btnEnter.IsWindowVisible());
    EXPECT_TRUE(panel->m_bPainted);
    EXPECT_TRUE(SaveWindowPng(panel->m_hWnd, ScreenshotPath("main_panel_with_pad").c_str()));

    // A button outside both places: only the setting and the shape change.
    panel->m_btnNumberPad.MoveWindow(300, 13, 20, 20);
    panel->SendMessage(WM_COMMAND, IDC_PANEL_NUMBERPAD, 0);
    EXPECT_EQ(context->NumberPad, 0);
    EXPECT_EQ(padX(), 300);
    EXPECT_EQ(regionWidth(), 400);
    EXPECT_TRUE(panel->m_btnDigits[0].IsWindowVisible());

    // Starting with the pad open.
    panel.reset();
    context->NumberPad = 1;
    Open();
    EXPECT_EQ(context->NumberPad, 1);
    EXPECT_EQ(padX(), 454);
    EXPECT_EQ(regionWidth(), 470);
}

TEST_F(MainControlPanelTest, WithoutASkinPanelTheWindowKeepsItsDefaults)
{
    CSkinFile empty;
    // Made directly because Open would pass the fixture's loaded skin. The 100 by 10 checked below
    // is the size without a skin, against 470 by 70 with one.
    panel = std::make_unique<CMainControlPanel>(context.get(), nullptr, &empty);
    const RECT wr = panel->GetWindowRect();
    EXPECT_EQ(wr.right - wr.left, 100);
    EXPECT_EQ(wr.bottom - wr.top, 10);
    EXPECT_EQ(panel->LoadSkin(&empty), 0);
    EXPECT_EQ(panel->m_pSkinDC, nullptr);
}

TEST_F(MainControlPanelTest, OldLanguageFileIsWarnedOfOncePerStart)
{
    struct Case {
        const char* what;
        // A language file counts as current when entry 456 has text and entry 457 has none; each
        // of the other two cases breaks one half of that rule.
        std::string e456, e457;
        int warnings;
    } cases[] = {
        {"current", "x", "", 0},
        {"without entry 456", "", "", 1},
        {"with entry 457", "x", "y", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_warnings = 0;
        context->m_language.m_astrText[456] = c.e456;
        context->m_language.m_astrText[457] = c.e457;
        Open();
        EXPECT_EQ(g_warnings, c.warnings);
        panel.reset();
    }
    EXPECT_EQ(g_warningText, "Please Check the file version , String.bin is old!!");
    EXPECT_EQ(g_warningCaption, "Waring!!");
}

TEST_F(MainControlPanelTest, ToolTipsNameTheButtonsAndTheirKeys)
{
    Open();
    EXPECT_EQ(panel->m_ToolTip.GetToolCount(), 13);
    TOOLINFOA ti = {};
    ti.cbSize = sizeof(ti);
    ti.hwnd = panel->m_hWnd;
    // The tooltip finds a tool by its owner window together with this id, which for a button is
    // the button's own window handle. The buffer must be set in lpszText before the message is
    // sent, as the text is copied into it.
    ti.uId = reinterpret_cast<UINT_PTR>(panel->m_btnChannelUp.m_hWnd);
    char text[128] = {};
    ti.lpszText = text;
    panel->m_ToolTip.SendMessage(TTM_GETTEXTA, sizeof(text), reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(std::string(text), context->m_language.Text(10) + " (Page Up)");
}

// --- With the main window and the application object.

TEST_F(MainControlPanelTest, RemoteKeyPostedAnywhereReachesThePanelOnce)
{
    Install("hybrid 1\n");
    Remember(kHybrid);
    context->TunerType = TUNER_DIGITAL;
    context->ShowPanel = 1;
    CTelvixDTVApp app;
    SetDisplayPanelFactory(&CreateMainControlPanel);
    // The display window makes the panel through the factory, and the skin reaches the panel by
    // this setting. It is needed only while the constructor runs and is cleared right after.
    SetMainPanelSkin(skin.get());
    auto* display = new CDisplayWnd(context.get(), skin.get());
    SetMainPanelSkin(nullptr);
    ASSERT_NE(display->m_hWnd, nullptr);
    app.m_pMainWnd = display;
    auto* p = dynamic_cast<CMainControlPanel*>(display->m_pPanel);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(app.MainPanel(), p);
    EXPECT_TRUE(
        InOrder(g_graphLog, {"Open 206", "SetGraphMode 11", "600 *", "602 *", "624", "625", "Run", "153 506000000"}));
    EXPECT_EQ(display->m_pGraph, p->GetLiveGraph());

    PostMessageA(display->m_hWnd, WM_TVX_REMOTE_KEY, 7, 0);
    PostMessageA(p->m_hWnd, WM_TVX_REMOTE_KEY, 8, 0);
    PostMessageA(p->m_btnMute.m_hWnd, WM_TVX_REMOTE_KEY, 9, 0);
    // Has no window, so ordinary dispatching would drop it; only the application's own message
    // handling can bring it to the panel.
    PostThreadMessageA(GetCurrentThreadId(), WM_TVX_REMOTE_KEY, 10, 0);
    MSG msg;
    const ULONGLONG end = GetTickCount64() + 500;
    // Runs the full half second and does not stop at the fourth key, so a key delivered twice
    // would show as a count of 5.
    while (GetTickCount64() < end) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            app.ProcessMessage(&msg);
        Sleep(10);
    }
    EXPECT_EQ(p->m_nRemoteCommands, 4);
    EXPECT_EQ(p->m_LastRemoteKey, 10u);

    ShowWindow(p->m_hWnd, SW_SHOWNOACTIVATE);
    PumpMessages(300);
    EXPECT_TRUE(SaveScreenPng(ScreenshotPath("main_panel_with_display").c_str()));
    display->DestroyWindow(); // deletes itself and the panel
    app.m_pMainWnd = nullptr;
    SetDisplayPanelFactory(nullptr);
    EXPECT_EQ(context->VideoDev, kHybrid);
}

namespace {
// A separate process that plays the key mapper's window and writes the messages it gets to a log
// file, from which the test learns what arrived.
struct Peer {
    PROCESS_INFORMATION pi = {};
    std::string log;
    bool Start(const char* closeMode)
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        log = std::string(temp) + "tvx_panel_keymapper.log";
        DeleteFileA(log.c_str());
        // The child inherits these at its creation. They are cleared right afterwards so that no
        // later child process takes them over.
        SetEnvironmentVariableA("TELVIX_PEER_CLASS", TVX_CLASS_KEY_MAPPER);
        SetEnvironmentVariableA("TELVIX_PEER_LOG", log.c_str());
        SetEnvironmentVariableA("TELVIX_PEER_CLOSE", closeMode);
        std::string exe = "sim\\peer\\TelvixPeer.exe";
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        const bool ok = CreateProcessA(exe.c_str(), &exe[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        for (const char* v : {"TELVIX_PEER_CLASS", "TELVIX_PEER_LOG", "TELVIX_PEER_CLOSE"})
            SetEnvironmentVariableA(v, nullptr);
        // CreateProcessA returns before the child has made its window, and the panel looks for
        // that window, so the start counts only once it can be found.
        return ok && WaitFor([] { return FindWindowA(TVX_CLASS_KEY_MAPPER, nullptr) != nullptr; }, 10000);
    }
    // Reads the whole file anew at each call. A file that does not exist yet gives an empty text,
    // which lets callers poll before the first entry is written.
    std::string Log() const
    {
        std::string text;
        if (FILE* f = fopen(log.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof(buf), f))
                text += buf;
            fclose(f);
        }
        return text;
    }
    ~Peer()
    {
        // Ended by force because a peer started with "hang" no longer answers messages. The wait
        // comes before the log is deleted, since the process may hold the file open until it is
        // gone.
        if (pi.hProcess) {
            TerminateProcess(pi.hProcess, 0);
            WaitForSingleObject(pi.hProcess, 5000);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        DeleteFileA(log.c_str());
    }
};
} // namespace

TEST_F(MainControlPanelTest, KeyMapperIsToldAndAHungOneDoesNotHoldTheTuner)
{
    Open();
    // A real key mapper running on the machine would take the notices, so the test demands that
    // none is there. With no such window the notice returns 0.
    ASSERT_EQ(FindWindowA(TVX_CLASS_KEY_MAPPER, nullptr), nullptr);
    EXPECT_EQ(panel->NotifyRemoteProgram(1), 0);

    Peer peer;
    ASSERT_TRUE(peer.Start("hang"));
    EXPECT_EQ(panel->NotifyRemoteProgram(1), 1);
    EXPECT_EQ(panel->NotifyRemoteProgram(0), 1);
    // Waits for the second notice, the one with 0. The first was sent before it, so it can then be
    // looked up without waiting.
    EXPECT_TRUE(WaitFor([&] { return peer.Log().find("msg 0x46F 0 1") != std::string::npos; }, 5000));
    EXPECT_NE(peer.Log().find("msg 0x46F 1 1"), std::string::npos);

    // A key mapper that stopped answering: the notice gives up after its time-out.
    HWND remote = FindWindowA(TVX_CLASS_KEY_MAPPER, nullptr);
    PostMessageA(remote, WM_CLOSE, 0, 0);
    // The hang begins with the close message; timing the notice before the peer has logged it
    // could still meet a peer that answers.
    ASSERT_TRUE(WaitFor([&] { return peer.Log().find("close") != std::string::npos; }, 5000));
    CMainControlPanel::s_dwRemoteTimeoutMs = 300;
    struct Call {
        CMainControlPanel* panel;
        int result = -1;
    } call{panel.get()};
    // Sent from a second thread so that a notice that never returns fails the check instead of
    // freezing the test. The limit of 10 s is far above the 300 ms time-out set before.
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* c = static_cast<Call*>(p);
            c->result = c->panel->NotifyRemoteProgram(1);
            return 0;
        },
        &call, 0, nullptr);
    const DWORD waited = WaitForSingleObject(worker, 10000);
    CMainControlPanel::s_dwRemoteTimeoutMs = 5000;
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the notice waited on the hung key mapper";
    // The notice answers 1 although nobody replied, because the window was found; -1 would mean
    // the call never came back.
    EXPECT_EQ(call.result, 1);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(peer.pi.hProcess, 0); // lets the blocked send return
        // The worker writes into call on this stack frame, so it has to finish before the test
        // leaves.
        WaitForSingleObject(worker, 10000);
    }
    CloseHandle(worker);
}
