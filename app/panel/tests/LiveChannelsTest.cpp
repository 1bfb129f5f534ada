// TelvixDTV.exe on the simulated hybrid card with a channel file over two
// multiplexes: the channel menu's command tunes a channel, the channel
// buttons step inside and across the multiplexes (checked at the simulated
// tuner's record of tunes), a locked channel asks its password, DVB-T
// recordings of the three kinds and the analog side's recordings (MPEG-2 in
// pieces, MPEG-1, Windows Media, AVI) become rightly named files that ffprobe
// reads.
#include <windows.h>

#include <gtest/gtest.h>

// First: it formats with the C library, which the platform's later headers deprecate.
#include "ProbeSupport.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "GraphFactory.h"
#include "GuiTest.h"
#include "LiveProgram.h"
#include "ProcessDebugger.h"
#include "RegSettings.h"
#include "SimBdaInstall.h"
#include "ChannelFile.h"
#include "SimCards.h"
#include "TvSetup.h"
#include "TvxWindows.h"

using namespace tvx::guitest;
using namespace livetest;

namespace {

const char* const kServers[] = {"TelvixSimPsiParser.dll",
                                "TelvixSimMpeg2Demux.dll",
                                "TelvixSimBdaStream.dll",
                                "TelvixSimAudioDecoder.dll",
                                "TvixDec.ax",
                                "TelvixTeletext.ax",
                                "TelvixSimRecording.dll",
                                "TelvixSimEncoders.dll"};

class LiveChannelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CGraphFactory::GetCreator(206))
            GTEST_SKIP() << "the factory makes no hybrid graph manager in this tree";
        ASSERT_TRUE(DisplayAvailable());
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        RegDeleteTreeA(HKEY_CURRENT_USER, kMainKeyName);
        std::string error;
        ASSERT_TRUE(InstallHybridCard({std::begin(kServers), std::end(kServers)}, &error)) << error;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        root = std::string(temp) + "telvix channels test";
        program = root + "\\TelvixDTV";
        recordings = root + "\\rec\\";
        for (const std::string& d : {root, recordings})
            CreateDirectoryA(d.c_str(), nullptr);
        exe = CopyProgram(program);
        ASSERT_FALSE(exe.empty());
        ASSERT_TRUE(SimWriteTwoMuxTable(root + "\\mux.txt", &error)) << error;
        ASSERT_TRUE(SimWriteTwoMuxChannels(program, &channels, &error)) << error;
        ASSERT_EQ(channels, 5); // three services on the first multiplex, two on the second
        ASSERT_TRUE(SimStoreDemoDevice(&error)) << error;
        callLog = root + "\\tunes.log";
        DeleteFileA(callLog.c_str());
        ASSERT_TRUE(SimBdaSetText(L"CallLog", std::wstring(callLog.begin(), callLog.end())));
        CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
        key.WriteString("SavePath", recordings);
    }
    void TearDown() override
    {
        if (root.empty())
            return;
        std::string error;
        SimBdaDeleteSetting(L"MuxTable");
        SimBdaDeleteSetting(L"CallLog");
        EXPECT_TRUE(SimUninstallCards(&error)) << error;
        RemoveTree(root);
        RegDeleteTreeA(HKEY_CURRENT_USER, kMainKeyName);
        CoUninitialize();
    }
    // Starts the program and holds it once its main window is up.
    apptest::Debugger::Program* StartUp(apptest::Debugger& dbg) { return StartHeld(dbg, exe, "", &panel); }
    // Sends a panel command and runs the program to the trace line.
    bool Command(apptest::Debugger& dbg, apptest::Debugger::Program& p, UINT command, const char* trace,
                 DWORD delayMs = 0)
    {
        if (delayMs) {
            HWND wnd = panel;
            Later(delayMs, [wnd, command] { PostMessageA(wnd, WM_COMMAND, command, 0); });
        } else {
            PostMessageA(panel, WM_COMMAND, command, 0);
        }
        dbg.Continue(p);
        return dbg.RunUntil(p, trace);
    }
    std::string root, program, recordings, exe, callLog;
    int channels = 0;
    HWND panel = nullptr;
};

} // namespace

TEST_F(LiveChannelsTest, ChangesChannelByTheMenuAndStepsAcrossMultiplexes)
{
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    struct Step {
        const char* what;
        UINT command;
        int position, frequencyKHz;
        const char* shot;
    } steps[] = {
        {"channel menu: 4", 146 + 4, 4, kSecondFrequencyKHz, "live_channels_menu_4"},
        {"up inside the second multiplex", 5, 5, kSecondFrequencyKHz, "live_channels_up_5"},
        {"up across to the first", 5, 1, kDemoFrequencyKHz, "live_channels_up_1"},
        {"down across to the second", 6, 5, kSecondFrequencyKHz, "live_channels_down_5"},
        {"down inside it", 6, 4, kSecondFrequencyKHz, "live_channels_down_4"},
        {"down across to the radio", 6, 3, kDemoFrequencyKHz, "live_channels_down_3"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const std::string tuned = "DTV: tuned channel " + std::to_string(s.position) + ": ";
        ASSERT_TRUE(Command(dbg, *p, s.command, tuned.c_str()));
        // Hz in the tuning request of the DVB-T graph; the tuner got the kHz.
        EXPECT_EQ(LastTrace(*p, tuned).substr(0, 10), std::to_string(s.frequencyKHz * 1000) + ",");
        const std::string log = ReadAll(callLog);
        const size_t last = log.rfind("Tune ");
        ASSERT_NE(last, std::string::npos) << log;
        const std::string tune = "Tune " + std::to_string(s.frequencyKHz) + " kHz";
        EXPECT_EQ(log.compare(last, tune.size(), tune), 0) << log.substr(last, 80);
        EXPECT_EQ(log.find("-> none", last), std::string::npos) << log.substr(last, 80);
        dbg.Continue(*p);
        Sleep(300);
        SaveScreenPng(ScreenshotPath(s.shot).c_str());
    }
    // The main panel with both slave panels open (pinned, as a first start
    // keeps them): the LCD panel shows the channel tuned last, the signal and
    // the icons. The shot is taken while the debugger lets the program run;
    // tuning the same channel again ends that run.
    ShowWindowAsync(panel, SW_SHOWNOACTIVATE);
    std::thread shooter([&] {
        Sleep(2500);
        SaveScreenPng(ScreenshotPath("live_channels_panels_open").c_str());
        PostMessageA(panel, WM_COMMAND, 146 + 3, 0);
    });
    dbg.Continue(*p);
    const bool again = dbg.RunUntil(*p, "DTV: tuned channel 3: ");
    shooter.join();
    EXPECT_TRUE(again);
    // The second multiplex's services with their own PIDs.
    EXPECT_NE(LastTrace(*p, "DTV: tuned channel 4: ").find("service 513, video 1024, audio 1025"), std::string::npos);
    EXPECT_NE(LastTrace(*p, "DTV: tuned channel 5: ").find("service 514, video 1280, audio 1281"), std::string::npos);
    apptest::CloseMainWindow(p->pi.dwProcessId);
    ASSERT_TRUE(dbg.RunToEnd(*p));
    EXPECT_EQ(p->exitCode, 0u);
}

TEST_F(LiveChannelsTest, RecordsTransportProgramAndAudioStreamsIntoNamedFiles)
{
    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Command(dbg, *p, 146 + 1, "DTV: tuned channel 1: "));
    struct Kind {
        UINT command;
        const char* ext;
        const char* codec;
    } kinds[] = {{5052, ".ts", "mpeg2video"}, {5050, ".mpg", "mpeg2video"}, {5051, ".mp3", "mp2"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.ext);
        ASSERT_TRUE(Command(dbg, *p, k.command, "DTV: recording started"));
        ASSERT_TRUE(Command(dbg, *p, 9, "DTV: recording named ", 3000));
        const std::string name = LastTrace(*p, "DTV: recording named ");
        EXPECT_TRUE(std::regex_match(name, std::regex("CH001_[0-9]{4}_[0-9]{4}(_[0-9]{4,5})?\\" + std::string(k.ext))))
            << name;
        const std::string file = recordings + name;
        ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
        using namespace tvx::rec::test;
        const Probe probe = RunFfprobe(Wide(file), Wide(recordings));
        ASSERT_TRUE(probe.ran) << probe.raw;
        EXPECT_TRUE(probe.Has(k.codec) || (k.codec == std::string("mp2") && probe.Has("mp3"))) << probe.raw;
        EXPECT_EQ(GetFileAttributesA((recordings + "pvr.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    }
    dbg.Continue(*p);
    apptest::CloseMainWindow(p->pi.dwProcessId);
    ASSERT_TRUE(dbg.RunToEnd(*p));
    EXPECT_EQ(p->exitCode, 0u);
}

namespace {

// What the analog side adds to the digital chain's libraries.
const char* const kAnalogServers[] = {"TvixSnapShot.ax", "TelvixAudioBuffer.ax", "TelvixSimCaptions.dll"};

// The files of a recording: the base name and its pieces base001, base002 ...
std::vector<std::string> Pieces(const std::string& folder, const std::string& name)
{
    const size_t dot = name.rfind('.');
    const std::string base = name.substr(0, dot), ext = name.substr(dot);
    std::vector<std::string> found;
    for (int i = 0; i < 1000; ++i) {
        char number[8] = "";
        if (i)
            std::snprintf(number, sizeof number, "%03d", i);
        const std::string file = folder + base + number + ext;
        if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES)
            break;
        found.push_back(file);
    }
    return found;
}

// For one test: the AVI Mux and File Writer class ids of the prefix lead to
// the stand-ins (Wine's pair faults once the multiplexer meets the writer),
// and back to the system's library at the end. Another program could only
// meet the swap inside this test's registry lock, and Wine's pair faults for
// it anyway.
class CAviWriterSwap {
public:
    explicit CAviWriterSwap(const std::string& library)
    {
        for (int i = 0; i < 2; ++i) {
            char saved[MAX_PATH] = {};
            LONG size = sizeof saved;
            if (RegQueryValueA(HKEY_CLASSES_ROOT, Key(i).c_str(), saved, &size) != ERROR_SUCCESS)
                continue;
            m_saved[i] = saved;
            m_swapped[i] = RegSetValueA(HKEY_CLASSES_ROOT, Key(i).c_str(), REG_SZ, library.c_str(),
                                        static_cast<DWORD>(library.size())) == ERROR_SUCCESS;
        }
    }
    ~CAviWriterSwap()
    {
        for (int i = 0; i < 2; ++i) {
            if (m_swapped[i])
                RegSetValueA(HKEY_CLASSES_ROOT, Key(i).c_str(), REG_SZ, m_saved[i].c_str(),
                             static_cast<DWORD>(m_saved[i].size()));
        }
    }
    bool Swapped() const { return m_swapped[0] && m_swapped[1]; }

private:
    static std::string Key(int i)
    {
        // AVI Mux, File Writer.
        return std::string("CLSID\\") +
               (i == 0 ? "{E2510970-F137-11CE-8B67-00AA00A3F1A6}" : "{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}") +
               "\\InprocServer32";
    }
    std::string m_saved[2];
    bool m_swapped[2] = {};
};

bool AnyTemporaryLeft(const std::string& folder)
{
    WIN32_FIND_DATAA f = {};
    HANDLE h = FindFirstFileA((folder + "pvr*.*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return true;
}

std::string AllTraces(const apptest::Debugger::Program& p)
{
    std::string all;
    for (const std::string& line : p.traces)
        all += line + "\n";
    return all;
}

} // namespace

// The analog side of the hybrid card, the antenna's channel 5 of the
// simulated stations, recorded through the analog path's stand-ins: the
// other firm's MPEG encoder in the PAL DVD preset (MPEG-2, cut into pieces of
// the 1 MB split size) and in the PAL VCD preset (MPEG-1 system code), then
// the user's codecs: the Windows Media writer, and the AVI stream (raw
// pictures and sound through the AVI multiplexer). Each file is named as the
// panel names it, every piece read by ffprobe, no temporary file left.
TEST_F(LiveChannelsTest, RecordsTheAnalogSideIntoNamedFiles)
{
    for (const char* file : kAnalogServers)
        ASSERT_EQ(CallServer(file, "DllRegisterServer"), S_OK) << file;
    tvx::ChannelFileTables* t = new tvx::ChannelFileTables;
    ASSERT_EQ(tvx::LoadChannelFile(program + "\\rc\\channel.bin", *t), tvx::ChannelFileLoad::Loaded);
    tvx::ChannelRecord& five = t->Channels[tvx::TUNER_ANTENNA][5];
    five.Number = five.RealNumber = 5;
    five.Enable = 1;
    std::snprintf(five.Name, sizeof five.Name, "%s", "Sim One");
    ASSERT_TRUE(tvx::SaveChannelFile(program + "\\rc\\channel.bin", *t));
    delete t;
    {
        CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
        key.WriteDword("TunerType", tvx::TUNER_ANTENNA);
        key.WriteDword("SourceType", 1);
        key.WriteString("Country", "Germany");
        key.WriteString("Format", "PAL_B");
        key.WriteDword("SplitSw", 1);
        key.WriteDword("Split", 1);
    }
    using namespace tvx::rec::test;
    {
        apptest::Debugger dbg;
        apptest::Debugger::Program* p = StartUp(dbg);
        ASSERT_NE(p, nullptr);
        if (LastTrace(*p, "DTV: tuned analog channel 5: ").empty()) {
            ASSERT_TRUE(dbg.RunUntil(*p, "DTV: tuned analog channel 5: "));
        }
        struct Preset {
            UINT command;
            DWORD ms;
            bool pieces;
        } presets[] = {{5066, 5000, true}, {5062, 3000, false}}; // PAL DVD, PAL VCD
        for (const Preset& k : presets) {
            SCOPED_TRACE(k.command);
            ASSERT_TRUE(Command(dbg, *p, k.command, "DTV: recording started"));
            ASSERT_TRUE(Command(dbg, *p, 9, "DTV: recording named ", k.ms));
            const std::string name = LastTrace(*p, "DTV: recording named ");
            EXPECT_TRUE(std::regex_match(name, std::regex("CH005_[0-9]{4}_[0-9]{4}(_[0-9]{4,5})?\\.mpg"))) << name;
            const std::vector<std::string> files = Pieces(recordings, name);
            ASSERT_FALSE(files.empty()) << name << "\n" << AllTraces(*p);
            if (k.pieces) {
                EXPECT_GE(files.size(), 2u) << "no pieces of the 1 MB split size";
            } else {
                EXPECT_EQ(files.size(), 1u);
            }
            for (const std::string& file : files) {
                const Probe probe = RunFfprobe(Wide(file), Wide(recordings));
                ASSERT_TRUE(probe.ran) << probe.raw;
                EXPECT_EQ(probe.formatName, "mpeg") << file << "\n" << probe.raw;
                EXPECT_TRUE(probe.Has("mpeg2video")) << file << "\n" << probe.raw;
                EXPECT_TRUE(probe.Has("mp2")) << file << "\n" << probe.raw;
            }
            EXPECT_FALSE(AnyTemporaryLeft(recordings));
        }
        dbg.Continue(*p);
        apptest::CloseMainWindow(p->pi.dwProcessId);
        ASSERT_TRUE(dbg.RunToEnd(*p));
        EXPECT_EQ(p->exitCode, 0u);
    }
    CRegSettings(HKEY_CURRENT_USER, kMainKeyName).WriteDword("CustomCodec", 1);
    const CAviWriterSwap swap(BinFolder() + "\\TelvixSimAviWriter.dll");
    ASSERT_TRUE(swap.Swapped());
    struct Codec {
        const char* name;
        const char* ext;
        const char* format;
        const char* video;
        const char* audio;
    } codecs[] = {{"Window Media Format", "wmv", "asf", "wmv2", "wmav2"},
                  {"AVI Stream", "avi", "avi", "rawvideo", "pcm_s16le"}};
    for (const Codec& k : codecs) {
        SCOPED_TRACE(k.name);
        {
            CRegSettings key(HKEY_CURRENT_USER, kMainKeyName);
            key.WriteString("VideoCodec", k.name);
            key.WriteString("AudioCodec", k.name);
        }
        apptest::Debugger dbg;
        apptest::Debugger::Program* p = StartUp(dbg);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(Command(dbg, *p, 7, "DTV: recording started"));
        ASSERT_TRUE(Command(dbg, *p, 9, "DTV: recording named ", 3000));
        const std::string name = LastTrace(*p, "DTV: recording named ");
        EXPECT_TRUE(std::regex_match(name, std::regex("CH005_[0-9]{4}_[0-9]{4}(_[0-9]{4,5})?\\." + std::string(k.ext))))
            << name;
        const Probe probe = RunFfprobe(Wide(recordings + name), Wide(recordings));
        ASSERT_TRUE(probe.ran) << probe.raw << "\n" << AllTraces(*p);
        EXPECT_EQ(probe.formatName, k.format) << probe.raw;
        EXPECT_TRUE(probe.Has(k.video)) << probe.raw;
        EXPECT_TRUE(probe.Has(k.audio)) << probe.raw;
        EXPECT_GT(probe.duration, 1.0) << probe.raw;
        EXPECT_FALSE(AnyTemporaryLeft(recordings));
        dbg.Continue(*p);
        apptest::CloseMainWindow(p->pi.dwProcessId);
        ASSERT_TRUE(dbg.RunToEnd(*p));
        EXPECT_EQ(p->exitCode, 0u);
    }
}

namespace {

// Answers the program's Enter Password dialog: each entry typed and sent
// with OK ("<cancel>" presses Cancel); the message box a wrong one brings is
// closed before the next entry. It watches the program's windows until told
// to stop: an entry goes in only while the dialog is up and enabled (no box
// over it) and after the previous answer has been taken, so a slow program
// only makes it wait.
struct PasswordDriver {
    DWORD pid;
    std::vector<std::string> entries;
    volatile LONG stop = 0;
    int dialogs = 0, messages = 0;
};

HWND ProgramDialog(DWORD pid, const char* title)
{
    struct Ctx {
        DWORD pid;
        const char* title;
        HWND found;
    } ctx{pid, title, nullptr};
    EnumWindows(
        [](HWND wnd, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(wnd, &owner);
            char cls[64] = {}, text[128] = {};
            GetClassNameA(wnd, cls, sizeof(cls));
            GetWindowTextA(wnd, text, sizeof(text));
            if (owner == c->pid && strcmp(cls, "#32770") == 0 && IsWindowVisible(wnd) &&
                (c->title ? strcmp(text, c->title) == 0 : strcmp(text, "Enter Password") != 0)) {
                c->found = wnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// Longer than any wait of the test: the test stops the driver when done.
constexpr ULONGLONG kDriverLimitMs = 200000;

DWORD WINAPI DrivePassword(void* param)
{
    auto* d = static_cast<PasswordDriver*>(param);
    const ULONGLONG end = GetTickCount64() + kDriverLimitMs;
    auto running = [&] { return !d->stop && GetTickCount64() < end; };
    auto waitGone = [&](HWND wnd) {
        while (running() && IsWindow(wnd) && IsWindowVisible(wnd))
            Sleep(25);
    };
    size_t next = 0;
    bool boxDue = false;
    for (; running(); Sleep(25)) {
        if (HWND box = ProgramDialog(d->pid, nullptr)) {
            ++d->messages;
            boxDue = false;
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            waitGone(box);
            continue;
        }
        if (next == d->entries.size() || boxDue)
            continue;
        HWND dialog = ProgramDialog(d->pid, "Enter Password");
        HWND edit = dialog ? GetDlgItem(dialog, 1142) : nullptr;
        if (!edit || !IsWindowEnabled(dialog))
            continue;
        const std::string& entry = d->entries[next++];
        ++d->dialogs;
        if (entry == "<cancel>") {
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            waitGone(dialog);
            continue;
        }
        DWORD_PTR done = 0;
        SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(entry.c_str()), SMTO_NORMAL, 30000, &done);
        if (d->dialogs == 1)
            SaveWindowPng(dialog, ScreenshotPath("live_channels_password").c_str());
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        if (entry == "Secret")
            waitGone(dialog);
        else
            boxDue = true; // the same dialog stays, behind a message box
    }
    return 0;
}

// Runs the program to the trace line, a loaded machine's slow dialogs
// included; false after three of the debugger's time limits.
bool RunUntilSlow(apptest::Debugger& dbg, apptest::Debugger::Program& p, const char* trace)
{
    for (int round = 0; round < 3 && !p.exited; ++round) {
        if (dbg.RunUntil(p, trace))
            return true;
    }
    return false;
}

void StopDriver(PasswordDriver& driver, HANDLE thread)
{
    InterlockedExchange(&driver.stop, 1);
    EXPECT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

} // namespace

TEST_F(LiveChannelsTest, LockedChannelTunesOnlyWithTheRightPassword)
{
    // Channel 5 locked; the password as an older version stored it (plain text).
    tvx::ChannelFileTables* t = new tvx::ChannelFileTables;
    ASSERT_EQ(tvx::LoadChannelFile(program + "\\rc\\channel.bin", *t), tvx::ChannelFileLoad::Loaded);
    t->Channels[tvx::TUNER_DIGITAL][5].Lock = 1;
    ASSERT_TRUE(tvx::SaveChannelFile(program + "\\rc\\channel.bin", *t));
    delete t;
    CRegSettings(HKEY_CURRENT_USER, kMainKeyName).WriteString("Passwd", "Secret");

    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Command(dbg, *p, 146 + 4, "DTV: tuned channel 4: "));
    // A wrong entry (another letter case) is told and refused, the right one tunes.
    PasswordDriver driver{p->pi.dwProcessId, {"secret", "Secret"}};
    HANDLE thread = CreateThread(nullptr, 0, &DrivePassword, &driver, 0, nullptr);
    // (The channel buttons walk past a locked channel; the menu tunes it.)
    PostMessageA(panel, WM_COMMAND, 146 + 5, 0);
    dbg.Continue(*p);
    EXPECT_TRUE(RunUntilSlow(dbg, *p, "DTV: tuned channel 5: "));
    StopDriver(driver, thread);
    EXPECT_EQ(driver.dialogs, 2);
    EXPECT_EQ(driver.messages, 1);
    EXPECT_EQ(LastTrace(*p, "DTV: channel 4 kept"), "");

    // Cancel keeps the channel.
    ASSERT_TRUE(Command(dbg, *p, 146 + 4, "DTV: tuned channel 4: "));
    PasswordDriver cancel{p->pi.dwProcessId, {"<cancel>"}};
    thread = CreateThread(nullptr, 0, &DrivePassword, &cancel, 0, nullptr);
    PostMessageA(panel, WM_COMMAND, 146 + 5, 0);
    dbg.Continue(*p);
    EXPECT_TRUE(RunUntilSlow(dbg, *p, "DTV: channel 4 kept: no password"));
    StopDriver(cancel, thread);
    EXPECT_EQ(cancel.dialogs, 1);
    EXPECT_EQ(cancel.messages, 0);
    dbg.Continue(*p);
    apptest::CloseMainWindow(p->pi.dwProcessId);
    ASSERT_TRUE(dbg.RunToEnd(*p));
    EXPECT_EQ(p->exitCode, 0u);
}

TEST_F(LiveChannelsTest, FavouritesModeStepsThroughItsListAcrossMultiplexes)
{
    tvx::ChannelFileTables* t = new tvx::ChannelFileTables;
    ASSERT_EQ(tvx::LoadChannelFile(program + "\\rc\\channel.bin", *t), tvx::ChannelFileLoad::Loaded);
    t->Favorites[tvx::TUNER_DIGITAL][0] = {5, 1, 0};
    t->Favorites[tvx::TUNER_DIGITAL][1] = {2, 1, 0};
    ASSERT_TRUE(tvx::SaveChannelFile(program + "\\rc\\channel.bin", *t));
    delete t;
    CRegSettings(HKEY_CURRENT_USER, kMainKeyName).WriteDword("ReorderChn", 1);

    apptest::Debugger dbg;
    apptest::Debugger::Program* p = StartUp(dbg);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Command(dbg, *p, 146 + 3, "DTV: tuned channel 3: "));
    // Not in the list: its first entry; then the list's order, round.
    for (auto [command, position, kHz] : {std::tuple{5u, 5, kSecondFrequencyKHz},
                                          {5u, 2, kDemoFrequencyKHz},
                                          {5u, 5, kSecondFrequencyKHz},
                                          {6u, 2, kDemoFrequencyKHz}}) {
        const std::string tuned = "DTV: tuned channel " + std::to_string(position) + ": ";
        ASSERT_TRUE(Command(dbg, *p, command, tuned.c_str())) << position;
        EXPECT_EQ(LastTrace(*p, tuned).substr(0, 10), std::to_string(kHz * 1000) + ",");
        const std::string log = ReadAll(callLog);
        EXPECT_EQ(log.compare(log.rfind("Tune "), 11, "Tune " + std::to_string(kHz)), 0);
    }
    dbg.Continue(*p);
    apptest::CloseMainWindow(p->pi.dwProcessId);
    ASSERT_TRUE(dbg.RunToEnd(*p));
    EXPECT_EQ(p->exitCode, 0u);
}
