// Files that are not transport streams, through the playback manager's file
// graph under Wine: an MPEG-2 program stream through the splitter stand-in
// and the suite's decoder, an AVI rendered by DirectShow with "Snapshot2"
// put in front of its renderer; and what happens when those stand-ins fail.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "GraphCommands.h"
#include "GraphFactory.h"
#include "GuiTest.h"
#include "LastError.h"
#include "PlaybackGraphManager.h"
#include "PlaybackTestSupport.h"
#include "RegisteredLibraries.h"

namespace {

using namespace tvx::playtest;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(
    new tvx::rec::test::RegisteredLibraries({L"TelvixSimPlayback.dll", L"TvixDec.ax", L"TelvixSimAudioDecoder.dll"}));

std::string File(const char* name)
{
    std::string out = std::string("Z:") + TVX_TESTSTREAM_DIR + "/" + name;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

class FilePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("TELVIX_SIM_PLAYBACK_FAIL", nullptr);
        manager = NewPlaybackManager(factory);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        factory.DestroyGraph(manager);
        SetEnvironmentVariableA("TELVIX_SIM_PLAYBACK_FAIL", nullptr);
        CGraphFactory::s_dwDestroyWaitMs = 1000;
    }
    int Open(const std::string& path) { return manager->Command(GMC_PLAY_OPEN, const_cast<char*>(path.c_str())); }
    CGraphFactory factory{3};
    CPlaybackGraphManager* manager = nullptr;
};

TEST_F(FilePlayback, ProgramStreamPlaysWithPicturesAndSeeks)
{
    ASSERT_EQ(Open(File("play_ps.mpg")), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(manager->m_nPacketSize, 0);
    EXPECT_EQ(manager->m_pFilePlayback->m_nFileType, 2);
    EXPECT_TRUE(HasFilter(manager->m_pGraph, L"Telvix Mpeg2 Splitter"));
    EXPECT_TRUE(HasFilter(manager->m_pGraph, L"Zorir MPEG Video Decoder"));
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_RECORD), 0);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(manager->GetGraphMode(), GM_MODE_IDLE);
    ASSERT_EQ(manager->Run(), 1);
    ASSERT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000)) << "no picture of the program stream";
    SavePng(manager, L"Telvix playback PS", "playback_ps");

    int32_t duration = -1, position = -1;
    ASSERT_EQ(manager->Command(GMC_PLAY_GET_DURATION, &duration), 1);
    EXPECT_GE(duration, 3);
    EXPECT_LE(duration, 4);
    int32_t target = 2;
    ASSERT_EQ(manager->Command(GMC_PLAY_SET_POSITION, &target), 1);
    ASSERT_EQ(manager->Command(GMC_PLAY_GET_POSITION, &position), 1);
    EXPECT_GE(position, 2);
    EXPECT_TRUE(WaitForPicture(manager->m_pBasicVideo, 5000));
    int16_t streams = 0;
    EXPECT_EQ(manager->Command(GMC_PLAY_REPOSITION, &streams), 1);
    EXPECT_EQ(streams, 1); // audio and video
}

TEST_F(FilePlayback, AviIsRenderedWithSnapshot2InFrontOfTheRenderer)
{
    // A file DirectShow renders answers 1 once it is loaded.
    ASSERT_EQ(Open(File("play_raw.avi")), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(manager->m_pFilePlayback->m_nFileType, 0);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1) << std::hex << g_LastError.GetError();
    EXPECT_TRUE(HasFilter(manager->m_pGraph, L"Snapshot2"));
    ASSERT_EQ(manager->Run(), 1);
    ASSERT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000)) << "no picture of the AVI";
    SavePng(manager, L"Telvix playback AVI", "playback_avi");
}

// A UYVY AVI: "Snapshot2" in its video path grabs the frame.
TEST_F(FilePlayback, Snapshot2GrabsTheAviFrame)
{
    ASSERT_EQ(Open(File("play_uyvy.avi")), 1);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1);
    ASSERT_EQ(manager->Run(), 1);
    ASSERT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000));
    const std::string path = TempFile("tvx_file_snap.bmp");
    DeleteFileA(path.c_str());
    EXPECT_EQ(manager->Command(GMC_SAVE_SNAPSHOT, const_cast<char*>(path.c_str())), 1);
    const BITMAPINFOHEADER info = ReadBitmapHeader(path);
    EXPECT_EQ(info.biWidth, 320);
    EXPECT_EQ(info.biHeight, 240);
    EXPECT_EQ(info.biBitCount, 24);
    DeleteFileA(path.c_str());
}

TEST_F(FilePlayback, WithoutSnapshot2TheAviPlaysAndSnapshotsFail)
{
    SetEnvironmentVariableA("TELVIX_SIM_PLAYBACK_FAIL", "snapshot2");
    ASSERT_EQ(Open(File("play_raw.avi")), 1);
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_PLAY_SNAPSHOT_FILTER);
    EXPECT_FALSE(HasFilter(manager->m_pGraph, L"Snapshot2"));
    ASSERT_EQ(manager->Run(), 1);
    EXPECT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000));
    // Nothing answers ITvixSnapShot: a failure, and no file.
    const std::string path = TempFile("tvx_file_snap_none.bmp");
    DeleteFileA(path.c_str());
    EXPECT_EQ(manager->Command(GMC_SAVE_SNAPSHOT, const_cast<char*>(path.c_str())), 0);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

std::vector<uint8_t> ReadBytes(const std::string& path, size_t most)
{
    std::vector<uint8_t> bytes(most);
    FILE* in = std::fopen(path.c_str(), "rb");
    bytes.resize(in ? std::fread(bytes.data(), 1, bytes.size(), in) : 0);
    if (in)
        std::fclose(in);
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}

// Windows Media through Wine's ASF reader, as far as Wine plays it. Its
// outputs are "Raw Video 0" and "Raw Audio 1" (the picture first, whatever
// the file's order): both are rendered, the file's length and streams are
// answered. With both renderers the graph stays between states (Wine's
// reader feeds both outputs from one thread, and the renderer holding its
// first sample starves the other); with the sound renderer taken out the
// pictures show.
TEST_F(FilePlayback, AsfPlaysThroughTheAsfReaderAsFarAsWinePlaysIt)
{
    ASSERT_EQ(Open(File("play_asf.wmv")), 1) << std::hex << g_LastError.GetError();
    EXPECT_EQ(manager->m_pFilePlayback->m_nFileType, 16);
    EXPECT_TRUE(HasFilter(manager->m_pGraph, L"WMAsfReader"));
    ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1) << std::hex << g_LastError.GetError();
    IBaseFilter* reader = nullptr;
    ASSERT_EQ(manager->m_pGraph->FindFilterByName(L"WMAsfReader", &reader), S_OK);
    for (const wchar_t* name : {L"Raw Video 0", L"Raw Audio 1"}) {
        IPin* pin = nullptr;
        IPin* peer = nullptr;
        ASSERT_EQ(reader->FindPin(name, &pin), S_OK) << name;
        EXPECT_EQ(pin->ConnectedTo(&peer), S_OK) << name;
        if (peer)
            peer->Release();
        pin->Release();
    }
    reader->Release();
    int16_t streams = 0;
    EXPECT_EQ(manager->Command(GMC_PLAY_REPOSITION, &streams), 1);
    EXPECT_EQ(streams, 1); // sound and picture
    int32_t duration = -1;
    ASSERT_EQ(manager->Command(GMC_PLAY_GET_DURATION, &duration), 1);
    EXPECT_EQ(duration, 3); // ffprobe: 3.0 s and a little
    ASSERT_NE(manager->m_pBasicVideo, nullptr);
    ASSERT_EQ(manager->Run(), 1);

    IMediaControl* control = nullptr;
    ASSERT_EQ(manager->m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
    OAFilterState state = -1;
    EXPECT_EQ(control->GetState(3000, &state), VFW_S_STATE_INTERMEDIATE); // Wine's reader, see above
    control->Stop();
    IBaseFilter* sound = nullptr;
    ASSERT_EQ(manager->m_pGraph->FindFilterByName(L"Default DirectSound Device", &sound), S_OK);
    manager->m_pGraph->RemoveFilter(sound);
    sound->Release();
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000)) << "no picture of the ASF file";
    EXPECT_EQ(control->GetState(3000, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    SavePng(manager, L"Telvix playback ASF", "playback_asf");
    control->Stop();
    control->Release();
}

// An ASF file cut short in its header: the reader finds no stream in it.
// (A file with the header's start and garbage after it is not tried: Wine's
// reader has hung in its load on one, see the README.)
TEST_F(FilePlayback, ATruncatedAsfFileFailsWithTheLoadError)
{
    const std::vector<uint8_t> bytes = ReadBytes(File("play_asf.wmv"), 200);
    ASSERT_EQ(bytes.size(), 200u);
    const std::string truncated = TempFile("tvx_play_truncated.wmv");
    WriteBytes(truncated, bytes);
    g_LastError.Clear();
    EXPECT_EQ(Open(truncated), 0);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_PLAY_NOT_LOADED);
    EXPECT_FALSE(HasFilter(manager->m_pGraph, L"WMAsfReader"));
    EXPECT_EQ(FilterCount(manager->m_pGraph), 0);
    DeleteFileA(truncated.c_str());
}

// Program streams: cut short, a file plays what it has; with a pack header
// and nothing the splitter can split after it, the open fails with the load
// error and nothing stays in the graph; a name with non-ASCII letters
// plays.
TEST_F(FilePlayback, CutDamagedAndNonAsciiProgramStreams)
{
    const std::vector<uint8_t> whole = ReadBytes(File("play_ps.mpg"), 1 << 24);
    ASSERT_GT(whole.size(), 300000u);
    std::vector<uint8_t> broken(whole.begin(), whole.begin() + 200000);
    for (size_t i = 14; i < broken.size(); ++i)
        broken[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    const std::string cut = TempFile("tvx_play_cut.mpg"), damaged = TempFile("tvx_play_damaged.mpg"),
                      named = TempFile("Aufnahme \xE4\xF6\xFC.mpg");
    WriteBytes(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 3));
    WriteBytes(damaged, broken);
    WriteBytes(named, whole);

    g_LastError.Clear();
    EXPECT_EQ(Open(damaged), 0);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_PLAY_NOT_LOADED);
    EXPECT_EQ(FilterCount(manager->m_pGraph), 0);
    EXPECT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 0);

    for (const auto& c : {std::make_pair(cut, 1), std::make_pair(named, 4)}) {
        SCOPED_TRACE(c.first);
        factory.DestroyGraph(manager);
        manager = NewPlaybackManager(factory);
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(Open(c.first), 1) << std::hex << g_LastError.GetError();
        ASSERT_EQ(manager->SetGraphMode(GM_MODE_IDLE), 1) << std::hex << g_LastError.GetError();
        ASSERT_EQ(manager->Run(), 1);
        EXPECT_TRUE(WaitForPicture(manager->m_pBasicVideo, 8000));
        int32_t duration = -1;
        EXPECT_EQ(manager->Command(GMC_PLAY_GET_DURATION, &duration), 1);
        EXPECT_EQ(duration, c.second);
        manager->Stop();
    }
    factory.DestroyGraph(manager);
    manager = nullptr;
    for (const std::string& path : {cut, damaged, named})
        DeleteFileA(path.c_str());
}

TEST_F(FilePlayback, WithoutTheSplitterTheProgramStreamFails)
{
    SetEnvironmentVariableA("TELVIX_SIM_PLAYBACK_FAIL", "splitter");
    EXPECT_EQ(Open(File("play_ps.mpg")), 0);
    EXPECT_EQ(g_LastError.GetError(), LASTERR_PLAY_FILE_SPLITTER);
    EXPECT_FALSE(HasFilter(manager->m_pGraph, L"Zorir MPEG Video Decoder"));
}

} // namespace
