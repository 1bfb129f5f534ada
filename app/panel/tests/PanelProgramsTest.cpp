// The outside programs of the real panel, started from a program folder
// whose name holds blanks: the teletext programs of each card family and
// source (or the on-screen teletext of a VMR graph), the Y/C tool, the
// App Paths teletext program and the IP sink, all played by the peer
// stand-in under their file names, which logs what it was started with and
// told.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OSDWnd.h"
#include "PanelTuningFixture.h"
#include "TvxWindows.h"

using namespace tvx::guitest;

namespace {

const char kAppPathsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" TVX_APP_PATHS_OTHER_TELETEXT;

std::string BinFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string exe(path, n);
    return exe.substr(0, exe.find_last_of('\\'));
}

std::string TempFolder()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    return temp;
}

// The live graph answers GMC_HAS_VMR as told.
class CProgramsFake : public CTuningFake {
public:
    int Command(int32_t code, void* arg) override
    {
        if (code == GMC_HAS_VMR)
            return hasVmr;
        return CTuningFake::Command(code, arg);
    }
    int hasVmr = 0;
};

const char* const kTitles[] = {TVX_TITLE_ANALOG_TELETEXT,  TVX_TITLE_ANALOG_TELETEXT_BDA,
                               TVX_TITLE_TELETEXT_BROWSER, TVX_TITLE_OTHER_TELETEXT,
                               TVX_TITLE_IPSINK,           "Lumasep"};

class PanelProgramsTest : public PanelTuningTest {
public:
    void SetUp() override
    {
        PanelTuningTest::SetUp();
        if (HasFatalFailure())
            return;
        delete panel->m_pLiveGraph;
        fake = new CProgramsFake;
        graph = fake;
        panel->m_pLiveGraph = fake;
        CloseStandIns();
        log = TempFolder() + "tvx_panel_programs.log";
        DeleteFileA(log.c_str());
        SetEnvironmentVariableA("TELVIX_PEER_LOG", log.c_str());
        SetEnvironmentVariableA("TELVIX_PEER_SECONDS", "60");
        const std::string peer = BinFolder() + "\\sim\\peer\\TelvixPeer.exe";
        CreateDirectoryA((program + "\\Teletext").c_str(), nullptr);
        CreateDirectoryA((program + "\\VT Plus").c_str(), nullptr);
        otherTeletext = program + "\\VT Plus\\" TVX_APP_PATHS_OTHER_TELETEXT;
        // A program where an unquoted command line would find one first.
        decoy = TempFolder() + "telvix.exe";
        for (const std::string& to : {program + "\\Teletext\\vtx.exe", program + "\\Teletext\\teletext.exe",
                                      program + "\\Lumasep.exe", program + "\\TelvixIPSink.exe", otherTeletext, decoy})
            ASSERT_TRUE(CopyFileA(peer.c_str(), to.c_str(), FALSE)) << to;
        ASSERT_NE(program.find(' '), std::string::npos);
        RegDeleteTreeA(HKEY_CURRENT_USER, kIPSinkKey);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kAppPathsKey);
    }
    void TearDown() override
    {
        panel.reset();
        CloseStandIns();
        for (const char* v : {"TELVIX_PEER_LOG", "TELVIX_PEER_SECONDS", "TELVIX_PEER_FAIL"})
            SetEnvironmentVariableA(v, nullptr);
        DeleteFileA(decoy.c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, kIPSinkKey);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kAppPathsKey);
        CMainControlPanel::s_dwTeletextWindowWaitMs = 10000;
        PanelTuningTest::TearDown();
        DeleteFileA(log.c_str());
    }
    // Asks every stand-in window to close until none is left.
    static void CloseStandIns()
    {
        WaitFor(
            [] {
                bool any = false;
                EnumWindows(
                    [](HWND w, LPARAM p) -> BOOL {
                        char title[128] = {};
                        GetWindowTextA(w, title, sizeof(title));
                        for (const char* t : kTitles) {
                            if (strcmp(title, t) == 0) {
                                PostMessageA(w, WM_CLOSE, 0, 0);
                                *reinterpret_cast<bool*>(p) = true;
                            }
                        }
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(&any));
                return !any;
            },
            15000);
    }
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        if (FILE* f = fopen(log.c_str(), "r")) {
            char buf[1024];
            while (fgets(buf, sizeof(buf), f)) {
                std::string l = buf;
                while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
                    l.pop_back();
                lines.push_back(l);
            }
            fclose(f);
        }
        return lines;
    }
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& l : Log())
            n += l.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    }
    bool WaitForLine(const std::string& prefix, int count = 1) const
    {
        return WaitFor([&] { return Count(prefix) >= count; }, 20000);
    }
    static bool WaitForWindow(const char* title, bool present)
    {
        return WaitFor([&] { return (FindWindowA(nullptr, title) != nullptr) == present; }, 20000);
    }
    std::string AllLog() const
    {
        std::string all;
        for (const std::string& l : Log())
            all += "  " + l + "\n";
        return all;
    }

    CProgramsFake* fake = nullptr;
    std::string log, decoy, otherTeletext;
};

} // namespace

TEST(YCToolCommandLine, ModelAndModeOptions)
{
    const std::string dir = "C:\\Program Files\\Telvix";
    const std::string tool = "\"C:\\Program Files\\Telvix\\Lumasep.exe\" ";
    const struct {
        const char* device;
        int mode;
        bool custom;
        const char* options;
    } cases[] = {
        {"Zentavo Hybrid A+DVB-T Capture", 0, false, "-l640 -tv "},
        {"Zentavo Pulse", 1, false, "-q640 -noise "},
        {"Zentavo W series Video Capture", 2, true, "-w640 -detail "},
        {"Zentavo Pulse", 3, false, "-q640 -prechn "},
        {"Zentavo Pulse", 3, true, "-q640 -custom "},
        {"Zentavo TV Capture", 7, false, "-l640 -prechn "},
        {"Zentavo TV Capture", 7, true, "-l640 -custom "},
        {"zentavo pulse", 0, false, "-l640 -tv "},
        {"", 2, false, "-l640 -detail "},
    };
    for (const auto& k : cases)
        EXPECT_EQ(CMainControlPanel::YCToolCommandLine(dir, k.device, k.mode, k.custom), tool + k.options)
            << k.device << " " << k.mode;
    EXPECT_EQ(CMainControlPanel::YCToolCommandLine(dir, "Zentavo Pulse", -1, false), "");
    EXPECT_EQ(CMainControlPanel::YCToolCommandLine(dir, "Zentavo Pulse", -5, true), "");
}

// The tool starts by its quoted path from a folder with blanks; the decoy
// that an unquoted line would start first never runs.
TEST_F(PanelProgramsTest, YCToolStartsByItsQuotedPath)
{
    context->VideoDev = "Zentavo Pulse";
    panel->RunYCTool(-1);
    panel->RunYCTool(7);
    ASSERT_TRUE(WaitForLine("start ")) << AllLog();
    const std::string quoted = "\"" + program + "\\Lumasep.exe\"";
    EXPECT_EQ(Log()[0], "start " + quoted + " -q640 -prechn ") << AllLog();
    panel->RunYCToolCustom(3);
    ASSERT_TRUE(WaitForLine("start ", 2)) << AllLog();
    EXPECT_EQ(Count("start " + quoted + " -q640 -custom "), 1) << AllLog();
    EXPECT_EQ(Count("start " + quoted), 2) << AllLog();
    EXPECT_TRUE(WaitForLine("window Telvix Outside Program / Lumasep", 2)) << AllLog();

    // A tool that fails at start is left alone.
    SetEnvironmentVariableA("TELVIX_PEER_FAIL", "lumasep.exe");
    panel->RunYCToolCustom(0);
    ASSERT_TRUE(WaitForLine("fail")) << AllLog();
    EXPECT_EQ(Count("start " + quoted + " -q640 -tv "), 1) << AllLog();
    EXPECT_EQ(Count("start "), 3) << "the decoy ran:\n" << AllLog();
}

TEST_F(PanelProgramsTest, AnalogTeletextProgramsByCardFamily)
{
    const std::string vtx = "\"" + program + "\\Teletext\\vtx.exe\"";
    context->TunerType = 0;
    context->VideoDev = "Zentavo TV Capture";
    context->m_bTeletext = 0;
    // The teletext key of the panel.
    ASSERT_EQ(panel->ToggleTeletext(), 1);
    ASSERT_TRUE(WaitForWindow(TVX_TITLE_ANALOG_TELETEXT, true)) << AllLog();
    EXPECT_EQ(Count("start " + vtx), 1) << AllLog();
    // Its window is there: no second program.
    panel->LaunchTeletextProgram(1);
    EXPECT_EQ(panel->ToggleTeletext(), 1); // off
    ASSERT_TRUE(WaitForLine("syscommand close")) << AllLog();
    ASSERT_TRUE(WaitForWindow(TVX_TITLE_ANALOG_TELETEXT, false));
    EXPECT_EQ(Count("start "), 1) << AllLog();

    // The BDA family starts it in its analog mode and closes that window.
    context->VideoDev = "Zentavo Hybrid A+DVB-T Capture";
    panel->LaunchTeletextProgram(1);
    ASSERT_TRUE(WaitForWindow(TVX_TITLE_ANALOG_TELETEXT_BDA, true)) << AllLog();
    EXPECT_EQ(Count("start " + vtx + " -ANALOG"), 1) << AllLog();
    panel->LaunchTeletextProgram(1);
    panel->LaunchTeletextProgram(0);
    ASSERT_TRUE(WaitForWindow(TVX_TITLE_ANALOG_TELETEXT_BDA, false));
    EXPECT_EQ(Count("start "), 2) << AllLog();
    EXPECT_EQ(Count("syscommand close"), 2) << AllLog();

    // Other cards have no teletext program; a file playing takes the digital way.
    context->VideoDev = "Zentavo Pulse";
    panel->LaunchTeletextProgram(1);
    context->VideoDev = "Zentavo TV Capture";
    fake->playAnswer = 4;
    panel->LaunchTeletextProgram(1);
    ASSERT_TRUE(WaitForWindow(TVX_TITLE_TELETEXT_BROWSER, true)) << AllLog();
    EXPECT_EQ(Count("start "), 3) << AllLog();
    EXPECT_EQ(Count("start \"" + program + "\\Teletext\\teletext.exe\""), 1) << AllLog();
    EXPECT_EQ(FindWindowA(nullptr, TVX_TITLE_ANALOG_TELETEXT), nullptr);
}

// The W-series, M630 and 4417x cards start the program of the App Paths
// entry: only an existing file, its quotes stripped, and the panel waits for
// its window.
TEST_F(PanelProgramsTest, AppPathsTeletextProgram)
{
    context->TunerType = 1;
    context->VideoDev = "Zentavo M630 Video Capture";
    auto store = [](const std::string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    };
    // No entry, a missing file, a value with more than the file name.
    panel->LaunchTeletextProgram(1);
    store("\"" + program + "\\VT Plus\\missing.exe\"");
    panel->LaunchTeletextProgram(1);
    store("\"" + otherTeletext + "\" -evil");
    panel->LaunchTeletextProgram(1);
    store(program + "\\VT Plus");
    panel->LaunchTeletextProgram(1);
    EXPECT_EQ(CMainControlPanel::ReadOtherTeletextPath(), "");

    store("\"" + otherTeletext + "\"");
    EXPECT_EQ(CMainControlPanel::ReadOtherTeletextPath(), otherTeletext);
    panel->LaunchTeletextProgram(1);
    // Back from the call, the program's window is up.
    EXPECT_NE(FindWindowA(nullptr, TVX_TITLE_OTHER_TELETEXT), nullptr);
    EXPECT_EQ(Count("start "), 1) << AllLog();
    EXPECT_EQ(Count("start \"" + otherTeletext + "\""), 1) << AllLog();
    panel->LaunchTeletextProgram(1);
    panel->LaunchTeletextProgram(0);
    ASSERT_TRUE(WaitForWindow(TVX_TITLE_OTHER_TELETEXT, false)) << AllLog();
    EXPECT_EQ(Count("syscommand close"), 1) << AllLog();

    // A program that ends without a window ends the wait.
    context->VideoDev = "Zentavo 4417x Video Capture";
    store(otherTeletext);
    SetEnvironmentVariableA("TELVIX_PEER_FAIL", TVX_APP_PATHS_OTHER_TELETEXT);
    CMainControlPanel::s_dwTeletextWindowWaitMs = 60000;
    const ULONGLONG start = GetTickCount64();
    panel->LaunchTeletextProgram(1);
    EXPECT_LT(GetTickCount64() - start, 40000u);
    EXPECT_EQ(Count("fail"), 1) << AllLog();
    EXPECT_EQ(Count("start "), 2) << AllLog();
}

// A VMR graph shows teletext on the on-screen display: the play state and
// the buttons follow, from live viewing or file playback only.
TEST_F(PanelProgramsTest, OnScreenTeletextOfAVmrGraph)
{
    context->TunerType = 2;
    fake->hasVmr = 1;
    COSDWnd osd(panel.get(), 0);
    panel->SetOSD(&osd);
    struct Detach {
        CMainControlPanel* panel;
        ~Detach() { panel->SetOSD(nullptr); }
    } detach{panel.get()};
    panel->m_nPlayState = PS_LIVE;
    panel->EnableButtons(0xFFFFFFFF);
    panel->LaunchTeletextProgram(0); // not shown: nothing
    EXPECT_EQ(panel->m_nPlayState, PS_LIVE);
    EXPECT_EQ(panel->m_dwButtonMask, 0xFFFFFFFFu);
    panel->LaunchTeletextProgram(1);
    EXPECT_EQ(panel->m_nPlayState, PS_TELETEXT);
    EXPECT_EQ(panel->m_dwButtonMask, 0x110u);
    EXPECT_EQ(osd.IsTeletextMode(), 1);
    panel->LaunchTeletextProgram(1);
    EXPECT_EQ(panel->m_nPlayState, PS_TELETEXT);
    panel->LaunchTeletextProgram(0);
    EXPECT_EQ(panel->m_nPlayState, PS_LIVE);
    EXPECT_EQ(panel->m_dwButtonMask, ~0x1400u);
    EXPECT_EQ(osd.IsTeletextMode(), 0);

    // Recording: on twice changes nothing.
    panel->m_nPlayState = PS_RECORDING;
    panel->EnableButtons(0x1234);
    panel->LaunchTeletextProgram(1);
    panel->LaunchTeletextProgram(1);
    EXPECT_EQ(panel->m_nPlayState, PS_RECORDING);
    EXPECT_EQ(panel->m_dwButtonMask, 0x1234u);
    panel->LaunchTeletextProgram(0);
    EXPECT_EQ(panel->m_nPlayState, PS_RECORDING);

    // A file playing: back to playback.
    fake->playAnswer = 4;
    panel->m_nPlayState = PS_PLAYBACK;
    panel->LaunchTeletextProgram(1);
    EXPECT_EQ(panel->m_nPlayState, PS_TELETEXT);
    panel->LaunchTeletextProgram(0);
    EXPECT_EQ(panel->m_nPlayState, PS_PLAYBACK);
    EXPECT_EQ(panel->m_dwButtonMask, 0x25F32u);
    PumpMessages(200);
    EXPECT_EQ(Count("start "), 0) << AllLog();
}

// Without VMR the digital source has the teletext browser; the panel's end
// closes it and the plain analog program.
TEST_F(PanelProgramsTest, TeletextBrowserAndThePanelsEnd)
{
    context->TunerType = 2;
    panel->LaunchTeletextProgram(0); // none open: nothing
    panel->LaunchTeletextProgram(1);
    ASSERT_TRUE(WaitForWindow(TVX_TITLE_TELETEXT_BROWSER, true)) << AllLog();
    panel->LaunchTeletextProgram(1);
    panel->LaunchTeletextProgram(0);
    ASSERT_TRUE(WaitForWindow(TVX_TITLE_TELETEXT_BROWSER, false)) << AllLog();
    EXPECT_EQ(Count("start \"" + program + "\\Teletext\\teletext.exe\""), 1) << AllLog();

    panel->LaunchTeletextProgram(1);
    context->TunerType = 0;
    context->VideoDev = "Zentavo TV Capture";
    panel->LaunchTeletextProgram(1);
    ASSERT_TRUE(WaitForWindow(TVX_TITLE_TELETEXT_BROWSER, true)) << AllLog();
    ASSERT_TRUE(WaitForWindow(TVX_TITLE_ANALOG_TELETEXT, true)) << AllLog();
    panel.reset();
    EXPECT_TRUE(WaitForWindow(TVX_TITLE_TELETEXT_BROWSER, false)) << AllLog();
    EXPECT_TRUE(WaitForWindow(TVX_TITLE_ANALOG_TELETEXT, false)) << AllLog();
    EXPECT_EQ(Count("syscommand close"), 3) << AllLog();
}

// The IP sink is told only when its window exists and its stored device
// name is the device's exactly; the device's close tells it too.
TEST_F(PanelProgramsTest, IPSinkNotice)
{
    const char device[] = "@device:pnp:\\\\?\\pci#ven_1131&dev_7160#Hybrid";
    context->DisplayName = device;
    EXPECT_EQ(panel->NotifyIPSink(device, 1), 0);

    std::string exe = program + "\\TelvixIPSink.exe";
    std::string line = "\"" + exe + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_TRUE(WaitForWindow(TVX_TITLE_IPSINK, true));
    EXPECT_EQ(panel->NotifyIPSink(device, 1), 0); // no key
    CRegSettings(HKEY_CURRENT_USER, kIPSinkKey)
        .WriteString("DisplayName", "@DEVICE:pnp:\\\\?\\pci#ven_1131&dev_7160#Hybrid");
    EXPECT_EQ(panel->NotifyIPSink(device, 1), 0); // differs in case
    CRegSettings(HKEY_CURRENT_USER, kIPSinkKey).WriteString("DisplayName", device);
    EXPECT_EQ(panel->NotifyIPSink(device, 1), 1);
    ASSERT_TRUE(WaitForLine("msg 0x46E 1 1")) << AllLog();
    EXPECT_EQ(panel->NotifyIPSink("", 1), 0);
    EXPECT_EQ(panel->NotifyIPSink(nullptr, 1), 0);
    // Closing the device tells the sink the tuner is free.
    panel->CloseCaptureDevice();
    ASSERT_TRUE(WaitForLine("msg 0x46E 0 0")) << AllLog();
    EXPECT_EQ(Count("msg 0x46E"), 2) << AllLog();
}
