// The real panel, opened without a card, given a recording fake graph as its
// live graph: channel changing and recording are checked by the commands it
// sends, in order. The graph logs "code v0 v1 ..." for the tuning and
// recording commands (all values), "code v0" for others.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppContext.h"
#include "GuiTest.h"
#include "MainControlPanel.h"
#include "PanelDialogs.h"
#include "RegSettings.h"
#include "SimCards.h"
#include "SkinFile.h"
// After the window classes: these bring the system's window macros.
#include "DShowDeviceList.h"
#include "FakeGraphs.h"
#include "HybridDigitalCapture.h"

// Answers the panel's commands from public fields that a test fills in beforehand, and logs what
// arrives so that the order can be checked afterwards. Argument buffers are read and written
// without a size check, so each command relies on the caller passing a block large enough for that
// code.
class CTuningFake : public CFakeGraph {
public:
    CTuningFake() : CFakeGraph(DEVTYPE_HYBRID, TRUE) {}
    int SetGraphMode(int32_t mode) override
    {
        // The mode is logged and stored before the answer is chosen, so a refused record mode
        // still shows in the log and in m_nMode. Only GM_MODE_RECORD can be refused, and only
        // while refuseRecord is nonzero.
        Log("SetGraphMode " + std::to_string(mode));
        m_nMode = mode;
        return mode == GM_MODE_RECORD && refuseRecord ? 0 : 1;
    }
    int Command(int32_t code, void* arg) override
    {
        int32_t* v = static_cast<int32_t*>(arg);
        // Builds "code v0 v1 ..." from the first n 32-bit values of the argument; it must not be
        // called with a null argument.
        auto values = [&](int n) {
            std::string t = std::to_string(code);
            for (int i = 0; i < n; ++i)
                t += " " + std::to_string(v[i]);
            return t;
        };
        switch (code) {
        // The answer is written as 16 bits, so only the first two bytes of the caller's buffer
        // change.
        case GMC_PLAY_REPOSITION:
            Log("1030");
            *static_cast<int16_t*>(arg) = static_cast<int16_t>(playAnswer);
            return 1;
        case GMC_SET_DTV_CHANNEL: Log(values(5)); return 1;
        case GMC_TUNE_CHIP: Log(values(2)); return 1;
        // Reads the value at index 10 as well as the first, so the argument must hold at least
        // eleven 32-bit values.
        case GMC_DVBS_SET_TUNING: Log(values(1) + " port " + std::to_string(v[10])); return 1;
        case GMC_GET_SERVICE_COUNT: *v = static_cast<int32_t>(services.size()); return 1;
        // Copies the whole table without knowing the buffer's size; the caller has to size it from
        // the count answered by GMC_GET_SERVICE_COUNT. An empty table is answered with 0.
        case GMC_GET_SERVICE_TABLE:
            Log("158");
            memcpy(arg, services.data(), services.size() * sizeof(DigitalServiceRecord));
            return services.empty() ? 0 : 1;
        case GMC_GET_AVAILABLE_TV_AUDIO_MODES:
            Log("113");
            *v = tvAudioModes;
            return 1;
        case GMC_REC_SET_FRAME_RATE:
            // The rate is logged in hundredths, rounded to the nearest, so that no float text has
            // to be compared: 25.0 becomes "452 2500".
            Log("452 " + std::to_string(int(*static_cast<float*>(arg) * 100 + 0.5f)));
            return 1;
        case GMC_REC_SET_FILE_NAME:
        case GMC_REC_SET_SECOND_FILE_NAME: Log(std::to_string(code) + " " + static_cast<const char*>(arg)); return 1;
        case GMC_REC_GET_MUXER_NAME:
            Log("430");
            // With no muxer name set the command fails and the caller's buffer stays as it was.
            // Otherwise at most 63 characters and the terminator are written.
            if (muxer.empty())
                return 0;
            snprintf(static_cast<char*>(arg), 64, "%s", muxer.c_str());
            return 1;
        case GMC_SET_RECORD_KIND:
            Log(values(1));
            // Kept so that a later GMC_GET_RECORD_KIND reads back what the panel last set.
            recordKind = *v;
            return 1;
        case GMC_GET_RECORD_KIND:
            Log("161");
            *v = recordKind;
            return 1;
        case GMC_GET_VIDEO_SIZES:
            Log("143");
            // Writes at most 40 values, however many the test supplied. Entries past the end of
            // sizes keep what the caller had put there, so a caller that needs a terminator must
            // clear the buffer first.
            for (size_t i = 0; i < sizes.size() && i < 40; ++i)
                v[i] = sizes[i];
            return 1;
        // The argument receives the list pointer itself, null unless a test sets one. This class
        // does not delete the lists, so the test keeps them alive while the panel may use them.
        case GMC_REC_GET_VIDEO_ENCODERS:
        case GMC_REC_GET_AUDIO_ENCODERS:
            Log(std::to_string(code));
            *static_cast<CDShowDeviceList**>(arg) = code == GMC_REC_GET_VIDEO_ENCODERS ? videoEncoders : audioEncoders;
            return 1;
        case GMC_REC_SELECT_VIDEO_ENCODER:
        case GMC_REC_SELECT_AUDIO_ENCODER: {
            // The device name is wide text; it is converted to the ANSI code page because the log
            // holds narrow strings.
            char name[512] = {};
            WideCharToMultiByte(CP_ACP, 0, static_cast<CDeviceEntry*>(arg)->m_szFriendlyName, -1, name, sizeof(name),
                                nullptr, nullptr);
            Log(std::to_string(code) + " " + name);
            return 1;
        }
        case GMC_REC_GET_AUDIO_FORMATS: Log("413"); return 0;
        // Five consecutive codes share one answer. The four values are outputs, so only the code
        // is logged.
        case GMC_GET_PROCAMP_RANGE + 0:
        case GMC_GET_PROCAMP_RANGE + 1:
        case GMC_GET_PROCAMP_RANGE + 2:
        case GMC_GET_PROCAMP_RANGE + 3:
        case GMC_GET_PROCAMP_RANGE + 4:
            Log(std::to_string(code));
            v[0] = 0, v[1] = 100, v[2] = 1, v[3] = 50;
            return 1;
        default: break;
        }
        // Must come before the lines below, which read the argument: a null one is logged by its
        // code alone.
        if (code == GMC_BURN_REFRESH || !arg) {
            Log(std::to_string(code));
            return 1;
        }
        if (code == GMC_ACCESS2_WRITE) {
            Log(values(2));
            return 1;
        }
        // Codes without a case of their own are logged with their first value and succeed, so a
        // test notices an unexpected command only through the log.
        Log(values(1));
        return 1;
    }
    int playAnswer = 0, refuseRecord = 0, recordKind = 0;
    int32_t tvAudioModes = 0x13;
    std::string muxer;
    std::vector<DigitalServiceRecord> services;
    std::vector<int32_t> sizes;
    CDShowDeviceList* videoEncoders = nullptr;
    CDShowDeviceList* audioEncoders = nullptr;
};

// The dialogs the panel runs: the password answers as scripted.
class CTuningDialogs : public IPanelDialogs {
public:
    INT_PTR SelectDevice(CMainControlPanel&, HWND) override { return IDCANCEL; }
    INT_PTR Setup(CMainControlPanel&, HWND) override { return IDCANCEL; }
    INT_PTR About(CMainControlPanel&, HWND) override { return IDOK; }
    INT_PTR DeviceError(CMainControlPanel&, HWND) override { return IDOK; }
    // Counts the calls, so a test can tell a dialog that was refused from one that was never
    // shown. The default answer is IDCANCEL.
    INT_PTR EnterPassword(CMainControlPanel&, HWND) override
    {
        ++passwords;
        return password;
    }
    INT_PTR password = IDCANCEL;
    int passwords = 0;
};

// The entries appear in this order (others may stand between them); an
// entry ending in '*' matches any entry beginning with the rest.
inline ::testing::AssertionResult LogInOrder(const std::vector<std::string>& log,
                                             const std::vector<std::string>& entries)
{
    // The search for each entry starts just after the previous match, so one log line cannot
    // satisfy two entries. With the log A, B, A the entries B, A match at 1 and 2, while B, B
    // fails.
    size_t from = 0;
    for (const std::string& e : entries) {
        // "1001 *" accepts "1001 " followed by any path; a lone "*" has an empty head and accepts
        // any one line.
        const bool prefix = !e.empty() && e.back() == '*';
        const std::string head = prefix ? e.substr(0, e.size() - 1) : e;
        size_t at = from;
        while (at < log.size() && !(prefix ? log[at].compare(0, head.size(), head) == 0 : log[at] == e))
            ++at;
        // The failure prints the whole log, including the lines already matched, so that an entry
        // in the wrong place can be told from a missing one.
        if (at == log.size()) {
            std::string all;
            for (const std::string& l : log)
                all += "  " + l + "\n";
            return ::testing::AssertionFailure() << "\"" << e << "\" missing (in order) from:\n" << all;
        }
        from = at + 1;
    }
    return ::testing::AssertionSuccess();
}

// Compares beginnings only: "Stop" does not find "play Stop", which lets a test check the live
// graph apart from the playback graph. "SetGraphMode 1" would also find "SetGraphMode 11".
inline bool LogHas(const std::vector<std::string>& log, const std::string& prefix)
{
    for (const std::string& l : log) {
        if (l.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

// The names of the files in a folder (given with its backslash), sorted.
inline std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA f = {};
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &f);
    // A folder that cannot be searched gives an empty list, the same as a folder without files.
    if (h != INVALID_HANDLE_VALUE) {
        // The first match is already in f when the loop starts, hence the test at the end.
        do {
            if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(f.cFileName);
        } while (FindNextFileA(h, &f));
        FindClose(h);
    }
    // The search promises no order of names, so they are sorted for comparing with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

class PanelTuningTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(tvx::guitest::DisplayAvailable());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        std::string error;
        ASSERT_TRUE(SimUninstallCards(&error)) << error;
        // Settings left by an earlier run would otherwise be there when the context is built
        // below.
        RegDeleteTreeA(HKEY_CURRENT_USER, kMainKey);
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        program = std::string(dir) + "telvix tuning test";
        // The parent comes first because CreateDirectoryA makes one level at a time. Its result is
        // ignored, so a folder left behind is no failure.
        for (const char* d : {"", "\\rc", "\\table", "\\rec"})
            CreateDirectoryA((program + d).c_str(), nullptr);
        // The sources are relative paths: the tests must run from the directory that holds rc and
        // table.
        for (const char* f : {"rc\\string.bin", "rc\\satedit.bin", "table\\DVBTTable.bin"})
            ASSERT_TRUE(CopyFileA(f, (program + "\\" + f).c_str(), FALSE)) << f;
        SettingsEnvironment env;
        env.documentsFolder = env.picturesFolder = env.tempFolder = env.programFolder = program;
        context = std::make_unique<CAppContext>(env);
        CAppContext& c = *context;
        c.Country = "Germany", c.Format = "PAL_B", c.SourceType = 1, c.m_bFirstRun = 0, c.Mute = 0, c.OSDMask = 3;
        c.AudioMode = 0, c.SystemType = 1, c.TunerType = tvx::TUNER_DIGITAL, c.ReorderChn = 0, c.StandardSelect = -1;
        c.SavePath = program + "\\rec\\";
        skin = LoadSkinFile("rc\\skin.bin");
        ASSERT_TRUE(skin);
        SetPanelDialogs(&dialogs);
        savedMessageBox = CMainControlPanel::s_pfnMessageBox;
        // Answers message boxes at once; a real one would wait for a user and hang the test.
        CMainControlPanel::s_pfnMessageBox = [](HWND, const char*, const char*, UINT) { return IDOK; };
        CGraphFactory::s_dwDestroyWaitMs = 0;
        CMainControlPanel::s_dwStopSettleMs = 0;
        g_fakeKinds.clear();
        FakeCardKind hybrid;
        hybrid.status = 0x3000 | 0x3B;
        g_fakeKinds[DEVTYPE_HYBRID] = hybrid;
        panel = std::make_unique<CMainControlPanel>(context.get(), nullptr, skin.get());
        ASSERT_NE(panel->m_hWnd, nullptr);
        ASSERT_EQ(panel->m_pLiveGraph, nullptr);
        // The panel owns the graph from here (its close deletes it).
        graph = new CTuningFake;
        panel->m_pLiveGraph = graph;
        panel->EnableButtons(0xFFFFFFFF);
        // Drops whatever the setup logged, so a test sees only the commands it caused.
        g_graphLog.clear();
    }
    void TearDown() override
    {
        // The panel goes first: it was given raw pointers to the context and the skin, and its
        // close deletes the graph, which the count below then confirms.
        panel.reset();
        EXPECT_EQ(g_fakeGraphsAlive, 0);
        SetPanelDialogs(nullptr);
        CMainControlPanel::s_pfnMessageBox = savedMessageBox;
        context.reset();
        tvx::guitest::RemoveTree(program);
        RegDeleteTreeA(HKEY_CURRENT_USER, kMainKey);
        CoUninitialize();
    }
    // A digital channel at position p: Number n, service sid with PIDs.
    void Digital(int p, int number, int32_t kHz, int32_t sid, const char* name, int enable = 1, int lock = 0)
    {
        // The channel is found by its position but its service by its number, so the two indexes
        // may differ. Neither is checked against the tables' sizes.
        tvx::ChannelRecord& ch = context->m_db.Digital()[p];
        ch.Number = ch.RealNumber = static_cast<int16_t>(number);
        ch.Enable = enable, ch.Lock = lock, ch.Frequency = kHz;
        snprintf(ch.Name, sizeof(ch.Name), "%s", name);
        tvx::ServiceDetailRecord& sv = context->m_db.Services()[number];
        // The PIDs are derived from the service id to keep them distinct: sid 258 gives video 514
        // and first audio 515.
        sv.BandWidth = 8, sv.SID = sid, sv.VideoPID = sid + 0x100, sv.AudioPID = 0;
        sv.AudioPIDTable[0] = sid + 0x101;
    }
    void Range(int kind, int first, int last)
    {
        context->m_anFirstChannel[kind] = first;
        context->m_anLastChannel[kind] = last;
    }

    std::string program;
    std::unique_ptr<CAppContext> context;
    std::unique_ptr<CSkinFile> skin;
    CTuningDialogs dialogs;
    std::unique_ptr<CMainControlPanel> panel;
    // Not owned here; it dangles once the panel has closed or deleted its live graph.
    CTuningFake* graph = nullptr;
    CMainControlPanel::MessageBoxFn savedMessageBox = nullptr;
};
