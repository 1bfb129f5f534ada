// The recorder of transport-stream playback under Wine: CPlaybackEncoder's
// answers where they differ from the hybrid encoder's (the second file
// name, the Windows Media writer, the burning codes), and the playback
// manager recording the file it plays (mode 22, read back by ffprobe) and
// time-shifting it into the ring (mode 33), then viewing again (44).
// The probe helpers come first: the graph headers turn the plain string
// formatters they use into errors.
#include "ProbeSupport.h"
#include "RecordingTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DShowDeviceList.h"
#include "GraphCommands.h"
#include "GraphFactory.h"
#include "GuiTest.h"
#include "HybridEncoder.h"
#include "LastError.h"
#include "PlaybackEncoder.h"
#include "PlaybackGraphManager.h"
#include "PlaybackTestSupport.h"
#include "PvrSharedMemory.h"
#include "RegisteredLibraries.h"
#include "TestStreams.h"

namespace {

using namespace tvx::playtest;
using tvx::rec::test::FileBytes;
using tvx::rec::test::GraphName;
using tvx::rec::test::Probe;
using tvx::rec::test::RunFfprobe;
using tvx::rec::test::ScratchFolder;
using tvx::ts::test::Manifest;
using tvx::ts::test::ReadManifest;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new tvx::rec::test::RegisteredLibraries(
    {L"TvixVDev.ax", L"TelvixSimBdaStream.dll", L"TelvixSimPsiParser.dll", L"TelvixSimMpeg2Demux.dll",
     L"TelvixSimAudioDecoder.dll", L"TvixDec.ax", L"TelvixTeletext.ax", L"TelvixSimRecording.dll",
     L"TelvixSimEncoders.dll", L"TelvixSimBurn.dll"}));

std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

void Pump(DWORD ms)
{
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(20);
    }
}

CDeviceEntry* ListEntry(CGraphComponent* encoder, int code, const wchar_t* name)
{
    CDShowDeviceList* list = nullptr;
    if (encoder->Command(code, &list) != 1 || !list)
        return nullptr;
    for (int i = 0; i < list->GetCount(); ++i)
        if (wcscmp(list->GetAt(i)->m_szFriendlyName, name) == 0)
            return list->GetAt(i);
    return nullptr;
}

// The two encoders side by side on one plain graph.
class PlaybackEncoderAnswers : public ::testing::Test {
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
        playback = new CPlaybackEncoder(graph, builder);
        hybrid = new CHybridEncoder(graph, builder);
        SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DIR", folder.Path().c_str());
        const std::wstring drives = folder.File(L"drives.txt");
        const char text[] = "Zentavo DVD-RW | 0x4000020 | 4 | blank | 0 | 2048\n";
        HANDLE f = CreateFileW(drives.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, text, DWORD(sizeof text - 1), &n, nullptr);
        CloseHandle(f);
        SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DRIVES", drives.c_str());
    }
    void TearDown() override
    {
        delete playback;
        delete hybrid;
        if (builder)
            builder->Release();
        if (graph)
            graph->Release();
        SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DRIVES", nullptr);
        SetEnvironmentVariableW(L"TELVIX_SIM_BURN_DIR", nullptr);
    }
    IGraphBuilder* graph = nullptr;
    ICaptureGraphBuilder2* builder = nullptr;
    CPlaybackEncoder* playback = nullptr;
    CHybridEncoder* hybrid = nullptr;
    ScratchFolder folder;
};

TEST_F(PlaybackEncoderAnswers, TheSharedTableAnswersAsTheHybridOne)
{
    EXPECT_EQ(playback->m_nKind, 1001);
    for (int code : {GMC_SET_RECORD_KIND, GMC_REC_SET_FORMAT, GMC_REC_SET_VIDEO_BITRATE, GMC_REC_SET_TV_SYSTEM}) {
        int value = 2;
        EXPECT_EQ(playback->Command(code, &value), hybrid->Command(code, &value)) << code;
        EXPECT_EQ(playback->Command(code, nullptr), 0) << code;
    }
    EXPECT_EQ(playback->m_nRecordKind, 2);
    EXPECT_EQ(playback->m_nVideoBitrate, 2);
    // With the MPEG encoder path on (the default) the name goes to the
    // encoder, which there is none of yet.
    char name[] = "C:\\recording.mpg";
    EXPECT_EQ(playback->Command(GMC_REC_SET_FILE_NAME, name), hybrid->Command(GMC_REC_SET_FILE_NAME, name));
    int off = 0;
    EXPECT_EQ(playback->Command(GMC_SET_DIRECT_BURN, &off), 1);
    EXPECT_EQ(playback->Command(GMC_REC_SET_FILE_NAME, name), 1);
    EXPECT_STREQ(playback->m_szFileName, name);
    CDShowDeviceList* list = nullptr;
    ASSERT_EQ(playback->Command(GMC_REC_GET_VIDEO_ENCODERS, &list), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->GetAt(0)->m_szFriendlyName, L"Window Media Format");
}

TEST_F(PlaybackEncoderAnswers, TheSecondFileNameIsNotKnown)
{
    char name[] = "C:\\second.mpg";
    EXPECT_EQ(playback->Command(GMC_REC_SET_SECOND_FILE_NAME, name), 0);
    EXPECT_STREQ(playback->m_szSecondFileName, "");
    hybrid->Command(GMC_REC_SET_SECOND_FILE_NAME, name);
    EXPECT_STREQ(hybrid->m_szSecondFileName, name);
}

// The writer joins the graph when it is made and its profile id is read;
// 528 configures it again with that id (no profile file, so it answers 1
// where the hybrid one's profile-file load answers 0 under Wine).
TEST_F(PlaybackEncoderAnswers, TheWindowsMediaWriterJoinsTheGraphWhenMadeAnd528ConfiguresItAgain)
{
    EXPECT_EQ(playback->Command(GMC_REC_CONFIGURE_WMV_PROFILE, nullptr), 0); // no writer yet
    for (CHybridEncoder* encoder : {static_cast<CHybridEncoder*>(playback), hybrid})
        ASSERT_EQ(encoder->Command(GMC_REC_SELECT_VIDEO_ENCODER,
                                   ListEntry(encoder, GMC_REC_GET_VIDEO_ENCODERS, L"Window Media Format")),
                  1);
    ASSERT_EQ(playback->Command(GMC_REC_CREATE_SINK, nullptr), 1);
    ASSERT_NE(playback->m_pbfSink, nullptr);
    EXPECT_STREQ(playback->m_szNames[REC_NAME_SINK], "WMAsfWriter");
    EXPECT_EQ(GraphName(playback->m_pbfSink), "WMAsfWriter");
    ASSERT_EQ(hybrid->Command(GMC_REC_CREATE_SINK, nullptr), 1);
    EXPECT_EQ(GraphName(hybrid->m_pbfSink), ""); // outside the graph until its 528
    EXPECT_EQ(playback->Command(GMC_REC_CONFIGURE_WMV_PROFILE, nullptr), 1);
    EXPECT_EQ(hybrid->Command(GMC_REC_CONFIGURE_WMV_PROFILE, nullptr), 0);
    EXPECT_EQ(playback->Command(GMC_REC_REMOVE_SINK, nullptr), 1);
    EXPECT_EQ(playback->m_pbfSink, nullptr);
    EXPECT_FALSE(HasFilter(graph, L"WMAsfWriter"));
    EXPECT_EQ(playback->Command(GMC_REC_CONFIGURE_WMV_PROFILE, nullptr), 0);
}

// The burning codes reach the disc muxer's settings through the proxy, made
// on first use; 1519 and 1500 only tell through their word that it is
// there, and 1500 releases nothing (the hybrid one's releases the proxy).
TEST_F(PlaybackEncoderAnswers, BurningGoesThroughTheProxyAndReleaseKeepsIt)
{
    EXPECT_EQ(playback->m_pEncoderProxy, nullptr);
    int32_t drives = 0;
    ASSERT_EQ(playback->Command(GMC_BURN_GET_DRIVE_COUNT, &drives), 1);
    EXPECT_EQ(drives, 1);
    EXPECT_NE(playback->m_pEncoderProxy, nullptr); // made on first use
    ITvixEncoderConfig* proxy = playback->m_pEncoderProxy;
    for (int code : {GMC_BURN_IS_AVAILABLE, GMC_BURN_RELEASE}) {
        int32_t out = 0;
        EXPECT_EQ(playback->Command(code, &out), 0) << code;
        EXPECT_EQ(out, 1) << code;
        EXPECT_EQ(playback->m_pEncoderProxy, proxy) << code;
        EXPECT_EQ(playback->Command(code, nullptr), 0) << code;
    }
    TvxBurnDriveQuery drive{0, nullptr, 0, -1};
    EXPECT_EQ(playback->Command(GMC_BURN_GET_DRIVE_INFO, &drive), 1);
    ASSERT_NE(drive.pszName, nullptr);
    EXPECT_STREQ(drive.pszName, "Zentavo DVD-RW");

    int32_t out = 0;
    EXPECT_EQ(hybrid->Command(GMC_BURN_IS_AVAILABLE, &out), 0);
    EXPECT_NE(hybrid->m_pEncoderProxy, nullptr);
    EXPECT_EQ(hybrid->Command(GMC_BURN_RELEASE, &out), 0);
    EXPECT_EQ(hybrid->m_pEncoderProxy, nullptr);
}

// The playback manager on a composed transport stream, with its recorder.
class PlaybackRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = NewPlaybackManager(factory);
        ASSERT_NE(manager, nullptr);
        manifest = ReadManifest("basic188");
        const std::string path = WinPath(tvx::ts::test::StreamPath("basic188"));
        ASSERT_EQ(manager->Command(GMC_PLAY_OPEN, const_cast<char*>(path.c_str())), 1)
            << std::hex << g_LastError.GetError();
        ASSERT_NE(manager->m_pEncoder, nullptr);
    }
    void TearDown() override
    {
        factory.DestroyGraph(manager);
        CGraphFactory::s_dwDestroyWaitMs = 1000;
    }
    int Send(int code, void* arg) { return manager->Command(code, arg); }
    int SendInt(int code, int value) { return manager->Command(code, &value); }
    int SelectService()
    {
        const Manifest::Service& s = manifest.services[0];
        int32_t channel[5] = {0, 0, s.sid, s.video, s.audio.empty() ? 0 : s.audio[0]};
        return Send(GMC_SET_DTV_CHANNEL, channel);
    }
    // Record kind, the software path and the output file as the panel
    // sends them.
    void Prepare(int kind, const std::wstring& file)
    {
        ASSERT_EQ(SendInt(GMC_SET_RECORD_KIND, kind), 1);
        ASSERT_EQ(SendInt(GMC_SET_DIRECT_BURN, 0), 1);
        std::string path = Narrow(file);
        ASSERT_EQ(Send(GMC_REC_SET_FILE_NAME, &path[0]), 1) << std::hex << g_LastError.GetError();
    }
    // Back to viewing: mode 11, the sink gone, the watcher stopped,
    // pictures again.
    void ExpectViewingAgain()
    {
        ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1) << std::hex << g_LastError.GetError();
        EXPECT_EQ(manager->GetGraphMode(), GM_MODE_PREVIEW);
        EXPECT_FALSE(manager->m_DumpWatcher.IsRunning());
        EXPECT_EQ(manager->m_pEncoder->m_pbfSink, nullptr);
        ASSERT_NE(manager->m_pRenderer, nullptr);
        ASSERT_EQ(manager->Run(), 1);
        SelectService();
        EXPECT_TRUE(WaitForPicture(manager->m_pBasicVideo, 10000)) << "no picture after the recording";
        manager->Stop();
    }
    CGraphFactory factory{3};
    CPlaybackGraphManager* manager = nullptr;
    Manifest manifest;
    ScratchFolder folder;
};

// Mode 22: the service played is viewed and recorded as a program stream;
// Pause and Run hold and resume the recording while the graph runs on.
TEST_F(PlaybackRecording, ModeTwentyTwoRecordsThePlayedServiceWhileItShows)
{
    const std::wstring file = folder.File(L"played.mpg");
    Prepare(1, file);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_RECORD), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(manager->GetGraphMode(), GM_MODE_RECORD);
    EXPECT_EQ(manager->m_nCaps1 & int32_t(0xFD060000), int32_t(0xE1040000));
    EXPECT_EQ(manager->m_nFlags & 0x1F, 0x0C);
    EXPECT_TRUE(manager->m_DumpWatcher.IsRunning());
    ASSERT_NE(manager->m_pEncoder->m_pbfSink, nullptr);
    int32_t connected = 0;
    EXPECT_EQ(Send(GMC_GET_RECORD_KIND, &connected), 1);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_RECORD), 1);  // already current
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 0); // not from 22
    EXPECT_EQ(manager->GetGraphMode(), GM_MODE_RECORD);

    ASSERT_EQ(manager->Run(), 1);
    SelectService();
    EXPECT_TRUE(WaitForPicture(manager->m_pBasicVideo, 15000)) << "no picture while recording";
    Pump(2000);
    EXPECT_EQ(manager->Pause(), 1);
    EXPECT_EQ(manager->GetGraphState(), GM_STATE_PAUSED);
    EXPECT_EQ(GraphState(manager->m_pGraph), State_Running); // the recording holds, not the graph
    EXPECT_EQ(manager->Pause(), 1);
    EXPECT_EQ(manager->Run(), 1);
    EXPECT_EQ(manager->GetGraphState(), GM_STATE_RUNNING);
    EXPECT_EQ(manager->Run(), 1);
    Pump(1000);
    manager->Stop();

    const Probe p = RunFfprobe(file, folder.Path());
    ASSERT_TRUE(p.ran);
    EXPECT_NE(p.formatName.find("mpeg"), std::string::npos) << p.raw;
    EXPECT_TRUE(p.Has("mpeg2video")) << p.raw;
    EXPECT_TRUE(p.Has("mp2")) << p.raw;
    EXPECT_GT(p.duration, 0.5) << p.raw;
    EXPECT_GT(FileBytes(file), 100000u);
    ExpectViewingAgain();
}

// Mode 33: no viewing; the file's service goes into the time-shift ring,
// indexed in the block twice a second.
TEST_F(PlaybackRecording, ModeThirtyThreeWritesTheRingAndIndexesIt)
{
    const std::wstring file = folder.File(L"pvr.tmp");
    Prepare(1, file);
    ASSERT_EQ(SendInt(GMC_REC_SET_VIDEO_BITRATE, 8000), 1);
    ASSERT_EQ(SendInt(GMC_REC_SET_AUDIO_PARAM1, 1), 1);
    ASSERT_EQ(SendInt(GMC_REC_SET_AUDIO_BITRATE, 1), 1);
    // The name made a file writer: out with it, and the ring's dump filter
    // comes with the preparation.
    EXPECT_EQ(Send(GMC_REC_REMOVE_SINK, nullptr), 1);
    ASSERT_EQ(SendInt(GMC_REC_PREPARE_SINK, 1), 1);
    EXPECT_EQ(GraphName(manager->m_pEncoder->m_pbfSink), "Telvix Dump Filter");
    const uint64_t ring = (8000 + 32000) / 8 * 66;
    EXPECT_EQ(manager->m_pEncoder->m_nTimeShiftBytes, ring);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_TIMESHIFT), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(manager->GetGraphMode(), GM_MODE_TIMESHIFT);
    EXPECT_EQ(manager->m_pRenderer, nullptr); // no viewing
    EXPECT_EQ(manager->m_nCaps1 & int32_t(0xFD060000), int32_t(0xE1060000));
    EXPECT_TRUE(manager->m_DumpWatcher.IsRunning());
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_PREVIEW), 0);

    ASSERT_EQ(manager->Run(), 1);
    SelectService();
    Pump(5000);
    ASSERT_NE(manager->m_pEncoder->m_pPvrMemory, nullptr);
    const TelvixPvrHeader* header = manager->m_pEncoder->m_pPvrMemory->GetHeader();
    ASSERT_NE(header, nullptr);
    WaitForSingleObject(manager->m_pEncoder->m_pPvrMemory->GetMutex(), 1000);
    const int last = header->nLastIndex;
    ReleaseMutex(manager->m_pEncoder->m_pPvrMemory->GetMutex());
    manager->Stop();
    EXPECT_GE(last, 3);
    const uint64_t bytes = FileBytes(file);
    EXPECT_GT(bytes, 0u);
    EXPECT_LE(bytes, ring);
    ExpectViewingAgain();
}

// 450 first tells the recorder the TV system: playback reads no analog
// format, which counts as a system of 625 lines.
TEST_F(PlaybackRecording, TheRecordFormatBringsTheTvSystem)
{
    manager->m_pEncoder->m_nTvSystem = 0;
    ASSERT_EQ(SendInt(GMC_REC_SET_FORMAT, 2), 1);
    EXPECT_EQ(manager->m_pEncoder->m_nFormat, 2);
    EXPECT_EQ(manager->m_pEncoder->m_nTvSystem, 1);
    EXPECT_EQ(RecorderTvSystem(AnalogVideo_NTSC_M), 0);
    EXPECT_EQ(RecorderTvSystem(AnalogVideo_NTSC_M_J), 0);
    EXPECT_EQ(RecorderTvSystem(AnalogVideo_NTSC_433), 0);
    EXPECT_EQ(RecorderTvSystem(AnalogVideo_PAL_B), 1);
    EXPECT_EQ(RecorderTvSystem(0), 1);
}

} // namespace
